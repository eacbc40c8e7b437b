#include "engine/base/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "tests/support/wait_until.h"

namespace {

using test_support::WaitUntil;

// The two ways the engine makes its locks: named construction, and default construction followed by
// Init for locks created lazily through a global pointer.
struct MakeMutex {
    const char* label;
    std::unique_ptr<Mutex> (*make)();
};

class MutexTest : public ::testing::TestWithParam<MakeMutex> {};

TEST_P(MutexTest, OwnerLocksAgainAndOthersWaitForTheLastUnlock) {
    std::unique_ptr<Mutex> mutex = GetParam().make();
    mutex->Lock();
    mutex->Lock(); // would deadlock on a non-recursive lock

    std::atomic<int> waiting{0};
    std::atomic<int> ownerDone{0};
    std::atomic<int> ownerDoneSeenByOther{-1};
    std::thread other([&] {
        waiting.store(1);
        mutex->Lock();
        ownerDoneSeenByOther.store(ownerDone.load());
        mutex->Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return waiting.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let it block inside Lock

    mutex->Unlock();                                           // still held once
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // room for a wrongful acquire
    ownerDone.store(1);
    mutex->Unlock();
    other.join();
    EXPECT_EQ(ownerDoneSeenByOther.load(), 1);
}

TEST_P(MutexTest, CounterIncrementedUnderLockByManyThreadsLosesNothing) {
    std::unique_ptr<Mutex> mutex = GetParam().make();
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                MutexLock lock(*mutex);
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                counter = counter + 1;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
}

// Waiters held off longer than they spin go to sleep on the lock. Each must be woken in turn: a thread
// woken by an unlock takes the lock knowing others may still sleep, so that its own last unlock wakes
// the next one (taking it as if no one slept would leave the rest asleep for good). A woken thread may
// lock again at once, and finds errno as it left it.
TEST_P(MutexTest, SleepingWaitersAreWokenOneAfterAnother) {
    constexpr int kWaiters = 4;
    // Kept on the heap: should a waiter never wake, the test leaves it this state to sleep on.
    struct Shared {
        std::unique_ptr<Mutex> mutex;
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> errnoKept{0};
    };
    auto* shared = new Shared{GetParam().make()};

    shared->mutex->Lock();
    std::vector<std::thread> waiters;
    for (int t = 0; t < kWaiters; ++t) {
        waiters.emplace_back([shared] {
            shared->started.fetch_add(1);
            errno = EDOM;
            shared->mutex->Lock();
            if (errno == EDOM) shared->errnoKept.fetch_add(1);
            shared->mutex->Lock();
            if (shared->inside.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the others sleep again meanwhile
            shared->inside.fetch_sub(1);
            shared->mutex->Unlock();
            shared->mutex->Unlock();
            shared->finished.fetch_add(1);
        });
    }
    EXPECT_TRUE(WaitUntil([&] { return shared->started.load() == kWaiters; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // well past the spinning
    shared->mutex->Unlock();

    if (!WaitUntil([&] { return shared->finished.load() == kWaiters; })) {
        for (std::thread& waiter : waiters) waiter.detach();
        FAIL() << shared->finished.load() << " of " << kWaiters << " waiters got the lock";
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_EQ(shared->errnoKept.load(), kWaiters);
    delete shared;
}

INSTANTIATE_TEST_SUITE_P(Construction, MutexTest,
                         ::testing::Values(MakeMutex{"Named",
                                                     [] { return std::make_unique<Mutex>("DsMutex"); }},
                                           MakeMutex{"LazyInit",
                                                     [] {
                                                         auto mutex = std::make_unique<Mutex>();
                                                         mutex->Init("DsMutex");
                                                         return mutex;
                                                     }}),
                         [](const auto& info) { return std::string(info.param.label); });

// A lock created on first use through a global pointer, as the engine's lazily made locks are.
Mutex* g_lazyLock = nullptr;

Mutex& LazyLock() {
    if (!g_lazyLock) {
        g_lazyLock = new Mutex();
        g_lazyLock->Init("HttpMutex");
    }
    return *g_lazyLock;
}

TEST(MutexLazyInitTest, SecondInitKeepsTheHeldSection) {
    Mutex& mutex = LazyLock();
    ASSERT_EQ(&LazyLock(), &mutex);

    mutex.Lock();
    mutex.Init("HttpMutex"); // must not replace the section this thread holds

    std::atomic<int> waiting{0};
    std::atomic<int> released{0};
    std::atomic<int> releasedSeenByOther{-1};
    std::thread other([&] {
        waiting.store(1);
        mutex.Lock();
        releasedSeenByOther.store(released.load());
        mutex.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return waiting.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    released.store(1);
    mutex.Unlock();
    other.join();
    EXPECT_EQ(releasedSeenByOther.load(), 1);

    delete g_lazyLock;
    g_lazyLock = nullptr;
}

} // namespace
