// Work handed to the GUI thread from other threads, and what happens once its loop has ended.
#include "framework/gui_thread.h"
#include "framework/page_address.h"

#include <atomic>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace qovra::framework {
namespace {

// A GLib loop on this thread, the way the application runs its event loop.
class GuiLoop : public ::testing::Test {
protected:
    void SetUp() override {
        gui_->attach();
        loop_ = g_main_loop_new(nullptr, FALSE);
    }
    void TearDown() override { g_main_loop_unref(loop_); }

    // Runs `body` on another thread while the loop runs here; the loop ends when it returns.
    void run_beside_loop(std::function<void()> body) {
        std::thread other([&] {
            body();
            gui_->post([this](bool) { g_main_loop_quit(loop_); });
        });
        g_main_loop_run(loop_);
        other.join();
    }

    std::shared_ptr<GuiThread> gui_ = std::make_shared<GuiThread>();
    GMainLoop* loop_ = nullptr;
};

TEST_F(GuiLoop, CallFromAnotherThreadRunsOnTheGuiThreadAndReturnsItsResult) {
    std::thread::id gui_id = std::this_thread::get_id();
    std::thread::id ran_on;
    std::expected<int, std::string> result = std::unexpected("not run");
    std::expected<int, std::string> failed = 0;
    run_beside_loop([&] {
        result = gui_->call<int>(
            [&]() -> std::expected<int, std::string> {
                ran_on = std::this_thread::get_id();
                return 42;
            },
            "ended");
        failed = gui_->call<int>(
            []() -> std::expected<int, std::string> { return std::unexpected("nope"); }, "ended");
    });
    EXPECT_EQ(ran_on, gui_id);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(failed, std::unexpected(std::string("nope")));
}

TEST_F(GuiLoop, CallOnTheGuiThreadRunsAtOnce) {
    bool ran = false;
    auto result = gui_->call<int>(
        [&]() -> std::expected<int, std::string> {
            ran = true;
            return 1;
        },
        "ended");
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 1);
}

TEST_F(GuiLoop, QueuedJobsRunInOrder) {
    std::vector<int> order;
    run_beside_loop([&] {
        for (int i = 0; i < 50; ++i)
            gui_->post([&order, i](bool ran) {
                if (ran)
                    order.push_back(i);
            });
    });
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(GuiLoop, AfterShutDownWaitersWakeWithTheEndedText) {
    // A job queued but never run (the loop does not run) is discarded by the shut-down.
    std::atomic<bool> discarded{false};
    ASSERT_TRUE(gui_->post([&](bool ran) { discarded = !ran; }));
    std::expected<int, std::string> waiting = 0;
    std::thread waiter([&] {
        waiting = gui_->call<int>([]() -> std::expected<int, std::string> { return 1; },
                                  "event loop ended");
    });
    // Give the waiter time to queue its job; the outcome is the same if it queues later.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gui_->shut_down();
    waiter.join();
    EXPECT_TRUE(discarded);
    EXPECT_EQ(waiting, std::unexpected(std::string("event loop ended")));
    EXPECT_FALSE(gui_->post([](bool) {}));
    EXPECT_FALSE(gui_->is_alive());
    // Whatever idle source is still pending finds nothing to run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(PageAddress, OwnPagesLiveOnTheOwnOrigin) {
    EXPECT_EQ(PageAddress::app("index.html").uri(), "qovra-app://localhost/index.html");
    EXPECT_EQ(PageAddress::app("/index.html").uri(), "qovra-app://localhost/index.html");
    EXPECT_EQ(PageAddress::app("").uri(), "qovra-app://localhost/");
    EXPECT_EQ(PageAddress::external("https://example.test/a?b#c").uri(),
              "https://example.test/a?b#c");
}

} // namespace
} // namespace qovra::framework
