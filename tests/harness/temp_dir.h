// A directory that exists as long as its owner and is removed with everything in it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qovra::test {

class TempDir {
public:
    // Made under $TMPDIR (the sandbox gives every run a fresh one), else /tmp.
    static std::expected<TempDir, std::string> create(std::string_view prefix = "qovra-test");

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    void remove() noexcept;

    std::filesystem::path path_;
};

// Writes a whole file, replacing it atomically (a reader sees the old or the new content, never
// a part): write beside it, then rename.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

} // namespace qovra::test
