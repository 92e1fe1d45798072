#include "main/script/init_script.h"
#include "main/script/script_quoting.h"
#include "main/startup/start_address.h"
#include "temp_directory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qovra::shell {
namespace {

using testing::read_file;
using testing::TempDirectory;

struct QuoteCase {
    std::string name;
    std::string text;
    std::string body; // the literal without its surrounding quotes
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

class QuotingTable : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotingTable, WritesRow) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(quote_script_string(c.text), "\"" + c.body + "\"");
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rows, QuotingTable,
    ::testing::Values(
        QuoteCase{"Empty", "", ""}, QuoteCase{"DoubleQuote", "a\"b", "a\\\"b"},
        QuoteCase{"Backslash", "a\\b", "a\\\\b"}, QuoteCase{"Tab", "\t", "\\t"},
        QuoteCase{"LineFeed", "\n", "\\n"}, QuoteCase{"CarriageReturn", "\r", "\\r"},
        // Never \0: before a digit that would read as an octal escape.
        QuoteCase{"Nul", "\0"s, "\\u{0}"},
        QuoteCase{"NulBeforeDigit",
                  "\0"s
                  "1",
                  "\\u{0}1"},
        QuoteCase{"OtherControl", "\x08\x1b\x7f", "\\u{8}\\u{1b}\\u{7f}"},
        QuoteCase{"C1Control", "\u0085", "\\u{85}"}, QuoteCase{"NoBreakSpace", "\u00a0", "\\u{a0}"},
        QuoteCase{"IdeographicSpace", "\u3000", "\\u{3000}"},
        QuoteCase{"LineSeparator", "\u2028", "\\u{2028}"},
        QuoteCase{"ParagraphSeparator", "\u2029", "\\u{2029}"},
        QuoteCase{"ZeroWidthNonJoiner", "\u0645\u200c\u06cc", "\u0645\\u{200c}\u06cc"},
        QuoteCase{"ZeroWidthJoinerInEmoji", "\U0001f468\u200d\U0001f469",
                  "\U0001f468\\u{200d}\U0001f469"},
        QuoteCase{"ByteOrderMark", "\ufeff", "\\u{feff}"},
        QuoteCase{"CombiningAcute", "e\u0301", "e\\u{301}"},
        QuoteCase{"ArabicVowelMark", "\u0628\u064e", "\u0628\\u{64e}"},
        QuoteCase{"VariationSelector", "\u2764\ufe0f", "\u2764\\u{fe0f}"},
        QuoteCase{"PrivateUse", "\ue000\U000f0000", "\\u{e000}\\u{f0000}"},
        QuoteCase{"Unassigned", "\u0378\U0010ffff", "\\u{378}\\u{10ffff}"},
        QuoteCase{"PrintableKeptAsIs",
                  "it's a </script> / ${x} \u0642\u0631\u0622\u0646 \U0001f600",
                  "it's a </script> / ${x} \u0642\u0631\u0622\u0646 \U0001f600"},
        QuoteCase{"ReplacementCharacterItself", "\ufffd", "\ufffd"},
        // Ill-formed UTF-8: each maximal ill-formed subsequence becomes one escaped U+FFFD.
        QuoteCase{"StrayByte",
                  "a\xff"
                  "b",
                  "a\\u{fffd}b"},
        QuoteCase{"TruncatedSequence", "a\xe2\x82", "a\\u{fffd}"},
        QuoteCase{"EncodedSurrogate", "\xed\xa0\x80", "\\u{fffd}\\u{fffd}\\u{fffd}"},
        QuoteCase{"OverlongSlash", "\xc0\xaf", "\\u{fffd}\\u{fffd}"}),
    [](const auto& info) { return info.param.name; });

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

bool node_available() {
    return std::system("command -v node >/dev/null 2>&1") == 0;
}

// Runs a script in strict mode under Node and returns what it wrote.
std::optional<std::string> run_node(const TempDirectory& dir, const std::string& program) {
    const auto script = dir.write("check.js", "\"use strict\";\n" + program);
    const auto output = dir.path() / "out.txt";
    const std::string command = "node '" + script.string() + "' > '" + output.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return read_file(output);
}

TEST(QuotingRoundTrip, NodeReadsBackEveryText) {
    if (!node_available()) {
        GTEST_SKIP() << "node is not installed; the round trip needs a script engine";
    }
    std::string all_controls;
    for (char c = 1; c < 0x20; ++c) {
        all_controls.push_back(c);
    }
    const std::vector<std::string> texts = {
        "",
        "\u2028\u2029 line separators",
        "\u0645\u200c\u06cc\u200d",
        "e\u0301\u0328 a\u0308",
        "\0"s
        "1\0"s
        "07\0"s,
        "\"'`\\\"\\\\",
        "\\u{41}\\x41\\101 not escapes",
        "\u0642\u0631\u0622\u0646 \u06a9\u0631\u06cc\u0645 \u0628\u0650\u0633\u0652\u0645\u0650",
        "\U0001f468\u200d\U0001f469\u200d\U0001f467 \u2764\ufe0f \U0001f1ee\U0001f1f7",
        all_controls + "\x7f\u0085\u009f",
        "\u00a0\u3000\ufeff\ue000\U0010ffff\u0378",
        "</script><!-- ${injected} */",
        "https://example.org/a?q=\"x\\y\"\r\n#f",
    };
    std::string program = "const out = [];\n";
    for (const std::string& text : texts) {
        program +=
            "out.push(Buffer.from(" + quote_script_string(text) + ", 'utf8').toString('hex'));\n";
    }
    program += "process.stdout.write(out.join('\\n'));\n";
    const TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const auto output = run_node(dir, program);
    ASSERT_TRUE(output) << "node rejected the literals";
    std::string expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expected += (i ? "\n" : "") + hex(texts[i]);
    }
    EXPECT_EQ(*output, expected);
}

TEST(QuotingRoundTrip, IllFormedBytesReadBackAsReplacementCharacters) {
    if (!node_available()) {
        GTEST_SKIP() << "node is not installed; the round trip needs a script engine";
    }
    const TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const auto output = run_node(dir, "process.stdout.write(Buffer.from(" +
                                          quote_script_string("a\xff\xed\xa0\x80z") +
                                          ", 'utf8').toString('hex'));\n");
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, hex("a\ufffd\ufffd\ufffd\ufffdz"));
}

TEST(InitScript, MainWindowComposition) {
    const std::string script =
        main_window_script("https://h.example/a?q=\"x\\y\"", "fa", "window.__injected = 1;\n");
    EXPECT_EQ(script, "window.__QV_PANEL_URL=\"https://h.example/a?q=\\\"x\\\\y\\\"\";\n"
                      "window.__QV_BOOT_LANG=\"fa\";\n"
                      "window.__injected = 1;\n");
}

TEST(InitScript, MainWindowWithoutBootLanguageAssignsEmptyString) {
    const std::string script = main_window_script("https://h.example/", "", "");
    EXPECT_EQ(script, "window.__QV_PANEL_URL=\"https://h.example/\";\n"
                      "window.__QV_BOOT_LANG=\"\";\n");
}

TEST(InitScript, FurtherWindowUsesPanelAddressAsWrittenBack) {
    const std::string panel = panel_address_written_back();
    const std::string script = further_window_script(panel, "(function(){})();");
    EXPECT_EQ(script,
              "window.__QV_PANEL_URL=" + quote_script_string(panel) + ";\n" + "(function(){})();");
}

TEST(InitScript, InjectedTextIsAppendedByteForByte) {
    const std::string injected = "a\0b\r\n\xff\u2028 // end"s;
    EXPECT_TRUE(main_window_script("s", "en", injected).ends_with(";\n" + injected));
    EXPECT_TRUE(further_window_script("p", injected).ends_with(";\n" + injected));
}

TEST(InitScript, NodeRunsComposedScriptAndSeesTheValues) {
    if (!node_available()) {
        GTEST_SKIP() << "node is not installed; the composed script needs a script engine";
    }
    const std::string address = "https://h.example/a?q=\"x\\y\"&n=\u2028\0"s
                                "9";
    const std::string script = main_window_script(address, "\u00e9",
                                                  "window.__seen = [window.__QV_PANEL_URL, "
                                                  "window.__QV_BOOT_LANG];\n");
    const TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const auto output =
        run_node(dir, "var window = {};\n" + script +
                          "\nprocess.stdout.write(window.__seen.map(s => Buffer.from(s, "
                          "'utf8').toString('hex')).join(' '));\n");
    ASSERT_TRUE(output) << "node rejected the composed script";
    EXPECT_EQ(*output, hex(address) + " " + hex("\u00e9"));
}

} // namespace
} // namespace qovra::shell
