// The pointer in play, through the end-to-end harness: held in the window, so that the paddle
// follows a flick of the mouse however far it goes, past the window's edge too; let go by the
// pause and the menus, where the pointer comes back where the game's was and may leave the window;
// and a move of it counted once, natively on Wayland too.
#include <gtest/gtest.h>

#include <algorithm>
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
// the left one. Each flick (of the pointer's pixels, one of the canvas's each at 1024x768) goes on
// well past the window's edge, quicker than the game's own recentring of the pointer. The paddle
// goes at least as far as the motion, however the game's frames share it out.
void FlickToTheLeftWall(GameRun& game, int dx = -600) {
    game.Flick(dx, 0, 15);
    ASSERT_TRUE(game.WaitForScreen("the paddle at the left wall", PaddleAtLeftWall(game)));
}
void FlickToTheRightWall(GameRun& game, int dx = 1200) {
    game.Flick(dx, 0, 30);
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
// window's edge, or at the screen's. A window made half the canvas's size shows a pixel of the
// pointer's as two of the canvas's: flicks of 200 and 400 pixels go 400 and 800, past the walls,
// where the scale taken the wrong way round (100 and 200, at most twice that as play puts the
// pointer back in the middle) reaches neither.
struct Screen {
    const char* name;
    int width, height;
    bool fullscreen;
    int windowWidth = 0, windowHeight = 0;  // the window made that size once it is open
    int toLeftWall = -600, toRightWall = 1200;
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
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    if (screen.windowWidth > 0) {
        game.ResizeWindow(screen.windowWidth, screen.windowHeight);
        ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [&](const WindowInfo& w) {
            return w.w == screen.windowWidth && w.h == screen.windowHeight;
        }));
    }
    NewGameInPlay(game);
    // Out past the screen's edge, where an unheld pointer stops, and back, all in one frame: no
    // motion in all.
    const View v(game.Window());
    const Stretch before = PaddleColumns(game.Capture(), v);
    game.FlickInOneFrame(-1000, 0, 25, true);
    ASSERT_TRUE(game.WaitForFrames(10));
    const Stretch after = PaddleColumns(game.Capture(), v);
    EXPECT_NEAR(after.from, before.from, 3);
    EXPECT_NEAR(after.to, before.to, 3);
    game.SaveScreenshot("out-and-back");

    FlickToTheLeftWall(game, screen.toLeftWall);
    game.SaveScreenshot("left-wall");
    FlickToTheRightWall(game, screen.toRightWall);
    game.SaveScreenshot("right-wall");
    QuitFromPlay(game);
}

INSTANTIATE_TEST_SUITE_P(Screens, HeldPointerFlick,
                         ::testing::Values(Screen{"Window", 1280, 1024, false}, Screen{"FullScreen", 1024, 768, true},
                                           Screen{"HalfSizeWindow", 1280, 1024, false, 512, 384, -200, 400}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// One move of the pointer counts once, on the X server and natively on Wayland (weston nested in
// it, where SDL's relative mode counted it twice or more): full screen at 1024x768, where a pixel
// of the pointer's is one of the canvas's, the paddle goes as far for it on both. A move that takes
// the game's pointer more than 50 pixels from the middle is counted once more as play puts the
// pointer back there; one within them, once. The first move after the pause counts as any (on
// Wayland SDL's warp back, which moves nothing there, had it counted for nothing).
struct WindowSystem {
    const char* name;
    bool wayland;
};
void PrintTo(const WindowSystem& system, std::ostream* out) { *out << system.name; }
class PointerMove : public ::testing::TestWithParam<WindowSystem> {};

TEST_P(PointerMove, MovesThePaddleAsFarOnEveryWindowSystem) {
    const WindowSystem system = GetParam();
    NestedWeston weston(1024, 768);
    GameOptions options{.width = 1024, .height = 768};
    if (system.wayland) {
        options.env = weston.GameEnvironment();
        options.unset = {"DISPLAY"};
    }
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"isFullscreen", "1"}}));
    if (system.wayland) {
        ASSERT_TRUE(weston.Start(game));
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(system.wayland ? NestedWeston::kTitle : kTitle));
    const WindowInfo& w = game.Window();
    ASSERT_EQ(std::make_pair(w.w, w.h), std::make_pair(1024, 768));
    game.MoveTo(w.x + w.w / 2, w.y + w.h / 2);
    NewGameInPlay(game);
    const View v(w);
    struct Move {
        int dx;
        int went;  // the paddle
        bool afterThePause = false;
    };
    for (const Move move :
         {Move{100, 200}, Move{-100, -200}, Move{30, 30}, Move{-30, -30}, Move{30, 30, true}, Move{-30, -30, true}}) {
        SCOPED_TRACE(std::to_string(move.dx) + (move.afterThePause ? " after the pause" : ""));
        if (move.afterThePause) {
            ASSERT_TRUE(KeyShows(game, "Escape", "the pause screen", OverGameWith(game, 3)));
            ASSERT_TRUE(KeyShows(game, "Escape", "play again", Playing(game)));
        }
        const Stretch before = PaddleColumns(game.Capture(), v);
        game.MoveBy(move.dx, 0);
        ASSERT_TRUE(game.WaitForFrames(10));
        const Stretch after = PaddleColumns(game.Capture(), v);
        EXPECT_NEAR(after.from - before.from, move.went, std::max(3, std::abs(move.went) / 10))
            << "the paddle from " << before.from;
    }
    QuitFromPlay(game);
}

INSTANTIATE_TEST_SUITE_P(WindowSystems, PointerMove,
                         ::testing::Values(WindowSystem{"X11", false}, WindowSystem{"WestonNested", true}),
                         [](const ::testing::TestParamInfo<WindowSystem>& info) {
                             return std::string(info.param.name);
                         });

// The pale green of the game's arrow, a few of its pixels inside r.
bool ArrowIn(const Screenshot& s, const Region& r) {
    return s.Count(r, [](Rgb c) { return c.r > 170 && c.g >= 220 && c.g > c.r + 8 && c.g > c.b + 8; }) > 10;
}

// Natively on Wayland (weston nested in the X server, its desktop shell), a game whose window opens
// where the pointer is not draws none of its own pointer until the pointer comes over the window
// (where none came yet, the game's stood in the window's top left corner beside the desktop's);
// there it follows the pointer. weston's pointer is put on its panel along the top, where no window
// comes; an 800x600 window, wherever weston puts it, holds the output's middle.
TEST(PointerAtStart, NativelyOnWaylandNoneIsDrawnUntilThePointerComesOverTheWindow) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    GameRun game({.width = 1280, .height = 1024, .env = weston.GameEnvironment(), .unset = {"DISPLAY"}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    const WindowInfo output = game.Window();
    game.MoveTo(output.x + 600, output.y + 10);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForFrames(30));
    const Screenshot start = game.Capture();
    game.SaveScreenshot(start, "pointer-off-the-window");
    EXPECT_FALSE(ArrowIn(start, {output.x, output.y, output.w, output.h})) << "the game's arrow";
    const Region there = {output.x + output.w / 2, output.y + output.h / 2, 20, 20};
    game.MoveTo(there.x, there.y);
    EXPECT_TRUE(game.WaitForScreen("the game's arrow under the pointer", [&](const Screenshot& s) {
        return ArrowIn(s, there) && s.Differences(start, there, 40) > 10;
    }));
    game.SaveScreenshot("pointer-over-the-window");
    game.Tap("Escape");
    ExpectCleanExit(game);
}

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
