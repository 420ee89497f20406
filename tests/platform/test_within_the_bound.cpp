// What is made or looked at within the bound: a connect that answers past it is let go on its thread,
// and a look that never answers is ended at it, with nothing of it said and nothing of it left; a
// connection made in time comes to the game as it was made, and a connect holds nothing of the game's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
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

// A connect that answers only once the wait for it was given up, and writes on standard error as it
// does, as xcb writes a late refusal's reason: the wait ends at the bound, what the connect makes then
// is let go on its own thread, never left made, and what it wrote reaches no one.
TEST(MadeWithinTheBound, AConnectionMadePastTheBoundIsLetGoOnItsThreadSayingNothing) {
    const ChildResult child = RunInChild([] {
        std::promise<void> answerNow;
        std::shared_future<void> answer = answerNow.get_future().share();
        std::promise<int> letGo;
        std::future<int> wasLetGo = letGo.get_future();
        const auto start = Clock::now();
        const std::optional<int> made = MadeWithinTheBound<int>(
            [answer] {
                answer.wait();
                std::fputs("a library's words, said late\n", stderr);
                std::fflush(stderr);
                return 42;
            },
            [](const int&) { return -1; }, [&letGo](int& late) { letGo.set_value(late); });
        const long long took = MsSince(start);
        answerNow.set_value();
        const bool wasLetGoInTime = wasLetGo.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        std::printf("%s|%s|%s", made ? "made" : "none",
                    took >= kBoundMs && took < kBoundMs + kWokenLateAtMostMs ? "within the bound" : "out of it",
                    !wasLetGoInTime        ? "kept"
                    : wasLetGo.get() == 42 ? "let go"
                                           : "another let go");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "none|within the bound|let go");
    EXPECT_EQ(child.err, "");
}

// A connection made in time: its descriptor, opened on the thread's own file table, is the game's at
// the same number, the same file, closed on a program's start as it was made; what the connect wrote
// on its standard error reaches no one.
TEST(MadeWithinTheBound, AConnectionComesToTheGameAtItsNumberAndWhatItsConnectWroteReachesNoOne) {
    const ChildResult child = RunInChild([] {
        const std::optional<int> made = MadeWithinTheBound<int>(
            [] {
                std::fputs("a library's words, said at once\n", stderr);
                std::fflush(stderr);
                const int file = memfd_create("made", MFD_CLOEXEC);
                return file >= 0 && write(file, "made", 4) == 4 ? file : -1;
            },
            [](const int& file) { return file; }, [](int& late) { close(late); });
        char read[8] = {};
        const bool same = made && *made >= 0 && pread(*made, read, sizeof read, 0) == 4;
        const bool closedOnExec = made && (fcntl(*made, F_GETFD) & FD_CLOEXEC) != 0;
        std::printf("%s|%s|%s", made ? "made" : "none", same ? read : "another file",
                    closedOnExec ? "closed on exec" : "left open on exec");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "made|made|closed on exec");
    EXPECT_EQ(child.err, "");
}

// A connect that never answers holds nothing of the game's: a pipe's end the game closes once the
// wait was given up is closed, and its reader sees the end. The pipe's numbers below the one the
// connection is to take, or above it, three numbers below the pipe's left free for the hand-over.
TEST(MadeWithinTheBound, AConnectThatNeverAnswersHoldsNoneOfTheGamesDescriptors) {
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "above the number held" : "below it");
        const ChildResult child = RunInChild([above] {
            int free[3] = {-1, -1, -1};
            for (int& number : free) number = above ? dup(STDIN_FILENO) : -1;
            int pipe[2];
            if (pipe2(pipe, O_CLOEXEC) != 0) std::_Exit(10);
            for (const int number : free) close(number);
            const std::optional<int> made =
                MadeWithinTheBound<int>([] { return pause(); }, [](const int&) { return -1; }, [](int&) {});
            close(pipe[1]);
            pollfd end = {pipe[0], POLLIN, 0};
            const bool ended = poll(&end, 1, 1000) == 1 && (end.revents & POLLHUP) != 0;
            std::printf("%s|%s", made ? "made" : "none", ended ? "the end seen" : "held open");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(child.exitStatus, 0) << child.err;
        EXPECT_EQ(child.out, "none|the end seen");
    }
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
