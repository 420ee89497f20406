// The player's files at start-up, as the player meets them: each player file is read once, and a
// file the game finds damaged does not stop the game, which plays on with the defaults while the
// damaged file is kept as it was beside the new one, named on standard error, never written over.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>

#include "seeded_players.h"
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

// Start-up reads each player file once: the scores tables come from what it read, not from a
// second and third reading of every file.
TEST(PlayerFiles, StartUpReadsEachPlayerFileOnce) {
    GameRun game;
    SeedPlayers(game, {{"Alice", {{12000, 3, 90000}}}, {"Bob", {{4000, 2, 60000}}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const char* name : {"Alice", "Bob"}) {
        const std::string file = game.UserFolder() + "data/players/" + name + "/player.xml";
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0) << file;
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu over the title picture", TitleDrawn));

    // Each event names the watch it came from; one opening of each file is all start-up makes.
    std::map<int, int> opens;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            ++opens[event->wd];
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(opens.size(), 2u);
    for (const auto& [wd, count] : opens) EXPECT_EQ(count, 1) << "a player file read " << count << " times";

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

}  // namespace
