#pragma once

#include <QString>

// What "check" says about a supplier database on a server: how the
// connection is secured, where the tables are and who else may create
// objects there, whether the server keeps the history, how many entries.
// 0 when all is well, 1 when something needs the administrator.
int checkServer(const QString& address);
