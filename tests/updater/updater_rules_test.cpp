/*
 * Table-driven checks of the updater's small helpers: base64 decoding, installer names and kinds,
 * progress figures with their JSON and event, and the text form of paths. In the tables, a row is
 * a case struct handed to one parameterised test body, and its name field becomes the test's
 * suffix as well as its printed form. Results are compared exactly, so a changed error text or
 * JSON key order fails here. The tests share no state and touch no files, so their order does not
 * matter.
 */
#include "main/updater/base64.h"
#include "main/updater/download_directory.h"
#include "main/updater/installer_name.h"
#include "main/updater/update_progress.h"
#include "test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace qovra::shell {
namespace {

using namespace std::string_literals;

// ---- base64

struct Base64Case {
    // Used as the test's suffix, so it has to be unique within its table and made of letters and
    // digits.
    std::string name;
    std::string text;
    std::optional<std::string> bytes; // nothing: refused
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would print the struct as raw bytes.
void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << c.name;
}

// The leading `::` is needed: inside qovra::shell a plain `testing` finds the namespace of the
// test helpers, not googletest.
class Base64Decoding : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decoding, DecodesOrRefuses) {
    // Compares optionals, so a refusal (nothing) and a successful decoding to zero bytes ("") are
    // different results.
    EXPECT_EQ(decode_base64(GetParam().text), GetParam().bytes);
}

// "QQ" is 010000 010000: the first eight bits are 65, "A", and four zero bits are left over. "QR"
// ends in 010001, so its leftover is 0001. A lone "Q" has six bits, too few for a byte, and gives
// an empty success. Rows holding a NUL byte need the `s` suffix, because a plain literal would end
// there: "QQ" would be left and decode to "A".
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decoding,
    ::testing::Values(
        Base64Case{"Padded", "QQ==", "A"}, Base64Case{"Unpadded", "QQ", "A"},
        Base64Case{"HalfPadded", "QQ=", "A"},
        // Everything after the first "=" is ignored, even bytes that would be refused before it.
        Base64Case{"JunkAfterPadding", "QQ==junk!!\x01\xff-_", "A"},
        Base64Case{"LoneSymbol", "Q", ""}, Base64Case{"LineFeedInside", "QU\nJD", "ABC"},
        Base64Case{"AllSkippedBytes", " Q\tU\rJ\nD ", "ABC"},
        Base64Case{"UrlSafeMinusRefused", "QQ-=", std::nullopt},
        Base64Case{"UrlSafeUnderscoreRefused", "Q_==", std::nullopt}, Base64Case{"Empty", "", ""},
        Base64Case{"WhitespaceOnly", " \t\r\n", ""},
        Base64Case{"NonAscii", "QQ\xc3\xa9", std::nullopt},
        Base64Case{"OtherControl", "QQ\v", std::nullopt},
        Base64Case{"NulByte", "QQ\0=="s, std::nullopt},
        Base64Case{"PlusAndSlash", "+/+/", "\xfb\xff\xbf"},
        // Leftover bits that are not zero are accepted and dropped.
        Base64Case{"NonZeroLeftover", "QR", "A"},
        Base64Case{"AllByteValues", "AAEC/f7/", "\x00\x01\x02\xfd\xfe\xff"s},
        Base64Case{"LongText",
                   "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}),
    [](const auto& info) { return info.param.name; });

// The 256 bytes make 85 groups of three and one byte over, so the test encoder's padded tail is
// used too. The table's tests run under the prefix "Cases/", so this plain test can share the
// suite name without mixing fixtures.
TEST(Base64Decoding, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    EXPECT_EQ(decode_base64(testing::encode_base64(all)), all);
}

// ---- installer names

struct NameCase {
    std::string name;
    std::string filename;
    std::string expected; // the kept name, or the error text
    // Selects how `expected` is read: as the kept name when true, as the error text when false.
    bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallerName : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstallerName, SanitisesOrRefuses) {
    const auto result = sanitize_installer_name(GetParam().filename);
    if (GetParam().accepted) {
        // Text after << is evaluated only when the assertion fails, so error() is read only if
        // there is an error. ASSERT rather than EXPECT, because the next line dereferences the
        // result.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, GetParam().expected);
    } else {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), GetParam().expected);
    }
}

// "../../Setup Tool (2).EXE" keeps what follows the last separator, then loses its spaces and
// brackets, giving "SetupTool2.EXE"; the case of the ending is kept. The limit is 128 characters
// with the ending included: 124 + 4 passes, 125 + 4 does not. "..exe" is refused for its kind and
// not for its name, although it ends in ".exe".
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerName,
    ::testing::Values(
        NameCase{"PathAndPunctuation", "../../Setup Tool (2).EXE", "SetupTool2.EXE", true},
        NameCase{"BackslashPath", "C:\\Users\\me\\setup.msi", "setup.msi", true},
        NameCase{"LastSeparatorWins", "a\\b/c\\Tool.AppImage", "Tool.AppImage", true},
        NameCase{"Deb", "qovra_1.0-2_amd64.deb", "qovra_1.0-2_amd64.deb", true},
        NameCase{"NonAsciiDropped", "نصب-x.deb", "-x.deb", true},
        NameCase{"TrailingDotsRemoved", "setup.exe...", "setup.exe", true},
        NameCase{"LeadingDotsOnlyExe", "..exe", "unsupported installer kind", false},
        NameCase{"DotsOnly", "....", "bad installer name", false},
        NameCase{"Empty", "", "bad installer name", false},
        NameCase{"NothingAfterSeparator", "dir/", "bad installer name", false},
        NameCase{"NothingKept", "(  )", "bad installer name", false},
        NameCase{"UnknownKind", "setup.zip", "unsupported installer kind", false},
        NameCase{"EndingInsideOnly", "setup.exe.txt", "unsupported installer kind", false},
        NameCase{"Exactly128", std::string(124, 'a') + ".exe", std::string(124, 'a') + ".exe",
                 true},
        // Dropped characters do not count towards the limit.
        NameCase{"Exactly128AfterDropping", std::string(124, 'a') + "  ().exe",
                 std::string(124, 'a') + ".exe", true},
        NameCase{"Length129", std::string(125, 'a') + ".exe", "bad installer name", false},
        // The length is checked before the kind.
        NameCase{"LongWithoutKind", std::string(200, 'a'), "bad installer name", false}),
    [](const auto& info) { return info.param.name; });

struct KindCase {
    std::string name;
    std::string path;
    InstallerKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallerKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(InstallerKindOf, FollowsTheEnding) {
    EXPECT_EQ(installer_kind(GetParam().path), GetParam().kind);
}

// "Setup.EXE" shows that the case of the ending does not matter, and the last row that an ending
// still counts after bytes that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerKindOf,
    ::testing::Values(KindCase{"Exe", "/tmp/qovra-update/Setup.EXE", InstallerKind::windows_style},
                      KindCase{"Msi", "/tmp/qovra-update/a.msi", InstallerKind::windows_style},
                      KindCase{"AppImage", "/tmp/qovra-update/x.AppImage", InstallerKind::appimage},
                      KindCase{"Deb", "/tmp/qovra-update/x.deb", InstallerKind::desktop_opened},
                      // Only the final component counts.
                      KindCase{"DirectoryEnding", "/tmp/a.exe/x.deb",
                               InstallerKind::desktop_opened},
                      KindCase{"NonUtf8Name", "/tmp/\xff\xfe.exe", InstallerKind::windows_style}),
    [](const auto& info) { return info.param.name; });

// ---- progress payload

struct ProgressCase {
    std::string name;
    std::uint64_t received;
    // 0 stands for an unknown size; the expected percent is then -1.
    std::uint64_t total;
    std::string json;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressPayload : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressPayload, WritesKeysInOrder) {
    EXPECT_EQ(update_progress_json(make_update_progress(GetParam().received, GetParam().total)),
              GetParam().json);
}

// Percentages round half up: 1 of 200 is 0.5 and gives 1, while 1 of 201 is just under 0.5 and
// gives 0. The "Largest" row guards the arithmetic: multiplying its received count by 100 in 64
// bits would wrap, and the quotient would come out near 1 instead of 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressPayload,
    ::testing::Values(
        ProgressCase{"UnknownTotalNothing", 0, 0, R"({"received":0,"total":0,"percent":-1})"},
        ProgressCase{"UnknownTotal", 5000, 0, R"({"received":5000,"total":0,"percent":-1})"},
        ProgressCase{"OneThird", 1, 3, R"({"received":1,"total":3,"percent":33})"},
        ProgressCase{"TwoThirds", 2, 3, R"({"received":2,"total":3,"percent":67})"},
        ProgressCase{"Whole", 3, 3, R"({"received":3,"total":3,"percent":100})"},
        ProgressCase{"HalfRoundsUp", 1, 200, R"({"received":1,"total":200,"percent":1})"},
        ProgressCase{"JustBelowHalf", 1, 201, R"({"received":1,"total":201,"percent":0})"},
        ProgressCase{"BeyondTotalCapped", 7, 3, R"({"received":7,"total":3,"percent":100})"},
        ProgressCase{"Largest", std::numeric_limits<std::uint64_t>::max(),
                     std::numeric_limits<std::uint64_t>::max(),
                     R"({"received":18446744073709551615,"total":18446744073709551615,)"
                     R"("percent":100})"},
        ProgressCase{"FarBeyondTotal", std::numeric_limits<std::uint64_t>::max(), 1,
                     R"({"received":18446744073709551615,"total":1,"percent":100})"}),
    [](const auto& info) { return info.param.name; });

TEST(ProgressEvent, SendsTheEventNameAndPayload) {
    std::string sent_name;
    std::string sent_json;
    const EventSender send = [&](std::string_view name,
                                 std::string_view json) -> std::expected<void, std::string> {
        // Assigning to the strings copies the text, so the checks below do not depend on the views
        // staying valid after the call.
        sent_name = name;
        sent_json = json;
        return {};
    };
    ASSERT_TRUE(emit_update_progress(send, make_update_progress(1, 2)).has_value());
    EXPECT_EQ(sent_name, "qovra://update-progress");
    EXPECT_EQ(sent_json, R"({"received":1,"total":2,"percent":50})");
}

// At this level a sender's failure reaches the caller unchanged; ignoring it is left to whoever
// emits the event.
TEST(ProgressEvent, PassesTheSendersErrorOn) {
    const EventSender send = [](std::string_view,
                                std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("no listeners"s);
    };
    const auto result = emit_update_progress(send, make_update_progress(1, 2));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no listeners");
}

// ---- path text for pages

TEST(PathDisplayText, KeepsUtf8AndReplacesOtherBytes) {
    EXPECT_EQ(path_display_text("/tmp/qovra-update/نصب.deb"), "/tmp/qovra-update/نصب.deb");
    // The literal is split after \xff because a hex escape takes in all hex digits that follow,
    // and the "b" would become part of it. The byte 0xff never occurs in UTF-8, so U+FFFD (EF BF
    // BD) takes its place.
    EXPECT_EQ(path_display_text("/tmp/a\xff"
                                "b/x.deb"),
              "/tmp/a\xef\xbf\xbd"
              "b/x.deb");
    // A truncated sequence is one ill-formed subsequence, so it gives one U+FFFD.
    EXPECT_EQ(path_display_text("/t\xe2\x82/x"), "/t\xef\xbf\xbd/x");
    EXPECT_EQ(path_display_text(""), "");
}

} // namespace
} // namespace qovra::shell
