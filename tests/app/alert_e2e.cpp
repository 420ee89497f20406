// The game's own alert as a player meets it, through the end-to-end harness: why the program stops
// (a missing data folder, named with the error log) shows in a window of the game's, the same
// whatever the desktop offers (the virtual X server has neither zenity nor X fonts, so SDL's box
// would fail here anyway), which fits the screen, takes the keyboard's focus as it opens and closes
// on Return, Escape or Space wherever the pointer is, on a click on it or on its close, and the
// program then ends as it always did; it grabs nothing, so another program beside it keeps its
// clicks and keys, and gives the keyboard back where the pointer is as it goes. Over the game's own
// window, a click on that window leaves it up. A termination signal ends it at once with the same
// status. Natively on Wayland, on weston's desktop, the alert that comes after the game's window
// went shows and takes the keys too, and one that stands before any window of the game's opened
// ends the run as the display's loss does when the compositor ends. Start-up's alert that nothing
// is kept, ended by a signal, leaves the game's window unopened, and closed by its close button, on
// X or natively on weston, leads on to the main menu, which the game's window's own close then
// ends; and SDL's box, where the game's own cannot show, gets its text wrapped to fit, a Japanese
// folder name's characters two columns each, and ends at a signal as the alert does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

enum class Answer { Key, Click, Close };
// Who finds the data folder missing: a first run, or a returning player, whose preferences are
// there, with a player or with none yet (the first run ended before its player was written).
enum class Player { FirstRun, ReturningWithNone, Returning };
struct AlertCase {
    const char* name;
    Answer answer;
    Player player;
};

class MissingDataFolder : public ::testing::TestWithParam<AlertCase> {};

// The data folder is said as such: where the game looked and that nothing is there, and the error
// log, which holds what it missed, on standard error and in the alert, which says nothing of the
// players. Without its data the game knows no words for its errors, and said "An error occured" where
// a returning player was told first that none of the run's games would be kept, the default player's
// save having failed on them.
TEST_P(MissingDataFolder, SaysWhereTheGameLookedInTheGamesOwnWindowUntilItIsClosedAndEndsWithStatus1) {
    const AlertCase c = GetParam();
    GameRun game({.dataDir = "/nonexistent"});
    if (c.player != Player::FirstRun) game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    if (c.player == Player::Returning) SeedPlayers(game, {{"Nameless Wonder", {}}});
    const auto before = game.UserFiles();
    ASSERT_TRUE(game.Start());
    // Two lines and more of the message, the path of the error log, and how to close the window.
    ASSERT_TRUE(WaitForAlert(game, 5));
    const WindowInfo window = game.Window();
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, std::string("alert-") + c.name);
    EXPECT_GT(shot.Count({window.x, window.y, window.w, window.h}, IsDark(90)), 1500) << "the text's pixels";
    // One window, kept: one made anew for its picture would leave the desktop holding one gone.
    EXPECT_EQ(game.WindowsMapped(), std::vector<unsigned long>{window.id});
    EXPECT_TRUE(game.Running()) << "the alert waits; " << game.ExitDescription();
    EXPECT_EQ(game.Stderr(),
              "Brondelvix 2! cannot find its data: it looked in \"/nonexistent/\", which is not there. Install the "
              "game again, or set BX2_DATA_DIR to the folder that holds its data.\n\nPlease see the file named \"" +
                  game.UserFolder() + "bx2_error_log.txt\" for details.\n");
    EXPECT_EQ(ReadFile(game.UserFolder() + "bx2_error_log.txt"),
              "universe:Universe.Initialize() The data folder \"/nonexistent/data/\" cannot be found: "
              "\"/nonexistent/\" is not there.\n");

    switch (c.answer) {
        case Answer::Key:
            game.Tap("space");
            break;
        case Answer::Click:
            game.ClickAt(window.x + window.w / 2, window.y + window.h / 2);
            break;
        case Answer::Close:
            game.CloseWindow();
            break;
    }
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    // The player's files as they were, the error log and the lock beside them.
    auto after = game.UserFiles();
    after.erase("bx2_error_log.txt");
    after.erase("bx2.lock");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingDataFolder,
                         ::testing::Values(AlertCase{"Key", Answer::Key, Player::FirstRun},
                                           AlertCase{"Click", Answer::Click, Player::ReturningWithNone},
                                           AlertCase{"Close", Answer::Close, Player::Returning}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data folder the game finds but cannot read its data from: what is wrong with it.
struct DataFault {
    const char* name;
    mode_t folderMode, dataMode;  // the data folder's and its "data" folder's
    bool empty;                   // "data" holds nothing
    const char* said;             // after where the game looked, the folder standing for "{}"
    const char* logged;           // after the "data" folder's path
};

void PrintTo(const DataFault& c, std::ostream* os) { *os << c.name; }

class DataFolderAtFault : public ::testing::TestWithParam<DataFault> {};

// Each said as such, naming the folder, on standard error, in the alert and in the error log, where
// the game said "An error occured.  (Specifics are unavailable.)" of an empty "data" folder or one it
// could not enter, and "no folder named data" of a folder it could not enter. Run as a user without
// rights where the tests run as root, whom no mode keeps out.
TEST_P(DataFolderAtFault, IsNamedWithWhatIsWrongWithItInTheAlertAndTheRunEndsWithStatus1) {
    const DataFault c = GetParam();
    ScratchFolder scratch;
    const std::string folder = scratch.path() + "/";
    ASSERT_TRUE(std::filesystem::create_directory(folder + "data"));
    if (!c.empty) std::ofstream(folder + "data/default_prefs.xml") << "<prefs></prefs>\n";
    GameRun game(OptionsWithoutRights({.dataDir = folder}));
    GiveHomeToUserWithoutRights(game);
    ASSERT_EQ(chmod((folder + "data").c_str(), c.dataMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    game.SaveScreenshot(std::string("data-folder-") + c.name);
    const auto named = [&](std::string text) {
        if (const size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, folder);
        return text;
    };
    EXPECT_EQ(game.Stderr(), "Brondelvix 2! " + named(c.said) + "\n\nPlease see the file named \"" + game.UserFolder() +
                                 "bx2_error_log.txt\" for details.\n");
    EXPECT_EQ(ReadFile(game.UserFolder() + "bx2_error_log.txt"),
              "universe:Universe.Initialize() The data folder \"" + folder + "data/\" " + named(c.logged) + "\n");
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod((folder + "data").c_str(), 0700), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataFolderAtFault,
    ::testing::Values(
        DataFault{"EmptyData", 0755, 0755, true,
                  "cannot find its data: it looked in \"{}\", whose folder \"data\" is empty. Install the game again, "
                  "or set BX2_DATA_DIR to the folder that holds its data.",
                  "is empty."},
        DataFault{"DataNotEntered", 0755, 0644, false,
                  "cannot read its data: it looked in \"{}\", whose folder \"data\" it cannot enter (Permission "
                  "denied). Let your user into that folder, install the game again, or set BX2_DATA_DIR to the folder "
                  "that holds its data.",
                  "cannot be entered (Permission denied)."},
        DataFault{"FolderNotEntered", 0644, 0755, false,
                  "cannot read its data: it looked in \"{}\", which it cannot enter (Permission denied). Let your "
                  "user into that folder, install the game again, or set BX2_DATA_DIR to the folder that holds its "
                  "data.",
                  "cannot be reached: \"{}\" cannot be entered (Permission denied)."}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands at the data folder's own path, where BX2_DATA_DIR names no folder.
struct AtTheDataFolder {
    const char* name;
    const char* placed;  // as PlaceAt puts it
    const char* is;
};

void PrintTo(const AtTheDataFolder& c, std::ostream* os) { *os << c.name; }

class NoDataFolderThere : public ::testing::TestWithParam<AtTheDataFolder> {};

// Said as it is, in the alert and on standard error as in the error log: a plain file is no folder,
// a link to nothing is not there, and a loop of links is one, which no right of the player's would
// mend. The first two were said to hold no folder named "data", the loop to want the user let in.
// The player's words, where the tests run as root too: root's own look would end a loop first.
TEST_P(NoDataFolderThere, IsSaidAsWhatStandsThereAndTheRunEndsWithStatus1) {
    const AtTheDataFolder c = GetParam();
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch.path() + "/game";
    PlaceAt(folder, c.placed);
    GameRun game(OptionsWithoutRights({.dataDir = folder}));
    GiveHomeToUserWithoutRights(game);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    game.SaveScreenshot(std::string("no-data-folder-") + c.name);
    EXPECT_EQ(game.Stderr(), "Brondelvix 2! cannot find its data: it looked in \"" + folder + "/\", which " + c.is +
                                 ". Install the game again, or set BX2_DATA_DIR to the folder that holds its "
                                 "data.\n\nPlease see the file named \"" +
                                 game.UserFolder() + "bx2_error_log.txt\" for details.\n");
    EXPECT_EQ(ReadFile(game.UserFolder() + "bx2_error_log.txt"), "universe:Universe.Initialize() The data folder \"" +
                                                                     folder + "/data/\" cannot be found: \"" + folder +
                                                                     "/\" " + c.is + ".\n");
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(Standing, NoDataFolderThere,
                         ::testing::Values(AtTheDataFolder{"PlainFile", "a file of text", "is no folder"},
                                           AtTheDataFolder{"LinkToNothing", "<link to gone>", "is not there"},
                                           AtTheDataFolder{"LoopOfLinks", "<link to game>", "is a loop of links"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Beside another program, on a desktop with no window manager or with one.

enum class Desktop { NoWindowManager, Openbox };

const char* NameOf(Desktop desktop) { return desktop == Desktop::Openbox ? "Openbox" : "NoWindowManager"; }

// The alert of a game that finds no data, opened while another program's window, in the top left
// corner, has the keyboard: the alert must take it itself, as the harness gives it nothing.
struct AlertBesideAnotherProgram {
    explicit AlertBesideAnotherProgram(Desktop desktop) : desktop(desktop) {}

    void Open() {
        ASSERT_TRUE(game.StartServer());
        if (desktop == Desktop::Openbox) {
            manager.emplace(game);
            ASSERT_TRUE(manager->Start());
        }
        // Where no window manager is, the program takes the keyboard when clicked.
        other.emplace(game, Region{40, 40, 240, 160}, desktop == Desktop::NoWindowManager);
        ASSERT_TRUE(other->WaitUntilShown());
        const Region place = other->Place();
        game.ClickAt(place.x + place.w / 2, place.y + place.h / 2);
        ASSERT_TRUE(game.WaitUntil("the other program to have the click and the keyboard",
                                   [&] { return other->Clicks() == 1 && other->HasKeyboard(); }));
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(WaitForAlert(game, 5));
        alert = game.Window();
        game.SaveScreenshot(std::string("alert-beside-another-program-") + NameOf(desktop));
        ASSERT_GT(alert.x, place.x + place.w) << "the two windows side by side";
    }

    ::testing::AssertionResult StillUpAfterTheKeys() { return AlertStillUp(game, alert); }

    Desktop desktop;
    GameRun game{{.dataDir = "/nonexistent", .giveFocus = false}};
    // Ended before the game's X server.
    std::optional<WindowManager> manager;
    std::optional<OtherWindow> other;
    WindowInfo alert;
};

struct KeyCase {
    Desktop desktop;
    const char* key;
};

class AlertKeys : public ::testing::TestWithParam<KeyCase> {};

// The keys a dialog answers to close it with the pointer on another window, the others do not;
// with no window manager the alert must take the keyboard itself. Once it is gone, the keyboard is
// back with the program under the pointer: with no window manager X gives it to no window at all
// unless the alert said where it goes back.
TEST_P(AlertKeys, ReturnEscapeOrSpaceCloseItWhereverThePointerIsALetterOrAltDoNotAndTheKeyboardGoesBack) {
    const KeyCase c = GetParam();
    AlertBesideAnotherProgram run(c.desktop);
    ASSERT_NO_FATAL_FAILURE(run.Open());
    const Region place = run.other->Place();
    run.game.MoveTo(place.x + place.w / 2, place.y + place.h / 2);
    ASSERT_TRUE(run.StillUpAfterTheKeys());
    run.game.Tap("a");
    run.game.Tap("Alt");
    EXPECT_TRUE(run.StillUpAfterTheKeys());
    run.game.Tap(c.key);
    ASSERT_TRUE(run.game.WaitForExit());
    EXPECT_EQ(run.game.ExitCode(), 1) << run.game.ExitDescription();
    EXPECT_EQ(run.other->Typed(), "") << "the keys went to the alert";
    run.game.Type("after");
    EXPECT_TRUE(run.game.WaitUntil("the other program to have the keys typed after the alert",
                                   [&] { return run.other->Typed() == "after"; }))
        << "typed there: \"" << run.other->Typed() << "\"";
}

INSTANTIATE_TEST_SUITE_P(On, AlertKeys,
                         ::testing::Values(KeyCase{Desktop::NoWindowManager, "Return"},
                                           KeyCase{Desktop::NoWindowManager, "Escape"},
                                           KeyCase{Desktop::NoWindowManager, "space"},
                                           KeyCase{Desktop::Openbox, "Return"}),
                         [](const auto& info) { return std::string(NameOf(info.param.desktop)) + info.param.key; });

enum class HeldFrom { BeforeItOpened, AnotherWindowThatThenCloses };

struct HeldCase {
    Desktop desktop;
    HeldFrom from;
};

class AlertHeldReturn : public ::testing::TestWithParam<HeldCase> {};

// A Return held as the alert gets the keyboard closes it only once let go and pressed again, the
// X server's repeats of it nothing: the one that led to the alert, or one that ended a shell in a
// terminal beside it, whose window then went and left the keyboard to the alert.
TEST_P(AlertHeldReturn, ClosesItOnlyOncePressedAgain) {
    const HeldCase c = GetParam();
    AlertBesideAnotherProgram run(c.desktop);
    ASSERT_TRUE(run.game.StartServer());
    if (c.from == HeldFrom::BeforeItOpened) run.game.KeyDown("Return");
    ASSERT_NO_FATAL_FAILURE(run.Open());
    if (c.from == HeldFrom::AnotherWindowThatThenCloses) {
        const Region place = run.other->Place();
        run.game.ClickAt(place.x + place.w / 2, place.y + place.h / 2);
        ASSERT_TRUE(
            run.game.WaitUntil("the other program to have the keyboard", [&] { return run.other->HasKeyboard(); }));
        run.game.KeyDown("Return");
        // Repeats come every few hundredths of a second, more of them between two looks on a busy
        // machine.
        ASSERT_TRUE(run.game.WaitUntil("the other program to have the Return and its repeats",
                                       [&] {
                                           const std::string typed = run.other->Typed();
                                           return typed.size() >= 2 &&
                                                  typed.find_first_not_of('\r') == std::string::npos;
                                       }))
            << "typed there: \"" << run.other->Typed() << "\"";
        run.other->Close();
        run.game.MoveTo(5, 5);
        ASSERT_TRUE(run.game.WaitUntil("the alert to have the keyboard back",
                                       [&] { return KeysToTheFocus(run.game).Window() == run.alert.id; }));
    }
    // Repeats of the Return, which come every few hundredths of a second, reach the alert.
    KeysToTheFocus keys(run.game);
    ASSERT_EQ(keys.Window(), run.alert.id) << "the alert has the keyboard";
    ASSERT_TRUE(
        run.game.WaitUntil("the alert to have two repeats of the Return", [&] { return keys.Presses("Return") >= 2; }));
    EXPECT_TRUE(run.StillUpAfterTheKeys());
    run.game.KeyUp("Return");
    EXPECT_TRUE(run.StillUpAfterTheKeys());
    run.game.Tap("Return");
    ASSERT_TRUE(run.game.WaitForExit());
    EXPECT_EQ(run.game.ExitCode(), 1) << run.game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(On, AlertHeldReturn,
                         ::testing::Values(HeldCase{Desktop::NoWindowManager, HeldFrom::BeforeItOpened},
                                           HeldCase{Desktop::Openbox, HeldFrom::BeforeItOpened},
                                           HeldCase{Desktop::Openbox, HeldFrom::AnotherWindowThatThenCloses}),
                         [](const auto& info) {
                             return std::string(NameOf(info.param.desktop)) +
                                    (info.param.from == HeldFrom::BeforeItOpened ? "SinceBeforeItOpened"
                                                                                 : "InAWindowThatThenCloses");
                         });

class AlertBeside : public ::testing::TestWithParam<Desktop> {};

// A terminal beside the alert keeps what is typed into it, and a screen locker can take the
// keyboard; a click on the alert then closes it, though it no longer has the keyboard.
TEST_P(AlertBeside, AnotherProgramKeepsItsClicksAndKeysAndCanTakeTheKeyboardWhileItIsUp) {
    AlertBesideAnotherProgram run(GetParam());
    ASSERT_NO_FATAL_FAILURE(run.Open());
    EXPECT_TRUE(run.other->GrabKeyboard()) << "another program could not take the keyboard";
    const Region place = run.other->Place();
    run.game.ClickAt(place.x + place.w / 2, place.y + place.h / 2);
    ASSERT_TRUE(run.game.WaitUntil("the other program to have the click and the keyboard",
                                   [&] { return run.other->Clicks() == 2 && run.other->HasKeyboard(); }));
    run.game.Type("echo typed\n");
    EXPECT_TRUE(
        run.game.WaitUntil("the other program to have the keys", [&] { return run.other->Typed() == "echo typed\r"; }))
        << "typed there: \"" << run.other->Typed() << "\"";
    EXPECT_TRUE(run.StillUpAfterTheKeys());
    run.game.ClickAt(run.alert.x + run.alert.w / 2, run.alert.y + run.alert.h / 2);
    ASSERT_TRUE(run.game.WaitForExit());
    EXPECT_EQ(run.game.ExitCode(), 1) << run.game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(On, AlertBeside, ::testing::Values(Desktop::NoWindowManager, Desktop::Openbox),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// The load error of a pack's first level is said in the alert over the game's own window, which
// stays beneath it: a click on that window is no answer to the alert, as one on another program's
// is not.
TEST(AlertOverTheGame, AClickOnTheGamesOwnWindowBeneathItLeavesItUp) {
    DataFolder data({"app/quickpack"});
    std::ofstream(data.Pack("quickpack") + "levels/one.xml", std::ios::trunc)
        << "<level>\n\t<levelName>Level One</levelName>\n\t<paddle><spriteName>paddle_sprite</spriteName></paddle>\n"
           "\t<brick><brickName>no_such_brick</brickName><x>10</x><y>10</y></brick>\n</level>\n";
    GameRun game({.dataDir = data.Path(), .frameMs = 40});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    const WindowInfo beneath = game.Window();
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    game.Tap("n");
    ASSERT_TRUE(WaitForAlert(game));
    const WindowInfo alert = game.Window();
    ASSERT_NE(alert.id, beneath.id);
    // Its top left corner, well away from the alert in the middle.
    ASSERT_LT(beneath.x + 40, alert.x);
    ASSERT_LT(beneath.y + 40, alert.y);
    game.ClickAt(beneath.x + 40, beneath.y + 40);
    EXPECT_TRUE(AlertStillUp(game, alert));
    game.SaveScreenshot("alert-over-the-game-after-a-click-beneath");
    game.ClickAt(alert.x + alert.w / 2, alert.y + alert.h / 2);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

struct ScreenSize {
    int width, height;
};

class AlertOnAScreen : public ::testing::TestWithParam<ScreenSize> {};

// On a screen narrower than the alert's usual width too: the window gives way, its lines wrap to it.
TEST_P(AlertOnAScreen, LiesWhollyOnTheScreenWithEveryLineWrappedInsideItsMargins) {
    const ScreenSize size = GetParam();
    GameRun game({.width = size.width, .height = size.height, .dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    const WindowInfo window = game.Window();
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, "alert-" + std::to_string(size.width) + "x" + std::to_string(size.height));
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.w, size.width);
    EXPECT_LE(window.y + window.h, size.height);
    EXPECT_EQ(window.w, std::min(kAlertWidth, size.width));
    // No letter runs into the side margins: a line cut at the window's edge would.
    EXPECT_FALSE(shot.Any({window.x, window.y, 10, window.h}, IsDark(90)));
    EXPECT_FALSE(shot.Any({window.x + window.w - 10, window.y, 10, window.h}, IsDark(90)));
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AlertOnAScreen,
                         ::testing::Values(ScreenSize{480, 360}, ScreenSize{640, 480}, ScreenSize{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The alert waits for its close only: the wait's bound is one that a busy machine's sanitizer build
// keeps to, and a run still waiting for the close never would.
TEST(AlertSignal, ATerminationSignalWhileItIsUpEndsTheRunAtOnceWithItsStatusAndNoFileChanged) {
    GameRun game({.dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    // The error log the alert names is written before it comes up.
    const auto before = game.UserFiles();
    ASSERT_EQ(before.count("bx2_error_log.txt"), 1u);
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.UserFiles(), before);
    EXPECT_TRUE(game.ProcessesLeft().empty());
}

class StartUpAlertSignal : public ::testing::TestWithParam<int> {};

// Start-up's alert that no game of the run will be kept, ended by a signal: the run ends with status
// 0, saying nothing more, and the game's window never opens, not even for the moment before the
// main menu's first frame would take the signal.
TEST_P(StartUpAlertSignal, EndsTheRunWithStatus0AndTheGamesWindowNeverOpens) {
    GameRun game;
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    // No player can be saved where a named pipe stands in the players folder's place.
    PlaceAt(game.UserFolder() + "data/players", "<named pipe>");
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game));
    const WindowInfo alert = game.Window();
    const std::string said = game.Stderr();
    game.Signal(GetParam());
    ExpectCleanExit(game, said);
    EXPECT_EQ(game.WindowsMapped(), std::vector<unsigned long>{alert.id}) << "a window mapped after the alert's";
    EXPECT_EQ(game.FramesRun(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StartUpAlertSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

class StartUpAlertClosed : public ::testing::TestWithParam<WindowManager::Kind> {};

// Start-up's alert that no game of the run will be kept, closed by its window's close button (what
// the window manager sends then): the alert alone closes, and the run goes on to the main menu as
// after Return. SDL took the close of its only window for a quit, which the main menu then took. The
// game's window's own close then ends the run, as it does without an alert before.
TEST_P(StartUpAlertClosed, ByItsCloseButtonTheRunGoesOnToTheMainMenu) {
    GameRun game;
    WindowManager manager(game, GetParam());
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    // No player can be saved where a named pipe stands in the players folder's place.
    PlaceAt(game.UserFolder() + "data/players", "<named pipe>");
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game));
    const WindowInfo alert = game.Window();
    const std::string said = game.Stderr();
    game.CloseWindow();
    // The game's window, titled as the alert is, which may not have gone yet.
    ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [&](const WindowInfo& w) { return w.id != alert.id; }))
        << game.ExitDescription();
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    EXPECT_TRUE(game.Running()) << game.ExitDescription();
    game.CloseWindow();
    ExpectCleanExit(game, said);
}

INSTANTIATE_TEST_SUITE_P(On, StartUpAlertClosed,
                         ::testing::Values(WindowManager::Kind::Openbox, WindowManager::Kind::IceWM),
                         [](const auto& info) {
                             return std::string(info.param == WindowManager::Kind::IceWM ? "IceWM" : "Openbox");
                         });

// Help's alert natively on weston's desktop, whose window frames libdecor draws: it comes after the
// game's window went, shows its text, takes the keys and ends the run with Help's status. The game's
// window destroyed before it crashed the game there (SDL left the window's frame behind, and the
// compositor's word to it as the alert took the focus reached the window freed).
TEST(AlertNativelyOnWayland, HelpsAlertAfterTheGamesWindowShowsTakesTheKeysAndEndsTheRun) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    ScratchFolder stub;
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\nexit 4\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    GameOptions options{.width = 1024, .height = 768, .env = weston.GameEnvironment(), .unset = {"DISPLAY"}};
    options.env.emplace_back("PATH", stub.path());
    GameRun game(options);
    // Full screen: the game's picture on the whole output, where the harness judges its screens.
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"isFullscreen", "1"}}));
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    // weston's output is there before the game starts: the wait takes in the game's whole start-up,
    // which a busy machine draws out, and is measured in the frames it runs.
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("h");
    ASSERT_TRUE(WaitForAlertOnWeston(game));
    game.SaveScreenshot("help-alert-on-weston");
    EXPECT_TRUE(game.Running()) << game.ExitDescription() << "\n" << game.Stderr();
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(),
              "The help page could not be opened in a browser (xdg-open failed or is missing). Open it by hand: " +
                  Resources() + "help/index.html\n");
}

// The alert of a game that finds no data, before any window of the game's opened, watches the
// compositor as the game's window does: weston's end while it stands is the display's loss, said,
// and not a close of the alert.
TEST(AlertNativelyOnWayland, TheCompositorsEndWhileItStandsBeforeTheGamesWindowEndsTheRunAsTheDisplaysLoss) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    GameRun game({.width = 1024,
                  .height = 768,
                  .dataDir = "/nonexistent",
                  .env = weston.GameEnvironment(),
                  .unset = {"DISPLAY"}});
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    ASSERT_TRUE(WaitForAlertOnWeston(game));
    weston.Stop();
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"),
              std::string::npos)
        << game.Stderr();
}

class StartUpAlertNativelyOnWayland : public ::testing::TestWithParam<Answer> {};

// Start-up's alert that no game of the run will be kept, natively on weston's desktop, whose window
// frames libdecor draws: it stands before any window of the game's, and the game's window opens after
// it went, which SDL's frames there must bear as they bear an alert after the game's window. Closed
// by Return or by its frame's close button alike: the alert's close is no quit of the run. The game's
// own close button then ends the run, though the alert's window is kept hidden there: SDL took the
// game's window for one of two, and sent no quit for its close.
TEST_P(StartUpAlertNativelyOnWayland, GoesBeforeTheGamesWindowOpensClosedByReturnOrItsCloseButton) {
    const bool closed = GetParam() == Answer::Close;
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    GameRun game({.width = 1024, .height = 768, .env = weston.GameEnvironment(), .unset = {"DISPLAY"}});
    // Full screen, the game's picture on the whole output, where the harness judges its screens; or
    // in a window, with the frame and the close button libdecor draws.
    game.SeedUserFile(
        "data/prefs.xml",
        ShippedPrefs(closed ? std::map<std::string, std::string>{{"screenWidth", "640"}, {"screenHeight", "480"}}
                            : std::map<std::string, std::string>{{"isFullscreen", "1"}}));
    // No player can be saved where a named pipe stands in the players folder's place.
    PlaceAt(game.UserFolder() + "data/players", "<named pipe>");
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    ASSERT_TRUE(WaitForAlertOnWeston(game));
    EXPECT_EQ(game.FramesRun(), 0) << "the alert comes before play";
    const std::string said = game.Stderr();
    const WindowInfo output = game.Window();
    if (closed) {
        const Screenshot shot = game.Capture();
        const std::optional<Region> alert = AlertWithin(shot, {output.x, output.y, output.w, output.h});
        ASSERT_TRUE(alert);
        // libdecor's close button, the rightmost of its title bar's, above the window's top right corner.
        game.ClickAt(alert->x + alert->w - kFrameButtonWidth / 2, alert->y - kFrameTitleHeight / 2);
    } else {
        game.Tap("Return");
    }
    if (!closed) {
        ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
        game.Tap("Escape");
    } else {
        // The main menu in the game's window, whose close button is then clicked.
        std::optional<Region> window;
        ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu in a window", [&](const Screenshot& s) {
            window = FramedWindowWithin(s, {output.x, output.y, output.w, output.h}, 640, 480);
            if (!window) return false;
            const View v(WindowInfo{.x = window->x, .y = window->y, .w = window->w, .h = window->h});
            return OnMenuBackground(s, v) && FacesDown(s, v, 316) >= 6 && Captions(s, v);
        }));
        game.ClickAt(window->x + window->w - kFrameButtonWidth / 2, window->y - kFrameTitleHeight / 2);
    }
    ExpectCleanExit(game, said);
    EXPECT_EQ(WhatStandsAt(game.UserFolder() + "data/players"), "<named pipe>");
}

INSTANTIATE_TEST_SUITE_P(Answers, StartUpAlertNativelyOnWayland, ::testing::Values(Answer::Key, Answer::Close),
                         [](const auto& info) { return std::string(info.param == Answer::Key ? "Return" : "Close"); });

struct BoxCase {
    const char* name;
    bool dataFound;  // else the alert that the game cannot go on without its data
    int status;
    int width, height;  // weston's output
    bool longName;      // the home a folder of 200 letters, else one named in Japanese
    const char* icon;   // the icon SDL asks zenity for
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class SdlBox : public ::testing::TestWithParam<BoxCase> {};

// The widest line SDL's box gets on a desktop with room, in columns, and on a narrower one ten pixels
// a column beside its margins and its icon; the height of a line, and what the box takes above and
// below its lines, in pixels.
constexpr int kSdlBoxColumns = 60;
int SdlBoxColumns(int width) { return std::min(kSdlBoxColumns, (width - 120) / 10); }
constexpr int kSdlBoxLineHeight = 20;
constexpr int kSdlBoxFrame = 160;

// The arguments SDL gave zenity, each ended by a zero byte.
std::vector<std::string> ZenitysArguments(const std::string& arguments) {
    std::vector<std::string> each;
    for (size_t at = 0, end; (end = arguments.find('\0', at)) != std::string::npos; at = end + 1) {
        each.push_back(arguments.substr(at, end - at));
    }
    return each;
}

// The argument after `option`; nothing where there is none.
std::string After(const std::vector<std::string>& arguments, const std::string& option) {
    const auto at = std::find(arguments.begin(), arguments.end(), option);
    return at == arguments.end() || at + 1 == arguments.end() ? "" : *(at + 1);
}

// The columns of a UTF-8 line in a box's font: a kana or a kanji (the folder names here) takes two,
// any other character one.
int Columns(const std::string& utf8) {
    int columns = 0;
    for (size_t at = 0; at < utf8.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        if ((c & 0xC0) == 0x80) continue;
        // Three bytes from U+3000 to U+9FFF: 0xE3 to 0xE9.
        columns += c >= 0xE3 && c <= 0xE9 ? 2 : 1;
    }
    return columns;
}

std::string WithoutBreaksOrSpaces(std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
    return text;
}

// Where the game's own alert cannot show, SDL's box stands in its place: natively on Wayland, with
// SDL_FRAMEBUFFER_ACCELERATION=0 a window's picture has nowhere to go, and the box is zenity's, which
// SDL asks not to wrap the text. The text comes wrapped to fit the screen, a Japanese folder name's
// characters taking two columns each, and with no more of its first lines than leave the box's OK
// button on the screen: at 640x480, of the 20 that a home named with 200 letters gives, 16. An alert
// that ends a run that cannot go on has an error's icon. A signal while it stands ends the run at
// once, with the status it was to end with, as it ends the game's own alert, and zenity with it,
// before any frame.
TEST_P(SdlBox, FitsTheScreenWithItsIconAndATerminationSignalWhileItStandsEndsTheRunAndTheBox) {
    const BoxCase c = GetParam();
    NestedWeston weston(c.width, c.height, NestedWeston::Shell::Desktop);
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    const std::string arguments = stub.path() + "/arguments";
    // Stands until killed, its process the box's; its arguments written down first, each ended by a
    // zero byte.
    std::ofstream(stub.path() + "/zenity")
        << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << arguments << "'\necho $$ > '" << shown << ".part'\n/bin/mv '"
        << shown << ".part' '" << shown << "'\nexec /bin/sleep 600\n";
    std::filesystem::permissions(stub.path() + "/zenity", std::filesystem::perms::owner_all);
    GameOptions options{
        .dataDir = c.dataFound ? "" : "/nonexistent", .env = weston.GameEnvironment(), .unset = {"DISPLAY"}};
    // The players' folder that the text names, in a home named in Japanese; or, where folder names
    // of 200 letters make the text 20 lines long, the home and the temporary folder that the text
    // names, a named pipe standing in the place of .local, so that the files go to the latter.
    const std::string longName(200, 'x');
    const std::string home =
        stub.path() + "/" + (c.longName ? longName + "/" + longName : std::string("ユーザーのホームフォルダ"));
    const std::string temp = stub.path() + "/" + (c.longName ? longName : std::string("temp"));
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(temp);
    options.env.emplace_back("HOME", home);
    options.env.emplace_back("TMPDIR", temp);
    options.unset.push_back("XDG_DATA_HOME");
    options.userFolder = c.longName ? temp + "/brondelvix2-" + std::to_string(geteuid()) + "/Vostrand/Brondelvix 2!/"
                                    : home + "/.local/share/Vostrand/Brondelvix 2!/";
    options.env.emplace_back("PATH", stub.path() + ":/usr/bin:/bin");
    options.env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
    GameRun game(options);
    if (c.longName) {
        PlaceAt(home + "/.local", "<named pipe>");
    } else {
        game.SeedUserFile("data/prefs.xml", ShippedPrefs());
        if (c.dataFound) PlaceAt(game.UserFolder() + "data/players", "<named pipe>");
    }
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    const pid_t box = std::stoi(ReadFile(shown));
    const std::vector<std::string> given = ZenitysArguments(ReadFile(arguments));
    EXPECT_EQ(After(given, "--icon-name"), c.icon);
    // SDL asks zenity not to wrap the text: it comes wrapped, its lines as short as fit the screen,
    // and as few.
    const std::string text = After(given, "--text");
    const std::string said = game.Stderr();
    EXPECT_FALSE(text.empty());
    // That nothing is kept is said at length, with the home's name.
    if (c.dataFound) EXPECT_GT(Columns(text), 2 * kSdlBoxColumns) << text;
    if (c.dataFound && !c.longName) EXPECT_NE(text.find("ホーム"), std::string::npos) << text;
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(Columns(line), SdlBoxColumns(c.width)) << line;
    }
    EXPECT_LE(kSdlBoxFrame + count * kSdlBoxLineHeight, c.height) << text;
    // Every line where standard error said the same; as many as fit, from the first, where the text
    // is longer than the screen.
    if (!c.dataFound) EXPECT_EQ(WithoutBreaksOrSpaces(text), WithoutBreaksOrSpaces(said)) << text;
    if (c.longName) {
        EXPECT_EQ(count, (c.height - kSdlBoxFrame) / kSdlBoxLineHeight) << text;
        EXPECT_EQ(
            WithoutBreaksOrSpaces(text).rfind(
                WithoutBreaksOrSpaces("Brondelvix 2! cannot keep your players and games where they belong: \"" + home),
                0),
            0u)
            << text;
    }
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), c.status) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_TRUE(ProcessEnded(box)) << "zenity's box stands";
    EXPECT_TRUE(game.ProcessesLeft().empty()) << ProcessesDescribed(game.ProcessesLeft());
}

INSTANTIATE_TEST_SUITE_P(Alerts, SdlBox,
                         ::testing::Values(BoxCase{"NothingKept", true, 0, 1024, 768, false, "dialog-information"},
                                           BoxCase{"NoData", false, 1, 1024, 768, false, "dialog-error"},
                                           BoxCase{"NothingKeptAt640x480WithALongName", true, 0, 640, 480, true,
                                                   "dialog-information"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
