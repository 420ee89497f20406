// The main menu: the column of shown buttons at two screen sizes, the fades, each choice with its
// sound and the music, the new-game road over a saved game and the abandoned game's record, the
// count of a save that Continue writes first, the screens that come back with the column laid out
// again, the pack chooser, the quit it watches for, and a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "media/mixer.h"
#include "menu/menu.h"
#include "players/full_disk.h"
#include "players/savedgame.h"
#include "screens_support.h"

namespace {

using namespace menu_test;
namespace fs = std::filesystem;

// Each test drives DrawMainMenu() through a Script: a step waits for a frame that shows something,
// then acts on it, so the menu runs its real loop and returns by itself. What the tests check
// afterwards is the returned choice, the recorded draw calls, the files in the test's folders and
// g_DebugLog.
class MainMenuTest : public MenuTest {
protected:
    // The base comes first: PlayMusic() needs the mixer and a sound of the universe that it sets
    // up.
    void SetUp() override {
        MenuTest::SetUp();
        PlayMusic();
    }

    // Some music playing, as the intro would.
    void PlayMusic() {
        // Tests call this again for each of their cases, because a choice that begins a game ends
        // the music and the next case has to start with music playing.
        g_MasterMixer->EndMusic();
        g_MasterMixer->AddMusic(universe().sndButtonClick);
    }

    // The quick pack again as "Second Pack", and the universe started again to find it.
    void AddSecondPack() {
        // The whole folder is copied, then its info.xml replaced. The folder copy has already put
        // an info.xml there, so the second copy needs overwrite_existing or it would throw.
        fs::copy(FixturePath("app/quickpack"), dataFolder + "data/packs/secondpack", fs::copy_options::recursive);
        fs::copy_file(FixturePath("menu/secondpack/info.xml"), dataFolder + "data/packs/secondpack/info.xml",
                      fs::copy_options::overwrite_existing);
        // The old universe is unlinked while the pointer still reaches it, and let go before the
        // new one starts. A reference taken from universe() earlier belongs to the old one, so
        // callers take theirs after this call.
        g_gameUniverse->Unlink();
        g_gameUniverse = nullptr;
        StartUniverse();
        // A failed ASSERT in a helper ends the helper alone; the calling test goes on.
        ASSERT_EQ(universe().packsArray.size(), 2u);
    }

    // The file is named after the pack's saveName, so each pack has one saved game per player, and
    // a test picks the pack by the name it passes.
    std::string SaveFor(const std::string& saveName) const {
        return userFolder + "data/players/" + kPlayer + "/save_" + saveName + ".xml";
    }
    // A saved game at level 3 with this play time, sealed as the game seals it; an edited one
    // had its score raised afterwards.
    void WriteSave(const std::string& saveName, int time, bool edited = false) {
        // The seal covers exactly this text, from the opening tag to the line break after the
        // closing one. Any change to it has to come before SaveDigest() is called, or the save
        // counts as edited.
        const std::string saveData =
            "<saveData>\n\t<lives>2</lives>\n\t<saveLevel>Level "
            "Three</saveLevel>\n\t<gameStat>\n\t\t<score>4321</score>\n"
            "\t\t<level>3</level>\n\t\t<time>" +
            std::to_string(time) +
            "</time>\n\t\t<date>10 Dec 2026</date>\n\t\t<cheatEnabled>0</cheatEnabled>\n"
            "\t\t<difficulty>Hard</difficulty>\n\t\t<hash></hash>\n\t\t<pack>" +
            saveName + "</pack>\n\t</gameStat>\n</saveData>\n";
        // The digest is added after the text it was made from and is no part of its own input.
        std::string save = saveData + "<saveHash>" + SaveDigest(saveData) + "</saveHash>\n";
        // Raised after sealing, so the digest no longer fits the text. The find meets the score
        // first, since no digits 4321 come before it, and four characters replace four, leaving
        // the rest of the file where it was.
        if (edited) save.replace(save.find("4321"), 4, "9999");
        // Some tests write a save over the one of their previous case, so the write has to succeed
        // over an existing file as well.
        ASSERT_EQ(WriteWholeFile(SaveFor(saveName), save, 0444), 1);
    }

    // The player's records as its file holds them.
    std::vector<GameStatPtr> RecordsOnFile() {
        // A fresh Player is loaded, so the answer shows what reached the disk and not what the
        // universe's player holds in memory.
        Player player;
        player.LoadFromFile(universe().playersPath, kPlayer);
        return player.gameStatsArray;
    }

    // The labels of the buttons on the screen, top to bottom; hidden ones stand at -1000.
    static std::vector<std::string> Column(const std::vector<DrawCall>& frame) {
        // The labels keep the order in which the buttons were drawn and are not sorted by y, so a
        // comparison with an expected column checks the drawing order too.
        std::vector<std::string> labels;
        for (const ShownButton& button : ButtonsIn(frame)) {
            if (button.y >= 0) labels.push_back(button.label);
        }
        return labels;
    }
};

// A frame of the menu's loop: its buttons are drawn.
const FrameTest kMenu = Shows("Quit");

// C, then "Could Not Save Player" answered where it comes (said then set), then Escape on the menu.
std::vector<Script::Step> ContinueAnsweringNotSaved(bool& said) {
    // The flag is captured by reference and must outlive the script. When Continue ends the menu
    // at once, the last two steps are not played, which is why the callers do not ask whether the
    // script finished.
    return {{kMenu, PressKey('C')},
            {"Could Not Save Player",
             [&said] {
                 said = true;
                 Press(KEY_ENTER);
             }},
            {kMenu, PressKey(KEY_ESCAPE)}};
}

// Four combinations of saved game and second pack, each at both screen sizes, are compared with
// the column they should give and with the exact place of every row.
TEST_F(MainMenuTest, TheShownButtonsStandInTheirRowsAndTheHiddenOnesAboveTheScreen) {
    const std::vector<std::string> six = {"New Game", "Players", "Scores", "Options", "Help", "Quit"};
    const struct Case {
        const char* what;
        bool saved, twoPacks;
        std::vector<std::string> column;
    } cases[] = {
        {"no saved game, one pack", false, false, six},
        {"a saved game: Continue on top",
         true,
         false,
         {"Continue", "New Game", "Players", "Scores", "Options", "Help", "Quit"}},
        {"two packs: Packs between Scores and Options",
         false,
         true,
         {"New Game", "Players", "Scores", "Packs", "Options", "Help", "Quit"}},
        {"both", true, true, {"Continue", "New Game", "Players", "Scores", "Packs", "Options", "Help", "Quit"}},
    };
    for (const Case& c : cases) {
        for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width) + "x" + std::to_string(height));
            // A fresh start for each round, or the second pack and the save of an earlier one
            // would still be there. The test runner has called SetUp() already and calls
            // TearDown() at the end, so tearing down first keeps the calls in pairs.
            TearDown();
            SetUp();
            if (c.twoPacks) AddSecondPack();
            if (c.saved) WriteSave("quickpack", 5000);
            UseScreen(width, height);
            const int rows = static_cast<int>(c.column.size());
            // Rows count from 0, so this is the second shown button: Players in a column without
            // Continue, New Game in one with it.
            const ColumnBox second = ColumnPlace(400, 1, rows);
            std::vector<DrawCall> frame;
            // Two steps are needed: the pointer is moved on one frame, and the next one, drawn
            // with the pointer there, is kept for the checks.
            Script player({{kMenu, [&] { PointAt(second); }}, {Keep(frame, kMenu), PressKey(KEY_ESCAPE)}});
            EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
            // Without a finished script the kept frame could be empty, and the checks below would
            // tell nothing.
            ASSERT_TRUE(player.Finished());

            EXPECT_EQ(Column(frame), c.column);
            const std::vector<ShownButton> buttons = ButtonsIn(frame);
            ASSERT_EQ(buttons.size(), 8u) << "the hidden buttons are drawn too, above the screen";
            // Counts shown buttons only. With no saved game and one pack, Continue and Packs take
            // no row, so New Game stands in row 0 and Quit in row 5 of 6.
            int row = 0;
            for (const ShownButton& button : buttons) {
                if (button.y < 0) {
                    EXPECT_EQ(button.y, -1000.0f) << button.label;
                    continue;
                }
                ExpectAt(button, ColumnPlace(400, row, rows));
                // The pointer rests on the second row.
                EXPECT_EQ(button.faceGreen, row == 1 ? 100 : 0) << button.label;
                EXPECT_EQ(button.labelRed, row == 1 ? 255 : 0) << button.label;
                ++row;
            }
            const DrawCall* caption = TextCall(frame, "Current Pack: Quick Pack");
            ASSERT_NE(caption, nullptr);
            // Whole-number division comes first: 768 / 40 is 19, times 33 gives 627, where
            // multiplying first would give 633. At 600 it is 15 * 33 = 495.
            EXPECT_EQ(caption->y, static_cast<float>(height / 40 * 33));
            // The main menu's pointer is drawn at the screen's scale, last.
            const auto images = Calls(frame, DrawKind::Image);
            ASSERT_FALSE(images.empty());
            EXPECT_EQ(images.back()->image, universe().cursorImage);
            EXPECT_EQ(images.back()->state.scaleX, g_widthFactor);
            EXPECT_EQ(images.back()->state.scaleY, g_heightFactor);
        }
    }
    // A screen that fails writes a line to this log, as the last test shows, so an empty log means
    // no failure was swallowed on the way.
    EXPECT_EQ(g_DebugLog, "");
}

// The clock hook cuts the recording into frames, and the test then follows the black's opacity
// through both fades, frame by frame, with its own sum.
TEST_F(MainMenuTest, ItFadesInAndOutOverTheBackgroundAloneAndDropsKeysPressedMeanwhile) {
    // At 40 ms the fade-in loses 0.125 a frame, 8 frames from 1, and the fade-out gains 0.05, 20
    // frames from 0. At 45 ms the steps are 0.140625 and 0.05625, so 7.1 and 17.8 frames round up
    // to 8 and 18.
    const struct {
        int frameMs;
        int fadeInFrames, fadeOutFrames;
    } cases[] = {{40, 8, 20}, {100, 8, 18}};  // 100 ms counts as 45: the fewest frames
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameMs);
        UseTestClock(500000, 0, c.frameMs);
        // The last frame's time is set one frame before the clock's start, so the first frame
        // measures a usual frame time and not a huge one.
        g_lastMilliSecs = 500000 - c.frameMs;
        // A value left over from elsewhere: the fade-in has to begin at its own 1.0 all the same,
        // and the overlay has to be back at 0 when the menu returns.
        g_ScreenOverlayAlpha = 0.7f;
        std::vector<std::vector<DrawCall>> frames;
        bool quitPressed = false;
        // Each call closes the recording of one frame and opens the next, so the vector ends with
        // one entry per frame. The recording started before DrawMainMenu() catches the first.
        SetTestClockHook([&] {
            frames.push_back(StopRecording());
            StartRecording();
            // H during the fade-in would choose Help if it counted.
            if (frames.size() == 2) Press('H');
            // The fades draw no text, so the first frame with "Quit" is the menu's own first
            // frame. The flag keeps Escape from being pressed a second time.
            if (!quitPressed && TextCall(frames.back(), "Quit")) Press(KEY_ESCAPE), quitPressed = true;
        });
        StartRecording();
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
        // The hook holds references to this round's locals, so it has to go before they do.
        SetTestClockHook(nullptr);
        StopRecording();
        EXPECT_EQ(g_ScreenOverlayAlpha, 0.0f);

        // Fade-in, the menu's two frames (the first buttons, then the frame of the choice), fade-out.
        ASSERT_EQ(static_cast<int>(frames.size()), c.fadeInFrames + 2 + c.fadeOutFrames);
        // The test's own copy of the fade's arithmetic: a frame counts for at most 45 ms, and 40
        // ms gives 0.5, a quarter of which leaves the black in the fade-in and a tenth of which is
        // added in the fade-out.
        const float step = static_cast<float>(std::min(c.frameMs, 45)) / 80;
        float in = 1.0f, out = 0.0f;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<DrawCall>& frame = frames[i];
            const bool fadingIn = static_cast<int>(i) < c.fadeInFrames;
            const bool fadingOut = static_cast<int>(i) >= c.fadeInFrames + 2;
            // The two frames of the menu itself lie between the fades and show no such black.
            if (!fadingIn && !fadingOut) continue;
            SCOPED_TRACE(i);
            EXPECT_EQ(frame.front().kind, DrawKind::Cls);
            EXPECT_TRUE(Calls(frame, DrawKind::Text).empty()) << "no box, button, caption or title";
            const auto rects = Calls(frame, DrawKind::Rect);
            // A single rectangle over the whole screen: a second one would mean that a box of the
            // menu was drawn during the fade.
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(
                std::make_tuple(rects[0]->x, rects[0]->y, rects[0]->w, rects[0]->h),
                std::make_tuple(0.0f, 0.0f, static_cast<float>(GraphicsWidth()), static_cast<float>(GraphicsHeight())));
            EXPECT_EQ(rects[0]->state.scaleX, 1.0f);
            EXPECT_TRUE(ColourIs(*rects[0], 0, 0, 0));
            EXPECT_NEAR(rects[0]->state.alpha, fadingIn ? in : out, 1e-5f);
            for (const DrawCall* image : Calls(frame, DrawKind::Image)) {
                EXPECT_NE(image->image, universe().cursorImage) << "no pointer during a fade";
                // Both pointers lead into the same frame's vector, so the lower address is the
                // earlier draw call, the one underneath.
                EXPECT_LT(image, rects[0]) << "the background under the black";
            }
            // The opacity moves after the check, so the first frame of each fade is expected at
            // its full starting value, 1 or 0.
            if (fadingIn) in -= step / 4;
            if (fadingOut) out = std::min(1.0f, out + step / 10);
        }
        // The frame of the choice shows the frame, the caption and the pointer, but no button.
        const std::vector<DrawCall>& chosen = frames[static_cast<size_t>(c.fadeInFrames) + 1];
        // The frame after the one where Escape was pressed; the fade-out begins with the next.
        EXPECT_TRUE(ButtonsIn(chosen).empty());
        EXPECT_NE(TextCall(chosen, "Current Player: " + kPlayer), nullptr);
        EXPECT_EQ(Calls(chosen, DrawKind::Image).back()->image, universe().cursorImage);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// As in every fade of the game: a frame that took no time moves the fade no further.
TEST_F(MainMenuTest, AFrameOfNoTimeHoldsEitherFadeWhereItIs) {
    // Here the clock is turned back by one frame once in each fade, which cancels the usual step
    // and leaves a frame with no time elapsed.
    UseTestClock(500000, 0, kFrameMs);
    g_lastMilliSecs = 500000 - kFrameMs;
    std::vector<float> in, out;  // the black's opacity, frame by frame
    // Set when Escape is pressed; from then on the same hook files the black under the fade-out.
    bool chosen = false;
    SetTestClockHook([&] {
        const std::vector<DrawCall> frame = StopRecording();
        StartRecording();
        const auto rects = Calls(frame, DrawKind::Rect);
        // One rectangle and no text marks a frame of a fade. The frame of the choice has text but
        // comes after the flag is set, so it falls into neither branch.
        if (Calls(frame, DrawKind::Text).empty() && rects.size() == 1) {
            (chosen ? out : in).push_back(rects[0]->state.alpha);
            // The third frame of each fade takes no time.
            if ((chosen ? out : in).size() == 3) AdvanceTestClock(-kFrameMs);
        } else if (!chosen && TextCall(frame, "Quit")) {
            Press(KEY_ESCAPE);
            chosen = true;
        }
    });
    StartRecording();
    EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
    SetTestClockHook(nullptr);
    StopRecording();

    // One frame more in each fade than the 8 and 20 of 40 ms frames, two of them alike.
    ASSERT_EQ(in.size(), 9u);
    ASSERT_EQ(out.size(), 21u);
    // A frame that took no time adds exactly nothing, so the repeated opacity is equal to the last
    // bit and the plain comparison of floats is enough. One pair in each fade, no more, may be
    // alike.
    for (const auto* fade : {&in, &out}) {
        int held = 0;
        for (size_t i = 1; i < fade->size(); ++i) {
            if ((*fade)[i] == (*fade)[i - 1]) ++held;
        }
        EXPECT_EQ(held, 1);
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainMenuTest, EachChoiceReturnsItsTextWithItsSoundAndEndsTheMusicOnlyForAGame) {
    // The sound is the first one the case plays, so the case that backs out of the difficulty menu
    // still names the sound of its N. A null sound means that none may play, and "Unset" that no
    // difficulty was chosen. The hot key C works even while Continue is hidden.
    const struct Case {
        const char* what;
        bool saved;
        std::vector<Script::Step> steps;
        const char* choice;
        const char* sound;
        const char* difficulty;
    } cases[] = {
        {"Escape", false, {{kMenu, PressKey(KEY_ESCAPE)}}, "Quit", "button_quit", "Unset"},
        {"H", false, {{kMenu, PressKey('H')}}, "Help", "button_click", "Unset"},
        {"C with a saved game", true, {{kMenu, PressKey('C')}}, "Continue", "button_startgame", "Unset"},
        {"C while Continue is hidden", false, {{kMenu, PressKey('C')}}, "Continue", "button_startgame", "Unset"},
        {"N, then a difficulty",
         false,
         {{kMenu, PressKey('N')}, {"Easy", PressKey('I')}},
         "New Game",
         "button_startgame",
         "Insane"},
        {"N, Cancel in the difficulty menu: back",
         false,
         {{kMenu, PressKey('N')}, {"Easy", PressKey(KEY_ESCAPE)}, {kMenu, PressKey(KEY_ESCAPE)}},
         "Quit",
         "button_startgame",
         "Unset"},
        {"hot keys under Command do nothing",
         false,
         {{kMenu, [] { Hold(KEY_LCOMMAND), Press('H'), Press('N'); }},
          {kMenu, [] { Release(KEY_LCOMMAND); }},
          {kMenu, PressKey(KEY_ESCAPE)}},
         "Quit",
         "button_quit",
         "Unset"},
        {"a click counts while the mixer is paused",
         false,
         {{kMenu, [] { g_MasterMixer->Pause(), Press(KEY_ESCAPE); }}},
         "Quit",
         nullptr,
         "Unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left its save, which would bring up Continue and the question
        // about abandoning. Removing a file that is not there is no error.
        fs::remove(SaveFor("quickpack"));
        if (c.saved) WriteSave("quickpack", 5000);
        // A word that no button of the difficulty menu sets, so any change comes from a choice
        // made in this case.
        universe().currentDifficulty = "Unset";
        PlayMusic();
        // Drops the sounds of the case before, or the first one found below could be an old one.
        ClearEffects();
        Script player(c.steps);
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), c.choice);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(universe().currentDifficulty, c.difficulty);
        // One case pauses the mixer; it must not stay paused for the checks below or for the case
        // after it.
        g_MasterMixer->Resume();
        const std::string choice = c.choice;
        // Only the two choices that lead into a game end the music. Backing out of the difficulty
        // menu gives "Quit" in the end, so the music has to have survived the N.
        EXPECT_EQ(g_MasterMixer->MusicPlaying(), choice == "Continue" || choice == "New Game" ? 0 : 1);
        const std::vector<std::string> sounds = EffectsPlayed();
        if (c.sound) {
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(sounds.front(), c.sound);
        } else {
            EXPECT_TRUE(sounds.empty());
        }
        // Without a saved game no question is asked.
        for (const std::string& frame : player.Frames()) {
            // This holds for the case with a saved game too, as it chooses Continue and not New
            // Game.
            EXPECT_EQ(frame.find("Abandon Current Game?"), std::string::npos);
        }
        // Keys and buttons held or pressed by one case must not reach the next.
        ResetInput();
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The second press of a double click lands where the first one's click opened a screen, or went
// back to one: only a press of its own acts there.
TEST_F(MainMenuTest, ADoubleClicksSecondPressActsOnNoScreenItsFirstOpenedOrWentBackTo) {
    // Both columns have six rows, so the same places serve two screens: row 0 is New Game here and
    // Easy in the difficulty menu, row 5 is Quit here and Cancel there.
    const ColumnBox newGame = ColumnPlace(400, 0, 6);
    const ColumnBox cancel = ColumnPlace(400, 5, 6);
    // Pressed in one step and released in the next, so that the menu sees the button held for a
    // frame before the click is complete.
    const auto pressAt = [](ColumnBox box) { return [box] { PointAt(box), HoldButton(1); }; };
    // Presses and releases where the pointer already rests. The count travels with the event: 2
    // marks the second press of a double click, 1 a press of its own.
    const auto tap = [](int clicks) {
        return [clicks] {
            InjectEvent({.type = InputEventType::MouseDown, .code = 1, .clicks = clicks});
            ReleaseButton(1);
        };
    };
    const std::function<void()> release = [] { ReleaseButton(1); };
    // After the ignored press a hot key chooses something else, so the result tells the two apart:
    // Insane and not Easy, Help and not Quit. The middle case taps at the same place with a count
    // of 1 and does choose Easy, which shows that the place itself is right.
    const struct Case {
        const char* what;
        std::vector<Script::Step> steps;
        const char* choice;
        const char* difficulty;
    } cases[] = {
        {"New Game double-clicked: Easy, under the second press, stays unchosen",
         {{kMenu, pressAt(newGame)}, {kMenu, release}, {"Easy", tap(2)}, {"Easy", PressKey('I')}},
         "New Game",
         "Insane"},
        {"a click of its own on Easy",
         {{kMenu, pressAt(newGame)}, {kMenu, release}, {"Easy", tap(1)}},
         "New Game",
         "Easy"},
        {"Cancel double-clicked: Quit, under the second press, stays unchosen",
         {{kMenu, PressKey('N')},
          {"Easy", pressAt(cancel)},
          {"Easy", release},
          {kMenu, tap(2)},
          {kMenu, PressKey('H')}},
         "Help",
         "Unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        universe().currentDifficulty = "Unset";
        Script player(c.steps);
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), c.choice);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(universe().currentDifficulty, c.difficulty);
        ResetInput();
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The abandoned game is settled only once the question and the difficulty have both been answered.
// Backing out at either point must leave the save, the records and the music as they were.
TEST_F(MainMenuTest, ANewGameOverASavedGameAsksFirstAndRecordsTheAbandonedGame) {
    const std::string question = "Abandon Current Game?";
    const struct Case {
        const char* what;
        int time;
        bool edited;
        std::vector<Script::Step> steps;
        const char* choice;
        bool recorded;  // a record added and the save deleted
        int cheat;
    } cases[] = {
        {"Cancel in the question",
         5000,
         false,
         {{kMenu, PressKey('N')}, {question.c_str(), PressKey(KEY_ESCAPE)}, {kMenu, PressKey(KEY_ESCAPE)}},
         "Quit",
         false,
         0},
        {"OK, then Cancel in the difficulty menu",
         5000,
         false,
         {{kMenu, PressKey('N')},
          {question.c_str(), PressKey(KEY_ENTER)},
          {"Easy", PressKey(KEY_ESCAPE)},
          {kMenu, PressKey(KEY_ESCAPE)}},
         "Quit",
         false,
         0},
        {"OK and a difficulty",
         5000,
         false,
         {{kMenu, PressKey('N')}, {question.c_str(), PressKey(KEY_ENTER)}, {"Easy", PressKey('E')}},
         "New Game",
         true,
         0},
        {"an edited save is recorded as a cheat game",
         5000,
         true,
         {{kMenu, PressKey('N')}, {question.c_str(), PressKey(KEY_ENTER)}, {"Easy", PressKey('E')}},
         "New Game",
         true,
         1},
        {"a save without play time records nothing and stays",
         0,
         false,
         {{kMenu, PressKey('N')}, {question.c_str(), PressKey(KEY_ENTER)}, {"Easy", PressKey('E')}},
         "New Game",
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSave("quickpack", c.time, c.edited);
        // The text is kept so that a save which should stay can be compared whole, not merely
        // found to exist.
        const std::string save = ReadText(SaveFor("quickpack"));
        // The records added by earlier cases stay in the player's file, so each case counts from
        // what it finds.
        const size_t before = RecordsOnFile().size();
        PlayMusic();
        Script player(c.steps);
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), c.choice);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(g_MasterMixer->MusicPlaying(), std::string(c.choice) == "New Game" ? 0 : 1);

        const std::vector<GameStatPtr> records = RecordsOnFile();
        if (c.recorded) {
            EXPECT_FALSE(fs::exists(SaveFor("quickpack")));
            // The ASSERT also guards the look at the last record below.
            ASSERT_EQ(records.size(), before + 1);
            const GameStat& record = *records.back();
            EXPECT_EQ(record.level, 2) << "one below the level it was saved at";
            // The record takes the score as the file has it, raised or not; what gives the edited
            // one away is the cheat mark, set although the save itself says 0.
            EXPECT_EQ(record.score, c.edited ? 9999 : 4321);
            EXPECT_EQ(record.time, 5000);
            EXPECT_EQ(record.cheatEnabled, c.cheat);
            // The day the game was abandoned, not the date written in the save.
            EXPECT_EQ(record.date, CurrentDate());
            // The difficulty of the abandoned game; the new one was started with Easy.
            EXPECT_EQ(record.difficulty, "Hard");
            // The player in memory holds the file's records.
            EXPECT_EQ(universe().playersArray[0]->gameStatsArray.size(), records.size());
        } else {
            // A save with no play time stays as well, even though the new game goes ahead.
            EXPECT_EQ(ReadText(SaveFor("quickpack")), save);
            EXPECT_EQ(records.size(), before);
        }
        fs::remove(SaveFor("quickpack"));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A saved game that a game over's record, held on a full disk, counts is continued only once the
// record and its count are written, the run writing over it; while the player cannot be saved,
// "Could Not Save Player" says so and the menu stays, the save and the held record as they were.
// A game held for another pack's save loses nothing by this one's run, which a full disk then keeps
// from nothing.
TEST_F(MainMenuTest, ContinuingASaveWhoseRecordIsHeldWritesThePlayerFirst) {
    // In each case the current pack is the quick pack. The fields said and written are both false
    // only when the held count belongs to the other pack: Continue then has nothing it must write
    // first.
    const struct Case {
        const char* what;
        const char* heldFor;  // the pack whose save the held game counts
        bool room;
        bool said;  // "Could Not Save Player", the menu staying
        bool written;
    } cases[] = {
        {"the disk full", "quickpack", false, true, false},
        {"with room", "quickpack", true, false, true},
        {"another pack's save counted, the disk full", "secondpack", false, false, false},
    };
    Player& player = *universe().playersArray[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index of the case goes into the play time, 5000, 5001, 5002, so each save has a
        // digest of its own. Otherwise a count written by one case would satisfy the check of a
        // later one.
        WriteSave("quickpack", 5000 + static_cast<int>(&c - cases));
        const std::string save = ReadText(SaveFor("quickpack"));
        const size_t before = RecordsOnFile().size();
        // The player now holds a record that could not yet be on file, tied to the digest of the
        // save it counts.
        player.AddGameStat(std::make_shared<GameStat>(), {c.heldFor, DigestsOfSave(save).sealed});
        const size_t held = player.heldGames.size();
        std::optional<FullDisk> disk;
        // The disk fills up only after the save and the starting count are in place, and stays
        // full for as long as this object lives.
        if (!c.room) disk.emplace(64);
        bool said = false;
        Script script(ContinueAnsweringNotSaved(said));
        // What is written to stderr during the run is caught and dropped, to keep it out of the
        // test's output; nothing is checked about it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), c.said ? "Quit" : "Continue");
        testing::internal::GetCapturedStderr();
        // Room again before the file is read and the held games are written below.
        disk.reset();
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(ReadText(SaveFor("quickpack")), save);
        // The count is still held exactly where the write failed. With the other pack's save
        // counted, nothing was ever held for this one.
        EXPECT_EQ(player.HoldsCountOf("quickpack"), c.said);
        Player reread;
        ASSERT_EQ(reread.LoadFromFile(universe().playersPath, kPlayer), 1);
        // All the held games are written together or none, so the file grows by their number or
        // not at all.
        EXPECT_EQ(reread.gameStatsArray.size(), before + (c.written ? held : 0));
        EXPECT_EQ(reread.IsCounted("quickpack", DigestsOfSave(save)), c.written);
        // Writes what the case left held, so the next one starts with nothing held and takes its
        // starting count from a complete file.
        ASSERT_EQ(player.SaveHeldGames(universe().playersPath), 1);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// Continue writes first the count the current player holds of the current pack's save: with two
// of each, the current ones at different indexes, that player's file counts the save once the menu
// has ended. Without a player or a pack nothing can be held, and Continue goes on, writing nothing.
TEST_F(MainMenuTest, ContinueWritesFirstTheCountTheCurrentPlayerHoldsOfTheCurrentPacksSave) {
    // The two good cases pair different indexes, 1 with 0 and 0 with 1, so a mix-up of the
    // player's index with the pack's would write for the wrong one and show.
    const struct Case {
        const char* what;
        int player, pack;  // the current ones; -1: that list emptied once the count is held
    } cases[] = {
        {"the second player, on the first pack", 1, 0},
        {"the first player, on the second pack", 0, 1},
        {"no player", -1, 0},
        {"no pack", 1, -1},
    };
    // A made-up digest is enough: no save is written in this test, and C answers even with
    // Continue hidden.
    const std::string digest(32, 'D');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AddSecondPack();
        // Taken after AddSecondPack(), which replaces the universe.
        Universe& u = universe();
        ASSERT_EQ(u.AddPlayer("Zoe"), 0);
        // For -1 the index stays at 0, since the count has to be held by a real player for a real
        // pack before the list is emptied.
        u.currentPlayerIndex = std::max(c.player, 0);
        u.currentPackIndex = std::max(c.pack, 0);
        // The pointer and the name are copies, so both can still be used after the lists are
        // cleared.
        const PlayerPtr player = u.playersArray.at(u.currentPlayerIndex);
        const std::string saveName = u.packsArray.at(u.currentPackIndex)->saveName;
        player->AddGameStat(std::make_shared<GameStat>(), {saveName, digest});
        const bool written = c.player >= 0 && c.pack >= 0;
        if (c.player < 0) u.playersArray.clear();
        if (c.pack < 0) u.packsArray.clear();
        bool said = false;
        Script script(ContinueAnsweringNotSaved(said));
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Continue");
        EXPECT_FALSE(said);
        // Either the count went to the file and is no longer held, or nothing was written and the
        // player still holds it.
        EXPECT_EQ(player->HoldsCountOf(saveName), !written);
        Player reread;
        ASSERT_EQ(reread.LoadFromFile(u.playersPath, player->folderName), 1);
        EXPECT_EQ(reread.IsCounted(saveName, {digest, ""}), written);
        EXPECT_EQ(g_DebugLog, "");
    }
}

// Something changes while the menu is open, then one of its screens is opened and closed. The
// first frame afterwards shows what the menu took up: saved games after Players, but labels only
// after Options.
TEST_F(MainMenuTest, PlayersScoresAndOptionsComeBackWithTheColumnLaidOutAgainAsEachShould) {
    const std::vector<std::string> six = {"New Game", "Players", "Scores", "Options", "Help", "Quit"};
    const std::vector<std::string> seven = {"Continue", "New Game", "Players", "Scores", "Options", "Help", "Quit"};
    const std::vector<std::string> french = {"Nouvelle partie", "Joueurs", "Scores", "Options", "Aide", "Quitter"};
    std::vector<DrawCall> frame;
    const struct Case {
        const char* what;
        bool saved;
        // It runs after the column was first laid out, so its effect can show only if the menu
        // lays the column out again on coming back.
        std::function<void()> meanwhile;  // while the menu is open, just before the key
        int key;
        FrameTest back;  // the first frame back on the menu
        std::vector<std::string> column;
    } cases[] = {
        {"Players, after a saved game appeared: Continue shows", false, [this] { WriteSave("quickpack", 5000); }, 'P',
         kMenu, seven},
        {"Players, after the saved game went: Continue goes", true, [this] { fs::remove(SaveFor("quickpack")); }, 'P',
         kMenu, six},
        {"Players keeps the labels of another language", false, [] { g_language = "fr"; }, 'P', kMenu, six},
        {"Options reads the labels again", false, [] { g_language = "fr"; }, 'O', Shows("Quitter"), french},
        {"Scores", false, [] {}, 'S', kMenu, six},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left French behind, and the menu would then open without the
        // "Quit" that the first step waits for.
        g_language = "en";
        fs::remove(SaveFor("quickpack"));
        if (c.saved) WriteSave("quickpack", 5000);
        std::vector<Script::Step> steps = {{kMenu, [&] { c.meanwhile(), Press(c.key); }}};
        // Each screen is left by its own key: Scores by Enter, Players and Options by Escape.
        if (c.key == 'S') steps.push_back({"High Score", PressKey(KEY_ENTER)});
        if (c.key == 'P' || c.key == 'O') {
            // The language may have changed just before the screen opened, so its button can carry
            // either label.
            steps.push_back({[](const auto& calls) { return Drew(calls, "Go Back") || Drew(calls, "Retour"); },
                             PressKey(KEY_ESCAPE)});
        }
        steps.push_back({Keep(frame, c.back), PressKey(KEY_ESCAPE)});
        Script player(steps);
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
        ASSERT_TRUE(player.Finished());
        EXPECT_EQ(Column(frame), c.column);
    }

    // A new screen mode: Options sizes and places the buttons for the new scale.
    g_language = "en";
    fs::remove(SaveFor("quickpack"));
    // The mode changes with the menu already open, so its buttons were first placed for the old
    // size.
    Script player({{kMenu, [] { UseScreen(800, 600), Press('O'); }},
                   {"Go Back", PressKey(KEY_ESCAPE)},
                   {Keep(frame, kMenu), PressKey(KEY_ESCAPE)}});
    EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
    const std::vector<ShownButton> buttons = ButtonsIn(frame);
    ASSERT_EQ(buttons.size(), 8u);
    // The buttons come in drawing order with the hidden ones included: 0 is Continue and 4 is
    // Packs, both hidden here, so New Game at 1 is row 0 and Quit at 7 is row 5.
    ExpectAt(buttons[1], ColumnPlace(400, 0, 6));
    ExpectAt(buttons[7], ColumnPlace(400, 5, 6));
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainMenuTest, ThePackChooserMovesTheCurrentPackContinueAndThePreferences) {
    AddSecondPack();
    // Only the second pack has a save, so Continue shows exactly when that pack is the current
    // one.
    WriteSave("secondpack", 5000);
    const std::string prefsPath = userFolder + "data/prefs.xml";
    const std::string seven = "New Game|Players|Scores|Packs|Options|Help|Quit";
    const std::string eight = "Continue|" + seven;
    // One string for each column, so a failure prints both as a single line.
    auto joined = [](const std::vector<std::string>& labels) {
        std::string text;
        for (const std::string& label : labels) text += (text.empty() ? "" : "|") + label;
        return text;
    };
    const struct Case {
        const char* what;
        // The pack that is current when the menu opens, and so the one the chooser shows first.
        int startIndex;
        std::vector<Script::Step> chooser;
        int index;
        std::string column;
    } cases[] = {
        {"Down, Enter: the second pack, whose save brings Continue",
         0,
         {{"Quick Pack", PressKey(KEY_DOWN)}, {"Second Pack", PressKey(KEY_ENTER)}},
         1,
         eight},
        {"Escape: the pack stays",
         0,
         {{"Quick Pack", PressKey(KEY_DOWN)}, {"Second Pack", PressKey(KEY_ESCAPE)}},
         0,
         seven},
        {"back to the first pack",
         1,
         {{"Second Pack", PressKey(KEY_UP)}, {"Quick Pack", PressKey(KEY_ENTER)}},
         0,
         seven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        universe().currentPackIndex = c.startIndex;
        // The preferences are written on every road through the chooser, Cancel too.
        WritePrefs("<currentPackName>elsewhere</currentPackName>");
        std::vector<DrawCall> frame;
        std::vector<Script::Step> steps = {{kMenu, PressKey('K')}};
        steps.insert(steps.end(), c.chooser.begin(), c.chooser.end());
        steps.push_back({Keep(frame, kMenu), PressKey(KEY_ESCAPE)});
        Script player(steps);
        EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
        ASSERT_TRUE(player.Finished());
        EXPECT_EQ(universe().currentPackIndex, c.index);
        // The file named a pack that does not exist before the run, so a right name here was
        // written during it, even where the pack did not change.
        EXPECT_EQ(GetDataFromXML(ReadText(prefsPath), "currentPackName"), c.index == 1 ? "secondpack" : "quickpack");
        EXPECT_EQ(joined(Column(frame)), c.column);
        EXPECT_NE(TextCall(frame, std::string("Current Pack: ") + (c.index == 1 ? "Second Pack" : "Quick Pack")),
                  nullptr);
    }
    EXPECT_EQ(g_DebugLog, "");

    // A chooser that fails gives no pack's index: the pack stays, and the preferences are
    // written as after Cancel.
    universe().currentPackIndex = 1;
    WritePrefs("<currentPackName>elsewhere</currentPackName>");
    // The menu works on the universe it is given, while the chooser fails on the empty global one.
    // Holding the pointer here keeps the universe alive and lets the test put it back.
    const UniversePtr kept = g_gameUniverse;
    g_gameUniverse = nullptr;
    Script player({{kMenu, PressKey('K')}, {kMenu, PressKey(KEY_ESCAPE)}});
    EXPECT_EQ(DrawMainMenu(kept), "Quit");
    // Put back before universe() is used again below.
    g_gameUniverse = kept;
    EXPECT_EQ(universe().currentPackIndex, 1);
    EXPECT_EQ(GetDataFromXML(ReadText(prefsPath), "currentPackName"), "secondpack");
    // One line, from the chooser: the menu around it went on and logged nothing of its own.
    EXPECT_EQ(DebugLogLines(), (std::vector<std::string>{"menu:DrawChooseMenu() " + std::string(kNullAccessMessage)}));
}

// Hiding a button only moves it off the screen; its hot key still answers, as C does for Continue.
TEST_F(MainMenuTest, WithOnePackTheHiddenPacksButtonStillOpensTheChooser) {
    Script player({{kMenu, PressKey('K')}, {"Quick Pack", PressKey(KEY_ENTER)}, {kMenu, PressKey(KEY_ESCAPE)}});
    EXPECT_EQ(DrawMainMenu(g_gameUniverse), "Quit");
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(universe().currentPackIndex, 0);
    EXPECT_EQ(g_DebugLog, "");
}

// Quitting this way ends the whole process, so each case runs in a child. Only its exit status,
// its error output and the files it leaves can be checked.
TEST_F(MainMenuTest, CommandQOrAWindowCloseEndsTheProgramAtOnceWithoutWritingAnything) {
    // Command and Q go down in separate frames, so the quit has to notice a key that is still held
    // from an earlier one.
    const struct {
        const char* what;
        std::vector<Script::Step> steps;
    } cases[] = {
        {"Command held, then Q", {{kMenu, [] { Hold(KEY_LCOMMAND); }}, {kMenu, [] { Hold(KEY_Q); }}}},
        {"a window close", {{kMenu, [] { InjectEvent({.type = InputEventType::Terminate}); }}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSave("quickpack", 5000);
        // Both files are read before the child starts, to be compared word for word afterwards.
        const std::string prefs = ReadText(userFolder + "data/prefs.xml");
        const std::string save = ReadText(SaveFor("quickpack"));
        const ChildResult child = RunInChild([&] {
            // Gives the log something to save: a road out that writes the log would then leave the
            // error file, which must not appear.
            AddLineToDebugLog("a fault that quitting never saves");
            Script player(c.steps);
            DrawMainMenu(g_gameUniverse);
        });
        EXPECT_EQ(child.exitStatus, 0);
        EXPECT_EQ(child.err, "");
        EXPECT_FALSE(fs::exists(userFolder + "bx2_error_log.txt"));
        EXPECT_EQ(ReadText(userFolder + "data/prefs.xml"), prefs);
        EXPECT_EQ(ReadText(SaveFor("quickpack")), save);
    }
}

// An empty list is an ordinary state and gives a plain no. An index outside its list gives the
// same no but also leaves a line in the log.
TEST_F(MainMenuTest, ASavedGameIsOnlyFoundForAPlayerAndPackThatExist) {
    WriteSave("quickpack", 5000);
    const struct {
        const char* what;
        std::function<void(Universe&)> make;
        int logged;
    } cases[] = {
        {"no players", [](Universe& u) { u.playersArray.clear(); }, 0},
        {"no packs", [](Universe& u) { u.packsArray.clear(); }, 0},
        {"a player index past the end", [](Universe& u) { u.currentPlayerIndex = 3; }, 1},
        {"a negative pack index", [](Universe& u) { u.currentPackIndex = -1; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WriteSave("quickpack", 5000);
        // Found before the change, so the no that follows comes from the change alone.
        ASSERT_EQ(universe().ContinueExists(), 1);
        c.make(universe());
        EXPECT_EQ(universe().ContinueExists(), 0);
        EXPECT_EQ(static_cast<int>(DebugLogLines().size()), c.logged) << g_DebugLog;
    }
}

// With no universe the menu cannot even start. No script is set, so the call has to return by
// itself, and the empty text tells this apart from every button's choice.
TEST_F(MainMenuTest, AFailureEndsTheScreenWithTheEmptyChoiceAndNoFade) {
    EXPECT_EQ(DrawMainMenu(nullptr), "");
    EXPECT_EQ(DebugLogLines(), (std::vector<std::string>{"menu:DrawMainMenu() " + std::string(kNullAccessMessage)}));
}

}  // namespace
