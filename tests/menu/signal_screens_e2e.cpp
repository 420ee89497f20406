// The termination signals on the screens the pause and game-over tests leave out, through the
// end-to-end harness: the options, a chooser, a question, the difficulty step, the scores, the
// player menu, a text entry and the editor. Each signal ends the program with status 0, says
// nothing and leaves every file of the player's folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

// A key from the screen before, and how its screen is recognised.
struct Step {
    const char* key;
    const char* screen;
    std::function<ScreenTest(GameRun&)> shown;
};

struct SignalCase {
    const char* name;
    std::vector<Step> steps;  // from the main menu
    int signal;
    bool editor = false;  // started with --editor, whose first screen is the editor's
};

class SignalOnAnyScreen : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalOnAnyScreen, EndsTheProgramWithStatus0AndChangesNoFile) {
    const SignalCase c = GetParam();
    DataFolder data({"app/editpack"});
    GameOptions options{.dataDir = data.Path(), .frameMs = 40};
    if (c.editor) options.args = {"--editor"};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "editpack"}, {"isFullscreen", "1"}}));
    StartFillingTheScreen(game);
    Park(game);
    if (c.editor) {
        // Behind the pack's loading screen, in the game's time.
        ASSERT_TRUE(game.WaitForScreenInGameTime("the editor", EditorHelpShown));
    } else {
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    }
    for (const Step& step : c.steps) ASSERT_TRUE(KeyShows(game, step.key, step.screen, step.shown(game)));
    game.SaveScreenshot(c.name);

    const auto files = game.UserFiles();
    ASSERT_FALSE(files.empty());
    game.Signal(c.signal);
    ExpectCleanExit(game);
    EXPECT_EQ(game.UserFiles(), files);
}

const Step kOptions{"o", "the options", OptionsShown};
const Step kLanguages{"l", "the language chooser", ChooserShown};
const Step kPlayers{"p", "the player menu", PlayerMenuShown};
const Step kResetQuestion{"d", "the question whether to reset the player", QuestionShown};
const Step kNameEntry{"n", "the new player's name entry", EntryShown};
const Step kDifficulty{"n", "the difficulty step", [](GameRun& game) { return MenuWith(game, 5); }};
const Step kScores{"s", "the scores", ScoresShown};

INSTANTIATE_TEST_SUITE_P(Screens, SignalOnAnyScreen,
                         ::testing::Values(SignalCase{"OptionsTERM", {kOptions}, SIGTERM},
                                           SignalCase{"ChooserTERM", {kOptions, kLanguages}, SIGTERM},
                                           SignalCase{"QuestionTERM", {kPlayers, kResetQuestion}, SIGTERM},
                                           SignalCase{"DifficultyTERM", {kDifficulty}, SIGTERM},
                                           SignalCase{"ScoresTERM", {kScores}, SIGTERM},
                                           SignalCase{"PlayersTERM", {kPlayers}, SIGTERM},
                                           SignalCase{"EntryTERM", {kPlayers, kNameEntry}, SIGTERM},
                                           SignalCase{"EditorTERM", {}, SIGTERM, true},
                                           SignalCase{"EntryINT", {kPlayers, kNameEntry}, SIGINT},
                                           SignalCase{"EditorHUP", {}, SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
