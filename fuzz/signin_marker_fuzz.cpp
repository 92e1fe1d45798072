// The sign-out marker's reader against a plain reference: White_Space trimmed from both ends,
// then a decimal signed 64-bit integer with an optional sign and nothing else; 0 otherwise.
// The text parser is compared on well-formed UTF-8 (the file reader refuses anything else before
// parsing) and must be safe on any bytes; the file reader, given the input as the marker file in
// a private directory, must give the reference value or 0 for ill-formed UTF-8.
#include "fuzz_check.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/text.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

using qovra::fuzz::check;

// The characters with the Unicode White_Space property, UTF-8 encoded.
constexpr std::string_view white_space[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::string_view trim(std::string_view text) {
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const auto space : white_space) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::int64_t reference_parse(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 0;
    }
    // Accumulated as a magnitude, so that the most negative value is reachable.
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            return 0;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

// A directory of our own for the marker file, removed when the run ends normally.
class MarkerDirectory {
public:
    // Memory-backed when the system has it: a file rewritten per input is then some fifty
    // times faster than on a disk, which is most of this target's speed.
    MarkerDirectory() {
        const char* base = std::getenv("TMPDIR");
        for (const std::string& parent :
             {std::string("/dev/shm"), std::string(base && *base ? base : "/tmp")}) {
            std::string pattern = parent + "/marker-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
        qovra::fuzz::fail("no temporary directory");
    }
    ~MarkerDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    MarkerDirectory(const MarkerDirectory&) = delete;
    MarkerDirectory& operator=(const MarkerDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write_marker(std::string_view text) const {
        std::ofstream out(path_ / "signed-out-at", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        check(out.good(), "cannot write the marker file");
    }

private:
    std::filesystem::path path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qovra::fuzz::as_text(data, size);
    const std::int64_t value = qovra::signin::parse_signed_out_at(text);
    const bool well_formed = qovra::signin::is_valid_utf8(text);
    if (well_formed) {
        check(value == reference_parse(text), "the marker reads as another value",
              std::to_string(value));
    }

    static const MarkerDirectory directory;
    directory.write_marker(text);
    const std::int64_t stored = qovra::signin::read_signed_out_at(directory.path());
    check(stored == (well_formed ? value : 0), "the marker file reads as another value",
          std::to_string(stored));
    const auto trimmed = qovra::signin::trim_white_space(text);
    check(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + size,
          "trimming left the text");
    return 0;
}
