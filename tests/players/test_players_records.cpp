// A player's records through the faults that could lose them: a file cut short while the game runs,
// a save that fails until the run ends, and a run killed while an abandoned game is recorded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "full_disk.h"
#include "support/child.h"
#include "test_player_support.h"

namespace {

class PlayerRecords : public PlayerTest {
protected:
    // Ivy, with three games in her file, as the game holds her after writing it.
    static void MakeIvy(Player& ivy) {
        ASSERT_EQ(ivy.CreateNewPlayer(kPlayersFolder, "Ivy", ""), 1);
        for (int64_t score : {100, 200, 300}) ivy.AddGameStat(Record(score, 1, 1000, 0));
        ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    }
};

// The player as the next start reads it: its scores, or nothing when the file is not there, is
// damaged or does not verify.
std::optional<std::vector<int64_t>> ScoresOnDisk(const std::string& folder) {
    Player reread;
    if (reread.LoadFromFile(kPlayersFolder, folder) != 1) return std::nullopt;
    return Scores(reread);
}

// At the end of the run, a game held unwritten whose saved game stays on disk as the game left it,
// counted by nothing there, is not lost: a later Continue or abandon counts it once, and standard
// error says so, naming the save. The others are lost, and said so: one without a save, one whose
// save is gone, or one whose save was written over since.
TEST_F(PlayerRecords, TheEndOfTheRunSaysLostOnlyTheGamesNoSaveOnDiskWillCount) {
    g_errorseverity[0] = 0;
    const std::string saveText = ReadText(FixturePath("players/profiles/Bea/save_classic.xml"));
    // Another game's save of the pack, written over it since.
    const std::string otherText = Replace(saveText, "<score>4321</score>", "<score>55</score>");
    enum Held { kStays, kGone, kWrittenOver, kNoSave };
    const struct {
        const char* what;
        std::vector<Held> held;
        const char* lost;          // the line of the games lost, "" for none
        int staying;               // how many games' saves are named as staying
        const char* name = "Ivy";  // the player's, its folder "Ivy" (as a copy's, or a default player's beside)
    } cases[] = {
        {"its save stays", {kStays}, "", 1},
        {"its save gone", {kGone}, "1 game of the player \"Ivy\" could not be saved, and is lost.\n", 0},
        {"its save written over", {kWrittenOver}, "1 game of the player \"Ivy\" could not be saved, and is lost.\n", 0},
        {"every kind",
         {kNoSave, kStays, kGone},
         "2 games of the player \"Ivy\" could not be saved, and are lost.\n",
         1},
        {"its save stays in the folder of a player of another name", {kStays}, "", 1, "Ivy Two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
        Player ivy;
        MakeIvy(ivy);
        ivy.name = c.name;
        const std::string savePath = SavedGamePath(kPlayersFolder, "Ivy", "classic");
        for (const Held held : c.held) {
            if (held == kNoSave) {
                ivy.AddGameStat(Record(400, 1, 1000, 0));
                continue;
            }
            // A save gone is another pack's, so that each case's held games count saves of their own.
            if (held != kGone) ASSERT_EQ(WriteWholeFile(savePath, saveText, 0444), 1);
            ivy.AddGameStat(Record(500, 1, 1000, 0),
                            {held == kGone ? "other" : "classic", DigestsOfSave(saveText).sealed});
            if (held == kWrittenOver) ASSERT_EQ(WriteWholeFile(savePath, otherText, 0444), 1);
        }
        SetFileChangeCheck([](const char* change, const std::string&) { return std::string(change) != "create"; });
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.SaveHeldGames(kPlayersFolder), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        SetFileChangeCheck(nullptr);

        const std::string stays = "A game of the player \"" + std::string(c.name) +
                                  "\" could not be saved; its saved game \"" + savePath +
                                  "\" stays, and counts once it is continued or abandoned.\n";
        EXPECT_EQ(err.find(" lost.") != std::string::npos, *c.lost != 0) << err;
        if (*c.lost) EXPECT_NE(err.find(c.lost), std::string::npos) << err;
        size_t named = 0;
        for (size_t at = err.find(stays); at != std::string::npos; at = err.find(stays, at + 1)) ++named;
        EXPECT_EQ(named, static_cast<size_t>(c.staying)) << err;
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A file cut short (a full disk, a copy broken off) is damaged, not tampered with: found while the
// game runs, it is kept aside as it was, and the player is written anew at once from the games the
// game holds. A file that reads whole and fails its digest stays the tamper case.
TEST_F(PlayerRecords, AFileCutShortWhileTheGameRunsIsKeptAsideAndWrittenAnewAtOnce) {
    g_errorseverity[0] = 0;  // progress notes stay silent
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> change;
        bool damaged;
    } cases[] = {
        {"cut in its header", [](const std::string& t) { return t.substr(0, t.find("<password>")); }, true},
        {"cut inside its first record", [](const std::string& t) { return t.substr(0, t.find("<level>")); }, true},
        {"cut after a whole tag of its last record",
         [](const std::string& t) { return t.substr(0, t.rfind("</pack>") + 7) + "\n"; }, true},
        {"cut inside its last closing tag",
         [](const std::string& t) { return t.substr(0, t.rfind("</gameStat>") + 6); }, true},
        {"whole, its last record taken out", [](const std::string& t) { return t.substr(0, t.rfind("<gameStat>")); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
        Player ivy;
        MakeIvy(ivy);
        const std::string file = PlayerFile("Ivy");
        const std::string changed = c.change(ReadText(file));
        ASSERT_EQ(WriteWholeFile(file, changed, 0444), 1);

        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.damaged) {
            EXPECT_NE(err.find("\"" + file + "\" changed and is damaged; it is kept as \"" + file + ".damaged\""),
                      std::string::npos)
                << err;
            EXPECT_EQ(ReadText(file + ".damaged"), changed);
            EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200, 300}));
            EXPECT_EQ(ivy.playerIsTamperedWith, 0);
            EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300})) << "not written anew";
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200}));
            EXPECT_EQ(ivy.playerIsTamperedWith, 1);
            EXPECT_EQ(FileType(file + ".damaged"), FileKind::kNothing);
            EXPECT_EQ(ReadText(file), changed);
        }
    }
}

// At the end of the run a player holding games its file lacks is written; where it still cannot
// be, standard error says how many games of which player are lost. A player holding nothing is
// not written at all.
TEST_F(PlayerRecords, TheEndOfTheRunWritesTheHeldGamesOrSaysHowManyAreLost) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    MakeIvy(ivy);
    const std::string file = PlayerFile("Ivy");
    // Enough games that the file cannot fit on the nearly full disk below.
    for (int i = 0; i < 50; ++i) ivy.AddGameStat(Record(1000 + i, 1, 1000, 0));
    const auto endOfRun = [&](bool diskFull) {
        std::optional<FullDisk> disk;
        if (diskFull) disk.emplace(4096);
        testing::internal::CaptureStderr();
        const int saved = ivy.SaveHeldGames(kPlayersFolder);
        return std::make_pair(saved, testing::internal::GetCapturedStderr());
    };
    const std::string lost = "50 games of the player \"Ivy\" could not be saved, and are lost.\n";

    // The games added since the file was written.
    {
        const auto [saved, err] = endOfRun(true);
        EXPECT_EQ(saved, 0);
        EXPECT_TRUE(err.ends_with(lost)) << err;
        EXPECT_EQ(ScoresOnDisk("Ivy")->size(), 3u);
    }
    {
        const auto [saved, err] = endOfRun(false);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(err, "");
        EXPECT_EQ(ScoresOnDisk("Ivy"), Scores(ivy));
    }

    // Nothing held: the file is not written again.
    const FileIdentity written = IdentityOf(file);
    {
        const auto [saved, err] = endOfRun(true);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(err, "");
        EXPECT_EQ(IdentityOf(file), written);
    }

    // The file found damaged and kept aside, and its writing anew failed: every game is held.
    ASSERT_EQ(WriteWholeFile(file, "<player>", 0444), 1);
    {
        FullDisk disk(4096);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(FileType(file), FileKind::kNothing);
    {
        const auto [saved, err] = endOfRun(true);
        EXPECT_EQ(saved, 0);
        EXPECT_TRUE(err.ends_with("53 games of the player \"Ivy\" could not be saved, and are lost.\n")) << err;
    }
    {
        const auto [saved, err] = endOfRun(false);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(ScoresOnDisk("Ivy"), Scores(ivy));
    }

    // The same with no game in the file: the player itself is lost.
    Player una;
    ASSERT_EQ(una.CreateNewPlayer(kPlayersFolder, "Una", ""), 1);
    ASSERT_EQ(WriteWholeFile(PlayerFile("Una"), "<player>", 0444), 1);
    SetFileChangeCheck([](const char* change, const std::string&) { return std::string(change) != "create"; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(una.ReadAgainIfChanged(kPlayersFolder), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(una.SaveHeldGames(kPlayersFolder), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    SetFileChangeCheck(nullptr);
    EXPECT_TRUE(err.ends_with("The player \"Una\" could not be saved, and is lost.\n")) << err;
    EXPECT_EQ(g_DebugLog, "");
}

// The abandoned game's record is written before its save goes: a run killed while it writes the
// record (here by the file-size limit's signal) leaves the save, and so the game, where it was.
TEST_F(PlayerRecords, ARunKilledWhileAnAbandonedGameIsRecordedKeepsTheSave) {
    Player ivy;
    MakeIvy(ivy);
    const std::string save = PlayersPath() + "Ivy/save_classic.xml";
    const std::string saved = Fixture("Bea/save_classic.xml");
    ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
    const std::string before = ReadText(PlayerFile("Ivy"));

    const ChildResult run = RunInChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The file with the record is larger than the one before.
        limit.rlim_cur = before.size();
        setrlimit(RLIMIT_FSIZE, &limit);
        ivy.AbandonSavedGame(kPlayersFolder, "classic");
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 128 + SIGXFSZ) << run.err;
    EXPECT_EQ(ReadText(save), saved);
    EXPECT_EQ(ReadText(PlayerFile("Ivy")), before);

    // Not killed, the record is written and only then does the save go.
    EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
    EXPECT_EQ(FileType(save), FileKind::kNothing);
    EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300, 4321}));
}

// An abandoned game whose record cannot be written (a full disk) is not abandoned: the record is
// taken back rather than held, since held it would reach the file later beside the save still
// there and count the game twice; the save stays, and standard error says so. A game held before
// stays held. With room again the abandon records the game once.
TEST_F(PlayerRecords, AnAbandonedGameWhoseRecordCannotBeWrittenKeepsItsSaveAndCountsNothing) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    MakeIvy(ivy);
    ivy.AddGameStat(Record(400, 1, 1000, 0));
    const std::string save = PlayersPath() + "Ivy/save_classic.xml";
    const std::string saved = Fixture("Bea/save_classic.xml");
    ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
    const std::string before = ReadText(PlayerFile("Ivy"));

    std::string err;
    {
        FullDisk disk(before.size());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), -1);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(err.ends_with("The saved game \"" + save +
                              "\" is not abandoned: its record could not be written, and it stays.\n"))
        << err;
    EXPECT_EQ(ReadText(save), saved);
    EXPECT_EQ(ReadText(PlayerFile("Ivy")), before);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200, 300, 400}));
    EXPECT_EQ(ivy.heldGames.size(), 1u);

    EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
    EXPECT_EQ(FileType(save), FileKind::kNothing);
    EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300, 400, 4321}));
    EXPECT_EQ(g_DebugLog, "");
}

// The abandoned game's record goes into the player file with the digest of its save: a run ended
// after that write and before the save went (here the save put back as such a run leaves it) counts
// the game once, at the next start too, whatever was added outside the save's sealed data since.
// Another save of the pack is recorded as ever.
TEST_F(PlayerRecords, ARunEndedBetweenAnAbandonedGamesRecordAndItsSavesRemovalCountsItOnce) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const std::string saved = Fixture("Bea/save_classic.xml");
    const struct {
        const char* what;
        std::string putBack;
    } cases[] = {
        {"as it was", saved},
        {"a line added after it", saved + "\n"},
        {"a comment before it", "<!-- my best -->\n" + saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
        Player ivy;
        MakeIvy(ivy);
        const std::string save = PlayersPath() + "Ivy/save_classic.xml";
        ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
        EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
        ASSERT_EQ(FileType(save), FileKind::kNothing);
        ASSERT_EQ(WriteWholeFile(save, c.putBack, 0444), 1);

        Player next;
        ASSERT_EQ(next.LoadFromFile(kPlayersFolder, "Ivy"), 1);
        EXPECT_EQ(next.AbandonSavedGame(kPlayersFolder, "classic"), 1);
        EXPECT_EQ(FileType(save), FileKind::kNothing);
        EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300, 4321}));

        const std::string other = Replace(saved, "<score>4321</score>", "<score>55</score>");
        ASSERT_EQ(WriteWholeFile(save, other, 0444), 1);
        EXPECT_EQ(next.AbandonSavedGame(kPlayersFolder, "classic"), 1);
        EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300, 4321, 55}));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A counted save goes with its record. One whose record a failed write still holds stays counted
// through a reading of the file, as the record stays; once written, it is the file's to say, and a
// file put back without that record counts the save no more.
TEST_F(PlayerRecords, ACountedSaveGoesWithItsRecord) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    MakeIvy(ivy);
    const std::string file = PlayerFile("Ivy");
    const std::string older = ReadText(file);
    const std::string digest(32, 'D');
    ivy.AddGameStat(Record(400, 1, 1000, 0), {"classic", digest});

    ASSERT_EQ(WriteWholeFile(file, older, 0444), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200, 300, 400}));
    EXPECT_TRUE(ivy.IsCounted("classic", {digest, ""}));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    Player reread;
    ASSERT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_TRUE(reread.IsCounted("classic", {digest, ""}));

    ASSERT_EQ(WriteWholeFile(file, older, 0444), 1);
    EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
    EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200, 300}));
    EXPECT_FALSE(ivy.IsCounted("classic", {digest, ""}));
    EXPECT_EQ(g_DebugLog, "");
}

// The file says every save counted, under its whole name (a save name may hold blanks): one counted
// at an earlier write stays through the later ones, and a later count of a pack's save takes the
// place of the earlier one.
TEST_F(PlayerRecords, EverySaveCountedStaysInTheFileUnderItsWholeName) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    MakeIvy(ivy);
    const std::string first(32, 'A'), second(32, 'B'), third(32, 'C');
    ivy.AddGameStat(Record(400, 1, 1000, 0), {"my old pack", first});
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    ivy.AddGameStat(Record(500, 1, 1000, 0), {"classic", second});
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);
    ivy.AddGameStat(Record(600, 1, 1000, 0), {"classic", third});
    ivy.AddGameStat(Record(700, 1, 1000, 0));
    ASSERT_EQ(ivy.SaveToFile(kPlayersFolder), 1);

    Player reread;
    ASSERT_EQ(reread.LoadFromFile(kPlayersFolder, "Ivy"), 1);
    EXPECT_EQ(Scores(reread), (std::vector<int64_t>{100, 200, 300, 400, 500, 600, 700}));
    EXPECT_TRUE(reread.IsCounted("my old pack", {first, ""})) << ReadText(PlayerFile("Ivy"));
    EXPECT_TRUE(reread.IsCounted("classic", {third, ""}));
    EXPECT_FALSE(reread.IsCounted("classic", {second, ""}));
    EXPECT_FALSE(reread.IsCounted("my", {"old pack " + first, ""}));
    EXPECT_EQ(g_DebugLog, "");
}

// A held game's count goes with it: a reading of another player's folder, or Unlink, drops both,
// and the player read again from its own folder counts the save no more.
TEST_F(PlayerRecords, AHeldGameAndTheSaveItCountsGoTogether) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    PlaceFolder("Bea", {{"player.xml", Fixture("Bea/player.xml")}});
    const std::string digest(32, 'D');
    const struct {
        const char* what;
        std::function<void(Player&)> drop;
    } cases[] = {
        {"a reading of another player's folder",
         [](Player& player) { ASSERT_EQ(player.LoadFromFile(kPlayersFolder, "Bea"), 1); }},
        {"Unlink", [](Player& player) { player.Unlink(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
        Player ivy;
        MakeIvy(ivy);
        ivy.AddGameStat(Record(400, 1, 1000, 0), {"classic", digest});
        ASSERT_TRUE(ivy.HoldsCountOf("classic"));
        c.drop(ivy);
        EXPECT_FALSE(ivy.HoldsCountOf("classic"));
        EXPECT_FALSE(ivy.IsCounted("classic", {digest, ""}));
        ASSERT_EQ(ivy.LoadFromFile(kPlayersFolder, "Ivy"), 1);
        EXPECT_EQ(Scores(ivy), (std::vector<int64_t>{100, 200, 300}));
        EXPECT_FALSE(ivy.IsCounted("classic", {digest, ""}));
    }
    EXPECT_EQ(g_DebugLog, "");
}

// An abandon of a save the file counts already removes it, as every run that would write over a
// save or remove it does, once the count of that save that the game holds is on disk
// (Player::WriteHeldCountOf): where a held game counts it, the player is saved first, and while it
// cannot be, the save stays. Games held for another pack's save, or for none, lose nothing by its
// going, and a full disk keeps no abandon from it: they wait, held, for a later save.
TEST_F(PlayerRecords, AnAbandonAsksOnlyAfterTheHeldCountOfItsOwnSave) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    const std::string save = PlayersPath() + "Ivy/save_classic.xml";
    const std::string saved = Fixture("Bea/save_classic.xml");
    const struct {
        const char* what;
        std::optional<CountedSave> held;  // a game held, counting this
        bool goes;
    } cases[] = {
        {"nothing held", std::nullopt, true},
        {"a game held for another pack's save", CountedSave{"other", DigestsOfSave(saved).sealed}, true},
        {"a game held for no save", CountedSave{}, true},
        {"a game held for this save", CountedSave{"classic", DigestsOfSave(saved).sealed}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(PlayersPath() + "Ivy");
        Player ivy;
        MakeIvy(ivy);
        ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
        ASSERT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
        // Put back, as a run ended before it went leaves it.
        ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
        if (c.held) ivy.AddGameStat(Record(400, 1, 1000, 0), *c.held);
        const std::string file = ReadText(PlayerFile("Ivy"));
        {
            FullDisk disk(file.size());
            testing::internal::CaptureStderr();
            EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), c.goes ? 1 : -1);
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(FileType(save), c.goes ? FileKind::kNothing : FileKind::kFile);
        EXPECT_EQ(ReadText(PlayerFile("Ivy")), file);
        EXPECT_EQ(ivy.heldGames.size(), c.held ? 1u : 0u);
        EXPECT_EQ(ivy.SaveHeldGames(kPlayersFolder), 1);
        EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), c.goes ? 0 : 1);
        std::vector<int64_t> scores = {100, 200, 300, 4321};
        if (c.held) scores.push_back(400);
        EXPECT_EQ(ScoresOnDisk("Ivy"), scores) << "each game once";
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A counted save goes at its abandon only once the player's games are on disk: where the player
// file was found damaged and kept aside, and a full disk kept it from being written anew, the abandon
// writes it first, and while it cannot, the save stays.
TEST_F(PlayerRecords, ACountedSaveAbandonedWhileThePlayerIsKeptAsideWritesThePlayerFirst) {
    g_errorseverity[0] = 0;  // progress notes stay silent, so any logged line is a fault
    Player ivy;
    MakeIvy(ivy);
    const std::string file = PlayerFile("Ivy");
    const std::string save = PlayersPath() + "Ivy/save_classic.xml";
    const std::string saved = Fixture("Bea/save_classic.xml");
    ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
    ASSERT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
    // Put back, as a run ended before it went leaves it.
    ASSERT_EQ(WriteWholeFile(save, saved, 0444), 1);
    ASSERT_EQ(WriteWholeFile(file, "<player>", 0444), 1);
    {
        FullDisk disk(512);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.ReadAgainIfChanged(kPlayersFolder), 1);
        testing::internal::GetCapturedStderr();
    }
    ASSERT_TRUE(ivy.writeAnew);
    ASSERT_EQ(FileType(file), FileKind::kNothing);

    {
        FullDisk disk(512);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), -1);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(ReadText(save), saved);
    EXPECT_EQ(FileType(file), FileKind::kNothing);
    EXPECT_EQ(ivy.AbandonSavedGame(kPlayersFolder, "classic"), 1);
    EXPECT_EQ(FileType(save), FileKind::kNothing);
    EXPECT_EQ(ScoresOnDisk("Ivy"), (std::vector<int64_t>{100, 200, 300, 4321}));
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
