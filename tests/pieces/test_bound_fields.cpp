// Every piece whose loader and Clone share lists of bound fields, held against the shipped files
// and a fixture element per type that gives every tag: each tag is bound or read by hand, each
// bound field is read and carried by a copy, and a copy written back gives what the element gave.
#include <gtest/gtest.h>

#include "pieces/ball.h"
#include "pieces/difficulty.h"
#include "pieces/powerups.h"
#include "pieces/weapon.h"
#include "sprites/animation.h"
#include "sprites/particle.h"
#include "test_nain_support.h"
#include "text/test_xmlfields_support.h"

namespace {

using bound_fields::Element;
using bound_fields::ExpectEveryBoundField;
using bound_fields::KeepChildren;
using bound_fields::kNothingMore;

// Gives a path, not the text of the file: one file per element type, named after the element, so a
// new block below needs a file of its own here.
std::string Fixture(const std::string& element) { return FixturePath("pieces/every_tag/" + element + ".xml"); }

// What a level file keeps of a piece: the element without the children that it leaves out.
std::string Without(const std::string& element, const std::set<std::string>& leftOut) {
    // The names in leftOut are matched against the tag exactly as the predicate receives it. The
    // sets passed in below are in lower case for that reason ("ballname", not "ballName"), and a
    // new entry has to follow suit.
    return KeepChildren(element, [&](const std::string& tag) { return leftOut.count(tag) == 0; });
}

// Holds the two objects that the fixture elements refer to by name, a sprite and a ball, and fails
// any test that leaves something in the debug log.
class BoundFieldsTest : public naintest::PieceTest {
protected:
    void SetUp() override {
        PieceTest::SetUp();
        // What a piece looks up by the name its element gives.
        body->name = "body";
        // The ball and its sprite both answer to "body", so one name in a fixture file serves for
        // a sprite lookup and for the weapon's ball lookup alike.
        ball->ballName = "body";
        ball->ballSprite->name = "body";
    }
    void TearDown() override {
        body->Unlink();
        ball->Unlink();
        // Checked after both unlinks, so that a message from either of them fails the test as
        // well, and before the base class tears down.
        EXPECT_EQ(g_DebugLog, "");
        PieceTest::TearDown();
    }

    SpritePtr body = std::make_shared<Sprite>();
    BallPtr ball = std::make_shared<Ball>();
};

// Each block hands the helper the same set of things: the element with its fixture file and the
// tags that are read by hand, a way to load, a way to copy, further checks on the loaded piece and
// its copy, and the bound field lists. A field that is bound needs no line here; a tag that is
// read by hand must be named in the block and checked by its own lambda.
TEST_F(BoundFieldsTest, EveryBoundTagIsReadAndEveryBoundFieldCloned) {
    const std::vector<SpritePtr> sprites = {body};
    {
        SCOPED_TRACE("powerup");
        ExpectEveryBoundField<Powerup>(
            {"powerup", Fixture("powerup"), {}},
            [&](Powerup& p, const std::string& xml) { p.LoadFromXML(xml, sprites, {}, 1); },
            [](Powerup& p, const PowerupPtr& source) { p.Clone(source); }, kNothingMore, kPowerupFields);
    }
    {
        SCOPED_TRACE("projectile");
        ExpectEveryBoundField<Projectile>(
            {"projectile", Fixture("projectile"), {}},
            [&](Projectile& p, const std::string& xml) { p.LoadFromXML(xml, sprites, 0); },
            [](Projectile& p, const ProjectilePtr& source) { p.Clone(source); }, kNothingMore, kProjectileFields);
    }
    {
        SCOPED_TRACE("weapon");
        // The muzzle velocity stands among the tags read by hand because the check for bound
        // fields also demands that a copy carries the value, which a weapon's copy does not.
        ExpectEveryBoundField<Weapon>(
            {"weapon", Fixture("weapon"), {"maxMuzzleVelocity"}},
            [&](Weapon& w, const std::string& xml) { w.LoadFromXML(xml, sprites, {ball}, 0); },
            [](Weapon& w, const WeaponPtr& source) { w.Clone(source); },
            // Read, and left out of a copy on purpose.
            [](const Weapon& loaded, const Weapon&, const std::string&) {
                EXPECT_FLOAT_EQ(loaded.maxMuzzleVelocity, 12.5f);
            },
            kWeaponFields);
    }
    {
        SCOPED_TRACE("ball");
        ExpectEveryBoundField<Ball>(
            {"ball",
             Fixture("ball"),
             {"ballName", "spriteName", "xScale", "yScale", "x", "y", "dx", "dy", "vel", "maxVel"}},
            [&](Ball& b, const std::string& xml) { b.LoadFromXML(xml, sprites, 0); },
            [](Ball& b, const BallPtr& source) { b.Clone(source); },
            [](Ball& loaded, Ball& copy, const std::string& element) {
                // These three tags are read but not written back. Both the loaded ball and its
                // copy are held against the same remaining text, so a written value that Clone
                // drops shows up as a difference.
                const std::string saved = Without(element, {"ballname", "hitsremaining", "ttl"});
                EXPECT_EQ(loaded.WriteToXML(), saved);
                EXPECT_EQ(copy.WriteToXML(), saved);
                // The saved text has no ballname, so the comparison above cannot notice a lost
                // name.
                EXPECT_EQ(copy.ballName, "bolt");
            },
            kBallKindFields, kBallLifeFields);
    }
    {
        SCOPED_TRACE("nain");
        ExpectEveryBoundField<Nain>(
            {"nain", Fixture("nain"), {"powerupGenerated", "projectileToThrow"}},
            [&](Nain& n, const std::string& xml) { n.LoadFromXML(xml, sprites, 0); },
            [](Nain& n, const NainPtr& source) { n.Clone(source); },
            [](Nain& loaded, Nain& copy, const std::string& element) {
                const std::string saved = Without(element, {"status", "powerupcount"});
                EXPECT_EQ(loaded.WriteToXML(), saved);
                EXPECT_EQ(copy.WriteToXML(), saved);
                // The root points are where the points start.
                EXPECT_EQ(loaded.currentPointValue, 40);
                // The copy needs its own check, since this value is not part of the bound lists'
                // element text but follows from the points that were read.
                EXPECT_EQ(copy.currentPointValue, 40);
            },
            kNainFields, kNainUnsavedFields);
    }
    {
        SCOPED_TRACE("brick");
        ExpectEveryBoundField<Brick>(
            {"brick", Fixture("brick"), {"brickName", "powerupGenerated", "x", "y", "dx", "dy", "xScale", "yScale"}},
            [](Brick& b, const std::string& xml) {
                // The 0 asks for a full read; with 1 a brick takes only its name.
                b.LoadFromXML(xml, 0);
                b.brickSprite->name = "body";  // a body to copy, as linking gives a template
            },
            [](Brick& b, const BrickPtr& source) { b.Clone(source); },
            [](Brick& loaded, Brick& copy, const std::string& element) {
                // A level file keeps a brick's name, place and scale.
                const std::string saved = KeepChildren(element, [](const std::string& tag) {
                    // Names the tags to keep rather than those to drop, because a brick writes
                    // back only these five out of its many.
                    return tag == "brickname" || tag == "x" || tag == "y" || tag == "xscale" || tag == "yscale";
                });
                EXPECT_EQ(loaded.WriteToXML(1), saved);
                EXPECT_EQ(copy.WriteToXML(1), saved);
                // The speeds and the powerup table are read by hand and not written, so the text
                // comparison says nothing of them and both bricks are looked at directly.
                for (const Brick* brick : {&loaded, &copy}) {
                    EXPECT_FLOAT_EQ(brick->brickSprite->dx, 0.25f);
                    EXPECT_FLOAT_EQ(brick->brickSprite->dy, -0.5f);
                    // ASSERT leaves this lambda at once, which keeps the next line from following
                    // a null table.
                    ASSERT_TRUE(brick->powerupGenerated);
                    EXPECT_EQ(brick->powerupGenerated->action, std::vector<std::string>{"grow"});
                }
            },
            kBrickFields, kBrickLateFields);
    }
    {
        SCOPED_TRACE("difficulty");
        // Nothing clones a difficulty: a level file carries it, written and read back.
        ExpectEveryBoundField<Difficulty>(
            {"difficulty", Fixture("difficulty"), {"extraBrickPowerups", "extraNainPowerups"}},
            [](Difficulty& d, const std::string& xml) { d.LoadFromXML(xml); },
            [](Difficulty& d, const DifficultyPtr& source) { d.LoadFromXML(source->WriteToXML()); },
            [](Difficulty& loaded, Difficulty& copy, const std::string& element) {
                // Nothing is filtered out: a difficulty writes every tag its fixture gives, in the
                // same order and number format.
                EXPECT_EQ(loaded.WriteToXML(), element);
                // The copy was itself read from written text, so this shows that writing, reading
                // and writing again changes nothing.
                EXPECT_EQ(copy.WriteToXML(), element);
            },
            kDifficultyFields);
    }
    {
        SCOPED_TRACE("particle source");
        ExpectEveryBoundField<ParticleSource>(
            {"particleSource", Fixture("particleSource"), {}},
            [&](ParticleSource& p, const std::string& xml) { p.LoadFromXML(xml, sprites); },
            [](ParticleSource& p, const ParticleSourcePtr& source) { p.Clone(source); },
            [](const ParticleSource& loaded, const ParticleSource& copy, const std::string&) {
                // The rate sets the chance too.
                EXPECT_FLOAT_EQ(loaded.chance, 2.5f);
                // The chance is not in the fixture check's bound list; a copy that took over the
                // rate alone would keep a stale chance.
                EXPECT_FLOAT_EQ(copy.chance, 2.5f);
            },
            kParticleSourceFields);
    }
    {
        SCOPED_TRACE("sprite");
        ExpectEveryBoundField<Sprite>(
            {"sprite", Fixture("sprite"), {"spriteName", "animation"}},
            [](Sprite& s, const std::string& xml) { s.LoadFromXML(xml); },
            [](Sprite& s, const SpritePtr& source) { s.Clone(source, nullptr); },
            [](const Sprite& loaded, const Sprite& copy, const std::string&) {
                for (const Sprite* sprite : {&loaded, &copy}) {
                    EXPECT_EQ(sprite->name, "copied");
                    // Must stop here on a wrong size, as the next line indexes the first
                    // animation.
                    ASSERT_EQ(sprite->animationArray.size(), 1u);
                    EXPECT_EQ(sprite->animationArray[0]->name, "spin");
                }
            },
            kSpriteFields);
    }
}

}  // namespace
