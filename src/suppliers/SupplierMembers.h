#pragma once

#include <QString>
#include <functional>

namespace engine {
class Database;
}

namespace suppliers {

// The supplier table on a server between its two ways of keeping the key:
// one company password for everyone, or a key of their own for each
// colleague (stores/MemberAccess.h). Each change is one transaction, by the
// tables' owner, on a table opened with the key it has now.

// From the company password to members: the owner becomes the first member,
// with a key pair under `personalPassword`. Every entry stays as it is.
void turnIntoMembersTable(engine::Database& db, const QString& personalPassword);
// Back to one company password; the members' keys are taken away.
void turnIntoCompanyPasswordTable(engine::Database& db, const QString& companyPassword);
// Takes `role` out: a new table key, every entry and version encrypted anew
// under it and sealed to each remaining member. The connection holds the
// new key afterwards.
void removeMember(engine::Database& db, const QString& role, const std::function<void(qint64)>& progress = {});

} // namespace suppliers
