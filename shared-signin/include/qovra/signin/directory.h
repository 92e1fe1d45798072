// The per-user sign-in directory where all programs of the family meet, and its clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qovra::signin {

// The low 32 bits of 64-bit FNV-1a over the bytes.
std::uint32_t home_hash(std::string_view home);

// "qovra-signin-" and the hash of HOME as 8 lower-case hexadecimal digits.
std::string signin_dir_name(std::string_view home);

// QOVRA_SIGNIN_DIR as it is, else XDG_RUNTIME_DIR (or the temporary directory) joined with
// signin_dir_name(HOME). Creates nothing.
std::filesystem::path signin_dir();

// Unix time in milliseconds; 0 when the clock stands before the epoch.
std::int64_t now_millis();

// The newest sign-out marker that this process has already acted on.
extern std::atomic<std::int64_t> last_signed_out_at;

} // namespace qovra::signin
