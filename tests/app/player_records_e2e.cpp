// A player's records through the whole game, whatever befalls its file: a reset never leaves the
// player without it, a game a full disk kept from it is written at every way out of the game (or
// said lost), and a file cut short while the game runs is kept aside and the player written anew
// from the games the game holds.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kDefault = "Nameless Wonder";
const std::string kFolder = "data/players/" + kDefault + "/";
const std::string kFile = kFolder + "player.xml";

// Games scored 1, 2, ... count, oldest first.
std::vector<PlayedGame> Games(int count) {
    std::vector<PlayedGame> games;
    for (int i = 1; i <= count; ++i) games.push_back({.score = i, .level = 2, .time = 60000});
    return games;
}

std::vector<int64_t> Scores(int count) {
    std::vector<int64_t> scores;
    for (int i = 1; i <= count; ++i) scores.push_back(i);
    return scores;
}

// The default player's scores as the next start reads them; nothing when its file is not there,
// is damaged or does not verify.
std::optional<std::vector<int64_t>> ScoresOnDisk(const GameRun& game) {
    InitGlobals();
    InitPlayers();
    g_userPath = game.UserFolder();
    SetErrorTable({{1, 0, "Progress note"}, {-12, 0, "Game stats changed"}});
    Player player;
    const int loaded = player.LoadFromFile("data/players/", kDefault);
    std::vector<int64_t> scores;
    for (const GameStatPtr& stat : player.gameStatsArray) scores.push_back(stat ? stat->score : -1);
    ResetGlobals();
    if (loaded != 1) return std::nullopt;
    return scores;
}

// What a write past the file-size limit does to the game, which takes it from the test: it fails,
// as on a full disk, or the signal ends the game in the middle of the write, as a kill would.
class FileSizeSignal {
public:
    explicit FileSizeSignal(bool ignored) {
        struct sigaction action = {};
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(SIGXFSZ, &action, &previous_);
    }
    ~FileSizeSignal() { sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignal(const FileSizeSignal&) = delete;
    FileSizeSignal& operator=(const FileSizeSignal&) = delete;

private:
    struct sigaction previous_ = {};
};

// The default player with that many games and a saved game on the classic pack, which it plays:
// the save's text.
std::string SeedPlayerWithASave(GameRun& game, int games) {
    SeedPlayers(game, {{kDefault, Games(games)}});
    const std::string save =
        SealedSave({.lives = 2, .level = "Rivets", .number = 3, .score = 4321, .time = 90000, .pack = "classic"});
    game.SeedUserFile(kFolder + "save_classic.xml", save, 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    return save;
}

// The names in the watched folder that left it (deleted, or renamed away) since the watch began.
std::vector<std::string> NamesGone(int watch) {
    std::vector<std::string> gone;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) && event->len > 0) gone.emplace_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return gone;
}

// A reset writes the default player's file anew over the old one, every record kept, before its
// saved game goes, and leaves whatever else the player keeps in its folder: the file is never
// absent, whether the write succeeds, fails on a full disk (said on standard error and on the
// screen, and nothing changes), or the game is killed in the middle of it (the old file stays whole).
TEST(PlayerRecords, AResetNeverLeavesThePlayerWithoutItsFile) {
    enum class Disk { kRoom, kFull, kKilled };
    const struct {
        const char* what;
        Disk disk;
    } cases[] = {
        {"with room", Disk::kRoom}, {"on a full disk", Disk::kFull}, {"killed while it writes", Disk::kKilled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileSizeSignal signal(c.disk != Disk::kKilled);
        GameRun game({.frameMs = 40});
        // A player of many games: its file is far larger than what else the game writes meanwhile.
        const std::string save = SeedPlayerWithASave(game, 400);
        // The player's own, beside the game's files: a reset leaves them.
        game.SeedUserFile(kFolder + "notes.txt", "mine");
        game.SeedUserFile(kFolder + "old/player.xml", "an old one");
        const std::string before = game.ReadUserFile(kFile).value_or("");
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (game.UserFolder() + kFolder).c_str(), IN_DELETE | IN_MOVED_FROM), 0);
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        std::optional<rlimit> room;
        if (c.disk != Disk::kRoom) room = FillTheDisk(game, before.size() / 2);

        game.Tap("p");
        ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
        game.Tap("d");
        ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));
        game.Tap("Return");
        const std::string savePath = game.UserFolder() + kFolder + "save_classic.xml";
        if (c.disk == Disk::kKilled) {
            ASSERT_TRUE(game.WaitForExit());
            EXPECT_EQ(game.ExitSignal(), SIGXFSZ) << game.ExitDescription();
        } else {
            if (c.disk == Disk::kRoom) {
                EXPECT_TRUE(game.WaitUntil("the saved game gone", [&] { return !fs::exists(savePath); }));
            } else {
                EXPECT_TRUE(game.WaitForStderr("The player \"" + kDefault +
                                               "\" is not reset: its file and its saved games stay as they were.\n"));
                RoomAgain(game, *room);
                // The player is told too, with OK alone.
                ASSERT_TRUE(game.WaitForScreen("the message that the player could not be saved", MessageShown(game)));
                game.Tap("Return");
            }
            ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
            game.Tap("Escape");
            ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
            game.Tap("Escape");
            ASSERT_TRUE(game.WaitForExit());
            EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
        }

        for (const std::string& name : NamesGone(watch)) EXPECT_NE(name, "player.xml") << "the player file left";
        close(watch);
        EXPECT_EQ(game.ReadUserFile(kFolder + "notes.txt"), "mine");
        EXPECT_EQ(game.ReadUserFile(kFolder + "old/player.xml"), "an old one");
        EXPECT_EQ(ScoresOnDisk(game), Scores(400));
        if (c.disk == Disk::kRoom) {
            EXPECT_EQ(game.Stderr(), "");
        } else {
            EXPECT_TRUE(game.ReadUserFile(kFile) == before) << "the player file is not as it was";
            EXPECT_EQ(game.ReadUserFile(kFolder + "save_classic.xml"), save);
        }
    }
}

// The quick pack, whose levels clear with one shot and whose third level is lost at once; the
// default player holds that many games and plays on it.
GameOptions QuickPackGame(const DataFolder& data, std::vector<std::pair<std::string, std::string>> env = {}) {
    return {.dataDir = data.Path(), .frameMs = 40, .env = std::move(env)};
}

void SeedQuickPackPlayer(GameRun& game, int games) {
    SeedPlayers(game, {{kDefault, Games(games)}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
}

// The quick pack played to its end from the main menu: two levels cleared with one shot each, the
// third lost at once, the game-over screen up. Given `room`, the disk fills as the second level
// starts (none of the game's files grows past fullAt bytes), so that the game's record is held, not
// written, and `room` gets what RoomAgain gives back. The button stays held until the game is over,
// since the frames' trace may no longer grow.
void PlayToGameOver(GameRun& game, rlimit* room = nullptr, rlim_t fullAt = 0) {
    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    Launch(game);
    ASSERT_TRUE(game.WaitForUserFile(kFolder + "save_quickpack.xml"));
    ASSERT_TRUE(game.WaitForScreen("the second level in play", Playing(game)));
    if (room) *room = FillTheDisk(game, fullAt);
    game.ButtonDown();
    if (room) {
        ASSERT_NO_FATAL_FAILURE(PastThePlayerNotSavedToGameOver(game));
        ASSERT_TRUE(game.WaitForStderr("The player \"" + kDefault + "\" could not be saved"));
        return;
    }
    ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
    game.ButtonUp();
}

// The quick pack's player with 20 games, started and played to a game over that the disk holds no
// longer: its save still fits, the player file no longer does, and stays as it was (`before`).
void PlayToAGameOverOnAFullDisk(GameRun& game, rlimit& room, std::string& before) {
    SeedQuickPackPlayer(game, 20);
    before = game.ReadUserFile(kFile).value_or("");
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_NO_FATAL_FAILURE(PlayToGameOver(game, &room, before.size() / 2));
    EXPECT_EQ(game.ReadUserFile(kFile), before);
}

// The next start on the files `game` left, its saved game at the quick pack's third level: Continue,
// the game over at once, the main menu, the save abandoned for a new game, and the end from play.
void ContinueAndAbandonOnTheFilesLeft(GameRun& next, const GameRun& game) {
    next.CopyToUserFolder("data", game.UserFolder() + "data");
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.WaitForWindow(kTitle));
    ASSERT_TRUE(next.WaitForScreen("the main menu with Continue", MenuWith(next, 7)));
    next.Tap("c");
    ASSERT_TRUE(next.WaitForScreenInGameTime("the continued game over at once", OverGameWith(next, 4)));
    next.Tap("Escape");
    ASSERT_TRUE(next.WaitForScreen("the main menu with Continue", MenuWith(next, 7)));
    ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(next));
    QuitFromPlay(next);
}

// A way out of the game, from the game-over screen or the main menu after it, with room on the
// disk again or not.
struct QuitKind {
    const char* name;
    bool fromGameOver;  // else from the main menu
    bool room;
    void (*quit)(GameRun&);
};

class EveryWayOut : public ::testing::TestWithParam<QuitKind> {};

// A game over on a full disk leaves its record held, not written: every way out of the game writes
// it once there is room again, and where there still is none, standard error names the saved game
// that stays to count it.
TEST_P(EveryWayOut, WritesTheGamesAFullDiskKeptFromThePlayerFile) {
    const QuitKind c = GetParam();
    const FileSizeSignal signal(true);
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackGame(data));
    // The disk fills: the player file no longer fits, what standard error says still does.
    rlimit room = {};
    std::string before;
    ASSERT_NO_FATAL_FAILURE(PlayToAGameOverOnAFullDisk(game, room, before));
    if (c.room) RoomAgain(game, room);
    if (!c.fromGameOver) {
        game.Tap("Escape");
        ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    }
    c.quit(game);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();

    std::optional<std::vector<int64_t>> scores = ScoresOnDisk(game);
    ASSERT_TRUE(scores.has_value());
    if (c.room) {
        // The seeded games, then the one lost.
        EXPECT_EQ(scores->size(), 21u);
        scores->resize(20);
        EXPECT_EQ(scores, Scores(20));
    } else {
        EXPECT_EQ(game.ReadUserFile(kFile), before);
        // Not lost: the save the game over left stays, and counts it once continued or abandoned.
        const std::string save = "data/players/" + kDefault + "/save_quickpack.xml";
        EXPECT_TRUE(game.Stderr().ends_with("A game of the player \"" + kDefault +
                                            "\" could not be saved; its saved game \"" + game.UserFolder() + save +
                                            "\" stays, and counts once it is continued or abandoned.\n"))
            << game.Stderr();
        EXPECT_TRUE(game.ReadUserFile(save).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlayerRecords, EveryWayOut,
    ::testing::Values(
        QuitKind{"QOnTheGameOverScreen", true, true, [](GameRun& game) { game.Tap("q"); }},
        QuitKind{"QuitOnTheMainMenu", false, true, [](GameRun& game) { game.Tap("Escape"); }},
        // Ctrl seen held before Q comes, as the game asks.
        QuitKind{"CtrlQOnTheMainMenu", false, true,
                 [](GameRun& game) {
                     ASSERT_TRUE(ActedOn(game, [&] { game.KeyDown("Ctrl"); }));
                     game.KeyDown("q");
                 }},
        QuitKind{"WindowClosedOnTheMainMenu", false, true, [](GameRun& game) { game.CloseWindow(); }},
        QuitKind{"TerminationSignalOnTheMainMenu", false, true, [](GameRun& game) { game.Signal(SIGTERM); }},
        QuitKind{"QuitOnTheMainMenuTheDiskStillFull", false, false, [](GameRun& game) { game.Tap("Escape"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A player file cut short while the game runs, found when the scores are shown, is kept aside as it
// was, and the player is written anew from the games the game holds: cut in its header, or inside
// its first record, where the header read whole would have made one empty record of it.
TEST(PlayerRecords, AFileCutShortWhileTheGameRunsKeepsEveryGameTheGameHolds) {
    const struct {
        const char* what;
        size_t bytes;
    } cases[] = {{"cut in its header", 200}, {"cut inside its first record", 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game({.frameMs = 40});
        SeedPlayers(game, {{kDefault, Games(3)}});
        game.SeedUserFile("data/prefs.xml", ShippedPrefs());
        const std::string text = game.ReadUserFile(kFile).value_or("");
        ASSERT_LT(text.find("</player>"), 400u);
        ASSERT_LT(200u, text.find("</player>"));
        ASSERT_LT(400u, text.find("</gameStat>"));
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));

        const std::string cut = text.substr(0, c.bytes);
        fs::remove(game.UserFolder() + kFile);
        game.SeedUserFile(kFile, cut, 0444);
        game.Tap("s");
        ASSERT_TRUE(game.WaitForScreen("the scores", ScoresShown(game)));
        const std::string path = game.UserFolder() + kFile;
        EXPECT_TRUE(game.WaitForStderr("The player file \"" + path + "\" changed and is damaged; it is kept as \"" +
                                       path + ".damaged\""));
        game.Tap("Return");
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        game.Tap("Escape");
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();

        EXPECT_EQ(game.ReadUserFile(kFile + ".damaged"), cut);
        EXPECT_EQ(ScoresOnDisk(game), Scores(3));
    }
}

struct EndNow {
    const char* name;
    void (*end)(GameRun&);
};

class AtOnceOnTheGameOverScreen : public ::testing::TestWithParam<EndNow> {};

// A finished game is recorded, and its save made ready for a fresh run from the level reached, as
// its game-over screen comes up: ending the program there at once leaves nothing that plays the
// finished game on or counts it again. At the next start Continue plays a fresh game from that
// level (lost at once: a record of no score), and abandoning the save left by that records nothing.
TEST_P(AtOnceOnTheGameOverScreen, LeavesTheFinishedGameCountedOnce) {
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackGame(data));
    SeedQuickPackPlayer(game, 5);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_NO_FATAL_FAILURE(PlayToGameOver(game));
    std::optional<std::vector<int64_t>> scores = ScoresOnDisk(game);
    ASSERT_TRUE(scores.has_value());
    ASSERT_EQ(scores->size(), 6u);
    const int64_t finished = scores->back();
    ASSERT_GT(finished, 0);
    GetParam().end(game);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    const std::string save = game.ReadUserFile(kFolder + "save_quickpack.xml").value_or("");
    EXPECT_NE(save.find("<saveLevel>Level Three</saveLevel>"), std::string::npos) << save;
    EXPECT_NE(save.find("<score>0</score>"), std::string::npos) << save;
    EXPECT_NE(save.find("<time>0</time>"), std::string::npos) << save;

    // The next start, on the files this one left.
    GameRun next(QuickPackGame(data));
    ASSERT_NO_FATAL_FAILURE(ContinueAndAbandonOnTheFilesLeft(next, game));

    scores = ScoresOnDisk(next);
    ASSERT_TRUE(scores.has_value());
    std::vector<int64_t> expected = Scores(5);
    expected.push_back(finished);
    expected.push_back(0);
    EXPECT_EQ(scores, expected);
}

INSTANTIATE_TEST_SUITE_P(PlayerRecords, AtOnceOnTheGameOverScreen,
                         ::testing::Values(EndNow{"CtrlQ",
                                                  [](GameRun& game) {
                                                      ASSERT_TRUE(ActedOn(game, [&] { game.KeyDown("Ctrl"); }));
                                                      game.KeyDown("q");
                                                  }},
                                           EndNow{"WindowClosed", [](GameRun& game) { game.CloseWindow(); }},
                                           EndNow{"TerminationSignal", [](GameRun& game) { game.Signal(SIGTERM); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A game over whose record a full disk keeps from the player file, while its saved game still fits:
// the save stays the game's own until the record is written. A run killed there, which writes
// nothing at its end, leaves the game to be counted once at the next start: Continue plays it on as
// it was, its end is recorded, and abandoning the save that end leaves records nothing more.
TEST(PlayerRecords, AGameOverHeldByAFullDiskAndKilledIsCountedOnceAtTheNextStart) {
    const FileSizeSignal signal(true);
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackGame(data));
    rlimit room = {};
    std::string before;
    ASSERT_NO_FATAL_FAILURE(PlayToAGameOverOnAFullDisk(game, room, before));
    game.Signal(SIGKILL);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ReadUserFile(kFile), before);
    const std::string save = game.ReadUserFile(kFolder + "save_quickpack.xml").value_or("");
    EXPECT_EQ(Element(save, "saveLevel"), "Level Three") << save;
    EXPECT_NE(Element(save, "time"), "0") << "the game's own save, not one for a fresh run";
    const int64_t finished = std::stoll("0" + Element(save, "score"));
    EXPECT_GT(finished, 0);

    GameRun next(QuickPackGame(data));
    ASSERT_NO_FATAL_FAILURE(ContinueAndAbandonOnTheFilesLeft(next, game));

    std::vector<int64_t> expected = Scores(20);
    expected.push_back(finished);
    EXPECT_EQ(ScoresOnDisk(next), expected);
}

// A saved game abandoned for a new one while its record cannot be written (a full disk) stays: the
// new game does not start over it, the player is told so, and the main menu stays with Continue.
// Nothing is held for later either: the end of the run writes nothing.
TEST(PlayerRecords, AnAbandonWhoseRecordCannotBeWrittenKeepsTheSavedGameAndStartsNoGame) {
    const FileSizeSignal signal(true);
    GameRun game({.frameMs = 40});
    const std::string save = SeedPlayerWithASave(game, 20);
    const std::string before = game.ReadUserFile(kFile).value_or("");
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    const rlimit room = FillTheDisk(game, before.size());

    ASSERT_NO_FATAL_FAILURE(AskForANewGameOverTheSavedOne(game));
    ASSERT_TRUE(game.WaitForScreen("the message that the player could not be saved", MessageShown(game)));
    game.SaveScreenshot("abandon-refused");
    EXPECT_TRUE(game.WaitForStderr("The saved game \"" + game.UserFolder() + kFolder +
                                   "save_classic.xml\" is not abandoned: its record could not be written, and it "
                                   "stays.\n"));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    RoomAgain(game, room);
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.ReadUserFile(kFolder + "save_classic.xml"), save);
    EXPECT_EQ(game.ReadUserFile(kFile), before);
}

struct ErrorEnd {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    // From the game-over screen to the end, which the test then waits for.
    void (*end)(GameRun&, const DataFolder&);
};

class ErrorEndHoldingAGame : public ::testing::TestWithParam<ErrorEnd> {};

// A game over on a full disk leaves its record held; the disk has room again when the run ends on
// an error: the held game is written all the same, however the run ends.
TEST_P(ErrorEndHoldingAGame, WritesTheHeldGame) {
    const ErrorEnd& c = GetParam();
    const FileSizeSignal signal(true);
    DataFolder data({"app/quickpack"});
    GameRun game(QuickPackGame(data, c.env));
    rlimit room = {};
    std::string before;
    ASSERT_NO_FATAL_FAILURE(PlayToAGameOverOnAFullDisk(game, room, before));
    RoomAgain(game, room);

    ASSERT_NO_FATAL_FAILURE(c.end(game, data));
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    std::optional<std::vector<int64_t>> scores = ScoresOnDisk(game);
    ASSERT_TRUE(scores.has_value());
    ASSERT_EQ(scores->size(), 21u) << game.Stderr();
    scores->resize(20);
    EXPECT_EQ(scores, Scores(20));
}

INSTANTIATE_TEST_SUITE_P(
    PlayerRecords, ErrorEndHoldingAGame,
    ::testing::Values(
        // The start opens the screen the 1st time: the chosen mode, the one before and a
        // 1024x768 window all fail after it.
        ErrorEnd{"NoScreenOpensAfterAModeChange",
                 {{"BX2_REFUSE_OPENS", "2,3,4,5"}},
                 [](GameRun& game, const DataFolder&) {
                     game.Tap("Escape");
                     ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
                     // The game's pointer out of the way of the buttons that are counted.
                     Park(game);
                     game.Tap("o");
                     ASSERT_TRUE(game.WaitForScreen("the options", OptionsShown(game)));
                     game.Tap("f");
                     ASSERT_TRUE(game.WaitForScreen("the screen modes", ChooserShown(game)));
                     game.Tap("Down");
                     game.Tap("Return");
                     ASSERT_TRUE(WaitForAlert(game));
                     game.Tap("Return");
                 }},
        ErrorEnd{"AGameStartWhosePackLogsFaults",
                 {},
                 [](GameRun& game, const DataFolder& data) {
                     // A level that places a brick the pack does not have.
                     std::ofstream(data.Pack("quickpack") + "levels/one.xml", std::ios::trunc)
                         << "<level>\n\t<levelName>Level One</levelName>\n\t<paddle><spriteName>paddle_sprite"
                            "</spriteName></paddle>\n\t<brick><brickName>no_such_brick</brickName><x>10</x><y>10"
                            "</y></brick>\n</level>\n";
                     game.Tap("n");
                     ASSERT_TRUE(
                         game.WaitForStderr("Brondelvix 2! generated some errors when trying to load this game pack."));
                     ASSERT_TRUE(WaitForAlert(game));
                     game.Tap("Return");
                 }},
        ErrorEnd{"TheDisplayGoes", {}, [](GameRun& game, const DataFolder&) { game.StopServer(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
