// The side panel in play on the shipped pack, through the end-to-end harness: the longest name of
// the widest letter, holding both records, in German, full screen at the smallest size and the largest,
// and again after the cheat key's million points. No text of the panel leaves it.
#include <gtest/gtest.h>

#include <string>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

const std::string kWide(16, 'W');

struct WindowSize {
    int width, height;
};

// The panel's texts stand from logical 736 to 1016 and between rows 100 and 660. The field's
// right part and the panel's frame left of that room, and the window's last columns, have no
// light pixel in any of the shipped backgrounds: a light one there is a text that ran out.
void ExpectTextsInsideThePanel(const Screenshot& s, const View& v) {
    EXPECT_EQ(s.Count(v.Area(600, 290, 132, 370), IsLight()), 0) << "over the field";
    EXPECT_EQ(s.Count(v.Area(1020, 100, 4, 560), IsLight()), 0) << "at the window's edge";
    // The name fills the room, narrowed to it rather than cut or made smaller.
    const Stretch name = ColumnsWith(s, v.Area(736, 340, 280, 28), IsLight());
    EXPECT_LE(name.from, v.X(746)) << "the name's left end";
    EXPECT_GE(name.to, v.X(1006)) << "the name's right end";
}

class LongNamePanel : public ::testing::TestWithParam<WindowSize> {};

TEST_P(LongNamePanel, KeepsEveryTextInsideThePanelInPlayAndAfterAMillionPoints) {
    const WindowSize size = GetParam();
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    GameRun game({.width = size.width, .height = size.height, .frameMs = 16});
    // The only player, so every record is the wide name's.
    SeedPlayers(game, {{kWide, {{.score = 1234567, .level = 13, .time = 600000}}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPlayerName", kWide},
                                                      {"language", "de"},
                                                      {"isFullscreen", "1"},
                                                      {"screenWidth", std::to_string(size.width)},
                                                      {"screenHeight", std::to_string(size.height)}}));
    ASSERT_NO_FATAL_FAILURE(StartFillingTheScreen(game));
    const View v(game.Window());
    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    const Screenshot playing = game.Capture();
    game.SaveScreenshot(playing, "in-play-" + name);
    {
        SCOPED_TRACE("in play");
        ExpectTextsInsideThePanel(playing, v);
    }

    // The cheat keys enabled at the pause, then a million points.
    ASSERT_NO_FATAL_FAILURE(EnableCheatKeys(game));
    game.Tap("c");
    // "1,000,000" reaches well right of where the single 0 stood.
    ASSERT_TRUE(game.WaitForScreen("a million points", [&](const Screenshot& s) {
        return Playing(game)(s) && s.Count(v.Area(880, 104, 60, 40), IsLight()) > v.Pixels(20);
    }));
    const Screenshot million = game.Capture();
    game.SaveScreenshot(million, "a-million-points-" + name);
    {
        SCOPED_TRACE("after a million points");
        ExpectTextsInsideThePanel(million, v);
    }
    QuitFromPlay(game);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongNamePanel, ::testing::Values(WindowSize{640, 480}, WindowSize{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
