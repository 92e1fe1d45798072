// Page scripts that put the program under load: many cheap commands in flight at once while
// further windows open and close themselves. Shared by the load test and the stall benchmark.
#pragma once

#include <string>

namespace qovra::load_test {

// In scope for the page: call(command, args) → {ok, value} | {ok:false, error}, sleep(ms),
// report(value), labels() for the open windows' labels, and
// runLoad({total, lanes, windows, open_at_once, battle_url}) → a summary of the run.
inline const std::string load_helpers = R"js(
function sleep(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
function report(value) {
  return fetch('/__report', { method: 'POST', body: JSON.stringify(value) });
}
async function call(command, args) {
  try {
    return { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args || {}) };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}
async function labels() {
  const answer = await call('plugin:window|get_all_windows', {});
  return answer.ok ? answer.value : [];
}
// Each kind answers in a known way: at once, from a command set, or from a task.
const loadKinds = [
  ['tts_available', {}, function (r) { return r.ok && typeof r.value === 'boolean'; }],
  ['qovra_app_ready', {}, function (r) { return r.ok && r.value === null; }],
  ['plugin:app|version', {}, function (r) { return r.ok && typeof r.value === 'string'; }],
  ['qovra_window_ctl', { op: 'no-such-op' },
   function (r) { return !r.ok && r.error === 'qovra_window_ctl: unknown op'; }],
];
function isBattle(label) { return label.indexOf('qovra-battle-') === 0; }
async function runLoad(options) {
  const total = options.total, lanes = options.lanes;
  const settles = new Uint8Array(total);
  const summary = { total: total, settled: 0, twice: 0, wrong: [], wrong_count: 0,
                    max_in_flight: 0, opened: 0, open_failures: [], windows_left: null };
  let next = 0, inFlight = 0;
  function one(i) {
    const kind = loadKinds[i % loadKinds.length];
    inFlight++;
    if (inFlight > summary.max_in_flight) summary.max_in_flight = inFlight;
    let answered = false;
    return window.__QOVRA_NATIVE__.invoke(kind[0], kind[1]).then(
      function (value) { return { ok: true, value: value }; },
      function (error) { return { ok: false, error: String(error) }; }).then(function (r) {
        if (answered || settles[i]) summary.twice++;
        answered = true;
        settles[i] = 1;
        inFlight--;
        summary.settled++;
        if (!kind[2](r)) {
          summary.wrong_count++;
          if (summary.wrong.length < 5) summary.wrong.push({ command: kind[0], got: r });
        }
      });
  }
  // Lanes pause between calls so that the load lasts while the windows come and go; the calls
  // of all lanes still go out together, a few hundred at a time.
  async function lane() {
    while (next < total) {
      await one(next++);
      if (options.pause_ms) await sleep(options.pause_ms);
    }
  }
  async function windows() {
    for (let w = 0; w < options.windows; ++w) {
      while (true) {
        const open = (await labels()).filter(isBattle);
        if (open.length < options.open_at_once) break;
        await sleep(20);
      }
      const opened = await call('qovra_open_window', { url: options.battle_url,
                                                       label: 'qovra-battle-' + w,
                                                       width: 480, height: 360 });
      if (opened.ok) summary.opened++;
      else if (summary.open_failures.length < 5) summary.open_failures.push(opened.error);
    }
  }
  const opening = windows();
  // The commands start once the first further window is there, so the two overlap.
  while (options.windows > 0 && summary.opened === 0 && summary.open_failures.length === 0)
    await sleep(10);
  const started = performance.now();
  const work = [];
  for (let l = 0; l < lanes; ++l) work.push(lane());
  // A call that never settles shows as unsettled instead of hanging the page.
  await Promise.race([Promise.all(work), sleep(options.deadline_ms || 40000)]);
  summary.commands_ms = Math.round(performance.now() - started);
  summary.opened_during_commands = summary.opened;
  await opening;
  // Every further window closes itself; wait for the last one to go.
  for (let waited = 0; waited < 20000; waited += 50) {
    summary.windows_left = await labels();
    if (!summary.windows_left.some(isBattle)) break;
    await sleep(50);
  }
  summary.unsettled = total - settles.reduce(function (a, b) { return a + b; }, 0);
  return summary;
}
)js";

// The page of a further window: a few granted calls of its own, then it closes its window.
inline const std::string battle_script = R"js(
window.addEventListener('DOMContentLoaded', async function () {
  for (let i = 0; i < 5; ++i) {
    await call('tts_available', {});
    await call('plugin:app|version', {});
  }
  await sleep(100);
  await call('qovra_window_ctl', { op: 'close' });
});
)js";

// Puts `load_helpers` into a script element of its own in the head and `script` into a second one
// in the body. Both are classic scripts, so the functions and the `loadKinds` constant of the
// first are in scope for the second, and the helpers have run before the body is parsed. Both
// strings go in verbatim, with nothing escaped: a `script` that contains a closing script tag,
// even inside a JavaScript string or a comment, would end its element there, and the rest would
// show as page text.
inline std::string html_page(const std::string& script) {
    // For `report(1)` the result is the helpers' script in the head, then a body with the text
    // "load" and a script holding just `report(1)`. The charset comes first, so that it is known
    // before the parser reaches text from either string. A script that runs at once sees a body
    // that is not fully parsed yet; `battle_script` and the load test's page therefore do their
    // work on DOMContentLoaded, which fires after both elements have run. Keep the helpers first:
    // with the order turned round, a script that calls `call` or `report` while it is being parsed
    // would find them undefined.
    return "<!doctype html><html><head><meta charset=utf-8><script>" + load_helpers +
           "</script></head><body>load<script>" + script + "</script></body></html>";
}

} // namespace qovra::load_test
