// Window operations on real GTK windows, called from a thread that is not the GUI thread.
#include "harness/wait.h"
#include "test_host.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <thread>
#include <webkit2/webkit2.h>

namespace qovra::test {
namespace {

using namespace framework;
using nlohmann::json;

// A macro because GTEST_SKIP() returns from the function it stands in; inside a helper function it
// would leave the test running. The do/while makes it one statement.
#define REQUIRE_DISPLAY()                                                                          \
    do {                                                                                           \
        if (std::getenv("DISPLAY") == nullptr)                                                     \
            GTEST_SKIP() << "needs an X display (run through CTest, which starts Xvfb)";           \
    } while (false)

// The tests count on these numbers: 420 x 310 is the size expected before any resize, and the
// minimum of 200 x 150 lies below the sizes that the tests ask for without expecting a limit.
WindowConfig window_config(std::string label, std::string path) {
    WindowConfig config;
    config.label = std::move(label);
    config.first_page = PageAddress::app(std::move(path));
    config.title = "window test";
    config.inner_size = {420, 310};
    config.min_size = LogicalSize{200, 150};
    return config;
}

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Reads the size from the toplevel around the web view, inside an action on the GUI thread. size
// is captured by reference, so this relies on with_webview() returning only after the action has
// run.
std::expected<Size, std::string> inner_size(Window& window) {
    Size size;
    auto ran = window.with_webview([&](WebKitWebView* view) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_window_get_size(GTK_WINDOW(top), &size.width, &size.height);
    });
    if (!ran)
        return std::unexpected(ran.error());
    return size;
}

TEST(Windows, OperationsFromAnotherThreadRunOnTheGuiThread) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset("<p>one</p>");
    options.assets["/two.html"] = html_asset("<p>two</p>");
    options.setup = [](Application& app) -> std::expected<void, std::string> {
        auto window = app.build_window(window_config("main", "index.html"));
        if (!window)
            return std::unexpected(window.error());
        // A label may be used once. If the second window is accepted, setup turns that into an
        // error, which ends the run and shows up in result.error.
        auto duplicate = app.build_window(window_config("main", "two.html"));
        if (duplicate)
            return std::unexpected(std::string("a second window labelled main was built"));
        return {};
    };
    // Filled during the run and read only after run_host() has joined the driver, so it needs no
    // lock. The sizes start as errors, so a driver that returned early fails the ASSERTs below
    // with "not read".
    struct Seen {
        bool gui_thread_in_action = true;
        std::expected<Size, std::string> first = std::unexpected("not read");
        std::expected<Size, std::string> resized = std::unexpected("not read");
        std::string url_before;
        std::string url_after;
        std::string title;
        std::vector<std::string> errors;
    } seen;
    options.driver = [&seen](Application& app, const Reports&) {
        auto window = app.window("main");
        if (!window)
            return;
        // A URL that cannot be read counts as an empty string, so the wait goes on until the first
        // page is in place.
        wait_until([&] { return window->current_url().value_or("").ends_with("/index.html"); },
                   std::chrono::seconds(10));
        seen.url_before = window->current_url().value_or("");
        // Taken outside the action, so that the action can compare it with the thread it runs on.
        std::thread::id driver = std::this_thread::get_id();
        (void)window->with_webview([&](WebKitWebView*) {
            seen.gui_thread_in_action = std::this_thread::get_id() != driver;
        });
        seen.first = inner_size(*window);
        // One entry for each operation, in call order; the list expected at the end is matched by
        // position.
        auto record = [&](std::expected<void, std::string> result) {
            seen.errors.push_back(result ? "ok" : result.error());
        };
        record(window->set_fullscreen(false));
        record(window->unmaximize());
        // Fractions show the rounding: 640.4 becomes 640 and 479.6 becomes 480, where cutting off
        // would give 479.
        record(window->set_inner_size({640.4, 479.6}));
        record(window->center());
        record(window->set_decorations(false));
        record(window->set_decorations(true));
        record(window->show());
        record(window->set_focus());
        // A width of 0 is refused with an error and must leave the size asked for above in force,
        // which the wait below then confirms.
        record(window->set_inner_size({0, 10}));
        // The toolkit applies a resize when the window server answers; wait for it.
        wait_until(
            [&] {
                // A failed read becomes 0 x 0, which is never the size waited for, so the poll
                // simply tries again.
                return inner_size(*window).value_or(Size{}) == Size{640, 480};
            },
            std::chrono::seconds(5));
        seen.resized = inner_size(*window);
        record(window->navigate("qovra-app://localhost/two.html"));
        wait_until([&] { return window->current_url().value_or("").ends_with("/two.html"); },
                   std::chrono::seconds(10));
        seen.url_after = window->current_url().value_or("");
        // From here on the window handle is kept in use on purpose, to see what each operation
        // answers once its window is gone.
        record(window->close());
        // Every operation on the closed window answers with an error.
        record(window->show());
        record(window->navigate("qovra-app://localhost/index.html"));
        record(window->queue_navigate("qovra-app://localhost/index.html"));
        record(window->clear_all_browsing_data());
        // current_url() returns a string and not a plain success, so it cannot go through
        // record().
        auto url = window->current_url();
        seen.errors.push_back(url ? "ok" : url.error());
        record(window->with_webview([](WebKitWebView*) {}));
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);

    EXPECT_TRUE(seen.gui_thread_in_action);
    EXPECT_TRUE(seen.url_before.ends_with("/index.html")) << seen.url_before;
    ASSERT_TRUE(seen.first) << seen.first.error();
    EXPECT_EQ(*seen.first, (Size{420, 310}));
    ASSERT_TRUE(seen.resized) << seen.resized.error();
    EXPECT_EQ(*seen.resized, (Size{640, 480}));
    EXPECT_TRUE(seen.url_after.ends_with("/two.html")) << seen.url_after;
    std::string closed(window_closed_text);
    // Eight operations succeed, the zero width is refused, then the navigation and the close
    // succeed. The last six are the calls on the closed window: show, navigate, queue_navigate,
    // clear_all_browsing_data, current_url and with_webview.
    EXPECT_EQ(seen.errors, std::vector<std::string>({"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok",
                                                     "invalid window size", "ok", "ok", closed,
                                                     closed, closed, closed, closed, closed}));
    // Closing the last window ended the loop.
    EXPECT_EQ(result.exit_code, 0);
}

TEST(Windows, BuilderSettingsReachTheWindow) {
    REQUIRE_DISPLAY();
    // A 32 x 32 icon whose first pixel is distinct from the rest.
    RgbaIcon icon;
    // Four bytes for each pixel, 4096 in all. The four bytes set below are the top left pixel;
    // their values all differ, so swapped channels or a shifted start would show.
    icon.rgba.assign(32 * 32 * 4, 0x80);
    icon.rgba[0] = 0x10;
    icon.rgba[1] = 0x20;
    icon.rgba[2] = 0x30;
    icon.rgba[3] = 0xff;
    HostOptions options;
    options.icon = icon;
    options.assets["/index.html"] = html_asset("<p>settings</p>");
    options.setup = [](Application& app) -> std::expected<void, std::string> {
        WindowConfig config = window_config("main", "index.html");
        // Text beyond ASCII, to see that the UTF-8 title arrives whole.
        config.title = "قرآن settings";
        config.visible = false;
        // Larger than the 200 x 150 of window_config(), so that the request for 100 x 100 below
        // meets this limit.
        config.min_size = LogicalSize{300, 200};
        auto window = app.build_window(config);
        if (!window)
            return std::unexpected(window.error());
        WindowConfig with_drop_handler = window_config("test-drop", "index.html");
        with_drop_handler.drag_drop_handler = true;
        // This window must be refused; if it is built, setup reports an error and the run fails.
        if (app.build_window(with_drop_handler))
            return std::unexpected(std::string("the drop handler is not built, yet was accepted"));
        return {};
    };
    // The two visibility flags start as the opposite of what is expected, and the sizes as zero,
    // so values that the driver never read cannot pass.
    struct Seen {
        std::string title;
        bool visible_at_start = true;
        bool visible_after_show = false;
        Size clamped;
        int icon_size = 0;
        std::vector<int> first_pixel;
    } seen;
    options.driver = [&seen](Application& app, const Reports&) {
        auto window = app.window("main");
        (void)window->with_webview([&](WebKitWebView* view) {
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            seen.title = gtk_window_get_title(GTK_WINDOW(top));
            seen.visible_at_start = gtk_widget_get_visible(top);
            // GTK hands over the list but keeps the icons in it, so only the list is freed. The
            // icon is therefore examined here, inside the action.
            GList* icons = gtk_window_get_default_icon_list();
            if (icons != nullptr) {
                auto* pixbuf = GDK_PIXBUF(icons->data);
                seen.icon_size = gdk_pixbuf_get_width(pixbuf);
                const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
                // Reads the first four bytes of the top row, which is one pixel in an image with
                // alpha.
                seen.first_pixel = {pixels[0], pixels[1], pixels[2], pixels[3]};
            }
            g_list_free(icons);
        });
        (void)window->show();
        (void)window->set_inner_size({100, 100});
        // The window starts at 420 x 310, so reaching 300 x 200 shows both that the request was
        // applied and that the minimum stopped it.
        wait_until(
            [&] {
                return inner_size(*window).value_or(Size{}) == Size{300, 200};
            },
            std::chrono::seconds(5));
        (void)window->with_webview([&](WebKitWebView* view) {
            seen.visible_after_show =
                gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view)));
        });
        seen.clamped = inner_size(*window).value_or(Size{});
        (void)window->close();
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(seen.title, "قرآن settings");
    EXPECT_FALSE(seen.visible_at_start);
    EXPECT_TRUE(seen.visible_after_show);
    // The minimum size holds against a smaller request.
    EXPECT_EQ(seen.clamped, (Size{300, 200}));
    EXPECT_EQ(seen.icon_size, 32);
    EXPECT_EQ(seen.first_pixel, std::vector<int>({0x10, 0x20, 0x30, 0xff}));
}

TEST(Windows, FocusEventsReachTheirHandlers) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset("<p>focus</p>");
    // Shared between the handler, which runs inside the application, and the driver thread, so
    // each access takes the mutex. Both objects are declared outside the lambdas because the
    // handler refers to them for the whole run.
    std::vector<bool> events;
    std::mutex mutex;
    options.setup = [&](Application& app) -> std::expected<void, std::string> {
        for (std::string label : {"main", "test-2"}) {
            auto window = app.build_window(window_config(label, "index.html"));
            if (!window)
                return std::unexpected(window.error());
        }
        auto main = app.window("main");
        // Only main gets a handler. Focus going to test-2 is therefore seen as main losing it, and
        // an event from test-2 that wrongly arrived here would disturb the order checked below.
        return main->on_window_event([&](const WindowEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event.focused);
        });
    };
    options.driver = [&](Application& app, const Reports&) {
        // Looks at the latest event only, since a window may gain or lose focus while it is first
        // shown.
        auto gained = [&] {
            std::lock_guard lock(mutex);
            return !events.empty() && events.back();
        };
        auto lost = [&] {
            std::lock_guard lock(mutex);
            return !events.empty() && !events.back();
        };
        (void)app.window("main")->set_focus();
        // The gain has to be seen before test-2 is focused. Otherwise the wait for the loss could
        // be satisfied by an earlier event, and the pair true, false might not be at the end of
        // the list.
        wait_until(gained, std::chrono::seconds(5));
        (void)app.window("test-2")->set_focus();
        wait_until(lost, std::chrono::seconds(5));
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    std::lock_guard lock(mutex);
    // Guards the access to the last two entries. Anything before them is left unchecked, so false,
    // true, false passes as well as true, false.
    ASSERT_GE(events.size(), 2u);
    EXPECT_TRUE(events[events.size() - 2]);
    EXPECT_FALSE(events.back());
}

TEST(Windows, ExitFromAnotherThreadEndsRunWithItsCode) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset("<p>exit</p>");
    options.setup = [](Application& app) -> std::expected<void, std::string> {
        auto window = app.build_window(window_config("main", "index.html"));
        if (!window)
            return std::unexpected(window.error());
        return {};
    };
    std::string after_exit;
    options.driver = [&](Application& app, const Reports&) {
        // The thread has its own copy of app, and the request comes from neither the GUI thread
        // nor the driver. The join waits for the exit() call to return.
        std::thread([app] { app.exit(7); }).join();
        // Once the loop has gone, waiting operations answer instead of hanging.
        auto window = app.window("main");
        // Waits until the window no longer answers. It also keeps the driver from returning early:
        // that would set driver_done, and the timer in run_host() would then ask for exit code 0
        // while 7 is still under way.
        wait_until([&] { return !window->current_url(); }, std::chrono::seconds(5));
        auto url = window->current_url();
        after_exit = url ? "answered" : url.error();
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 7);
    // The clean-up after the loop closes what was left open; either way there is an answer.
    EXPECT_TRUE(after_exit == event_loop_ended_text || after_exit == window_closed_text)
        << after_exit;
}

// Builds and runs an application that ends at once, then asks it to exit with `code`.
void exit_after_the_loop(int code) {
    ApplicationBuilder builder;
    builder.setup([](Application& app) -> std::expected<void, std::string> {
        auto window = app.build_window(window_config("main", "index.html"));
        if (!window)
            return std::unexpected(window.error());
        // Asked for during setup, so that run() returns without any page having to report.
        app.exit(0);
        return {};
    });
    auto app = builder.build(Context{});
    // Code 100 means that building or running failed and 101 that exit() came back. Both differ
    // from the code asked for, so neither can pass for success. _Exit leaves at once, without
    // running destructors of static objects.
    if (!app || !app->run())
        std::_Exit(100);
    app->exit(code);
    std::_Exit(101); // not reached: exit() ends the process once the loop has gone
}

TEST(WindowsDeathTest, ExitAfterTheLoopEndedEndsTheProcessWithTheCode) {
    REQUIRE_DISPLAY();
    // In this style GoogleTest starts the test program afresh for the child instead of only
    // forking, so GTK begins there without the threads and display connection of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loop was told to end with 0, so a code of 3 can only come from the later exit(code).
    EXPECT_EXIT(exit_after_the_loop(3), ::testing::ExitedWithCode(3), "");
}

TEST(Windows, SetupErrorEndsRun) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.setup = [](Application&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("setup went wrong"));
    };
    // No window, predicate or driver is set, so the setup error has to end the run by itself. If
    // the loop went on, the timer would stop it after the timeout with an empty error, and the
    // comparison below would fail.
    auto result = run_host(std::move(options));
    EXPECT_EQ(result.error, "setup went wrong");
}

} // namespace
} // namespace qovra::test
