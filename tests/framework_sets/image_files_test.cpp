/*
 * Checks the gate that image paths pass before they are read: file_inside resolves a path and
 * accepts it only if the result is a regular file below one of the given roots. read_whole_file
 * then loads bytes unchanged. The fixture lays out one allowed directory, two outside it and
 * symbolic links in both directions.
 */
#include "framework/command_sets/image_files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qovra::framework::sets {
namespace {

namespace fs = std::filesystem;

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("image-files-" + std::to_string(getpid()));
        fs::create_directories(root_ / "app");
        // This name begins with the allowed directory's name, so comparing paths as plain strings
        // would wrongly let it in.
        fs::create_directories(root_ / "app-evil");
        fs::create_directories(root_ / "user");
        std::ofstream(root_ / "app" / "icon.png") << "x";
        std::ofstream(root_ / "app-evil" / "icon.png") << "x";
        std::ofstream(root_ / "user" / "photo.png") << "x";
        // This link lies inside the allowed directory but leads out of it; the next one does the
        // reverse. Where the link leads decides, not where it lies.
        fs::create_symlink(root_ / "user" / "photo.png", root_ / "app" / "escape.png");
        fs::create_symlink(root_ / "app" / "icon.png", root_ / "user" / "into-app.png");
        // The second root does not exist, and lookups must still work with it in the list.
        roots_ = {(root_ / "app").string(), (root_ / "does-not-exist").string()};
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string at(const std::string& relative) { return (root_ / relative).string(); }

    fs::path root_;
    std::vector<std::string> roots_;
};

TEST_F(ImageFiles, OnlyRegularFilesInsideTheApplicationsDirectories) {
    EXPECT_EQ(file_inside(at("app/icon.png"), roots_).value(), at("app/icon.png"));
    // A link from outside into the directories leads to a file inside them.
    EXPECT_EQ(file_inside(at("user/into-app.png"), roots_).value(), at("app/icon.png"));

    std::string outside = "` is outside the application's directories";
    for (const std::string& path :
         {at("user/photo.png"), at("app/escape.png"), at("app/../user/photo.png"),
          at("app-evil/icon.png"), std::string("/etc/passwd")}) {
        auto found = file_inside(path, roots_);
        ASSERT_FALSE(found) << path;
        // The message repeats the path as the caller wrote it, with any .. or link name left in,
        // not the resolved one.
        EXPECT_EQ(found.error(), "the path `" + path + outside);
    }
    // A root itself does not count as inside. A directory below it does, and fails only at the
    // later check for a regular file.
    EXPECT_EQ(file_inside(at("app"), roots_).error(), "the path `" + at("app") + outside);
    fs::create_directories(root_ / "app" / "sub");
    EXPECT_EQ(file_inside(at("app/sub"), roots_).error(),
              "`" + at("app/sub") + "` is not a regular file");
    EXPECT_EQ(file_inside("icon.png", roots_).error(), "the path `icon.png` is not absolute");
    EXPECT_TRUE(file_inside(at("app/missing.png"), roots_).error().starts_with("cannot open `"));
}

TEST_F(ImageFiles, ReadsWholeFiles) {
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just one character.
    std::ofstream(root_ / "app" / "data.bin", std::ios::binary) << std::string("a\0b", 3);
    EXPECT_EQ(read_whole_file(at("app/data.bin")).value(),
              std::vector<std::uint8_t>({'a', 0, 'b'}));
    EXPECT_FALSE(read_whole_file(at("app/none")));
}

} // namespace
} // namespace qovra::framework::sets
