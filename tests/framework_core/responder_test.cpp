/*
 * Checks that a responder is answered at most once: the first resolve or reject delivers one reply
 * and returns true, later ones return false, and destroying an unanswered one runs its dropped
 * callback instead. Except in the racing test, the reply callback comes from a Recorder, which
 * collects what arrives. Tests often end the responder's scope before looking at the Recorder,
 * because drops are reported on destruction. Moves, the command variant that turns a drop into a
 * rejection, and answers from other threads are covered too.
 */
#include "framework/core/responder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qovra::framework {
namespace {

// Records every reply and every drop that reaches it.
struct Recorder {
    std::vector<Reply> replies;
    int drops = 0;

    // The callbacks capture this, so a Recorder must stay in place and outlive the responders made
    // from it; the tests declare it first for that reason. It takes no lock, so replies may arrive
    // from one thread at a time only.
    ReplyFn reply_fn() {
        return [this](Reply reply) {
            replies.push_back(std::move(reply));
        };
    }
    Responder make() {
        // The dropped callback is handed the reply function but does not call it, so a drop shows
        // up in the counter and never in replies.
        return Responder(reply_fn(), [this](ReplyFn&) { ++drops; });
    }
};

TEST(Responder, ResolveSendsTheValueOnce) {
    Recorder rec;
    {
        Responder responder = rec.make();
        EXPECT_TRUE(responder.resolve(nlohmann::json{{"signed_in", true}}));
        EXPECT_TRUE(responder.answered());
        EXPECT_FALSE(responder.resolve(1));
        EXPECT_FALSE(responder.reject("late"));
    }
    // The responder is already destroyed here, so a second reply or a drop sent by its destructor
    // would be seen as well.
    ASSERT_EQ(rec.replies.size(), 1u);
    ASSERT_TRUE(rec.replies[0].has_value());
    EXPECT_EQ(*rec.replies[0], (nlohmann::json{{"signed_in", true}}));
    EXPECT_EQ(rec.drops, 0) << "an answered responder must not count as dropped";
}

#ifndef NDEBUG
TEST(Responder, ALaterAnswerIsReportedInDebugBuilds) {
    Recorder rec;
    Responder responder = rec.make();
    responder.resolve(1);
    ::testing::internal::CaptureStderr();
    // Capturing starts after the first answer, so the captured text can only come from this second
    // one.
    responder.reject("again");
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("answered twice"), std::string::npos) << report;
}
#endif

TEST(Responder, RejectSendsTheTextAsAJsonString) {
    Recorder rec;
    {
        Responder responder = rec.make();
        EXPECT_TRUE(responder.reject("no tts backend"));
    }
    ASSERT_EQ(rec.replies.size(), 1u);
    ASSERT_FALSE(rec.replies[0].has_value());
    EXPECT_TRUE(rec.replies[0].error().is_string());
    // dump() gives serialized JSON, which is why the expected text carries its own quotes.
    EXPECT_EQ(rec.replies[0].error().dump(), "\"no tts backend\"");
}

TEST(Responder, UnansweredDestructionRunsDroppedOnce) {
    Recorder rec;
    {
        Responder first = rec.make();
        Responder moved = std::move(first);
        // Three responders are destroyed at the end of this block, but only the last one still
        // holds the callbacks, so one drop is expected and not three.
        Responder again(std::move(moved));
    }
    EXPECT_EQ(rec.drops, 1) << "moved-from responders must not report a drop";
    EXPECT_TRUE(rec.replies.empty());
}

TEST(Responder, MoveAssignmentDropsTheResponderItReplaces) {
    Recorder a;
    Recorder b;
    Responder target = a.make();
    // Assignment ends the life of a's responder without an answer, so a counts a drop at once.
    // From here on target answers through b's callbacks.
    target = b.make();
    EXPECT_EQ(a.drops, 1);
    EXPECT_TRUE(target.resolve(nullptr));
    EXPECT_EQ(b.replies.size(), 1u);
    EXPECT_EQ(b.drops, 0);
}

TEST(Responder, CommandResponderDroppedRejectsWithCommandNotFound) {
    Recorder rec;
    { Responder responder = make_command_responder("yorv_devtools", rec.reply_fn()); }
    ASSERT_EQ(rec.replies.size(), 1u);
    ASSERT_FALSE(rec.replies[0].has_value());
    // No dropped callback is passed in; make_command_responder supplies one that sends this text
    // through the same reply function.
    EXPECT_EQ(rec.replies[0].error(), nlohmann::json("Command yorv_devtools not found"));
}

TEST(Responder, CommandResponderAnsweredSendsOnlyTheAnswer) {
    Recorder rec;
    {
        Responder responder = make_command_responder("tts_stop", rec.reply_fn());
        responder.resolve(nullptr);
    }
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_TRUE(rec.replies[0].has_value());
}

TEST(Responder, RacingAnswersFromManyThreadsDeliverExactlyOne) {
    for (int round = 0; round < 50; ++round) {
        // delivered counts runs of the reply callback and won counts calls that returned true.
        // Both must be 1: one reply goes out, and exactly one caller learns that it was the
        // sender.
        std::atomic<int> delivered{0};
        std::atomic<int> won{0};
        Responder responder([&](Reply) { ++delivered; }, [](ReplyFn&) {});
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                // The threads wait for the flag so that their answers overlap instead of running
                // one after another as each thread starts. Odd numbers resolve and even ones
                // reject, four of each.
                while (!go)
                    std::this_thread::yield();
                bool first = (i % 2) ? responder.resolve(i) : responder.reject("r");
                if (first)
                    ++won;
            });
        go = true;
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(delivered.load(), 1);
        EXPECT_EQ(won.load(), 1);
    }
}

TEST(Responder, CanBeCapturedByAMoveOnlyJobAndAnsweredOnAnotherThread) {
    Recorder rec;
    // The captured Responder can be moved but not copied, which std::function would not accept.
    // The lambda is mutable so that the capture is not const when resolve is called.
    std::move_only_function<void()> job = [responder = rec.make()]() mutable {
        responder.resolve("done");
    };
    // join() returns after the job has finished, so the Recorder can be read below without a lock.
    std::thread(std::move(job)).join();
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(*rec.replies[0], nlohmann::json("done"));
    EXPECT_EQ(rec.drops, 0);
}

} // namespace
} // namespace qovra::framework
