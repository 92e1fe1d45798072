#include "wpt_runner.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

namespace qovra::urlpattern::wpt {
namespace {

const std::string fixture_dir = QOVRA_URLPATTERN_FIXTURE_DIR;

void report(const Summary& summary) {
    std::cout << "URL pattern data: " << summary.passed << " passed, " << summary.failed
              << " failed, " << summary.skipped << " skipped\n";
}

std::string data_file_path() {
    if (const char* overridden = std::getenv("QOVRA_URLPATTERNTESTDATA"); overridden && *overridden)
        return overridden;
    return QOVRA_DEFAULT_URLPATTERNTESTDATA;
}

TEST(WptData, EveryPublishedCaseRunsOrNeedsRegularExpressionGroups) {
    const std::string path = data_file_path();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "URL Pattern test data not found at " << path
                     << " (set QOVRA_URLPATTERNTESTDATA to point at urlpatterntestdata.json)";
    Summary summary = run_file(path);
    ASSERT_EQ(summary.load_error, "");
    report(summary);
    for (const std::string& failure : summary.failures)
        ADD_FAILURE() << failure;
    EXPECT_GT(summary.passed, 0);
}

TEST(WptRunner, PassesAndSkipsTheCasesOfItsOwnSample) {
    Summary summary = run_file(fixture_dir + "/urlpatterntestdata-sample.json");
    ASSERT_EQ(summary.load_error, "");
    report(summary);
    for (const std::string& failure : summary.failures)
        ADD_FAILURE() << failure;
    // String and init-dictionary patterns and inputs all run, one with lone-surrogate escapes;
    // only the regular-expression group is skipped.
    EXPECT_EQ(summary.passed, 12);
    EXPECT_EQ(summary.skipped, 1);
}

TEST(WptRunner, ReportsEveryWrongExpectation) {
    // Each case of this file expects something the URL Pattern standard does not give: a wrong
    // group, a wrong pattern string, a match or an error that does not happen, a missing default
    // group, a wrong init among the result's inputs.
    Summary summary = run_file(fixture_dir + "/urlpatterntestdata-wrong.json");
    ASSERT_EQ(summary.load_error, "");
    EXPECT_EQ(summary.passed, 0);
    EXPECT_EQ(summary.failed, 8);
    EXPECT_EQ(summary.failures.size(), 8u);
}

TEST(WptRunner, AFileNotInTheFormatIsALoadError) {
    EXPECT_NE(run_file(fixture_dir + "/does-not-exist.json").load_error, "");
    EXPECT_NE(run_file(fixture_dir + "/../CMakeLists.txt").load_error, "");
}

} // namespace
} // namespace qovra::urlpattern::wpt
