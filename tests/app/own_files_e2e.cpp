// The game's own files beside what is not the game's, through the whole game: a player's folder
// that another user keeps to themselves, or a players folder that cannot be listed, is said at
// start-up, as a player file that cannot be read is, and left as it is while the game plays on; so
// is a link at the preferences' name into a folder the game cannot enter.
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

// `folder` made another user's own (0700), as after a run through sudo, for a game run without
// rights; for a test run without root, one its owner may not enter.
void CloseToTheGame(const std::string& folder) {
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(folder.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    } else {
        ASSERT_EQ(chmod(folder.c_str(), 0), 0);
    }
}

TEST(OwnFiles, APlayerFolderTheGameCannotEnterIsSaidAndLeftAsItIs) {
    GameRun game(OptionsWithoutRights(GameOptions{.frameMs = 40}));
    SeedPlayers(game, {{"Nameless Wonder", {}}, {"Someone Else", {{12000, 3, 90000}}}});
    GiveHomeToUserWithoutRights(game);
    const std::string folder = game.UserFolder() + "data/players/Someone Else";
    const std::string text = ReadFile(folder + "/player.xml");
    ASSERT_NO_FATAL_FAILURE(CloseToTheGame(folder));

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ExpectCleanExit(
        game, "The player folder \"" + folder + "\" cannot be read; any player in it is left out until it can be.\n");

    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }
    EXPECT_EQ(ReadFile(folder + "/player.xml"), text);
    EXPECT_EQ(UserFolderListing(game, "data/players/Someone Else"), std::vector<std::string>{"player.xml"});
}

// A players folder the game may enter but not list (mode 0300) hides every player in it but the
// default one, which the game finds by its name: that is said at start-up as an unreadable player
// folder is, and the players stay as they are.
TEST(OwnFiles, APlayersFolderTheGameCannotListIsSaid) {
    GameRun game(OptionsWithoutRights(GameOptions{.frameMs = 40}));
    SeedPlayers(game, {{"Nameless Wonder", {}}, {"Someone Else", {{12000, 3, 90000}}}});
    GiveHomeToUserWithoutRights(game);
    const std::string folder = game.UserFolder() + "data/players/";
    const std::string text = ReadFile(folder + "Someone Else/player.xml");
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "The players folder \"" + folder +
                                 "\" cannot be listed; any player in it is left out until it can be, but \"Nameless "
                                 "Wonder\", who plays from \"" +
                                 folder + "Nameless Wonder\".\n");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(folder + "Someone Else/player.xml"), text);
    EXPECT_EQ(UserFolderListing(game, "data/players"), (std::vector<std::string>{"Nameless Wonder", "Someone Else"}));
}

// A link at the preferences' name into a folder the game may not enter (another user's own) is
// someone's, as such a link at a player file's name is: said and left as it stands, never called
// unreadable nor moved aside as damaged, while the run plays on the default preferences.
TEST(OwnFiles, APreferencesLinkIntoAFolderTheGameCannotEnterIsSaidAndLeftAsItIs) {
    GameRun game(OptionsWithoutRights(GameOptions{.frameMs = 40}));
    SeedPlayers(game, {{"Nameless Wonder", {}}});
    const std::string folder = game.UserFolder() + "private";
    const std::string path = game.UserFolder() + "data/prefs.xml";
    const std::string link = "<link to " + folder + "/prefs.xml>";
    PlaceAt(folder + "/prefs.xml", ShippedPrefs({{"maxBalls", "7"}}));
    PlaceAt(path, link);
    GiveHomeToUserWithoutRights(game);
    ASSERT_NO_FATAL_FAILURE(CloseToTheGame(folder));

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    // The link's kind in the files layer's words.
    const std::string err = game.Stderr();
    EXPECT_EQ(Occurrences(err, "\n"), 1) << err;
    EXPECT_TRUE(err.starts_with("The preferences file \"" + path + "\" is a link")) << err;
    EXPECT_TRUE(
        err.ends_with(", not a file the game reads; it stays as it is, and this run plays on the default "
                      "preferences, saving no setting.\n"))
        << err;
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);

    if (geteuid() != 0) ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(WhatStandsAt(path), link);
    EXPECT_EQ(UserFolderListing(game, "data"), (std::vector<std::string>{"players", "prefs.xml"}));
    EXPECT_EQ(Element(ReadFile(folder + "/prefs.xml"), "maxBalls"), "7");
}

}  // namespace
