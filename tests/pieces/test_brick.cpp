// Brick templates and level bricks: the "brick" element read and written, lookup by name,
// linking of sprites, next forms and neighbours, cloning, unlinking and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pieces/nain.h"
#include "test_brick_support.h"

using namespace bricktest;

namespace {

// Pins the values a brick has when its element gives nothing but a name, so that a changed
// default, which would alter every template that leaves the tag out, is noticed.
TEST_F(BrickTest, FullReadOfANameAloneGivesTheDefaults) {
    auto brick = std::make_shared<Brick>();
    // A brick counts itself in as it is constructed, before anything is read.
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 1);
    brick->LoadFromXML("<brick><brickName>plain</brickName></brick>", 0);

    EXPECT_EQ(brick->name, "plain");
    EXPECT_EQ(brick->isSolid, 0);
    EXPECT_EQ(brick->mustClear, 1);
    EXPECT_EQ(brick->strength, 1);
    EXPECT_EQ(brick->isFreezeable, 1);
    EXPECT_EQ(brick->isBurnable, 1);
    EXPECT_EQ(brick->isExplosive, 0);
    EXPECT_EQ(brick->iceDamage, 0);
    EXPECT_EQ(brick->fireDamage, 1);
    EXPECT_EQ(brick->electricDamage, 1);
    EXPECT_EQ(brick->physicalDamage, 1);
    EXPECT_EQ(brick->isLive, 0);
    for (float timer : {brick->ttl, brick->ttFreeze, brick->ttExplode, brick->ttElectrify, brick->ttRecover}) {
        EXPECT_EQ(timer, -1.0f);
    }
    // The shake timer rests at a value of its own, not at the -1 of the other timers, so one test
    // for "not running" does not fit both.
    EXPECT_EQ(brick->ttShake, -999999.0f);
    ASSERT_NE(brick->powerupGenerated, nullptr);
    // A full read makes a table even when the element has none; drawing from it gives an empty
    // name, so callers get no null table after a full read.
    EXPECT_EQ(brick->powerupGenerated->Pick(), "");
    ASSERT_NE(brick->brickSprite, nullptr);
    EXPECT_TRUE(Reported("Note (Loading brick data from XML: plain)"));
    EXPECT_TRUE(Reported("Note (Brick loading mustClear: 1)"));
    // Notes are found by Reported but do not count as debug log lines, so both checks can hold at
    // once.
    EXPECT_TRUE(DebugLogLines().empty());

    // An empty element is read all the same, under an empty name.
    auto empty = std::make_shared<Brick>();
    empty->LoadFromXML("", 0);
    EXPECT_EQ(empty->name, "");
    EXPECT_NE(empty->powerupGenerated, nullptr);
    EXPECT_TRUE(Reported("Note (Loading brick data from XML: )"));
}

// With 1 as the second argument only the name is taken. The element gives a strength, a place and
// a powerup table too, to show that they are passed over: strength stays 1, x stays 0 and no table
// is made.
TEST_F(BrickTest, NameOnlyReadTouchesNothingElse) {
    auto brick = std::make_shared<Brick>();
    brick->LoadFromXML(
        "<brick><brickName>n</brickName><strength>7</strength><x>40</x>" + PowerupTable("grow") + "</brick>", 1);
    EXPECT_EQ(brick->name, "n");
    EXPECT_EQ(brick->strength, 1);
    EXPECT_EQ(brick->brickSprite->x, 0.0f);
    EXPECT_EQ(brick->powerupGenerated, nullptr);
    // The note comes from the full read alone, so its absence shows that this path was not
    // entered.
    EXPECT_FALSE(Reported("Loading brick data"));
}

// The values differ from the defaults pinned in the first test, so a tag that is skipped cannot
// pass by luck.
TEST_F(BrickTest, FullReadTakesEveryTag) {
    auto brick = std::make_shared<Brick>();
    brick->LoadFromXML(
        "<brick><brickName>all</brickName><ttl>12.5</ttl><ttFreeze>3</ttFreeze><ttShake>2</ttShake>"
        "<isFreezeable>0</isFreezeable><isFrozen>1</isFrozen><isConductive>0</isConductive><isElectric>1</isElectric>"
        "<isBurnable>0</isBurnable><isExplosive>1</isExplosive><isSolid>1</isSolid><iceDamage>2</iceDamage>"
        "<fireDamage>3</fireDamage><electricDamage>4</electricDamage><physicalDamage>5</physicalDamage>"
        "<MUSTCLEAR>0</MUSTCLEAR><points>150</points><strength>$10</strength><spriteName>s</spriteName>"
        "<nextBrickName>nx</nextBrickName><keyBrickName>k</keyBrickName>" +
            PowerupTable("grow") +
            "<x>10</x><y>20</y><dx>1</dx><dy>-1</dy><xScale>2</xScale><yScale>0.5</yScale></brick>",
        0);
    EXPECT_EQ(brick->ttl, 12.5f);
    EXPECT_EQ(brick->ttFreeze, 3.0f);
    EXPECT_EQ(brick->ttShake, 2.0f);
    EXPECT_EQ(brick->isFreezeable, 0);
    EXPECT_EQ(brick->isFrozen, 1);
    EXPECT_EQ(brick->isConductive, 0);
    EXPECT_EQ(brick->isElectric, 1);
    EXPECT_EQ(brick->isBurnable, 0);
    EXPECT_EQ(brick->isExplosive, 1);
    EXPECT_EQ(brick->isSolid, 1);
    EXPECT_EQ(brick->iceDamage, 2);
    EXPECT_EQ(brick->fireDamage, 3);
    EXPECT_EQ(brick->electricDamage, 4);
    EXPECT_EQ(brick->physicalDamage, 5);
    // The element spells this tag in capitals, so the read ignores the case of tag names.
    EXPECT_EQ(brick->mustClear, 0);
    EXPECT_EQ(brick->pointValue, 150);
    // A leading $ marks a hexadecimal number: $10 is 1 x 16 + 0 = 16.
    EXPECT_EQ(brick->strength, 16);
    EXPECT_EQ(brick->spriteName, "s");
    EXPECT_EQ(brick->nextBrickName, "nx");
    EXPECT_EQ(brick->keyBrickName, "k");
    EXPECT_EQ(brick->powerupGenerated->Pick(), "grow");
    EXPECT_EQ(brick->brickSprite->x, 10.0f);
    EXPECT_EQ(brick->brickSprite->y, 20.0f);
    EXPECT_EQ(brick->brickSprite->dx, 1.0f);
    EXPECT_EQ(brick->brickSprite->dy, -1.0f);
    EXPECT_EQ(brick->brickSprite->xScale, 2.0f);
    EXPECT_EQ(brick->brickSprite->yScale, 0.5f);
    EXPECT_TRUE(Reported("Note (Brick loading mustClear: 0)"));
}

// A level brick starts as a copy of its template and then takes what its own element gives. The
// elements here each change something different about the same template, to show which given
// values win and which leave the template's standing.
TEST_F(BrickTest, LevelElementOverridesItsTemplate) {
    // Set before the pack is loaded, so that an x that was left alone can be told from one that
    // was set to 0.
    pack.sprites[0]->x = 7.0f;
    pack.Load({BrickXml("wall", "<strength>3</strength><isSolid>1</isSolid>" + PowerupTable("grow"))});
    BrickPtr wall = pack.bricks[0];

    BrickPtr solidOff = level.Add(pack, "<brick><brickName>wall</brickName><isSolid>0</isSolid></brick>");
    BrickPtr zeroX = level.Add(pack, "<brick><brickName>wall</brickName><x>0</x><y>0.0</y></brick>");
    BrickPtr badStrength = level.Add(pack, "<brick><brickName>wall</brickName><strength>abc</strength></brick>");
    BrickPtr placed =
        level.Add(pack, "<brick><brickName>wall</brickName><x>120</x><y>40</y><xScale>2</xScale></brick>");
    BrickPtr ownTable = level.Add(pack, "<brick><brickName>wall</brickName>" + PowerupTable("slow") + "</brick>");

    EXPECT_EQ(solidOff->isSolid, 0);
    // A position of 0 does not replace the template's: x stays 7. A flag behaves differently, as
    // isSolid above goes from 1 to 0.
    EXPECT_EQ(zeroX->brickSprite->x, 7.0f);
    // Text that is no number leaves the template's 3 in place instead of turning it into 0.
    EXPECT_EQ(badStrength->strength, 3);
    EXPECT_EQ(placed->brickSprite->x, 120.0f);
    EXPECT_EQ(placed->brickSprite->y, 40.0f);
    EXPECT_EQ(placed->brickSprite->xScale, 2.0f);
    // This element does not mention isSolid, so the template's 1 comes through.
    EXPECT_EQ(placed->isSolid, 1);
    // The template's table is shared by its clones; a level element's own table is not.
    EXPECT_EQ(placed->powerupGenerated, wall->powerupGenerated);
    EXPECT_NE(ownTable->powerupGenerated, wall->powerupGenerated);
    EXPECT_EQ(ownTable->powerupGenerated->Pick(), "slow");
    // Template positions never reach the pack's shared sprite through the template's element.
    EXPECT_EQ(wall->brickSprite, pack.sprites[0]);
}

// Lookup is by exact, case-sensitive name and the earliest match wins, so of the two bricks named
// "Red" the one at index 0 is found.
TEST_F(BrickTest, GetBrickByNameFindsTheFirstExactMatch) {
    pack.Load({BrickXml("Red"), BrickXml("blue"), BrickXml("Red")});
    struct Case {
        const char* name;
        bool useEmptyArray;
        int expectedIndex;  // -1: null
    } cases[] = {
        {"Red", false, 0},   {"blue", false, 1}, {"red", false, -1},
        {"BLUE", false, -1}, {"", false, -1},    {"Red", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.useEmptyArray ? " in an empty array" : ""));
        // Cleared for each case, so that a message, or the lack of one, belongs to this lookup
        // alone.
        g_DebugLog.clear();
        std::vector<BrickPtr> empty;
        BrickPtr found = GetBrickByName(c.name, c.useEmptyArray ? empty : pack.bricks);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(found, nullptr);
            // A miss returns null and is logged, an empty name included.
            EXPECT_TRUE(Logged("brick:GetBrickByName(): Not found (Could not find brick named \"" +
                               std::string(c.name) + "\".)"));
        } else {
            EXPECT_EQ(found, pack.bricks[static_cast<size_t>(c.expectedIndex)]);
            EXPECT_TRUE(DebugLogLines().empty());
        }
    }
    // A gap in the array is passed over.
    std::vector<BrickPtr> withGap = LengthenBrickArray(pack.bricks);
    // Lengthening adds a null at the end and reversing brings it to the front: null, Red (2), blue
    // (1), Red (0). The search has to step over the null first, and then meets the brick that was
    // last in the pack.
    std::reverse(withGap.begin(), withGap.end());
    EXPECT_EQ(GetBrickByName("Red", withGap), pack.bricks[2]);
}

// A level file keeps just what makes a placed brick differ from its template by position and
// scale. Anything else set on the brick is lost on writing and comes from the template again.
TEST_F(BrickTest, WrittenElementHoldsNamePositionAndScaleOnly) {
    pack.Load({BrickXml("a<b", "<strength>4</strength>")});
    BrickPtr brick = level.Add(
        pack,
        "<brick><brickName>a&lt;b</brickName><x>100</x><y>40.5</y><xScale>2</xScale><strength>9</strength></brick>");
    // Numbers carry nine significant digits, so 100 has six decimals and 40.5 has seven. The name
    // is escaped again, and yScale is written although the element did not give it.
    const std::string expected =
        "<brick>\n\t<brickName>a&lt;b</brickName>\n\t<x>100.000000</x>\n\t<y>40.5000000</y>\n"
        "\t<xScale>2.00000000</xScale>\n\t<yScale>1.00000000</yScale>\n</brick>\n";
    EXPECT_EQ(brick->WriteToXML(1), expected);
    // The argument makes no difference to the text for this brick.
    EXPECT_EQ(brick->WriteToXML(0), expected);

    // Read back the way a level file is: place and scale return, the rest is the template's.
    BrickPtr back = level.Add(pack, brick->WriteToXML(1));
    EXPECT_EQ(back->name, "a<b");
    EXPECT_EQ(back->brickSprite->x, 100.0f);
    EXPECT_EQ(back->brickSprite->y, 40.5f);
    EXPECT_EQ(back->brickSprite->xScale, 2.0f);
    // The level brick had 9, but strength is not written, so the brick read back has the
    // template's 4.
    EXPECT_EQ(back->strength, 4);
}

// The first brick spans x 100 to 130 and y 100 to 115. A gap of up to and including 0.25 on either
// axis still counts, as do overlaps and touching corners. The limits 130.25 and 115.25 are exact
// in binary, so rounding does not blur the boundary.
TEST_F(BrickTest, NeighboursAreBricksWithinAQuarterPixel) {
    // The second brick beside or below the first (30 x 15 at 100, 100).
    struct Case {
        const char* label;
        float x, y;
        bool neighbours;
    } cases[] = {
        {"edge to edge", 130.0f, 100.0f, true},  {"0.25 apart", 130.25f, 100.0f, true},
        {"0.3 apart", 130.3f, 100.0f, false},    {"below, 0.25 apart", 100.0f, 115.25f, true},
        {"only a corner", 130.0f, 115.0f, true}, {"corner 0.3 apart", 130.3f, 115.3f, false},
        {"overlapping", 110.0f, 105.0f, true},   {"far away", 300.0f, 300.0f, false},
    };
    pack.Load({BrickXml("b")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A level for each case, so that bricks from an earlier case cannot turn up as neighbours.
        TestLevel row;
        BrickPtr a = row.Place(pack, "b", 100.0f, 100.0f);
        BrickPtr b = row.Place(pack, "b", c.x, c.y);
        row.Start();
        if (c.neighbours) {
            // Being neighbours is mutual, and each brick lists the other once.
            ASSERT_EQ(a->adjacentBricks.size(), 1u);
            ASSERT_EQ(b->adjacentBricks.size(), 1u);
            EXPECT_EQ(a->adjacentBricks[0], b);
            EXPECT_EQ(b->adjacentBricks[0], a);
        } else {
            EXPECT_TRUE(a->adjacentBricks.empty());
            EXPECT_TRUE(b->adjacentBricks.empty());
        }
        // Neighbours hold shared pointers to each other, a cycle that would keep both alive after
        // the level is gone if it were not undone here.
        row.Unlink();
    }
}

// Linking appends to the neighbour lists without clearing them first, so it is meant to run once
// for a given set of bricks.
TEST_F(BrickTest, LinkingAgainAddsEveryNeighbourOnceMore) {
    pack.Load({BrickXml("b")});
    BrickPtr left = level.Place(pack, "b", 100, 100);
    BrickPtr middle = level.Place(pack, "b", 130, 100);
    BrickPtr right = level.Place(pack, "b", 160, 100);
    level.Start();
    EXPECT_EQ(left->adjacentBricks.size(), 1u);
    // The bricks are 30 wide and stand 30 apart, so only the middle one touches two others. Its
    // neighbours come in the order of the level's array.
    EXPECT_EQ(middle->adjacentBricks, (std::vector<BrickPtr>{left, right}));
    LinkBricks(level.bricks, {}, BrickLinks::Neighbours);
    // Two neighbours from the first pass and the same two from the second make four entries.
    EXPECT_EQ(middle->adjacentBricks, (std::vector<BrickPtr>{left, right, left, right}));
    EXPECT_EQ(right->adjacentBricks, (std::vector<BrickPtr>{middle, middle}));
}

// Templates point at the pack's sprite itself, so changing one template's sprite changes it for
// all that use it. A placed brick has a sprite of its own and can move or animate alone.
TEST_F(BrickTest, TemplatesShareTheirSpriteAndClonesOwnOne) {
    pack.sprites.push_back(BrickSprite("other"));
    pack.Load({BrickXml("a"), BrickXml("b"), BrickXml("c", "", "other")});
    EXPECT_EQ(pack.bricks[0]->brickSprite, pack.sprites[0]);
    EXPECT_EQ(pack.bricks[1]->brickSprite, pack.sprites[0]);
    EXPECT_EQ(pack.bricks[2]->brickSprite, pack.sprites[1]);

    BrickPtr one = level.Place(pack, "a", 0, 0);
    BrickPtr two = level.Place(pack, "a", 40, 0);
    EXPECT_NE(one->brickSprite, pack.sprites[0]);
    EXPECT_NE(one->brickSprite, two->brickSprite);
    EXPECT_EQ(one->brickSprite->name, "block");
    EXPECT_EQ(one->brickSprite->animationArray.size(), pack.sprites[0]->animationArray.size());

    // Adjacency only: names are not resolved again.
    SpritePtr own = one->brickSprite;
    // A name that could be resolved in the pack, to show that this kind of linking does not try.
    one->nextBrickName = "b";
    LinkBricks(level.bricks, pack.sprites, BrickLinks::Neighbours);
    EXPECT_EQ(one->brickSprite, own);
    EXPECT_EQ(one->nextBrick, nullptr);
}

// A copy takes the brick's own settings but only a pointer to its next form. State that arises in
// play stays behind, with isLive as the exception: it is copied.
TEST_F(BrickTest, CloneCopiesOneFormAndSharesThePacksNextForms) {
    pack.Load({BrickXml("a", "<nextBrickName>b</nextBrickName><points>1</points><keyBrickName>k</keyBrickName>"),
               BrickXml("b", "<nextBrickName>c</nextBrickName><points>2</points>"),
               BrickXml("c", "<points>3</points><ttShake>4</ttShake>")});
    EXPECT_TRUE(Reported("Note (Linked brick b to c)"));
    BrickPtr a = pack.bricks[0], b = pack.bricks[1], c = pack.bricks[2];
    EXPECT_EQ(a->nextBrick, b);
    EXPECT_EQ(b->nextBrick, c);
    EXPECT_EQ(c->nextBrick, nullptr);

    // Sets play state on the template, so that each value below is either clearly carried over or
    // clearly reset.
    a->ttExplode = 5.0f;
    a->ttRecover = 1.0f;
    a->powerupToGenerate = "grow";
    a->powerupCount = 3;
    a->isLive = 1;
    // Counted after the pack is loaded; a rise of exactly one shows that forms b and c were not
    // cloned along with a.
    const int bricks = g_debugBricksInMemory;
    BrickPtr copy = level.Place(pack, "a", 10, 10);
    EXPECT_EQ(g_debugBricksInMemory, bricks + 1);
    EXPECT_EQ(copy->keyBrickName, "k");
    EXPECT_EQ(copy->pointValue, 1);
    EXPECT_EQ(copy->isLive, 1);
    EXPECT_NE(copy->brickSprite, a->brickSprite);
    // Timers of play, the powerup drawn and the neighbours are the brick's own.
    EXPECT_EQ(copy->ttExplode, -1.0f);
    EXPECT_EQ(copy->ttRecover, -1.0f);
    EXPECT_EQ(copy->powerupToGenerate, "");
    EXPECT_EQ(copy->powerupCount, 0);
    // What it turns into are the pack's own types, copied only as it turns.
    EXPECT_EQ(copy->nextBrick, b);

    // A copy of a copy turns into the same forms, and a source without a next form leaves the
    // copy's as it was.
    BrickPtr again = level.Place(pack, "a", 60, 10);
    again->Clone(copy);
    EXPECT_EQ(again->nextBrick, b);
    // The source c has no next form. The pointer to b survives while the name is overwritten with
    // c's empty one, so after such a copy the two no longer go together.
    again->Clone(c);
    EXPECT_EQ(again->name, "c");
    EXPECT_EQ(again->nextBrick, b);
    EXPECT_EQ(again->nextBrickName, "");
    // The templates are as they were.
    EXPECT_EQ(a->nextBrick, b);
    EXPECT_EQ(b->nextBrick, c);
}

// A chain of 100,000 forms, held by an array as a pack holds its types: a brick copied from its
// first form is one brick, and letting the copy go leaves every form as it was.
TEST_F(BrickTest, ACopyOfALongChainsFirstFormIsOneBrick) {
    // Long enough that cloning or releasing the chain by recursion would go 100,000 calls deep.
    constexpr int kForms = 100000;
    // One body shared by all forms, so that the loop below builds bricks alone.
    auto body = std::make_shared<Sprite>();
    body->name = "plain";
    std::vector<BrickPtr> forms;
    for (int k = 0; k < kForms; ++k) {
        forms.push_back(std::make_shared<Brick>());
        forms.back()->name = "f" + std::to_string(k);
        forms.back()->brickSprite = body;
        // Each form but the first is held twice, by the array and by the form before it.
        if (k > 0) forms[static_cast<size_t>(k - 1)]->nextBrick = forms.back();
    }

    auto copy = std::make_shared<Brick>();
    copy->Clone(forms.front());
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + kForms + 1);
    EXPECT_EQ(copy->name, "f0");
    EXPECT_NE(copy->brickSprite, body);
    EXPECT_EQ(copy->nextBrick, forms[1]);

    // The copy drops its hold on the second form as it goes; the array still keeps that form and
    // the rest alive.
    copy.reset();
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + kForms);
    int count = 0;
    for (const Brick* form = forms.front().get(); form; form = form->nextBrick.get(), ++count) {
        // ASSERT, so that one broken link ends the test instead of failing again for each later
        // form.
        ASSERT_EQ(form->name, "f" + std::to_string(count));
        ASSERT_EQ(form->brickSprite, body);
    }
    EXPECT_EQ(count, kForms);
    // Unlinking drops each form's hold on the next. Otherwise clearing the array could release the
    // chain through nested destructors, one inside the other.
    for (BrickPtr& form : forms) form->Unlink();
    forms.clear();
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore);
    EXPECT_EQ(g_DebugLog, "");
}

// Clone copies a first group of fields, then needs the source's sprite, and gives up when there is
// none. The copy is left partly filled, so the order of the fields inside Clone matters to what
// this test sees.
TEST_F(BrickTest, CloneFromABrickWithoutSpriteStopsAfterTheFirstFields) {
    pack.Load(
        {BrickXml("bare", "<strength>5</strength><ttl>9</ttl><ttShake>3</ttShake><keyBrickName>k</keyBrickName>")});
    pack.bricks[0]->brickSprite = nullptr;
    auto copy = std::make_shared<Brick>();
    copy->Clone(pack.bricks[0]);

    // The target is already called "bare" in the note, as the name was copied before the sprite
    // was looked at.
    EXPECT_TRUE(Reported("Note (Problem! Cloning to bare from bare)"));
    EXPECT_TRUE(Logged("brick:Brick.Clone(): Brick sprite to clone is null!"));
    EXPECT_EQ(copy->name, "bare");
    EXPECT_EQ(copy->strength, 5);
    EXPECT_EQ(copy->ttl, 9.0f);
    EXPECT_EQ(copy->powerupGenerated, pack.bricks[0]->powerupGenerated);
    // The copy keeps the blank sprite it was constructed with and does not take over the null.
    ASSERT_NE(copy->brickSprite, nullptr);
    EXPECT_EQ(copy->brickSprite->name, "");
    // The key brick name and the shake timer come after the sprite, so they still have their
    // defaults although the source has "k" and 3.
    EXPECT_EQ(copy->keyBrickName, "");
    EXPECT_EQ(copy->ttShake, -999999.0f);
    copy->Unlink();
}

TEST_F(BrickTest, UnlinkLeavesGapsInTheNeighboursAndThePacksTypesWhole) {
    pack.Load({BrickXml("b", PowerupTable("grow") + "<nextBrickName>n</nextBrickName>"), BrickXml("n")});
    BrickPtr left = level.Place(pack, "b", 100, 100);
    BrickPtr middle = level.Place(pack, "b", 130, 100);
    BrickPtr right = level.Place(pack, "b", 160, 100);
    level.Start();
    // The table and the sprite are held here so that they can be examined after the brick has let
    // go of them.
    RandomPtr table = pack.bricks[0]->powerupGenerated;
    SpritePtr sprite = middle->brickSprite;
    const size_t animations = pack.sprites[0]->animationArray.size();

    middle->Unlink();
    // The neighbours keep their slot with a null in it instead of a shorter list, so whoever walks
    // adjacentBricks has to check each entry.
    EXPECT_EQ(left->adjacentBricks, (std::vector<BrickPtr>{nullptr}));
    EXPECT_EQ(right->adjacentBricks, (std::vector<BrickPtr>{nullptr}));
    EXPECT_TRUE(middle->adjacentBricks.empty());
    EXPECT_EQ(middle->brickSprite, nullptr);
    EXPECT_EQ(middle->nextBrick, nullptr);
    EXPECT_EQ(middle->powerupGenerated, nullptr);
    // The brick's own sprite is unlinked along with it, unlike the pack's sprite, whose animations
    // are counted below.
    EXPECT_TRUE(sprite->animationArray.empty());
    EXPECT_EQ(middle->name, "b");
    // The table it shared and the form it would have turned into are the pack's, and stay whole
    // for the bricks still in play.
    EXPECT_EQ(table->Pick(), "grow");
    EXPECT_EQ(left->powerupGenerated->Pick(), "grow");
    EXPECT_EQ(pack.bricks[0]->nextBrick, pack.bricks[1]);
    EXPECT_EQ(pack.bricks[1]->brickSprite, pack.sprites[0]);
    EXPECT_EQ(pack.sprites[0]->animationArray.size(), animations);

    // A second call finds nothing left to undo: the neighbour's list keeps its one slot and
    // nothing is logged.
    middle->Unlink();
    EXPECT_EQ(left->adjacentBricks.size(), 1u);
    EXPECT_TRUE(DebugLogLines().empty());
}

// Both functions return a new array and leave the one passed in as it was, so the result has to be
// assigned. AppendNewBrick adds a fresh brick, LengthenBrickArray an empty slot.
TEST_F(BrickTest, GrowthFunctionsReturnLongerCopies) {
    std::vector<BrickPtr> none;
    std::vector<BrickPtr> one = AppendNewBrick(none);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(one.size(), 1u);
    ASSERT_NE(one[0], nullptr);
    EXPECT_EQ(one[0]->isLive, 0);
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 1);

    std::vector<BrickPtr> three = AppendNewBrick(AppendNewBrick(one));
    std::vector<BrickPtr> four = LengthenBrickArray(three);
    EXPECT_EQ(three.size(), 3u);
    ASSERT_EQ(four.size(), 4u);
    // The arrays are copied but the bricks are not: both hold the same object.
    EXPECT_EQ(four[0], one[0]);
    EXPECT_EQ(four[3], nullptr);
    // One brick from the first call and two from the nested calls make three; the null slot adds
    // none.
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 3);
}

// Content faults found when the pack is linked.

TEST_F(BrickTest, MissingSpriteKeepsABlankBodyThatStillPlays) {
    // The sprite name matches nothing in the pack. Linking logs that and leaves the template its
    // blank sprite, so the code that plays the brick still has a body to work with.
    pack.Load({BrickXml("ghost", "<points>5</points>", "nowhere")});
    BrickPtr ghost = pack.bricks[0];
    EXPECT_TRUE(Logged(" ERR: Not found (Could not find sprite named \"nowhere\".)"));
    ASSERT_NE(ghost->brickSprite, nullptr);
    EXPECT_EQ(ghost->brickSprite->name, "");

    BrickPtr brick = level.Place(pack, "ghost", 50, 50);
    level.Start();
    ASSERT_NE(brick->brickSprite, nullptr);
    EXPECT_EQ(brick->Update(stat, level.bricks), 0);
    EXPECT_EQ(brick->Draw(), 0);
    // Strength is 1 by default, so a single point of physical damage is enough. Damage returns 1
    // when the brick dies of the hit.
    EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 1);
    EXPECT_EQ(brick->isLive, 0);
    // Without a "kill" animation the body goes at once.
    EXPECT_EQ(brick->brickSprite->isLive, 0);
    EXPECT_EQ(stat->score, 5);
    // Covers the whole run, from linking through to the death: the missing sprite is logged by the
    // sprite lookup, not by the brick code.
    EXPECT_FALSE(Logged("brick:"));
}

// A next form that cannot be found is dropped at linking, name and pointer both, so the brick is
// treated as having none: it dies and pays its points instead of changing.
TEST_F(BrickTest, MissingNextFormLetsTheBrickDieForGood) {
    pack.Load({BrickXml("cracked", "<nextBrickName>gone</nextBrickName><points>10</points>")});
    EXPECT_TRUE(Logged("brick:GetBrickByName(): Not found (Could not find brick named \"gone\".)"));
    EXPECT_FALSE(Reported("Linked brick cracked"));
    EXPECT_EQ(pack.bricks[0]->nextBrick, nullptr);
    EXPECT_EQ(pack.bricks[0]->nextBrickName, "");

    // The same for a level element that names a next form its template does not have.
    BrickPtr linked = level.Place(pack, "cracked", 0, 0);
    BrickPtr named = level.Add(pack,
                               "<brick><brickName>cracked</brickName><nextBrickName>gone</nextBrickName>"
                               "<x>100</x></brick>");
    level.Start();
    for (const BrickPtr& brick : {linked, named}) {
        SCOPED_TRACE(brick->nextBrickName);
        // The score runs on from the first brick to the second, so the gain is measured from here.
        const int64_t before = stat->score;
        EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 1);
        EXPECT_EQ(brick->isLive, 0);
        EXPECT_EQ(CurrentAnimation(brick), "kill");
        // A hit on a dead brick returns 0 and pays nothing, which is why the gain below is 10 and
        // not 20.
        EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 0);
        EXPECT_EQ(stat->score, before + 10);
    }
}

// Next forms must end somewhere, or a brick could never be cleared. Linking follows the chain and
// cuts the link that leads back: loopA to loopB stays, loopB to loopA goes, and a brick that names
// itself loses its link at once.
TEST_F(BrickTest, LoopOfNextFormsIsCutAtLinking) {
    pack.Load({BrickXml("loopA", "<nextBrickName>loopB</nextBrickName><points>1</points>"),
               BrickXml("loopB", "<nextBrickName>loopA</nextBrickName><points>2</points>"),
               BrickXml("self", "<nextBrickName>self</nextBrickName><points>4</points>")});
    BrickPtr a = pack.bricks[0], b = pack.bricks[1], self = pack.bricks[2];
    EXPECT_TRUE(Logged("brick:LinkBricks(): Next form of brick \"loopB\" leads back to \"loopA\""));
    EXPECT_TRUE(Logged("brick:LinkBricks(): Next form of brick \"self\" leads back to \"self\""));
    EXPECT_EQ(a->nextBrick, b);
    EXPECT_EQ(b->nextBrick, nullptr);
    EXPECT_EQ(b->nextBrickName, "");
    EXPECT_EQ(self->nextBrick, nullptr);
    EXPECT_EQ(self->nextBrickName, "");

    BrickPtr brick = level.Place(pack, "loopA", 0, 0);
    BrickPtr single = level.Place(pack, "self", 100, 0);
    level.Start();
    // The first hit turns loopA into loopB. The brick is still in play, so Damage returns 0.
    EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 0);
    EXPECT_EQ(brick->name, "loopB");
    EXPECT_EQ(brick->Damage({.physical = 1}, stat, level.bricks), 1);
    EXPECT_EQ(single->Damage({.physical = 1}, stat, level.bricks), 1);
    // Each form pays its own points as it is knocked out: 1 for loopA, 2 for loopB and 4 for the
    // single brick, 7 in all.
    EXPECT_EQ(stat->score, 1 + 2 + 4);
}

// Builds the tangle of a level in play, with neighbours, shared tables, a next form and a nain on
// a brick, then takes it apart and checks that the object counters are back where they began.
TEST_F(BrickTest, UnlinkedBricksNainsAndSpritesAreAllReleased) {
    auto gnome = std::make_shared<Sprite>();
    gnome->LoadFromXML(
        "<sprite><spriteName>gnome</spriteName><widthBound>20</widthBound><heightBound>20</heightBound>" +
        Anim("idle") + Anim("falling") + "</sprite>");
    pack.Load({BrickXml("a", "<nextBrickName>b</nextBrickName>" + PowerupTable("grow")), BrickXml("b")});
    level.Place(pack, "a", 100, 100);
    BrickPtr seat = level.Place(pack, "a", 130, 100);
    level.Place(pack, "b", 160, 100);
    level.Start();
    auto nain = std::make_shared<Nain>();
    nain->nainSprite = std::make_shared<Sprite>();
    nain->nainSprite->Clone(gnome, nullptr);
    // The nain and its brick point at each other, so both ends have to be unlinked for either to
    // be released.
    nain->parentBrick = seat;
    seat->currentNain = nain;
    // A hit that turns the brick into its next form on the way.
    level.bricks[0]->Damage({.physical = 1}, stat, level.bricks);
    // This local pointer alone would keep the brick alive and spoil the count.
    seat.reset();

    // The level goes first, then the nain and its template, and the pack last, since the placed
    // bricks use the pack's tables and forms.
    level.Unlink();
    nain->Unlink();
    nain.reset();
    gnome->Unlink();
    gnome.reset();
    pack.Unlink();
    // A brick or sprite still held by some forgotten pointer would leave its counter above the
    // starting value.
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore);
    EXPECT_EQ(g_debugSpritesInMemory, spritesBefore);
}

}  // namespace
