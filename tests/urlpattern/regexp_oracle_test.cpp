// The matcher against the regular expressions that the URL Pattern standard generates, run by
// a JavaScript engine: random part lists and inputs, compared group by group.
#include "url/pattern/matcher.h"
#include "url/pattern/parser.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unistd.h>

namespace qovra::urlpattern {
namespace {

using json = nlohmann::json;

std::expected<std::string, PatternError> identity(std::string_view text) {
    return std::string(text);
}

std::string modifier_text(PartModifier modifier) {
    return std::string(modifier_to_string(modifier));
}

// "generate a regular expression and name list", the regular expression only.
std::string generate_regular_expression(const PartList& parts, const Options& options) {
    std::string result = "^";
    for (const Part& part : parts) {
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None)
                result += escape_regexp_string(part.value);
            else
                result +=
                    "(?:" + escape_regexp_string(part.value) + ")" + modifier_text(part.modifier);
            continue;
        }
        std::string value = part.type == PartType::SegmentWildcard
                                ? generate_segment_wildcard_regexp(options)
                                : std::string(full_wildcard_regexp_value);
        std::string prefix = escape_regexp_string(part.prefix);
        std::string suffix = escape_regexp_string(part.suffix);
        bool repeating =
            part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
        if (prefix.empty() && suffix.empty()) {
            if (!repeating)
                result += "(" + value + ")" + modifier_text(part.modifier);
            else
                result += "((?:" + value + ")" + modifier_text(part.modifier) + ")";
        } else if (!repeating) {
            result +=
                "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier_text(part.modifier);
        } else {
            result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value +
                      "))*)" + suffix + ")";
            if (part.modifier == PartModifier::ZeroOrMore)
                result += "?";
        }
    }
    return result + "$";
}

struct Case {
    std::string pattern;
    std::string regular_expression;
    bool ignore_case;
    std::string input;
    std::optional<GroupValues> mine;
};

std::vector<Case> random_cases(unsigned seed, int patterns, int inputs_each) {
    // Pattern pieces and input code points chosen to meet every wildcard, modifier and
    // delimiter, case folding beyond ASCII, and a line terminator.
    const std::vector<std::string> pieces{"a", "b", "/", ".", "-", ":n",       "*",       "{",
                                          "}", "?", "+", "*", "A", "\xc3\xa9", "\xc7\x85"};
    const std::vector<std::string> input_code_points{
        "a", "b", "/", ".", "-", "A", "\n", "\xc3\xa9", "\xc3\x89", "\xc7\x85", "\xc7\x86"};
    std::mt19937 random(seed);
    std::vector<Case> cases;
    int made = 0;
    for (int attempt = 0; made < patterns && attempt < patterns * 50; ++attempt) {
        std::string pattern;
        int names = 0;
        for (int i = 0, length = static_cast<int>(random() % 10) + 1; i < length; ++i) {
            std::string piece = pieces[random() % pieces.size()];
            if (piece == ":n")
                piece += std::to_string(names++) + "_";
            pattern += piece;
        }
        Options options =
            std::array{default_options(), pathname_options(), hostname_options()}[random() % 3];
        options.ignore_case = random() % 4 == 0;
        auto parts = parse_pattern_string(pattern, options, identity);
        if (!parts)
            continue;
        ++made;
        Program program = compile_program(*parts, options);
        std::string regular_expression = generate_regular_expression(*parts, options);
        for (int j = 0; j < inputs_each; ++j) {
            std::string input;
            for (int i = 0, length = static_cast<int>(random() % 12); i < length; ++i)
                input += input_code_points[random() % input_code_points.size()];
            cases.push_back({pattern, regular_expression, options.ignore_case, input,
                             run_program(program, input)});
        }
    }
    return cases;
}

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/qovra-urlpattern-oracle-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path_ = name;
        }
    }
    ~TempFile() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool node_available() {
    return std::system("command -v node >/dev/null 2>&1") == 0;
}

TEST(RegexpOracle, MatcherAgreesWithTheGeneratedRegularExpressions) {
    if (!node_available())
        GTEST_SKIP() << "node is not installed; it runs the regular expressions to compare with";
    std::vector<Case> cases = random_cases(20261231, 3000, 6);
    TempFile file;
    ASSERT_FALSE(file.path().empty());
    {
        std::ofstream out(file.path());
        for (const Case& c : cases)
            // The "u" flag stands in for "v": the two agree on these expressions, and the "v"
            // of the installed engine mishandles "[^]" (an empty delimiter's segment wildcard).
            out << json{{"re", c.regular_expression},
                        {"flags", c.ignore_case ? "ui" : "u"},
                        {"input", c.input}}
                       .dump()
                << "\n";
    }
    std::string command =
        std::string("node '") + QOVRA_URLPATTERN_ORACLE_SCRIPT + "' < '" + file.path() + "'";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);

    std::size_t line_start = 0;
    int mismatches = 0;
    for (const Case& c : cases) {
        std::size_t line_end = output.find('\n', line_start);
        ASSERT_NE(line_end, std::string::npos) << "the engine answered fewer cases";
        json theirs = json::parse(output.substr(line_start, line_end - line_start), nullptr, false);
        line_start = line_end + 1;
        std::optional<GroupValues> expected;
        if (theirs.is_array()) {
            expected.emplace();
            for (const json& group : theirs)
                expected->push_back(group.is_null()
                                        ? std::nullopt
                                        : std::optional<std::string>(group.get<std::string>()));
        }
        if (expected != c.mine && ++mismatches <= 20)
            ADD_FAILURE() << c.pattern << " as " << c.regular_expression
                          << (c.ignore_case ? " (ignoring case)" : "") << " on "
                          << json(c.input).dump() << ": the regular expression gives "
                          << theirs.dump();
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace qovra::urlpattern
