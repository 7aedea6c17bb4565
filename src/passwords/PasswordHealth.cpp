#include "passwords/PasswordHealth.h"

#include <QHash>
#include <algorithm>
#include <future>
#include <thread>

#include "passwords/PasswordEstimate.h"
#include "passwords/PasswordStrength.h"

namespace passwords {

namespace {

QString namesOf(const std::vector<LoginToCheck>& logins, const QList<int>& others) {
    QStringList shown;
    for (qsizetype i = 0; i < others.size() && i < 3; ++i)
        shown << QStringLiteral("„%1“").arg(logins[size_t(others[i])].name);
    QString text = shown.join(QStringLiteral(", "));
    if (others.size() > 3)
        text += QStringLiteral(" und %1 weiteren").arg(others.size() - 3);
    return text;
}

// Each entry's group of entries with the same password (an index into `groups`), -1 for a password of its own;
// a group lists its entries in the order given.
struct SharedPasswords {
    std::vector<int> groupOf;
    std::vector<QList<int>> groups;
};

SharedPasswords sharedPasswords(const std::vector<LoginToCheck>& logins, const std::vector<size_t>& hashes) {
    std::vector<int> order;
    order.reserve(logins.size());
    for (size_t i = 0; i < logins.size(); ++i)
        if (!logins[i].password.isEmpty())
            order.push_back(int(i));
    // Equal passwords side by side, by their hashes: cheaper than a table of the texts themselves.
    std::sort(order.begin(), order.end(), [&hashes](int a, int b) {
        return hashes[size_t(a)] != hashes[size_t(b)] ? hashes[size_t(a)] < hashes[size_t(b)] : a < b;
    });
    SharedPasswords shared{std::vector<int>(logins.size(), -1), {}};
    for (size_t from = 0, to = 0; from < order.size(); from = to) {
        to = from + 1;
        while (to < order.size() && hashes[size_t(order[to])] == hashes[size_t(order[from])])
            ++to;
        for (size_t a = from; to - from > 1 && a < to; ++a) {
            const size_t first = size_t(order[a]);
            if (shared.groupOf[first] >= 0)
                continue;
            QList<int> group{int(first)};
            for (size_t b = a + 1; b < to; ++b)
                if (logins[size_t(order[b])].password == logins[first].password)
                    group << order[b];
            if (group.size() < 2)
                continue;
            for (const int member : group)
                shared.groupOf[size_t(member)] = int(shared.groups.size());
            shared.groups.push_back(std::move(group));
        }
    }
    return shared;
}

// What the report says of one entry.
struct Flags {
    bool empty = false, weak = false, shared = false, old = false, plain = false;
    bool any() const { return empty || weak || shared || old || plain; }
};

} // namespace

std::vector<HealthFinding> checkPasswordHealth(const std::vector<LoginToCheck>& logins, const HealthOptions& options,
                                               const ListOrder& inListOrder) {
    std::vector<int> scores(logins.size(), 4);
    std::vector<size_t> hashes(logins.size(), 0);
    // The scores, each entry on its own, taken from the entry where it keeps a fitting one.
    const auto score = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const LoginToCheck& login = logins[i];
            if (login.password.isEmpty())
                continue;
            hashes[i] = qHash(login.password);
            const std::optional<int> kept = keptScore(login.kept, login);
            scores[i] = kept ? *kept : passwordScore(login.password, guessesFor(login));
        }
    };
    const size_t parts = logins.size() > 200 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    const size_t step = (logins.size() + parts - 1) / std::max<size_t>(parts, 1);
    // Every part on a thread of its own, the caller's too: zxcvbn allocates for each match it tries, and a
    // thread's own heap serves that a third faster than the caller's, crowded with the entries just read.
    std::vector<std::future<void>> running;
    for (size_t from = 0; from < logins.size(); from += step)
        running.push_back(std::async(std::launch::async, score, from, std::min(logins.size(), from + step)));
    for (auto& part : running)
        part.get();
    SharedPasswords shared = sharedPasswords(logins, hashes);

    const QDateTime old = options.now.addMonths(-options.months);
    std::vector<Flags> flags(logins.size());
    std::vector<size_t> named;
    for (size_t i = 0; i < logins.size(); ++i) {
        const LoginToCheck& login = logins[i];
        Flags& f = flags[i];
        f.empty = login.password.isEmpty();
        f.weak = !f.empty && scores[i] < weakBelowScore;
        f.shared = !f.empty && shared.groupOf[i] >= 0;
        f.old = !f.empty && login.changed.isValid() && login.changed < old;
        f.plain = QStringView(login.address).trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        if (f.any())
            named.push_back(i);
    }
    // Only what the report names is put in the list's order: every entry of a shared password is named itself.
    if (inListOrder)
        inListOrder(named);
    std::vector<size_t> rank(logins.size());
    for (size_t r = 0; r < named.size(); ++r)
        rank[named[r]] = r;
    for (QList<int>& group : shared.groups)
        std::sort(group.begin(), group.end(), [&rank](int a, int b) { return rank[size_t(a)] < rank[size_t(b)]; });

    std::vector<HealthFinding> found;
    found.reserve(named.size());
    for (const size_t i : named) {
        const LoginToCheck& login = logins[i];
        const Flags& f = flags[i];
        QStringList reasons;
        if (f.empty)
            reasons << QStringLiteral("kein Kennwort");
        if (f.weak)
            reasons << QStringLiteral("schwach: Stärke %1 von 4, schnell zu erraten").arg(scores[i]);
        if (f.shared) {
            QList<int> others = shared.groups[size_t(shared.groupOf[i])];
            others.removeAll(int(i));
            reasons << QStringLiteral("auch verwendet bei %1").arg(namesOf(logins, others));
        }
        if (f.old)
            reasons << QStringLiteral("seit über %1 Monaten unverändert (%2 %3)")
                           .arg(options.months)
                           .arg(login.atLeast ? QStringLiteral("mindestens seit") : QStringLiteral("seit"),
                                login.changed.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
        if (f.plain)
            reasons << QStringLiteral("Adresse ohne Verschlüsselung (http://)");
        found.push_back({login.id, login.name, reasons});
    }
    return found;
}

} // namespace passwords
