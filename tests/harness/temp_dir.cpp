/*
 * Gives tests a uniquely named directory that lives as long as its owner, and reads and writes
 * whole files. An empty path_ marks an object that owns nothing; moves and removal both rely on
 * that, so a directory has one owner at a time. Creation, reading and writing report failure as
 * text in the returned value, while removal ignores errors because it runs in the destructor.
 */
#include "harness/temp_dir.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qovra::test {

std::expected<TempDir, std::string> TempDir::create(std::string_view prefix) {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::filesystem::path base = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    std::string pattern = (base / (std::string(prefix) + ".XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return std::unexpected("mkdtemp " + pattern + ": " + std::strerror(errno));
    }
    return TempDir(std::filesystem::path(buffer.data()));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has no guaranteed value, so it is cleared explicitly.
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // The directory held so far must go before its path is overwritten, or nothing would
        // remove it.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() {
    remove();
}

void TempDir::remove() noexcept {
    if (path_.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
    std::filesystem::path partial = path;
    static std::atomic<unsigned> counter{0};
    // The process id and counter keep concurrent writers apart, as in routes.json.partial-4711-0.
    partial += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::unexpected("open " + partial.string() + ": " + std::strerror(errno));
    }
    std::string_view rest = content;
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        // A signal interrupted the call before it wrote anything, so try again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            // Taken first, because close and unlink may change errno.
            std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(partial.c_str());
            return std::unexpected("write " + partial.string() + ": " + error);
        }
        // write may accept only part: after 3 of 5 bytes, the last 2 go in the next round.
        rest.remove_prefix(static_cast<size_t>(written));
    }
    // Some file systems report a failed write only at close, so the target is not replaced until
    // this succeeds.
    if (::close(fd) != 0) {
        ::unlink(partial.c_str());
        return std::unexpected("close " + partial.string() + ": " + std::strerror(errno));
    }
    // The partial file lies in the target's directory, so the rename stays on one file system.
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(partial.c_str());
        return std::unexpected("rename to " + path.string() + ": " + error);
    }
    return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot open " + path.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return std::unexpected("cannot read " + path.string());
    }
    return content.str();
}

} // namespace qovra::test
