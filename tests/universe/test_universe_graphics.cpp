// The screen: which listed mode is chosen, what the player's settings make of it, the screen
// factors and progress notes, the in-game buttons' layout, and the ways back when the display
// refuses a mode.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "media/menubutton.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "support/support.h"
#include "universe/game.h"
#include "universe/universe.h"

// Found by argument lookup, so failures print the modes.
static std::ostream& operator<<(std::ostream& out, const GraphicsMode& m) {
    // A window has depth 0, so a failure prints it as 1024x768x0@60, while a full-screen mode
    // shows its real depth.
    return out << m.width << "x" << m.height << "x" << m.depth << "@" << m.hertz;
}

namespace {

// The layout tests derive the button rows from this height: 30 * 0.95 = 28.5 is one row at scale
// 1, and 28.5 + 4 = 32.5 is the step from row to row.
constexpr int kMenuFontHeight = 30;

// Giving all glyphs the same advance makes the width of a text depend on its number of characters
// alone, so the layout can be checked without loading a font file.
TImageFontPtr MakeFont(int lineHeight, int advance) {
    auto font = std::make_shared<TImageFont>();
    font->lineHeight = lineHeight;
    for (TGlyph& glyph : font->glyphs) glyph.advance = advance;
    return font;
}

// The names read width, depth, rate; the height is left out because each width here goes with a
// single height.
const GraphicsMode k1024x32x60 = {1024, 768, 32, 60};
const GraphicsMode k1024x32x75 = {1024, 768, 32, 75};
const GraphicsMode k1024x16x85 = {1024, 768, 16, 85};
const GraphicsMode k1024x32x85 = {1024, 768, 32, 85};
const GraphicsMode k800x32x60 = {800, 600, 32, 60};
const GraphicsMode k640x32x60 = {640, 480, 32, 60};
const GraphicsMode k1280x32x60 = {1280, 1024, 32, 60};
const GraphicsMode k1280x16x60 = {1280, 1024, 16, 60};

// Screen settings, fonts, error tables and the debug log are globals, so SetUp brings them to a
// known state and TearDown puts back or clears what the tests changed. A new global that a test
// touches needs a line in both. The headless backend records each attempt to open a screen, which
// is what most tests compare.
class GraphicsModeTest : public ::testing::Test {
protected:
    Universe u;
    // The fonts found at SetUp, handed back in TearDown so that the small fonts made here do not
    // reach tests of other fixtures.
    TImageFontPtr savedLarge, savedMenu, savedMid;

    void SetUp() override {
        SetBackend(Backend::Headless);
        ResetHeadlessGraphics();
        StopRecording();
        // Each open flips a frame; a test clock keeps Flip from waiting for the refresh.
        UseTestClock(1000);
        g_debugLogQuiet = 1;
        ClearDebugLog();
        // Each row is code, severity and text. Severity 0 makes a report a note that leaves
        // g_DebugLog empty. The order of the rows matters: a later test replaces the severities by
        // position, with -15 second.
        SetErrorTable({{1, 0, "Progress note"}, {-15, 0, "No usable screen mode."}});
        savedLarge = g_LargeFont;
        savedMenu = g_MenuFont;
        savedMid = g_MidFont;
        g_LargeFont = MakeFont(36, 12);
        g_MenuFont = MakeFont(kMenuFontHeight, 10);
        g_MidFont = MakeFont(24, 7);
        // The logical size that the factors are measured against: a screen 800 wide gives 800 /
        // 1024 = 0.78125.
        g_virtualWidth = 1024;
        g_virtualHeight = 768;
        g_widthFactor = g_heightFactor = 1.0f;
        g_language = "en";
        SetDesktop(k1024x32x60);
        // Opening a screen writes label, position and size into these four buttons, so they must
        // exist first. With one of them null the layout breaks off with a logged error, as the
        // last test shows.
        u.buttonNewFromThisLevel = std::make_shared<MenuButton>();
        u.buttonNewGame = std::make_shared<MenuButton>();
        u.buttonQuitToMain = std::make_shared<MenuButton>();
        u.buttonQuitCompletely = std::make_shared<MenuButton>();
    }
    void TearDown() override {
        u.Unlink();
        StopRecording();
        EndGraphics();
        ResetHeadlessGraphics();
        UseRealClock();
        g_LargeFont = savedLarge;
        g_MenuFont = savedMenu;
        g_MidFont = savedMid;
        g_virtualWidth = 1024;
        g_virtualHeight = 768;
        g_widthFactor = g_heightFactor = 1.0f;
        // -1 stands for a desktop that is not known, the same value one of the settings cases uses
        // on purpose.
        g_desktopWidth = g_desktopHeight = g_desktopDepth = g_desktopHertz = -1;
        g_language.clear();
        // The three error tables are parallel, entry by entry, so they are emptied together.
        g_errorcode.clear();
        g_errorseverity.clear();
        g_errormessage.clear();
        // Font and scale are drawing state that outlives a test, so they go back to no font and 1
        // : 1.
        SetImageFont(nullptr);
        SetScale(1, 1);
        ClearDebugLog();
        g_debugLogQuiet = 0;
    }

    // The desktop as the main program stores it at start-up, and as the display reports it.
    static void SetDesktop(const GraphicsMode& m) {
        // Two places hold the desktop: the globals that the game keeps and the mode that the
        // headless display reports. Setting both keeps them in agreement; a test that wants them
        // to differ calls SetHeadlessDesktopMode afterwards.
        g_desktopWidth = m.width, g_desktopHeight = m.height, g_desktopDepth = m.depth, g_desktopHertz = m.hertz;
        SetHeadlessDesktopMode(m);
    }
    // Gathers the four fields into one mode so that a single comparison covers them all and a
    // failure prints the whole mode.
    GraphicsMode Screen() const { return {u.screenWidth, u.screenHeight, u.screenDepth, u.screenHertz}; }
};

// ---------------------------------------------------------------------------
// The choice.

TEST_F(GraphicsModeTest, PickTakesTheFirstSizeWithAModeWithinTheDesktopsDepthAndRate) {
    struct Case {
        const char* name;
        std::vector<GraphicsMode> modes;
        GraphicsMode desktop;
        // An index into modes, so a case that lists the same mode twice can tell which listing was
        // taken.
        int want;
        bool reported;  // -15
    };
    // Within a size, a later mode replaces the one held only if neither its depth nor its rate is
    // lower, which is why equal modes give the later index. Sizes are tried as 1024, 800, 640:
    // with a 60 Hz desktop, 1024x768 at 85 is out, and 800x600 at index 2 then beats 640x480 at
    // index 1. The desktop's own mode comes after these three sizes, and index 0 with a report is
    // the last resort.
    const Case cases[] = {
        {"the higher rate the desktop allows", {k1024x32x60, k1024x32x75}, k1024x32x75, 1, false},
        {"a desktop at 60 Hz keeps 60", {k1024x32x60, k1024x32x75}, k1024x32x60, 0, false},
        {"a later mode of lower rate loses", {k1024x16x85, k1024x32x60}, k1024x32x85, 0, false},
        {"a later mode of lower depth loses", {k1024x32x60, k1024x16x85}, k1024x32x85, 0, false},
        {"of two equal modes the later", {k1024x32x60, k800x32x60, k1024x32x60}, k1024x32x60, 2, false},
        {"above the desktop never qualifies", {k1024x32x85, k640x32x60, k800x32x60}, k1280x32x60, 2, false},
        {"800 x 600 decides before 640 x 480", {k640x32x60, k800x32x60, k1024x32x85}, k1024x32x60, 1, false},
        {"640 x 480 last", {k1280x32x60, k640x32x60}, k1280x32x60, 1, false},
        {"the desktop's own mode, the last listing of it",
         {k1024x32x60, k1280x16x60, k800x32x60, k1280x16x60},
         k1280x16x60,
         3,
         false},
        {"nothing fits and no desktop mode", {k1024x32x60, k800x32x60, k1280x32x60}, k1280x16x60, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that a report found below can only come from this case's call.
        ClearDebugLog();
        SetHeadlessGraphicsModes(c.modes);
        SetDesktop(c.desktop);
        EXPECT_EQ(u.PickOptimalGraphicsMode(), c.want);
        // Comparing the position with 0 asks for a report that starts with this text, not one that
        // merely contains it.
        const bool reported = g_DebugStrings[0].find(
                                  "No usable screen mode. (Could not set screen to an appropriate "
                                  "graphics mode (1024x768, 800x600, and 640x480 all failed.)\n\n") == 0;
        EXPECT_EQ(reported, c.reported) << g_DebugStrings[0];
        // Even the case that reports leaves the log empty, because -15 has severity 0 in the
        // fixture's table.
        EXPECT_TRUE(g_DebugLog.empty());
    }
}

TEST_F(GraphicsModeTest, ANoModeReportThatRaisesIsLoggedAndGivesIndexZero) {
    // Replaces the severities by position: code 1 stays at 0, and -15 rises to 3, which turns its
    // report from a note into a raised error.
    g_errorseverity = {0, 3};
    SetHeadlessGraphicsModes({k1024x32x60});
    // The only listed mode has 32-bit color and the desktop 16, so no size qualifies, and
    // 1280x1024 is not listed either. That leads to the report.
    SetDesktop(k1280x16x60);
    // The raised error must not escape to the caller: the method still returns an index that can
    // be used.
    EXPECT_EQ(u.PickOptimalGraphicsMode(), 0);
    // The message runs over several lines: its detail has a blank line in it.
    EXPECT_EQ(g_DebugLog.rfind(" ERR: No usable screen mode. (Could not set screen", 0), 0u) << g_DebugLog;
    // After the error text itself, the log names the method that caught it, on a line of its own.
    EXPECT_NE(g_DebugLog.find("\nuniverse:Universe.PickOptimalGraphicsMode() No usable screen mode. (Could not"),
              std::string::npos)
        << g_DebugLog;
}

// ---------------------------------------------------------------------------
// What the settings make of the chosen mode.

TEST_F(GraphicsModeTest, TheSettingsOverrideTheModeAndOnlyListedFullScreenModesOpen) {
    struct Case {
        const char* name;
        std::vector<GraphicsMode> modes;
        GraphicsMode desktop;
        // The order is that of the arguments of UseGraphicsMode, with the rate before the depth.
        // In the first four and the depth's neighbour hertz, -1 and 0 are easily mixed up: 0 keeps
        // the listed size, rate or depth, but for fullscreen it asks for a window.
        int index, width, height, fullscreen, hertz, depth, desktopFlag;
        GraphicsMode want;  // depth 0: a window
    };
    const GraphicsMode d1280 = k1280x32x60;
    const GraphicsMode d960 = {1280, 960, 32, 60}, d1366 = {1366, 768, 32, 60}, d854 = {854, 480, 32, 60};
    // Full screen shows the picture scaled onto the desktop: a mode of other proportions than the
    // game's (the 5:4 1280 x 1024 here) lays out in the largest of the game's sizes it holds.
    const std::vector<GraphicsMode> withDesktop = {k800x32x60, k1024x32x60, k1024x32x75, d1280};
    const std::vector<GraphicsMode> withoutDesktop = {k800x32x60, k1024x32x60, k1024x32x75};
    // Overrides are applied to the listed mode first, and the result is then looked up in the
    // list. Index 0 is 800x600 at 60, but with 1024, 768, 75 and 32 laid over it the result is
    // entry 2, so it opens. A size of 1152x864 matches no entry, so the 1280x1024 desktop is used,
    // laid out as 1024x768. A window skips the lookup, so 700x500 is accepted as it is.
    const Case cases[] = {
        {"the mode as listed", withDesktop, d1280, 1, -1, -1, 1, -1, -1, 0, k1024x32x60},
        {"full screen left unset", withDesktop, d1280, 1, -1, -1, -1, -1, -1, 0, k1024x32x60},
        {"a window of the mode's size", withDesktop, d1280, 1, -1, -1, 0, -1, -1, 0, {1024, 768, 0, 60}},
        {"a window of any size", withDesktop, d1280, 1, 700, 500, 0, -1, -1, 0, {700, 500, 0, 60}},
        {"0 keeps a value", withDesktop, d1280, 2, 0, 0, 1, 0, 0, 0, k1024x32x75},
        {"the overrides together", withDesktop, d1280, 0, 1024, 768, 1, 75, 32, 0, k1024x32x75},
        {"the desktop flag", withDesktop, d1280, 1, -1, -1, 1, -1, -1, 1, k1024x32x60},
        {"the desktop flag over a window", withDesktop, d1280, 1, 800, 600, 0, -1, -1, 1, k1024x32x60},
        {"the desktop flag with the desktop unknown",
         withDesktop,
         {-1, -1, -1, -1},
         1,
         -1,
         -1,
         1,
         -1,
         -1,
         1,
         k1024x32x60},
        {"an unlisted size gives the desktop", withDesktop, d1280, 1, 1152, 864, 1, -1, -1, 0, k1024x32x60},
        {"an unlisted rate gives the desktop", withDesktop, d1280, 1, -1, -1, 1, 85, -1, 0, k1024x32x60},
        // The desktop's own mode in the game's proportions is laid out at its size.
        {"the desktop flag on a 4:3 desktop", {k1024x32x60, d960}, d960, 0, -1, -1, 1, -1, -1, 1, d960},
        // A wide screen that lists none of the game's sizes: the largest of them it holds.
        {"a wide desktop alone", {d1366}, d1366, 0, -1, -1, 1, -1, -1, 0, {1024, 768, 32, 60}},
        {"a small wide desktop alone", {d854}, d854, 0, -1, -1, 1, -1, -1, 0, {640, 480, 32, 60}},
        // The best mode within the 60 Hz desktop is the 1024 x 768 one at 60.
        {"an unlisted size without the desktop", withoutDesktop, d1280, 0, 1152, 864, 1, -1, -1, 0, k1024x32x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also empties the recorded calls, on which the count of exactly one below depends.
        ResetHeadlessGraphics();
        SetHeadlessGraphicsModes(c.modes);
        SetDesktop(c.desktop);
        // Only the game's stored globals stay at -1 here; the display itself still has a real mode
        // to report.
        if (c.desktop.width < 0) SetHeadlessDesktopMode(d1280);
        EXPECT_EQ(u.UseGraphicsMode(c.index, c.width, c.height, c.fullscreen, c.hertz, c.depth, c.desktopFlag), 1);
        EXPECT_EQ(Screen(), c.want);
        // One call means the choice was settled before the display was asked, not by trying modes
        // in turn. It is an ASSERT because the lines below index into the list.
        ASSERT_EQ(RecordedGraphicsCalls().size(), 1u);
        EXPECT_EQ(RecordedGraphicsCalls()[0].mode, c.want);
        EXPECT_EQ(RecordedGraphicsCalls()[0].flags, 0);
        // The drawing size is that of the layout, not of the desktop: 1024 on the 1366 wide
        // screen.
        EXPECT_EQ(GraphicsWidth(), c.want.width);
        EXPECT_EQ(GraphicsHeight(), c.want.height);
    }
    EXPECT_TRUE(g_DebugLog.empty());
}

// ---------------------------------------------------------------------------
// Factors, notes and the in-game buttons.

TEST_F(GraphicsModeTest, EachOpenSetsTheFactorsNotesTheModeAndLaysOutTheButtons) {
    // One factor serves both axes, since all three modes are 4:3 like the logical 1024x768.
    struct Case {
        GraphicsMode mode;
        float factor;
        const char* modeNote;
        const char* scaleNote;
        float height, width, x;
        // Row 2 stays empty, which leaves a gap between the two new-game buttons and the two quit
        // buttons.
        float rows[4];  // y of rows 0, 1, 3 and 4
    };
    // The font height scales but the gap of 4 pixels does not. At 800x600 a row is 28.5 * 0.78125
    // = 22.265625 high and the step is 26.265625. The first row lies at 300 - 2.5 * 26.265625 + 3
    // * 0.78125 = 236.6796875. The column is 400 * 0.78125 = 312.5 wide and centred: (800 - 312.5)
    // / 2 = 243.75.
    const Case cases[] = {
        {{1024, 768, 32, 60},
         1.0f,
         "Progress note (Graphics mode: 1024x768, 32-bit color @60Hz)",
         "Progress note (Scale ratio: 1.00000000 : 1.00000000)",
         28.5f,
         400.0f,
         312.0f,
         {305.75f, 338.25f, 403.25f, 435.75f}},
        {{800, 600, 16, 75},
         0.78125f,
         "Progress note (Graphics mode: 800x600, 16-bit color @75Hz)",
         "Progress note (Scale ratio: 0.781250000 : 0.781250000)",
         22.265625f,
         312.5f,
         243.75f,
         {236.6796875f, 262.9453125f, 315.4765625f, 341.7421875f}},
        {{640, 480, 32, 85},
         0.625f,
         "Progress note (Graphics mode: 640x480, 32-bit color @85Hz)",
         "Progress note (Scale ratio: 0.625000000 : 0.625000000)",
         17.8125f,
         250.0f,
         195.0f,
         {187.34375f, 209.15625f, 252.78125f, 274.59375f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeNote);
        ClearDebugLog();
        // With one listed mode that equals the desktop, the pick can only be index 0, and the open
        // uses the mode unchanged.
        SetHeadlessGraphicsModes({c.mode});
        SetDesktop(c.mode);
        StartRecording();
        ASSERT_EQ(u.UseGraphicsMode(u.PickOptimalGraphicsMode(), -1, -1, 1, -1, -1, 0), 1);
        const std::vector<DrawCall> calls = StopRecording();
        // Opening must draw exactly a clear and a flip, so the new screen starts empty and no menu
        // is drawn by the open itself.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, DrawKind::Cls);
        EXPECT_EQ(calls[1].kind, DrawKind::Flip);

        // Exact comparison is sound for these factors: 1, 25/32 and 5/8 have exact binary values.
        EXPECT_EQ(g_widthFactor, c.factor);
        EXPECT_EQ(g_heightFactor, c.factor);
        // The mode note is found at index 1 and the scale note at index 0, so one open leaves both
        // to be read.
        EXPECT_EQ(g_DebugStrings[1], c.modeNote);
        EXPECT_EQ(g_DebugStrings[0], c.scaleNote);
        EXPECT_TRUE(g_DebugLog.empty());

        // Ordered from top to bottom to match the labels and the four values in rows.
        const MenuButtonPtr buttons[] = {u.buttonNewFromThisLevel, u.buttonNewGame, u.buttonQuitToMain,
                                         u.buttonQuitCompletely};
        const char* labels[] = {"New Game From This Level", "New Game From Beginning", "Quit To Menu",
                                "Quit Brondelvix 2"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(labels[i]);
            EXPECT_EQ(buttons[i]->text, labels[i]);
            EXPECT_NEAR(buttons[i]->x, c.x, 1e-3);
            EXPECT_NEAR(buttons[i]->y, c.rows[i], 1e-3);
            EXPECT_NEAR(buttons[i]->width, c.width, 1e-3);
            EXPECT_NEAR(buttons[i]->height, c.height, 1e-3);
        }
    }
}

TEST_F(GraphicsModeTest, TheButtonsTakeTheLocalisedLabelsAndEachFactorItsOwnAxis) {
    g_language = "fr";
    // The two labels without an entry here keep their English text, which the checks below cover
    // along with the translated ones.
    u.languageStringsArray = {
        "<string><name>Quit To Menu</name><en>Quit To Menu</en><fr>Retour au menu</fr></string>",
        "<string><name>New Game From Beginning</name><fr>Une nouvelle partie depuis le debut</fr></string>",
    };
    // A window of 800x768 has other proportions than the logical size, so the factors differ: 800
    // / 1024 = 0.78125 across and 768 / 768 = 1 down. Swapped axes would show here, where a 4:3
    // mode would hide them.
    ASSERT_EQ(u.UseGraphicsMode(0, 800, 768, 0, -1, -1, 0), 1);
    EXPECT_EQ(g_widthFactor, 0.78125f);
    EXPECT_EQ(g_heightFactor, 1.0f);
    EXPECT_EQ(u.buttonQuitToMain->text, "Retour au menu");
    EXPECT_EQ(u.buttonNewGame->text, "Une nouvelle partie depuis le debut");
    EXPECT_EQ(u.buttonNewFromThisLevel->text, "New Game From This Level");
    EXPECT_EQ(u.buttonQuitCompletely->text, "Quit Brondelvix 2");
    // A label past 25 characters changes neither the column's width nor the row height.
    for (const MenuButtonPtr& b : {u.buttonNewGame, u.buttonQuitToMain}) {
        EXPECT_EQ(b->width, 312.5f);
        EXPECT_EQ(b->x, 243.75f);
        EXPECT_FLOAT_EQ(b->height, kMenuFontHeight * 0.95f);
    }
    // These buttons are in rows 1 and 3, so two steps lie between them: 2 * 32.5 = 65.
    EXPECT_FLOAT_EQ(u.buttonQuitToMain->y - u.buttonNewGame->y, 2 * (kMenuFontHeight * 0.95f + 4));
    EXPECT_TRUE(g_DebugLog.empty());
}

// The in-game screen ends each frame clipped to the screen of that moment; a larger screen opened
// afterwards (a window chosen in the options after a game) must show its menus whole.
TEST_F(GraphicsModeTest, ANewScreenLeavesNoClipOfTheOldOneBehind) {
    // One window is larger than the old 640x480 clip and one is the same size, so the clip must go
    // even when it would happen to fit.
    const GraphicsMode windows[] = {{1024, 768, 0, 60}, {640, 480, 0, 60}};
    ASSERT_EQ(u.UseGraphicsMode(0, 640, 480, 0, -1, -1, 0), 1);
    DrawFrozenSidePanel(nullptr);
    int x, y, w, h;
    GetViewport(x, y, w, h);
    // Makes sure a clip really is in force; without it the checks below would prove nothing.
    ASSERT_EQ(w, 640) << "the in-game screen's last clip";

    for (const GraphicsMode& next : windows) {
        SCOPED_TRACE(testing::Message() << next.width << "x" << next.height);
        // Set again for each window, since the open in the pass before has already removed the
        // clip.
        SetViewport(0, 0, 640, 480);
        StartRecording();
        ASSERT_EQ(u.UseGraphicsMode(0, next.width, next.height, 0, -1, -1, 0), 1);
        // Drawn after the open so that the last recorded call carries the clip that a menu would
        // be drawn with.
        DrawRect(0, 0, 1024, 768);
        const std::vector<DrawCall> calls = StopRecording();
        GetViewport(x, y, w, h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, 0) << "0 x 0 is the whole screen";
        EXPECT_EQ(h, 0);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().state.viewportW, 0);
        EXPECT_EQ(calls.back().state.viewportH, 0);
    }
    EXPECT_TRUE(g_DebugLog.empty());
}

TEST_F(GraphicsModeTest, ALogicalSizeOfZeroOrLessCountsAs1024x768) {
    struct Case {
        int virtualWidth, virtualHeight;
        float widthFactor, heightFactor;
    };
    // Each axis is judged by itself: with 1024 and -1 only the height is replaced, by 768. A
    // positive size is kept, so 800x600 on an 800x600 window gives factors of 1.
    const Case cases[] = {
        {0, 768, 0.78125f, 0.78125f},
        {-5, 0, 0.78125f, 0.78125f},
        {1024, -1, 0.78125f, 0.78125f},
        {800, 600, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.virtualWidth << " x " << c.virtualHeight);
        g_virtualWidth = c.virtualWidth;
        g_virtualHeight = c.virtualHeight;
        ASSERT_EQ(u.UseGraphicsMode(0, 800, 600, 0, -1, -1, 0), 1);
        EXPECT_EQ(g_widthFactor, c.widthFactor);
        EXPECT_EQ(g_heightFactor, c.heightFactor);
        // Every screen centres on the logical size: it must be the one the factors came from.
        EXPECT_EQ(g_virtualWidth, c.virtualWidth > 0 ? c.virtualWidth : 1024);
        EXPECT_EQ(g_virtualHeight, c.virtualHeight > 0 ? c.virtualHeight : 768);
        EXPECT_FLOAT_EQ(u.buttonNewGame->x + u.buttonNewGame->width / 2, 400.0f) << "centred on the 800 pixels";
        // The factor divides by the logical size, so a height of 0 used as it stands would push
        // the positions to infinity.
        EXPECT_TRUE(std::isfinite(u.buttonNewGame->y));
    }
    EXPECT_TRUE(g_DebugLog.empty());
}

// ---------------------------------------------------------------------------
// When the display refuses.

TEST_F(GraphicsModeTest, ARefusedModeIsSaidOnStandardErrorAndLeavesTheLastLayout) {
    SetHeadlessGraphicsModes({k1024x32x60, k800x32x60});
    ASSERT_EQ(u.UseGraphicsMode(0, -1, -1, 0, -1, -1, 0), 1);
    // Kept from the successful open, to show later that the refused one did not lay out the
    // buttons or add notes.
    const float y = u.buttonNewGame->y;
    const std::string notes = g_DebugStrings[0];

    // Refuses each full-screen mode and lets windows through, since a window is the one with depth
    // 0.
    SetHeadlessGraphicsRefusal([](const GraphicsMode& m) { return m.depth != 0; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(u.UseGraphicsMode(1, -1, -1, 1, -1, -1, 0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("800x600, 32-bit color @60Hz"), std::string::npos) << said;
    EXPECT_TRUE(g_DebugLog.empty());
    // The earlier window is gone as well: a refused open leaves no screen, so the caller has to
    // open another before drawing.
    EXPECT_FALSE(GraphicsOpen());
    // The fields say what was tried; the factors, notes and buttons are the last open's.
    EXPECT_EQ(Screen(), k800x32x60);
    // A layout for the refused mode would have given 800 / 1024 = 0.78125.
    EXPECT_EQ(g_widthFactor, 1.0f);
    EXPECT_EQ(u.buttonNewGame->y, y);
    EXPECT_EQ(g_DebugStrings[0], notes);
}

TEST_F(GraphicsModeTest, OpenGraphicsWithFallbackTriesThePreviousModeThenA1024x768Window) {
    using Refusal = bool (*)(const GraphicsMode&);
    struct Case {
        const char* name;
        // A plain function pointer, so nullptr can stand for a display that refuses nothing; the
        // lambdas below capture nothing and convert to it.
        Refusal refuse;
        std::optional<GraphicsMode> previous;
        int result;
        // The attempts in order, refused ones included. When the call succeeds, the last entry is
        // the screen that is open.
        std::vector<GraphicsMode> tried;
    };
    const GraphicsMode window = {1024, 768, 0, 60};
    const GraphicsMode previousWindow = {640, 480, 0, 60};
    const Case cases[] = {
        {"the asked mode opens", nullptr, k1024x32x60, 1, {k800x32x60}},
        {"back to the previous mode",
         [](const GraphicsMode& m) { return m.width == 800; },
         k1024x32x60,
         1,
         {k800x32x60, k1024x32x60}},
        {"back to a previous window",
         [](const GraphicsMode& m) { return m.depth != 0; },
         previousWindow,
         1,
         {k800x32x60, previousWindow}},
        {"the previous mode refused too",
         [](const GraphicsMode& m) { return m.depth != 0; },
         k1024x32x60,
         1,
         {k800x32x60, k1024x32x60, window}},
        {"no previous mode", [](const GraphicsMode& m) { return m.depth != 0; }, std::nullopt, 1, {k800x32x60, window}},
        {"nothing opens", [](const GraphicsMode&) { return true; }, k1024x32x60, 0, {k800x32x60, k1024x32x60, window}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHeadlessGraphics();
        // A desktop that every window here fits.
        SetDesktop(k1280x32x60);
        SetHeadlessGraphicsModes({k1024x32x60, k800x32x60});
        SetHeadlessGraphicsRefusal(c.refuse);
        // The settings that asked for the mode.
        g_isFullscreen = 1, g_ScreenWidth = 800, g_ScreenHeight = 600;
        testing::internal::CaptureStderr();
        // Index 0 is the 1024x768 mode, but the size arguments turn it into 800x600, which is the
        // first attempt in each case.
        EXPECT_EQ(u.OpenGraphicsWithFallback(0, 800, 600, 1, -1, -1, 0, c.previous), c.result);
        const std::string said = testing::internal::GetCapturedStderr();

        std::vector<GraphicsMode> tried;
        for (const GraphicsCall& call : RecordedGraphicsCalls()) tried.push_back(call.mode);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(GraphicsOpen(), c.result == 1);
        if (c.result == 1) {
            // The fields must describe the screen that opened, not the one asked for first, or the
            // layout and the preferences would follow a mode that was refused.
            EXPECT_EQ(Screen(), tried.back());
            EXPECT_EQ(GraphicsWidth(), u.screenWidth);
            EXPECT_FLOAT_EQ(g_widthFactor, u.screenWidth / 1024.0f);
            // After a way back the settings name the screen open, for the preferences to keep.
            EXPECT_EQ(g_isFullscreen, tried.back().depth == 0 ? 0 : 1);
            EXPECT_EQ(g_ScreenWidth, tried.back().width);
            EXPECT_EQ(g_ScreenHeight, tried.back().height);
        } else {
            // With no screen open there is nothing for the settings to name, so the size asked for
            // stays.
            EXPECT_EQ(g_ScreenWidth, 800);
        }
        // Each refusal is said; none reaches the debug log.
        EXPECT_EQ(said.empty(), c.tried.size() == 1) << said;
        EXPECT_TRUE(g_DebugLog.empty());
    }
}

// The preferences' window, the way back to the previous screen and the 1024x768 window alike:
// a window not smaller than the desktop gives way, and the settings keep what was asked for.
TEST_F(GraphicsModeTest, EveryScreenTheFallbacksTryFitsTheDesktop) {
    struct Setting {
        int fullscreen, width, height;
    };
    struct Case {
        const char* name;
        GraphicsMode desktop;
        Setting asked;
        std::optional<GraphicsMode> previous;
        // When true, the display accepts windows only, which forces the way back.
        bool refuseFullScreen;
        std::vector<GraphicsMode> tried;
        Setting after;
    };
    const GraphicsMode small = {640, 480, 0, 60}, medium = {800, 600, 0, 60};
    const Setting shipped = {0, 1024, 768};
    // A window must be smaller than the desktop on both axes. On 800x600 the 1024x768 window
    // therefore becomes 640x480, as 800x600 would only equal the desktop; a 1024x600 window fails
    // on a 1024 wide desktop by its width alone. On 640x480 none of the game's sizes is smaller,
    // so the desktop's full-screen mode opens instead.
    const Case cases[] = {
        {"the shipped window on an 800x600 desktop", k800x32x60, shipped, std::nullopt, false, {small}, shipped},
        {"the shipped window on a 1024x768 desktop", k1024x32x60, shipped, std::nullopt, false, {medium}, shipped},
        {"a window as wide as the desktop", k1024x32x60, {0, 1024, 600}, std::nullopt, false, {medium}, {0, 1024, 600}},
        {"the shipped window on a 640x480 desktop", k640x32x60, shipped, std::nullopt, false, {k640x32x60}, shipped},
        {"then the 1024x768 window", k800x32x60, {1, -1, -1}, std::nullopt, true, {k800x32x60, small}, shipped},
        // A previous window that the desktop would not hold gives way as well.
        {"back to a previous window", k800x32x60, {1, -1, -1}, medium, true, {k800x32x60, small}, {0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHeadlessGraphics();
        SetDesktop(c.desktop);
        // The desktop's mode is the only one listed, so a full-screen attempt can only be that
        // one.
        SetHeadlessGraphicsModes({c.desktop});
        if (c.refuseFullScreen) SetHeadlessGraphicsRefusal([](const GraphicsMode& m) { return m.depth != 0; });
        g_isFullscreen = c.asked.fullscreen, g_ScreenWidth = c.asked.width, g_ScreenHeight = c.asked.height;
        testing::internal::CaptureStderr();
        const int opened = u.OpenGraphicsWithFallback(u.PickOptimalGraphicsMode(), c.asked.width, c.asked.height,
                                                      c.asked.fullscreen, -1, -1, 0, c.previous);
        testing::internal::GetCapturedStderr();
        std::vector<GraphicsMode> tried;
        for (const GraphicsCall& call : RecordedGraphicsCalls()) tried.push_back(call.mode);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(Screen(), c.tried.back());
        // The settings hold the size wanted, not the reduced one: on the 800x600 desktop a 640x480
        // window is open while the settings say 1024x768. A larger desktop can then give the full
        // size again.
        EXPECT_EQ(g_isFullscreen, c.after.fullscreen);
        EXPECT_EQ(g_ScreenWidth, c.after.width);
        EXPECT_EQ(g_ScreenHeight, c.after.height);
    }
    EXPECT_TRUE(g_DebugLog.empty());
}

TEST_F(GraphicsModeTest, AnOpenScreenIsReportedEvenWhenTheButtonsAreMissing) {
    // The layout comes after the open, so a null button breaks it only once the screen is already
    // there.
    u.buttonNewGame = nullptr;
    // The result tells whether a screen opened, not whether the layout finished; 0 here would send
    // OpenGraphicsWithFallback on to other modes although this one works.
    EXPECT_EQ(u.UseGraphicsMode(0, -1, -1, 0, -1, -1, 0), 1);
    EXPECT_TRUE(GraphicsOpen());
    // Comparing the whole list also shows that the failure is logged once and nothing else is.
    EXPECT_EQ(DebugLogLines(),
              std::vector<std::string>{std::string("universe:Universe.UseGraphicsMode() ") + kNullAccessMessage});
}

}  // namespace
