#pragma once

#include <QString>
#include <QStringList>

namespace passwords {

// Where Debian's German word list lies (package wngerman).
extern const char* const germanWordList;

// How many guesses, in bits, an attacker who speaks German needs at most:
// the cheapest way to build the password from German words, the most common
// German passwords, walks on a German (QWERTZ) keyboard, years and numbers,
// and `context` (the file's or database's words), with its capitals. It
// complements zxcvbn, which knows English words and the QWERTY layout.
double germanGuessBits(const QString& password, const QStringList& context = {});

} // namespace passwords
