// Plays the small autoplay level headless to "clear level", loaded by the pack loader and started
// by the game's level change: the test is the player, steering the paddle through mouse motion
// and launching stuck balls.
#include <algorithm>
#include <cmath>

#include "autoplay_support.h"
#include "game_support.h"

namespace {

constexpr int kMaxSteps = 40000;

struct PlayResult {
    int stepsToClear = -1;  // update steps until the "clear level" goal ended the level
    int stepsToRest = -1;   // until the end timer came to rest at 0
    int64_t score = 0;
    int lives = 0;
    std::string nextLevel;
    float overlayAtRest = 0.0f;
    int accountingMismatches = 0;  // steps where the must-clear count disagreed with the bricks
    size_t nainsPlaced = 0;
    size_t powerupsReleased = 0;
    size_t projectilesMade = 0;
    int launches = 0;
    std::string log;
};

int LiveMustClearBricks(const Level& level) {
    int count = 0;
    for (const BrickPtr& brick : level.bricksArray) {
        if (brick->isLive == 1 && brick->mustClear == 1) ++count;
    }
    return count;
}

// The fixture's game on the autoplay pack, whose one level is started as a new game starts it.
class Autoplay : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        packFolder = FixturePath("pack/autoplay/");
    }

    Level& StartLevel() {
        LoadPackOnly();
        EXPECT_EQ(game->LoadNextLevel(""), 0);
        return *game->currentLevel;
    }

    PlayResult PlayAutoplayLevel(int seed) {
        autoplay::LetGo(seed);
        g_ScreenOverlayAlpha = 0.0f;
        g_DebugLog.clear();

        PlayResult result;
        Level& level = StartLevel();
        const GameStatPtr& stat = game->gameStats;
        game->lives = 3;

        for (int step = 1; step <= kMaxSteps; ++step) {
            result.launches += autoplay::PlayStep(*game, step);
            if (level.levelEndTTL == -1.0f && level.mustClearBrickCount != LiveMustClearBricks(level)) {
                ++result.accountingMismatches;
            }
            if (result.stepsToClear < 0 && level.levelEndTTL != -1.0f) result.stepsToClear = step;
            if (level.levelEndTTL == 0.0f) {
                result.stepsToRest = step;
                break;
            }
            if (level.gameOver == 0.0f) break;
        }
        result.score = stat->score;
        result.lives = game->lives;
        result.nextLevel = level.nextLevel;
        result.overlayAtRest = g_ScreenOverlayAlpha;
        result.nainsPlaced = level.nainsArray.size();
        result.powerupsReleased = level.powerupsArray.size();
        result.projectilesMade = level.projectilesArray.size();
        result.log = g_DebugLog;
        return result;
    }
};

TEST_F(Autoplay, TheLevelLoadsAndStartsAsTheGameStartsIt) {
    LoadPackOnly();
    const Pack& pack = *game->currentPack;
    ASSERT_EQ(pack.spritesArray.size(), 6u);
    ASSERT_EQ(pack.bricksArray.size(), 5u);
    ASSERT_EQ(game->LoadNextLevel(""), 0);
    const LevelPtr level = game->currentLevel;

    EXPECT_EQ(level->name, "Autoplay");
    EXPECT_EQ(level->bricksArray.size(), 40u);
    EXPECT_EQ(level->mustClearBrickCount, 36);  // the four locked bricks go with their keys
    EXPECT_EQ(level->brickBoxArray.size(), 9u);
    EXPECT_EQ(level->goalsArray.size(), 4u);
    EXPECT_EQ(level->sourceNainsArray.size(), 1u);
    EXPECT_EQ(level->sourcePowerupsArray.size(), 1u);
    ASSERT_NE(level->backgroundImage, nullptr);
    ASSERT_EQ(static_cast<int>(level->ballsArray.size()), g_maxBalls);
    EXPECT_EQ(level->ballsArray[0]->isLive, 1);
    EXPECT_EQ(level->ballsArray[0]->isStuck, 45);
    for (size_t i = 1; i < level->ballsArray.size(); ++i) EXPECT_EQ(level->ballsArray[i]->isLive, 0) << i;
    ASSERT_NE(level->playerPaddle, nullptr);
    EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->x, 300.0f);
    EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->y, 754.0f - 16.0f);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(Autoplay, APlayerClearsTheLevelTheSameWayEveryTime) {
    const PlayResult first = PlayAutoplayLevel(2024);

    ASSERT_GT(first.stepsToClear, 0) << "not cleared within " << kMaxSteps << " steps";
    EXPECT_EQ(first.nextLevel, "Next");
    // The goal's 50 ticks start counting in the step that set them, and rest at 0, black.
    EXPECT_EQ(first.stepsToRest, first.stepsToClear + 49);
    EXPECT_FLOAT_EQ(first.overlayAtRest, 1.0f);
    EXPECT_GT(first.lives, 0);
    EXPECT_GT(first.score, 0);
    EXPECT_EQ(first.accountingMismatches, 0);
    EXPECT_GE(first.launches, 1);
    // The level's other inhabitants took part.
    EXPECT_GT(first.nainsPlaced, 0u);
    EXPECT_GT(first.powerupsReleased, 0u);
    EXPECT_GT(first.projectilesMade, 0u);
    // A clean run of sound content logs nothing.
    EXPECT_EQ(first.log, "");

    RecordProperty("steps", first.stepsToClear);
    RecordProperty("score", std::to_string(first.score));
    RecordProperty("lives", first.lives);

    const PlayResult second = PlayAutoplayLevel(2024);
    EXPECT_EQ(second.stepsToClear, first.stepsToClear);
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.lives, first.lives);
    EXPECT_EQ(second.nainsPlaced, first.nainsPlaced);
    EXPECT_EQ(second.powerupsReleased, first.powerupsReleased);
}

}  // namespace
