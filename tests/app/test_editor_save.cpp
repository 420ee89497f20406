// The editor's save of a shipped level: the file written when S is pressed over a level of the
// classic pack, held byte for byte to a kept copy of what the writer wrote before its tags came
// from the pieces' field lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_support.h"

namespace {

using namespace app_test;

// The classic pack copied into the data folder (the save writes over the level's own file), and
// a game on it in the editor.
class EditorSave : public MainProgramTest {
protected:
    void SetUp() override {
        MainProgramTest::SetUp();
        std::filesystem::copy(Resources() + "data/packs/classic", dataFolder + "data/packs/classic",
                              std::filesystem::copy_options::recursive);
        WritePrefs("<currentPackName>classic</currentPackName>");
        StartUp();
        StartGame(0, 1);
        ASSERT_EQ(g_DebugLog, "");
    }
};

TEST_F(EditorSave, SavingAShippedLevelWritesTheKeptText) {
    // Gnome Fort holds one of each piece the writer writes: bricks, a ball, the paddle, goals and a nain.
    ASSERT_EQ(game().ChangeLevel("Gnome Fort"), 0);
    const std::string file = level().nameOfFile;
    ASSERT_EQ(file, dataFolder + "data/packs/classic/levels/12_gnome_fort.xml");
    testing::internal::CaptureStdout();
    Press('S');
    Passes(1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Saving level..."), std::string::npos);
    EXPECT_EQ(ReadText(file), ReadText(FixturePath("level/gnome_fort_saved.xml")));
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
