// The cookie file's folder and mode, made before WebKit opens it.
#include "framework/cookie_store.h"
#include "temp_directory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qovra::framework {
namespace {

namespace fs = std::filesystem;
using qovra::testing::TempDirectory;

// lstat looks at a link itself instead of its target. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits, so a real result is at most 07777 and the 0xffff of
// a failed lookup can never equal an expected mode.
unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    return ::lstat(path.c_str(), &seen) == 0 ? (seen.st_mode & 07777) : 0xffff;
}

// A permissive umask must not loosen what is made.
class CookieFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // The umask belongs to the whole process, so the old one is kept for TearDown to put back.
        // At 0 it takes no bits away, and the modes seen are exactly those the code asked for.
        saved_ = ::umask(0);
    }
    void TearDown() override { ::umask(saved_); }

    TempDirectory dir_;
    mode_t saved_ = 0;
};

TEST_F(CookieFile, MadeWithItsMissingFoldersForTheOwnerOnly) {
    const fs::path data = dir_.path() / "share" / "qovra-quran";
    const auto file = prepare_cookie_file(data);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, data / "cookies.sqlite");
    // The parent was missing too, so it was made by the same call and must be as closed as the
    // data folder itself.
    EXPECT_EQ(mode_of(dir_.path() / "share"), 0700u);
    EXPECT_EQ(mode_of(data), 0700u);
    EXPECT_EQ(mode_of(*file), 0600u);
    EXPECT_EQ(fs::file_size(*file), 0u);
}

TEST_F(CookieFile, LooseFolderAndFileFromEarlierRunsAreTightenedAndKeepTheirContent) {
    const fs::path data = dir_.path() / "qovra-quran";
    fs::create_directory(data);
    ::chmod(data.c_str(), 0755);
    { std::ofstream(data / "cookies.sqlite") << "earlier cookies"; }
    ::chmod((data / "cookies.sqlite").c_str(), 0644);
    // A parent that was there already is not ours to change.
    ::chmod(dir_.path().c_str(), 0755);

    const auto file = prepare_cookie_file(data);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(mode_of(data), 0700u);
    EXPECT_EQ(mode_of(*file), 0600u);
    EXPECT_EQ(mode_of(dir_.path()), 0755u);
    std::ifstream in(*file);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "earlier cookies");
}

TEST_F(CookieFile, WhatCannotHoldTheCookiesIsRefusedWithItsPath) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*plant)(const fs::path& data);
        std::string failing; // relative to the data folder
        int error;
    };
    const Case cases[] = {
        {"file where the folder goes",
         [](const fs::path& data) { std::ofstream(data.string()) << "x"; }, "", ENOTDIR},
        {"folder where the file goes",
         [](const fs::path& data) { fs::create_directories(data / "cookies.sqlite"); },
         "cookies.sqlite", EISDIR},
        // Followed, the link would make the cookies land wherever it points.
        {"link where the file goes",
         [](const fs::path& data) {
             fs::create_directories(data);
             fs::create_symlink(data / "elsewhere", data / "cookies.sqlite");
         },
         "cookies.sqlite", ELOOP},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, data0, data1 and data2, so nothing planted by one can
        // decide the next.
        const fs::path data = dir_.path() / ("data" + std::to_string(n++));
        c.plant(data);
        const auto file = prepare_cookie_file(data);
        ASSERT_FALSE(file);
        const fs::path failing = c.failing.empty() ? data : data / c.failing;
        // The text is the failing path, a colon and the system's wording. The link case gives
        // data2/cookies.sqlite under the temporary folder, followed by the words for ELOOP.
        EXPECT_EQ(file.error(), failing.string() + ": " + std::strerror(c.error));
        // The link's target does not exist beforehand, so finding it here would mean the link had
        // been followed.
        EXPECT_FALSE(fs::exists(data / "elsewhere"));
    }
}

} // namespace
} // namespace qovra::framework
