/*
 * Works out where a user's sign-in files live and what time it is in milliseconds. The directory
 * is either the one named by an environment variable, taken as it is, or a base directory joined
 * with a name that carries a hash of HOME.
 */
#include "qovra/signin/directory.h"

#include "qovra/signin/text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qovra::signin {

std::atomic<std::int64_t> last_signed_out_at{0};

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

} // namespace

// Exclusive-or comes before the multiplication, which wraps modulo 2^32. Empty text returns the
// start value, so its directory is qovra-signin-84222325. A change here moves the directory.
std::uint32_t home_hash(std::string_view home) {
    std::uint32_t h = 0x84222325u;
    for (const char ch : home) {
        h ^= static_cast<unsigned char>(ch);
        h *= 0x1b3u;
    }
    return h;
}

std::string signin_dir_name(std::string_view home) {
    // Eight zero-padded hex digits and the terminating NUL.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(home_hash(home)));
    return std::string("qovra-signin-") + digits;
}

std::filesystem::path signin_dir() {
    if (const std::string_view chosen = environment("QOVRA_SIGNIN_DIR"); !chosen.empty())
        return std::filesystem::path(chosen);
    std::filesystem::path base;
    if (const std::string_view runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty()) {
        base = runtime;
    } else if (const std::string_view tmp = environment("TMPDIR"); !tmp.empty()) {
        // An empty TMPDIR would make the directory relative to wherever the program runs.
        base = tmp;
    } else {
        base = "/tmp";
    }
    std::string_view home = environment("HOME");
    // A HOME that is not UTF-8 gets the same name as an unset one.
    if (!is_valid_utf8(home))
        home = {};
    return base / signin_dir_name(home);
}

std::int64_t now_millis() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
        return 0;
    std::int64_t millis = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(now.tv_sec), 1000, &millis))
        return INT64_MAX;
    // Nanoseconds are truncated: 1 s and 999,999,999 ns give 1999.
    return millis + now.tv_nsec / 1'000'000;
}

} // namespace qovra::signin
