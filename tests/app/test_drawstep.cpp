// The play loop's draw step: every fourth pass with the count carried across games, the play
// time, the pause and its choices, the end of a game with its record and the game-over choices,
// and a draw step that finds nothing to draw.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app_support.h"
#include "core/hash.h"
#include "pieces/gamestats.h"
#include "players/full_disk.h"

namespace {

using namespace app_test;

class DrawStepTest : public MainProgramTest {
protected:
    void SetUp() override {
        MainProgramTest::SetUp();
        StartUp();
        StartGame();
        ASSERT_EQ(g_DebugLog, "");
    }

    static int Flips(const std::vector<DrawCall>& calls) {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.kind == DrawKind::Flip; }));
    }
    // Which of the next passes drew a frame, by their numbers from 1.
    std::vector<int> DrawingPasses(int passes) {
        std::vector<int> drawn;
        for (int i = 1; i <= passes; ++i) {
            StartRecording();
            Passes(1);
            if (Flips(StopRecording()) > 0) drawn.push_back(i);
        }
        return drawn;
    }
};

TEST_F(DrawStepTest, EveryFourthPassDrawsAndTheCountCarriesIntoTheNextGame) {
    EXPECT_EQ(DrawingPasses(8), (std::vector<int>{4, 8}));
    // Each frame of a game adds its length to the play time.
    EXPECT_EQ(game().gameStats->time, 2 * kFrameMs);

    // A game ended two passes into a cycle: the next game's first frame comes two passes in.
    Passes(2);
    StartGame();
    EXPECT_EQ(DrawingPasses(6), (std::vector<int>{2, 6}));

    // An editor run draws as often and counts no time.
    StartGame(0, 1);
    EXPECT_EQ(DrawingPasses(4), (std::vector<int>{4}));
    EXPECT_EQ(game().gameStats->time, 0);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DrawStepTest, APauseOpensAtTheNextFrameInsteadOfShowingItAndItsChoiceEndsOrGoesOn) {
    const struct Case {
        int key;
        int playing, running;
        bool gameLinked;
    } cases[] = {
        {KEY_ESCAPE, 1, 1, true},  // Resume
        {'M', 0, 1, false},        // Main Menu: the game is left, unlinked
        {'Q', 0, 0, true},         // End: shutdown unlinks it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        StartGame();
        state.running = 1;
        state.updateCount = 0;
        Press('P');
        Passes(1);
        EXPECT_EQ(g_pauseAtFlip, 1) << "asked for in the first pass";

        float overlayInPause = -1.0f;
        int mixerPausedInPause = -1;
        Script player({{"Paused", [&] {
                            overlayInPause = g_ScreenOverlayAlpha;
                            mixerPausedInPause = g_MasterMixer->masterPause;
                            MoveMouse(5, 5);
                            Press(c.key);
                        }}});
        Passes(3);
        EXPECT_TRUE(player.Finished());
        // The frame drawn while the pause was pending never reached the screen: every frame
        // shown until the choice is the pause screen's.
        ASSERT_FALSE(player.Frames().empty());
        EXPECT_NE(player.Frames().front().find("Paused"), std::string::npos) << player.Frames().front();
        EXPECT_EQ(overlayInPause, 0.0f);
        EXPECT_EQ(mixerPausedInPause, 1);

        EXPECT_EQ(state.playing, c.playing);
        EXPECT_EQ(state.running, c.running);
        EXPECT_EQ(game().currentLevel != nullptr, c.gameLinked);
        EXPECT_EQ(g_pauseAtFlip, 0);
        EXPECT_EQ(g_MasterMixer->masterPause, 0);
        EXPECT_EQ(state.updateCount, 0);
        EXPECT_NE((std::pair{state.pauseMouseX, state.pauseMouseY}), (std::pair{5, 5}));
        EXPECT_EQ((std::pair{MouseX(), MouseY()}), (std::pair{state.pauseMouseX, state.pauseMouseY}))
            << "the pointer is back where the pause found it";
        EXPECT_EQ(KeyHit(c.key), 0) << "the key that chose is forgotten";
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DrawStepTest, AFinishedGameIsRecordedOnceAndEveryGameOverChoiceLeavesAResetSave) {
    const struct Case {
        int key;
        const char* choice;
        int running;
        const char* pendingAction;
    } cases[] = {
        {'C', "New From This Level", 1, "Continue"},
        {'N', "New Game", 1, "New"},
        {KEY_ESCAPE, "Main Menu", 1, ""},
        {'Q', "End", 0, "x"},  // left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        StartGame();
        state.running = 1;
        state.pendingAction = "x";
        state.updateCount = 0;
        Player& player = *universe().playersArray.at(0);
        const size_t records = player.gameStatsArray.size();
        game().gameStats->AddToScore(500);
        game().lives = 0;
        level().gameOver = 0.0f;
        // A pause asked for as the game ended, with the sound paused while the game was away.
        g_pauseAtFlip = 1;
        g_MasterMixer->Pause();

        int mixerPausedAtGameOver = -1;
        Script script({{"Game Over", [&] {
                            mixerPausedAtGameOver = g_MasterMixer->masterPause;
                            Press(c.key);
                        }}});
        Passes(4);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(mixerPausedAtGameOver, 0) << "the game-over screen is not silent";
        for (const std::string& frame : script.Frames()) EXPECT_EQ(frame.find("Paused"), std::string::npos);
        EXPECT_EQ(player.gameStatsArray.size(), records + 1);
        EXPECT_EQ(player.gameStatsArray.back()->score, 500);
        EXPECT_EQ(g_ScoreToDisplay, 500);
        EXPECT_NE(ReadText(PlayerPath()).find("<score>500</score>"), std::string::npos);
        EXPECT_EQ(state.gameOverChoice, c.choice);
        EXPECT_EQ(g_ScreenOverlayAlpha, 1.0f);
        EXPECT_EQ(state.playing, 1) << "the choice waits for the next frame";

        Passes(4);
        EXPECT_EQ(player.gameStatsArray.size(), records + 1) << "recorded once";
        EXPECT_EQ(state.playing, 0);
        EXPECT_EQ(state.running, c.running);
        EXPECT_EQ(state.pendingAction, c.pendingAction);
        EXPECT_EQ(state.gameOverChoice, "");
        const std::string save = ReadText(SavePath());
        EXPECT_NE(save.find("<lives>1</lives>"), std::string::npos) << save;
        EXPECT_NE(save.find("<saveLevel>Level One</saveLevel>"), std::string::npos);
        EXPECT_NE(save.find("<score>0</score>"), std::string::npos);
        EXPECT_NE(save.find("<level>1</level>"), std::string::npos);
        EXPECT_EQ(ModeOf(SavePath()), 0444);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The saved game on disk when a game ends is this game's: it is counted with the record, in the
// same write of the player file, so that a run ended before it is made ready for a fresh run leaves
// a save that neither an abandon nor a continue counts again. Nothing outside its sealed data makes
// it another save (a line added after it, a comment before it), and a player file that counts it in
// the form files were written in before still does; edited inside that data, it is another save,
// continued and recorded as a cheat game.
TEST_F(DrawStepTest, TheSaveOnDiskIsCountedWithTheFinishedGamesRecordWhateverIsAddedOutsideItsSealedData) {
    const auto same = [](const std::string& save) { return save; };
    const struct Case {
        const char* what;
        std::function<std::string(const std::string&)> change;  // made by hand to what the run left
        bool olderLeaf;  // the player file names the save as files written before did
        bool counted;
    } cases[] = {
        {"as it was", same, false, true},
        {"a line added after it", [](const std::string& save) { return save + "\n"; }, false, true},
        {"a comment before it", [](const std::string& save) { return "<!-- my best -->\n" + save; }, false, true},
        {"counted as files written before count it", same, true, true},
        {"its score edited", [](const std::string& save) { return Replace(save, "<score>500<", "<score>900<"); }, false,
         false},
    };
    Player& player = *universe().playersArray.at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame();
        state.running = 1;
        state.updateCount = 0;
        // As a cleared level leaves it, each case's save another.
        game().gameStats->AddToScore(500);
        game().gameStats->time = 5000 + static_cast<int>(&c - cases);
        ASSERT_EQ(game().SaveGame(universe().playersPath, 0), 0);
        const std::string save = ReadText(SavePath());
        const std::string digest = game().savedDigest;
        ASSERT_EQ(digest.size(), 32u);
        level().gameOver = 0.0f;
        Script script({{"Game Over", [] { Press(KEY_ESCAPE); }}});
        Passes(4);
        ASSERT_TRUE(script.Finished());
        EXPECT_NE(game().savedDigest, digest) << "the save is made ready for a fresh run";
        Passes(4);
        Player reread;
        ASSERT_EQ(reread.LoadFromFile(universe().playersPath, kPlayer), 1);
        EXPECT_TRUE(reread.IsCounted("quickpack", {digest, ""})) << ReadText(PlayerPath());
        const size_t records = reread.gameStatsArray.size();

        // A run ended before the save was made ready leaves it as it was; then the hand's change.
        if (c.olderLeaf) {
            const std::string file = ReadText(PlayerPath());
            ASSERT_EQ(WriteWholeFile(
                          PlayerPath(),
                          Replace(file, "<countedSave>quickpack " + digest, "<countedSave>quickpack " + MD5(MD5(save))),
                          0444),
                      1);
        }
        ASSERT_EQ(WriteWholeFile(SavePath(), c.change(save), 0444), 1);
        StartGame(1);
        const GameStat& stat = *game().gameStats;
        EXPECT_EQ(stat.score, c.counted ? 0 : 900) << "continued as a fresh run, or as the save says";
        EXPECT_EQ(stat.time, c.counted ? 0 : 5000 + static_cast<int>(&c - cases));
        EXPECT_EQ(stat.cheatEnabled, c.counted ? 0 : 1);
        EXPECT_EQ(player.AbandonSavedGame(universe().playersPath, "quickpack"), 1);
        EXPECT_EQ(FileType(SavePath()), FileKind::kNothing);
        ASSERT_EQ(reread.LoadFromFile(universe().playersPath, kPlayer), 1);
        EXPECT_EQ(reread.gameStatsArray.size(), records + (c.counted ? 0 : 1)) << "recorded again";
        if (!c.counted) EXPECT_EQ(reread.gameStatsArray.back()->cheatEnabled, 1);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A game over whose record a full disk keeps from the player file, while the saved game could still
// be written: "Could Not Save Player" says so before the game-over screen, and the save stays the
// game's own, the record held with its count. The quits and the main
// menu leave it so, for the run's end; a new run (from this level, or a new game) first writes the
// record and its count, and only then makes the save ready for a fresh run. Where the player still
// cannot be saved, "Could Not Save Player" says so, and the main menu comes back over the save.
TEST_F(DrawStepTest, AGameOverWhoseRecordIsHeldKeepsTheSaveUntilTheRecordIsWritten) {
    const struct Case {
        const char* what;
        int key;
        bool room;                  // the disk has room again as the choice is made
        const char* pendingAction;  // "x": left alone, the run ends
        bool written;               // the record and its count are on disk after the choice
    } cases[] = {
        {"from this level", 'C', true, "Continue", true},
        {"new game", 'N', true, "New", true},
        {"from this level, the disk still full", 'C', false, "", false},
        {"new game, the disk still full", 'N', false, "", false},
        {"main menu", KEY_ESCAPE, true, "", false},
        {"quit", 'Q', true, "x", false},
    };
    Player& player = *universe().playersArray.at(0);
    // A player file far larger than the save, so that a disk can hold the one and not the other.
    for (int i = 0; i < 20; ++i) player.AddGameStat(std::make_shared<GameStat>());
    ASSERT_EQ(player.SaveToFile(universe().playersPath), 1);
    const rlim_t full = static_cast<rlim_t>(ReadText(PlayerPath()).size() / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame();
        state.running = 1;
        state.pendingAction = "x";
        state.updateCount = 0;
        // As a cleared level leaves it, each case's save another: the same text is the same save.
        game().gameStats->time = static_cast<int>(&c - cases) + 1;
        ASSERT_EQ(game().SaveGame(universe().playersPath, 0), 0);
        const std::string save = ReadText(SavePath());
        ASSERT_LT(save.size(), full);
        const std::string file = ReadText(PlayerPath());
        const size_t records = player.gameStatsArray.size();
        game().gameStats->AddToScore(500);
        game().lives = 0;
        level().gameOver = 0.0f;
        // No fade-in under way: the screen's overlay stays as the screens leave it.
        level().levelStartTTL = -1.0f;

        std::vector<float> overlayAtMessages;
        const Script::Step message = {"Could Not Save Player", [&] {
                                          overlayAtMessages.push_back(g_ScreenOverlayAlpha);
                                          Press(KEY_ENTER);
                                      }};
        std::vector<Script::Step> steps = {message, {"Game Over", [&] { Press(c.key); }}};
        if (!c.room) steps.push_back(message);
        Script script(steps);
        std::optional<FullDisk> disk;
        disk.emplace(full);
        testing::internal::CaptureStderr();
        Passes(4);
        EXPECT_EQ(ReadText(SavePath()), save) << "the save stays the game's own";
        EXPECT_EQ(ReadText(PlayerPath()), file);
        EXPECT_TRUE(player.HoldsCountOf("quickpack"));
        if (c.room) disk.reset();
        Passes(4);
        disk.reset();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("The player \"" + kPlayer + "\" could not be saved"), std::string::npos) << err;
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(overlayAtMessages, std::vector<float>(c.room ? 1 : 2, 0.0f))
            << "each message is said, never hidden under the screen's fade";
        EXPECT_EQ(g_ScreenOverlayAlpha, 1.0f) << "the fade's black is back for what follows";
        EXPECT_EQ(state.playing, 0);
        EXPECT_EQ(state.running, c.key == 'Q' ? 0 : 1);
        EXPECT_EQ(state.pendingAction, c.pendingAction);

        EXPECT_EQ(player.HoldsCountOf("quickpack"), !c.written);
        Player reread;
        ASSERT_EQ(reread.LoadFromFile(universe().playersPath, kPlayer), 1);
        EXPECT_EQ(reread.IsCounted("quickpack", DigestsOfSave(save)), c.written);
        EXPECT_EQ(reread.gameStatsArray.size(), records + (c.written ? 1 : 0));
        const std::string after = ReadText(SavePath());
        if (c.written) {
            EXPECT_NE(after.find("<score>0</score>"), std::string::npos) << after;
            EXPECT_NE(after.find("<lives>1</lives>"), std::string::npos);
        } else {
            EXPECT_EQ(after, save);
        }
        // The record goes to disk with its count at the end of the run, as it would.
        ASSERT_EQ(player.SaveHeldGames(universe().playersPath), 1);
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A new run from the game-over screen asks after the count of the save it writes over alone: games
// held for another pack's save, or for none, lose nothing by it, and a full disk keeps no run from
// starting for them. The finished game, held with no save to count, waits beside them for a later
// save, and the save is made ready for a fresh run at once.
TEST_F(DrawStepTest, GamesHeldForNoSaveOfThePackKeepNoNewRunFromStarting) {
    Player& player = *universe().playersArray.at(0);
    // A player file far larger than the save, so that a disk can hold the one and not the other.
    for (int i = 0; i < 20; ++i) player.AddGameStat(std::make_shared<GameStat>());
    ASSERT_EQ(player.SaveToFile(universe().playersPath), 1);
    const rlim_t full = static_cast<rlim_t>(ReadText(PlayerPath()).size() / 2);
    player.AddGameStat(std::make_shared<GameStat>(), {"otherpack", std::string(32, 'D')});
    StartGame();
    state.running = 1;
    state.pendingAction = "x";
    state.updateCount = 0;
    // No level cleared: no save on disk for the record to count.
    ASSERT_EQ(FileType(SavePath()), FileKind::kNothing);
    game().lives = 0;
    level().gameOver = 0.0f;

    // The first message tells of the record held; another, after the choice, would be answered.
    int messages = 0;
    const Script::Step message = {"Could Not Save Player", [&] {
                                      ++messages;
                                      Press(KEY_ENTER);
                                  }};
    Script script({message, {"Game Over", [] { Press('C'); }}, message});
    {
        FullDisk disk(full);
        testing::internal::CaptureStderr();
        Passes(8);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(state.pendingAction, "Continue");
    EXPECT_NE(ReadText(SavePath()).find("<score>0</score>"), std::string::npos) << "ready for a fresh run";
    EXPECT_EQ(player.heldGames.size(), 2u);
    EXPECT_FALSE(player.HoldsCountOf("quickpack"));
    ASSERT_EQ(player.SaveHeldGames(universe().playersPath), 1);
    EXPECT_EQ(g_DebugLog, "");
}

// The last level ends the game and fades out at once; when both run out on a drawing step, the
// game-over screen must still be seen rather than sit under the black.
TEST_F(DrawStepTest, TheGameOverScreenOfTheLastLevelIsNotHiddenByItsEndFade) {
    state.updateCount = 3;
    level().gameOver = 0.001f;
    level().levelEndTTL = 0.001f;
    float overlayAtGameOver = -1.0f;
    Script script({{"Game Over", [&] {
                        overlayAtGameOver = g_ScreenOverlayAlpha;
                        Press(KEY_ESCAPE);
                    }}});
    Passes(1);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(overlayAtGameOver, 0.0f);
    EXPECT_EQ(level().levelEndTTL, -1.0f) << "no level change follows";
    EXPECT_EQ(state.gameOverChoice, "Main Menu");
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DrawStepTest, ThePanelShowsTheScoreAndLevelOfTheFrameBeforeAndHoldsThemOnceTheGameIsOver) {
    state.updateCount = 0;
    Passes(4);
    GameStat& stat = *game().gameStats;
    stat.score = 1234;
    // The frame is drawn before the shown values are taken from the record.
    StartRecording();
    Passes(4);
    std::vector<DrawCall> calls = StopRecording();
    EXPECT_TRUE(Drew(calls, "0"));
    EXPECT_FALSE(Drew(calls, "1,234"));
    EXPECT_EQ(g_ScoreToDisplay, 1234);
    StartRecording();
    Passes(4);
    EXPECT_TRUE(Drew(StopRecording(), "1,234"));

    // Once over, the game is recorded and shown as recorded, whatever the record does next.
    level().gameOver = 0.0f;
    {
        Script player({{"Game Over", [&] { stat.score = 99999, stat.level = 9, Press(KEY_ESCAPE); }}});
        Passes(4);
        EXPECT_TRUE(player.Finished());
    }
    EXPECT_EQ(g_ScoreToDisplay, 1234);
    EXPECT_EQ(g_LevelToDisplay, 1);
    StartRecording();
    Passes(4);
    calls = StopRecording();
    EXPECT_TRUE(Drew(calls, "1,234"));
    EXPECT_FALSE(Drew(calls, "99,999"));
    EXPECT_EQ(g_ScoreToDisplay, 1234);
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DrawStepTest, AnEditorRunsGameOverIsRecordedButLeavesNoSavedGame) {
    StartGame(0, 1);
    state.updateCount = 0;
    Player& player = *universe().playersArray.at(0);
    const size_t records = player.gameStatsArray.size();
    level().gameOver = 0.0f;
    Script script({{"Game Over", [] { Press('N'); }}});
    Passes(8);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(player.gameStatsArray.size(), records + 1);
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(state.pendingAction, "New");
    EXPECT_FALSE(std::filesystem::exists(SavePath())) << "an editor run never saves the game";
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DrawStepTest, AGameOverScreenThatFailedChoseNothingAndOpensAgainAtTheNextFrame) {
    Player& player = *universe().playersArray.at(0);
    const size_t records = player.gameStatsArray.size();
    state.running = 1;
    state.updateCount = 0;
    game().lives = 0;
    level().gameOver = 0.0f;
    Script script({{"Game Over", [] { RuntimeError("out of paint"); }}, {"Game Over", [] { Press(KEY_ESCAPE); }}});

    Passes(4);
    EXPECT_EQ(DebugLogLines(), std::vector<std::string>{"menu:DrawGameOverMenu() out of paint"});
    EXPECT_EQ(state.gameOverChoice, "");
    EXPECT_EQ(state.playing, 1);

    Passes(4);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(state.gameOverChoice, "Main Menu");
    EXPECT_EQ(player.gameStatsArray.size(), records + 1) << "the game is recorded once";
}

TEST_F(DrawStepTest, WithNothingToDrawADrawStepOnlyClosesItsCycleAndDropsAPendingPause) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the editor's Escape in the pass", [this] { StartGame(0, 1), Press(KEY_ESCAPE); }},
        {"a game without a level", [this] { game().Unlink(); }},
        {"a game without a record", [this] { game().gameStats = nullptr; }},
        {"no game", [this] { universe().currentGame = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame();
        c.make();
        g_pauseAtFlip = 1;
        g_MasterMixer->Pause();
        state.updateCount = 3;
        StartRecording();
        Passes(1);
        EXPECT_TRUE(StopRecording().empty());
        EXPECT_EQ(state.updateCount, 0);
        EXPECT_EQ(g_pauseAtFlip, 0);
        EXPECT_EQ(g_MasterMixer->masterPause, 0);
    }
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
