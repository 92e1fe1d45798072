// The local stand-in for the platform's web servers (https_server.py), owned by a test: fixture
// pages from a docroot, replies a test sets per path, and a record of every request.
#pragma once

#include "harness/child_process.h"
#include "harness/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qovra::test {

struct Reply {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;                     // UTF-8 text
    std::optional<std::string> body_file; // instead of body; relative paths are in the docroot
    int delay_head_ms = 0;                // wait before answering at all
    int delay_body_ms = 0;                // send the head, wait, then the body

    // Chainable, since g++ 12 warns on designated initializers that leave members out:
    //   Reply::json("{}", 201).with_header("X-A", "1").with_delay_body_ms(500)
    static Reply text(std::string body,
                      int status = 200); // no Content-Type unless the path has one
    static Reply json(std::string body, int status = 200);
    static Reply html(std::string body, int status = 200);
    static Reply file(std::string body_file, int status = 200);
    static Reply empty(int status);
    Reply& with_header(std::string name, std::string value) {
        headers[std::move(name)] = std::move(value);
        return *this;
    }
    Reply& with_delay_head_ms(int ms) {
        delay_head_ms = ms;
        return *this;
    }
    Reply& with_delay_body_ms(int ms) {
        delay_body_ms = ms;
        return *this;
    }
};

struct Request {
    std::string method;
    std::string path;                                         // with the query
    std::string host;                                         // the Host header as sent
    std::vector<std::pair<std::string, std::string>> headers; // as sent, in order
    std::string body;                                         // exact bytes
    double time = 0;                                          // seconds since the epoch
    bool report = false;                                      // a POST to /__report

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
    // The path without the query.
    std::string path_only() const;
};

class HttpsServer {
public:
    struct Options {
        std::uint16_t port = 443;
        // Empty: the sandbox's trusted leaf (QOVRA_TEST_CERT / QOVRA_TEST_KEY).
        std::filesystem::path cert;
        std::filesystem::path key;
        std::chrono::milliseconds start_timeout = std::chrono::milliseconds(15000);

        //   HttpsServer::Options().on_port(8443).with_cert(env.untrusted_cert, env.untrusted_key)
        Options& on_port(std::uint16_t value) {
            port = value;
            return *this;
        }
        Options& with_cert(std::filesystem::path cert_path, std::filesystem::path key_path) {
            cert = std::move(cert_path);
            key = std::move(key_path);
            return *this;
        }
    };

    static std::expected<HttpsServer, std::string> start(Options options);
    static std::expected<HttpsServer, std::string> start() { return start(Options{}); }

    HttpsServer(HttpsServer&&) noexcept = default;
    HttpsServer& operator=(HttpsServer&&) noexcept = default;
    ~HttpsServer() = default;

    std::uint16_t port() const { return port_; }
    // "https://HOST" (with ":PORT" when it is not 443); HOST defaults to the panel host.
    std::string origin(std::string_view host = {}) const;

    // Where tests drop fixture pages; paths without a route are served from here.
    const std::filesystem::path& docroot() const { return docroot_; }
    // Writes a file under the docroot (making directories) so the server serves it at /relative.
    std::expected<void, std::string> put_file(std::string_view relative, std::string_view content);

    // `path` is an exact path without query, optionally behind a host: "/api/x" or
    // "app.example/api/x" (the host form wins). The server reads routes again per request.
    std::expected<void, std::string> set_route(std::string_view path, const Reply& reply);
    std::expected<void, std::string> remove_route(std::string_view path);
    std::expected<void, std::string> clear_routes();

    // Every request so far, oldest first (/__report posts included, marked `report`).
    std::vector<Request> requests() const;
    // The requests for one path (without query), optionally only those with that Host.
    std::vector<Request> requests_to(std::string_view path, std::string_view host = {}) const;
    // Bodies of the posts to /__report, oldest first.
    std::vector<std::string> reports() const;
    // True once at least `count` reports have arrived.
    bool wait_for_reports(std::size_t count, std::chrono::milliseconds timeout) const;
    // The first request to `path` (without query), waiting for it to arrive.
    std::optional<Request> wait_for_request(std::string_view path,
                                            std::chrono::milliseconds timeout) const;
    // Forgets the requests recorded so far.
    void clear_requests();

    // The server's own error output (a Python traceback, say), for failure messages.
    std::string server_errors() const { return process_.stderr_text(); }

private:
    HttpsServer(TempDir dir, ChildProcess process, std::uint16_t port);
    std::expected<void, std::string> write_routes() const;

    TempDir dir_;
    ChildProcess process_;
    std::uint16_t port_;
    std::filesystem::path docroot_;
    std::filesystem::path routes_path_;
    std::filesystem::path log_path_;
    std::map<std::string, Reply> routes_;
};

} // namespace qovra::test
