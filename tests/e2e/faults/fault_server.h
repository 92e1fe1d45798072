// A platform server that misbehaves on purpose, on the platform host's port 443 inside the
// sandbox: it resets connections, stalls or trickles the head or the body, answers bytes that are
// no HTTP, or never accepts at all. The misbehaviour of a connection is picked by the request:
// the first fault name that the request's head or body mentions ("fault=<name>;") decides, so
// exchanges with different faults can run at the same time.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qovra::faults {

enum class Fault {
    // Before any TLS: the connection is reset at once, or answered with bytes that are no TLS.
    reset_on_accept,
    plain_garbage,
    silent_after_accept, // the connection is taken, and no TLS handshake ever answered
    // After the request was read over TLS.
    reset_after_request,
    tls_garbage,               // bytes that are no HTTP reply
    partial_head_then_stall,   // a status line and half a header, then nothing
    trickled_head,             // the head one byte every 300 ms
    head_then_reset,           // a whole 200 head, part of the body, then a reset
    head_then_short_close,     // a whole 200 head, part of the body, then an orderly close
    trickled_body,             // a whole 200 head, then the body one byte every 300 ms
    slow_head_then_body_stall, // the head after 6 s, part of the body, then nothing
    good_ticket,               // a valid ticket reply that carries the request's fault on
};

std::string fault_name(Fault fault);

class FaultServer {
public:
    // Listens on 127.0.0.1:443 with the sandbox's trusted leaf certificate. With `accepting`
    // false nothing is ever accepted and the listen queue is filled, so a new connection
    // attempt is never answered.
    static std::expected<std::unique_ptr<FaultServer>, std::string> start(bool accepting = true);
    ~FaultServer();

    // What a connection that names no fault in its request gets; also decides the faults that
    // strike before the request is read.
    void set_default(Fault fault) { default_fault_ = static_cast<int>(fault); }

    // The faults that connections got so far, in order.
    std::vector<std::string> served() const;

private:
    FaultServer() = default;
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    std::vector<int> fillers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> default_fault_{static_cast<int>(Fault::reset_after_request)};
    void* tls_ = nullptr; // SSL_CTX
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> open_fds_;
    std::vector<std::string> served_;
};

} // namespace qovra::faults
