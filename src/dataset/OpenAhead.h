#pragma once

#include <QString>
#include <functional>
#include <future>
#include <memory>

#include "database/DbEngine.h"
#include "dataset/OtherCoreThread.h"

namespace dataset {

// A database file opened on another core while the window is still being
// built: its key derived, its schema read, its use lock taken. The database
// component takes it when it opens the same file with the same key and
// options; otherwise, or when the open failed, it opens as usual, so every
// refusal and its message come from the one open on the window's thread.
class OpenAhead {
public:
    // Runs on the other core once the file is open, e.g. to read what the window will show first into the file's
    // cache; what it throws is dropped with what it did, as the window reads it anew anyway.
    using ThenRead = std::function<void(engine::Database&)>;

    OpenAhead() = default;
    static OpenAhead start(const QString& path, const QString& key, engine::OpenOptions options,
                           ThenRead thenRead = {});
    ~OpenAhead();
    OpenAhead(OpenAhead&&) = default;
    OpenAhead& operator=(OpenAhead&&) = default;

    // The open database, once (waiting for it if need be); none for another file, key or options, or a failure.
    std::unique_ptr<engine::Database> take(const QString& path, const QString& key, engine::OpenOptions options);

private:
    QString m_path;
    QString m_key;
    engine::OpenOptions m_options;
    std::future<std::unique_ptr<engine::Database>> m_opened;
    OtherCoreThread m_thread; // last: joined before the rest goes
};

} // namespace dataset
