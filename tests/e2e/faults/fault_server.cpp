/*
 * Runs a local TLS server that breaks its replies in a chosen way, with one thread per accepted
 * connection. start loads the certificate, binds the port and either launches the accept loop or
 * fills the listen queue and accepts nothing. serve applies a default fault that strikes before
 * TLS, or else reads the request through Connection and lets a fault named there override the
 * default. Stalls and trickles watch stopping_, so the destructor can join their threads before it
 * releases what they use.
 */
#include "fault_server.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qovra::faults {
namespace {

using namespace std::chrono_literals;

// One table serves both directions: fault_name looks up by key and fault_named searches by text. A
// new Fault needs a row here, or fault_name throws and no request can select it.
const std::map<Fault, std::string>& names() {
    static const std::map<Fault, std::string> table = {
        {Fault::reset_on_accept, "reset_on_accept"},
        {Fault::plain_garbage, "plain_garbage"},
        {Fault::silent_after_accept, "silent_after_accept"},
        {Fault::reset_after_request, "reset_after_request"},
        {Fault::tls_garbage, "tls_garbage"},
        {Fault::partial_head_then_stall, "partial_head_then_stall"},
        {Fault::trickled_head, "trickled_head"},
        {Fault::head_then_reset, "head_then_reset"},
        {Fault::head_then_short_close, "head_then_short_close"},
        {Fault::trickled_body, "trickled_body"},
        {Fault::slow_head_then_body_stall, "slow_head_then_body_stall"},
        {Fault::good_ticket, "good_ticket"},
    };
    return table;
}

std::optional<Fault> fault_named(const std::string& name) {
    for (const auto& [fault, text] : names()) {
        if (text == name)
            return fault;
    }
    return std::nullopt;
}

// The first "fault=<name>;" in the text.
std::optional<Fault> fault_in(const std::string& text) {
    // Only the first mention counts: if its name is unknown or no ';' follows, later mentions are
    // not tried. For "fault=tls_garbage;" at the start of the text, at is 0 and end is 17, so the
    // name is the 17 - 0 - 6 = 11 characters from offset 6.
    const auto at = text.find("fault=");
    if (at == std::string::npos)
        return std::nullopt;
    const auto end = text.find(';', at);
    if (end == std::string::npos)
        return std::nullopt;
    return fault_named(text.substr(at + 6, end - at - 6));
}

// The fault that a good ticket hands on to the redeem request: "next=<name>;".
std::string next_fault_in(const std::string& text) {
    const auto at = text.find("next=");
    if (at == std::string::npos)
        return "reset_after_request";
    const auto end = text.find(';', at);
    return text.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// Closing with a zero linger time sends a reset instead of an orderly end.
void reset_and_close(int fd) {
    const linger abort_now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
    ::close(fd);
}

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Owns the SSL object but not the socket: SSL_set_fd leaves the descriptor open when the SSL is
// freed, so each path in serve has to close it exactly once. The server must outlive the
// connection, which refers to its stopping flag.
class Connection {
public:
    Connection(SSL_CTX* tls, int fd, const std::atomic<bool>& stopping)
        : fd_(fd), stopping_(stopping), ssl_(SSL_new(tls)) {
        if (ssl_)
            SSL_set_fd(ssl_.get(), fd);
    }

    // The handshake and the whole request (head and Content-Length body), or nothing.
    std::optional<std::string> read_request() {
        if (!ssl_ || SSL_accept(ssl_.get()) != 1)
            return std::nullopt;
        std::string request;
        char buffer[4096];
        std::size_t head_end = std::string::npos;
        std::size_t wanted = 0;
        while (head_end == std::string::npos || request.size() < wanted) {
            const int n = SSL_read(ssl_.get(), buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            request.append(buffer, static_cast<std::size_t>(n));
            // The head is searched from the start after each read, so a blank line split between
            // two reads is still found. A head ending at offset 100 with Content-Length 20 then
            // sets the target to 100 + 4 + 20 = 124 bytes.
            if (head_end == std::string::npos) {
                head_end = request.find("\r\n\r\n");
                if (head_end != std::string::npos)
                    wanted = head_end + 4 + content_length(request.substr(0, head_end));
            }
        }
        return request;
    }

    bool write(std::string_view bytes) {
        return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())) > 0;
    }

    // Sends the bytes one at a time, 300 ms apart, until the server stops.
    void trickle(std::string_view bytes) {
        // The pause comes before each byte, the first included, so the 71 bytes of ok_head_40 take
        // at least 21 s. A failed write, as after the client hung up, ends the trickle without the
        // stall.
        for (char byte : bytes) {
            if (!pause(300ms) || !write(std::string_view(&byte, 1)))
                return;
        }
        stall();
    }

    // Holds the connection open and silent until the server stops.
    void stall() {
        while (pause(50ms)) {
        }
    }

    void close_orderly() {
        SSL_shutdown(ssl_.get());
        ::close(fd_);
    }
    void reset() { reset_and_close(fd_); }
    void close_when_stopped() { ::close(fd_); }

private:
    // The leading line break in the pattern keeps a longer name such as X-Content-Length from
    // matching. The pattern is 17 characters long, hence the offset, and strtoul skips the blanks
    // after the colon. Without the header the body counts as empty.
    static std::size_t content_length(const std::string& head) {
        std::string lower = head;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
    }

    // False once the server stops.
    bool pause(std::chrono::milliseconds duration) {
        // Sleeps in 10 ms slices to notice stopping_ soon; otherwise the destructor's join would
        // wait out the full duration.
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            if (stopping_)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return !stopping_;
    }

    int fd_;
    const std::atomic<bool>& stopping_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

// Promises 40 body bytes. part_of_body delivers 15 of them, while the text sent for trickled_body
// is exactly 40 long, so these lengths must be kept in step.
constexpr std::string_view ok_head_40 =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n";
constexpr std::string_view part_of_body = R"({"ticket":"0123)";

} // namespace

std::string fault_name(Fault fault) {
    return names().at(fault);
}

std::expected<std::unique_ptr<FaultServer>, std::string> FaultServer::start(bool accepting) {
    const char* cert = std::getenv("QOVRA_TEST_CERT");
    const char* key = std::getenv("QOVRA_TEST_KEY");
    if (!cert || !key)
        return std::unexpected("no sandbox certificate");
    // The client hangs up on a stalled or trickling reply while we still write to it; that is
    // the case under test, not a reason to end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // From here on an early return destroys server, and the destructor releases what was stored in
    // it by then. That is why tls_ and listen_fd_ are set as soon as they exist.
    std::unique_ptr<FaultServer> server(new FaultServer());
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    if (!tls)
        return std::unexpected("SSL_CTX_new failed");
    server->tls_ = tls;
    if (SSL_CTX_use_certificate_chain_file(tls, cert) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls, key, SSL_FILETYPE_PEM) != 1)
        return std::unexpected("cannot load the sandbox's leaf certificate");

    server->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server->listen_fd_ < 0)
        return std::unexpected(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(server->listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(443);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server->listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(std::string("bind 127.0.0.1:443: ") + std::strerror(errno));
    if (::listen(server->listen_fd_, accepting ? 64 : 0) != 0)
        return std::unexpected(std::string("listen: ") + std::strerror(errno));
    if (!accepting) {
        // Connections that complete but are never accepted fill the queue; the kernel then
        // drops every further SYN, which the connecting side sees as silence.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, so that connect returns at once even for an attempt that the full
            // queue leaves unanswered. The sockets have to stay open to keep their places, so only
            // the destructor closes them.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            server->fillers_.push_back(filler);
        }
        std::this_thread::sleep_for(200ms);
        return server;
    }
    server->acceptor_ = std::thread([raw = server.get()] { raw->accept_loop(); });
    return server;
}

FaultServer::~FaultServer() {
    // The order matters. The acceptor is joined first, so no connection thread can be added
    // afterwards; then those threads are joined, and only then are the listening socket and the
    // TLS context released.
    stopping_ = true;
    if (listen_fd_ >= 0)
        ::shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable())
        acceptor_.join();
    std::vector<std::thread> connections;
    {
        // The threads are moved out and joined without the lock, since serve takes mutex_ to note
        // its fault and a join under the lock could deadlock.
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& thread : connections)
        thread.join();
    for (int filler : fillers_)
        ::close(filler);
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
    if (tls_)
        SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::vector<std::string> FaultServer::served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

void FaultServer::accept_loop() {
    while (!stopping_) {
        pollfd ready{listen_fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void FaultServer::serve(int fd) {
    // Called before the fault strikes, so a client that has seen the effect finds it already in
    // served(). A connection whose handshake or request fails is not noted.
    auto note = [this](Fault fault) {
        std::lock_guard lock(mutex_);
        served_.push_back(fault_name(fault));
    };
    const auto fallback = static_cast<Fault>(default_fault_.load());
    if (fallback == Fault::reset_on_accept) {
        note(fallback);
        reset_and_close(fd);
        return;
    }
    if (fallback == Fault::plain_garbage) {
        note(fallback);
        constexpr std::string_view garbage = "\x07\x01 this is not TLS \xff\xfe\r\n\r\n";
        (void)::write(fd, garbage.data(), garbage.size());
        // The client's handshake bytes are never read, and closing a socket with unread input can
        // send a reset on Linux; the pause lets the client read the garbage first.
        std::this_thread::sleep_for(100ms);
        ::close(fd);
        return;
    }
    Connection connection(static_cast<SSL_CTX*>(tls_), fd, stopping_);
    if (fallback == Fault::silent_after_accept) {
        note(fallback);
        connection.stall();
        connection.close_when_stopped();
        return;
    }
    const auto request = connection.read_request();
    if (!request) {
        ::close(fd);
        return;
    }
    const Fault fault = fault_in(*request).value_or(fallback);
    note(fault);
    switch (fault) {
    // The three faults that belong before the request can only come from the request's own text
    // here, as a default of that kind has returned above. They end in a reset too.
    case Fault::reset_on_accept:
    case Fault::plain_garbage:
    case Fault::silent_after_accept:
    case Fault::reset_after_request:
        connection.reset();
        return;
    case Fault::tls_garbage:
        connection.write("\x01\x02\x03 SSH-2.0-not-http \x7f\x80\xfe\r\n\r\n{}");
        connection.close_orderly();
        return;
    case Fault::partial_head_then_stall:
        connection.write("HTTP/1.1 200 OK\r\nContent-");
        connection.stall();
        break;
    case Fault::trickled_head:
        connection.trickle(ok_head_40);
        break;
    case Fault::head_then_reset:
        connection.write(ok_head_40);
        connection.write(part_of_body);
        // A reset can make the client's system discard data not yet read, so the head and the
        // partial body get 100 ms to be consumed.
        std::this_thread::sleep_for(100ms);
        connection.reset();
        return;
    case Fault::head_then_short_close:
        connection.write(ok_head_40);
        connection.write(part_of_body);
        connection.close_orderly();
        return;
    case Fault::trickled_body:
        connection.write(ok_head_40);
        connection.trickle(R"({"ticket":"0123456789abcdef0123456789a"})");
        break;
    case Fault::slow_head_then_body_stall:
        // 600 steps of 10 ms make the 6 s, and the check in each step lets a stopping server leave
        // early.
        for (int i = 0; i < 600 && !stopping_; ++i)
            std::this_thread::sleep_for(10ms);
        connection.write(ok_head_40);
        connection.write(part_of_body);
        connection.stall();
        break;
    case Fault::good_ticket: {
        const std::string body =
            R"({"ticket":"fault=)" + next_fault_in(*request) + R"(;0123456789abcdef"})";
        // The length is computed because the carried name varies: "next=trickled_body;" gives 17 +
        // 13 + 19 = 49 bytes. When the client redeems the ticket, fault_in finds that name in the
        // new request. serve handles one request per connection, hence the close header.
        connection.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        connection.close_orderly();
        return;
    }
    }
    connection.close_when_stopped();
}

} // namespace qovra::faults
