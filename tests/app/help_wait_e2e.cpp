// A termination signal while Help waits for xdg-open, through the end-to-end harness: the wait ends
// at once and the run with status 0, as on every screen, saying nothing. On X alone, where every
// window is seen, xdg-open is ended first with what it started in its process group, as at the
// wait's end, and so it is by a second SIGINT or SIGTERM that ends the program before the first is
// taken; natively on Wayland, where the browser's window may go unseen, it is left running. And the
// process forked for xdg-open held before it ran, which Help's wait ends all the same.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;
using Clients = NestedWeston::Clients;

struct SignalCase {
    const char* name;
    int signal;
    bool natively;  // on weston, natively on Wayland; else on X alone
    // A second signal as soon as the first has reached the game, long before the game has ended
    // xdg-open's program, deaf to SIGTERM, and taken the first: it ends the program, killed by it,
    // and that program must still go first.
    bool twice = false;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalWhileHelpWaits : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileHelpWaits, EndsTheRunAtOnceWithStatus0EndingXdgOpenOnlyWhereEveryWindowIsSeen) {
    const SignalCase& c = GetParam();
    ScratchFolder stub;
    const std::string started = stub.path() + "/started";
    // It hangs, with a program of its own in its process group (deaf to SIGTERM where the signal comes
    // twice); both write their ids down.
    std::ofstream(stub.path() + "/xdg-open")
        << "#!/bin/sh\n"
        << (c.twice ? "trap '' TERM\n" : "") << "/bin/sleep 60 &\necho $$ $! > '" << started << ".part'\n/bin/mv '"
        << started << ".part' '" << started << "'\nwait\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    std::optional<NestedWeston> weston;
    if (c.natively) weston.emplace(1024, 768, NestedWeston::Shell::Kiosk, Clients::Wayland);
    GameOptions options{.env = {{"PATH", stub.path()}}};
    if (c.natively) {
        // weston's output fills the screen.
        options.width = 1024;
        options.height = 768;
        options.unset = {"DISPLAY"};
    }
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    if (weston) {
        ASSERT_TRUE(weston->Start(game));
        game.AddEnvironment(weston->GameEnvironment());
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(c.natively ? NestedWeston::kTitle : kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("h");
    ASSERT_TRUE(game.WaitUntil("xdg-open to start", [&] { return std::filesystem::exists(started); }));
    std::vector<pid_t> xdgOpen;
    std::istringstream ids(ReadFile(started));
    for (pid_t id = 0; ids >> id;) xdgOpen.push_back(id);
    ASSERT_EQ(xdgOpen.size(), 2u);
    std::sort(xdgOpen.begin(), xdgOpen.end());

    const auto signalled = std::chrono::steady_clock::now();
    game.Signal(c.signal);
    if (c.twice) {
        // Once a thread of the game's has taken the first: sent while it waits, the two would be one.
        ASSERT_TRUE(game.WaitUntil("the first signal to be taken", [&] { return SignalsWaitingFor(game.Pid()) == 0; }));
        game.Signal(c.signal);
    }
    // Before the ten seconds' wait could have run out, which left it noted until then. Killed by the
    // second signal, it cannot have waited for that; it ends xdg-open's deaf program first, a second
    // or two, which two loaded cores draw out.
    ASSERT_TRUE(game.WaitForExit(Millis(c.twice ? 10000 : 5000)));
    std::printf("[ e2e ] the game ended %lld ms after the signal\n",
                static_cast<long long>(
                    std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - signalled).count()));
    if (c.twice) {
        EXPECT_EQ(game.ExitSignal(), c.signal) << game.ExitDescription() << "\n" << game.Stderr();
    } else {
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    }
    EXPECT_EQ(game.Stderr(), "") << "the signal writes nothing";
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil(
        c.natively ? "xdg-open and its program alone to be left" : "nothing to be left",
        [&] {
            left = game.ProcessesLeft();
            std::sort(left.begin(), left.end());
            return left == (c.natively ? xdgOpen : std::vector<pid_t>{});
        },
        Millis(5000)))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(Help, SignalWhileHelpWaits,
                         ::testing::Values(SignalCase{"TermOnX", SIGTERM, false}, SignalCase{"IntOnX", SIGINT, false},
                                           SignalCase{"HupOnX", SIGHUP, false},
                                           SignalCase{"IntTwiceOnX", SIGINT, false, true},
                                           SignalCase{"TermTwiceOnX", SIGTERM, false, true},
                                           SignalCase{"TermNativelyOnWayland", SIGTERM, true},
                                           SignalCase{"IntNativelyOnWayland", SIGINT, true},
                                           SignalCase{"HupNativelyOnWayland", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process the game forks for xdg-open, held before any of its code runs, as a debugger that
// follows forks holds it (a stop sent to the game's group, then a continue to the game alone, holds it
// the same): Help's wait ends it within its 10 seconds, killed, with the alert that the page did not
// open and that alert's status. xdg-open never runs.
TEST(HelpsProcessHeldAtItsFork, IsEndedByHelpsWaitWithTheAlertThatThePageDidNotOpen) {
    ScratchFolder stub;
    const std::string ran = stub.path() + "/ran";
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\necho > '" << ran << "'\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    GameRun game({.env = {{"PATH", stub.path()}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    // The game's first thread, which forks, traced: what it forks starts stopped, and traced too.
    const pid_t traced = game.Pid();
    ASSERT_EQ(ptrace(PTRACE_SEIZE, traced, nullptr, PTRACE_O_TRACEFORK), 0) << std::strerror(errno);
    const auto tapped = std::chrono::steady_clock::now();
    game.Tap("h");
    // Its stops handed on until its fork; then the game is let go, and what it forked held.
    pid_t forked = 0;
    auto forkedAt = tapped;
    const auto until = tapped + Millis(30000);
    while (forked == 0 && std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t stopped = waitpid(traced, &status, __WALL | WNOHANG);
        ASSERT_GE(stopped, 0) << std::strerror(errno);
        if (stopped == 0) {
            std::this_thread::sleep_for(Millis(1));
            continue;
        }
        ASSERT_TRUE(WIFSTOPPED(status)) << game.ExitDescription();
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_FORK << 8))) {
            unsigned long id = 0;
            ptrace(PTRACE_GETEVENTMSG, traced, nullptr, &id);
            forked = static_cast<pid_t>(id);
            forkedAt = std::chrono::steady_clock::now();
            ASSERT_EQ(ptrace(PTRACE_DETACH, traced, nullptr, 0), 0) << std::strerror(errno);
        } else {
            ptrace(PTRACE_CONT, traced, nullptr, status >> 16 == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(status));
        }
    }
    ASSERT_GT(forked, 0) << "the game forked nothing";
    // Killed by the game, its end is the tracer's to take first; only then can the game reap it.
    bool killed = false;
    ASSERT_TRUE(game.WaitUntil(
        "the game to kill what it forked",
        [&] {
            int status = 0;
            while (!killed && waitpid(forked, &status, __WALL | WNOHANG) == forked) {
                killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            return killed;
        },
        Millis(30000)));
    const std::string said =
        "The help page did not open in a browser (xdg-open neither answered nor showed a window "
        "within 10 seconds, and was stopped). Open it by hand: " +
        Resources() + "help/index.html\n";
    ASSERT_TRUE(game.WaitForStderr(said));
    // Help's 10 s from the fork, then the kill, the reap and the alert's start.
    const long took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - forkedAt).count();
    std::printf("[ e2e ] the alert came %ld ms after the fork\n", took);
    EXPECT_LE(took, 12000);
    ASSERT_TRUE(WaitForAlert(game));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran";
}

}  // namespace
