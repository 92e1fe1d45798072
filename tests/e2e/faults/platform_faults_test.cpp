// The platform misbehaves on the wire: every exchange still ends within its limits (4 s to
// connect, 8 s to the reply's head, then a fresh 8 s for the body) and with its code. The bounds
// are there to catch a hang, with a margin for the client's once-a-second checks; they say
// nothing about speed.
#include "fault_server.h"
#include "harness/harness.h"
#include "qovra/signin/net/client.h"
#include "qovra/signin/net/exchanges.h"
#include "signin/signin_workers.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace signin = qovra::signin;
namespace signin_shell = qovra::signin_shell;
namespace test = qovra::test;
using qovra::faults::Fault;
using qovra::faults::fault_name;
using qovra::faults::FaultServer;
using signin::NetError;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto margin = 2500ms;
constexpr auto connect_limit = 4s;
constexpr auto head_limit = 8s;
constexpr auto body_limit = 8s;

struct Outcome {
    std::expected<std::string, NetError> ticket;
    Clock::duration took;
};

Outcome timed_ticket_request(const std::string& access) {
    const auto start = Clock::now();
    auto ticket = signin::request_ticket(signin::signin_client(), access);
    return {std::move(ticket), Clock::now() - start};
}

std::string describe(const std::expected<std::string, NetError>& ticket) {
    return ticket ? "ticket " + *ticket : std::string(signin::net_error_text(ticket.error()));
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

struct WireFault {
    Fault fault;
    NetError expected;
    // The exchange must not end before this (a limit that is counted from the right moment)
    // and must end before `at_most`.
    Clock::duration at_least;
    Clock::duration at_most;
};

class PlatformFaults : public testing::Test {
protected:
    void SetUp() override { QOVRA_REQUIRE_SANDBOX(); }
};

TEST_F(PlatformFaults, EachFaultAfterTheRequestEndsWithinItsLimitWithItsCode) {
    const WireFault faults[] = {
        {Fault::reset_after_request, NetError::Unavailable, 0s, margin},
        {Fault::tls_garbage, NetError::Unavailable, 0s, margin},
        {Fault::partial_head_then_stall, NetError::Unavailable, head_limit, head_limit + margin},
        {Fault::trickled_head, NetError::Unavailable, head_limit, head_limit + margin},
        {Fault::head_then_reset, NetError::BadReply, 0s, margin},
        {Fault::head_then_short_close, NetError::BadReply, 0s, margin},
        {Fault::trickled_body, NetError::BadReply, body_limit, body_limit + margin},
        // The head comes after 6 s; the body gets 8 s of its own from then on.
        {Fault::slow_head_then_body_stall, NetError::BadReply, 6s + body_limit,
         6s + body_limit + margin},
    };
    auto server = FaultServer::start();
    ASSERT_TRUE(server) << server.error();

    // All at once, each on a connection of its own: the request names its fault.
    std::vector<std::future<Outcome>> running;
    for (const WireFault& fault : faults)
        running.push_back(std::async(std::launch::async, timed_ticket_request,
                                     "fault=" + fault_name(fault.fault) + ";"));
    for (std::size_t i = 0; i < running.size(); ++i) {
        const WireFault& fault = faults[i];
        SCOPED_TRACE(fault_name(fault.fault));
        ASSERT_EQ(running[i].wait_for(40s), std::future_status::ready) << "the exchange hung";
        const Outcome outcome = running[i].get();
        ASSERT_FALSE(outcome.ticket) << describe(outcome.ticket);
        EXPECT_EQ(outcome.ticket.error(), fault.expected) << describe(outcome.ticket);
        EXPECT_GE(outcome.took, fault.at_least) << seconds(outcome.took) << " s";
        EXPECT_LT(outcome.took, fault.at_most) << seconds(outcome.took) << " s";
    }
    const auto served = (*server)->served();
    for (const WireFault& fault : faults)
        EXPECT_NE(std::ranges::find(served, fault_name(fault.fault)), served.end())
            << fault_name(fault.fault) << " never reached the server";
}

TEST_F(PlatformFaults, ConnectionThatIsResetOrIsNoTlsIsUnavailableAtOnce) {
    for (const Fault fault : {Fault::reset_on_accept, Fault::plain_garbage}) {
        SCOPED_TRACE(fault_name(fault));
        auto server = FaultServer::start();
        ASSERT_TRUE(server) << server.error();
        (*server)->set_default(fault);
        const Outcome outcome = timed_ticket_request("access");
        ASSERT_FALSE(outcome.ticket) << describe(outcome.ticket);
        EXPECT_EQ(outcome.ticket.error(), NetError::Unavailable);
        EXPECT_LT(outcome.took, margin) << seconds(outcome.took) << " s";
        EXPECT_EQ((*server)->served(), std::vector<std::string>{fault_name(fault)});
    }
}

TEST_F(PlatformFaults, ServerThatNeverAcceptsIsUnavailableAfterTheConnectLimit) {
    auto server = FaultServer::start(/*accepting=*/false);
    ASSERT_TRUE(server) << server.error();
    const Outcome outcome = timed_ticket_request("access");
    ASSERT_FALSE(outcome.ticket) << describe(outcome.ticket);
    EXPECT_EQ(outcome.ticket.error(), NetError::Unavailable);
    EXPECT_GE(outcome.took, connect_limit - 100ms) << seconds(outcome.took) << " s";
    EXPECT_LT(outcome.took, connect_limit + margin) << seconds(outcome.took) << " s";
}

// The mint worker turns each fault of either of its two exchanges into the page's code, and
// gives device.lock back on every one of these paths.
// The TLS handshake is part of connecting: a server that takes the connection and then says
// nothing is given up on within the connect limit, and at the latest at the head's.
TEST_F(PlatformFaults, ServerSilentAfterAcceptingIsUnavailableWithinTheLimits) {
    auto server = FaultServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->set_default(Fault::silent_after_accept);
    const Outcome outcome = timed_ticket_request("access");
    ASSERT_FALSE(outcome.ticket) << describe(outcome.ticket);
    EXPECT_EQ(outcome.ticket.error(), NetError::Unavailable);
    EXPECT_GE(outcome.took, connect_limit - 100ms) << seconds(outcome.took) << " s";
    EXPECT_LT(outcome.took, head_limit + margin) << seconds(outcome.took) << " s";
    EXPECT_EQ((*server)->served(),
              std::vector<std::string>{fault_name(Fault::silent_after_accept)});
}

TEST_F(PlatformFaults, MintGivesTheCodeOfTheFaultInEitherExchangeAndReleasesTheLock) {
    struct MintFault {
        std::string access;
        std::string code;
        Clock::duration at_most;
    };
    const auto via_redeem = [](Fault fault) {
        return "fault=good_ticket;next=" + fault_name(fault) + ";";
    };
    const MintFault faults[] = {
        {"fault=reset_after_request;", "unavailable", margin},
        {"fault=tls_garbage;", "unavailable", margin},
        {"fault=head_then_reset;", "bad-reply", margin},
        {via_redeem(Fault::reset_after_request), "unavailable", margin},
        {via_redeem(Fault::partial_head_then_stall), "unavailable", head_limit + margin},
        {via_redeem(Fault::head_then_short_close), "bad-reply", margin},
        {via_redeem(Fault::trickled_body), "bad-reply", body_limit + margin},
    };
    auto server = FaultServer::start();
    ASSERT_TRUE(server) << server.error();
    auto temp = test::TempDir::create("faults-mint");
    ASSERT_TRUE(temp) << temp.error();

    struct Minted {
        signin_shell::WorkerResult result;
        Clock::duration took;
    };
    // Each mint has a sign-in directory of its own, so they never wait for each other's lock.
    std::vector<fs::path> dirs;
    std::vector<std::future<Minted>> running;
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        dirs.push_back(temp->path() / ("signin-" + std::to_string(i)));
        running.push_back(std::async(std::launch::async, [dir = dirs.back(), &fault = faults[i]] {
            const auto start = Clock::now();
            auto result = signin_shell::mint_shared_record(dir, fault.access);
            return Minted{std::move(result), Clock::now() - start};
        }));
    }
    std::vector<std::optional<Minted>> minted;
    for (auto& mint : running) {
        if (mint.wait_for(40s) == std::future_status::ready)
            minted.emplace_back(mint.get());
        else
            minted.emplace_back();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        const MintFault& fault = faults[i];
        SCOPED_TRACE(fault.access);
        ASSERT_TRUE(minted[i]) << "the mint hung";
        ASSERT_FALSE(minted[i]->result) << "a mint through a faulty platform succeeded";
        EXPECT_EQ(minted[i]->result.error(), fault.code);
        EXPECT_LT(minted[i]->took, fault.at_most) << seconds(minted[i]->took) << " s";
        EXPECT_NE(log.find("[qovra-signin] mint: " + fault.code + "\n"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(dirs[i] / "device.lock")) << "the lock was left behind";
    }
}

} // namespace
