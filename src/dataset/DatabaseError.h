#pragma once

#include <QString>
#include <stdexcept>

#include "crypto/Secrets.h"

namespace dataset {

// A failure of the dataset or database components, carrying the text the user sees.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(engine::maskSecrets(message).toStdString()), m_message(engine::maskSecrets(message)) {}
    QString message() const { return m_message; }
    // The class name the last-chance box reports.
    static constexpr const char* className = "EDatabaseError";

private:
    QString m_message;
};

// Not a failure: the table stays closed until a colleague lets this user in
// (where each colleague has a key of their own); said as information.
class WaitingForAccess : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A user's "No" that stops an action silently: what was pending stays, and no
// message follows (the question was the message).
class Aborted : public std::exception {
public:
    const char* what() const noexcept override { return "Abgebrochen"; }
};

} // namespace dataset
