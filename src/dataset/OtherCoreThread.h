#pragma once

#include <functional>
#include <pthread.h>

namespace dataset {

// A thread kept off the core of the thread that starts it, from its first
// instruction: the scheduler would otherwise often queue it behind the
// window's thread on the same core while the other one idles. Joined when
// destroyed.
class OtherCoreThread {
public:
    OtherCoreThread() = default;
    explicit OtherCoreThread(std::function<void()> work);
    ~OtherCoreThread();
    OtherCoreThread(OtherCoreThread&& other) noexcept;
    OtherCoreThread& operator=(OtherCoreThread&& other) noexcept;
    OtherCoreThread(const OtherCoreThread&) = delete;
    OtherCoreThread& operator=(const OtherCoreThread&) = delete;

    void join();

private:
    pthread_t m_thread{};
    bool m_running = false;
};

} // namespace dataset
