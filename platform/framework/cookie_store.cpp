/*
 * Creates the data folder and the cookie file in it, both closed to other users, and hands back
 * the file's path. The folders are made first, then the folder is opened and checked, and the file
 * is opened relative to that descriptor and checked in turn. Checks and mode changes go through
 * open descriptors, so what was inspected is also what gets changed, even if a path is replaced
 * meanwhile.
 */
#include "framework/cookie_store.h"

#include "framework/diagnostics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qovra::framework {
namespace {

constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;

// Closes the file descriptor at the end of the scope, so early returns do not leak it. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// The error number is a parameter so that errno is read before building the text can overwrite it.
std::string failure(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Only what we own is tightened; a folder someone else lent us keeps its mode.
std::expected<void, std::string> tighten(const Descriptor& fd, const std::filesystem::path& path,
                                         mode_t mode, bool directory) {
    struct stat seen {};
    if (::fstat(fd.get(), &seen) != 0)
        return std::unexpected(failure(path, errno));
    // A FIFO or device in place of the cookie file gives EINVAL.
    if (directory ? !S_ISDIR(seen.st_mode) : !S_ISREG(seen.st_mode))
        return std::unexpected(failure(path, directory ? ENOTDIR : EINVAL));
    // The mask drops the file type bits and keeps the permission and special bits: a file of ours
    // at 0644 differs from 0600 and is changed, one already at 0600 is not touched.
    if (seen.st_uid == ::geteuid() && (seen.st_mode & 07777) != mode &&
        ::fchmod(fd.get(), mode) != 0)
        return std::unexpected(failure(path, errno));
    return {};
}

// Creates each prefix in turn, parents first. EEXIST also covers a prefix that is not a folder;
// the next mkdir or the O_DIRECTORY open then fails on it.
std::expected<void, std::string> make_folders(const std::filesystem::path& directory) {
    std::filesystem::path walked;
    for (const auto& part : directory) {
        walked /= part;
        if (::mkdir(walked.c_str(), folder_mode) != 0 && errno != EEXIST)
            return std::unexpected(failure(walked, errno));
    }
    return {};
}

} // namespace

std::filesystem::path program_data_directory() {
    return std::filesystem::path(g_get_user_data_dir()) / program_name();
}

std::expected<std::filesystem::path, std::string>
prepare_cookie_file(const std::filesystem::path& directory) {
    if (auto made = make_folders(directory); !made)
        return std::unexpected(made.error());
    Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok())
        return std::unexpected(failure(directory, errno));
    if (auto tight = tighten(folder, directory, folder_mode, true); !tight)
        return std::unexpected(tight.error());

    const std::filesystem::path file = directory / cookie_file_name;
    // Relative to the folder just checked, and never through a link planted in its place.
    Descriptor cookies(::openat(folder.get(), std::string(cookie_file_name).c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, file_mode));
    if (!cookies.ok())
        return std::unexpected(failure(file, errno));
    // The mode given to openat counts only for a newly created file, so an existing one is brought
    // to 0600 here.
    if (auto tight = tighten(cookies, file, file_mode, false); !tight)
        return std::unexpected(tight.error());
    return file;
}

} // namespace qovra::framework
