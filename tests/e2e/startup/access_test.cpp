// The access table and the dispatcher seen from real pages in real windows: which labels and
// origins reach the shell's commands, what the own-page commands answer where, and the texts of
// refused calls and of bad arguments.
#include "harness/harness.h"
#include "main/commands/speech.h"
#include "main/updater/update_slot_state.h"
#include "program_host.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace qovra::startup_test {
namespace {

using framework::PageAddress;
using nlohmann::json;

// Every probe the pages run, by name; each result is {ok, value} or {ok: false, error}.
const char* const probe_script = R"js(
window.addEventListener('DOMContentLoaded', async function () {
  const probes = {
    ready: ['qovra_app_ready', {}],
    gate_open: ['qovra_gate_open', {}],
    gate_show: ['qovra_gate_show', {}],
    tts_available: ['tts_available', {}],
    app_version: ['plugin:app|version', {}],
    devtools: ['yorv_devtools', {}],
    tray: ['plugin:tray|new', {}],
    upper_case: ['TTS_STOP', {}],
    trailing_blank: ['tts_stop ', {}],
    prefix: ['qovra_gate', {}],
    made_up: ['qovra_made_up', {}],
    set_size: ['plugin:window|set_size', {}],
    close: ['plugin:window|close', {}],
    clear_data: ['plugin:webview|clear_all_browsing_data', {}],
    text_number: ['tts_speak', { text: 5 }],
    rate_string: ['tts_speak', { text: 'x', lang: 'fa-IR', rate: 'fast' }],
    text_missing: ['tts_speak', {}],
    url_missing: ['qovra_open_app_window', {}],
    url_bytes: ['qovra_open_app_window', new Uint8Array([1, 2])],
    mint_missing: ['qovra_signin_mint', {}],
    share_number: ['qovra_signin_share', { ticket: 7 }],
  };
  // The download slot is one per application: only one window drives it.
  if (window.__probe_label === 'main' && location.origin === window.__probe_platform) {
    probes.begin_missing = ['qovra_update_begin', {}];
    probes.begin = ['qovra_update_begin', { filename: 'setup.deb', total: 3 }];
    probes.chunk = ['qovra_update_chunk', { data: 'YWJj' }];
    probes.chunk_bad = ['qovra_update_chunk', { data: '***' }];
    probes.speak = ['tts_speak', { text: 'salaam', lang: 'fa-IR', rate: 1.5 }];
    probes.stop = ['tts_stop', {}];
  }
  const results = {};
  for (const [name, [command, args]] of Object.entries(probes)) {
    try {
      results[name] = { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args) };
    } catch (error) {
      results[name] = { ok: false, error: error };
    }
  }
  const chain = window.__probe_chain;
  const here = chain.findIndex(function (a) { return location.href.startsWith(a.split(/[?#]/)[0]); });
  await fetch(window.__probe_report, { method: 'POST', mode: 'cors',
    body: JSON.stringify({ label: window.__probe_label, index: here, href: location.href,
                           results: results }) });
  if (here >= 0 && here + 1 < chain.length)
    location.href = chain[here + 1];
});
)js";

// Copied into std::string so the address builders below can join them with `+`. Paths and a port
// are appended directly to `platform` and `sibling`, so both have to be bare origins without a
// trailing slash.
const std::string panel_host(build::panel_host);
const std::string domain(build::platform_domain);
const std::string platform(build::platform_origin);
const std::string sibling(build::sibling_origin);

// Every server and the program's own assets give out this same page. What differs between windows
// comes in through the `window.__probe_*` values that run() injects before the page's script
// starts.
std::string probe_page() {
    return std::string("<!doctype html><meta charset=utf-8><title>probe</title><script>") +
           probe_script + "</script><body>probe</body>";
}

// One window: its label and what it shows.
struct Probe {
    std::string label;
    std::string address; // "local" for the program's own origin
};

// run() files reports under this text and result() looks them up by it, so the address must be
// spelled exactly as in probes(), query and fragment included. The program's own page is filed as
// "local", not by its real address.
std::string key(const Probe& probe) {
    return probe.label + " " + probe.address;
}

const std::string local = "local";
// This is the form the windows navigate to and the page compares with its `location.href`; run()
// translates between it and `local` in both directions.
const std::string local_address = "qovra-app://localhost/probe.html";

// Plain http on the platform host, an explicit non-default port, the bare platform domain and
// a foreign host.
std::vector<std::string> refused_origins() {
    // An address added here also needs a matching test in
    // AdmittedOriginsAndLabelsReachTheDispatcher, which recognises refused origins by pattern and
    // would otherwise expect the new one to be admitted in `main`.
    return {"http://" + panel_host + "/e2e/probe.html", platform + ":8443/e2e/probe.html",
            "https://" + domain + "/e2e/probe.html", "https://evil.test/e2e/probe.html"};
}

// Admitted origins in each admitted label, refused origins in `main`, refused labels on the
// platform origin.
std::vector<Probe> probes() {
    std::vector<Probe> list;
    // The page finds its place in the chain by comparing `location.href` with each address cut at
    // the first `?` or `#`, and takes the first that fits. No address of a label may therefore be
    // the beginning of another one, once cut.
    const std::vector<std::string> admitted_origins = {
        platform + "/e2e/probe.html", sibling + "/e2e/probe.html",
        "https://sub." + domain + "/e2e/probe.html?q=1#f",
        "https://deep.sub." + domain + "/any/where.html", local};
    // Three labels by five origins give 15 probes. `qovra-battle-` stands here with nothing after
    // the hyphen, so the bare prefix is covered as well as the longer label added below.
    for (const std::string label : {"main", "qovra-battle-", "private-x"})
        for (const auto& origin : admitted_origins)
            list.push_back({label, origin});
    for (const auto& origin : refused_origins())
        list.push_back({"main", origin});
    // The origin is one that `main` is admitted from, so a refusal can only be due to the label.
    // The names differ from granted ones by a capital letter, a lacking final hyphen or another
    // ending.
    for (const std::string label : {"Main", "qovra-battle", "private", "qovra-game"})
        list.push_back({label, platform + "/e2e/probe.html"});
    list.push_back({"qovra-battle-x", platform + "/e2e/probe.html"});
    list.push_back({"private-", local});
    return list;
}

// The pages' results, by window; filled once for the whole suite.
struct Outcome {
    // Empty means that the run got through; any other text fails every test of the suite in SetUp.
    std::string error;
    bool timed_out = false;
    // Keyed by key(). Only JSON objects are stored, which result() relies on when it calls `value`
    // on them.
    std::map<std::string, json> by_window;
};

class AccessFromRealPages : public ::testing::Test {
protected:
    // One run of the program serves all the tests, since they only read what the pages reported.
    // Outside the sandbox nothing is started and `outcome_` stays null.
    static void SetUpTestSuite() {
        if (!test::in_sandbox())
            return;
        // Keeps the start-up exchanges and the watch out of a test about commands.
        ::setenv("QOVRA_SHARED_SIGNIN", "0", 1);
        // Has to exist before run(), which writes its errors and reports straight into it.
        outcome_ = new Outcome;
        run();
    }
    static void TearDownTestSuite() {
        delete outcome_;
        outcome_ = nullptr;
    }

    void SetUp() override {
        // Must stay ahead of the next line: without the sandbox `outcome_` is null and may not be
        // dereferenced.
        QOVRA_REQUIRE_SANDBOX();
        ASSERT_EQ(outcome_->error, "");
    }

    // A missing window or probe comes back as a JSON string that says what is missing. It can't
    // equal the objects built by resolved() and rejected(), so the comparison fails with a
    // readable message instead of an exception.
    static json result(const Probe& probe, const std::string& name) {
        auto found = outcome_->by_window.find(key(probe));
        if (found == outcome_->by_window.end())
            return json("no report from " + key(probe));
        return found->second.value("results", json::object())
            .value(name, json("no result " + name));
    }

    static void run();
    static inline Outcome* outcome_ = nullptr;
};

// Mirrors the object the page builds, and is compared as a whole. `resolved(nullptr)` asks for an
// explicit null: had the command given `undefined`, JSON.stringify would have dropped the `value`
// key and the two would differ.
json resolved(json value) {
    return json{{"ok", true}, {"value", std::move(value)}};
}
json rejected(std::string text) {
    return json{{"ok", false}, {"error", std::move(text)}};
}
// `key` is the complete command name as the page sent it, so `acl("plugin:app|version")` expects
// "Command plugin:app|version not allowed by ACL".
json acl(const std::string& key) {
    return rejected("Command " + key + " not allowed by ACL");
}

void AccessFromRealPages::run() {
    // Both servers, the directory and the child process below are locals of this function, so they
    // last until the program host has returned and the pages no longer need them.
    auto server = test::HttpsServer::start();
    auto other_port = test::HttpsServer::start(test::HttpsServer::Options().on_port(8443));
    if (!server || !other_port) {
        // Reports the main server's error if that one failed, otherwise the other's; the one that
        // did start has no error to read.
        outcome_->error = server ? other_port.error() : server.error();
        return;
    }
    other_port->set_route("/e2e/probe.html", test::Reply::html(probe_page()));
    server->set_route("/e2e/probe.html", test::Reply::html(probe_page()));
    // The `deep.sub` probe uses a path of its own, so it needs its own route to the same page.
    server->set_route("/any/where.html", test::Reply::html(probe_page()));

    // Plain http on the platform host, from a server of its own on port 80.
    auto docroot = test::TempDir::create("plain-http");
    if (!docroot) {
        outcome_->error = docroot.error();
        return;
    }
    std::filesystem::create_directories(docroot->path() / "e2e");
    test::write_file_atomically(docroot->path() / "e2e" / "probe.html", probe_page());
    // Python's http.server takes the directory as its root, so the file written to
    // `e2e/probe.html` answers the same path as on the HTTPS servers.
    auto plain =
        test::ChildProcess::spawn({test::python_program(), "-m", "http.server", "80", "--bind",
                                   "127.0.0.1", "--directory", docroot->path().string()});
    if (!plain) {
        outcome_->error = plain.error();
        return;
    }
    // Spawning returns before the server listens. Connecting again and again until it succeeds,
    // for ten seconds at most, keeps the http page from being opened too early.
    test::wait_until(
        [] {
            auto probe = test::run_command({"python3", "-c",
                                            "import socket; socket.create_connection(('127.0.0.1', "
                                            "80), 1)"},
                                           std::chrono::seconds(2));
            return probe && probe->status.success();
        },
        std::chrono::seconds(10));

    const auto list = probes();
    ProgramHostOptions options;
    options.server = &*server;
    // Each probe posts one report, also when all its calls are refused: 15 admitted, 4 refused
    // origins, 4 refused labels and 2 further labels make 25.
    options.reports = list.size();
    // The lambda keeps the page in a variable because both iterators must come from the same
    // string; two calls of probe_page() would give iterators of different objects.
    options.extra_assets["/probe.html"] =
        framework::Asset{[] {
                             auto page = probe_page();
                             return std::vector<std::uint8_t>(page.begin(), page.end());
                         }(),
                         "text/html"};
    // Labels are unique, so each label's window walks through its addresses in turn, the
    // program's own page first.
    std::map<std::string, std::vector<std::string>> chains;
    for (const auto& probe : list)
        chains[probe.label].push_back(probe.address == local ? local_address : probe.address);
    // probes() lists the own page after the web origins, but only the first address is opened
    // through PageAddress; the rest are reached by the page setting `location.href`. The order has
    // to be final before `setup` copies the chains, because reports name an address by its index.
    for (auto& [label, chain] : chains)
        std::stable_partition(chain.begin(), chain.end(),
                              [](const std::string& a) { return a == local_address; });
    // Takes its own copy of the chains, as the originals are still needed to resolve the reports
    // after the program has ended.
    options.setup = [chains](framework::Application& app) -> std::expected<void, std::string> {
        // This setup builds its windows without shell::setup_shell, so it has to supply the slot
        // that the update commands work on.
        app.manage(shell::ManagedUpdateSlot{});
        for (const auto& [label, chain] : chains) {
            // Dumping through json yields quoted and escaped JavaScript literals: label `main`
            // becomes `window.__probe_label="main";` and the chain becomes an array.
            const std::string script = "window.__probe_label=" + json(label).dump() +
                                       ";window.__probe_report=" + json(report_address()).dump() +
                                       ";window.__probe_chain=" + json(chain).dump() +
                                       ";window.__probe_platform=" + json(platform).dump() + ";";
            auto page = chain.front() == local_address ? PageAddress::app("probe.html")
                                                       : PageAddress::external(chain.front());
            auto window = app.build_window(probe_window(label, page, script));
            if (!window)
                return std::unexpected(label + ": " + window.error());
        }
        return {};
    };
    auto result = run_program_host(std::move(options));
    outcome_->error = result.error;
    outcome_->timed_out = result.timed_out;
    // The report carries only a label and an index, which are turned back into a probe's key here.
    // For `main`, index 0 is the own page and is filed under "main local".
    for (const auto& report : result.reports) {
        if (!report.is_object())
            continue;
        const auto label = report.value("label", "");
        const auto index = report.value("index", -1);
        auto chain = chains.find(label);
        // The page sends -1 when its address is not in the chain. The bounds are checked before
        // the index is converted to an unsigned type and used.
        if (chain == chains.end() || index < 0 || index >= int(chain->second.size()))
            continue;
        const std::string& address = chain->second[std::size_t(index)];
        outcome_->by_window[key({label, address == local_address ? local : address})] = report;
    }
}

// Each page opens the next one after its own report, so a page that doesn't report also leaves
// every later address of that label without one. The first missing key in chain order shows where
// it stopped.
TEST_F(AccessFromRealPages, EveryWindowReported) {
    EXPECT_FALSE(outcome_->timed_out);
    for (const auto& probe : probes())
        EXPECT_TRUE(outcome_->by_window.contains(key(probe))) << key(probe);
}

// The listed origins and the program's own pages reach the shell in the granted labels.
TEST_F(AccessFromRealPages, AdmittedOriginsAndLabelsReachTheDispatcher) {
    for (const auto& probe : probes()) {
        // Keeps the five granted labels. The others are the subject of the next test.
        if (probe.label != "main" && probe.label != "qovra-battle-" && probe.label != "private-x" &&
            probe.label != "qovra-battle-x" && probe.label != "private-")
            continue;
        const bool refused_origin = probe.address.starts_with("http://") ||
                                    probe.address.find(":8443") != std::string::npos ||
                                    probe.address.starts_with("https://" + domain) ||
                                    probe.address.starts_with("https://evil.test");
        if (refused_origin)
            continue;
        SCOPED_TRACE(key(probe));
        EXPECT_EQ(result(probe, "tts_available"), resolved(true));
        // Admitted to the framework's own command sets too, which answer with the identity.
        EXPECT_EQ(result(probe, "app_version"), resolved("1.0.0"));
        // No handler exists for these two, yet the answer is "not found" and not the ACL text.
        // That shows the call got past the access check and was turned down only when the handler
        // was looked up.
        EXPECT_EQ(result(probe, "devtools"), rejected("Command yorv_devtools not found"));
        EXPECT_EQ(result(probe, "tray"), rejected("plugin tray not found"));
    }
}

TEST_F(AccessFromRealPages, RefusedOriginsAndLabelsGetTheAclText) {
    std::vector<Probe> refused;
    for (const auto& origin : refused_origins())
        refused.push_back({"main", origin});
    for (const std::string label : {"Main", "qovra-battle", "private", "qovra-game"})
        refused.push_back({label, platform + "/e2e/probe.html"});
    // The access check comes before the lookup of a handler: `yorv_devtools`, which admitted
    // windows see as "not found", gets the same ACL text here as commands that do exist.
    for (const auto& probe : refused) {
        SCOPED_TRACE(key(probe));
        EXPECT_EQ(result(probe, "ready"), acl("qovra_app_ready"));
        EXPECT_EQ(result(probe, "tts_available"), acl("tts_available"));
        EXPECT_EQ(result(probe, "app_version"), acl("plugin:app|version"));
        EXPECT_EQ(result(probe, "devtools"), acl("yorv_devtools"));
    }
}

// Names that differ from a handled one, and commands no grant names, never reach a handler.
TEST_F(AccessFromRealPages, NearMissesAndUngrantedCommandsAreRefusedWithTheFullKey) {
    const Probe main_panel{"main", platform + "/e2e/probe.html"};
    // Pairs the probe's name in the page with the command it sends. The text must repeat the
    // command unchanged, so `TTS_STOP` keeps its capitals and `tts_stop ` its final blank; neither
    // is folded into the handled `tts_stop`.
    for (const auto& [name, command] : std::vector<std::pair<std::string, std::string>>{
             {"upper_case", "TTS_STOP"},
             {"trailing_blank", "tts_stop "},
             {"prefix", "qovra_gate"},
             {"made_up", "qovra_made_up"},
             {"set_size", "plugin:window|set_size"},
             {"close", "plugin:window|close"},
             {"clear_data", "plugin:webview|clear_all_browsing_data"}}) {
        EXPECT_EQ(result(main_panel, name), acl(command)) << name;
        EXPECT_EQ(result({"private-x", local}, name), acl(command)) << name;
    }
}

TEST_F(AccessFromRealPages, GateAndReadyResolveOnlyForTheOwnPage) {
    const Probe own{"main", platform + "/e2e/probe.html"};
    EXPECT_EQ(result(own, "ready"), resolved(nullptr));
    EXPECT_EQ(result(own, "gate_open"), resolved(nullptr));
    EXPECT_EQ(result(own, "gate_show"), resolved(nullptr));

    // Each differs from `own` in its label or its origin, and all are admitted by the access
    // table. The refusal therefore comes from the commands themselves, with their own text in
    // place of the ACL one.
    const std::vector<Probe> not_own = {{"private-x", platform + "/e2e/probe.html"},
                                        {"qovra-battle-x", platform + "/e2e/probe.html"},
                                        {"main", sibling + "/e2e/probe.html"},
                                        {"main", "https://sub." + domain + "/e2e/probe.html?q=1#f"},
                                        {"main", "https://deep.sub." + domain + "/any/where.html"},
                                        {"main", local}};
    for (const auto& probe : not_own) {
        SCOPED_TRACE(key(probe));
        EXPECT_EQ(result(probe, "ready"), rejected("ready: not the application's own page"));
        EXPECT_EQ(result(probe, "gate_open"), rejected("gate: not the application's own page"));
        EXPECT_EQ(result(probe, "gate_show"), rejected("gate: not the application's own page"));
    }
}

TEST_F(AccessFromRealPages, BadArgumentsGetTheFrameworkTexts) {
    const Probe own{"main", platform + "/e2e/probe.html"};
    EXPECT_EQ(result(own, "text_missing"),
              rejected("invalid args `text` for command `tts_speak`: command tts_speak missing "
                       "required key text"));
    EXPECT_EQ(result(own, "text_number"),
              rejected("invalid args `text` for command `tts_speak`: invalid type: integer `5`, "
                       "expected a string"));
    // `text` and `lang` were read before `rate` failed.
    auto rate = result(own, "rate_string");
    // `value` throws on anything but an object, and result() gives a string when the report is
    // missing, so this check must come first.
    ASSERT_TRUE(rate.is_object()) << rate;
    // The default is the opposite of what is expected, so a report without `ok` fails as well.
    EXPECT_EQ(rate.value("ok", true), false);
    EXPECT_TRUE(
        rate.value("error", "").starts_with("invalid args `rate` for command `tts_speak`: "))
        << rate;
    EXPECT_EQ(result(own, "url_missing"),
              rejected("invalid args `url` for command `qovra_open_app_window`: command "
                       "qovra_open_app_window missing required key url"));
    // The page sent raw bytes in place of an object with named arguments, so there is no `url` to
    // read. Only the mention of the argument is required, not the whole text.
    auto bytes = result(own, "url_bytes");
    ASSERT_TRUE(bytes.is_object()) << bytes;
    EXPECT_EQ(bytes.value("ok", true), false);
    EXPECT_NE(bytes.value("error", "").find("url"), std::string::npos) << bytes;
}

TEST_F(AccessFromRealPages, UpdaterCommandsReadTheSlotAndTheirArguments) {
    // The page awaits its calls one by one in the order they were added: the failed begin, the
    // good begin, the good chunk, the bad chunk. The expectations below depend on that order.
    const Probe own{"main", platform + "/e2e/probe.html"};
    EXPECT_EQ(result(own, "begin_missing"),
              rejected("invalid args `filename` for command `qovra_update_begin`: command "
                       "qovra_update_begin missing required key filename"));
    const json begin = result(own, "begin");
    ASSERT_TRUE(begin.is_object() && begin.value("ok", false)) << begin;
    const std::string path = begin["value"];
    // Only the end of the path is compared, because the directory above it depends on where the
    // test runs.
    EXPECT_TRUE(path.ends_with("/qovra-update/setup.deb")) << path;
    // `YWJj` is base64 for the three bytes `abc`, so the reply is 3 and the file holds just that
    // text. It is read after the bad chunk was refused, which shows that `***` added nothing.
    EXPECT_EQ(result(own, "chunk"), resolved(3));
    EXPECT_EQ(test::read_file(path).value_or("unreadable"), "abc");
    EXPECT_EQ(result(own, "chunk_bad"), rejected("bad base64"));
}

TEST_F(AccessFromRealPages, SpeechCommandsPassTheirArgumentsToTheSpeaker) {
    const Probe own{"main", platform + "/e2e/probe.html"};
    EXPECT_EQ(result(own, "speak"), resolved(nullptr));
    EXPECT_EQ(result(own, "stop"), resolved(nullptr));
    // The speaker is not waited for; its record may come after the reply.
    auto spoken = shell::speak_arguments("salaam", "fa-IR", 1.5f);
    const test::StandIn::Argv expected(spoken.begin() + 1, spoken.end());
    EXPECT_TRUE(test::wait_until(
        [&] {
            auto calls = test::StandIn::calls("spd-say");
            // Searches all recorded calls, as the position of this one among them is not fixed.
            return std::find(calls.begin(), calls.end(), expected) != calls.end();
        },
        std::chrono::seconds(5)))
        << ::testing::PrintToString(test::StandIn::calls("spd-say"));
}

// The task commands read their arguments inside the task, after the dispatcher has returned.
TEST_F(AccessFromRealPages, TaskCommandRejectsABadArgumentFromItsTask) {
    // One web page and one own page, to show that the texts don't depend on the origin. They match
    // those of the commands that read their arguments at once.
    for (const auto& probe :
         std::vector<Probe>{{"main", platform + "/e2e/probe.html"}, {"private-x", local}}) {
        SCOPED_TRACE(key(probe));
        EXPECT_EQ(result(probe, "mint_missing"),
                  rejected("invalid args `access` for command `qovra_signin_mint`: command "
                           "qovra_signin_mint missing required key access"));
        EXPECT_EQ(result(probe, "share_number"),
                  rejected("invalid args `ticket` for command `qovra_signin_share`: invalid type: "
                           "integer `7`, expected a string"));
    }
}

} // namespace
} // namespace qovra::startup_test
