// The self-updater driven by a real page through the built program: begin, chunk and install
// with the progress events that the page's listener receives, the installer started the way its
// kind needs (an AppImage made executable and run, a package handed to the recording xdg-open),
// the program ending with 0 about 0.9 s after a launch, and a download directory that is not
// the user's own refused.
#include "program_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace qovra::windows_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The exact shape that the page's call helper gives for a thrown error, so a comparison covers the
// whole error text.
json rejected(const std::string& text) {
    return {{"ok", false}, {"error", text}};
}
json resolved(const json& value) {
    return {{"ok", true}, {"value", value}};
}

// The path the program is expected to report: under TMPDIR, or under /tmp when the variable is
// unset or empty. The tests compare full paths, so the program has to see the same TMPDIR as this
// process.
fs::path download_dir() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "qovra-update";
}

// A JSON string is also a JavaScript literal, quotes included, so a name holding a quote or
// backslash can be pasted into a script.
std::string js_string(const std::string& text) {
    return json(text).dump();
}

// The listener collects every progress payload; each step reports what its calls answered and
// which payloads arrived meanwhile.
const char* const updater_helpers = R"js(
const events = [];
async function listening() {
  await window.__QOVRA_NATIVE__.listen('qovra://update-progress',
                                       function (event) { events.push(event.payload); });
}
async function progress_after(count) {
  await until(function () { return events.length >= count; }, 3000);
  return events.slice();
}
)js";

// The raw string passes backslashes on untouched, so JavaScript is what turns the doubled ones
// into single ones. All the answers go into one object that is reported once at the end, and
// events.slice(before) drops the payloads of the base64 cases.
const char* const rules_page = R"js(
(async function () {
  await listening();
  const seen = { names: {}, base64: [] };
  const names = ['../../Setup Tool (2).EXE', 'C:\\Users\\me\\Qovra.msi', 'ok.AppImage',
                 '..exe', '...', 'quran.zip', 'x'.repeat(124) + '.deb', 'x'.repeat(125) + '.deb',
                 '.hidden.deb.', 'دانلود.deb'];
  for (const name of names)
    seen.names[name] = await call('qovra_update_begin', { filename: name });

  // Each case on a fresh download: the bytes a chunk gives are what received grows by.
  const cases = ['QQ==', 'QQ', 'QQ=', 'QQ==QUJD', 'Q', 'QU\nJD', ' Q U J D\t\r', '', 'QQ-=',
                 'QQ_=', 'QQ*=', 'QUJD\u00e9'];
  for (const data of cases) {
    await call('qovra_update_begin', { filename: 'b.deb' });
    seen.base64.push([data, await call('qovra_update_chunk', { data: data })]);
  }

  // Progress for an unknown total, a total of 3 and a total of 200.
  const before = events.length;
  seen.unknown = [await call('qovra_update_begin', { filename: 'p0.deb', total: null }),
                  await call('qovra_update_chunk', { data: 'QQ==' }),
                  await call('qovra_update_chunk', { data: '' })];
  seen.three = [await call('qovra_update_begin', { filename: 'p3.deb', total: 3 }),
                await call('qovra_update_chunk', { data: 'QQ==' }),
                await call('qovra_update_chunk', { data: 'Qg==' }),
                await call('qovra_update_chunk', { data: 'Qw==' }),
                await call('qovra_update_chunk', { data: 'RA==' })];
  seen.two_hundred = [await call('qovra_update_begin', { filename: 'p200.deb', total: 200 }),
                      await call('qovra_update_chunk', { data: 'QQ==' })];
  seen.events = (await progress_after(before + 8)).slice(before);

  // Installs that must not start anything.
  seen.mismatch = [await call('qovra_update_begin', { filename: 'm.deb', total: 5 }),
                   await call('qovra_update_chunk', { data: 'QUJD' }),
                   await call('qovra_update_install', {})];
  seen.empty = [await call('qovra_update_begin', { filename: 'e.deb' }),
                await call('qovra_update_install', {})];
  seen.bad_total = await call('qovra_update_begin', { filename: 'e.deb', total: -1 });
  seen.no_data = await call('qovra_update_chunk', {});
  report(seen);
})();
)js";

TEST_F(ProgramTest, UpdaterRulesThroughThePage) {
    serve_panel(std::string(updater_helpers) + rules_page);
    start_program();
    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    const json& got = seen[0];
    const std::string dir = download_dir().string() + "/";

    // Expected cleaning: everything up to the last slash or backslash goes, then spaces,
    // parentheses and outer dots, so "../../Setup Tool (2).EXE" becomes "SetupTool2.EXE". "..."
    // leaves nothing and is a bad name, while "..exe" leaves "exe", which has no kind ending. With
    // ".deb", 124 letters make 128 characters and pass; 125 make 129 and do not.
    const std::vector<std::pair<std::string, json>> names{
        {"../../Setup Tool (2).EXE", resolved(dir + "SetupTool2.EXE")},
        {"C:\\Users\\me\\Qovra.msi", resolved(dir + "Qovra.msi")},
        {"ok.AppImage", resolved(dir + "ok.AppImage")},
        {"..exe", rejected("unsupported installer kind")},
        {"...", rejected("bad installer name")},
        {"quran.zip", rejected("unsupported installer kind")},
        {std::string(124, 'x') + ".deb", resolved(dir + std::string(124, 'x') + ".deb")},
        {std::string(125, 'x') + ".deb", rejected("bad installer name")},
        {".hidden.deb.", resolved(dir + "hidden.deb")},
    };
    // got is const, so indexing cannot add a missing key: each name has to match its spelling in
    // rules_page.
    for (const auto& [name, expected] : names)
        EXPECT_EQ(got["names"][name], expected) << name;
    // Only ".deb" is kept, the leading dot goes, and "deb" alone has no kind ending.
    EXPECT_EQ(got["names"]["دانلود.deb"], rejected("unsupported installer kind"));

    // Each symbol carries 6 bits and only whole bytes count: "QQ" is 12 bits, so 1 byte, and "Q"
    // alone gives 0. Decoding stops at the first padding sign, so "QQ==QUJD" gives 1 byte and not
    // 4. Whitespace is skipped, but the URL alphabet's "-" and "_" are refused like any other
    // foreign character.
    const std::vector<std::pair<std::string, json>> base64{
        {"QQ==", resolved(1)},
        {"QQ", resolved(1)},
        {"QQ=", resolved(1)},
        {"QQ==QUJD", resolved(1)},
        {"Q", resolved(0)},
        {"QU\nJD", resolved(3)},
        {" Q U J D\t\r", resolved(3)},
        {"", resolved(0)},
        {"QQ-=", rejected("bad base64")},
        {"QQ_=", rejected("bad base64")},
        {"QQ*=", rejected("bad base64")},
        {"QUJD\u00e9", rejected("bad base64")},
    };
    // Must be fatal, since the loop indexes both lists by position.
    ASSERT_EQ(got["base64"].size(), base64.size()) << got.dump(2);
    for (std::size_t i = 0; i < base64.size(); ++i) {
        EXPECT_EQ(got["base64"][i][0], base64[i].first);
        EXPECT_EQ(got["base64"][i][1], base64[i].second) << json(base64[i].first);
    }

    // An empty chunk is accepted and leaves the count at 1. The parentheses around the json value
    // keep its commas from splitting the macro's arguments.
    EXPECT_EQ(got["unknown"], (json{resolved(dir + "p0.deb"), resolved(1), resolved(1)}));
    // The fourth byte exceeds the declared total of 3 and is still accepted; the size is compared
    // at install.
    EXPECT_EQ(got["three"],
              (json{resolved(dir + "p3.deb"), resolved(1), resolved(2), resolved(3), resolved(4)}));
    EXPECT_EQ(got["two_hundred"], (json{resolved(dir + "p200.deb"), resolved(1)}));
    // An unknown total is sent as 0 with percent -1. Otherwise percent is the rounded share: 1 of
    // 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives 67. Only chunks send a payload, begin does
    // not.
    const json progress = json::array({
        {{"received", 1}, {"total", 0}, {"percent", -1}},
        {{"received", 1}, {"total", 0}, {"percent", -1}}, // an empty chunk still reports
        {{"received", 1}, {"total", 3}, {"percent", 33}},
        {{"received", 2}, {"total", 3}, {"percent", 67}},
        {{"received", 3}, {"total", 3}, {"percent", 100}},
        {{"received", 4}, {"total", 3}, {"percent", 100}}, // beyond the total stays at 100
        {{"received", 1}, {"total", 200}, {"percent", 1}}, // 0.5 rounds away from zero
    });
    // Seven payloads were sent; the page waited for one more that must not come.
    EXPECT_EQ(got["events"], progress) << got["events"].dump(2);

    // Index 2 is the install's answer, after 3 of the 5 declared bytes arrived.
    EXPECT_EQ(got["mismatch"][2], rejected("size mismatch")) << got["mismatch"].dump();
    // No total was declared here, so it is the lack of any bytes that refuses the install.
    EXPECT_EQ(got["empty"][1], rejected("incomplete download")) << got["empty"].dump();
    EXPECT_EQ(got["bad_total"]["ok"], false);
    // Only the argument's name is looked for, which leaves the rest of the wording free.
    EXPECT_NE(got["bad_total"]["error"].get<std::string>().find("total"), std::string::npos);
    EXPECT_EQ(got["no_data"]["ok"], false);
    EXPECT_NE(got["no_data"]["error"].get<std::string>().find("data"), std::string::npos);
    EXPECT_TRUE(test::StandIn::calls("xdg-open").empty());
    // A launch would end the program, so its still running also shows that none of the installs
    // started.
    EXPECT_TRUE(program_->running()) << program_log();
}

// Sends `installer` in chunks of 4 base64 symbols' multiples, then installs it.
std::string install_page(const std::string& filename, const std::string& installer) {
    // atob gives one character per byte, so its length is the total in bytes. Slices of 16 symbols
    // hold whole groups of 4 and decode on their own to 12 bytes: a 26-byte installer is 36
    // symbols, sent as chunks of 12, 12 and 2 bytes.
    return std::string(updater_helpers) + "const FILENAME = " + js_string(filename) +
           ";\nconst DATA = " + js_string(test::base64_encode(installer)) + R"js(;
(async function () {
  await listening();
  const seen = { begin: await call('qovra_update_begin',
                                   { filename: FILENAME, total: atob(DATA).length }) };
  seen.chunks = [];
  for (let at = 0; at < DATA.length; at += 16)
    seen.chunks.push(await call('qovra_update_chunk', { data: DATA.slice(at, at + 16) }));
  seen.install = await call('qovra_update_install', {});
  seen.events = await progress_after(seen.chunks.length);
  report(seen);
})();
)js";
}

// The program ends by itself, with 0, a little after the page's report of the install.
void expect_exit_after_launch(test::ChildProcess& program) {
    // Counted from when the test has the report, which is later than the install itself, so the
    // time printed below is shorter than the program's own delay. It is shown only, not checked.
    const auto reported = std::chrono::steady_clock::now();
    EXPECT_TRUE(program.running()) << "ended before the 0.9 s had passed";
    // Empty when the time runs out, so it must be checked before it is read.
    auto status = program.wait(15s);
    ASSERT_TRUE(status) << "still running 15 s after the install";
    const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - reported);
    EXPECT_TRUE(status->success()) << test::describe(*status) << "\n" << program.stderr_text();
    std::cout << "[ exit    ] " << waited.count() << " s after the install's report\n";
}

TEST_F(ProgramTest, AppImageIsMadeExecutableStartedAndTheProgramEnds) {
    const fs::path marker = test::sandbox_env().record_dir / "appimage-started";
    // The script writes its argument count and its own path, which shows both which file was run
    // and that it got no arguments.
    const std::string installer = "#!/bin/sh\necho \"$# $0\" > '" + marker.string() + "'\n";
    serve_panel(install_page("Qovra Update.AppImage", installer));
    start_program();
    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    expect_exit_after_launch(*program_);
    const json& got = seen[0];
    // The space in "Qovra Update.AppImage" is dropped from the stored name.
    const fs::path file = download_dir() / "QovraUpdate.AppImage";
    EXPECT_EQ(got["begin"], resolved(file.string())) << got.dump(2);
    EXPECT_EQ(got["install"], resolved(file.string())) << got.dump(2);
    ASSERT_FALSE(got["chunks"].empty());
    // Each chunk answers with the running total, so the last answer is the whole size.
    EXPECT_EQ(got["chunks"].back(), resolved(installer.size()));
    EXPECT_EQ(
        got["events"].back(),
        (json{{"received", installer.size()}, {"total", installer.size()}, {"percent", 100}}));

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits too, so the mode has to be exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // The installer is a process of its own, so its marker may appear only after the program has
    // ended.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(marker); }, 10s)) << "never started";
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "0 " + file.string()) << "started with arguments, or another file";
    EXPECT_TRUE(test::StandIn::calls("xdg-open").empty());
}

TEST_F(ProgramTest, PackageIsHandedToXdgOpenAndTheProgramEnds) {
    // The explicit length keeps the embedded null, where a plain literal would be cut off. 26 is
    // the 25 characters written plus the literal's own terminating null, so the package also ends
    // in a null byte.
    const std::string package = std::string("!<arch>\ndebian-binary\0\x01\x02\xff", 26);
    serve_panel(install_page("qovra_1.0_amd64.deb", package));
    start_program();
    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    expect_exit_after_launch(*program_);
    const fs::path file = download_dir() / "qovra_1.0_amd64.deb";
    EXPECT_EQ(seen[0]["install"], resolved(file.string())) << seen[0].dump(2);
    ASSERT_TRUE(test::wait_until([] { return !test::StandIn::calls("xdg-open").empty(); }, 10s));
    // Exactly one call, with the stored file's path as its only argument.
    EXPECT_EQ(test::StandIn::calls("xdg-open"),
              (std::vector<test::StandIn::Argv>{{file.string()}}));
    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    // Compares every byte, nulls and 0xff included, so it covers the way through base64, the
    // chunks and the file.
    EXPECT_EQ(stored, package);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u) << "a package is not made executable";
}

// Chunk and install are still tried after the refused begin, to show that it left no download
// open.
const char* const refused_page = R"js(
(async function () {
  report({ begin: await call('qovra_update_begin', { filename: 'x.AppImage' }),
           chunk: await call('qovra_update_chunk', { data: 'QQ==' }),
           install: await call('qovra_update_install', {}) });
})();
)js";

void expect_refused(const json& got) {
    EXPECT_EQ(got["begin"], rejected("untrusted download directory")) << got.dump(2);
    EXPECT_EQ(got["chunk"], rejected("no download in progress")) << got.dump(2);
    EXPECT_EQ(got["install"], rejected("no download in progress")) << got.dump(2);
}

TEST_F(ProgramTest, PlantedLinkAsTheDownloadDirectoryIsRefused) {
    const fs::path elsewhere = test::sandbox_env().record_dir / "planted";
    fs::create_directories(elsewhere);
    // Creating the link fails if the path is taken. If a link is already there, remove_all deletes
    // the link and not what it points to.
    fs::remove_all(download_dir());
    fs::create_directory_symlink(elsewhere, download_dir());
    serve_panel(refused_page);
    start_program();
    auto seen = reports(1);
    // Removed before the assertions, so that a failure cannot leave the link behind for the next
    // test. This deletes the link only, and the target stays for the check below.
    fs::remove(download_dir());
    ASSERT_EQ(seen.size(), 1u);
    expect_refused(seen[0]);
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(program_->running());
}

TEST_F(ProgramTest, DownloadDirectoryOfAnotherUserIsRefused) {
    // Only root may give a directory away with chown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory to another user";
    fs::remove_all(download_dir());
    fs::create_directories(download_dir());
    ::chmod(download_dir().c_str(), 0777);
    // Must be fatal: if the owner did not change, the directory would still be the user's own and
    // the refusal would not be tested.
    ASSERT_EQ(::chown(download_dir().c_str(), 65534, 65534), 0);
    serve_panel(refused_page);
    start_program();
    auto seen = reports(1);
    // Looked at before the directory is deleted, and checked only after the cleanup, which has to
    // run even when an assertion fails.
    const bool untouched = fs::is_empty(download_dir());
    fs::remove_all(download_dir());
    ASSERT_EQ(seen.size(), 1u);
    expect_refused(seen[0]);
    EXPECT_TRUE(untouched);
}

} // namespace
} // namespace qovra::windows_test
