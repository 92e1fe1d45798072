/*
 * Reads, computes and replaces the sign-out marker, a small text file holding one decimal number.
 * Reading turns every failure into 0, while writing reports the system's error text. Both sides
 * first open the directory and then name files relative to that descriptor, so one call stays in
 * one directory even if its path is renamed meanwhile.
 */
#include "qovra/signin/marker.h"

#include "base/unique_fd.h"
#include "qovra/signin/text.h"
#include "signin_dir_handle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

namespace qovra::signin {

namespace {

constexpr const char* marker_name = "signed-out-at";

std::expected<std::string, int> read_all(int fd) {
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errno);
        // Zero bytes means end of file; an empty file therefore yields empty text, which later
        // parses as 0.
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the content, so the rest goes round again.
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name no other writer (in this process or another) picks at the same time.
std::string temporary_name() {
    // The counter separates threads of one process, the process id separates running processes,
    // and the random part helps against names left over from an earlier process with the same id.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::string(".") + marker_name + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + "." + std::to_string(random() & 0xFFFFFFFF) +
           ".tmp";
}

} // namespace

std::int64_t parse_signed_out_at(std::string_view text) {
    text = trim_white_space(text);
    // from_chars takes a minus but no plus, so the plus is removed by hand. Without the second
    // check "+-5" would be read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: "12x" stops at the x and gives 0, as does a value
    // outside 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
    auto dir_fd = open_signin_dir(dir);
    if (!dir_fd)
        return 0;
    // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO without a writer; the
    // regular-file check below then rejects it.
    base::UniqueFd fd(::openat(dir_fd->get(), marker_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return 0;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    const auto content = read_all(fd.get());
    if (!content || !is_valid_utf8(*content))
        return 0;
    return parse_signed_out_at(*content);
}

std::int64_t next_signed_out_at(std::int64_t now, std::int64_t stored) {
    // Two's-complement increment without signed overflow: the largest value wraps.
    const auto incremented =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(stored) + std::uint64_t{1});
    // With now 1000, a stored 1000 gives 1001 and a stored 5000 gives 5001. A stored INT64_MAX
    // wraps to the smallest value, so now wins.
    return std::max(now, incremented);
}

std::expected<void, std::string> write_signed_out_at(const std::filesystem::path& dir,
                                                     std::int64_t value) {
    auto dir_fd = open_signin_dir(dir);
    if (!dir_fd)
        return std::unexpected(dir_fd.error());
    const std::string temporary = temporary_name();
    base::UniqueFd fd(::openat(dir_fd->get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return std::unexpected(os_error_text(errno));
    const std::string content = std::to_string(value) + "\n";
    const bool written = write_all(fd.get(), content);
    // Closed by hand because a delayed write error may surface only here, and it must stop the
    // rename.
    const int close_error = ::close(fd.release()) == 0 ? 0 : errno;
    if (!written || close_error != 0 ||
        ::renameat(dir_fd->get(), temporary.c_str(), dir_fd->get(), marker_name) != 0) {
        const int error = close_error ? close_error : errno;
        ::unlinkat(dir_fd->get(), temporary.c_str(), 0);
        return std::unexpected(os_error_text(error ? error : EIO));
    }
    return {};
}

} // namespace qovra::signin
