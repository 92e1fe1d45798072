/*
 * Runs the cases of a JSON test file against UrlPattern and counts which passed, failed or were
 * skipped. run_file loads the array and hands each object in it to run_entry, which turns the JSON
 * arguments into a call, builds the pattern, compares its component strings, and then compares
 * what test() and exec() give for the inputs. The first mismatch ends a case, so an entry has one
 * outcome and at most one failure text. Helpers read JSON values without checking every type; the
 * exception this raises is caught in run_file and fails that entry alone. Cases share no mutable
 * state.
 */
#include "wpt_runner.h"

#include "url/pattern/url_pattern.h"
#include "url/url.h"
#include "wpt_json.h"

#include <algorithm>
#include <array>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace qovra::urlpattern::wpt {

namespace {

using json = nlohmann::json;

// The names serve both as JSON keys and as selectors for the lookup functions below. Their order
// decides which mismatch a failing case reports: with protocol and hash both wrong, the text is
// about protocol.
constexpr std::array<const char*, 8> component_names{"protocol", "username", "password", "hostname",
                                                     "port",     "pathname", "search",   "hash"};

// Returns a reference into the init, so init_of can assign through it and compare_inputs can read
// through it. The init must outlive the reference.
std::optional<std::string>& init_component(Init& init, std::string_view name) {
    if (name == "protocol")
        return init.protocol;
    if (name == "username")
        return init.username;
    if (name == "password")
        return init.password;
    if (name == "hostname")
        return init.hostname;
    if (name == "port")
        return init.port;
    if (name == "pathname")
        return init.pathname;
    if (name == "search")
        return init.search;
    if (name == "hash")
        return init.hash;
    // A name that is none of the eight lands here, so a misspelt component would silently read or
    // write the base URL.
    return init.base_url;
}

// The last component has no test of its own: an unknown name gives the hash. Callers pass names
// from component_names, which keeps that from happening.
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

// Refers into the match result, which must stay alive while the reference is used. As in
// pattern_component, an unknown name falls through to the hash.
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

// The URLPatternInit members of a dictionary; other members are ignored, as the JavaScript
// interface ignores them.
Init init_of(const json& dictionary) {
    Init init;
    // The contains() check has to come first, because operator[] on a const JSON object requires
    // the key to exist. An absent member stays nullopt, which differs from a member given as "". A
    // value that is not a string makes get() throw.
    for (const char* name : component_names)
        if (dictionary.contains(name))
            init_component(init, name) = dictionary[name].get<std::string>();
    if (dictionary.contains("baseURL"))
        init.base_url = dictionary["baseURL"].get<std::string>();
    return init;
}

// A URLPatternInput: a URL or constructor string, or an init.
using Input = std::variant<std::string, Init>;

// Constructor arguments after conversion. base_url is set just for a separate string argument; a
// baseURL inside a dictionary stays in the Init held by input.
struct PatternCall {
    Input input;
    std::optional<std::string> base_url;
    PatternOptions options;
};

struct MatchCall {
    Input input;
    std::optional<std::string> base_url;
};

// The JavaScript interface turns a call whose arguments have no C++ counterpart into a
// TypeError before the algorithms run: an init together with a base URL string (the base URL
// belongs inside the init), or options that are not a dictionary.
constexpr std::string_view type_error = "TypeError";

// Converts the first argument. Anything that is not a string goes to init_of, where a non-object
// such as null contains no members and so yields an empty init. The empty check must precede
// args[0], since indexing a const array past its end is undefined.
Input input_of(const json& args) {
    // A call without arguments gets the empty init.
    if (args.empty())
        return Init{};
    if (args[0].is_string())
        return args[0].get<std::string>();
    return init_of(args[0]);
}

std::expected<PatternCall, std::string_view> pattern_call(const json& args) {
    PatternCall call{input_of(args), std::nullopt, {}};
    // Points into args rather than copying, so it is valid just as long as the caller's array.
    const json* options = nullptr;
    if (args.size() == 2) {
        if (args[1].is_string())
            call.base_url = args[1].get<std::string>();
        else
            options = &args[1];
    } else if (args.size() == 3) {
        if (!args[1].is_string() || !args[2].is_object())
            return std::unexpected(type_error);
        call.base_url = args[1].get<std::string>();
        options = &args[2];
    }
    // value() falls back to false when the key is absent and throws when the options are not an
    // object. With two arguments that exception is what reports a second argument that is neither
    // a string nor an object.
    if (options)
        call.options.ignore_case = options->value("ignoreCase", false);
    if (call.base_url && std::holds_alternative<Init>(call.input))
        return std::unexpected(type_error);
    return call;
}

// The counterpart of pattern_call for test() and exec(), which take no options. A second argument
// that is not a string throws out of get() and makes the entry malformed instead of a TypeError.
std::expected<MatchCall, std::string_view> match_call(const json& args) {
    MatchCall call{input_of(args), std::nullopt};
    if (args.size() == 2)
        call.base_url = args[1].get<std::string>();
    if (call.base_url && std::holds_alternative<Init>(call.input))
        return std::unexpected(type_error);
    return call;
}

// A missing or non-array list means that no component is exactly empty. Elements that are not
// strings are passed over.
bool is_exactly_empty(const json& entry, std::string_view component) {
    auto it = entry.find("exactly_empty_components");
    if (it == entry.end() || !it->is_array())
        return false;
    return std::any_of(it->begin(), it->end(), [&](const json& name) {
        return name.is_string() && name.get<std::string>() == component;
    });
}

// The URL getter's value of a component, without the getter's ":", "?" or "#".
std::string base_url_component(const url::Url& base, std::string_view component) {
    if (component == "protocol")
        return base.scheme();
    if (component == "hostname")
        return base.hostname();
    if (component == "port")
        return base.port();
    if (component == "pathname")
        return base.pathname();
    // The empty check is needed because substr(1) throws on an empty string. A search of "?q=1"
    // becomes "q=1".
    if (component == "search")
        return base.search().empty() ? "" : base.search().substr(1);
    return base.hash().empty() ? "" : base.hash().substr(1);
}

// A component's pattern string when the case does not give it: "" for the exactly empty ones,
// what an init gives, "*" below a component the init gives, what the base URL gives (never the
// username or password), else "*".
std::string derived_pattern_component(const json& entry, const json& args,
                                      std::string_view component) {
    if (is_exactly_empty(entry, component))
        return "";
    const json* init = !args.empty() && args[0].is_object() ? &args[0] : nullptr;
    // An empty string in the init does not count as given here and goes on to the later rules.
    if (init && init->contains(component) && (*init)[component].is_string() &&
        !(*init)[component].get<std::string>().empty())
        return (*init)[component].get<std::string>();
    // For each component, the ones whose presence in an init stops it from inheriting from the
    // base URL. It needs an entry for every name in component_names, since at() below throws on a
    // missing key.
    static const std::map<std::string_view, std::vector<const char*>> earlier_components{
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    if (init) {
        // Presence alone counts here, so an earlier component given as "" also yields the
        // wildcard.
        const auto& earlier = earlier_components.at(component);
        if (std::any_of(earlier.begin(), earlier.end(),
                        [&](const char* name) { return init->contains(name); }))
            return "*";
    }
    // A non-empty baseURL inside the init takes precedence over a string second argument. A second
    // argument holding options is not a string and is ignored.
    std::optional<std::string> base_text;
    if (init && init->contains("baseURL") && (*init)["baseURL"].is_string() &&
        !(*init)["baseURL"].get<std::string>().empty())
        base_text = (*init)["baseURL"].get<std::string>();
    else if (args.size() > 1 && args[1].is_string())
        base_text = args[1].get<std::string>();
    // A base URL that does not parse contributes nothing, and the component ends up as the
    // wildcard.
    if (base_text && component != "username" && component != "password") {
        if (auto base = url::parse(*base_text))
            return base_url_component(*base, component);
    }
    return "*";
}

using Groups = std::map<std::string, std::optional<std::string>>;

// Formats groups for failure texts. A group "0" holding "a" and an unset group "1" give
// {0:"a",1:undefined,}, so an unset group can be told from an empty one, shown as "".
std::string show(const Groups& groups) {
    std::string out = "{";
    for (const auto& [name, value] : groups)
        out += name + ":" + (value ? "\"" + *value + "\"" : "undefined") + ",";
    return out + "}";
}

std::string show(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "undefined";
}

enum class Outcome { Passed, Failed, Skipped };

// detail holds the failure text or the reason for a skip, and is empty for a pass.
struct CaseResult {
    Outcome outcome;
    std::string detail;
};

CaseResult pass() {
    return {Outcome::Passed, {}};
}
CaseResult fail(std::string detail) {
    return {Outcome::Failed, std::move(detail)};
}
CaseResult skip(std::string detail) {
    return {Outcome::Skipped, std::move(detail)};
}

// The result's inputs against the expected ones: strings equal, inits equal component by
// component.
std::optional<std::string> compare_inputs(const MatchResult& result, const json& expected) {
    // Both forms of result are copied into one list: a match on an init yields that single init, a
    // match on a string yields the strings of result.inputs. The sizes must agree before the loop,
    // which indexes expected by the same position.
    std::vector<Input> actual;
    if (result.init)
        actual.emplace_back(*result.init);
    else
        actual.assign(result.inputs.begin(), result.inputs.end());
    if (actual.size() != expected.size())
        return "exec: " + std::to_string(actual.size()) + " result inputs, expected " +
               std::to_string(expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i].is_string()) {
            const auto* text = std::get_if<std::string>(&actual[i]);
            if (!text || *text != expected[i].get<std::string>())
                return "exec: result input " + std::to_string(i) + " differs";
            continue;
        }
        // Non-const because init_component takes a mutable reference. It points into the local
        // copy, so the match result is untouched.
        auto* init = std::get_if<Init>(&actual[i]);
        if (!init)
            return "exec: result input " + std::to_string(i) + " is not an init";
        Init wanted = init_of(expected[i]);
        for (const char* component : component_names) {
            if (init_component(*init, component) != init_component(wanted, component))
                return std::string("exec: result input ") + std::to_string(i) + " " + component +
                       ": expected " + show(init_component(wanted, component)) + ", got " +
                       show(init_component(*init, component));
        }
    }
    // No value means the inputs agree; otherwise the value is the failure text.
    return std::nullopt;
}

// One entry, judged as the Web Platform Tests harness judges it for the URLPattern
// constructor, its component getters, test() and exec().
CaseResult run_entry(const json& entry) {
    // Without a "pattern" member the arguments are an empty array, which leads to a constructor
    // call with an empty init.
    const json args = entry.value("pattern", json::array());
    if (!args.is_array())
        return fail("the pattern arguments are not an array");
    const json expected_obj = entry.value("expected_obj", json::object());

    auto call = pattern_call(args);
    // The initial error is a placeholder for a refused call. It is not reported, because a missing
    // call returns before made.error() is read.
    std::expected<UrlPattern, PatternError> made = std::unexpected(PatternError::UnexpectedToken);
    if (call) {
        if (const auto* text = std::get_if<std::string>(&call->input))
            made = UrlPattern::create(*text, call->base_url, call->options);
        else
            made = UrlPattern::create(std::get<Init>(call->input), call->options);
    }
    // Has to come before the checks on call and made, since here both a refused call and a failed
    // create() are the wanted outcome. Which error occurred makes no difference.
    if (expected_obj == "error") {
        if (made)
            return fail("constructor: expected an error, got a pattern");
        return pass();
    }
    if (!call)
        return fail("constructor: arguments the interface refuses");
    if (!made) {
        if (made.error() == PatternError::RegexpGroupsUnsupported)
            return skip("regular-expression groups");
        return fail("constructor: unexpected error \"" + std::string(describe(made.error())) +
                    "\"");
    }

    // A string in expected_obj wins; a component left out of it, or given as another type, is
    // derived from the pattern arguments.
    for (const char* component : component_names) {
        std::string expected;
        if (expected_obj.is_object() && expected_obj.contains(component) &&
            expected_obj[component].is_string())
            expected = expected_obj[component].get<std::string>();
        else
            expected = derived_pattern_component(entry, args, component);
        const std::string& actual = pattern_component(*made, component);
        if (actual != expected)
            return fail(std::string("pattern ") + component + ": expected \"" + expected +
                        "\", got \"" + actual + "\"");
    }

    // An entry without inputs tests construction alone.
    if (!entry.contains("inputs"))
        return pass();
    const json& inputs = entry["inputs"];
    if (!inputs.is_array() || inputs.size() > 2)
        return fail("the inputs are not an array of at most two");
    // An absent expected_match becomes JSON null, which below means that no match is expected.
    const json expected_match = entry.value("expected_match", json());
    auto match = match_call(inputs);
    // An expected error is met just by arguments that match_call refuses, such as an init with a
    // base URL string; test() and exec() are not reached.
    if (expected_match == "error") {
        if (match)
            return fail("exec: expected an error, the call was made");
        return pass();
    }
    if (!match)
        return fail("exec: arguments the interface refuses");

    const auto* text = std::get_if<std::string>(&match->input);
    const bool tested =
        text ? made->test(*text, match->base_url) : made->test(std::get<Init>(match->input));
    const auto result =
        text ? made->exec(*text, match->base_url) : made->exec(std::get<Init>(match->input));
    // An object, even an empty one, means a match is expected. test() and exec() are each held to
    // it, so a disagreement between the two fails the case.
    const bool expected_to_match = expected_match.is_object();
    if (tested != expected_to_match)
        return fail(expected_to_match ? "test: expected true" : "test: expected false");
    if (result.has_value() != expected_to_match)
        return fail(expected_to_match ? "exec: expected a match, got none"
                                      : "exec: expected no match, got one");
    // Both calls agreed that there is no match, so there is no result to compare and *result below
    // is safe to dereference.
    if (!result)
        return pass();

    // Without an "inputs" member of its own, the expected match must echo the arguments that were
    // passed in.
    const json& expected_inputs =
        expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
    if (auto differs = compare_inputs(*result, expected_inputs))
        return fail(*differs);

    for (const char* component : component_names) {
        std::string expected_input;
        Groups expected_groups;
        if (expected_match.contains(component)) {
            const json& expected = expected_match[component];
            expected_input = expected.value("input", "");
            const json groups = expected.value("groups", json::object());
            // A null group is one that took no part in the match and becomes nullopt, which does
            // not compare equal to "".
            for (const auto& [name, value] : groups.items())
                expected_groups[name] = value.is_null()
                                            ? std::nullopt
                                            : std::optional<std::string>(value.get<std::string>());
        } else if (!is_exactly_empty(entry, component)) {
            // A component left out is an empty input matched by the default wildcard.
            expected_groups["0"] = "";
        }
        const ComponentResult& actual = result_component(*result, component);
        // Copying into an ordered map makes the comparison independent of the order in which the
        // result lists its groups. An exactly empty component that is left out expects no groups
        // at all.
        Groups actual_groups(actual.groups.begin(), actual.groups.end());
        if (actual.input != expected_input)
            return fail(std::string("exec ") + component + " input: expected \"" + expected_input +
                        "\", got \"" + actual.input + "\"");
        if (actual_groups != expected_groups)
            return fail(std::string("exec ") + component + " groups: expected " +
                        show(expected_groups) + ", got " + show(actual_groups));
    }
    return pass();
}

} // namespace

// A load error returns before any case is counted, so callers check load_error before the counts.
// Each failure adds one text to failures, while a skip adds to its count and its reason is
// dropped.
Summary run_file(const std::string& path) {
    Summary summary;
    std::string error;
    auto data = url::test::read_wpt_json(path, error);
    if (!data) {
        summary.load_error = error;
        return summary;
    }
    if (!data->is_array()) {
        summary.load_error = path + " is not a JSON array";
        return summary;
    }
    for (const json& entry : *data) {
        // Strings between the cases are comments.
        if (!entry.is_object())
            continue;
        // outcome has no value yet; both the try and the catch branch assign the result before the
        // switch reads it.
        CaseResult result;
        // The try block sits inside the loop so that a malformed entry becomes one failure and the
        // entries after it still run. Exceptions of other types leave run_file.
        try {
            result = run_entry(entry);
        } catch (const json::exception& exception) {
            // A value of an unexpected JSON type: the entry is not in the format.
            result = fail(std::string("malformed entry: ") + exception.what());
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
            // The arguments are put in front of the detail to identify the case. An absent member
            // is printed as null.
            summary.failures.push_back(entry.value("pattern", json()).dump() + " " +
                                       entry.value("inputs", json()).dump() + ": " + result.detail);
            break;
        }
    }
    return summary;
}

} // namespace qovra::urlpattern::wpt
