// The built program itself under Xvfb: its main window, the globals its script sets before the
// page's first script, the start-address rule as the window shows it, and the environment that
// reaches the web process.
#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace qovra::startup_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The page's very first script reads what the window's script set before it.
const char* const first_script_page = R"(<!doctype html><html><head><meta charset=utf-8>
<script>
  const seen = {
    has_panel_url: Object.prototype.hasOwnProperty.call(window, '__QV_PANEL_URL'),
    has_boot_lang: Object.prototype.hasOwnProperty.call(window, '__QV_BOOT_LANG'),
    panel_url: window.__QV_PANEL_URL,
    boot_lang: window.__QV_BOOT_LANG,
    href: location.href,
    has_bridge: typeof window.__QOVRA_NATIVE__ === 'object',
    cookie: document.cookie,
  };
  document.cookie = 'kept=yes; path=/; max-age=3600; secure';
  // The origin, not a relative address: an address with credentials cannot be fetched.
  fetch(location.origin + '/__report', { method: 'POST', body: JSON.stringify(seen) });
</script></head><body>fixture</body></html>)";

// Changes only a to z, so the digits, dots and hyphens of a host pass through, whatever the
// locale.
std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// What one start adds to the fixture's own settings: the arguments go after the program's name,
// the pairs into its environment.
struct Launch {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
};

// What xprop and xwininfo say about one top-level window.
struct WindowFacts {
    std::string id;
    std::string properties; // xprop's output
    int width = 0;
    int height = 0;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The mapped top-level window whose _NET_WM_PID is `pid`.
std::optional<WindowFacts> window_of(pid_t pid) {
    auto tree = test::run_command({"xwininfo", "-root", "-children"}, 5s);
    if (!tree)
        return std::nullopt;
    // The lines for child windows are indented and open with the id in hex. The heading lines do
    // not fit this pattern, so only real ids go on to xprop.
    const std::regex child(R"(^\s+(0x[0-9a-f]+) )");
    for (const auto& line : lines(tree->out)) {
        std::smatch match;
        if (!std::regex_search(line, match, child))
            continue;
        const std::string id = match[1];
        auto props = test::run_command({"xprop", "-id", id}, 5s);
        // A window can vanish between the listing and this query, so a failed command passes over
        // that window and does not end the search.
        if (!props ||
            props->out.find("_NET_WM_PID(CARDINAL) = " + std::to_string(pid)) == std::string::npos)
            continue;
        auto info = test::run_command({"xwininfo", "-id", id}, 5s);
        // A window that exists but is not mapped yet does not count, so a caller that polls gets
        // nothing until the window can be seen.
        if (!info || info->out.find("Map State: IsViewable") == std::string::npos)
            continue;
        // Width and height stay 0 when xwininfo's text has no such line.
        WindowFacts facts{id, props->out, 0, 0};
        std::smatch size;
        if (std::regex_search(info->out, size, std::regex(R"(Width: (\d+))")))
            facts.width = std::stoi(size[1]);
        if (std::regex_search(info->out, size, std::regex(R"(Height: (\d+))")))
            facts.height = std::stoi(size[1]);
        return facts;
    }
    return std::nullopt;
}

// Gives 0 for a process that has ended: its stat file cannot be read, the text is empty and no
// parenthesis is found.
pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields after it are plain.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // After the last parenthesis come the state letter and the parent's id: from "42 (a b) S 7
    // ..." this reads S and then 7.
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Climbs from parent to parent. It stops at process 1, at the 0 that parent_of gives for a
// vanished process, or after 32 steps, so the walk ends even if processes change under it. The
// parent is fetched before the comparison, so a process does not count as its own descendant.
bool descends_from(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 32; ++depth) {
        pid = parent_of(pid);
        if (pid == ancestor)
            return true;
    }
    return false;
}

// The environment of every web process that `program` started, as NAME=VALUE texts. Web
// processes of an earlier start may still be ending, so ancestry decides.
std::vector<std::vector<std::string>> web_process_environments(pid_t program) {
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only entries named wholly in digits are processes; this check also keeps other names
        // away from the stoi below.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command;
        // Zero bytes separate the arguments in cmdline, so this reads the executable's name alone.
        // A process that has just ended gives an empty text and is skipped.
        std::getline(cmdline, command, '\0');
        if (command.find("WebKitWebProcess") == std::string::npos ||
            !descends_from(std::stoi(name), program))
            continue;
        std::ifstream environ(entry.path() / "environ");
        std::vector<std::string> variables;
        // The kernel shows here the environment the process was started with, again split by zero
        // bytes. A value found in it was therefore handed down by the starting process and not set
        // later by the web process itself. NAME with an empty value stays in the list as "NAME=".
        for (std::string variable; std::getline(environ, variable, '\0');)
            variables.push_back(variable);
        found.push_back(std::move(variables));
    }
    return found;
}

// Each test gets its own HTTPS server, which answers the panel path and /e2e/start with the page
// that reports on itself. A test calls start() first, since main_window() and stop() use program_
// without checking it. stop() clears program_ and returns the log, after which the same test can
// start the program again against the same server.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto server = test::HttpsServer::start();
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        ASSERT_TRUE(server_->set_route(e2e::panel_path(), test::Reply::html(first_script_page)));
        ASSERT_TRUE(server_->set_route("/e2e/start", test::Reply::html(first_script_page)));
    }

    // Starts the program (the built one unless `program` names another file) and waits for its
    // page's report.
    json start(const Launch& launch, const std::string& program = QOVRA_PROGRAM) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
        auto options = test::ChildProcess::Options().capture_output();
        // The language and renderer variables of the test's own environment are dropped first.
        // Otherwise the boot language and the renderer defaults would depend on the machine that
        // runs the tests.
        for (const char* name :
             {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "WEBKIT_DISABLE_DMABUF_RENDERER",
              "WEBKIT_DISABLE_COMPOSITING_MODE"})
            options.unset(name);
        options.set_env("QOVRA_SHARED_SIGNIN", "0");
        // These come after the calls above because a case may set one of the same names again, as
        // the Persian test does with LANG.
        for (const auto& [name, value] : launch.environment)
            options.set_env(name, value);
        auto child = test::ChildProcess::spawn(argv, options);
        // Failures come back as a JSON string where a report would be an object. The callers'
        // check for is_object() then fails and prints the reason with it.
        if (!child)
            return json("spawn failed: " + child.error());
        // The server keeps the reports of all starts in a test. With one report from a first
        // start, earlier is 1, the wait is for 2, and the new report is at index 1.
        const std::size_t earlier = server_->reports().size();
        program_.emplace(std::move(*child));
        if (!server_->wait_for_reports(earlier + 1, 30s))
            return json("no report; stderr: " + program_->stderr_text());
        const std::string text = server_->reports()[earlier];
        auto report = json::parse(text, nullptr, false);
        return report.is_discarded() ? json(text) : report;
    }

    // Ends the running program and gives its log.
    std::string stop() {
        (void)program_->stop(2s);
        // The text is read after the program was stopped, so that it covers the end of the run,
        // and before reset() drops the object that holds it.
        std::string log = program_->stderr_text();
        program_.reset();
        return log;
    }

    // The page can report before its window is visible to xwininfo, so this polls for up to 10
    // seconds. An empty result means that no mapped window of the program was found in that time.
    std::optional<WindowFacts> main_window() {
        std::optional<WindowFacts> facts;
        test::wait_until([&] { return (facts = window_of(program_->pid())).has_value(); }, 10s);
        return facts;
    }

    // GoogleTest calls this after a failed ASSERT as well, so a test that ends early still stops
    // its program.
    void TearDown() override {
        if (program_)
            (void)program_->stop(2s);
    }

    // Declared before program_ and so destroyed after it: the server outlasts the program whose
    // pages call it.
    std::optional<test::HttpsServer> server_;
    std::optional<test::ChildProcess> program_;
};

const std::string panel(build::panel_address);
const std::string host(build::panel_host);

// Without an argument or a locale the panel address is used and the boot language is an empty
// text. The page tests for the presence of each global apart from its value, because a missing
// global and an empty one are different results.
TEST_F(Program, OpensTheMainWindowMaximizedOnThePanelAddress) {
    const json seen = start({});
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["href"], panel);
    EXPECT_EQ(seen["has_panel_url"], true);
    EXPECT_EQ(seen["has_boot_lang"], true);
    EXPECT_EQ(seen["panel_url"], panel);
    EXPECT_EQ(seen["boot_lang"], "");

    auto window = main_window();
    ASSERT_TRUE(window) << "no window of the program";
    EXPECT_NE(window->properties.find("_NET_WM_NAME(UTF8_STRING) = \"Quran\""), std::string::npos)
        << window->properties;
    // No window manager runs under the test's X server, so the request stays a request: the
    // window asks to be maximized and keeps its un-maximized size.
    EXPECT_NE(window->properties.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos)
        << window->properties;
    EXPECT_NE(window->properties.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos);
    EXPECT_EQ(window->width, 1280);
    EXPECT_EQ(window->height, 800);
    EXPECT_NE(window->properties.find("program specified minimum size: 480 by 360"),
              std::string::npos)
        << window->properties;
}

// LANG alone decides here, because the fixture has removed LC_ALL, LC_MESSAGES and LANGUAGE, which
// would take precedence over it.
TEST_F(Program, PersianLocaleGivesThePersianTitleAndBootLanguage) {
    const json seen = start({{}, {{"LANG", "fa_IR.UTF-8"}}});
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["boot_lang"], "fa");
    auto window = main_window();
    ASSERT_TRUE(window);
    EXPECT_NE(window->properties.find("_NET_WM_NAME(UTF8_STRING) = \"\u0642\u0631\u0622\u0646\""),
              std::string::npos)
        << window->properties;
}

// One start argument and whether the program should load it; when accepted is false, the panel
// address is expected in its place.
struct AddressCase {
    std::string name;
    std::string argument;
    bool accepted;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class StartAddressShown : public Program, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(StartAddressShown, AcceptedArgumentLoadsOtherwiseThePanel) {
    const json seen = start({{GetParam().argument}, {}});
    ASSERT_TRUE(seen.is_object()) << seen;
    // Both addresses are served with the same reporting page, so a report arrives in either case
    // and href tells which one was loaded.
    if (GetParam().accepted) {
        // Published exactly as typed; loaded in the parser's form.
        EXPECT_EQ(seen["panel_url"], GetParam().argument);
        // Only the beginning is compared, since the parser may rewrite what was typed: a host in
        // capitals comes back in small letters, and the default port 443 is dropped.
        EXPECT_TRUE(seen["href"].get<std::string>().starts_with("https://" + host + "/e2e/start"))
            << seen;
    } else {
        EXPECT_EQ(seen["panel_url"], panel);
        EXPECT_EQ(seen["href"], panel);
    }
}

// Apart from NotAnAddress, each refused row spoils a good address in a single point, so the name
// of a failing case tells which check let it through. LeadingBlank needs its own row because URL
// parsers strip blanks at the start, so parsing alone would not refuse it. The names become part
// of the test names and may therefore hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartAddressShown,
    ::testing::Values(
        AddressCase{"OtherPathWithQuoteAndBackslash",
                    "https://" + host + "/e2e/start?q=\"x\\y\"&z=1", true},
        AddressCase{"UpperCaseSchemeAndHost", "HTTPS://" + upper(host) + "/e2e/start", true},
        AddressCase{"WithPortAndCredentials", "https://user:pw@" + host + ":443/e2e/start", true},
        AddressCase{"OtherHost", "https://evil.test/e2e/start", false},
        AddressCase{"Subdomain", "https://sub." + host + "/e2e/start", false},
        AddressCase{"PlainHttp", "http://" + host + "/e2e/start", false},
        AddressCase{"LeadingBlank", " https://" + host + "/e2e/start", false},
        AddressCase{"NotUtf8", "https://" + host + "/e2e/start?\xff", false},
        AddressCase{"NotAnAddress", "hello", false}),
    [](const auto& info) { return info.param.name; });

// The pairs in preset are given to the program; dmabuf and compositing are the values that its web
// processes should then see.
struct EnvironmentCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> preset;
    std::string dmabuf;
    std::string compositing;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvironmentDefaults : public Program,
                            public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(EnvironmentDefaults, ReachTheWebProcess) {
    const json seen = start({{}, GetParam().preset});
    ASSERT_TRUE(seen.is_object()) << seen;
    const auto environments = web_process_environments(program_->pid());
    // Without this check the loop below would pass with nothing compared if no web process was
    // found.
    ASSERT_FALSE(environments.empty());
    for (const auto& variables : environments) {
        // Compares the whole NAME=VALUE text. An empty expected value thus means present and
        // empty, and a variable that is absent fails the check.
        auto has = [&](const std::string& variable) {
            return std::find(variables.begin(), variables.end(), variable) != variables.end();
        };
        EXPECT_TRUE(has("WEBKIT_DISABLE_DMABUF_RENDERER=" + GetParam().dmabuf));
        EXPECT_TRUE(has("WEBKIT_DISABLE_COMPOSITING_MODE=" + GetParam().compositing));
    }
}

// BothAbsent shows the defaults, 1 and 1. PresentValuesKept gives one variable "0" and the other
// an empty text: a variable that is set but empty counts as present, so it must arrive as
// "WEBKIT_DISABLE_COMPOSITING_MODE=" and not with a 1.
INSTANTIATE_TEST_SUITE_P(Cases, EnvironmentDefaults,
                         ::testing::Values(EnvironmentCase{"BothAbsent", {}, "1", "1"},
                                           EnvironmentCase{
                                               "PresentValuesKept",
                                               {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
                                                {"WEBKIT_DISABLE_COMPOSITING_MODE", ""}},
                                               "0",
                                               ""}),
                         [](const auto& info) { return info.param.name; });

// A sign-in switch ends the process in its command-line mode, before anything of the window.
TEST_F(Program, SigninSwitchRunsItsModeAndOpensNoWindow) {
    // Spawned directly and not through start(), which would wait for a page's report, while this
    // mode is expected to load no page.
    std::vector<std::string> argv{QOVRA_PROGRAM, "--qovra-signin-state"};
    auto child = test::ChildProcess::spawn(argv, test::ChildProcess::Options().capture_output());
    ASSERT_TRUE(child) << child.error();
    auto status = child->wait(20s);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success()) << test::describe(*status) << child->stderr_text();
    EXPECT_TRUE(child->stdout_text().starts_with("shared sign-in: ")) << child->stdout_text();
    // The fixture's server is running all the same, so a page loaded from it would show up as a
    // request.
    EXPECT_TRUE(server_->requests().empty());
}

// Started through a link called otherwise, the program keeps its own name: the window class that
// the desktop entry matches, and the data folder where the page's cookies and storage live.
TEST_F(Program, KeepsItsNameWhenStartedUnderAnother) {
    auto temp = test::TempDir::create("renamed");
    ASSERT_TRUE(temp) << temp.error();
    const auto link = *temp / "quran";
    std::filesystem::create_symlink(QOVRA_PROGRAM, link);

    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    // The page sets its cookie with a lifetime of an hour, so one left by an earlier test could
    // still be there. Without this removal the first start might not see the empty cookie expected
    // below.
    std::filesystem::remove(std::filesystem::path(data_home) / "qovra-quran" / "cookies.sqlite");

    const json first = start({}, link);
    ASSERT_TRUE(first.is_object()) << first;
    EXPECT_EQ(first["href"], panel);
    EXPECT_EQ(first["cookie"], "");
    auto window = main_window();
    ASSERT_TRUE(window) << "no window of the program";
    // The two texts are the instance and the class of the window. A start that took its name from
    // the link would show quran here.
    EXPECT_NE(window->properties.find("WM_CLASS(STRING) = \"qovra-quran\", \"Qovra-quran\""),
              std::string::npos)
        << window->properties;
    (void)stop();

    // This start uses the program's usual path. Its page sees the cookie only if the linked start,
    // which wrote it, used the same data folder.
    const json again = start({});
    ASSERT_TRUE(again.is_object()) << again;
    EXPECT_EQ(again["cookie"], "kept=yes") << "the linked start kept its data elsewhere";
    for (const char* base : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(base);
        ASSERT_NE(value, nullptr) << base;
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(value) / "qovra-quran"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(value) / "quran")) << base;
    }
}

// The end of the message, without the folder that stands before it, so that a test can look for
// the message under whatever path it names.
const std::string extension_missing = ": page commands will not work\n";

// A copy of the program away from its installed folders has no web-process extension, and so no
// script bridge; it says so once, and the page still loads.
TEST_F(Program, CopyWithoutItsExtensionSaysSoOnce) {
    auto temp = test::TempDir::create("copied");
    ASSERT_TRUE(temp) << temp.error();
    // The program looks for its extension beside its own bin folder: a copy at bin/quran under the
    // temporary folder leads to lib/qovra-quran/web-extensions under the same folder, which this
    // test leaves absent.
    std::filesystem::create_directories(*temp / "bin");
    const auto copy = *temp / "bin" / "quran";
    // A real copy is needed, since a link could be resolved back to the built program and its
    // installed folders.
    std::filesystem::copy_file(QOVRA_PROGRAM, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    const json seen = start({}, copy);
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["href"], panel);
    EXPECT_EQ(seen["has_bridge"], false);
    const std::string log = stop();
    const std::string line = "qovra-quran: web-process extension not found at " +
                             (*temp / "lib" / "qovra-quran" / "web-extensions").string() +
                             extension_missing;
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The search goes on behind the first hit and looks for the message's end only, so a second
    // message fails the test even if it names another folder.
    EXPECT_EQ(log.find(extension_missing, at + line.size()), std::string::npos) << log;
}

// The counterpart of the copied program: the bridge is there, and the log, read after the program
// was stopped, must not hold the message under any path.
TEST_F(Program, InstalledBesideItsExtensionSaysNothingOfIt) {
    const json seen = start({});
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["has_bridge"], true);
    const std::string log = stop();
    EXPECT_EQ(log.find(extension_missing), std::string::npos) << log;
}

TEST_F(Program, SharedSigninOffIsLoggedAtStart) {
    const json seen = start({});
    ASSERT_TRUE(seen.is_object()) << seen;
    (void)program_->stop(2s);
    // The off comes from start(), which sets QOVRA_SHARED_SIGNIN to 0 unless a case overrides it.
    EXPECT_NE(program_->stderr_text().find("[qovra-signin] start: off\n"), std::string::npos)
        << program_->stderr_text();
}

} // namespace
} // namespace qovra::startup_test
