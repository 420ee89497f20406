// The level loader: list entries, the full level file, bricks over the pack's templates, the
// collision bound, the shield, the background and the chosen difficulty.
#include <gtest/gtest.h>

#include "level_xml_support.h"
#include "media/largeimage.h"
#include "platform/files.h"
#include "support/support.h"

namespace leveltest {
namespace {

// ---------------------------------------------------------------------------
// Header-only loads

struct HeaderCase {
    const char* label;
    std::string xml;
    // The two "before" values are set on the level ahead of the load, to tell a field that is
    // reset from one that is left alone.
    std::string nameBefore;
    std::string fileBefore;
    std::string name;
    std::string file;
};

TEST_F(LevelTest, HeaderOnlyLoadReadsNameAndFileAlone) {
    // A missing element is treated differently for each field: without fileName the old "old.xml"
    // is cleared, but without levelName the old "Kept" stays. In the escaped name &lt; and &gt;
    // are decoded while &amp; is left as it is. The last case appends fileName after a whole
    // level's text, so it is found outside the level element.
    const HeaderCase cases[] = {
        {"entry", "<level><levelName>Alpha</levelName><fileName>a.xml</fileName></level>", "", "", "Alpha", "a.xml"},
        {"no file name", "<level><levelName>Beta</levelName></level>", "", "old.xml", "Beta", ""},
        {"no level name", "<level><fileName>c.xml</fileName></level>", "Kept", "", "Kept", "c.xml"},
        {"escaped name", "<level><levelName>R&amp;D &lt;1&gt;</levelName><fileName>d.xml</fileName></level>", "", "",
         "R&amp;D <1>", "d.xml"},
        {"whole level", PackFile("levels/first.xml") + "<fileName>first.xml</fileName>", "", "", "First Steps",
         "first.xml"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDebugLog();
        auto level = std::make_shared<Level>();
        level->name = c.nameBefore;
        level->nameOfFile = c.fileBefore;
        // Real templates are passed so that the empty lists below mean something: the whole-level
        // case has bricks and goals in its text and could build them from these.
        const LevelSources templates{.bricks = pack->bricksArray,
                                     .sprites = pack->spritesArray,
                                     .powerups = pack->powerupsArray,
                                     .weapons = pack->weaponsArray,
                                     .balls = pack->ballsArray};
        EXPECT_EQ(level->LoadFromXML(c.xml, templates, 1, "", nullptr), 0);
        EXPECT_EQ(level->name, c.name);
        EXPECT_EQ(level->nameOfFile, c.file);
        // Nothing else is read, reset or reported.
        EXPECT_TRUE(level->music.empty());
        EXPECT_TRUE(level->bricksArray.empty());
        EXPECT_TRUE(level->goalsArray.empty());
        EXPECT_EQ(level->playerPaddle, nullptr);
        EXPECT_EQ(level->brickShield, nullptr);
        EXPECT_FLOAT_EQ(level->levelStartTTL, 25.0f);
        EXPECT_FLOAT_EQ(level->gameOver, -1.0f);
        EXPECT_EQ(g_DebugLog, "");
    }
}

TEST_F(LevelTest, PackLevelListHoldsHeaderEntries) {
    ASSERT_EQ(pack->levelsArray.size(), 2u);
    EXPECT_EQ(pack->levelsArray[0]->name, "First Steps");
    // A header load leaves a file name as the entry gives it, such as "a.xml", but the entries in
    // the pack's list carry the pack's path in front, ready to be opened.
    EXPECT_EQ(pack->levelsArray[0]->nameOfFile, PackPath() + "levels/first.xml");
    EXPECT_EQ(pack->levelsArray[1]->name, "Steel Rows");
    EXPECT_EQ(GetLevelByName("Steel Rows", pack->levelsArray), pack->levelsArray[1]);
    // The file behind this entry has four bricks; none of them exist until the level is loaded in
    // full.
    EXPECT_TRUE(pack->levelsArray[0]->bricksArray.empty());
}

// ---------------------------------------------------------------------------
// The full load

TEST_F(LevelTest, FullLoadBuildsTheLevelFromItsFile) {
    // Any value other than 1 will do: it lets the check below show that a full load puts the
    // modifier back to 1.
    g_paddlePositionModifier = 3.0f;
    const std::string path = PackPath() + "levels/first.xml";
    LevelPtr level = LoadFile(path);

    EXPECT_EQ(level->name, "First Steps");
    EXPECT_EQ(level->music, "tune_one");
    EXPECT_FLOAT_EQ(g_paddlePositionModifier, 1.0f);
    EXPECT_EQ(level->updateCounter, 0);
    EXPECT_FLOAT_EQ(level->levelStartTTL, 25.0f);

    // The paddle and its template: separate objects with separate bodies.
    ASSERT_NE(level->playerPaddle, nullptr);
    ASSERT_NE(level->playerPaddleSource, nullptr);
    EXPECT_NE(level->playerPaddle->paddleSprite, level->playerPaddleSource->paddleSprite);
    EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->xScale, 1.2f);
    EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->widthBound, 100.0f);

    ASSERT_EQ(level->goalsArray.size(), 2u);
    EXPECT_EQ(level->goalsArray[0]->successAction, "Steel Rows");
    EXPECT_EQ(level->goalsArray[1]->repeats, 2);

    // Each ball element gives a live ball and a template, both read from the same text.
    const std::string file = PackFile("levels/first.xml");
    ASSERT_EQ(level->ballsArray.size(), 2u);
    ASSERT_EQ(level->newBallsSourceArray.size(), 2u);
    // The level keeps the source text of its balls as well, the elements joined in file order with
    // nothing between them.
    EXPECT_EQ(level->ballXML, ExtractTagFromXML(file, "ball", 0) + ExtractTagFromXML(file, "ball", 1));
    EXPECT_NE(level->ballsArray[0], level->newBallsSourceArray[0]);
    EXPECT_FLOAT_EQ(level->ballsArray[0]->ballSprite->x, 340.0f);
    EXPECT_FLOAT_EQ(level->newBallsSourceArray[0]->ballSprite->x, 340.0f);
    EXPECT_EQ(level->ballsArray[0]->isStuck, 41);

    ASSERT_EQ(level->sourceNainsArray.size(), 1u);
    EXPECT_EQ(level->sourceNainsArray[0]->name, "thrower");
    // The level's nain elements only fill the source list; the list of nains in play starts empty
    // after a load.
    EXPECT_TRUE(level->nainsArray.empty());
    ASSERT_EQ(level->difficultyArray.size(), 2u);
    // The level's own difficulties are "hard" and "Easy", in file order. This load asks for
    // "Normal", which is neither, so the choice falls through to the pack's difficulty, as the log
    // lines further down show.
    EXPECT_EQ(level->difficultyArray[0]->name, "hard");
    EXPECT_EQ(level->difficultyArray[1]->name, "Easy");

    // The pack's templates come as the level's own copies.
    ASSERT_EQ(level->sourcePowerupsArray.size(), 2u);
    EXPECT_EQ(level->sourcePowerupsArray[1]->name, "wall");
    // Comparing pointers proves the copy: the names match, but a level that shared the object
    // could change the pack's template for later levels.
    EXPECT_NE(level->sourcePowerupsArray[1], pack->powerupsArray[1]);
    ASSERT_EQ(level->sourceProjectilesArray.size(), 1u);
    EXPECT_EQ(level->sourceProjectilesArray[0]->name, "rock");
    EXPECT_NE(level->sourceProjectilesArray[0], pack->projectilesArray[0]);
    ASSERT_EQ(level->sourceWeaponsArray.size(), 1u);
    EXPECT_EQ(level->sourceWeaponsArray[0]->weaponName, "blaster");
    ASSERT_EQ(level->sourceBallsArray.size(), 1u);
    EXPECT_NE(level->sourceBallsArray[0], pack->ballsArray[0]);
    EXPECT_TRUE(level->powerupsArray.empty());
    EXPECT_TRUE(level->projectilesArray.empty());
    EXPECT_EQ(level->activeWeapon, nullptr);

    EXPECT_EQ(level->backgroundImageName, "levels/field.png");
    ASSERT_NE(level->backgroundImage, nullptr);
    EXPECT_FLOAT_EQ(level->backgroundImage->width, 6.0f);

    // The empty shield along the bottom of the field.
    ASSERT_NE(level->brickShield, nullptr);
    // The shield spans 720 units, from 4 to 724, and is 50 high from g_BrickShieldY. Its list of
    // bricks to check is empty, while the boxes for the level's own bricks are already built.
    EXPECT_FLOAT_EQ(level->brickShield->minX, 4.0f);
    EXPECT_FLOAT_EQ(level->brickShield->maxX, 724.0f);
    EXPECT_FLOAT_EQ(level->brickShield->minY, g_BrickShieldY);
    EXPECT_FLOAT_EQ(level->brickShield->maxY, g_BrickShieldY + 50.0f);
    EXPECT_TRUE(level->brickShield->bricksToCheck.empty());
    EXPECT_FALSE(level->brickBoxArray.empty());

    // This fixes the order of the load: goals, balls, nains, difficulties, the collision bound,
    // the background and last the choice of difficulty. In the counted notes both numbers rise
    // together, "(0 of 0)" then "(1 of 1)", so the second is not the total.
    EXPECT_TRUE(LogHasInOrder({
        Note("reading file: " + path),
        Note("Loading level data from XML: First Steps"),
        Note("   Loading goal data from XML...(0 of 0)"),
        Note("   Loading goal data from XML...(1 of 1)"),
        Note("   Loading ball data from XML...(0 of 0)"),
        Note("   Loading ball data from XML...(1 of 1)"),
        Note("   Loading nain data from XML...(0 of 0)"),
        Note("   Loading difficulty data from XML...(0 of 0)"),
        Note("   Loading difficulty data from XML...(1 of 1)"),
        Note("Collision Bound: 40.0000000,10.0000000 to 210.000000,80.0000000"),
        Note("Level background: " + PackPath() + "levels/field.png"),
        Note("Checking for level difficluty level: \"Normal\""),
        Note("No difficulty set: checking for pack difficluty level \"Normal\""),
        Note("Setting pack difficulty level: \"Normal\""),
        Note("Finished Loading Level!"),
    })) << g_DebugLog;
    // The ordered check above only proves that lines are present, so the absence of a failure has
    // to be checked apart.
    EXPECT_FALSE(LogHas("Failed to load background image!"));
    EXPECT_FALSE(LogHas(" ERR: "));
}

TEST_F(LevelTest, LevelBricksAreTemplateCopiesWithTheirElementOnTop) {
    LevelPtr level = LoadFile(PackPath() + "levels/first.xml");
    ASSERT_EQ(level->bricksArray.size(), 4u);
    const BrickPtr armoured = level->bricksArray[1];
    const BrickPtr templ = BrickTemplate("armoured");
    EXPECT_EQ(armoured->name, "armoured");
    EXPECT_EQ(armoured->strength, 2);
    EXPECT_EQ(armoured->pointValue, 25);
    EXPECT_EQ(armoured->isSolid, 1);
    // It turns into the pack's own type, which it copies only then.
    EXPECT_EQ(armoured->nextBrick, BrickTemplate("red"));
    // Its own body, placed by the element.
    EXPECT_NE(armoured->brickSprite, templ->brickSprite);
    EXPECT_FLOAT_EQ(armoured->brickSprite->x, 100.0f);
    EXPECT_FLOAT_EQ(armoured->brickSprite->y, 10.0f);
    // Placing the copy at 100,10 must leave the template at 0; were the sprite shared, each brick
    // of this type would move with the last one placed.
    EXPECT_FLOAT_EQ(templ->brickSprite->x, 0.0f);

    // The red brick whose element says mustClear 0 does not count, nor does steel.
    EXPECT_EQ(level->bricksArray[3]->mustClear, 0);
    EXPECT_EQ(BrickTemplate("red")->mustClear, 1);
    // Of the four bricks, the steel one and the red one with the override drop out, which leaves
    // two. The override changes the copy alone, since the template still has mustClear 1.
    EXPECT_EQ(level->mustClearBrickCount, 2);

    // Adjacency is built among the level's bricks: in the second level the red brick touches
    // the armoured one on its right and the steel one below.
    LevelPtr rows = LoadFile(PackPath() + "levels/second.xml");
    ASSERT_EQ(rows->bricksArray.size(), 3u);
    // The neighbours are the level's own brick objects, not templates, and their order is compared
    // too: right before below, as the bricks stand in the list.
    EXPECT_EQ(rows->bricksArray[0]->adjacentBricks,
              (std::vector<BrickPtr>{rows->bricksArray[1], rows->bricksArray[2]}));
    EXPECT_TRUE(level->bricksArray[0]->adjacentBricks.empty());
}

struct BoundCase {
    const char* label;
    std::string bricks;
    // The cases are initialised by position, so the order must stay as it is: the smallest corner
    // first, then the largest.
    float minX, minY, maxX, maxY;
    int mustClear;
    // The logged numbers carry nine digits in all, so the decimals shrink as the whole part grows:
    // 40.0000000 but 150.000000.
    std::string note;
};

TEST_F(LevelTest, CollisionBoundGathersTheBrickRectangles) {
    // The extra text goes in after the position, which lets a case add elements such as a scale
    // without spelling out the whole brick.
    auto brick = [](const std::string& name, const std::string& x, const std::string& y,
                    const std::string& extra = "") {
        return "<brick><brickName>" + name + "</brickName><x>" + x + "</x><y>" + y + "</y>" + extra + "</brick>";
    };
    // A brick here measures 50 by 20 before scaling. Two at 40,30 and 100,10 reach from 40,10 to
    // 100+50=150 and 30+20=50. The steel brick at 200,300 with scales 2 and 0.5 ends at
    // 200+100=300 and 300+10=310, and adds nothing to the count to clear. With no bricks the
    // starting values remain, a smallest corner of 999999 and a largest of 0, so the bound is
    // inside out.
    const BoundCase cases[] = {
        {"two bricks", brick("red", "40", "30") + brick("red", "100", "10"), 40, 10, 150, 50, 2,
         "Collision Bound: 40.0000000,10.0000000 to 150.000000,50.0000000"},
        {"no bricks", "", 999999.0f, 999999.0f, 0, 0, 0,
         "Collision Bound: 999999.000,999999.000 to 0.00000000,0.00000000"},
        {"scaled brick", brick("steel", "200", "300", "<xScale>2</xScale><yScale>0.5</yScale>"), 200, 300, 300, 310, 0,
         "Collision Bound: 200.000000,300.000000 to 300.000000,310.000000"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDebugLog();
        LevelPtr level = LoadText("<level><levelName>Bound</levelName>" + c.bricks + "</level>");
        EXPECT_FLOAT_EQ(level->brickMinX, c.minX);
        EXPECT_FLOAT_EQ(level->brickMinY, c.minY);
        EXPECT_FLOAT_EQ(level->brickMaxX, c.maxX);
        EXPECT_FLOAT_EQ(level->brickMaxY, c.maxY);
        EXPECT_EQ(level->mustClearBrickCount, c.mustClear);
        // The newline makes the match run to the end of the log line, so extra digits or text
        // after the bound would fail.
        EXPECT_TRUE(LogHas(Note(c.note) + "\n")) << g_DebugLog;
    }
}

TEST_F(LevelTest, OnlyTheFirstPaddleElementCounts) {
    LevelPtr level = LoadText(
        "<level><levelName>Two paddles</levelName>"
        "<paddle><spriteName>paddle_sprite</spriteName><xScale>1.5</xScale></paddle>"
        "<paddle><spriteName>paddle_sprite</spriteName><xScale>3</xScale></paddle></level>");
    ASSERT_NE(level->playerPaddle, nullptr);
    // The second paddle's scale of 3 would show if it replaced the first. The template is checked
    // too, because it is a separate object that must come from the same element.
    EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->xScale, 1.5f);
    EXPECT_FLOAT_EQ(level->playerPaddleSource->paddleSprite->xScale, 1.5f);
}

TEST_F(LevelTest, MissingBackgroundIsNotedAndTheLoadGoesOn) {
    LevelPtr level = LoadText("<level><levelName>Dark</levelName><background>levels/none.png</background></level>");
    // The name stays although no image could be loaded, so a null backgroundImage does not mean
    // that the level names no background.
    EXPECT_EQ(level->backgroundImageName, "levels/none.png");
    EXPECT_EQ(level->backgroundImage, nullptr);
    EXPECT_TRUE(LogHasInOrder({Note("Level background: " + PackPath() + "levels/none.png"),
                               Note("Failed to load background image!"), Note("Finished Loading Level!")}));
}

// ---------------------------------------------------------------------------
// A brick the pack lacks

TEST_F(LevelTest, UnknownBrickIsReportedAndLeftOut) {
    struct Case {
        const char* label;
        // An empty name selects the inline text below instead of a file of the pack.
        std::string file;
        std::vector<float> xs;  // the bricks kept, by position
        float minX, maxX;
    };
    // In the first case the kept red bricks at 100 and 200 are 50 wide, so the bound ends at 250.
    // In the second, "Red" is dropped along with "purple" because template names are matched by
    // exact case, and the bound keeps its starting values of 999999 and 0.
    const Case cases[] = {
        {"one unknown among red", "levels/unknown.xml", {100.0f, 200.0f}, 100.0f, 250.0f},
        {"nothing but unknown", "", {}, 999999.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDebugLog();
        LevelPtr level =
            c.file.empty() ? LoadText(
                                 "<level><levelName>Odd</levelName><brick><brickName>purple</brickName><x>5</x></brick>"
                                 "<brick><brickName>Red</brickName><x>9</x></brick></level>")
                           : LoadFile(PackPath() + c.file);
        // This must stop the test on a mismatch, since the loop below indexes the bricks by the
        // expected positions.
        ASSERT_EQ(level->bricksArray.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_EQ(level->bricksArray[i]->name, "red");
            EXPECT_EQ(level->bricksArray[i]->spriteName, "brick_sprite");
            EXPECT_FLOAT_EQ(level->bricksArray[i]->brickSprite->x, c.xs[i]);
        }
        // Only bricks that exist count, so the level can be cleared.
        EXPECT_EQ(level->mustClearBrickCount, static_cast<int>(c.xs.size()));
        EXPECT_FLOAT_EQ(level->brickMinX, c.minX);
        EXPECT_FLOAT_EQ(level->brickMaxX, c.maxX);
        EXPECT_TRUE(LogHas("Not found (Could not find brick named \"purple\".)"));
        EXPECT_TRUE(LogHas(Note("Finished Loading Level!")));
    }
}

// ---------------------------------------------------------------------------
// A level file that cannot be read

TEST_F(LevelTest, MissingLevelFileIsReportedAndLoadsEmpty) {
    // Three ways of having nothing to read: a file that does not exist, an empty path, and a path
    // that names a folder.
    const std::string cases[] = {PackPath() + "levels/missing.xml", "", PackPath() + "levels"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        ClearDebugLog();
        // The 7 is a marker. It must be set again for each path, or the 1.25 left by the previous
        // load would satisfy the check below even if this load applied no difficulty.
        g_gameSpeedDifficultyAdjust = 7.0f;
        LevelPtr level = LoadFile(path, "Hard");
        // With an empty path the message ends straight after "Could not read", without the
        // brackets that otherwise hold the path.
        EXPECT_TRUE(LogHas(path.empty() ? " ERR: Could not read\n" : "Could not read (" + path + ")")) << g_DebugLog;
        ASSERT_NE(level->playerPaddle, nullptr);
        EXPECT_TRUE(level->bricksArray.empty());
        EXPECT_TRUE(level->ballsArray.empty());
        EXPECT_TRUE(level->goalsArray.empty());
        EXPECT_EQ(level->mustClearBrickCount, 0);
        EXPECT_EQ(level->backgroundImage, nullptr);
        ASSERT_NE(level->brickShield, nullptr);
        // The pack's difficulty of the chosen name still applies.
        EXPECT_FLOAT_EQ(g_gameSpeedDifficultyAdjust, 1.25f);
        EXPECT_FLOAT_EQ(stat->difficultyPointModifier, 2.0f);
        // A failed read does not cut the load short: it runs through the same steps with no
        // content, and the empty background name gives the same note as an image that is missing.
        EXPECT_TRUE(LogHasInOrder({Note("Collision Bound: 999999.000,999999.000 to 0.00000000,0.00000000"),
                                   Note("Failed to load background image!"),
                                   Note("Setting pack difficulty level: \"Hard\""), Note("Finished Loading Level!")}));
    }
}

TEST_F(LevelTest, ALevelFileCutShortOrGarbledIsReportedWithItsPath) {
    std::string whole;
    ASSERT_TRUE(ReadWholeFile(PackPath() + "levels/first.xml", whole));
    // The cut case depends on this closing tag being in the original, as its loss is what marks a
    // file as incomplete.
    ASSERT_NE(whole.find("</level>"), std::string::npos);
    // The garbage text is built with an explicit length because it contains a zero byte, where a
    // string made from the bare literal would end.
    const struct {
        const char* what;
        std::string text;
        bool reported;
    } cases[] = {
        {"the whole file", whole, false},
        {"cut short", whole.substr(0, whole.size() / 2), true},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0not a level", 19), true},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDebugLog();
        const std::string path = ScratchPath() + "/level.xml";
        ASSERT_EQ(WriteWholeFile(path, c.text), 1);
        LevelPtr level = LoadFile(path);
        // Comparing with the flag checks both directions, so a false report on the whole file
        // fails just as a missing report on a damaged one does.
        EXPECT_EQ(LogHas("Could not read (" + path + ")"), c.reported) << g_DebugLog;
        // What the file holds still loads, and the level is whole enough to play or to leave.
        ASSERT_NE(level->playerPaddle, nullptr);
        ASSERT_NE(level->brickShield, nullptr);
    }
}

// A level file larger than any level is refused unread, reported once with its path and the bound,
// and loads as an empty level; one at the bound loads.
TEST_F(LevelTest, ALevelFileOverItsBoundIsReportedOnceWithTheBoundAndLoadsEmpty) {
    const std::string path = ScratchPath() + "/level.xml";
    // The two sizes sit on either side of the limit: 4194304 bytes is still accepted and 4194305
    // is the first to be refused.
    for (const int64_t size : {kMaxLevelBytes, kMaxLevelBytes + 1}) {
        SCOPED_TRACE(size);
        ClearDebugLog();
        // The level is copied afresh on each pass, overwriting the enlarged file of the pass
        // before.
        std::filesystem::copy_file(PackPath() + "levels/first.xml", path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Growing a file this way fills it with zero bytes after the level's text. At the bound
        // the level must still load with its bricks and without a report, so this tail may not be
        // taken for damage.
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
        LevelPtr level = LoadFile(path);
        const bool read = size == kMaxLevelBytes;
        EXPECT_EQ(level->bricksArray.empty(), !read);
        // Logged and raised, and the raise logged where it was caught: one report.
        const std::string bound = ": larger than the 4194304 bytes a file of its kind may hold)";
        EXPECT_EQ(LogLinesWith("Could not read (" + path), read ? 0 : 2) << g_DebugLog;
        // The count matches the one above, which shows that both lines carry the path and the
        // limit, not just one of them.
        EXPECT_EQ(LogLinesWith("Could not read (" + path + bound), read ? 0 : 2) << g_DebugLog;
        // Even a refused file must leave a paddle and a shield, as with a missing one, so code
        // that uses the level finds both in place.
        ASSERT_NE(level->playerPaddle, nullptr);
        ASSERT_NE(level->brickShield, nullptr);
    }
}

}  // namespace
}  // namespace leveltest
