/*
 * Creates the sign-in directory and opens it as a descriptor. The open flags depend on who may
 * write to the parent, and the ownership check is made on the open descriptor, so it holds for the
 * very directory the caller receives even if the path changes meanwhile.
 */
#include "signin_dir_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace qovra::signin {

namespace {

bool parent_writable_by_others(const std::filesystem::path& dir) {
    // A bare name such as "signin" has an empty parent path, which stands for the current
    // directory.
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty())
        parent = ".";
    struct stat info {};
    // A parent that cannot be examined counts as writable by others, which selects the stricter
    // open.
    if (::stat(parent.c_str(), &info) != 0)
        return true;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

std::string os_error_text(int error) {
    return std::system_category().message(error);
}

std::expected<base::UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir) {
    std::filesystem::path path = dir.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path(); // a trailing slash would make open() follow a link
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (parent_writable_by_others(path))
        flags |= O_NOFOLLOW;
    base::UniqueFd fd(::open(path.c_str(), flags));
    // A refused link may be reported as ELOOP; it is given the same text as any other path that is
    // not a directory.
    if (!fd)
        return std::unexpected(os_error_text(errno == ELOOP ? ENOTDIR : errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(os_error_text(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected("sign-in directory is not owned by this user");
    return fd;
}

std::expected<void, std::string> create_signin_dir(const std::filesystem::path& dir) {
    std::error_code error;
    // A directory that already exists is no error.
    std::filesystem::create_directories(dir, error);
    if (error)
        return std::unexpected(error.message());
    return {};
}

} // namespace qovra::signin
