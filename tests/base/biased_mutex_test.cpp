#include "engine/base/biased_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/base/thread.h"
#include "tests/support/wait_until.h"

namespace {

using test_support::WaitUntil;

// Test bodies run on the process's main thread: the thread the lock is biased to.
TEST(BiasedMutexTest, TestsRunOnTheMainThread) {
    ASSERT_TRUE(Thread_IsMainThread());
}

// Either side holds the lock twice; the other side, blocked meanwhile, must not get in before the
// holder's last unlock. Main first: another thread must see the main thread's plain-store hold. Worker
// first: the main thread must find the worker counted in and wait on the inner lock. The blocked side
// locks with errno set and must find it as it left it.
struct HolderCase {
    const char* label;
    bool mainHolds;
};

class BiasedMutexHolderTest : public ::testing::TestWithParam<HolderCase> {};

TEST_P(BiasedMutexHolderTest, TheOtherSideWaitsForTheLastUnlock) {
    BiasedMutex mutex("Test");
    std::atomic<int> holding{0};
    std::atomic<int> waiting{0};
    std::atomic<int> released{0};
    std::atomic<int> releasedSeen{-1};
    std::atomic<int> errnoKept{0};

    auto hold = [&] {
        mutex.Lock();
        mutex.Lock();
        holding.store(1);
        EXPECT_TRUE(WaitUntil([&] { return waiting.load() == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let it block inside Lock
        mutex.Unlock();                                            // still held once
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // room for a wrongful acquire
        released.store(1);
        mutex.Unlock();
    };
    auto wait = [&] {
        EXPECT_TRUE(WaitUntil([&] { return holding.load() == 1; }));
        waiting.store(1);
        errno = EDOM;
        mutex.Lock();
        if (errno == EDOM) errnoKept.store(1);
        releasedSeen.store(released.load());
        mutex.Unlock();
    };

    if (GetParam().mainHolds) {
        std::thread other(wait);
        hold();
        other.join();
    } else {
        std::thread other(hold);
        wait();
        other.join();
    }
    EXPECT_EQ(releasedSeen.load(), 1);
    EXPECT_EQ(errnoKept.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(BiasedMutexTest, BiasedMutexHolderTest,
                         ::testing::Values(HolderCase{"MainHolds", true}, HolderCase{"WorkerHolds", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The main thread and several workers increment one plain counter under the lock, nested one level
// deep on every second round, as fast as they can: the main thread's fast path, its back-off to the
// inner lock and the workers' revocation all race. No two threads may be inside at once and no
// increment may be lost. A broken handshake shows up in some runs only, so there are several.
TEST(BiasedMutexTest, MainThreadAndWorkersContendingLoseNothing) {
    constexpr int kRuns = 8;
    constexpr int kWorkers = 3;
    constexpr int kIncrements = 5000;
    for (int run = 0; run < kRuns; ++run) {
        BiasedMutex mutex("Test");
        long counter = 0;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> started{0};

        auto work = [&] {
            started.fetch_add(1);
            while (started.load() <= kWorkers) {
            }
            for (int i = 0; i < kIncrements; ++i) {
                mutex.Lock();
                if (i % 2) mutex.Lock();
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                counter = counter + 1;
                inside.fetch_sub(1);
                if (i % 2) mutex.Unlock();
                mutex.Unlock();
            }
        };
        std::vector<std::thread> workers;
        for (int t = 0; t < kWorkers; ++t) workers.emplace_back(work);
        work();
        for (std::thread& worker : workers) worker.join();

        EXPECT_EQ(overlaps.load(), 0) << "run " << run;
        EXPECT_EQ(counter, static_cast<long>(kWorkers + 1) * kIncrements) << "run " << run;
    }
}

} // namespace
