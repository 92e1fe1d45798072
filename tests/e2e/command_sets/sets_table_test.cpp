// Every granted key of the built-in command sets, called from a page on the platform origin in
// the window `main`, through the program's own access table.
#include "framework/command_sets/builtin_sets.h"
#include "framework/core/access.h"
#include "framework/core/call_args.h"
#include "manifest/app_context.h"
#include "sets_host.h"

#include <cstdlib>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace qovra::test {
namespace {

using json = nlohmann::json;

// Builds the application context the way the program does and takes its identity from it, so
// expected names, versions and directory names aren't typed into the tests. A failed build gives a
// default Identity with empty fields; AppSet tests for that before it uses the values.
framework::Identity identity() {
    auto context = manifest::build_app_context({});
    return context ? context->identity : framework::Identity{};
}

// A fresh home for the run, so the directories the path set names are known.
struct Home {
    // Kept as a member so the directory object lives as long as the Home that names it. The tests
    // hold their Home in a local until expect_cases has returned, which covers the whole time the
    // page is asking about these paths.
    TempDir dir;
    std::string path;
};

// Creates the directory, then points the process environment at it. The environment is shared by
// the whole process, so a test has to call this before expect_cases starts the application, and
// the values stay set after the test ends.
Home make_home() {
    auto dir = TempDir::create("sets-home");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns a Home.
    EXPECT_TRUE(dir) << dir.error();
    // Taken before `*dir` is moved into the result below, since the moved-from object should no
    // longer be asked for its path.
    std::string path = dir->path().string();
    setenv("HOME", path.c_str(), 1);
    // A value inherited from the developer's session would override HOME for these directories.
    // With them unset, the defaults under HOME apply, which is what the expected `.config`,
    // `.local/share` and `.cache` paths rely on.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_BIN_HOME"})
        unsetenv(name);
    return Home{std::move(*dir), path};
}

// Encodes an image of one colour in memory, so the image tests need no fixture file. The size is
// the caller's choice and comes back through `size`: 3 by 2 pixels with four channels decode to 24
// bytes.
std::vector<std::uint8_t> png_bytes(int width, int height) {
    // TRUE asks for an alpha channel; without it the decoded image would have no fourth byte of
    // its own to compare.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // The fill value is read as RGBA from the highest byte down, so each pixel is 0x11, 0x22,
    // 0x33, 0x44. ImageSet compares the first pixel with those four numbers, so change both
    // together.
    gdk_pixbuf_fill(pixbuf, 0x11223344);
    gchar* buffer = nullptr;
    gsize size = 0;
    // The first nullptr declines the error details, the second ends the variable list of option
    // keys and must stay last.
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    // The vector takes its own copy, so the GLib buffer and the pixbuf can be released before
    // returning.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Makes missing parent directories first, because opening a stream does not create them. The
// stream closes when the function returns, so the bytes are written out before the page asks for
// the file.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Expected paths are built from the fresh home and the program's identifier, so the results don't
// depend on the machine. For wrongly typed arguments the expected text comes from reader_text with
// the same arguments, which keeps the test in step with the readers' wording.
TEST(PathSet, EveryKeyAnswersAndBadPathsGetTheReadersTexts) {
    QOVRA_REQUIRE_SANDBOX();
    Home home = make_home();
    std::string id = identity().identifier;
    // The directory has to exist before the stream below opens a file in it.
    std::filesystem::create_directories(home.path + "/.config");
    // Only music and pictures are named here. Directory 1 must therefore expand `$HOME` to give
    // `Tunes`, and directory 8 must give the absolute path unchanged. Directory 7 has no entry and
    // is refused, while directory 18 has none either but falls back to `Desktop` under the home.
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // cases run.
    std::ofstream(home.path + "/.config/user-dirs.dirs")
        << "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"/srv/pictures\"\n";
    // The path need not exist: directory 22 is expected to return this text as it stands.
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    const std::string p = "plugin:path|";
    // Worked paths: joining `/a`, `b/../c`, an empty part and `d` folds `b/..` away and skips the
    // empty part, giving `/a/c/d`. Normalizing `/a//./b/../../../c/` climbs once more than there
    // are levels, stays at the root and ends as `/c`, whereas the leading `..` of the relative
    // `../a/./b/..` is kept. In `resolve`, the absolute `/etc` discards `/srv/x` before it, and
    // `y/..` cancels itself.
    std::vector<SetCase> cases = {
        resolves(p + "resolve_directory", {{"directory", 21}}, home.path),
        resolves(p + "resolve_directory", {{"directory", 13}}, home.path + "/.config/" + id),
        resolves(p + "resolve_directory", {{"directory", 14}, {"path", "db/x.json"}},
                 home.path + "/.local/share/" + id + "/db/x.json"),
        resolves(p + "resolve_directory", {{"directory", 16}}, home.path + "/.cache/" + id),
        resolves(p + "resolve_directory", {{"directory", 17}},
                 home.path + "/.local/share/" + id + "/logs"),
        resolves(p + "resolve_directory", {{"directory", 1}}, home.path + "/Tunes"),
        resolves(p + "resolve_directory", {{"directory", 8}}, "/srv/pictures"),
        resolves(p + "resolve_directory", {{"directory", 18}}, home.path + "/Desktop"),
        resolves(p + "resolve_directory", {{"directory", 22}}, "/run/user/4242"),
        rejects(p + "resolve_directory", {{"directory", 7}},
                "the user's download directory is not set"),
        rejects(p + "resolve_directory", {{"directory", 99}}, "unknown directory 99"),
        rejects(p + "resolve_directory", {{"directory", "home"}},
                reader_text(p + "resolve_directory", {{"directory", "home"}}, "directory", "i64")),
        resolves(p + "basename", {{"path", "/a/b/photo.png"}}, "photo.png"),
        resolves(p + "basename", {{"path", "/a/b/photo.png"}, {"ext", ".png"}}, "photo"),
        rejects(p + "basename", {{"path", "/"}}, "`/` has no file name"),
        rejects(p + "basename", {{"path", 5}},
                reader_text(p + "basename", {{"path", 5}}, "path", "string")),
        rejects(p + "basename", json::object(),
                reader_text(p + "basename", json::object(), "path", "string")),
        resolves(p + "dirname", {{"path", "/a/b/c.txt"}}, "/a/b"),
        resolves(p + "dirname", {{"path", "c.txt"}}, "."),
        rejects(p + "dirname", {{"path", "/"}}, "`/` has no parent directory"),
        resolves(p + "extname", {{"path", "/x/archive.tar.gz"}}, "gz"),
        rejects(p + "extname", {{"path", "/x/.bashrc"}}, "`/x/.bashrc` has no extension"),
        rejects(p + "extname", {{"path", json::array({"a"})}},
                reader_text(p + "extname", {{"path", json::array({"a"})}}, "path", "string")),
        resolves(p + "join", {{"paths", {"/a", "b/../c", "", "d"}}}, "/a/c/d"),
        rejects(p + "join", {{"paths", {"a", 3}}},
                reader_text(p + "join", {{"paths", {"a", 3}}}, "paths", "strings")),
        resolves(p + "normalize", {{"path", "/a//./b/../../../c/"}}, "/c"),
        resolves(p + "normalize", {{"path", "../a/./b/.."}}, "../a"),
        resolves(p + "resolve", {{"paths", {"/srv", "x", "/etc", "y/.."}}}, "/etc"),
        resolves_if(p + "resolve", {{"paths", {"rel"}}}, "an absolute path ending in /rel",
                    [](const json& v) {
                        // The result starts from the working directory of the run, which the test
                        // does not fix, so just the two ends of the path are compared.
                        return v.is_string() && v.get<std::string>().starts_with("/") &&
                               v.get<std::string>().ends_with("/rel");
                    }),
        resolves(p + "is_absolute", {{"path", "/etc"}}, true),
        resolves(p + "is_absolute", {{"path", "etc"}}, false),
        rejects(p + "is_absolute", {{"path", nullptr}},
                reader_text(p + "is_absolute", {{"path", nullptr}}, "path", "string")),
    };
    expect_cases(cases);
}

// Compares the answers with the identity built in this process, then follows one listener from
// registration to removal before trying malformed names and ids.
TEST(AppSet, EveryKeyAnswersAndListenersAreChecked) {
    QOVRA_REQUIRE_SANDBOX();
    auto who = identity();
    // An empty identifier means the context could not be built. Stopping here gives one clear
    // failure instead of cases that compare against empty strings.
    ASSERT_FALSE(who.identifier.empty());
    const std::string a = "plugin:app|";
    // `$6` counts from zero and names the first `register_listener` case, whose value is the
    // listener id. A case inserted above it shifts the count, and the reference in the next case
    // must then change too.
    std::vector<SetCase> cases = {
        resolves(a + "name", {}, who.name),
        resolves(a + "version", {}, who.version),
        resolves(a + "identifier", {}, who.identifier),
        resolves(a + "framework_version", {}, std::string(framework::framework_version)),
        // The test binary sits in a build tree: no package owns it.
        resolves(a + "bundle_type", {}, nullptr),
        resolves(a + "supports_multiple_windows", {}, true),
        resolves_if(a + "register_listener", {{"event", "back-button"}}, "a listener id",
                    [](const json& v) { return v.is_number_unsigned() && v.get<int>() > 0; }),
        resolves(a + "remove_listener", {{"event", "back-button"}, {"id", "$6"}}, nullptr),
        // 7: removed already, so removing again is refused
        rejects(a + "remove_listener", {{"event", "back-button"}, {"id", 424242}},
                "no listener 424242 for event `back-button`"),
        rejects(a + "register_listener", {{"event", "bad name!"}},
                framework::invalid_event_name_text("bad name!")),
        rejects(a + "register_listener", {{"event", 1}},
                reader_text(a + "register_listener", {{"event", 1}}, "event", "string")),
        rejects(a + "remove_listener", {{"event", "x"}, {"id", "one"}},
                reader_text(a + "remove_listener", {{"event", "x"}, {"id", "one"}}, "id", "u64")),
    };
    expect_cases(cases);
}

// Listens first, emits while the listener is registered, and unlistens afterwards with the id from
// case 0. What is compared is how each call settles; whether handler 99 receives the event is not
// looked at.
TEST(EventSet, EveryKeyAnswers) {
    QOVRA_REQUIRE_SANDBOX();
    const std::string e = "plugin:event|";
    // Named because it is used twice in case 8: as the arguments of the call and as the input for
    // the expected error text. A number is neither of the two accepted target forms, a bare label
    // or an object with `label`.
    json bad_target = {{"target", 5}, {"event", "demo"}};
    std::vector<SetCase> cases = {
        /* 0 */ resolves_if(e + "listen", {{"event", "demo"}, {"handler", 99}}, "a listener id",
                            [](const json& v) { return v.is_number_unsigned(); }),
        /* 1 */ resolves(e + "emit", {{"event", "demo"}, {"payload", {{"a", 1}}}}, nullptr),
        /* 2 */ resolves(e + "emit_to", {{"target", "main"}, {"event", "demo"}}, nullptr),
        /* 3 */
        resolves(e + "emit_to", {{"target", {{"label", "main"}}}, {"event", "demo"}}, nullptr),
        /* 4 */ resolves(e + "unlisten", {{"event", "demo"}, {"eventId", "$0"}}, nullptr),
        /* 5 */
        rejects(e + "listen", {{"event", "bad name"}, {"handler", 1}},
                framework::invalid_event_name_text("bad name")),
        /* 6 */
        rejects(e + "listen", {{"event", "demo"}},
                reader_text(e + "listen", {{"event", "demo"}}, "handler", "u64")),
        /* 7 */
        rejects(e + "emit", {{"event", 3}},
                reader_text(e + "emit", {{"event", 3}}, "event", "string")),
        /* 8 */
        rejects(e + "emit_to", bad_target,
                framework::CallArgs(e + "emit_to", bad_target)
                    .invalid_args("target", "expected a window label")),
    };
    expect_cases(cases);
}

// Whole-object comparison: the order of the keys doesn't matter, but an extra or missing key makes
// it false.
bool is_size(const json& v, int width, int height) {
    return v == json{{"width", width}, {"height", height}};
}

// Shared by the monitor cases. Sizes must be above zero, but a position needs only to have `x`, as
// a monitor may sit at zero or at negative coordinates. The scale must equal the 1.0 that the
// `scale_factor` case expects.
bool is_monitor(const json& m) {
    return m.is_object() && m["size"]["width"].get<int>() > 0 &&
           m["size"]["height"].get<int>() > 0 && m["position"].contains("x") &&
           m["workArea"]["size"]["width"].get<int>() > 0 && m["scaleFactor"] == 1.0;
}

// Most cases name no window and so ask about the one the page runs in; passing the label `main`
// must give the same title. An unknown label and a label of the wrong type are refused with
// different texts.
TEST(WindowSet, EveryKeyAnswers) {
    QOVRA_REQUIRE_SANDBOX();
    const std::string w = "plugin:window|";
    // Order matters near the end: `internal_toggle_maximize` changes the window, so it follows the
    // cases that read its size and maximized state. A point at x = -100000 lies on no monitor and
    // gives null, not an error. The text for `x` as a string needs no `y`, because it concerns the
    // one key being read.
    std::vector<SetCase> cases = {
        resolves(w + "get_all_windows", {}, json::array({"main"})),
        resolves(w + "title", {}, "command sets"),
        resolves(w + "inner_size", {}, json{{"width", 500}, {"height", 400}}),
        resolves_if(w + "outer_size", {}, "at least the inner size",
                    [](const json& v) {
                        // The frame and title bar depend on the window manager, so the inner size
                        // of 500 by 400 is a lower bound and equality is allowed.
                        return v["width"].get<int>() >= 500 && v["height"].get<int>() >= 400;
                    }),
        resolves_if(w + "inner_position", {}, "a position",
                    [](const json& v) { return v["x"].is_number() && v["y"].is_number(); }),
        resolves_if(w + "outer_position", {}, "a position",
                    [](const json& v) { return v["x"].is_number() && v["y"].is_number(); }),
        resolves(w + "scale_factor", {}, 1.0),
        resolves_if(w + "available_monitors", {}, "one monitor or more",
                    [](const json& v) { return v.is_array() && !v.empty() && is_monitor(v[0]); }),
        resolves_if(w + "current_monitor", {}, "a monitor", is_monitor),
        resolves_if(w + "primary_monitor", {}, "a monitor or null",
                    [](const json& v) { return v.is_null() || is_monitor(v); }),
        resolves_if(w + "monitor_from_point", {{"x", 1}, {"y", 1}}, "the monitor at the origin",
                    is_monitor),
        resolves(w + "monitor_from_point", {{"x", -100000}, {"y", 5}}, nullptr),
        rejects(w + "monitor_from_point", {{"x", "left"}, {"y", 5}},
                reader_text(w + "monitor_from_point", {{"x", "left"}}, "x", "number")),
        resolves_if(w + "cursor_position", {}, "a position",
                    [](const json& v) { return v["x"].is_number() && v["y"].is_number(); }),
        resolves_if(w + "is_focused", {}, "a boolean",
                    [](const json& v) { return v.is_boolean(); }),
        resolves(w + "is_visible", {}, true),
        resolves(w + "is_decorated", {}, true),
        resolves(w + "is_fullscreen", {}, false),
        resolves(w + "is_minimized", {}, false),
        resolves(w + "is_maximized", {}, false),
        resolves(w + "is_always_on_top", {}, false),
        resolves(w + "is_resizable", {}, true),
        resolves(w + "is_maximizable", {}, true),
        resolves(w + "is_minimizable", {}, true),
        resolves(w + "is_closable", {}, true),
        resolves(w + "is_enabled", {}, true),
        resolves_if(w + "theme", {}, "light or dark",
                    [](const json& v) { return v == "light" || v == "dark"; }),
        resolves(w + "internal_toggle_maximize", {}, nullptr),
        rejects(w + "activity_name", {}, "unsupported on this platform"),
        rejects(w + "scene_identifier", {}, "unsupported on this platform"),
        resolves(w + "title", {{"label", "main"}}, "command sets"),
        rejects(w + "title", {{"label", "nowhere"}}, "window not found"),
        rejects(w + "inner_size", {{"label", 7}},
                reader_text(w + "inner_size", {{"label", 7}}, "label", "optional_string")),
    };
    expect_cases(cases);
}

// The webview is expected to fill its window: position 0, 0 and the same 500 by 400 that WindowSet
// expects as the inner size. The developer tools are toggled twice so that the second call undoes
// the first.
TEST(WebviewSet, EveryKeyAnswers) {
    QOVRA_REQUIRE_SANDBOX();
    const std::string v = "plugin:webview|";
    std::vector<SetCase> cases = {
        resolves(v + "get_all_webviews", {},
                 json::array({{{"label", "main"}, {"windowLabel", "main"}}})),
        resolves(v + "webview_position", {}, json{{"x", 0}, {"y", 0}}),
        resolves_if(v + "webview_size", {}, "the window's inner size",
                    [](const json& s) { return is_size(s, 500, 400); }),
        resolves(v + "internal_toggle_devtools", {}, nullptr),
        resolves(v + "internal_toggle_devtools", {}, nullptr),
        rejects(v + "webview_size", {{"label", "gone"}}, "window not found"),
    };
    expect_cases(cases);
}

// Follows images from creation through their resource ids to closing, and checks which files
// `from_path` may read. The same PNG is written inside and outside the application's directories,
// so a refusal can come from the location alone.
TEST(ImageSet, ImagesAreResourcesOfThePage) {
    QOVRA_REQUIRE_SANDBOX();
    Home home = make_home();
    std::string id = identity().identifier;
    auto png = png_bytes(3, 2);
    std::string inside = home.path + "/.local/share/" + id + "/icon.png";
    write_bytes(inside, png);
    // Lies under the home but not under a directory carrying the identifier, so being in the
    // user's home is not enough to be readable.
    std::string outside = home.path + "/Pictures/secret.png";
    write_bytes(outside, png);
    std::string link = home.path + "/.cache/" + id + "/link.png";
    std::filesystem::create_directories(home.path + "/.cache/" + id);
    // The link itself sits in the application's cache directory while its target does not. Case 9
    // expects a refusal, so the target must decide, and the error must still show the path as the
    // page gave it.
    std::filesystem::create_symlink(outside, link);
    const std::string i = "plugin:image|";
    // Ids are handed out at run time, so the test accepts any positive integer and later cases
    // refer to it by case number.
    auto is_rid = [](const json& v) {
        return v.is_number_unsigned() && v.get<int>() > 0;
    };
    // Case 0 holds two pixels, so its 8 bytes must come back unchanged. Case 14 offers 3 bytes
    // where 1 x 1 needs 4, and in case 15 the value 300 does not fit a byte. Case 18 closes the
    // image of case 0, so every use of `$0` that should succeed has to stand before it. The checks
    // in cases 13 and 19 are placeholders, replaced below.
    std::vector<SetCase> cases = {
        /* 0 */ resolves_if(i + "new",
                            {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}},
                            "a rid", is_rid),
        /* 1 */ resolves(i + "size", {{"rid", "$0"}}, json{{"width", 2}, {"height", 1}}),
        /* 2 */ resolves(i + "rgba", {{"rid", "$0"}}, json::array({1, 2, 3, 4, 5, 6, 7, 8})),
        /* 3 */ resolves_if(i + "from_bytes", {{"bytes", png}}, "a rid", is_rid),
        /* 4 */ resolves(i + "size", {{"rid", "$3"}}, json{{"width", 3}, {"height", 2}}),
        /* 5 */
        resolves_if(i + "rgba", {{"rid", "$3"}}, "the filled colour",
                    [](const json& v) {
                        return v.size() == 24 && v[0] == 0x11 && v[1] == 0x22 && v[2] == 0x33 &&
                               v[3] == 0x44;
                    }),
        /* 6 */ resolves_if(i + "from_path", {{"path", inside}}, "a rid", is_rid),
        /* 7 */ resolves(i + "size", {{"rid", "$6"}}, json{{"width", 3}, {"height", 2}}),
        /* 8 */
        rejects(i + "from_path", {{"path", outside}},
                "the path `" + outside + "` is outside the application's directories"),
        /* 9 */
        rejects(i + "from_path", {{"path", link}},
                "the path `" + link + "` is outside the application's directories"),
        /* 10 */
        rejects(i + "from_path", {{"path", "/etc/passwd"}},
                "the path `/etc/passwd` is outside the application's directories"),
        /* 11 */
        rejects(i + "from_path", {{"path", "icon.png"}}, "the path `icon.png` is not absolute"),
        /* 12 */
        rejects(i + "from_bytes", {{"bytes", {'G', 'I', 'F', '8', '9', 'a'}}},
                "unsupported image format (PNG, JPEG or ICO expected)"),
        /* 13 */
        resolves_if(i + "from_bytes", {{"bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}}},
                    "a refusal", [](const json&) { return false; }),
        /* 14 */
        rejects(i + "new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
                "expected 4 bytes of RGBA for 1 x 1, got 3"),
        /* 15 */
        rejects(i + "new", {{"rgba", {1, 2, 3, 300}}, {"width", 1}, {"height", 1}},
                "invalid args `rgba` for command `plugin:image|new`: invalid value: "
                "integer `300`, expected u8"),
        /* 16 */
        rejects(i + "new", {{"rgba", {1, 2, 3, 4}}, {"width", -1}, {"height", 1}},
                reader_text(i + "new", {{"width", -1}}, "width", "u32")),
        /* 17 */ rejects(i + "size", {{"rid", 999999}}, "resource id 999999 not found"),
        /* 18 */ resolves("plugin:resources|close", {{"rid", "$0"}}, nullptr),
        /* 19 */
        resolves_if(i + "size", {{"rid", "$0"}}, "a refusal", [](const json&) { return false; }),
        /* 20 */
        rejects("plugin:resources|close", {{"rid", "nope"}},
                reader_text("plugin:resources|close", {{"rid", "nope"}}, "rid", "u32")),
    };
    // A truncated PNG and a freed id are refused; their texts name the problem.
    cases[13].check = [](const json& o) {
        // Set on the case directly because this check gets the whole outcome, where the one given
        // to resolves_if gets just the value. A missing `ok` counts as success and fails the
        // check, and `error` is read only after a refusal.
        return !o.value("ok", true) &&
               o["error"].get<std::string>().starts_with("cannot decode png");
    };
    cases[13].check_text = "a decoding error";
    // The id is handed out at run time, so the ending of the text is compared; case 17 picks its
    // own id and can compare it all.
    cases[19].check = [](const json& o) {
        return !o.value("ok", true) && o["error"].get<std::string>().ends_with(" not found");
    };
    cases[19].check_text = "not found";
    expect_cases(cases);
}

TEST(MenuSet, EveryKeyAnswers) {
    QOVRA_REQUIRE_SANDBOX();
    const std::string m = "plugin:menu|";
    // Describes an item inline, so the menu call creates it; `$1.rid` in the same list refers to
    // an item that already exists.
    auto item = [](std::string id, std::string text) {
        return json{{"kind", "MenuItem"}, {"options", {{"id", id}, {"text", text}}}};
    };
    // The inner lambda captures copies, because it runs long after these parameters are gone.
    auto handle = [](std::string id, std::string kind) {
        return [id, kind](const json& v) {
            return v["id"] == id && v["kind"] == kind && v["rid"].is_number_unsigned();
        };
    };
    // The cases share one set of menus, so their order is part of the test. `menu|new` answers
    // with an object, hence `$0.rid`, while `image|new` answers with a bare number, hence `$20`.
    std::vector<SetCase> cases = {
        /* 0 */ resolves_if(
            m + "new",
            {{"kind", "Menu"}, {"options", {{"id", "bar"}, {"items", {item("open", "Open")}}}}},
            "the menu's handle", handle("bar", "Menu")),
        /* 1 */
        resolves_if(
            m + "new",
            {{"kind", "Check"}, {"options", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}}}},
            "the check item's handle", handle("wrap", "Check")),
        /* 2 */
        resolves_if(m + "new",
                    {{"kind", "Submenu"}, {"options", {{"id", "edit"}, {"text", "Edit"}}}},
                    "the submenu's handle", handle("edit", "Submenu")),
        /* 3 */
        resolves_if(m + "new", {{"kind", "Predefined"}, {"options", {{"item", "Copy"}}}},
                    "a predefined item", [](const json& v) { return v["kind"] == "Predefined"; }),
        /* 4 */
        resolves(m + "append", {{"rid", "$0.rid"}, {"items", {"$1.rid", "$2.rid"}}}, nullptr),
        /* 5 */ resolves(m + "prepend", {{"rid", "$2.rid"}, {"items", {"$3.rid"}}}, nullptr),
        /* 6 */
        resolves(m + "insert",
                 {{"rid", "$0.rid"}, {"items", {item("save", "Save")}}, {"position", 1}}, nullptr),
        /* 7 */
        resolves_if(m + "items", {{"rid", "$0.rid"}}, "open, save, wrap, edit",
                    [](const json& v) {
                        // The menu starts with `open`, case 4 appends `wrap` and `edit`, and case
                        // 6 inserts `save` at the zero-based position 1. Case 27 later removes
                        // position 1 and so must get `save` back.
                        return v.size() == 4 && v[0]["id"] == "open" && v[1]["id"] == "save" &&
                               v[2]["id"] == "wrap" && v[3]["id"] == "edit";
                    }),
        /* 8 */
        resolves_if(m + "get", {{"rid", "$0.rid"}, {"id", "wrap"}}, "the check item",
                    handle("wrap", "Check")),
        /* 9 */ resolves(m + "get", {{"rid", "$0.rid"}, {"id", "missing"}}, nullptr),
        /* 10 */ resolves(m + "text", {{"rid", "$1.rid"}}, "Wrap"),
        /* 11 */ resolves(m + "set_text", {{"rid", "$1.rid"}, {"text", "Wrap lines"}}, nullptr),
        /* 12 */ resolves(m + "text", {{"rid", "$1.rid"}}, "Wrap lines"),
        /* 13 */ resolves(m + "is_checked", {{"rid", "$1.rid"}}, true),
        /* 14 */ resolves(m + "set_checked", {{"rid", "$1.rid"}, {"checked", false}}, nullptr),
        /* 15 */ resolves(m + "is_checked", {{"rid", "$1.rid"}}, false),
        /* 16 */ resolves(m + "set_enabled", {{"rid", "$2.rid"}, {"enabled", false}}, nullptr),
        /* 17 */ resolves(m + "is_enabled", {{"rid", "$2.rid"}}, false),
        /* 18 */
        resolves(m + "set_accelerator", {{"rid", "$1.rid"}, {"accelerator", "CmdOrCtrl+Shift+W"}},
                 nullptr),
        /* 19 */
        rejects(m + "set_accelerator", {{"rid", "$1.rid"}, {"accelerator", "Hyper+W"}},
                "invalid accelerator `Hyper+W`"),
        /* 20 */
        resolves_if("plugin:image|new",
                    {{"rgba", json::array({255, 0, 0, 255})}, {"width", 1}, {"height", 1}},
                    "an image", [](const json& v) { return v.is_number(); }),
        /* 21 */
        resolves_if(
            m + "new",
            {{"kind", "Icon"}, {"options", {{"id", "pic"}, {"text", "Picture"}, {"icon", "$20"}}}},
            "an icon item", handle("pic", "Icon")),
        /* 22 */ resolves(m + "set_icon", {{"rid", "$21.rid"}, {"icon", nullptr}}, nullptr),
        /* 23 */ resolves(m + "set_icon", {{"rid", "$21.rid"}, {"icon", "$20"}}, nullptr),
        /* 24 */
        rejects(m + "set_icon", {{"rid", "$1.rid"}, {"icon", "$20"}},
                "`set_icon` is not available for an item that is not an icon item"),
        /* 25 */
        rejects(m + "is_checked", {{"rid", "$2.rid"}},
                "`is_checked` is not available for an item that is not a check item"),
        /* 26 */ rejects(m + "text", {{"rid", "$0.rid"}}, "`text` is not available for a menu"),
        /* 27 */
        resolves_if(m + "remove_at", {{"rid", "$0.rid"}, {"position", 1}}, "save",
                    handle("save", "MenuItem")),
        /* 28 */ resolves(m + "remove_at", {{"rid", "$0.rid"}, {"position", 40}}, nullptr),
        /* 29 */ resolves(m + "remove", {{"rid", "$0.rid"}, {"item", "$1.rid"}}, nullptr),
        /* 30 */
        rejects(m + "remove", {{"rid", "$0.rid"}, {"item", "$1.rid"}},
                "the item is not in this menu"),
        /* 31 */
        rejects(m + "append", {{"rid", "$2.rid"}, {"items", {"$2.rid"}}},
                "a submenu cannot hold itself"),
        /* 32 */
        rejects(m + "append", {{"rid", "$2.rid"}, {"items", {"$0.rid"}}},
                "a menu cannot be an item; use a submenu"),
        /* 33 */
        rejects(m + "insert", {{"rid", "$0.rid"}, {"items", json::array()}, {"position", 9}},
                "position 9 is out of range"),
        /* 34 */
        resolves_if(m + "create_default", {}, "a menu of submenus",
                    [](const json& v) { return v["kind"] == "Menu"; }),
        /* 35 */
        resolves_if(m + "items", {{"rid", "$34.rid"}}, "five submenus",
                    [](const json& v) { return v.size() == 5 && v[2]["kind"] == "Submenu"; }),
        /* 36 */ resolves(m + "set_as_window_menu", {{"rid", "$0.rid"}}, nullptr),
        /* 37 */ resolves(m + "set_as_app_menu", {{"rid", "$34.rid"}}, nullptr),
        /* 38 */ resolves(m + "set_as_help_menu_for_nsapp", {{"rid", "$2.rid"}}, nullptr),
        /* 39 */ resolves(m + "set_as_windows_menu_for_nsapp", {{"rid", "$2.rid"}}, nullptr),
        /* 40 */
        resolves(m + "popup", {{"rid", "$0.rid"}, {"at", {{"x", 20}, {"y", 30}}}}, nullptr),
        /* 41 */ rejects(m + "popup", {{"rid", "$1.rid"}}, "only a menu or a submenu can pop up"),
        /* 42 */
        rejects(m + "set_as_window_menu", {{"rid", "$0.rid"}, {"window", "elsewhere"}},
                "window not found"),
        /* 43 */
        rejects(m + "new", {{"kind", "Gizmo"}},
                "invalid args `options` for command `plugin:menu|new`: unknown menu item "
                "kind \"Gizmo\""),
        /* 44 */
        rejects(m + "new", {{"kind", 3}}, reader_text(m + "new", {{"kind", 3}}, "kind", "string")),
        /* 45 */
        rejects(m + "set_checked", {{"rid", "$1.rid"}, {"checked", "yes"}},
                reader_text(m + "set_checked", {{"checked", "yes"}}, "checked", "bool")),
        /* 46 */ rejects(m + "items", {{"rid", 987654}}, "resource id 987654 not found"),
        /* 47 */ rejects(m + "text", {{"rid", "$20"}}, "resource id " /* image, not a menu */),
    };
    // The image's id is known only at run time, so the fixed ending is compared. Once `check` is
    // set, the text passed to rejects is unused.
    cases[47].check = [](const json& o) {
        return !o.value("ok", true) &&
               o["error"].get<std::string>().ends_with("is not of the expected kind");
    };
    cases[47].check_text = "a wrong-kind refusal";
    expect_cases(cases);
}

// Two different refusals: tray keys fail because the plugin isn't there, the others because access
// isn't granted. Made-up commands such as `plugin:menu|nosuch` must get the same text as the other
// ungranted keys.
TEST(Refusals, TrayKeysAndUngrantedKeys) {
    QOVRA_REQUIRE_SANDBOX();
    std::vector<SetCase> cases;
    for (const char* tray : {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
                             "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                             "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"})
        cases.push_back(rejects(std::string("plugin:tray|") + tray, {}, "plugin tray not found"));
    for (const char* key :
         {"plugin:window|set_size", "plugin:window|close", "plugin:window|toggle_maximize",
          "plugin:webview|create_webview", "plugin:webview|clear_all_browsing_data",
          "plugin:app|app_hide", "plugin:app|set_app_theme", "plugin:app|default_window_icon",
          "plugin:menu|nosuch", "plugin:path|nosuch"})
        cases.push_back(rejects(key, {}, framework::not_allowed_by_acl_text(key)));
    // Ties the literal used above to the framework's own wording, and stops before a page is
    // started if they differ.
    ASSERT_EQ(framework::plugin_not_found_text("tray"), "plugin tray not found");
    expect_cases(cases);
}

} // namespace
} // namespace qovra::test
