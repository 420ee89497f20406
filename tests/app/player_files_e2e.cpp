// The player's files as the player meets them: each player file is read once, at start-up; a file
// the game finds damaged does not stop the game, which plays on with the defaults while the damaged
// file is kept as it was beside the new one, named on standard error, never written over, and kept
// through a reset; a file the game cannot read is said, never logged, and never written over; a
// game whose record a full disk kept from its file goes into it with the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"
#include "universe/prefs.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kDefault = "Nameless Wonder";
const std::string kDefaultFile = "data/players/" + kDefault + "/player.xml";

bool TitleDrawn(const Screenshot& s) {
    return s.Count(s.Whole(), TitleOrange) > 1000 && s.Count(s.Whole(), MenuGreen) > 5000;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The openings of "player.xml" in the watched folders since the last look, by watch. Folders are
// watched, not the files: a file written anew is another file, which a watch on the old one would
// never see. Each opening for reading is followed by its close: watched for both, two readings in
// a row make four events, which the kernel cannot merge into one as it merges two identical
// events in a row.
std::map<int, int> PlayerFileOpenings(int watch) {
    std::map<int, int> opens;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if ((event->mask & IN_OPEN) && event->len > 0 && std::string(event->name) == "player.xml")
                ++opens[event->wd];
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

// The quick pack, whose levels clear with one shot and whose third level is lost at once.
GameOptions QuickPackRun(const DataFolder& data) { return {.dataDir = data.Path(), .frameMs = 40}; }
std::string QuickPackPrefs() { return ShippedPrefs({{"currentPackName", "quickpack"}}); }

// From the main menu, a new game at Normal.
void NewGameFromTheMenu(GameRun& game) {
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
}

// From the main menu, a new game on the quick pack played to its end on the third level, and back to
// the main menu, which offers the saved game the end left. `folder` is the player's.
void PlayAQuickPackGameToItsEnd(GameRun& game, const std::string& folder) {
    NewGameFromTheMenu(game);
    Launch(game);
    const std::string save = "data/players/" + folder + "/save_quickpack.xml";
    ASSERT_TRUE(WaitForUserFileInGameTime(game, save));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    const std::string levelTwo = game.ReadUserFile(save).value_or("");
    Launch(game);
    ASSERT_TRUE(WaitForUserFileInGameTime(game, save, levelTwo));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the game-over screen", OverGameWith(game, 4)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
}

TEST(DamagedFiles, PreferencesLargerThanAnyTheGameWritesAreKeptAsideAndTheGameRuns) {
    GameRun game;
    // The player's own settings, grown past the bound by a comment of their own.
    const std::string own = PaddedTo(ShippedPrefs({{"musicVolume", "0.10000000"}}), kMaxPreferencesBytes + 1000);
    game.SeedUserFile("data/prefs.xml", own);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu over the title picture", TitleDrawn));
    game.SaveScreenshot("damaged-prefs-title");
    EXPECT_TRUE(game.Running()) << game.ExitDescription();

    const std::string kept = game.UserFolder() + "data/prefs.xml.damaged";
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml.damaged"), own) << "the player's file is not kept as it was";
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml"), ShippedPrefs());
    EXPECT_NE(game.Stderr().find("The damaged preferences file is kept as \"" + kept + "\"."), std::string::npos)
        << game.Stderr();

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    // The next start finds the new file whole, and the kept one stays.
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml.damaged"), own);
}

// Start-up reads each player file once: the scores tables come from what it read, not from a
// second and third reading of every file; and a game's start and end read none of them again.
TEST(PlayerFiles, StartUpReadsEachPlayerFileOnce) {
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackRun(data));
    SeedPlayers(game, {{"Alice", {{12000, 3, 90000}}}, {"Bob", {{4000, 2, 60000}}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}, {"currentPlayerName", "Bob"}}));
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const char* name : {"Alice", "Bob"}) {
        const std::string folder = game.UserFolder() + "data/players/" + name;
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << folder;
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu over the title picture", MenuWith(game, 6)));

    std::map<int, int> opens = PlayerFileOpenings(watch);
    EXPECT_EQ(opens.size(), 2u);
    for (const auto& [wd, count] : opens) EXPECT_EQ(count, 1) << "a player file read " << count << " times";

    // A new game, then the one finished at the third level: Bob's file is written, and neither is read.
    ASSERT_NO_FATAL_FAILURE(PlayAQuickPackGameToItsEnd(game, "Bob"));
    opens = PlayerFileOpenings(watch);
    close(watch);
    EXPECT_TRUE(opens.empty()) << "a player file read again at a game's start or end";
    EXPECT_EQ(Occurrences(game.ReadUserFile("data/players/Bob/player.xml").value_or(""), "<gameStat>"), 2);

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

// The default player with a game in its file, which is then cut short: what is left of it.
std::string SeedTheDefaultPlayerCutShort(GameRun& game) {
    SeedPlayers(game, {{kDefault, {{12000, 3, 90000}}}});
    const std::string file = game.UserFolder() + kDefaultFile;
    const std::string cut = FileText(file).substr(0, 300);
    fs::remove(file);
    game.SeedUserFile(kDefaultFile, cut, 0444);
    return cut;
}

// The default player's file cut short is kept aside at start-up and a fresh default player takes
// its place, as standard error says; its reset takes the new file and the saved game, never what
// was kept aside.
TEST(DamagedFiles, AResetDefaultPlayerKeepsWhatWasKeptAside) {
    GameRun game({.frameMs = 40});
    const std::string file = game.UserFolder() + kDefaultFile;
    const std::string cut = SeedTheDefaultPlayerCutShort(game);
    const std::string keptSave = "data/players/" + kDefault + "/save_classic.xml.damaged";
    game.SeedUserFile(keptSave, "<saveData>\n\t<lives>", 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    const std::string said = "The player file \"" + file + "\" is damaged; it is kept as \"" + file +
                             ".damaged\", and a fresh \"" + kDefault + "\" takes that player's place.\n";
    EXPECT_EQ(game.Stderr(), said);
    // The fresh player's saved game, which the reset takes.
    game.SeedUserFile("data/players/" + kDefault + "/save_classic.xml", "<saveData></saveData>\n", 0444);

    game.Tap("p");
    ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
    game.Tap("d");
    ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));
    game.SaveScreenshot("reset-the-default-player");
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
    ASSERT_TRUE(game.WaitUntil("the saved game gone", [&] {
        return !fs::exists(game.UserFolder() + "data/players/" + kDefault + "/save_classic.xml");
    }));
    EXPECT_EQ(UserFolderListing(game, "data/players/" + kDefault),
              (std::vector<std::string>{"player.xml", "player.xml.damaged", "save_classic.xml.damaged"}));
    EXPECT_EQ(game.ReadUserFile(kDefaultFile + ".damaged"), cut);
    EXPECT_EQ(game.ReadUserFile(keptSave), "<saveData>\n\t<lives>");
    EXPECT_NE(game.ReadUserFile(kDefaultFile).value_or("").find("<name>" + kDefault + "</name>"), std::string::npos);

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), said);
}

// Every layout of the default player's folder that a person or an earlier start can leave around a
// damaged or missing player file, the lost player's 4321-point game saved beside it: the fresh
// default player writes through no link and over nothing, and no game of the lost player's becomes
// its own. No Continue is offered, a new game asks nothing, and the save stays whole, for the owner
// who mends the kept file: kept aside where the folder is taken up, untouched where the fresh player
// goes beside, as standard error says.
TEST(DamagedFiles, AFreshDefaultPlayerWritesThroughNoLinkOverNothingAndTakesNoGameOfTheLostPlayers) {
    const std::string save = FileText(FixturePath("players/profiles/Bea/save_classic.xml"));
    ASSERT_NE(save.find("<score>4321</score>"), std::string::npos);
    const std::string cut = "<!-- CAREFUL! -->\n<player>\n\t<name>" + kDefault + "</name>\n\t<playerIsTampe";
    const std::string players = "data/players/";
    const std::string own = players + kDefault;
    const struct {
        const char* what;
        // What stands there, named from the per-user folder, as WhatStandsAt tells it.
        std::vector<std::pair<std::string, std::string>> layout;
        const char* folder;  // the fresh player's, from the players folder
        // What then stands where the save and the cut file were.
        std::vector<std::pair<std::string, std::string>> after;
        const char* beside;  // after the default player's folder, in the line naming where it plays
    } cases[] = {
        {"its player file cut",
         {{own + "/player.xml", cut}, {own + "/save_classic.xml", save}},
         "Nameless Wonder",
         {{own + "/player.xml.damaged", cut}, {own + "/save_classic.xml.damaged", save}},
         ""},
        {"its folder a link to the person's own, its player file cut",
         {{"synced/player.xml", cut}, {"synced/save_classic.xml", save}, {own, "<link to ../../synced>"}},
         "Nameless Wonder 2",
         {{"synced/player.xml.damaged", cut}, {"synced/save_classic.xml", save}},
         " is a link, not a folder of the game's"},
        {"its player file kept under the second kept name",
         {{own + "/player.xml.damaged-2", cut}, {own + "/save_classic.xml", save}},
         "Nameless Wonder",
         {{own + "/player.xml.damaged-2", cut}, {own + "/save_classic.xml.damaged", save}},
         ""},
        {"its player file a link to a drive not mounted",
         {{own + "/player.xml", "<link to /media/a drive not mounted/player.xml>"}, {own + "/save_classic.xml", save}},
         "Nameless Wonder 2",
         {{own + "/player.xml", "<link to /media/a drive not mounted/player.xml>"}, {own + "/save_classic.xml", save}},
         " holds a link where its player file goes"},
        {"its player file a folder",
         {{own + "/player.xml", "<folder>"}, {own + "/save_classic.xml", save}},
         "Nameless Wonder 2",
         {{own + "/player.xml", "<folder>"}, {own + "/save_classic.xml", save}},
         " holds a folder where its player file goes"},
    };
    // Each case on its own: one that fails stops only itself.
    const auto run = [&](const auto& c) {
        GameRun game({.frameMs = 40});
        const std::string user = game.UserFolder();
        for (const auto& [name, what] : c.layout) PlaceAt(user + name, what);
        game.SeedUserFile("data/prefs.xml", ShippedPrefs());
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu without Continue", MenuWith(game, 6)));
        game.SaveScreenshot("fresh-default-player");
        game.Tap("n");
        ASSERT_TRUE(game.WaitForScreen("the difficulty step, nothing to abandon", MenuWith(game, 5)));
        game.Tap("Escape");
        ASSERT_TRUE(game.WaitForScreen("the main menu without Continue", MenuWith(game, 6)));
        game.Tap("Escape");
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
        EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);

        for (const auto& [name, what] : c.after) EXPECT_EQ(WhatStandsAt(user + name), what) << name;
        const std::string fresh = game.ReadUserFile(players + c.folder + "/player.xml").value_or("");
        EXPECT_NE(fresh.find("<name>" + kDefault + "</name>"), std::string::npos) << fresh;
        EXPECT_EQ(fresh.find("<gameStat>"), std::string::npos) << fresh;
        EXPECT_EQ(fresh.find("countedSave"), std::string::npos) << fresh;
        const std::string said =
            *c.beside ? "\"" + user + own + "\"" + c.beside + ", so a fresh \"" + kDefault + "\" plays in \"" + user +
                            players + c.folder + "\".\n"
                      : "The saved game \"" + user + own + "/save_classic.xml\" is no game of the player taking up";
        EXPECT_NE(game.Stderr().find(said), std::string::npos) << game.Stderr();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
    }
}

// A named pipe or a socket where the default player's file or folder goes is something of someone's,
// never "nothing there": the fresh default player goes beside it, or it is moved aside, as standard
// error says, naming what it is, and every game of the run is kept, the thing itself left as it was.
// A run each, side by side.
struct InTheWay {
    const char* name;
    bool atTheFolder;  // the default player's folder, or else its player file
    const char* kind;  // as WhatStandsAt tells it
};

class DefaultPlayersPlace : public ::testing::TestWithParam<InTheWay> {};

TEST_P(DefaultPlayersPlace, ANamedPipeOrASocketThereKeepsNoGameOfTheRunFromBeingSaved) {
    const InTheWay c = GetParam();
    const std::string save = FileText(FixturePath("players/profiles/Bea/save_classic.xml"));
    const std::string own = "data/players/" + kDefault;
    const std::string at = c.atTheFolder ? own : own + "/player.xml";
    // The fresh player's folder, from the players folder, and where what stands in the way goes ("" where
    // it stays).
    const std::string folder = c.atTheFolder ? "Nameless Wonder" : "Nameless Wonder 2";
    const std::string movedTo = c.atTheFolder ? own + ".blocked" : "";
    const std::string kind = c.kind == std::string("<socket>") ? "a socket" : "a named pipe";

    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackRun(data));
    const std::string user = game.UserFolder();
    PlaceAt(user + at, c.kind);
    if (movedTo.empty()) PlaceAt(user + own + "/save_classic.xml", save);
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu without Continue", MenuWith(game, 6)));
    ASSERT_NO_FATAL_FAILURE(PlayAQuickPackGameToItsEnd(game, folder));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);

    const std::string file = game.ReadUserFile("data/players/" + folder + "/player.xml").value_or("");
    EXPECT_NE(file.find("<name>" + kDefault + "</name>"), std::string::npos) << file;
    EXPECT_EQ(Occurrences(file, "<gameStat>"), 1) << "the game of the run is not kept";
    EXPECT_EQ(WhatStandsAt(user + (movedTo.empty() ? at : movedTo)), c.kind);
    if (movedTo.empty()) EXPECT_EQ(WhatStandsAt(user + own + "/save_classic.xml"), save);
    const std::string said =
        movedTo.empty() ? "The player file \"" + user + at + "\" is " + kind +
                              ", not a file the game reads; that player is left out, and it stays as it is.\n\"" +
                              user + own + "\" holds " + kind + " where its player file goes, so a fresh \"" +
                              kDefault + "\" plays in \"" + user + "data/players/" + folder + "\".\n"
                        : "\"" + user + own + "\" was " + kind +
                              " in the way of the default player, and has been moved to \"" + user + movedTo + "\".\n";
    EXPECT_EQ(game.Stderr(), said);
}

INSTANTIATE_TEST_SUITE_P(InTheWay, DefaultPlayersPlace,
                         ::testing::Values(InTheWay{"NamedPipeAsItsPlayerFile", false, "<named pipe>"},
                                           InTheWay{"SocketAsItsPlayerFile", false, "<socket>"},
                                           InTheWay{"NamedPipeAsItsFolder", true, "<named pipe>"},
                                           InTheWay{"SocketAsItsFolder", true, "<socket>"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Something at another player's file's name that is no file (a named pipe, a link to nothing, a link
// in a loop) is said at start-up with what it is, and that player is left out; a named pipe at the
// preferences' name is no damaged file, and plays the defaults. Each is left as it stands, and the
// run goes on to its end with nothing logged.
TEST(PlayerFiles, WhatIsNoFileAtAPlayerFileOrThePreferencesIsSaidAndLeftAsItStands) {
    GameRun game({.frameMs = 40});
    SeedPlayers(game, {{"Alice", {{12000, 3, 90000}}}, {"Bea", {}}, {"Cy", {}}, {"Dee", {}}});
    const std::string user = game.UserFolder();
    const std::string players = user + "data/players/";
    const struct {
        const char* folder;
        const char* what;  // at its player file's name, as WhatStandsAt tells it
        const char* said;
    } cases[] = {
        {"Bea", "<named pipe>", "a named pipe"},
        {"Cy", "<link to /media/a drive not mounted/player.xml>", "a link into a folder that is not there"},
        {"Dee", "<link to player.xml>", "a link that leads round in a loop"},
    };
    const std::string prefs = user + "data/prefs.xml";
    PlaceAt(prefs, "<named pipe>");
    std::string said = "The preferences file \"" + prefs +
                       "\" is a named pipe, not a file the game reads; it stays as it is, and this run plays on the "
                       "default preferences, saving no setting.\n";
    for (const auto& c : cases) {
        const std::string file = players + c.folder + "/player.xml";
        fs::remove(file);
        PlaceAt(file, c.what);
        said += "The player file \"" + file + "\" is " + c.said +
                ", not a file the game reads; that player is left out, and it stays as it is.\n";
    }

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ExpectCleanExit(game, said);

    EXPECT_EQ(WhatStandsAt(prefs), "<named pipe>");
    for (const auto& c : cases) EXPECT_EQ(WhatStandsAt(players + c.folder + "/player.xml"), c.what) << c.folder;
    EXPECT_EQ(UserFolderListing(game, "data"), (std::vector<std::string>{"players", "prefs.xml"}));
    EXPECT_EQ(UserFolderListing(game, "data/players"), (std::vector<std::string>{"Alice", "Bea", "Cy", "Dee"}));
}

// A copy of the default player whose folder is a link to a folder of the person's own is reset
// through the link, as a reset is, and stays there: its file is not moved out into a folder of the
// game's, and the person's folder keeps it, with the rest of their files.
TEST(PlayerFiles, ACopyOfTheDefaultPlayerThroughALinkIsResetWhereItStands) {
    GameRun game({.frameMs = 40});
    SeedPlayers(game, {{kDefault, {{12000, 3, 90000}}}});
    const std::string user = game.UserFolder();
    const std::string players = user + "data/players/";
    fs::rename(players + kDefault, user + "away");
    ASSERT_EQ(symlink("../../away", (players + kDefault + " copy").c_str()), 0);
    PlaceAt(user + "away/save_classic.xml", FileText(FixturePath("players/profiles/Bea/save_classic.xml")));
    PlaceAt(user + "away/notes.txt", "mine");
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    ASSERT_NO_FATAL_FAILURE(DeleteFromThePlayerMenu(game));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu without Continue", MenuWith(game, 6)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();

    EXPECT_EQ(UserFolderListing(game, "away"), (std::vector<std::string>{"notes.txt", "player.xml"}));
    const std::string file = FileText(user + "away/player.xml");
    EXPECT_NE(file.find("<name>" + kDefault + "</name>"), std::string::npos) << file;
    EXPECT_EQ(Occurrences(file, "<gameStat>"), 1) << "the reset keeps the records";
    EXPECT_EQ(WhatStandsAt(players + kDefault), "<nothing>");
    EXPECT_EQ(WhatStandsAt(players + kDefault + " copy"), "<link to ../../away>");
    EXPECT_EQ(game.Stderr(), "\"" + players + kDefault +
                                 " copy\" is a link, not a folder of the game's, and nothing is moved out of it; \"" +
                                 kDefault + "\" is reset where it stands, in \"" + players + kDefault + " copy\".\n");
}

// A link beside a player's folder to that folder is the same player: it is loaded once, and the
// scores list each of its games once. The link is said, and left as it is.
TEST(PlayerFiles, APlayerReachedThroughALinkBesideItsFolderIsLoadedOnce) {
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackRun(data));
    SeedPlayers(game, {{"Bea", {{12000, 3, 90000}}}});
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    const std::string players = game.UserFolder() + "data/players/";
    ASSERT_EQ(symlink("Bea", (players + "Bea link").c_str()), 0);
    const std::string file = FileText(players + "Bea/player.xml");

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("s");
    ASSERT_TRUE(game.WaitForScreen("the scores screen", ScoresShown(game)));
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, "a-player-through-a-link");
    // Each table: Bea's one game in its first row, in green, and no second row.
    auto green = [](Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; };
    const View v(game.Window());
    for (const int left : {20, 522}) {
        EXPECT_GT(shot.Count(v.Area(left, 100, 480, 22), green), 30) << left;
        EXPECT_EQ(shot.Count(v.Area(left, 122, 480, 22), IsLight(100)), 0) << left;
    }
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "The player folder \"" + players + "Bea link\" is left out: its player file is \"" +
                                 players + "Bea/player.xml\", which is read once, from there.\n");
    EXPECT_EQ(FileText(players + "Bea/player.xml"), file);
    EXPECT_EQ(fs::read_symlink(players + "Bea link").string(), "Bea");
}

// The run's home that user's, and the test's pack readable by it.
void GiveTheHomeAway(const GameRun& game, const DataFolder& data) {
    if (geteuid() != 0) return;
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    GiveHomeToUserWithoutRights(game);
}

// The default player's file another user's, which the player cannot read (as after a run through
// sudo with the player's home): said at start-up and left as it is, the default player playing
// beside it, and a new game plays, with nothing logged that would end it.
TEST(PlayerFiles, AFileThatCannotBeReadIsSaidLeftAsItIsAndANewGamePlays) {
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsWithoutRights(QuickPackRun(data)));
    SeedPlayers(game, {{kDefault, {{12000, 3, 90000}}}});
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    GiveTheHomeAway(game, data);
    const std::string file = game.UserFolder() + kDefaultFile;
    const std::string text = FileText(file);
    ASSERT_NO_FATAL_FAILURE(MakeUnreadableToThePlayer(file));

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    const std::string players = game.UserFolder() + "data/players/";
    const std::string said = "The player file \"" + file +
                             "\" cannot be read; that player is left out until it can be.\n\"" + players + kDefault +
                             "\" holds a player file, so a fresh \"" + kDefault + "\" plays in \"" + players +
                             kDefault + " 2\".\n";
    NewGameFromTheMenu(game);
    game.SaveScreenshot("new-game-plays");
    Launch(game);
    ASSERT_TRUE(WaitForUserFileInGameTime(game, "data/players/" + kDefault + " 2/save_quickpack.xml"));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    }
    EXPECT_TRUE(FileText(file) == text) << "the file was written over";
    EXPECT_TRUE(game.ReadUserFile("data/players/" + kDefault + " 2/player.xml").has_value());
}

// A lost game's record that a full disk kept from the player file stays with the game, and goes
// into the file once there is room, before the saved game it left is abandoned for a new one: that
// save, the lost game's own (the save made ready for a fresh run failed too), is not counted again.
TEST(PlayerFiles, AGameLostOnAFullDiskIsWrittenWithTheNextGameOnceThereIsRoom) {
    DataFolder data({"app/quickpack"});
    // A write past the limit fails, as on a full disk, instead of ending the game.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    GameRun game(QuickPackRun(data));
    game.SeedUserFile("data/prefs.xml", QuickPackPrefs());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    NewGameFromTheMenu(game);
    Launch(game);
    ASSERT_TRUE(WaitForUserFileInGameTime(game, "data/players/" + kDefault + "/save_quickpack.xml"));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    const std::string player = game.ReadUserFile(kDefaultFile).value_or("");
    ASSERT_EQ(Occurrences(player, "<gameStat>"), 0) << player;

    // The disk fills: no file of the game's grows past a few hundred bytes, neither the saved game
    // nor the player file (nor the trace of frames, so that the ball is launched here by a button
    // held until the game is over). The first of what standard error says still fits.
    const rlimit room = FillTheDisk(game, 250);
    game.ButtonDown();
    // On the clock: the trace of frames cannot grow meanwhile.
    ASSERT_NO_FATAL_FAILURE(PastThePlayerNotSavedToGameOver(game));
    ASSERT_TRUE(game.WaitForStderr("The player \"" + kDefault + "\" could not be saved"));
    EXPECT_EQ(game.ReadUserFile(kDefaultFile), player);
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));

    // Room again: the lost game is written as its saved game is abandoned for a new one, once.
    RoomAgain(game, room);
    ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game));
    const std::string written = game.ReadUserFile(kDefaultFile).value_or("");
    ASSERT_EQ(Occurrences(written, "<gameStat>"), 1) << written;
    EXPECT_EQ(Element(written, "score"), "20");
    EXPECT_EQ(Element(written, "level"), "3");
    QuitFromPlay(game);
    sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
