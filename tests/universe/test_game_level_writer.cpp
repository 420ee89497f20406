// The level writer on levels the game's level change started: the saved text leaves out what
// the start and the play changed, a copy saves the copied pieces, and a level saved over its
// file reads back through the level change as the level that was saved.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_support.h"
#include "pack/level_xml_support.h"

namespace {

using leveltest::Actions;
using leveltest::LogHas;
using leveltest::Note;
using leveltest::PackFile;

// A game on a copy of the level fixture pack, whose levels are saved over their own files.
class StartedLevel : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        leveltest::UseLevelErrorTable();
        UsePack("levelxml");
    }

    void TearDown() override {
        for (const LevelPtr& level : started) level->Unlink();
        started.clear();
        GameFixture::TearDown();
    }

    // The game's pack becomes a fresh copy of the fixture pack, read by the pack loader; the
    // load's notes are let go.
    void UsePack(const std::string& copy) {
        game->Unlink();
        packFolder = ScratchPath() + "/" + copy + "/";
        std::filesystem::copy(leveltest::PackPath(), packFolder, std::filesystem::copy_options::recursive);
        LoadPackOnly();
        EXPECT_EQ(FaultLines(), std::vector<std::string>()) << "the pack loads cleanly";
        ClearDebugLog();
    }

    // The pack's level of that name at that difficulty, started by the game's level change and
    // taken from the game, so that the next start leaves it as it is.
    LevelPtr Start(const std::string& name, const std::string& difficulty = "Normal") {
        game->gameStats->difficulty = difficulty;
        EXPECT_EQ(game->LoadNextLevel(name), 0) << name;
        started.push_back(std::move(game->currentLevel));
        return started.back();
    }

    std::vector<LevelPtr> started;
};

TEST_F(StartedLevel, SavedLevelMatchesTheGoldenText) {
    // Hard tunes the templates, and the game's start copies them into the live paddle and
    // balls; none of that may reach the file.
    LevelPtr level = Start("First Steps", "hard");
    ASSERT_FLOAT_EQ(level->playerPaddle->paddleSprite->xScale, 1.8f);
    ASSERT_FLOAT_EQ(level->ballsArray[0]->ballSprite->vel, 12.0f);
    // Play moves on: a brick dies, a goal counts a repeat, a ball flies off.
    level->bricksArray[2]->isLive = 0;
    level->goalsArray[1]->repeats = 1;
    level->goalsArray[0]->isLive = 0;
    level->ballsArray[1]->ballSprite->x = 512.0f;

    EXPECT_EQ(level->WriteToXML(), PackFile("levels/first_saved.xml"));
}

TEST_F(StartedLevel, CopyOfALevelSavesTheCopiedPieces) {
    LevelPtr source = Start("First Steps", "Hard");
    // A level that held another file before the copy must not save that file's pieces.
    LevelPtr copy = Start("Steel Rows", "Hard");
    copy->Clone(source);
    const std::string text = copy->WriteToXML();
    EXPECT_NE(text.find("<levelName>First Steps</levelName>"), std::string::npos);
    EXPECT_NE(text.find("<isStuck>41</isStuck>"), std::string::npos);
    EXPECT_EQ(text.find("<isStuck>30</isStuck>"), std::string::npos);
    EXPECT_NE(text.find("<name>thrower</name>"), std::string::npos);
    EXPECT_EQ(CountTagsInXML(text, "goal"), 2);
}

TEST_F(StartedLevel, LoadSaveLoadSaveGivesTheSameFile) {
    const std::string levels[] = {"First Steps", "Steel Rows"};
    const std::string difficulties[] = {"Normal", "Hard", "easy"};
    for (const std::string& name : levels) {
        for (const std::string& difficulty : difficulties) {
            SCOPED_TRACE(name + " " + difficulty);
            // Each case saves over the level file of a pack of its own.
            UsePack(name + " " + difficulty);
            const std::string secondSave = ScratchPath() + "/twice.xml";

            LevelPtr original = Start(name, difficulty);
            const std::string firstSave = original->nameOfFile;
            ASSERT_EQ(firstSave.rfind(packFolder, 0), 0u) << firstSave;
            original->SaveToFile();

            LevelPtr reloaded = Start(name, difficulty);
            ASSERT_EQ(reloaded->nameOfFile, firstSave);
            if (!reloaded->goalsArray.empty()) reloaded->goalsArray.back()->repeats += 5;
            reloaded->nameOfFile = secondSave;
            reloaded->SaveToFile();

            const std::string once = ReadFileToString(firstSave, 0);
            ASSERT_FALSE(once.empty());
            EXPECT_EQ(ReadFileToString(secondSave, 0), once);
            EXPECT_EQ(ModeOf(secondSave), 0444);

            // The reloaded level is the level that was saved (a brick keeps only its name,
            // place and scale, so a per-brick mustClear of the first file is not carried over).
            EXPECT_EQ(reloaded->name, original->name);
            EXPECT_EQ(reloaded->bricksArray.size(), original->bricksArray.size());
            EXPECT_EQ(reloaded->goalsArray.size(), original->goalsArray.size());
            EXPECT_EQ(reloaded->sourceNainsArray.size(), original->sourceNainsArray.size());
            ASSERT_EQ(reloaded->difficultyArray.size(), original->difficultyArray.size());
            for (size_t i = 0; i < original->difficultyArray.size(); ++i) {
                const Difficulty& a = *original->difficultyArray[i];
                const Difficulty& b = *reloaded->difficultyArray[i];
                EXPECT_EQ(b.name, a.name);
                EXPECT_FLOAT_EQ(b.dBallStartSpeed, a.dBallStartSpeed);
                EXPECT_FLOAT_EQ(b.dPaddleSize, a.dPaddleSize);
                EXPECT_EQ(b.dNainBounces, a.dNainBounces);
                EXPECT_EQ(Actions(b.extraBrickPowerups), Actions(a.extraBrickPowerups));
            }
            EXPECT_FLOAT_EQ(reloaded->playerPaddleSource->paddleSprite->xScale,
                            original->playerPaddleSource->paddleSprite->xScale);
            EXPECT_EQ(reloaded->newBallsSourceArray[0]->isStuck, original->newBallsSourceArray[0]->isStuck);
            EXPECT_FLOAT_EQ(reloaded->newBallsSourceArray[0]->ballSprite->vel,
                            original->newBallsSourceArray[0]->ballSprite->vel);
            EXPECT_FALSE(LogHas("Could not save"));
        }
    }
}

TEST_F(StartedLevel, SavingTwiceRewritesTheReadOnlyFile) {
    const std::string path = ScratchPath() + "/level.xml";
    LevelPtr level = Start("Steel Rows");
    level->nameOfFile = path;
    EXPECT_EQ(level->SaveToFile(), 0);
    EXPECT_EQ(ModeOf(path), 0444);
    level->bricksArray[0]->isLive = 0;
    EXPECT_EQ(level->SaveToFile(), 0);
    EXPECT_EQ(ModeOf(path), 0444);
    EXPECT_EQ(CountTagsInXML(ReadFileToString(path, 0), "brick"), 2);
    EXPECT_TRUE(LogHas(Note("Writing file: " + path)));
    EXPECT_FALSE(LogHas("Could not save"));
}

// The editor's save goes only over a level the game reads, or where no file is. A file it cannot
// read, or one holding no whole level (which loaded as an empty level), is moved aside first; where
// no kept name is free it stays, and the level is not saved. Either is said, and nothing logged.
TEST_F(StartedLevel, ALevelIsSavedOnlyOverALevelTheGameReads) {
    LevelPtr level = Start("Steel Rows");
    const std::string saved = level->WriteToXML();
    const std::string other = PackFile("levels/first_saved.xml");
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
        const char* why;  // "" where the level is saved over what was there
    } cases[] = {
        {"no file", [](const std::string&) {}, ""},
        {"a level", [&](const std::string& path) { WriteWholeFile(path, other, 0444); }, ""},
        {"blanks alone", [](const std::string& path) { WriteWholeFile(path, "\n \n", 0444); }, ""},
        {"cut short", [&](const std::string& path) { WriteWholeFile(path, other.substr(0, 80), 0444); },
         "holds no whole level"},
        {"a folder in its place", PlaceFolderAt, "cannot be read"},
        {"a link to itself", PlaceLoopAt, "cannot be read"},
    };
    int run = 0;
    for (const auto& c : cases) {
        for (const bool room : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (room ? ", a kept name free" : ", every kept name taken"));
            const std::string folder = ScratchPath() + "/edited" + std::to_string(run++);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/level.xml";
            c.plant(path);
            if (!room) TakeEveryKeptName(path);
            const std::string planted = WhatStandsAt(path);
            level->nameOfFile = path;

            testing::internal::CaptureStderr();
            EXPECT_EQ(level->SaveToFile(), 0);
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string at = "The level file \"" + path + "\" " + c.why;
            if (*c.why == 0) {
                EXPECT_EQ(err, "");
                EXPECT_EQ(ReadText(path), saved);
            } else if (room) {
                EXPECT_EQ(err, at + "; it is kept as \"" + path + ".damaged\", and the level is saved in its place.\n");
                EXPECT_EQ(WhatStandsAt(path + ".damaged"), planted);
                EXPECT_EQ(ReadText(path), saved);
            } else {
                EXPECT_EQ(err, at + " and could not be moved aside; the level is not saved over it.\n");
                EXPECT_EQ(WhatStandsAt(path), planted);
            }
            EXPECT_EQ(FaultLines(), std::vector<std::string>());
        }
    }
}

// A level the editor cannot save is logged with what stands in the way of its file: a link into a
// folder that is not there, or a folder on the way that is something else.
TEST_F(StartedLevel, ALevelThatCannotBeSavedNamesWhatStandsInTheWay) {
    LevelPtr level = Start("Steel Rows");
    const std::string folder = ScratchPath() + "/edited/";
    const struct {
        const char* what;
        std::string path;
        std::string planted;  // at `at`, as WhatStandsAt tells it
        std::string at;
        std::string inTheWay;
    } cases[] = {
        {"a link into a folder that is not there", folder + "linked.xml",
         "<link to " + ScratchPath() + "/unmounted/level.xml>", folder + "linked.xml",
         " (a link into a folder that is not there stands there)"},
        {"a file where its folder would be", folder + "file/level.xml", "not a folder", folder + "file",
         " (\"" + folder + "file\" is a file, not a folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDebugLog();
        PlaceAt(c.at, c.planted);
        level->nameOfFile = c.path;
        EXPECT_EQ(level->SaveToFile(), 0);
        EXPECT_TRUE(LogHas("Could not save (Tried to save level file to: \n" + c.path + c.inTheWay + ")"))
            << g_DebugLog;
        EXPECT_EQ(WhatStandsAt(c.at), c.planted);
    }
}

}  // namespace
