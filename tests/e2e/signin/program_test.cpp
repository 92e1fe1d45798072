// The shared sign-in seen from the real program in real windows: the panel page calling the
// sign-in commands, forget-here clearing the page's data, the start hand-off, and a sign-out made
// by a second process of the program reaching the first one. The keyring runs on a private bus;
// the platform is a local HTTPS server in the sandbox's network namespace.
#include "harness/harness.h"
#include "qovra/build_config.h"
#include "qovra/signin/directory.h"
#include "qovra/signin/lock.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/net/exchanges.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace qovra::signin_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

const std::string panel_address(build::panel_address);
const std::string stored_user = "user-e2e";
// Expected again in the logout body when a page forgets the stored record.
const std::string stored_token = "stored-refresh-token-e2e";

// Shared by every fixture page: call a command, post a report.
const std::string page_helpers = R"js(
async function call(command, args) {
  try {
    return { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args || {}) };
  } catch (error) {
    return { ok: false, error: error };
  }
}
async function report(body) {
  await fetch('/__report', { method: 'POST', body: JSON.stringify(body) });
}
function stateOfPage(phase) {
  return { phase: phase, href: location.href, cookie: document.cookie,
           stored: localStorage.getItem('k'), panel: window.__QV_PANEL_URL };
}
async function waitForGo() {
  while ((await fetch('/e2e/go', { cache: 'no-store' })).status !== 200)
    await new Promise(function (done) { setTimeout(done, 100); });
}
)js";

// The body runs inside an async function, so it may use await and the helpers directly. It is
// inserted as it is and must not contain a closing script tag.
std::string page(const std::string& body) {
    return "<!doctype html><meta charset=utf-8><title>panel</title><script>" + page_helpers +
           "window.addEventListener('DOMContentLoaded', async function () {" + body +
           "});</script><body>panel</body>";
}

// Marks the page's own data so that a clearing shows.
const std::string mark_page_data = "document.cookie = 'c=1; path=/; max-age=3600; secure';"
                                   "localStorage.setItem('k', 'v');";

// Reports what the page sees and does nothing else.
std::string report_page(const std::string& phase) {
    // The phase goes unescaped into a single-quoted script string, so it must not contain a quote.
    // As this page marks nothing, any cookie or stored value it reports comes from an earlier
    // page.
    return page("await report(stateOfPage('" + phase + "'));");
}

// Both values are inserted without escaping. For example, user-1 and minted-refresh-0001 give
// {"user":{"id":"user-1"},"token":"session-access","refreshToken":"minted-refresh-0001"}.
std::string session_json(const std::string& user, const std::string& refresh) {
    return R"({"user":{"id":")" + user + R"("},"token":"session-access","refreshToken":")" +
           refresh + "\"}";
}

// The test process and the program meet in the same sign-in directory, vault and server. The tests
// can therefore prepare a record or a marker before the start and look at what the program left
// there.
class SigninProgramTest : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = test::HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        auto temp = test::TempDir::create("signin-e2e");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        // Only the path is set and the directory is not created: the switched-off test expects it
        // to be still absent at the end.
        dir_ = temp_->path() / "signin";
        ::setenv("QOVRA_SIGNIN_DIR", dir_.c_str(), 1);
        ASSERT_TRUE(signin::vault_delete(signin::vault_target()));
        // These defaults let a mint, a share and a sign-out succeed. No reply is set for
        // /api/auth/refresh; the tests about the hand-off set their own.
        ASSERT_TRUE(server_->set_route("/api/sso/ticket",
                                       Reply::json(R"({"ticket":"ticket-0123456789abcdef"})")));
        ASSERT_TRUE(server_->set_route("/api/sso/client-session",
                                       Reply::json(session_json("user-1", "minted-refresh-0001"))));
        ASSERT_TRUE(server_->set_route("/api/auth/logout", Reply::json("{}")));
    }
    void TearDown() override {
        // The program goes first, so that it cannot store a record after the vault has been
        // emptied.
        if (program_)
            program_->kill();
        // GoogleTest calls TearDown even when SetUp has skipped or failed. Without this check, a
        // run outside the sandbox would delete the record of the user's own keyring.
        if (test::in_sandbox())
            (void)signin::vault_delete(signin::vault_target());
    }

    // Affects the next load only; a page that is already open keeps running its old script.
    void set_panel_page(const std::string& html) {
        ASSERT_TRUE(server_->set_route("/app/quran", Reply::html(html)));
    }

    // Output capture is added whatever the caller passes, because log_count() and the failure
    // texts read the program's stderr.
    void start_program(test::ChildProcess::Options options = {}) {
        auto child =
            test::ChildProcess::spawn({QOVRA_PROGRAM}, std::move(options.capture_output()));
        ASSERT_TRUE(child) << child.error();
        program_.emplace(std::move(*child));
    }

    // The report number `index` (from 0), parsed.
    json report(std::size_t index, std::chrono::milliseconds timeout = 30s) {
        // The index counts from 0 and the wait takes a number of reports, so report(1) waits for
        // two. The failure text is a JSON string, which the callers' is_object() checks reject and
        // print.
        if (!server_->wait_for_reports(index + 1, timeout))
            return json("no report " + std::to_string(index) + "; program stderr:\n" +
                        (program_ ? program_->stderr_text() : std::string()));
        return json::parse(server_->reports()[index], nullptr, false);
    }

    // Counts every place where the text occurs, so a fragment such as "signed out elsewhere"
    // matches inside a longer line. Callers that end the text with a newline also pin the end of
    // the message. A program must have been started.
    std::size_t log_count(const std::string& line) const {
        const std::string log = program_->stderr_text();
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    // Used in failure messages only; the bodies of reports are cut to 60 characters to keep the
    // list readable.
    std::string requests_seen() const {
        std::string seen;
        for (const auto& request : server_->requests())
            seen += std::to_string(request.time) + " " + request.method + " " + request.path +
                    (request.report ? " " + request.body.substr(0, 60) : "") + "\n";
        return seen;
    }

    void store_record() {
        const auto record = signin::SharedRecord::create(stored_user, stored_token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), record->to_json()));
    }
    // Gives nullopt both when the vault returns nothing and when from_json gives no record for the
    // text.
    std::optional<signin::SharedRecord> vault_record() const {
        const auto read = signin::vault_read(signin::vault_target());
        if (!read)
            return std::nullopt;
        return signin::SharedRecord::from_json(*read);
    }

    // Members are destroyed in reverse order, so the child goes before the directory and the
    // server it uses.
    std::optional<test::HttpsServer> server_;
    std::optional<test::TempDir> temp_;
    std::optional<test::ChildProcess> program_;
    fs::path dir_;
};

// Builds the same shape as the page's call() helper, so results can be compared whole:
// ok({{"signed_in", false}}) equals {"ok":true,"value":{"signed_in":false}}.
json ok(json value) {
    return json{{"ok", true}, {"value", std::move(value)}};
}
// Fits errors that are plain strings; an error of another shape has to be checked by its parts.
json failed(const std::string& text) {
    return json{{"ok", false}, {"error", text}};
}

TEST_F(SigninProgramTest, PanelPageMintsAndSharesThenForgetHereClearsItsData) {
    // The data is marked first, so that the later clearing has something to remove. The page then
    // waits for the go route, which gives the test time to check the first report and swap the
    // page. The last call is not awaited because the clearing replaces the page that made it.
    set_panel_page(page(mark_page_data + R"js(
      const r = {};
      r.state_before = await call('qovra_signin_state');
      r.mint = await call('qovra_signin_mint', { access: ' page-access ' });
      r.state_after = await call('qovra_signin_state');
      r.share = await call('qovra_signin_share', { ticket: 'ticket-from-page' });
      r.blank = await call('qovra_signin_mint', { access: '   ' });
      r.no_ticket = await call('qovra_signin_share', {});
      await report({ phase: 'commands', results: r, page: stateOfPage('commands') });
      await waitForGo();
      call('qovra_signin_forget_here');
    )js"));
    start_program();
    const json first = report(0);
    ASSERT_TRUE(first.is_object()) << first;
    const json& r = first["results"];
    EXPECT_EQ(r["state_before"], ok({{"signed_in", false}}));
    EXPECT_EQ(r["mint"], ok(true));
    EXPECT_EQ(r["state_after"], ok({{"signed_in", true}}));
    EXPECT_EQ(r["share"], ok(true));
    // Refused without a request: the blank token would otherwise show up as a second ticket
    // request below.
    EXPECT_EQ(r["blank"], failed("bad-token"));
    EXPECT_EQ(r["no_ticket"]["ok"], false);
    // Only the mention of the missing argument is checked; dump() turns the error into text
    // whatever its JSON type.
    EXPECT_NE(r["no_ticket"]["error"].dump().find("ticket"), std::string::npos) << r["no_ticket"];
    EXPECT_EQ(first["page"]["cookie"], "c=1");
    EXPECT_EQ(first["page"]["stored"], "v");

    const auto tickets = server_->requests_to("/api/sso/ticket");
    // Only the mint asks for a ticket, while both the mint and the share redeem one. That gives
    // one ticket request and two redemptions, in the order of the calls.
    ASSERT_EQ(tickets.size(), 1u) << requests_seen() << program_->stderr_text();
    // The spaces around the token are sent on unchanged, hence the double space after Bearer.
    EXPECT_EQ(tickets[0].header("Authorization"), "Bearer  page-access ");
    EXPECT_EQ(tickets[0].body, R"({"panel":"yorv-desktop"})");
    const auto redeemed = server_->requests_to("/api/sso/client-session");
    ASSERT_EQ(redeemed.size(), 2u);
    EXPECT_EQ(redeemed[0].body, R"({"ticket":"ticket-0123456789abcdef"})");
    EXPECT_EQ(redeemed[1].body, R"({"ticket":"ticket-from-page"})");
    // Adopting a second session must not sign out the first; this also makes the single logout
    // counted later the work of forget-here.
    EXPECT_TRUE(server_->requests_to("/api/auth/logout").empty());
    ASSERT_TRUE(vault_record()) << "the adoption stored a record";

    // forget-here: the record goes, the page's data goes and the panel address loads again.
    set_panel_page(report_page("after"));
    // The page must be swapped before the go. In the other order, the reload could get the marking
    // page again and set the data that is expected to be gone.
    ASSERT_TRUE(server_->set_route("/e2e/go", Reply::text("go")));
    const json after = report(1);
    ASSERT_TRUE(after.is_object()) << after;
    EXPECT_EQ(after["href"], panel_address);
    EXPECT_EQ(after["cookie"], "");
    EXPECT_EQ(after["stored"], nullptr);
    EXPECT_FALSE(vault_record());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0);
    const auto logouts = server_->requests_to("/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The refresh token is the one the redemption returned, which shows that the record held the
    // adopted session.
    EXPECT_EQ(logouts[0].body, R"({"everywhere":true,"refreshToken":"minted-refresh-0001"})");
    EXPECT_EQ(log_count("[qovra-signin] forget: record removed\n"), 1u);
    EXPECT_EQ(log_count("[qovra-signin] forget: this app clears its cookies now\n"), 1u);

    // The watch has seen this program's own sign-out and leaves it alone.
    std::this_thread::sleep_for(3500ms);
    // The pause of 3.5 s spans at least two checks of the watch at 1.5 s each, so a missed marker
    // of the program's own would have shown by now.
    EXPECT_EQ(log_count("signed out elsewhere"), 0u) << program_->stderr_text();
    EXPECT_EQ(server_->reports().size(), 2u) << "no further reload";
    EXPECT_TRUE(program_->running());
}

TEST_F(SigninProgramTest, ForgetFromThePageSignsOutEverywhereAndTheWatchThenClearsThePage) {
    // Stored before the start, so the program already has a session to forget. The logout body
    // checked below still carries stored_token, so the start must not have replaced it.
    store_record();
    set_panel_page(page(mark_page_data + R"js(
      await report(stateOfPage('ready'));
      await waitForGo();
      const r = { forget: await call('qovra_signin_forget') };
      r.again = await call('qovra_signin_forget');
      await report({ phase: 'forget', results: r });
    )js"));
    start_program();
    ASSERT_TRUE(report(0).is_object());
    set_panel_page(report_page("after"));
    ASSERT_TRUE(server_->set_route("/e2e/go", Reply::text("go")));
    // The three are ready, forget and after.
    ASSERT_TRUE(server_->wait_for_reports(3, 15s)) << requests_seen();
    // The watch works independently of the page's script, so the last two reports may arrive in
    // either order and are looked up by phase.
    std::map<std::string, json> by_phase;
    for (const auto& text : server_->reports()) {
        const json parsed = json::parse(text, nullptr, false);
        by_phase[parsed.value("phase", "")] = parsed;
    }
    EXPECT_EQ(by_phase["forget"]["results"]["forget"], ok(true));
    // The first call removed the record, so the second finds none. It also sends no logout, which
    // is why just one is counted.
    EXPECT_EQ(by_phase["forget"]["results"]["again"], ok(false));
    EXPECT_FALSE(vault_record());
    const auto logouts = server_->requests_to("/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].body, R"({"everywhere":true,"refreshToken":")" + stored_token + "\"}");
    EXPECT_EQ(log_count("[qovra-signin] forget: record removed\n"), 1u);
    EXPECT_EQ(log_count("[qovra-signin] forget: no record\n"), 1u);
    // Unlike forget-here, the plain forget leaves the page to the watch, which clears it.
    EXPECT_EQ(by_phase["after"]["cookie"], "");
    EXPECT_EQ(by_phase["after"]["stored"], nullptr);
    EXPECT_EQ(by_phase["after"]["href"], panel_address);
    EXPECT_EQ(log_count("signed out elsewhere"), 1u);
}

TEST_F(SigninProgramTest, SwitchOffAnswersFalseYetForgetHereStillClears) {
    store_record();
    set_panel_page(page(mark_page_data + R"js(
      const r = {};
      r.state = await call('qovra_signin_state');
      r.mint = await call('qovra_signin_mint', { access: 'page-access' });
      r.share = await call('qovra_signin_share', { ticket: 'ticket-from-page' });
      r.forget = await call('qovra_signin_forget');
      await report({ phase: 'commands', results: r });
      await waitForGo();
      call('qovra_signin_forget_here');
    )js"));
    // The spaces are deliberate: the value must count as off with blanks around it.
    start_program(test::ChildProcess::Options().set_env("QOVRA_SHARED_SIGNIN", " 0 "));
    const json first = report(0);
    ASSERT_TRUE(first.is_object()) << first;
    const json& r = first["results"];
    // A record is in the vault, yet the answer is false: with the switch off, the stored state
    // does not show through.
    EXPECT_EQ(r["state"], ok({{"signed_in", false}}));
    EXPECT_EQ(r["mint"], ok(false));
    EXPECT_EQ(r["share"], ok(false));
    EXPECT_EQ(r["forget"], ok(false));

    set_panel_page(report_page("after"));
    ASSERT_TRUE(server_->set_route("/e2e/go", Reply::text("go")));
    const json after = report(1);
    ASSERT_TRUE(after.is_object()) << after;
    EXPECT_EQ(after["href"], panel_address);
    EXPECT_EQ(after["cookie"], "");
    EXPECT_EQ(after["stored"], nullptr);

    // Both the page's forget and its forget-here have run by now, and neither may touch the
    // record. Forget-here has cleared only the window's own data.
    EXPECT_TRUE(vault_record()) << "nothing signed out";
    EXPECT_FALSE(fs::exists(dir_)) << "no lock, no marker";
    // No exchange with the platform at all, neither from the start nor from the commands.
    for (const auto& request : server_->requests())
        EXPECT_FALSE(request.path.starts_with("/api/")) << request.path;
    EXPECT_EQ(log_count("[qovra-signin] start: off\n"), 1u);
    EXPECT_EQ(log_count("[qovra-signin] forget: this app clears its cookies now\n"), 1u);
}

TEST_F(SigninProgramTest, SignOutByASecondProcessClearsTheFirstOnceWithinAboutASecondAndAHalf) {
    // A sign-out from before this start is settled by the start itself.
    fs::create_directories(dir_);
    // The marker holds the current time in milliseconds, written before the start. The program has
    // to take it as its starting point, not as a new sign-out.
    ASSERT_TRUE(test::write_file_atomically(dir_ / "signed-out-at",
                                            std::to_string(signin::now_millis()) + "\n"));
    set_panel_page(page(mark_page_data + "await report(stateOfPage('ready'));"));
    start_program();
    const json ready = report(0);
    ASSERT_TRUE(ready.is_object()) << ready;
    EXPECT_EQ(ready["cookie"], "c=1");
    // Longer than the 1.5 s between checks, so the watch has looked at the old marker at least
    // once.
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(log_count("signed out elsewhere"), 0u) << "the old marker is not acted on";

    // Must be in place before the sign-out, since the watch may reload the page before the command
    // has even returned.
    set_panel_page(report_page("after"));
    const auto signout = test::run_command({QOVRA_PROGRAM, "--qovra-signout"}, 30s);
    ASSERT_TRUE(signout) << signout.error();
    // The vault was empty, but the sign-out still writes a newer marker, and that is what reaches
    // the first process.
    EXPECT_EQ(signout->out, "shared sign-in: signed out (no record)\n");
    // Taken once the command has returned, so the time measured leaves out the second process's
    // own start. The limit of 3 s is one interval of 1.5 s plus as much again for clearing and
    // loading.
    const auto signed_out = std::chrono::steady_clock::now();
    const json after = report(1, 10s);
    const auto took = std::chrono::steady_clock::now() - signed_out;
    ASSERT_TRUE(after.is_object()) << after;
    EXPECT_LT(took, 3000ms) << "the watch checks every 1.5 s";
    EXPECT_EQ(after["href"], panel_address);
    EXPECT_EQ(after["cookie"], "");
    EXPECT_EQ(after["stored"], nullptr);
    EXPECT_EQ(log_count("[qovra-signin] signed out elsewhere: clearing this app's cookies and "
                        "showing the sign-in wall\n"),
              1u);

    // Time for at least two more checks, which must find the same marker already dealt with.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(log_count("signed out elsewhere"), 1u) << "acted on once";

    // A marker that goes back, or away, is no new sign-out.
    const std::int64_t acted_on = signin::read_signed_out_at(dir_);
    // One second earlier than the marker acted on. A check that looked for a different value, not
    // a greater one, would clear the page again here.
    ASSERT_TRUE(test::write_file_atomically(dir_ / "signed-out-at",
                                            std::to_string(acted_on - 1000) + "\n"));
    std::this_thread::sleep_for(2000ms);
    // The older marker has had 2 s to be seen, and its absence now gets the same, so each state
    // meets at least one check.
    fs::remove(dir_ / "signed-out-at");
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(log_count("signed out elsewhere"), 1u);
    EXPECT_EQ(server_->reports().size(), 2u);
    EXPECT_TRUE(program_->running());
}

TEST_F(SigninProgramTest, StoredSessionIsHandedToThePanelThroughTheTicketPage) {
    store_record();
    // The start trades the stored refresh token for this pair, asks for a ticket with the access
    // token, and opens the ticket page in the window. The new refresh token has to replace the old
    // one in the vault.
    ASSERT_TRUE(server_->set_route(
        "/api/auth/refresh",
        Reply::json(R"({"token":"fresh-access","refreshToken":"rotated-refresh-0002"})")));
    // A plain page stands here with no redirect to next, so the window stays on the hand-off and
    // what it loaded first can be checked.
    ASSERT_TRUE(server_->set_route("/api/sso/session", Reply::html(report_page("handoff"))));
    set_panel_page(report_page("panel"));
    start_program();
    const json landed = report(0);
    ASSERT_TRUE(landed.is_object()) << landed;
    EXPECT_EQ(landed["phase"], "handoff");
    EXPECT_EQ(landed["panel"], panel_address) << "the page keeps the start address";

    const auto handoffs = server_->requests_to("/api/sso/session");
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].method, "GET");
    // The value of next is encoded, so that its own question mark and ampersand stay inside that
    // one parameter.
    EXPECT_EQ(handoffs[0].path,
              "/api/sso/session?ticket=ticket-0123456789abcdef&next=" +
                  signin::encode_query_value("/app/quran?standalone=1&sv=1.0.0.12"));
    EXPECT_TRUE(server_->requests_to("/app/quran").empty()) << "the hand-off loads first";
    EXPECT_EQ(server_->requests_to("/api/sso/ticket")[0].header("Authorization"),
              "Bearer fresh-access");
    const auto record = vault_record();
    ASSERT_TRUE(record);
    // The stored token has been used up by the refresh; keeping it would leave the next start with
    // the old one.
    EXPECT_EQ(record->refresh_token(), "rotated-refresh-0002");
    EXPECT_EQ(log_count("[qovra-signin] start: shared session \u2192 ticket hand-off\n"), 1u);
    // The log may name the hand-off but must not contain the access token.
    EXPECT_EQ(program_->stderr_text().find("fresh-access"), std::string::npos);
}

// One row of the table: reason is the text the program logs in brackets, record says whether one
// is stored before the start, and record_after whether one must remain. An empty refresh means
// that the server would answer properly, so the failure has to come from elsewhere.
struct HandoffFailure {
    const char* reason;
    bool record;
    std::optional<Reply> refresh;
    bool hold_lock;
    bool no_secret_service;
    bool record_after;
};

TEST_F(SigninProgramTest, EachHandOffFailureOpensTheStartAddress) {
    // Only the 401 removes a stored record, since the server has refused the session itself. A
    // server error, an unusable reply, a held lock and a missing keyring leave it for a later
    // start.
    const HandoffFailure failures[] = {
        {"no-record", false, std::nullopt, false, false, false},
        {"refused", true, Reply::json("{}", 401), false, false, false},
        {"offline", true, Reply::json("{}", 500), false, false, true},
        {"no-vault", true, Reply::json(R"({"token":"a","refreshToken":"short"})"), false, false,
         true},
        {"busy", true, std::nullopt, true, false, true},
        {"no-vault", true, std::nullopt, false, true, true},
    };
    ASSERT_TRUE(server_->set_route("/api/sso/session", Reply::html(report_page("handoff"))));
    set_panel_page(report_page("panel"));
    for (const HandoffFailure& failure : failures) {
        // Two rows have the reason no-vault, so the trace adds what else sets a row apart.
        SCOPED_TRACE(std::string(failure.reason) + (failure.hold_lock ? " (lock held)" : "") +
                     (failure.no_secret_service ? " (no Secret Service)" : ""));
        // Several rows leave their record behind, so each one starts from an empty vault.
        ASSERT_TRUE(signin::vault_delete(signin::vault_target()));
        if (failure.record)
            store_record();
        // Set for every row, which also replaces the reply of the row before. In the busy row,
        // this valid reply makes sure that only the lock can stop the hand-off.
        ASSERT_TRUE(server_->set_route(
            "/api/auth/refresh",
            failure.refresh ? *failure.refresh
                            : Reply::json(R"({"token":"a","refreshToken":"rotated-0123456789"})")));
        // Starts the numbering again, so report(0) is the first report of this row's program.
        server_->clear_requests(); // the reports too
        // Held by this process, as another program of the family would hold it.
        std::optional<signin::DeviceLock> held;
        // The lock is moved into held so that it outlives this block. It is released at the end of
        // the row, after the program has been killed and before the next row starts.
        if (failure.hold_lock) {
            auto lock = signin::acquire_device_lock(dir_, 1s);
            ASSERT_TRUE(lock);
            held.emplace(std::move(*lock));
        }
        auto options = test::ChildProcess::Options();
        // Set for the child alone; this process still reaches the keyring, so it can check the
        // record afterwards.
        if (failure.no_secret_service)
            options.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qovra-bus");
        start_program(std::move(options));
        const json landed = report(0);
        ASSERT_TRUE(landed.is_object()) << landed;
        // The ticket page would report handoff, so this shows which of the two pages the window
        // opened.
        EXPECT_EQ(landed["phase"], "panel");
        EXPECT_EQ(landed["href"], panel_address);
        // The closing bracket and newline make the reason match in full.
        EXPECT_EQ(
            log_count(std::string("[qovra-signin] start: own sign-in (") + failure.reason + ")\n"),
            1u)
            << program_->stderr_text();
        EXPECT_TRUE(server_->requests_to("/api/sso/session").empty());
        EXPECT_EQ(vault_record().has_value(), failure.record_after);
        // Ended before the next row clears the requests, so that nothing from this program is
        // counted there.
        program_->kill();
        program_.reset();
    }
}

} // namespace
} // namespace qovra::signin_e2e
