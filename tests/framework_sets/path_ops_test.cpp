/*
 * Checks path functions that work on text alone, so none of the paths need to exist.
 * normalize_path cleans up separators and dots, join_paths and resolve_paths return results in
 * that cleaned form, and the name functions return either a part of the path or an error quoting
 * it.
 */
#include "framework/command_sets/path_ops.h"

#include <gtest/gtest.h>

namespace qovra::framework::sets {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(PathOps, Normalize) {
    // In ../a/../../b the first .. stays, a is cancelled by the next .., and the one after it has
    // nothing left to cancel and stays too, which gives ../../b.
    for (const auto& [input, expected] : std::vector<TextCase>{
             {"", "."},
             {".", "."},
             {"/", "/"},
             {"//a///b/", "/a/b"},
             {"/a/./b/../c", "/a/c"},
             {"/../../x", "/x"},          // a root path never rises above "/"
             {"../a/../../b", "../../b"}, // a relative one keeps what it cannot cancel
             {"a/..", "."},
             {"a/b/../../..", ".."},
         }) {
        EXPECT_EQ(normalize_path(input), expected) << input;
    }
}

TEST(PathOps, JoinAndResolve) {
    // The empty part adds nothing, and b is cancelled by the .. that follows it.
    EXPECT_EQ(join_paths({"/a", "b", "", "../c"}), "/a/c");
    EXPECT_EQ(join_paths({"a", "/b"}), "a/b"); // joining never starts again at an absolute part
    EXPECT_EQ(join_paths({}), ".");
    EXPECT_EQ(resolve_paths("/home/u", {"x", "y"}), "/home/u/x/y");
    // Unlike joining, resolving starts again at an absolute part: /etc discards /home/u/x, then ..
    // leads to / and opt to /opt.
    EXPECT_EQ(resolve_paths("/home/u", {"x", "/etc", "..", "opt"}), "/opt");
    EXPECT_EQ(resolve_paths("/home/u", {}), "/home/u");
}

TEST(PathOps, NamesAndTheirErrors) {
    EXPECT_EQ(base_name("/a/b.txt", std::nullopt).value(), "b.txt");
    EXPECT_EQ(base_name("/a/b/", std::nullopt).value(), "b");
    EXPECT_EQ(base_name("b.txt", ".txt").value(), "b");
    EXPECT_EQ(base_name(".txt", ".txt").value(), ".txt"); // only a proper suffix goes
    EXPECT_EQ(base_name("/", std::nullopt).error(), "`/` has no file name");
    EXPECT_EQ(base_name("", std::nullopt).error(), "`` has no file name");
    // A path that ends in .. has no name, although a comes before it.
    EXPECT_EQ(base_name("a/..", std::nullopt).error(), "`a/..` has no file name");

    EXPECT_EQ(directory_name("/a/b").value(), "/a");
    // The parent of a top-level entry is the root, but the root itself has none. A bare name has
    // the parent ".".
    EXPECT_EQ(directory_name("/a").value(), "/");
    EXPECT_EQ(directory_name("/a//b//").value(), "/a");
    EXPECT_EQ(directory_name("b").value(), ".");
    EXPECT_EQ(directory_name("/").error(), "`/` has no parent directory");
    EXPECT_EQ(directory_name("").error(), "`` has no parent directory");

    EXPECT_EQ(extension_name("/x/a.tar.gz").value(), "gz");
    // Only the last component counts, so the dot in the directory name is ignored. A leading dot
    // or a trailing one does not make an extension either.
    EXPECT_EQ(extension_name("/x.d/file").error(), "`/x.d/file` has no extension");
    EXPECT_EQ(extension_name(".bashrc").error(), "`.bashrc` has no extension");
    EXPECT_EQ(extension_name("name.").error(), "`name.` has no extension");

    EXPECT_TRUE(is_absolute_path("/x"));
    EXPECT_FALSE(is_absolute_path("x/y"));
    EXPECT_FALSE(is_absolute_path(""));
}

} // namespace
} // namespace qovra::framework::sets
