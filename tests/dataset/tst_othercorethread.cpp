#include <QtTest>
#include <atomic>
#include <pthread.h>
#include <sched.h>

#include "dataset/OtherCoreThread.h"

using dataset::OtherCoreThread;

namespace {

// Holds the calling thread to the given cores while it lives.
class HeldTo {
public:
    explicit HeldTo(const cpu_set_t& cores) {
        pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before);
        pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
    }
    ~HeldTo() { pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before); }

private:
    cpu_set_t m_before{};
};

cpu_set_t oneCore(int core) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    return cores;
}

cpu_set_t coresOfThisThread() {
    cpu_set_t cores;
    pthread_getaffinity_np(pthread_self(), sizeof cores, &cores);
    return cores;
}

} // namespace

class TestOtherCoreThread : public QObject {
    Q_OBJECT

private slots:
    void theWorkIsDoneWhenTheThreadIsJoined() {
        std::atomic<int> done = 0;
        {
            OtherCoreThread first([&] { done += 1; });
            OtherCoreThread second([&] { done += 10; });
            first.join();
            QVERIFY(done == 1 || done == 11);
            OtherCoreThread moved = std::move(second);
        } // the moved one is joined here, the emptied one joins nothing
        QCOMPARE(done.load(), 11);
    }

    void theThreadKeepsOffTheStartersCore() {
        const cpu_set_t all = coresOfThisThread();
        if (CPU_COUNT(&all) < 2)
            QSKIP("only one core to run on");
        for (int attempt = 0; attempt < 20; ++attempt) {
            cpu_set_t seen;
            CPU_ZERO(&seen);
            const int before = sched_getcpu();
            OtherCoreThread thread([&] { seen = coresOfThisThread(); });
            const int after = sched_getcpu();
            thread.join();
            if (before != after)
                continue; // moved while starting it: which core was left out is not known
            cpu_set_t others = all;
            CPU_CLR(before, &others);
            QVERIFY(CPU_EQUAL(&seen, &others));
            return;
        }
        QFAIL("the starting thread never stayed on one core");
    }

    void withOneCoreTheThreadRunsThere() {
        const cpu_set_t all = coresOfThisThread();
        int only = 0;
        while (!CPU_ISSET(only, &all))
            ++only;
        const HeldTo held(oneCore(only));
        int ranOn = -1;
        OtherCoreThread thread([&] { ranOn = sched_getcpu(); });
        thread.join();
        QCOMPARE(ranOn, only);
    }
};

QTEST_GUILESS_MAIN(TestOtherCoreThread)
#include "tst_othercorethread.moc"
