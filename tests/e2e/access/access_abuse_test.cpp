// Pages without a grant trying to reach the program's commands through the real program: a
// foreign frame inside the granted panel, a foreign page in the main window forging the bridge's
// object or its own address, and a foreign page that navigates to the panel while its calls are
// on their way. Each is refused with the access rule's text and nothing changes: no speech, no
// window, no sign-out, the stored record untouched.
#include "access_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace qovra::access_test {
namespace {

TEST_F(AccessAbuse, ForeignFrameInsideTheGrantedPanelIsRefused) {
    const std::string frame_script = R"js(
(async function () {
  const seen = { calls: await tryAll(window.__QOVRA_NATIVE__, panelOrigin) };
  try {
    seen.parent_bridge = typeof parent.__QOVRA_NATIVE__;
  } catch (error) {
    seen.parent_bridge = 'blocked';
  }
  // The panel's desktop bridge answers speech messages only from trusted origins.
  parent.postMessage({ type: 'qovra.tts.speak', text: 'from the foreign frame' }, '*');
  parent.postMessage({ type: 'qovra.tts.stop' }, '*');
  await report(seen);
})();
)js";
    serve("/e2e/frame", html(frame_script));
    serve(e2e::panel_path(), html(R"js(
(async function () {
  await report('up');
  await waitForGo();
  const frame = document.createElement('iframe');
  frame.src = 'https://evil.test/e2e/frame';
  document.body.appendChild(frame);
  await new Promise(function (done) { frame.onload = done; });
  const view = await panelView();
  // The panel's own message does reach the speaker: the bridge works, it only ignored the frame.
  postMessage({ type: 'qovra.tts.speak', text: 'from the panel' }, '*');
  await sleep(1000);
  report(view);
})();
)js"));
    start_and_store_record();

    // Reports come from the two pages in either order.
    json frame, view;
    for (std::size_t i = 1; i <= 2; ++i) {
        auto seen = report(i);
        (seen.contains("calls") ? frame : view) = seen;
    }
    expect_all_refused(frame["calls"]);
    EXPECT_EQ(frame["parent_bridge"], "blocked");
    expect_nothing_changed(view, 1);
}

TEST_F(AccessAbuse, ForeignPageInTheMainWindowCannotForgeItsWayIn) {
    // The page keeps the real object, then replaces the global, fakes its own address as far as
    // script can and calls again, from itself and from frames it makes without an address of
    // their own. The web view's message handlers are probed by the names a bridge might use.
    const std::string evil_script = R"js(
(async function () {
  const panel = panelOrigin;
  const real = window.__QOVRA_NATIVE__;
  const seen = { plain: await tryAll(real, panel) };
  try { real.invoke = function () { return Promise.resolve('forged'); }; } catch (error) {}
  seen.frozen = Object.isFrozen(real) && (await callWith(real, 'tts_available', {})).ok === false;
  window.__QOVRA_NATIVE__ = { invoke: function () { return Promise.resolve('forged'); } };
  Object.defineProperty(document, 'URL', { get: function () { return panel + panelPath; } });
  Object.defineProperty(document, 'domain',
                        { get: function () { return new URL(panel).hostname; } });
  history.replaceState(null, '', panelPath);
  seen.forged = await tryAll(real, panel);
  const blank = document.createElement('iframe');
  document.body.appendChild(blank);
  seen.blank_frame = await tryAll(blank.contentWindow.__QOVRA_NATIVE__, panel);
  const srcdoc = document.createElement('iframe');
  srcdoc.srcdoc = '<p>inline</p>';
  document.body.appendChild(srcdoc);
  await new Promise(function (done) { srcdoc.onload = done; });
  seen.srcdoc_frame = await tryAll(srcdoc.contentWindow.__QOVRA_NATIVE__, panel);
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  seen.handlers = ['qovra', 'qovraNative', '__QOVRA_NATIVE__', 'invoke', 'ipc', 'bridge',
                   'external', 'native'].filter(function (name) { return handlers[name]; });
  await report(seen);
  location.href = panel + panelPath + '?back=1';
})();
)js";
    serve("/e2e/evil", html(evil_script));
    serve(e2e::panel_path(), html(panel_leaving_for_evil("back=1")));
    start_and_store_record();

    const json evil = report(1);
    ASSERT_TRUE(evil.is_object()) << evil;
    for (const char* attempt : {"plain", "forged", "blank_frame", "srcdoc_frame"}) {
        SCOPED_TRACE(attempt);
        expect_all_refused(evil[attempt]);
    }
    EXPECT_EQ(evil["frozen"], true);
    EXPECT_EQ(evil["handlers"], json::array()) << "the web view exposes message handlers";
    expect_nothing_changed(report(2));
}

TEST_F(AccessAbuse, CallsInFlightDoNotCrossANavigationToTheGrantedPanel) {
    // The foreign page sends its calls without waiting and leaves for the panel at once, so the
    // calls arrive while the window is already on its way to a granted origin.
    const std::string evil_script = R"js(
(function () {
  const panel = panelOrigin;
  const bridge = window.__QOVRA_NATIVE__;
  function fire(rounds) {
    for (let round = 0; round < rounds; ++round)
      for (const [command, args] of abuses(panel))
        bridge.invoke(command, args).catch(function () {});
  }
  fire(20);
  // These go out while the window already shows, or is committing, the granted panel.
  setInterval(function () { fire(1); }, 0);
  addEventListener('beforeunload', function () { fire(5); });
  addEventListener('pagehide', function () { fire(5); });
  addEventListener('unload', function () { fire(5); });
  location.replace(panel + panelPath + '?after=1');
})();
)js";
    serve("/e2e/evil", html(evil_script));
    serve(e2e::panel_path(), html(panel_leaving_for_evil("after=1")));
    start_and_store_record();

    const json view = report(1);
    ASSERT_TRUE(view.is_object()) << view;
    EXPECT_EQ(server_->requests_to("/e2e/evil").size(), 1u);
    expect_nothing_changed(view);
}

} // namespace
} // namespace qovra::access_test
