#include "harness/base64.h"
#include "harness/stand_in.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(Base64, DecodesWhatPythonWrites) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // The bytes are built to survive C++ literals: "AAE=" needs an explicit length because its
    // first byte is NUL, and "a\xff" is split from "b" because b would otherwise be read as a
    // further hex digit.
    const Case cases[] = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"Yf9iIlw=", std::string("a\xff"
                                 "b\"\\")},
        {"AAE=", std::string("\0\1", 2)},
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"YQ=", std::nullopt},      // not a multiple of four
        {"Y===", std::nullopt},     // too much padding
        {"YQ==YQ==", std::nullopt}, // padding before the end
        {"YQ!=", std::nullopt},     // not in the alphabet
    };
    for (const auto& c : cases) {
        // Optionals are compared, so the empty text must give an empty string and not nullopt.
        EXPECT_EQ(qovra::test::base64_decode(c.text), c.bytes) << "input: " << c.text;
        // Every valid text is also what the encoder writes for its bytes.
        if (c.bytes) {
            EXPECT_EQ(qovra::test::base64_encode(*c.bytes), c.text);
        }
    }
}

TEST(TempDir, IsCreatedUnderTmpdirAndRemovedWithItsContent) {
    auto outer = qovra::test::TempDir::create("outer");
    ASSERT_TRUE(outer) << outer.error();
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate what getenv returned; afterwards the pointer only
    // tells set from unset.
    std::string saved_value = saved ? saved : "";
    ::setenv("TMPDIR", outer->path().c_str(), 1);
    fs::path inner_path;
    {
        // create() reads TMPDIR on each call, so this one lands inside outer.
        auto inner = qovra::test::TempDir::create("inner");
        ASSERT_TRUE(inner) << inner.error();
        inner_path = inner->path();
        EXPECT_EQ(inner_path.parent_path(), outer->path());
        fs::create_directories(*inner / "a" / "b");
        ASSERT_TRUE(qovra::test::write_file_atomically(*inner / "a" / "b" / "f", "x"));
        // Ownership moves to moved, and the emptied inner must not delete the directory while
        // moved still holds it.
        auto moved = std::move(*inner);
        EXPECT_TRUE(fs::exists(inner_path));
    }
    if (saved) {
        ::setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_FALSE(fs::exists(inner_path));
}

TEST(TempDir, AtomicWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    auto dir = qovra::test::TempDir::create();
    ASSERT_TRUE(dir) << dir.error();
    auto file = *dir / "routes.json";
    ASSERT_TRUE(qovra::test::write_file_atomically(file, "a long first content"));
    // Shorter than the first content, so a leftover tail would show.
    ASSERT_TRUE(qovra::test::write_file_atomically(file, "short"));
    EXPECT_EQ(qovra::test::read_file(file).value_or("?"), "short");
    // One entry means that no partial file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir->path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(qovra::test::write_file_atomically(*dir / "missing" / "f", "x"));
    EXPECT_FALSE(qovra::test::read_file(*dir / "missing"));
}

TEST(WaitUntil, ReturnsAsSoonAsTrueAndFalseAfterTheTimeout) {
    int polls = 0;
    // The predicate turns true on its third call, and polling must stop there.
    EXPECT_TRUE(qovra::test::wait_until([&] { return ++polls == 3; }, 5s, 1ms));
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(qovra::test::wait_until([] { return false; }, 20ms, 1ms));
}

// The record format the stand-ins write, read back without a sandbox around it.
TEST(StandIn, ReadsExactArgumentsAndRejectsABrokenRecord) {
    auto dir = qovra::test::TempDir::create();
    ASSERT_TRUE(dir) << dir.error();
    ::setenv("QOVRA_TEST_RECORD_DIR", dir->path().c_str(), 1);
    EXPECT_TRUE(qovra::test::StandIn::calls("spd-say").empty());

    // The second argument is the bytes 61 ff 62: the text form has a replacement character, while
    // "Yf9i" keeps them exactly.
    ASSERT_TRUE(qovra::test::write_file_atomically(
        *dir / "spd-say.log",
        "{\"argv\": [\"-r\", \"a\\ufffdb\"], \"argv_base64\": [\"LXI=\", \"Yf9i\"]}\n"
        "{\"argv\": [], \"argv_base64\": []}\n"));
    auto calls = qovra::test::StandIn::read_calls("spd-say");
    ASSERT_TRUE(calls) << calls.error();
    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ((*calls)[0], (qovra::test::StandIn::Argv{"-r", "a\xff"
                                                             "b"}));
    // A call without arguments still counts as a call.
    EXPECT_TRUE((*calls)[1].empty());

    // Valid JSON, but without argv_base64 the record is refused.
    ASSERT_TRUE(qovra::test::write_file_atomically(*dir / "xdg-open.log", "{\"argv\": [\"x\"]}\n"));
    EXPECT_FALSE(qovra::test::StandIn::read_calls("xdg-open"));

    qovra::test::StandIn::clear();
    EXPECT_FALSE(fs::exists(*dir / "spd-say.log"));
    EXPECT_FALSE(fs::exists(*dir / "xdg-open.log"));
    ::unsetenv("QOVRA_TEST_RECORD_DIR");
}
