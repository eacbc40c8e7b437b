// Condition polling for tests that wait on other threads. The deadline only guards against a hang;
// it never measures speed.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

inline constexpr auto kHangGuard = std::chrono::seconds(60);

template <typename Predicate> bool WaitUntil(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_support
