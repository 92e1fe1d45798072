#include "harness/temp_dir.h"
#include "qovra/signin/marker.h"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace signin = qovra::signin;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(ParseSignedOutAt, Table) {
    const std::pair<std::string, std::int64_t> cases[] = {
        {"1700000000000\n", 1700000000000},
        {"  42 \n", 42},
        {"\t-17\r\n", -17},
        {"+5", 5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"", 0},
        {"\n", 0},
        {"abc", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {"1 2", 0},
        {"12a", 0},
        {"0x10", 0},
        {"1.5", 0},
        {"\xC2\xA0"
         "7\xE2\x80\x83",
         7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(signin::parse_signed_out_at(text), value) << "text: " << text;
}

TEST(NextSignedOutAt, GrowsStrictlyAndWrapsWithoutOverflow) {
    struct Case {
        std::int64_t now, stored, expected;
    };
    const Case cases[] = {
        {1000, 0, 1000},         // no marker yet
        {1000, 999, 1000},       // older marker: the clock
        {1000, 1000, 1001},      // same millisecond: one more
        {1000, 5000, 5001},      // marker ahead of the clock
        {1000, -5, 1000},        // negative marker
        {1000, INT64_MAX, 1000}, // wraps to the smallest value, so the clock wins
        {INT64_MIN, INT64_MAX, INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signin::next_signed_out_at(c.now, c.stored), c.expected)
            << c.now << " " << c.stored;
}

class MarkerFile : public testing::Test {
protected:
    void SetUp() override {
        auto made = qovra::test::TempDir::create("signin-marker");
        ASSERT_TRUE(made) << made.error();
        temp_.emplace(std::move(*made));
        dir_ = temp_->path() / "signin";
        fs::create_directory(dir_);
        ::chmod(dir_.c_str(), 0700);
    }
    fs::path marker() const { return dir_ / "signed-out-at"; }

    std::optional<qovra::test::TempDir> temp_;
    fs::path dir_;
};

TEST_F(MarkerFile, ReadsTheStoredValueOrZero) {
    EXPECT_EQ(signin::read_signed_out_at(dir_), 0); // missing
    EXPECT_EQ(signin::read_signed_out_at(temp_->path() / "nowhere"), 0);
    put(marker(), " 1700000000123 \n");
    EXPECT_EQ(signin::read_signed_out_at(dir_), 1700000000123);
    put(marker(), "-3\n");
    EXPECT_EQ(signin::read_signed_out_at(dir_), -3);
    put(marker(), "");
    EXPECT_EQ(signin::read_signed_out_at(dir_), 0);
    put(marker(), "12\xFF");
    EXPECT_EQ(signin::read_signed_out_at(dir_), 0); // not UTF-8
}

TEST_F(MarkerFile, WriteReplacesTheWholeFileAndLeavesNothingBeside) {
    put(marker(), "99999999999999999\n");
    ASSERT_TRUE(signin::write_signed_out_at(dir_, -42));
    EXPECT_EQ(slurp(marker()), "-42\n");
    ASSERT_TRUE(signin::write_signed_out_at(dir_, 1700000000000));
    EXPECT_EQ(slurp(marker()), "1700000000000\n");
    EXPECT_EQ(signin::read_signed_out_at(dir_), 1700000000000);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"});
}

TEST_F(MarkerFile, WriteNeverFollowsAPlantedLink) {
    const fs::path victim = temp_->path() / "victim";
    put(victim, "keep");
    fs::create_symlink(victim, marker());
    ASSERT_TRUE(signin::write_signed_out_at(dir_, 7));
    EXPECT_EQ(slurp(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(marker()));
    EXPECT_EQ(slurp(marker()), "7\n");
}

TEST_F(MarkerFile, DirectoryOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a directory that another user owns";
    put(marker(), "55\n");
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(signin::read_signed_out_at(dir_), 0);
    EXPECT_FALSE(signin::write_signed_out_at(dir_, 77));
    EXPECT_EQ(slurp(marker()), "55\n");
}

TEST_F(MarkerFile, LinkedDirectoryIsRefusedOnlyInASharedParent) {
    put(marker(), "55\n");
    // A parent that only we may write to: the link is ours and is followed.
    const fs::path own_parent = temp_->path() / "own";
    fs::create_directory(own_parent);
    ::chmod(own_parent.c_str(), 0700);
    fs::create_symlink(dir_, own_parent / "link");
    EXPECT_EQ(signin::read_signed_out_at(own_parent / "link"), 55);
    // A parent that everybody may write to, like /tmp: somebody else could have made it.
    const fs::path shared_parent = temp_->path() / "shared";
    fs::create_directory(shared_parent);
    ::chmod(shared_parent.c_str(), 01777);
    fs::create_symlink(dir_, shared_parent / "link");
    EXPECT_EQ(signin::read_signed_out_at(shared_parent / "link"), 0);
    EXPECT_FALSE(signin::write_signed_out_at(shared_parent / "link", 9));
    EXPECT_EQ(slurp(marker()), "55\n");
}

} // namespace
