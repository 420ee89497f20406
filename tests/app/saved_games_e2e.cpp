// Saved games the game cannot take, through the whole game: one the player cannot read, and a
// damaged one that can no longer be moved aside. The main menu offers each as a saved game, no
// cleared level writes over it, and standard error says what became of it. And a link at a save's
// name, which is someone's and stays through every step of a game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;

const std::string kPlayer = "Nameless Wonder";
const std::string kSave = "data/players/" + kPlayer + "/save_classic.xml";

// A save of the third level, some way into a game.
std::string ThirdLevelSave() {
    return SealedSave({.lives = 2, .level = "Rivets", .number = 3, .score = 4321, .time = 90000, .pack = "classic"});
}

// From play: the cheat keys enabled at the pause, and N, which clears the level.
void ClearTheLevelByCheat(GameRun& game) {
    ASSERT_NO_FATAL_FAILURE(EnableCheatKeys(game));
    game.Tap("n");
}

TEST(SavedGames, OneThePlayerCannotReadIsOfferedThenKeptAsideAndNeverWrittenOver) {
    GameOptions options = OptionsWithoutRights();
    options.frameMs = 40;
    GameRun game(options);
    SeedPlayers(game, {{kPlayer, {}}});
    const std::string save = ThirdLevelSave();
    game.SeedUserFile(kSave, save, 0444);
    GiveHomeToUserWithoutRights(game);
    const std::string path = game.UserFolder() + kSave;
    ASSERT_NO_FATAL_FAILURE(MakeUnreadableToThePlayer(path));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));

    // There is a saved game: Continue is offered, and a new game asks before it goes.
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    game.SaveScreenshot("main-menu-with-an-unreadable-save");
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the abandon question", QuestionShown(game)));
    game.SaveScreenshot("abandon-question");
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue again", MenuWith(game, 7)));
    EXPECT_EQ(game.Stderr(), "");

    // Continued: it cannot be, so the game starts afresh and keeps the file aside, whole.
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
    const std::string said = "The saved game \"" + path +
                             "\" cannot be read; the game starts afresh. It is kept as \"" + path + ".damaged\".";
    EXPECT_TRUE(game.WaitForStderr(said));

    // The cleared level saves in the save's place, beside the kept file.
    ASSERT_NO_FATAL_FAILURE(ClearTheLevelByCheat(game));
    ASSERT_TRUE(game.WaitUntilInGameTime("the game saved at the next level",
                                         [&] { return game.ReadUserFile(kSave).has_value(); }));
    EXPECT_EQ(Element(game.ReadUserFile(kSave).value_or(""), "saveLevel"), "Rainbow");
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), said + "\n");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    // Kept as it was, its owner's and mode too.
    EXPECT_EQ(game.UserFileMode(kSave + ".damaged"), geteuid() == 0 ? 0600 : 0);
    if (geteuid() != 0) chmod((path + ".damaged").c_str(), 0400);
    EXPECT_EQ(game.ReadUserFile(kSave + ".damaged"), save);
}

TEST(SavedGames, ADamagedOneThatCannotBeMovedAsideIsNeverWrittenOver) {
    GameRun game(GameOptions{.frameMs = 40});
    SeedPlayers(game, {{kPlayer, {}}});
    const std::string cut = ThirdLevelSave().substr(0, 60);
    game.SeedUserFile(kSave, cut, 0444);
    const std::string path = game.UserFolder() + kSave;
    TakeEveryKeptName(path);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));

    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
    EXPECT_TRUE(game.WaitForStderr("The saved game \"" + path +
                                   "\" is damaged and cannot be continued; the game starts afresh. It could not be "
                                   "moved aside, and nothing is saved over it."));

    // The cleared level is not saved over it, and says so.
    ASSERT_NO_FATAL_FAILURE(ClearTheLevelByCheat(game));
    const std::string notSaved =
        "The saved game \"" + path + "\" is damaged and could not be moved aside; the game is not saved over it.";
    EXPECT_TRUE(game.WaitUntilInGameTime("the save at the next level refused",
                                         [&] { return game.Stderr().find(notSaved) != std::string::npos; }));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    game.SaveScreenshot("second-level-unsaved");
    EXPECT_EQ(game.ReadUserFile(kSave), cut);

    // Left for the main menu, which still offers it; a new game over it leaves it too.
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("m");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game));
    EXPECT_TRUE(game.WaitForStderr("The saved game \"" + path +
                                   "\" is damaged and could not be moved aside; it stays as it is."));
    QuitFromPlay(game);
    EXPECT_EQ(game.ReadUserFile(kSave), cut);
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
}

// The save's link leads into a folder that is not there (a drive not mounted): no save, and a new game
// and its cleared level leave the link as it stands; the save that cannot be written names it.
TEST(SavedGames, ALinkIntoAFolderNotThereStaysThroughANewGameAndItsSave) {
    GameRun game(GameOptions{.frameMs = 40});
    SeedPlayers(game, {{kPlayer, {}}});
    const std::string path = game.UserFolder() + kSave;
    const std::string link = "<link to " + game.UserFolder() + "unmounted/save_classic.xml>";
    PlaceAt(path, link);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));

    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    EXPECT_EQ(WhatStandsAt(path), link);
    ASSERT_NO_FATAL_FAILURE(ClearTheLevelByCheat(game));
    const std::string notSaved =
        "The game could not be saved to \"" + path + "\" (a link into a folder that is not there stands there).";
    EXPECT_TRUE(game.WaitUntilInGameTime("the save at the next level refused",
                                         [&] { return game.Stderr().find(notSaved) != std::string::npos; }));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), notSaved + "\n");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    EXPECT_EQ(WhatStandsAt(path), link);
    EXPECT_EQ(UserFolderListing(game, "data/players/" + kPlayer),
              (std::vector<std::string>{"player.xml", "save_classic.xml"}));
    EXPECT_FALSE(std::filesystem::exists(game.UserFolder() + "unmounted"));
}

// The save's link leads to a file not made yet: a new game leaves the link, its cleared level saves
// where the link leads, and the next new game, which abandons that save, removes it there and keeps
// the link.
TEST(SavedGames, ALinkToASaveNotMadeYetIsSavedThroughAndOnlyTheSaveGoes) {
    GameRun game(GameOptions{.frameMs = 40});
    SeedPlayers(game, {{kPlayer, {}}});
    const std::string path = game.UserFolder() + kSave;
    const std::string elsewhere = "elsewhere/save_classic.xml";
    const std::string link = "<link to " + game.UserFolder() + elsewhere + ">";
    std::filesystem::create_directories(game.UserFolder() + "elsewhere");
    PlaceAt(path, link);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));

    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    EXPECT_EQ(WhatStandsAt(path), link);
    ASSERT_NO_FATAL_FAILURE(ClearTheLevelByCheat(game));
    ASSERT_TRUE(WaitForUserFileInGameTime(game, elsewhere));
    EXPECT_EQ(Element(game.ReadUserFile(elsewhere).value_or(""), "saveLevel"), "Rainbow");
    EXPECT_EQ(WhatStandsAt(path), link);

    // Left for the main menu, which offers it; a new game abandons it, its game recorded.
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("m");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game));
    EXPECT_EQ(game.ReadUserFile(elsewhere), std::nullopt);
    EXPECT_EQ(WhatStandsAt(path), link);
    EXPECT_EQ(Occurrences(game.ReadUserFile("data/players/" + kPlayer + "/player.xml").value_or(""), "<gameStat>"), 1);
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), "");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    EXPECT_EQ(WhatStandsAt(path), link);
}

}  // namespace
