#include "wpt_runner.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace qovra::urlpattern::wpt {
namespace {

const std::string fixture_dir = QOVRA_URLPATTERN_FIXTURE_DIR;

void report(const Summary& summary) {
    std::cout << "URL pattern data: " << summary.passed << " passed, " << summary.failed
              << " failed, " << summary.skipped << " skipped\n";
}

TEST(WptData, RunsTheFileNamedByTheEnvironment) {
    const char* path = std::getenv("QOVRA_URLPATTERNTESTDATA");
    if (!path || !*path)
        GTEST_SKIP() << "QOVRA_URLPATTERNTESTDATA is not set; it names a urlpatterntestdata.json "
                        "from the Web Platform Tests to run";
    Summary summary = run_file(path);
    ASSERT_EQ(summary.load_error, "");
    report(summary);
    for (const std::string& failure : summary.failures)
        ADD_FAILURE() << failure;
}

TEST(WptRunner, PassesAndSkipsTheCasesOfItsOwnSample) {
    Summary summary = run_file(fixture_dir + "/urlpatterntestdata-sample.json");
    ASSERT_EQ(summary.load_error, "");
    report(summary);
    for (const std::string& failure : summary.failures)
        ADD_FAILURE() << failure;
    // Eight string cases run; a regular-expression group, an init pattern and an init input
    // are skipped.
    EXPECT_EQ(summary.passed, 8);
    EXPECT_EQ(summary.skipped, 3);
}

TEST(WptRunner, ReportsEveryWrongExpectation) {
    // Each case of this file expects something the URL Pattern standard does not give: a wrong
    // group, a wrong pattern string, a match or an error that does not happen, a missing default
    // group.
    Summary summary = run_file(fixture_dir + "/urlpatterntestdata-wrong.json");
    ASSERT_EQ(summary.load_error, "");
    EXPECT_EQ(summary.passed, 0);
    EXPECT_EQ(summary.failed, 7);
    EXPECT_EQ(summary.failures.size(), 7u);
}

TEST(WptRunner, AFileNotInTheFormatIsALoadError) {
    EXPECT_NE(run_file(fixture_dir + "/does-not-exist.json").load_error, "");
    EXPECT_NE(run_file(fixture_dir + "/../CMakeLists.txt").load_error, "");
}

} // namespace
} // namespace qovra::urlpattern::wpt
