#pragma once

#include <vector>

#include "passwords/PasswordHealth.h"

namespace engine {
class Database;
}

// The password health report of the supplier table: every entry's log-in
// with the time its history says its password was set, checked as
// checkPasswordHealth does; in the list's order. The window's report and the
// admin tool's "bericht" both read it from here.
std::vector<passwords::HealthFinding> passwordReport(engine::Database& db, const passwords::HealthOptions& options);
