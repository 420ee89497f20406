// Start-up of the application state: the first run's copies, the players and packs found in
// their folders, the choice of the current ones, and how start-up copes with missing files.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "platform/signals.h"
#include "players/played_games.h"
#include "players/savedgame.h"
#include "support/child.h"
#include "universe_support.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const char kUnknown[] = "An error occured.  (Specifics are unavailable.)";

class StartUp : public UniverseTest {
protected:
    // A player made the way the game makes one, in the per-user players folder.
    void MakePlayer(const std::string& name, const std::string& password) {
        LoadErrorCodes("data/", "en");
        std::filesystem::create_directories(userFolder + "data/players");
        Player player;
        ASSERT_EQ(player.CreateNewPlayer("data/players/", name, password), 1) << name;
    }
    void UseUserPrefs(const std::string& extra) {
        WriteUserFile("data/prefs.xml",
                      "<universe>\n\t<packsPath>data/packs/</packsPath>\n"
                      "\t<playersPath>data/players/</playersPath>\n" +
                          extra + "</universe>\n");
    }
    bool LogHas(const std::string& text) { return g_DebugLog.find(text) != std::string::npos; }
    // Starts the universe as StartUniverse does, its standard output dropped: what it said on
    // standard error.
    std::string StartSaying() {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        StartUniverse();
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
};

// The folders of the players in list order.
std::vector<std::string> PlayerFolders(const Universe& u) {
    std::vector<std::string> folders;
    for (const PlayerPtr& p : u.playersArray) folders.push_back(p->folderName);
    return folders;
}

// ---------------------------------------------------------------------------
// The first run.

TEST_F(StartUp, FirstRunCopiesTheDefaultsAndCreatesTheDefaultPlayer) {
    testing::internal::CaptureStdout();
    Universe& u = StartUniverse();
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string prefsPath = userFolder + "data/prefs.xml";
    EXPECT_EQ(ReadText(prefsPath), ReadText(dataFolder + "data/default_prefs.xml"));
    // Read-only, as every file the game writes, until a setting is saved.
    EXPECT_EQ(ModeOf(prefsPath), 0444);

    const std::string playerPath = userFolder + "data/players/Nameless Wonder/player.xml";
    EXPECT_EQ(ReadText(playerPath), ReadText(FixturePath("universe/expected/nameless_wonder_player.xml")));
    EXPECT_EQ(ModeOf(playerPath), 0444);
    EXPECT_NE(out.find("Writing player file: " + playerPath), std::string::npos) << out;
    EXPECT_EQ(g_DebugLog, "");

    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
    EXPECT_EQ(u.currentPlayerIndex, 0);
    EXPECT_EQ(u.playersArray[0]->TestPassword(""), 1);
    ASSERT_EQ(u.packsArray.size(), 2u);
    EXPECT_EQ(u.packsArray[0]->path, dataFolder + "data/packs/alpha/");
    EXPECT_EQ(u.packsArray[0]->saveName, "alpha_save");
    EXPECT_EQ(u.packsArray[0]->readMe, "The first pack.");
    EXPECT_EQ(u.packsArray[1]->name, "Beta Pack");
    EXPECT_EQ(u.currentPackIndex, 0);

    // The copied values take effect in the same run.
    EXPECT_EQ(u.packsPath, "data/packs/");
    EXPECT_EQ(u.soundsPath, "data/sounds/");
    EXPECT_EQ(u.imagesPath, "data/images/");
    EXPECT_EQ(u.playersPath, "data/players/");
    EXPECT_EQ(u.appPath, "");
    EXPECT_EQ(g_language, "en");
    EXPECT_EQ(g_maxBalls, 12);
    EXPECT_EQ(g_maxParticles, 200);
    EXPECT_EQ(g_useBallTrails, 0);
    EXPECT_EQ(g_sfxVolume, 0.5f);
    EXPECT_EQ(g_musicVolume, 0.25f);
    EXPECT_EQ(g_ScreenWidth, 800);
    EXPECT_EQ(g_ScreenHeight, 600);
    EXPECT_EQ(g_isFullscreen, 0);

    EXPECT_EQ(u.languageStringsArray.size(), 8u);
    EXPECT_EQ(g_errormessage.empty(), false);
    EXPECT_TRUE(u.DialogImage && u.MenuBackgroundImage && u.cursorImage);
    for (const SoundPtr& s : {u.sndButtonClick, u.sndButtonStartGame, u.sndButtonQuit, u.sndButtonCancel}) {
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->soundData) << s->name;
    }
    for (const MenuButtonPtr& b :
         {u.buttonQuitToMain, u.buttonQuitCompletely, u.buttonNewFromThisLevel, u.buttonNewGame}) {
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text, "OK");
        EXPECT_EQ(b->hotKey, -1);
        EXPECT_EQ(b->width, 0.0f);
    }
    EXPECT_NE(u.buttonQuitToMain, u.buttonNewGame);
}

TEST_F(StartUp, PreferencesComeFromTheUserFileOrAFreshCopyOfTheDefaults) {
    struct Case {
        const char* name;
        bool userFile;
        const char* userText;
        bool expectCopy;
    };
    const Case cases[] = {
        {"missing", false, "", true},
        {"empty", true, "", true},
        {"own", true, "<universe><packsPath>data/packs/</packsPath><maxBalls>7</maxBalls></universe>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.userFile) WriteUserFile("data/prefs.xml", c.userText);
        // With a file of the user's own, the defaults are never looked at.
        if (!c.expectCopy) std::filesystem::remove(dataFolder + "data/default_prefs.xml");
        StartUniverse();
        const std::string prefsPath = userFolder + "data/prefs.xml";
        // The defaults' copy read-only; the preferences the game writes back, the owner's to write.
        EXPECT_EQ(ModeOf(prefsPath), c.expectCopy ? 0444 : 0644);
        if (c.expectCopy) {
            EXPECT_EQ(ReadText(prefsPath), ReadText(dataFolder + "data/default_prefs.xml"));
            EXPECT_EQ(g_maxBalls, 12);
        } else {
            EXPECT_EQ(ReadText(prefsPath), c.userText);
            EXPECT_EQ(g_maxBalls, 7);
        }
        TearDown();
    }
}

TEST_F(StartUp, WithoutAnyPreferencesStartUpStopsAndWritesNothing) {
    std::filesystem::remove(dataFolder + "data/default_prefs.xml");
    g_gameUniverse = std::make_shared<Universe>();
    EXPECT_THROW(g_gameUniverse->Initialize(), std::string);
    EXPECT_EQ(DebugLogLines(),
              std::vector<std::string>{std::string(kUnknown) + " (Your default preferences file is missing.  "
                                                               "Please re-install Brondelvix 2.)"});
    EXPECT_TRUE(std::filesystem::is_empty(userFolder));
}

// ---------------------------------------------------------------------------
// Players and the current player.

TEST_F(StartUp, OnlyFoldersHoldingAPlayerFileArePlayers) {
    CopyFixturePlayers();
    Universe& u = StartUniverse();
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_FALSE(std::filesystem::exists(userFolder + "data/players/Nameless Wonder"));
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(StartUp, TheRememberedPlayerIsChosenOnlyWithoutPassword) {
    struct Case {
        const char* remembered;
        std::vector<std::pair<std::string, std::string>> players;  // name, password
        std::vector<std::string> copies;                           // extra folders copying the first player
        int expectedIndex;
    };
    const Case cases[] = {
        {"Bob", {{"Alice", ""}, {"Bob", ""}}, {}, 1},
        // The remembered player has a password: the last default player, else the first one.
        {"Bob", {{"Alice", ""}, {"Bob", "secret"}}, {}, 0},
        {"Bob", {{"Alice", ""}, {"Bob", "secret"}, {"Nameless Wonder", ""}}, {}, 2},
        {"Nobody", {{"Alice", ""}, {"Nameless Wonder", ""}, {"Zed", ""}}, {}, 1},
        // Names compare exactly.
        {"alice", {{"Alice", ""}, {"Bob", ""}}, {}, 0},
        // Two folders holding the same remembered player: the later one wins.
        {"Carol", {{"Carol", ""}}, {"Carol copy"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered + std::string(" / ") + std::to_string(c.expectedIndex));
        SetUp();
        for (const auto& [name, password] : c.players) MakePlayer(name, password);
        for (const std::string& copy : c.copies) {
            std::filesystem::copy(userFolder + "data/players/" + c.players[0].first,
                                  userFolder + "data/players/" + copy, std::filesystem::copy_options::recursive);
        }
        UseUserPrefs("\t<currentPlayerName>" + std::string(c.remembered) + "</currentPlayerName>\n");
        Universe& u = StartUniverse();
        EXPECT_EQ(u.currentPlayerIndex, c.expectedIndex) << testing::PrintToString(PlayerNames(u));
        TearDown();
    }
}

// One player file that two entries reach (a link to a player's folder, a link or a hard link as a
// player file) is one player, read from the entry that reaches it through no link: two would count
// its games twice, and write over each other's. The other entry is left out and said. A link to a
// folder outside the players folder is a player of its own.
TEST_F(StartUp, APlayerFileTwoEntriesReachIsOnePlayerReadFromTheEntryThatIsNoLink) {
    const struct {
        const char* what;
        const char* entry;   // beside "Bea"
        const char* target;  // where it links; "" a hard link of Bea's player file
        bool folder;         // the entry a link to a folder, else a folder holding a link as its player file
        std::vector<std::string> folders;
    } cases[] = {
        {"a link to the folder, after it", "Bea link", "Bea", true, {"Bea"}},
        {"a link to the folder, before it", "Aa link", "Bea", true, {"Bea"}},
        {"a link as a player file, before it", "Aa too", "../Bea/player.xml", false, {"Bea"}},
        {"a hard link as a player file", "Bea too", "", false, {"Bea"}},
        {"a link to a folder outside the players folder", "Bea away", "../../away", true, {"Bea", "Bea away"}},
    };
    // Damaged, the file is read from no entry: it is kept aside under each name that still holds it,
    // each said as a damaged file is, and the next start finds none.
    for (const bool damaged : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (damaged ? ", the file damaged" : ""));
            SetUp();
            MakePlayer("Bea", "");
            const std::string players = userFolder + "data/players/";
            Player bea;
            ASSERT_EQ(bea.LoadFromFile("data/players/", "Bea"), 1);
            bea.AddGameStat(std::make_shared<GameStat>());
            ASSERT_EQ(bea.SaveToFile("data/players/"), 1);
            std::filesystem::copy(players + "Bea", userFolder + "away", std::filesystem::copy_options::recursive);
            const std::string entry = players + c.entry;
            if (!c.folder) ASSERT_TRUE(CreateDir(entry));
            if (*c.target == '\0') {
                ASSERT_EQ(link((players + "Bea/player.xml").c_str(), (entry + "/player.xml").c_str()), 0);
            } else {
                ASSERT_EQ(symlink(c.target, (c.folder ? entry : entry + "/player.xml").c_str()), 0);
            }
            // Cut short in place, under every name it has.
            const std::string cut = ReadText(players + "Bea/player.xml").substr(0, 100);
            if (damaged) std::ofstream(players + "Bea/player.xml", std::ios::binary | std::ios::trunc) << cut;

            std::string said;
            // A link as a player file that led to the damaged file leads to nothing once it is kept
            // aside: said as any other, at every start.
            std::string again;
            std::vector<std::string> folders = c.folders;
            if (!damaged) {
                if (c.folders.size() == 1) {
                    said = "The player folder \"" + entry + "\" is left out: its player file is \"" + players +
                           "Bea/player.xml\", which is read once, from there.\n";
                }
            } else {
                const auto keptLine = [](const std::string& file) {
                    return "The player file \"" + file + "\" is damaged; it is kept as \"" + file +
                           ".damaged\", and that player is left out until it is mended.\n";
                };
                said = keptLine(players + "Bea/player.xml");
                if (*c.target == '\0') said += keptLine(entry + "/player.xml");
                if (!c.folder && *c.target != '\0') {
                    again = "The player file \"" + entry +
                            "/player.xml\" is a link to nothing, not a file the game reads; that player is left out, "
                            "and it stays as it is.\n";
                    said += again;
                }
                folders = c.folders.size() == 2 ? std::vector<std::string>{"Bea away"}
                                                : std::vector<std::string>{"Nameless Wonder"};
            }
            for (const int start : {1, 2}) {
                SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
                const std::string err = StartSaying();
                Universe& u = *g_gameUniverse;

                EXPECT_EQ(PlayerFolders(u), folders);
                u.CalculatePlayerStatistics();
                // Bea's one game, from each file of it that reads.
                EXPECT_EQ(u.statsTotalGamesPlayed, static_cast<int>(c.folders.size()) - (damaged ? 1 : 0));
                EXPECT_EQ(err, start == 2 && damaged ? again : said);
                EXPECT_EQ(g_DebugLog, "");
                g_gameUniverse->Unlink();
                g_gameUniverse = nullptr;
            }
            if (damaged) EXPECT_EQ(ReadText(players + "Bea/player.xml.damaged"), cut);
            TearDown();
        }
    }
}

TEST_F(StartUp, RenamedAndCopiedPlayerFoldersKeepEveryRecord) {
    MakePlayer("Ann", "");
    MakePlayer("Cy", "");
    const std::string players = userFolder + "data/players/";
    // By hand: Ann's folder copied, with a saved game in the copy only; Cy's renamed.
    std::filesystem::copy(players + "Ann", players + "Ann copy", std::filesystem::copy_options::recursive);
    WriteUserFile("data/players/Ann copy/save_alpha_save.xml", "<saveData></saveData>\n");
    std::filesystem::rename(players + "Cy", players + "Cy moved");
    UseUserPrefs("\t<currentPlayerName>Ann</currentPlayerName>\n");
    Universe& u = StartUniverse();

    // The names shown are those in the files; of two players of one name, the later folder
    // in byte order is the one remembered.
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Ann", "Ann", "Cy"}));
    EXPECT_EQ(PlayerFolders(u), (std::vector<std::string>{"Ann", "Ann copy", "Cy moved"}));
    EXPECT_EQ(u.currentPlayerIndex, 1);
    EXPECT_EQ(u.ContinueExists(), 1);
    u.currentPlayerIndex = 0;
    EXPECT_EQ(u.ContinueExists(), 0);

    // A game finished by each, as the main program records it.
    const std::string annBefore = ReadText(players + "Ann/player.xml");
    for (size_t i : {1u, 2u, 0u}) {
        auto stat = std::make_shared<GameStat>();
        stat->score = 100 * static_cast<int64_t>(i + 1);
        stat->time = 1000;
        u.playersArray[i]->AddGameStat(stat);
        ASSERT_EQ(u.playersArray[i]->SaveToFile(u.playersPath), 1) << i;
        if (i != 0) {
            EXPECT_EQ(ReadText(players + "Ann/player.xml"), annBefore) << i;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(players + "Cy"));

    // The scores read every player back from its own folder.
    u.CalculatePlayerStatistics();
    EXPECT_EQ(u.statsTotalGamesPlayed, 3);
    EXPECT_EQ(u.statsTotalPointsScored, 600);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(u.playersArray[i]->gameStatsArray.size(), 1u) << i;
        EXPECT_EQ(u.playersArray[i]->gameStatsArray[0]->score, 100 * static_cast<int64_t>(i + 1)) << i;
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(StartUp, DamagedPlayerFilesAreKeptAsideLeftOutAndSaidOnStandardError) {
    const std::string bea = ReadText(FixturePath("players/profiles/Bea/player.xml"));
    const std::string cut = bea.substr(0, bea.find("<password>"));
    // Cut inside its first record: its header whole, the record would read as an empty one.
    const std::string cutInRecord = bea.substr(0, bea.find("<level>"));
    struct PlayerFile {
        std::string folder, text;
        std::string keptAs = ".damaged";  // after "player.xml"
        const char* why = "is damaged";
        int64_t sparseSize = 0;  // made this large without writing it
        // What becomes of the player: left out, or, for the default player's own file when no
        // player is left, a fresh default player in its folder.
        std::string then = ", and that player is left out until it is mended.";
    };
    struct Case {
        const char* name;
        bool withFixturePlayers;
        std::vector<PlayerFile> damaged;
        std::vector<std::string> folders;  // of the players found, in order
    };
    const Case cases[] = {
        {"beside a sound player",
         true,
         {{"Empty", ""}, {"Garbage", "\x01\x02 not a player <<<"}, {"Zcut", cut}, {"Zrecord", cutInRecord}},
         {"Alice", "Bob"}},
        // The default player takes the folder of a damaged one, beside the kept file.
        {"every player damaged",
         false,
         {{"Nameless Wonder", cut, ".damaged", "is damaged", 0,
           ", and a fresh \"Nameless Wonder\" takes that player's place."},
          {"Nameless Wonder 2", "garbage"}},
         {"Nameless Wonder"}},
        // Far larger than any the game writes: damaged, whatever it holds, and never read. A copy
        // kept before stays as it is.
        {"one over the largest read, one damaged again",
         true,
         {{"Huge", bea, ".damaged", "is larger than any the game writes", kMaxPlayerFileBytes + 1},
          {"Again", "garbage", ".damaged-2"}},
         {"Alice", "Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string players = userFolder + "data/players/";
        if (c.withFixturePlayers) CopyFixturePlayers();
        WriteUserFile("data/players/Again/player.xml.damaged", "kept before");
        for (const PlayerFile& d : c.damaged) {
            WriteUserFile("data/players/" + d.folder + "/player.xml", d.text);
            if (d.sparseSize > 0) {
                std::filesystem::resize_file(players + d.folder + "/player.xml", static_cast<uintmax_t>(d.sparseSize));
            }
            ASSERT_EQ(chmod((players + d.folder + "/player.xml").c_str(), 0444), 0);
        }

        const std::string err = StartSaying();
        Universe& u = *g_gameUniverse;

        EXPECT_EQ(PlayerFolders(u), c.folders);
        for (const PlayerPtr& p : u.playersArray) EXPECT_NE(TrimText(p->name), "");
        for (const PlayerFile& d : c.damaged) {
            const std::string file = players + d.folder + "/player.xml";
            const std::string kept = file + d.keptAs;
            EXPECT_NE(err.find("\"" + file + "\" " + d.why + "; it is kept as \"" + kept + "\"" + d.then + "\n"),
                      std::string::npos)
                << err;
            if (d.sparseSize > 0) {
                EXPECT_EQ(FileSize(kept), d.sparseSize);
            } else {
                EXPECT_TRUE(ReadText(kept) == d.text) << kept << " is not the file as it was";
            }
            EXPECT_EQ(ModeOf(kept), 0444);
            if (d.folder != "Nameless Wonder") {
                EXPECT_EQ(FileType(file), FileKind::kNothing) << file;
            }
        }
        EXPECT_EQ(ReadText(players + "Again/player.xml.damaged"), "kept before");
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// Something at a player file's name that is no file the game reads is someone's own: never read, left
// as it stands, and said at each start with what it is, that player left out, in a player's folder
// reached through a link too. A folder or a link beside the players, one holding no player file or
// only a kept copy, is no player's, and nothing is said of it; nor is a link to a player file, which
// is read.
TEST_F(StartUp, WhatIsNoFileAtAPlayerFilesNameIsSaidAndLeftAsItStands) {
    const std::string alice = ReadText(FixturePath("universe/players/Alice/player.xml"));
    const struct {
        const char* folder;
        const char* what;           // at its player file's name, as WhatStandsAt tells it
        const char* said;           // what it is said to be; "" where nothing is said
        bool folderLinked = false;  // the player's folder a link to one elsewhere
    } cases[] = {
        // In the listing's order, which is the order of what is said.
        {"Dangling", "<link to /a drive not mounted/player.xml>", "a link into a folder that is not there"},
        {"Device", "<link to /dev/null>", "a link to a device"},
        {"Folder", "<folder>", "a folder"},
        {"Folder link", "<link to ../../../elsewhere>", "a link to a folder"},
        {"Kept", "<nothing>", ""},
        {"Linked", "<link to ../../../alice.xml>", ""},
        {"Loop", "<link to player.xml>", "a link that leads round in a loop"},
        {"Pipe", "<named pipe>", "a named pipe"},
        {"Pipe linked", "<named pipe>", "a named pipe", true},
        {"Socket", "<socket>", "a socket"},
    };
    CopyFixturePlayers();
    const std::string players = userFolder + "data/players/";
    std::filesystem::create_directories(userFolder + "elsewhere");
    PlaceAt(userFolder + "alice.xml", alice);
    PlaceAt(players + "Kept/player.xml.damaged", "<player><name>Kept");
    std::string said;
    for (const auto& c : cases) {
        if (c.folderLinked) {
            PlaceAt(userFolder + "linked/" + c.folder + "/player.xml", c.what);
            PlaceAt(players + c.folder, "<link to ../../linked/" + std::string(c.folder) + ">");
        } else if (std::string(c.what) != "<nothing>") {
            PlaceAt(players + c.folder + "/player.xml", c.what);
        }
        if (*c.said) {
            said += "The player file \"" + players + c.folder + "/player.xml\" is " + c.said +
                    ", not a file the game reads; that player is left out, and it stays as it is.\n";
        }
    }
    // A named pipe and a link to nothing beside the players, where no player's folder is.
    PlaceAt(players + "Pipe beside", "<named pipe>");
    PlaceAt(players + "Dangling beside", "<link to nowhere>");

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
        const std::string err = StartSaying();
        Universe& u = *g_gameUniverse;
        EXPECT_EQ(err, said);
        EXPECT_EQ(PlayerFolders(u), (std::vector<std::string>{"Alice", "Bob", "Linked"}));
        for (const auto& c : cases) EXPECT_EQ(WhatStandsAt(players + c.folder + "/player.xml"), c.what) << c.folder;
        EXPECT_EQ(WhatStandsAt(players + "Pipe beside"), "<named pipe>");
        EXPECT_EQ(g_DebugLog, "");
        g_gameUniverse->Unlink();
        g_gameUniverse = nullptr;
    }
}

// A player of many years is read back whole at start-up, and the scores tables come from what it read.
TEST_F(StartUp, APlayerFileLargerThanSixteenMebibytesOfSoundRecordsLoads) {
    CopyFixturePlayers();
    LoadErrorCodes("data/", "en");
    std::filesystem::create_directories(userFolder + "data/players/Zed");
    testing::internal::CaptureStdout();
    // Records of the longest save name, so that fewer of them make the file.
    const int written = WriteLongPlayedPlayer("data/players/", "Zed", 28'000, std::string(kMaxSaveNameLength, '\n'));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(written, 1);
    ASSERT_GT(FileSize(userFolder + "data/players/Zed/player.xml"), 16 * 1024 * 1024);
    g_DebugLog.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Universe& u = StartUniverse();
    u.CountPlayerStatistics();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Bob", "Zed"}));
    EXPECT_EQ(u.playersArray[2]->gameStatsArray.size(), 28'000u);
    EXPECT_EQ(u.playersArray[2]->playerIsTamperedWith, 0);
    EXPECT_EQ(u.statsHighScoreNames[0], "Zed");
    EXPECT_GE(u.statsTotalGamesPlayed, 28'000);
    EXPECT_EQ(g_DebugLog, "");
}

// Where start-up takes a termination signal. The test's quit notes how far start-up had come and
// sends the next signal at once, so every place where start-up would end the run is seen.
TEST_F(StartUp, ASignalIsTakenAfterEachLongStepEachPlayerFileAndEachPackAndInsideALongPlayerFile) {
    CopyFixturePlayers();
    // A player of many games, last in the listing.
    MakePlayer("Zed", "");
    Player zed;
    ASSERT_EQ(zed.LoadFromFile("data/players/", "Zed"), 1);
    for (int i = 0; i < 2000; ++i) zed.gameStatsArray.push_back(std::make_shared<GameStat>());
    testing::internal::CaptureStdout();
    ASSERT_EQ(zed.SaveToFile("data/players/"), 1);
    testing::internal::GetCapturedStdout();
    g_DebugLog.clear();

    struct Seen {
        bool strings;  // the language strings were read
        size_t players, packs;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    struct sigaction saved {};
    sigaction(SIGTERM, nullptr, &saved);
    signal(SIGTERM, SIG_DFL);
    g_gameUniverse = std::make_shared<Universe>();
    Universe& u = *g_gameUniverse;
    SetSignalQuit([&] {
        seen.push_back({!u.languageStringsArray.empty(), u.playersArray.size(), u.packsArray.size()});
        ArmTerminationSignals();
        raise(SIGTERM);
    });
    ArmTerminationSignals();
    raise(SIGTERM);
    u.Initialize();
    ResetTerminationSignals();
    sigaction(SIGTERM, &saved, nullptr);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (Seen{false, 0, 0})) << "taken as soon as the preferences are read";
    std::vector<std::pair<size_t, size_t>> steps;
    for (const Seen& s : seen) {
        if (steps.empty() || steps.back() != std::pair(s.players, s.packs)) steps.emplace_back(s.players, s.packs);
    }
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
    EXPECT_EQ(steps, expected);
    const auto insideZed = std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.players == 2; });
    EXPECT_GE(insideZed, 6)
        << "taken again and again while Zed's thousands of records are read, not only after his file";
    EXPECT_EQ(PlayerNames(u), (std::vector<std::string>{"Alice", "Bob", "Zed"}));
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(StartUp, ADefaultPlayerFolderWithoutPlayerFileGetsThePlayerWritten) {
    // Left behind by a crash mid-way through a reset: only a saved game is in it.
    WriteUserFile("data/players/Nameless Wonder/save_alpha_save.xml", "<saveData></saveData>\n");
    Universe& u = StartUniverse();

    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
    EXPECT_EQ(u.currentPlayerIndex, 0);
    const std::string folder = userFolder + "data/players/Nameless Wonder/";
    EXPECT_EQ(ReadText(folder + "player.xml"), ReadText(FixturePath("universe/expected/nameless_wonder_player.xml")));
    EXPECT_EQ(ModeOf(folder + "player.xml"), 0444);
    EXPECT_TRUE(std::filesystem::exists(folder + "save_alpha_save.xml"));
    EXPECT_EQ(u.ContinueExists(), 1);

    // The next start finds an ordinary player.
    Player again;
    EXPECT_EQ(again.LoadFromFile("data/players/", "Nameless Wonder"), 1);
    EXPECT_EQ(again.TestPassword(""), 1);
    EXPECT_EQ(g_DebugLog, "");
}

// The default player's folder whose player file was kept aside as damaged (at this start, or at an
// earlier one), the lost player's saved game beside it: the fresh default player takes the folder
// up as a new player of its name would, the save kept aside whole and said, never continued or
// counted as the fresh player's. A save that cannot be moved aside keeps the folder from it: the
// fresh player goes beside. A fresh player that cannot be written gives the save back, or says
// where it cannot.
TEST_F(StartUp, AFreshDefaultPlayerOverADamagedOnesFolderKeepsItsSavedGamesAside) {
    const std::string save = ReadText(FixturePath("players/profiles/Bea/save_classic.xml"));
    enum class Then { kTakenUp, kBeside, kGivenBack, kNotGivenBack };
    const struct {
        const char* what;
        bool damagedNow;     // a damaged player file found at this start, else one kept at an earlier one
        const char* refuse;  // the change refused: "rename" of the save's, "create" of the player file's
        Then then;
        const char* said;
    } cases[] = {
        {"found damaged now", true, "", Then::kTakenUp, "is no game of the player taking up"},
        {"kept aside earlier", false, "", Then::kTakenUp, "is no game of the player taking up"},
        {"a save that cannot be moved aside", true, "rename save_classic.xml.damaged", Then::kBeside,
         "that could not be moved aside, so"},
        {"a fresh player that cannot be written", true, "create", Then::kGivenBack, "No player could be saved"},
        {"nor its save given back", true, "create|rename save_classic.xml", Then::kNotGivenBack,
         "could not be put back as"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        UseUserPrefs("");
        const std::string players = userFolder + "data/players/";
        const std::string folder = players + "Nameless Wonder/";
        WriteUserFile("data/players/Nameless Wonder/player.xml" + std::string(c.damagedNow ? "" : ".damaged"),
                      "<player><name>Nameless Wonder</name>");
        WriteUserFile("data/players/Nameless Wonder/save_classic.xml", save);
        const std::string refuse = c.refuse;
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            const std::string name = path.substr(path.rfind('/') + 1);
            const bool create = std::string(change) == "create" && path.find("/Nameless Wonder/") != std::string::npos;
            if (refuse.starts_with("create") && create) return false;
            const size_t rename = refuse.find("rename ");
            return rename == std::string::npos || std::string(change) != "rename" || name != refuse.substr(rename + 7);
        });
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Universe& u = StartUniverse();
        SetFileChangeCheck(nullptr);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        ASSERT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
        Player& player = *u.playersArray[0];
        const std::vector<std::string> kept = {"player.xml", "player.xml.damaged", "save_classic.xml.damaged"};
        const std::string givenBack = "The saved game kept as \"" + folder +
                                      "save_classic.xml.damaged\" is back as \"" + folder + "save_classic.xml\": \"" +
                                      players + "Nameless Wonder\" is not taken up after all.\n";
        switch (c.then) {
            case Then::kTakenUp:
                EXPECT_EQ(player.folderName, "Nameless Wonder");
                EXPECT_EQ(LoadDir(folder), kept);
                break;
            case Then::kBeside:
                EXPECT_EQ(player.folderName, "Nameless Wonder 2");
                EXPECT_EQ(LoadDir(folder), (std::vector<std::string>{"player.xml.damaged", "save_classic.xml"}));
                EXPECT_NE(err.find("\"" + players + "Nameless Wonder\" holds a saved game, \"" + folder +
                                   "save_classic.xml\", that could not be moved aside, so a fresh \"Nameless Wonder\" "
                                   "plays in \"" +
                                   players + "Nameless Wonder 2\".\n"),
                          std::string::npos)
                    << err;
                // Said once, in the line that says where the fresh player plays instead.
                EXPECT_EQ(err.find("could not be moved aside"), err.rfind("could not be moved aside")) << err;
                break;
            case Then::kGivenBack:
                EXPECT_EQ(player.folderName, "");
                EXPECT_EQ(LoadDir(folder), (std::vector<std::string>{"player.xml.damaged", "save_classic.xml"}));
                EXPECT_NE(err.find(givenBack), std::string::npos) << err;
                break;
            case Then::kNotGivenBack:
                EXPECT_EQ(player.folderName, "");
                EXPECT_EQ(LoadDir(folder),
                          (std::vector<std::string>{"player.xml.damaged", "save_classic.xml.damaged"}));
                EXPECT_EQ(err.find(" is back as "), std::string::npos) << err;
                break;
        }
        // The damaged file's line says a fresh player took its place only where one did, in its folder.
        if (c.damagedNow) {
            const bool replaced = player.folderName == "Nameless Wonder";
            EXPECT_NE(err.find(replaced ? ", and a fresh \"Nameless Wonder\" takes that player's place.\n"
                                        : ", and that player is left out until it is mended.\n"),
                      std::string::npos)
                << err;
        }
        // Whole, wherever it is.
        const std::string savePath =
            folder + (LoadDir(folder).back() == "save_classic.xml" ? "save_classic.xml" : "save_classic.xml.damaged");
        EXPECT_EQ(ReadText(savePath), save);
        // The fresh player has no saved game and no game of the lost player's.
        if (!player.folderName.empty()) {
            EXPECT_FALSE(SavedGameIsThere(SavedGamePath(u.playersPath, player.folderName, "classic")));
            testing::internal::CaptureStderr();
            EXPECT_EQ(player.AbandonSavedGame(u.playersPath, "classic"), 0);
            testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(player.gameStatsArray.empty());
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// Every layout of the default player's folder a person or an earlier start can leave: a fresh
// default player writes into it as it stands only where its player file alone was removed, the saves
// there its own. Where a player was lost there, it takes the folder up and keeps the lost player's
// saves aside; everywhere else (a link as the folder, anything at the player file's name) it goes
// beside, writing through or over nothing, which standard error names. Whatever it did, the next
// start finds the same one default player, and nothing more moves.
TEST_F(StartUp, AFreshDefaultPlayerWritesInPlaceOnlyWhereItsPlayerFileAloneWasRemoved) {
    const std::string save = ReadText(FixturePath("players/profiles/Bea/save_classic.xml"));
    const std::string cut = "<player><name>Nameless Wonder</name>";
    enum class Then { kInPlace, kTakenUp, kBeside };
    const struct {
        const char* what;
        // What stands where the default player's folder goes, named from the players folder, as
        // WhatStandsAt tells it.
        std::vector<std::pair<std::string, std::string>> layout;
        Then then;
        const char* folder;  // the fresh player's
        const char* said;    // after the default player's folder, in the line naming where it plays
    } cases[] = {
        {"its player file alone removed, the person's notes beside its save",
         {{"Nameless Wonder/save_classic.xml", save}, {"Nameless Wonder/notes.txt", "mine"}},
         Then::kInPlace,
         "Nameless Wonder",
         ""},
        {"a link to the person's folder, its player file kept aside there before",
         {{"../synced/player.xml.damaged", cut},
          {"../synced/save_classic.xml", save},
          {"Nameless Wonder", "<link to ../synced>"}},
         Then::kBeside,
         "Nameless Wonder 2",
         " is a link, not a folder of the game's"},
        {"a link to the person's folder, a save alone in it",
         {{"../synced/save_classic.xml", save}, {"Nameless Wonder", "<link to ../synced>"}},
         Then::kBeside,
         "Nameless Wonder 2",
         " is a link, not a folder of the game's"},
        {"a link to the person's folder, its player file cut",
         {{"../synced/player.xml", cut},
          {"../synced/save_classic.xml", save},
          {"Nameless Wonder", "<link to ../synced>"}},
         Then::kBeside,
         "Nameless Wonder 2",
         " is a link, not a folder of the game's"},
        {"its player file kept under the second kept name",
         {{"Nameless Wonder/player.xml.damaged-2", cut}, {"Nameless Wonder/save_classic.xml", save}},
         Then::kTakenUp,
         "Nameless Wonder",
         ""},
        {"a dangling link as its player file",
         {{"Nameless Wonder/player.xml", "<link to /a drive not mounted/player.xml>"},
          {"Nameless Wonder/save_classic.xml", save}},
         Then::kBeside,
         "Nameless Wonder 2",
         " holds a link where its player file goes"},
        {"a folder as its player file",
         {{"Nameless Wonder/player.xml", "<folder>"}, {"Nameless Wonder/save_classic.xml", save}},
         Then::kBeside,
         "Nameless Wonder 2",
         " holds a folder where its player file goes"},
        {"a named pipe as its player file",
         {{"Nameless Wonder/player.xml", "<named pipe>"}, {"Nameless Wonder/save_classic.xml", save}},
         Then::kBeside,
         "Nameless Wonder 2",
         " holds a named pipe where its player file goes"},
        {"a socket as its player file",
         {{"Nameless Wonder/player.xml", "<socket>"}, {"Nameless Wonder/save_classic.xml", save}},
         Then::kBeside,
         "Nameless Wonder 2",
         " holds a socket where its player file goes"},
        {"its player file kept aside, a named pipe where its saved game goes",
         {{"Nameless Wonder/player.xml.damaged", cut}, {"Nameless Wonder/save_classic.xml", "<named pipe>"}},
         Then::kTakenUp,
         "Nameless Wonder",
         ""},
        {"a folder as its player file, the first folder beside it left empty by a start stopped in",
         {{"Nameless Wonder/player.xml", "<folder>"},
          {"Nameless Wonder/save_classic.xml", save},
          {"Nameless Wonder 2", "<folder>"}},
         Then::kBeside,
         "Nameless Wonder 2",
         " holds a folder where its player file goes"},
        {"a folder as its player file, the first folder beside it holding someone's saved game",
         {{"Nameless Wonder/player.xml", "<folder>"},
          {"Nameless Wonder/save_classic.xml", save},
          {"Nameless Wonder 2/save_classic.xml", save}},
         Then::kBeside,
         "Nameless Wonder 3",
         " holds a folder where its player file goes"},
        {"a folder as its player file, the first name beside it a dangling link",
         {{"Nameless Wonder/player.xml", "<folder>"},
          {"Nameless Wonder/save_classic.xml", save},
          {"Nameless Wonder 2", "<link to nowhere>"}},
         Then::kBeside,
         "Nameless Wonder 3",
         " holds a folder where its player file goes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string players = userFolder + "data/players/";
        std::filesystem::create_directories(players);
        for (const auto& [name, what] : c.layout) PlaceAt(players + name, what);
        // Everything but the fresh player's file stands as it was put, but a cut player file, kept
        // aside as damaged, and, where the folder is taken up, the lost player's save.
        std::map<std::string, std::string> expected;
        for (const auto& [name, what] : c.layout) {
            if (name.ends_with("/player.xml") && what == cut) {
                expected[name] = "<nothing>";
                expected[name + ".damaged"] = cut;
            } else if (c.then == Then::kTakenUp && name.ends_with("save_classic.xml")) {
                expected[name] = "<nothing>";
                expected[name + ".damaged"] = what;
            } else {
                expected[name] = what;
            }
        }
        const std::string fresh = players + c.folder + "/player.xml";
        // Something at its player file's name that is no file is said at every start, as a player left
        // out, before where the fresh player plays.
        std::string noFile;
        for (const auto& [name, what] : c.layout) {
            if (name != "Nameless Wonder/player.xml" || what == cut) continue;
            noFile = "The player file \"" + players + name + "\" is " +
                     (what == "<folder>"       ? "a folder"
                      : what == "<named pipe>" ? "a named pipe"
                      : what == "<socket>"     ? "a socket"
                                               : "a link into a folder that is not there") +
                     ", not a file the game reads; that player is left out, and it stays as it is.\n";
        }

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
            const std::string err = StartSaying();
            Universe& u = *g_gameUniverse;

            ASSERT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
            const Player& player = *u.playersArray[0];
            EXPECT_EQ(player.folderName, c.folder);
            EXPECT_EQ(EntryType(fresh), FileKind::kFile);
            // The saved game a Continue or an abandon would take.
            EXPECT_EQ(SavedGameIsThere(SavedGamePath(u.playersPath, player.folderName, "classic")),
                      c.then == Then::kInPlace);
            EXPECT_TRUE(player.gameStatsArray.empty());
            std::map<std::string, std::string> now;
            for (const auto& [name, what] : expected) now[name] = WhatStandsAt(players + name);
            EXPECT_EQ(now, expected);
            const std::string beside = "\"" + players + "Nameless Wonder\"" + c.said +
                                       ", so a fresh \"Nameless Wonder\" plays in \"" + players + c.folder + "\".\n";
            if (start == 1 && c.then == Then::kBeside) {
                EXPECT_NE(err.find(noFile + beside), std::string::npos) << err;
            } else if (start == 2 || c.then == Then::kInPlace) {
                EXPECT_EQ(err, noFile);
            }
            EXPECT_EQ(g_DebugLog, "");
            g_gameUniverse->Unlink();
            g_gameUniverse = nullptr;
        }
        TearDown();
    }
}

// A players folder that cannot be listed (mode 0300), or a default player's folder that cannot be,
// may hold saves the game never sees: a fresh default player takes up no such folder and writes
// beside it, where the next start finds it again (in a players folder that cannot be listed, by its
// name alone). One whose player file alone was removed, in a players folder that cannot be listed, is
// still written in place, its saves its own. Run as a user whom the modes keep out.
TEST_F(StartUp, AFreshDefaultPlayerTakesUpNoFolderThatCannotBeListed) {
    const std::string save = ReadText(FixturePath("players/profiles/Bea/save_classic.xml"));
    const struct {
        const char* what;
        bool playersUnlisted, folderUnlisted, lostPlayer;
        const char* folder;  // the fresh player's
        const char* said;    // after the default player's folder, in the line naming where it plays
    } cases[] = {
        {"the players folder, a lost player's save in its folder", true, false, true, "Nameless Wonder 2",
         " stands in a folder that cannot be listed"},
        {"the players folder, its player file alone removed", true, false, false, "Nameless Wonder", ""},
        {"its own folder, a save in it", false, true, false, "Nameless Wonder 2", " cannot be listed"},
        {"its own folder, a lost player's save in it", false, true, true, "Nameless Wonder 2", " cannot be listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string players = userFolder + "data/players/";
        const std::string folder = players + "Nameless Wonder/";
        WriteUserFile("data/players/Nameless Wonder/save_classic.xml", save);
        if (c.lostPlayer) WriteUserFile("data/players/Nameless Wonder/player.xml.damaged", "<player><name>");
        std::vector<std::string> there = LoadDir(folder);
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(ScratchPath().c_str(), 0711), 0);
            ASSERT_EQ(lchown(userFolder.c_str(), kUserWithoutRights, kUserWithoutRights), 0);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(userFolder)) {
                ASSERT_EQ(lchown(entry.path().c_str(), kUserWithoutRights, kUserWithoutRights), 0);
            }
        }
        if (c.playersUnlisted) ASSERT_EQ(chmod(players.c_str(), 0300), 0);
        if (c.folderUnlisted) ASSERT_EQ(chmod(folder.c_str(), 0300), 0);

        const bool inPlace = c.folder == std::string("Nameless Wonder");
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
            const ChildResult run = RunInChild([&] {
                WithoutRights();
                const Universe& u = StartUniverse();
                const Player& player = *u.playersArray.at(0);
                std::printf("\nplays: %zu %s %s|%s\n", u.playersArray.size(), player.name.c_str(),
                            player.folderName.c_str(),
                            SavedGameIsThere(SavedGamePath(u.playersPath, player.folderName, "classic")) ? "save" : "");
                std::fflush(stdout);
                std::_Exit(g_DebugLog.empty() ? 0 : 4);
            });
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_NE(run.out.find("\nplays: 1 Nameless Wonder " + std::string(c.folder) + "|" +
                                   (inPlace ? "save" : "") + "\n"),
                      std::string::npos)
                << run.out;
            const std::string beside = "\"" + players + "Nameless Wonder\"" + c.said +
                                       ", so a fresh \"Nameless Wonder\" plays in \"" + players + c.folder + "\".\n";
            if (start == 1 && !inPlace) {
                EXPECT_NE(run.err.find(beside), std::string::npos) << run.err;
            } else {
                EXPECT_EQ(run.err.find(" plays in "), std::string::npos) << run.err;
            }
            // The players folder's line names where the default player plays, found by its name alone.
            if (c.playersUnlisted) {
                EXPECT_NE(run.err.find("; any player in it is left out until it can be, but \"Nameless Wonder\", who "
                                       "plays from \"" +
                                       players + c.folder + "\".\n"),
                          std::string::npos)
                    << run.err;
            }
        }
        ASSERT_EQ(chmod(players.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        if (inPlace) there.insert(there.begin(), "player.xml");
        EXPECT_EQ(LoadDir(folder), there);
        EXPECT_EQ(ReadText(folder + "save_classic.xml"), save);
        EXPECT_EQ(EntryType(players + "Nameless Wonder 3"), FileKind::kNothing);
        TearDown();
    }
}

// What start-up says of the players, line by line in the order it is so. The default player's damaged
// file that cannot be moved aside keeps its folder from a fresh default player, and is said at once, as
// any other player's, before the line naming where the fresh one plays; and a file where the players
// folder goes is no folder that cannot be listed: only that no player could be saved is said.
TEST_F(StartUp, WhatIsSaidOfThePlayersComesOnceInTheOrderItIsSo) {
    const std::string cut = "<player><name>Nameless Wonder</name>";
    const struct {
        const char* what;
        std::function<void(const std::string& players)> plant;
        std::function<std::string(const std::string& players)> said;
        const char* folder;  // the default player's; "" unsaved
    } cases[] = {
        {"the default player's damaged file, which cannot be moved aside",
         [&](const std::string& players) {
             PlaceAt(players + "Nameless Wonder/player.xml", cut);
             SetFileChangeCheck([](const char* change, const std::string& path) {
                 return std::string(change) != "rename" || !path.ends_with("/player.xml.damaged");
             });
         },
         [](const std::string& players) {
             return "The player file \"" + players +
                    "Nameless Wonder/player.xml\" is damaged; it could not be moved aside, and stays as it is, and "
                    "that player is left out until it is mended.\n\"" +
                    players + "Nameless Wonder\" holds a player file, so a fresh \"Nameless Wonder\" plays in \"" +
                    players + "Nameless Wonder 2\".\n";
         },
         "Nameless Wonder 2"},
        {"a file where the players folder goes",
         [](const std::string& players) { PlaceAt(players.substr(0, players.size() - 1), "mine"); },
         [](const std::string& players) {
             return "No player could be saved in \"" + players +
                    "\": \"Nameless Wonder\" plays, and none of the games of this run will be kept.\n";
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string players = userFolder + "data/players/";
        c.plant(players);
        const std::string err = StartSaying();
        SetFileChangeCheck(nullptr);
        Universe& u = *g_gameUniverse;

        EXPECT_EQ(err, c.said(players));
        ASSERT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
        EXPECT_EQ(u.playersArray[0]->folderName, c.folder);
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// Where a fresh default player plays, beside its own folder, is said once its file is written there:
// where the write fails, the folder made for it goes again, and only that no player could be saved
// is said.
TEST_F(StartUp, WhereAFreshDefaultPlayerPlaysBesideItsFolderIsSaidOnlyOnceItIsWritten) {
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "its file refused");
        SetUp();
        const std::string players = userFolder + "data/players/";
        PlaceAt(players + "Nameless Wonder/player.xml", "<folder>");
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            return written || std::string(change) != "create" || path.find("/Nameless Wonder 2/") == std::string::npos;
        });
        const std::string err = StartSaying();
        SetFileChangeCheck(nullptr);
        Universe& u = *g_gameUniverse;

        ASSERT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
        EXPECT_EQ(u.playersArray[0]->folderName, written ? "Nameless Wonder 2" : "");
        const std::string beside = "\"" + players +
                                   "Nameless Wonder\" holds a folder where its player file goes, so a fresh \"Nameless "
                                   "Wonder\" plays in \"" +
                                   players + "Nameless Wonder 2\".\n";
        const std::string unsaved = "No player could be saved in \"" + players +
                                    "\": \"Nameless Wonder\" plays, and none of the games of this run will be kept.\n";
        EXPECT_EQ(err.find(beside) != std::string::npos, written) << err;
        EXPECT_EQ(err.find(unsaved) != std::string::npos, !written) << err;
        EXPECT_EQ(EntryType(players + "Nameless Wonder 2"), written ? FileKind::kFolder : FileKind::kNothing);
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// In a players folder that cannot be listed the default player is found by its folders' names
// alone: only a player of its name, read through no link. Another person's player in its own folder
// or in one beside it, or the player a link as its folder or its player file leads to, never becomes
// the run's default player and is never written; the fresh default player goes beside them, where the
// next start finds it again.
// Run as a user whom the mode keeps out.
TEST_F(StartUp, InAPlayersFolderThatCannotBeListedTheDefaultPlayerIsReadThroughNoLinkAndOnlyByItsName) {
    MakePlayer("Zed", "");
    MakePlayer("Nameless Wonder", "");
    const std::string players = userFolder + "data/players/";
    const std::string zed = ReadText(players + "Zed/player.xml");
    const std::string nameless = ReadText(players + "Nameless Wonder/player.xml");
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> layout;  // from the players folder
        const char* folder;                                       // the fresh player's
        const char* said;  // after the default player's folder, in the line naming where it plays
    } cases[] = {
        {"another person's player beside its own folder",
         {{"Nameless Wonder/player.xml", "<folder>"}, {"Nameless Wonder 2/player.xml", zed}},
         "Nameless Wonder 3",
         " stands in a folder that cannot be listed"},
        {"a link in its place to a person's folder holding their player",
         {{"../../bea/player.xml", zed}, {"Nameless Wonder", "<link to ../../bea>"}},
         "Nameless Wonder 2",
         " stands in a folder that cannot be listed"},
        {"a link in its place to a folder holding a default player",
         {{"../../bea/player.xml", nameless}, {"Nameless Wonder", "<link to ../../bea>"}},
         "Nameless Wonder 2",
         " stands in a folder that cannot be listed"},
        {"a link as its player file to a default player's file",
         {{"../../bea/player.xml", nameless}, {"Nameless Wonder/player.xml", "<link to ../../../bea/player.xml>"}},
         "Nameless Wonder 2",
         " stands in a folder that cannot be listed"},
        {"another person's player in its own folder",
         {{"Nameless Wonder/player.xml", zed}},
         "Nameless Wonder 2",
         " stands in a folder that cannot be listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::create_directories(players);
        for (const auto& [name, what] : c.layout) PlaceAt(players + name, what);
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(ScratchPath().c_str(), 0711), 0);
            ASSERT_EQ(lchown(userFolder.c_str(), kUserWithoutRights, kUserWithoutRights), 0);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(userFolder)) {
                ASSERT_EQ(lchown(entry.path().c_str(), kUserWithoutRights, kUserWithoutRights), 0);
            }
        }
        ASSERT_EQ(chmod(players.c_str(), 0300), 0);

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
            const ChildResult run = RunInChild([&] {
                WithoutRights();
                const Universe& u = StartUniverse();
                for (const PlayerPtr& player : u.playersArray) {
                    std::printf("\nplays: %s from %s\n", player->name.c_str(), player->folderName.c_str());
                }
                std::fflush(stdout);
                std::_Exit(g_DebugLog.empty() ? 0 : 4);
            });
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.out.substr(run.out.find("\nplays: ")),
                      "\nplays: Nameless Wonder from " + std::string(c.folder) + "\n");
            const std::string beside = "\"" + players + "Nameless Wonder\"" + c.said +
                                       ", so a fresh \"Nameless Wonder\" plays in \"" + players + c.folder + "\".\n";
            const std::string unlisted = "The players folder \"" + players +
                                         "\" cannot be listed; any player in it is left out until it can be, but "
                                         "\"Nameless Wonder\", who plays from \"" +
                                         players + c.folder + "\".\n";
            EXPECT_EQ(run.err, (start == 1 ? beside : "") + unlisted);
        }
        ASSERT_EQ(chmod(players.c_str(), 0700), 0);
        for (const auto& [name, what] : c.layout) EXPECT_EQ(WhatStandsAt(players + name), what) << name;
        TearDown();
    }
}

// Something of someone's where the default player's folder goes, no folder there, is moved aside,
// never deleted, and the line names what it was and where it went. A link to a folder is a folder
// there, and stays: the fresh player goes beside it.
TEST_F(StartUp, AFileInTheWayOfTheDefaultPlayerIsMovedAside) {
    struct Case {
        const char* name;
        const char* what;                  // where the default player's folder goes, as WhatStandsAt tells it
        std::vector<std::string> earlier;  // names already taken beside it
        const char* movedTo;               // "" where it stays
        const char* said;                  // what it was said to be
    };
    const Case cases[] = {
        {"a file", "the player's own bytes\n", {}, "Nameless Wonder.blocked", "a file"},
        {"a file, the first names taken",
         "the player's own bytes\n",
         {"Nameless Wonder.blocked", "Nameless Wonder.blocked-2"},
         "Nameless Wonder.blocked-3",
         "a file"},
        {"a named pipe", "<named pipe>", {}, "Nameless Wonder.blocked", "a named pipe"},
        {"a link to nothing", "<link to ../elsewhere>", {}, "Nameless Wonder.blocked", "a link to nothing"},
        {"a link to a device", "<link to /dev/null>", {}, "Nameless Wonder.blocked", "a link to a device"},
        {"a link to a folder", "<link to ../elsewhere>", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string players = userFolder + "data/players/";
        PlaceAt(players + "Nameless Wonder", c.what);
        if (!*c.said) std::filesystem::create_directories(userFolder + "data/elsewhere");
        for (const std::string& name : c.earlier) WriteUserFile("data/players/" + name, name);

        const std::string err = StartSaying();
        Universe& u = *g_gameUniverse;

        for (const std::string& name : c.earlier) EXPECT_EQ(ReadText(players + name), name);
        EXPECT_EQ(g_DebugLog, "");
        ASSERT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
        EXPECT_EQ(u.currentPlayerIndex, 0);
        if (*c.movedTo) {
            EXPECT_EQ(WhatStandsAt(players + c.movedTo), c.what);
            EXPECT_EQ(err, "\"" + players + "Nameless Wonder\" was " + c.said +
                               " in the way of the default player, and has been moved to \"" + players + c.movedTo +
                               "\".\n");
            EXPECT_EQ(ReadText(players + "Nameless Wonder/player.xml"),
                      ReadText(FixturePath("universe/expected/nameless_wonder_player.xml")));
        } else {
            EXPECT_EQ(WhatStandsAt(players + "Nameless Wonder"), c.what);
            EXPECT_EQ(err.find(" in the way of the default player"), std::string::npos) << err;
            EXPECT_EQ(u.playersArray[0]->folderName, "Nameless Wonder 2");
        }
        TearDown();
    }
}

// ---------------------------------------------------------------------------
// Packs and the current pack.

// A name a pack brings that the game's own files could not hold back is refused where the pack is
// read, and said with the pack, the tag and the limit; a pack at every limit plays as any other.
TEST_F(StartUp, APackWithANameLongerThanItsLimitIsLeftOutAndSaid) {
    struct Case {
        const char* name;
        int64_t packName, saveName, listedLevel, fileLevel;  // lengths of the names it brings
        const char* said;                                    // after "is left out: "; "" when the pack is read
    };
    const int64_t name = kMaxPackNameLength, save = kMaxSaveNameLength, level = kMaxLevelNameLength;
    const Case cases[] = {
        {"every name at its limit", name, save, level, level, ""},
        {"name", name + 1, save, level, level, "its <name> in info.xml has 257 characters, more than the 256"},
        {"saveName", name, 17'000, level, level, "its <saveName> in info.xml has 17000 characters, more than the 64"},
        {"level in the list", name, save, level + 1, level,
         "its <levelName> in levels.xml has 257 characters, more than the 256"},
        {"level in its file", name, save, level, 17'007,
         "its <levelName> in levels/one.xml has 17007 characters, more than the 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string folder = dataFolder + "data/packs/gamma/";
        std::filesystem::create_directories(folder + "levels");
        const std::string packName = "Gamma" + std::string(static_cast<size_t>(c.packName) - 5, 'a');
        WriteText(folder + "info.xml", "<info>\n\t<name>" + packName + "</name>\n\t<saveName>" +
                                           std::string(static_cast<size_t>(c.saveName), 's') +
                                           "</saveName>\n</info>\n");
        WriteText(folder + "levels.xml",
                  "<levels>\n<level>\n\t<levelName>" + std::string(static_cast<size_t>(c.listedLevel), 'L') +
                      "</levelName>\n\t<fileName>levels/one.xml</fileName>\n</level>\n</levels>\n");
        WriteText(
            folder + "levels/one.xml",
            "<level>\n\t<levelName>" + std::string(static_cast<size_t>(c.fileLevel), 'F') + "</levelName>\n</level>\n");

        const std::string err = StartSaying();
        Universe& u = *g_gameUniverse;

        std::vector<std::string> folders;
        for (const PackPtr& pack : u.packsArray) folders.push_back(pack->path.substr(dataFolder.size()));
        if (std::string(c.said).empty()) {
            EXPECT_EQ(folders,
                      (std::vector<std::string>{"data/packs/alpha/", "data/packs/beta/", "data/packs/gamma/"}));
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(folders, (std::vector<std::string>{"data/packs/alpha/", "data/packs/beta/"}));
            EXPECT_EQ(err, "The pack \"" + packName.substr(0, 256) + "\" in \"" + dataFolder +
                               "data/packs/gamma\" is left out: " + c.said + " the game allows.\n");
        }
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// The level files start-up reads are told apart by device and inode: two packs on file systems of
// their own, whose level files have one inode number, are each read, and only the one whose level
// name passes its limit is left out.
TEST_F(StartUp, LevelFilesOfTwoFileSystemsWithOneInodeNumberAreEachRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs file systems of its own";
    const std::string packs = dataFolder + "data/packs/";
    const ChildResult run = RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::_Exit(9);
        }
        for (const std::string pack : {"delta", "gamma"}) {
            const std::string folder = packs + pack + "/";
            std::filesystem::create_directories(folder);
            // Root's alone, as a copy run as root reads only packs no other user may change.
            if (mount("bx2pack", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) std::_Exit(9);
            // Each file system's files made in one order: the level files' inode numbers are alike.
            std::filesystem::create_directory(folder + "levels");
            const size_t length = pack == "delta" ? kMaxLevelNameLength + 1 : 5;
            WriteText(folder + "levels/one.xml",
                      "<level><levelName>" + std::string(length, 'F') + "</levelName></level>\n");
            WriteText(folder + "info.xml", "<info><name>" + pack + "</name><saveName>" + pack + "</saveName></info>\n");
            WriteText(folder + "levels.xml", "<levels><level><fileName>levels/one.xml</fileName></level></levels>\n");
        }
        struct stat delta, gamma;
        if (stat((packs + "delta/levels/one.xml").c_str(), &delta) != 0 ||
            stat((packs + "gamma/levels/one.xml").c_str(), &gamma) != 0 || delta.st_ino != gamma.st_ino ||
            delta.st_dev == gamma.st_dev) {
            std::_Exit(8);
        }
        const Universe& u = StartUniverse();
        std::printf("\npacks:");
        for (const PackPtr& pack : u.packsArray) std::printf("%s|", pack->name.c_str());
        std::printf("\n");
        std::fflush(stdout);
        std::_Exit(0);
    });
    if (run.exitStatus == 9) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_NE(run.exitStatus, 8) << "the two file systems gave the level files different inode numbers";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("\npacks:Alpha Pack|Beta Pack|gamma|\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "The pack \"delta\" in \"" + packs +
                           "delta\" is left out: its <levelName> in levels/one.xml has 257 characters, more than the "
                           "256 the game allows.\n");
}

TEST_F(StartUp, TheRememberedPackIsFoundBySaveNameOnly) {
    struct Case {
        const char* remembered;
        int expectedIndex;
    };
    const Case cases[] = {{"beta_save", 1}, {"alpha_save", 0}, {"Beta Pack", 0}, {"BETA_SAVE", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        SetUp();
        UseUserPrefs("\t<currentPackName>" + std::string(c.remembered) + "</currentPackName>\n");
        EXPECT_EQ(StartUniverse().currentPackIndex, c.expectedIndex);
        TearDown();
    }
}

TEST_F(StartUp, AnEmptyPacksPathLooksForPacksInTheDataFolderItself) {
    std::filesystem::copy(dataFolder + "data/packs/beta", dataFolder + "beta direct",
                          std::filesystem::copy_options::recursive);
    // Set, though empty: nothing to mend (a missing one would come back from the defaults).
    WriteUserFile("data/prefs.xml",
                  "<universe><packsPath></packsPath><playersPath>data/players/</playersPath></universe>");
    Universe& u = StartUniverse();
    ASSERT_EQ(u.packsArray.size(), 1u);
    EXPECT_EQ(u.packsArray[0]->path, dataFolder + "beta direct/");
    EXPECT_EQ(u.packsArray[0]->saveName, "beta_save");
}

TEST_F(StartUp, WithoutAnyPackTheProgramEndsWithTheAlert) {
    struct Case {
        const char* severity;
        bool errorLogWritten;
    };
    // A raising severity logs the report, and the log is saved; severity 0 logs nothing.
    const Case cases[] = {{"3", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        SetUp();
        std::string codes = ReadText(dataFolder + "data/errorcodes.xml");
        const std::string from = "<code>-11</code>\n\t\t<severity>3</severity>";
        ASSERT_NE(codes.find(from), std::string::npos);
        codes.replace(codes.find(from), from.size(),
                      "<code>-11</code>\n\t\t<severity>" + std::string(c.severity) + "</severity>");
        ASSERT_EQ(WriteWholeFile(dataFolder + "data/errorcodes.xml", codes), 1);
        UseUserPrefs("\t<packsPath>data/no_packs/</packsPath>\n");

        // Without content the run cannot go on, and its exit status says so.
        EXPECT_EXIT(StartUniverse(), testing::ExitedWithCode(kCannotGoOnStatus), "No content pack was found\\.");
        EXPECT_EQ(std::filesystem::exists(userFolder + "bx2_error_log.txt"), c.errorLogWritten);
        if (c.errorLogWritten) {
            EXPECT_NE(ReadText(userFolder + "bx2_error_log.txt").find(" ERR: No content pack was found."),
                      std::string::npos);
        }
        TearDown();
    }
}

// ---------------------------------------------------------------------------
// The data folder.

// Without its data the run ends saying where the game looked and what stands there, in words true of
// it: a plain file is no folder, nothing or a link to nothing is not there, and a loop of links is
// one, which no right of the player's would mend (each was said to hold "no folder named data", and
// the loop to want the user let in); a folder without "data" keeps its words. Said on standard error,
// as in the alert, and in the error log, with the status of a run that cannot go on.
TEST_F(StartUp, WithoutItsDataFolderTheRunEndsSayingWhatStandsWhereTheGameLooked) {
    const std::string remedy = " Install the game again, or set BX2_DATA_DIR to the folder that holds its data.";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> placed;  // below the case's folder, in order
        const char* folder;                                       // the data folder there
        const char* said;                                         // after where the game looked
        const char* logged;  // after the "data" folder's path; "{}" stands for the data folder
    };
    const Case cases[] = {
        {"nothing", {}, "game", "which is not there.", "cannot be found: \"{}\" is not there."},
        {"a link to nothing",
         {{"game", "<link to gone>"}},
         "game",
         "which is not there.",
         "cannot be found: \"{}\" is not there."},
        {"a path through a plain file",
         {{"game", "text"}},
         "game/share",
         "which is not there.",
         "cannot be found: \"{}\" is not there."},
        {"a plain file", {{"game", "text"}}, "game", "which is no folder.", "cannot be found: \"{}\" is no folder."},
        {"a loop of links",
         {{"game", "<link to game>"}},
         "game",
         "which is a loop of links.",
         "cannot be found: \"{}\" is a loop of links."},
        {"a folder without data",
         {{"game", "<folder>"}},
         "game",
         "which holds no folder named \"data\".",
         "cannot be found."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string below = ScratchPath() + "/looked " + std::to_string(i) + "/";
        std::filesystem::create_directory(below);
        for (const auto& [where, what] : c.placed) PlaceAt(below + where, what);
        g_dataPath = below + c.folder + "/";
        const ChildResult run = RunInChild([&] { StartUniverse(); });
        EXPECT_EQ(run.exitStatus, kCannotGoOnStatus) << run.err;
        EXPECT_EQ(run.err, "Brondelvix 2! cannot find its data: it looked in \"" + g_dataPath + "\", " + c.said +
                               remedy + "\n\nPlease see the file named \"" + userFolder +
                               "bx2_error_log.txt\" for details.\n");
        std::string logged = c.logged;
        if (const size_t at = logged.find("{}"); at != std::string::npos) logged.replace(at, 2, g_dataPath);
        EXPECT_EQ(ReadText(userFolder + "bx2_error_log.txt"),
                  "universe:Universe.Initialize() The data folder \"" + g_dataPath + "data/\" " + logged + "\n");
        TearDown();
    }
}

// ---------------------------------------------------------------------------
// Missing data files.

TEST_F(StartUp, WithoutStringsFileEveryTextStaysEnglish) {
    std::filesystem::remove(dataFolder + "data/strings.xml");
    Universe& u = StartUniverse();
    EXPECT_TRUE(u.languageStringsArray.empty());
    EXPECT_EQ(u.languageStringsXML, "");
    g_language = "fr";
    EXPECT_EQ(u.GetLocalizedString("New Game"), "New Game");
    EXPECT_TRUE(LogHas("io:ReadFileToString() " + std::string(kUnknown) + " (" + dataFolder + "data/strings.xml)"));
    EXPECT_EQ(PlayerNames(u), std::vector<std::string>{"Nameless Wonder"});
}

// A picture, a button sound or the font that start-up cannot load before the error table is there
// is said once the table is loaded, in its words, once: not as an unknown error, nor again by the
// loader's guard.
TEST_F(StartUp, WhatStartUpCannotLoadBeforeTheErrorTableIsSaidOnceInItsWords) {
    struct Case {
        const char* file;                 // below the data folder's "data/"
        bool sparse;                      // made a byte over its kind's bound, else removed
        BigImagePtr Universe::*bigImage;  // left null, where it is one
    };
    const Case cases[] = {
        {"images/dialog.png", false, &Universe::DialogImage},
        {"images/title.png", false, &Universe::MenuBackgroundImage},
        {"images/cursor.png", false, nullptr},
        {"sounds/click.wav", true, nullptr},
        {"fonts/DejaVuSans.ttf", true, nullptr},
    };
    const std::string bound = ": larger than the 33554432 bytes a file of its kind may hold";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        // The click its own file, so that one sound names it.
        std::string sounds = ReadText(dataFolder + "data/sounds/sound.xml");
        sounds.replace(sounds.find("blip.wav"), 8, "click.wav");
        WriteText(dataFolder + "data/sounds/sound.xml", sounds);
        std::filesystem::copy_file(dataFolder + "data/sounds/blip.wav", dataFolder + "data/sounds/click.wav");
        const std::string path = dataFolder + "data/" + c.file;
        g_fontPath = dataFolder + "data/fonts/DejaVuSans.ttf";
        // The shipped font, where it is not the file the case takes away: a font missing is said too.
        std::filesystem::create_directories(dataFolder + "data/fonts");
        std::filesystem::copy_file(FixturePath("../../resources/data/fonts/DejaVuSans.ttf"), g_fontPath,
                                   std::filesystem::copy_options::overwrite_existing);
        if (c.sparse) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary).close();
            std::filesystem::resize_file(path, 33554433);
        } else {
            std::filesystem::remove(path);
        }
        testing::internal::CaptureStderr();
        Universe& u = StartUniverse();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.bigImage) EXPECT_FALSE(u.*c.bigImage);
        if (std::string(c.file) == "images/cursor.png") EXPECT_FALSE(u.cursorImage);
        const std::string refused = path + (c.sparse ? bound : ": missing");
        // A sound refused leaves it silent, which start-up recovers from: said, not logged.
        if (std::string(c.file).starts_with("sounds/")) {
            EXPECT_EQ(g_DebugLog, "");
            EXPECT_NE(said.find("A sound is refused and stays silent (" + refused + ")."), std::string::npos) << said;
        } else {
            EXPECT_EQ(g_DebugLog, " ERR: A file could not be read. (" + refused + ")\n");
        }
        // Start-up goes on to the end.
        EXPECT_TRUE(u.buttonNewGame);
        EXPECT_EQ(u.packsArray.size(), 2u);
        TearDown();
    }
}

}  // namespace
