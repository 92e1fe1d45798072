#include "wpt_runner.h"

#include "url/pattern/url_pattern.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace qovra::urlpattern::wpt {

namespace {

using json = nlohmann::json;

constexpr std::array<const char*, 8> component_names{"protocol", "username", "password", "hostname",
                                                     "port",     "pathname", "search",   "hash"};

const std::string& pattern_component(const UrlPattern& pattern, std::string_view name) {
    if (name == "protocol")
        return pattern.protocol();
    if (name == "username")
        return pattern.username();
    if (name == "password")
        return pattern.password();
    if (name == "hostname")
        return pattern.hostname();
    if (name == "port")
        return pattern.port();
    if (name == "pathname")
        return pattern.pathname();
    if (name == "search")
        return pattern.search();
    return pattern.hash();
}

const ComponentResult& result_component(const MatchResult& result, std::string_view name) {
    if (name == "protocol")
        return result.protocol;
    if (name == "username")
        return result.username;
    if (name == "password")
        return result.password;
    if (name == "hostname")
        return result.hostname;
    if (name == "port")
        return result.port;
    if (name == "pathname")
        return result.pathname;
    if (name == "search")
        return result.search;
    return result.hash;
}

bool is_exactly_empty(const json& entry, std::string_view component) {
    auto it = entry.find("exactly_empty_components");
    if (it == entry.end() || !it->is_array())
        return false;
    return std::any_of(it->begin(), it->end(), [&](const json& name) {
        return name.is_string() && name.get<std::string>() == component;
    });
}

using Groups = std::map<std::string, std::optional<std::string>>;

std::string show(const Groups& groups) {
    std::string out = "{";
    for (const auto& [name, value] : groups)
        out += name + ":" + (value ? "\"" + *value + "\"" : "undefined") + ",";
    return out + "}";
}

enum class Outcome { Passed, Failed, Skipped };

struct CaseResult {
    Outcome outcome;
    std::string detail;
};

CaseResult fail(std::string detail) {
    return {Outcome::Failed, std::move(detail)};
}
CaseResult skip(std::string detail) {
    return {Outcome::Skipped, std::move(detail)};
}

// One entry, judged as the WPT harness judges it for the URLPattern constructor, test() and
// exec(), limited to string patterns and string inputs.
CaseResult run_entry(const json& entry) {
    const json* pattern_args = entry.contains("pattern") ? &entry["pattern"] : nullptr;
    if (!pattern_args || !pattern_args->is_array() || pattern_args->empty())
        return skip("no pattern array");
    if (!(*pattern_args)[0].is_string())
        return skip("init-dictionary pattern");
    std::string constructor_string = (*pattern_args)[0].get<std::string>();
    std::optional<std::string> base_url;
    PatternOptions options;
    for (std::size_t i = 1; i < pattern_args->size(); ++i) {
        const json& arg = (*pattern_args)[i];
        if (arg.is_string() && i == 1)
            base_url = arg.get<std::string>();
        else if (arg.is_object())
            options.ignore_case = arg.value("ignoreCase", false);
        else
            return skip("unexpected pattern argument");
    }

    const json expected_obj = entry.value("expected_obj", json::object());
    auto pattern = UrlPattern::create(constructor_string, base_url, options);
    if (expected_obj == "error") {
        if (pattern)
            return fail("constructor: expected an error, got a pattern");
        return {Outcome::Passed, {}};
    }
    if (!pattern) {
        if (pattern.error() == PatternError::RegexpGroupsUnsupported)
            return skip("regular-expression groups");
        return fail("constructor: unexpected error \"" + std::string(describe(pattern.error())) +
                    "\"");
    }

    // Each component's pattern string: as given, else "" for the exactly empty ones, else "*".
    for (const char* component : component_names) {
        std::string expected;
        if (expected_obj.is_object() && expected_obj.contains(component) &&
            expected_obj[component].is_string())
            expected = expected_obj[component].get<std::string>();
        else
            expected = is_exactly_empty(entry, component) ? "" : "*";
        const std::string& actual = pattern_component(*pattern, component);
        if (actual != expected)
            return fail(std::string("pattern ") + component + ": expected \"" + expected +
                        "\", got \"" + actual + "\"");
    }

    if (!entry.contains("inputs"))
        return {Outcome::Passed, {}};
    const json& inputs = entry["inputs"];
    if (!inputs.is_array() || inputs.empty() || inputs.size() > 2)
        return skip("unexpected inputs");
    for (const json& input : inputs)
        if (!input.is_string())
            return skip("init-dictionary input");
    const json expected_match = entry.value("expected_match", json());
    if (expected_match == "error")
        return skip("input error case");

    std::optional<std::string> input_base;
    if (inputs.size() == 2)
        input_base = inputs[1].get<std::string>();
    auto result = pattern->exec(inputs[0].get<std::string>(), input_base);
    bool expected_to_match = expected_match.is_object();
    if (result.has_value() != expected_to_match)
        return fail(expected_to_match ? "exec: expected a match, got none"
                                      : "exec: expected no match, got one");
    if (!result)
        return {Outcome::Passed, {}};

    const json& expected_inputs =
        expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
    std::vector<std::string> wanted_inputs;
    for (const json& input : expected_inputs) {
        if (!input.is_string())
            return skip("init-dictionary result input");
        wanted_inputs.push_back(input.get<std::string>());
    }
    if (result->inputs != wanted_inputs)
        return fail("exec: result inputs differ");

    for (const char* component : component_names) {
        std::string expected_input;
        Groups expected_groups;
        if (expected_match.contains(component)) {
            const json& expected = expected_match[component];
            expected_input = expected.value("input", "");
            const json groups = expected.value("groups", json::object());
            for (const auto& [name, value] : groups.items())
                expected_groups[name] = value.is_null()
                                            ? std::nullopt
                                            : std::optional<std::string>(value.get<std::string>());
        } else if (!is_exactly_empty(entry, component)) {
            // A component left out is an empty input matched by the default wildcard.
            expected_groups["0"] = "";
        }
        const ComponentResult& actual = result_component(*result, component);
        Groups actual_groups(actual.groups.begin(), actual.groups.end());
        if (actual.input != expected_input)
            return fail(std::string("exec ") + component + " input: expected \"" + expected_input +
                        "\", got \"" + actual.input + "\"");
        if (actual_groups != expected_groups)
            return fail(std::string("exec ") + component + " groups: expected " +
                        show(expected_groups) + ", got " + show(actual_groups));
    }
    return {Outcome::Passed, {}};
}

} // namespace

Summary run_file(const std::string& path) {
    Summary summary;
    std::ifstream file(path);
    if (!file) {
        summary.load_error = "cannot open " + path;
        return summary;
    }
    json data = json::parse(file, nullptr, false);
    if (data.is_discarded() || !data.is_array()) {
        summary.load_error = path + " is not a JSON array";
        return summary;
    }
    for (const json& entry : data) {
        if (!entry.is_object()) {
            ++summary.skipped;
            continue;
        }
        CaseResult result;
        try {
            result = run_entry(entry);
        } catch (const json::exception& error) {
            // A value of an unexpected JSON type: the entry is not in the format.
            result = fail(std::string("malformed entry: ") + error.what());
        }
        switch (result.outcome) {
        case Outcome::Passed:
            ++summary.passed;
            break;
        case Outcome::Skipped:
            ++summary.skipped;
            break;
        case Outcome::Failed:
            ++summary.failed;
            summary.failures.push_back(entry.value("pattern", json()).dump() + " " +
                                       entry.value("inputs", json()).dump() + ": " + result.detail);
            break;
        }
    }
    return summary;
}

} // namespace qovra::urlpattern::wpt
