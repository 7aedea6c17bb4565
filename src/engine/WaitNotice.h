#pragma once

#include <functional>

namespace engine {

// Called on the thread that waits, when a call starts waiting for another
// user's lock; the program shows a wait cursor until its event loop runs again.
void setWaitNotice(std::function<void()> notice);
void noticeWaiting();

// A busy handler for SQLite: waits up to five seconds for another user's
// lock, in short naps, telling the wait notice when the wait begins.
int waitForLock(void* unused, int attempt);

} // namespace engine
