/*
 * Starts a pthread running a moved-in std::function, pinned where possible to every core the
 * caller may use except its current one, and joins it when the object is destroyed or reassigned.
 * Moves hand the running thread over, leaving the source with nothing to join.
 */
#include "dataset/OtherCoreThread.h"

#include <memory>
#include <sched.h>
#include <system_error>
#include <utility>

namespace dataset {

namespace {

void* run(void* work) {
    // The thread owns the heap-held work and frees it once the work returns.
    std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(work))->operator()();
    return nullptr;
}

// Every core the process may use but the caller's; none to set with only one.
bool otherCores(cpu_set_t& cores) {
    const int here = sched_getcpu();
    if (here < 0 || sched_getaffinity(0, sizeof cores, &cores) != 0 || !CPU_ISSET(here, &cores) ||
        CPU_COUNT(&cores) < 2)
        return false;
    // E.g. cores {0,1,2,3} with the caller on 2 leave {0,1,3}.
    CPU_CLR(here, &cores);
    return true;
}

} // namespace

OtherCoreThread::OtherCoreThread(std::function<void()> work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    cpu_set_t cores;
    if (otherCores(cores))
        pthread_attr_setaffinity_np(&attr, sizeof cores, &cores);
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const int error = pthread_create(&m_thread, &attr, run, owned.get());
    pthread_attr_destroy(&attr);
    // On failure owned still holds the work and frees it.
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    owned.release(); // the thread's own now
    m_running = true;
}

OtherCoreThread::~OtherCoreThread() { join(); }

OtherCoreThread::OtherCoreThread(OtherCoreThread&& other) noexcept
    : m_thread(other.m_thread), m_running(std::exchange(other.m_running, false)) {}

OtherCoreThread& OtherCoreThread::operator=(OtherCoreThread&& other) noexcept {
    if (this != &other) {
        join();
        m_thread = other.m_thread;
        m_running = std::exchange(other.m_running, false);
    }
    return *this;
}

void OtherCoreThread::join() {
    if (std::exchange(m_running, false))
        pthread_join(m_thread, nullptr);
}

} // namespace dataset
