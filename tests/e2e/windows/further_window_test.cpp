// Further windows and new program instances opened from the real main window: labels, sizes,
// titles and re-focusing seen through the toolkit's own view of each window, the injected
// script in the further windows and the access table refusing their default label, the address
// check's texts, and a second process started on the normalised address.
#include "program_fixture.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace qovra::windows_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The outcome of a command that succeeded without a value. Results are compared with it whole, so
// an unexpected value fails as well.
const json resolved = {{"ok", true}, {"value", nullptr}};

// The outcome of a refused command. The error text has to match to the letter, not just in part.
json rejected(const std::string& text) {
    return {{"ok", false}, {"error", text}};
}

// Each further window's page says where it is, what the script set in front of the bridge,
// and what the access table let it do.
const char* const further_page = R"js(
(async function () {
  const seen = { path: location.pathname, panel_url: window.__QV_PANEL_URL,
                 boot_lang: typeof window.__QV_BOOT_LANG,
                 speak: await call('tts_speak', { text: 'from a further window' }),
                 available: await call('tts_available', {}) };
  // The bridge answers speech messages by asking tts_available, which is refused here.
  postMessage({ type: 'qovra.tts.speak', text: 'through the bridge' }, '*');
  await sleep(500);
  report(seen);
})();
)js";

// Runs all its steps in order and reports once at the end, so one report holds every result. Two
// more windows are opened between the first call and the one that repeats the default label, so
// that bringing the first window back means something. The window list is taken before and after
// the refused calls, to show that they opened none.
const char* const opener_page = R"js(
(async function () {
  const seen = {};
  const game = location.origin + '/e2e/game';
  const long_label = 'abcdefghij'.repeat(6);
  seen.first = await call('qovra_open_window', { url: game });
  seen.game_size = await settle('inner_size', 'qovra-game',
                                function (s) { return s.width === 1280 && s.height === 800; });
  seen.game_title = await query('title', 'qovra-game');
  seen.game_maximized = await query('is_maximized', 'qovra-game');
  seen.game_focused = await settle('is_focused', 'qovra-game', function (f) { return f; }, 3000);

  seen.room = await call('qovra_open_window', { url: location.origin + '/e2e/room',
                                                label: 'battle room #1', title: 'Room',
                                                width: 100, height: 100 });
  seen.room_size = await settle('inner_size', 'battleroom1',
                                function (s) { return s.width === 480 && s.height === 360; });
  seen.room_title = await query('title', 'battleroom1');
  seen.long = await call('qovra_open_window', { url: location.origin + '/e2e/long',
                                                label: long_label, width: 10000, height: 9000 });
  seen.long_size = await settle('inner_size', long_label.slice(0, 48),
                                function (s) { return s.width === 7680; });

  // Again under the default label (given as blanks): only brought back, neither moved on nor
  // resized.
  seen.again = await call('qovra_open_window', { url: location.origin + '/e2e/other',
                                                 label: '   ', width: 600, height: 500 });
  await sleep(300);
  seen.again_size = await query('inner_size', 'qovra-game');
  seen.game_focused_again = await settle('is_focused', 'qovra-game', function (f) { return f; }, 3000);
  seen.windows = await query('get_all_windows');

  seen.refused = {};
  const refused = [['http', 'http://' + location.host + '/e2e/game'],
                   ['other_host', 'https://evil.test/e2e/game'],
                   ['sub_host', 'https://sub.' + location.host + '/'],
                   ['not_a_url', 'no address'],
                   ['empty', '']];
  for (const [name, url] of refused)
    seen.refused[name] = await call('qovra_open_window', { url: url });
  seen.no_url = await call('qovra_open_window', {});
  seen.windows_after = await query('get_all_windows');
  report({ opener: seen });
})();
)js";

TEST_F(ProgramTest, FurtherWindowsOpenRefocusAndCarryTheScript) {
    serve_panel(opener_page);
    for (const char* path : {"/e2e/game", "/e2e/room", "/e2e/long", "/e2e/other"})
        serve(path, test::Reply::html(page(further_page)));
    start_program();

    // The opener and one page in each of the three further windows; the re-opened one loads
    // nothing new.
    auto seen = reports(4);
    ASSERT_EQ(seen.size(), 4u);
    json opener;
    std::map<std::string, json> further;
    // Reports can arrive in any order, so the opener is known by its key and the others are filed
    // under their path.
    for (const auto& one : seen) {
        if (one.contains("opener"))
            opener = one["opener"];
        else
            further[one["path"].get<std::string>()] = one;
    }
    ASSERT_TRUE(opener.is_object()) << json(seen).dump(2);

    // The page asked for a label of ten letters six times over, 60 in all. The program keeps the
    // first 48, which is four full rounds and then abcdefgh.
    const std::string long_label = std::string("abcdefghij")
                                       .append("abcdefghij")
                                       .append("abcdefghijabcdefghijabcdefghijabcdefghij")
                                       .substr(0, 48);
    EXPECT_EQ(opener["first"], resolved) << opener.dump(2);
    // The first call gave an address only, so its label qovra-game, its size and its title are the
    // defaults.
    EXPECT_EQ(opener["game_size"], (json{{"width", 1280}, {"height", 800}})) << opener.dump(2);
    EXPECT_EQ(opener["game_title"], "قوورا");
    EXPECT_EQ(opener["game_maximized"], false);
    EXPECT_EQ(opener["game_focused"], true) << opener.dump(2);
    EXPECT_EQ(opener["room"], resolved) << opener.dump(2);
    // The page asked for 100 by 100, which is raised to the smallest size allowed. Its label
    // "battle room #1" lost the blanks and the # sign and became battleroom1.
    EXPECT_EQ(opener["room_size"], (json{{"width", 480}, {"height", 360}})) << opener.dump(2);
    EXPECT_EQ(opener["room_title"], "Room");
    EXPECT_EQ(opener["long"], resolved) << opener.dump(2);
    // Asked for 10000 by 9000; each side is held to its own limit, so the result does not keep the
    // requested proportions.
    EXPECT_EQ(opener["long_size"], (json{{"width", 7680}, {"height", 4320}})) << opener.dump(2);
    EXPECT_EQ(opener["again"], resolved) << opener.dump(2);
    // The repeated call gave a label of three blanks, which counts as the default one, and asked
    // for 600 by 500. The window that already had the label keeps its size.
    EXPECT_EQ(opener["again_size"], (json{{"width", 1280}, {"height", 800}})) << opener.dump(2);
    EXPECT_EQ(opener["game_focused_again"], true) << opener.dump(2);
    auto labels = opener["windows"].get<std::vector<std::string>>();
    // Sorted because the test is about which windows exist, not about the order in which they are
    // listed.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{long_label, "battleroom1", "main", "qovra-game"}))
        << opener.dump(2);
    // This path is served with the same reporting page, so a window that had moved there would
    // report under it.
    EXPECT_EQ(further.count("/e2e/other"), 0u) << "the re-opened window was navigated";

    // An address that can be read but has the wrong scheme or host gets this text. One that cannot
    // be read, the empty text included, is called a bad address.
    const std::string foreign = "qovra_open_window: foreign host refused";
    EXPECT_EQ(opener["refused"]["http"], rejected(foreign));
    EXPECT_EQ(opener["refused"]["other_host"], rejected(foreign));
    EXPECT_EQ(opener["refused"]["sub_host"], rejected(foreign));
    EXPECT_EQ(opener["refused"]["not_a_url"], rejected("qovra_open_window: bad address"));
    EXPECT_EQ(opener["refused"]["empty"], rejected("qovra_open_window: bad address"));
    EXPECT_EQ(opener["no_url"]["ok"], false);
    // Only the name of the missing argument is looked for; the rest of the wording is left open.
    EXPECT_NE(opener["no_url"]["error"].get<std::string>().find("url"), std::string::npos);
    // The two lists are compared unsorted, so this also relies on the windows being listed in the
    // same order both times.
    EXPECT_EQ(opener["windows_after"], opener["windows"]) << "a refused call opened a window";

    // The further windows run the injected script with the panel address and no boot language;
    // none of their labels is granted a command.
    for (const char* path : {"/e2e/game", "/e2e/room", "/e2e/long"}) {
        SCOPED_TRACE(path);
        // The subscript below would add an empty entry for a missing path; this check ends the
        // test before that.
        ASSERT_TRUE(further.count(path)) << json(seen).dump(2);
        const json& one = further[path];
        EXPECT_EQ(one["panel_url"], build::panel_address);
        // The page sends the result of typeof, because JSON leaves out a member whose value is
        // undefined and the report could not show it.
        EXPECT_EQ(one["boot_lang"], "undefined");
        EXPECT_EQ(one["speak"], rejected("Command tts_speak not allowed by ACL"));
        EXPECT_EQ(one["available"], rejected("Command tts_available not allowed by ACL"));
    }
    // Each further page tried to speak twice, by the command itself and by a message to the
    // bridge, and waited half a second before reporting. A speech call set off by either would
    // normally be on record by now.
    EXPECT_TRUE(test::StandIn::calls("spd-say").empty());
}

// A further window that closes itself leaves its label free: opening it again builds a new
// window that loads its page again.
const char* const closing_page = R"js(
(async function () {
  await report({ closing: location.search });
  await call('qovra_window_ctl', { op: 'close' });
})();
)js";

// Each wait for the label to leave the window list is needed before going on. If the first window
// still held the label, the second call would only bring that window back and load nothing, and
// the page with ?2 would never report.
const char* const reopener_page = R"js(
(async function () {
  const seen = {};
  const label = 'qovra-battle-closing';
  const gone = async function () { return !(await query('get_all_windows')).includes(label); };
  seen.first = await call('qovra_open_window', { url: location.origin + '/e2e/closing?1', label: label });
  seen.first_gone = await until(gone, 10000);
  seen.second = await call('qovra_open_window', { url: location.origin + '/e2e/closing?2', label: label });
  seen.second_gone = await until(gone, 10000);
  seen.windows = await query('get_all_windows');
  report({ reopener: seen });
})();
)js";

TEST_F(ProgramTest, AClosedFurtherWindowCanBeOpenedAgain) {
    serve_panel(reopener_page);
    serve("/e2e/closing", test::Reply::html(page(closing_page)));
    start_program();
    // Two reports come from the closing page, one for each opening, and one from the page that
    // opened it.
    auto seen = reports(3);
    ASSERT_EQ(seen.size(), 3u);
    std::vector<std::string> closed;
    json reopener;
    for (const auto& one : seen) {
        if (one.contains("closing"))
            closed.push_back(one["closing"].get<std::string>());
        else
            reopener = one["reopener"];
    }
    // The order is fixed here: the closing page waits for its report to be sent before it closes
    // its window, and the second opening waits until the first window is gone.
    EXPECT_EQ(closed, (std::vector<std::string>{"?1", "?2"})) << json(seen).dump(2);
    EXPECT_EQ(reopener["first"], resolved) << reopener.dump(2);
    EXPECT_EQ(reopener["first_gone"], true) << reopener.dump(2);
    EXPECT_EQ(reopener["second"], resolved) << reopener.dump(2);
    EXPECT_EQ(reopener["second_gone"], true) << reopener.dump(2);
    // Braces around a single text make an array in this library, so this compares with a list that
    // holds only main.
    EXPECT_EQ(reopener["windows"], json{"main"});
    EXPECT_TRUE(program_->running()) << "closing a further window ended the program";
}

// The command lines of the other processes running this program.
std::vector<std::vector<std::string>> other_instances(pid_t own) {
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // The test for digits comes first, so that stoi sees only process ids; the program the
        // test itself started is then left out.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == own)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> argv;
        for (std::string arg; std::getline(in, arg, '\0');)
            argv.push_back(arg);
        // The first argument must be the program's full path, which leaves out helper processes
        // that run under their own names. A process that has already ended gives no arguments and
        // is skipped too.
        if (!argv.empty() && argv[0] == QOVRA_PROGRAM)
            found.push_back(argv);
    }
    return found;
}

// Both processes load this same script, and the path decides its part. The page at /e2e/second
// only reports, so the new process does not start another one in turn.
const char* const instance_page = R"js(
(async function () {
  if (location.pathname !== '/e2e/second') {
    const seen = {};
    const upper = 'https://' + location.host.toUpperCase();
    seen.refused = {
      http: await call('qovra_open_app_window', { url: 'http://' + location.host + '/e2e/second' }),
      other_host: await call('qovra_open_app_window', { url: 'https://evil.test/e2e/second' }),
      not_a_url: await call('qovra_open_app_window', { url: 'no address' }),
    };
    seen.started = await call('qovra_open_app_window',
                              { url: upper + ':443/e2e/./x/../second?from=first' });
    report({ first: seen });
  } else {
    report({ second: location.href, panel_url: window.__QV_PANEL_URL });
  }
})();
)js";

TEST_F(ProgramTest, NewInstanceStartsOnTheNormalisedAddress) {
    serve_panel(instance_page);
    serve("/e2e/second", test::Reply::html(page(instance_page)));
    start_program();
    auto seen = reports(2);
    ASSERT_EQ(seen.size(), 2u);
    // The new process may report before or after the first page does, so each report is picked by
    // its key.
    const json& first = seen[0].contains("first") ? seen[0]["first"] : seen[1]["first"];
    const json& second = seen[0].contains("second") ? seen[0] : seen[1];

    // This command gives the plain text, without the command's name in front that
    // qovra_open_window puts there.
    EXPECT_EQ(first["refused"]["http"], rejected("foreign host refused")) << first.dump(2);
    EXPECT_EQ(first["refused"]["other_host"], rejected("foreign host refused"));
    EXPECT_EQ(first["refused"]["not_a_url"], rejected("bad address"));
    EXPECT_EQ(first["started"], resolved) << first.dump(2);

    // The page asked for the host in capitals with :443 and the path /e2e/./x/../second. The host
    // becomes small letters, the default port goes, "./" is dropped, "x/../" cancels itself out,
    // and the query stays as it was.
    const std::string normalised =
        "https://" + std::string(build::panel_host) + "/e2e/second?from=first";
    // The new process's own main window shows it, with it as its start address.
    EXPECT_EQ(second["second"], normalised) << second.dump(2);
    // The program publishes its start address as it was given, so this shows that the first
    // process passed on the normalised form and not the text the page wrote.
    EXPECT_EQ(second["panel_url"], normalised);
    // One further process, given exactly that one argument; the refused calls started none.
    const auto instances = other_instances(program_->pid());
    EXPECT_EQ(instances, (std::vector<std::vector<std::string>>{{QOVRA_PROGRAM, normalised}}));
}

} // namespace
} // namespace qovra::windows_test
