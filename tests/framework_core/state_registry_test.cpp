/*
 * Checks a registry that keeps one value per C++ type: the first manage call for a type stores its
 * value and returns true, and later ones return false and change nothing. try_state and state both
 * hand out a pointer to the stored value and differ in their error text. Several threads may
 * register and look up at the same time.
 */
#include "framework/core/state_registry.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace qovra::framework {
namespace {

// The mutex makes this type neither copyable nor movable by default. The move constructor carries
// over only the number and gives the new object a fresh mutex, so manage has to get by with
// moving.
struct Slot {
    std::mutex mutex;
    std::uint64_t received = 0;
    explicit Slot(std::uint64_t r) : received(r) {}
    Slot(Slot&& other) noexcept : received(other.received) {}
};

struct Other {
    int value = 0;
};

TEST(StateRegistry, FirstRegistrationOfATypeStays) {
    StateRegistry registry;
    EXPECT_TRUE(registry.manage(Slot{1}));
    EXPECT_FALSE(registry.manage(Slot{2}));
    auto slot = registry.try_state<Slot>();
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ((*slot)->received, 1u);
}

TEST(StateRegistry, TypesAreKeptApartAndPointersStayValid) {
    StateRegistry registry;
    ASSERT_TRUE(registry.manage(Slot{7}));
    Slot* before = registry.try_state<Slot>().value();
    for (int i = 0; i < 100; ++i) // many other entries must not move the stored value
        registry.manage(std::make_shared<int>(i));
    EXPECT_TRUE(registry.manage(Other{3}));
    EXPECT_EQ(registry.try_state<Slot>().value(), before);
    EXPECT_EQ(registry.try_state<Other>().value()->value, 3);
    before->received = 9; // the stored value is shared, not a copy
    EXPECT_EQ(registry.state<Slot>("qovra_update_chunk", "slot").value()->received, 9u);
}

TEST(StateRegistry, MissingStateNamesTheTypeOrTheField) {
    StateRegistry registry;
    auto by_type = registry.try_state<Other>();
    ASSERT_FALSE(by_type.has_value());
    // The message holds the readable qualified name, not the mangled one that typeid gives with
    // GCC and Clang.
    EXPECT_NE(by_type.error().find("qovra::framework::(anonymous namespace)::Other"),
              std::string::npos)
        << by_type.error();
    // The command and field names serve the message: state reports these two where try_state
    // reports the type.
    EXPECT_EQ(registry.state<Slot>("qovra_update_begin", "slot").error(),
              "state not managed for field `slot` on command `qovra_update_begin`");
}

TEST(StateRegistry, ConcurrentRegistrationsStoreExactlyOne) {
    for (int round = 0; round < 20; ++round) {
        StateRegistry registry;
        std::atomic<int> stored{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                if (registry.manage(Other{i}))
                    ++stored;
                // A thread that lost the race must find a value too: once manage has returned,
                // whatever its result, the type is registered.
                EXPECT_TRUE(registry.try_state<Other>().has_value());
            });
        go = true;
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(stored.load(), 1);
    }
}

} // namespace
} // namespace qovra::framework
