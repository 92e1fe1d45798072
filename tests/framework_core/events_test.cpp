/*
 * Checks the registry that connects event names to listeners, each owned by a window label and a
 * document id. Listening returns an id, emitting passes a payload to a callback for each matching
 * listener and returns how many were reached, and removal works by id, by document or by window.
 * Most tests collect the deliveries in a vector and compare them. The last two tests change the
 * registry during a delivery and use it from several threads at once.
 */
#include "framework/core/events.h"

#include <gtest/gtest.h>
#include <thread>

namespace qovra::framework {
namespace {

TEST(EventName, Rule) {
    struct Case {
        // A string view with an explicit length lets one case carry a NUL inside the name. A plain
        // C string would end before it and look like the valid name a.
        std::string_view name;
        bool valid;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"qovra://update-progress", true},
             {"a", true},
             {"Z9", true},
             {"app:/x_y-z", true},
             {"", false},
             {"update progress", false},
             {"update.progress", false},
             {"ev\n", false},
             {"ev*", false},
             {"\xd8\xb3", false}, // a non-ASCII letter
             {std::string_view("a\0b", 3), false},
         })
        EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

struct Delivered {
    ListenerId id;
    std::string window;
    nlohmann::json payload;
};

// The callback holds a reference to the vector, so the vector must outlive the emit call. Each
// delivery is copied into it, which keeps the records usable after the listener is gone.
DeliverFn collect(std::vector<Delivered>& into) {
    return [&into](const Listener& l, const nlohmann::json& payload) {
        into.push_back({l.id, l.owner.window_label, payload});
    };
}

TEST(EventRegistry, EmitReachesEveryListenerOfTheEventInOrder) {
    EventRegistry registry;
    auto a = registry.listen("qovra://update-progress", {"main", 1}).value();
    auto b = registry.listen("qovra://update-progress", {"qovra-game", 2}).value();
    // This listener is there to be passed over: with it counted, the emit below would report 3 and
    // not 2.
    registry.listen("other", {"main", 1}).value();
    EXPECT_NE(a, b);

    std::vector<Delivered> got;
    auto reached = registry.emit("qovra://update-progress", {{"percent", 33}}, collect(got));
    ASSERT_EQ(reached.value(), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, a);
    EXPECT_EQ(got[1].id, b);
    EXPECT_EQ(got[1].payload, (nlohmann::json{{"percent", 33}}));
}

TEST(EventRegistry, EmitToReachesOnlyThatWindowsListeners) {
    EventRegistry registry;
    registry.listen("ev", {"main", 1}).value();
    auto game = registry.listen("ev", {"qovra-game", 2}).value();
    std::vector<Delivered> got;
    EXPECT_EQ(registry.emit_to("qovra-game", "ev", 1, collect(got)).value(), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, game);
    // A window without listeners is not an error; the call succeeds with a count of zero.
    EXPECT_EQ(registry.emit_to("nobody", "ev", 1, collect(got)).value(), 0u);
}

TEST(EventRegistry, InvalidNamesAreRefusedEverywhere) {
    EventRegistry registry;
    std::vector<Delivered> got;
    EXPECT_FALSE(registry.listen("bad name", {"main", 1}).has_value());
    // An invalid name gives an error rather than a count of zero, so a caller can tell it from an
    // event nobody listens to.
    auto emitted = registry.emit("", nullptr, collect(got));
    ASSERT_FALSE(emitted.has_value());
    EXPECT_EQ(emitted.error(), invalid_event_name_text(""));
    EXPECT_FALSE(registry.emit_to("main", "a.b", nullptr, collect(got)).has_value());
    EXPECT_TRUE(got.empty());
}

TEST(EventRegistry, UnlistenOnlyByTheOwningDocument) {
    EventRegistry registry;
    auto id = registry.listen("ev", {"main", 10}).value();
    EXPECT_FALSE(registry.unlisten(id, 11)) << "another page must not stop this listener";
    EXPECT_EQ(registry.listeners("ev").size(), 1u);
    // The id alone is not enough, since the document has to match as well. A second removal with
    // the same pair returns false, because the entry is gone.
    EXPECT_TRUE(registry.unlisten(id, 10));
    EXPECT_FALSE(registry.unlisten(id, 10));
    EXPECT_TRUE(registry.listeners("ev").empty());
}

TEST(EventRegistry, DocumentAndWindowRemovalDropOnlyTheirListeners) {
    EventRegistry registry;
    registry.listen("a", {"main", 1}).value();
    registry.listen("b", {"main", 1}).value();
    registry.listen("a", {"main", 2}).value(); // the same window after a navigation
    registry.listen("a", {"private-1", 3}).value();
    // Document 1 owns one listener for a and one for b, so two go. That leaves document 2 and the
    // private window on event a, and removing the main window then takes just the first of them.
    EXPECT_EQ(registry.remove_document(1), 2u);
    EXPECT_EQ(registry.listeners("a").size(), 2u);
    EXPECT_EQ(registry.remove_window("main"), 1u);
    auto left = registry.listeners("a");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].owner.window_label, "private-1");
}

TEST(EventRegistry, IdsAreNotReused) {
    EventRegistry registry;
    auto first = registry.listen("ev", {"main", 1}).value();
    registry.remove_document(1);
    // The owner and event are the same as before the removal, so only a fresh id can differ. A
    // stale id therefore cannot stop a later listener.
    EXPECT_NE(registry.listen("ev", {"main", 1}).value(), first);
}

TEST(EventRegistry, ADeliveryMayChangeTheRegistry) {
    EventRegistry registry;
    auto id = registry.listen("ev", {"main", 1}).value();
    int calls = 0;
    // The callback replaces its own listener while the emit is running. The new one is not called
    // in the same round, so both counts stay at 1; otherwise each delivery would add another and
    // the emit might not end.
    auto reached = registry.emit("ev", nullptr, [&](const Listener& l, const nlohmann::json&) {
        ++calls;
        registry.unlisten(l.id, l.owner.document); // would deadlock if called under the lock
        registry.listen("ev", {"main", 1}).value();
    });
    EXPECT_EQ(reached.value(), 1u);
    EXPECT_EQ(calls, 1);
    auto now = registry.listeners("ev");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0].id, id);
}

TEST(EventRegistry, ConcurrentListenAndEmit) {
    EventRegistry registry;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto id = registry.listen("ev", {"main", static_cast<DocumentId>(t)}).value();
                registry.emit("ev", i, [](const Listener&, const nlohmann::json&) {}).value();
                EXPECT_TRUE(registry.unlisten(id, static_cast<DocumentId>(t)));
            }
        });
    // All threads must be joined before the final check and before the vector is destroyed, since
    // destroying a joinable std::thread ends the program.
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(registry.listeners("ev").empty());
}

} // namespace
} // namespace qovra::framework
