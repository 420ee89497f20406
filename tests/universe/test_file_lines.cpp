// What a run says of a file of the player's that it could not write, through the headless game's
// steps: where each line is said, once, naming what stands in the way, and where nothing is said.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "universe/game.h"
#include "universe_support.h"

namespace {

// What the run does after its start, in this order, each as the game does it.
enum class Step {
    kGameOver,      // a finished game recorded in the player's file
    kLevelChanged,  // the game saved at the next level
    kPrefsWritten,  // the preferences written back, as after the player menu
    kRunEnds,       // the games the player's file lacks written, as the run ends
};

class FileLines : public UniverseTest {
protected:
    std::string Prefs() const { return userFolder + "data/prefs.xml"; }
    std::string PlayerFile() const { return userFolder + "data/players/Nameless Wonder/player.xml"; }
    std::string Save() const { return userFolder + "data/players/Nameless Wonder/save_classic.xml"; }
    std::string Nowhere() { return ScratchPath() + "/unmounted/file.xml"; }

    // What stands at path made `what` (as WhatStandsAt tells it).
    static void Replace(const std::string& path, const std::string& what) {
        std::filesystem::remove(path);
        PlaceAt(path, what);
    }
    // Someone puts `what` at path while the game writes it: as the write makes its temporary file,
    // before it looks at what stands there again and renames.
    static void PutWhileWritten(const std::string& path, const std::string& what) {
        const std::string temporary = "/." + std::filesystem::path(path).filename().string() + ".bx2-tmp-";
        SetFileChangeCheck([=, done = false](const char* change, const std::string& at) mutable {
            if (!done && std::string(change) == "create" && at.find(temporary) != std::string::npos) {
                done = true;
                Replace(path, what);
            }
            return true;
        });
    }
    // The write of path refused as a full disk refuses it.
    static void RefuseWriting(const std::string& path) {
        const std::string temporary = "/." + std::filesystem::path(path).filename().string() + ".bx2-tmp-";
        SetFileChangeCheck([=](const char* change, const std::string& at) {
            return !(std::string(change) == "create" && at.find(temporary) != std::string::npos);
        });
    }

    void Run(Universe& u, Step step) {
        Player& player = Deref(u.playersArray.at(static_cast<size_t>(u.currentPlayerIndex)));
        switch (step) {
            case Step::kGameOver: {
                auto record = std::make_shared<GameStat>();
                record->score = 1200;
                record->level = 2;
                record->time = 60000;
                player.AddGameStat(record);
                player.SaveToFile(u.playersPath);
                break;
            }
            case Step::kLevelChanged: {
                Game game;
                game.currentPlayer = u.playersArray.at(static_cast<size_t>(u.currentPlayerIndex));
                game.currentPack = std::make_shared<Pack>();
                game.currentPack->saveName = "classic";
                game.currentLevel = std::make_shared<Level>();
                game.currentLevel->name = "Rainbow";
                game.gameStats = std::make_shared<GameStat>();
                game.SaveGame(u.playersPath, 0);
                game.Unlink();
                break;
            }
            case Step::kPrefsWritten:
                u.UpdatePrefsFile();
                break;
            case Step::kRunEnds:
                u.SaveHeldGames();
                break;
        }
    }

    void TearDown() override {
        SetFileChangeCheck(nullptr);
        UniverseTest::TearDown();
    }
};

TEST_F(FileLines, EachFailureIsSaidOnceWhereItIsSoWithWhatStandsInTheWay) {
    const std::vector<Step> gameOverAndEnd = {Step::kGameOver, Step::kRunEnds};
    const std::string lost = "1 game of the player \"Nameless Wonder\" could not be saved, and is lost.";
    const std::string linkInTheWay = " (a link into a folder that is not there stands there)";
    const std::string remade = "The preferences file \"" + Prefs() +
                               "\" was missing, empty or unreadable; it is made anew from the default preferences.";
    const struct {
        const char* what;
        std::function<void()> before;  // before the run starts
        std::function<void()> during;  // once it has started, as during play
        std::vector<Step> steps;
        std::vector<std::string> said;  // standard error's lines, in their order
    } cases[] = {
        {"nothing in the way",
         [] {},
         [] {},
         {Step::kGameOver, Step::kLevelChanged, Step::kPrefsWritten, Step::kRunEnds},
         {}},
        {"the player file a link into a folder that is not there",
         [] {},
         [&] { Replace(PlayerFile(), "<link to " + Nowhere() + ">"); },
         gameOverAndEnd,
         {"The player \"Nameless Wonder\" could not be saved: \"" + PlayerFile() + "\" could not be written" +
              linkInTheWay + ".",
          lost}},
        {"the player file's write refused, as on a full disk",
         [] {},
         [&] { RefuseWriting(PlayerFile()); },
         gameOverAndEnd,
         {"The player \"Nameless Wonder\" could not be saved: \"" + PlayerFile() + "\" could not be written.", lost}},
        {"a named pipe put at the player file",
         [] {},
         [&] { Replace(PlayerFile(), "<named pipe>"); },
         gameOverAndEnd,
         {"The player file \"" + PlayerFile() +
              "\" changed and is now a named pipe, not a file the game reads; \"Nameless Wonder\" keeps the games the "
              "game holds, and the file is not written over.",
          lost}},
        {"a socket put at the player file",
         [] {},
         [&] { Replace(PlayerFile(), "<socket>"); },
         gameOverAndEnd,
         {"The player file \"" + PlayerFile() +
              "\" changed and is now a socket, not a file the game reads; \"Nameless Wonder\" keeps the games the "
              "game holds, and the file is not written over.",
          lost}},
        {"the saved game a link into a folder that is not there",
         [] {},
         [&] { Replace(Save(), "<link to " + Nowhere() + ">"); },
         {Step::kLevelChanged},
         {"The game could not be saved to \"" + Save() + "\"" + linkInTheWay + "."}},
        {"the preferences a link into a folder that is not there",
         [] {},
         [&] { Replace(Prefs(), "<link to " + Nowhere() + ">"); },
         {Step::kPrefsWritten},
         {remade, "The preferences could not be saved to \"" + Prefs() + "\"" + linkInTheWay + "."}},
        {"the first run's preferences, a named pipe put in their place as they are written",
         [&] { PutWhileWritten(Prefs(), "<named pipe>"); },
         [] { SetFileChangeCheck(nullptr); },
         {},
         {"The preferences could not be saved to \"" + Prefs() +
          "\" (a named pipe stands there); the default preferences are used for this run."}},
        {"the mended preferences, a named pipe put in their place as they are written",
         [&] {
             WriteUserFile("data/prefs.xml",
                           ::Replace(ReadText(dataFolder + "data/default_prefs.xml"), "<maxBalls>12<", "<maxBalls>x<"));
             PutWhileWritten(Prefs(), "<named pipe>");
         },
         [] { SetFileChangeCheck(nullptr); },
         {},
         {"The preferences file \"" + Prefs() +
              "\" was damaged; these settings came back from the default preferences: maxBalls.",
          "The damaged preferences file is kept as \"" + Prefs() + ".damaged\".",
          "The mended preferences could not be saved to \"" + Prefs() +
              "\" (a named pipe stands there); they are used for this run."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.before();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Universe& u = StartUniverse();
        c.during();
        for (const Step step : c.steps) Run(u, step);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        std::string said;
        for (const std::string& line : c.said) said += line + "\n";
        EXPECT_EQ(err, said);
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

// Where a folder on the way to the preferences is something else, their line names it, as the line
// of the folders the game could not make does: at the first run's copy and at every write-back.
TEST_F(FileLines, AFolderOnTheWayThatIsSomethingElseIsNamed) {
    for (const char* what : {"<named pipe>", "a file"}) {
        SCOPED_TRACE(what);
        SetUp();
        PlaceAt(userFolder + "data", what);
        const std::string inTheWay = " (\"" + userFolder + "data\" is " +
                                     (what == std::string("a file") ? "a file" : "a named pipe") + ", not a folder)";
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Universe& u = StartUniverse();
        u.UpdatePrefsFile();
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Said once each, in this order; what start-up says of the players besides is theirs.
        size_t at = 0;
        for (const std::string& line :
             {"The preferences could not be saved to \"" + Prefs() + "\"" + inTheWay +
                  "; the default preferences are used for this run.\n",
              "The preferences file \"" + Prefs() +
                  "\" was missing, empty or unreadable; it is made anew from the default preferences.\n",
              "The preferences could not be saved to \"" + Prefs() + "\"" + inTheWay + ".\n"}) {
            at = err.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\nin:\n" << err;
            EXPECT_EQ(err.find(line, at + 1), std::string::npos) << line;
        }
        EXPECT_EQ(WhatStandsAt(userFolder + "data"), what);
        EXPECT_EQ(g_DebugLog, "");
        TearDown();
    }
}

}  // namespace
