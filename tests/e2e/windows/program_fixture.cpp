/*
 * Starts the built program against a local HTTPS server and collects what its pages post back.
 * SetUp brings up the server, serve adds routes, start_program launches the child, and reports
 * waits for the posts and parses them. Tests add their routes before start_program, so that the
 * page is there when the program loads it.
 */
#include "program_fixture.h"

#include "qovra/build_config.h"

#include <cstdint>

namespace qovra::windows_test {

using nlohmann::json;

namespace {

const char* const page_helpers = R"js(
function report(value) {
  return fetch('https://' + location.host + '/__report',
               { method: 'POST', mode: 'cors', body: JSON.stringify(value) });
}
function sleep(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
async function until(predicate, ms) {
  for (let waited = 0; !(await predicate()) && waited < ms; waited += 50) await sleep(50);
  return await predicate();
}
async function call(command, args) {
  try {
    return { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args || {}) };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}
async function query(name, label) {
  const answer = await call('plugin:window|' + name, label ? { label: label } : {});
  return answer.ok ? answer.value : answer;
}
// X applies sizes and states asynchronously: poll until the toolkit reports what is expected.
async function settle(name, label, predicate, ms) {
  let value;
  await until(async function () { value = await query(name, label); return predicate(value); },
              ms || 5000);
  return value;
}
)js";

} // namespace

std::string page(const std::string& script) {
    // The helpers sit in the head so that they are defined before the body's script runs. The
    // script is pasted in unescaped, so a closing script tag inside it would cut it short.
    return "<!doctype html><html><head><meta charset=utf-8><script>" + std::string(page_helpers) +
           "</script></head><body><script>" + script + "</script></body></html>";
}

void ProgramTest::SetUp() {
    QOVRA_REQUIRE_SANDBOX();
    test::StandIn::clear();
    auto server = test::HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    server_.emplace(std::move(*server));
}

void ProgramTest::TearDown() {
    // Empty when SetUp failed or the test never launched the program.
    if (program_)
        (void)program_->stop(std::chrono::seconds(2));
}

void ProgramTest::serve(const std::string& path, const test::Reply& reply) {
    auto routed = server_->set_route(path, reply);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(routed) << routed.error();
}

void ProgramTest::start_program(std::vector<std::string> args,
                                std::vector<std::pair<std::string, std::string>> env) {
    auto child = e2e::start_program(QOVRA_PROGRAM, std::move(env), std::move(args));
    ASSERT_TRUE(child) << child.error();
    program_.emplace(std::move(*child));
}

std::vector<json> ProgramTest::reports(std::size_t count, std::chrono::milliseconds timeout) {
    const bool arrived = server_->wait_for_reports(count, timeout);
    std::vector<json> parsed;
    for (const auto& text : server_->reports()) {
        // With exceptions off, a malformed body comes back as discarded; its raw text is kept so
        // that the failure message can show it.
        auto value = json::parse(text, nullptr, false);
        parsed.push_back(value.is_discarded() ? json(text) : value);
    }
    // ASSERT needs a void function, so this only marks the failure. Callers must check the size
    // before indexing.
    EXPECT_TRUE(arrived) << "reports: " << json(parsed) << "\nprogram: " << program_log();
    return parsed;
}

std::string ProgramTest::program_log() {
    return program_ ? program_->stderr_text() : "not started";
}

} // namespace qovra::windows_test
