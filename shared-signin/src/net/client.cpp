/*
 * Sends JSON by POST to the platform through libcurl and sorts the outcome into a reply or one of
 * three errors. One Transfer per request is shared by three callbacks: the header callback records
 * the final status and the moment its head ended, the body callback collects bytes, and the
 * progress callback applies the time limits. The request function then judges by the recorded head
 * rather than by curl's result alone, and read_reply turns status and body into JSON or an error.
 */
#include "qovra/signin/net/client.h"

#include "qovra/build_config.h"
#include "qovra/signin/text.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <strings.h>

namespace qovra::signin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view user_agent = "QovraDesktop-Signin/0.1.0";

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// Initialises curl once per process, even with several threads calling. A failure is remembered,
// so later calls return false without another try.
bool global_init() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Bytes that cannot stand in a header value: controls other than tab, and DEL.
bool fits_header_value(std::string_view value) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as controls.
    return std::ranges::none_of(value, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

// What one transfer has seen so far; the callbacks enforce the head and body limits.
struct Transfer {
    CURL* handle = nullptr;
    const HttpClient* client = nullptr;
    bool read_body = true;
    Clock::time_point start = Clock::now();
    // Empty until the final head is complete. It starts the body limit and also tells the caller
    // whether there was a reply at all.
    std::optional<Clock::time_point> head_at;
    bool location_in_head = false;
    long status = 0;
    std::string body;

    bool status_is_success() const { return status >= 200 && status <= 299; }
};

// curl calls this once per header line, for each response in a redirect chain, and the lines are
// not NUL-terminated. The blank line ends a head. Returning anything but the full byte count would
// abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A status line starts a new response, so a Location seen in the previous one must not
        // count for it.
        transfer.location_in_head = false;
    } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        transfer.location_in_head = true;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status <= 199;
        // A 302 with a Location leads to another request, so head_at stays empty and the whole
        // chain shares one head limit. A 304 without a Location is final.
        const bool followed = status >= 300 && status <= 399 && transfer.location_in_head;
        if (!interim && !followed) {
            transfer.status = status;
            transfer.head_at = Clock::now();
        }
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // The body of a refusal or an error status is never read.
    if (!transfer.read_body || !transfer.status_is_success())
        return CURL_WRITEFUNC_ERROR;
    transfer.body.append(data, size * count);
    return size * count;
}

// A non-zero return makes curl abort. Until the final head is in, time counts from the start of
// the request; afterwards a new count runs from head_at. With limits of 8 s and 8 s, a head at 7 s
// leaves the body until 15 s.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (!transfer.head_at)
        return now - transfer.start > transfer.client->head_timeout ? 1 : 0;
    if (transfer.client->body_timeout && now - *transfer.head_at > *transfer.client->body_timeout)
        return 1;
    return 0;
}

} // namespace

std::string_view net_error_text(NetError error) {
    switch (error) {
    case NetError::Refused:
        return "refused";
    case NetError::Unavailable:
        return "unavailable";
    case NetError::BadReply:
        return "bad-reply";
    }
    return "unavailable";
}

HttpClient signin_client() {
    if (global_init()) {
        // The probe handle only shows that curl can create one; it is freed at once and each
        // request makes its own.
        if (EasyPtr probe(curl_easy_init()); probe)
            return HttpClient{std::string(user_agent), std::chrono::seconds(4),
                              std::chrono::seconds(8), std::chrono::seconds(8)};
    }
    return HttpClient{std::nullopt, std::nullopt, std::chrono::seconds(30), std::nullopt};
}

std::string compact_sorted_object(std::vector<std::pair<std::string, std::string>> members) {
    // std::string compares bytes as unsigned, which gives the byte order the result promises.
    // Members b = 1 and a = 2 become {"a":2,"b":1}, and no members give {}.
    std::ranges::sort(members, [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{";
    for (const auto& [key, value] : members) {
        // A length above 1 means that a member already follows the opening brace.
        if (out.size() > 1)
            out += ',';
        out += json_quote(key);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

std::expected<Reply, NetError> post_json(const HttpClient& client, std::string_view path,
                                         std::string_view body,
                                         std::optional<std::string_view> bearer, bool read_body) {
    // A line break in the token would end the header and begin another, so such a token is refused
    // before anything is sent.
    if (bearer && !fits_header_value(*bearer))
        return std::unexpected(NetError::Unavailable);
    if (!global_init())
        return std::unexpected(NetError::Unavailable);
    EasyPtr handle(curl_easy_init());
    if (!handle)
        return std::unexpected(NetError::Unavailable);
    CURL* easy = handle.get();

    const std::string address = std::string(build::platform_origin) + std::string(path);
    SlistPtr headers;
    auto add_header = [&headers](const std::string& line) {
        // The append copies the line. On failure it returns null and leaves the old list intact,
        // still owned by `headers`.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown)
            return false;
        (void)headers.release();
        // The append usually returns the same head pointer, so ownership is released first;
        // otherwise reset would free the list it has just been given.
        headers.reset(grown);
        return true;
    };
    bool headers_ok = add_header("Content-Type: application/json") &&
                      add_header("Expect:"); // no 100-continue round trip for larger bodies
    if (bearer) {
        std::string authorization = "Authorization: Bearer ";
        authorization.append(*bearer);
        headers_ok = headers_ok && add_header(authorization);
        std::fill(authorization.begin(), authorization.end(), '\0');
    }
    if (!headers_ok)
        return std::unexpected(NetError::Unavailable);

    // Its construction starts the head limit, which thus includes connecting. The callbacks hold
    // its address, so it must live until the transfer ends.
    Transfer transfer;
    transfer.handle = easy;
    transfer.client = &client;
    transfer.read_body = read_body;

    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    // The secrets in these requests travel over TLS only, redirects included.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The view need not end in NUL, so curl gets the length explicitly. It does not copy the bytes
    // either: `body` must stay valid through the transfer.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (client.user_agent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, client.user_agent->c_str());
    if (client.connect_timeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(client.connect_timeout->count()));
    // A backstop only: the progress callback enforces the head and body limits themselves.
    const auto whole = client.head_timeout + client.body_timeout.value_or(client.head_timeout) +
                       std::chrono::seconds(1);
    // The usual limits give 8 + 8 + 1 = 17 s. Without a body limit the head limit counts twice: 30
    // + 30 + 1 = 61 s.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(whole.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(easy);
    // curl keeps its own copy of the header lines; wipe the one holding the token.
    for (curl_slist* node = headers.get(); node; node = node->next) {
        if (bearer && strncasecmp(node->data, "Authorization:", 14) == 0)
            std::fill(node->data, node->data + std::char_traits<char>::length(node->data), '\0');
    }
    // No final head covers a failed connection, the head limit and too many redirects alike.
    if (!transfer.head_at)
        return std::unexpected(NetError::Unavailable);
    Reply reply;
    reply.status = transfer.status;
    // A body cut off by an error or a time limit is dropped, never passed on in part; read_reply
    // then reports BadReply.
    if (result == CURLE_OK && read_body && transfer.status_is_success())
        reply.body = std::move(transfer.body);
    return reply;
}

std::expected<nlohmann::json, NetError> read_reply(const Reply& reply) {
    if (reply.status == 401 || reply.status == 403)
        return std::unexpected(NetError::Refused);
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(NetError::Unavailable);
    if (!reply.body)
        return std::unexpected(NetError::BadReply);
    try {
        // With exceptions switched off, malformed text comes back as a discarded value.
        nlohmann::json value = nlohmann::json::parse(*reply.body, nullptr, false);
        if (value.is_discarded())
            return std::unexpected(NetError::BadReply);
        return value;
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(NetError::BadReply);
    }
}

} // namespace qovra::signin
