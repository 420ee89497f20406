// Coming back to the game after another program took the focus, on a desktop with a window
// manager (openbox): the pause is there as the game comes back, and nothing done to come back (the
// pointer's travel over the window meanwhile, the click on it) moves the paddle or launches the
// ball. While the game is away its window keeps the last frame wherever another window uncovers it,
// whether the picture is drawn straight into the window or scaled into it through the canvas's
// texture, or scaled straight into it where there are no framebuffer objects. While the game stands
// still away the desktop's pointer alone shows over its window; a menu that runs on draws its own.
// Natively on weston, the click on the window's close button, which takes the focus from the game,
// brings the pause up at once all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

// The paddle's blue on the field's bottom rows.
Stretch PaddleColumns(const Screenshot& s, const View& v) {
    return ColumnsWith(s, v.Area(4, 700, 720, 60), [](Rgb c) { return c.b > 100 && c.r < 200; });
}

// The field's bottom rows: the paddle with the ball waiting on it, which a launch takes away.
Region PaddleAndBall(const View& v) { return v.Area(4, 640, 720, 120); }

Region Overlap(const Region& a, const Region& b) {
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return {x, y, std::max(right - x, 0), std::max(bottom - y, 0)};
}

// The game in play on the first level, on a desktop that openbox manages.
void StartInPlay(GameRun& game, WindowManager& manager) {
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    NewGameInPlay(game);
}

// Another program's window comes up over part of the game's and takes the focus, and the game,
// away, stops running frames: none for a second. A menu runs on while away: there, until it has
// taken in that it lost the focus.
void AnotherProgramTakesTheFocus(GameRun& game, std::optional<OtherWindow>& other, const Region& place,
                                 bool runsOn = false) {
    other.emplace(game, place, false);
    ASSERT_TRUE(other->WaitUntilShown());
    ASSERT_TRUE(game.WaitUntil("the other program to have the keyboard", [&] { return other->HasKeyboard(); }));
    if (runsOn) {
        ASSERT_TRUE(game.WaitForFrames(kFramesToActOnInput));
        return;
    }
    // Counted from the last frame seen, looked at every few hundredths of a second.
    long run = game.FramesRun();
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.WaitUntil("the game away, running no frame for a second", [&] {
        const auto now = std::chrono::steady_clock::now();
        if (const long frames = game.FramesRun(); frames != run) {
            run = frames;
            since = now;
        }
        return now - since >= std::chrono::seconds(1);
    }));
}

enum class Return { Click, ButtonHeldThroughThePause };
struct ReturnCase {
    const char* name;
    Return how;
};
void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.name; }
class ComingBack : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(ComingBack, ShowsThePauseAndThePointersTravelAndTheClickMoveAndFireNothing) {
    const ReturnCase c = GetParam();
    GameRun game;
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    WindowManager manager(game);
    ASSERT_NO_FATAL_FAILURE(StartInPlay(game, manager));
    const View v(game.Window());
    const Screenshot before = game.Capture();
    const Stretch paddle = PaddleColumns(before, v);

    // Over the bricks' left half, as a terminal over the game's corner.
    std::optional<OtherWindow> other;
    ASSERT_NO_FATAL_FAILURE(AnotherProgramTakesTheFocus(game, other, {v.X(-150), v.Y(-60), 450, 300}));
    // The pointer travels over the game's window, far left of where the game's pointer was, and
    // comes back with a click on the field there, beside where the pause's box will stand.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{900, 600}, {30, 700}, {60, 500}}) {
        game.MoveTo(v.X(x), v.Y(y));
    }
    game.MoveTo(v.X(100), v.Y(480));
    if (c.how == Return::Click) {
        game.Click();
    } else {
        game.ButtonDown();
    }
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.SaveScreenshot("paused");
    ASSERT_TRUE(KeyShows(game, "Escape", "play again", Playing(game)));
    if (c.how == Return::ButtonHeldThroughThePause) {
        ASSERT_TRUE(game.WaitForFrames(kFramesToActOnInput));
        game.ButtonUp();
    }
    // Time for a ball launched to leave the paddle well behind.
    ASSERT_TRUE(game.WaitForFrames(30));
    const Screenshot after = game.Capture();
    game.SaveScreenshot(after, "played-on");
    const Stretch now = PaddleColumns(after, v);
    EXPECT_NEAR(now.from, paddle.from, 3) << "the paddle moved";
    EXPECT_NEAR(now.to, paddle.to, 3) << "the paddle moved";
    // The ball's glint flickers over a few pixels; the ball gone leaves some 180 behind.
    EXPECT_LE(after.Differences(before, PaddleAndBall(v), 40), v.Pixels(100)) << "the ball left the paddle";
    QuitFromPlay(game);
}

INSTANTIATE_TEST_SUITE_P(Ways, ComingBack,
                         ::testing::Values(ReturnCase{"Click", Return::Click},
                                           ReturnCase{"ButtonHeldThroughThePause", Return::ButtonHeldThroughThePause}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pale green of the game's arrow, a few of its pixels inside r.
bool ArrowIn(const Screenshot& s, const Region& r) {
    return s.Count(r, [](Rgb c) { return c.r > 170 && c.g >= 220 && c.g > c.r + 8 && c.g > c.b + 8; }) > 10;
}

// Away from play, from the pause and from the main menu in turn, another program over the window's
// top left corner and the pointer over the field beside it: over the game standing still, the
// desktop's pointer alone, the pause's arrow gone from the frame shown away, both hidden again once a
// click has brought the game back, the pause's arrow then where the click was; over the main menu,
// which runs on, the menu's own pointer under the mouse and not the desktop's, as in focus.
TEST(AwayPointer, TheDesktopsAloneShowsOverTheStillGameAndTheMainMenuDrawsItsOwn) {
    GameRun game;
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    WindowManager manager(game);
    ASSERT_NO_FATAL_FAILURE(StartInPlay(game, manager));
    const View v(game.Window());
    const Region covered = {v.X(-150), v.Y(-60), 450, 300};
    // In the pause's box under its buttons, and over the field beside the box.
    const Region inTheBox = v.Area(600, 470, 16, 20), besideIt = v.Area(80, 600, 16, 20);
    EXPECT_FALSE(PointerShown(game)) << "in play";
    std::optional<OtherWindow> other;

    for (const bool fromThePause : {false, true}) {
        SCOPED_TRACE(fromThePause ? "away from the pause" : "away from play");
        if (fromThePause) {
            ASSERT_TRUE(KeyShows(game, "Escape", "the pause screen", OverGameWith(game, 3)));
            game.MoveTo(inTheBox.x, inTheBox.y);
            ASSERT_TRUE(game.WaitForScreen("the pause's arrow under the mouse",
                                           [&](const Screenshot& s) { return ArrowIn(s, inTheBox); }));
        }
        ASSERT_NO_FATAL_FAILURE(AnotherProgramTakesTheFocus(game, other, covered));
        const Screenshot away = game.Capture();
        EXPECT_FALSE(ArrowIn(away, inTheBox)) << "the pause's arrow beside the desktop's";
        game.MoveTo(besideIt.x, besideIt.y);
        EXPECT_TRUE(game.WaitUntil("the desktop's pointer over the game", [&] { return PointerShown(game); }));
        game.SaveScreenshot(fromThePause ? "away-from-the-pause" : "away-from-play");
        // Back by a click beside the pause's box: the pause, which draws its own pointer there.
        const long run = game.FramesRun();
        game.Click();
        ASSERT_TRUE(game.WaitForFramesAfter(run, kFramesToActOnInput));
        ASSERT_TRUE(game.WaitForScreen("the pause screen, its arrow where the click was", [&](const Screenshot& s) {
            return OverGameWith(game, 3)(s) && ArrowIn(s, besideIt) && s.Differences(away, besideIt, 40) > 10;
        }));
        EXPECT_FALSE(ArrowIn(game.Capture(), inTheBox)) << "back, the pause's arrow where it was before";
        EXPECT_FALSE(PointerShown(game)) << "on the pause screen, back";
        ASSERT_TRUE(KeyShows(game, "Escape", "play again", Playing(game)));
        EXPECT_FALSE(PointerShown(game)) << "in play, back";
        other.reset();
    }

    SCOPED_TRACE("away from the main menu");
    ASSERT_TRUE(KeyShows(game, "Escape", "the pause screen", OverGameWith(game, 3)));
    ASSERT_TRUE(KeyShows(game, "m", "the main menu", MainMenuShown(game)));
    ASSERT_NO_FATAL_FAILURE(AnotherProgramTakesTheFocus(game, other, covered, true));
    game.MoveTo(v.X(80), v.Y(600));
    ASSERT_TRUE(game.WaitForFrames(kFramesToActOnInput));
    // Over the bricks beside the menu's box, where the menu's green arrow comes with the mouse.
    const Region there = {v.X(150), v.Y(700), 20, 20};
    const Screenshot before = game.Capture();
    game.MoveTo(there.x, there.y);
    ASSERT_TRUE(game.WaitForScreen("the menu's pointer under the mouse", [&](const Screenshot& s) {
        return s.Count(there, [](Rgb c) { return c.g > 150 && c.r < 150; }) > 10 &&
               s.Differences(before, there, 40) > 10;
    }));
    game.SaveScreenshot("away-from-the-main-menu");
    EXPECT_FALSE(PointerShown(game)) << "the desktop's pointer beside the menu's";
    EXPECT_TRUE(other->HasKeyboard()) << "the game came back meanwhile";
    other.reset();
    game.ClickAt(v.X(80), v.Y(600));
    ASSERT_TRUE(game.WaitForFrames(kFramesToActOnInput));
    game.Tap("Escape");
    ExpectCleanExit(game);
}

// How the picture reaches the window: straight, where the window shows it at its own size;
// through the canvas's texture, scaled to a full screen larger than it; scaled straight into the
// window, where the drivers offer no framebuffer objects.
struct PictureCase {
    const char* name;
    bool fullScreen;
    std::vector<std::pair<std::string, std::string>> env;
};
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }
class WhileAway : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WhileAway, TheWindowShowsTheLastFrameWhereAnotherWindowUncoversIt) {
    const PictureCase c = GetParam();
    GameRun game({.env = c.env});
    game.SeedUserFile("data/prefs.xml", c.fullScreen ? ShippedPrefs({{"isFullscreen", "1"}})
                                                     : ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    WindowManager manager(game);
    ASSERT_NO_FATAL_FAILURE(StartInPlay(game, manager));
    const WindowInfo& w = game.Window();
    const Region window = {w.x, w.y, w.w, w.h};
    const Screenshot before = game.Capture();
    game.SaveScreenshot(before, "before");

    std::optional<OtherWindow> other;
    ASSERT_NO_FATAL_FAILURE(AnotherProgramTakesTheFocus(game, other, {w.x + w.w / 8, w.y + w.h / 5, w.w / 3, w.h / 3}));
    const Region covered = Overlap(other->Place(), window);
    ASSERT_GT(covered.w * covered.h, 0);
    game.SaveScreenshot("covered");
    // Moved off, mostly past the screen's corner: the program keeps the focus.
    other->Move(game.ScreenWidth() - 40, game.ScreenHeight() - 40);
    ASSERT_TRUE(game.WaitForScreen("the part uncovered showing the game's last frame", [&](const Screenshot& s) {
        return s.Differences(before, covered, 40) <= covered.w * covered.h / 200;
    }));
    game.SaveScreenshot("uncovered");
    EXPECT_TRUE(other->HasKeyboard()) << "the game came back meanwhile";
}

INSTANTIATE_TEST_SUITE_P(Pictures, WhileAway,
                         ::testing::Values(PictureCase{"StraightIntoTheWindow", false, {}},
                                           PictureCase{"ScaledThroughTheCanvasTexture", true, {}},
                                           PictureCase{"ScaledWithoutFramebufferObjects",
                                                       true,
                                                       {{"MESA_GL_VERSION_OVERRIDE", "2.1"},
                                                        {"MESA_EXTENSION_OVERRIDE",
                                                         "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The game's arrow anywhere over the field (the side panel's pale green records are left out): at the
// window's top edge, where it followed a pointer on the title bar, or where the pointer left the
// window.
bool ArrowOverTheField(GameRun& game, const Screenshot& s) {
    return ArrowIn(s, View(game.Window()).Area(0, 0, 728, 768));
}

// Back by a click on the title bar of a window manager's frame (openbox's): over the frame the
// desktop's pointer shows and the game draws none of its own, as the click leaves it there and as
// it goes there again from over the window, where the game's arrow follows it. Among the ways away,
// the fire button held as another program took the focus and let go over that program's window:
// SDL, which saw no release, had taken the pointer for the window the next time play let it go
// (over the frame the game's hidden pointer, and the game's arrow at the window's edge under it).
TEST(TitleBar, OverTheFrameTheDesktopsPointerShowsAndTheGameDrawsNone) {
    GameRun game;
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    WindowManager manager(game);
    ASSERT_NO_FATAL_FAILURE(StartInPlay(game, manager));
    const View v(game.Window());
    const WindowInfo w = game.Window();
    const int titleX = w.x + w.w / 2 + 100, titleY = w.y - 10;
    const auto overTheTitleBar = [&](const std::string& when) {
        SCOPED_TRACE(when);
        game.MoveTo(titleX, titleY);
        EXPECT_TRUE(game.WaitForScreen("no arrow of the game's over the field",
                                       [&](const Screenshot& s) { return !ArrowOverTheField(game, s); }));
        EXPECT_TRUE(PointerShown(game)) << "the desktop's pointer over the frame";
    };

    // Fire held where another program's window comes up and takes the focus; let go over it.
    game.MoveTo(v.X(100), v.Y(500));
    game.ButtonDown();
    std::optional<OtherWindow> other;
    ASSERT_NO_FATAL_FAILURE(AnotherProgramTakesTheFocus(game, other, {v.X(-100), v.Y(300), 450, 300}));
    game.ButtonUp();
    game.ClickAt(titleX, titleY);
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.SaveScreenshot("back-by-the-title-bar");
    overTheTitleBar("back by the title bar");

    // Over the window the game's arrow comes where the pointer is.
    const Region field = v.Area(80, 600, 16, 20);
    game.MoveTo(field.x, field.y);
    ASSERT_TRUE(
        game.WaitForScreen("the game's arrow over the field", [&](const Screenshot& s) { return ArrowIn(s, field); }));
    overTheTitleBar("from over the window");

    // Play lets the pointer go again as the pause opens.
    ASSERT_TRUE(KeyShows(game, "Escape", "play again", Playing(game)));
    ASSERT_TRUE(KeyShows(game, "Escape", "the pause screen", OverGameWith(game, 3)));
    overTheTitleBar("on the pause after play");
    game.SaveScreenshot("over-the-title-bar");
    game.Tap("q");
    ExpectCleanExit(game);
}

}  // namespace

namespace {

// The close natively on weston's desktop, whose frames libdecor draws: a click on the close button
// above the window's top right corner, where weston takes the keyboard from the game (SDL says that
// the focus left), and the close comes all the same.
void ClickTheCloseButton(GameRun& game, const Region& window) {
    game.ClickAt(window.x + window.w - kFrameButtonWidth / 2, window.y - kFrameTitleHeight / 2);
}

// What ends the pause a close in play brought up while the game is still away, natively on weston.
struct AtThePause {
    const char* name;
    std::function<void(GameRun&, const Region&)> act;
};
void PrintTo(const AtThePause& c, std::ostream* out) { *out << c.name; }
class CloseNativelyOnWayland : public ::testing::TestWithParam<AtThePause> {};

// The close in play shows the "Paused" box within a second, not only once a click in the field
// brings the focus back; the pause, still away, ends the program at once on a second close, and
// after its fade on Q.
TEST_P(CloseNativelyOnWayland, InPlayShowsThePauseAtOnceWhichASecondCloseOrQEnds) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    GameRun game({.width = 1024, .height = 768, .env = weston.GameEnvironment(), .unset = {"DISPLAY"}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "640"}, {"screenHeight", "480"}}));
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    const WindowInfo output = game.Window();
    std::optional<Region> window;
    const auto in = [&](const std::function<bool(const Screenshot&, const View&)>& test) {
        return [&window, test](const Screenshot& s) {
            return test(s, View(WindowInfo{.x = window->x, .y = window->y, .w = window->w, .h = window->h}));
        };
    };
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu in a window", [&](const Screenshot& s) {
        window = FramedWindowWithin(s, {output.x, output.y, output.w, output.h}, 640, 480);
        return window && in([](const Screenshot& s, const View& v) {
                   return OnMenuBackground(s, v) && FacesDown(s, v, 316) >= 6 && Captions(s, v);
               })(s);
    }));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", in([](const Screenshot& s, const View& v) {
                                       return OnMenuBackground(s, v) && ButtonsShown(s, v) == 5;
                                   })));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", in([](const Screenshot& s, const View& v) {
                                                 return ButtonsShown(s, v) == 0 && PanelShown(s, v, 240) &&
                                                        PaddleShown(s, v);
                                             })));

    ClickTheCloseButton(game, *window);
    const auto closed = std::chrono::steady_clock::now();
    const auto paused = [](const Screenshot& s, const View& v) { return ButtonsShown(s, v) == 3 && PanelShown(s, v); };
    ASSERT_TRUE(game.WaitForScreen("the pause screen", in(paused)));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    game.SaveScreenshot("paused-by-the-close");
    std::cout << "the pause shows " << took.count() << " ms after the close\n";
    GetParam().act(game, *window);
    ExpectCleanExit(game);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseNativelyOnWayland,
                         ::testing::Values(AtThePause{"ASecondClose", ClickTheCloseButton},
                                           AtThePause{"Q", [](GameRun& game, const Region&) { game.Tap("q"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
