/*
 * Checks how the kind of package an executable was installed from is detected: deb from dpkg's
 * file lists, appimage from the mount directory, rpm from a callback, and nullopt when none of
 * them applies. The fixture builds a small dpkg directory for each test, and probe points the
 * detection at it, so packages installed on the machine do not matter.
 */
#include "framework/command_sets/bundle_type.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qovra::framework::sets {
namespace {

namespace fs = std::filesystem;

class BundleType : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        root_ = fs::temp_directory_path() / ("bundle-test-" + std::to_string(getpid()));
        fs::create_directories(root_ / "dpkg");
        std::ofstream(root_ / "dpkg" / "other.list") << "/usr\n/usr/bin\n/usr/bin/other\n";
        // A decoy: this file names the executable but is not a .list file.
        std::ofstream(root_ / "dpkg" / "other.md5sums") << "/usr/bin/qovra-quran\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Sets only the executable and the dpkg directory; tests that need AppImage variables or an
    // rpm callback add them to the returned probe.
    BundleProbe probe(std::string exe) {
        BundleProbe p;
        p.executable = std::move(exe);
        p.dpkg_info_dir = (root_ / "dpkg").string();
        return p;
    }

    fs::path root_;
};

TEST_F(BundleType, DebianPackageListsTheExecutable) {
    // Only package file lists count, not the other files dpkg keeps beside them.
    EXPECT_EQ(detect_bundle_type(probe("/usr/bin/qovra-quran")), std::nullopt);
    std::ofstream(root_ / "dpkg" / "qovra-quran.list") << "/usr\n/usr/bin\n/usr/bin/qovra-quran\n";
    EXPECT_EQ(detect_bundle_type(probe("/usr/bin/qovra-quran")), "deb");
    // This path is only the beginning of a listed line, so a line has to match as a whole.
    EXPECT_EQ(detect_bundle_type(probe("/usr/bin/qovra")), std::nullopt);
}

TEST_F(BundleType, AppImageOnlyWhenRunningFromItsMount) {
    auto p = probe("/tmp/.mount_QovraX/usr/bin/qovra-quran");
    p.appimage = "/home/u/Qovra.AppImage";
    p.appdir = "/tmp/.mount_QovraX";
    EXPECT_EQ(detect_bundle_type(p), "appimage");
    // Variables inherited from an AppImage that started us do not make us one.
    p.executable = "/usr/local/bin/qovra-quran";
    // Both variables are still set, but the executable no longer lies below appdir.
    EXPECT_EQ(detect_bundle_type(p), std::nullopt);
    p.executable = "/tmp/.mount_QovraXY/qovra-quran"; // a sibling mount that shares the prefix
    EXPECT_EQ(detect_bundle_type(p), std::nullopt);
}

TEST_F(BundleType, RpmDatabaseAndBuildTrees) {
    auto p = probe("/usr/bin/qovra-quran");
    std::string asked;
    // No dpkg list names the executable in this test, so the result rests on the callback. It
    // records its argument to show that it is asked about the executable's full path.
    p.rpm_owns = [&](const std::string& exe) {
        asked = exe;
        return true;
    };
    EXPECT_EQ(detect_bundle_type(p), "rpm");
    EXPECT_EQ(asked, "/usr/bin/qovra-quran");
    p.rpm_owns = [](const std::string&) {
        return false;
    };
    EXPECT_EQ(detect_bundle_type(p), std::nullopt);
    EXPECT_EQ(detect_bundle_type(probe("")), std::nullopt);
}

} // namespace
} // namespace qovra::framework::sets
