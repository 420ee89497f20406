// The level's goals in play: the conditions, the success actions and what they leave in the
// level and the game, the countdown of timed goals and how often a goal is awarded.
#include <climits>

#include "levelcore_support.h"
#include "media/sounds.h"
#include "support/support.h"

using namespace levelcore;

namespace {

// Fixture for the goal tests. Levels built through Keep are unlinked in TearDown, and outcomes are
// read from the level, the caller's life count, the shared stat and the award notes in the debug
// log.
class LevelGoalsTest : public LevelCoreTest {
protected:
    void SetUp() override {
        LevelCoreTest::SetUp();
        stat = std::make_shared<GameStat>();
        // A multiplier other than 1 makes a reset visible: "lose life" puts it back to 1, the
        // other actions leave it at 5.
        stat->scoreMultiplier = 5;
    }
    void TearDown() override {
        // The levels are unlinked before the base fixture is torn down, the reverse of the order
        // in which they were set up.
        for (LevelPtr& level : levels) level->Unlink();
        levels.clear();
        LevelCoreTest::TearDown();
    }
    // Registers the level for TearDown, so it is unlinked even when a failed ASSERT leaves the
    // test early.
    LevelPtr Keep(LevelPtr level) {
        levels.push_back(level);
        return level;
    }
    // Goes through LoadFromXML rather than setting fields, so the tests also depend on how type,
    // action, time and repeats are read from the XML.
    static GoalPtr MakeGoal(const std::string& xml) {
        auto goal = std::make_shared<Goal>();
        goal->LoadFromXML(xml);
        return goal;
    }
    // Counts the award notes since the last ClearDebugLog. The whole note must match, so awards of
    // "stop music" are not counted for "music".
    static int Awards(const std::string& successType) {
        int count = 0;
        for (const std::string& note : Notes()) count += note == "Awarding goal: " + successType;
        return count;
    }

    GameStatPtr stat;
    // Empty except in the music test, which fills it and unlinks its sounds itself.
    std::vector<SoundPtr> sounds;
    std::vector<LevelPtr> levels;
};

TEST_F(LevelGoalsTest, OneGoalStepAgainstTheLevelState) {
    struct Case {
        const char* what;
        std::string goalType;
        bool timed;  // time 0: runs out at the first step, whatever the type
        std::string successType, action;
        // In the timed rows mustClear is 9 and ballsAlive is 1, which leaves "clear level" and
        // "lose ball" unmet, so the award can come from the clock alone.
        int lives, mustClear, ballsAlive;
        // For both fields -1 means that no countdown is running. A gameOver of 0 means the game
        // has ended already, which is not the same as -1.
        float gameOver, grace;
        // after the step
        int awards, livesOut;
        float gameOverOut, newPaddleOut;
        std::string nextLevelOut;
        float levelEndOut;
        int multiplierOut;
    };
    // Losing lives stops at 0, and the game over countdown of 100 starts only when the loss
    // exceeds the lives held: 1 life less 2 gives 0 and 100, while 1 less 1 gives 0 and leaves -1.
    // The action is read as a leading number, so "1 life" takes 1 and "many" takes 0, yet the
    // multiplier is still reset. Taking -2147483648 from 3 would overflow an int, hence the
    // expected INT_MAX. For "fade out" and "game over", text that yields no finite number counts
    // as 0.
    const Case cases[] = {
        {"clear level met at 0", "clear level", false, "level", "Forest", 3, 0, 1, -1, -1,  //
         1, 3, -1, -1, "Forest", 50, 5},
        {"clear level met below 0", "clear level", false, "level", "Cave", 3, -2, 1, -1, -1,  //
         1, 3, -1, -1, "Cave", 50, 5},
        {"clear level not met", "clear level", false, "level", "Forest", 3, 1, 1, -1, -1,  //
         0, 3, -1, -1, "", -1, 5},
        {"type differing in case", "Clear level", false, "level", "Forest", 3, 0, 1, -1, -1,  //
         0, 3, -1, -1, "", -1, 5},
        {"type with a trailing space", "clear level ", false, "level", "Forest", 3, 0, 1, -1, -1,  //
         0, 3, -1, -1, "", -1, 5},
        {"unknown type", "win", false, "level", "Forest", 3, 0, 0, -1, -1,  //
         0, 3, -1, -1, "", -1, 5},
        {"lose ball met", "lose ball", false, "lose life", "1", 3, 9, 0, -1, -1,  //
         1, 2, -1, -1, "", -1, 1},
        {"lose ball with a ball alive", "lose ball", false, "lose life", "1", 3, 9, 1, -1, -1,  //
         0, 3, -1, -1, "", -1, 5},
        {"lose ball during the grace period", "lose ball", false, "lose life", "1", 3, 9, 0, -1, 30,  //
         0, 3, -1, -1, "", -1, 5},
        {"lose ball while the game ends", "lose ball", false, "lose life", "1", 3, 9, 0, 40, -1,  //
         0, 3, 40, -1, "", -1, 5},
        {"game over met", "game over", false, "game over", "75", 0, 9, 1, -1, -1,  //
         1, 0, 75, -1, "", -1, 5},
        {"game over with a life left", "game over", false, "game over", "75", 1, 9, 1, -1, -1,  //
         0, 1, -1, -1, "", -1, 5},
        {"game over once the game has ended", "game over", false, "game over", "75", 0, 9, 1, 0, -1,  //
         0, 0, 0, -1, "", -1, 5},
        {"timed goal ignores its type", "clear level", true, "fade out", "30", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", 30, 5},
        {"lose the last life and more", "", true, "lose life", "2", 1, 9, 1, -1, -1,  //
         1, 0, 100, -1, "", -1, 1},
        {"lose two of three", "", true, "lose life", "2", 3, 9, 1, -1, -1,  //
         1, 1, -1, -1, "", -1, 1},
        {"lose exactly the last life", "", true, "lose life", "1", 1, 9, 1, -1, -1,  //
         1, 0, -1, -1, "", -1, 1},
        {"a negative loss gives a life", "", true, "lose life", "-1", 3, 9, 1, -1, -1,  //
         1, 4, -1, -1, "", -1, 1},
        {"no number takes nothing", "", true, "lose life", "many", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", -1, 1},
        {"a number with a tail", "", true, "lose life", "1 life", 3, 9, 1, -1, -1,  //
         1, 2, -1, -1, "", -1, 1},
        {"a huge gift saturates", "", true, "lose life", "-2147483648", 3, 9, 1, -1, -1,  //
         1, INT_MAX, -1, -1, "", -1, 1},
        {"kill paddle with lives", "", true, "kill paddle", "", 2, 9, 1, -1, -1,  //
         1, 2, -1, 200, "", -1, 5},
        {"kill paddle without lives", "", true, "kill paddle", "", 0, 9, 1, -1, -1,  //
         1, 0, -1, -1, "", -1, 5},
        {"fade out without a number", "", true, "fade out", "", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", 0, 5},
        {"fade out that would never end", "", true, "fade out", "nan", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", 0, 5},
        {"game over without a number", "", true, "game over", "", 3, 9, 1, -1, -1,  //
         1, 3, 0, -1, "", -1, 5},
        {"game over that would never come", "", true, "game over", "inf", 3, 9, 1, -1, -1,  //
         1, 3, 0, -1, "", -1, 5},
        {"success type differing in case", "", true, "Level", "Forest", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", -1, 5},
        {"unknown success type", "", true, "bonus", "100", 3, 9, 1, -1, -1,  //
         1, 3, -1, -1, "", -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh level for each row, because an award changes the level and would colour the rows
        // after it.
        LevelPtr level = Keep(BuildLevel(pack, {.balls = 2, .bricks = 4, .sourceNains = 0}));
        // Blanked so that a name found here after the step can only have come from the goal.
        level->nextLevel = "";
        level->mustClearBrickCount = c.mustClear;
        level->ballsAlive = c.ballsAlive;
        level->gameOver = c.gameOver;
        level->newPaddleGracePeriod = c.grace;
        // The stat outlives the row, and a "lose life" row leaves its multiplier at 1.
        stat->scoreMultiplier = 5;
        // Leaving out the time element makes the goal untimed, so its type decides. With a time of
        // 0 the first step takes the clock below 0 and the type is not consulted.
        GoalPtr goal = MakeGoal(GoalXml(c.goalType, c.successType, c.action, c.timed ? "<time>0</time>" : ""));
        int lives = c.lives;
        // Cleared after the level and goal are built, so that the notes checked below come from
        // the step itself.
        ClearDebugLog();

        // The result is 0 whether or not the goal was awarded, so callers cannot learn of an award
        // from it.
        EXPECT_EQ(level->UpdateGoal(goal, sounds, lives, stat), 0);

        EXPECT_EQ(Awards(c.successType), c.awards);
        // Together with the count above this shows that the step logged no note besides the award.
        EXPECT_EQ(Notes().size(), static_cast<size_t>(c.awards));
        EXPECT_EQ(lives, c.livesOut);
        EXPECT_EQ(level->gameOver, c.gameOverOut);
        EXPECT_EQ(level->newPaddleTTL, c.newPaddleOut);
        EXPECT_EQ(level->nextLevel, c.nextLevelOut);
        EXPECT_EQ(level->levelEndTTL, c.levelEndOut);
        EXPECT_EQ(stat->scoreMultiplier, c.multiplierOut);
        // Holds for the unknown types and unreadable numbers too: they are passed over or read as
        // 0 without a logged fault.
        EXPECT_TRUE(FaultLines().empty());
    }
}

// With 25 per step the clock goes 75, 50, 25, 0. Standing at 0 does not count as run out; the
// fifth step would take it to -25, and that awards the goal.
TEST_F(LevelGoalsTest, TimedGoalCountsDownByFrameTimeAndIsAwardedWhenItDropsBelowZero) {
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 1, .bricks = 4, .sourceNains = 0}));
    g_frameDelay = 25;
    // Goal time does not follow the game speed.
    g_gameSpeedFactor = 2.5f;
    GoalPtr goal = MakeGoal(GoalXml("lose ball", "stop music", "", "<time>100</time>"));
    int lives = 3;
    for (int expected : {75, 50, 25, 0}) {
        level->UpdateGoal(goal, sounds, lives, stat);
        EXPECT_EQ(goal->timeRemaining, expected);
        EXPECT_EQ(Awards("stop music"), 0);
    }
    level->UpdateGoal(goal, sounds, lives, stat);
    // The stored value is held at 0 and does not show the overshoot of -25.
    EXPECT_EQ(goal->timeRemaining, 0);
    EXPECT_EQ(Awards("stop music"), 1);
    // The configured time must survive the countdown, since a goal with repeats is re-armed from
    // it.
    EXPECT_EQ(goal->time, 100);
}

// A spent timed goal used to stay live at 0 and be awarded again on every later step, so a
// timed "lose life" took every life at once. Each run-out now awards once; repeats re-arms
// the goal with its configured time that many more times, and then it retires.
TEST_F(LevelGoalsTest, TimedGoalIsAwardedOncePerRunOutAndRepeatsAsConfigured) {
    struct Case {
        const char* what;
        int time, repeats, frameDelay, steps;
        // repeatsLeft falls when the goal is re-armed, not when the new run ends, so a goal on its
        // final run is live with 0 repeats left.
        int awards, isLive, timeRemaining, repeatsLeft;
    };
    // With time 60 and a frame of 30 a run goes 30, 0, below 0 and so takes three steps. Two
    // repeats make three runs, awarded at steps 3, 6 and 9. Stopped after step 7, the goal has two
    // awards and stands at 30 in its last run. With time 0 each step is a whole run, so three
    // repeats give awards at steps 1 to 4. A frame of 0 leaves the clock at 0, which is not below
    // it.
    const Case cases[] = {
        {"runs out at once, no repeats", 0, 0, 30, 50, 1, 0, 0, 0},
        {"runs out later, no repeats", 100, 0, 30, 50, 1, 0, 0, 0},
        {"lands on 0 without running out", 120, 0, 30, 4, 0, 1, 0, 0},
        {"two repeats, all spent", 60, 2, 30, 20, 3, 0, 0, 0},
        {"two repeats, caught between runs", 60, 2, 30, 7, 2, 1, 30, 0},
        {"repeats of a goal that runs out at once", 0, 3, 30, 10, 4, 0, 0, 0},
        {"a frame time of 0 never runs it out", 0, 0, 0, 10, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDebugLog();
        LevelPtr level = Keep(BuildLevel(pack, {.balls = 1, .bricks = 4, .sourceNains = 0}));
        g_frameDelay = c.frameDelay;
        GoalPtr goal = MakeGoal(
            GoalXml("lose ball", "lose life", "1",
                    "<time>" + std::to_string(c.time) + "</time><repeats>" + std::to_string(c.repeats) + "</repeats>"));
        // More lives than the largest award count, 4, so the lives lost equal the awards and the
        // game over countdown is not set off.
        int lives = 10;
        for (int i = 0; i < c.steps; ++i) level->UpdateGoal(goal, sounds, lives, stat);
        EXPECT_EQ(Awards("lose life"), c.awards);
        EXPECT_EQ(lives, 10 - c.awards);
        EXPECT_EQ(level->gameOver, -1.0f);
        EXPECT_EQ(goal->isLive, c.isLive);
        EXPECT_EQ(goal->timeRemaining, c.timeRemaining);
        EXPECT_EQ(goal->repeats, c.repeatsLeft);
        EXPECT_EQ(goal->time, c.time);
    }
}

// The repeats setting does not limit an untimed goal: five steps give five awards, and repeats
// stays at 2. A goal that should act once therefore needs its own action to end the condition, or
// a time.
TEST_F(LevelGoalsTest, UntimedGoalFiresAtEveryStepWhileItsConditionHolds) {
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 1, .bricks = 4, .sourceNains = 0}));
    level->mustClearBrickCount = 0;
    GoalPtr goal = MakeGoal(GoalXml("clear level", "stop music", "", "<repeats>2</repeats>"));
    int lives = 3;
    for (int i = 0; i < 5; ++i) level->UpdateGoal(goal, sounds, lives, stat);
    EXPECT_EQ(Awards("stop music"), 5);
    EXPECT_EQ(goal->isLive, 1);
    EXPECT_EQ(goal->repeats, 2);
    // A timeRemaining of -1 marks a goal without a clock, as distinct from 0, which a timed goal
    // can reach and still be live.
    EXPECT_EQ(goal->timeRemaining, -1);

    // One brick left to clear ends the condition, so the total stays at 5.
    level->mustClearBrickCount = 1;
    level->UpdateGoal(goal, sounds, lives, stat);
    EXPECT_EQ(Awards("stop music"), 5);

    // A retired goal is skipped whatever the level's state.
    level->mustClearBrickCount = 0;
    goal->isLive = 0;
    level->UpdateGoal(goal, sounds, lives, stat);
    EXPECT_EQ(Awards("stop music"), 5);
}

// Goals of one step run in order, each against the state the goals before it left.
TEST_F(LevelGoalsTest, LoseLifeAheadOfKillPaddleBringsANewBallOnlyWithLivesLeft) {
    struct Case {
        int lives;
        int livesOut;
        float gameOver, newPaddleTTL;
        int paddleKills;
    };
    // From 2 lives the loss leaves 1, so killing the paddle schedules a new one in 200. From 1 it
    // leaves 0: the paddle dies and none is scheduled, but the game over countdown is left to a
    // "game over" goal. From 0 the loss itself starts the countdown at 100, and "lose ball" no
    // longer holds for the second goal, so the paddle stays idle.
    const Case cases[] = {{2, 1, -1, 200, 1}, {1, 0, -1, -1, 1}, {0, 0, 100, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lives);
        ClearDebugLog();
        LevelPtr level = Keep(BuildLevel(pack, {.balls = 2, .bricks = 4, .sourceNains = 0}));
        level->ballsAlive = 0;
        // The order carries the rule. With "kill paddle" first, a player on the last life would
        // still count as having one and a new paddle would be scheduled.
        std::vector<GoalPtr> goals = {MakeGoal(GoalXml("lose ball", "lose life", "1")),
                                      MakeGoal(GoalXml("lose ball", "kill paddle", ""))};
        int lives = c.lives;
        for (const GoalPtr& goal : goals) level->UpdateGoal(goal, sounds, lives, stat);
        EXPECT_EQ(lives, c.livesOut);
        EXPECT_EQ(level->gameOver, c.gameOver);
        EXPECT_EQ(level->newPaddleTTL, c.newPaddleTTL);
        EXPECT_EQ(Awards("lose life"), 1);
        EXPECT_EQ(Awards("kill paddle"), c.paddleKills);
        EXPECT_EQ(level->playerPaddle->paddleSprite->GetCurrentAnimationName(), c.paddleKills ? "_die" : "idle");
    }
}

TEST_F(LevelGoalsTest, KillPaddleStopsEverythingInPlay) {
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 3, .bricks = 6, .sourceNains = 2}));
    // A second nain whose body has no "_kill paddle" animation, empty-handed.
    level->nainsArray = AppendNewNain(level->nainsArray);
    NainPtr imp = level->nainsArray.back();
    // The clone is tied to brick 2 from both sides, parentBrick and currentNain, as a seated nain
    // is.
    imp->Clone(level->sourceNainsArray[1]);
    imp->parentBrick = level->bricksArray[2];
    level->bricksArray[2]->currentNain = imp;
    NainPtr gnome = level->nainsArray[0];
    // Keeps the projectile reachable, because the nain drops its own reference during the award.
    ProjectilePtr rock = gnome->currentProjectile;
    ASSERT_NE(rock, nullptr);
    // The rock must start out attached to a parent sprite, or the expired check after the award
    // would prove nothing.
    ASSERT_FALSE(rock->projectileSprite->parentSprite.expired());
    // Starts the timers and the shake on each brick so that their reset can be seen.
    for (const BrickPtr& brick : level->bricksArray) {
        brick->ttl = 5;
        brick->ttExplode = 3;
        brick->ttFreeze = 2;
        brick->brickSprite->shake = 2;
    }
    // A second reference, since the level lets go of the weapon and its state is examined
    // afterwards.
    WeaponPtr weapon = level->activeWeapon;
    // Values that differ from the 1, 10 and -1 expected below, so that the award must have
    // replaced them.
    SetGlobalGameSpeed(0.3f, 2.0f, 40.0f);
    auto goal = MakeGoal(GoalXml("", "kill paddle", ""));
    int lives = 2;
    ClearDebugLog();

    // AwardGoal is called directly, past the clock and the condition, so the goal needs no type.
    EXPECT_EQ(level->AwardGoal(goal, sounds, lives, stat), 0);

    EXPECT_EQ(level->newPaddleTTL, 200.0f);
    EXPECT_EQ(g_gameSpeedTargetModulation, 1.0f);
    EXPECT_EQ(g_gameSpeedModulationRate, 10.0f);
    EXPECT_EQ(g_gameSpeedModulationTTL, -1.0f);
    EXPECT_EQ(level->playerPaddle->paddleSprite->GetCurrentAnimationName(), "_die");
    EXPECT_EQ(level->activeWeapon, nullptr);
    EXPECT_EQ(weapon->weaponSprite, nullptr);  // unlinked on the way out
    for (const BallPtr& ball : level->ballsArray) EXPECT_EQ(ball->isLive, 0);
    for (const BrickPtr& brick : level->bricksArray) {
        EXPECT_EQ(brick->ttl, -1.0f);
        EXPECT_EQ(brick->ttExplode, -1.0f);
        EXPECT_EQ(brick->ttFreeze, -1.0f);
        EXPECT_EQ(brick->brickSprite->shake, 0.0f);
        // The bricks lose their pending timers but are not destroyed.
        EXPECT_EQ(brick->isLive, 1);
    }
    EXPECT_EQ(gnome->nainSprite->GetCurrentAnimationName(), "_kill paddle");
    EXPECT_EQ(gnome->distracted, 200.0f);
    EXPECT_EQ(rock->status, "falling");
    EXPECT_TRUE(rock->projectileSprite->parentSprite.expired());
    // Out of hand once thrown, so the nain can take up a new one later.
    EXPECT_EQ(gnome->currentProjectile, nullptr);
    // Without the animation the body keeps its current one, yet the nain is distracted for as long
    // as the gnome, 200.
    EXPECT_EQ(imp->nainSprite->GetCurrentAnimationName(), "at rest");
    EXPECT_EQ(imp->distracted, 200.0f);
    EXPECT_EQ(Notes(), std::vector<std::string>{"Awarding goal: kill paddle"});
    EXPECT_TRUE(FaultLines().empty());

    // With no paddle in the level the rest still happens.
    LevelPtr bare = Keep(BuildLevel(pack, {.balls = 2, .bricks = 4, .sourceNains = 0, .paddle = false}));
    ClearDebugLog();
    bare->AwardGoal(goal, sounds, lives, stat);
    for (const BallPtr& ball : bare->ballsArray) EXPECT_EQ(ball->isLive, 0);
    EXPECT_EQ(bare->activeWeapon, nullptr);
    EXPECT_EQ(bare->nainsArray[0]->distracted, 200.0f);
    EXPECT_EQ(bare->nainsArray[0]->currentProjectile, nullptr);
    EXPECT_EQ(Notes(), std::vector<std::string>{"Awarding goal: kill paddle"});
    EXPECT_TRUE(FaultLines().empty());
}

TEST_F(LevelGoalsTest, LevelActionEndsTheLevel) {
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 3, .bricks = 4, .sourceNains = 0}));
    // One ball is dead beforehand, so the award also meets a ball it has nothing to do for.
    level->ballsArray[1]->isLive = 0;
    SetGlobalGameSpeed(2.0f, 1.0f, 15.0f);
    int lives = 3;
    level->AwardGoal(MakeGoal(GoalXml("", "level", "Forest Deep")), sounds, lives, stat);
    EXPECT_EQ(level->nextLevel, "Forest Deep");
    // The level does not end at once: the award starts a countdown of 50 and stores the name of
    // the next level.
    EXPECT_EQ(level->levelEndTTL, 50.0f);
    for (const BallPtr& ball : level->ballsArray) EXPECT_EQ(ball->isLive, 0);
    EXPECT_EQ(g_gameSpeedTargetModulation, 1.0f);
    EXPECT_EQ(g_gameSpeedModulationRate, 10.0f);
    EXPECT_EQ(g_gameSpeedModulationTTL, -1.0f);
    // The paddle and the nains are not touched.
    EXPECT_EQ(level->playerPaddle->paddleSprite->GetCurrentAnimationName(), "idle");
    EXPECT_NE(level->nainsArray[0]->currentProjectile, nullptr);
    EXPECT_NE(level->activeWeapon, nullptr);
}

TEST_F(LevelGoalsTest, MusicActionsChangeOrStopTheMusic) {
    for (const char* name : {"tune", "other"}) {
        sounds = AppendNewSound(sounds);
        // Both sounds load the same recording, so the checks below tell them apart by name.
        sounds.back()->LoadFromFile(FixturePath("media/blip.wav"), name);
        sounds.back()->SetLoops(1);
    }
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 1, .bricks = 4, .sourceNains = 0}));
    struct Step {
        const char* successType;
        const char* action;
        const char* playing;  // the sound in the music slot while music plays; "" silence
    };
    // Names are matched with case: "Tune" finds no sound, and the music that was playing stops all
    // the same. "stop music" pays no heed to its action, even when that names a loaded sound. The
    // steps share one mixer, so each starts from what the step before left playing.
    const Step steps[] = {
        {"music", "tune", "tune"},  {"music", "other", "other"}, {"music", "Tune", ""},  {"music", "tune", "tune"},
        {"stop music", "tune", ""}, {"music", "other", "other"}, {"stop music", "", ""},
    };
    int lives = 3;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.successType) + " " + s.action);
        level->AwardGoal(MakeGoal(GoalXml("", s.successType, s.action)), sounds, lives, stat);
        if (*s.playing) {
            EXPECT_EQ(g_MasterMixer->MusicPlaying(), 1);
            ASSERT_NE(g_MasterMixer->soundArray[0], nullptr);
            EXPECT_EQ(g_MasterMixer->soundArray[0]->name, s.playing);
        } else {
            EXPECT_EQ(g_MasterMixer->MusicPlaying(), 0);
        }
    }
    // The failed "Tune" step is among the five, because the award is noted whether or not the
    // sound is found.
    EXPECT_EQ(Awards("music"), 5);
    EXPECT_EQ(Awards("stop music"), 2);
    EXPECT_TRUE(FaultLines().empty());
    // The music ends before the sounds are unlinked, so that the mixer is not left playing one of
    // them.
    g_MasterMixer->EndMusic();
    for (SoundPtr& sound : sounds) sound->Unlink();
}

TEST_F(LevelGoalsTest, FailuresAreLoggedUnderTheOperationThatMetThem) {
    LevelPtr level = Keep(BuildLevel(pack, {.balls = 1, .bricks = 4, .sourceNains = 0}));
    const std::string null = "Attempt to access field or method of Null object";
    int lives = 3;
    GoalPtr music = MakeGoal(GoalXml("", "music", "tune"));
    GoalPtr loss = MakeGoal(GoalXml("", "lose life", "3"));
    ClearDebugLog();

    // Each of the three operations checks the goal for itself. A null goal given to UpdateGoal
    // yields one line under its own name and none from TestGoal or AwardGoal.
    level->UpdateGoal(nullptr, sounds, lives, stat);
    level->TestGoal(nullptr, sounds, lives, stat);
    level->AwardGoal(nullptr, sounds, lives, stat);
    // Without a mixer the award is noted first and fails afterwards, so the note stands ahead of
    // the fault in the expected log.
    g_MasterMixer = nullptr;
    level->AwardGoal(music, sounds, lives, stat);
    EXPECT_EQ(DebugLogLines(), (std::vector<std::string>{
                                   "level:Level.UpdateGoal() " + null,
                                   "level:Level.TestGoal() " + null,
                                   "level:Level.AwardGoal() " + null,
                                   " NOTE: Note (Awarding goal: music)",
                                   "level:Level.AwardGoal() " + null,
                               }));

    // Without a game record a lost life still counts, and the game still ends past the last.
    ClearDebugLog();
    lives = 1;
    // Taking 3 from 1 life ends at 0 with the countdown at 100. The missing stat only means there
    // is no multiplier to reset, and no fault is logged for it.
    level->AwardGoal(loss, sounds, lives, nullptr);
    EXPECT_EQ(lives, 0);
    EXPECT_EQ(level->gameOver, 100.0f);
    EXPECT_TRUE(FaultLines().empty());
}

}  // namespace
