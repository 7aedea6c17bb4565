#include "passwords/PasswordGenerator.h"

#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace passwords {

namespace {

// Symbols that every site takes and no shell, CSV file or mail program treats
// specially: no quotes, no backslash, no blank.
const char* const symbolCharacters = "!#$%&()*+,-./:;<=>?@[]^_{}~";
const char* const lookAlikes = "Il1O0o|";

QString without(const QString& characters, bool noLookAlikes) {
    if (!noLookAlikes)
        return characters;
    QString kept;
    for (const QChar c : characters)
        if (!QString::fromLatin1(lookAlikes).contains(c))
            kept += c;
    return kept;
}

QChar pick(const QString& from) { return from[qsizetype(randombytes_uniform(uint32_t(from.size())))]; }

} // namespace

QString generatePassword(const PasswordRecipe& recipe) {
    if (!recipe.valid())
        throw std::invalid_argument("password recipe out of range");
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    std::vector<QString> classes;
    if (recipe.upper)
        classes.push_back(without(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), recipe.noLookAlikes));
    if (recipe.lower)
        classes.push_back(without(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), recipe.noLookAlikes));
    if (recipe.digits)
        classes.push_back(without(QStringLiteral("0123456789"), recipe.noLookAlikes));
    if (recipe.symbols)
        classes.push_back(without(QString::fromLatin1(symbolCharacters), recipe.noLookAlikes));
    QString all;
    for (const QString& c : classes)
        all += c;
    // One of each chosen class, the rest from all of them, then shuffled
    // (Fisher-Yates) so the classes stand anywhere.
    QString password;
    for (const QString& c : classes)
        password += pick(c);
    while (password.size() < recipe.length)
        password += pick(all);
    for (qsizetype i = password.size() - 1; i > 0; --i)
        std::swap(password[i], password[qsizetype(randombytes_uniform(uint32_t(i + 1)))]);
    return password;
}

} // namespace passwords
