// Polling for a condition that another process makes true, bounded in time.
#pragma once

#include <chrono>
#include <thread>

namespace qovra::test {

// True as soon as `predicate()` is; false when `timeout` passes first. The predicate is asked
// once more at the deadline, so a slow poll never loses a late success.
template <typename Predicate>
bool wait_until(Predicate&& predicate, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (predicate()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

} // namespace qovra::test
