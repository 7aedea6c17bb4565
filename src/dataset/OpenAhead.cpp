/*
 * Starts opening a database on an OtherCoreThread through a packaged task whose future the caller
 * later takes or, on destruction, waits out. The key travels with the task and is wiped once the
 * open is done, whether it succeeded or not.
 */
#include "dataset/OpenAhead.h"

#include "crypto/Secrets.h"

#include <system_error>

namespace dataset {

OpenAhead OpenAhead::start(const QString& path, const QString& key, engine::OpenOptions options, ThenRead thenRead) {
    OpenAhead ahead;
    ahead.m_path = path;
    ahead.m_key = key;
    ahead.m_options = options;
    std::packaged_task<std::unique_ptr<engine::Database>()> open(
        [path, key = QString(key), options, thenRead = std::move(thenRead)]() mutable {
            const auto wipe = [&key] { engine::wipeSecret(key); };
            try {
                auto db = engine::openDatabase(path, key, options);
                wipe();
                if (thenRead)
                    try {
                        thenRead(*db);
                    } catch (...) {
                    }
                return db;
            } catch (...) {
                wipe();
                throw;
            }
        });
    ahead.m_opened = open.get_future();
    try {
        // The task sits behind a shared_ptr because std::function needs a copyable callable and a
        // packaged_task can only be moved.
        ahead.m_thread = OtherCoreThread([open = std::make_shared<decltype(open)>(std::move(open))] { (*open)(); });
    } catch (const std::system_error&) {
        // The task then goes unrun, so ahead's destructor gets a broken promise from the future
        // and swallows it.
        return {}; // no thread to be had: the window's thread opens the file itself
    }
    return ahead;
}

OpenAhead::~OpenAhead() {
    engine::wipeSecret(m_key);
    if (m_opened.valid())
        try {
            m_opened.get(); // not taken: closed here, after its thread ended
        } catch (...) {
        }
}

std::unique_ptr<engine::Database> OpenAhead::take(const QString& path, const QString& key,
                                                  engine::OpenOptions options) {
    if (!m_opened.valid())
        return nullptr;
    std::unique_ptr<engine::Database> db;
    try {
        db = m_opened.get();
    } catch (...) {
        return nullptr; // opened again where the window can say why
    }
    // Only readOnly and exclusive among the options must match; a mismatched database, already
    // waited for, closes as db goes out of scope.
    if (path != m_path || key != m_key || options.readOnly != m_options.readOnly ||
        options.exclusive != m_options.exclusive)
        return nullptr;
    return db;
}

} // namespace dataset
