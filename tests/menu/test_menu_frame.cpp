// The menu frame: where the title stands at each screen size, what the flags switch on, the
// watch for the request to quit, the immediate quit, the caption naming the current player and
// pack, and what the modal screen's options and the fades change in a frame.
#include <gtest/gtest.h>

#include <cmath>

#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "screens_support.h"

namespace {

using namespace menu_test;

class MenuFrame : public MenuTest {};

TEST_F(MenuFrame, TheTitleIsGreenCentredAndAtItsRowOverTheBoxPictureAtEverySize) {
    // The whole-number division comes before the multiplication: 768 / 41 is 18, and 18 times 11
    // is 198; 900 / 41 is 21, which gives 231. The odd width 1025 is there to show that the title
    // centres on 512 and not on 512.5.
    const struct {
        int width, height;
        float titleY;  // (height div 41) x 11
    } cases[] = {{1024, 768, 198}, {800, 600, 154}, {1280, 1024, 264}, {640, 480, 121}, {1025, 900, 231}};
    const std::string title = "Paused";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        UseScreen(c.width, c.height);
        // Both flags are 0, so this frame neither clears the screen nor watches for a request to
        // quit.
        const std::vector<DrawCall> calls =
            Recorded([&] { EXPECT_EQ(DrawMenuBox(title, universe().DialogImage, 0, 0), 0); });
        const DrawCall* text = TextCall(calls, title);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->y, c.titleY);
        // The unscaled width of the title is multiplied by the screen factor before it is halved,
        // because the text is drawn at that scale; halving the bare width would put it off centre
        // at any width where the factor is not 1.
        EXPECT_FLOAT_EQ(text->x, static_cast<float>(c.width / 2) - WidthIn(g_LargeFont, title) * g_widthFactor / 2);
        EXPECT_TRUE(ColourIs(*text, 0, 200, 0));
        EXPECT_EQ(text->state.alpha, 1.0f);
        EXPECT_EQ(text->state.font, g_LargeFont);
        EXPECT_EQ(text->state.blend, ALPHABLEND);
        EXPECT_EQ(text->state.scaleX, g_widthFactor);
        EXPECT_EQ(text->state.scaleY, g_heightFactor);
        // Drawn at the screen scale, the title's middle is the screen's whole half.
        EXPECT_NEAR((text->corners[0].x + text->corners[1].x) / 2, static_cast<float>(c.width / 2), 0.01f);

        // The box picture first, white and opaque at the screen scale, centred on the screen.
        const auto images = Calls(calls, DrawKind::Image);
        ASSERT_FALSE(images.empty());
        // Both pointers lead into the calls vector, which is in drawing order, so a lower address
        // means drawn earlier. Such a comparison holds only within one vector.
        EXPECT_LT(images.back(), text);
        // The picture may be drawn in several pieces, so its edges are the smallest and largest
        // corner over the image calls. The starting values lie far outside the screen, and the
        // first corner replaces both.
        float left = 1e9f, right = -1e9f;
        for (const DrawCall* image : images) {
            EXPECT_TRUE(ColourIs(*image, 255, 255, 255));
            EXPECT_EQ(image->state.scaleX, g_widthFactor);
            for (const Point& p : image->corners) left = std::min(left, p.x), right = std::max(right, p.x);
        }
        // Here the true half of the width is used, 512.5 for 1025, with a pixel of tolerance,
        // whereas the title is held to the whole half.
        EXPECT_NEAR((left + right) / 2, static_cast<float>(c.width) / 2, 1.0f);
        // At 800 pixels the factor is 800 / 1024, so the picture has to span 400 pixels.
        EXPECT_NEAR(right - left, 512 * g_widthFactor, 1.0f) << "the 512-pixel box picture, scaled";
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MenuFrame, OnlyTheValueOneClearsTheScreenAndANullPictureLeavesTheTitle) {
    // The values 2 and -1 are there because a plain test for non-zero would clear the screen for
    // them too. The last case passes no picture and still expects the clearing and the title.
    const struct {
        int clear;
        bool withPicture;
        bool cleared;
    } cases[] = {{1, true, true}, {0, true, false}, {2, true, false}, {-1, true, false}, {1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        const BigImagePtr picture = c.withPicture ? universe().DialogImage : nullptr;
        const std::vector<DrawCall> calls = Recorded([&] { DrawMenuBox("Game Over", picture, c.clear, 0); });
        ASSERT_FALSE(calls.empty());
        // A clearing has to be the first call, as it would wipe whatever was drawn before it; the
        // count below makes sure that it happens once.
        EXPECT_EQ(calls.front().kind == DrawKind::Cls, c.cleared);
        EXPECT_EQ(Calls(calls, DrawKind::Cls).size(), c.cleared ? 1u : 0u);
        EXPECT_EQ(Calls(calls, DrawKind::Image).empty(), !c.withPicture);
        EXPECT_NE(TextCall(calls, "Game Over"), nullptr);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// What a watching frame does with the request to quit, in a child whose End() is looked at.
TEST_F(MenuFrame, OnlyAWatchingFrameQuitsOnCommandQOrTheSystemsRequestBeforeItDrawsAnything) {
    // The order of the keys decides: Command must already be down from an earlier frame when Q
    // goes down. Cases that break this order end with an empty frame, which gives a late quit the
    // chance to show itself. The flag counts only at exactly 1, so 2 behaves like 0.
    const struct Case {
        const char* what;
        int checkQuit;
        std::vector<std::function<void()>> frames;  // the input before each frame
        int exitStatus;                             // 0 quit, 3 went on
        const char* said;
    } cases[] = {
        {"Command held, then Q", 1, {[] { Hold(KEY_LCOMMAND); }, [] { Hold(KEY_Q); }}, 0, "quit after 0 calls"},
        {"the right Command key", 1, {[] { Hold(KEY_RCOMMAND); }, [] { Hold(KEY_Q); }}, 0, "quit after 0 calls"},
        {"Q held, then Command", 1, {[] { Hold(KEY_Q); }, [] { Hold(KEY_LCOMMAND); }, [] {}}, 3, "went on, request 0"},
        {"Command and Q in one frame", 1, {[] { Hold(KEY_LCOMMAND), Hold(KEY_Q); }, [] {}}, 3, "went on, request 0"},
        {"a window close", 1, {[] { InjectEvent({.type = InputEventType::Terminate}); }}, 0, "quit after 0 calls"},
        {"Command-Q unwatched", 0, {[] { Hold(KEY_LCOMMAND); }, [] { Hold(KEY_Q); }}, 3, "went on, request 0"},
        {"Command-Q with the flag at 2", 2, {[] { Hold(KEY_LCOMMAND); }, [] { Hold(KEY_Q); }}, 3, "went on, request 0"},
        // An unwatched request is left for the next screen that watches.
        {"a window close unwatched",
         0,
         {[] { InjectEvent({.type = InputEventType::Terminate}); }},
         3,
         "went on, request 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A quit ends the process, so each case runs in a child, and what happened is read from
        // its exit status and its output.
        const ChildResult child = RunInChild([&] {
            // This step runs during the shutdown and prints how many calls were recorded since the
            // last StartRecording. As recording starts anew for each frame, 0 means that the
            // quitting frame drew nothing, whatever the frames before it drew.
            RegisterShutdown(0, [] { std::printf("quit after %zu calls\n", StopRecording().size()); });
            for (const auto& input : c.frames) {
                // The input comes first, so that the frame drawn next is the one that sees it.
                input();
                StartRecording();
                DrawMenuBox("Options", universe().DialogImage, 0, c.checkQuit);
            }
            // Reached only if no frame quit. AppTerminate() then tells whether a request is still
            // pending: 1 after an unwatched window close, but 0 after Command-Q, which leaves no
            // request behind.
            std::printf("went on, request %d\n", AppTerminate() ? 1 : 0);
        });
        EXPECT_EQ(child.exitStatus, c.exitStatus);
        EXPECT_NE(child.out.find(c.said), std::string::npos) << child.out;
        EXPECT_EQ(child.err, "");
    }
}

TEST_F(MenuFrame, QuitNowShowsThePointerDropsTheGameAndEndsWithoutWritingAnything) {
    const struct {
        const char* what;
        bool withGame;
    } cases[] = {{"during a game", true}, {"before any game", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The game is started before the child is made, so the child begins with it.
        if (c.withGame) StartGame();
        // Read before the child runs, to compare the file with what is there after the quit.
        const std::string prefs = ReadText(userFolder + "data/prefs.xml");
        const ChildResult child = RunInChild([&] {
            // The pointer is hidden first so that the 1 printed for it can only come from QuitNow
            // showing it again.
            HideMouse();
            AddLineToDebugLog("a fault that quitting never saves");
            // This copy keeps the game reachable after QuitNow has let go of the universe; without
            // it the shutdown step could not look at the game's level.
            const GamePtr game = universe().currentGame;
            // What QuitNow leaves behind is looked at by a shutdown step of the platform.
            RegisterShutdown(0, [game] {
                // The last number is 0 both without a game and with a game whose level is gone, so
                // only the case during a game says anything about dropping the level.
                std::printf("pointer %d, universe %d, screen %d, game level %d\n", MouseVisible() ? 1 : 0,
                            g_gameUniverse ? 1 : 0, GraphicsOpen() ? 1 : 0, game && game->currentLevel ? 1 : 0);
            });
            QuitNow();
        });
        EXPECT_EQ(child.exitStatus, 0);
        EXPECT_NE(child.out.find("pointer 1, universe 0, screen 0, game level 0\n"), std::string::npos) << child.out;
        // The search is for the line followed by an empty line, not for the line alone, so a
        // single printing of it when it was added does not count.
        EXPECT_EQ(child.out.find("a fault that quitting never saves\r\n\r\n"), std::string::npos)
            << "the log is not printed again";
        EXPECT_EQ(child.err, "") << "no alert";
        EXPECT_FALSE(std::filesystem::exists(userFolder + "bx2_error_log.txt"));
        EXPECT_EQ(ReadText(userFolder + "data/prefs.xml"), prefs);
    }
}

TEST_F(MenuFrame, TheCaptionNamesThePlayerAndPackAtTheirRowsCentredAtEverySize) {
    // The height is divided first, in whole numbers: 900 / 40 is 22, which gives 22 times 31 = 682
    // and 22 times 33 = 726. Multiplying first would give 697 for the player's row.
    const struct {
        int width, height;
        float playerY, packY;  // (height div 40) x 31 and x 33
    } cases[] = {{1024, 768, 589, 627},  {800, 600, 465, 495},  {1066, 800, 620, 660},
                 {1600, 1200, 930, 990}, {1200, 900, 682, 726}, {1025, 768, 589, 627}};
    const std::string playerLine = "Current Player: " + kPlayer;
    const std::string packLine = "Current Pack: Quick Pack";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        UseScreen(c.width, c.height);
        const std::vector<DrawCall> calls = Recorded([&] { EXPECT_EQ(DrawCurrentPlayerDisplay(g_gameUniverse), 0); });
        // Exactly two texts may be drawn, so a stray third line fails here even if both expected
        // ones are right.
        ASSERT_EQ(Calls(calls, DrawKind::Text).size(), 2u);
        const struct {
            const std::string& text;
            float y;
        } lines[] = {{playerLine, c.playerY}, {packLine, c.packY}};
        for (const auto& line : lines) {
            const DrawCall* call = TextCall(calls, line.text);
            ASSERT_NE(call, nullptr) << line.text;
            EXPECT_EQ(call->y, line.y);
            // Centred on the whole half of the width: 1025 centres on 512.
            EXPECT_FLOAT_EQ(call->x,
                            static_cast<float>(c.width / 2) - WidthIn(g_LargeFont, line.text) * g_widthFactor / 2);
            EXPECT_TRUE(ColourIs(*call, 255, 255, 255));
            EXPECT_EQ(call->state.font, g_LargeFont);
            EXPECT_EQ(call->state.scaleX, g_widthFactor);
            EXPECT_EQ(call->state.scaleY, g_heightFactor);
            EXPECT_EQ(call->state.alpha, 1.0f);
        }
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MenuFrame, TheCaptionIsPinkForAChangedPlayerLocalisedAndEmptyNamedForAnIndexOutOfItsArray) {
    // A name that cannot be looked up leaves its line with the label alone, trailing space
    // included. The colour belongs to the player and covers both lines: with pack index -5 and a
    // changed player, the nameless pack line is pink as well.
    const struct Case {
        const char* what;
        int playerIndex, packIndex;
        int tampered;
        const char* language;
        std::string playerLine, packLine;
        int green;  // 255 white, 150 pink
    } cases[] = {
        {"a sound player", 0, 0, 0, "en", "Current Player: " + kPlayer, "Current Pack: Quick Pack", 255},
        {"a changed player: both lines", 0, 0, 1, "en", "Current Player: " + kPlayer, "Current Pack: Quick Pack", 150},
        {"in French", 0, 0, 0, "fr", "Joueur actuel: " + kPlayer, "Pack actuel: Quick Pack", 255},
        {"no such player: white, whoever is changed", 1, 0, 1, "en", "Current Player: ", "Current Pack: Quick Pack",
         255},
        {"a negative player index", -1, 0, 1, "en", "Current Player: ", "Current Pack: Quick Pack", 255},
        {"no such pack", 0, 1, 0, "en", "Current Player: " + kPlayer, "Current Pack: ", 255},
        {"a negative pack index", 0, -5, 1, "en", "Current Player: " + kPlayer, "Current Pack: ", 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        universe().currentPlayerIndex = c.playerIndex;
        universe().currentPackIndex = c.packIndex;
        // The mark is set on player 0 even when the index points elsewhere. Those cases expect
        // white, which shows that the colour follows the current player and not any marked one in
        // the array.
        universe().playersArray[0]->playerIsTamperedWith = c.tampered;
        g_language = c.language;
        const std::vector<DrawCall> calls = Recorded([&] { DrawCurrentPlayerDisplay(g_gameUniverse); });
        for (const std::string& line : {c.playerLine, c.packLine}) {
            const DrawCall* call = TextCall(calls, line);
            ASSERT_NE(call, nullptr) << line;
            EXPECT_TRUE(ColourIs(*call, 255, c.green, c.green)) << line;
        }
    }
    EXPECT_EQ(g_DebugLog, "") << "any logged line would end the next game start";
}

// A screen that draws a marker text after its buttons' update and ends as `ending` says on its
// second frame.
ModalScreen CountingScreen(MenuStep ending, int& frames) {
    // The update keeps a reference to the caller's counter, so that variable has to live as long
    // as the returned screen is used. The backdrop looks up g_gameUniverse when it runs, not when
    // the screen is built.
    ModalScreen screen;
    screen.backdrop = [] { DrawMenuBackdrop(*g_gameUniverse); };
    screen.title = "Runner";
    // The first call answers kStay and the second the given ending, so a run takes two updates in
    // either case.
    screen.update = [ending, &frames](const MenuPointer&) { return ++frames == 2 ? ending : MenuStep::kStay; };
    screen.draw = [] { DrawText("drawn", 0, 0); };
    return screen;
}

TEST_F(MenuFrame, AnUpdateEndsTheScreenAfterItsFrameIsShownOrAtOnce) {
    // With kLastFrame the second frame is completed: two titles, two markers, two flips. With
    // kLeaveNow it stops right after the update, so its title is drawn but its marker and flip are
    // not, leaving 2, 1 and 1.
    const struct {
        MenuStep ending;
        size_t titles, drawn, flips;
    } cases[] = {{MenuStep::kLastFrame, 2, 2, 2}, {MenuStep::kLeaveNow, 2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        int frames = 0;
        const std::vector<DrawCall> calls =
            Recorded([&] { RunModalScreen(universe(), CountingScreen(c.ending, frames)); });
        EXPECT_EQ(frames, 2);
        size_t titles = 0, drawn = 0;
        for (const DrawCall* text : Calls(calls, DrawKind::Text)) {
            titles += text->text == "Runner" ? 1 : 0;
            drawn += text->text == "drawn" ? 1 : 0;
        }
        EXPECT_EQ(titles, c.titles) << "the box is drawn before the update";
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(Calls(calls, DrawKind::Flip).size(), c.flips);
        // Leaving at once, the last frame draws no pointer either.
        EXPECT_EQ(calls.back().kind == DrawKind::Flip, c.ending == MenuStep::kLastFrame);
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MenuFrame, AScreenLetsGoOfThePointerPlayHeldAndItsFirstFrameSeesItOnTheCanvas) {
    HoldPointer();
    MoveMouse(512, 384);
    InputEvent flick;
    flick.type = InputEventType::MouseMotion;
    flick.dx = -600.0;
    // While the pointer is held, its position may leave the canvas: 512 - 600 gives -88, which the
    // check below confirms before the screen opens.
    InjectEvent(flick);
    EXPECT_EQ(MouseX(), -88);
    // Both starting values are ones the checks at the end reject, so an update that never ran
    // could not pass.
    bool held = true;
    float x = -1.0f;
    int frames = 0;
    ModalScreen screen = CountingScreen(MenuStep::kLeaveNow, frames);
    // This replaces the counting update, so frames stays 0; CountingScreen serves only for the
    // rest of the screen.
    screen.update = [&](const MenuPointer& p) {
        // The state is read inside the update, which shows that the pointer was let go before the
        // first frame handed it over and not just when the screen closed.
        held = PointerHeld();
        x = p.x;
        return MenuStep::kLeaveNow;
    };
    RunModalScreen(universe(), screen);
    EXPECT_FALSE(held);
    // The -88 has been brought to the nearest edge of the canvas.
    EXPECT_EQ(x, 0.0f);
}

// The frame reads the pointer at (100, 80); it has moved to (300, 200) while the frame drew.
TEST_F(MenuFrame, ThePointerOptionsDrawItOverOrUnderTheOverlayWhereItIsOrWhereTheFrameReadIt) {
    const struct {
        const char* what;
        MenuPointerDraw pointer;
        bool refreshTiming;
        int width, height;
        bool overOverlay;
        float x, y, scaleX;
    } cases[] = {
        {"unscaled", MenuPointerDraw::kUnscaled, true, 1024, 768, true, 300, 200, 1.0f},
        {"at the screen scale", MenuPointerDraw::kAtScreenScale, true, 800, 600, true, 300, 200, 800.0f / 1024},
        {"where read", MenuPointerDraw::kWhereRead, true, 1024, 768, false, 100, 80, 1.0f},
        {"without the refresh: no overlay", MenuPointerDraw::kUnscaled, false, 1024, 768, true, 300, 200, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseScreen(c.width, c.height);
        // A half-transparent overlay gets drawn and can be told from other rectangles by its
        // alpha.
        g_ScreenOverlayAlpha = 0.5f;
        MovePointer(100, 80);
        // Compared after the run: a refreshing frame must have moved this time on, and one without
        // the refresh must have left it.
        const int lastMilliSecs = g_lastMilliSecs;
        MenuPointer read;
        ModalScreen screen;
        screen.backdrop = [] { DrawMenuBackdrop(*g_gameUniverse); };
        // The update copies the position it was given and then moves the pointer, so the two
        // positions differ for the rest of the frame. A pointer drawn at (300, 200) was read
        // afresh, one at (100, 80) comes from the frame's own reading.
        screen.update = [&](const MenuPointer& p) {
            read = p;
            MovePointer(300, 200);
            return MenuStep::kLastFrame;
        };
        screen.refreshTiming = c.refreshTiming;
        screen.pointer = c.pointer;
        const std::vector<DrawCall> calls = Recorded([&] { RunModalScreen(universe(), screen); });
        EXPECT_EQ(read.x, 100.0f);
        EXPECT_EQ(read.y, 80.0f);

        const DrawCall* pointer = nullptr;
        const DrawCall* overlay = nullptr;
        for (const DrawCall& call : calls) {
            if (call.kind == DrawKind::Image && call.image == universe().cursorImage) pointer = &call;
            // The overlay is the rectangle as wide as the screen with the alpha set above.
            if (call.kind == DrawKind::Rect && call.w == static_cast<float>(c.width) && call.state.alpha == 0.5f) {
                overlay = &call;
            }
        }
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->x, c.x);
        EXPECT_EQ(pointer->y, c.y);
        EXPECT_FLOAT_EQ(pointer->state.scaleX, c.scaleX);
        EXPECT_EQ(pointer->state.alpha, 1.0f);
        EXPECT_TRUE(ColourIs(*pointer, 255, 255, 255));
        EXPECT_EQ(overlay != nullptr, c.refreshTiming);
        if (overlay) {
            // Both point into calls, so the higher address was drawn later and lies on top. Only
            // kWhereRead puts the pointer under the overlay.
            EXPECT_EQ(pointer > overlay, c.overOverlay);
        }
        // The frame timing stands still without the refresh.
        EXPECT_EQ(g_lastMilliSecs == lastMilliSecs, !c.refreshTiming);
        // The overlay's alpha is global and would otherwise darken what is drawn after this case.
        g_ScreenOverlayAlpha = 0.0f;
    }
    EXPECT_EQ(g_DebugLog, "");
}

// Back with the system's pointer off the window, a screen draws none of its pointer, wherever it
// draws it, and hands its update a pointer under no button, until the pointer comes over the window;
// the screen's frames go on otherwise as ever. A pointer drawn where the frame read it comes a frame
// after the others, which are read as they are drawn.
TEST_F(MenuFrame, BackWithThePointerOffTheWindowNoPointerIsDrawnUntilItComesOverIt) {
    const struct {
        MenuPointerDraw where;
        std::vector<bool> pointers;  // frame by frame
    } cases[] = {
        {MenuPointerDraw::kUnscaled, {false, true, true}},
        {MenuPointerDraw::kAtScreenScale, {false, true, true}},
        {MenuPointerDraw::kWhereRead, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.where));
        // Takes back the pointer state that the case before left, since it ended with the pointer
        // over the window.
        ResetInput();
        MovePointer(100, 80);
        InjectEvent({.type = InputEventType::FocusGained});
        InjectEvent({.type = InputEventType::FocusLost});
        InjectEvent({.type = InputEventType::FocusGained});
        InjectEvent({.type = InputEventType::PointerOff});
        std::vector<size_t> titles;  // the frames that drew the box
        std::vector<std::pair<float, float>> read;
        int frames = 0;
        ModalScreen screen;
        screen.title = "Runner";
        screen.pointer = c.where;
        screen.update = [&](const MenuPointer& p) {
            // The flag and the position have to agree: off the window x is -1, over it x is never
            // negative.
            EXPECT_EQ(p.overWindow, p.x >= 0.0f);
            read.emplace_back(p.x, p.y);
            // Over the window in the second frame.
            if (++frames == 2) MovePointer(300, 200);
            // Three frames are run: one before the pointer returns, the one in which it returns,
            // and one after it.
            return frames == 3 ? MenuStep::kLastFrame : MenuStep::kStay;
        };
        const std::vector<DrawCall> calls = Recorded([&] { RunModalScreen(universe(), screen); });
        std::vector<bool> pointers;
        bool pointer = false;
        for (const DrawCall& call : calls) {
            if (call.kind == DrawKind::Image && call.image == universe().cursorImage) pointer = true;
            // The number of flips so far is the index of the current frame, so the list 0, 1, 2
            // means that the box was drawn once in each frame, with or without a pointer.
            if (call.kind == DrawKind::Text && call.text == "Runner") titles.push_back(pointers.size());
            // A flip closes a frame: whether a pointer image came since the last flip is stored,
            // and the flag is cleared for the next frame.
            if (call.kind != DrawKind::Flip) continue;
            pointers.push_back(pointer);
            pointer = false;
        }
        EXPECT_EQ(pointers, c.pointers);
        EXPECT_EQ(titles, (std::vector<size_t>{0, 1, 2}));
        // Off the canvas, where no button stands, until it came over the window.
        EXPECT_EQ(read, (std::vector<std::pair<float, float>>{{-1.0f, -1.0f}, {-1.0f, -1.0f}, {300.0f, 200.0f}}));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// 40 ms frames: a speed of 0.5, an eighth of the way a frame with the divisor 4.
TEST_F(MenuFrame, AFadeStepsAfterItsFrameOrBeforeItAndNeverPastItsEnd) {
    // The step is 0.5 / 4 = 0.125. Stepping after the frame shows the start value but not the end;
    // stepping before it shows the end but not the start, so both take eight frames. From 0.9 a
    // full step would reach 1.025 and is cut to 1, and a fade already at its end draws no frame.
    const struct {
        const char* what;
        float from, to;
        FadeStep when;
        std::vector<float> frames;
    } cases[] = {
        {"up, after", 0.0f, 1.0f, FadeStep::kAfterFrame, {0, .125f, .25f, .375f, .5f, .625f, .75f, .875f}},
        {"up, before", 0.0f, 1.0f, FadeStep::kBeforeFrame, {.125f, .25f, .375f, .5f, .625f, .75f, .875f, 1}},
        {"down, after", 1.0f, 0.0f, FadeStep::kAfterFrame, {1, .875f, .75f, .625f, .5f, .375f, .25f, .125f}},
        {"a last step cut short, after", 0.9f, 1.0f, FadeStep::kAfterFrame, {0.9f}},
        {"a last step cut short, before", 0.9f, 1.0f, FadeStep::kBeforeFrame, {1}},
        {"from its end", 1.0f, 1.0f, FadeStep::kBeforeFrame, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameSpeedFactor = 0.5f;
        // The last time is put one frame back, so that the first refresh already measures a full
        // frame and keeps the speed at 0.5.
        g_lastMilliSecs = MilliSecs() - kFrameMs;
        std::vector<float> frames;
        const std::vector<DrawCall> calls = Recorded([&] {
            RunMenuFade(c.from, c.to, 4.0f, c.when, [&](float fade) {
                frames.push_back(fade);
                DrawVeil(fade);
            });
        });
        // Exact comparison works here, because multiples of an eighth have no rounding error in a
        // float and the 0.9 is passed on unchanged.
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(Calls(calls, DrawKind::Flip).size(), c.frames.size());
        EXPECT_FLOAT_EQ(g_gameSpeedFactor, 0.5f) << "every frame refreshed the timing";
    }
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
