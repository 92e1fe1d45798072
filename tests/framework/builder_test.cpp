// Assembling an application: nothing starts before build(), and managed state keeps the first.
#include "framework/application.h"
#include "framework/call.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qovra::framework {
namespace {

// Linux keeps one entry per live thread under /proc/self/task, so the number of entries is the
// process's thread count, the caller included.
std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

struct Slot {
    int value = 0;
};

TEST(ApplicationBuilder, CreatingAndRegisteringStartNoThread) {
    std::size_t before = thread_count();
    {
        ApplicationBuilder builder;
        builder.invoke_handler([](Call&&) { return false; })
            .setup([](Application&) -> std::expected<void, std::string> { return {}; })
            .command_set(CommandSet{"extra",
                                    [](std::string_view, Call&&) {
                                        return false;
                                    }})
            .manage(Slot{1})
            .worker_threads(3);
        // Compared with an earlier count rather than with 1, because the test process may already
        // have other threads. Three workers started by worker_threads(3) would show as before + 3.
        EXPECT_EQ(thread_count(), before);
    }
    // Destroying a builder that was never built must leave no thread behind either.
    EXPECT_EQ(thread_count(), before);
}

TEST(ApplicationBuilder, BuildWithoutADisplayFailsWithAText) {
    if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr)
        GTEST_SKIP() << "a display is present";
    ApplicationBuilder builder;
    // Without a display the failure has to come back as an error value.
    auto app = builder.build(Context{});
    ASSERT_FALSE(app);
    EXPECT_NE(app.error(), "");
}

} // namespace
} // namespace qovra::framework
