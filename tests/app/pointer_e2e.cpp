// The pointer in play, through the end-to-end harness: held in the window, so that the paddle
// follows a flick of the mouse however far it goes, past the window's edge too; let go by the
// pause and the menus, where the pointer comes back where the game's was and may leave the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

// The paddle's blue on the field's bottom rows (the ball waiting on it moves with it).
Stretch PaddleColumns(const Screenshot& s, const View& v) {
    return ColumnsWith(s, v.Area(4, 700, 720, 60), [](Rgb c) { return c.b > 100 && c.r < 200; });
}

// The paddle against a wall of the field (layout x 4 and 724), within a pixel or two of scaling.
ScreenTest PaddleAtLeftWall(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        return Playing(game)(s) && PaddleColumns(s, v).from <= v.X(4) + 2;
    };
}
ScreenTest PaddleAtRightWall(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        return Playing(game)(s) && PaddleColumns(s, v).to >= v.X(724) - 3;
    };
}

void StartInPlay(GameRun& game) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    NewGameInPlay(game);
}

// From the middle of the field the left wall is 312 pixels away, the right wall 624 pixels from
// the left one. Each flick goes on well past the window's edge, quicker than the game's own
// recentring of the pointer.
void FlickToTheLeftWall(GameRun& game) {
    game.Flick(-600, 0, 15);
    ASSERT_TRUE(game.WaitForScreen("the paddle at the left wall", PaddleAtLeftWall(game)));
}
void FlickToTheRightWall(GameRun& game) {
    game.Flick(1200, 0, 30);
    ASSERT_TRUE(game.WaitForScreen("the paddle at the right wall", PaddleAtRightWall(game)));
}

// The pointer where the game's pointer was, near the middle of the window (play keeps it within
// 50 pixels of the middle), then free to leave the window.
void PointerLetGo(GameRun& game, const std::string& where) {
    SCOPED_TRACE(where);
    const WindowInfo& w = game.Window();
    const auto [x, y] = game.PointerPosition();
    EXPECT_LE(std::abs(x - (w.x + w.w / 2)), 60) << "pointer at " << x << "," << y;
    EXPECT_LE(std::abs(y - (w.y + w.h / 2)), 60) << "pointer at " << x << "," << y;
    game.MoveTo(5, 5);
    EXPECT_EQ(game.PointerPosition(), std::make_pair(5, 5)) << "the pointer kept in the window";
}

// A window in the middle of a larger screen and full screen: an unheld pointer stops at the
// window's edge, or at the screen's.
struct Screen {
    const char* name;
    int width, height;
    bool fullscreen;
};
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }
class HeldPointerFlick : public ::testing::TestWithParam<Screen> {};

TEST_P(HeldPointerFlick, OutAndBackLeavesThePaddleWhereItWasAndEitherWayTakesItAllTheWayToTheWall) {
    const Screen screen = GetParam();
    GameRun game({.width = screen.width, .height = screen.height});
    if (screen.fullscreen) {
        game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"isFullscreen", "1"},
                                                          {"screenWidth", std::to_string(screen.width)},
                                                          {"screenHeight", std::to_string(screen.height)}}));
    }
    StartInPlay(game);
    // Out past the screen's edge, where an unheld pointer stops, and back: no motion in all.
    const View v(game.Window());
    const Stretch before = PaddleColumns(game.Capture(), v);
    game.Flick(-1000, 0, 25, true);
    ASSERT_TRUE(game.WaitForFrames(10));
    const Stretch after = PaddleColumns(game.Capture(), v);
    EXPECT_NEAR(after.from, before.from, 3);
    EXPECT_NEAR(after.to, before.to, 3);
    game.SaveScreenshot("out-and-back");

    FlickToTheLeftWall(game);
    game.SaveScreenshot("left-wall");
    FlickToTheRightWall(game);
    game.SaveScreenshot("right-wall");
    QuitFromPlay(game);
}

INSTANTIATE_TEST_SUITE_P(Screens, HeldPointerFlick,
                         ::testing::Values(Screen{"Window", 1280, 1024, false}, Screen{"FullScreen", 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

TEST(HeldPointer, ThePauseAndTheMenuAfterAGameLetThePointerGoWhereTheGamesWasAndPlayHoldsItAgain) {
    GameRun game;
    StartInPlay(game);
    FlickToTheLeftWall(game);

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    PointerLetGo(game, "on the pause screen");
    // The pause screen's pointer is the system's: Resume Game, its first button, clicked where it
    // is drawn.
    const View v(game.Window());
    const std::vector<Stretch> rows = ButtonRows(game.Capture(), v);
    ASSERT_EQ(rows.size(), 3u);
    game.ClickAt(v.X(512), rows[0].from + 8);
    ASSERT_TRUE(game.WaitForScreen("play again", Playing(game)));
    FlickToTheRightWall(game);

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("m");
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    PointerLetGo(game, "on the main menu after the game");
    game.Tap("Escape");
    ExpectCleanExit(game);
}

}  // namespace
