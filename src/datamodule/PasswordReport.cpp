#include "datamodule/PasswordReport.h"

#include <algorithm>
#include <unordered_map>

#include "crypto/Secrets.h"
#include "datamodule/PasswordEstimates.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierHistory.h"

namespace {

qsizetype indexOf(suppliers::SupplierField::Role role) {
    return suppliers::versionFieldNames().indexOf(suppliers::fieldWithRole(role).fieldName());
}

// When each entry's password was set: the newest kept version with another
// password is the change to it; without one the oldest version is the
// earliest the history knows.
struct PasswordSet {
    QDateTime changed;
    bool atLeast = false;
};

std::unordered_map<qint64, PasswordSet> passwordsSet(engine::Database& db,
                                                     const std::vector<suppliers::SupplierEntry>& entries) {
    const qsizetype password = indexOf(suppliers::SupplierField::Password);
    std::unordered_map<qint64, const QString*> current;
    current.reserve(entries.size());
    for (const suppliers::SupplierEntry& entry : entries)
        current.emplace(entry.id, &entry.values[password]);
    std::unordered_map<qint64, PasswordSet> set;
    for (suppliers::SupplierVersion& version : suppliers::allVersions(db)) { // oldest first
        const auto now = current.find(version.id);
        if (now != current.end()) {
            PasswordSet& s = set[version.id];
            if (version.values.value(password) != *now->second)
                s = {version.time, false};
            else if (!s.changed.isValid())
                s = {version.time, true};
        }
        for (QString& value : version.values)
            engine::wipeSecret(value);
    }
    return set;
}

} // namespace

std::vector<passwords::HealthFinding> passwordReport(engine::Database& db, const passwords::HealthOptions& options) {
    // Only the fields a log-in is checked by, in the order the table keeps them: what is named is sorted after.
    QStringList fields;
    for (const auto role : {suppliers::SupplierField::UserName, suppliers::SupplierField::WebAddress,
                            suppliers::SupplierField::Password, suppliers::SupplierField::PasswordEstimate})
        fields << suppliers::fieldWithRole(role).fieldName();
    auto [entries, places] = suppliers::placedSupplierEntries(db, fields);
    const auto set = passwordsSet(db, entries);
    std::vector<passwords::LoginToCheck> logins;
    logins.reserve(entries.size());
    for (suppliers::SupplierEntry& entry : entries) {
        passwords::LoginToCheck login = takeLoginOf(entry.values);
        login.id = entry.id;
        if (const auto s = set.find(entry.id); s != set.end()) {
            login.changed = s->second.changed;
            login.atLeast = s->second.atLeast;
        }
        logins.push_back(std::move(login));
        for (QString& value : entry.values)
            engine::wipeSecret(value);
    }
    auto found = passwords::checkPasswordHealth(logins, options, [&places](std::vector<size_t>& named) {
        std::sort(named.begin(), named.end(), [&places](size_t a, size_t b) { return places[a] < places[b]; });
    });
    for (passwords::LoginToCheck& login : logins)
        engine::wipeSecret(login.password);
    return found;
}
