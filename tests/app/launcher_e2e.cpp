// The game as a launcher may start it, through the end-to-end harness: a wrapper that blocks SIGTERM,
// and here SIGUSR1, which the game does not take, then execs the game (`env --block-signal`), as a
// session's or a service's launcher may. SIGTERM ends it all the same, with status 0, in the main
// menu and while Help waits for xdg-open, which, and what it starts in the background (the
// browser), gets no signal blocked.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;

struct LauncherCase {
    const char* name;
    bool help;  // the signal while Help waits for xdg-open; else in the main menu
};

void PrintTo(const LauncherCase& c, std::ostream* os) { *os << c.name; }

class BlockedByTheLauncher : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(BlockedByTheLauncher, SigtermEndsTheRunWithStatus0AndNothingItStartsHasItBlocked) {
    const LauncherCase& c = GetParam();
    ScratchFolder stub;
    const std::string sigBlk = stub.path() + "/sigblk";
    // It hangs, and writes down the signals blocked in a program it starts in the background, as it
    // starts a browser: the shell unblocks them for itself and what it runs in the foreground.
    std::ofstream(stub.path() + "/xdg-open")
        << "#!/bin/sh\n/bin/grep '^SigBlk:' /proc/self/status > '" << sigBlk << ".part' &\nwait\n/bin/mv '" << sigBlk
        << ".part' '" << sigBlk << "'\n/bin/sleep 60 &\nwait\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    GameOptions options{.env = {{"PATH", stub.path()}}};
    options.executable = "/usr/bin/env";
    options.args = {"--block-signal=TERM,USR1", GameExecutable()};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    if (c.help) {
        game.Tap("h");
        ASSERT_TRUE(game.WaitUntil("xdg-open to start", [&] { return std::filesystem::exists(sigBlk); }));
    }
    game.Signal(SIGTERM);
    ExpectCleanExit(game);
    if (c.help) {
        EXPECT_EQ(ReadFile(sigBlk), "SigBlk:\t0000000000000000\n");
        // Where every window is seen, xdg-open and what it started go first: ending their group alone
        // may take about 2 seconds, and a busy machine longer, so the wait is the harness's own.
        EXPECT_TRUE(game.WaitUntil("nothing to be left", [&] { return game.ProcessesLeft().empty(); }))
            << ProcessesDescribed(game.ProcessesLeft());
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, BlockedByTheLauncher,
                         ::testing::Values(LauncherCase{"InTheMainMenu", false}, LauncherCase{"WhileHelpWaits", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
