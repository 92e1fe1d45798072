// A WHATWG URL: the parsed record and its standard getters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qovra::url {

// Why a parse failed; the standard's validation errors that are failures.
enum class ParseError {
    MissingSchemeNonRelativeUrl,
    HostMissing,
    DomainToAscii,
    DomainInvalidCodePoint,
    Ipv4Invalid,
    Ipv6Invalid,
    PortOutOfRange,
    PortInvalid,
    OpaqueHostInvalid,
    Failure,
};

std::string_view describe(ParseError error);

// Where the basic URL parser starts when it runs as a setter ("state override").
enum class StateOverride {
    None,
    SchemeStart,
    Scheme,
    Authority,
    Host,
    Hostname,
    Port,
    PathStart,
    Path,
    Query,
    Fragment,
    OpaquePath,
};

class Url {
public:
    // Serialized forms, as the URL Standard's API getters return them.
    std::string href() const;
    std::string origin() const;   // "null" for opaque origins
    std::string protocol() const; // scheme followed by ":"
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    std::string host() const;     // host and ":port" when a port is set
    std::string hostname() const; // serialized host, "" when null
    std::string port() const;     // "" when null
    std::string pathname() const;
    std::string search() const; // "" or "?" + query
    std::string hash() const;   // "" or "#" + fragment

    // Raw record fields.
    const std::string& scheme() const { return scheme_; }
    bool has_host() const { return host_.has_value(); }
    const std::optional<std::string>& serialized_host() const { return host_; }
    std::optional<std::uint16_t> port_number() const { return port_; }
    bool has_opaque_path() const { return opaque_path_; }
    const std::vector<std::string>& path_segments() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const;
    bool includes_credentials() const;
    // Host null or empty, or scheme "file".
    bool cannot_have_username_password_port() const;

    // The standard's setters; each runs the basic URL parser with its state override and
    // leaves the URL unchanged where the standard says to.
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    // Raw record edits, for callers that build a URL record by hand (URL Pattern's dummy URLs):
    // no parsing and no checks.
    void set_raw_scheme(std::string scheme) { scheme_ = std::move(scheme); }
    void clear_path() {
        path_.clear();
        opaque_path_ = false;
    }
    void set_opaque_path(std::string path) {
        path_.assign(1, std::move(path));
        opaque_path_ = true;
    }
    void set_raw_query(std::optional<std::string> query) { query_ = std::move(query); }
    void set_raw_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

    bool operator==(const Url&) const = default;

private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_; // serialized host
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> path_; // one element when the path is opaque
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The API URL parser: parses `input` against an optional base. Inputs are UTF-8; malformed
// sequences read as U+FFFD, as a browser's conversion to a string would give, so they never fail
// on their own (a host with U+FFFD still fails, as the domain parser rejects it).
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// The basic URL parser with a state override, for setters and URL Pattern canonicalisation.
// Returns false where the standard returns failure; `url` is then left as it was. An early
// return that is not failure (e.g. a refused special/non-special scheme switch) returns true with
// `url` unchanged. StateOverride::None parses `input` afresh into `url`, as parse() would.
bool basic_parse_into(std::string_view input, Url& url, StateOverride state);

} // namespace qovra::url
