// An abandoned saved game turned into a finished record: the level reached, the cheat flag of a
// hand-edited save, and when the save file goes or stays; and what the game does with a file at
// a save's place that it cannot take as a save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "players/savedgame.h"
#include "test_player_support.h"

namespace {

const char kSavePadding[] =
    "F00DCAFE2qmz7k4[]8rt5w,jd3xpp; Salt Filler.  Greetings, friend, and many thanks for spotting this entry!";

// A save whose digest is made afresh over its (changed) "saveData" element, as the game writes it.
std::string Resigned(const std::string& saveData) {
    return saveData + "<saveHash>" + MD5(TrimText(saveData) + kSavePadding) + "</saveHash>\n";
}

class AbandonedSave : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        original = Fixture("Bea/save_classic.xml");
        saveData = original.substr(0, original.find("<saveHash>"));
        player.name = "Bea";
        player.folderName = "Bea";
        ASSERT_TRUE(CreateDir(PlayersPath() + "Bea"));
    }
    std::string SavePath() const { return PlayersPath() + "Bea/save_classic.xml"; }

    std::string original, saveData;
    Player player;
};

TEST_F(AbandonedSave, SaveBecomesARecordWithCheatFlagOnADigestMismatch) {
    const struct {
        const char* what;
        std::string file;
        int64_t score;
        int cheat;
    } cases[] = {
        {"untouched", original, 4321, 0},
        {"a score digit changed", Replace(original, "<score>4321<", "<score>9321<"), 9321, 1},
        {"the digest changed", Replace(original, "A95195BB", "B95195BB"), 4321, 1},
        {"no digest", saveData, 4321, 1},
        {"blanks around the saveData element", " \n\t" + Replace(original, "</saveData>\n", "</saveData>  \n"), 4321,
         0},
        {"blanks inside the saveData element", Replace(original, "<lives>3</lives>", "<lives>3</lives> "), 4321, 1},
        // A fair digest keeps the flag the game had.
        {"cheats on in a signed save", Resigned(Replace(saveData, "<cheatEnabled>0<", "<cheatEnabled>1<")), 4321, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(WriteWholeFile(SavePath(), c.file, 0444), 1);
        const GameStatPtr stat = player.DeleteCurrentSavedGame(kPlayersFolder, "classic");
        ASSERT_NE(stat, nullptr);
        EXPECT_EQ(stat->score, c.score);
        EXPECT_EQ(stat->level, 3);
        EXPECT_EQ(stat->time, 120000);
        EXPECT_EQ(stat->cheatEnabled, c.cheat);
        EXPECT_EQ(stat->difficulty, "Easy");
        EXPECT_EQ(stat->pack, "classic");
        EXPECT_EQ(stat->dataHash->hash, "EBBBF9A74B39B8E374145A08A3DE53DF");
        EXPECT_EQ(FileType(SavePath()), FileKind::kNothing);
    }
    EXPECT_TRUE(player.gameStatsArray.empty());
    EXPECT_TRUE(DebugLogLines().empty());
}

TEST_F(AbandonedSave, NothingToTurnIntoARecordLeavesTheSave) {
    const struct {
        const char* what;
        std::string file;
        bool damaged;  // kept aside, so that the new game's save never writes over it
    } cases[] = {
        {"no play time", Resigned(Replace(saveData, "<time>120000<", "<time>0<")), false},
        {"negative play time", Resigned(Replace(saveData, "<time>120000<", "<time>-5<")), false},
        {"no saveData element", "<saveHash>" + MD5(kSavePadding) + "</saveHash>\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(WriteWholeFile(SavePath(), c.file, 0444), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(player.DeleteCurrentSavedGame(kPlayersFolder, "classic"), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadText(c.damaged ? SavePath() + ".damaged" : SavePath()), c.file);
        EXPECT_EQ(err.empty(), !c.damaged) << err;
    }
    // No save for the pack: nothing reported.
    EXPECT_EQ(player.DeleteCurrentSavedGame(kPlayersFolder, "bonus"), nullptr);
    EXPECT_TRUE(DebugLogLines().empty());
}

// Only a save that is not there is none. Anything at its place that is no save the game reads is
// moved aside whole before a save takes its place, or, where no kept name is free, stays as it is:
// nothing is then written over it or deletes it. Either is said.
TEST_F(AbandonedSave, WhatIsNoSaveIsKeptAsideOrLeftNeverTakenForNone) {
    const std::string path = SavePath();
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* why;  // "" for what the game takes as a save, or as none
    } cases[] = {
        {"nothing there", [] {}, ""},
        {"a sound save", [&] { WriteWholeFile(path, original, 0444); }, ""},
        {"blanks alone, which saved nothing", [&] { WriteWholeFile(path, " \n", 0444); }, ""},
        {"cut short", [&] { WriteWholeFile(path, original.substr(0, 40), 0444); }, "is damaged"},
        {"larger than any save", [&] { WriteWholeFile(path, PaddedTo(original, kMaxSavedGameBytes + 1), 0444); },
         "is damaged"},
        {"a folder in its place", [&] { PlaceFolderAt(path); }, "cannot be read"},
        {"a link to itself", [&] { PlaceLoopAt(path); }, "cannot be read"},
    };
    const auto fresh = [&](const auto& c, bool room) {
        std::filesystem::remove_all(PlayersPath() + "Bea");
        ASSERT_TRUE(CreateDir(PlayersPath() + "Bea"));
        c.plant();
        if (!room) TakeEveryKeptName(path);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = c.why;
        const std::string at = "The saved game \"" + path + "\" ";
        for (const bool room : {true, false}) {
            SCOPED_TRACE(room ? "a kept name free" : "every kept name taken");
            fresh(c, room);
            const std::string planted = WhatStandsAt(path);
            testing::internal::CaptureStderr();
            const std::string text = ReadSavedGame(path, "the game starts afresh");
            std::string err = testing::internal::GetCapturedStderr();
            if (why.empty()) {
                EXPECT_EQ(text, planted == "<nothing>" ? "" : planted);
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(text, "");
                const std::string damaged = why == "is damaged" ? "is damaged and cannot be continued" : why;
                EXPECT_EQ(err, at + damaged + "; the game starts afresh. " +
                                   (room ? "It is kept as \"" + path + ".damaged\".\n"
                                         : "It could not be moved aside, and nothing is saved over it.\n"));
            }
            EXPECT_EQ(WhatStandsAt(room && !why.empty() ? path + ".damaged" : path), planted);

            // Before a save is written over it, or deleted.
            fresh(c, room);
            testing::internal::CaptureStderr();
            EXPECT_EQ(MayReplaceSavedGame(path, "the game is not saved over it"), why.empty() || room);
            err = testing::internal::GetCapturedStderr();
            if (why.empty()) {
                EXPECT_EQ(err, "");
            } else if (room) {
                EXPECT_EQ(err, at + why + "; it is kept as \"" + path + ".damaged\".\n");
            } else {
                EXPECT_EQ(err, at + why + " and could not be moved aside; the game is not saved over it.\n");
            }
            EXPECT_EQ(WhatStandsAt(room && !why.empty() ? path + ".damaged" : path), planted);
        }
    }
    EXPECT_TRUE(DebugLogLines().empty());
}

// A link at a save's name is someone's (a save kept on another drive, one not mounted now): only
// nothing at the name is no save. A new game or an abandon that ends the save removes what the link
// leads to, a chain's end too, and never a link; a link that leads nowhere is left as it is, and is
// not taken for a damaged save either. The next save, written where the link leads, is no more open
// than the one that went: a save of 0640 is followed by one of 0440, not the 0444 of a save made anew.
TEST_F(AbandonedSave, ALinkAtTheSavesNameStaysAndOnlyTheSaveItLeadsToGoes) {
    const std::string path = SavePath();
    const std::string elsewhere = ScratchPath() + "/elsewhere/";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> planted;  // path, what WhatStandsAt tells there
        bool holdsASave;
    } cases[] = {
        {"a link to a save", {{path, "<link to " + elsewhere + "save.xml>"}, {elsewhere + "save.xml", original}}, true},
        {"a chain of links to a save",
         {{path, "<link to ../../../elsewhere/next>"},
          {elsewhere + "next", "<link to save.xml>"},
          {elsewhere + "save.xml", original}},
         true},
        {"a link to a save not made yet", {{path, "<link to " + elsewhere + "save.xml>"}}, false},
        {"a link into a folder that is not there",
         {{path, "<link to " + ScratchPath() + "/unmounted/save.xml>"}},
         false},
    };
    const std::string save = elsewhere + "save.xml";
    const auto plant = [&](const auto& c) {
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove(path);
        std::filesystem::create_directories(elsewhere);
        for (const auto& [at, what] : c.planted) PlaceAt(at, what);
        if (c.holdsASave) ASSERT_EQ(chmod(save.c_str(), 0640), 0);
    };
    const auto expectTheNextSaveNoWider = [&](const auto& c) {
        if (!c.holdsASave) return;
        ASSERT_EQ(WriteWholeFile(path, "the next save", 0444), kWritten);
        EXPECT_EQ(ModeOf(save), 0440);
    };
    // What is left: every link as it was, and the save the links lead to gone.
    const auto expectOnlyTheSaveGone = [&](const auto& c) {
        for (const auto& [at, what] : c.planted) {
            EXPECT_EQ(WhatStandsAt(at), what.starts_with("<link") ? what : "<nothing>") << at;
        }
        EXPECT_EQ(LoadDir(PlayersPath() + "Bea"), (std::vector<std::string>{"save_classic.xml"}));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(MayReplaceSavedGame(path, "the game is not saved over it"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const auto& [at, what] : c.planted) EXPECT_EQ(WhatStandsAt(at), what) << at;

        // A new game's end of the save: its record, the save gone.
        testing::internal::CaptureStderr();
        const GameStatPtr stat = player.DeleteCurrentSavedGame(kPlayersFolder, "classic");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(stat != nullptr, c.holdsASave);
        expectOnlyTheSaveGone(c);
        expectTheNextSaveNoWider(c);

        // An abandon's: recorded in the player's file first.
        plant(c);
        Player bea;
        bea.name = bea.folderName = "Bea";
        testing::internal::CaptureStderr();
        EXPECT_EQ(bea.AbandonSavedGame(kPlayersFolder, "classic"), c.holdsASave ? 1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(bea.gameStatsArray.size(), c.holdsASave ? 1u : 0u);
        std::filesystem::remove(PlayerFile("Bea"));
        expectOnlyTheSaveGone(c);
        expectTheNextSaveNoWider(c);
    }
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

TEST_F(AbandonedSave, LevelIsTakenDownByOneWithoutAFloor) {
    const struct {
        std::string level;
        int expected;
    } cases[] = {{"1", 0}, {"0", -1}, {"-2147483648", -2147483647 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(WriteWholeFile(SavePath(), Resigned(Replace(saveData, "<level>4<", "<level>" + c.level + "<"))), 1);
        const GameStatPtr stat = player.DeleteCurrentSavedGame(kPlayersFolder, "classic");
        ASSERT_NE(stat, nullptr);
        EXPECT_EQ(stat->level, c.expected);
        EXPECT_EQ(stat->cheatEnabled, 0);
    }
}

TEST_F(AbandonedSave, UnsafeNamesDeleteNothing) {
    // A save-like file that only a name leaving the player's folder could reach.
    ASSERT_EQ(WriteWholeFile(PlayersPath() + "save_classic.xml", original), 1);
    ASSERT_EQ(WriteWholeFile(PlayersPath() + "Bea/save_.xml", original), 1);
    // A backslash is an ordinary file-name character here, but a path separator elsewhere.
    ASSERT_EQ(WriteWholeFile(PlayersPath() + "Bea/save_..\\x.xml", original), 1);
    const struct {
        std::string folderName, saveName;
    } cases[] = {
        {"", "classic"},
        {"..", "data/players/save_classic"},
        {"Bea", "../../save_classic"},
        {"Bea", std::string("\0x", 2)},
        {"Bea", "..\\x"},
        {"Bea/..", "classic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderName + " " + c.saveName);
        Player other;
        other.name = "Bea";
        other.folderName = c.folderName;
        EXPECT_EQ(other.DeleteCurrentSavedGame(kPlayersFolder, c.saveName), nullptr);
    }
    EXPECT_EQ(FileType(PlayersPath() + "save_classic.xml"), FileKind::kFile);
    EXPECT_EQ(FileType(PlayersPath() + "Bea/save_.xml"), FileKind::kFile);
    EXPECT_EQ(FileType(PlayersPath() + "Bea/save_..\\x.xml"), FileKind::kFile);
}

TEST_F(AbandonedSave, TheSaveComesFromTheFolderThePlayerWasReadFrom) {
    // Bea's folder copied by hand, each copy with a saved game of its own.
    ASSERT_EQ(WriteWholeFile(SavePath(), original, 0444), 1);
    const std::string copySave = Resigned(Replace(saveData, "<score>4321<", "<score>55<"));
    PlaceFolder("Bea copy", {{"player.xml", Fixture("Bea/player.xml")}, {"save_classic.xml", copySave}});

    Player copy;
    ASSERT_EQ(copy.LoadFromFile(kPlayersFolder, "Bea copy"), 1);
    ASSERT_EQ(copy.name, "Bea");
    const GameStatPtr stat = copy.DeleteCurrentSavedGame(kPlayersFolder, "classic");
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->score, 55);
    EXPECT_EQ(stat->cheatEnabled, 0);
    EXPECT_EQ(FileType(PlayersPath() + "Bea copy/save_classic.xml"), FileKind::kNothing);
    EXPECT_EQ(ReadText(SavePath()), original);
}

TEST_F(AbandonedSave, AbandonedRecordJoinsThePlayerFile) {
    Player zed;
    ASSERT_EQ(zed.CreateNewPlayer(kPlayersFolder, "Zed", ""), 1);
    ASSERT_EQ(WriteWholeFile(PlayersPath() + "Zed/save_classic.xml", original, 0444), 1);

    // The main menu's order: take the record, reload, add, save.
    const GameStatPtr stat = zed.DeleteCurrentSavedGame(kPlayersFolder, "classic");
    ASSERT_NE(stat, nullptr);
    ASSERT_EQ(zed.LoadFromFile(kPlayersFolder, "Zed"), 1);
    zed.AddGameStat(stat);
    ASSERT_EQ(zed.SaveToFile(kPlayersFolder), 1);

    Player loaded;
    ASSERT_EQ(loaded.LoadFromFile(kPlayersFolder, "Zed"), 1);
    ASSERT_EQ(loaded.gameStatsArray.size(), 1u);
    EXPECT_EQ(loaded.gameStatsArray[0]->score, 4321);
    EXPECT_EQ(loaded.gameStatsArray[0]->level, 3);
    EXPECT_EQ(loaded.gameStatsArray[0]->date, CurrentDate());
    EXPECT_EQ(loaded.GetTotalGames(1), 1);
}

}  // namespace
