// The game on its own pack, "classic", each level started by the game's level change: every
// powerup awards cleanly, the scripted player aims and catches as it should, and it clears every
// level at the "Normal" difficulty as recorded.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "autoplay_support.h"
#include "game_support.h"
#include "level/goal.h"
#include "pieces/brickbox.h"
#include "pieces/nain.h"
#include "pieces/powerups.h"
#include "pieces/weapon.h"

namespace {

constexpr int kMaxSteps = 30000;
using namespace autoplayer;
constexpr int kSeed = 2027;

// What the seeded player makes of a level: the steps to clear it, the score, the lives left,
// the particles still flying and the generator's next draw. The last two show the play
// unchanged beyond what the score can see: one particle more or less, or one random number
// drawn more or less anywhere in the level, moves them.
struct LevelRun {
    std::string name;
    int steps = -1;  // update steps until a "clear level" goal ended the level
    long long score = 0;
    int lives = 0;
    int particles = 0;
    int nextDraw = 0;

    std::string Line() const {
        char line[160];
        std::snprintf(line, sizeof line, "%-14s steps %6d  score %7lld  lives left %d  particles %3d  next draw %6d",
                      name.c_str(), steps, score, lives, particles, nextDraw);
        return line;
    }
};

// Recorded once and kept: any change to how the game plays shows here.
const LevelRun kClassicRuns[] = {
    {"First Light", 1550, 1396, 5, 56, 590466},  {"Rainbow", 579, 750, 3, 254, 927009},
    {"Rivets", 754, 2986, 3, 98, 871429},        {"Gnome Watch", 1623, 2052, 4, 78, 693706},
    {"Cold Snap", 2122, 1840, 3, 256, 505128},   {"Wildfire", 603, 1760, 3, 224, 975065},
    {"Lock and Key", 699, 1030, 3, 74, 449583},  {"Armoury", 2191, 5440, 5, 55, 561030},
    {"Safety Net", 1671, 2892, 7, 76, 322850},   {"Ember Keep", 2138, 1670, 3, 251, 820970},
    {"Frost Giants", 1217, 2788, 3, 69, 532080}, {"Gnome Fort", 4245, 15335, 5, 36, 130259},
    {"Grand Finale", 2554, 5018, 3, 67, 909037},
};

// The fixture's game on the shipped classic pack. Notes stay out of the log, so any line in it is
// a fault; faults raise and are logged by the handler that catches them.
class ClassicGame : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        SetErrorTable({{1, 0, "Note"}, {-13, 3, "Cannot read"}, {-14, 3, "Not found"}});
        packFolder = FixturePath("../../resources/data/packs/classic/");
        SeedRnd(kSeed);
        LoadPackOnly();
        pack_ = game->currentPack;
        ClearDebugLog();
    }
    void TearDown() override {
        pack_ = nullptr;
        GameFixture::TearDown();
    }

    // The level started by the game's level change, on a record of its own.
    LevelPtr Start(const LevelPtr& header) {
        game->gameStats = std::make_shared<GameStat>();
        EXPECT_EQ(game->LoadNextLevel(header->name), 0) << header->name;
        return game->currentLevel;
    }

    // The seeded player through one level, stepped as the play loop steps it; the level is
    // left in the game as the last step left it.
    LevelRun Autoplay(const LevelPtr& header, int seed = kSeed) {
        autoplay::LetGo(seed);
        g_gameSpeedFactor = 1.0f;
        ClearDebugLog();

        const Level& level = *Start(header);
        LevelRun run{.name = header->name};
        game->lives = pack_->startingLives;
        for (int step = 1; step <= kMaxSteps; ++step) {
            autoplay::PlayStep(*game, step);
            if (level.levelEndTTL != -1.0f) {
                run.steps = step;
                break;
            }
            if (level.gameOver != -1.0f) break;
        }
        run.score = static_cast<long long>(game->gameStats->score);
        run.lives = game->lives;
        for (const SpritePtr& p : pack_->packParticleSprites->spriteArray) run.particles += p ? 1 : 0;
        run.nextDraw = Rand(0, 999999);
        return run;
    }

    PackPtr pack_;  // the game's
};

// Each powerup caught in a running level does its work without a fault and plays its
// "award"; the gun that one of them gives then fires.
TEST_F(ClassicGame, EveryPowerupAwardsCleanlyAndTheGunFires) {
    const LevelPtr level = Start(pack_->levelsArray.back());
    const GameStatPtr stat = game->gameStats;
    int lives = 3;
    ClearDebugLog();
    for (const PowerupPtr& source : level->sourcePowerupsArray) {
        SCOPED_TRACE(source->name);
        auto powerup = std::make_shared<Powerup>();
        powerup->Clone(source);
        powerup->Initialize(300.0f, 600.0f, 0.0f, 1.0f, 1.0f);
        level->AddNainToBrick(0);
        powerup->AwardPowerup(level->AwardTargetsFor(stat, pack_->soundsArray, lives));
        EXPECT_EQ(powerup->isLive, 1) << "no \"award\" to play";
        EXPECT_EQ(powerup->powerupSprite->GetCurrentAnimationName(), "award");
        if (source->finishLevel != 0) level->mustClearBrickCount = 1;  // keep the level going
        if (!source->CreateShieldFromBrick.empty()) {
            EXPECT_FALSE(level->brickShield->bricksToCheck.empty());
        }
        powerup->Unlink();
        EXPECT_EQ(g_DebugLog, "");
    }
    ASSERT_NE(level->activeWeapon, nullptr);
    for (int step = 0; step < 60; ++step) {
        level->activeWeapon->triggerDown = 1;
        level->Update(stat, pack_->soundsArray, lives, 0);
    }
    int shots = 0;
    for (const BallPtr& ball : level->ballsArray) shots += ball->isWeaponBlast;
    EXPECT_GT(shots, 0);
    EXPECT_EQ(g_DebugLog, "");
}

// In the last level the gold brick is walled in by locked bricks: aimed at, it sent the ball
// back from the locks for ever, so the scripted player goes for the key first.
TEST_F(ClassicGame, TheScriptedPlayerAimsAtAStandingKeyBeforeBricksItWallsIn) {
    LevelPtr finale;
    for (const LevelPtr& header : pack_->levelsArray) {
        if (header->name == "Grand Finale") finale = header;
    }
    ASSERT_TRUE(finale);
    const LevelPtr level = Start(finale);
    std::vector<BrickPtr> keys;
    BrickPtr walledIn;
    for (const BrickPtr& brick : level->bricksArray) {
        if (brick->name == "key") keys.push_back(brick);
        if (brick->name == "gold") walledIn = brick;
        // Only the keys and what they wall in are left standing, as when the stall was seen.
        if (brick->mustClear == 1 && brick->name != "key" && brick->name != "gold") brick->isLive = 0;
    }
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(walledIn);
    ASSERT_GT(walledIn->brickSprite->y, keys[0]->brickSprite->y) << "the walled-in brick is the lower";
    const float impactX = walledIn->brickSprite->x;
    for (const BrickPtr& key : keys) {
        const Sprite* target = TargetBrick(*level, impactX);
        EXPECT_TRUE(target == keys[0]->brickSprite.get() || target == keys[1]->brickSprite.get());
        // The lock opens only when every key is gone.
        key->isLive = 0;
    }
    EXPECT_EQ(TargetBrick(*level, impactX), walledIn->brickSprite.get());
}

// Between balls the scripted player catches what falls: a powerup that comes down before the
// ball, but not one that would land with the ball, unless another ball is in play to spare.
TEST_F(ClassicGame, TheScriptedPlayerCatchesAPowerupThatLandsBeforeTheBall) {
    const LevelPtr level = Start(pack_->levelsArray.front());
    const Sprite& paddle = *level->playerPaddle->paddleSprite;
    const float wp = paddle.widthBound * paddle.xScale;
    // A ball in flight, at x 500, and a second one not yet in play.
    const auto free = [&](size_t i, float y, float vel) {
        Ball& ball = *level->ballsArray[i];
        ball.isLive = 1;
        ball.isStuck = kBallNotStuck;
        Sprite& s = *ball.ballSprite;
        s.x = 500.0f;
        s.y = paddle.y - s.heightBound * s.yScale - y;
        s.dx = 0.0f;
        s.dy = 1.0f;
        s.vel = vel;
    };
    level->powerupsArray = AppendNewPowerup(level->powerupsArray);
    Powerup& powerup = *level->powerupsArray.back();
    powerup.Clone(GetPowerupByName("points", level->sourcePowerupsArray));
    Sprite& p = *powerup.powerupSprite;
    const float powerupCentre = 100.0f;
    const auto underThePowerup = [&] { return std::fabs(PaddleTarget(*level) + wp / 2.0f - powerupCentre) < 1.0f; };
    const auto drop = [&](float above) {
        powerup.Initialize(powerupCentre, 0.0f, 0.0f, 1.0f, 1.0f);
        p.y = paddle.y - p.heightBound * p.yScale - above;
        p.dx = 0.0f;
        p.dy = 1.0f;
        p.vel = 1.0f;
    };
    // The powerup lands within a few steps, the ball long after: the paddle goes for it.
    drop(6.0f);
    free(0, 400.0f, 4.0f);
    EXPECT_TRUE(underThePowerup());
    // The ball lands first: the paddle waits under it.
    free(0, 2.0f, 4.0f);
    EXPECT_FALSE(underThePowerup());
    const float x = PaddleTarget(*level);
    EXPECT_LT(x, 500.0f + 2.0f);
    EXPECT_GT(x + wp, 500.0f);
    // Both land together: with one ball it stays with the ball, with a ball to spare it catches.
    drop(3.0f);  // three steps, as the ball's
    free(0, 4.0f, 1.5f);
    EXPECT_FALSE(underThePowerup());
    free(1, 300.0f, 2.0f);
    EXPECT_TRUE(underThePowerup());
}

// On a level with nains the rebound is sent at a brick a nain sits on, and a knocked-off nain is
// bounced on the paddle until it bursts; a ball over a standing shield brick is let past.
TEST_F(ClassicGame, TheScriptedPlayerAimsAtANainAndBouncesItAndLetsTheShieldReturnABall) {
    const LevelPtr header = GetLevelByName("Gnome Watch", pack_->levelsArray);
    ASSERT_NE(header, nullptr);
    const LevelPtr level = Start(header);
    const GameStatPtr stat = game->gameStats;
    ASSERT_FALSE(level->sourceNainsArray.empty());
    for (int tries = 0; tries < 1000 && level->nainsArray.empty(); ++tries) level->AddNainToBrick(0);
    ASSERT_EQ(level->nainsArray.size(), 1u);
    const NainPtr nain = level->nainsArray[0];
    const Sprite* seat = nain->parentBrick->brickSprite.get();
    const Sprite* lowest = nullptr;
    for (const BrickPtr& b : level->bricksArray) {
        if (b->mustClear == 1 && (!lowest || b->brickSprite->y > lowest->y)) lowest = b->brickSprite.get();
    }
    ASSERT_LT(seat->y, lowest->y) << "a nain sits on a brick with nothing above it, not the lowest";
    EXPECT_EQ(TargetBrick(*level, seat->x), seat);

    // Knocked off, it falls; with the ball on the paddle, the paddle goes under it.
    nain->MakeNainFall(5.0f);
    EXPECT_EQ(TargetBrick(*level, seat->x), lowest);
    const Sprite& paddle = *level->playerPaddle->paddleSprite;
    const float wp = paddle.widthBound * paddle.xScale;
    Sprite& body = *nain->nainSprite;
    body.x = 150.0f;
    body.y = 500.0f;
    body.dx = 0.0f;
    body.dy = 1.0f;
    body.vel = 2.0f;
    const float centre = body.x + body.widthBound * body.xScale / 2.0f;
    EXPECT_NEAR(PaddleTarget(*level) + wp / 2.0f, centre, 1.0f);
    // Bounced as often as it scores, it bursts on its own: the paddle leaves it.
    nain->currentBounces = nain->maxBounces;
    EXPECT_GT(std::fabs(PaddleTarget(*level) + wp / 2.0f - centre), 1.0f);

    // A shield, and a ball coming down over it: the paddle keeps out of the ball's way.
    auto shield = std::make_shared<Powerup>();
    shield->Clone(GetPowerupByName("shield", level->sourcePowerupsArray));
    int lives = 3;
    shield->AwardPowerup(level->AwardTargetsFor(stat, pack_->soundsArray, lives));
    ASSERT_FALSE(level->brickShield->bricksToCheck.empty());
    Ball& ball = *level->ballsArray[0];
    ball.isStuck = kBallNotStuck;
    Sprite& b = *ball.ballSprite;
    const float wb = b.widthBound * b.xScale;
    b.x = 300.0f;
    b.y = 400.0f;
    b.dx = 0.0f;
    b.dy = 1.0f;
    b.vel = 3.0f;
    const auto clear = [&] {
        const float x = PaddleTarget(*level);
        return x > b.x + wb || x + wp < b.x;
    };
    EXPECT_TRUE(clear());
    // Over a gap in the shield it is returned as ever.
    for (const BrickPtr& brick : level->brickShield->bricksToCheck) {
        const Sprite& s = *brick->brickSprite;
        if (s.x <= b.x && b.x + wb <= s.x + s.widthBound * s.xScale) brick->isLive = 0;
    }
    EXPECT_FALSE(clear());
    shield->Unlink();
}

TEST_F(ClassicGame, APlayerClearsEveryLevelAtNormal) {
    ASSERT_FALSE(pack_->levelsArray.empty());
    std::string table;
    const auto& levels = pack_->levelsArray;
    ASSERT_EQ(levels.size(), std::size(kClassicRuns));
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelPtr& header = levels[i];
        SCOPED_TRACE(header->name);
        const auto started = std::chrono::steady_clock::now();
        const LevelRun run = Autoplay(header);
        const LevelPtr& level = game->currentLevel;
        const GameStatPtr& stat = game->gameStats;
        EXPECT_GT(run.steps, 0) << "not cleared within " << kMaxSteps << " steps, " << run.lives << " lives left";
        EXPECT_EQ(level->mustClearBrickCount, 0);
        EXPECT_EQ(g_DebugLog, "");
        EXPECT_GT(stat->score, 0);
        if (i + 1 < levels.size()) {
            EXPECT_EQ(level->nextLevel, levels[i + 1]->name);
        } else {
            EXPECT_EQ(level->nextLevel, "");
            EXPECT_NE(level->gameOver, -1.0f) << "the last level ends the game";
        }
        EXPECT_GT(run.particles, 0) << "the trails and bursts made no particles";
        EXPECT_EQ(run.Line(), kClassicRuns[i].Line());
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        const std::string line = run.Line() + "  (" + std::to_string(ms.count()) + " ms)\n";
        table += line;
        RecordProperty(header->name, line);
    }
    std::printf("%s", table.c_str());
}

// With this seed the first level's ball settled into a round trip that met none of the 21 bricks
// left, and the scripted player's aim kept it there until the steps ran out.
TEST_F(ClassicGame, TheScriptedPlayerTurnsItsAimWhenNoBrickGoesForLong) {
    const LevelRun run = Autoplay(pack_->levelsArray.front(), 353);
    EXPECT_GT(run.steps, 0) << "not cleared within " << kMaxSteps << " steps, "
                            << game->currentLevel->mustClearBrickCount << " bricks left";
    EXPECT_EQ(g_DebugLog, "");
}

// A small pool is full most of the time, so nearly every particle born replaces one chosen
// at random: the level plays as recorded, and the pool never grows.
TEST_F(ClassicGame, AFullParticlePoolReplacesRandomParticles) {
    const LevelPtr header = GetLevelByName("Wildfire", pack_->levelsArray);
    ASSERT_NE(header, nullptr);
    pack_->packParticleSprites->Initialize(24);
    const LevelRun run = Autoplay(header);
    EXPECT_EQ(g_DebugLog, "");
    EXPECT_EQ(pack_->packParticleSprites->spriteArray.size(), 24u);
    EXPECT_EQ(run.Line(), (LevelRun{"Wildfire", 832, 1260, 3, 24, 670788}).Line());
}

}  // namespace
