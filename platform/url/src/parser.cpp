#include "parser.h"

#include "base/utf8.h"
#include "code_points.h"
#include "host.h"
#include "percent_encoding.h"
#include "scheme.h"

#include <algorithm>

namespace qovra::url {

namespace {

constexpr bool is_windows_drive_letter(std::u32string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// "starts with a Windows drive letter"
constexpr bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    const char32_t third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::u32string_view a, std::u32string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char32_t x, char32_t y) {
               return ascii_lowercase(x) == ascii_lowercase(y);
           });
}

bool is_single_dot_segment(std::u32string_view s) {
    return s == U"." || equals_ignoring_ascii_case(s, U"%2e");
}

bool is_double_dot_segment(std::u32string_view s) {
    return s == U".." || equals_ignoring_ascii_case(s, U".%2e") ||
           equals_ignoring_ascii_case(s, U"%2e.") || equals_ignoring_ascii_case(s, U"%2e%2e");
}

std::unexpected<ParseError> failure(ParseError error) {
    return std::unexpected(error);
}

} // namespace

Parser::Parser(const Url* base, Url& url, std::optional<State> state_override)
    : base_(base), url_(url), state_override_(state_override),
      state_(state_override.value_or(State::SchemeStart)), special_(url.is_special()) {}

std::expected<void, ParseError> Parser::run(std::string_view input, const Url* base, Url& url,
                                            StateOverride state_override) {
    std::optional<State> state;
    switch (state_override) {
    case StateOverride::None:
        break;
    case StateOverride::SchemeStart:
        state = State::SchemeStart;
        break;
    case StateOverride::Scheme:
        state = State::Scheme;
        break;
    case StateOverride::Authority:
        state = State::Authority;
        break;
    case StateOverride::Host:
        state = State::Host;
        break;
    case StateOverride::Hostname:
        state = State::Hostname;
        break;
    case StateOverride::Port:
        state = State::Port;
        break;
    case StateOverride::PathStart:
        state = State::PathStart;
        break;
    case StateOverride::Path:
        state = State::Path;
        break;
    case StateOverride::Query:
        state = State::Query;
        break;
    case StateOverride::Fragment:
        state = State::Fragment;
        break;
    case StateOverride::OpaquePath:
        state = State::OpaquePath;
        break;
    }

    // 1. Without a URL to edit: a fresh one, and the input without leading and trailing C0
    // controls and spaces. Those are single bytes in UTF-8 that no other sequence contains, so
    // trimming the bytes trims the code points.
    if (!state) {
        url = Url{};
        while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front())))
            input.remove_prefix(1);
        while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back())))
            input.remove_suffix(1);
    }
    // 4, 6-8. The state override or the scheme start state, an empty buffer, the flags false.
    Parser parser(base, url, state);
    // 2-3. Tabs and newlines are dropped wherever they are, as the input is decoded: one pass
    // and one copy of the input, which every page command's address goes through.
    parser.input_.reserve(input.size());
    for (std::size_t offset = 0; offset < input.size();) {
        const base::utf8::Decoded decoded = base::utf8::decode_at(input, offset);
        offset += decoded.length;
        if (!is_ascii_tab_or_newline(decoded.code_point))
            parser.input_.push_back(decoded.code_point);
    }
    // The opaque path state appends to the path's one string; a caller that did not set one up
    // gets an empty one rather than a write out of bounds.
    if (state == State::OpaquePath && (!url.opaque_path_ || url.path_.size() != 1))
        url.set_opaque_path(std::string());
    // 5. The output encoding is always UTF-8 here. 9.
    return parser.run_state_machine();
}

std::expected<void, ParseError> Parser::run_state_machine() {
    // 9. Run the state for each code point, then once more for the end of input.
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
        const char32_t c = pointer_ < size ? input_[pointer_] : eof_code_point;
        const StepResult step = run_state(c);
        if (!step)
            return std::unexpected(step.error());
        if (*step == Step::Return)
            return {};
        if (pointer_ >= size)
            break;
        ++pointer_;
    }
    // 10.
    return {};
}

Parser::StepResult Parser::run_state(char32_t c) {
    switch (state_) {
    case State::SchemeStart:
        return scheme_start_state(c);
    case State::Scheme:
        return scheme_state(c);
    case State::NoScheme:
        return no_scheme_state(c);
    case State::SpecialRelativeOrAuthority:
        return special_relative_or_authority_state(c);
    case State::PathOrAuthority:
        return path_or_authority_state(c);
    case State::Relative:
        return relative_state(c);
    case State::RelativeSlash:
        return relative_slash_state(c);
    case State::SpecialAuthoritySlashes:
        return special_authority_slashes_state(c);
    case State::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state(c);
    case State::Authority:
        return authority_state(c);
    case State::Host:
    case State::Hostname:
        return host_state(c);
    case State::Port:
        return port_state(c);
    case State::File:
        return file_state(c);
    case State::FileSlash:
        return file_slash_state(c);
    case State::FileHost:
        return file_host_state(c);
    case State::PathStart:
        return path_start_state(c);
    case State::Path:
        return path_state(c);
    case State::OpaquePath:
        return opaque_path_state(c);
    case State::Query:
        return query_state(c);
    case State::Fragment:
        return fragment_state(c);
    }
    return Step::Continue;
}

std::u32string_view Parser::remaining() const {
    const auto next = pointer_ + 1;
    if (next >= static_cast<std::ptrdiff_t>(input_.size()))
        return {};
    return std::u32string_view(input_).substr(static_cast<std::size_t>(next));
}

bool Parser::remaining_starts_with(char32_t c) const {
    const auto next = pointer_ + 1;
    return next < static_cast<std::ptrdiff_t>(input_.size()) && input_[next] == c;
}

std::u32string_view Parser::from_pointer() const {
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size()))
        return {};
    return std::u32string_view(input_).substr(static_cast<std::size_t>(pointer_));
}

void Parser::set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
}

void Parser::shorten_path() {
    // 3. A lone normalized drive letter in a file URL's path stays.
    if (url_.scheme_ == "file" && url_.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url_.path_[0]))
        return;
    // 4.
    if (!url_.path_.empty())
        url_.path_.pop_back();
}

std::expected<std::string, ParseError> Parser::parse_buffer_as_host() const {
    auto host = parse_host(buffer_, !special_);
    if (!host)
        return std::unexpected(host.error());
    return serialize_host(*host);
}

// scheme start state
Parser::StepResult Parser::scheme_start_state(char32_t c) {
    // 1. A scheme starts with an ASCII letter.
    if (is_ascii_alpha(c)) {
        buffer_.push_back(ascii_lowercase(c));
        state_ = State::Scheme;
        return Step::Continue;
    }
    // 2. Otherwise there is none.
    if (!state_override_) {
        state_ = State::NoScheme;
        --pointer_;
        return Step::Continue;
    }
    // 3.
    return failure(ParseError::Failure);
}

// scheme state
Parser::StepResult Parser::scheme_state(char32_t c) {
    // 1.
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lowercase(c));
        return Step::Continue;
    }
    // 2. The scheme ends.
    if (c == ':') {
        std::string new_scheme = ascii_narrow(buffer_);
        // 2.1. A setter may not switch between special and non-special schemes, nor make a
        // file URL of one with credentials or a port, nor leave file for a URL with an empty
        // host.
        if (state_override_) {
            if (special_ != is_special_scheme(new_scheme))
                return Step::Return;
            if ((url_.includes_credentials() || url_.port_) && new_scheme == "file")
                return Step::Return;
            if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty())
                return Step::Return;
        }
        // 2.2.
        set_scheme(std::move(new_scheme));
        // 2.3. A setter drops a port that is now the default one.
        if (state_override_) {
            if (url_.port_ && url_.port_ == default_port(url_.scheme_))
                url_.port_.reset();
            return Step::Return;
        }
        // 2.4.
        buffer_.clear();
        // 2.5.
        if (url_.scheme_ == "file") {
            state_ = State::File;
        }
        // 2.6.
        else if (special_ && base_ && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
        }
        // 2.7.
        else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
        }
        // 2.8.
        else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        }
        // 2.9.
        else {
            url_.set_opaque_path(std::string());
            state_ = State::OpaquePath;
        }
        return Step::Continue;
    }
    // 3. Not a scheme after all: start over without one.
    if (!state_override_) {
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;
        return Step::Continue;
    }
    // 4.
    return failure(ParseError::Failure);
}

// no scheme state
Parser::StepResult Parser::no_scheme_state(char32_t c) {
    // 1. Without a scheme the input is relative to the base, which must be able to take it.
    if (!base_ || (base_->opaque_path_ && c != '#'))
        return failure(ParseError::MissingSchemeNonRelativeUrl);
    // 2. Only a fragment can follow a base with an opaque path.
    if (base_->opaque_path_ && c == '#') {
        set_scheme(base_->scheme_);
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_ = std::string();
        state_ = State::Fragment;
    }
    // 3.
    else if (base_->scheme_ != "file") {
        state_ = State::Relative;
        --pointer_;
    }
    // 4.
    else {
        state_ = State::File;
        --pointer_;
    }
    return Step::Continue;
}

// special relative or authority state
Parser::StepResult Parser::special_relative_or_authority_state(char32_t c) {
    // 1.
    if (c == '/' && remaining_starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    }
    // 2.
    else {
        state_ = State::Relative;
        --pointer_;
    }
    return Step::Continue;
}

// path or authority state
Parser::StepResult Parser::path_or_authority_state(char32_t c) {
    // 1.
    if (c == '/') {
        state_ = State::Authority;
    }
    // 2.
    else {
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

// relative state
Parser::StepResult Parser::relative_state(char32_t c) {
    // 2. The base's scheme, and its authority and path unless the input has its own.
    set_scheme(base_->scheme_);
    // 3-4.
    if (c == '/' || (special_ && c == '\\')) {
        state_ = State::RelativeSlash;
        return Step::Continue;
    }
    // 5.1.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    // 5.2.
    if (c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
    }
    // 5.3.
    else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
    }
    // 5.4.
    else if (c != eof_code_point) {
        url_.query_.reset();
        shorten_path();
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

// relative slash state
Parser::StepResult Parser::relative_slash_state(char32_t c) {
    // 1.
    if (special_ && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
    }
    // 2.
    else if (c == '/') {
        state_ = State::Authority;
    }
    // 3. The base's authority, the input's path.
    else {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

// special authority slashes state
Parser::StepResult Parser::special_authority_slashes_state(char32_t c) {
    // 1.
    if (c == '/' && remaining_starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    }
    // 2.
    else {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        --pointer_;
    }
    return Step::Continue;
}

// special authority ignore slashes state
Parser::StepResult Parser::special_authority_ignore_slashes_state(char32_t c) {
    // 1. Any number of slashes and backslashes before the authority.
    if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --pointer_;
    }
    return Step::Continue;
}

// authority state
Parser::StepResult Parser::authority_state(char32_t c) {
    // 1. What came before the last "@" is user info; earlier "@"s belong to it.
    if (c == '@') {
        // 1.2-1.3.
        if (at_sign_seen_)
            buffer_.insert(0, U"%40");
        at_sign_seen_ = true;
        // 1.4. The first ":" separates the password.
        for (char32_t code_point : buffer_) {
            if (code_point == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            utf8_percent_encode(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                                PercentEncodeSet::Userinfo);
        }
        // 1.5.
        buffer_.clear();
        return Step::Continue;
    }
    // 2. The end of the authority: go back to the start of the host and parse it in the host
    // state.
    if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        // 2.1.
        if (at_sign_seen_ && buffer_.empty())
            return failure(ParseError::HostMissing);
        // 2.2.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
        return Step::Continue;
    }
    // 3.
    buffer_.push_back(c);
    return Step::Continue;
}

// host state, hostname state
Parser::StepResult Parser::host_state(char32_t c) {
    // 1. A setter on a file URL parses the host as the file host state does.
    if (state_override_ && url_.scheme_ == "file") {
        --pointer_;
        state_ = State::FileHost;
        return Step::Continue;
    }
    // 2. A port follows.
    if (c == ':' && !inside_brackets_) {
        // 2.1.
        if (buffer_.empty())
            return failure(ParseError::HostMissing);
        // 2.2.
        if (state_override_ == State::Hostname)
            return failure(ParseError::Failure);
        // 2.3-2.4.
        auto host = parse_buffer_as_host();
        if (!host)
            return std::unexpected(host.error());
        // 2.5.
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::Port;
        return Step::Continue;
    }
    // 3. The host ends.
    if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        --pointer_;
        // 3.1.
        if (special_ && buffer_.empty())
            return failure(ParseError::HostMissing);
        // 3.2. A setter may not empty the host of a URL with credentials or a port.
        if (state_override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_))
            return failure(ParseError::Failure);
        // 3.3-3.4.
        auto host = parse_buffer_as_host();
        if (!host)
            return std::unexpected(host.error());
        // 3.5.
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::PathStart;
        // 3.6.
        if (state_override_)
            return Step::Return;
        return Step::Continue;
    }
    // 4. A ":" inside brackets belongs to an IPv6 address.
    if (c == '[')
        inside_brackets_ = true;
    if (c == ']')
        inside_brackets_ = false;
    buffer_.push_back(c);
    return Step::Continue;
}

// port state
Parser::StepResult Parser::port_state(char32_t c) {
    // 1.
    if (is_ascii_digit(c)) {
        buffer_.push_back(c);
        return Step::Continue;
    }
    // 2. Decimal digits up to the end of the authority; a setter stops at any other code point.
    if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (special_ && c == '\\') ||
        state_override_) {
        // 2.1.
        if (!buffer_.empty()) {
            // 2.1.1-2.1.2.
            std::uint32_t port = 0;
            for (char32_t digit : buffer_) {
                port = port * 10 + (digit - '0');
                if (port > 65535)
                    return failure(ParseError::PortOutOfRange);
            }
            // 2.1.3.
            if (port == default_port(url_.scheme_))
                url_.port_.reset();
            else
                url_.port_ = static_cast<std::uint16_t>(port);
            // 2.1.4-2.1.5.
            buffer_.clear();
            if (state_override_)
                return Step::Return;
        }
        // 2.2.
        if (state_override_)
            return failure(ParseError::PortInvalid);
        // 2.3.
        state_ = State::PathStart;
        --pointer_;
        return Step::Continue;
    }
    // 3.
    return failure(ParseError::PortInvalid);
}

// file state
Parser::StepResult Parser::file_state(char32_t c) {
    // 1-2. File URLs always have a host, the empty host unless one is given.
    set_scheme("file");
    url_.host_ = std::string();
    // 3.
    if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
        return Step::Continue;
    }
    // 4. Relative to a file base.
    if (base_ && base_->scheme_ == "file") {
        // 4.1.
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        // 4.2.
        if (c == '?') {
            url_.query_ = std::string();
            state_ = State::Query;
        }
        // 4.3.
        else if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
        }
        // 4.4.
        else if (c != eof_code_point) {
            url_.query_.reset();
            // 4.4.2-4.4.3. A drive letter starts the path afresh.
            if (!starts_with_windows_drive_letter(from_pointer()))
                shorten_path();
            else
                url_.path_.clear();
            // 4.4.4.
            state_ = State::Path;
            --pointer_;
        }
        return Step::Continue;
    }
    // 5.
    state_ = State::Path;
    --pointer_;
    return Step::Continue;
}

// file slash state
Parser::StepResult Parser::file_slash_state(char32_t c) {
    // 1.
    if (c == '/' || c == '\\') {
        state_ = State::FileHost;
        return Step::Continue;
    }
    // 2.1. The host of a file base, and its drive letter unless the input has its own.
    if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
            is_normalized_windows_drive_letter(base_->path_[0]))
            url_.path_.push_back(base_->path_[0]);
    }
    // 2.2.
    state_ = State::Path;
    --pointer_;
    return Step::Continue;
}

// file host state
Parser::StepResult Parser::file_host_state(char32_t c) {
    // 2.
    if (!(c == eof_code_point || c == '/' || c == '\\' || c == '?' || c == '#')) {
        buffer_.push_back(c);
        return Step::Continue;
    }
    // 1.
    --pointer_;
    // 1.1. A drive letter is the path's first segment, not a host: the path state takes it
    // from the buffer.
    if (!state_override_ && is_windows_drive_letter(buffer_)) {
        state_ = State::Path;
        return Step::Continue;
    }
    // 1.2.
    if (buffer_.empty()) {
        url_.host_ = std::string();
        if (state_override_)
            return Step::Return;
        state_ = State::PathStart;
        return Step::Continue;
    }
    // 1.3.1-1.3.2.
    auto host = parse_buffer_as_host();
    if (!host)
        return std::unexpected(host.error());
    // 1.3.3. "localhost" is the empty host.
    if (*host == "localhost")
        host->clear();
    // 1.3.4.
    url_.host_ = std::move(*host);
    // 1.3.5.
    if (state_override_)
        return Step::Return;
    // 1.3.6.
    buffer_.clear();
    state_ = State::PathStart;
    return Step::Continue;
}

// path start state
Parser::StepResult Parser::path_start_state(char32_t c) {
    // 1. A special URL's path always starts with a slash.
    if (special_) {
        state_ = State::Path;
        if (c != '/' && c != '\\')
            --pointer_;
    }
    // 2.
    else if (!state_override_ && c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
    }
    // 3.
    else if (!state_override_ && c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
    }
    // 4.
    else if (c != eof_code_point) {
        state_ = State::Path;
        if (c != '/')
            --pointer_;
    }
    // 5.
    else if (state_override_ && !url_.host_) {
        url_.path_.emplace_back();
    }
    return Step::Continue;
}

// path state
Parser::StepResult Parser::path_state(char32_t c) {
    const bool slash = c == '/' || (special_ && c == '\\');
    // 2. Percent-encode the segment's code points.
    if (!(c == eof_code_point || slash || (!state_override_ && (c == '?' || c == '#')))) {
        if (is_ascii(c) && !in_percent_encode_set(c, PercentEncodeSet::Path)) {
            buffer_.push_back(c);
        } else {
            std::string encoded;
            utf8_percent_encode(encoded, c, PercentEncodeSet::Path);
            buffer_.append(encoded.begin(), encoded.end());
        }
        return Step::Continue;
    }
    // 1. The segment ends; dot segments go.
    // 1.2. "/usr/.." is "/", not an empty path.
    if (is_double_dot_segment(buffer_)) {
        shorten_path();
        if (!slash)
            url_.path_.emplace_back();
    }
    // 1.3.
    else if (is_single_dot_segment(buffer_)) {
        if (!slash)
            url_.path_.emplace_back();
    }
    // 1.4.
    else {
        if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
            buffer_[1] = ':';
        url_.path_.push_back(ascii_narrow(buffer_));
    }
    // 1.5.
    buffer_.clear();
    // 1.6.
    if (c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
    }
    // 1.7.
    if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
    }
    return Step::Continue;
}

// opaque path state
Parser::StepResult Parser::opaque_path_state(char32_t c) {
    // 1.
    if (c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
    }
    // 2.
    else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
    }
    // 3. A space before a query or fragment would otherwise be lost to trimming when the URL is
    // serialized and parsed again.
    else if (c == ' ') {
        const std::u32string_view next = remaining();
        if (!next.empty() && (next.front() == '?' || next.front() == '#'))
            url_.path_[0] += "%20";
        else
            url_.path_[0] += ' ';
    }
    // 4.
    else if (c != eof_code_point) {
        utf8_percent_encode(url_.path_[0], c, PercentEncodeSet::C0Control);
    }
    return Step::Continue;
}

// query state
Parser::StepResult Parser::query_state(char32_t c) {
    // 2. Gathered whole, then percent-encoded: special URLs also encode "'".
    if ((!state_override_ && c == '#') || c == eof_code_point) {
        // 2.1.
        const auto set = special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
        // 2.2.
        std::string& query = url_.query_ ? *url_.query_ : url_.query_.emplace();
        for (char32_t code_point : buffer_)
            utf8_percent_encode(query, code_point, set);
        // 2.3.
        buffer_.clear();
        // 2.4.
        if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
        }
        return Step::Continue;
    }
    // 3.
    buffer_.push_back(c);
    return Step::Continue;
}

// fragment state
Parser::StepResult Parser::fragment_state(char32_t c) {
    // 1.
    if (c != eof_code_point) {
        std::string& fragment = url_.fragment_ ? *url_.fragment_ : url_.fragment_.emplace();
        utf8_percent_encode(fragment, c, PercentEncodeSet::Fragment);
    }
    return Step::Continue;
}

} // namespace qovra::url
