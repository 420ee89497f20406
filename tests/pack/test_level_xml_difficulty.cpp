// The chosen difficulty as the level loader applies it: level entries before the pack's, every
// match in order, names without regard to case, the free ball left free, and the pack's brick
// templates never touched by the extra powerups a level adds.
#include <gtest/gtest.h>

#include <climits>

#include "level_xml_support.h"
#include "support/support.h"

namespace leveltest {
namespace {

// Wraps one choice of weight 1 in the given tag, so the same helper writes a nain's own table and
// the extra tables of a difficulty.
std::string Table(const std::string& tag, const std::string& action) {
    return "<" + tag + "><randomData><action>" + action + "</action><value>1</value></randomData></" + tag + ">";
}

// One paddle, a stuck ball at offset 41, a free ball, one nain and one red brick.
std::string TuningLevel(const std::string& difficulties) {
    // These are the base values the factors in the cases work on: speeds 6 and 4, offset 41,
    // paddle scale 2, aggression 3, frequency 10 and 2 bounces. Changing one here shifts the
    // expected numbers of the cases below.
    return "<level><levelName>Tuning</levelName>"
           "<paddle><spriteName>paddle_sprite</spriteName><xScale>2</xScale></paddle>"
           "<ball><spriteName>ball_sprite</spriteName><vel>6</vel><maxVel>12</maxVel><isStuck>41</isStuck></ball>"
           "<ball><spriteName>ball_sprite</spriteName><vel>4</vel><maxVel>10</maxVel><isStuck>-999999</isStuck></ball>"
           "<nain><name>n</name><spriteName>nain_sprite</spriteName><aggression>3</aggression><frequency>10</frequency>"
           "<maxBounces>2</maxBounces>" +
           Table("powerupGenerated", "gift") + "</nain>" +
           "<brick><brickName>red</brickName><x>100</x><y>100</y></brick>" + difficulties + "</level>";
}

// The body holds the inner tags, name included. Joining several entries gives the level several
// difficulties in that order.
std::string Entry(const std::string& body) { return "<difficulty>" + body + "</difficulty>"; }

// One difficulty choice with the values the level must hold after loading. The numbers are end
// results, not factors, and a value that no entry touches is expected at its base from
// TuningLevel.
struct DifficultyCase {
    const char* label;
    // Compared with the entry names without regard to case, while the log repeats each name as its
    // own source spells it: "HARD" is searched for and "Hard" is set.
    std::string chosen;
    // Placed after the pieces in the level text. When empty, the level has no entries of its own
    // and the pack's are searched.
    std::string levelEntries;
    // Speeds of the stuck ball's template. Only the first is scaled by the start speed, and it is
    // not held to the second: 6 * 1.5 * 2 gives 18 with a maximum of 12.
    float vel, maxVel;
    // The scaled offset loses its fraction: 41 * 1.5 = 61.5 gives 61. A pack entry also halves it,
    // so a paddle factor of 0.75 turns 41 into 30 and then 15, and even neutral factors give 20.
    int isStuck;
    float paddleXScale;
    // Aggression and frequency are multiplied and rounded, so 3 * 1.5 = 4.5 gives 5 and 10 * 0.75
    // = 7.5 gives 8. Bounces are added instead: 2 + 1 + 2 gives 5 when two entries match.
    int aggression, frequency, maxBounces;
    // Expected in the two global modifiers. Both are 1 when no entry sets them, even though each
    // case starts them at 9.
    float points, speed;
    // Whole tables in order: the piece's own choices come first, then the extras of each matching
    // entry, with repeats kept.
    std::vector<std::string> brickTable, nainTable;
    std::vector<std::string> notes;     // in this order
    std::vector<std::string> notNotes;  // never reported
};

// Each case loads the same level text with other difficulty entries and another chosen name, then
// compares the templates, the pieces in play, the global modifiers and the log. Sharing one base
// level lets the expected numbers be worked out from the factors alone.
TEST_F(LevelTest, ChosenDifficultyTunesTheLevelTemplates) {
    const std::string bonusBrick = Table("extraBrickPowerups", "bonus");
    const std::string bonusNain = Table("extraNainPowerups", "bonus");
    const std::string levelNote = "Setting level difficulty level: ";
    // The log is matched letter for letter, spelling included. An altered text would fail where it
    // is expected, but pass unnoticed where it must be absent.
    const std::string packSearch = "No difficulty set: checking for pack difficluty level ";
    // clang-format off
    const DifficultyCase cases[] = {
        {"level entry, name in other case",
         "HARD",
         Entry("<name>Hard</name><dBallStartSpeed>1.5</dBallStartSpeed><dPaddleSize>1.5</dPaddleSize>"
               "<dNainFreq>0.75</dNainFreq><dNainAggression>1.5</dNainAggression><dNainBounces>1</dNainBounces>"
               "<dGameSpeed>0.5</dGameSpeed><dPointValues>3</dPointValues>" +
               bonusBrick + bonusNain),
         9, 12, 61, 3, 5, 8, 3, 3, 0.5f,
         {"grow", "none", "bonus"},
         {"gift", "bonus"},
         {"Checking for level difficluty level: \"HARD\"", levelNote + "\"Hard\"", "Finished Loading Level!"},
         {packSearch + "\"HARD\"", "   New ball isStuck: "}},
        {"every level match applies in order",
         "hard",
         Entry("<name>Hard</name><dBallStartSpeed>1.5</dBallStartSpeed><dNainBounces>1</dNainBounces>" + bonusBrick) +
             Entry("<name>Easy</name><dBallStartSpeed>9</dBallStartSpeed>") +
             Entry("<name>HARD</name><dBallStartSpeed>2</dBallStartSpeed><dNainBounces>2</dNainBounces>"
                   "<dPaddleSize>2</dPaddleSize><dPointValues>4</dPointValues><dGameSpeed>0.8</dGameSpeed>" +
                   bonusBrick),
         18, 12, 82, 4, 3, 10, 5, 4, 0.8f,
         {"grow", "none", "bonus", "bonus"},
         {"gift"},
         {levelNote + "\"Hard\"", levelNote + "\"HARD\""},
         {levelNote + "\"Easy\"", packSearch + "\"hard\""}},
        {"pack entry when the level has none of the name",
         "Hard",
         Entry("<name>Easy</name><dBallStartSpeed>0.1</dBallStartSpeed>"),
         9, 24, 15, 1.5f, 5, 8, 4, 2, 1.25f,
         {"grow", "none", "shrink"},
         {"gift", "grow"},
         {packSearch + "\"Hard\"", "Setting pack difficulty level: \"Hard\"", "   New ball isStuck: 15"},
         {levelNote}},
        {"pack entry halves the scaled offset",
         "easy",
         "",
         3, 12, 30, 3, 3, 10, 2, 0.5f, 0.75f,
         {"grow", "none", "grow"},
         {"gift"},
         {"Setting pack difficulty level: \"Easy\"", "   New ball isStuck: 30"},
         {}},
        {"pack entry of neutral factors",
         "Normal",
         "",
         6, 12, 20, 2, 3, 10, 2, 1, 1,
         {"grow", "none"},
         {"gift"},
         {"Setting pack difficulty level: \"Normal\"", "   New ball isStuck: 20"},
         {}},
        {"no entry of the name anywhere",
         "Insane",
         Entry("<name>Hard</name><dBallStartSpeed>3</dBallStartSpeed>"),
         6, 12, 41, 2, 3, 10, 2, 1, 1,
         {"grow", "none"},
         {"gift"},
         {"Checking for level difficluty level: \"Insane\"", packSearch + "\"Insane\"", "Finished Loading Level!"},
         {"Setting "}},
        {"level entry without factors keeps the pack away",
         "Hard",
         Entry("<name>Hard</name>"),
         6, 12, 41, 2, 3, 10, 2, 1, 1,
         {"grow", "none"},
         {"gift"},
         {levelNote + "\"Hard\""},
         {packSearch}},
        {"factors beyond the int range saturate",
         "Huge",
         Entry("<name>Huge</name><dPaddleSize>1e30</dPaddleSize><dNainAggression>1e30</dNainAggression>"
               "<dNainFreq>-1e30</dNainFreq><dNainBounces>2147483647</dNainBounces>"),
         6, 12, INT_MAX, 2e30f, INT_MAX, INT_MIN, INT_MAX, 1, 1,
         {"grow", "none"},
         {"gift"},
         {levelNote + "\"Huge\""},
         {}},
    };
    // clang-format on
    for (const DifficultyCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, a note from the previous case could satisfy this one or break its list of
        // forbidden texts.
        ClearDebugLog();
        // Left over from an earlier level: the load starts both from neutral.
        stat->difficultyPointModifier = 9.0f;
        g_gameSpeedDifficultyAdjust = 9.0f;
        LevelPtr level = LoadText(TuningLevel(c.levelEntries), c.chosen);

        // The size is asserted, not just expected, because the next lines index both entries. They
        // stand in file order, the stuck ball first.
        ASSERT_EQ(level->newBallsSourceArray.size(), 2u);
        const Ball& stuck = *level->newBallsSourceArray[0];
        const Ball& free = *level->newBallsSourceArray[1];
        EXPECT_FLOAT_EQ(stuck.ballSprite->vel, c.vel);
        EXPECT_FLOAT_EQ(stuck.ballSprite->maxVel, c.maxVel);
        EXPECT_EQ(stuck.isStuck, c.isStuck);
        // The free ball's marker is no offset: it stays free under every rule.
        EXPECT_EQ(free.isStuck, -999999);
        // Recovers the speed factor from the stuck ball's result, so the free ball needs no column
        // of its own. With 9 expected there, the factor is 1.5 and this ball must have 6.
        EXPECT_FLOAT_EQ(free.ballSprite->vel, 4.0f * c.vel / 6.0f);
        // Only the templates change; the balls read from the file stay as they were.
        EXPECT_FLOAT_EQ(level->ballsArray[0]->ballSprite->vel, 6.0f);
        EXPECT_EQ(level->ballsArray[0]->isStuck, 41);

        EXPECT_FLOAT_EQ(level->playerPaddleSource->paddleSprite->xScale, c.paddleXScale);
        // The paddle in play keeps the scale from the file, as the balls do; only its source is
        // tuned.
        EXPECT_FLOAT_EQ(level->playerPaddle->paddleSprite->xScale, 2.0f);

        ASSERT_EQ(level->sourceNainsArray.size(), 1u);
        const Nain& nain = *level->sourceNainsArray[0];
        EXPECT_EQ(nain.aggression, c.aggression);
        EXPECT_EQ(nain.frequency, c.frequency);
        EXPECT_EQ(nain.maxBounces, c.maxBounces);
        EXPECT_EQ(Actions(nain.powerupGenerated), c.nainTable);

        ASSERT_EQ(level->bricksArray.size(), 1u);
        // The brick names the pack's red type, so its table begins with that type's "grow" and
        // "none" before any extras.
        EXPECT_EQ(Actions(level->bricksArray[0]->powerupGenerated), c.brickTable);

        EXPECT_FLOAT_EQ(stat->difficultyPointModifier, c.points);
        EXPECT_FLOAT_EQ(g_gameSpeedDifficultyAdjust, c.speed);

        // Expected notes go through Note before the ordered search, while forbidden texts are
        // searched for as bare fragments. A short one such as "Setting " therefore rules out the
        // level and the pack form at once.
        std::vector<std::string> notes;
        for (const std::string& note : c.notes) notes.push_back(Note(note));
        EXPECT_TRUE(LogHasInOrder(notes)) << g_DebugLog;
        for (const std::string& text : c.notNotes) EXPECT_FALSE(LogHas(text)) << text;
        EXPECT_FALSE(LogHas(" ERR: "));
    }
}

// ---------------------------------------------------------------------------
// Extra brick powerups reach the level's bricks only

struct LoadStep {
    std::string file;
    std::vector<std::string> extras;  // what the difficulty adds to every brick of that level
};

// Steps are loaded one after another against the same templates, so a table changed by one load
// would show in the next.
struct SequenceCase {
    const char* label;
    std::string chosen;
    std::vector<LoadStep> steps;
};

// Takes the table by value, so the extras go onto a copy and the caller's list stays as it was.
// For example, "grow", "none" with the extra "shrink" gives all three in that order.
std::vector<std::string> Joined(std::vector<std::string> table, const std::vector<std::string>& extras) {
    table.insert(table.end(), extras.begin(), extras.end());
    return table;
}

// Notes each template's table before the loads, then compares after every load and again after
// unlinking. Checking the level's bricks alone would not do, because a template that had taken in
// extras would still match its own bricks.
TEST_F(LevelTest, ExtraBrickPowerupsNeverReachThePackTemplates) {
    const SequenceCase cases[] = {
        {"two levels, level and pack entries",
         "Hard",
         {{"levels/first.xml", {"shrink"}}, {"levels/second.xml", {"shrink"}}}},
        {"the same level three times",
         "Hard",
         {{"levels/second.xml", {"shrink"}}, {"levels/second.xml", {"shrink"}}, {"levels/second.xml", {"shrink"}}}},
        {"a level entry without extras, then the pack's",
         "Easy",
         {{"levels/first.xml", {}}, {"levels/second.xml", {"grow"}}}},
    };
    const std::vector<std::string> names = {"red", "armoured", "steel"};
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Holds the table objects themselves, so the end of the case can tell a replaced table
        // from one edited in place.
        std::vector<RandomPtr> tables;
        std::vector<std::vector<std::string>> before;
        // Copies of the numbers beside the actions, which could change while the action names stay
        // the same.
        std::vector<std::vector<float>> weightsBefore;
        for (const std::string& name : names) {
            tables.push_back(BrickTemplate(name)->powerupGenerated);
            before.push_back(Actions(tables.back()));
            weightsBefore.push_back(tables.back()->value);
        }
        // Pins the start of every case to the pack's own choices. Otherwise a table altered by an
        // earlier case would become the baseline and hide the change.
        ASSERT_EQ(before[0], (std::vector<std::string>{"grow", "none"}));

        // Keeps the earlier levels alive while later ones load, and lets them all be unlinked
        // together afterwards.
        std::vector<LevelPtr> loaded;
        for (const LoadStep& step : c.steps) {
            SCOPED_TRACE(step.file);
            LevelPtr level = LoadFile(PackPath() + step.file, c.chosen);
            loaded.push_back(level);
            // An empty level would let the loop below pass without checking a brick.
            ASSERT_FALSE(level->bricksArray.empty());
            for (const BrickPtr& brick : level->bricksArray) {
                const BrickPtr templ = BrickTemplate(brick->name);
                // Compares the pointers, not the contents: a level brick needs a table of its own
                // even when the difficulty adds nothing.
                EXPECT_NE(brick->powerupGenerated, templ->powerupGenerated);
                EXPECT_EQ(Actions(brick->powerupGenerated), Joined(Actions(templ->powerupGenerated), step.extras));
                // It turns into the pack's own type, whose table the extras never reach.
                if (brick->nextBrick) {
                    EXPECT_EQ(brick->nextBrick, BrickTemplate(brick->nextBrick->name));
                }
            }
            for (size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(Actions(BrickTemplate(names[i])->powerupGenerated), before[i]) << names[i];
            }
        }

        // Unlinking a level leaves the templates' tables as they were.
        for (LevelPtr& level : loaded) level->Unlink();
        for (size_t i = 0; i < names.size(); ++i) {
            // Identity, actions and numbers are checked apart, since unlinking could swap a table
            // or empty the one that is there.
            EXPECT_EQ(BrickTemplate(names[i])->powerupGenerated, tables[i]) << names[i];
            EXPECT_EQ(Actions(tables[i]), before[i]) << names[i];
            EXPECT_EQ(tables[i]->value, weightsBefore[i]) << names[i];
        }
    }
}

// Calls the hook directly on a level made by hand, with a default difficulty. It must return 0,
// keep the brick count and log nothing.
TEST_F(LevelTest, TheDifficultysLevelHookLeavesTheLevelAsItIs) {
    const DifficultyPtr difficulty = AppendNewDifficulty({})[0];
    auto level = std::make_shared<Level>();
    level->mustClearBrickCount = 5;
    EXPECT_EQ(difficulty->AdjustLevelForDifficulty(level), 0);
    EXPECT_EQ(level->mustClearBrickCount, 5);
    EXPECT_TRUE(DebugLogLines().empty());
}

}  // namespace
}  // namespace leveltest
