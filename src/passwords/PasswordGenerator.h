#pragma once

#include <QString>

namespace passwords {

// What a generated password is made of.
struct PasswordRecipe {
    int length = 20; // 8 to 64
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool noLookAlikes = false; // without I l 1 O 0 o and the like

    static constexpr int shortest = 8;
    static constexpr int longest = 64;
    bool valid() const { return length >= shortest && length <= longest && (upper || lower || digits || symbols); }
};

// A password from the system's random source (libsodium), with at least one
// character of every chosen class; throws std::invalid_argument for a recipe
// that is not valid().
QString generatePassword(const PasswordRecipe& recipe);

} // namespace passwords
