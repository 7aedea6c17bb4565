#include "datamodule/PasswordEstimates.h"

#include <algorithm>
#include <future>
#include <thread>

#include "passwords/PasswordEstimate.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace {

struct Places {
    qsizetype name, user, address, password, estimate;
};

const Places& places() {
    static const Places at = [] {
        const QStringList names = suppliers::supplierFieldNames(false);
        const auto of = [&](suppliers::SupplierField::Role role) {
            return names.indexOf(suppliers::fieldWithRole(role).fieldName());
        };
        return Places{names.indexOf(suppliers::namingField().fieldName()), of(suppliers::SupplierField::UserName),
                      of(suppliers::SupplierField::WebAddress), of(suppliers::SupplierField::Password),
                      of(suppliers::SupplierField::PasswordEstimate)};
    }();
    return at;
}

} // namespace

passwords::LoginToCheck takeLoginOf(QStringList& values) {
    const Places& at = places();
    passwords::LoginToCheck login;
    for (const auto& [from, to] : {std::pair{at.name, &login.name},
                                   {at.user, &login.user},
                                   {at.address, &login.address},
                                   {at.password, &login.password},
                                   {at.estimate, &login.kept}})
        if (from < values.size())
            values[from].swap(*to);
    return login;
}

passwords::LoginToCheck loginOf(const QStringList& values) {
    const Places& at = places();
    passwords::LoginToCheck login;
    login.name = values.value(at.name);
    login.user = values.value(at.user);
    login.address = values.value(at.address);
    login.password = values.value(at.password);
    login.kept = values.value(at.estimate);
    return login;
}

void keepPasswordEstimate(QVariantList& values) {
    const Places& at = places();
    while (values.size() <= at.estimate)
        values << QVariant();
    passwords::LoginToCheck login;
    login.name = values[at.name].toString();
    login.user = values[at.user].toString();
    login.address = values[at.address].toString();
    login.password = values[at.password].toString();
    if (!passwords::keptScore(values[at.estimate].toString(), login)) {
        const QString estimate = passwords::estimateToKeep(login);
        values[at.estimate] = estimate.isEmpty() ? QVariant() : QVariant(estimate);
    }
}

void keepPasswordEstimates(std::vector<QVariantList>& entries) {
    const size_t parts = std::max(1u, std::thread::hardware_concurrency());
    const size_t step = std::max<size_t>(1, (entries.size() + parts - 1) / parts);
    std::vector<std::future<void>> running;
    for (size_t from = 0; from < entries.size(); from += step)
        running.push_back(std::async(std::launch::async, [&entries, from, to = std::min(entries.size(), from + step)] {
            for (size_t i = from; i < to; ++i)
                keepPasswordEstimate(entries[i]);
        }));
    for (auto& part : running)
        part.get();
}
