/*
 * Loads a JSON file in three steps: read all the bytes, rewrite unpaired surrogate escapes in the
 * raw text, then parse. The rewrite must come first, since the parser would reject the whole
 * document over one such escape. It is a single left-to-right pass that copies everything else
 * unchanged.
 */
#include "wpt_json.h"

#include <fstream>
#include <sstream>

namespace qovra::url::test {

namespace {

// Reads exactly four hex digits in either case, or gives nullopt if the text is too short or
// another character appears. "D83D" builds up as 13, 216, 3459, 55357.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

bool is_high_surrogate(unsigned u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(unsigned u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Backslashes appear only inside strings, so escapes can be found without tracking them.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        auto unit = hex4(text, i + 2);
        if (!unit) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            // The second escape starts at i + 6 and its digits at i + 8; hex4 checks that they
            // fit.
            bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u';
            auto next = paired ? hex4(text, i + 8) : std::nullopt;
            if (next && is_low_surrogate(*next)) {
                out.append(text.substr(i, 12));
                i += 11;
                continue;
            }
            out.append("\\uFFFD");
        } else if (is_low_surrogate(*unit)) {
            out.append("\\uFFFD");
        } else {
            out.append(text.substr(i, 6));
        }
        // With the loop's own ++i this skips the six characters of the escape.
        i += 5;
    }
    return out;
}

std::optional<nlohmann::json> read_wpt_json(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value, which is tested next.
    auto parsed = nlohmann::json::parse(replace_lone_surrogate_escapes(contents.str()), nullptr,
                                        /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        error = "cannot parse " + path + " as JSON";
        return std::nullopt;
    }
    return parsed;
}

} // namespace qovra::url::test
