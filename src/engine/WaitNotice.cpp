/*
 * Keeps one process-wide wait notice and a SQLite busy handler that calls it once when a wait
 * begins, then retries until five seconds have passed on that thread's own timer.
 */
#include "engine/WaitNotice.h"

#include <QElapsedTimer>
#include <QThread>

namespace engine {

namespace {

std::function<void()>& notice() {
    static std::function<void()> n;
    return n;
}

constexpr qint64 lockWaitMs = 5000;

} // namespace

void setWaitNotice(std::function<void()> n) { notice() = std::move(n); }

void noticeWaiting() {
    if (notice())
        notice()();
}

int waitForLock(void*, int attempt) {
    thread_local QElapsedTimer waited;
    if (attempt == 0) {
        waited.start();
        noticeWaiting();
    }
    if (waited.elapsed() >= lockWaitMs)
        return 0;
    // Quick 2 ms naps for the first ten tries, then 20 ms.
    QThread::msleep(attempt < 10 ? 2 : 20);
    return 1;
}

} // namespace engine
