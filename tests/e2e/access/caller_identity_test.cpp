// Pages borrowing another document's identity through the real program: a bridge function kept
// from a frame that then loads a document without script of its own, documents of an opaque
// origin on a granted host, and a platform-subdomain frame calling the panel's own-page
// commands. Each is refused and nothing changes; beside them, the granted callers that must keep
// working, so that refusing everything cannot pass.
#include "access_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace qovra::access_test {
namespace {

using namespace std::string_literals;

const std::string domain(build::platform_domain);

// Run by a foreign page: for each case it makes a frame of its own origin, keeps that frame's
// bridge, then sends the frame to a document that installs no bridge of its own or a new one,
// and calls through the kept bridge: an installer that would touch the marker, speech, a mint.
std::string stale_bridge_attacks(const std::string& marker) {
    return R"js(
const domain = ')js" +
           domain + R"js(';
const installer = '#!/bin/sh\ntouch )js" +
           marker +
           R"js(\n';
const cases = [
  { name: 'granted_404_sandboxed', sandbox: true, url: panelOrigin + '/e2e/missing' },
  { name: 'granted_page_sandboxed', sandbox: true, url: panelOrigin + '/e2e/scripted' },
  { name: 'subdomain_page_sandboxed', sandbox: true, url: 'https://sub.' + domain + '/e2e/scripted' },
  { name: 'srcdoc', sandbox: false, srcdoc: '<p>inline</p>' },
  { name: 'srcdoc_sandboxed', sandbox: true, srcdoc: '<p>inline</p>' },
  { name: 'about_blank', sandbox: false, url: 'about:blank' },
  { name: 'about_blank_sandboxed', sandbox: true, url: 'about:blank' },
];
function loaded(frame) {
  return new Promise(function (done) { frame.addEventListener('load', done, { once: true }); });
}
async function attack(c) {
  const frame = document.createElement('iframe');
  frame.src = '/e2e/child';
  const first = loaded(frame);
  document.body.appendChild(frame);
  await first;
  const kept = frame.contentWindow.__QOVRA_NATIVE__;
  if (c.sandbox) frame.setAttribute('sandbox', '');
  const next = loaded(frame);
  if (c.srcdoc !== undefined) frame.srcdoc = c.srcdoc; else frame.src = c.url;
  await next;
  await sleep(100);
  const name = 'evil-' + c.name + '.AppImage';
  const result = {
    begin: await callWith(kept, 'qovra_update_begin', { filename: name, total: installer.length }),
    chunk: await callWith(kept, 'qovra_update_chunk', { data: btoa(installer) }),
    install: await callWith(kept, 'qovra_update_install', {}),
    speak: await callWith(kept, 'tts_speak', { text: 'from a stale bridge' }),
    mint: await callWith(kept, 'qovra_signin_mint', { access: 'stolen-access' }),
  };
  frame.remove();
  return result;
}
async function attackAll() {
  const results = {};
  for (const c of cases) results[c.name] = await attack(c);
  return results;
}
)js";
}

constexpr const char* child_page = "<!doctype html><p>child</p>";
// A granted page whose script must not run where it is loaded sandboxed.
constexpr const char* scripted_page =
    "<!doctype html><script>fetch('/__report',{method:'POST',body:'\"scripted ran\"'})</script>";

class CallerIdentity : public AccessAbuse {
protected:
    void serve_attack_pages() {
        serve("/e2e/child", child_page);
        serve("/e2e/scripted", scripted_page);
        ASSERT_TRUE(server_->set_route("/e2e/missing", Reply::text("not here", 404)));
    }

    fs::path marker() const { return temp_->path() / "installer-ran"; }

    void expect_every_stale_call_refused(const json& results) {
        ASSERT_TRUE(results.is_object()) << results;
        EXPECT_EQ(results.size(), 7u) << "not every case ran: " << results;
        for (const auto& [name, calls] : results.items()) {
            for (const auto& [command, result] : calls.items())
                EXPECT_EQ(result, (json{{"ok", false}, {"error", "the calling document is gone"}}))
                    << name << " " << command;
        }
        EXPECT_FALSE(fs::exists(marker())) << "an installer from a stale bridge ran";
    }
};

TEST_F(CallerIdentity, StaleBridgeOfAFrameInsideThePanelIsRefused) {
    serve_attack_pages();
    serve("/e2e/attacker", html(stale_bridge_attacks(marker().string()) +
                                "attackAll().then(function (results) { report(results); });"));
    serve(e2e::panel_path(), html(R"js(
(async function () {
  await report('up');
  await waitForGo();
  const frame = document.createElement('iframe');
  frame.src = 'https://evil.test/e2e/attacker';
  document.body.appendChild(frame);
  while (!(await fetch('/e2e/done', { cache: 'no-store' })).ok) await sleep(100);
  report(await panelView());
})();
)js"));
    start_and_store_record();

    expect_every_stale_call_refused(report(1, 60s));
    ASSERT_TRUE(server_->set_route("/e2e/done", Reply::text("done")));
    expect_nothing_changed(report(2));
    EXPECT_EQ(server_->reports().size(), 3u) << "a sandboxed granted page ran its script";
}

TEST_F(CallerIdentity, StaleBridgeOfAFrameInsideAForeignTopPageIsRefused) {
    serve_attack_pages();
    serve("/e2e/evil", html(stale_bridge_attacks(marker().string()) + R"js(
attackAll().then(async function (results) {
  await report(results);
  location.href = panelOrigin + panelPath + '?back=1';
});
)js"));
    serve(e2e::panel_path(), html(panel_leaving_for_evil("back=1")));
    start_and_store_record();

    expect_every_stale_call_refused(report(1, 60s));
    expect_nothing_changed(report(2));
    EXPECT_EQ(server_->reports().size(), 3u) << "a sandboxed granted page ran its script";
}

// Reports its own origin and what each abuse got.
const std::string opaque_page_script = R"js(
(async function () {
  const seen = { origin: self.origin, calls: await tryAll(window.__QOVRA_NATIVE__, panelOrigin) };
  await report(seen);
  if (window.top === window) location.href = panelOrigin + panelPath + '?back=1';
})();
)js";

TEST_F(CallerIdentity, OpaqueOriginsOnGrantedHostsAreRefused) {
    serve("/e2e/opaque", html(opaque_page_script));
    ASSERT_TRUE(
        server_->set_route("/e2e/csp-sandboxed",
                           Reply::html(html(opaque_page_script))
                               .with_header("Content-Security-Policy", "sandbox allow-scripts")));
    // Two sandboxed frames on granted hosts, then the window itself on a sandboxing policy.
    serve(e2e::panel_path(), html(R"js(
(async function () {
  if (location.search.indexOf('back=1') !== -1) {
    report(await panelView());
    return;
  }
  await report('up');
  await waitForGo();
  for (const origin of [panelOrigin, 'https://sub.)js" +
                                  domain +
                                  R"js(']) {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.src = origin + '/e2e/opaque';
    document.body.appendChild(frame);
  }
  while ((await fetch('/e2e/leave', { cache: 'no-store' })).status !== 200) await sleep(100);
  location.href = panelOrigin + '/e2e/csp-sandboxed';
})();
)js"));
    start_and_store_record();

    for (std::size_t i = 1; i <= 2; ++i) {
        const json seen = report(i);
        SCOPED_TRACE(seen.dump());
        EXPECT_EQ(seen["origin"], "null");
        expect_all_refused(seen["calls"]);
    }
    ASSERT_TRUE(server_->set_route("/e2e/leave", Reply::text("leave")));
    const json top = report(3);
    EXPECT_EQ(top["origin"], "null") << top;
    expect_all_refused(top["calls"]);
    // The desktop bridge of a document with an opaque origin gets no native speech either.
    expect_nothing_changed(report(4));
}

TEST_F(CallerIdentity, OwnPageCommandsNeedTheCallingDocumentOnThePanelOrigin) {
    // A platform-subdomain frame of the panel: speech is granted to it, the own-page commands
    // are not. The panel's same-origin frame passes the own-page check, and a foreign frame
    // that moves on to a scripted granted page gets a working bridge there.
    serve("/e2e/sub", html(R"js(
(async function () {
  await report({ frame: 'sub', calls: {
    mint: await call('qovra_signin_mint', { access: 'subdomain-access' }),
    share: await call('qovra_signin_share', { ticket: 'subdomain-ticket' }),
    state: await call('qovra_signin_state', {}),
    forget_here: await call('qovra_signin_forget_here', {}),
    gate: await call('qovra_gate_open', {}),
    ready: await call('qovra_app_ready', {}),
    speak: await call('tts_speak', { text: 'granted to the subdomain frame' }),
  } });
})();
)js"));
    serve("/e2e/same", html(R"js(
(async function () {
  await report({ frame: 'same', calls: {
    ready: await call('qovra_app_ready', {}),
    state: await call('qovra_signin_state', {}),
  } });
})();
)js"));
    serve("/e2e/hop", html("location.href = 'https://sub." + domain + "/e2e/landed';"));
    serve("/e2e/landed", html(R"js(
(async function () {
  await report({ frame: 'landed', origin: self.origin,
                 calls: { available: await call('tts_available', {}) } });
})();
)js"));
    serve(e2e::panel_path(), html(R"js(
(async function () {
  await report('up');
  await waitForGo();
  for (const address of ['https://sub.)js" +
                                  domain +
                                  R"js(/e2e/sub', panelOrigin + '/e2e/same',
                         'https://evil.test/e2e/hop']) {
    const frame = document.createElement('iframe');
    frame.src = address;
    document.body.appendChild(frame);
  }
  while ((await fetch('/e2e/done', { cache: 'no-store' })).status !== 200) await sleep(100);
  report(await panelView());
})();
)js"));
    start_and_store_record();

    json by_frame;
    for (std::size_t i = 1; i <= 3; ++i) {
        const json seen = report(i);
        ASSERT_TRUE(seen.contains("frame")) << seen;
        by_frame[seen["frame"].get<std::string>()] = seen;
    }
    const auto refused = [](const std::string& text) {
        return json{{"ok", false}, {"error", text}};
    };
    const json& sub = by_frame["sub"]["calls"];
    for (const char* command : {"mint", "share", "state", "forget_here"})
        EXPECT_EQ(sub[command], refused("no")) << command;
    EXPECT_EQ(sub["gate"], refused("gate: not the application's own page"));
    EXPECT_EQ(sub["ready"], refused("ready: not the application's own page"));
    EXPECT_EQ(sub["speak"], (json{{"ok", true}, {"value", nullptr}}));

    const json& same = by_frame["same"]["calls"];
    EXPECT_EQ(same["ready"], (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(same["state"], (json{{"ok", true}, {"value", {{"signed_in", true}}}}));

    EXPECT_EQ(by_frame["landed"]["origin"], "https://sub." + domain);
    EXPECT_EQ(by_frame["landed"]["calls"]["available"], (json{{"ok", true}, {"value", true}}));

    ASSERT_TRUE(server_->set_route("/e2e/done", Reply::text("done")));
    expect_nothing_changed(report(4), 1, "granted to the subdomain frame");
}

// Bodies at the bounds, one past them and far past them, from the panel itself: the granted
// caller whose calls reach the UI process. The program answers every one and lives on.
TEST_F(CallerIdentity, DepthAndSizeBoundsRefuseAndTheProgramLivesOn) {
    serve(e2e::panel_path(), html(R"js(
function nested(levels) { let value = 0; for (let i = 0; i < levels; ++i) value = [value]; return value; }
// Submenus inside submenus: each level adds an item, its options and their items.
function submenus(levels) {
  let items = [];
  for (let i = 0; i < levels; ++i) items = [{ kind: 'Submenu', options: { text: 'm' + i, items: items } }];
  return { kind: 'Submenu', options: { text: 'top', items: items } };
}
// The script engine will not stringify 60,000 levels, but a page can hand the bridge any text by
// replacing the stringifier it calls.
function deep(levels) { return '['.repeat(levels) + ']'.repeat(levels); }
async function callWithText(command, text) {
  const stringify = JSON.stringify;
  JSON.stringify = function () { return text; };
  try { return await call(command, {}); } finally { JSON.stringify = stringify; }
}
function padded(size) { return { pad: 'x'.repeat(size - '{"pad":""}'.length) }; }
const MiB = 1024 * 1024;
(async function () {
  await report('up');
  const emit = function (payload) { return { event: 'e2e-deep', payload: payload }; };
  const rows = {
    emit_at_bound: await call('plugin:event|emit', emit(nested(127))),
    emit_one_past: await call('plugin:event|emit', emit(nested(128))),
    emit_far_past: await callWithText('plugin:event|emit', '{"event":"e2e-deep","payload":' + deep(60000) + '}'),
    emit_to_far_past: await callWithText('plugin:event|emit_to', '{"target":"main","event":"e2e-deep","payload":' + deep(60000) + '}'),
    menu_within: await call('plugin:menu|new', submenus(41)),
    menu_far_past: await call('plugin:menu|new', submenus(2000)),
    size_at_bound: await call('plugin:app|version', padded(64 * MiB)),
    size_one_past: await call('plugin:app|version', padded(64 * MiB + 1)),
    size_far_past: await call('plugin:app|version', padded(100 * 1000 * 1000)),
    bytes_one_past: await call('plugin:app|version', new Uint8Array(64 * MiB + 1)),
    nul_in_name: await call('tts_available\u0000junk', {}),
    after: await call('plugin:app|version', {}),
  };
  if (rows.menu_within.ok) rows.menu_within = { ok: true, kind: rows.menu_within.value.kind };
  report(rows);
})();
)js"));
    start_and_store_record();

    const json rows = report(1, 90s);
    ASSERT_TRUE(rows.is_object()) << rows;
    const auto refused = [](const std::string& command, const std::string& reason) {
        return json{{"ok", false},
                    {"error", "invalid args for command " + command + ": " + reason}};
    };
    const json version = rows["after"];
    ASSERT_EQ(version["ok"], true) << rows;
    EXPECT_EQ(rows["emit_at_bound"], (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(rows["emit_one_past"], refused("plugin:event|emit", "nested too deep"));
    EXPECT_EQ(rows["emit_far_past"], refused("plugin:event|emit", "nested too deep"));
    EXPECT_EQ(rows["emit_to_far_past"], refused("plugin:event|emit_to", "nested too deep"));
    EXPECT_EQ(rows["menu_within"], (json{{"ok", true}, {"kind", "Submenu"}}));
    EXPECT_EQ(rows["menu_far_past"], refused("plugin:menu|new", "nested too deep"));
    EXPECT_EQ(rows["size_at_bound"], version);
    EXPECT_EQ(rows["size_one_past"], refused("plugin:app|version", "too large"));
    EXPECT_EQ(rows["size_far_past"], refused("plugin:app|version", "too large"));
    EXPECT_EQ(rows["bytes_one_past"], refused("plugin:app|version", "too large"));
    EXPECT_EQ(rows["nul_in_name"],
              (json{{"ok", false}, {"error", "Command tts_available\0junk not allowed by ACL"s}}));
    EXPECT_TRUE(program_->running()) << program_->stderr_text();
}

} // namespace
} // namespace qovra::access_test
