#include "main/startup/window_title.h"

#include "base/utf8.h"
#include "main/startup/locale_environment.h"

#include <array>
#include <optional>

namespace qovra::shell {
namespace {

constexpr std::array<std::string_view, 5> persian_codes = {"fa", "fas", "per", "pes", "prs"};

// A value that is present but blank is passed over like an absent one.
std::optional<std::string_view> trimmed_non_blank(const char* name) {
    const auto value = utf8_environment_value(name);
    if (!value) {
        return std::nullopt;
    }
    const std::string_view trimmed = base::utf8::trim_white_space(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool is_c_locale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// The first non-empty entry of a colon-separated language list, each entry trimmed.
std::optional<std::string_view> first_language_entry(std::string_view list) {
    while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = base::utf8::trim_white_space(list.substr(0, colon));
        if (!entry.empty()) {
            return entry;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        list.remove_prefix(colon + 1);
    }
}

} // namespace

bool is_persian_locale(std::string_view text) {
    const std::string_view trimmed = base::utf8::trim_white_space(text);
    if (trimmed.empty()) {
        return false;
    }
    const std::string_view language = trimmed.substr(0, trimmed.find_first_of("-.@_"));
    // Only ASCII letters fold: a non-ASCII letter never makes a Persian code match.
    std::string folded(language);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view code : persian_codes) {
        if (folded == code) {
            return true;
        }
    }
    return false;
}

std::string window_title_for_locale() {
    std::optional<std::string_view> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = trimmed_non_blank(name);
        if (locale) {
            break;
        }
    }
    if (!locale || is_c_locale(*locale)) {
        return std::string(title_latin);
    }
    std::string_view tag = *locale;
    if (const auto language = trimmed_non_blank("LANGUAGE")) {
        if (const auto entry = first_language_entry(*language)) {
            tag = *entry;
        }
    }
    return std::string(is_persian_locale(tag) ? title_persian : title_latin);
}

} // namespace qovra::shell
