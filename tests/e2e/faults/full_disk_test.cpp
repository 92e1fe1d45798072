// The download directory lies on a file system that fills up (a tiny tmpfs mounted as the
// temporary directory in the sandbox's own mount namespace): a chunk that does not fit is
// refused with the system's text, the count stays what was really appended, and the half-written
// download is never started.
#include "harness/harness.h"
#include "main/updater/download_directory.h"
#include "main/updater/updater.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace shell = qovra::shell;
namespace test = qovra::test;
using namespace std::chrono_literals;

// Uses the standard alphabet with '=' padding. Three bytes become four symbols: "abc" is 0x616263,
// whose 6-bit groups 24, 22, 9 and 35 give "YWJj". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
    static constexpr char symbols[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts a byte above 0x7F could be sign-extended where char is signed, and its
        // high bits would overwrite those of its neighbours.
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += symbols[(n >> shift) & 63];
    }
    // One or two bytes are left over: "a" ends as "YQ==" and "ab" as "YWI=". The 40000-byte
    // payloads below leave one, since 40000 = 3 * 13333 + 1.
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += symbols[(n >> 18) & 63];
        out += symbols[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? symbols[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Bytes that no file system can shrink, so a full one stays full.
std::string payload(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // The pattern repeats only after 251 bytes, and the seed shifts it: with 'a' (97) the first
    // values are 97, 228 and 108. Sums past 255 wrap in the cast.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 131 % 251);
    return bytes;
}

std::uintmax_t size_of(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Progress events that the updater sent, in order.
struct SentEvents {
    std::vector<std::string> payloads;
    // The sender holds a pointer to this object, which must outlive it. The JSON is copied, since
    // the view need not outlast the call; the first argument is ignored.
    shell::EventSender sender() {
        return [this](std::string_view, std::string_view json) -> std::expected<void, std::string> {
            payloads.emplace_back(json);
            return {};
        };
    }
};

// The quit thread's hooks, harmless if a test wrongly gets as far as starting an installer.
shell::QuitAfterLaunch no_quit() {
    shell::QuitAfterLaunch quit;
    // Both hooks ignore their argument and end nothing, so the test process survives a launch that
    // does go through.
    quit.request_exit = [](int) {
        return true;
    };
    quit.exit_process = [](int) {
    };
    return quit;
}

class FullDownloadDirectory : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root in the sandbox";
        auto temp = test::TempDir::create("faults-disk");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        if (const char* tmpdir = std::getenv("TMPDIR"))
            saved_tmpdir_ = tmpdir;
        // The tests check the whole list of xdg-open calls, so it has to start empty.
        StandIn::clear("xdg-open");
    }

    // Mounts a tmpfs with these options as the system temporary directory.
    void mount_tmpfs(const std::string& options) {
        // A test calls this before its first qovra_update_begin, since the download directory is
        // expected under the new TMPDIR.
        mount_point_ = temp_->path() / "small";
        fs::create_directory(mount_point_);
        auto mounted = test::run_command(
            {"mount", "-t", "tmpfs", "-o", options, "qovra-faults", mount_point_.string()}, 10s);
        ASSERT_TRUE(mounted) << mounted.error();
        ASSERT_TRUE(mounted->status.success()) << mounted->err;
        // Set only after a successful mount, so TearDown does not try to unmount a directory that
        // was never mounted.
        mounted_ = true;
        ::setenv("TMPDIR", mount_point_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_tmpdir_)
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        // GoogleTest runs TearDown even when SetUp skipped or failed, hence the check. The lazy
        // unmount works even with files still open, and temp_ is destroyed later, with the
        // fixture.
        if (mounted_)
            (void)test::run_command({"umount", "-l", mount_point_.string()}, 10s);
    }

    using StandIn = test::StandIn;
    std::optional<test::TempDir> temp_;
    std::optional<std::string> saved_tmpdir_;
    fs::path mount_point_;
    bool mounted_ = false;
};

TEST_F(FullDownloadDirectory, ChunkThatDoesNotFitIsRefusedAndTheDownloadIsNeverStarted) {
    // 64k is 65536 bytes: the first 40000 fit, but both chunks together need 80000, so the second
    // can be written only in part.
    mount_tmpfs("size=64k,mode=0700");
    shell::UpdateSlot slot;
    SentEvents events;
    const std::string first = payload(40000, 'a');
    const std::string second = payload(40000, 'b');

    const auto path = shell::qovra_update_begin(slot, "Setup.deb", first.size() + second.size());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(fs::path(*path).parent_path(), mount_point_ / "qovra-update");
    const auto fits = shell::qovra_update_chunk(slot, base64(first), events.sender());
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(*fits, first.size());

    const auto full = shell::qovra_update_chunk(slot, base64(second), events.sender());
    ASSERT_FALSE(full) << "a chunk that cannot fit was counted: " << *full;
    EXPECT_EQ(full.error(), std::strerror(ENOSPC));
    EXPECT_EQ(slot.snapshot().received, first.size()) << "received counts only whole chunks";
    EXPECT_GT(size_of(*path), first.size()) << "the failed write kept what fitted";
    EXPECT_EQ(events.payloads,
              std::vector<std::string>{R"({"received":40000,"total":80000,"percent":50})"})
        << "no progress for a chunk that failed";

    const auto install = shell::qovra_update_install(slot, no_quit());
    ASSERT_FALSE(install) << "a half-written installer was started: " << *install;
    EXPECT_EQ(install.error(), shell::incomplete_download);
    EXPECT_TRUE(StandIn::calls("xdg-open").empty());
}

TEST_F(FullDownloadDirectory, NewBeginFreesTheSpaceAndTheNextDownloadCompletes) {
    mount_tmpfs("size=64k,mode=0700");
    shell::UpdateSlot slot;
    SentEvents events;
    ASSERT_TRUE(shell::qovra_update_begin(slot, "Setup.deb", std::nullopt));
    // A single chunk of 90000 bytes exceeds the 65536 of the file system, so not even the first
    // chunk of this download counts.
    ASSERT_FALSE(shell::qovra_update_chunk(slot, base64(payload(90000, 'c')), events.sender()));
    EXPECT_EQ(slot.snapshot().received, 0u);

    // The same name again: the file is truncated, so its space comes back.
    const std::string small = payload(3000, 'd');
    const auto path = shell::qovra_update_begin(slot, "Setup.deb", small.size());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(size_of(*path), 0u);
    const auto appended = shell::qovra_update_chunk(slot, base64(small), events.sender());
    ASSERT_TRUE(appended) << appended.error();
    EXPECT_EQ(*appended, small.size());
    const auto install = shell::qovra_update_install(slot, no_quit());
    ASSERT_TRUE(install) << install.error();
    // The call may show up only after the install has returned, so it is waited for. The
    // comparison below then demands exactly one call, with the path as its only argument.
    EXPECT_TRUE(test::wait_until([] { return !StandIn::calls("xdg-open").empty(); }, 10s));
    EXPECT_EQ(StandIn::calls("xdg-open"), (std::vector<StandIn::Argv>{{*path}}));
}

TEST_F(FullDownloadDirectory, BeginWithoutAFreeInodeIsRefusedAndKeepsTheEarlierDownload) {
    // Room for the root and the download directory, and for one file in it.
    mount_tmpfs("size=64k,nr_inodes=3,mode=0700");
    shell::UpdateSlot slot;
    SentEvents events;
    const auto path = shell::qovra_update_begin(slot, "Setup.deb", std::nullopt);
    ASSERT_TRUE(path) << path.error();
    ASSERT_TRUE(shell::qovra_update_chunk(slot, base64("abc"), events.sender()));

    // The two directories and Setup.deb use up all three inodes, so a second download file fails
    // with ENOSPC although there are bytes free.
    const auto refused = shell::qovra_update_begin(slot, "Other.deb", std::nullopt);
    ASSERT_FALSE(refused) << "a download file was made without an inode: " << *refused;
    EXPECT_EQ(refused.error(), std::strerror(ENOSPC));
    const auto fields = slot.snapshot();
    EXPECT_EQ(fields.path, fs::path(*path)) << "a refused begin changes nothing in the slot";
    EXPECT_EQ(fields.received, 3u);
}

} // namespace
