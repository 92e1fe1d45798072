// Bad input of every kind ends in a URL or an error: never a crash, a hang or a bad read.
// The sanitizer build runs these.
#include "url/url.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using qovra::url::ParseError;
using qovra::url::Url;

// Joins the piece to itself the given number of times, and zero times gives an empty string. The
// exact size is reserved first, so even megabyte inputs are built with one allocation for the
// text.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(HostileInput, InvalidUtf8ReadsAsReplacementCharacters) {
    struct Case {
        std::string input;
        std::string pathname;
    };
    // EF BF BD is the UTF-8 form of U+FFFD, so each %EF%BF%BD in an expected path stands for one
    // replacement character. F4 90 would begin a code point above U+10FFFF, so none of its four
    // bytes join up and four replacements come out.
    const Case cases[] = {
        {"https://h/\xFF", "/%EF%BF%BD"},
        // A truncated sequence at the end is one replacement character.
        {"https://h/a\xE2\x82", "/a%EF%BF%BD"},
        // Overlong forms and encoded surrogates are one per byte.
        {"https://h/\xC0\xAF", "/%EF%BF%BD%EF%BF%BD"},
        {"https://h/\xED\xA0\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        // A broken sequence does not swallow the ASCII byte after it.
        {"https://h/\xE2x", "/%EF%BF%BDx"},
        {"https://h/\xF4\x90\x80\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    };
    for (const auto& c : cases) {
        auto url = qovra::url::parse(c.input);
        // The ASSERT ends the test here on failure, so the next line never dereferences a result
        // that holds an error.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->pathname(), c.pathname);
    }
    // In a host the replacement character fails the domain parser, percent-encoded or not.
    EXPECT_EQ(qovra::url::parse("https://a\xFF.b/").error(), ParseError::DomainToAscii);
    EXPECT_EQ(qovra::url::parse("https://a%FF.b/").error(), ParseError::DomainToAscii);
    // An opaque host keeps it, encoded.
    auto opaque = qovra::url::parse("foo://a\xFF/");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->hostname(), "a%EF%BF%BD");
    // A scheme with a bad byte is not a scheme.
    EXPECT_FALSE(qovra::url::parse("ht\xFFtp://h/"));
}

TEST(HostileInput, ControlCharacters) {
    auto nul_path = qovra::url::parse(std::string("https://h/a\0b", 13));
    ASSERT_TRUE(nul_path);
    EXPECT_EQ(nul_path->pathname(), "/a%00b");
    EXPECT_FALSE(qovra::url::parse(std::string("https://a\0b/", 12)));
    // The literal is split because a hex escape takes every hex digit after it: "\x7Fb" would be
    // read as one escape, with the "b" lost.
    EXPECT_FALSE(qovra::url::parse("https://a\x7F"
                                   "b/"));
    EXPECT_FALSE(qovra::url::parse("https://a\x01"
                                   "b/"));
    // Tabs, carriage returns and newlines are dropped before parsing, even inside the scheme and
    // between the slashes, so what is left is a plain https URL.
    auto tabs = qovra::url::parse("h\tt\rt\np\ts://h\n/");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->href(), "https://h/");
    // Leading control characters are trimmed, so a thousand of them shrink to the empty string,
    // which fails without a base just as the next line does.
    EXPECT_FALSE(qovra::url::parse(repeat("\x01", 1000)));
    EXPECT_FALSE(qovra::url::parse(""));
}

TEST(HostileInput, OneMegabyteComponents) {
    const std::size_t mb = 1 << 20;
    const std::string big(mb, 'a');
    auto path = qovra::url::parse("https://h/" + big);
    ASSERT_TRUE(path);
    // The extra byte is the slash that starts the path.
    EXPECT_EQ(path->pathname().size(), mb + 1);
    auto host = qovra::url::parse("https://" + big + "/");
    ASSERT_TRUE(host);
    // An ASCII host has no length limit in the parser, so the whole megabyte must come back as the
    // hostname.
    EXPECT_EQ(host->hostname().size(), mb);
    auto query = qovra::url::parse("https://h/?" + repeat(" ", mb) + "x");
    ASSERT_TRUE(query);
    // Each space turns into the three bytes "%20"; the other two bytes are the leading "?" and the
    // final "x".
    EXPECT_EQ(query->search().size(), 3 * mb + 2);
    auto user = qovra::url::parse("https://" + big + ":" + big + "@h/");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password().size(), mb);
    auto opaque = qovra::url::parse("foo:" + big);
    ASSERT_TRUE(opaque);
    // A megabyte of non-ASCII host goes through ToASCII.
    auto idna = qovra::url::parse("https://" + repeat("\xC3\xBC", mb / 2) + "/");
    // Either outcome is accepted for one label this long. What counts is that the parse ends, and
    // that a host, if there is one, is in its ASCII form.
    if (idna) {
        EXPECT_TRUE(idna->hostname().starts_with("xn--"));
    }
    // Here the same amount of text is cut into about 350,000 short labels of three bytes each, dot
    // included, and this one has to parse.
    auto idna_labels = qovra::url::parse("https://" + repeat("\xC3\xBC.", mb / 3) + "/");
    ASSERT_TRUE(idna_labels);
    EXPECT_TRUE(idna_labels->hostname().starts_with("xn--tda.xn--tda."));
    // A megabyte of bytes that are not UTF-8.
    EXPECT_TRUE(qovra::url::parse("https://h/" + std::string(mb, '\xFF')));
    // With no scheme in front and no base, the bytes can't be read as a relative reference either,
    // so the parse fails.
    EXPECT_FALSE(qovra::url::parse(std::string(mb, '\xFF')));
    // IPv6 brackets around a megabyte.
    EXPECT_FALSE(qovra::url::parse("http://[" + repeat("1:", mb / 2) + "]/"));
}

TEST(HostileInput, DeepDotSegments) {
    // Deep enough that a parser recursing per segment, or copying the whole path at each step,
    // would show up as a crash or a very slow run.
    const std::size_t depth = 200000;
    auto up = qovra::url::parse("https://h/" + repeat("../", depth) + "x");
    ASSERT_TRUE(up);
    // A ".." at the root has nothing to remove and is ignored, so only the last segment survives.
    EXPECT_EQ(up->href(), "https://h/x");
    // Each "../" takes away one "a", so the two halves cancel out. The final slash leaves one
    // empty segment, which is written as "/".
    auto down_and_up = qovra::url::parse("https://h/" + repeat("a/", depth) + repeat("../", depth));
    ASSERT_TRUE(down_and_up);
    EXPECT_EQ(down_and_up->pathname(), "/");
    // "%2e%2E" counts as ".." in either letter case, and in a special URL the backslash separates
    // segments, so ".\\" is a single-dot segment that adds nothing.
    auto encoded =
        qovra::url::parse("https://h/" + repeat("%2e%2E/", depth) + repeat(".\\", depth));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->pathname(), "/");
    auto base = qovra::url::parse("https://h/" + repeat("a/", depth));
    ASSERT_TRUE(base);
    auto relative = qovra::url::parse(repeat("../", depth / 2), &*base);
    ASSERT_TRUE(relative);
    // The base has 200,000 "a" segments and an empty last one. Resolving drops the empty one,
    // 100,000 ".." remove as many "a"s, and the final slash adds an empty segment: 100,000 + 1.
    EXPECT_EQ(relative->path_segments().size(), depth / 2 + 1);
}

TEST(HostileInput, ManyDots) {
    const std::size_t count = 100000;
    auto dots = qovra::url::parse("https://" + std::string(count, '.') + "/");
    ASSERT_TRUE(dots);
    // Empty labels are kept, so no dot may be lost or merged.
    EXPECT_EQ(dots->hostname().size(), count);
    auto labels = qovra::url::parse("https://" + repeat("a.", count) + "/");
    ASSERT_TRUE(labels);
    // Ends in a number, so it must be IPv4, which it cannot be.
    EXPECT_EQ(qovra::url::parse("https://" + repeat("1.", count) + "/").error(),
              ParseError::Ipv4Invalid);
    // The non-ASCII first letter sends the host through ToASCII. The last label is still "1", so
    // the result must be an IPv4 address and fails as one.
    EXPECT_FALSE(
        qovra::url::parse("https://" + repeat("\xC3\xBC", 1) + std::string(count, '.') + "1/"));
    // These three bytes are U+3002, the ideographic full stop, which maps to ".". A failed parse
    // is accepted too; a successful one must have turned each of them into a dot.
    auto unicode_dots = qovra::url::parse("https://" + repeat("\xE3\x80\x82", count) + "/");
    if (unicode_dots) {
        EXPECT_EQ(unicode_dots->hostname(), std::string(count, '.'));
    }
}

TEST(HostileInput, HugePorts) {
    const std::string nines(1 << 20, '9');
    // A million digits would overflow any integer type, so the range has to be checked while the
    // digits are read, not after.
    EXPECT_EQ(qovra::url::parse("http://h:" + nines + "/").error(), ParseError::PortOutOfRange);
    // The value counts, not the number of digits: the zeros add nothing, 80 is the default for
    // http, and the port reads as empty.
    auto zeros = qovra::url::parse("http://h:" + std::string(1 << 20, '0') + "80/");
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->port(), "");
    // This is 2^32 + 81, so a 32-bit sum that wrapped round would come out as the valid port 81.
    EXPECT_EQ(qovra::url::parse("http://h:4294967377/").error(), ParseError::PortOutOfRange);
    Url url = *qovra::url::parse("http://h:81/");
    // A setter given a port out of range leaves the old one in place.
    url.set_port(nines);
    EXPECT_EQ(url.port(), "81");
    // The host is taken before the port is read, so the new host stays although its port is
    // refused and 81 is kept.
    url.set_host("x:" + nines);
    EXPECT_EQ(url.host(), "x:81");
}

TEST(HostileInput, ManyAtSigns) {
    const std::size_t count = 100000;
    auto url = qovra::url::parse("https://" + std::string(count, '@') + "h/");
    ASSERT_TRUE(url);
    // The last "@" ends the user info and is not part of it. The 99,999 before it are data and are
    // percent-encoded.
    EXPECT_EQ(url->username(), repeat("%40", count - 1));
    EXPECT_EQ(url->hostname(), "h");
    auto colons = qovra::url::parse("https://" + repeat("a:", count) + "@h/");
    ASSERT_TRUE(colons);
    // Only the first ":" separates the name from the password; the later ones fall into the
    // password.
    EXPECT_EQ(colons->username(), "a");
}

// Random byte strings from URL-ish pieces: each parse ends, and whatever parses reads back the
// same (the serializer's output parses to itself).
TEST(HostileInput, RandomInputsParseOrFailAndSerializeStably) {
    const std::string_view pieces[] = {
        "http:",        "https:", "file:",     "foo:", "blob:",    "//",   "/",
        "\\",           "?",      "#",         "@",    ":",        ".",    "..",
        "%2e",          "%",      "%41",       "[",    "]",        "::",   "1",
        "0x",           "255",    "a",         "Z",    "\xC3\xBC", "\xFF", " ",
        "\t",           "\x01",   "localhost", "c:",   "|",        "xn--", "\xE3\x80\x82",
        "\xE2\x80\x8D", "-"};
    // A fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261231);
    // Both bounds of this distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    auto base = qovra::url::parse("https://u:p@h:8/a/b?q#f");
    ASSERT_TRUE(base);
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string input;
        for (int n = length(random); n > 0; --n)
            input += pieces[pick(random)];
        // Each input is parsed without a base and then against one, since many of the strings are
        // only valid as relative references.
        const Url* bases[] = {nullptr, &*base};
        for (const Url* b : bases) {
            auto url = qovra::url::parse(input, b);
            if (!url)
                continue;
            ++parsed;
            // The output is parsed without a base, even when the input needed one, because a
            // serialized URL has to stand on its own.
            auto again = qovra::url::parse(url->href());
            ASSERT_TRUE(again) << "<" << input << "> gave <" << url->href() << ">";
            EXPECT_EQ(again->href(), url->href()) << "<" << input << ">";
            EXPECT_EQ(*again, *url) << "<" << input << ">";
        }
    }
    // Guards against an empty pass: if every input failed to parse, the checks in the loop would
    // never have run.
    EXPECT_GT(parsed, 0);
}

// Random setter calls on random URLs keep the record one that serializes stably.
TEST(HostileInput, RandomSettersKeepUrlsStable) {
    // The starts differ in what a setter may change: credentials and port, a non-special host, no
    // host, an opaque path, a drive letter, a file host and an empty host.
    const std::string_view starts[] = {"https://u:p@h:8/a/b?q#f",
                                       "foo://h/p",
                                       "foo:/p",
                                       "mailto:x",
                                       "file:///c:/x",
                                       "file://h/x",
                                       "foo:///x"};
    const std::string_view values[] = {"",   "a",        "http",  "foo",       "file", "//",
                                       "/x", "\\y",      "?",     "#",         "@",    ":",
                                       "..", "%2e",      "[::1]", "1.2.3.4",   "80",   "65536",
                                       " ",  "\xC3\xBC", "\xFF",  "localhost", "c|"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> start(0, std::size(starts) - 1);
    std::uniform_int_distribution<std::size_t> value(0, std::size(values) - 1);
    // Nine setters, 0 to 8; the default branch below takes 8, so a new setter needs both a higher
    // bound and its own case.
    std::uniform_int_distribution<int> setter(0, 8);
    for (int i = 0; i < 5000; ++i) {
        Url url = *qovra::url::parse(starts[start(random)]);
        // The steps pile up on one URL, which reaches states that no single setter call produces.
        for (int step = 0; step < 6; ++step) {
            // Two values are joined to get mixed input such as "a" + ":". One of them may be
            // empty, so the single values come up as well.
            std::string v = std::string(values[value(random)]) + std::string(values[value(random)]);
            switch (setter(random)) {
            case 0:
                url.set_protocol(v);
                break;
            case 1:
                url.set_username(v);
                break;
            case 2:
                url.set_password(v);
                break;
            case 3:
                url.set_host(v);
                break;
            case 4:
                url.set_hostname(v);
                break;
            case 5:
                url.set_port(v);
                break;
            case 6:
                url.set_pathname(v);
                break;
            case 7:
                url.set_search(v);
                break;
            default:
                url.set_hash(v);
                break;
            }
            // Checked after every step, not just the last, so a failure points at the setter that
            // caused it. A setter may refuse its value; the URL must still read back the same.
            auto again = qovra::url::parse(url.href());
            ASSERT_TRUE(again) << url.href();
            EXPECT_EQ(again->href(), url.href());
        }
    }
}

} // namespace
