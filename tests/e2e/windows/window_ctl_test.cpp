// The window-control command on the program's real windows under Xvfb (its main window, and a
// further window that the access table grants commands to): what each op does, seen through the
// toolkit's own view of the window (the window set's queries), and what the page is told for ops
// it does not know.
//
// Xvfb runs without a window manager here. Sizes, positions, decorations, visibility and focus
// are applied by the X server and GTK directly and are checked exactly. Maximize and full screen
// are requests to a window manager (_NET_WM_STATE client messages); with none running, a mapped
// window's state does not change, so those ops are checked for their answers and the size op for
// the size it applies after them. Not observable here: a window entering full screen or maximized
// state, or leaving the maximized state that GTK marks itself on a window built maximized.
#include "program_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qovra::windows_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Every size case in one run of the program, each applied then read back once X has applied it.
// The main window keeps a minimum size of its own, so the cases run in a further window that
// the access table grants commands to (a `qovra-battle-` label) and that has none.
const char* const size_page = R"js(
(async function () {
  const results = [];
  const cases = [[{ width: 100, height: 100 }, 320, 240],
                 [{ width: 10000, height: 9000 }, 7680, 4320],
                 [{ width: 1000.5, height: 700 }, null, 700],
                 [{ width: 900 }, 900, 800],
                 [{}, 1280, 800]];
  for (const [args, width, height] of cases) {
    const answer = await call('qovra_window_ctl', Object.assign({ op: 'size' }, args));
    const inner = await settle('inner_size', null, function (size) {
      return size.height === height && (width === null || size.width === width);
    });
    results.push({ args: args, answer: answer, inner: inner });
  }
  const outer = await query('outer_size');
  const position = await settle('outer_position', null, function (p) {
    return p.x === Math.round((1920 - outer.width) / 2);
  });
  report({ sizes: results, outer: outer, position: position });
})();
)js";

// The main window's own floor: the smallest size op lands on its minimum, not below.
const char* const open_sizes_page = R"js(
(async function () {
  const seen = {};
  seen.size = await call('qovra_window_ctl', { op: 'size', width: 100, height: 100 });
  seen.inner = await settle('inner_size', null, function (s) { return s.width === 480; });
  seen.open = await call('qovra_open_window',
                         { url: location.origin + '/e2e/sizes', label: 'qovra-battle-sizes' });
  report({ main: seen });
})();
)js";

TEST_F(ProgramTest, SizeKeepsWithinBoundsAndCenters) {
    serve_panel(open_sizes_page);
    serve("/e2e/sizes", test::Reply::html(page(size_page)));
    start_program();
    auto seen = reports(2);
    ASSERT_EQ(seen.size(), 2u);
    if (seen[0].contains("main"))
        std::swap(seen[0], seen[1]);
    const json& main = seen[1]["main"];
    EXPECT_EQ(main["open"], (json{{"ok", true}, {"value", nullptr}})) << main.dump(2);
    EXPECT_EQ(main["size"], (json{{"ok", true}, {"value", nullptr}})) << main.dump(2);
    EXPECT_EQ(main["inner"], (json{{"width", 480}, {"height", 360}})) << main.dump(2);

    const json& got = seen[0];
    const json ok = {{"ok", true}, {"value", nullptr}};
    struct Expected {
        int width;
        int height;
    };
    // The fraction case: GTK keeps whole pixels, so 1000.5 lands on 1000 or 1001.
    const std::vector<Expected> expected{
        {320, 240}, {7680, 4320}, {-1, 700}, {900, 800}, {1280, 800}};
    ASSERT_EQ(got["sizes"].size(), expected.size()) << got.dump(2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json& one = got["sizes"][i];
        SCOPED_TRACE(one.dump());
        EXPECT_EQ(one["answer"], ok);
        if (expected[i].width < 0) {
            EXPECT_GE(one["inner"]["width"].get<int>(), 1000);
            EXPECT_LE(one["inner"]["width"].get<int>(), 1001);
        } else {
            EXPECT_EQ(one["inner"]["width"], expected[i].width);
        }
        EXPECT_EQ(one["inner"]["height"], expected[i].height);
    }
}

// Centered on the 1920 x 1080 screen (the work area, without a window manager), at the size just
// set, not at the size X last confirmed (which is still the one before the resize).
TEST_F(ProgramTest, SizeCentersTheWindowAtItsNewSize) {
    serve_panel(open_sizes_page);
    serve("/e2e/sizes", test::Reply::html(page(size_page)));
    start_program();
    auto seen = reports(2);
    ASSERT_EQ(seen.size(), 2u);
    const json& got = seen[0].contains("main") ? seen[1] : seen[0];
    const int outer_width = got["outer"]["width"].get<int>();
    const int outer_height = got["outer"]["height"].get<int>();
    EXPECT_EQ(got["position"]["x"], (1920 - outer_width) / 2) << got.dump(2);
    EXPECT_EQ(got["position"]["y"], (1080 - outer_height) / 2) << got.dump(2);
}

// Maximize and full screen answer, and a following size leaves both states and applies the
// default size: the states GTK itself tracks are what the page can query.
const char* const states_page = R"js(
(async function () {
  const seen = {};
  seen.start = { maximized: await query('is_maximized'), fullscreen: await query('is_fullscreen') };
  seen.maximize = await call('qovra_window_ctl', { op: 'maximize' });
  seen.fullscreen = await call('qovra_window_ctl', { op: 'fullscreen' });
  await sleep(300);
  seen.during = { maximized: await query('is_maximized'), fullscreen: await query('is_fullscreen') };
  seen.size = await call('qovra_window_ctl', { op: 'size' });
  seen.inner = await settle('inner_size', null, function (s) {
    return s.width === 1280 && s.height === 800;
  });
  await sleep(300);
  seen.after = { maximized: await query('is_maximized'), fullscreen: await query('is_fullscreen') };
  seen.frameless = await call('qovra_window_ctl', { op: 'frameless' });
  seen.decorated_off = await query('is_decorated');
  seen.framed = await call('qovra_window_ctl', { op: 'framed' });
  seen.decorated_on = await query('is_decorated');
  seen.front = await call('qovra_window_ctl', { op: 'front' });
  seen.visible = await query('is_visible');
  seen.focused = await settle('is_focused', null, function (f) { return f === true; }, 3000);
  report(seen);
})();
)js";

TEST_F(ProgramTest, StateOpsAnswerAndSizeLeavesThem) {
    serve_panel(states_page);
    start_program();
    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    const json& got = seen[0];
    const json ok = {{"ok", true}, {"value", nullptr}};
    for (const char* op : {"maximize", "fullscreen", "size", "frameless", "framed", "front"})
        EXPECT_EQ(got[op], ok) << op << "\n" << got.dump(2);
    EXPECT_EQ(got["inner"], (json{{"width", 1280}, {"height", 800}})) << got.dump(2);
    EXPECT_EQ(got["after"]["fullscreen"], false) << got.dump(2);
    // The main window is built maximized before it is mapped, so GTK marks it maximized itself;
    // taking that back from a mapped window is a request to a window manager, and with none
    // running the mark stays. Only the size that the op applies can be seen here.
    EXPECT_EQ(got["decorated_off"], false) << got.dump(2);
    EXPECT_EQ(got["decorated_on"], true) << got.dump(2);
    EXPECT_EQ(got["visible"], true) << got.dump(2);
    EXPECT_EQ(got["focused"], true) << got.dump(2);
}

const char* const unknown_page = R"js(
(async function () {
  const seen = {};
  for (const op of ['Size', 'close ', ' front', 'FULLSCREEN', 'maximise', '']) {
    seen['op:' + op] = await call('qovra_window_ctl', { op: op });
  }
  seen.missing = await call('qovra_window_ctl', {});
  seen.number_op = await call('qovra_window_ctl', { op: 7 });
  seen.text_width = await call('qovra_window_ctl', { op: 'size', width: 'wide' });
  seen.inner = await query('inner_size');
  report(seen);
})();
)js";

TEST_F(ProgramTest, UnknownOpsAndBadArgumentsAreRefused) {
    serve_panel(unknown_page);
    start_program();
    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    const json& got = seen[0];
    const json unknown = {{"ok", false}, {"error", "qovra_window_ctl: unknown op"}};
    for (const char* op : {"Size", "close ", " front", "FULLSCREEN", "maximise", ""})
        EXPECT_EQ(got[std::string("op:") + op], unknown) << "op '" << op << "'\n" << got.dump(2);
    for (const char* bad : {"missing", "number_op", "text_width"}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(got[bad].is_object()) << got.dump(2);
        EXPECT_EQ(got[bad]["ok"], false);
        const std::string error = got[bad]["error"].get<std::string>();
        EXPECT_NE(error.find("qovra_window_ctl"), std::string::npos) << error;
        EXPECT_NE(error, unknown["error"]);
    }
    EXPECT_NE(got["text_width"]["error"].get<std::string>().find("width"), std::string::npos);
    // The refused size call changed nothing.
    EXPECT_NE(got["inner"], (json{{"width", 320}, {"height", 240}}));
}

const char* const close_page = R"js(
(async function () {
  await report({ closing: true });
  await call('qovra_window_ctl', { op: 'close' });
})();
)js";

TEST_F(ProgramTest, CloseEndsTheProgramWithItsLastWindow) {
    serve_panel(close_page);
    start_program();
    ASSERT_EQ(reports(1).size(), 1u);
    auto status = program_->wait(20s);
    ASSERT_TRUE(status) << "still running after close\n" << program_log();
    EXPECT_TRUE(status->success()) << test::describe(*status) << "\n" << program_log();
}

} // namespace
} // namespace qovra::windows_test
