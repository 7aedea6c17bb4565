#pragma once

#include <QString>

namespace engine {

// Server addresses are recognised with any spelling of their scheme
// ("PostgreSQL://"), but libpq knows only the lower-case ones.
QString normalizeServerAddress(const QString& address);

// The text with every password it could carry replaced by "***": the one in a
// server address ("postgresql://user:secret@host"), a "password=" setting,
// and the value of PGPASSWORD from the environment.
QString maskSecrets(const QString& text);

// Overwrites a password's characters before its memory is given back, so it
// does not linger in freed memory. Only this copy: Qt's shared copies elsewhere
// keep theirs until they are wiped in turn.
void wipeSecret(QString& secret);
// Switches core dumps off for this process (and makes it untraceable by other
// processes of the same user), so no password it holds lands in a core file.
void keepSecretsInProcess();
void wipeSecret(QByteArray& secret);

} // namespace engine
