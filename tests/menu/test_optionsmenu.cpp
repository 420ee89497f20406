// The options screen under a scripted player: its column and the order of a frame, what each
// chooser opens on and what its answer (Cancel's included) leaves in the settings, the screen
// mode list by desktop with its reopen and the ways back when a mode will not open, the language
// walk over rings that close and rings that do not, a chooser that fails, and the preferences
// written on Go Back.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/globals.h"
#include "core/numbertext.h"
#include "menu/optionsmenu.h"
#include "screens_support.h"

namespace {

using namespace menu_test;

// Plays scripted keys into DrawOptionsMenu and checks the frames drawn, the global settings, the
// graphics opens recorded and the preferences file. RunChoice turns a hot key and the chooser's
// keys into steps, Run plays them, and the frames come back as strings of texts parted by bars,
// which EntriesShown and FramesAfterChooser take apart. Settings are globals that outlast a single
// run, so a table test sets the ones it depends on before each row. Tests of screen modes must
// call UseDesktop before OpenScreen, because the mode is picked from the display described there.
const std::string kUp(1, '\x92');    // the chooser's button to the previous entry
const std::string kDown(1, '\x91');  // and to the next

// A frame of the chooser: its two arrow buttons.
bool IsChooser(const std::vector<DrawCall>& calls) { return Drew(calls, kUp) && Drew(calls, kDown); }

// The entries the chooser showed, in order, each as long as it stayed: the label button is the
// last text of a chooser frame.
std::vector<std::string> EntriesShown(const std::vector<std::string>& frames) {
    // Reduces a run's frames to the labels a player would see in turn. A frame is a string such as
    // "|up|down|English|", where up and down are the two arrow characters. Repeats are joined only
    // when adjacent, so a walk that comes back round lists its first entry twice, while a second
    // chooser opening on the label the first one closed with would add nothing.
    std::vector<std::string> shown;
    for (const std::string& frame : frames) {
        if (frame.find(kUp + "|" + kDown + "|") == std::string::npos) continue;
        // Drops the closing bar, so that the last bar left is the one before the label. The frame
        // cannot be empty here, as the search above has just found the arrows in it.
        const std::string texts = frame.substr(0, frame.size() - 1);
        const std::string label = texts.substr(texts.rfind('|') + 1);
        if (shown.empty() || shown.back() != label) shown.push_back(label);
    }
    return shown;
}

// The frames after the first chooser closed: the rest of the screen's frame that opened it,
// then the next pass's.
std::vector<std::string> FramesAfterChooser(const std::vector<std::string>& frames) {
    // Looks for the first step from a chooser frame to another kind. For screen, chooser, chooser,
    // screen, screen it returns the last two; if no chooser opened, or it was still open in the
    // last frame, it returns nothing, so callers check the size before indexing.
    bool inChooser = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool chooser = frames[i].find(kUp + "|" + kDown + "|") != std::string::npos;
        if (inChooser && !chooser) return {frames.begin() + static_cast<long>(i), frames.end()};
        inChooser = chooser;
    }
    return {};
}

// Width, height, colour depth and refresh rate. Windows are recorded with a depth of 0 in the
// tests below, so these 32-bit modes match a full-screen open and never a window of the same size.
constexpr GraphicsMode k1280 = {1280, 1024, 32, 60};
constexpr GraphicsMode k1024 = {1024, 768, 32, 60};
constexpr GraphicsMode k800 = {800, 600, 32, 60};
constexpr GraphicsMode k640 = {640, 480, 32, 60};

// Adds to the menu fixture the helpers that run the screen, describe a display and read the saved
// preferences. Pref reads the file anew on each call, so what it returns is what is on disk and
// not what the globals hold.
class OptionsMenuTest : public MenuTest {
protected:
    std::string PrefsPath() const { return userFolder + "data/prefs.xml"; }
    std::string Pref(const std::string& key) const { return GetDataFromXML(ReadText(PrefsPath()), key); }

    // The screen under the scripted player; the texts of every frame it and its choosers drew.
    std::vector<std::string> Run(std::vector<Script::Step> steps) {
        // The last step has to make the screen close, since DrawOptionsMenu returns only then. The
        // two checks differ: the empty string is the screen's ordinary answer, and Finished tells
        // whether it stayed open long enough to use up the steps.
        Script player(std::move(steps));
        EXPECT_EQ(DrawOptionsMenu(g_gameUniverse), "");
        EXPECT_TRUE(player.Finished()) << "the screen ended before the scripted player's last step";
        return player.Frames();
    }

    // One choice: its hot key, the keys given to the chooser one frame at a time, then Go Back.
    std::vector<std::string> RunChoice(int hotKey, const std::vector<int>& keys, const std::string& back = "Go Back") {
        // With 'G' and the keys Down and Enter this makes four steps: the hot key, the two keys on
        // chooser frames, and Escape on the screen itself. The last of the keys must close the
        // chooser, or the step waiting for Go Back would not be reached. A test in another
        // language passes that language's label as back.
        std::vector<Script::Step> steps = {{back.c_str(), PressKey(hotKey)}};
        for (int key : keys) steps.push_back({IsChooser, PressKey(key)});
        steps.push_back({Shows(back), PressKey(KEY_ESCAPE)});
        return Run(std::move(steps));
    }

    // A display of this desktop listing these modes, as start-up reads it.
    static void UseDesktop(const GraphicsMode& desktop, std::vector<GraphicsMode> modes) {
        // The display is described twice, to the headless graphics layer and in the globals the
        // game reads. Setting just one would let the offered entries and the opened mode follow
        // different desktops.
        SetHeadlessDesktopMode(desktop);
        SetHeadlessGraphicsModes(std::move(modes));
        g_desktopWidth = desktop.width;
        g_desktopHeight = desktop.height;
        g_desktopDepth = desktop.depth;
        g_desktopHertz = desktop.hertz;
    }

    // The screen as start-up opens it with these settings.
    void OpenScreen(int fullscreen, int width, int height) {
        // The globals are set to the same values that are passed on, so the settings and the open
        // screen agree when the options screen starts. A size of -1 by -1 means the size of the
        // picked mode, and stays -1 in the globals.
        g_isFullscreen = fullscreen, g_ScreenWidth = width, g_ScreenHeight = height;
        ASSERT_EQ(universe().OpenGraphicsWithFallback(universe().PickOptimalGraphicsMode(), width, height, fullscreen,
                                                      -1, -1, 0),
                  1);
    }

    // Gives an empty mode when nothing has been opened, as back() may not be called on an empty
    // vector. That mode equals none of those expected, so the comparison fails with a readable
    // message.
    static GraphicsMode LastOpened() {
        const std::vector<GraphicsCall>& calls = RecordedGraphicsCalls();
        return calls.empty() ? GraphicsMode{} : calls.back().mode;
    }

    // Strings made of entries "<name>key</name><code>text</code>...".
    void UseStrings(const std::vector<std::string>& entries) {
        // Replaces the whole string table, so a test that needs a label must supply its entry;
        // everything else falls back on the key itself, as "Go Back" does in the language tests.
        std::string text = "<strings>";
        for (const std::string& entry : entries) text += "<string>" + entry + "</string>";
        universe().languageStringsArray = ExtractListFromXML(text + "</strings>", "string");
    }
};

TEST_F(OptionsMenuTest, SixButtonsStandInTheColumnUnderTheBoxWithThePointerLastAndGoBackWritesThePreferences) {
    g_language = "";
    // Makes the file read-only before the screen has to write it. The result checked at the end is
    // 0644: the owner gains the right to write, while group and others keep the read right they
    // had.
    ASSERT_EQ(WriteWholeFile(PrefsPath(), ReadText(PrefsPath()), 0444), 1);
    MoveMouse(300, 200);
    std::vector<DrawCall> frame;
    const std::vector<std::string> frames = Run({{Keep(frame, Shows("Go Back")), PressKey(KEY_ESCAPE)}});

    const std::vector<ShownButton> buttons = ButtonsIn(frame);
    const std::vector<std::string> labels = {"Graphics Quality", "Effects", "Full Screen/Window", "Audio",
                                             "Choose Language",  "Go Back"};
    ASSERT_EQ(buttons.size(), labels.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].label, labels[i]);
        ExpectAt(buttons[i], ColumnPlace(400, static_cast<int>(i), 6));
    }
    // Cleared, the background and the box, no title but the empty one, the buttons, and the
    // pointer over everything, unscaled at the pointer.
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(frame.front().kind, DrawKind::Cls);
    EXPECT_EQ(frame.back().kind, DrawKind::Flip);
    // The last call is the flip, so the pointer is the one before it. Any image or text drawn
    // after the pointer would take this place and fail the checks.
    const DrawCall& pointer = frame[frame.size() - 2];
    EXPECT_EQ(pointer.kind, DrawKind::Image);
    EXPECT_EQ(pointer.image, universe().cursorImage);
    EXPECT_EQ(pointer.x, 300);
    EXPECT_EQ(pointer.y, 200);
    EXPECT_EQ(pointer.state.scaleX, 1.0f);
    // One text more than the labels, because the empty title is drawn as a text too, and first. It
    // is also why each frame's string begins with a bar.
    EXPECT_EQ(Calls(frame, DrawKind::Text).size(), labels.size() + 1);
    EXPECT_EQ(Calls(frame, DrawKind::Text).front()->text, "");
    // The frame of Go Back is drawn whole.
    EXPECT_EQ(
        frames.back(), "|" + [&] {
            std::string all;
            for (const std::string& label : labels) all += label + "|";
            return all;
        }());

    // An empty language opened as English, and is saved so; the read-only file is written, and its
    // owner's rights are the preferences' own again, what it gave others kept.
    EXPECT_EQ(g_language, "en");
    EXPECT_EQ(Pref("language"), "en");
    EXPECT_EQ(ModeOf(PrefsPath()), 0644);
    EXPECT_EQ(g_DebugLog, "");
}

// Checks the chooser's walk, the global and the saved value for each starting setting. The list
// has two entries, so Up and Down both lead to the other one.
TEST_F(OptionsMenuTest, GraphicsQualityOpensOnTheCurrentSettingAndStoresTheAnswerCancelsToo) {
    // Cancel normally returns the entry the chooser opened on: from 1, Down and Escape leave 1.
    // From 5, which matches no entry, there is nothing to return to and Escape takes the entry
    // then shown, so the same keys store 0.
    const struct Case {
        int before;
        std::vector<int> keys;
        std::vector<std::string> shown;
        int after;
    } cases[] = {
        {1, {KEY_ENTER}, {"Better Graphics"}, 1},
        {0, {KEY_ESCAPE}, {"Faster Graphics"}, 0},
        {1, {KEY_DOWN, KEY_ENTER}, {"Better Graphics", "Faster Graphics"}, 0},
        {0, {KEY_UP, KEY_ENTER}, {"Faster Graphics", "Better Graphics"}, 1},
        {1, {KEY_DOWN, KEY_ESCAPE}, {"Better Graphics", "Faster Graphics"}, 1},
        // A number from the preferences that no entry has becomes the entry shown.
        {5, {KEY_ESCAPE}, {"Better Graphics"}, 1},
        {5, {KEY_DOWN, KEY_ESCAPE}, {"Better Graphics", "Faster Graphics"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.keys.size() << " keys");
        g_isFastComputer = c.before;
        g_maxParticles = 512;
        EXPECT_EQ(EntriesShown(RunChoice('G', c.keys)), c.shown);
        EXPECT_EQ(g_isFastComputer, c.after);
        EXPECT_EQ(g_maxParticles, 512) << "the pool waits for the effects to be chosen again";
        EXPECT_EQ(Pref("isFastComputer"), IntToText(c.after));
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, EffectsOpenOnTheCurrentSettingAndSetThePoolAndTrailsCancelsToo) {
    const struct Case {
        const char* what;
        // The pool follows from the entry and the computer: 512 particles on a fast one, 256 on a
        // slow one, and 0 with no effects, which switches the trails off too. Even Cancel
        // recomputes it, so a pool of 300 becomes 512 or 256, and 512 on a slow computer becomes
        // 256.
        int particles, trails, fast;
        std::vector<int> keys;
        const char* opensOn;
        int particlesAfter, trailsAfter;
    } cases[] = {
        {"no pool shows no effects", 0, 1, 1, {KEY_ESCAPE}, "No Effects", 0, 0},
        {"no trails", 512, 0, 1, {KEY_ESCAPE}, "No Ball Trails", 512, 0},
        {"full on a fast computer", 256, 1, 1, {KEY_ENTER}, "Full Effects", 512, 1},
        {"full on a slow computer", 512, 1, 0, {KEY_ENTER}, "Full Effects", 256, 1},
        {"no trails keeps the fast pool", 512, 1, 1, {KEY_DOWN, KEY_ENTER}, "Full Effects", 512, 0},
        {"no trails on a slow computer", 512, 1, 0, {KEY_DOWN, KEY_ENTER}, "Full Effects", 256, 0},
        {"no effects, whatever the computer", 512, 1, 1, {KEY_UP, KEY_ENTER}, "Full Effects", 0, 0},
        {"Cancel after the quality went down", 512, 1, 0, {KEY_ESCAPE}, "Full Effects", 256, 1},
        {"Cancel over a pool from the preferences", 300, 1, 1, {KEY_ESCAPE}, "Full Effects", 512, 1},
        {"Cancel over a pool from the preferences, slow", 300, 1, 0, {KEY_ESCAPE}, "Full Effects", 256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_maxParticles = c.particles, g_useBallTrails = c.trails, g_isFastComputer = c.fast;
        const std::vector<std::string> shown = EntriesShown(RunChoice('E', c.keys));
        // Stops the test if no chooser frame was seen, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.opensOn);
        EXPECT_EQ(g_maxParticles, c.particlesAfter);
        EXPECT_EQ(g_useBallTrails, c.trailsAfter);
        // The effects are derived from the computer setting, and choosing them must not change it.
        EXPECT_EQ(g_isFastComputer, c.fast);
        EXPECT_EQ(Pref("maxParticles"), IntToText(c.particlesAfter));
        EXPECT_EQ(Pref("useBallTrails"), IntToText(c.trailsAfter));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// Each row opens a screen on a given desktop, walks the chooser and compares the entries, the
// settings, the reopened mode and the saved values. The entries follow one another as full screen,
// big, medium and small window, and wrap at both ends.
TEST_F(OptionsMenuTest, TheScreenModesOnOfferFollowTheDesktopAndTheScreenIsReopenedInTheModeChosen) {
    const GraphicsMode window1024 = {1024, 768, 0, 60};
    // A window is on offer only if it is smaller than the desktop both ways. On 1280x768 the
    // 1024x768 window is as tall as the desktop and drops out, leaving three entries; on 1024x600
    // the 800x600 window drops out as well, leaving two.
    const struct Case {
        const char* what;
        GraphicsMode desktop;
        // These also decide the entry the chooser opens on: full screen if the flag is set,
        // whatever the size, and otherwise the window judged by its width, so 800x480 opens on the
        // medium one.
        int fullscreen, width, height;  // the settings the screen opened with
        std::vector<int> keys;
        std::vector<std::string> shown;
        int fullscreenAfter, widthAfter, heightAfter;
        // The mode the graphics layer is asked for, which can differ from the settings: the big
        // window is stored as -1 by -1 but opened at 1024x768.
        GraphicsMode reopened;
    } cases[] = {
        {"a 1280x1024 desktop offers four; Cancel keeps the big window",
         k1280,
         0,
         1024,
         768,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESCAPE},
         {"Big Window", "Medium Window", "Small Window", "Full Screen", "Big Window"},
         0,
         1024,
         768,
         window1024},
        {"the big window is the picked mode's size",
         k1280,
         0,
         640,
         480,
         {KEY_UP, KEY_UP, KEY_ENTER},
         {"Small Window", "Medium Window", "Big Window"},
         0,
         -1,
         -1,
         window1024},
        {"the medium window",
         k1280,
         0,
         1024,
         768,
         {KEY_DOWN, KEY_ENTER},
         {"Big Window", "Medium Window"},
         0,
         800,
         600,
         {800, 600, 0, 60}},
        {"full screen", k1280, 0, -1, -1, {KEY_UP, KEY_ENTER}, {"Big Window", "Full Screen"}, 1, -1, -1, k1024},
        {"a desktop of 1024x768 offers three",
         k1024,
         0,
         800,
         600,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESCAPE},
         {"Medium Window", "Small Window", "Full Screen", "Medium Window"},
         0,
         800,
         600,
         {800, 600, 0, 60}},
        {"a 1280x768 desktop offers three",
         {1280, 768, 32, 60},
         0,
         640,
         480,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESCAPE},
         {"Small Window", "Full Screen", "Medium Window", "Small Window"},
         0,
         640,
         480,
         {640, 480, 0, 60}},
        {"a 1024x600 desktop offers two",
         {1024, 600, 32, 60},
         1,
         -1,
         -1,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
         {"Full Screen", "Small Window", "Full Screen", "Small Window"},
         0,
         640,
         480,
         {640, 480, 0, 60}},
        {"an 800x600 desktop offers two",
         k800,
         0,
         640,
         480,
         {KEY_DOWN, KEY_DOWN, KEY_ESCAPE},
         {"Small Window", "Full Screen", "Small Window"},
         0,
         640,
         480,
         {640, 480, 0, 60}},
        {"full screen comes first, whatever the width",
         k1280,
         1,
         800,
         600,
         {KEY_ESCAPE},
         {"Full Screen"},
         1,
         800,
         600,
         k800},
        {"an 800x480 window counts as the medium one",
         k1280,
         0,
         800,
         480,
         {KEY_ESCAPE},
         {"Medium Window"},
         0,
         800,
         480,
         {800, 480, 0, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode list holds all the usual sizes even on an 800x600 desktop, so a shorter choice
        // there comes from the desktop's size and not from a shorter list.
        UseDesktop(c.desktop, {c.desktop, k1024, k800, k640});
        OpenScreen(c.fullscreen, c.width, c.height);
        // Counted after OpenScreen, so that the difference below is the options screen's own
        // opening and nothing of the set-up.
        const size_t opensBefore = RecordedGraphicsCalls().size();
        EXPECT_EQ(EntriesShown(RunChoice('F', c.keys)), c.shown);
        EXPECT_EQ(g_isFullscreen, c.fullscreenAfter);
        EXPECT_EQ(g_ScreenWidth, c.widthAfter);
        EXPECT_EQ(g_ScreenHeight, c.heightAfter);
        // Reopened once, even when nothing changed.
        EXPECT_EQ(RecordedGraphicsCalls().size(), opensBefore + 1);
        EXPECT_EQ(LastOpened(), c.reopened);
        EXPECT_EQ(GraphicsWidth(), c.reopened.width);
        EXPECT_FLOAT_EQ(g_widthFactor, c.reopened.width / 1024.0f);
        EXPECT_EQ(Pref("isFullscreen"), IntToText(c.fullscreenAfter));
        EXPECT_EQ(Pref("screenWidth"), IntToText(c.widthAfter));
        EXPECT_EQ(Pref("screenHeight"), IntToText(c.heightAfter));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// What start-up opens from the preferences on each desktop, and the chooser over it: always a
// screen on the desktop and on offer, the current entry; Cancel keeps the preferences as written.
TEST_F(OptionsMenuTest, AWindowThatWouldNotFitTheDesktopGivesWayToTheLargestOnOfferWhichTheChooserOpensOn) {
    const GraphicsMode k1366 = {1366, 768, 32, 60};
    const GraphicsMode k1280x768 = {1280, 768, 32, 60};
    const GraphicsMode k1024x600 = {1024, 600, 32, 60};
    // Depth 0 marks them as windows. They are the modes expected from the graphics layer, not
    // settings: a preference of -1 by -1 can lead to any of them.
    const GraphicsMode big = {1024, 768, 0, 60}, medium = {800, 600, 0, 60}, small = {640, 480, 0, 60};
    const std::vector<std::string> all = {"Full Screen", "Big Window", "Medium Window", "Small Window"};
    const std::vector<std::string> three = {"Full Screen", "Medium Window", "Small Window"};
    const std::vector<std::string> two = {"Full Screen", "Small Window"};
    const std::vector<std::string> one = {"Full Screen"};
    const struct Case {
        const char* what;
        // The rows pair a stored preference with the screen it leads to. For 1024x768 in a window,
        // a 1366x768 desktop is not taller, so the medium window opens; an 800x600 desktop leaves
        // the small one; on 640x480 no window is smaller than the desktop and full screen is all
        // that remains.
        GraphicsMode desktop;
        bool listsGameSizes;            // as most displays do; else the desktop's mode alone
        int fullscreen, width, height;  // the preferences
        GraphicsMode opened;
        std::vector<std::string> offered;
        std::string current;
    } cases[] = {
        {"the shipped window fits a 1280x1024 desktop", k1280, true, 0, 1024, 768, big, all, "Big Window"},
        {"as tall as a 1366x768 desktop", k1366, true, 0, 1024, 768, medium, three, "Medium Window"},
        {"the big window, as tall as a 1280x768 desktop", k1280x768, true, 0, -1, -1, medium, three, "Medium Window"},
        {"as large as a 1024x768 desktop", k1024, true, 0, 1024, 768, medium, three, "Medium Window"},
        {"a window that fits but shows as no entry offered", k1024, true, 0, 900, 500, medium, three, "Medium Window"},
        {"wider than a 1024x600 desktop", k1024x600, true, 0, 1024, 768, small, two, "Small Window"},
        {"the shipped window on an 800x600 desktop", k800, true, 0, 1024, 768, small, two, "Small Window"},
        {"the medium window on an 800x600 desktop", k800, true, 0, 800, 600, small, two, "Small Window"},
        // Not even the small window is smaller than the desktop.
        {"the shipped window on a 640x480 desktop", k640, true, 0, 1024, 768, k640, one, "Full Screen"},
        {"the small window on a 640x480 desktop", k640, true, 0, 640, 480, k640, one, "Full Screen"},
        // The picked mode is then the desktop's own, which no window fits.
        {"the big window on a display listing its desktop alone", k1280, false, 0, -1, -1, big, all, "Big Window"},
        {"full screen stays", k1366, true, 1, -1, -1, k1024, three, "Full Screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row goes through start-up anew: the universe in use is unlinked, the graphics
        // records are emptied, and the display and the preferences are set before StartUniverse
        // reads them. Moving StartUniverse up would open the screen from the row before.
        g_gameUniverse->Unlink();
        ResetHeadlessGraphics();
        SetHeadlessDesktopMode(c.desktop);
        std::vector<GraphicsMode> modes = {c.desktop};
        for (const GraphicsMode& size : {k1024, k800, k640}) {
            // Keeps the list to sizes the desktop can show and leaves out a second copy of the
            // desktop's own mode. When listsGameSizes is false nothing is added and the desktop's
            // mode stands alone.
            if (c.listsGameSizes && size.width <= c.desktop.width && size.height <= c.desktop.height &&
                size != c.desktop) {
                modes.push_back(size);
            }
        }
        SetHeadlessGraphicsModes(modes);
        WritePrefs("<isFullscreen>" + IntToText(c.fullscreen) + "</isFullscreen><screenWidth>" + IntToText(c.width) +
                   "</screenWidth><screenHeight>" + IntToText(c.height) + "</screenHeight>");
        StartUniverse();
        EXPECT_EQ(LastOpened(), c.opened);
        const std::string prefs = ReadText(PrefsPath());

        // Every entry in turn from the current one, round to it again, and Cancel.
        std::vector<int> keys(c.offered.size(), KEY_DOWN);
        keys.push_back(KEY_ESCAPE);
        const size_t at = std::find(c.offered.begin(), c.offered.end(), c.current) - c.offered.begin();
        ASSERT_LT(at, c.offered.size());
        // Turns the list so that it begins with the current entry. With full screen, medium and
        // small on offer and medium current, at is 1 and the walk is medium, small, full screen,
        // then medium again. The check above keeps an unknown name from being used as a position
        // past the end.
        std::vector<std::string> shown(c.offered.begin() + static_cast<long>(at), c.offered.end());
        shown.insert(shown.end(), c.offered.begin(), c.offered.begin() + static_cast<long>(at));
        // A lone entry stays, and counts once.
        if (c.offered.size() > 1) shown.push_back(c.current);
        EXPECT_EQ(EntriesShown(RunChoice('F', keys)), shown);

        EXPECT_EQ(LastOpened(), c.opened) << "reopened as it was";
        // One opening at start-up and one when the chooser closed. The count relies on the records
        // having been emptied at the top of the loop.
        EXPECT_EQ(RecordedGraphicsCalls().size(), 2u);
        EXPECT_EQ(g_isFullscreen, c.fullscreen);
        // The settings keep the size that was asked for even while a smaller window is open: 1024
        // stays 1024 on a 1366x768 desktop showing the medium window. The same preferences would
        // thus open the big window on a larger desktop.
        EXPECT_EQ(g_ScreenWidth, c.width);
        EXPECT_EQ(g_ScreenHeight, c.height);
        // Go Back has written the file again, so equal text shows that the values were written as
        // they stood.
        EXPECT_EQ(ReadText(PrefsPath()), prefs);
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, AfterAScreenModeChangeTheColumnAndTheInGameButtonsStandForTheNewScreen) {
    UseDesktop(k1280, {k1280, k1024, k800, k640});
    OpenScreen(0, 1024, 768);
    std::vector<DrawCall> frame;
    Run({{"Go Back", PressKey('F')},
         {IsChooser, PressKey(KEY_DOWN)},
         {IsChooser, PressKey(KEY_ENTER)},
         // The frame after the chooser's: nothing more of the frame that ran the chooser, begun on
         // the old screen, but the next pass's, whole and laid out anew.
         {Keep(frame, Shows("Go Back")), PressKey(KEY_ESCAPE)}});
    // Everything below is measured against the new screen, so the test stops here if the mode did
    // not change; ColumnPlace would otherwise agree with an old layout.
    ASSERT_EQ(GraphicsWidth(), 800);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front().kind, DrawKind::Cls) << "the frame begins with the backdrop";
    const std::vector<ShownButton> buttons = ButtonsIn(frame);
    ASSERT_EQ(buttons.size(), 6u);
    for (size_t i = 0; i < buttons.size(); ++i) ExpectAt(buttons[i], ColumnPlace(400, static_cast<int>(i), 6));
    // The in-game buttons belong to the universe and are not drawn by this screen, so their scaled
    // width is read directly: 400 x 800 / 1024 is 312.5.
    EXPECT_FLOAT_EQ(universe().buttonQuitToMain->width, 400 * 800 / 1024.0f);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, AModeThatWillNotOpenGivesWayToThePreviousOneThenToA1024x768Window) {
    using Refusal = bool (*)(const GraphicsMode&);
    // The refusal decides how far the fallback goes. Choosing 800x600 from a 640x480 window, a
    // refusal of width 800 alone leads back to 640x480; one that accepts nothing but width 1024
    // refuses that too, and the third attempt opens 1024x768.
    const struct Case {
        const char* what;
        int width, height;  // the window open before
        Refusal refuse;
        std::vector<GraphicsMode> tried;
        int widthAfter, heightAfter;
        std::string said;
    } cases[] = {
        {"back to the window open before",
         640,
         480,
         [](const GraphicsMode& m) { return m.width == 800; },
         {{800, 600, 0, 60}, {640, 480, 0, 60}},
         640,
         480,
         "The screen would not open at 800x600, 0-bit color @60Hz.\nGoing back to the previous screen mode.\n"},
        {"that one refused too: a 1024x768 window",
         640,
         480,
         [](const GraphicsMode& m) { return m.width != 1024; },
         {{800, 600, 0, 60}, {640, 480, 0, 60}, {1024, 768, 0, 60}},
         1024,
         768,
         "The screen would not open at 800x600, 0-bit color @60Hz.\nGoing back to the previous screen mode.\nThe "
         "screen would not open at 640x480, 0-bit color @60Hz.\nTrying a 1024x768 window.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseDesktop(k1280, {k1280, k1024, k800, k640});
        OpenScreen(0, c.width, c.height);
        // The first window must open without hindrance, so the refusal comes after it. The reset
        // empties the records, so that tried starts with the chooser's first attempt, and the
        // display is then described again before the refusal is set.
        ResetHeadlessGraphics();
        UseDesktop(k1280, {k1280, k1024, k800, k640});
        SetHeadlessGraphicsRefusal(c.refuse);
        // From the small window up to the medium one.
        testing::internal::CaptureStderr();
        // From the small window, Up leads to the medium one. Stderr is captured around this call
        // alone, so the text compared is the screen's and not that of the set-up.
        RunChoice('F', {KEY_UP, KEY_ENTER});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said);
        std::vector<GraphicsMode> tried;
        for (const GraphicsCall& call : RecordedGraphicsCalls()) tried.push_back(call.mode);
        EXPECT_EQ(tried, c.tried);
        // The settings and the preferences name the screen that is open.
        EXPECT_EQ(GraphicsWidth(), c.widthAfter);
        EXPECT_EQ(g_isFullscreen, 0);
        // After a fallback the settings must name the window that opened and not the one chosen,
        // and Go Back saves them so; otherwise the next start would ask for the refused mode
        // again.
        EXPECT_EQ(g_ScreenWidth, c.widthAfter);
        EXPECT_EQ(g_ScreenHeight, c.heightAfter);
        EXPECT_EQ(Pref("screenWidth"), IntToText(c.widthAfter));
        EXPECT_EQ(Pref("screenHeight"), IntToText(c.heightAfter));
        EXPECT_EQ(Pref("isFullscreen"), "0");
        // A failure the game recovers from stays out of the log, which would end the next game start.
        EXPECT_EQ(g_DebugLog, "");
    }
}

TEST_F(OptionsMenuTest, WhenNoScreenWillOpenAtAllTheRunEndsWithTheAlertAndTheErrorLog) {
    const std::string prefs = ReadText(PrefsPath());
    // Runs in a child because the program ends inside DrawOptionsMenu. The opening screen is
    // already there when the script starts, and the refusal of all modes is set only once the
    // chooser shows.
    const ChildResult child = RunInChild([] {
        Script player({{"Go Back", PressKey('F')}, {IsChooser, [] {
                                                        SetHeadlessGraphicsRefusal(
                                                            [](const GraphicsMode&) { return true; });
                                                        // Accepts the entry already shown. That is enough,
                                                        // since the screen is reopened even for an unchanged
                                                        // answer, and here that opening fails along with the
                                                        // ones it falls back on.
                                                        Press(KEY_ENTER);
                                                    }}});
        DrawOptionsMenu(g_gameUniverse);
    });
    const std::string alert = "The game cannot go on as asked. (No screen would open, not even a 1024x768 window.)";
    EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
    // Only the end is compared, as the messages of the refused attempts go to the same stream
    // before the alert.
    EXPECT_TRUE(child.err.ends_with(alert + "\n")) << child.err;
    EXPECT_EQ(ReadText(userFolder + "bx2_error_log.txt"), " NOTE: " + alert + "\n");
    EXPECT_EQ(ReadText(PrefsPath()), prefs) << "the preferences are written only on Go Back";
}

TEST_F(OptionsMenuTest, AudioOpensOnTheVolumesEntryAndSetsBothVolumesStoppingTheMusicForTwo) {
    // The entries stand as sound and music, sound only, music only, audio off, and wrap. From 1
    // and 1, one Down gives 1 and 0, two give 0 and 1, and one Up wraps to 0 and 0. Only the exact
    // pairs of 0 and 1 are recognised as the other entries, so 1 and 0.3 opens as sound and music
    // and is stored as 1 and 1.
    const struct Case {
        float sfx, music;
        std::vector<int> keys;
        const char* opensOn;
        float sfxAfter, musicAfter;
        bool musicAfterwards;
    } cases[] = {
        {1.0f, 0.0f, {KEY_ESCAPE}, "Sound Only", 1.0f, 0.0f, false},
        {0.0f, 1.0f, {KEY_ESCAPE}, "Music Only", 0.0f, 1.0f, true},
        {0.0f, 0.0f, {KEY_ESCAPE}, "Audio Off", 0.0f, 0.0f, false},
        {1.0f, 1.0f, {KEY_ESCAPE}, "Sound and Music", 1.0f, 1.0f, true},
        // Any other pair counts as sound and music, and Cancel makes it so.
        {0.5f, 0.5f, {KEY_ESCAPE}, "Sound and Music", 1.0f, 1.0f, true},
        {1.0f, 0.3f, {KEY_ESCAPE}, "Sound and Music", 1.0f, 1.0f, true},
        {1.0f, 1.0f, {KEY_DOWN, KEY_ENTER}, "Sound and Music", 1.0f, 0.0f, false},
        {1.0f, 1.0f, {KEY_DOWN, KEY_DOWN, KEY_ENTER}, "Sound and Music", 0.0f, 1.0f, true},
        {1.0f, 1.0f, {KEY_UP, KEY_ENTER}, "Sound and Music", 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sfx << "/" << c.music << " then " << c.keys.size() << " keys");
        g_sfxVolume = c.sfx, g_musicVolume = c.music;
        // Ends what the row before left and puts one piece on, so that music found stopped
        // afterwards was stopped by this row's answer. The click is used as the music because the
        // universe already holds it.
        g_MasterMixer->EndMusic();
        g_MasterMixer->AddMusic(universe().sndButtonClick);
        const std::vector<std::string> shown = EntriesShown(RunChoice('A', c.keys));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.opensOn);
        EXPECT_EQ(g_sfxVolume, c.sfxAfter);
        EXPECT_EQ(g_musicVolume, c.musicAfter);
        EXPECT_EQ(g_MasterMixer->MusicPlaying(), c.musicAfterwards ? 1 : 0);
        EXPECT_EQ(Pref("soundVolume"), FloatToText(c.sfxAfter));
        EXPECT_EQ(Pref("musicVolume"), FloatToText(c.musicAfter));
    }

    // Music switched back on starts nothing by itself.
    g_MasterMixer->EndMusic();
    // Starts from audio off with no music on. One Down wraps to sound and music, which raises the
    // volume to 1, yet the mixer must still report nothing playing.
    g_sfxVolume = 0.0f, g_musicVolume = 0.0f;
    RunChoice('A', {KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(g_musicVolume, 1.0f);
    EXPECT_EQ(g_MasterMixer->MusicPlaying(), 0);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, AChosenLanguageRelabelsTheNextFrameTheInGameButtonsAndTheOtherChoosers) {
    ASSERT_EQ(g_language, "en");
    // The steps after the first Enter wait for "Retour" and not "Go Back", so the script itself
    // stalls if the labels did not change. The audio chooser stands between the two language
    // choosers, which keeps the two showings of "Français" apart in the list of entries.
    const std::vector<std::string> frames = Run({{"Go Back", PressKey('L')},
                                                 {IsChooser, PressKey(KEY_DOWN)},
                                                 {IsChooser, PressKey(KEY_ENTER)},
                                                 {"Retour", PressKey('A')},
                                                 {IsChooser, PressKey(KEY_ESCAPE)},
                                                 {"Retour", PressKey('L')},
                                                 {IsChooser, PressKey(KEY_UP)},
                                                 {IsChooser, PressKey(KEY_ESCAPE)},
                                                 {"Retour", PressKey(KEY_ESCAPE)}});
    // The list names every language in its own, before and after the change; Cancel keeps "fr".
    EXPECT_EQ(EntriesShown(frames), (std::vector<std::string>{"English", Latin1("Français"), "Sons et musique",
                                                              Latin1("Français"), "English"}));
    // The frame that ran the chooser ends as it began; the next is in French.
    const std::vector<std::string> after = FramesAfterChooser(frames);
    // Two frames are needed: the one that was being drawn when the chooser opened, finished with
    // its old labels, and the first one built after the change.
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "|Graphics Quality|Effects|Full Screen/Window|Audio|Choose Language|Go Back|");
    EXPECT_EQ(after[1], Latin1("|Qualité graphique|Effets|Plein écran/fenêtre|Son|Choisir la langue|Retour|"));
    EXPECT_EQ(g_language, "fr");
    EXPECT_EQ(Pref("language"), "fr");
    EXPECT_EQ(universe().buttonNewFromThisLevel->text, Latin1("Recommencer à ce niveau"));
    EXPECT_EQ(universe().buttonNewGame->text, Latin1("Recommencer au début"));
    // Compared with the lookup in the current language, and then with the English key. The second
    // check is needed because a missing translation would return the key and satisfy the first.
    EXPECT_EQ(universe().buttonQuitToMain->text, LocalizedText("Quit To Menu"));
    EXPECT_NE(universe().buttonQuitToMain->text, "Quit To Menu");
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, TheLanguageWalkFollowsTheRingAndEndsWhereTheRingDoesNotClose) {
    // Codes l1, l2, ... each naming the next, and never one before.
    std::string chain = "<name>Next Language</name><en>l1</en>";
    std::string names = "<name>Language</name><en>English</en>";
    // The codes run from l1 to l99, the last naming l100, and none leads back to "en". A walk with
    // no limit of its own would go on to the end of them.
    for (size_t i = 1; i < 100; ++i) {
        chain += "<l" + std::to_string(i) + ">l" + std::to_string(i + 1) + "</l" + std::to_string(i) + ">";
        names += "<l" + std::to_string(i) + ">L" + std::to_string(i) + "</l" + std::to_string(i) + ">";
    }
    std::vector<std::string> chainedNames = {"English"}, chainedCodes = {"en"};
    // Starts at 1 because "en" is already in both lists, so kMaxLanguages entries are expected in
    // all. The chain must stay at least that long: if the limit were raised above 100, the strings
    // would run out before the limit was met.
    for (size_t i = 1; i < kMaxLanguages; ++i) {
        chainedNames.push_back("L" + std::to_string(i));
        chainedCodes.push_back("l" + std::to_string(i));
    }
    const std::string ring = "<name>Language</name><en>English</en><a>Aish</a><b>Bish</b>";
    // The walk stops at the first code already listed. From "xx", which reads as English, it goes
    // to a, b and en; en is not yet listed and is added, and its next, a, ends the walk, so
    // English appears twice under two codes. Where en leads to a, a to b and b back to a, it ends
    // after three.
    const struct Case {
        const char* what;
        std::vector<std::string> strings;
        std::string start;
        std::vector<std::string> names, codes;
    } cases[] = {
        {"a ring from its first language",
         {ring, "<name>Next Language</name><en>a</en><a>b</a><b>en</b>"},
         "en",
         {"English", "Aish", "Bish"},
         {"en", "a", "b"}},
        {"a ring from another language",
         {ring, "<name>Next Language</name><en>a</en><a>b</a><b>en</b>"},
         "a",
         {"Aish", "Bish", "English"},
         {"a", "b", "en"}},
        {"a ring of one", {ring, "<name>Next Language</name><en>en</en>"}, "en", {"English"}, {"en"}},
        {"a code the strings do not know",
         {ring, "<name>Next Language</name><en>a</en><a>b</a><b>en</b>"},
         "xx",
         {"English", "Aish", "Bish", "English"},
         {"xx", "a", "b", "en"}},
        {"a cycle that leaves out the start",
         {ring, "<name>Next Language</name><en>a</en><a>b</a><b>a</b>"},
         "en",
         {"English", "Aish", "Bish"},
         {"en", "a", "b"}},
        {"no \"Next Language\" at all", {ring}, "a", {"Aish"}, {"a"}},
        {"no code in the entry", {ring, "<name>Next Language</name><en></en><a></a>"}, "a", {"Aish"}, {"a"}},
        {"no \"Language\" either", {}, "en", {"Language"}, {"en"}},
        {"a chain that never comes back", {names, chain}, "en", chainedNames, chainedCodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseStrings(c.strings);
        // Set to a language that no row starts from, so that the last check shows the start
        // language being set and not merely left alone.
        g_language = "de";
        const LanguageList list = BuildLanguageList(universe(), c.start);
        EXPECT_EQ(list.names, c.names);
        EXPECT_EQ(list.codes, c.codes);
        EXPECT_EQ(g_language, c.start);
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(OptionsMenuTest, OverABrokenRingTheScreenOpensListsEachLanguageOnceAndKeepsItsLanguage) {
    const std::string ring = "<name>Language</name><en>English</en><a>Aish</a><b>Bish</b>";
    UseStrings({ring, "<name>Next Language</name><en>a</en><a>b</a><b>a</b>"});
    // The strings lead from Bish back to Aish, but the chooser walks the finished list of three,
    // so the third Down arrives at English. Escape then keeps the language the chooser opened on.
    g_language = "en";
    // Down three times comes back round to the first entry.
    EXPECT_EQ(EntriesShown(RunChoice('L', {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESCAPE})),
              (std::vector<std::string>{"English", "Aish", "Bish", "English"}));
    EXPECT_EQ(g_language, "en");
    EXPECT_EQ(Pref("language"), "en");
    EXPECT_EQ(g_DebugLog, "");
}

// Breaks each of the five choosers in turn from inside its first frame. It differs from Cancel,
// which stores its answer again and reopens the screen: after a failure the settings stay as they
// were and no mode is opened.
TEST_F(OptionsMenuTest, AChooserThatFailsChangesNothingAndReopensNothing) {
    UseDesktop(k1280, {k1280, k1024, k800, k640});
    OpenScreen(0, 1024, 768);
    for (int hotKey : {'G', 'E', 'F', 'A', 'L'}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(hotKey)));
        // Set again for each chooser, and the log emptied, since the log is compared whole and
        // must hold this chooser's one line.
        g_isFastComputer = 1, g_maxParticles = 512, g_useBallTrails = 1;
        g_sfxVolume = 1.0f, g_musicVolume = 1.0f, g_language = "en";
        ClearDebugLog();
        const size_t opensBefore = RecordedGraphicsCalls().size();
        const std::vector<std::string> frames = Run({{"Go Back", PressKey(hotKey)},
                                                     {IsChooser, [] { RuntimeError("the chooser broke"); }},
                                                     {"Go Back", PressKey(KEY_ESCAPE)}});
        // The line names DrawChooseMenu, so the failure is caught there. The options screen sees
        // only a chooser without an answer, which is why it can carry on to the Go Back step.
        EXPECT_EQ(g_DebugLog, "menu:DrawChooseMenu() the chooser broke\n");
        EXPECT_EQ(g_isFastComputer, 1);
        EXPECT_EQ(g_maxParticles, 512);
        EXPECT_EQ(g_useBallTrails, 1);
        EXPECT_EQ(g_sfxVolume, 1.0f);
        EXPECT_EQ(g_musicVolume, 1.0f);
        EXPECT_EQ(g_language, "en");
        EXPECT_EQ(g_isFullscreen, 0);
        EXPECT_EQ(g_ScreenWidth, 1024);
        // Shows that the screen-mode chooser in particular left the display alone, since its
        // ordinary answers, Cancel among them, add one opening.
        EXPECT_EQ(RecordedGraphicsCalls().size(), opensBefore);
        // The screen carries on.
        ASSERT_FALSE(FramesAfterChooser(frames).empty());
        EXPECT_NE(FramesAfterChooser(frames)[0].find("Go Back"), std::string::npos);
    }
}

TEST_F(OptionsMenuTest, AFailureInsideTheScreenIsLoggedOnceAndLeavesThePreferencesAlone) {
    const std::string prefs = ReadText(PrefsPath());
    // Changed in memory alone; the file read before this must still be the same afterwards,
    // because the failing screen does not get as far as saving.
    g_isFastComputer = 0;
    // The single step raises the failure and presses nothing. Run still expects the screen to
    // return its empty string, so the failure has to be caught inside DrawOptionsMenu, and that
    // also closes the screen with no Go Back.
    Run({{"Go Back", [] { RuntimeError("out of paint"); }}});
    EXPECT_EQ(g_DebugLog, "menu:DrawOptionsMenu() out of paint\n");
    EXPECT_EQ(ReadText(PrefsPath()), prefs);
}

}  // namespace
