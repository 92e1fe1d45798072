/*
 * Splits URL text into the parts of a Url record with a state machine that looks at one code point
 * per turn. Parser::run cleans the input, picks a start state and loops; a state writes to the
 * record, gathers text in a shared buffer, or passes its position to another state by stepping the
 * pointer back. A full parse resets the record and may borrow parts from a base URL, while a parse
 * with a state override edits the given record and can stop early. A failure returns at once and
 * leaves earlier writes in place.
 */
#include "url/parser.h"

#include "url/code_points.h"
#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace qovra::url {

namespace {

// Relative and RelativeSlash read the base without a null check. They can be entered only after
// Scheme or NoScheme has found a base, and initial_state does not offer them as a start, so a new
// transition into them must keep that guarantee.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

State initial_state(StateOverride state_override) {
    switch (state_override) {
    case StateOverride::None:
    case StateOverride::SchemeStart:
        return State::SchemeStart;
    case StateOverride::Scheme:
        return State::Scheme;
    case StateOverride::Authority:
        return State::Authority;
    case StateOverride::Host:
        return State::Host;
    case StateOverride::Hostname:
        return State::Hostname;
    case StateOverride::Port:
        return State::Port;
    case StateOverride::PathStart:
        return State::PathStart;
    case StateOverride::Path:
        return State::Path;
    case StateOverride::Query:
        return State::Query;
    case StateOverride::Fragment:
        return State::Fragment;
    case StateOverride::OpaquePath:
        return State::OpaquePath;
    }
    // Reached when the value matches no enumerator; such a value starts like a full parse.
    return State::SchemeStart;
}

// Accepts both spellings, "C:" and "C|". The path state later rewrites the second to the first.
constexpr bool is_windows_drive_letter(std::u32string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Accepts the colon form alone, because it is used on stored path segments, where a leading "C|"
// has already become "C:". The cast keeps bytes above 0x7F from turning negative where char is
// signed.
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The letter pair must be a whole segment: "C:", "C|/x" and "C:?q" match, while "C:x" does not
// because its third character is no delimiter.
constexpr bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    char32_t third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The size test comes first, so strings of different length are unequal without comparing
// characters.
bool equals_ignoring_ascii_case(std::u32string_view a, std::u32string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char32_t x, char32_t y) {
               return ascii_lowercase(x) == ascii_lowercase(y);
           });
}

// The path state tests segments after percent-encoding, so a dot written as "%2e" or "%2E" has to
// count as a dot here too.
bool is_single_dot_segment(std::u32string_view s) {
    return s == U"." || equals_ignoring_ascii_case(s, U"%2e");
}

bool is_double_dot_segment(std::u32string_view s) {
    return s == U".." || equals_ignoring_ascii_case(s, U".%2e") ||
           equals_ignoring_ascii_case(s, U"%2e.") || equals_ignoring_ascii_case(s, U"%2e%2e");
}

// Returns a narrower view of the same characters, so the caller's string must outlive it. Input
// made up of nothing but such characters gives an empty view.
std::u32string_view trim_c0_control_or_space(std::u32string_view input) {
    while (!input.empty() && is_c0_control_or_space(input.front()))
        input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back()))
        input.remove_suffix(1);
    return input;
}

} // namespace

// The base may be null. In a full parse it must be a different object from url, since url is reset
// before the base is read. The raw input is held by value, which keeps the trimmed view valid.
std::expected<void, ParseError> Parser::run(std::u32string raw_input, const Url* base, Url& url,
                                            StateOverride state_override_in) {
    // Turning None into an empty optional lets the states below test for an override as a plain
    // condition.
    std::optional<StateOverride> state_override;
    if (state_override_in != StateOverride::None)
        state_override = state_override_in;

    // 1. A fresh URL, from input without leading and trailing C0 controls and spaces.
    std::u32string_view trimmed = raw_input;
    if (!state_override) {
        url = Url{};
        trimmed = trim_c0_control_or_space(trimmed);
    }
    // 2-3. Tabs and newlines are dropped everywhere.
    std::u32string input;
    input.reserve(trimmed.size());
    std::ranges::copy_if(trimmed, std::back_inserter(input),
                         [](char32_t c) { return !is_ascii_tab_or_newline(c); });

    // 4-8.
    State state = initial_state(state_override_in);
    // The opaque path state appends to the path's one string; a caller that did not set one up
    // gets an empty one rather than a write out of bounds.
    if (state == State::OpaquePath && (!url.opaque_path_ || url.path_.size() != 1))
        url.set_opaque_path(std::string());
    // Holds the text of the part being read: scheme, user info, host, port digits, path segment or
    // query. A state empties it before moving on, except that the file host state leaves a drive
    // letter in it for the path state.
    std::u32string buffer;
    // Lets a second "@" be recognised as part of the user info, and an empty host after user info
    // be rejected.
    bool at_sign_seen = false;
    // Keeps the colons of an IPv6 address such as "[::1]" from being taken for the start of a
    // port.
    bool inside_brackets = false;
    // Stays set across several "@"s, so once the first ":" has been seen, later user info goes to
    // the password.
    bool password_token_seen = false;
    // Signed, because the pointer is compared with it and can be -1 for a moment when a state
    // steps back from the first code point.
    const auto size = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t pointer = 0;

    // Looks at the code point after the current one and is false at the end of the input.
    auto remaining_starts_with = [&](char32_t next) {
        return pointer + 1 < size && input[pointer + 1] == next;
    };
    auto remaining = [&] {
        return pointer + 1 < size ? std::u32string_view(input).substr(pointer + 1)
                                  : std::u32string_view();
    };
    // Unlike remaining, this view includes the current code point.
    auto from_pointer = [&] {
        return pointer < size ? std::u32string_view(input).substr(pointer) : std::u32string_view();
    };
    // Evaluated at each call, so the answer follows url.scheme_ as it changes. A state that sets
    // the scheme must do so before asking.
    auto special = [&] {
        return url.is_special();
    };
    auto includes_credentials = [&] {
        return !url.username_.empty() || !url.password_.empty();
    };
    auto failure = [](ParseError error) {
        return std::unexpected(error);
    };
    // Removes the last segment for ".." and for relative references. With the path "/C:" in a file
    // URL it does nothing, so ".." cannot climb above the drive; on an empty path it does nothing
    // either.
    auto shorten_path = [&] {
        // A lone normalized drive letter in a file URL's path stays.
        if (url.scheme_ == "file" && url.path_.size() == 1 &&
            is_normalized_windows_drive_letter(url.path_[0]))
            return;
        if (!url.path_.empty())
            url.path_.pop_back();
    };

    // 9. The state machine.
    for (;;) {
        // One past the last code point, c is the end marker, which gives the current state a turn
        // to store what it has buffered.
        const char32_t c = pointer < size ? input[pointer] : eof_code_point;
        switch (state) {
        case State::SchemeStart:
            // A scheme starts with an ASCII letter; otherwise there is none.
            if (is_ascii_alpha(c)) {
                buffer.push_back(ascii_lowercase(c));
                state = State::Scheme;
            } else if (!state_override) {
                state = State::NoScheme;
                // The step back cancels the increment at the bottom of the loop, so the next state
                // sees this same code point. Other states hand over in the same way.
                --pointer;
            } else {
                return failure(ParseError::Failure);
            }
            break;

        case State::Scheme:
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(ascii_lowercase(c));
            } else if (c == ':') {
                // Narrowing is lossless here: the buffer holds just ASCII letters, digits, "+",
                // "-" and ".".
                std::string new_scheme = ascii_narrow(buffer);
                if (state_override) {
                    // A setter may not switch between special and non-special schemes, nor
                    // make a file URL of one with credentials or a port, nor leave file for a
                    // URL with an empty host.
                    if (is_special_scheme(url.scheme_) != is_special_scheme(new_scheme))
                        return {};
                    if ((includes_credentials() || url.port_) && new_scheme == "file")
                        return {};
                    if (url.scheme_ == "file" && url.host_ && url.host_->empty())
                        return {};
                }
                url.scheme_ = std::move(new_scheme);
                if (state_override) {
                    // A port that is the default of the new scheme becomes redundant: changing
                    // http with port 443 to https clears the port.
                    if (url.port_ && url.port_ == default_port(url.scheme_))
                        url.port_.reset();
                    // With an override, whatever follows the ":" is ignored.
                    return {};
                }
                buffer.clear();
                if (url.scheme_ == "file") {
                    // File URLs get their own states, even with a file base, because of their
                    // drive letters and empty hosts.
                    state = State::File;
                } else if (special() && base && base->scheme_ == url.scheme_) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                } else {
                    // An opaque path is kept as exactly one string in path_, and the opaque path
                    // state writes to path_[0] on that promise.
                    url.opaque_path_ = true;
                    url.path_.assign(1, std::string());
                    state = State::OpaquePath;
                }
            } else if (!state_override) {
                // Not a scheme after all: start over without one.
                buffer.clear();
                state = State::NoScheme;
                // Becomes 0 after the increment, so the input is read again from its first code
                // point.
                pointer = -1;
            } else {
                return failure(ParseError::Failure);
            }
            break;

        case State::NoScheme:
            // Without a scheme the input is relative to the base, which must be able to take it.
            if (!base || (base->opaque_path_ && c != '#'))
                return failure(ParseError::MissingSchemeNonRelativeUrl);
            // A base with an opaque path has no segments to resolve against, so a fragment is the
            // one thing that can be changed: "#x" on "mailto:a" gives "mailto:a#x".
            if (base->opaque_path_ && c == '#') {
                url.scheme_ = base->scheme_;
                url.path_ = base->path_;
                url.opaque_path_ = true;
                url.query_ = base->query_;
                url.fragment_ = std::string();
                state = State::Fragment;
            } else if (base->scheme_ != "file") {
                state = State::Relative;
                --pointer;
            } else {
                state = State::File;
                --pointer;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining_starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::Relative;
                --pointer;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::Relative:
            // Take the base's scheme, and its authority and path unless the input has its own.
            url.scheme_ = base->scheme_;
            // The backslash test depends on the scheme just copied from the base.
            if (c == '/' || (special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                // At the end of the input these copies are the whole result, so an empty reference
                // yields the base without its fragment.
                url.username_ = base->username_;
                url.password_ = base->password_;
                url.host_ = base->host_;
                url.port_ = base->port_;
                url.path_ = base->path_;
                url.query_ = base->query_;
                if (c == '?') {
                    url.query_ = std::string();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                } else if (c != eof_code_point) {
                    // A new path drops the base's query and last segment: "c" on "/a/b?q" first
                    // leaves "/a", and the path state then makes it "/a/c".
                    url.query_.reset();
                    shorten_path();
                    state = State::Path;
                    --pointer;
                }
            }
            break;

        case State::RelativeSlash:
            if (special() && (c == '/' || c == '\\')) {
                // "//host" keeps the base's scheme and replaces its authority.
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                // A single slash keeps the base's authority. The path was not copied, so it is
                // built from empty.
                url.username_ = base->username_;
                url.password_ = base->password_;
                url.host_ = base->host_;
                url.port_ = base->port_;
                state = State::Path;
                --pointer;
            }
            break;

        // Both branches lead to the same state, so missing slashes are tolerated: "https:h"
        // without an https base still reads "h" as the host.
        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining_starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::SpecialAuthorityIgnoreSlashes;
                --pointer;
            }
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
            }
            break;

        case State::Authority:
            if (c == '@') {
                // What came before the last "@" is user info; earlier "@"s belong to it.
                if (at_sign_seen)
                    buffer.insert(0, U"%40");
                at_sign_seen = true;
                for (char32_t code_point : buffer) {
                    // The first ":" separates username from password and is dropped; later ones
                    // belong to the password.
                    if (code_point == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    utf8_percent_encode(password_token_seen ? url.password_ : url.username_,
                                        code_point, PercentEncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
                       (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty())
                    return failure(ParseError::HostMissing);
                // Go back to the start of the host and parse it in the host state.
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer.push_back(c);
            }
            break;

        case State::Host:
        case State::Hostname:
            // File hosts have rules of their own, so an override on a file URL is passed to the
            // file host state.
            if (state_override && url.scheme_ == "file") {
                --pointer;
                state = State::FileHost;
            } else if (c == ':' && !inside_brackets) {
                if (buffer.empty())
                    return failure(ParseError::HostMissing);
                // This override takes no port, and it fails before the host is touched.
                if (state_override == StateOverride::Hostname)
                    return failure(ParseError::Failure);
                auto host = parse_host(buffer, !special());
                if (!host)
                    return failure(host.error());
                // Stored before the port is read. With the Host override, "h:x" therefore returns
                // PortInvalid with the new host already in place.
                url.host_ = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
                       (special() && c == '\\')) {
                // Lets the path start state see the delimiter that ended the host.
                --pointer;
                if (special() && buffer.empty())
                    return failure(ParseError::HostMissing);
                // An override may not empty the host of a URL that still has credentials or a
                // port.
                if (state_override && buffer.empty() && (includes_credentials() || url.port_))
                    return failure(ParseError::Failure);
                auto host = parse_host(buffer, !special());
                if (!host)
                    return failure(host.error());
                url.host_ = std::move(*host);
                buffer.clear();
                state = State::PathStart;
                if (state_override)
                    return {};
            } else {
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                buffer.push_back(c);
            }
            break;

        case State::Port:
            // Decimal digits up to the end of the authority; a setter stops at any other.
            if (is_ascii_digit(c)) {
                buffer.push_back(c);
            } else if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
                       (special() && c == '\\') || state_override) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char32_t digit : buffer) {
                        port = port * 10 + (digit - '0');
                        // Checked after each digit, so the value stays at or below 655359 and
                        // cannot overflow, however long the input. Leading zeros do no harm:
                        // "0080" is 80.
                        if (port > 65535)
                            return failure(ParseError::PortOutOfRange);
                    }
                    if (port == default_port(url.scheme_))
                        url.port_.reset();
                    else
                        url.port_ = static_cast<std::uint16_t>(port);
                    buffer.clear();
                    // With an override, text after the digits is ignored: "8080x" sets 8080.
                    if (state_override)
                        return {};
                }
                if (state_override)
                    return failure(ParseError::PortInvalid);
                state = State::PathStart;
                --pointer;
            } else {
                return failure(ParseError::PortInvalid);
            }
            break;

        case State::File:
            // File URLs always have a host, the empty host unless one is given.
            url.scheme_ = "file";
            url.host_ = std::string();
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->scheme_ == "file") {
                // Credentials and port are not copied from a file base.
                url.host_ = base->host_;
                url.path_ = base->path_;
                url.query_ = base->query_;
                if (c == '?') {
                    url.query_ = std::string();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                } else if (c != eof_code_point) {
                    url.query_.reset();
                    if (!starts_with_windows_drive_letter(from_pointer()))
                        shorten_path();
                    else
                        url.path_.clear();
                    state = State::Path;
                    --pointer;
                }
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base && base->scheme_ == "file") {
                    url.host_ = base->host_;
                    if (!starts_with_windows_drive_letter(from_pointer()) && !base->path_.empty() &&
                        is_normalized_windows_drive_letter(base->path_[0]))
                        url.path_.push_back(base->path_[0]);
                }
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileHost:
            if (c == eof_code_point || c == '/' || c == '\\' || c == '?' || c == '#') {
                // The next state has to see the delimiter, which also closes a drive letter
                // segment left in the buffer.
                --pointer;
                if (!state_override && is_windows_drive_letter(buffer)) {
                    // The drive letter is the path's first segment, not a host; the path
                    // state picks it up from the buffer.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host_ = std::string();
                    if (state_override)
                        return {};
                    state = State::PathStart;
                } else {
                    auto host = parse_host(buffer, !special());
                    if (!host)
                        return failure(host.error());
                    // A file URL on localhost is stored with the empty host, the same as one that
                    // names no host.
                    if (*host == "localhost")
                        host->clear();
                    url.host_ = std::move(*host);
                    if (state_override)
                        return {};
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer.push_back(c);
            }
            break;

        case State::PathStart:
            if (special()) {
                // A special URL's path always starts with a slash.
                state = State::Path;
                if (c != '/' && c != '\\')
                    --pointer;
            } else if (!state_override && c == '?') {
                url.query_ = std::string();
                state = State::Query;
            } else if (!state_override && c == '#') {
                url.fragment_ = std::string();
                state = State::Fragment;
            } else if (c != eof_code_point) {
                state = State::Path;
                if (c != '/')
                    --pointer;
            } else if (state_override && !url.host_) {
                url.path_.emplace_back();
            }
            break;

        case State::Path:
            // Each segment ends at a slash (or backslash, when special); dot segments go.
            if (c == eof_code_point || c == '/' || (special() && c == '\\') ||
                (!state_override && (c == '?' || c == '#'))) {
                const bool slash = c == '/' || (special() && c == '\\');
                if (is_double_dot_segment(buffer)) {
                    shorten_path();
                    // "/usr/.." is "/", not an empty path.
                    if (!slash)
                        url.path_.emplace_back();
                } else if (is_single_dot_segment(buffer)) {
                    // A final "." leaves an empty segment, which keeps the trailing slash: "/a/."
                    // becomes "/a/".
                    if (!slash)
                        url.path_.emplace_back();
                } else {
                    // Only the first segment can be a drive. Storing "C|" as "C:" matters because
                    // shorten_path and the file slash state look for the colon form.
                    if (url.scheme_ == "file" && url.path_.empty() &&
                        is_windows_drive_letter(buffer))
                        buffer[1] = ':';
                    url.path_.push_back(ascii_narrow(buffer));
                }
                buffer.clear();
                if (c == '?') {
                    // An empty string, unlike no value, records that a "?" was present.
                    url.query_ = std::string();
                    state = State::Query;
                }
                if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                }
            } else {
                std::string encoded;
                utf8_percent_encode(encoded, c, PercentEncodeSet::Path);
                buffer.append(encoded.begin(), encoded.end());
            }
            break;

        case State::OpaquePath:
            // Unlike the path state, this one also ends at "?" and "#" when an override is set.
            if (c == '?') {
                url.query_ = std::string();
                state = State::Query;
            } else if (c == '#') {
                url.fragment_ = std::string();
                state = State::Fragment;
            } else if (c == ' ') {
                // A space before a query or fragment would otherwise be lost to trimming when
                // the URL is serialized and parsed again.
                auto next = remaining();
                // In a run of spaces just the last one touches the delimiter, so "a:b" with two
                // spaces before "?" keeps the first and encodes the second.
                if (!next.empty() && (next.front() == '?' || next.front() == '#'))
                    url.path_[0] += "%20";
                else
                    url.path_[0] += ' ';
            } else if (c != eof_code_point) {
                utf8_percent_encode(url.path_[0], c, PercentEncodeSet::C0Control);
            }
            break;

        // With an override "#" is ordinary text here and gets encoded with the rest.
        case State::Query:
            // Gathered whole, then percent-encoded: special URLs also encode "'".
            if ((!state_override && c == '#') || c == eof_code_point) {
                auto set = special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
                // Text is appended to a query that already exists, so a caller using an override
                // to replace one must empty it first.
                std::string& query = url.query_ ? *url.query_ : url.query_.emplace();
                for (char32_t code_point : buffer)
                    utf8_percent_encode(query, code_point, set);
                buffer.clear();
                if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                }
            } else if (c != eof_code_point) {
                buffer.push_back(c);
            }
            break;

        case State::Fragment:
            if (c != eof_code_point) {
                // Creates the fragment if an override starts here without one; an existing
                // fragment is appended to.
                std::string& fragment = url.fragment_ ? *url.fragment_ : url.fragment_.emplace();
                utf8_percent_encode(fragment, c, PercentEncodeSet::Fragment);
            }
            break;
        }

        // Tested after the switch so that the end marker is processed too. A state that steps back
        // at the end makes the pointer smaller than size again, which gives the next state its own
        // turn at the end marker.
        if (pointer >= size)
            break;
        ++pointer;
    }
    return {};
}

} // namespace qovra::url
