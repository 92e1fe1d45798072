/*
 * Runs the HTTPS server script as a child process and talks to it through files in a temporary
 * directory. Tests set replies, which go from routes_ into routes.json, and put pages into the
 * docroot; what the server received is read back from requests.jsonl, one JSON object per line.
 * start() must prepare the directory and routes before it spawns the script, and returns an object
 * only once the ready file exists and the process is alive. The query methods keep no cache: each
 * reads the log anew, and the waiting ones repeat that until a condition holds or time runs out.
 */
#include "harness/https_server.h"

#include "harness/base64.h"
#include "harness/sandbox_env.h"
#include "harness/wait.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace qovra::test {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string host_without_port(std::string_view host) {
    std::string result(host);
    // A bracketed IPv6 literal is left whole, since its colons are part of the address. Other
    // hosts lose what follows the last colon: "App.Example:8443" becomes "app.example".
    if (!result.empty() && result.front() != '[') {
        if (auto colon = result.rfind(':'); colon != std::string::npos) {
            result.erase(colon);
        }
    }
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// "Host/path" keys match the Host header without its port, in lower case.
std::string route_key(std::string_view path) {
    std::string key(path);
    // A slash at position 0 means there is no host, so "/api/x" stays as it is.
    // "App.Example:8443/Api/x" becomes "app.example/Api/x": only the host is lowered, as paths are
    // case-sensitive.
    if (auto slash = key.find('/'); slash != std::string::npos && slash > 0) {
        key = host_without_port(key.substr(0, slash)) + key.substr(slash);
    }
    return key;
}

// Turns one log line into a Request, or nullopt when it is not a complete JSON object. Absent
// fields take the defaults given here.
std::optional<Request> parse_entry(const std::string& line) {
    auto entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (entry.is_discarded() || !entry.is_object()) {
        return std::nullopt;
    }
    Request request;
    request.method = entry.value("method", "");
    request.path = entry.value("path", "");
    request.host = entry.value("host", "");
    request.time = entry.value("time", 0.0);
    request.report = entry.value("report", false);
    if (auto headers = entry.find("headers"); headers != entry.end() && headers->is_array()) {
        for (const auto& pair : *headers) {
            // Headers are an array of pairs instead of an object, which keeps their order and any
            // repeated names. Entries of another shape are skipped without dropping the request.
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
                request.headers.emplace_back(pair[0].get<std::string>(),
                                             pair[1].get<std::string>());
            }
        }
    }
    std::string body = entry.value("body", "");
    if (entry.value("body_base64", false)) {
        // A body flagged as base64 that does not decode becomes empty; the request itself is still
        // reported.
        body = base64_decode(body).value_or(std::string());
    }
    request.body = std::move(body);
    return request;
}

nlohmann::json reply_json(const Reply& reply) {
    nlohmann::json out = {{"status", reply.status},
                          {"headers", reply.headers},
                          {"body", reply.body},
                          {"delay_head_ms", reply.delay_head_ms},
                          {"delay_body_ms", reply.delay_body_ms}};
    // The key is written only when a file was chosen, so its presence tells the two kinds of reply
    // apart.
    if (reply.body_file) {
        out["body_file"] = *reply.body_file;
    }
    return out;
}

} // namespace

Reply Reply::text(std::string body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::json(std::string body, int status) {
    // with_header returns a reference to the temporary from text(); returning by value copies it
    // before the temporary is gone.
    return text(std::move(body), status).with_header("Content-Type", "application/json");
}

Reply Reply::html(std::string body, int status) {
    return text(std::move(body), status).with_header("Content-Type", "text/html; charset=utf-8");
}

Reply Reply::file(std::string body_file, int status) {
    Reply reply;
    reply.status = status;
    reply.body_file = std::move(body_file);
    return reply;
}

Reply Reply::empty(int status) {
    return text({}, status);
}

std::optional<std::string> Request::header(std::string_view name) const {
    // The first match wins when a header was sent more than once.
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string Request::path_only() const {
    // Without a '?' find returns npos, and substr then keeps the whole path.
    return path.substr(0, path.find('?'));
}

// The paths are built from the member dir_, not from the parameter `dir`, which has been moved
// from by then. This relies on dir_ being declared before them. process_ is declared after dir_,
// so it is destroyed first and the server is stopped while dir_ still exists.
HttpsServer::HttpsServer(TempDir dir, ChildProcess process, std::uint16_t port)
    : dir_(std::move(dir)), process_(std::move(process)), port_(port), docroot_(dir_ / "docroot"),
      routes_path_(dir_ / "routes.json"), log_path_(dir_ / "requests.jsonl") {}

std::expected<HttpsServer, std::string> HttpsServer::start(Options options) {
    auto script = https_server_script();
    if (script.empty()) {
        return std::unexpected("no HTTPS server script (QOVRA_TEST_HTTPS_SERVER)");
    }
    SandboxEnv env = sandbox_env();
    // Certificate and key are replaced together so that they match; a key given without a
    // certificate is not used.
    if (options.cert.empty()) {
        options.cert = env.cert;
        options.key = env.key;
    }
    if (options.cert.empty() || options.key.empty()) {
        return std::unexpected("no certificate: outside the sandbox, give Options::cert and key");
    }
    auto dir = TempDir::create("qovra-https");
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    std::filesystem::create_directory(*dir / "docroot", error);
    if (error) {
        return std::unexpected("cannot make the docroot: " + error.message());
    }
    // An empty table is in place before the server starts, so the path passed as --routes exists
    // from the beginning.
    if (auto written = write_file_atomically(*dir / "routes.json", "{}\n"); !written) {
        return std::unexpected(written.error());
    }
    auto ready_file = *dir / "ready";
    auto process = ChildProcess::spawn(
        {python_program(), script.string(), "--port", std::to_string(options.port), "--cert",
         options.cert.string(), "--key", options.key.string(), "--routes",
         (*dir / "routes.json").string(), "--log", (*dir / "requests.jsonl").string(), "--docroot",
         (*dir / "docroot").string(), "--ready-file", ready_file.string()},
        ChildProcess::Options().capture_err());
    if (!process) {
        return std::unexpected(process.error());
    }
    // The wait also ends when the process exits, so a server that fails at startup, on a port
    // already taken for instance, is reported without sitting out the whole timeout.
    bool ready = wait_until(
        [&] {
            std::error_code ignored;
            return std::filesystem::exists(ready_file, ignored) || !process->running();
        },
        options.start_timeout);
    // `ready` alone does not prove success, because an exit sets it too; the second check tells
    // the cases apart. It also catches a server that wrote the ready file and then ended.
    if (!ready || !process->running()) {
        std::string why = ready ? "exited" : "did not get ready in time";
        std::string errors = process->stderr_text();
        process->kill();
        return std::unexpected("HTTPS server on port " + std::to_string(options.port) + " " + why +
                               (errors.empty() ? "" : ": " + errors));
    }
    return HttpsServer(std::move(*dir), std::move(*process), options.port);
}

std::string HttpsServer::origin(std::string_view host) const {
    std::string name = host.empty() ? sandbox_env().panel_host : std::string(host);
    std::string result = "https://" + name;
    if (port_ != 443) {
        result += ":" + std::to_string(port_);
    }
    return result;
}

std::expected<void, std::string> HttpsServer::put_file(std::string_view relative,
                                                       std::string_view content) {
    // relative_path() drops a leading slash. Without it, joining "/a/b.html" would replace the
    // docroot instead of extending it.
    std::filesystem::path target = docroot_ / std::filesystem::path(relative).relative_path();
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        return std::unexpected("cannot make " + target.parent_path().string() + ": " +
                               error.message());
    }
    return write_file_atomically(target, content);
}

std::expected<void, std::string> HttpsServer::write_routes() const {
    // Starts as an object so that an empty routes_ is written as {} and not as null.
    nlohmann::json routes = nlohmann::json::object();
    for (const auto& [path, reply] : routes_) {
        routes[path] = reply_json(reply);
    }
    // Text that is not UTF-8 cannot go into JSON; say so instead of throwing.
    std::string text = routes.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return write_file_atomically(routes_path_, text + "\n");
}

std::expected<void, std::string> HttpsServer::set_route(std::string_view path, const Reply& reply) {
    // The table in memory changes before the file is written. If writing fails, the change stays
    // in routes_ and goes out with the next successful write.
    routes_[route_key(path)] = reply;
    return write_routes();
}

std::expected<void, std::string> HttpsServer::remove_route(std::string_view path) {
    // Uses the same key form as set_route(), so the host may differ in case or port. Removing an
    // unknown path is no error and still rewrites the file.
    routes_.erase(route_key(path));
    return write_routes();
}

std::expected<void, std::string> HttpsServer::clear_routes() {
    routes_.clear();
    return write_routes();
}

// Reads the log from its start on each call. A log that does not exist yet gives an empty list.
std::vector<Request> HttpsServer::requests() const {
    std::vector<Request> result;
    std::ifstream log(log_path_);
    for (std::string line; std::getline(log, line);) {
        // A line still being written has no newline yet; getline hands it over only at the
        // end of the file, and it does not parse, so it waits for the next look.
        if (auto request = parse_entry(line)) {
            result.push_back(std::move(*request));
        }
    }
    return result;
}

std::vector<Request> HttpsServer::requests_to(std::string_view path, std::string_view host) const {
    std::vector<Request> result;
    for (auto& request : requests()) {
        // The path must match exactly, without a query in `path`. Hosts are compared without port
        // and case, so "app.example" finds requests sent to "App.Example:8443".
        if (request.path_only() == path &&
            (host.empty() || host_without_port(request.host) == host_without_port(host))) {
            // Moving is fine here: requests() returned a fresh list that belongs to this loop.
            result.push_back(std::move(request));
        }
    }
    return result;
}

std::vector<std::string> HttpsServer::reports() const {
    std::vector<std::string> result;
    for (auto& request : requests()) {
        if (request.report) {
            result.push_back(std::move(request.body));
        }
    }
    return result;
}

bool HttpsServer::wait_for_reports(std::size_t count, std::chrono::milliseconds timeout) const {
    // Counts all reports in the log, including those that arrived before this call;
    // clear_requests() starts the count again.
    return wait_until([&] { return reports().size() >= count; }, timeout);
}

// A request already in the log satisfies the wait at once, so call clear_requests() first to wait
// for a new one. Returns nullopt when time runs out.
std::optional<Request> HttpsServer::wait_for_request(std::string_view path,
                                                     std::chrono::milliseconds timeout) const {
    std::optional<Request> found;
    wait_until(
        [&] {
            auto matching = requests_to(path);
            if (!matching.empty()) {
                found = std::move(matching.front());
            }
            return found.has_value();
        },
        timeout);
    return found;
}

// Reports live in the same log and are forgotten too; routes and docroot files stay as they are.
void HttpsServer::clear_requests() {
    // The server opens the log anew for every line, so emptying it in place is safe.
    std::ofstream(log_path_, std::ios::trunc);
}

} // namespace qovra::test
