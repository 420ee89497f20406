// SDL's box at an end's alert (the game cannot go on without its data), as the game waits for it. A
// termination signal meanwhile, where the game cannot tell the box's process from its other children
// (a launcher left it more of them than it keeps count of as the box forks): the end has already
// begun (what is held written, before the alert), and the load watchdog ends the run all the same,
// within a second of the signal, with the status that end was to give, whether the box's process runs
// or is stopped; and the box goes with the game. And the display's loss meanwhile, where the box's
// process is no client of that display: the run ends as the display's loss, the box with it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// A game without its data natively on weston, where its own alert has nowhere to draw, whose PATH finds
// first in `stub` a zenity for SDL's box to run: it writes its number to `shown` and stands until
// killed.
GameOptions WithAStandingZenity(const NestedWeston& weston, const std::string& stub, const std::string& shown) {
    std::ofstream(stub + "/zenity") << "#!/bin/sh\necho $$ > '" << shown << ".part'\n/bin/mv '" << shown << ".part' '"
                                    << shown << "'\nexec /bin/sleep 600\n";
    std::filesystem::permissions(stub + "/zenity", std::filesystem::perms::owner_all);
    GameOptions options{.dataDir = "/nonexistent", .env = weston.GameEnvironment(), .unset = {"DISPLAY"}};
    options.env.emplace_back("PATH", stub + ":/usr/bin:/bin");
    options.env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
    return options;
}

// The children the launcher leaves the game: more than the 64 it tells apart.
constexpr int kLaunchersChildren = 70;

class BoxAtAnEndsAlert : public ::testing::TestWithParam<bool> {};

TEST_P(BoxAtAnEndsAlert, SigtermEndsTheRunWithinASecondWhereTheBoxCannotBeTold) {
    const bool stopped = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    GameOptions options = WithAStandingZenity(weston, stub.path(), shown);
    // The launcher: children of its own, which stay the game's once it runs the game in its place.
    options.executable = "/bin/sh";
    options.args = {"-c",
                    "i=0; while [ $i -lt " + std::to_string(kLaunchersChildren) +
                        " ]; do /bin/sleep 600 & i=$((i+1)); done; exec \"$0\"",
                    GameExecutable()};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    const pid_t box = std::stoi(ReadFile(shown));
    if (stopped) {
        kill(box, SIGSTOP);
        ASSERT_TRUE(game.WaitUntil("the box to stop", [&] {
            const std::optional<ProcessState> state = StateOf(box);
            return state && state->state == 'T';
        }));
    }
    const std::string said = game.Stderr();
    const auto signalled = Clock::now();
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - signalled);
    std::printf("[ e2e ] the game ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    // The watchdog's grace is half of it; the other half is the end's and the harness's.
    EXPECT_LT(took.count(), 1000);
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_TRUE(game.WaitUntil("the box to go with the game", [&] { return ProcessEnded(box); }))
        << "zenity's box stands";
}

INSTANTIATE_TEST_SUITE_P(Box, BoxAtAnEndsAlert, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Stopped" : "Running"); });

// Natively on weston, where the game's own alert has nowhere to draw, zenity's box stands (the test's,
// a client of no display, as a box shown on another would be), and weston ends: SDL reads nothing of
// the connection as it waits, and the game's watch of it ends the run as the display's loss.
TEST(BoxAtTheDisplaysLoss, EndsTheRunWhereTheBoxIsNoClientOfThatDisplay) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    GameOptions options = WithAStandingZenity(weston, stub.path(), shown);
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    const pid_t box = std::stoi(ReadFile(shown));
    const std::string said = game.Stderr();
    weston.Stop();
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), said + "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_TRUE(game.WaitUntil("the box to go with the game", [&] { return ProcessEnded(box); }))
        << "zenity's box stands";
}

}  // namespace
