// The game's own alert as a player meets it on a desktop without a dialog program, through the
// end-to-end harness (the virtual X server has neither zenity nor the X fonts SDL's own box needs,
// so SDL's message box fails at once): why the program stops shows in a window of the game's,
// which waits for a key, a click or its close, and the program then ends as it always did.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

enum class Answer { Key, Click, Close };
struct AlertCase {
    const char* name;
    Answer answer;
};

class MissingDataFolder : public ::testing::TestWithParam<AlertCase> {};

TEST_P(MissingDataFolder, ShowsWhyInTheGamesOwnWindowUntilItIsClosedAndEndsWithStatus1) {
    GameRun game({.dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    // Two lines and more of the message, the path of the error log, and how to close the window.
    ASSERT_TRUE(WaitForAlert(game, 5));
    const WindowInfo window = game.Window();
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, std::string("alert-") + GetParam().name);
    EXPECT_GT(shot.Count({window.x, window.y, window.w, window.h}, IsDark(90)), 1500) << "the text's pixels";
    EXPECT_TRUE(game.Running()) << "the alert waits; " << game.ExitDescription();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! ran into a problem it could not get past and has to stop."),
              std::string::npos)
        << game.Stderr();

    switch (GetParam().answer) {
        case Answer::Key:
            game.Tap("space");
            break;
        case Answer::Click:
            game.ClickAt(window.x + window.w / 2, window.y + window.h / 2);
            break;
        case Answer::Close:
            game.CloseWindow();
            break;
    }
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingDataFolder,
                         ::testing::Values(AlertCase{"Key", Answer::Key}, AlertCase{"Click", Answer::Click},
                                           AlertCase{"Close", Answer::Close}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
