// The setup hook in a real application: the main window's web-view hooks decide permissions by
// the start address's host, and the composed window script gives any text back to the page.
#include "harness/harness.h"
#include "main/script/init_script.h"
#include "main/startup/setup_shell.h"
#include "program_host.h"
#include "qovra/build_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace qovra::startup_test {
namespace {

using nlohmann::json;

const std::string host(build::panel_host);
const std::string domain(build::platform_domain);

// Reports what the page may do, then moves on to `next` (from the query) if given.
const char* const permission_page = R"(<!doctype html><meta charset=utf-8><script>
(async function () {
  const seen = { href: location.href, media_devices: typeof navigator.mediaDevices,
                 injected: typeof window.__QV_PANEL_URL };
  seen.geolocation = await new Promise(function (resolve) {
    navigator.geolocation.getCurrentPosition(
      function () { resolve('position'); },
      function (error) { resolve(error.code === error.PERMISSION_DENIED ? 'denied' : 'allowed'); },
      { timeout: 5000 });
  });
  seen.notification = await Notification.requestPermission();
  await fetch(location.origin + '/__report', { method: 'POST', body: JSON.stringify(seen) });
  const next = new URLSearchParams(location.search).get('next');
  if (next) location.href = next;
})();
</script>)";

const char* const round_trip_page = R"(<!doctype html><meta charset=utf-8><script>
  fetch(location.origin + '/__report', { method: 'POST', body: JSON.stringify(
    { label: window.__rt_label, panel: window.__QV_PANEL_URL, lang: window.__QV_BOOT_LANG }) });
</script>)";

// Encodes one code point as one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 gives C3
// and 0x80 | 0x29 gives A9. The caller must pass no surrogate and nothing above 0x10FFFF, as
// neither is checked here.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Texts that the quoting must carry through unchanged: every escaped class, script syntax, and
// every scalar value of the first two planes and of the last three.
std::vector<std::string> round_trip_texts() {
    // The position matters: text 0 is the empty one and is paired with an empty language in run().
    // The last entry holds escape sequences as plain characters and ends in a backslash, which
    // would swallow the closing quote if it weren't escaped.
    std::vector<std::string> texts = {
        "",
        "\"\\\t\n\r'`${x}</script><!--",
        "a\xcc\x81 \xe2\x80\x8c \xe2\x80\xa8 \xe2\x80\xa9 \xc2\xa0 \xef\xbb\xbf \xe3\x80\x80",
        "\xd9\x82\xd8\xb1\xd8\xa2\xd9\x86 \xf0\x9f\x93\x96 \xf3\xa0\x80\x81 \xf4\x8f\xbf\xbf",
        "\\u{41}\\x41\\0\\",
    };
    // Both ends are included. Surrogates are skipped because they are not characters of their own
    // and have no valid UTF-8 form.
    auto range = [](char32_t from, char32_t to) {
        std::string text;
        for (char32_t c = from; c <= to; ++c)
            if (c < 0xD800 || c > 0xDFFF)
                text += utf8(c);
        return text;
    };
    // Starts at 1, so U+0000 is not among the texts. Each range travels as one long string, here
    // 65535 - 2048 = 63487 characters.
    texts.push_back(range(1, 0xFFFF));
    texts.push_back(range(0x10000, 0x1FFFF));
    // Takes samples of the high planes: 4096 characters from U+E0000, 256 from U+F0000 and the
    // last 256 up to U+10FFFF.
    texts.push_back(range(0xE0000, 0xE0FFF) + range(0xF0000, 0xF00FF) + range(0x10FF00, 0x10FFFF));
    return texts;
}

struct Outcome {
    std::string error;
    bool webrtc = false;
    bool media_stream = false;
    bool timed_out = false;
    std::vector<json> reports;
};

class MainWindowHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::in_sandbox())
            return;
        ::setenv("QOVRA_SHARED_SIGNIN", "0", 1);
        outcome_ = new Outcome;
        run();
    }
    static void TearDownTestSuite() {
        delete outcome_;
        outcome_ = nullptr;
    }
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        ASSERT_EQ(outcome_->error, "");
        // Doesn't stop the test, so the checks that follow still show which reports arrived before
        // the time ran out.
        EXPECT_FALSE(outcome_->timed_out);
    }

    // Gives the first report whose address starts with `prefix`. Callers end the prefix with a
    // slash so that the host is matched whole. Round trip reports have no `href` and fall through
    // on the empty default.
    static json permission_report(const std::string& prefix) {
        for (const auto& report : outcome_->reports)
            if (report.is_object() && report.value("href", "").starts_with(prefix))
                return report;
        return json("no report from " + prefix);
    }
    static json round_trip_report(std::size_t index) {
        for (const auto& report : outcome_->reports)
            if (report.is_object() && report.value("label", "") == "rt-" + std::to_string(index))
                return report;
        return json("no round trip report " + std::to_string(index));
    }

    static void run();
    static inline Outcome* outcome_ = nullptr;
};

void MainWindowHooks::run() {
    auto server = test::HttpsServer::start();
    if (!server) {
        outcome_->error = server.error();
        return;
    }
    server->set_route("/e2e/permissions", test::Reply::html(permission_page));
    server->set_route("/e2e/round-trip", test::Reply::html(round_trip_page));

    const std::string elsewhere = "https://sub." + domain + "/e2e/permissions";
    // `next` may stay unescaped because `elsewhere` contains no `&` or `#`. The second page has no
    // `next` of its own, so the walk ends after two reports.
    const std::string start_address = "https://" + host + "/e2e/permissions?next=" + elsewhere;
    const auto texts = round_trip_texts();

    ProgramHostOptions options;
    options.server = &*server;
    // Two permission pages and eight texts, so ten reports.
    options.reports = 2 + texts.size();
    options.setup = [start_address, texts, outcome = outcome_](
                        framework::Application& app) -> std::expected<void, std::string> {
        shell::StartContext context{"Quran", std::make_shared<const std::string>(start_address)};
        // Has to run before the lookup below, which expects the `main` window to exist already.
        if (auto done = shell::setup_shell(app, std::move(context)); !done)
            return done;
        auto main = app.window("main");
        if (!main)
            return std::unexpected(std::string("no main window"));
        (void)main->with_webview([outcome](WebKitWebView* view) {
            WebKitSettings* settings = webkit_web_view_get_settings(view);
            // Read from the live web view. Both flags start as false, so the test also fails if
            // this callback never runs.
            outcome->webrtc = webkit_settings_get_enable_webrtc(settings);
            outcome->media_stream = webkit_settings_get_enable_media_stream(settings);
        });
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string label = "rt-" + std::to_string(i);
            // The label can stand between plain quotes because it is only `rt-` and a number. The
            // text goes through main_window_script, whose quoting is what this window tests; a
            // quoting error would break the script and lose or change the report.
            auto config =
                probe_window(label,
                             framework::PageAddress::external(
                                 "https://" + std::string(build::panel_host) + "/e2e/round-trip"),
                             "window.__rt_label=\"" + label + "\";\n" +
                                 shell::main_window_script(texts[i], i == 0 ? "" : "fa", ""));
            if (auto window = app.build_window(std::move(config)); !window)
                return std::unexpected(window.error());
        }
        return {};
    };
    auto result = run_program_host(std::move(options));
    outcome_->error = result.error;
    outcome_->timed_out = result.timed_out;
    outcome_->reports = std::move(result.reports);
}

TEST_F(MainWindowHooks, StartHostGetsLocationOthersAreDenied) {
    const json own = permission_report("https://" + host + "/");
    ASSERT_TRUE(own.is_object()) << own;
    // The page says "allowed" when the request failed for a reason other than a denied permission.
    // A real position would read "position" and not match.
    EXPECT_EQ(own["geolocation"], "allowed") << own;
    EXPECT_EQ(own["notification"], "denied");

    // The same window after it has moved to another host: permission stays tied to the host it
    // started from, not to the one it now shows.
    const json other = permission_report("https://sub." + domain + "/");
    ASSERT_TRUE(other.is_object()) << other;
    EXPECT_EQ(other["geolocation"], "denied");
    EXPECT_EQ(other["notification"], "denied");
}

TEST_F(MainWindowHooks, MediaCaptureIsOnAndTheScriptRuns) {
    const json own = permission_report("https://" + host + "/");
    ASSERT_TRUE(own.is_object()) << own;
    EXPECT_TRUE(outcome_->webrtc);
    EXPECT_TRUE(outcome_->media_stream);
    EXPECT_EQ(own["media_devices"], "object");
    // `window.__QV_PANEL_URL` is set by the injected window script, so its type shows that the
    // script ran before the page's own.
    EXPECT_EQ(own["injected"], "string");
}

TEST_F(MainWindowHooks, QuotedTextsComeBackUnchanged) {
    // Built anew here, so round_trip_texts() must give the same list in the same order on each
    // call; the index is the only link to the report.
    const auto texts = round_trip_texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const json report = round_trip_report(i);
        ASSERT_TRUE(report.is_object()) << report;
        EXPECT_EQ(report["panel"], json(texts[i])) << "text " << i;
        EXPECT_EQ(report["lang"], i == 0 ? "" : "fa");
    }
}

} // namespace
} // namespace qovra::startup_test
