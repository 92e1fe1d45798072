/*
 * Runs the update sequence against a private TMPDIR: begin creates the file, chunks append decoded
 * base64 and send progress events, and install checks the file, launches it and has a detached
 * thread ask the program to exit. The fixture's slot carries path, total and received count from
 * one call to the next, so begin has to come first. QuitRecord stands behind the exit hooks, which
 * lets a test watch the quitting without ending the test process. Successful installs start real
 * child processes, shell scripts that leave a record file to wait for. Later tests put links, a
 * plain file or another owner in the place of the download directory or file.
 */
#include "main/updater/download_directory.h"
#include "main/updater/updater.h"
#include "test_support.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qovra::shell {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::EnvironmentGuard;
using testing::read_file;
using testing::TempDirectory;
using testing::wait_for_file;
using testing::write_file;

// Uses lstat, so a symbolic link is described itself and not its target. The mask drops the file
// type and keeps the permission, set-id and sticky bits. A path that cannot be examined gives 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

// The error text, or a marker that fails the comparison when the call succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result.has_value() ? "<succeeded>" : result.error();
}

// Records every exit request of the quit thread. Shared, because that thread is detached and
// may outlive the test that started it.
struct QuitRecord {
    // Guards the members below, which the quit thread may write while a test waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    // Runs in step with `times`: both get an entry for an exit request or a final exit, but none
    // for "shut-down". Their indexes therefore differ from those of `events`: exit-request,
    // shut-down, exit gives three events and two codes.
    std::vector<int> exit_codes;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<std::string> events; // "exit-request", "shut-down", "exit"

    void add(std::string event, int code = 0) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        // `event` has been moved from by now, so the stored string is compared.
        if (events.back() != "shut-down") {
            exit_codes.push_back(code);
            times.push_back(std::chrono::steady_clock::now());
        }
        changed.notify_all();
    }

    // Waits until at least `count` events are in, and answers false when the limit passes first.
    // Events added before the call count too, because the condition is tested before the first
    // wait. A true result does not rule out more events to come, so tests that expect an exact
    // list sleep a little before they look.
    bool wait_for_events(std::size_t count, std::chrono::seconds limit = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return events.size() >= count; });
    }
};

// The quit thread's hooks: the event loop takes the request, and no real time passes.
QuitAfterLaunch recording_quit(const std::shared_ptr<QuitRecord>& record, bool loop_running = true,
                               bool real_sleep = false) {
    QuitAfterLaunch quit;
    // The answer steers the quitting: true means the event loop took the request and nothing more
    // follows, false leads on to shut_down and exit_process. The hooks capture the shared pointer
    // by value, which keeps the record alive for a detached thread.
    quit.request_exit = [record, loop_running](int code) {
        record->add("exit-request", code);
        return loop_running;
    };
    quit.shut_down = [record] {
        record->add("shut-down");
    };
    // Only notes the code and returns, so the test process lives on where a real exit would end
    // it.
    quit.exit_process = [record](int code) {
        record->add("exit", code);
    };
    // With `real_sleep` the member keeps the value QuitAfterLaunch gives it, so the true delay can
    // be measured.
    if (!real_sleep) {
        quit.sleep = [](std::chrono::nanoseconds) {
        };
    }
    return quit;
}

struct SentEvent {
    std::string name;
    std::string json;
};

// Gives a test its own temporary directory, slot and list of sent events. Googletest builds a new
// fixture object for each test, so nothing carries over between them.
class Updater : public ::testing::Test {
protected:
    // Points TMPDIR into the private root before the updater is called. The download directory is
    // only named here and not created, since making it is part of what begin is tested for. A
    // failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        tmp_ = root_.path() / "tmp";
        fs::create_directory(tmp_);
        env_.set("TMPDIR", tmp_.string());
        download_dir_ = tmp_ / "qovra-update";
    }

    // The sender captures `this`, so it must not be used after the fixture is gone. The views are
    // copied into strings before they are stored.
    EventSender recorder() {
        return [this](std::string_view name,
                      std::string_view json) -> std::expected<void, std::string> {
            sent_.push_back({std::string(name), std::string(json)});
            return {};
        };
    }

    // `data` is base64 text, not raw bytes. The answer is the running count of received bytes, or
    // the error text.
    std::expected<std::uint64_t, std::string> chunk(std::string_view data) {
        return qovra_update_chunk(slot_, data, recorder());
    }

    // Begins `name` and sends `content` in one chunk.
    fs::path download(const std::string& name, std::string_view content,
                      std::optional<std::uint64_t> total = std::nullopt) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a path.
        const auto begun = qovra_update_begin(slot_, name, total);
        EXPECT_TRUE(begun.has_value()) << begun.error();
        const auto sent = chunk(testing::encode_base64(content));
        EXPECT_TRUE(sent.has_value()) << sent.error();
        // Built from `name` as given, so callers must pass a name that sanitising leaves
        // unchanged.
        return download_dir_ / name;
    }

    // A stand-in for the desktop's opener, found first on PATH.
    fs::path install_recording_opener() {
        const auto bin = root_.path() / "bin";
        fs::create_directory(bin);
        const auto record = root_.path() / "opened";
        testing::write_recording_program(bin / "xdg-open", record);
        const char* path = std::getenv("PATH");
        // The old PATH stays behind the new entry, because the recording script itself needs `mv`
        // from it.
        env_.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        return record;
    }

    // Declared before `env_` and so destroyed after it: the environment is dealt with first, while
    // the directory object still exists.
    TempDirectory root_;
    EnvironmentGuard env_;
    fs::path tmp_;
    fs::path download_dir_;
    UpdateSlot slot_;
    std::vector<SentEvent> sent_;
};

// ---- begin

TEST_F(Updater, BeginMakesAPrivateDirectoryAndAnEmptyFile) {
    // With the umask cleared, the modes checked below are the ones the updater asks for; a umask
    // of 022 would turn 0666 into 0644. The umask belongs to the whole process, so it is put back
    // before the first assertion that could leave the test.
    const mode_t old_umask = ::umask(0);
    const auto begun = qovra_update_begin(slot_, "../../Setup Tool (2).EXE", 1234);
    ::umask(old_umask);
    ASSERT_TRUE(begun.has_value()) << begun.error();
    EXPECT_EQ(*begun, (download_dir_ / "SetupTool2.EXE").string());
    EXPECT_EQ(mode_of(download_dir_), 0700u);
    EXPECT_TRUE(fs::is_regular_file(download_dir_ / "SetupTool2.EXE"));
    EXPECT_EQ(fs::file_size(download_dir_ / "SetupTool2.EXE"), 0u);
    EXPECT_EQ(mode_of(download_dir_ / "SetupTool2.EXE"), 0666u);
    const auto fields = slot_.snapshot();
    EXPECT_EQ(fields.path, download_dir_ / "SetupTool2.EXE");
    EXPECT_EQ(fields.total, 1234u);
    EXPECT_EQ(fields.received, 0u);
}

TEST_F(Updater, BeginMakesMissingParentsOfTheTemporaryDirectory) {
    // Neither "a" nor "b" exists yet. Only the last directory, the updater's own, is checked for
    // mode 0700.
    const auto deep = root_.path() / "a" / "b";
    env_.set("TMPDIR", deep.string());
    const auto begun = qovra_update_begin(slot_, "x.deb", std::nullopt);
    ASSERT_TRUE(begun.has_value()) << begun.error();
    EXPECT_EQ(*begun, (deep / "qovra-update" / "x.deb").string());
    EXPECT_TRUE(fs::is_regular_file(deep / "qovra-update" / "x.deb"));
    EXPECT_EQ(mode_of(deep / "qovra-update"), 0700u);
}

TEST_F(Updater, EmptyTemporaryDirectoryVariableMeansTheSystemOne) {
    // Never a download directory relative to wherever the program happens to run.
    env_.set("TMPDIR", "");
    EXPECT_EQ(system_temp_directory(), fs::path("/tmp"));
    ::unsetenv("TMPDIR");
    // A second case, not a repeat: getenv gives an empty string for the variable set to "" and a
    // null pointer once it is unset.
    EXPECT_EQ(system_temp_directory(), fs::path("/tmp"));
}

TEST_F(Updater, BeginAnswersThePathAsText) {
    const auto odd = root_.path() / "t\xff";
    env_.set("TMPDIR", odd.string());
    const auto begun = qovra_update_begin(slot_, "x.deb", std::nullopt);
    ASSERT_TRUE(begun.has_value()) << begun.error();
    // The answer is text for display: the byte 0xff, which is not UTF-8, shows as U+FFFD. It names
    // a path that does not exist, so it must not be used to open the file.
    EXPECT_EQ(*begun, (root_.path() / "t\xef\xbf\xbd" / "qovra-update" / "x.deb").string());
    // The file itself is where the bytes say, and later chunks find it.
    EXPECT_TRUE(fs::is_regular_file(odd / "qovra-update" / "x.deb"));
    EXPECT_EQ(chunk("QQ=="), 1u);
    EXPECT_EQ(read_file(odd / "qovra-update" / "x.deb"), "A");
}

// The three names are one with nothing left to keep, one without a known ending and one of 129
// characters (125 + 4). That no directory appears shows that the name is checked before the disk
// is touched.
TEST_F(Updater, BeginRefusesBadNamesBeforeTouchingAnything) {
    for (const auto& [filename, text] :
         {std::pair{"...."s, "bad installer name"s},
          std::pair{"..exe"s, "unsupported installer kind"s},
          std::pair{std::string(125, 'a') + ".exe", "bad installer name"s}}) {
        const auto begun = qovra_update_begin(slot_, filename, std::nullopt);
        ASSERT_FALSE(begun.has_value()) << filename;
        EXPECT_EQ(begun.error(), text) << filename;
    }
    EXPECT_FALSE(fs::exists(download_dir_));
    EXPECT_FALSE(slot_.snapshot().path.has_value());
}

TEST_F(Updater, SecondBeginTruncatesAndResets) {
    const auto first = download("a.deb", "first download", 14);
    EXPECT_EQ(slot_.snapshot().received, 14u);

    // The same name again: the file is emptied and counting starts over.
    ASSERT_TRUE(qovra_update_begin(slot_, "a.deb", std::nullopt).has_value());
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(slot_.snapshot().received, 0u);
    // The earlier total of 14 must not linger. A total left out is stored as 0, which progress
    // reports as unknown.
    EXPECT_EQ(slot_.snapshot().total, 0u);

    // Another name: chunks go to the new file, the old one stays as it was.
    ASSERT_TRUE(chunk("QUJD").has_value());
    ASSERT_TRUE(qovra_update_begin(slot_, "b.deb", 2).has_value());
    const auto received = chunk("WFk=");
    ASSERT_TRUE(received.has_value()) << received.error();
    EXPECT_EQ(*received, 2u);
    // "QUJD" decoded to "ABC" and went to a.deb before the switch; "WFk=", two bytes, went to
    // b.deb alone.
    EXPECT_EQ(read_file(first), "ABC");
    EXPECT_EQ(read_file(download_dir_ / "b.deb"), "XY");
}

// ---- chunk

TEST_F(Updater, ChunksAppendAndReportProgress) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", 3).has_value());
    // The pieces decode to "A", "B" and "C", the middle one with a line feed that is skipped. Each
    // piece is decoded on its own, so the padding that ends the first does not affect the next.
    // The numbers are running counts, not piece sizes.
    for (const auto& [data, received] :
         {std::pair{"QQ=="s, 1u}, std::pair{"Q\ng"s, 2u}, std::pair{"Qw"s, 3u}}) {
        const auto result = chunk(data);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, received);
    }
    EXPECT_EQ(read_file(download_dir_ / "x.deb"), "ABC");
    ASSERT_EQ(sent_.size(), 3u);
    for (const auto& event : sent_) {
        EXPECT_EQ(event.name, "qovra://update-progress");
    }
    EXPECT_EQ(sent_[0].json, R"({"received":1,"total":3,"percent":33})");
    EXPECT_EQ(sent_[1].json, R"({"received":2,"total":3,"percent":67})");
    EXPECT_EQ(sent_[2].json, R"({"received":3,"total":3,"percent":100})");
}

TEST_F(Updater, UnknownTotalAndEmptyChunks) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    ASSERT_EQ(chunk("QUJD"), 3u);
    // Nothing to append still reports progress and answers the unchanged count.
    ASSERT_EQ(chunk(""), 3u);
    ASSERT_EQ(chunk(" \n"), 3u);
    ASSERT_EQ(sent_.size(), 3u);
    for (const auto& event : sent_) {
        EXPECT_EQ(event.json, R"({"received":3,"total":0,"percent":-1})");
    }
}

TEST_F(Updater, ReceivedBeyondTotalIsCappedAt100) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", 200).has_value());
    ASSERT_EQ(chunk("QQ=="), 1u);
    // One byte and 299 more make 300 of an announced 200. Only the percentage is capped: the count
    // goes on to 300 and the chunk is still accepted.
    ASSERT_EQ(chunk(testing::encode_base64(std::string(299, 'z'))), 300u);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].json, R"({"received":1,"total":200,"percent":1})");
    EXPECT_EQ(sent_[1].json, R"({"received":300,"total":200,"percent":100})");
}

TEST_F(Updater, BadBase64ChangesNothing) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    ASSERT_EQ(chunk("QQ=="), 1u);
    // The chunk starts with "QQ", which alone would decode to "A". It is refused as a whole, so no
    // part of it reaches the file, the count or the events.
    const auto result = chunk("QQ-=");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "bad base64");
    EXPECT_EQ(slot_.snapshot().received, 1u);
    EXPECT_EQ(read_file(download_dir_ / "x.deb"), "A");
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(Updater, ChunkAndInstallNeedADownload) {
    const auto chunked = chunk("QQ==");
    ASSERT_FALSE(chunked.has_value());
    EXPECT_EQ(chunked.error(), "no download in progress");
    // The alphabet is checked first, even without a download.
    EXPECT_EQ(error_of(chunk("!")), "bad base64");
    // The recording hooks are passed even where a refusal is expected: should an install go
    // through, the exit would be noted rather than end the test run.
    auto record = std::make_shared<QuitRecord>();
    const auto installed = qovra_update_install(slot_, recording_quit(record));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "no download in progress");
    EXPECT_TRUE(sent_.empty());
}

TEST_F(Updater, ChunkDoesNotRecreateARemovedFile) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    ASSERT_EQ(chunk("QQ=="), 1u);
    fs::remove(download_dir_ / "x.deb");
    // A chunk opens the file without creating it, so a removed download stays an error instead of
    // restarting as a file that lacks its first bytes. The text is the system's own message, and
    // the count stays at 1.
    const auto result = chunk("QQ==");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(download_dir_ / "x.deb"));
    EXPECT_EQ(slot_.snapshot().received, 1u);
}

TEST_F(Updater, ASendFailureDoesNotFailTheChunk) {
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    const EventSender failing = [](std::string_view,
                                   std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("event name refused"s);
    };
    // The bytes are already appended when the event goes out, so a failed notice must not make the
    // page think the chunk was lost. An empty sender is accepted as well, and the count goes on to
    // 2.
    EXPECT_EQ(qovra_update_chunk(slot_, "QQ==", failing), 1u);
    EXPECT_EQ(qovra_update_chunk(slot_, "QQ==", EventSender{}), 2u);
}

// ---- install: what it refuses

TEST_F(Updater, InstallRefusesIncompleteOrMismatchedDownloads) {
    auto record = std::make_shared<QuitRecord>();
    const auto install = [&] {
        return qovra_update_install(slot_, recording_quit(record));
    };

    // Nothing received yet.
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    EXPECT_EQ(error_of(install()), "incomplete download");

    // The file holds more than was received, as after a chunk that failed half-way.
    ASSERT_EQ(chunk("QUJD"), 3u);
    {
        // Leaves four bytes in the file against a received count of three.
        std::ofstream extra(download_dir_ / "x.deb", std::ios::app);
        extra << "D";
    }
    EXPECT_EQ(error_of(install()), "incomplete download");

    // The file is gone.
    fs::remove(download_dir_ / "x.deb");
    EXPECT_EQ(error_of(install()), "incomplete download");

    // Whole, but not what the page announced.
    download("y.deb", "ABC", 10);
    // File size and received count agree at 3, so the download counts as complete, and only the
    // announced 10 differs. With no announced total this comparison does not apply, as the
    // installs below show.
    EXPECT_EQ(error_of(install()), "size mismatch");

    // A refused install must leave the program running, so none of these attempts may ask for an
    // exit.
    EXPECT_TRUE(record->events.empty());
}

TEST_F(Updater, InstallReportsAnInstallerThatCannotStart) {
    // A downloaded Windows-style file is not made executable, so it cannot start here.
    download("Setup.exe", "MZ not really");
    auto record = std::make_shared<QuitRecord>();
    const auto result = qovra_update_install(slot_, recording_quit(record));
    ASSERT_FALSE(result.has_value());
    // The failure to execute the file comes back from the install call itself, so the page can
    // show it.
    EXPECT_EQ(result.error(), "Failed to start installer: Permission denied");
    // The sleep hook returns at once, so a quit thread started by mistake would leave its event
    // within this pause.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(record->events.empty());
}

// ---- install: starting each kind, then quitting

TEST_F(Updater, AppImageIsMadeExecutableAndStartedWithoutArguments) {
    const auto ran = root_.path() / "appimage-ran";
    // The downloaded content is itself the recording script, so running the file shows what
    // arguments it was given.
    const auto file = download("x.AppImage", testing::recording_script(ran));
    EXPECT_EQ(mode_of(file) & 0111, 0u);
    auto record = std::make_shared<QuitRecord>();
    const auto result = qovra_update_install(slot_, recording_quit(record));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, file.string());
    EXPECT_EQ(mode_of(file), 0755u);
    // The record holds only the argument count, 0, because no argument lines follow it.
    EXPECT_EQ(wait_for_file(ran), "0\n");
    ASSERT_TRUE(record->wait_for_events(1));
    // wait_for_events returns at the first event; the pause gives an unwanted shut-down or exit
    // the time to show up.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->events, std::vector<std::string>{"exit-request"});
    EXPECT_EQ(record->exit_codes, std::vector<int>{0});
}

TEST_F(Updater, WindowsStyleInstallerGetsTheSilentUpdateSwitches) {
    const auto ran = root_.path() / "setup-ran";
    const auto file = download("Setup.MSI", testing::recording_script(ran));
    // Made runnable by hand: the updater only does that for AppImages.
    ::chmod(file.c_str(), 0755);
    auto record = std::make_shared<QuitRecord>();
    const auto result = qovra_update_install(slot_, recording_quit(record));
    ASSERT_TRUE(result.has_value()) << result.error();
    // The first line is the argument count, then come the switches in the order they were passed.
    // The upper-case ending of "Setup.MSI" does not change the kind.
    EXPECT_EQ(wait_for_file(ran), "3\n/S\n/UPDATE\n/R\n");
}

TEST_F(Updater, OtherKindsGoToTheDesktopOpenerAgainOnEachInstall) {
    const auto opened = install_recording_opener();
    const auto file = download("qovra_1.0_amd64.deb", "!<arch>\n");
    auto record = std::make_shared<QuitRecord>();
    const auto first = qovra_update_install(slot_, recording_quit(record));
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, file.string());
    // The opener gets one argument, the full path of the download.
    EXPECT_EQ(wait_for_file(opened), "1\n" + file.string() + "\n");
    // The slot keeps its values, so the same download can be installed again.
    fs::remove(opened);
    ASSERT_TRUE(qovra_update_install(slot_, recording_quit(record)).has_value());
    EXPECT_EQ(wait_for_file(opened), "1\n" + file.string() + "\n");
    // "!<arch>\n" is eight bytes, and installing does not reset the count.
    EXPECT_EQ(slot_.snapshot().received, 8u);
    // Two successful installs lead to two exit requests, one from each.
    EXPECT_TRUE(record->wait_for_events(2));
}

TEST_F(Updater, QuitsAboutNineTenthsOfASecondAfterTheLaunch) {
    install_recording_opener();
    download("x.deb", "package");
    auto record = std::make_shared<QuitRecord>();
    // Taken before the install call, so the time the launch needs can only lengthen the measured
    // gap. The bound of 850 ms leaves 50 ms of slack below the delay of 900 ms; there is no upper
    // bound except the 30 s wait, since a busy machine may be late.
    const auto launched = std::chrono::steady_clock::now();
    const auto result = qovra_update_install(slot_, recording_quit(record, true, true));
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(record->wait_for_events(1, 30s));
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(record->mutex);
    ASSERT_EQ(record->exit_codes, std::vector<int>{0});
    EXPECT_GE(record->times[0] - launched, 850ms);
}

TEST(QuitAfterLaunch, EndsTheProcessItselfWhenTheLoopIsGone) {
    auto record = std::make_shared<QuitRecord>();
    std::chrono::nanoseconds slept{0};
    QuitAfterLaunch quit = recording_quit(record, false);
    // Capturing `slept` by reference works because quit_after_installer_launch runs here on the
    // test's own thread. That is also why the record is read below without its lock.
    quit.sleep = [&](std::chrono::nanoseconds delay) {
        slept = delay;
    };
    quit_after_installer_launch(quit);
    EXPECT_EQ(slept, std::chrono::nanoseconds(900'000'000));
    // The loop is asked first; only its refusal leads to the shut-down and then the exit, in that
    // order. The outer parentheses keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(record->events, (std::vector<std::string>{"exit-request", "shut-down", "exit"}));
    EXPECT_EQ(record->exit_codes, (std::vector<int>{0, 0}));
}

TEST(QuitAfterLaunch, LeavesTheExitToARunningLoop) {
    auto record = std::make_shared<QuitRecord>();
    quit_after_installer_launch(recording_quit(record, true));
    // Once the loop has taken the request, a shut-down or exit from here would cut across the
    // loop's own ending.
    EXPECT_EQ(record->events, std::vector<std::string>{"exit-request"});
}

// ---- the download directory belongs to this user alone

TEST_F(Updater, PlantedLinkAsTheDirectoryIsRefused) {
    // An empty directory the link points to; a file appearing in it would show that the link was
    // followed.
    const auto elsewhere = root_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, download_dir_);
    const auto result = qovra_update_begin(slot_, "x.deb", std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "untrusted download directory");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(slot_.snapshot().path.has_value());
}

TEST_F(Updater, LinkPlantedAfterBeginIsRefusedByChunkAndInstall) {
    const auto file = download("x.deb", "ABC");
    const auto elsewhere = root_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // The real directory moves away and a link takes its name, leading to a file of the same name
    // and the same three bytes. The size checks would pass, so the refusal has to come from
    // looking at the directory again on each call.
    fs::rename(download_dir_, root_.path() / "moved");
    fs::create_directory_symlink(elsewhere, download_dir_);
    write_file(elsewhere / "x.deb", "ABC");
    EXPECT_EQ(error_of(chunk("QQ==")), "untrusted download directory");
    auto record = std::make_shared<QuitRecord>();
    EXPECT_EQ(error_of(qovra_update_install(slot_, recording_quit(record))),
              "untrusted download directory");
    // Still "ABC": the refused chunk did not append its "A" through the link.
    EXPECT_EQ(read_file(elsewhere / "x.deb"), "ABC");
}

TEST_F(Updater, ADirectoryThatIsAFileIsRefused) {
    write_file(download_dir_, "not a directory");
    const auto result = qovra_update_begin(slot_, "x.deb", std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "untrusted download directory");
}

TEST_F(Updater, PlantedLinkAsTheFileIsNeitherFollowedNorStarted) {
    const auto target = root_.path() / "victim";
    write_file(target, "keep me", 0600);
    // The directory is made proper, owned by this user and with mode 0700, so that the refusal
    // below can only come from the link inside it.
    fs::create_directory(download_dir_, tmp_);
    ::chmod(download_dir_.c_str(), 0700);
    fs::create_symlink(target, download_dir_ / "x.AppImage");
    const auto begun = qovra_update_begin(slot_, "x.AppImage", std::nullopt);
    ASSERT_FALSE(begun.has_value());
    // The system's message for ELOOP, which open gives when told not to follow a link and the last
    // part of the path is one.
    EXPECT_EQ(begun.error(), "Too many levels of symbolic links");
    EXPECT_EQ(read_file(target), "keep me");

    // Planted between the download and the install: nothing is run or made executable.
    fs::remove(download_dir_ / "x.AppImage");
    download("x.AppImage", "#!/bin/sh\n");
    fs::remove(download_dir_ / "x.AppImage");
    // The target gets the same ten bytes as the download, so its size would match the received
    // count. The install is refused because the path is now a link and no longer the file that was
    // written.
    write_file(target, "#!/bin/sh\n", 0600);
    fs::create_symlink(target, download_dir_ / "x.AppImage");
    auto record = std::make_shared<QuitRecord>();
    EXPECT_EQ(error_of(qovra_update_install(slot_, recording_quit(record))), "incomplete download");
    // An AppImage gets mode 0755 before it starts; the unchanged 0600 shows that this did not pass
    // through the link to the target.
    EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(Updater, ExistingOwnDirectoryIsMadePrivate) {
    fs::create_directory(download_dir_);
    ::chmod(download_dir_.c_str(), 0777);
    // A directory that already belongs to this user is tightened to 0700 and used; loose
    // permissions alone are no ground for refusal.
    ASSERT_TRUE(qovra_update_begin(slot_, "x.deb", std::nullopt).has_value());
    EXPECT_EQ(mode_of(download_dir_), 0700u);
}

TEST_F(Updater, DirectoryOfAnotherUserIsRefused) {
    // Only a privileged process may give a directory to another user, so the test is skipped for
    // ordinary accounts.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the directory to another user";
    }
    fs::create_directory(download_dir_);
    ::chmod(download_dir_.c_str(), 0777);
    ASSERT_EQ(::chown(download_dir_.c_str(), 65534, 65534), 0);
    const auto result = qovra_update_begin(slot_, "x.deb", std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "untrusted download directory");
    EXPECT_TRUE(fs::is_empty(download_dir_));
    // Root could have changed the mode, so the unchanged 0777 shows that the owner is checked
    // before the directory is made private.
    EXPECT_EQ(mode_of(download_dir_), 0777u);
}

} // namespace
} // namespace qovra::shell
