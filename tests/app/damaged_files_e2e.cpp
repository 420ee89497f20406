// A player's file the game finds damaged, as the player meets it: the game starts and plays on
// with the defaults, and the damaged file is kept as it was beside the new one and named on
// standard error, never written over.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"
#include "universe/prefs.h"

namespace {

using namespace e2e;

bool TitleDrawn(const Screenshot& s) {
    return s.Count(s.Whole(), TitleOrange) > 1000 && s.Count(s.Whole(), MenuGreen) > 5000;
}

TEST(DamagedFiles, PreferencesLargerThanAnyTheGameWritesAreKeptAsideAndTheGameRuns) {
    GameRun game;
    // The player's own settings, grown past the bound by a comment of their own.
    const std::string own = PaddedTo(ShippedPrefs({{"musicVolume", "0.10000000"}}), kMaxPreferencesBytes + 1000);
    game.SeedUserFile("data/prefs.xml", own);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu over the title picture", TitleDrawn));
    game.SaveScreenshot("damaged-prefs-title");
    EXPECT_TRUE(game.Running()) << game.ExitDescription();

    const std::string kept = game.UserFolder() + "data/prefs.xml.damaged";
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml.damaged"), own) << "the player's file is not kept as it was";
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml"), ShippedPrefs());
    EXPECT_NE(game.Stderr().find("The damaged preferences file is kept as \"" + kept + "\"."), std::string::npos)
        << game.Stderr();

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    // The next start finds the new file whole, and the kept one stays.
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml.damaged"), own);
}

}  // namespace
