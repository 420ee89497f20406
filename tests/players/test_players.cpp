// Player profiles and "player.xml": creating, saving, loading and deleting players, the exact
// file of a new player, passwords, tampering found by the digests, and names that are no folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "core/hash.h"
#include "core/io.h"
#include "full_disk.h"
#include "platform/runtime.h"
#include "played_games.h"
#include "support/child.h"
#include "support/file_changes.h"
#include "test_player_support.h"

namespace {

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The readings of "player.xml" in a player's folder, counted as the kernel sees the file opened.
// The folder is watched, not the file: a file written anew is another file, which a watch on the
// old one would never see. Each opening is followed by its close, so that two readings in a row
// are four events, which the kernel cannot merge into one as it merges two alike in a row.
class PlayerFileReadings {
public:
    explicit PlayerFileReadings(const std::string& folder) : watch_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_GE(watch_, 0);
        EXPECT_GE(inotify_add_watch(watch_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << folder;
    }
    ~PlayerFileReadings() {
        if (watch_ >= 0) close(watch_);
    }
    PlayerFileReadings(const PlayerFileReadings&) = delete;
    PlayerFileReadings& operator=(const PlayerFileReadings&) = delete;

    // Since the last call.
    int Count() {
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = read(watch_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if ((event->mask & IN_OPEN) && event->len > 0 && std::string(event->name) == "player.xml") ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int watch_;
};

using PlayerProfile = PlayerTest;

TEST_F(PlayerProfile, NewPlayerWritesTheExactFileReadOnlyAndAnnouncesIt) {
    Player player;
    testing::internal::CaptureStdout();
    // Blanks around the name go; the password is kept as typed.
    EXPECT_EQ(player.CreateNewPlayer(kPlayersFolder, " \tAnn  ", "s3cret"), 1);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(player.name, "Ann");
    EXPECT_EQ(FileType(PlayersPath() + "Ann"), FileKind::kFolder);
    EXPECT_EQ(ReadText(PlayerFile("Ann")), Fixture("new_player_ann.xml"));
    EXPECT_EQ(ModeOf(PlayerFile("Ann")), 0444);
    EXPECT_NE(out.find("Writing player file: " + PlayerFile("Ann")), std::string::npos) << out;
    EXPECT_TRUE(LogHas(" NOTE: Note (NO GAMESTATS!)"));
    // Without records the statistics digest covers the padding and the name only.
    EXPECT_EQ(player.gameStatsHash->hash, MD5("kindly leave this alone.  Tampering is lame. %!@K^Tzq59173|Ann"));
    EXPECT_EQ(player.highScore, -1);
    EXPECT_EQ(player.highLevel, -1);
}

TEST_F(PlayerProfile, PasswordIsCheckedAgainstItsDigest) {
    Player guarded, open;
    ASSERT_EQ(guarded.CreateNewPlayer(kPlayersFolder, "Ann", "s3cret"), 1);
    ASSERT_EQ(open.CreateNewPlayer(kPlayersFolder, "Cal", ""), 1);
    EXPECT_EQ(guarded.password->hash, MD5("Ann|Here comes nonsense to fill a digest.  4471qkw%&!Z^|s3cret|"));

    const struct {
        Player* player;
        std::string typed;
        int expected;
    } cases[] = {
        {&guarded, "s3cret", 1}, {&guarded, "", 0}, {&guarded, "S3cret", 0}, {&guarded, "s3cret ", 0},
        {&open, "", 1},          {&open, " ", 0},   {&open, "s3cret", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.player->TestPassword(c.typed), c.expected) << c.player->name << "/" << c.typed;

    // The digest is tied to the name: the same digest under another name fails.
    Player renamed;
    renamed.name = "Bob";
    renamed.password->hash = guarded.password->hash;
    EXPECT_EQ(renamed.TestPassword("s3cret"), 0);
}

TEST_F(PlayerProfile, CreateSaveLoadRoundTripKeepsEverything) {
    Player player;
    ASSERT_EQ(player.CreateNewPlayer(kPlayersFolder, "Dee", "pw"), 1);
    auto fair = Record(1500, 4, 90000, 0);
    fair->difficulty = "Tab\there <&> line\nend";
    fair->pack = "classic";
    player.AddGameStat(fair);
    player.AddGameStat(Record(7, 1, 500, 1));
    // Written over the read-only file of the creation.
    ASSERT_EQ(player.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(ModeOf(PlayerFile("Dee")), 0444);
    EXPECT_TRUE(LogHas(" NOTE: Note (GAMESTATS TO SAVE: 2)"));
    EXPECT_TRUE(LogHas(" NOTE: Note (SAVING GAMESTAT 1)"));

    Player loaded;
    EXPECT_EQ(loaded.LoadFromFile(kPlayersFolder, "Dee"), 1);
    EXPECT_EQ(loaded.name, "Dee");
    EXPECT_EQ(loaded.password->hash, player.password->hash);
    EXPECT_EQ(loaded.gameStatsHash->hash, player.gameStatsHash->hash);
    EXPECT_EQ(loaded.playerIsTamperedWith, 0);
    EXPECT_EQ(loaded.TestPassword("pw"), 1);
    ASSERT_EQ(loaded.gameStatsArray.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(loaded.gameStatsArray[i]->DataToXML(), player.gameStatsArray[i]->DataToXML());
    EXPECT_EQ(loaded.gameStatsArray[0]->difficulty, "Tab\there <&> line\nend");

    // Saving what was loaded writes the same bytes again.
    const std::string before = ReadText(PlayerFile("Dee"));
    ASSERT_EQ(loaded.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(ReadText(PlayerFile("Dee")), before);
}

TEST_F(PlayerProfile, LoadsAStoredPlayerFile) {
    PlaceFolder("Bea", {{"player.xml", Fixture("Bea/player.xml")}});
    Player player;
    ASSERT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), 1);
    EXPECT_EQ(player.name, "Bea");
    EXPECT_EQ(player.TestPassword(""), 1);
    ASSERT_EQ(player.gameStatsArray.size(), 2u);
    const GameStat& second = *player.gameStatsArray[1];
    EXPECT_EQ(second.score, 9876543210);
    EXPECT_EQ(second.level, 12);
    EXPECT_EQ(second.time, 3456789);
    EXPECT_EQ(second.date, "14 Nov 2009");
    EXPECT_EQ(second.cheatEnabled, 1);
    EXPECT_EQ(second.difficulty, "Hard & <Tricky>");
    EXPECT_EQ(second.pack, "bonus");
    EXPECT_TRUE(DebugLogLines().empty());
}

TEST_F(PlayerProfile, HandEditsOfCoveredFieldsAreFlaggedAndStillLoad) {
    const std::string original = Fixture("Bea/player.xml");
    const struct {
        const char* what;
        std::string from, to;
        int expected;
    } cases[] = {
        {"a record's score", "<score>1200<", "<score>1300<", -12},
        {"a record's level", "<level>3<", "<level>9<", -12},
        {"a record's time", "<time>65000<", "<time>65001<", -12},
        {"a record's date", "05 Mar 2007", "06 Mar 2007", -12},
        {"a record's cheat flag", "<cheatEnabled>1<", "<cheatEnabled>0<", -12},
        {"a record's difficulty", "<difficulty>Normal<", "<difficulty>Easy<", -12},
        {"the name", "<name>Bea<", "<name>Bee<", -12},
        // Not covered: the record digests are recomputed, and pack and password stay outside.
        {"a record's stored digest", "389125A4FDF714ABAD626DE4EF0E3063", "00000000000000000000000000000000", 1},
        {"a record's pack", "<pack>classic<", "<pack>other<", 1},
        {"the password digest", "45009857B2528EB1306C8C1A2EF65637", "45009857B2528EB1306C8C1A2EF65638", 1},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_DebugLog.clear();
        const std::string folderName = "P" + std::to_string(folder++);
        PlaceFolder(folderName, {{"player.xml", Replace(original, c.from, c.to)}});
        Player player;
        EXPECT_EQ(player.LoadFromFile(kPlayersFolder, folderName), c.expected);
        EXPECT_EQ(player.playerIsTamperedWith, c.expected == 1 ? 0 : 1);
        ASSERT_EQ(player.gameStatsArray.size(), 2u);
        if (c.expected == -12) {
            // The stored digest stays, so the file keeps failing until it is written again.
            EXPECT_EQ(player.gameStatsHash->hash, "C06D68272BE53EC226147C295348E3C6");
            EXPECT_TRUE(LogHas(" NOTE: Stats changed (Game Stats for \"" + player.name + "\" have been changed)"));
        }
    }
}

TEST_F(PlayerProfile, TamperFlagSticksAfterTheNextSave) {
    PlaceFolder("Bea", {{"player.xml", Replace(Fixture("Bea/player.xml"), "<score>1200<", "<score>99999<")}});
    Player player;
    ASSERT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), -12);
    EXPECT_EQ(player.gameStatsArray[0]->score, 99999);
    ASSERT_EQ(player.SaveToFile(kPlayersFolder), 1);

    Player again;
    EXPECT_EQ(again.LoadFromFile(kPlayersFolder, "Bea"), 1);
    EXPECT_EQ(again.playerIsTamperedWith, 1);
    EXPECT_NE(ReadText(PlayerFile("Bea")).find("\t<playerIsTamperedWith>1</playerIsTamperedWith>\n"),
              std::string::npos);
}

TEST_F(PlayerProfile, RaisedTamperReportStillLeavesThePlayerLoaded) {
    g_errorseverity = {1, 1, 3, 1};
    PlaceFolder("Bea", {{"player.xml", Replace(Fixture("Bea/player.xml"), "<level>3<", "<level>30<")}});
    Player player;
    EXPECT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), 0);
    EXPECT_EQ(player.playerIsTamperedWith, 1);
    ASSERT_EQ(player.gameStatsArray.size(), 2u);
    EXPECT_EQ(player.gameStatsArray[0]->level, 30);
    // Logged under the text's own reading, whichever way the text came.
    EXPECT_TRUE(LogHas("player:Player.LoadFromText() Stats changed (Game Stats for \"Bea\" have been changed)"));
}

TEST_F(PlayerProfile, LoadWithoutAPlayerElementChangesNothing) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const std::string bea = Fixture("Bea/player.xml");
    PlaceFolder("Empty", {{"player.xml", "<gameStat><score>5</score></gameStat>\n"}});
    PlaceFolder("Blank", {{"player.xml", ""}});
    PlaceFolder("Cut", {{"player.xml", bea.substr(0, bea.find("<password>"))}});
    PlaceFolder("Nameless", {{"player.xml", "<player>\n\t<name> \t</name>\n</player>\n"}});
    PlaceFolder("NoFile", {});
    // A player file reachable only through a name that leaves the players folder.
    ASSERT_TRUE(CreateDir(g_userPath + "data/x"));
    ASSERT_EQ(WriteWholeFile(g_userPath + "data/x/player.xml", Fixture("Bea/player.xml")), 1);

    for (const std::string folderName : {"Empty", "Blank", "Cut", "Nameless", "NoFile", "Missing", "../x", ""}) {
        SCOPED_TRACE(folderName);
        Player player;
        player.name = "Before";
        player.folderName = "Before";
        player.AddGameStat(Record(3, 1, 10, 0));
        EXPECT_EQ(player.LoadFromFile(kPlayersFolder, folderName), -7);
        EXPECT_EQ(player.name, "Before");
        EXPECT_EQ(player.folderName, "Before");
        EXPECT_EQ(player.gameStatsArray.size(), 1u);
    }
    // A file that is not there is said by the caller, never logged: a logged line would end the
    // next game start.
    EXPECT_TRUE(DebugLogLines().empty());
}

TEST_F(PlayerProfile, AFileLargerThanAnyTheGameWritesIsDamagedAndNeverLogged) {
    // Its size alone says so: a sparse file takes no room on the disk, and is never read.
    PlaceFolder("Over", {{"player.xml", Fixture("Bea/player.xml")}});
    std::filesystem::resize_file(PlayerFile("Over"), static_cast<uintmax_t>(kMaxPlayerFileBytes + 1));

    Player over;
    over.name = "Before";
    over.folderName = "Before";
    EXPECT_EQ(over.LoadFromFile(kPlayersFolder, "Over"), -7);
    EXPECT_EQ(over.name, "Before");
    EXPECT_EQ(over.folderName, "Before");
    EXPECT_TRUE(over.gameStatsArray.empty());
    EXPECT_TRUE(DebugLogLines().empty());
}

// The game reads back every player file it writes: years of games, and the longest save name a
// pack may have in every record, stay far inside the bound.
TEST_F(PlayerProfile, APlayerOfManyYearsLoadsWholeAndSound) {
    struct Case {
        const char* name;
        size_t games;
        std::string pack;
        int64_t atLeastBytes;  // how large the file grows
    };
    const Case cases[] = {
        // Some 70,000 games on the classic pack pass 16 MiB.
        {"classic", 70'000, "classic", 16 * 1024 * 1024},
        // Each character of a save name may take six bytes written.
        {"the longest save name", 6'000, std::string(kMaxSaveNameLength, '\n'), 6'000 * kMaxSaveNameLength * 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateDir(PlayersPath() + c.name));
        ASSERT_EQ(WriteLongPlayedPlayer(kPlayersFolder, c.name, c.games, c.pack), 1);
        g_DebugLog.clear();
        const int64_t size = FileSize(PlayerFile(c.name));
        EXPECT_GT(size, c.atLeastBytes);
        // A million such games stay inside the bound.
        EXPECT_LT(size / static_cast<int64_t>(c.games) * 1'000'000, kMaxPlayerFileBytes);

        Player player;
        EXPECT_EQ(player.LoadFromFile(kPlayersFolder, c.name), 1);
        EXPECT_EQ(player.name, c.name);
        ASSERT_EQ(player.gameStatsArray.size(), c.games);
        EXPECT_EQ(player.gameStatsArray.back()->pack, c.pack);
        EXPECT_EQ(player.gameStatsArray.back()->score, 123456);
        EXPECT_EQ(player.playerIsTamperedWith, 0);
    }
    EXPECT_TRUE(DebugLogLines().empty());
}

// One record's element, written as the game writes it, is the largest a save name allows; every
// record is larger than the least a record may take, on which the guard against crafted files rests.
TEST_F(PlayerProfile, ARecordStaysBetweenTheLeastAndTheMostARecordTakes) {
    GameStat longest;
    longest.score = INT64_MIN;
    longest.level = INT_MIN;
    longest.time = INT_MIN;
    longest.cheatEnabled = INT_MIN;
    longest.difficulty = "Impossible";
    longest.pack = std::string(kMaxSaveNameLength, '\n');
    longest.UpdateStatHash();
    EXPECT_LE(static_cast<int64_t>(longest.DataToXML().size()) + 1, kMaxGameRecordBytes);

    GameStat least;
    least.score = 0;
    least.level = 0;
    least.date = "";
    least.difficulty = "";
    least.pack = "";
    least.UpdateStatHash();
    EXPECT_GE(static_cast<int64_t>(least.DataToXML().size()) + 1, kMinGameRecordBytes);
}

// A file of more records than its bytes could hold was never written by the game: refused before a
// single record takes memory, where today each costs hundreds of bytes for the ten it took.
TEST_F(PlayerProfile, MoreRecordsThanTheFileCouldHoldAreADamagedFile) {
    const std::string bea = Fixture("Bea/player.xml");
    const struct {
        const char* name;
        std::string text;
        int loaded;
        size_t records;
    } cases[] = {
        {"opening tags alone", bea + Repeated("<gameStat>", 2000), -7, 0},
        {"empty elements", bea + Repeated("<gameStat></gameStat>\n", 1000), -7, 0},
        {"a few unfinished among sound ones", bea + "<gameStat>\n<gameStat>\n</gameStat>\n", -12, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceFolder(c.name, {{"player.xml", c.text}});
        Player player;
        EXPECT_EQ(player.LoadFromFile(kPlayersFolder, c.name), c.loaded);
        EXPECT_EQ(player.gameStatsArray.size(), c.records);
    }
}

// Blanks after the last closing tag (a file an editor touched, line ends of another system) are
// no cut: the file reads whole.
TEST_F(PlayerProfile, BlanksAfterTheLastClosingTagAreNoCut) {
    const std::string text = Fixture("Bea/player.xml");
    const std::string whole = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
    for (const std::string blanks : {"", " ", "   ", "\t", "\n", "\r\n", " \n\t \r\n  "}) {
        SCOPED_TRACE("\"" + blanks + "\"");
        Player player;
        EXPECT_EQ(player.LoadFromText("Bea", whole + blanks), 1);
        EXPECT_EQ(Scores(player), (std::vector<int64_t>{1200, 9876543210}));
    }
}

TEST_F(PlayerProfile, AbsentTamperElementKeepsTheFlagAndEveryOpeningTagIsARecord) {
    std::string text = Fixture("Bea/player.xml");
    text = Replace(text, "\t<playerIsTamperedWith>0</playerIsTamperedWith>\n", "");
    // An unfinished element in a file that ends whole still counts: the next closing tag ends it,
    // and the opening tag it swallowed is an empty record.
    text += "\n<gameStat>\n\t<score>77</score>\n<gameStat>\n\t<score>78</score>\n</gameStat>\n";
    PlaceFolder("Bea", {{"player.xml", text}});

    Player player;
    player.playerIsTamperedWith = 1;
    player.LoadFromFile(kPlayersFolder, "Bea");
    EXPECT_EQ(player.playerIsTamperedWith, 1);
    ASSERT_EQ(player.gameStatsArray.size(), 4u);
    EXPECT_EQ(player.gameStatsArray[2]->score, 78);
    EXPECT_EQ(player.gameStatsArray[3]->score, 0);
    EXPECT_EQ(player.gameStatsArray[3]->difficulty, "");
}

// Records are the element walk's: a closing tag ahead of its opening one makes an empty record, and
// the walk goes on from after it, as every element reader's does.
TEST_F(PlayerProfile, AClosingTagBeforeItsOpeningMakesAnEmptyRecord) {
    const std::string text = Replace(Fixture("Bea/player.xml"), "</player>\n", "</player>\n</gameStat>\n");
    PlaceFolder("Bea", {{"player.xml", text}});
    Player player;
    EXPECT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), -12);
    EXPECT_EQ(Scores(player), (std::vector<int64_t>{0, 1200}));
    ASSERT_EQ(player.gameStatsArray.size(), 2u);
    EXPECT_EQ(player.gameStatsArray[0]->pack, "");
    EXPECT_EQ(player.gameStatsArray[0]->difficulty, "");
}

TEST_F(PlayerProfile, UnsafeNamesNeverBecomeFolders) {
    const std::string names[] = {
        "", "   ", "\t\n", ".", "..", "  ..  ", "../x", "a/b", "/tmp/evil", "x/", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes: " + name);
        Player player;
        EXPECT_EQ(player.CreateNewPlayer(kPlayersFolder, name, ""), -6);
        EXPECT_EQ(player.name, "");
        EXPECT_TRUE(LoadDir(PlayersPath()).empty());
        EXPECT_EQ(FileType(PlayersPath() + "player.xml"), FileKind::kNothing);
        EXPECT_EQ(FileType(g_userPath + "data/player.xml"), FileKind::kNothing);
        EXPECT_EQ(FileType(g_userPath + "data/x"), FileKind::kNothing);
    }
}

TEST_F(PlayerProfile, CreateRefusesTakenNamesAndAMissingPlayersFolder) {
    Player first;
    ASSERT_EQ(first.CreateNewPlayer(kPlayersFolder, "Eve", "one"), 1);
    ASSERT_EQ(WriteWholeFile(PlayersPath() + "notes", "a plain file"), 1);
    const std::string fileBefore = ReadText(PlayerFile("Eve"));

    const struct {
        std::string folder, name;
        int expected;
    } cases[] = {
        {kPlayersFolder, "Eve", -5},
        {kPlayersFolder, "  Eve ", -5},
        {kPlayersFolder, "notes", -5},
        {"data/nowhere/", "Fay", -6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player player;
        EXPECT_EQ(player.CreateNewPlayer(c.folder, c.name, "two"), c.expected);
        EXPECT_EQ(player.name, "");
        EXPECT_EQ(player.password->hash, "");
    }
    EXPECT_EQ(ReadText(PlayerFile("Eve")), fileBefore);
    EXPECT_EQ(ReadText(PlayersPath() + "notes"), "a plain file");
    // Names are compared exactly: another case is another player here.
    Player other;
    EXPECT_EQ(other.CreateNewPlayer(kPlayersFolder, "eve", ""), 1);
}

// A player file found damaged is kept aside in its folder: the name can be made again, and the
// kept copy stays as it was. The saved game there is the lost player's, never the new one's to
// continue or record: it is kept aside too, and said.
TEST_F(PlayerProfile, CreateTakesUpAFolderWhosePlayerFileWasKeptAside) {
    Player lost;
    ASSERT_EQ(lost.CreateNewPlayer(kPlayersFolder, "Ida", ""), 1);
    const std::string folder = PlayersPath() + "Ida/";
    ASSERT_EQ(std::rename((folder + "player.xml").c_str(), (folder + "player.xml.damaged").c_str()), 0);
    const std::string damaged = ReadText(folder + "player.xml.damaged");
    ASSERT_EQ(WriteWholeFile(folder + "save_classic.xml", Fixture("Bea/save_classic.xml")), 1);

    Player again;
    testing::internal::CaptureStderr();
    EXPECT_EQ(again.CreateNewPlayer(kPlayersFolder, "Ida", "pw"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.name, "Ida");
    EXPECT_EQ(FileType(folder + "player.xml"), FileKind::kFile);
    EXPECT_EQ(ReadText(folder + "player.xml.damaged"), damaged);
    EXPECT_EQ(LoadDir(folder),
              (std::vector<std::string>{"player.xml", "player.xml.damaged", "save_classic.xml.damaged"}));
    EXPECT_EQ(ReadText(folder + "save_classic.xml.damaged"), Fixture("Bea/save_classic.xml"));
    EXPECT_NE(err.find("The saved game \"" + folder + "save_classic.xml\" is no game of the player taking up \"" +
                       PlayersPath() + "Ida\"; it is kept as \"" + folder + "save_classic.xml.damaged\"."),
              std::string::npos)
        << err;
    // Nothing of it is the new player's.
    EXPECT_EQ(again.AbandonSavedGame(kPlayersFolder, "classic"), 0);
    EXPECT_TRUE(again.gameStatsArray.empty());

    // Once it holds a player file again, the name is taken.
    Player third;
    EXPECT_EQ(third.CreateNewPlayer(kPlayersFolder, "Ida", ""), -5);
}

// Only a folder the game left without its player is taken up by a new player of its name: one
// whose player file it kept aside as damaged, one where a deletion left only kept copies, or one
// holding nothing of a player's, as a creation killed before its file came leaves it. Any other
// folder of the name is someone's, and stays as it is. A folder taken up keeps what is in it, but
// a saved game, which is kept aside, and the player file's temporary, which its write removes.
TEST_F(PlayerProfile, CreateTakesUpOnlyAFolderTheGameLeftWithoutItsPlayer) {
    const std::string temporary = ".player.xml.bx2-tmp-a1B2c3";
    const struct {
        const char* what;
        std::vector<std::string> files;
        int created;
        // Where a file taken up was kept aside; "" where it went, as the player file's own temporary
        // goes with the write of that file.
        std::map<std::string, std::string> moved;
    } cases[] = {
        {"its player file kept aside, a save beside it",
         {"player.xml.damaged", "save_classic.xml"},
         1,
         {{"save_classic.xml", "save_classic.xml.damaged"}}},
        {"its player file kept under a later name, a save beside it",
         {"player.xml.damaged-2", "save_classic.xml"},
         1,
         {{"save_classic.xml", "save_classic.xml.damaged"}}},
        {"a name that only looks like a kept player file's, a save beside it",
         {"player.xml.damaged-02", "save_classic.xml"},
         -5,
         {}},
        {"kept copies alone, as a deletion leaves them",
         {"save_classic.xml.damaged", "save_classic.xml.damaged-2"},
         1,
         {}},
        {"a later kept copy of the player file alone", {"player.xml.damaged-3"}, 1, {}},
        {"an empty folder", {}, 1, {}},
        {"a write's temporary alone", {temporary}, 1, {{temporary, ""}}},
        {"saves without a kept player file", {"save_classic.xml"}, -5, {}},
        {"kept copies beside a file of someone's", {"save_classic.xml.damaged", "notes.txt"}, -5, {}},
        {"a temporary beside a file of someone's", {temporary, "notes.txt"}, -5, {}},
        {"a name that only looks like a temporary", {".player.xml.backup"}, -5, {}},
        {"a name that only looks kept", {"save_classic.xml.damaged-02"}, -5, {}},
        {"a player file", {"player.xml", "player.xml.damaged"}, -5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& file : c.files) files.emplace_back(file, "the " + file + " that was there");
        PlaceFolder("Ida", files);

        Player player;
        testing::internal::CaptureStderr();
        EXPECT_EQ(player.CreateNewPlayer(kPlayersFolder, "Ida", ""), c.created);
        testing::internal::GetCapturedStderr();
        std::vector<std::string> expected;
        for (const auto& [file, text] : files) {
            const auto moved = c.moved.find(file);
            const std::string now = moved == c.moved.end() ? file : moved->second;
            if (now.empty()) continue;
            EXPECT_EQ(ReadText(PlayersPath() + "Ida/" + now), text) << file;
            expected.push_back(now);
        }
        if (c.created == 1) {
            expected.push_back("player.xml");
            EXPECT_EQ(player.folderName, "Ida");
        } else {
            EXPECT_EQ(player.folderName, "");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(LoadDir(PlayersPath() + "Ida"), expected);
        ASSERT_TRUE(DeleteDir(PlayersPath() + "Ida"));
    }
}

// A creation ended before any of its changes (a kill, a power cut), or with one refused, never
// blocks its name: the folder it made, empty or holding only the temporary of the write cut short,
// is free, and the same name is made after.
TEST_F(PlayerProfile, ACreationCutShortAnywhereLeavesTheNameFree) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    for (const ChangeStop stop : {ChangeStop::kKill, ChangeStop::kFail}) {
        const int changes = StopEveryChange(
            stop, [] { std::filesystem::remove_all(PlayersPath() + "Bob"); },
            [] {
                Player bob;
                return std::to_string(bob.CreateNewPlayer(kPlayersFolder, "Bob", "pw"));
            },
            [](const StoppedRun& run) {
                if (!run.reached) EXPECT_EQ(run.report, "1");
                Player again;
                testing::internal::CaptureStderr();
                const int created = again.CreateNewPlayer(kPlayersFolder, "Bob", "pw");
                testing::internal::GetCapturedStderr();
                if (!run.reached) {
                    EXPECT_EQ(created, -5);
                    return;
                }
                EXPECT_EQ(created, 1);
                Player reread;
                EXPECT_EQ(reread.LoadFromFile(kPlayersFolder, "Bob"), 1);
                EXPECT_EQ(reread.TestPassword("pw"), 1);
            });
        // The folder, the temporary, its sync to the disk, the rename.
        EXPECT_EQ(changes, 4);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A folder taken up is not the new player's to remove: when its file cannot be written, what the
// game kept aside there and the saves beside it stay.
TEST_F(PlayerProfile, AFailedTakeUpLeavesTheFolderAsItWas) {
    PlaceFolder("Ida", {{"player.xml.damaged", "kept"}, {"save_classic.xml", "a saved game"}});
    Player player;
    // Records the new file would hold, more than the nearly full disk below takes.
    for (int i = 0; i < 50; ++i) player.AddGameStat(Record(i, 1, 1000, 0));
    int result = 1;
    {
        FullDisk disk(4096);
        ASSERT_TRUE(disk.full());
        testing::internal::CaptureStderr();
        result = player.CreateNewPlayer(kPlayersFolder, "Ida", "");
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LoadDir(PlayersPath() + "Ida"), (std::vector<std::string>{"player.xml.damaged", "save_classic.xml"}));
    EXPECT_EQ(ReadText(PlayersPath() + "Ida/player.xml.damaged"), "kept");
    EXPECT_EQ(ReadText(PlayersPath() + "Ida/save_classic.xml"), "a saved game");
    EXPECT_EQ(player.folderName, "");
}

// A take-up stopped where a save cannot be kept aside gives back every save it kept aside before:
// the folder is left as it was, and the name is someone else's. A save that cannot be given back
// stays kept aside. Standard error says of each save where it is at the end.
TEST_F(PlayerProfile, ATakeUpStoppedGivesBackTheSavesItKeptAsideOrSaysWhichStayAside) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const std::string folder = PlayersPath() + "Ida";
    const auto kept = [&](const char* save) {
        return "The saved game \"" + folder + "/" + save + "\" is no game of the player taking up \"" + folder +
               "\"; it is kept as \"" + folder + "/" + save + ".damaged\".\n";
    };
    const auto back = [&](const char* save) {
        return "The saved game kept as \"" + folder + "/" + save + ".damaged\" is back as \"" + folder + "/" + save +
               "\": \"" + folder + "\" is not taken up after all.\n";
    };
    const struct {
        const char* what;
        const char* refused;  // the rename refused, by the name it goes to
        int result;
        std::vector<std::string> left;
        std::string said;
    } cases[] = {
        {"the second save kept aside",
         "save_b.xml.damaged",
         -5,
         {"player.xml.damaged", "save_a.xml", "save_b.xml"},
         kept("save_a.xml") + "The saved game \"" + folder + "/save_b.xml\" could not be moved aside, so \"" + folder +
             "\" is not taken up for another player.\n" + back("save_a.xml")},
        {"the first save given back",
         "save_a.xml",
         -1,
         {"player.xml.damaged", "save_a.xml.damaged", "save_b.xml"},
         kept("save_a.xml") + kept("save_b.xml") + "The player \"Ida\" could not be saved: \"" + folder +
             "/player.xml\" could not be written.\nThe saved game kept as \"" + folder +
             "/save_a.xml.damaged\" could not be put back as \"" + folder +
             "/save_a.xml\" (Input/output error); it stays kept aside.\n" + back("save_b.xml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        PlaceFolder("Ida", {{"player.xml.damaged", "kept"}, {"save_a.xml", "a"}, {"save_b.xml", "b"}});
        const std::string refused = c.refused;
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            const std::string what = change;
            if (what == "create") return c.result != -1;  // the new player's file
            return what != "rename" || !path.ends_with("/" + refused);
        });
        Player player;
        testing::internal::CaptureStderr();
        const int result = player.CreateNewPlayer(kPlayersFolder, "Ida", "");
        const std::string err = testing::internal::GetCapturedStderr();
        SetFileChangeCheck(nullptr);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(LoadDir(folder), c.left);
        EXPECT_EQ(err, c.said);
        EXPECT_EQ(player.folderName, "");
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A creation that raises after its folder was had (here a player without its password's digest)
// gives that folder back all the same: one made goes, one taken up gets the saves it kept aside.
TEST_F(PlayerProfile, ACreationThatRaisesGivesBackTheFolderItHad) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // none: no folder there
    } cases[] = {
        {"a folder made", {}},
        {"a folder taken up", {{"player.xml.damaged", "kept"}, {"save_classic.xml", "a saved game"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ida");
        if (!c.files.empty()) PlaceFolder("Ida", c.files);
        Player player;
        player.password = nullptr;
        g_DebugLog.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(player.CreateNewPlayer(kPlayersFolder, "Ida", ""), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(g_DebugLog.find("CreateNewPlayer"), std::string::npos) << g_DebugLog;
        if (c.files.empty()) {
            EXPECT_EQ(EntryType(PlayersPath() + "Ida"), FileKind::kNothing);
            continue;
        }
        EXPECT_EQ(LoadDir(PlayersPath() + "Ida"), (std::vector<std::string>{"player.xml.damaged", "save_classic.xml"}));
        EXPECT_EQ(ReadText(PlayersPath() + "Ida/save_classic.xml"), "a saved game");
    }
    g_DebugLog.clear();
}

TEST_F(PlayerProfile, SaveNeedsThePlayersOwnFolder) {
    Player gone;
    ASSERT_EQ(gone.CreateNewPlayer(kPlayersFolder, "Gus", ""), 1);
    ASSERT_TRUE(DeleteDir(PlayersPath() + "Gus"));

    const std::string names[] = {"Gus", "", "..", "../data", "a/b"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Player player;
        player.name = name;
        player.folderName = name;
        EXPECT_EQ(player.SaveToFile(kPlayersFolder), -2);
    }
    EXPECT_TRUE(LoadDir(PlayersPath()).empty());
    EXPECT_EQ(FileType(g_userPath + "data/player.xml"), FileKind::kNothing);
    EXPECT_EQ(FileType(g_userPath + "player.xml"), FileKind::kNothing);
}

TEST_F(PlayerProfile, AFailedSaveIsSaidOnStandardErrorAndKeepsTheOldFile) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player gone;
    ASSERT_EQ(gone.CreateNewPlayer(kPlayersFolder, "Gus", ""), 1);
    ASSERT_TRUE(DeleteDir(PlayersPath() + "Gus"));
    Player loose;  // never read nor made: it has no folder
    loose.name = "Hal";
    Player full;
    ASSERT_EQ(full.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    const std::string ivyBefore = ReadText(PlayerFile("Ivy"));
    // Enough records that the file cannot fit on the nearly full disk below.
    for (int i = 0; i < 50; ++i) full.AddGameStat(Record(i, 1, 1000, 0));

    const struct {
        Player* player;
        bool diskFull;
        int expected;
        std::string said;
    } cases[] = {
        {&gone, false, -2, "\"Gus\" could not be saved: its folder \"" + PlayersPath() + "Gus\" is missing."},
        {&loose, false, -2, "\"Hal\" could not be saved: it has no folder."},
        {&full, true, 0, "\"Ivy\" could not be saved: \"" + PlayerFile("Ivy") + "\" could not be written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player->name);
        std::optional<FullDisk> disk;
        if (c.diskFull) {
            disk.emplace(4096);
            ASSERT_TRUE(disk->full());
        }
        testing::internal::CaptureStderr();
        const int result = c.player->SaveToFile(kPlayersFolder);
        const std::string err = testing::internal::GetCapturedStderr();
        disk.reset();
        EXPECT_EQ(result, c.expected);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    EXPECT_EQ(ReadText(PlayerFile("Ivy")), ivyBefore);
    EXPECT_EQ(LoadDir(PlayersPath() + "Ivy"), std::vector<std::string>{"player.xml"});
    EXPECT_EQ(FileType(PlayersPath() + "Gus"), FileKind::kNothing);
    EXPECT_EQ(g_DebugLog, "");
}

// A save that fails as the last one did says nothing more, until one succeeds: the next failure
// after it is said again, however alike.
TEST_F(PlayerProfile, AFailedSaveIsSaidOnceUntilASaveSucceeds) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    const std::string said = "\"Ivy\" could not be saved: \"" + PlayerFile("Ivy") + "\" could not be written.";
    const auto save = [&](bool refused) {
        if (refused) {
            SetFileChangeCheck([](const char* change, const std::string&) { return std::string(change) != "create"; });
        }
        testing::internal::CaptureStderr();
        const int result = ivy.SaveToFile(kPlayersFolder);
        const std::string err = testing::internal::GetCapturedStderr();
        SetFileChangeCheck(nullptr);
        EXPECT_EQ(result, refused ? kNotOpened : kWritten);
        return err.find(said) != std::string::npos;
    };
    EXPECT_TRUE(save(true));
    EXPECT_FALSE(save(true)) << "said again";
    EXPECT_FALSE(save(false));
    EXPECT_TRUE(save(true)) << "not said after a save that succeeded";
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(PlayerProfile, AFailedCreationLeavesNothingBehind) {
    Player player;
    // Records the new file would hold, more than the nearly full disk below takes.
    for (int i = 0; i < 50; ++i) player.AddGameStat(Record(i, 1, 1000, 0));
    int result = 1;
    std::string err;
    {
        FullDisk disk(4096);
        ASSERT_TRUE(disk.full());
        testing::internal::CaptureStderr();
        result = player.CreateNewPlayer(kPlayersFolder, "Ann", "pw");
        err = testing::internal::GetCapturedStderr();
    }

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LoadDir(PlayersPath()).empty());
    EXPECT_NE(err.find("\"Ann\" could not be saved"), std::string::npos) << err;
    // The player is as it was before the call.
    EXPECT_EQ(player.name, "");
    EXPECT_EQ(player.folderName, "");
    EXPECT_EQ(player.password->hash, "");
    EXPECT_EQ(player.gameStatsArray.size(), 50u);

    // The name is not blocked: once there is room, the same player is made.
    EXPECT_EQ(player.CreateNewPlayer(kPlayersFolder, "Ann", "pw"), 1);
    EXPECT_EQ(player.folderName, "Ann");
    EXPECT_EQ(FileType(PlayerFile("Ann")), FileKind::kFile);
}

TEST_F(PlayerProfile, RenamedAndCopiedFoldersKeepTheirOwnRecords) {
    Player ann, cy;
    ASSERT_EQ(ann.CreateNewPlayer(kPlayersFolder, "Ann", ""), 1);
    ann.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(ann.SaveToFile(kPlayersFolder), 1);
    ASSERT_EQ(cy.CreateNewPlayer(kPlayersFolder, "Cy", ""), 1);
    cy.AddGameStat(Record(200, 2, 2000, 0));
    ASSERT_EQ(cy.SaveToFile(kPlayersFolder), 1);
    // By hand: Ann's folder copied, Cy's renamed.
    std::filesystem::copy(PlayersPath() + "Ann", PlayersPath() + "Ann copy", std::filesystem::copy_options::recursive);
    std::filesystem::rename(PlayersPath() + "Cy", PlayersPath() + "Cy moved");

    const struct {
        std::string folder, name;
        int64_t firstScore, addedScore;
    } entries[] = {{"Ann copy", "Ann", 100, 20}, {"Ann", "Ann", 100, 10}, {"Cy moved", "Cy", 200, 30}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.folder);
        const std::string annBefore = ReadText(PlayerFile("Ann"));
        Player player;
        ASSERT_EQ(player.LoadFromFile(kPlayersFolder, e.folder), 1);
        EXPECT_EQ(player.name, e.name);
        EXPECT_EQ(player.folderName, e.folder);
        player.AddGameStat(Record(e.addedScore, 3, 3000, 0));
        ASSERT_EQ(player.SaveToFile(kPlayersFolder), 1);
        // The copy's game never reaches the original's file.
        if (e.folder != "Ann") {
            EXPECT_EQ(ReadText(PlayerFile("Ann")), annBefore);
        }

        Player again;
        ASSERT_EQ(again.LoadFromFile(kPlayersFolder, e.folder), 1);
        ASSERT_EQ(again.gameStatsArray.size(), 2u);
        EXPECT_EQ(again.gameStatsArray[0]->score, e.firstScore);
        EXPECT_EQ(again.gameStatsArray[1]->score, e.addedScore);
    }
    // Nothing came back under the old name.
    EXPECT_EQ(FileType(PlayersPath() + "Cy"), FileKind::kNothing);

    // Deleting the copy takes its own folder only.
    Player copy;
    ASSERT_EQ(copy.LoadFromFile(kPlayersFolder, "Ann copy"), 1);
    EXPECT_EQ(copy.DeletePlayer(kPlayersFolder, "", 1), 1);
    EXPECT_EQ(FileType(PlayersPath() + "Ann copy"), FileKind::kNothing);
    EXPECT_EQ(FileType(PlayerFile("Ann")), FileKind::kFile);
}

TEST_F(PlayerProfile, AddGameStatStoresADatedCopy) {
    Player player;
    player.name = "Hal";
    auto record = Record(4200, 5, 61000, 0);
    record->date = "01 Jan 2001";
    record->pack = "classic";
    record->isActive = 1;
    const std::string callerView = record->DataToXML();

    EXPECT_EQ(player.AddGameStat(record), 0);
    EXPECT_EQ(record->DataToXML(), callerView);
    ASSERT_EQ(player.gameStatsArray.size(), 1u);
    const GameStatPtr& stored = player.gameStatsArray[0];
    EXPECT_NE(stored, record);
    EXPECT_EQ(stored->score, 4200);
    EXPECT_EQ(stored->pack, "classic");
    const std::string today = CurrentDate();
    EXPECT_EQ(stored->date, today);
    EXPECT_EQ(stored->CheckStatHash(), 1);
    EXPECT_TRUE(LogHas(" NOTE: Note (*************** TOTAL GAMESTATS: 1)"));
    EXPECT_EQ(player.gameStatsHash->hash,
              MD5("kindly leave this alone.  Tampering is lame. %!@K^Tzq59173|Hal" + stored->dataHash->hash));

    // A missing record is no game: nothing is added.
    EXPECT_EQ(player.AddGameStat(nullptr), 0);
    EXPECT_EQ(player.gameStatsArray.size(), 1u);
    EXPECT_TRUE(LogHas("player:Player.AddGameStat() Attempt to access field or method of Null object"));
}

TEST_F(PlayerProfile, DeletePlayerHonoursPasswordAndForce) {
    const struct {
        std::string typed;
        int force;
        int expected;
    } cases[] = {
        {"wrong", 0, -10}, {"wrong", 2, -10}, {"", 0, -10}, {"wrong", 1, 1}, {"pw", 0, 1}, {"pw", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + " force " + std::to_string(c.force));
        g_DebugLog.clear();
        Player player;
        ASSERT_EQ(player.CreateNewPlayer(kPlayersFolder, "Ivy", "pw"), 1);
        // A read-only save and a sub-folder go with it.
        ASSERT_EQ(WriteStringToFile("save", PlayersPath() + "Ivy/save_classic.xml", 1), 1);
        ASSERT_TRUE(CreateDir(PlayersPath() + "Ivy/extra"));

        EXPECT_EQ(player.DeletePlayer(kPlayersFolder, c.typed, c.force), c.expected);
        EXPECT_EQ(FileType(PlayersPath() + "Ivy"), c.expected == 1 ? FileKind::kNothing : FileKind::kFolder);
        if (c.expected == -10) {
            EXPECT_TRUE(LogHas(" NOTE: Wrong password (Player name: Ivy)"));
        }
        EXPECT_EQ(player.name, "Ivy");
        DeleteDir(PlayersPath() + "Ivy");
    }

    Player missing;
    missing.name = "Jon";
    missing.folderName = "Jon";
    EXPECT_EQ(missing.DeletePlayer(kPlayersFolder, "", 1), -9);
}

TEST_F(PlayerProfile, DeleteTouchesNothingButThePlayersOwnFolder) {
    Player keep;
    ASSERT_EQ(keep.CreateNewPlayer(kPlayersFolder, "Kim", ""), 1);
    ASSERT_TRUE(CreateDir(g_userPath + "outside"));
    ASSERT_EQ(WriteWholeFile(g_userPath + "outside/precious.txt", "keep me"), 1);

    // Names that would reach the players folder itself or something outside it.
    const std::string names[] = {"", " ", ".", "..", "../outside", "Kim/..", std::string("Kim\0", 4)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Player player;
        player.name = name;
        player.folderName = name;
        EXPECT_EQ(player.DeletePlayer(kPlayersFolder, "", 1), -9);
        EXPECT_EQ(FileType(PlayerFile("Kim")), FileKind::kFile);
        EXPECT_EQ(FileType(g_userPath + "outside/precious.txt"), FileKind::kFile);
    }

    // A player folder that is a link goes as a link; what it points at stays. So do links inside.
    ASSERT_EQ(symlink((g_userPath + "outside").c_str(), (PlayersPath() + "Lex").c_str()), 0);
    ASSERT_TRUE(CreateDir(PlayersPath() + "Mo"));
    ASSERT_EQ(symlink((PlayersPath() + "Kim").c_str(), (PlayersPath() + "Mo/friend").c_str()), 0);
    for (const std::string name : {"Lex", "Mo"}) {
        Player player;
        player.name = name;
        player.folderName = name;
        EXPECT_EQ(player.DeletePlayer(kPlayersFolder, "", 1), 1) << name;
        EXPECT_EQ(FileType(PlayersPath() + name), FileKind::kNothing);
    }
    EXPECT_EQ(ReadText(g_userPath + "outside/precious.txt"), "keep me");
    EXPECT_EQ(FileType(PlayerFile("Kim")), FileKind::kFile);
}

// Deleting removes the player's file, its saves and whatever else is in its folder, never what the
// game kept aside there as damaged: the folder stays with the kept copies alone, and a later
// player of the name takes it up.
TEST_F(PlayerProfile, DeleteLeavesWhatWasKeptAsideAndALaterPlayerTakesTheFolderUp) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const struct {
        const char* what;
        std::vector<std::string> kept;
    } cases[] = {
        {"nothing kept", {}},
        {"its player file kept", {"player.xml.damaged"}},
        {"a save kept twice", {"save_classic.xml.damaged", "save_classic.xml.damaged-2"}},
        {"all of them", {"player.xml.damaged", "player.xml.damaged-2", "save_other.xml.damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = PlayersPath() + "Ivy/";
        Player ivy;
        ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", "pw"), 1);
        // The game's own files, read-only as it leaves them, a sub-folder, a link out of the
        // folder, and names that only look kept.
        for (const std::string file : {"save_classic.xml", "save_other.xml", "notes.damaged.txt", "x.damaged-0"})
            ASSERT_EQ(WriteWholeFile(folder + file, "goes", 0444), 1);
        ASSERT_TRUE(CreateDir(folder + "extra"));
        ASSERT_EQ(WriteWholeFile(folder + "extra/inside.txt", "goes", 0444), 1);
        ASSERT_TRUE(CreateDir(g_userPath + "outside"));
        ASSERT_EQ(WriteWholeFile(g_userPath + "outside/precious.txt", "keep me"), 1);
        ASSERT_EQ(symlink((g_userPath + "outside").c_str(), (folder + "friend").c_str()), 0);
        for (const std::string& file : c.kept) ASSERT_EQ(WriteWholeFile(folder + file, "kept " + file, 0444), 1);

        EXPECT_EQ(ivy.DeletePlayer(kPlayersFolder, "pw", 0), 1);
        EXPECT_EQ(FileType(PlayersPath() + "Ivy"), c.kept.empty() ? FileKind::kNothing : FileKind::kFolder);
        if (!c.kept.empty()) {
            std::vector<std::string> left = c.kept;
            std::sort(left.begin(), left.end());
            EXPECT_EQ(LoadDir(folder), left);
        }
        for (const std::string& file : c.kept) EXPECT_EQ(ReadText(folder + file), "kept " + file);
        EXPECT_EQ(ReadText(g_userPath + "outside/precious.txt"), "keep me");

        Player again;
        EXPECT_EQ(again.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
        EXPECT_EQ(again.folderName, "Ivy");
        EXPECT_EQ(FileType(folder + "player.xml"), FileKind::kFile);
        for (const std::string& file : c.kept) EXPECT_EQ(ReadText(folder + file), "kept " + file);
        ASSERT_TRUE(DeleteDir(folder));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A reset takes out of the player's folder its saved games, whatever the pack, and what writes cut
// short left, and nothing else: the player's own files and folders stay beside the file written
// anew, and so do the copies the game kept aside. The player's files named much as saves are, and
// holding one, are no saves: only "save_", a save name and ".xml" make one. A file of a save's name
// that is no save is kept aside as every save the game will not read is.
TEST_F(PlayerProfile, AResetRemovesTheSavedGamesAndNothingElseOfThePlayers) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    ivy.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    const std::string folder = PlayersPath() + "Ivy/";
    const std::string save = Fixture("Bea/save_classic.xml");
    // A pack's save name may be empty: its save is "save_.xml".
    for (const char* name : {"save_classic.xml", "save_other pack.xml", "save_.xml"}) {
        ASSERT_EQ(WriteWholeFile(folder + name, save, 0444), 1);
    }
    ASSERT_EQ(WriteWholeFile(folder + "save_garbled.xml", "not a save", 0444), 1);
    // Someone's own at a save's name, never read: kept aside as a save that cannot be read is.
    PlaceAt(folder + "save_piped.xml", "<named pipe>");
    ASSERT_EQ(WriteWholeFile(folder + ".player.xml.bx2-tmp-Ab12Cd", "cut short"), 1);
    // The player's own, many of them named much as the game's files are, each holding a save.
    const std::vector<std::string> theirs = {".player.xml.backup",
                                             "Save_classic.xml",
                                             "my save_classic.xml",
                                             "notes.txt",
                                             "player-2025.xml",
                                             "save-classic.xml",
                                             "save.xml",
                                             "save_a\\b.xml",
                                             "save_classic.txt",
                                             "save_classic.xml.bak",
                                             "savegame.xml",
                                             "saves.xml",
                                             "sealed"};
    for (const std::string& name : theirs) ASSERT_EQ(WriteWholeFile(folder + name, save), 1);
    ASSERT_EQ(chmod((folder + "sealed").c_str(), 0), 0);
    ASSERT_TRUE(CreateDir(folder + "old"));
    ASSERT_EQ(WriteWholeFile(folder + "old/player.xml", "an old one"), 1);
    ASSERT_TRUE(CreateDir(folder + "save_folder.xml"));
    ASSERT_EQ(WriteWholeFile(folder + "player.xml.damaged", "kept aside"), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ivy.ResetInPlace(kPlayersFolder, ""), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "The saved game \"" + folder + "save_garbled.xml\" is damaged; it is kept as \"" + folder +
                       "save_garbled.xml.damaged\".\nThe saved game \"" + folder +
                       "save_piped.xml\" cannot be read; it is kept as \"" + folder + "save_piped.xml.damaged\".\n");

    std::vector<std::string> left = theirs;
    for (const char* name : {"old", "player.xml", "player.xml.damaged", "save_folder.xml", "save_garbled.xml.damaged",
                             "save_piped.xml.damaged"}) {
        left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(LoadDir(folder), left);
    for (const std::string& name : theirs) EXPECT_TRUE(ReadText(folder + name) == save) << name;
    EXPECT_EQ(ReadText(folder + "old/player.xml"), "an old one");
    EXPECT_EQ(WhatStandsAt(folder + "save_piped.xml.damaged"), "<named pipe>");
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100}));
    Player reread;
    ASSERT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(Scores(reread), (std::vector<int64_t>{100}));
    EXPECT_EQ(g_DebugLog, "");
}

// A saved game that stays where the reset could not remove it is no reset: the player file is
// written anew all the same, and the answer says the folder still holds a save. Root removes any
// file, so the reset runs as a user without rights in a folder whose sticky bit keeps it from
// removing root's save while it may still replace its own player file.
TEST_F(PlayerProfile, AResetThatCannotRemoveASavedGameSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs another user";
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    const std::string folder = PlayersPath() + "Ivy/";
    ASSERT_EQ(WriteWholeFile(folder + "save_classic.xml", Fixture("Bea/save_classic.xml"), 0444), 1);
    ASSERT_EQ(WriteWholeFile(folder + "save_other.xml", Fixture("Bea/save_classic.xml"), 0444), 1);
    for (const char* file : {"save_other.xml", "player.xml"}) {
        ASSERT_EQ(lchown((folder + file).c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    // The folders above it entered by that user too.
    for (const char* sub : {"", "data", "data/players"}) ASSERT_EQ(chmod((g_userPath + sub).c_str(), 0711), 0);

    const ChildResult run = RunInChild([&] {
        WithoutRights();
        std::_Exit(ivy.ResetInPlace(kPlayersFolder, "") + 10);
    });
    EXPECT_EQ(run.exitStatus, 10) << run.err;
    EXPECT_EQ(FileType(folder + "save_classic.xml"), FileKind::kFile);
    EXPECT_EQ(FileType(folder + "save_other.xml"), FileKind::kNothing);
    Player reread;
    EXPECT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
}

// A reset never reaches through a link out of the player's folder. Links of saves' names to files
// outside it (a save, an empty file, one that is no save, nothing at all) go as names, never followed
// nor read, and a hard link to a save goes as its name alone: what is outside keeps its bytes and
// its mode, the user's alone.
TEST_F(PlayerProfile, AResetNeverReachesThroughALinkOutOfThePlayersFolder) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    const std::string folder = PlayersPath() + "Ivy/";
    const std::string outside = g_userPath + "outside/";
    ASSERT_TRUE(CreateDir(outside));
    const std::string save = Fixture("Bea/save_classic.xml");
    const struct {
        const char* name;    // in the player's folder
        const char* target;  // outside it
        std::string text;
        bool hard;
    } links[] = {
        {"save_empty.xml", "empty", "", false},
        {"save_linked.xml", "linked.xml", save, false},
        {"save_garbled.xml", "garbled", "not a save", false},
        {"save_hard.xml", "hard.xml", save, true},
    };
    for (const auto& l : links) {
        const std::string target = outside + l.target, name = folder + l.name;
        ASSERT_EQ(WriteWholeFile(target, l.text, 0600), 1);
        ASSERT_EQ(l.hard ? link(target.c_str(), name.c_str()) : symlink(target.c_str(), name.c_str()), 0) << l.name;
    }
    ASSERT_EQ(symlink((outside + "gone").c_str(), (folder + "save_dangling.xml").c_str()), 0);
    const std::vector<std::string> outsideBefore = LoadDir(outside);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ivy.ResetInPlace(kPlayersFolder, ""), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LoadDir(folder), std::vector<std::string>{"player.xml"});
    EXPECT_EQ(LoadDir(outside), outsideBefore);
    for (const auto& l : links) {
        SCOPED_TRACE(l.target);
        struct stat st = {};
        ASSERT_EQ(stat((outside + l.target).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_TRUE(ReadText(outside + l.target) == l.text);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A finished game the player file does not hold yet (its save failed) stays through every reading
// of the file, whoever changed it meanwhile, and the next save that succeeds writes it once.
TEST_F(PlayerProfile, AGameNotYetWrittenIsNeverDroppedByAReadingAndGoesIntoTheNextSave) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    ivy.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    ivy.AddGameStat(Record(200, 2, 1000, 0));
    {
        // Room for what is said, not for the file.
        FullDisk disk(512);
        ASSERT_TRUE(disk.full());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.SaveToFile(kPlayersFolder), 0);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200}));

    // Another copy of the player adds a game to the file meanwhile.
    Player other;
    ASSERT_EQ(other.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    other.AddGameStat(Record(300, 3, 1000, 0));
    ASSERT_EQ(other.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 300, 200}));
    // A reading asked for by name keeps it too.
    EXPECT_EQ(ivy.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 300, 200}));

    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    Player reread;
    EXPECT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(Scores(reread), (std::vector<int64_t>{100, 300, 200}));
    // Written once: the other copy's next save reads the file first, and adds nothing of its own.
    ASSERT_EQ(other.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 300, 200}));
    EXPECT_EQ(Scores(other), (std::vector<int64_t>{100, 300, 200}));
    EXPECT_EQ(g_DebugLog, "");
}

// The games not yet written belong to the folder they were played in: the player read from another
// folder is that folder's player, and its next save writes none of them there.
TEST_F(PlayerProfile, AGameNotYetWrittenStaysWithTheFolderItWasPlayedIn) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    PlaceFolder("Bea", {{"player.xml", Fixture("Bea/player.xml")}});
    Player player;
    ASSERT_EQ(player.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    player.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(player.heldGames.size(), 1u);
    // As after Ivy's file was found damaged and kept aside: all her games are to be written anew.
    player.writeAnew = true;

    ASSERT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), 1);
    EXPECT_EQ(Scores(player), (std::vector<int64_t>{1200, 9876543210}));
    EXPECT_TRUE(player.heldGames.empty());
    // Bea's file holds all Bea's games: the end of the run has nothing of hers to write.
    EXPECT_FALSE(player.writeAnew);
    const FileIdentity beaFile = IdentityOf(PlayerFile("Bea"));
    EXPECT_EQ(player.SaveHeldGames(kPlayersFolder), 1);
    EXPECT_EQ(IdentityOf(PlayerFile("Bea")), beaFile);
    ASSERT_EQ(player.SaveToFile(kPlayersFolder), 1);
    Player bea, ivy;
    ASSERT_EQ(bea.LoadFromFile(kPlayersFolder, "Bea"), 1);
    EXPECT_EQ(Scores(bea), (std::vector<int64_t>{1200, 9876543210}));
    ASSERT_EQ(ivy.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(Scores(ivy), std::vector<int64_t>{});
    EXPECT_EQ(g_DebugLog, "");
}

// A file the game read or wrote itself is not read again, however often it looks: only a change
// made by someone else costs a reading, once.
TEST_F(PlayerProfile, TheGameReadsAgainOnlyWhatSomeoneElseChanged) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    PlayerFileReadings readings(PlayersPath() + "Ivy");
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 0) << "after the file was made";

    ivy.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 0) << "in a save over the game's own file";
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 0) << "after a save";

    // Another copy of the player adds a game.
    Player other;
    ASSERT_EQ(other.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    other.AddGameStat(Record(300, 3, 1000, 0));
    ASSERT_EQ(other.SaveToFile(kPlayersFolder), 1);
    readings.Count();
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 1) << "the other copy's file";
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 300}));
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 0) << "once read";

    // A reading asked for by name is made, and counts as one.
    EXPECT_EQ(ivy.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(readings.Count(), 1);
    EXPECT_EQ(g_DebugLog, "");
}

// Another copy's file, or a copy put back with its times (cp -p, touch -r), may carry the very
// modification time the game last saw: it is another file all the same, and read again.
TEST_F(PlayerProfile, AFileReplacedUnderTheModificationTimeTheGameKnewIsReadAgain) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const struct {
        const char* what;
        std::vector<int64_t> othersGames;  // what the other copy writes
    } cases[] = {
        {"with a game more", {100, 300}},
        {"of the same size", {900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = PlayerFile("Ivy");
        Player ivy;
        ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
        ivy.AddGameStat(Record(100, 1, 1000, 0));
        ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
        struct stat known = {};
        ASSERT_EQ(stat(file.c_str(), &known), 0);

        Player other;
        ASSERT_EQ(other.LoadFromFile(kPlayersFolder, "Ivy"), 1);
        other.gameStatsArray.clear();
        for (const int64_t score : c.othersGames) other.AddGameStat(Record(score, 1, 1000, 0));
        ASSERT_EQ(other.SaveToFile(kPlayersFolder), 1);
        const timespec times[2] = {known.st_atim, known.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat now = {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        ASSERT_EQ(now.st_mtim.tv_sec, known.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec, known.st_mtim.tv_nsec);
        if (c.othersGames.size() == 1) {
            ASSERT_EQ(now.st_size, known.st_size);
        }

        EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
        EXPECT_EQ(Scores(ivy), c.othersGames);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The game writes over only what it read, or what is not there: a player file changed since and not
// to be taken is kept aside when damaged, and otherwise stays as it is, said once, with what stands
// there and that the games are held: the save it refuses, and a later one refused by the same file
// (the end of the run's), say nothing more but what is lost.
TEST_F(PlayerProfile, AChangedFileTheGameCannotTakeIsNeverWrittenOver) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const std::string garbage = "\x01\x02 not a player <<<";
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        int saved;
        std::string said;  // after the file's path
    } cases[] = {
        // What cannot be read, even by root: a pipe in the file's place, or a link in a loop.
        {"a named pipe",
         [](const std::string& file) {
             std::filesystem::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         -1,
         "\" changed and is now a named pipe, not a file the game reads; \"Ivy\" keeps the games the game holds, and "
         "the file is not written over."},
        {"a link in a loop",
         [](const std::string& file) {
             std::filesystem::remove(file);
             PlaceLoopAt(file);
         },
         -1,
         "\" changed and is now a link that leads round in a loop, not a file the game reads; \"Ivy\" keeps the games "
         "the game holds, and the file is not written over."},
        {"a damaged one", [&](const std::string& file) { ASSERT_EQ(WriteWholeFile(file, garbage, 0444), 1); }, 1,
         "\" changed and is damaged; it is kept as \""},
        {"one larger than any the game writes",
         [&](const std::string& file) {
             ASSERT_EQ(WriteWholeFile(file, garbage, 0444), 1);
             std::filesystem::resize_file(file, static_cast<uintmax_t>(kMaxPlayerFileBytes + 1));
         },
         1, "\" changed and is damaged; it is kept as \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = PlayerFile("Ivy");
        Player ivy;
        ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
        ivy.AddGameStat(Record(100, 1, 1000, 0));
        c.change(file);
        const FileIdentity changed = IdentityOf(file);

        for (int attempt = 0; attempt < 2; ++attempt) {
            testing::internal::CaptureStderr();
            const int saved = ivy.SaveToFile(kPlayersFolder);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(saved, c.saved);
            // Said the first time only, and once: a refused save adds nothing to the refusal.
            EXPECT_EQ(err.find("\"" + file + c.said) != std::string::npos, attempt == 0) << err;
            if (c.saved == -1) EXPECT_EQ(err, attempt == 0 ? "The player file \"" + file + c.said + "\n" : "");
        }
        if (c.saved == -1) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(ivy.SaveHeldGames(kPlayersFolder), 0);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "1 game of the player \"Ivy\" could not be saved, and is lost.\n");
        }
        EXPECT_EQ(ivy.gameStatsArray.size(), 1u);
        if (c.saved == 1) {
            const FileIdentity kept = IdentityOf(file + ".damaged");
            EXPECT_EQ(kept.inode, changed.inode) << "kept aside as it was";
            EXPECT_EQ(kept.size, changed.size);
            Player reread;
            EXPECT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
            EXPECT_EQ(reread.gameStatsArray.size(), 1u);
        } else {
            EXPECT_EQ(IdentityOf(file), changed) << "left as it was";
            EXPECT_EQ(ivy.heldGames.size(), 1u);
        }
        std::filesystem::remove_all(PlayersPath() + "Ivy");
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The write refuses a file the game would not read back (it would be kept aside as damaged at
// the next start, every game with it), and says so; the games stay for a later save.
TEST_F(PlayerProfile, AFileLargerThanTheGameReadsBackIsNeverWritten) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
    ivy.AddGameStat(Record(100, 1, 1000, 0));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    const std::string written = ReadText(PlayerFile("Ivy"));
    const int64_t size = static_cast<int64_t>(written.size());

    EXPECT_EQ(ivy.SaveToFile(kPlayersFolder, size), 1) << "a file of the bound itself is read back";
    ivy.AddGameStat(Record(200, 1, 1000, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ivy.SaveToFile(kPlayersFolder, size), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The player \"Ivy\" could not be saved: \"" + PlayerFile("Ivy") + "\" would take "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" bytes, more than the " + std::to_string(size) + " the game reads back."), std::string::npos)
        << err;
    EXPECT_EQ(ReadText(PlayerFile("Ivy")), written);
    EXPECT_EQ(ivy.heldGames.size(), 1u);
    EXPECT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    EXPECT_EQ(g_DebugLog, "");
}

// The records are walked as every element reader walks: a file of records that never close (but
// the last, so that the file ends whole) is passed over once, not once for each opening tag.
TEST_F(PlayerProfile, RecordsThatNeverClosePassOverTheFileOnce) {
    const std::string text =
        Fixture("Bea/player.xml") + Repeated("<gameStat>" + std::string(150, ' '), 3000) + "</gameStat>\n";
    PlaceFolder("Open", {{"player.xml", text}});
    Player player;
    const uint64_t before = g_xmlElementScan;
    EXPECT_EQ(player.LoadFromFile(kPlayersFolder, "Open"), -12);
    EXPECT_EQ(player.gameStatsArray.size(), 3002u);
    EXPECT_LE(g_xmlElementScan - before, 3 * text.size());
}

TEST_F(PlayerProfile, AppendNewPlayerAndUnlink) {
    auto first = std::make_shared<Player>();
    const std::vector<PlayerPtr> one{first};
    const std::vector<PlayerPtr> two = AppendNewPlayer(one);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], first);
    ASSERT_NE(two[1], nullptr);
    EXPECT_EQ(two[1]->highScore, -1);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(AppendNewPlayer({}).size(), 1u);

    first->AddGameStat(Record(1, 1, 1, 0));
    first->AddGameStat(Record(2, 2, 2, 0));
    EXPECT_EQ(first->Unlink(), 0);
    ASSERT_EQ(first->gameStatsArray.size(), 2u);
    EXPECT_EQ(first->gameStatsArray[0], nullptr);
    EXPECT_EQ(first->gameStatsArray[1], nullptr);
}

}  // namespace
