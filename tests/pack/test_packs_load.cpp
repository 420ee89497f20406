// The pack loader on the fixture pack and on changed copies of it: what it builds, what it
// reports, and what it does with missing files and elements that do not start the file.
#include <algorithm>
#include <functional>

#include "core/io.h"
#include "level/level.h"
#include "media/images.h"
#include "media/sounds.h"
#include "pack_support.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/difficulty.h"
#include "pieces/gamestats.h"
#include "pieces/powerups.h"
#include "pieces/projectile.h"
#include "pieces/weapon.h"
#include "platform/files.h"
#include "sprites/animation.h"
#include "sprites/particle.h"
#include "sprites/random.h"
#include "sprites/shifter.h"
#include "support/support.h"

namespace {

using namespace packtest;

// The fixture adds nothing of its own to PackTest, so the tests below share its set-up and
// tear-down. Some of them change globals such as g_errorseverity and g_maxParticles and do not put
// them back themselves.
class PackLoader : public PackTest {};

// The notes the loader itself writes, as they reach the log.
std::vector<std::string> LoaderNotes() {
    // A logged note is taken as the loader's when its text starts with one of these. A progress
    // message with a new beginning is dropped silently here until its prefix is added, so the
    // order test would not notice it.
    static const char* const kOwn[] = {"Loading sprites/",
                                       "Loading weapon ",
                                       "brick Name: ",
                                       "Linking brick",
                                       "Linked brick ",
                                       "Loading levels array",
                                       "Loading level info only: ",
                                       "Loading Pack Difficulty",
                                       "   Loaded difficulty "};
    std::vector<std::string> notes;
    for (const std::string& line : DebugLogLines()) {
        // rfind with position 0 matches at the start of the line and nowhere else, so a line that
        // merely contains this text further on is skipped.
        const std::string head = " NOTE: Note (";
        if (line.rfind(head, 0) != 0) continue;
        // Cuts the head and the closing parenthesis, so " NOTE: Note (brick Name: red)" becomes
        // "brick Name: red". A sprite note has a parenthesis of its own before that one, and it
        // stays in the detail.
        const std::string detail = line.substr(head.size(), line.size() - head.size() - 1);
        for (const char* own : kOwn) {
            // There is no break after a match. None of the prefixes begins another one, so a line
            // is still added at most once; a new prefix has to keep to that or notes will be
            // doubled.
            if (detail.rfind(own, 0) == 0) notes.push_back(detail);
        }
    }
    return notes;
}

// Loads the unchanged fixture pack, checks the array sizes after a first and a second load, then
// follows the links on what the second load left.
TEST_F(PackLoader, FixturePackFillsEveryArrayAndLinksTheTemplates) {
    const std::string folder = FixturePath("pack/fixturepack/");
    PackPtr pack = LoadPack(folder);

    EXPECT_EQ(FaultLines(), std::vector<std::string>());
    EXPECT_EQ(pack->name, "Fixture Pack");
    EXPECT_EQ(pack->saveName, "fixturepack");
    EXPECT_EQ(pack->backgroundImage, "loading.png");
    EXPECT_EQ(pack->readMe, "");  // only the header read fills it
    EXPECT_EQ(pack->startingLives, 5);

    // Loading again on the same pack must rebuild, not add to, what the first load made.
    for (int load = 0; load < 2; ++load) {
        // Round 0 checks what LoadPack built, round 1 loads again over it. Arrays that were
        // appended to would show doubled sizes, such as 6 bricks instead of 3.
        if (load == 1) pack->LoadPackData(0, KeysAsShown);
        SCOPED_TRACE(load);
        // The sizes are copied into the table when it is built, so the table has to be made inside
        // the loop and after the reload; made once before it, it would compare the first load
        // twice.
        struct Count {
            const char* array;
            size_t size;
            size_t expected;
        } counts[] = {
            {"images", pack->imagesArray.size(), 2},
            {"sounds", pack->soundsArray.size(), 2},
            {"shifters", pack->shifterDataArray.size(), 1},
            {"sprites", pack->spritesArray.size(), 7},  // 6 + 1 from two files, none from the third
            {"particles", pack->particleSourceArray.size(), 1},
            {"projectiles", pack->projectilesArray.size(), 1},
            {"balls", pack->ballsArray.size(), 2},
            {"weapons", pack->weaponsArray.size(), 1},
            {"bricks", pack->bricksArray.size(), 3},
            {"powerups", pack->powerupsArray.size(), 2},
            {"levels", pack->levelsArray.size(), 2},
            {"difficulties", pack->packDifficultyArray.size(), 2},
            {"packInfo", pack->packInfoArray.size(), 0},
        };
        for (const Count& c : counts) EXPECT_EQ(c.size, c.expected) << c.array;
    }

    // The names are sorted before comparing because the sprite files arrive in whatever order the
    // folder lists them.
    std::vector<std::string> spriteNames;
    for (const SpritePtr& s : pack->spritesArray) spriteNames.push_back(s->name);
    std::sort(spriteNames.begin(), spriteNames.end());
    EXPECT_EQ(spriteNames, (std::vector<std::string>{"ball_sprite", "brick_sprite", "gun_sprite", "paddle_sprite",
                                                     "powerup_sprite", "projectile_sprite", "spark"}));

    // Every source feeds the pack's one pool, of the configured size.
    ASSERT_TRUE(pack->packParticleSprites);
    EXPECT_EQ(pack->packParticleSprites->spriteArray.size(), 256u);
    for (const ParticleSourcePtr& source : pack->particleSourceArray) {
        // The source holds its target weakly, so lock() gives null once the pool is gone. The pool
        // itself was asserted to exist above, so two nulls cannot pass as equal.
        EXPECT_EQ(source->particleSpriteTarget.lock(), pack->packParticleSprites);
        ASSERT_TRUE(source->particleSprite);
        EXPECT_EQ(source->particleSprite->name, "spark");
    }

    // Sprites are linked to images, curves, sounds and particle sources by name.
    SpritePtr brickSprite = GetSpriteByName("brick_sprite", pack->spritesArray);
    ASSERT_TRUE(brickSprite);
    // at() throws on a missing animation or step, which fails this test instead of reading past
    // the end of the array.
    AnimationStepPtr step = brickSprite->animationArray.at(0)->StepsArray.at(0);
    EXPECT_EQ(step->sourceImage, GetImageByName("brick_pic", pack->imagesArray));
    ASSERT_TRUE(step->alphaShift);
    // Comparing pointers shows that the step shares the curve held in the pack's array; a copy
    // with equal values would fail.
    EXPECT_EQ(step->alphaShift->shiftData, pack->shifterDataArray[0]);
    ASSERT_EQ(step->soundsArray.size(), 1u);
    EXPECT_EQ(step->soundsArray[0], pack->soundsArray[0]);
    SpritePtr ballSprite = GetSpriteByName("ball_sprite", pack->spritesArray);
    EXPECT_TRUE(ballSprite->animationArray.at(0)->StepsArray.at(0)->particleSourceLink);

    // Bricks in file order, linked to their sprites and next bricks.
    ASSERT_EQ(pack->bricksArray.size(), 3u);
    EXPECT_EQ(pack->bricksArray[0]->name, "red");
    EXPECT_EQ(pack->bricksArray[1]->name, "armoured");
    EXPECT_EQ(pack->bricksArray[2]->name, "steel");
    // The next brick is the template object itself, found through the name "red", not a second
    // brick with the same name.
    EXPECT_EQ(pack->bricksArray[1]->nextBrick, pack->bricksArray[0]);
    for (const BrickPtr& brick : pack->bricksArray) EXPECT_TRUE(brick->brickSprite) << brick->name;

    EXPECT_EQ(pack->weaponsArray[0]->weaponName, "blaster");
    EXPECT_TRUE(pack->weaponsArray[0]->shotsGenerated);
    EXPECT_EQ(pack->packDifficultyArray[0]->name, "Easy");
    EXPECT_EQ(pack->packDifficultyArray[1]->name, "Hard");

    // Levels carry their names and full file paths only.
    EXPECT_EQ(pack->levelsArray[0]->name, "First Steps");
    EXPECT_EQ(pack->levelsArray[0]->nameOfFile, folder + "levels/one.xml");
    EXPECT_EQ(pack->levelsArray[1]->nameOfFile, folder + "levels/two.xml");
    // Bricks come into a level when Level::LoadFromFile reads the file named here, as the last
    // test of this suite does; the pack's own entries stay without them.
    EXPECT_TRUE(pack->levelsArray[0]->bricksArray.empty());
    // Asks the disk, so the joined folder and relative name are proved to lead to a real file and
    // not just to look right as text.
    EXPECT_EQ(FileType(pack->levelsArray[1]->nameOfFile), FileKind::kFile);
}

// The expected list has two parts: the sprite notes, whose order depends on the folder, are worked
// out from the disk, and the notes after them are fixed text.
TEST_F(PackLoader, ProgressNotesFollowTheLoadOrder) {
    const std::string folder = FixturePath("pack/fixturepack/");
    LoadPack(folder);

    std::vector<std::string> expected;
    // The sprite files come in the order the folder lists them.
    TDirHandle* dir = ReadDir(folder + "sprites");
    ASSERT_NE(dir, nullptr);
    // An empty name marks the end of the listing.
    for (std::string entry = NextFile(dir); !entry.empty(); entry = NextFile(dir)) {
        if (entry == "." || entry == "..") continue;
        // The size is taken from the file, so editing a fixture sprite file does not break the
        // test. A file a.xml of 120 bytes gives "Loading sprites/a.xml + (120 bytes)".
        expected.push_back("Loading sprites/" + entry + " + (" + LongToText(FileSize(folder + "sprites/" + entry)) +
                           " bytes)");
    }
    CloseDir(dir);
    // Three files are expected although one of them yields no sprites: the note is written for the
    // file, not for what is found in it. The check also stops a failed listing from shrinking the
    // expectation.
    ASSERT_EQ(expected.size(), 3u);
    // All the bricks are read before any is linked. Red and steel have no "Linked brick" line,
    // since armoured is the one with a next brick.
    const std::vector<std::string> rest = {
        "Loading weapon \"blaster\"",
        "brick Name: red",
        "brick Name: armoured",
        "brick Name: steel",
        "Linking brick sprites...",
        "Linked brick armoured to red",
        "Loading levels array...",
        "Loading level info only: First Steps, " + folder + "levels/one.xml",
        "Loading level info only: Steel Rows, " + folder + "levels/two.xml",
        "Loading Pack Difficulty info...",
        "   Loaded difficulty \"Easy\"",
        "   Loaded difficulty \"Hard\"",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Whole lists are compared, so a note that is missing, repeated or out of place fails the
    // test.
    EXPECT_EQ(LoaderNotes(), expected);
}

TEST_F(PackLoader, ANoteThatRaisesAbortsTheLoadButKeepsWhatWasBuilt) {
    // With notes raising, the first note (a sprite file's) ends the load in step 4.
    g_errorseverity = {3, 3, 3};
    // The severities have to be in place before this call, because the load runs inside it.
    PackPtr pack = LoadPack(FixturePath("pack/fixturepack/"));

    // The folder holds three sprite files, yet one line is expected: the first note ends the load
    // before the second can be written. The prefix names LoadPackData, which is how an aborted
    // load shows up in the log.
    EXPECT_EQ(LogLinesWith("packs:Pack.LoadPackData() Note (Loading sprites/"), 1);
    // Images and shifters are read before the sprites, so they survive the abort, while bricks and
    // levels come later and were never reached.
    EXPECT_EQ(pack->imagesArray.size(), 2u);
    EXPECT_EQ(pack->shifterDataArray.size(), 1u);
    EXPECT_TRUE(pack->bricksArray.empty());
    EXPECT_TRUE(pack->levelsArray.empty());
    EXPECT_EQ(pack->name, "Fixture Pack");
}

// A missing file is reported with its full path, and one larger than a pack's XML file may be with
// the bound too; its array stays empty and the rest loads.
TEST_F(PackLoader, MissingOrTooLargeFilesAreReportedWithTheirPathAndTheLoadGoesOn) {
    // Each entry pairs a file with a measure of what the load makes of it, and that measure must
    // be 0 once the file cannot be read. For info.xml it is the length of the pack's name.
    const struct {
        const char* file;
        std::function<size_t(const Pack&)> size;
    } cases[] = {
        {"info.xml", [](const Pack& p) { return p.name.size(); }},
        {"images.xml", [](const Pack& p) { return p.imagesArray.size(); }},
        {"sounds.xml", [](const Pack& p) { return p.soundsArray.size(); }},
        {"shifters.xml", [](const Pack& p) { return p.shifterDataArray.size(); }},
        {"sprites", [](const Pack& p) { return p.spritesArray.size(); }},
        {"particles.xml", [](const Pack& p) { return p.particleSourceArray.size(); }},
        {"projectiles.xml", [](const Pack& p) { return p.projectilesArray.size(); }},
        {"balls.xml", [](const Pack& p) { return p.ballsArray.size(); }},
        {"weapons.xml", [](const Pack& p) { return p.weaponsArray.size(); }},
        {"bricks.xml", [](const Pack& p) { return p.bricksArray.size(); }},
        {"powerups.xml", [](const Pack& p) { return p.powerupsArray.size(); }},
        {"levels.xml", [](const Pack& p) { return p.levelsArray.size(); }},
        {"game.xml", [](const Pack& p) { return p.packDifficultyArray.size(); }},
    };
    // With 13 entries and two kinds of damage this makes 26 loads. Each has a scratch copy of its
    // own, so one broken file never adds to the errors of another case.
    for (const auto& c : cases) {
        for (const bool tooLarge : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (tooLarge ? " too large" : " missing"));
            ScratchPack scratch;
            // The sprites folder has no size: each of its files is read as the others are, up to a
            // pack's XML file's bound, a level's being far smaller.
            const bool sprites = std::string(c.file) == "sprites";
            // A folder cannot be made too large, so the report is expected for one known file
            // inside it.
            const std::string file = tooLarge && sprites ? "sprites/pieces.xml" : c.file;
            if (tooLarge) {
                for (const auto& entry : std::filesystem::directory_iterator(scratch + "sprites")) {
                    // All files of the folder are enlarged, because a single one left readable
                    // would still put sprites into the array. For the other entries the loop
                    // changes nothing.
                    if (sprites)
                        std::filesystem::resize_file(entry.path(), static_cast<uintmax_t>(kMaxPackXmlBytes) + 1);
                }
                // One byte over the bound, 16777217 against 16777216, is the smallest size that
                // must be refused. The original text is still at the start of the file, so an
                // empty array comes from the size and not from lost content.
                std::filesystem::resize_file(scratch + file, static_cast<uintmax_t>(kMaxPackXmlBytes) + 1);
            } else {
                // remove_all takes a folder with its contents as well as a single file, so the
                // sprites entry needs no branch of its own.
                std::filesystem::remove_all(scratch + file);
            }
            // The counts below expect exactly one report, so lines left by the previous case have
            // to go first.
            ClearDebugLog();
            PackPtr pack = LoadPack(scratch.path());

            const std::string detail = tooLarge ? ": larger than the 16777216 bytes a file of its kind may hold" : "";
            // The full path is part of the match. When the sprite files are too large the others
            // are refused too, but their lines carry other paths and are not counted.
            EXPECT_EQ(LogLinesWith(" ERR: Could not read (" + (scratch + file) + detail + ")"), 1);
            EXPECT_EQ(c.size(*pack), 0u);
            // The last step still ran, and the load ended in opaque black.
            EXPECT_EQ(LogLinesWith("Loading Pack Difficulty info..."), 1);
            // A line with this prefix would mean that the load was cut short, as in the test with
            // raising notes.
            EXPECT_EQ(LogLinesWith("packs:Pack.LoadPackData()"), 0);
            EXPECT_FLOAT_EQ(g_ScreenOverlayAlpha, 1.0f);
        }
    }
}

TEST_F(PackLoader, MissingInfoFileLeavesTheHeaderEmptyAndTheLivesAlone) {
    ScratchPack scratch;
    std::filesystem::remove(scratch + "info.xml");
    // The pack is made by hand instead of through LoadPack so that it can hold old values before
    // the load and show which of them are replaced.
    auto pack = std::make_shared<Pack>();
    pack->path = scratch.path();
    pack->name = "old";
    pack->startingLives = 4;
    pack->LoadPackData(1, KeysAsShown);

    EXPECT_EQ(LogLinesWith(" ERR: Could not read (" + (scratch + "info.xml") + ")"), 1);
    // The loading picture's name is gone too, so the frames are drawn without one.
    EXPECT_EQ(LogLinesWith("Could not read"), LogLinesWith("info.xml)"));
    EXPECT_EQ(pack->name, "");
    EXPECT_EQ(pack->saveName, "");
    EXPECT_EQ(pack->backgroundImage, "");
    // The name is wiped but the lives keep the 4 set above: they change when the header supplies a
    // number, and here there is no header.
    EXPECT_EQ(pack->startingLives, 4);
    // Losing the header does not stop the later steps, so the bricks are still read.
    EXPECT_EQ(pack->bricksArray.size(), 3u);
}

TEST_F(PackLoader, StartingLivesComeFromTheHeaderWhenTheyAreANumber) {
    // 3 is what the pack keeps when no number is given, whether the tag is absent, empty or holds
    // a word. A plain 0 is a number and is taken as such, and blanks around the 7 do no harm.
    const struct {
        const char* tag;
        int lives;
    } cases[] = {
        {"", 3},
        {"<startingLives></startingLives>", 3},
        {"<startingLives>0</startingLives>", 0},
        {"<startingLives> 7 </startingLives>", 7},
        {"<startingLives>many</startingLives>", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ScratchPack scratch;
        // The new text replaces the fixture's header with its 5 lives, so a 5 here would mean that
        // the old file was still being read.
        WriteStringToFile(std::string("<name>Lives</name>") + c.tag, scratch + "info.xml", 0);
        PackPtr pack = LoadPack(scratch.path());
        EXPECT_EQ(pack->startingLives, c.lives);
        // The name proves that the header was read, so a count of 3 is the kept value and not the
        // result of an unread file.
        EXPECT_EQ(pack->name, "Lives");
    }
}

// One template per element, whether the first element starts the file or not: counting tags
// from the file's second character made a phantom object, or dropped the last ball.
TEST_F(PackLoader, OneTemplatePerElementWhereverTheFirstElementBegins) {
    const std::string image = "<image><name>dot_pic</name><fileName>dot.png</fileName><alpha>1</alpha></image>";
    // The changed images.xml replaces the fixture's, so it must still offer brick_pic:
    // brick_sprite links to it by name, and the test accepts no fault.
    const std::string brickImage =
        "<image><name>brick_pic</name><fileName>brick.png</fileName><alpha>1</alpha></image>";
    const std::string ball = "<ball><ballName>plain_ball</ballName><spriteName>ball_sprite</spriteName></ball>";
    // Red stands before armoured and armoured names it as its next brick, so the link check at the
    // end of the loop holds for this replaced file as well as for the fixture's.
    const std::string bricks =
        "<brick><brickName>red</brickName><spriteName>brick_sprite</spriteName></brick>\n"
        "<brick><brickName>armoured</brickName><spriteName>brick_sprite</spriteName>"
        "<nextBrickName>red</nextBrickName></brick>\n"
        "<brick><brickName>steel</brickName><spriteName>brick_sprite</spriteName></brick>\n";
    const std::string level = "<level><levelName>L</levelName><fileName>levels/one.xml</fileName></level>";
    const std::string difficulty = "<difficulty><name>D</name></difficulty>";
    const struct {
        const char* file;
        std::string elements;
        std::function<size_t(const Pack&)> size;
        size_t expected;
    } cases[] = {
        {"images.xml", image + "\n" + brickImage, [](const Pack& p) { return p.imagesArray.size(); }, 2},
        {"balls.xml", ball + "\n" + ball, [](const Pack& p) { return p.ballsArray.size(); }, 2},
        {"balls.xml", ball, [](const Pack& p) { return p.ballsArray.size(); }, 1},
        {"bricks.xml", bricks, [](const Pack& p) { return p.bricksArray.size(); }, 3},
        {"levels.xml", level + level, [](const Pack& p) { return p.levelsArray.size(); }, 2},
        {"game.xml", difficulty, [](const Pack& p) { return p.packDifficultyArray.size(); }, 1},
    };
    // The starts put the first element at the very first character, at the second, and well into
    // the file. The wrapper is opened and never closed, so the loader has to find the elements
    // without a complete enclosing element.
    const struct {
        const char* name;
        std::string before;
    } starts[] = {
        {"first element starts the file", ""},
        {"a line break before it", "\n"},
        {"a declaration and a wrapper before it", "<?xml version=\"1.0\"?>\n<things>\n"},
    };
    // Six files times three starts make 18 loads, each on a fresh copy in which just the one file
    // is replaced.
    for (const auto& c : cases) {
        for (const auto& start : starts) {
            SCOPED_TRACE(std::string(c.file) + ", " + start.name);
            ScratchPack scratch;
            WriteStringToFile(start.before + c.elements, scratch + c.file, 0);
            ClearDebugLog();
            PackPtr pack = LoadPack(scratch.path());

            EXPECT_EQ(c.size(*pack), c.expected);
            // No phantom brick with sprite "" stopped the linking.
            EXPECT_EQ(FaultLines(), std::vector<std::string>());
            // Checked for every file, not just bricks.xml, because a fault in an earlier step
            // would keep the load from reaching the brick links.
            EXPECT_EQ(pack->bricksArray.at(1)->nextBrick, pack->bricksArray.at(0));
            EXPECT_FLOAT_EQ(g_ScreenOverlayAlpha, 1.0f);
        }
    }
}

// The limit is set before the load because the pool is made during it. With 0 the pool object
// still exists and is merely empty, so the sources have a target to lock.
TEST_F(PackLoader, AnEmptyParticlePoolStillServesEverySource) {
    g_maxParticles = 0;
    PackPtr pack = LoadPack(FixturePath("pack/fixturepack/"));
    ASSERT_TRUE(pack->packParticleSprites);
    EXPECT_TRUE(pack->packParticleSprites->spriteArray.empty());
    ASSERT_EQ(pack->particleSourceArray.size(), 1u);
    EXPECT_EQ(pack->particleSourceArray[0]->particleSpriteTarget.lock(), pack->packParticleSprites);
}

TEST_F(PackLoader, ALevelWithoutAFileNameGetsThePackFolder) {
    ScratchPack scratch;
    WriteStringToFile("<levels><level><levelName>Nowhere</levelName></level></levels>", scratch + "levels.xml", 0);
    PackPtr pack = LoadPack(scratch.path());
    ASSERT_EQ(pack->levelsArray.size(), 1u);
    EXPECT_EQ(pack->levelsArray[0]->name, "Nowhere");
    // The path is the pack folder with the file name joined on, so an absent name leaves the bare
    // folder.
    EXPECT_EQ(pack->levelsArray[0]->nameOfFile, scratch.path());
}

TEST_F(PackLoader, ALoadedPackPlaysItsLevelsFromItsTemplates) {
    PackPtr pack = LoadPack(FixturePath("pack/fixturepack/"));
    ClearDebugLog();
    auto stat = std::make_shared<GameStat>();
    auto level = std::make_shared<Level>();
    // A fresh Level takes just the path from the pack's entry, so the entry itself stays a header
    // without bricks.
    level->nameOfFile = pack->levelsArray.at(0)->nameOfFile;
    pack->ReloadBrickPowerupData();
    level->LoadFromFile(pack->Sources(), pack->path, stat);

    EXPECT_EQ(FaultLines(), std::vector<std::string>());
    EXPECT_EQ(level->name, "First Steps");
    ASSERT_EQ(level->bricksArray.size(), 2u);
    EXPECT_EQ(level->bricksArray[0]->name, "red");
    // The pointer is asserted first because the next line reads through it.
    ASSERT_TRUE(level->bricksArray[0]->powerupGenerated);
    EXPECT_EQ(level->bricksArray[0]->powerupGenerated->action, (std::vector<std::string>{"grow", "none"}));
    level->Unlink();
}

}  // namespace
