// The level writer and the level lists, over the templates of a pack read by the pack loader:
// the saved text of levels read or built, a failed save, and finding and growing a pack's list
// of levels. Levels started by the game's level change are saved in the universe tests.
#include <gtest/gtest.h>

#include "level_xml_support.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace leveltest {
namespace {

// ---------------------------------------------------------------------------
// The written text

TEST_F(LevelTest, BareLevelWritesFourChildren) {
    // With no paddle, background or music in the input, the writer still puts out all three: a
    // default paddle with an empty sprite name and scale 1, and two empty elements. Balls, goals
    // and bricks get no element when the level has none.
    LevelPtr level = LoadText("<level><levelName>Bare</levelName></level>");
    EXPECT_EQ(level->WriteToXML(),
              "<level>\n"
              "\t<levelName>Bare</levelName>\n"
              "\t<paddle>\n"
              "\t\t<spriteName></spriteName>\n"
              "\t\t<xScale>1.00000000</xScale>\n"
              "\t\t<yScale>1.00000000</yScale>\n"
              "\t</paddle>\n"
              "\t<background></background>\n"
              "\t<music></music>\n"
              "</level>\n");
}

TEST_F(LevelTest, LeafValuesAreEscaped) {
    struct Case {
        std::string name;
        std::string written;
    };
    // Angle brackets become the usual entities, while tab and newline become &tab; and &line;,
    // which standard XML does not predefine. A lone ampersand passes through unchanged, so "R&D"
    // is written as it stands.
    const Case cases[] = {
        {"a<b>c", "a&lt;b&gt;c"},
        {"tab\there", "tab&tab;here"},
        {"two\nlines", "two&line;lines"},
        {"R&D", "R&D"},
    };
    LevelPtr level = LoadText("<level><levelName>x</levelName></level>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // One level serves all the cases, since the writer takes the name and music from the
        // fields at the time of the call. Setting both shows that the two leaves escape alike.
        level->name = c.name;
        level->music = c.name;
        const std::string text = level->WriteToXML();
        // The leading tab and trailing newline pin the element to a line of its own, so a raw
        // newline in the value would fail the match.
        EXPECT_NE(text.find("\t<levelName>" + c.written + "</levelName>\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\t<music>" + c.written + "</music>\n"), std::string::npos) << text;
    }
}

TEST_F(LevelTest, LevelMadeInCodeWritesItsLivePieces) {
    auto level = std::make_shared<Level>();
    made.push_back(level);
    level->name = "Built";
    // This level has no loaded paddle text to fall back on, so without a paddle object the writer
    // would return an empty string.
    level->playerPaddle = std::make_shared<Paddle>();
    level->playerPaddle->paddleSpriteName = "paddle_sprite";
    for (int live : {1, 0, 1}) {
        level->ballsArray = AppendNewBall(level->ballsArray);
        level->ballsArray.back()->isLive = live;
        // The size is read after the append, so the balls get x 110, 120 and 130. The middle one
        // is not live, and its 120 must be missing from the text.
        level->ballsArray.back()->ballSprite->x = 100.0f + 10.0f * static_cast<float>(level->ballsArray.size());
    }
    for (int live : {0, 1}) {
        level->goalsArray = AppendNewGoal(level->goalsArray);
        level->goalsArray.back()->isLive = live;
    }
    const std::string text = level->WriteToXML();
    EXPECT_EQ(CountTagsInXML(text, "ball"), 2);
    EXPECT_NE(text.find("<x>110.000000</x>"), std::string::npos);
    EXPECT_EQ(text.find("<x>120.000000</x>"), std::string::npos);
    EXPECT_NE(text.find("<x>130.000000</x>"), std::string::npos);
    // Unlike balls, goals are written whether live or not: both count here although the first has
    // isLive 0.
    EXPECT_EQ(CountTagsInXML(text, "goal"), 2);
    EXPECT_EQ(CountTagsInXML(text, "paddle"), 1);
}

// ---------------------------------------------------------------------------
// A save that fails

TEST_F(LevelTest, FailedSaveIsReportedAndLeavesTheFile) {
    ScratchFolder scratch;
    const std::string kept = scratch.path() + "/kept.xml";
    struct Case {
        const char* label;
        bool writerFails;
        std::string path;
        std::string fileBefore;  // written first when not empty
    };
    // The first case fails while making the text, with a good path and an existing file at stake.
    // The other two have good text but a path that cannot be opened for writing.
    const Case cases[] = {
        {"writer fails", true, kept, "<level>keep me</level>\n"},
        {"folder missing", false, scratch.path() + "/no/such/folder/level.xml", ""},
        {"no file name", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDebugLog();
        if (!c.fileBefore.empty()) {
            ASSERT_EQ(WriteStringToFile(c.fileBefore, c.path, 1), 1);
        }
        LevelPtr level = LoadText("<level><levelName>Doomed</levelName></level>");
        // A level without a paddle that was not read from a file cannot be written.
        if (c.writerFails) {
            // The level was read from text, so the paddle text it kept must go as well as the
            // paddle object; either one would be enough for the writer.
            level->loadedPaddleXML.clear();
            level->playerPaddle->Unlink();
            level->playerPaddle = nullptr;
            EXPECT_EQ(level->WriteToXML(), "");
        }
        level->nameOfFile = c.path;
        EXPECT_EQ(level->SaveToFile(), 0);
        EXPECT_TRUE(LogHas("Could not save (Tried to save level file to: \n" + c.path + ")")) << g_DebugLog;
        if (!c.fileBefore.empty()) {
            // The old content must survive, which means an empty result from the writer may not be
            // saved over it.
            EXPECT_EQ(ReadFileToString(c.path, 0), c.fileBefore);
        }
    }
}

// ---------------------------------------------------------------------------
// Level lists

TEST_F(LevelTest, GetLevelByNameFindsTheFirstExactName) {
    std::vector<LevelPtr> levels;
    // The list holds a duplicate at 0 and 2, and two names that differ only in case at 1 and 3. A
    // search that ignored case would return 1 for "beta" instead of 3.
    for (const char* name : {"Alpha", "Beta", "Alpha", "beta"}) {
        levels = AppendNewLevel(levels);
        levels.back()->name = name;
    }
    struct Case {
        std::string name;
        int index;  // -1: not found
    };
    const Case cases[] = {{"Alpha", 0}, {"Beta", 1}, {"beta", 3}, {"ALPHA", -1}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful search must log nothing, so the message of an earlier miss has to be
        // cleared first.
        ClearDebugLog();
        const LevelPtr found = GetLevelByName(c.name, levels);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_TRUE(LogHas("Not found (Could not find level named \"" + c.name + "\".)")) << g_DebugLog;
            EXPECT_TRUE(LogHas("level:GetLevelByName() "));
        } else {
            EXPECT_EQ(found, levels[static_cast<size_t>(c.index)]);
            EXPECT_EQ(g_DebugLog, "");
        }
    }
    EXPECT_EQ(GetLevelByName("Alpha", {}), nullptr);
}

TEST_F(LevelTest, AppendNewLevelGrowsACopy) {
    const std::vector<LevelPtr> empty;
    const std::vector<LevelPtr> one = AppendNewLevel(empty);
    EXPECT_TRUE(empty.empty());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->name, "");
    EXPECT_EQ(one[0]->nameOfFile, "");
    EXPECT_FLOAT_EQ(one[0]->levelStartTTL, 25.0f);

    // Growing copies the pointers, not the levels: the old entry is the same object in both lists,
    // so a change made through one list shows in the other.
    const std::vector<LevelPtr> two = AppendNewLevel(one);
    EXPECT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], one[0]);
    EXPECT_NE(two[1], one[0]);
}

}  // namespace
}  // namespace leveltest
