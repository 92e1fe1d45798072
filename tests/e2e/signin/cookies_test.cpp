// The page's cookies across runs of the real program: kept on disk, readable by the user alone,
// and gone from the disk once a sign-out made elsewhere has cleared the window's data.
#include "harness/harness.h"
#include "qovra/build_config.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace qovra::signin_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The same text serves as the script's cookie assignment, as the expected document.cookie and,
// with a newline, as the expected output of stored_cookies(). Its value part is written out again
// in the byte search of the sign-out test, so a change here has to be made there too.
const std::string kept_cookie = "kept=cookie-kept-e2e-7f3a";
const std::string run_cookie = "only-this-run=run-e2e-91c2";

// Reports the cookies it found; the setting page then sets one that lasts an hour and one for
// this run only.
std::string panel_page(bool setting) {
    // Only the first cookie has a max-age; a cookie without a lifetime belongs to the browser
    // session and ends with it.
    const std::string set = "document.cookie = '" + kept_cookie +
                            "; path=/; max-age=3600; secure';"
                            "document.cookie = '" +
                            run_cookie + "; path=/; secure';";
    // document.cookie is read before the assignments run, so even the setting page reports only
    // what an earlier load left behind. The fetch comes last, so a report also means that the
    // cookies have been set.
    return R"(<!doctype html><meta charset=utf-8><script>
(async function () {
  const found = document.cookie;
  )" + (setting ? set : std::string()) +
           R"(
  await fetch('/__report', { method: 'POST',
                             body: JSON.stringify({ found: found, href: location.href }) });
})();
</script>panel)";
}

fs::path data_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A null pointer must not reach the path constructor. With the variable unset, the result is
    // the relative path qovra-quran.
    return fs::path(data != nullptr ? data : "") / "qovra-quran";
}

fs::path cookie_file() {
    return data_directory() / "cookies.sqlite";
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A masked value is
// at most 07777, so the 0xffff of a failed stat matches no expected mode and the comparison fails.
unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    return ::stat(path.c_str(), &seen) == 0 ? (seen.st_mode & 07777) : 0xffff;
}

// "name=value" of every row of the cookie file, one a line, read with SQLite itself.
std::string stored_cookies() {
    // mode=ro makes a missing file an error instead of creating an empty database, and uri=True is
    // what makes SQLite read that option. An empty table prints nothing, which callers can tell
    // from the bracketed failure texts below.
    auto read =
        test::run_command({test::python_program(), "-c",
                           "import sqlite3, sys\n"
                           "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                           "rows = db.execute('select name, value from moz_cookies')\n"
                           "print(''.join(n + '=' + v + '\\n' for n, v in rows), end='')\n",
                           cookie_file().string()},
                          20s);
    // Failures come back as text, not as assertions: an equality check then shows the reason, and
    // wait_until can simply poll again while the file does not exist yet.
    if (!read)
        return "(not read: " + read.error() + ")";
    if (!read->status.success())
        return "(not read: " + read->err + ")";
    return read->out;
}

// The server lives for the whole test while program_ is replaced run by run, so reports add up
// across runs. program_ is empty between quit() and the next run_once().
class KeptCookies : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = test::HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        auto temp = test::TempDir::create("cookies-e2e");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        ::setenv("QOVRA_SIGNIN_DIR", (temp_->path() / "signin").c_str(), 1);
        serve_panel(true);
        // Each test starts from no cookies at all, whatever ran before it in this sandbox.
        std::error_code ignored;
        // Removing a missing file is no error for fs::remove, and the error_code overload does not
        // throw on others.
        fs::remove(cookie_file(), ignored);
    }
    void serve_panel(bool setting) {
        ASSERT_TRUE(server_->set_route("/app/quran", test::Reply::html(panel_page(setting))));
    }
    // Covers a test that an assertion ended while the program was still running; after quit()
    // there is nothing left to kill.
    void TearDown() override {
        if (program_)
            program_->kill();
    }

    // Starts the program and gives what its page found; `signin` is QOVRA_SHARED_SIGNIN.
    json run_once(const std::string& signin) {
        // Taken before the spawn, so that a fast page is not missed. In the first run it is 0 and
        // report(0) waits for one report; in the second it is 1 and report(1) waits for two, then
        // reads the second.
        const std::size_t earlier = server_->reports().size();
        auto child = test::ChildProcess::spawn(
            {QOVRA_PROGRAM},
            test::ChildProcess::Options().capture_output().set_env("QOVRA_SHARED_SIGNIN", signin));
        // A JSON string fails the caller's is_object() check, which then prints the text.
        if (!child)
            return json("spawn failed: " + child.error());
        program_.emplace(std::move(*child));
        return report(earlier);
    }

    json report(std::size_t index) {
        if (!server_->wait_for_reports(index + 1, 30s))
            return json("no report " + std::to_string(index) + "; program stderr:\n" +
                        program_->stderr_text());
        // With exceptions off, a malformed body gives a discarded value, which is no object
        // either.
        return json::parse(server_->reports()[index], nullptr, false);
    }

    std::string quit() {
        (void)program_->stop(5s);
        // Read after the stop, so that lines written while shutting down are included, and before
        // the reset, which drops the child that holds the text.
        std::string log = program_->stderr_text();
        program_.reset();
        return log;
    }

    std::optional<test::HttpsServer> server_;
    std::optional<test::TempDir> temp_;
    std::optional<test::ChildProcess> program_;
};

TEST_F(KeptCookies, OutliveARestartInAFileOnlyTheUserReads) {
    const json first = run_once("0");
    ASSERT_TRUE(first.is_object()) << first;
    EXPECT_EQ(first["found"], "") << "a cookie left over from another test";
    const std::string log = quit();
    EXPECT_EQ(log.find("cookies are not kept"), std::string::npos) << log;

    EXPECT_EQ(mode_of(data_directory()), 0700u);
    EXPECT_EQ(mode_of(cookie_file()), 0600u);
    // The comparison covers the whole table, so one extra row, such as run_cookie, fails it.
    EXPECT_EQ(stored_cookies(), kept_cookie + "\n") << "a cookie of one run only is not kept";

    // The page sets both cookies again in this run, but only after it has read what the first run
    // left on disk.
    const json again = run_once("0");
    ASSERT_TRUE(again.is_object()) << again;
    EXPECT_EQ(again["found"], kept_cookie);
    (void)quit();
    EXPECT_EQ(mode_of(cookie_file()), 0600u);
}

TEST_F(KeptCookies, SignOutElsewhereTakesThemOffTheDisk) {
    const json first = run_once("1");
    ASSERT_TRUE(first.is_object()) << first;
    // The page's report does not mean that the cookie is on disk yet. Without this wait, the empty
    // table expected at the end could come from a cookie that had not been written at all.
    ASSERT_TRUE(test::wait_until([] { return stored_cookies() == kept_cookie + "\n"; }, 10s))
        << stored_cookies();

    // Swapped before the sign-out, because the reload after the clearing would otherwise set the
    // cookies again.
    serve_panel(false);
    const auto signout = test::run_command({QOVRA_PROGRAM, "--qovra-signout"}, 30s);
    ASSERT_TRUE(signout) << signout.error();
    ASSERT_TRUE(signout->status.success()) << signout->err;
    // The watch clears the window's data, then shows the start address again.
    const json cleared = report(1);
    ASSERT_TRUE(cleared.is_object()) << cleared;
    EXPECT_EQ(cleared["found"], "");
    const std::string log = quit();
    EXPECT_NE(log.find("signed out elsewhere"), std::string::npos) << log;

    EXPECT_EQ(stored_cookies(), "");
    // SQLite can leave the bytes of a deleted row in the file, where a query does not show them,
    // so the raw content is searched as well as the rows.
    auto bytes = test::read_file(cookie_file());
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->find("cookie-kept-e2e-7f3a"), std::string::npos)
        << "the value is still in the file's free space";

    const json again = run_once("1");
    ASSERT_TRUE(again.is_object()) << again;
    EXPECT_EQ(again["found"], "");
}

} // namespace
} // namespace qovra::signin_e2e
