// A terminal's close as the game meets it, through the end-to-end harness: the terminal sends SIGHUP,
// and the kernel another as the shell that led its session ends, often before the game has taken
// the first. The two end the program with status 0 in the main menu and in play, as one does.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;

class TwoHangUps : public ::testing::TestWithParam<bool> {};

TEST_P(TwoHangUps, EndTheProgramWithStatus0AsOneDoes) {
    const bool inPlay = GetParam();
    GameRun game;
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    if (inPlay) {
        ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    } else {
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    }
    game.Signal(SIGHUP);
    // The second once a thread of the game's has taken the first: two sent together would be one.
    ASSERT_TRUE(game.WaitUntil("the game to take the first SIGHUP",
                               [&] { return (SignalsWaitingFor(game.Pid()) & (1ULL << (SIGHUP - 1))) == 0; }));
    game.Signal(SIGHUP);
    ExpectCleanExit(game);
}

INSTANTIATE_TEST_SUITE_P(Where, TwoHangUps, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "InPlay" : "InTheMainMenu"); });

}  // namespace
