#include "url/pattern/matcher.h"
#include "url/pattern/parser.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::urlpattern {
namespace {

std::expected<std::string, PatternError> identity(std::string_view text) {
    return std::string(text);
}

Program compile(std::string_view pattern, const Options& options) {
    auto parts = parse_pattern_string(pattern, options, identity);
    EXPECT_TRUE(parts.has_value()) << pattern;
    return compile_program(parts ? *parts : PartList{}, options);
}

constexpr std::optional<std::string> undefined = std::nullopt;

struct MatchCase {
    std::string pattern;
    Options options;
    std::string input;
    std::optional<GroupValues> expected; // nullopt: no match
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.pattern << " on " << c.input;
}

class Matcher : public testing::TestWithParam<MatchCase> {};

// The expectations are what the URL Pattern standard's generated regular expression gives for each
// case.
TEST_P(Matcher, FindsTheRegularExpressionsFirstMatch) {
    const auto& c = GetParam();
    auto groups = run_program(compile(c.pattern, c.options), c.input);
    EXPECT_EQ(groups, c.expected);
}

const Options path = pathname_options();
const Options host = hostname_options();
const Options plain = default_options();
const Options folded{std::nullopt, std::nullopt, true};
const Options folded_path{U'/', U'/', true};

INSTANTIATE_TEST_SUITE_P(
    Cases, Matcher,
    testing::Values(
        // Fixed text, whole-input only.
        MatchCase{"/foo", path, "/foo", GroupValues{}},
        MatchCase{"/foo", path, "/foo/", std::nullopt},
        MatchCase{"/foo", path, "/fo", std::nullopt}, MatchCase{"", plain, "", GroupValues{}},
        MatchCase{"", plain, "x", std::nullopt},
        // Segment wildcards stop at the delimiter; without one they take anything.
        MatchCase{"/:a/:b", path, "/x/y", GroupValues{"x", "y"}},
        MatchCase{"/:a", path, "/x/y", std::nullopt}, MatchCase{"/:a", path, "/", std::nullopt},
        MatchCase{":sub.example", host, "a.example", GroupValues{"a"}},
        MatchCase{":sub.example", host, "a.b.example", std::nullopt},
        MatchCase{":a", plain, "x/y.z", GroupValues{"x/y.z"}},
        // Lazy segment wildcards, greedy full wildcards.
        MatchCase{":a:b", plain, "abc", GroupValues{"a", "bc"}},
        MatchCase{"*:b", plain, "abc", GroupValues{"ab", "c"}},
        MatchCase{"*-*", plain, "a-b-c", GroupValues{"a-b", "c"}},
        MatchCase{":a-*", plain, "a-b-c", GroupValues{"a", "b-c"}},
        // A full wildcard is "." in a regular expression: no line terminators.
        MatchCase{"*", plain, "a\nb", std::nullopt},
        MatchCase{":a", plain, "a\nb", GroupValues{"a\nb"}},
        // Optional groups: a skipped group is undefined, with its prefix.
        MatchCase{"/products/:id?", path, "/products", GroupValues{undefined}},
        MatchCase{"/products/:id?", path, "/products/7", GroupValues{"7"}},
        MatchCase{"/products/:id?", path, "/products/", std::nullopt},
        MatchCase{"/*?", path, "/", GroupValues{""}},
        MatchCase{"/*?", path, "", GroupValues{undefined}},
        // "(.*)?" never takes part with the empty string: the iteration would be empty.
        MatchCase{"*?", plain, "", GroupValues{undefined}},
        MatchCase{"*?", plain, "ab", GroupValues{"ab"}},
        // Repeated groups capture the whole run, separators included.
        MatchCase{"/files/:path+", path, "/files/a/b", GroupValues{"a/b"}},
        MatchCase{"/files/:path+", path, "/files", std::nullopt},
        MatchCase{"/files/:path*", path, "/files", GroupValues{undefined}},
        MatchCase{"/files/:path*", path, "/files/a/b/c", GroupValues{"a/b/c"}},
        MatchCase{"/files/:path*", path, "/files/a//c", std::nullopt},
        MatchCase{"/:a+/:b", path, "/x/y/z", GroupValues{"x/y", "z"}},
        MatchCase{"{:a.}+x", plain, "p.q.x", GroupValues{"p.q"}},
        MatchCase{":a*", plain, "", GroupValues{""}},
        MatchCase{":a+", plain, "abc", GroupValues{"abc"}},
        MatchCase{"**", plain, "", GroupValues{""}},
        MatchCase{"**", plain, "abc", GroupValues{"abc"}},
        MatchCase{"*+-*", plain, "a-b", GroupValues{"a", "b"}},
        // Fixed text with modifiers.
        MatchCase{"{/old}?/page", path, "/page", GroupValues{}},
        MatchCase{"{/old}?/page", path, "/old/page", GroupValues{}},
        MatchCase{"{ab}*c", plain, "ababc", GroupValues{}},
        MatchCase{"{ab}*c", plain, "abac", std::nullopt},
        MatchCase{"{ab}+c", plain, "c", std::nullopt},
        // Braced groups with prefix and suffix.
        MatchCase{"{<:a>}?", plain, "<x>", GroupValues{"x"}},
        MatchCase{"{<:a>}?", plain, "", GroupValues{undefined}},
        MatchCase{"{<:a>}+", plain, "<x><y>", GroupValues{"x><y"}},
        MatchCase{"{<:a>}*", plain, "", GroupValues{undefined}},
        // Case folding when asked, on code points.
        MatchCase{"/Foo", path, "/foo", std::nullopt},
        MatchCase{"/Foo", folded_path, "/fOO", GroupValues{}},
        MatchCase{"straße", folded, "STRASSE", std::nullopt}, // simple folding only
        MatchCase{"ǅ", folded, "ǆ", GroupValues{}},
        MatchCase{"é:a", folded, "Éx", GroupValues{"x"}},
        // Matching counts code points, not bytes.
        MatchCase{"{:a}?é", plain, "é", GroupValues{undefined}},
        MatchCase{":a:b", plain, "éx", GroupValues{"é", "x"}}));

TEST(Matcher, InvalidUtf8InputDoesNotMatch) {
    EXPECT_FALSE(run_program(compile("*", plain), "\xff").has_value());
}

TEST(Matcher, FailingMatchStaysLinearWithManyGroups) {
    // Without memoisation this pattern tries every way of cutting the input into four
    // pieces: hundreds of millions of steps.
    Program program = compile(":a:b:c:d!", plain);
    std::string input(300, 'x');
    MatchStats stats;
    EXPECT_FALSE(run_program(program, input, &stats).has_value());
    EXPECT_LE(stats.steps, 4 * program.instructions.size() * (input.size() + 1));
}

TEST(Matcher, ManyWildcardsInARowOnALongInputFinish) {
    Program program = compile("/" + std::string(60, '*') + "/x", path);
    std::string input = "/" + std::string(20000, 'a');
    MatchStats stats;
    EXPECT_FALSE(run_program(program, input, &stats).has_value());
    EXPECT_LE(stats.steps, 4 * program.instructions.size() * (input.size() + 1));
    EXPECT_TRUE(run_program(program, input + "/x").has_value());
}

TEST(Matcher, InputTooLongForTheMemoIsRefusedNotRun) {
    Program program = compile(std::string(4096, '*'), plain);
    std::string input(max_explored_pairs / program.branch_count + 1, 'a');
    EXPECT_FALSE(run_program(program, input).has_value());
}

} // namespace
} // namespace qovra::urlpattern
