// The application state: a fresh universe and its buttons, adding, deleting and resetting the
// current player, the release at shutdown, the button sounds, saved-game presence and the count of
// a saved game that a player holds unwritten.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "players/full_disk.h"
#include "players/savedgame.h"
#include "support/child.h"
#include "support/file_changes.h"
#include "universe_support.h"

namespace {

// A finished game of that score, as play hands it to the player.
GameStatPtr PlayedGame(int64_t score) {
    auto stat = std::make_shared<GameStat>();
    stat->score = score;
    stat->time = 60000;
    return stat;
}

// Where a file is put while the game writes past a full disk: the signal that a write beyond the
// size limit raises comes in the middle of the write, as someone's own change could.
char g_putWhileWriting[4096];

void PutFileWhileWriting(int) {
    const int fd = open(g_putWhileWriting, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = write(fd, "mine", 4);
    close(fd);
}

class State : public UniverseTest {
protected:
    Universe u;

    void SetUp() override {
        UniverseTest::SetUp();
        LoadErrorCodes("data/", "en");
        u.playersPath = "data/players/";
        std::filesystem::create_directories(userFolder + "data/players");
    }
    void TearDown() override {
        u.Unlink();
        UniverseTest::TearDown();
    }
    std::string PlayerFolder(const std::string& name) { return userFolder + "data/players/" + name; }
    void AddPlayers(const std::vector<std::string>& names) {
        for (const std::string& name : names) ASSERT_EQ(u.AddPlayer(name), 0) << name;
    }
    void AddPack(const std::string& saveName) {
        u.packsArray.push_back(std::make_shared<Pack>());
        u.packsArray.back()->saveName = saveName;
    }
};

TEST_F(State, AFreshUniverseIsEmpty) {
    const Universe fresh;
    EXPECT_EQ(fresh.currentDifficulty, "Normal");
    EXPECT_EQ(fresh.currentPlayerIndex, 0);
    EXPECT_EQ(fresh.currentPackIndex, 0);
    EXPECT_TRUE(fresh.playersArray.empty() && fresh.packsArray.empty() && fresh.languageStringsArray.empty());
    EXPECT_TRUE(fresh.statsHighScores.empty() && fresh.statsHighLevelNames.empty());
    EXPECT_EQ(fresh.statsTotalTimeForeverLost, 0);
    EXPECT_EQ(fresh.screenWidth, 0);
    EXPECT_FALSE(fresh.currentGame || fresh.DialogImage || fresh.MenuBackgroundImage || fresh.cursorImage);
    EXPECT_FALSE(fresh.buttonQuitToMain || fresh.buttonQuitCompletely || fresh.buttonNewFromThisLevel ||
                 fresh.buttonNewGame);
    EXPECT_FALSE(fresh.sndButtonClick || fresh.sndButtonStartGame || fresh.sndButtonQuit || fresh.sndButtonCancel);
}

TEST_F(State, ANewMenuButtonHasItsOwnSilentSound) {
    MenuButton a, b;
    EXPECT_EQ(a.text, "OK");
    EXPECT_EQ(a.x + a.y + a.width + a.height, 0.0f);
    EXPECT_EQ(a.clickStatus, 0);
    EXPECT_EQ(a.mouseIn, 0);
    EXPECT_EQ(a.hotKey, -1);
    ASSERT_TRUE(a.clickSound && b.clickSound);
    EXPECT_NE(a.clickSound, b.clickSound);
    EXPECT_FALSE(a.clickSound->soundData);

    // Unlink drops the sound but never empties it: a clone elsewhere may share its audio.
    a.clickSound->LoadFromFile(dataFolder + "data/sounds/blip.wav", "click");
    SoundPtr held = a.clickSound;
    EXPECT_EQ(a.Unlink(), 0);
    EXPECT_FALSE(a.clickSound);
    EXPECT_TRUE(held->soundData);
}

// ---------------------------------------------------------------------------
// Adding players.

TEST_F(State, AddPlayerRefusesOnlyAnExistingFolderOfTheTrimmedName) {
    AddPlayers({"Nameless Wonder"});
    EXPECT_EQ(u.AddPlayer("  Nameless Wonder "), -5);
    EXPECT_EQ(u.playersArray.size(), 1u);
    // Letter case counts: another name, another player, in a folder of its own.
    EXPECT_EQ(u.AddPlayer("nameless wonder"), 0);
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Nameless Wonder", "nameless wonder"}));
    EXPECT_EQ(FileType(PlayerFolder("nameless wonder") + "/player.xml"), FileKind::kFile);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(State, APlayerThatCannotBeCreatedIsNeverAdded) {
    // A plain file of that name is no player; the other names can never be folders.
    ASSERT_EQ(WriteWholeFile(PlayerFolder("Filed"), "x", 0644), 1);
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {{"Filed", -5}, {" Filed ", -5}, {"a/b", -6}, {"..", -6}, {"   ", -6}};
    AddPlayers({"Alice"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u.AddPlayer(c.name), c.expected);
        EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Alice"});
    }
    EXPECT_EQ(ReadText(PlayerFolder("Filed")), "x");

    // With the players folder gone nothing can be made either.
    u.playersPath = "data/missing/";
    EXPECT_EQ(u.AddPlayer("Bob"), -6);
    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Alice"});
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(State, AFailedCreationLeavesNoFolderBehind) {
    AddPlayers({"Alice"});
    // A default player's folder left from before, with a saved game: it existed before the
    // call, so it stays whatever happens.
    std::filesystem::create_directory(PlayerFolder("Nameless Wonder"));
    ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/save_alpha.xml", "saved", 0444), 1);
    int added = 0, addedDefault = 0;
    {
        // No player file fits on the disk now.
        FullDisk disk(64);
        ASSERT_TRUE(disk.full());
        added = u.AddPlayer("Bob");
        addedDefault = u.AddDefaultPlayer();
    }
    EXPECT_EQ(added, -6);
    EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Bob")));
    EXPECT_EQ(ReadText(PlayerFolder("Nameless Wonder") + "/save_alpha.xml"), "saved");
    EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Nameless Wonder") + "/player.xml"));
    // A player whose file could not be written is no player: it would lose every game it finishes.
    EXPECT_EQ(addedDefault, -1);
    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Alice"});
    EXPECT_EQ(g_DebugLog, "");

    // With room again the name is free.
    EXPECT_EQ(u.AddPlayer("Bob"), 0);
    EXPECT_TRUE(std::filesystem::exists(PlayerFolder("Bob") + "/player.xml"));
}

// A folder made a moment ago for a player whose file then cannot be written goes again only as it
// was made, empty: what someone put in it meanwhile keeps it, be it a new player's folder or the one
// the default player takes beside a damaged one.
TEST_F(State, AFolderMadeForAPlayerThatCannotBeWrittenGoesOnlyWhenNothingWasPutInIt) {
    const struct {
        const char* folder;
        std::function<int(Universe&)> add;
        int answer;
    } cases[] = {
        {"Bob", [](Universe& universe) { return universe.AddPlayer("Bob"); }, -6},
        {"Nameless Wonder 2", [](Universe& universe) { return universe.AddDefaultPlayer(); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        SetUp();
        AddPlayers({"Alice"});
        // Its file damaged, the default player's folder sends the default player beside it.
        ASSERT_TRUE(CreateDir(PlayerFolder("Nameless Wonder")));
        ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/player.xml", "garbled"), 1);
        const std::string put = PlayerFolder(c.folder) + "/notes.txt";
        ASSERT_LT(put.size(), sizeof g_putWhileWriting);
        std::snprintf(g_putWhileWriting, sizeof g_putWhileWriting, "%s", put.c_str());
        // In a child: the full disk must not reach what the test itself writes.
        const ChildResult run = RunInChild([&] {
            FullDisk disk(64);
            struct sigaction putting = {};
            putting.sa_handler = PutFileWhileWriting;
            sigaction(SIGXFSZ, &putting, nullptr);
            if (!disk.full()) std::_Exit(100);
            const int answer = c.add(u);
            std::_Exit(answer != c.answer ? 1 : PlayerNames(u) != std::vector<std::string>{"Alice"} ? 2 : 0);
        });
        EXPECT_EQ(run.exitStatus, 0) << "1: another answer, 2: the list changed\n" << run.err;
        EXPECT_EQ(LoadDir(PlayerFolder(c.folder)), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(ReadText(put), "mine");
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

TEST_F(State, AnUnwritablePlayersFolderGetsNoPlayerAndNoFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; the full-disk test covers root";
    AddPlayers({"Alice"});
    ASSERT_EQ(chmod((userFolder + "data/players").c_str(), 0555), 0);
    EXPECT_EQ(u.AddPlayer("Bob"), -6);
    chmod((userFolder + "data/players").c_str(), 0755);
    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Alice"});
    EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Bob")));
}

// ---------------------------------------------------------------------------
// Deleting the current player.

TEST_F(State, DeletingAPlayerRemovesItsEntryAndPicksTheNextCurrentOne) {
    struct Case {
        const char* name;
        std::vector<std::string> players;
        int current;
        std::vector<std::string> after;
        int currentAfter;
    };
    const Case cases[] = {
        {"the default player becomes current", {"Alice", "Nameless Wonder", "Zed"}, 2, {"Alice", "Nameless Wonder"}, 1},
        {"without it the first player does", {"Alice", "Bob", "Carol"}, 1, {"Alice", "Carol"}, 0},
        {"a default name in other letter case is a player like others", {"Alice", "nameless wonder"}, 1, {"Alice"}, 0},
        // The game cannot go on without a player: the default player comes back.
        {"the last player", {"Alice"}, 0, {"Nameless Wonder"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AddPlayers(c.players);
        u.currentPlayerIndex = c.current;
        const std::string gone = c.players[static_cast<size_t>(c.current)];

        EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
        EXPECT_EQ(PlayerNames(u), c.after);
        EXPECT_EQ(u.currentPlayerIndex, c.currentAfter);
        EXPECT_FALSE(std::filesystem::exists(PlayerFolder(gone)));
        for (const std::string& name : c.after)
            EXPECT_TRUE(std::filesystem::exists(PlayerFolder(name) + "/player.xml")) << name;
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

TEST_F(State, DeletingTheLastPlayerMovesTheDefaultPlayerIntoALeftOverFolder) {
    AddPlayers({"Alice"});
    std::filesystem::create_directory(PlayerFolder("Nameless Wonder"));
    ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/save_alpha.xml", "saved", 0444), 1);

    u.DeleteCurrentPlayer();
    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
    EXPECT_EQ(u.currentPlayerIndex, 0);
    EXPECT_EQ(ReadText(PlayerFolder("Nameless Wonder") + "/player.xml"),
              ReadText(FixturePath("universe/expected/nameless_wonder_player.xml")));
    EXPECT_EQ(ReadText(PlayerFolder("Nameless Wonder") + "/save_alpha.xml"), "saved");
}

TEST_F(State, DeletingTheDefaultPlayerResetsIt) {
    AddPlayers({"Alice"});
    u.playersArray.push_back(std::make_shared<Player>());
    Player& wonder = *u.playersArray.back();
    ASSERT_EQ(wonder.CreateNewPlayer(u.playersPath, "Nameless Wonder", "secret"), 1);
    auto stat = std::make_shared<GameStat>();
    stat->score = 1234;
    wonder.AddGameStat(stat);
    ASSERT_EQ(wonder.SaveToFile(u.playersPath), 1);
    ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/save_alpha.xml", "saved", 0444), 1);
    u.currentPlayerIndex = 1;

    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Nameless Wonder"}));
    EXPECT_EQ(u.currentPlayerIndex, 1);
    EXPECT_EQ(wonder.TestPassword(""), 1);
    EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Nameless Wonder") + "/save_alpha.xml"));

    Player reloaded;
    EXPECT_EQ(reloaded.LoadFromFile(u.playersPath, "Nameless Wonder"), 1);
    ASSERT_EQ(reloaded.gameStatsArray.size(), 1u);
    EXPECT_EQ(reloaded.gameStatsArray[0]->score, 1234);
    EXPECT_EQ(reloaded.TestPassword(""), 1);
}

// A reset writes the default player's file anew over the old one before anything else goes: a
// write that fails (a full disk) changes nothing and says so, and a run killed while it writes (here
// by the file-size limit's signal) leaves the old file whole. The saved games stay with it.
TEST_F(State, AResetWhoseWriteFailsOrIsCutShortLeavesTheFileAndTheSavesAsTheyWere) {
    const struct {
        const char* what;
        bool killed;
    } cases[] = {{"a full disk", false}, {"killed while it writes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        u.playersArray.push_back(std::make_shared<Player>());
        Player& wonder = *u.playersArray.back();
        ASSERT_EQ(wonder.CreateNewPlayer(u.playersPath, "Nameless Wonder", "secret"), 1);
        for (int i = 0; i < 20; ++i) {
            auto stat = std::make_shared<GameStat>();
            stat->score = 1000 + i;
            wonder.AddGameStat(stat);
        }
        ASSERT_EQ(wonder.SaveToFile(u.playersPath), 1);
        const std::string file = PlayerFolder("Nameless Wonder") + "/player.xml";
        const std::string save = PlayerFolder("Nameless Wonder") + "/save_alpha.xml";
        ASSERT_EQ(WriteWholeFile(save, "saved", 0444), 1);
        const std::string before = ReadText(file);

        const ChildResult run = RunInChild([&] {
            signal(SIGXFSZ, c.killed ? SIG_DFL : SIG_IGN);
            rlimit limit = {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = before.size() / 2;
            setrlimit(RLIMIT_FSIZE, &limit);
            u.DeleteCurrentPlayer();
            // The player stays as it was, its password too.
            std::_Exit(u.playersArray.size() == 1 && wonder.TestPassword("secret") == 1 ? 0 : 4);
        });
        EXPECT_EQ(run.exitStatus, c.killed ? 128 + SIGXFSZ : 0) << run.err;
        if (!c.killed) {
            EXPECT_NE(run.err.find("The player \"Nameless Wonder\" is not reset: its file and its saved games stay as "
                                   "they were.\n"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_TRUE(ReadText(file) == before) << "the player file is not as it was";
        EXPECT_EQ(ReadText(save), "saved");
        TearDown();
    }
}

// What the game kept aside as damaged in the folder of the player deleted or reset stays there, and
// the default player, reset, takes its folder up again with the games it holds.
TEST_F(State, ResettingOrDeletingAPlayerKeepsWhatWasKeptAside) {
    const struct {
        const char* what;
        std::string deleted;
        std::vector<std::string> kept;
        std::vector<std::string> after;  // the players left
    } cases[] = {
        {"the default player's file kept",
         "Nameless Wonder",
         {"player.xml.damaged", "save_alpha.xml.damaged"},
         {"Alice", "Nameless Wonder"}},
        {"only a save of the default player kept",
         "Nameless Wonder",
         {"save_alpha.xml.damaged"},
         {"Alice", "Nameless Wonder"}},
        {"another player's", "Alice", {"player.xml.damaged", "save_alpha.xml.damaged-2"}, {"Nameless Wonder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        AddPlayers({"Alice", "Nameless Wonder"});
        u.currentPlayerIndex = c.deleted == "Alice" ? 0 : 1;
        Player& deleted = *u.playersArray[static_cast<size_t>(u.currentPlayerIndex)];
        auto stat = std::make_shared<GameStat>();
        stat->score = 1234;
        deleted.AddGameStat(stat);
        ASSERT_EQ(deleted.SaveToFile(u.playersPath), 1);
        const std::string folder = PlayerFolder(c.deleted) + "/";
        ASSERT_EQ(WriteWholeFile(folder + "save_alpha.xml", "saved", 0444), 1);
        for (const std::string& file : c.kept) ASSERT_EQ(WriteWholeFile(folder + file, "kept " + file, 0444), 1);

        EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
        EXPECT_EQ(PlayerNames(u), c.after);
        for (const std::string& file : c.kept) EXPECT_EQ(ReadText(folder + file), "kept " + file);
        EXPECT_FALSE(std::filesystem::exists(folder + "save_alpha.xml"));
        if (c.deleted == "Nameless Wonder") {
            // Reset: its file written again, holding the game it had.
            Player reloaded;
            EXPECT_EQ(reloaded.LoadFromFile(u.playersPath, "Nameless Wonder"), 1);
            ASSERT_EQ(reloaded.gameStatsArray.size(), 1u);
            EXPECT_EQ(reloaded.gameStatsArray[0]->score, 1234);
            EXPECT_EQ(&deleted, u.playersArray[1].get());
        } else {
            std::vector<std::string> left = c.kept;
            std::sort(left.begin(), left.end());
            EXPECT_EQ(LoadDir(folder), left);
        }
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// A copy of the default player beside the default player's own folder (a backup made by hand, the
// current player as the last of the name) is reset where it stands: its saved games go, its records
// and the person's files stay, and the default player's folder is not touched.
TEST_F(State, ResettingACopyBesideTheDefaultPlayerResetsItWhereItStands) {
    AddPlayers({"Alice", "Nameless Wonder"});
    const std::string copy = PlayerFolder("Nameless Wonder backup");
    std::filesystem::copy(PlayerFolder("Nameless Wonder"), copy, std::filesystem::copy_options::recursive);
    u.playersArray.push_back(std::make_shared<Player>());
    Player& backup = *u.playersArray.back();
    ASSERT_EQ(backup.LoadFromFile(u.playersPath, "Nameless Wonder backup"), 1);
    backup.AddGameStat(PlayedGame(1234));
    ASSERT_EQ(backup.SaveToFile(u.playersPath), 1);
    ASSERT_EQ(WriteWholeFile(copy + "/save_classic.xml", ReadText(FixturePath("players/profiles/Bea/save_classic.xml")),
                             0444),
              1);
    ASSERT_EQ(WriteWholeFile(copy + "/notes.txt", "mine"), 1);
    u.currentPlayerIndex = 2;
    const FolderSnapshot original = SnapshotOf(PlayerFolder("Nameless Wonder"));
    const FileIdentity originalFile = IdentityOf(PlayerFolder("Nameless Wonder") + "/player.xml");

    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    EXPECT_EQ(LoadDir(copy), (std::vector<std::string>{"notes.txt", "player.xml"}));
    EXPECT_EQ(ReadText(copy + "/notes.txt"), "mine");
    Player reread;
    ASSERT_EQ(reread.LoadFromFile(u.playersPath, "Nameless Wonder backup"), 1);
    ASSERT_EQ(reread.gameStatsArray.size(), 1u);
    EXPECT_EQ(reread.gameStatsArray[0]->score, 1234);
    EXPECT_EQ(reread.TestPassword(""), 1);
    EXPECT_EQ(SnapshotOf(PlayerFolder("Nameless Wonder")), original);
    EXPECT_TRUE(IdentityOf(PlayerFolder("Nameless Wonder") + "/player.xml") == originalFile)
        << "the default player's file was written";
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Nameless Wonder", "Nameless Wonder"}));
    EXPECT_EQ(u.playersArray[2]->folderName, "Nameless Wonder backup");
    EXPECT_EQ(u.currentPlayerIndex, 2);
    EXPECT_EQ(g_DebugLog, "");
}

// A reset that cannot be written (a full disk) changes nothing, on every road: the default player
// in its own folder, a copy beside it, and a copy that would move into the default player's folder,
// which is then not left behind. The answer says so, for the menu to tell the player.
TEST_F(State, AResetThatCannotBeWrittenChangesNothingAndAnswersSo) {
    const struct {
        const char* what;
        bool withDefault;    // the default player's own folder is there
        const char* folder;  // the current player's
    } cases[] = {
        {"the default player", true, "Nameless Wonder"},
        {"a copy beside it", true, "Wonder copy"},
        {"a copy that would move", false, "Wonder copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u.Unlink();
        std::filesystem::remove_all(userFolder + "data/players");
        std::filesystem::create_directories(userFolder + "data/players");
        AddPlayers({"Alice", "Nameless Wonder"});
        u.currentPlayerIndex = 1;
        u.playersArray[1]->AddGameStat(PlayedGame(1234));
        ASSERT_EQ(u.playersArray[1]->SaveToFile(u.playersPath), 1);
        ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/save_classic.xml", "<saveData></saveData>", 0444),
                  1);
        if (std::string(c.folder) != "Nameless Wonder") {
            std::filesystem::copy(PlayerFolder("Nameless Wonder"), PlayerFolder(c.folder),
                                  std::filesystem::copy_options::recursive);
            if (!c.withDefault) std::filesystem::remove_all(PlayerFolder("Nameless Wonder"));
            ASSERT_EQ(u.playersArray[1]->LoadFromFile(u.playersPath, c.folder), 1);
        }
        const FolderSnapshot before = SnapshotOf(userFolder);

        // In a child: the full disk must not reach what the test itself writes.
        const ChildResult run = RunInChild([&] {
            FullDisk disk(64);
            if (!disk.full()) std::_Exit(100);
            const int answer = u.DeleteCurrentPlayer();
            const bool listed = PlayerNames(u) == std::vector<std::string>{"Alice", "Nameless Wonder"} &&
                                u.playersArray[1]->folderName == c.folder && u.currentPlayerIndex == 1;
            std::_Exit(answer != -1 ? 1 : !listed ? 2 : !g_DebugLog.empty() ? 3 : 0);
        });
        EXPECT_EQ(run.exitStatus, 0) << "1: another answer, 2: the list changed, 3: logged\n" << run.err;
        EXPECT_EQ(SnapshotOf(userFolder), before);
    }
}

// A failure raised inside a reset answers as one that could not be written, never as a reset done
// with a save left: the players menu must not say that a saved game stays.
TEST_F(State, AResetThatRaisesAnswersThatNothingWasReset) {
    AddPlayers({"Nameless Wonder"});
    u.currentPlayerIndex = 0;
    const std::string save = PlayerFolder("Nameless Wonder") + "/save_classic.xml";
    ASSERT_EQ(WriteWholeFile(save, "<saveData></saveData>", 0444), 1);
    const std::string file = ReadText(PlayerFolder("Nameless Wonder") + "/player.xml");
    u.playersArray[0]->password = nullptr;  // raises as the reset sets the new password

    EXPECT_EQ(u.DeleteCurrentPlayer(), -1);
    EXPECT_EQ(ReadText(save), "<saveData></saveData>");
    EXPECT_EQ(ReadText(PlayerFolder("Nameless Wonder") + "/player.xml"), file);
    g_DebugLog.clear();
}

// A copy of the default player (a folder of another name whose file names "Nameless Wonder") is
// reset into the default player's own folder where there is none: its records go there, and its
// old folder is left as a reset leaves one, its file and saved games out, whatever else of the
// player's in it kept, the folder itself gone only when nothing is left. A save that cannot go keeps
// the copy where it stands, reset, and the answer says a save stays.
TEST_F(State, ResettingACopyOfTheDefaultPlayerMovesItIntoTheDefaultPlayersFolder) {
    const struct {
        const char* what;
        std::vector<std::string> theirs;
        bool saveStays;  // the save is damaged and every name it could be kept under is taken
    } cases[] = {
        {"nothing else in its folder", {}, false},
        {"a file of the player's beside", {"notes.txt"}, false},
        {"a save that cannot go", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u.Unlink();
        std::filesystem::remove_all(userFolder + "data/players");
        std::filesystem::create_directories(userFolder + "data/players");
        AddPlayers({"Alice"});
        {
            Player made;
            ASSERT_EQ(made.CreateNewPlayer(u.playersPath, "Nameless Wonder", ""), 1);
            made.AddGameStat(PlayedGame(1234));
            ASSERT_EQ(made.SaveToFile(u.playersPath), 1);
        }
        std::filesystem::rename(PlayerFolder("Nameless Wonder"), PlayerFolder("Copy"));
        const std::string save = PlayerFolder("Copy") + "/save_classic.xml";
        if (c.saveStays) {
            ASSERT_EQ(WriteWholeFile(save, "not a save", 0444), 1);
            TakeEveryKeptName(save);
        } else {
            ASSERT_EQ(WriteWholeFile(save, ReadText(FixturePath("players/profiles/Bea/save_classic.xml")), 0444), 1);
        }
        for (const std::string& name : c.theirs)
            ASSERT_EQ(WriteWholeFile(PlayerFolder("Copy") + "/" + name, "mine"), 1);
        u.playersArray.push_back(std::make_shared<Player>());
        ASSERT_EQ(u.playersArray.back()->LoadFromFile(u.playersPath, "Copy"), 1);
        u.currentPlayerIndex = 1;

        testing::internal::CaptureStderr();
        EXPECT_EQ(u.DeleteCurrentPlayer(), c.saveStays ? -2 : 0);
        testing::internal::GetCapturedStderr();
        const std::string folder = c.saveStays ? "Copy" : "Nameless Wonder";
        EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Nameless Wonder"}));
        EXPECT_EQ(u.playersArray[1]->folderName, folder);
        EXPECT_EQ(u.currentPlayerIndex, 1);
        Player moved;
        ASSERT_EQ(moved.LoadFromFile(u.playersPath, folder), 1);
        ASSERT_EQ(moved.gameStatsArray.size(), 1u);
        EXPECT_EQ(moved.gameStatsArray[0]->score, 1234);
        // The file the game wrote, as the move left it: not one to read again as changed.
        EXPECT_TRUE(u.playersArray[1]->fileAsKnown == IdentityOf(PlayerFolder(folder) + "/player.xml"));
        if (c.saveStays) {
            EXPECT_EQ(ReadText(save), "not a save");
            EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Nameless Wonder")));
        } else {
            EXPECT_EQ(std::filesystem::exists(PlayerFolder("Copy")), !c.theirs.empty());
            EXPECT_EQ(LoadDir(PlayerFolder("Copy")), c.theirs);
        }
    }
}

// The default player's folder a copy of it moves into: none, an empty one (a move ended after it
// made the folder), or one the game takes up (its player file kept aside as damaged, with the lost
// player's save beside it).
enum class DefaultFolder { kMissing, kEmpty, kDamagedWithASave };

// A saved game of the classic pack, sealed as the game seals it, holding a game of that score.
std::string SaveOfScore(int64_t score) {
    const std::string text = ReadText(FixturePath("players/profiles/Bea/save_classic.xml"));
    const std::string data = Replace(ExtractTagFromXML(text, "saveData", 0), "<score>4321</score>",
                                     "<score>" + std::to_string(score) + "</score>");
    return data + "\n<saveHash>" + SaveDigest(data) + "</saveHash>\n";
}

// Every score of the player's records, in order of score.
std::vector<int64_t> SortedScores(const Player& player) {
    std::vector<int64_t> scores;
    for (const GameStatPtr& stat : player.gameStatsArray) scores.push_back(stat ? stat->score : -1);
    std::sort(scores.begin(), scores.end());
    return scores;
}

class CopyOfTheDefaultPlayer : public State {
protected:
    // The games the copy's file holds, and the one held unwritten.
    const std::vector<int64_t> kWritten = {101, 102, 103};
    static constexpr int64_t kHeld = 4321;
    // The lost player's save in a default folder taken up.
    static constexpr int64_t kLost = 9977;

    // The only player, current: a copy of the default player (its folder renamed by hand, "Copy")
    // with three games in its file and a fourth that a game over could not write (a full disk), held
    // with the save it counts, which stays in the copy's folder, counted by the held record alone.
    // In the default player's own folder instead, where that is the folder named.
    void PutCopy(DefaultFolder defaultFolder, const std::string& folder = "Copy") {
        u.Unlink();
        std::filesystem::remove_all(userFolder + "data/players");
        std::filesystem::create_directories(userFolder + "data/players");
        {
            Player made;
            ASSERT_EQ(made.CreateNewPlayer(u.playersPath, "Nameless Wonder", ""), 1);
            for (const int64_t score : kWritten) made.AddGameStat(PlayedGame(score));
            ASSERT_EQ(made.SaveToFile(u.playersPath), 1);
        }
        if (folder != "Nameless Wonder") std::filesystem::rename(PlayerFolder("Nameless Wonder"), PlayerFolder(folder));
        const std::string save = SaveOfScore(kHeld);
        ASSERT_EQ(WriteWholeFile(PlayerFolder(folder) + "/save_classic.xml", save, 0444), 1);
        if (defaultFolder != DefaultFolder::kMissing) ASSERT_TRUE(CreateDir(PlayerFolder("Nameless Wonder")));
        if (defaultFolder == DefaultFolder::kDamagedWithASave) {
            ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/player.xml.damaged", "garbled", 0444), 1);
            ASSERT_EQ(WriteWholeFile(PlayerFolder("Nameless Wonder") + "/save_classic.xml", SaveOfScore(kLost), 0444),
                      1);
        }
        u.playersArray = {std::make_shared<Player>()};
        ASSERT_EQ(u.playersArray[0]->LoadFromFile(u.playersPath, folder), 1);
        u.currentPlayerIndex = 0;
        u.playersArray[0]->AddGameStat(PlayedGame(kHeld), {"classic", DigestsOfSave(save).sealed});
        copyFile = ReadText(PlayerFolder(folder) + "/player.xml");
    }
    std::string copyFile;  // the copy's player file as it was
};

// The copy's move into the default player's folder, killed before each of its changes of files or
// with that change refused: at the next start there is one player, every game counted once (the held
// one too, written with its save or counted by abandoning the save that stayed), and never the lost
// player's save. Where a change was refused, the answer and standard error say what was done.
TEST_F(CopyOfTheDefaultPlayer, AMoveStoppedAtAnyChangeLeavesOnePlayerWithEveryGameOnce) {
    const struct {
        const char* what;
        DefaultFolder defaultFolder;
        int changes;  // in a move that goes through
    } layouts[] = {
        // The reset's temporary file, its mode, its sync to the disk, its rename, the save's removal;
        // the folder made, the file moved in, the old folder removed.
        {"no default folder", DefaultFolder::kMissing, 8},
        {"an empty default folder", DefaultFolder::kEmpty, 7},
        // And the lost player's save kept aside.
        {"a default folder taken up", DefaultFolder::kDamagedWithASave, 8},
    };
    for (const auto& layout : layouts) {
        for (const ChangeStop stop : {ChangeStop::kKill, ChangeStop::kFail}) {
            SCOPED_TRACE(layout.what);
            const int changes = StopEveryChange(
                stop, [&] { PutCopy(layout.defaultFolder); },
                [&] {
                    const int answer = u.DeleteCurrentPlayer();
                    Player& player = *u.playersArray.at(0);
                    const std::string folder = PlayerFolder(player.folderName);
                    const bool saveThere = SavedGameIsThere(folder + "/save_classic.xml");
                    // What the answer says is what was done.
                    std::string wrong;
                    if (answer == -1 && (player.folderName != "Copy" ||
                                         ReadText(PlayerFolder("Copy") + "/player.xml") != copyFile || !saveThere)) {
                        wrong = "not reset, yet changed";
                    } else if (answer == -2 && (player.folderName != "Copy" || !saveThere ||
                                                ReadText(PlayerFolder("Copy") + "/player.xml") == copyFile)) {
                        wrong = "reset with a save left, yet not so on disk";
                    } else if (answer == 0 &&
                               (saveThere || player.TestPassword("") != 1 ||
                                FileType(folder + "/player.xml") != FileKind::kFile ||
                                FileType(PlayerFolder(player.folderName == "Copy" ? "Nameless Wonder" : "Copy") +
                                         "/player.xml") != FileKind::kNothing)) {
                        wrong = "reset, yet not so on disk";
                    }
                    // The end of the run writes what a failure left held.
                    u.SaveHeldGames();
                    return std::to_string(answer) + "|" + player.folderName + "|" + wrong;
                },
                [&](const StoppedRun& run) {
                    if (stop == ChangeStop::kFail || !run.reached) {
                        EXPECT_TRUE(run.report.ends_with("|")) << run.report << run.child.err;
                        if (!run.reached) EXPECT_EQ(run.report, "0|Nameless Wonder|");
                        // Every failure is said.
                        if (run.reached) EXPECT_NE(run.child.err, "");
                    }
                    // A move refused before the copy's file came leaves the default folder as it was,
                    // the lost player's save given back.
                    if (stop == ChangeStop::kFail && run.reached && run.report.find("|Copy|") != std::string::npos &&
                        layout.defaultFolder == DefaultFolder::kDamagedWithASave) {
                        const std::string defaultFolder = PlayerFolder("Nameless Wonder");
                        EXPECT_EQ(LoadDir(defaultFolder),
                                  (std::vector<std::string>{"player.xml.damaged", "save_classic.xml"}));
                        EXPECT_EQ(ReadText(defaultFolder + "/save_classic.xml"), SaveOfScore(kLost));
                    }
                    // The next start, as start-up reads the players.
                    Universe next;
                    next.playersPath = u.playersPath;
                    testing::internal::CaptureStderr();
                    next.LoadPlayers();
                    ASSERT_EQ(PlayerNames(next), std::vector<std::string>{"Nameless Wonder"})
                        << testing::internal::GetCapturedStderr();
                    Player& player = *next.playersArray[0];
                    // Continue then abandon: a save left in its folder counts only where no record does.
                    player.AbandonSavedGame(next.playersPath, "classic");
                    testing::internal::GetCapturedStderr();
                    EXPECT_EQ(SortedScores(player), (std::vector<int64_t>{101, 102, 103, kHeld}))
                        << "in \"" << player.folderName << "\"";
                    next.Unlink();
                    EXPECT_EQ(g_DebugLog, "");
                });
            EXPECT_EQ(changes, layout.changes);
        }
    }
}

// A copy reset into the default player's folder that the game takes up (its player file kept aside
// as damaged, the lost player's save beside it) takes none of that save: no Continue is offered, and
// abandoning records nothing. The save is kept aside, whole, and said.
TEST_F(CopyOfTheDefaultPlayer, ResetIntoAFolderTakenUpItHasNoSavedGame) {
    PutCopy(DefaultFolder::kDamagedWithASave);
    ASSERT_EQ(u.playersArray[0]->SaveToFile(u.playersPath), 1);  // the held game written
    AddPack("classic");
    const std::string folder = PlayerFolder("Nameless Wonder") + "/";

    testing::internal::CaptureStderr();
    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    Player& player = *u.playersArray[0];
    EXPECT_EQ(player.folderName, "Nameless Wonder");
    EXPECT_EQ(u.ContinueExists(), 0);
    EXPECT_EQ(player.AbandonSavedGame(u.playersPath, "classic"), 0);
    EXPECT_EQ(SortedScores(player), (std::vector<int64_t>{101, 102, 103, kHeld}));
    EXPECT_EQ(LoadDir(folder),
              (std::vector<std::string>{"player.xml", "player.xml.damaged", "save_classic.xml.damaged"}));
    EXPECT_EQ(ReadText(folder + "save_classic.xml.damaged"), SaveOfScore(kLost));
    EXPECT_NE(err.find("it is kept as \"" + folder + "save_classic.xml.damaged\"."), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Copy")));
    EXPECT_EQ(g_DebugLog, "");
}

// A copy whose move is declined, the default player's name being someone else's, is reset where it
// stands, and standard error says why it stays; what stands at that name is left as it was.
TEST_F(CopyOfTheDefaultPlayer, AMoveDeclinedSaysWhyTheCopyStays) {
    const std::string at = PlayerFolder("Nameless Wonder");
    const struct {
        const char* what;
        std::function<void()> put;
        std::string why;
    } cases[] = {
        {"a file", [&] { ASSERT_EQ(WriteWholeFile(at, "mine", 0644), 1); }, "is a file, not a folder of the game's"},
        {"a link to a folder",
         [&] {
             ASSERT_TRUE(CreateDir(PlayerFolder("Elsewhere")));
             ASSERT_EQ(symlink("Elsewhere", at.c_str()), 0);
         },
         "is a link, not a folder of the game's"},
        {"a dangling link", [&] { ASSERT_EQ(symlink("nowhere", at.c_str()), 0); },
         "is a link, not a folder of the game's"},
        {"a person's files",
         [&] {
             ASSERT_TRUE(CreateDir(at));
             ASSERT_EQ(WriteWholeFile(at + "/notes.txt", "mine", 0644), 1);
         },
         "holds files that are not the game's"},
        {"another player",
         [&] {
             ASSERT_TRUE(CreateDir(at));
             ASSERT_EQ(WriteWholeFile(at + "/player.xml", copyFile, 0444), 1);
         },
         "holds a player file"},
        {"a save that cannot be kept aside",
         [&] {
             ASSERT_TRUE(CreateDir(at));
             ASSERT_EQ(WriteWholeFile(at + "/player.xml.damaged", "garbled", 0444), 1);
             ASSERT_EQ(WriteWholeFile(at + "/save_classic.xml", SaveOfScore(kLost), 0444), 1);
             SetFileChangeCheck([&](const char* change, const std::string& path) {
                 return std::string(change) != "rename" || !path.ends_with("/save_classic.xml.damaged");
             });
         },
         "holds a saved game, \"" + at + "/save_classic.xml\", that could not be moved aside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutCopy(DefaultFolder::kMissing);
        c.put();
        const std::vector<std::string> there =
            FileType(at) == FileKind::kFolder ? LoadDir(at) : std::vector<std::string>{};
        testing::internal::CaptureStderr();
        const int answer = u.DeleteCurrentPlayer();
        const std::string err = testing::internal::GetCapturedStderr();
        SetFileChangeCheck(nullptr);

        EXPECT_EQ(answer, 0);
        Player& player = *u.playersArray.at(0);
        EXPECT_EQ(player.folderName, "Copy");
        EXPECT_EQ(LoadDir(PlayerFolder("Copy")), std::vector<std::string>{"player.xml"});
        EXPECT_NE(err.find("\"" + at + "\" " + c.why + "; \"Nameless Wonder\" is reset where it stands, in \"" +
                           PlayerFolder("Copy") + "\".\n"),
                  std::string::npos)
            << err;
        if (FileType(at) == FileKind::kFolder) EXPECT_EQ(LoadDir(at), there);
        if (EntryType(at) == FileKind::kFile) EXPECT_EQ(ReadText(at), "mine");
        EXPECT_EQ(g_DebugLog, "");
    }
}

// A copy whose folder is a link to a person's own folder is reset through the link, as a reset is,
// and stays there: nothing of the person's folder is moved into the default player's, which is not
// made.
TEST_F(CopyOfTheDefaultPlayer, ACopyWhoseFolderIsALinkStaysWhereItStands) {
    PutCopy(DefaultFolder::kMissing);
    const std::string away = userFolder + "away";
    std::filesystem::rename(PlayerFolder("Copy"), away);
    ASSERT_EQ(symlink("../../away", PlayerFolder("Copy").c_str()), 0);
    ASSERT_EQ(WriteWholeFile(away + "/notes.txt", "mine", 0644), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\"" + PlayerFolder("Copy") +
                       "\" is a link, not a folder of the game's, and nothing is moved out of it; \"Nameless Wonder\" "
                       "is reset where it stands, in \"" +
                       PlayerFolder("Copy") + "\".\n");
    EXPECT_EQ(u.playersArray.at(0)->folderName, "Copy");
    EXPECT_EQ(LoadDir(away), (std::vector<std::string>{"notes.txt", "player.xml"}));
    EXPECT_EQ(EntryType(PlayerFolder("Nameless Wonder")), FileKind::kNothing);
    Player reread;
    ASSERT_EQ(reread.LoadFromFile(u.playersPath, "Copy"), 1);
    EXPECT_EQ(reread.gameStatsArray.size(), kWritten.size() + 1);
    EXPECT_EQ(g_DebugLog, "");
}

// A reset that cannot remove a saved game has still written the player anew and taken its other
// saves: the answer says a save stays, and standard error says which and why. A copy then stays
// where it stands, with that save, not moved.
TEST_F(CopyOfTheDefaultPlayer, AResetThatCannotRemoveASaveSaysWhichStays) {
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "a copy" : "the default player");
        PutCopy(DefaultFolder::kMissing, copy ? "Copy" : "Nameless Wonder");
        const std::string folder = PlayerFolder(copy ? "Copy" : "Nameless Wonder") + "/";
        ASSERT_EQ(WriteWholeFile(folder + "save_other.xml", SaveOfScore(1), 0444), 1);
        const std::string stays = folder + "save_classic.xml";
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            return std::string(change) != "unlink" || path != stays;
        });
        testing::internal::CaptureStderr();
        const int answer = u.DeleteCurrentPlayer();
        const std::string err = testing::internal::GetCapturedStderr();
        SetFileChangeCheck(nullptr);

        EXPECT_EQ(answer, -2);
        EXPECT_NE(
            err.find("The saved game \"" + stays + "\" could not be removed (" + std::strerror(EIO) + "); it stays."),
            std::string::npos)
            << err;
        EXPECT_EQ(LoadDir(folder), (std::vector<std::string>{"player.xml", "save_classic.xml"}));
        EXPECT_EQ(u.playersArray[0]->folderName, copy ? "Copy" : "Nameless Wonder");
        Player reread;
        ASSERT_EQ(reread.LoadFromFile(u.playersPath, u.playersArray[0]->folderName), 1);
        EXPECT_EQ(SortedScores(reread), (std::vector<int64_t>{101, 102, 103, kHeld}));
        EXPECT_EQ(reread.TestPassword(""), 1);
        if (copy) EXPECT_FALSE(std::filesystem::exists(PlayerFolder("Nameless Wonder")));
        EXPECT_EQ(g_DebugLog, "");
    }
}

// The end of the run writes every player holding games its file lacks, not the current one alone;
// the universe letting its players go writes nothing (the end of the run writes them first).
TEST_F(State, EveryPlayerHoldingGamesIsWrittenAtTheEndOfTheRun) {
    const char* const roads[] = {"SaveHeldGames", "Unlink"};
    for (const std::string road : roads) {
        SCOPED_TRACE(road);
        u.Unlink();
        std::filesystem::remove_all(userFolder + "data/players");
        std::filesystem::create_directories(userFolder + "data/players");
        AddPlayers({"Alice", "Bob", "Cy"});
        u.playersArray[0]->AddGameStat(PlayedGame(100));
        u.playersArray[2]->AddGameStat(PlayedGame(300));
        u.currentPlayerIndex = 1;

        if (road == "Unlink") {
            u.Unlink();
        } else {
            u.SaveHeldGames();
        }
        for (const auto& [name, score] : {std::pair<std::string, int64_t>{"Alice", 100}, {"Cy", 300}}) {
            Player reread;
            ASSERT_EQ(reread.LoadFromFile(u.playersPath, name), 1) << name;
            ASSERT_EQ(reread.gameStatsArray.size(), road == "Unlink" ? 0u : 1u) << name;
            if (road != "Unlink") EXPECT_EQ(reread.gameStatsArray[0]->score, score) << name;
        }
    }
}

TEST_F(State, APlayerWhoseFolderIsGoneStaysCurrent) {
    AddPlayers({"Alice", "Bob"});
    std::filesystem::remove_all(PlayerFolder("Bob"));
    u.currentPlayerIndex = 1;
    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_EQ(u.currentPlayerIndex, 1);
}

TEST_F(State, DeletingWithoutACurrentPlayerIsLogged) {
    u.currentPlayerIndex = 3;
    EXPECT_EQ(u.DeleteCurrentPlayer(), 0);
    EXPECT_EQ(DebugLogLines(),
              std::vector<std::string>{"universe:Universe.DeleteCurrentPlayer() " + std::string(kBadIndexMessage)});
}

// ---------------------------------------------------------------------------
// Release at shutdown.

TEST_F(State, UnlinkReleasesEverythingButSettingsAndStatistics) {
    Universe& started = StartUniverse();
    started.CalculatePlayerStatistics();
    started.screenWidth = 1024;
    ASSERT_FALSE(started.languageStringsArray.empty());
    const std::string strings = started.languageStringsXML;
    std::vector<SoundPtr> sounds = {started.sndButtonClick, started.sndButtonStartGame, started.sndButtonQuit,
                                    started.sndButtonCancel};

    EXPECT_EQ(started.Unlink(), 0);
    EXPECT_TRUE(started.playersArray.empty() && started.packsArray.empty() && started.languageStringsArray.empty());
    EXPECT_FALSE(started.DialogImage || started.MenuBackgroundImage || started.cursorImage || started.currentGame);
    EXPECT_FALSE(started.buttonQuitToMain || started.buttonQuitCompletely || started.buttonNewFromThisLevel ||
                 started.buttonNewGame);
    EXPECT_FALSE(started.sndButtonClick || started.sndButtonStartGame || started.sndButtonQuit ||
                 started.sndButtonCancel);
    for (const SoundPtr& s : sounds) EXPECT_FALSE(s->soundData);  // each was unlinked

    EXPECT_EQ(started.playersPath, "data/players/");
    EXPECT_EQ(started.languageStringsXML, strings);
    EXPECT_EQ(started.statsHighScores.size(), 15u);
    EXPECT_EQ(started.screenWidth, 1024);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(State, AUniverseThatNeverStartedUnlinksQuietly) {
    EXPECT_EQ(u.Unlink(), 0);
    EXPECT_EQ(g_DebugLog, "");
}

// ---------------------------------------------------------------------------
// Saved-game presence.

TEST_F(State, AContinueNeedsANonEmptySavedGameOfTheCurrentPack) {
    struct Case {
        const char* name;
        const char* fileName;  // null: no file
        std::string content;
        int expected;
    };
    const Case cases[] = {
        {"no file", nullptr, "", 0},
        {"an empty file", "save_alpha.xml", "", 0},
        // Continued, it starts afresh, as an empty one does.
        {"blanks alone", "save_alpha.xml", " \n\t\r\n ", 0},
        {"any content, damaged or not", "save_alpha.xml", "garbage", 1},
        {"one too large to be a save, damaged too", "save_alpha.xml", std::string(kMaxSavedGameBytes + 1, ' '), 1},
        {"another pack's save", "save_beta.xml", "<saveData>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AddPlayers({"Alice", "Bob"});
        AddPack("alpha");
        AddPack("beta");
        AddPack("alpha");  // two packs of one save name share the saved game
        u.currentPlayerIndex = 1;
        if (c.fileName) {
            ASSERT_EQ(WriteWholeFile(PlayerFolder("Bob") + "/" + c.fileName, c.content, 0444), 1);
        }
        u.currentPackIndex = 0;
        EXPECT_EQ(u.ContinueExists(), c.expected);
        u.currentPackIndex = 2;
        EXPECT_EQ(u.ContinueExists(), c.expected);
        u.currentPlayerIndex = 0;
        EXPECT_EQ(u.ContinueExists(), 0);
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

TEST_F(State, WithoutPlayersOrPacksNothingCanBeContinued) {
    EXPECT_EQ(u.ContinueExists(), 0);  // neither
    AddPlayers({"Alice"});
    EXPECT_EQ(u.ContinueExists(), 0);  // no pack
    u.playersArray.clear();
    AddPack("alpha");
    EXPECT_EQ(u.ContinueExists(), 0);  // no player
    EXPECT_EQ(g_DebugLog, "");
}

// Without a player or a pack no count of a save can be held, so nothing keeps a run from writing
// over it and nothing is written; with both, the player's own answers stand.
TEST_F(State, TheCountOfASaveIsHeldOnlyForAPlayerAndAPack) {
    AddPlayers({"Alice"});
    AddPack("alpha");
    Player& alice = *u.playersArray[0];
    const Pack* alpha = u.packsArray[0].get();
    alice.AddGameStat(PlayedGame(100), {"alpha", std::string(32, 'D')});
    const std::string file = ReadText(PlayerFolder("Alice") + "/player.xml");
    const struct {
        const char* what;
        Player* player;
        const Pack* pack;
    } cases[] = {
        {"no player", nullptr, alpha},
        {"no pack", &alice, nullptr},
        {"neither", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(HoldsCountOfSave(c.player, c.pack));
        EXPECT_TRUE(WriteHeldCountOfSave(c.player, c.pack, u.playersPath));
    }
    EXPECT_EQ(ReadText(PlayerFolder("Alice") + "/player.xml"), file);
    EXPECT_TRUE(HoldsCountOfSave(&alice, alpha));
    EXPECT_TRUE(WriteHeldCountOfSave(&alice, alpha, u.playersPath));
    EXPECT_FALSE(HoldsCountOfSave(&alice, alpha));
    EXPECT_EQ(g_DebugLog, "");
}

// ---------------------------------------------------------------------------
// Button sounds.

TEST_F(State, ButtonSoundsLoadWhateverTheVolumes) {
    g_sfxVolume = 0.0f;
    g_musicVolume = 0.0f;
    EXPECT_EQ(u.LoadButtonSounds(), 0);
    EXPECT_EQ(u.buttonSoundXML, ReadText(dataFolder + "data/sounds/sound.xml"));
    struct Case {
        SoundPtr sound;
        const char* name;
    };
    const Case cases[] = {{u.sndButtonClick, "click"},
                          {u.sndButtonStartGame, "start"},
                          {u.sndButtonQuit, "quit"},
                          {u.sndButtonCancel, "cancel"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.sound);
        EXPECT_EQ(c.sound->name, c.name);
        EXPECT_EQ(c.sound->fileName, dataFolder + "data/sounds/blip.wav");
        EXPECT_TRUE(c.sound->soundData) << c.name;
    }

    // Each call makes four new sounds and reads the file again.
    SoundPtr firstClick = u.sndButtonClick;
    std::string xml = ReadText(dataFolder + "data/sounds/sound.xml");
    xml.replace(xml.find("<button_cancel>"), 15, "<button_gone>");
    xml.replace(xml.find("</button_cancel>"), 16, "</button_gone>");
    ASSERT_EQ(WriteWholeFile(dataFolder + "data/sounds/sound.xml", xml, 0644), 1);
    u.LoadButtonSounds();
    EXPECT_NE(u.sndButtonClick, firstClick);
    EXPECT_TRUE(u.sndButtonClick->soundData && u.sndButtonStartGame->soundData && u.sndButtonQuit->soundData);
    ASSERT_TRUE(u.sndButtonCancel);
    EXPECT_FALSE(u.sndButtonCancel->soundData);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(State, WithoutTheSoundListTheButtonsAreSilent) {
    std::filesystem::remove(dataFolder + "data/sounds/sound.xml");
    u.LoadButtonSounds();
    for (const SoundPtr& s : {u.sndButtonClick, u.sndButtonStartGame, u.sndButtonQuit, u.sndButtonCancel}) {
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->soundData);
    }
    EXPECT_NE(
        g_DebugLog.find("io:ReadFileToString() A file could not be read. (" + dataFolder + "data/sounds/sound.xml)"),
        std::string::npos)
        << g_DebugLog;
}

}  // namespace
