// Fixtures for the updater and window tests: a private directory, environment changes undone at
// the end, stand-in programs that record how they were run, and waiting for them.
#pragma once

#include "environment_guard.h"
#include "temp_directory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace qovra::shell::testing {

using qovra::testing::EnvironmentGuard;
using qovra::testing::TempDirectory;

inline void write_file(const std::filesystem::path& file, std::string_view content,
                       mode_t mode = 0644) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    ::chmod(file.c_str(), mode);
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell script that writes its argument count and then each argument on a line of its own to
// `record`; the record appears whole, so a reader never sees half of it.
inline std::string recording_script(const std::filesystem::path& record) {
    return "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
           record.string() + ".part'\nmv '" + record.string() + ".part' '" + record.string() +
           "'\n";
}

inline void write_recording_program(const std::filesystem::path& program,
                                    const std::filesystem::path& record) {
    write_file(program, recording_script(record), 0755);
}

// Stand-ins run detached, so the record is awaited with a generous bound.
inline std::optional<std::string>
wait_for_file(const std::filesystem::path& file,
              std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file)) {
            return read_file(file);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

inline std::string encode_base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace qovra::shell::testing
