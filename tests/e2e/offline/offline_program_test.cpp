// The built program started while the platform is down: it shows its offline page, and once
// the platform is back, F5, Ctrl+R and the page's Retry button (Enter) bring the panel, with the
// keys typed as a keyboard types them.
#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"
#include "x11_input.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qovra::offline_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string panel(build::panel_address);
const std::string offline_line = ": showing the offline page\n";

const std::string panel_page = R"(<!doctype html><meta charset=utf-8><script>
fetch('/__report', { method: 'POST', body: JSON.stringify({ href: location.href }) });
</script>panel)";

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class OfflineProgram : public ::testing::Test {
protected:
    void SetUp() override { QOVRA_REQUIRE_SANDBOX(); }
    void TearDown() override {
        if (program_)
            (void)program_->stop(2s);
    }

    void platform_up() {
        auto started = test::HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        ASSERT_TRUE(server_->set_route(e2e::panel_path(), test::Reply::html(panel_page)));
    }
    void platform_down() { server_.reset(); }

    // Until the program has shown its offline page `times` times in all.
    bool offline_shown(std::size_t times) {
        return test::wait_until(
            [&] { return count_of(program_->stderr_text(), offline_line) >= times; }, 30s, 50ms);
    }

    // The panel's report after a key, from a server that came up while the page was offline.
    json panel_after(const std::vector<std::string>& chord) {
        auto pressed = input_->press(window_, chord);
        if (!pressed)
            return json(pressed.error());
        if (!server_->wait_for_reports(1, 30s))
            return json("no report; program stderr:\n" + program_->stderr_text());
        return json::parse(server_->reports()[0], nullptr, false);
    }

    std::optional<test::HttpsServer> server_;
    std::optional<test::ChildProcess> program_;
    std::optional<X11Input> input_;
    unsigned long window_ = 0;
};

TEST_F(OfflineProgram, PlatformDownThenUpComesBackByF5CtrlRAndRetry) {
    auto input = X11Input::open();
    ASSERT_TRUE(input) << input.error();
    input_.emplace(std::move(*input));
    auto child = e2e::start_program(QOVRA_PROGRAM);
    ASSERT_TRUE(child) << child.error();
    program_.emplace(std::move(*child));

    ASSERT_TRUE(offline_shown(1)) << program_->stderr_text();
    ASSERT_TRUE(test::wait_until(
        [&] { return (window_ = input_->window_of(program_->pid()).value_or(0)) != 0; }, 10s));

    platform_up();
    const json by_f5 = panel_after({"F5"});
    ASSERT_TRUE(by_f5.is_object()) << by_f5;
    EXPECT_EQ(by_f5["href"], panel);

    // Down again: a reload of the panel fails, and the offline page comes back.
    platform_down();
    ASSERT_TRUE(input_->press(window_, {"Control_L", "r"}));
    ASSERT_TRUE(offline_shown(2)) << program_->stderr_text();
    platform_up();
    const json by_ctrl_r = panel_after({"Control_L", "r"});
    ASSERT_TRUE(by_ctrl_r.is_object()) << by_ctrl_r;
    EXPECT_EQ(by_ctrl_r["href"], panel);

    platform_down();
    ASSERT_TRUE(input_->press(window_, {"F5"}));
    ASSERT_TRUE(offline_shown(3)) << program_->stderr_text();
    platform_up();
    // The Retry button has the focus.
    const json by_retry = panel_after({"Return"});
    ASSERT_TRUE(by_retry.is_object()) << by_retry;
    EXPECT_EQ(by_retry["href"], panel);

    const std::string log = program_->stderr_text();
    EXPECT_EQ(count_of(log, offline_line), 3u) << log;
    EXPECT_NE(log.find("Connection refused"), std::string::npos) << log;
    EXPECT_TRUE(program_->running());
}

} // namespace
} // namespace qovra::offline_test
