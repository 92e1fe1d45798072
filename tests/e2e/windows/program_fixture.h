// The built program on its panel address in the sandbox, with a fixture page of the test's
// choosing at the panel path; pages call native commands and post what they saw to /__report.
#pragma once

#include "harness/harness.h"
#include "program_run.h"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::windows_test {

// A page whose helpers are in scope for `script`: report(value), sleep(ms), until(pred, ms),
// call(command, args) → {ok, value} or {ok:false, error}, query(name, label) for the
// window set's queries, and settle(name, label, pred) that polls a query until pred holds.
std::string page(const std::string& script);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void serve(const std::string& path, const test::Reply& reply);
    void serve_panel(const std::string& script) {
        serve(e2e::panel_path(), test::Reply::html(page(script)));
    }

    // The program with shared sign-in off and no locale; `args` follow the program name.
    void start_program(std::vector<std::string> args = {},
                       std::vector<std::pair<std::string, std::string>> env = {});

    // The first `count` reports, parsed; fails the test when they do not all arrive.
    std::vector<nlohmann::json>
    reports(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(40));
    std::string program_log();

    std::optional<test::HttpsServer> server_;
    std::optional<test::ChildProcess> program_;
};

} // namespace qovra::windows_test
