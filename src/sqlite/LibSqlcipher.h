#pragma once

namespace engine {

// Opens SQLCipher now, if it is not open yet; throws the EngineError that
// names what is missing when it cannot be opened.
void loadSqlcipher();

} // namespace engine
