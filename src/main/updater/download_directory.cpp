#include "main/updater/download_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#include <unistd.h>
#include <vector>

namespace qovra::shell {
namespace {

constexpr mode_t private_directory_mode = 0700;

// Why the directory at `path` could not be opened: a symbolic link or something other than a
// directory is refused as untrusted; anything else is the operating system's own error.
std::string open_failure_text(const std::filesystem::path& path, int open_errno) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))) {
        return std::string(untrusted_download_directory);
    }
    return os_error_text(open_errno);
}

} // namespace

std::string os_error_text(int error_number) {
    return std::strerror(error_number);
}

std::filesystem::path system_temp_directory() {
    // An empty TMPDIR would put the download beside whatever the working directory is; it
    // counts as unset, as it does for the sign-in directory.
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
        return tmpdir;
    }
    return "/tmp";
}

std::expected<base::UniqueFd, std::string>
open_download_directory(const std::filesystem::path& path) {
    // Not following a link here means the checks below are about the directory itself, and
    // every later openat() goes through this very directory.
    base::UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        return std::unexpected(open_failure_text(path, errno));
    }
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return std::unexpected(std::string(untrusted_download_directory));
    }
    if ((info.st_mode & 07777) != private_directory_mode &&
        ::fchmod(directory.get(), private_directory_mode) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return directory;
}

std::expected<base::UniqueFd, std::string>
prepare_download_directory(const std::filesystem::path& temp_directory) {
    const std::filesystem::path& base = temp_directory;
    // Missing parents are made as any program makes them (0777 less the umask).
    if (!base.empty()) {
        std::error_code error;
        std::filesystem::create_directories(base, error);
        if (error) {
            return std::unexpected(error.message());
        }
    }
    const std::filesystem::path directory = base / download_directory_name;
    if (::mkdir(directory.c_str(), private_directory_mode) != 0 && errno != EEXIST) {
        return std::unexpected(os_error_text(errno));
    }
    return open_download_directory(directory);
}

std::string path_display_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (bytes.empty()) {
        return {};
    }
    // Through UTF-16, because ICU's substitution follows the usual practice of one U+FFFD per
    // maximal ill-formed subsequence.
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &utf16_length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    std::vector<UChar> utf16(static_cast<std::size_t>(utf16_length));
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), utf16_length, &utf16_length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return bytes;
    }
    int32_t utf8_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &utf8_length, utf16.data(), utf16_length, &status);
    std::string out(static_cast<std::size_t>(utf8_length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), utf8_length, &utf8_length, utf16.data(), utf16_length, &status);
    if (U_FAILURE(status)) {
        return bytes;
    }
    return out;
}

} // namespace qovra::shell
