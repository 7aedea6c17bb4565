#pragma once

#include <QString>
#include <QStringList>

namespace passwords {

// The least score a company password must reach.
inline constexpr int strongPasswordScore = 4;

// zxcvbn's score of a password, 0 (guessed at once) to 4 (beyond reach),
// counting the program's own words (Lieferanten, Velmora) and `context` (the
// file's or database's name) as the first guesses an attacker tries, and
// lowered where a German attacker needs fewer guesses (GermanGuesses.h).
int passwordScore(const QString& password, const QStringList& context = {});

// Why a company password is too weak and what helps, in German; empty when it
// reaches strongPasswordScore.
QString weakPasswordReason(const QString& password, const QStringList& context = {});

// The words of a file's path or a server address that an attacker would try
// first: the file's name and its parts, or the database's and table's names.
QStringList passwordContext(const QString& path);

} // namespace passwords
