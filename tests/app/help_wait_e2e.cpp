// A termination signal while Help waits for xdg-open, through the end-to-end harness: the wait ends
// at once and the run with status 0, as on every screen, saying nothing. On X alone, where every
// window is seen, xdg-open is ended first with what it started in its process group, as at the
// wait's end, and so it is by a second SIGINT or SIGTERM that ends the program before the first is
// taken; natively on Wayland, where the browser's window may go unseen, it is left running.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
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

}  // namespace
