// A player's statistics: best score and level with their play-time caches, totals and
// truncated averages, each with and without the games played with cheats.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/globals.h"
#include "players/played_games.h"
#include "players/players.h"
#include "support/game_test.h"

namespace {

// Checks the figures a Player works out from its gameStatsArray. Each test builds its players
// through PlayerWith, which makes one record per PlayedGame row in the given order, so a row's
// place is the index GetHighScoreIndex reports. The queries walk those records and leave cheated
// ones out when their argument is nonzero. The best score and the best level are also kept in the
// highScore and highLevel fields, where -1 means not yet worked out, so the order of calls on one
// player matters.
PlayerPtr PlayerWith(const std::vector<PlayedGame>& games) {
    auto player = std::make_shared<Player>();
    for (const PlayedGame& played : games) player->gameStatsArray.push_back(StatOf(played));
    return player;
}

class PlayerStats : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        InitPlayers();
        // Messages still gather in g_DebugLog with this set; the emptied-slot test clears that
        // text and reads it back.
        g_debugLogQuiet = 1;
    }
};

TEST_F(PlayerStats, QueriesCountCheatedGamesOnlyWhenAsked) {
    const struct {
        const char* what;
        // A row reads score, level, play time, cheat flag. The three rows of "averages truncate"
        // add up to 1 + 2 + 0 = 3, 3 + 4 + 4 = 11 and 1000 + 1001 + 1 = 2002.
        std::vector<PlayedGame> games;
        // Tested for nonzero, not for 1: the case with 7 leaves cheated games out too. A record's
        // own flag works alike, 2 counting as cheated just as 1 does.
        int legitOnly;
        int games_;
        int64_t totalScore, averageScore, highScore;
        // The index counts places in the whole array, left-out games included: with the cheated
        // 999 at place 1 skipped, the best is at 2. Equal scores give the last of them, so two
        // scores of 0 give 1, while scores that are all below 0 give -1.
        int highScoreIndex, totalLevels, averageLevel, highLevel, totalTime, averageTime;
    } cases[] = {
        {"no games", {}, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0},
        {"no games, cheats counted", {}, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0},
        {"averages truncate", {{1, 3, 1000, 0}, {2, 4, 1001, 0}, {0, 4, 1, 0}}, 1, 3, 3, 1, 2, 1, 11, 3, 4, 2002, 667},
        {"last of equal best scores",
         {{5, 1, 10, 0}, {3, 9, 10, 0}, {5, 2, 10, 0}},
         1,
         3,
         13,
         4,
         5,
         2,
         12,
         4,
         9,
         30,
         10},
        {"every game cheated, left out", {{50, 5, 100, 1}, {70, 2, 300, 2}}, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0},
        {"every game cheated, counted", {{50, 5, 100, 1}, {70, 2, 300, 2}}, 0, 2, 120, 60, 70, 1, 7, 3, 5, 400, 200},
        {"a cheated best left out",
         {{10, 2, 100, 0}, {999, 8, 900, 1}, {20, 3, 200, 0}},
         7,
         2,
         30,
         15,
         20,
         2,
         5,
         2,
         3,
         300,
         150},
        {"a cheated best counted",
         {{10, 2, 100, 0}, {999, 8, 900, 1}, {20, 3, 200, 0}},
         0,
         3,
         1029,
         343,
         999,
         1,
         13,
         4,
         8,
         1200,
         400},
        // Averages truncate toward zero; values below 0 never raise a best.
        {"below zero", {{-5, -3, -7, 0}, {-2, 0, 0, 0}}, 1, 2, -7, -3, 0, -1, -3, -1, 0, -7, -3},
        {"all scores zero", {{0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A player shared between cases would answer from the bests cached in the case before.
        const PlayerPtr player = PlayerWith(c.games);
        EXPECT_EQ(player->GetTotalGames(c.legitOnly), c.games_);
        EXPECT_EQ(player->GetTotalScore(c.legitOnly), c.totalScore);
        // A total of -7 over 2 games gives -3, not -4. With no game counted the average is 0, so
        // the division by the number of games must be kept from running.
        EXPECT_EQ(player->GetAverageScore(c.legitOnly), c.averageScore);
        EXPECT_EQ(player->GetHighScore(c.legitOnly), c.highScore);
        // Has to follow the query above, which fills the field. A best of 0 is stored as well, so
        // the field leaves -1 even when no game counts.
        EXPECT_EQ(player->highScore, c.highScore);
        EXPECT_EQ(player->GetHighScoreIndex(c.legitOnly), c.highScoreIndex);
        EXPECT_EQ(player->GetTotalLevels(c.legitOnly), c.totalLevels);
        EXPECT_EQ(player->GetAverageLevel(c.legitOnly), c.averageLevel);
        EXPECT_EQ(player->GetHighLevel(c.legitOnly), c.highLevel);
        EXPECT_EQ(player->highLevel, c.highLevel);
        EXPECT_EQ(player->GetTimeForeverLost(c.legitOnly), c.totalTime);
        EXPECT_EQ(player->GetAverageGameTime(c.legitOnly), c.averageTime);
    }
    EXPECT_TRUE(DebugLogLines().empty());
}

TEST_F(PlayerStats, BestResultsStayAsFirstComputedUntilTheCachesAreReset) {
    const PlayerPtr player = PlayerWith({{100, 2, 10, 0}, {900, 7, 10, 1}});
    // The first call decides: cheats counted.
    EXPECT_EQ(player->GetHighScore(0), 900);
    EXPECT_EQ(player->GetHighLevel(0), 7);
    // Asked for honest games, the answer is still the cheated 900: the cache does not remember
    // which kind of call filled it.
    EXPECT_EQ(player->GetHighScore(1), 900);
    EXPECT_EQ(player->GetHighLevel(1), 7);

    // A better game added later changes nothing until the game start resets the caches.
    auto better = std::make_shared<GameStat>();
    better->score = 5000;
    better->level = 20;
    player->gameStatsArray.push_back(better);
    EXPECT_EQ(player->GetHighScore(1), 900);
    EXPECT_EQ(player->GetHighLevel(1), 7);
    // Back to -1, the next call walks the records again. This time the cheated 900 is left out and
    // the new record, with no cheat flag set, wins with 5000.
    player->highScore = -1;
    player->highLevel = -1;
    EXPECT_EQ(player->GetHighScore(1), 5000);
    EXPECT_EQ(player->GetHighLevel(1), 20);

    // A zero cached before any game stays after games arrive.
    const PlayerPtr fresh = PlayerWith({});
    EXPECT_EQ(fresh->GetHighScore(1), 0);
    EXPECT_EQ(fresh->GetHighLevel(1), 0);
    fresh->gameStatsArray.push_back(better);
    EXPECT_EQ(fresh->GetHighScore(1), 0);
    EXPECT_EQ(fresh->GetHighLevel(1), 0);

    // The level cache gives back its low 32 bits, sign included.
    fresh->highLevel = (int64_t{1} << 32) + 7;
    EXPECT_EQ(fresh->GetHighLevel(1), 7);
    // Just -1 asks for a new walk. Another negative number is handed back as a cached level,
    // although the array now holds a game of level 20.
    fresh->highLevel = -2;
    EXPECT_EQ(fresh->GetHighLevel(1), -2);
}

// The totals are held at the end of their type, but the averages must come from the full sum.
// INT64_MAX and INT64_MAX - 1 average to INT64_MAX - 0.5, cut to INT64_MAX - 1; dividing the held
// total by 2 would give about half of that.
TEST_F(PlayerStats, SumsPastTheirRangeStopAtItsEndAndAveragesStayTrue) {
    const PlayerPtr player =
        PlayerWith({{INT64_MAX, INT_MAX, INT_MAX, 0}, {INT64_MAX - 1, INT_MAX - 1, INT_MAX - 1, 0}});
    EXPECT_EQ(player->GetTotalScore(1), INT64_MAX);
    EXPECT_EQ(player->GetTotalLevels(1), INT_MAX);
    EXPECT_EQ(player->GetTimeForeverLost(1), INT_MAX);
    EXPECT_EQ(player->GetAverageScore(1), INT64_MAX - 1);
    EXPECT_EQ(player->GetAverageLevel(1), INT_MAX - 1);
    EXPECT_EQ(player->GetAverageGameTime(1), INT_MAX - 1);

    // The same at the lower end: INT64_MIN - 1 halved is -2^62 - 0.5, which truncates toward zero
    // to -2^62, that is INT64_MIN / 2.
    const PlayerPtr low = PlayerWith({{INT64_MIN, INT_MIN, INT_MIN, 0}, {-1, -1, -1, 0}});
    EXPECT_EQ(low->GetTotalScore(0), INT64_MIN);
    EXPECT_EQ(low->GetTotalLevels(0), INT_MIN);
    EXPECT_EQ(low->GetTimeForeverLost(0), INT_MIN);
    EXPECT_EQ(low->GetAverageScore(0), INT64_MIN / 2);
    EXPECT_EQ(low->GetAverageGameTime(0), INT_MIN / 2);
}

// Unlink leaves the player with records that can no longer be read. A query must then log the
// failure under its own name and return 0, instead of crashing or giving a partial sum.
TEST_F(PlayerStats, AnEmptiedSlotIsCaughtAndLoggedByEachQuery) {
    const PlayerPtr player = PlayerWith({{10, 1, 1, 0}, {20, 2, 2, 0}});
    player->Unlink();
    const std::string nullText = "Attempt to access field or method of Null object";
    const struct {
        const char* label;
        std::function<int64_t()> query;
    } cases[] = {
        {"player:Player.GetHighLevel() ", [&] { return int64_t{player->GetHighLevel(1)}; }},
        {"player:Player.GetHighScore() ", [&] { return player->GetHighScore(1); }},
        {"player:Player.GetHighScoreIndex() ", [&] { return int64_t{player->GetHighScoreIndex(1)}; }},
        {"player:Player.GetTotalScore() ", [&] { return player->GetTotalScore(1); }},
        {"player:Player.GetTotalGames() ", [&] { return int64_t{player->GetTotalGames(1)}; }},
        {"player:Player.GetTotalLevels() ", [&] { return int64_t{player->GetTotalLevels(1)}; }},
        {"player:Player.GetTimeForeverLost() ", [&] { return int64_t{player->GetTimeForeverLost(1)}; }},
    };
    for (const auto& c : cases) {
        g_DebugLog.clear();
        EXPECT_EQ(c.query(), 0) << c.label;
        const std::vector<std::string> lines = DebugLogLines();
        // Two games were put in, yet one line is expected: the walk ends at its first failure.
        ASSERT_EQ(lines.size(), 1u) << c.label;
        EXPECT_EQ(lines[0], c.label + nullText);
    }
    // A failed walk writes no cache.
    EXPECT_EQ(player->highScore, -1);
    // Had the failed walk stored its 0, later calls would return that 0 without looking at the
    // records again.
    EXPECT_EQ(player->highLevel, -1);
}

}  // namespace
