// The main menu as a player meets it, through the end-to-end harness: the first start's column
// with its caption and hover colours, a saved game that asks before it is abandoned and is then
// recorded, the pack chooser over two packs, the scores screen, double clicks on buttons that open
// a screen, and every way out (Ctrl+Q, Q before Ctrl, Escape after the fade-out, Help through the
// browser, closing the window).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/open_url.h"
#include "platform/runtime.h"
#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

// After GoogleTest, whose names the X headers' macros (None, Bool) would otherwise replace.
#include <X11/Xlib.h>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kPlayer = "Nameless Wonder";
const std::string kPlayerFile = "data/players/" + kPlayer + "/player.xml";
std::string SaveFile(const std::string& saveName) { return "data/players/" + kPlayer + "/save_" + saveName + ".xml"; }

// The shipped default preferences on the quick pack.
std::string QuickPackPrefs() { return ShippedPrefs({{"currentPackName", "quickpack"}}); }

// A saved game at level 2 with this play time, sealed as the game seals it; an edited one had
// its score raised afterwards.
std::string SaveText(const std::string& pack, int time, bool edited) {
    std::string save = SealedSave({.level = "Level Two", .number = 2, .score = 10, .time = time, .pack = pack});
    if (edited) save.replace(save.find("<score>10<"), 10, "<score>99<");
    return save;
}

// A button's height, from the menu font's as the game measures it, and where row i of n of the
// menu column starts (its border one pixel above).
float RowHeight() {
    static const float height = [] {
        const TImageFontPtr font = LoadImageFont(Resources() + "data/fonts/DejaVuSans.ttf", 30, 4);
        SetImageFont(font);
        const float h = static_cast<float>(TextHeight("X")) * 0.95f;
        SetImageFont(nullptr);
        return h;
    }();
    return height;
}
float RowTop(int i, int n) {
    const float row = RowHeight() + 4;
    return 210 + static_cast<float>(i) * row + (354 - static_cast<float>(n) * row) / 2;
}

GameOptions OptionsFor(const DataFolder& data, int frameMs = 40) {
    return {.dataDir = data.Path(), .frameMs = frameMs};
}

// --- (a) The first start.

TEST(MainMenu, AFirstStartShowsSixButtonsInTheirRowsTheCaptionInWhiteAndTheHoverColours) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu: six buttons", MenuWith(game, 6)));
    // The pointer on the right end of the second button, away from where its colours are read.
    const int x0 = game.Window().x, y0 = game.Window().y;
    game.MoveTo(x0 + 690, y0 + static_cast<int>(RowTop(1, 6)) + 15);
    // The window is 1024x768: its pixels are the layout's, moved to where it stands.
    const auto at = [&](int x, int y, int w, int h) { return Region{x0 + x, y0 + y, w, h}; };
    ASSERT_TRUE(game.WaitForScreen("the second button under the pointer", [&](const Screenshot& s) {
        return s.Mean(at(330, static_cast<int>(RowTop(1, 6)) + 4, 40, 10)).g > 90;
    }));
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, "a-first-start");

    // Each border where the column's rows put it.
    const std::vector<Stretch> runs = ButtonRows(shot, View(game.Window()));
    ASSERT_EQ(runs.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(runs[static_cast<size_t>(i)].from - y0, RowTop(i, 6) - 1, 1.5) << "row " << i;
        EXPECT_NEAR(runs[static_cast<size_t>(i)].to - y0, RowTop(i, 6) + RowHeight(), 1.5) << "row " << i;
    }
    // The hovered face is lighter green and its label white (at the label's alpha of 0.66); the
    // others dark with green labels.
    auto whitish = [](Rgb c) { return c.r > 140 && c.b > 140; };
    for (int i = 0; i < 6; ++i) {
        const Region face = at(330, static_cast<int>(RowTop(i, 6)) + 4, 40, 10);
        const Region label = at(330, static_cast<int>(RowTop(i, 6)), 360, static_cast<int>(RowHeight()));
        if (i == 1) {
            EXPECT_GT(shot.Mean(face).g, 90) << shot.Mean(face);
            EXPECT_GT(shot.Count(label, whitish), 100);
        } else {
            EXPECT_LT(shot.Mean(face).g, 70) << "row " << i << ": " << shot.Mean(face);
            EXPECT_EQ(shot.Count(label, whitish), 0) << "row " << i;
            EXPECT_GT(shot.Count(label, [](Rgb c) { return c.g > 120 && c.r < 60; }), 50) << "row " << i;
        }
    }
    // The caption's two lines in white, centred under the box: 589 and 627 at this height.
    for (const int y : {589, 627}) {
        const Region line = at(100, y, 824, 36);
        EXPECT_GT(shot.Count(line, IsLight(230)), 300) << y;
        EXPECT_EQ(shot.Count(line, [](Rgb c) { return c.r > 200 && c.g < 190 && c.b < 190; }), 0) << "not pink";
        EXPECT_EQ(shot.Count(at(100, y, 100, 36), IsLight(230)), 0) << "centred, not from the left";
    }
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

// --- (b) A saved game.

// From the main menu into the quick pack's first level: N, then Normal.
void NewGame(GameRun& game) {
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty menu", MenuWith(game, 5)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
}

// The first level cleared with one shot: the game saves itself at the change of level.
void ToSecondLevel(GameRun& game) {
    Launch(game);
    ASSERT_TRUE(WaitForUserFileInGameTime(game, SaveFile("quickpack")));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
}

TEST(MainMenu, ASavedGameIsOnTopAndIsAbandonedOnlyAfterTheQuestionAndADifficulty) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));

    // The game's own save, written at the first change of level, then the menu by the pause.
    NewGame(game);
    ToSecondLevel(game);
    const std::string save = game.ReadUserFile(SaveFile("quickpack")).value_or("");
    ASSERT_EQ(Element(save, "level"), "2") << save;
    ASSERT_GT(std::stoi("0" + Element(save, "time")), 0) << save;
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("m");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue on top", MenuWith(game, 7)));
    game.SaveScreenshot("b-with-continue");
    EXPECT_EQ(game.ReadUserFile(SaveFile("quickpack")), save);

    // N, then Escape at the question: nothing changes.
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));
    game.SaveScreenshot("b-abandon-question");
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MenuWith(game, 7)));
    EXPECT_EQ(game.ReadUserFile(SaveFile("quickpack")), save);

    // N, Enter, then Escape in the difficulty menu: nothing changes either.
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the difficulty menu", MenuWith(game, 5)));
    game.SaveScreenshot("b-difficulty");
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MenuWith(game, 7)));
    EXPECT_EQ(game.ReadUserFile(SaveFile("quickpack")), save);
    EXPECT_EQ(Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), 0);

    // N, Enter, E: the abandoned game becomes a record, one level below where it was saved.
    const std::string playerBefore = game.ReadUserFile(kPlayerFile).value_or("");
    ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game, "e"));
    ASSERT_TRUE(game.WaitForUserFileChange(kPlayerFile, playerBefore));
    const std::string player = game.ReadUserFile(kPlayerFile).value_or("");
    EXPECT_EQ(Occurrences(player, "<gameStat>"), 1) << player;
    EXPECT_EQ(Element(player, "level"), "1");
    EXPECT_EQ(Element(player, "score"), Element(save, "score"));
    EXPECT_EQ(Element(player, "time"), Element(save, "time"));
    EXPECT_EQ(Element(player, "date"), CurrentDate());
    EXPECT_EQ(Element(player, "cheatEnabled"), "0");
    EXPECT_EQ(game.UserFileMode(SaveFile("quickpack")), -1);
    QuitFromPlay(game);
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
}

TEST(MainMenu, AnEditedSaveIsRecordedAsACheatGameAndOneWithoutPlayTimeNotAtAll) {
    const struct {
        const char* what;
        bool played;  // the save left by a game-over choice; else an edited one put in place
        int records;  // after the new game has started
        const char* cheat;
    } cases[] = {{"an edited save", false, 1, "1"}, {"a save left by a game-over choice", true, 1, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder data({"app/quickpack"});
        GameRun game(OptionsFor(data));
        game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
        if (!c.played) game.SeedUserFile(SaveFile("quickpack"), SaveText("quickpack", 5000, true), 0444);
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        if (c.played) {
            // The quick pack's third level loses its ball, and with it the only life; the finished
            // game is recorded and Escape leaves a save of that level without play time.
            ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
            NewGame(game);
            ToSecondLevel(game);
            const std::string second = game.ReadUserFile(SaveFile("quickpack")).value_or("");
            Launch(game);
            ASSERT_TRUE(WaitForUserFileInGameTime(game, SaveFile("quickpack"), second));
            ASSERT_TRUE(game.WaitForScreenInGameTime("the game-over screen", OverGameWith(game, 4)));
            game.Tap("Escape");
        }
        ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
        const std::string save = game.ReadUserFile(SaveFile("quickpack")).value_or("");
        if (c.played) {
            EXPECT_EQ(Element(save, "time"), "0") << save;
        }
        const std::string playerBefore = game.ReadUserFile(kPlayerFile).value_or("");
        // The game start deletes the saved game in every case; the record is the menu's.
        ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game, "e"));
        EXPECT_EQ(game.UserFileMode(SaveFile("quickpack")), -1);
        const std::string player = game.ReadUserFile(kPlayerFile).value_or("");
        EXPECT_EQ(Occurrences(player, "<gameStat>"), c.records) << player;
        EXPECT_EQ(Element(player, "cheatEnabled"), c.cheat);
        if (c.played) {
            EXPECT_EQ(player, playerBefore) << "only the finished game is on record";
        }
        QuitFromPlay(game);
    }
}

// --- (c) Two packs.

TEST(MainMenu, WithTwoPacksTheChooserMovesTheCaptionThePreferencesAndContinue) {
    // The quick pack again as "Second Pack".
    DataFolder data({"app/quickpack"});
    data.AddPack("app/quickpack", "secondpack");
    fs::copy_file(FixturePath("menu/secondpack/info.xml"), data.Pack("secondpack") + "info.xml",
                  fs::copy_options::overwrite_existing);
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    game.SeedUserFile(SaveFile("secondpack"), SaveText("secondpack", 5000, false), 0444);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("seven buttons: Packs, no Continue", MenuWith(game, 7)));
    const Screenshot before = game.Capture();
    game.SaveScreenshot(before, "c-two-packs");

    game.Tap("k");
    ASSERT_TRUE(game.WaitForScreen("the pack chooser", ChooserShown(game)));
    game.SaveScreenshot("c-chooser-quick-pack");
    const Screenshot first = game.Capture();
    game.Tap("Down");
    const Region label = View(game.Window()).Area(312, static_cast<int>(RowTop(1, 6)), 400, 30);
    ASSERT_TRUE(game.WaitForScreen("the second pack's name", [&](const Screenshot& s) {
        return ChooserShown(game)(s) && s.Differences(first, label, 60) > 50;
    }));
    game.SaveScreenshot("c-chooser-second-pack");
    const std::string prefs = game.ReadUserFile("data/prefs.xml").value_or("");
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("eight buttons: Continue for the second pack's save", MenuWith(game, 8)));
    const Screenshot after = game.Capture();
    game.SaveScreenshot(after, "c-second-pack-current");
    ASSERT_TRUE(game.WaitForUserFileChange("data/prefs.xml", prefs));
    EXPECT_EQ(Element(game.ReadUserFile("data/prefs.xml").value_or(""), "currentPackName"), "secondpack");
    // The pack line of the caption names another pack; the player line stays.
    const View v(game.Window());
    EXPECT_GT(after.Differences(before, v.Area(100, 627, 824, 36), 60), 100);
    EXPECT_EQ(after.Differences(before, v.Area(100, 589, 824, 36), 60), 0);

    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second pack's saved game in play", Playing(game)));
    game.SaveScreenshot("c-continued-second-pack");
}

// --- (d) The scores.

TEST(MainMenu, TheScoresScreenShowsThePlayersRecordsAndEnterGoesBack) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    // Two players' files; Bob's best score is from a game played with the cheat keys.
    SeedPlayers(game, {{"Alice", {{12345, 3, 90061000, 0}, {500, 1, 1000, 0}}},
                       {"Bob", {{7777, 2, 60000, 0}, {999999, 9, 5000, 1}}}});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("s");
    ASSERT_TRUE(game.WaitForScreen("the scores screen", ScoresShown(game)));
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, "d-scores");
    // Three rows in each table (the cheated game is left out): the first green, then white.
    auto green = [](Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; };
    const View v(game.Window());
    for (const int left : {20, 522}) {
        EXPECT_GT(shot.Count(v.Area(left, 100, 480, 22), green), 30) << left;
        for (const int row : {1, 2}) {
            EXPECT_GT(shot.Count(v.Area(left, 100 + 22 * row, 480, 22), IsLight(180)), 30) << left;
        }
        // Below the third row's letters, where a fourth row's would be.
        EXPECT_EQ(shot.Count(v.Area(left, 172, 480, 14), IsLight(100)), 0) << left;
    }
    // The four totals in green under the panels.
    for (const int y : {500, 530, 560, 590}) EXPECT_GT(shot.Count(v.Area(150, y, 724, 26), green), 50) << y;
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForFrames(kFramesAfterAKey));
    EXPECT_TRUE(ScoresShown(game)(game.Capture())) << "Escape does not leave the scores";
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MenuWith(game, 6)));
}

// --- (e) Double clicks.

// A double click on a button whose click opens another screen: its second press, under the pointer
// on the new screen, acts on nothing there. SDL counts presses in one place as a double click when
// they come within its double-click time, here long enough for the second to wait for the screen
// the first opened on any machine; a press more than a row away is a click of its own.
TEST(MainMenu, ADoubleClickActsOnTheButtonItHitsAndOnNothingItsFirstClickOpened) {
    DataFolder data({"app/quickpack"});
    GameOptions options = OptionsFor(data);
    options.env = {{"SDL_MOUSE_DOUBLE_CLICK_TIME", "60000"}};
    GameRun game(options);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    // The middle of row i of the six: every screen here has its buttons in six rows.
    const auto clickRow = [&](int i) {
        game.MoveTo(game.Window().x + 512, game.Window().y + static_cast<int>(RowTop(i, 6) + RowHeight() / 2));
        const long run = game.FramesRun();
        game.Click();
        // Away from the labels, which the screens are told by, once the click was let go inside.
        ASSERT_TRUE(game.WaitForFramesAfter(run, kFramesAfterAKey));
        Park(game);
    };
    const auto doubleClick = [&](int row, const std::string& what, const ScreenTest& opened, const std::string& shot) {
        ASSERT_NO_FATAL_FAILURE(clickRow(row));
        ASSERT_TRUE(game.WaitForScreen(what, opened));
        ASSERT_NO_FATAL_FAILURE(clickRow(row));
        const long run = game.FramesRun();
        ASSERT_TRUE(game.WaitForFramesAfter(run, kFramesAfterAKey));
        const Screenshot after = game.Capture();
        game.SaveScreenshot(after, shot);
        EXPECT_TRUE(opened(after)) << what << " stays, as a single click left it";
    };

    // Options, on the fourth row, where the options screen has Audio.
    ASSERT_NO_FATAL_FAILURE(doubleClick(3, "the options", OptionsShown(game), "options-after-a-double-click"));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MenuWith(game, 6)));

    // New Game, on the first row, where the difficulty menu has Easy; then a click on Hard.
    ASSERT_NO_FATAL_FAILURE(
        doubleClick(0, "the difficulty menu", MenuWith(game, 5), "difficulties-after-a-double-click"));
    ASSERT_NO_FATAL_FAILURE(clickRow(2));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the game, after a click on Hard", Playing(game)));
    game.SaveScreenshot("play-after-a-click-on-hard");
    QuitFromPlay(game);
}

// --- (f) The ways out.

TEST(MainMenu, CtrlHeldThenQEndsTheGameAtOnceButQBeforeCtrlDoesNothing) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));

    // Q seen held on its own before Ctrl comes, then both held for as long as a quit would take.
    ASSERT_TRUE(ActedOn(game, [&] { game.KeyDown("q"); }));
    game.KeyDown("Ctrl");
    ASSERT_TRUE(game.WaitForFrames(kFramesAfterAKey));
    game.KeyUp("Ctrl");
    game.KeyUp("q");
    ASSERT_TRUE(game.WaitForFrames(kFramesAfterAKey));
    EXPECT_TRUE(game.Running());
    EXPECT_TRUE(MenuWith(game, 6)(game.Capture()));

    ASSERT_TRUE(ActedOn(game, [&] { game.KeyDown("Ctrl"); }));
    game.KeyDown("q");
    ASSERT_TRUE(game.WaitForExit());
    game.KeyUp("q");
    game.KeyUp("Ctrl");
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml"), QuickPackPrefs());
}

TEST(MainMenu, EscapeQuitsAfterTheFadeOut) {
    DataFolder data({"app/quickpack"});
    // Short frames make the fade long enough to be seen.
    GameRun game(OptionsFor(data, 5));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("Escape");
    // Half-way: the title darkened but still there, and no button, box or caption. Read with the
    // game held, so that a busy machine's reading cannot take longer than the fade.
    Screenshot fading;
    ASSERT_TRUE(game.WaitUntil("the title fading to black, without buttons", [&] {
        fading = game.CaptureHeld();
        const View v(game.Window());
        return ButtonsShown(fading, v) == 0 && !OnMenuBackground(fading, v) &&
               fading.Count(v.Area(650, 60, 250, 90), [](Rgb c) { return c.r > 40 && c.r > 2 * c.b; }) > 1000 &&
               fading.Count(v.Area(100, 589, 824, 74), IsLight(100)) == 0;
    }));
    game.SaveScreenshot(fading, "e-fading-out");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), "");
}

// Help hands the page to xdg-open and ends. The page opened where xdg-open says it handed it to a
// browser, or where a window of the browser it runs shows while xdg-open runs (it runs a browser
// that was not running yet itself, until the browser ends), whatever frame a window manager puts
// around it (icewm's passes the window manager by); another program's window, a terminal the
// player opens meanwhile, is not the browser's. Otherwise the player is told where the page is,
// in an alert over the desktop and on standard error: as a failure, with status 1, where xdg-open
// finds no browser (slowly on a busy machine too) or is missing, and where, on a desktop that is X
// alone, it shows no window within the wait (a helper of its that hangs, which is ended with what
// it started in its process group); as what the game cannot tell, with status 0, where a window of
// another window system (Wayland) might be the browser's. The browser it started is the player's
// and stays, with xdg-open where it waits for it; nothing else it started does but a helper in a
// session of its own, however it got there, which the alert says is still running, and no session
// bus is launched for it.
// WhereItIs: either failure, as the load decides which comes first, the wait's end or xdg-open's
// own.
enum class Said { Nothing, CouldNotOpen, DidNotOpen, DidNotOpenSomeLeft, MayNotHaveOpened, WhereItIs };

enum class Desktop {
    X,                // X alone, as the harness's
    XShowingOne,      // the same, where the browser xdg-open runs shows a window (the test's) once asked
    IceWMShowingOne,  // the same under icewm, whose frames pass it by
    XShowingAnother,  // the same, where another program shows a window of its own meanwhile (the test's)
    Wayland,          // X beside a Wayland display, whose windows the game cannot see
    MachineOpener,    // X, with the machine's own xdg-open and no browser for it to find
};

struct HelpCase {
    const char* name;
    // The rest of an xdg-open that has written down the page it was given, with $here its
    // folder: what stays for a browser it starts writes its id to $here/browser.pid, a helper its
    // processes' to $here/helper.pid. nullptr: there is none.
    const char* opener;
    int status;
    Said said;
    Desktop desktop = Desktop::X;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

// The ids a fake wrote to that file, a line each.
std::vector<pid_t> IdsIn(const std::string& path) {
    std::vector<pid_t> ids;
    std::istringstream lines(fs::exists(path) ? ReadFile(path) : "");
    for (pid_t id = 0; lines >> id;) ids.push_back(id);
    return ids;
}

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, OpensThePageInTheBrowserOrShowsWhereItIsAndLeavesOnlyTheBrowserRunning) {
    const HelpCase c = GetParam();
    DataFolder data({"app/quickpack"});
    ScratchFolder stub, empty;
    const std::string opened = stub.path() + "/opened.txt";
    if (c.opener) {
        std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\nhere='" << stub.path() << "'\n"
                                                 << "printf '%s' \"$1\" > \"$here/opened.txt.part\" && "
                                                    "/bin/mv \"$here/opened.txt.part\" \"$here/opened.txt\"\n"
                                                 << c.opener << "\n";
        fs::permissions(stub.path() + "/xdg-open", fs::perms::owner_all);
    }
    GameOptions options = OptionsFor(data);
    if (c.desktop == Desktop::MachineOpener) {
        ASSERT_TRUE(fs::exists("/usr/bin/xdg-open")) << "xdg-utils is not installed (scripts/install-deps --tests)";
        // A desktop it does not know, no browser of the machine's own, no program found for the
        // page: nothing to open it with, as on a machine with no browser installed.
        options.env = {{"PATH", "/usr/bin:/bin"},
                       {"BROWSER", "no-browser-here"},
                       {"XDG_DATA_DIRS", empty.path()},
                       {"MAILCAPS", empty.path() + "/mailcap"}};
        options.unset = {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",      "DESKTOP_SESSION",
                         "KDE_FULL_SESSION",    "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"};
    } else {
        // Only the stub's folder: an xdg-open of the machine's own must not answer instead.
        options.env.emplace_back("PATH", stub.path());
    }
    // Named, not served: the game still runs on X, and a window there is still seen.
    if (c.desktop == Desktop::Wayland) options.env.emplace_back("WAYLAND_DISPLAY", "wayland-nowhere");
    // The sound as it is played, in real time: the file grows while the device is open.
    const std::string sound = stub.path() + "/sound.raw";
    options.env.insert(options.env.end(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}});
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    std::optional<WindowManager> manager;
    if (c.desktop == Desktop::IceWMShowingOne) {
        manager.emplace(game, WindowManager::Kind::IceWM);
        ASSERT_TRUE(manager->Start());
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("h");

    const std::string page = data.Path() + "help/index.html";
    std::optional<uintmax_t> silent;
    std::optional<OtherWindow> shownWindow;
    if (c.opener) {
        ASSERT_TRUE(game.WaitUntil("the browser to be asked", [&] { return fs::exists(opened); }));
        EXPECT_EQ(ReadFile(opened), page);
        // While xdg-open is waited for, and the alert is up, the game is silent: its sound, ended
        // with its window by now, does not grow until the game ends.
        silent = fs::file_size(sound);
        if (c.desktop == Desktop::XShowingOne || c.desktop == Desktop::IceWMShowingOne) {
            // Naming the browser, which xdg-open started, as its program.
            const std::string started = stub.path() + "/browser.pid";
            ASSERT_TRUE(game.WaitUntil("the browser to start", [&] { return IdsIn(started).size() == 2; }));
            shownWindow.emplace(game, Region{100, 100, 400, 300}, false, IdsIn(started).back());
        }
        if (c.desktop == Desktop::XShowingAnother) shownWindow.emplace(game, Region{20, 20, 300, 200}, false, getpid());
    }
    if (c.said != Said::Nothing) {
        // The alert comes once xdg-open has answered, or the wait is over; the game waits for it.
        ASSERT_TRUE(WaitForAlert(game));
        game.SaveScreenshot(std::string("help-") + c.name);
        EXPECT_TRUE(game.Running()) << game.ExitDescription();
        game.Tap("space");
    }
    // Where nothing is said, the game ends on its own: an alert would keep it.
    ASSERT_TRUE(game.WaitForExit(kDefaultWait + kOpenUrlWait));
    EXPECT_EQ(game.ExitCode(), c.status) << game.ExitDescription() << "\n" << game.Stderr();
    if (silent) {
        EXPECT_EQ(fs::file_size(sound), *silent) << "the game's sound went on while xdg-open was waited for";
    }
    std::string said = game.Stderr();
    // SDL's disk driver says where it writes as the sound opens, before anything of the game's.
    const size_t notice = said.find("[" + sound + "].\n");
    if (notice != std::string::npos) said.erase(0, notice + sound.size() + 4);
    // Among what xdg-open says itself.
    const std::string where = "Open it by hand: " + page + "\n";
    const auto says = [&](const std::string& text) { return said.find(text) != std::string::npos; };
    switch (c.said) {
        case Said::Nothing:
            EXPECT_EQ(said, "");
            break;
        case Said::CouldNotOpen:
            EXPECT_TRUE(
                says("The help page could not be opened in a browser (xdg-open failed or is missing). " + where))
                << said;
            break;
        case Said::DidNotOpen:
            EXPECT_TRUE(
                says("The help page did not open in a browser (xdg-open neither answered nor showed a window "
                     "within 10 seconds, and was stopped). " +
                     where))
                << said;
            break;
        case Said::DidNotOpenSomeLeft:
            EXPECT_TRUE(
                says("The help page did not open in a browser (xdg-open neither answered nor showed a window "
                     "within 10 seconds; it was stopped, but something it started is still running). " +
                     where))
                << said;
            break;
        case Said::MayNotHaveOpened:
            EXPECT_TRUE(
                says("The help page may not have opened in a browser (the game cannot tell whether xdg-open "
                     "opened it). If no browser shows it, open it by hand: " +
                     page + "\n"))
                << said;
            break;
        case Said::WhereItIs:
            EXPECT_TRUE(says("The help page ") && said.ends_with(where)) << said;
            break;
    }

    // The browser, when one was started; a helper of xdg-open's that is still ending goes meanwhile.
    std::vector<pid_t> browser = IdsIn(stub.path() + "/browser.pid");
    std::sort(browser.begin(), browser.end());
    const std::vector<pid_t> helper = IdsIn(stub.path() + "/helper.pid");
    // The fakes start a browser wherever the page may have opened, and a helper that hangs where it
    // did not open within the wait: each ran.
    EXPECT_EQ(!browser.empty(), c.status == 0);
    if (c.said == Said::DidNotOpen || c.said == Said::DidNotOpenSomeLeft) {
        EXPECT_EQ(helper.size(), 2u) << "the helper and what it waits for";
    }
    // And a helper that outlived xdg-open, as the alert says.
    std::vector<pid_t> stays = browser;
    if (c.said == Said::DidNotOpenSomeLeft) stays.insert(stays.end(), helper.begin(), helper.end());
    std::sort(stays.begin(), stays.end());
    std::vector<pid_t> left;
    const bool onlyTheBrowser = game.WaitUntil(
        "only the browser to be left",
        [&] {
            left = game.ProcessesLeft();
            std::sort(left.begin(), left.end());
            return left == stays;
        },
        Millis(5000));
    EXPECT_TRUE(onlyTheBrowser) << "left running after the game:" << ProcessesDescribed(left)
                                << "\nthe browser:" << ProcessesDescribed(browser)
                                << "\nxdg-open's helper:" << ProcessesDescribed(helper);
    EXPECT_FALSE(fs::exists(game.GameHome() + "/.dbus")) << "a session bus was launched";
}

// The browser stands for itself: a sleep that stays when started in the background, or that
// xdg-open waits for, as it does for a browser that was not running yet; xdg-open then stays with
// it, as it may be the browser itself.
const char kBrowserStarted[] = "/bin/sleep 60 & echo $! > \"$here/browser.pid\"";
const char kBrowserWaitedFor[] =
    "echo $$ > \"$here/browser.pid\"; /bin/sleep 60 & echo $! >> \"$here/browser.pid\"; wait $!";
// A helper of xdg-open's that hangs, a script waiting on what it started, which xdg-open waits for;
// deaf to being asked to end, as a hung program may be.
const char kHelperHanging[] =
    "/bin/sh -c 'trap \"\" TERM; echo $$ >> \"$1/helper.pid\"; /bin/sleep 60 & echo $! >> \"$1/helper.pid\"; wait' "
    "helper \"$here\"";
// The same in a session of its own, out of xdg-open's process group, which outlives it.
const char kHelperOfItsOwnSession[] =
    "/usr/bin/setsid /bin/sh -c 'echo $$ >> \"$1/helper.pid\"; /bin/sleep 60 & echo $! >> \"$1/helper.pid\"; wait' "
    "helper \"$here\"";
// The same, left there by a process of xdg-open's that ends at once, as a program that forks twice
// to be on its own does.
const char kHelperLeftInASessionOfItsOwn[] =
    "( /usr/bin/setsid /bin/sh -c 'echo $$ >> \"$1/helper.pid\"; /bin/sleep 60 & echo $! >> \"$1/helper.pid\"; "
    "wait' helper \"$here\" & )\n/bin/sleep 60";
// As xdg-open looks for the desktop where nothing names it.
const char kAsksTheBus[] =
    "/usr/bin/dbus-send --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
    "org.freedesktop.DBus.GetNameOwner string:org.gnome.SessionManager\nexit 3";

INSTANTIATE_TEST_SUITE_P(
    MainMenu, Help,
    ::testing::Values(
        HelpCase{"ABrowser", kBrowserStarted, 0, Said::Nothing},
        HelpCase{"XdgOpenFailing", "exit 3", 1, Said::CouldNotOpen},
        HelpCase{"XdgOpenFailingSlowly", "/bin/sleep 5\nexit 3", 1, Said::CouldNotOpen},
        HelpCase{"NoXdgOpen", nullptr, 1, Said::CouldNotOpen},
        HelpCase{"XdgOpenRunningTheBrowserThatShowsAWindow", kBrowserWaitedFor, 0, Said::Nothing, Desktop::XShowingOne},
        HelpCase{"XdgOpenRunningTheBrowserThatShowsAWindowOnIceWM", kBrowserWaitedFor, 0, Said::Nothing,
                 Desktop::IceWMShowingOne},
        HelpCase{"XdgOpenRunningTheBrowserUnseenOnWayland", kBrowserWaitedFor, 0, Said::MayNotHaveOpened,
                 Desktop::Wayland},
        HelpCase{"XdgOpenWaitingForAHelperThatHangs", kHelperHanging, 1, Said::DidNotOpen},
        HelpCase{"AnotherProgramsWindowWhileXdgOpenWaitsForAHelperThatHangs", kHelperHanging, 1, Said::DidNotOpen,
                 Desktop::XShowingAnother},
        HelpCase{"XdgOpenWaitingForAHelperInASessionOfItsOwn", kHelperOfItsOwnSession, 1, Said::DidNotOpenSomeLeft},
        HelpCase{"XdgOpenHangingWithAHelperItLeftInASessionOfItsOwn", kHelperLeftInASessionOfItsOwn, 1,
                 Said::DidNotOpenSomeLeft},
        HelpCase{"XdgOpenAskingTheSessionBus", kAsksTheBus, 1, Said::CouldNotOpen},
        HelpCase{"TheMachinesXdgOpenWithNoBrowser", nullptr, 1, Said::WhereItIs, Desktop::MachineOpener}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainMenu, ClosingTheWindowEndsTheGame) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));

    game.CloseWindow();

    ExpectCleanExit(game);
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml"), QuickPackPrefs());
}

// At the question whether to abandon the saved game, the window's close answers it as Escape does
// and ends the game at once: the saved game stays, and nothing is counted.
TEST(MainMenu, ClosingTheWindowAtTheQuestionKeepsTheSavedGameAndEndsTheGame) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsFor(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    const std::string save = SaveText("quickpack", 5000, false);
    game.SeedUserFile(SaveFile("quickpack"), save, 0444);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue on top", MenuWith(game, 7)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));

    game.CloseWindow();

    ExpectCleanExit(game);
    EXPECT_EQ(game.ReadUserFile(SaveFile("quickpack")), save);
    EXPECT_EQ(Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), 0);
}

}  // namespace
