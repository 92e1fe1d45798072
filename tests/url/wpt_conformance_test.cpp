// Runs the Web Platform Tests' URL parsing data (urltestdata.json) through the parser.
#include "url/url.h"
#include "wpt_json.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

using qovra::url::Url;

// The environment variable counts only when it is set and not empty; an empty value falls back to
// the path fixed at compile time.
std::string data_file_path() {
    if (const char* overridden = std::getenv("QOVRA_URLTESTDATA"); overridden && *overridden)
        return overridden;
    return QOVRA_DEFAULT_URLTESTDATA;
}

// Both keys must exist, because operator[] on a const JSON object does not handle a missing one. A
// null base is fine and prints as (none).
std::string describe_case(const nlohmann::json& entry) {
    std::string base = entry["base"].is_string() ? entry["base"].get<std::string>() : "(none)";
    return "input <" + entry["input"].get<std::string>() + "> base <" + base + ">";
}

// Returns the mismatches of one case; empty when it passes.
std::vector<std::string> check_case(const nlohmann::json& entry) {
    std::vector<std::string> problems;
    std::optional<Url> base;
    if (entry["base"].is_string()) {
        auto parsed_base = qovra::url::parse(entry["base"].get<std::string>());
        if (!parsed_base) {
            // A base that does not parse makes the whole parse a failure.
            if (!entry.value("failure", false))
                problems.push_back("base failed to parse");
            return problems;
        }
        // The parsed base moves into the outer optional because the pointer passed to the next
        // parse must outlive this block.
        base = std::move(*parsed_base);
    }
    auto url = qovra::url::parse(entry["input"].get<std::string>(), base ? &*base : nullptr);
    // An absent "failure" key reads as false, so the entry is expected to parse. Expected failures
    // return here, before any getter key is looked up.
    if (entry.value("failure", false)) {
        if (url)
            problems.push_back("expected failure, got <" + url->href() + ">");
        return problems;
    }
    // This has to come before the getter table, which dereferences url.
    if (!url) {
        problems.push_back("unexpected failure: " + std::string(qovra::url::describe(url.error())));
        return problems;
    }
    struct Getter {
        const char* name;
        std::string value;
    };
    // Each name doubles as the key looked up in the entry, so it must be spelled as in the JSON
    // data. Every mismatch is collected, so one case can report several.
    const Getter getters[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    for (const auto& getter : getters) {
        // Origin is left out of some cases.
        if (!entry.contains(getter.name))
            continue;
        auto expected = entry[getter.name].get<std::string>();
        if (expected != getter.value)
            problems.push_back(std::string(getter.name) + ": expected <" + expected + "> got <" +
                               getter.value + ">");
    }
    return problems;
}

TEST(WptUrlTestData, EveryCaseParsesAsTheDataSays) {
    const std::string path = data_file_path();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "URL test data not found at " << path
                     << " (set QOVRA_URLTESTDATA to point at urltestdata.json)";
    // The ASSERT lines leave the test before the loop can dereference an empty optional; error
    // then holds the reason.
    std::string error;
    auto data = qovra::url::test::read_wpt_json(path, error);
    ASSERT_TRUE(data) << error;
    ASSERT_TRUE(data->is_array());

    int ran = 0;
    int passed = 0;
    for (const auto& entry : *data) {
        // Plain strings are section comments.
        if (!entry.is_object())
            continue;
        ++ran;
        auto problems = check_case(entry);
        if (problems.empty()) {
            ++passed;
            continue;
        }
        std::string report = describe_case(entry);
        for (const auto& problem : problems)
            report += "\n    " + problem;
        // ADD_FAILURE does not end the test, so one run lists every failing case.
        ADD_FAILURE() << report;
    }
    std::cout << "urltestdata.json: " << passed << " of " << ran << " cases passed\n";
    // Without this check, an array holding no objects would pass with 0 of 0.
    EXPECT_GT(ran, 0);
    EXPECT_EQ(passed, ran);
}

TEST(WptJson, LoneSurrogateEscapesBecomeReplacementCharacters) {
    using qovra::url::test::replace_lone_surrogate_escapes;
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"(["\uD800"])", R"(["\uFFFD"])"},
        {R"(["a\uDC00b"])", R"(["a\uFFFDb"])"},
        {R"(["\uD83D\uDCA9"])", R"(["\uD83D\uDCA9"])"},
        {R"(["\uD83D\u0041"])", R"(["\uFFFD\u0041"])"},
        {R"(["\\uD800"])", R"(["\\uD800"])"},
        {R"(["\uD800)", R"(["\uFFFD)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace_lone_surrogate_escapes(c.text), c.expected) << c.text;
    auto parsed = nlohmann::json::parse(replace_lone_surrogate_escapes(R"(["x\uD800y"])"));
    EXPECT_EQ(parsed[0].get<std::string>(), "x\xEF\xBF\xBDy");
}

} // namespace
