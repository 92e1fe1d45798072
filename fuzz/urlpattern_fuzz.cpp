// The URL Pattern compiler and matcher on arbitrary patterns. Layout: line 1 the constructor
// string, or "{init}" followed by nine lines for the components and the base URL (a line
// starting with "=" gives a value, any other line leaves it out); line 2 an optional base URL;
// the remaining lines URLs to match. A leading "!" asks for ignore-case.
//
// Invariants: compiling and matching never crash; a pattern compiled from separate components
// compiles again from its own normalised strings; a match reports the matched URL and the
// pattern still matches after its strings are compiled again; compiling a second time changes
// nothing. (The first time may: a port such as "80x" is cut to "80" only when it is compiled, so
// the default port of the scheme is dropped one round later.)
#include "fuzz_check.h"
#include "url/pattern/url_pattern.h"

#include <array>
#include <optional>
#include <string>

namespace {

using qovra::fuzz::check;
using qovra::urlpattern::Init;
using qovra::urlpattern::PatternOptions;
using qovra::urlpattern::UrlPattern;

// Components given one by one lose one trailing ":" of the protocol and one leading "?" or "#"
// of search and hash, so each string gets its decoration back first.
Init init_of_strings(const UrlPattern& pattern) {
    Init init;
    init.protocol = pattern.protocol() + ":";
    init.username = pattern.username();
    init.password = pattern.password();
    init.hostname = pattern.hostname();
    init.port = pattern.port();
    init.pathname = pattern.pathname();
    init.search = "?" + pattern.search();
    init.hash = "#" + pattern.hash();
    return init;
}

std::array<std::string, 8> strings_of(const UrlPattern& p) {
    return {p.protocol(), p.username(), p.password(), p.hostname(),
            p.port(),     p.pathname(), p.search(),   p.hash()};
}

std::string joined(const std::array<std::string, 8>& strings) {
    std::string out;
    for (const auto& s : strings) {
        out += s;
        out += " | ";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = qovra::fuzz::as_text(data, size);
    PatternOptions options;
    if (text.starts_with('!')) {
        options.ignore_case = true;
        text.remove_prefix(1);
    }
    const auto lines = qovra::fuzz::split_lines(text);

    std::size_t next = 1;
    std::optional<std::expected<UrlPattern, qovra::urlpattern::PatternError>> made;
    bool from_init = false;
    if (lines[0] == "{init}") {
        std::array<std::optional<std::string>, 9> fields;
        for (auto& field : fields) {
            if (next < lines.size() && lines[next].starts_with('=')) {
                field = std::string(lines[next].substr(1));
            }
            ++next;
        }
        Init init{fields[0], fields[1], fields[2], fields[3], fields[4],
                  fields[5], fields[6], fields[7], fields[8]};
        made = UrlPattern::create(init, options);
        from_init = true;
    } else {
        std::optional<std::string_view> base;
        if (lines.size() > 1 && !lines[1].empty()) {
            base = lines[1];
        }
        next = 2;
        made = UrlPattern::create(lines[0], base, options);
    }
    if (!*made) {
        return 0;
    }
    const UrlPattern& pattern = **made;

    const auto again = UrlPattern::create(init_of_strings(pattern), options);
    if (from_init) {
        check(again.has_value(), "normalised component strings do not compile");
    }
    if (again) {
        const auto third = UrlPattern::create(init_of_strings(*again), options);
        check(third.has_value(), "normalised component strings do not compile");
        check(strings_of(*third) == strings_of(*again), "normalising is not idempotent",
              joined(strings_of(*again)) + " became " + joined(strings_of(*third)));
    }

    for (std::size_t at = next; at < lines.size(); ++at) {
        const auto result = pattern.exec(lines[at]);
        if (!result) {
            continue;
        }
        check(!result->inputs.empty() && result->inputs[0] == lines[at],
              "a match that does not report its input");
        if (again) {
            check(again->test(lines[at]), "the normalised pattern no longer matches");
        }
    }
    return 0;
}
