// Bricks in play: what each kind of hit does, freezing and fire running along a row of bricks,
// key bricks, next forms scoring one by one, the fuse, timers and the nain on a brick.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pieces/nain.h"
#include "test_brick_support.h"

using namespace bricktest;

namespace {

// -1: the timer is off; otherwise it runs and holds a value in [low, high).
struct Timer {
    // The range is half-open, so {0, 5} accepts 0 but not 5.
    float low, high;
};
// Both ends are -1, but ExpectTimer looks only at low to recognise a timer that is off.
constexpr Timer kOff{-1.0f, -1.0f};

// Checks one timer and names it in a failure. An off timer must equal -1 exactly, because that
// value is a marker and not a small remaining time. A running one is checked against a range,
// because part of it is random.
void ExpectTimer(const char* what, float value, Timer expected) {
    SCOPED_TRACE(what);
    if (expected.low == -1.0f) {
        EXPECT_EQ(value, -1.0f);
    } else {
        EXPECT_GE(value, expected.low);
        EXPECT_LT(value, expected.high);
    }
}

// One row of the hit table: the state of a brick before a single hit, the hit, and everything that
// must be true right afterwards. The rows are filled by position, so a new field must go in at the
// same place in each of them.
struct DamageCase {
    const char* label;
    std::string tags;  // of the brick's template; it is worth 10 points
    // Which death animations the sprite gets. This decides between "frozen_kill", the fallback to
    // "kill", and no death animation at all.
    Deaths deaths;
    bool frozen;
    // Written into isLive after the level has started, so a dead brick is otherwise set up like a
    // live one.
    int liveBefore;
    BrickHit hit;
    // Strength after the hit, with the subtraction held inside the int range. A factor of -1 turns
    // 1 into 1 - (-1) = 2, and 5 - (-2147483648) stops at INT_MAX instead of wrapping round to a
    // negative, dead value.
    int strength;
    int isLive;
    // Kept apart from isLive because a dead brick's sprite lives on while its death animation
    // plays. It is 0 only in the row that has no death animation.
    int spriteLive;
    // ttl ends in death, ttFreeze ends in the brick being frozen, and ttExplode runs out without
    // harming the brick.
    Timer ttl, ttFreeze, ttExplode;
    int isExplosive;
    // The animation current after the hit. "idle" means that the hit started none.
    const char* animation;
    // What Damage returns: 1 only if the brick died for good and has to be cleared. A brick that
    // survives, turns into its next form or is not must-clear gives 0, even where it scores.
    int result;
    int64_t score;
};

// Each row gets its own pack, level and score record, so rows can be added, removed or reordered
// without affecting one another.
TEST_F(BrickTest, EachKindOfHitOnEachKindOfBrick) {
    // clang-format off
    const DamageCase cases[] = {
        // label, template tags, death animations, frozen, live before, hit,
        // strength, isLive, sprite live, ttl, ttFreeze, ttExplode, isExplosive, animation, result, score
        {"plain hit kills", "", Deaths::Both, false, 1, {.physical = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "kill", 1, 10},
        {"not must-clear", "<mustClear>0</mustClear>", Deaths::Both, false, 1, {.physical = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "kill", 0, 10},
        {"strong brick survives", "<strength>3</strength>", Deaths::Both, false, 1, {.physical = 1},
         2, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"a hit of no kind", "", Deaths::Both, false, 1, {},
         1, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"ice starts freezing", "", Deaths::Both, false, 1, {.ice = 1},
         1, 1, 1, kOff, {0, 5}, kOff, 0, "sound_struck", 0, 0},
        {"ice and plow cannot break a freezable brick", "", Deaths::Both, false, 1, {.ice = 1, .plow = 1},
         1, 1, 1, kOff, {0, 5}, kOff, 0, "sound_struck", 0, 0},
        {"ice damage on a freezable brick", "<iceDamage>5</iceDamage>", Deaths::Both, false, 1, {.ice = 1},
         1, 1, 1, kOff, {0, 5}, kOff, 0, "sound_struck", 0, 0},
        {"ice on an unfreezable brick", "<isFreezeable>0</isFreezeable>", Deaths::Both, false, 1, {.ice = 1},
         1, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"ice damage on an unfreezable brick", "<isFreezeable>0</isFreezeable><iceDamage>1</iceDamage>",
         Deaths::Both, false, 1, {.ice = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "kill", 1, 10},
        {"second ice hit shatters", "", Deaths::Both, true, 1, {.ice = 1},
         1, 1, 1, {0, 5}, kOff, kOff, 0, "sound_struck", 0, 0},
        {"fire sets a burnable brick burning", "<strength>3</strength>", Deaths::Both, false, 1, {.fire = 1},
         2, 1, 1, {0, 15}, kOff, kOff, 1, "sound_struck", 0, 0},
        {"fire kills a weak burnable brick", "", Deaths::Both, false, 1, {.fire = 1},
         0, 0, 1, {0, 15}, kOff, kOff, 1, "kill", 1, 10},
        {"fire on a brick that cannot burn", "<strength>3</strength><isBurnable>0</isBurnable>",
         Deaths::Both, false, 1, {.fire = 1},
         2, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"explosive but not burnable only waits",
         "<strength>3</strength><isBurnable>0</isBurnable><isExplosive>1</isExplosive>",
         Deaths::Both, false, 1, {.physical = 1},
         2, 1, 1, kOff, kOff, {0, 15}, 1, "sound_struck", 0, 0},
        {"fire on a frozen brick", "<strength>3</strength>", Deaths::Both, true, 1, {.fire = 1},
         2, 1, 1, {0, 15}, kOff, kOff, 1, "sound_struck", 0, 0},
        {"electric", "<strength>2</strength>", Deaths::Both, false, 1, {.electric = 1},
         1, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"electric on a shock-proof brick", "<strength>2</strength><electricDamage>0</electricDamage>",
         Deaths::Both, false, 1, {.electric = 1},
         2, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"plow", "<strength>50</strength>", Deaths::Both, false, 1, {.plow = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "kill", 1, 10},
        {"plow other than 1 does nothing", "<strength>50</strength>", Deaths::Both, false, 1, {.plow = 2},
         50, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"negative factor heals", "<physicalDamage>-1</physicalDamage>", Deaths::Both, false, 1, {.physical = 1},
         2, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"healing stops at the top", "<strength>5</strength><physicalDamage>-2147483648</physicalDamage>",
         Deaths::Both, false, 1, {.physical = 1},
         INT_MAX, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 0},
        {"damage stops at the bottom", "<strength>-2147483647</strength><physicalDamage>2147483647</physicalDamage>",
         Deaths::Both, false, 1, {.physical = 1},
         INT_MIN, 0, 1, kOff, kOff, kOff, 0, "kill", 1, 10},
        {"frozen brick killed", "", Deaths::Both, true, 1, {.physical = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "frozen_kill", 1, 10},
        {"frozen brick without frozen_kill", "", Deaths::KillOnly, true, 1, {.physical = 1},
         0, 0, 1, kOff, kOff, kOff, 0, "kill", 1, 10},
        {"no kill animation: the body goes at once", "", Deaths::None, false, 1, {.physical = 1},
         0, 0, 0, kOff, kOff, kOff, 0, "idle", 1, 10},
        {"dead brick ignores hits", "", Deaths::Both, false, 0, {.physical = 1, .fire = 1, .ice = 1, .electric = 1, .plow = 1},
         1, 0, 1, kOff, kOff, kOff, 0, "idle", 0, 0},
        {"next form takes over", "<nextBrickName>next</nextBrickName>", Deaths::Both, false, 1, {.physical = 1},
         2, 1, 1, kOff, kOff, kOff, 0, "sound_struck", 0, 10},
    };
    // clang-format on
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The same seed for each row makes the random part of the fuses repeatable. The expected
        // ranges do not depend on which seed it is.
        SeedRnd(5);
        TestPack p;
        p.sprites = {BrickSprite("block", 30, 15, 3, c.deaths)};
        // The "next" form is loaded for each row, but only the row whose tags name it turns into
        // it.
        p.Load({BrickXml("b", "<points>10</points>" + c.tags), BrickXml("next", "<strength>2</strength>")});
        TestLevel l;
        BrickPtr brick = l.Place(p, "b", 100, 100);
        l.Start();
        brick->isLive = c.liveBefore;
        // Freezes the sprite directly, without an ice hit and its delay. That is why ttFreeze is
        // still off in the rows that start frozen.
        if (c.frozen) brick->brickSprite->SetFreeze(1);
        auto record = std::make_shared<GameStat>();

        // The one call under test. No Update follows, so the timers below still hold the values
        // they were started with.
        EXPECT_EQ(brick->Damage(c.hit, record, l.bricks), c.result);
        EXPECT_EQ(brick->strength, c.strength);
        EXPECT_EQ(brick->isLive, c.isLive);
        EXPECT_EQ(brick->brickSprite->isLive, c.spriteLive);
        ExpectTimer("ttl", brick->ttl, c.ttl);
        ExpectTimer("ttFreeze", brick->ttFreeze, c.ttFreeze);
        ExpectTimer("ttExplode", brick->ttExplode, c.ttExplode);
        EXPECT_EQ(brick->isExplosive, c.isExplosive);
        EXPECT_EQ(CurrentAnimation(brick), c.animation);
        EXPECT_EQ(record->score, c.score);
        // Every hit on a live brick shakes it fully, dying away by a tenth a tick; a brick that
        // starts to shatter keeps shaking fully.
        const bool shatters = c.frozen && c.hit.ice != 0;
        // The sprite's maximum shake is 3, and a dead brick is not shaken at all.
        EXPECT_EQ(brick->brickSprite->shake, c.liveBefore ? 3.0f : 0.0f);
        EXPECT_EQ(brick->brickSprite->dShake, c.liveBefore && !shatters ? -0.1f : 0.0f);
        // A powerup is counted only when the brick is really gone. The row that turns into a next
        // form ends with isLive at 1, so it expects 0 here although it scored.
        if (c.isLive == 0 && c.liveBefore) {
            EXPECT_EQ(brick->powerupCount, 1);
        } else {
            EXPECT_EQ(brick->powerupCount, 0);
        }
        // No row may write to the debug log, not even those with clamped strength or a missing
        // animation.
        EXPECT_TRUE(DebugLogLines().empty());
        l.Unlink();
        p.Unlink();
    }
}

// A brick made in code and never read has no powerup table; it still dies and is counted.
TEST_F(BrickTest, BrickWithoutPowerupTableStillDiesAndCounts) {
    auto brick = std::make_shared<Brick>();
    // A dead brick ignores hits, so it has to be live before it can be killed.
    brick->isLive = 1;
    std::vector<BrickPtr> bricks{brick};
    EXPECT_EQ(brick->Damage({.physical = 1}, stat, bricks), 1);
    EXPECT_EQ(brick->isLive, 0);
    // With no table nothing can be drawn, so the name stays empty, yet the count below still goes
    // up.
    EXPECT_EQ(brick->powerupToGenerate, "");
    EXPECT_EQ(brick->powerupCount, 1);
    EXPECT_TRUE(DebugLogLines().empty());
    brick->Unlink();
}

// The newest note is at index 0, so each check must directly follow the hit it belongs to. The
// texts are compared letter by letter and must be changed together with the messages in the brick
// code.
TEST_F(BrickTest, HitsReportTheirProgressNotes) {
    pack.Load({BrickXml("b", "<strength>3</strength><isFreezeable>0</isFreezeable>"), BrickXml("ice")});
    BrickPtr unfreezable = level.Place(pack, "b", 0, 0);
    BrickPtr freezable = level.Place(pack, "ice", 100, 0);
    level.Start();
    unfreezable->Damage({.ice = 1}, stat, level.bricks);
    EXPECT_EQ(g_DebugStrings[0], "Note (Shold we freeze? ice = 1 and isFreezeable = 0)");
    freezable->Damage({.ice = 1}, stat, level.bricks);
    EXPECT_EQ(g_DebugStrings[0], "Note (Yes, freeze this brick!)");
    // The freeze delay from the hit before is still running here. It does not protect the brick,
    // which dies at once.
    freezable->Damage({.physical = 1}, stat, level.bricks);
    EXPECT_EQ(g_DebugStrings[0], "Note (Dead!)");
}

// A row of four 30-pixel bricks: every brick frozen through an ice hit and its delay, then a
// second ice hit on the first sends the shattering along the row.
TEST_F(BrickTest, ShatteringRunsAlongAFrozenRowWithGrowingDelays) {
    // The fuses grow with the game speed and Update takes the speed off them, so the row should
    // need about the same number of ticks at each speed.
    for (float speed : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(speed);
        g_gameSpeedFactor = speed;
        SeedRnd(9);
        TestLevel row;
        // The pack is used again in each pass, so the bricks of the pass before are taken out
        // before the same names are loaded again.
        pack.bricks.clear();
        pack.Load({BrickXml("b", "<nextBrickName>n</nextBrickName>"), BrickXml("n")});
        // Bricks set 30 pixels apart touch, which makes each one a neighbour of the next.
        for (int k = 0; k < 4; ++k) row.Place(pack, "b", 100.0f + 30.0f * k, 100.0f);
        row.Start();

        for (const BrickPtr& brick : row.bricks) {
            brick->Damage({.ice = 1}, stat, row.bricks);
            ExpectTimer("freeze delay", brick->ttFreeze, {0, 5});
            // A delay below 5 at half speed takes at most 10 updates, so 20 is ample. The bound
            // keeps a brick that fails to freeze from hanging the test.
            for (int tick = 0; tick < 20 && brick->brickSprite->isFrozen == 0.0f; ++tick) {
                brick->Update(stat, row.bricks);
            }
            EXPECT_EQ(brick->brickSprite->isFrozen, 1.0f);
            EXPECT_EQ(brick->ttFreeze, -1.0f);
            // Freezing wipes the next form. Without that the bricks would turn into "n" when they
            // shatter, and the count of four cleared bricks below would not come out.
            EXPECT_EQ(brick->nextBrickName, "");
            EXPECT_EQ(CurrentAnimation(brick), "sound_freeze");
        }

        // The second ice hit only lights the fuse. The brick dies later, in Update, so nothing is
        // cleared yet.
        EXPECT_EQ(row.bricks[0]->Damage({.ice = 1}, stat, row.bricks), 0);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Each step along the row adds 20 times the speed: the last brick at speed 2 waits 20
            // * 3 * 2 = 120, plus a random part below 5. That random part is not scaled by the
            // speed, and it does not add up from brick to brick.
            const float delay = 20.0f * static_cast<float>(k) * speed;
            ExpectTimer("fuse", row.bricks[static_cast<size_t>(k)]->ttl, {delay, delay + 5.0f});
            EXPECT_EQ(row.bricks[static_cast<size_t>(k)]->brickSprite->shake, 3.0f);
        }

        int cleared = 0;
        // -1 stands for a brick that is still alive.
        std::vector<int> diedAt(4, -1);
        // The longest wait is at half speed, where a fuse below 30 + 5 loses 0.5 a tick and so
        // ends within 70 ticks.
        for (int tick = 1; tick <= 200; ++tick) {
            for (size_t k = 0; k < 4; ++k) {
                // Update returns 1 on the tick a brick dies and 0 on later ones, so the sum counts
                // each brick once.
                cleared += row.bricks[k]->Update(stat, row.bricks);
                if (diedAt[k] < 0 && row.bricks[k]->isLive == 0) diedAt[k] = tick;
            }
        }
        EXPECT_EQ(cleared, 4);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_GT(diedAt[k], 0);
            if (k > 0) {
                EXPECT_GE(diedAt[k], diedAt[k - 1]);
            }
            EXPECT_EQ(CurrentAnimation(row.bricks[k]), "frozen_kill");
        }
        // The last brick waits at least 60 ticks at each speed: 60 / 1, 120 / 2 and 30 / 0.5 all
        // give 60.
        EXPECT_GE(diedAt[3], static_cast<int>(60.0f));
        row.Unlink();
        pack.Unlink();
        // The next pass loads from the pack again, so it is given a fresh sprite after the
        // unlinking.
        pack.sprites = {BrickSprite("block")};
    }
}

// Cold reaching a frozen brick lights its fuse and goes on to its neighbours. Cold reaching an
// unfrozen one only starts its freeze delay and goes no further.
TEST_F(BrickTest, FreezeRestartsARunningDelayAndStopsAtAnUnfrozenBrick) {
    pack.Load({BrickXml("b")});
    BrickPtr first = level.Place(pack, "b", 100, 100);
    BrickPtr second = level.Place(pack, "b", 130, 100);
    BrickPtr third = level.Place(pack, "b", 160, 100);
    level.Start();
    first->brickSprite->SetFreeze(1);
    // Far outside the range a new delay can have, so the check below can tell a restarted delay
    // from one left running.
    second->ttFreeze = 100.0f;

    first->Damage({.ice = 1}, stat, level.bricks);
    ExpectTimer("first fuse", first->ttl, {0, 5});
    // One step from the first brick gives 20 plus the random part, and this replaces the 100
    // although it is shorter.
    ExpectTimer("second restarted", second->ttFreeze, {20, 25});
    EXPECT_EQ(second->ttl, -1.0f);
    // The second brick was not frozen, so the cold ended there and the third got nothing.
    EXPECT_EQ(third->ttFreeze, -1.0f);

    // A shattering brick passes nothing on when the cold reaches it again.
    second->brickSprite->SetFreeze(1);
    // The second brick is now frozen with no timer running, so it would take a fuse if the cold
    // got to it. Only the first brick's own running fuse keeps the cold back.
    second->ttFreeze = -1.0f;
    first->FreezeBrick(0, -1.0f, -1.0f);
    EXPECT_EQ(second->ttl, -1.0f);
}

// Five bricks in a row, the first three explosive, the fourth only burnable, and a brick that
// cannot burn under the second: a fire hit on the first sets the row burning outwards.
TEST_F(BrickTest, FireRunsThroughExplosiveBricksWithGrowingDelays) {
    for (float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        g_gameSpeedFactor = speed;
        SeedRnd(21);
        TestLevel row;
        pack.bricks.clear();
        pack.Load({BrickXml("start", "<strength>5</strength>"), BrickXml("tnt", "<isExplosive>1</isExplosive>"),
                   BrickXml("wood"), BrickXml("stone", "<isBurnable>0</isBurnable>")});
        row.Place(pack, "start", 100, 100);
        row.Place(pack, "tnt", 130, 100);
        row.Place(pack, "tnt", 160, 100);
        row.Place(pack, "wood", 190, 100);
        row.Place(pack, "wood", 220, 100);
        // One brick height below the second brick, so the fire can reach it from the row.
        BrickPtr stone = row.Place(pack, "stone", 130, 115);
        row.Start();

        EXPECT_EQ(row.bricks[0]->Damage({.fire = 1}, stat, row.bricks), 0);
        // The template is not explosive. The fire hit makes the brick so, and that is what lets it
        // pass the fire on.
        EXPECT_EQ(row.bricks[0]->isExplosive, 1);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // The delay is half the distance from the first brick times the speed, so 30 pixels
            // add 15. Unlike the delays of freezing, the random part here grows with the speed
            // too.
            const float low = 15.0f * static_cast<float>(k) * speed;
            ExpectTimer("fuse", row.bricks[static_cast<size_t>(k)]->ttl, {low, low + 15.0f * speed});
            EXPECT_EQ(row.bricks[static_cast<size_t>(k)]->nextBrickName, "");
        }
        // The burnable brick that is not explosive passes nothing on.
        EXPECT_EQ(row.bricks[4]->ttl, -1.0f);
        // The stone lies 30 across and 15 down from the first brick, and half of that is 15 and
        // 7.5. The straight line gives about 16.8 at speed 1, not the 15 + 7.5 = 22.5 of the way
        // through the second brick.
        const float reach = std::sqrt(15.0f * 15.0f + 7.5f * 7.5f) * speed;
        ExpectTimer("stone's delay", stone->ttExplode, {reach, reach + 15.0f * speed});
        // A brick that cannot burn gets ttExplode in place of ttl, so the fire has no way to kill
        // it.
        EXPECT_EQ(stone->ttl, -1.0f);

        // Another hit on the explosive brick restarts its own fuse only.
        const float secondFuse = row.bricks[1]->ttl;
        // Strength 5 has gone down to 4 by the fire and goes to 3 here, so the brick is still
        // alive to have its fuse restarted.
        row.bricks[0]->Damage({.physical = 1}, stat, row.bricks);
        ExpectTimer("restarted", row.bricks[0]->ttl, {0, 15.0f * speed});
        // Compared exactly: even a new random value in the same range would show that the fire had
        // been passed on twice.
        EXPECT_EQ(row.bricks[1]->ttl, secondFuse);

        int cleared = 0;
        std::vector<int> diedAt(6, -1);
        // The fourth brick's fuse is below 45 + 15 = 60 times the speed, so it ends within 60
        // ticks.
        for (int tick = 1; tick <= 100; ++tick) {
            for (size_t k = 0; k < 6; ++k) {
                cleared += row.bricks[k]->Update(stat, row.bricks);
                if (diedAt[k] < 0 && row.bricks[k]->isLive == 0) diedAt[k] = tick;
            }
        }
        // The first brick, the two "tnt" and the nearer "wood". The farther "wood" and the stone
        // survive.
        EXPECT_EQ(cleared, 4);
        // Neighbours may die on the same tick, because fuses of 14.9 and 15 both run out on tick
        // 15.
        for (size_t k = 1; k < 4; ++k) EXPECT_GE(diedAt[k], diedAt[k - 1]);
        EXPECT_EQ(row.bricks[4]->isLive, 1);
        EXPECT_EQ(stone->isLive, 1);
        // The delay has run out and is off again, with the stone unharmed.
        EXPECT_EQ(stone->ttExplode, -1.0f);
        row.Unlink();
        pack.Unlink();
        pack.sprites = {BrickSprite("block")};
    }
}

// A brick's keyBrickName names the bricks that go when the last live brick of its own name dies.
// Here this runs on in a chain, from the locks to the doors and from the doors to the vault.
TEST_F(BrickTest, LastLockTakesItsKeyedBricksWithIt) {
    pack.Load({BrickXml("lock", "<points>1</points><keyBrickName>door</keyBrickName>"),
               BrickXml("door", "<points>100</points><keyBrickName>vault</keyBrickName>" + PowerupTable("grow")),
               BrickXml("vault", "<points>1000</points>"), BrickXml("other", "<points>5</points>")});
    BrickPtr lock1 = level.Place(pack, "lock", 0, 0);
    BrickPtr door1 = level.Place(pack, "door", 100, 0);
    BrickPtr lock2 = level.Place(pack, "lock", 200, 0);
    BrickPtr door2 = level.Place(pack, "door", 300, 0);
    BrickPtr vault = level.Place(pack, "vault", 400, 0);
    BrickPtr other = level.Place(pack, "other", 500, 0);
    level.Start();

    // The other lock is still live, so no door opens, and the score holds the point of this lock
    // alone.
    EXPECT_EQ(lock1->Damage({.physical = 1}, stat, level.bricks), 1);
    EXPECT_EQ(door1->isLive, 1);
    EXPECT_EQ(door2->isLive, 1);
    EXPECT_EQ(stat->score, 1);

    // Only the lock itself counts towards clearing; what it opens does not.
    EXPECT_EQ(lock2->Damage({.physical = 1}, stat, level.bricks), 1);
    // The vault falls in the same call, because no live door is left once both are gone.
    for (const BrickPtr& gone : {door1, door2, vault}) {
        EXPECT_EQ(gone->isLive, 0);
        EXPECT_EQ(CurrentAnimation(gone), "kill");
        EXPECT_EQ(gone->powerupCount, 1);
    }
    EXPECT_EQ(door1->powerupToGenerate, "grow");
    EXPECT_EQ(other->isLive, 1);
    // The vault scores once although two doors name it, which makes 1202 in all.
    EXPECT_EQ(stat->score, 1 + 1 + 100 + 100 + 1000);
}

// One opening takes a keyed brick through its forms one after another until it is dead or ten
// forms are used up. The limit keeps a long or circular chain from running on.
TEST_F(BrickTest, KeyedBrickGoesThroughAtMostTenForms) {
    // With 10 forms the tenth death is the final one. With 11 or 13, ten deaths use up f0 to f9
    // and leave the brick alive as f10.
    struct Case {
        int forms;
        int isLive;
        const char* lastName;
    } cases[] = {{1, 0, "f0"}, {3, 0, "f2"}, {10, 0, "f9"}, {11, 1, "f10"}, {13, 1, "f10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forms);
        TestPack p;
        p.sprites = {BrickSprite("block")};
        std::vector<std::string> elements = {BrickXml("lock", "<keyBrickName>f0</keyBrickName>")};
        // The lock is given no points, so only the keyed brick's forms add to the score.
        int64_t expected = 0;
        for (int k = 0; k < c.forms; ++k) {
            std::string next = k + 1 < c.forms ? "<nextBrickName>f" + std::to_string(k + 1) + "</nextBrickName>" : "";
            elements.push_back(
                BrickXml("f" + std::to_string(k), next + "<points>" + std::to_string(1 << k) + "</points>"));
            // Form k is worth 2 to the power k, so the sum shows exactly which forms scored: three
            // forms give 1 + 2 + 4 = 7, and ten or more give 1023.
            if (k < 10) expected += 1 << k;
        }
        p.Load(elements);
        TestLevel l;
        BrickPtr lock = l.Place(p, "lock", 0, 0);
        BrickPtr keyed = l.Place(p, "f0", 100, 0);
        l.Start();
        auto record = std::make_shared<GameStat>();
        lock->Damage({.physical = 1}, record, l.bricks);
        EXPECT_EQ(keyed->isLive, c.isLive);
        EXPECT_EQ(keyed->name, c.lastName);
        EXPECT_EQ(record->score, expected);
        l.Unlink();
        p.Unlink();
    }
}

TEST_F(BrickTest, EveryFormScoresAndOnlyTheLastCounts) {
    pack.Load({BrickXml("b0", "<points>10</points><nextBrickName>b1</nextBrickName>"),
               BrickXml("b1", "<points>20</points><strength>2</strength><nextBrickName>b2</nextBrickName>"),
               BrickXml("b2", "<points>30</points>")});
    // Scaled by 2 the brick is 60 pixels wide, so it reaches the neighbour at x 160. A form that
    // lost the scale would show in the checks below.
    BrickPtr brick = level.Add(pack, "<brick><brickName>b0</brickName><x>100</x><y>100</y><xScale>2</xScale></brick>");
    BrickPtr neighbour = level.Place(pack, "b0", 160, 100);
    level.Start();
    // A copy, because the brick's own list has to be compared with it after each change of form.
    const std::vector<BrickPtr> neighbours = brick->adjacentBricks;
    ASSERT_EQ(neighbours, std::vector<BrickPtr>{neighbour});
    // Marks set by hand: the recovery timer must survive each change of form, and "kept" must be
    // replaced by the time of the final death.
    brick->ttRecover = 1.0f;
    brick->powerupToGenerate = "kept";

    struct Hit {
        int result;
        const char* name;
        int strength;
        int64_t score;
        int isLive;
        const char* animation;
    } hits[] = {
        {0, "b1", 2, 10, 1, "sound_struck"},
        {0, "b1", 1, 10, 1, "sound_struck"},
        {0, "b2", 1, 30, 1, "sound_struck"},
        {1, "b2", 0, 60, 0, "kill"},
    };
    // The first hit scores 10 and turns b0 into b1 with strength 2. The second only weakens it.
    // The third scores 20 and turns it into b2, and the fourth scores 30 and is the only one to
    // return 1.
    for (const Hit& h : hits) {
        SCOPED_TRACE(h.name + std::string(" ") + std::to_string(h.score));
        EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), h.result);
        EXPECT_EQ(brick->name, h.name);
        EXPECT_EQ(brick->strength, h.strength);
        EXPECT_EQ(stat->score, h.score);
        EXPECT_EQ(brick->isLive, h.isLive);
        EXPECT_EQ(CurrentAnimation(brick), h.animation);
        // The form changes where the brick stands, at its size, still shaking from the hit.
        EXPECT_EQ(brick->brickSprite->x, 100.0f);
        EXPECT_EQ(brick->brickSprite->absX, 100.0f);
        EXPECT_EQ(brick->brickSprite->y, 100.0f);
        EXPECT_EQ(brick->brickSprite->xScale, 2.0f);
        EXPECT_EQ(brick->brickSprite->absXScale, 2.0f);
        EXPECT_EQ(brick->brickSprite->shake, 3.0f);
        EXPECT_EQ(brick->adjacentBricks, neighbours);
        EXPECT_EQ(brick->ttRecover, 1.0f);
    }
    EXPECT_NE(brick->powerupToGenerate, "kept");
    // The brick is dead now, so another hit gives neither a result nor points.
    EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 0);
    EXPECT_EQ(stat->score, 60);
}

// A brick takes over its next form's powerup table as it turns into it; letting the old form go
// must not empty that table, or a brick's later forms would never drop anything.
TEST_F(BrickTest, EachFormDropsFromItsOwnTable) {
    // A table with a single entry leaves the random draw only one outcome, so the name drawn tells
    // whose table was used.
    const auto table = [](const std::string& name) {
        return "<powerupGenerated><randomData><action>" + name + "</action><value>1</value></randomData>" +
               "</powerupGenerated>";
    };
    pack.Load({BrickXml("b0", "<nextBrickName>b1</nextBrickName>" + table("zero")),
               BrickXml("b1", "<nextBrickName>b2</nextBrickName>" + table("one")), BrickXml("b2", table("two"))});
    BrickPtr brick = level.Place(pack, "b0", 0, 0);
    level.Start();
    // Die is called directly, which ends a form whatever its strength.
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    ASSERT_EQ(brick->name, "b2");
    ASSERT_NE(brick->powerupGenerated, nullptr);
    // The last form still has its entry after two older forms have been let go.
    EXPECT_EQ(brick->powerupGenerated->action, std::vector<std::string>{"two"});
    EXPECT_EQ(brick->Die(stat, level.bricks), 1);
    EXPECT_EQ(brick->powerupToGenerate, "two");
}

// A brick turns into a copy of its next form alone and then turns into the pack's form after it;
// the pack's chain stays linked for the bricks placed later, even when a type itself turns.
TEST_F(BrickTest, TurningCopiesOneFormAndLeavesThePacksChainLinked) {
    pack.Load({BrickXml("b0", "<nextBrickName>b1</nextBrickName>"), BrickXml("b1", "<nextBrickName>b2</nextBrickName>"),
               BrickXml("b2")});
    // The pack's own types, held here to tell the links into the pack from copies.
    BrickPtr b0 = pack.bricks[0], b1 = pack.bricks[1], b2 = pack.bricks[2];
    BrickPtr brick = level.Place(pack, "b0", 0, 0);
    level.Start();
    // Taken after the level has started, so that only bricks made or freed by the turning change
    // the number.
    const int bricks = g_debugBricksInMemory;
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    EXPECT_EQ(brick->name, "b1");
    // The brick has a sprite of its own. Sharing the type's sprite would make hits on this brick
    // show on the type.
    EXPECT_NE(brick->brickSprite, b1->brickSprite);
    // The link leads to the pack's own b2, not to a copy of it.
    EXPECT_EQ(brick->nextBrick, b2);
    // The copy made for the turn must not outlive it.
    EXPECT_EQ(g_debugBricksInMemory, bricks);
    // The last form: the link stays, and the name it turns into, now empty, says it is the last.
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    EXPECT_EQ(brick->name, "b2");
    EXPECT_EQ(brick->nextBrickName, "");
    EXPECT_EQ(brick->Die(stat, level.bricks), 1);

    // Lets the type itself die and turn, with the pack's list in the place of a level's.
    b0->isLive = 1;
    EXPECT_EQ(b0->Die(stat, pack.bricks), 0);
    EXPECT_EQ(b0->name, "b1");
    EXPECT_EQ(b0->nextBrick, b2);
    // b0 has taken over b1's link to b2, and b1 must still have it for bricks placed later.
    EXPECT_EQ(b1->nextBrick, b2);
    BrickPtr placed = level.Place(pack, "b1", 0, 0);
    EXPECT_EQ(placed->nextBrick, b2);
}

// The new form starts with all three timers off. Even the 30 that b1 has in its XML is not taken
// over by the turn.
TEST_F(BrickTest, TurningIntoTheNextFormClearsItsFuses) {
    pack.Load({BrickXml("b0", "<nextBrickName>b1</nextBrickName>"), BrickXml("b1", "<ttl>30</ttl>")});
    BrickPtr brick = level.Place(pack, "b0", 0, 0);
    level.Start();
    brick->ttFreeze = 4.0f;
    brick->ttExplode = 4.0f;
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    // Die alone leaves "Struck" as the animation. When a hit causes the turn, Damage ends on
    // "sound_struck" instead.
    EXPECT_EQ(CurrentAnimation(brick), "Struck");
    EXPECT_EQ(brick->ttl, -1.0f);
    EXPECT_EQ(brick->ttFreeze, -1.0f);
    EXPECT_EQ(brick->ttExplode, -1.0f);
    EXPECT_EQ(brick->isLive, 1);
}

// At speed 1 each update takes one off the fuse, so the fortieth update ends it.
TEST_F(BrickTest, FuseShakesTheBrickHarderAndEndsItOnTime) {
    pack.Load({BrickXml("bomb", "<ttl>40</ttl>")});
    BrickPtr bomb = level.Place(pack, "bomb", 0, 0);
    level.Start();
    for (int update = 1; update <= 40; ++update) {
        SCOPED_TRACE(update);
        const int result = bomb->Update(stat, level.bricks);
        if (update < 40) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(bomb->isLive, 1);
            // Whole numbers are exact in a float, so the countdown can be compared without a
            // tolerance.
            EXPECT_EQ(bomb->ttl, static_cast<float>(40 - update));
            // From below 30 left the shake rises to the sprite's maximum of 3.
            const float shake = update <= 11 ? 0.0f : 3.0f - static_cast<float>(41 - update) / 10.0f;
            // The shake is worked out from the time left before this update's step. Update 11
            // starts with 30 left and gives none, update 12 starts with 29 and gives 3 - 2.9 =
            // 0.1, and update 39 starts with 2 and gives 2.8.
            EXPECT_FLOAT_EQ(bomb->brickSprite->shake, shake);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(bomb->isLive, 0);
            EXPECT_EQ(CurrentAnimation(bomb), "kill");
        }
    }
    // Dead: the brick's timers stand still, only its sprite runs on.
    bomb->ttRecover = 1.0f;
    EXPECT_EQ(bomb->Update(stat, level.bricks), 0);
    EXPECT_EQ(bomb->ttRecover, 1.0f);
    EXPECT_EQ(stat->score, 0);
}

// Each case starts from ttRecover 1 and ttExplode 10. A timer that reaches zero or goes below it
// is set to -1, not left at the remainder: at speed 5, two updates take 10 to 5 and then to -1.
TEST_F(BrickTest, UpdateCountsTheTimersDownByTheGameSpeed) {
    struct Case {
        const char* label;
        float speed;
        int updates;
        float ttRecover;
        float ttExplode;
    } cases[] = {
        {"one tick", 1.0f, 1, -1.0f, 9.0f},
        {"half speed", 0.5f, 1, 0.5f, 9.5f},
        {"half speed, two updates", 0.5f, 2, -1.0f, 9.0f},
        {"explosion delay ends quietly", 5.0f, 2, -1.0f, -1.0f},
    };
    pack.Load({BrickXml("stone", "<isBurnable>0</isBurnable>")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_gameSpeedFactor = c.speed;
        TestLevel l;
        BrickPtr brick = l.Place(pack, "stone", 0, 0);
        l.Start();
        brick->ttRecover = 1.0f;
        brick->ttExplode = 10.0f;
        for (int i = 0; i < c.updates; ++i) EXPECT_EQ(brick->Update(stat, l.bricks), 0);
        // Steps of 0.5, 1 and 5 are exact in a float, so plain equality is enough.
        EXPECT_EQ(brick->ttRecover, c.ttRecover);
        EXPECT_EQ(brick->ttExplode, c.ttExplode);
        // The end of the explosion delay neither kills the brick nor lights its fuse.
        EXPECT_EQ(brick->isLive, 1);
        EXPECT_EQ(brick->ttl, -1.0f);
        l.Unlink();
    }
}

TEST_F(BrickTest, DrawShowsOnlyALiveBody) {
    pack.Load({BrickXml("b")});
    BrickPtr brick = level.Place(pack, "b", 0, 0);
    level.Start();
    EXPECT_EQ(brick->Draw(), 0);
    // Draw also returns 0 without a sprite, so only the logged message tells this call from the
    // one before.
    brick->brickSprite = nullptr;
    EXPECT_EQ(brick->Draw(), 0);
    EXPECT_TRUE(Logged("brick:Brick.Draw(): Attempt to access field or method of Null object"));
}

// The nain that sits on a brick.

class BrickNainTest : public BrickTest {
protected:
    // Puts a nain with a small sprite of its own on the brick and links the two both ways, as the
    // brick code expects. Its maximum shake of 5 differs from the brick's 3, so the tests can tell
    // whose limit was used.
    NainPtr Seat(const BrickPtr& brick) {
        auto nain = std::make_shared<Nain>();
        nain->nainSprite = std::make_shared<Sprite>();
        nain->nainSprite->LoadFromXML(
            "<sprite><spriteName>gnome</spriteName><widthBound>20</widthBound>"
            "<heightBound>20</heightBound><maxShake>5</maxShake>" +
            Anim("idle") + Anim("falling") + "</sprite>");
        nain->parentBrick = brick;
        // The brick and the nain now hold each other by shared pointers, so neither would be freed
        // until one of the links is cut.
        brick->currentNain = nain;
        nains.push_back(nain);
        return nain;
    }
    // The nains are unlinked before the base class clears up, which also frees those still seated
    // when a test ends.
    void TearDown() override {
        for (NainPtr& nain : nains) nain->Unlink();
        nains.clear();
        BrickTest::TearDown();
    }
    std::vector<NainPtr> nains;
};

TEST_F(BrickNainTest, AnyHitKnocksTheNainOff) {
    pack.Load({BrickXml("b", "<strength>5</strength>")});
    BrickPtr brick = level.Place(pack, "b", 0, 0);
    level.Start();
    NainPtr nain = Seat(brick);
    // A hit of no kind takes no strength, yet it is enough to knock the nain off and cut the link
    // on both sides.
    brick->Damage({}, stat, level.bricks);
    EXPECT_EQ(brick->currentNain, nullptr);
    EXPECT_EQ(nain->parentBrick, nullptr);
    EXPECT_EQ(nain->status, "falling");
    EXPECT_EQ(nain->nainSprite->GetCurrentAnimationName(), "falling");
}

TEST_F(BrickNainTest, TheNainShakesWithItsBrick) {
    pack.Load({BrickXml("b", "<ttl>25</ttl>")});
    BrickPtr brick = level.Place(pack, "b", 0, 0);
    level.Start();
    NainPtr nain = Seat(brick);
    brick->Update(stat, level.bricks);
    // With 25 left on the fuse the shake is 3 - 25 / 10 = 0.5.
    EXPECT_FLOAT_EQ(brick->brickSprite->shake, 0.5f);
    // The nain gets the brick's value. Worked out from its own maximum it would be 5 - 2.5 = 2.5.
    EXPECT_FLOAT_EQ(nain->nainSprite->shake, 0.5f);
    EXPECT_EQ(brick->currentNain, nain);
}

TEST_F(BrickNainTest, NextFormDropsTheNainButFinalDeathLeavesItToNotice) {
    pack.Load({BrickXml("b0", "<nextBrickName>b1</nextBrickName>"), BrickXml("b1")});
    BrickPtr brick = level.Place(pack, "b0", 0, 0);
    level.Start();
    NainPtr first = Seat(brick);
    EXPECT_EQ(brick->Die(stat, level.bricks), 0);
    EXPECT_EQ(brick->currentNain, nullptr);
    EXPECT_EQ(first->status, "falling");

    // A new nain on the same brick, which is now in its last form.
    NainPtr second = Seat(brick);
    EXPECT_EQ(brick->Die(stat, level.bricks), 1);
    EXPECT_EQ(brick->isLive, 0);
    // After the final death the link stays and the nain's status is not set to falling, so it is
    // left to the nain to find that its brick is dead.
    EXPECT_EQ(brick->currentNain, second);
    EXPECT_NE(second->status, "falling");
}

}  // namespace
