// What is made or looked at within the bound: a connect that answers past it is let go on its thread,
// and a look that never answers is ended at it, with nothing of it said and nothing of it left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/within_the_bound.h"
#include "support/child.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A busy machine wakes the waiting thread late, by far less than the half second allowed here.
constexpr long long kBoundMs = 2000, kWokenLateAtMostMs = 500;

// A connect that answers only once the wait for it was given up: the wait ends at the bound, and what
// the connect makes then is let go on its own thread, never left made.
TEST(MadeWithinTheBound, AConnectionMadePastTheBoundIsLetGoOnItsThread) {
    std::promise<void> answerNow;
    std::shared_future<void> answer = answerNow.get_future().share();
    std::promise<int> letGo;
    std::future<int> wasLetGo = letGo.get_future();
    const auto start = Clock::now();
    const std::optional<int> made = MadeWithinTheBound<int>(
        [answer] {
            answer.wait();
            return 42;
        },
        [&letGo](int& late) { letGo.set_value(late); });
    const long long took = MsSince(start);
    EXPECT_FALSE(made);
    EXPECT_GE(took, kBoundMs);
    EXPECT_LT(took, kBoundMs + kWokenLateAtMostMs) << "the wait is bounded at 2 s";
    answerNow.set_value();
    ASSERT_EQ(wasLetGo.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the late connection was kept";
    EXPECT_EQ(wasLetGo.get(), 42);
}

// Looks side by side, one answering at once and one never (it would write on standard error later):
// the answer is kept, the other is none once the bound runs out, its process is ended and reaped, and
// nothing it meant to say reaches the game's standard error.
TEST(LookedAtWithinTheBound, ALookThatNeverAnswersIsEndedAtTheBoundSayingNothing) {
    const ChildResult child = RunInChild([] {
        const auto start = Clock::now();
        const std::vector<std::optional<std::string>> found = LookedAtWithinTheBound({
            [] { return std::string("answered"); },
            [] {
                std::fputs("a library's words, said as the look goes on\n", stderr);
                std::fflush(stderr);
                pause();
                return std::string("late");
            },
        });
        const long long took = MsSince(start);
        const bool noneLeft = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
        std::printf("%s|%s|%s|%s", found[0].value_or("none").c_str(), found[1].value_or("none").c_str(),
                    took >= kBoundMs && took < kBoundMs + kWokenLateAtMostMs ? "within the bound" : "out of it",
                    noneLeft ? "none left" : "a look left");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "answered|none|within the bound|none left");
    EXPECT_EQ(child.err, "");
}

}  // namespace
