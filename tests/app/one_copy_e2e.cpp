// A second copy of the game started on the per-user folder of one already running, through the
// end-to-end harness: it says why in the game's alert and on standard error, ends with status 1
// and leaves every file as it was; once the first has ended, even killed outright, the game
// starts again.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The quick pack, whose levels clear with one shot, on the per-user folder of `sharing` when given.
GameOptions QuickPackRun(const DataFolder& data, const GameRun* sharing = nullptr) {
    GameOptions options{.dataDir = data.Path(), .frameMs = 40};
    if (sharing) {
        const std::string folder = sharing->UserFolder();
        options.env.emplace_back("XDG_DATA_HOME", folder.substr(0, folder.rfind("/Vostrand/")));
    }
    return options;
}

void StartOnQuickPack(GameRun& game) {
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
}

// What the second copy says, naming the folder, before it ends.
std::string AlreadyRunning(const GameRun& first) {
    return "Brondelvix 2! is already running for this user, on the files in \"" + first.UserFolder() + "\".";
}

// A second copy refused while `first` runs: its alert waited for when it has a window, answered
// by a key; status 1, nothing drawn and the first's files as they were.
void ExpectRefused(GameRun& first, GameRun& second, bool alert, const std::string& screenshot) {
    const FolderSnapshot before = SnapshotOf(first.UserFolder());
    ASSERT_TRUE(second.Start());
    if (alert) {
        ASSERT_TRUE(WaitForAlert(second, 3));
        second.SaveScreenshot(screenshot);
        EXPECT_TRUE(second.Running()) << "the alert waits; " << second.ExitDescription();
        second.Tap("space");
    }
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 1) << second.ExitDescription();
    EXPECT_NE(second.Stderr().find(AlreadyRunning(first)), std::string::npos) << second.Stderr();
    EXPECT_EQ(second.FramesRun(), 0);
    EXPECT_EQ(SnapshotOf(first.UserFolder()), before) << "the second copy changed the player's files";
    EXPECT_TRUE(fs::exists(first.UserFolder() + "bx2.lock"));
}

struct SecondCopyCase {
    const char* name;
    bool headless;                  // the second copy has no window, so no alert to show
    std::vector<std::string> args;  // the second copy's switches
    bool killFirst;                 // the first copy is killed outright, else left by its pause screen
};

class SecondCopy : public ::testing::TestWithParam<SecondCopyCase> {};

TEST_P(SecondCopy, IsRefusedWithoutTouchingAFileAndTheGameStartsAgainOnceTheFirstHasEnded) {
    const SecondCopyCase c = GetParam();
    DataFolder data({"app/quickpack"});
    GameRun first(QuickPackRun(data));
    StartOnQuickPack(first);
    NewGameInPlay(first);

    GameOptions options = QuickPackRun(data, &first);
    options.args = c.args;
    if (c.headless) options.env.emplace_back("BX2_HEADLESS", "1");
    {
        GameRun second(options);
        ExpectRefused(first, second, !c.headless, std::string("second-copy-") + c.name);
    }
    ASSERT_TRUE(first.WaitForScreen("the first copy still in play", Playing(first)));

    if (c.killFirst) {
        first.Signal(SIGKILL);
        ASSERT_TRUE(first.WaitForExit());
        EXPECT_EQ(first.ExitSignal(), SIGKILL);
    } else {
        QuitFromPlay(first);
    }
    GameRun next(QuickPackRun(data, &first));
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.WaitForWindow(kTitle));
    ASSERT_TRUE(next.WaitForScreen("the main menu of the next copy", MainMenuShown(next)));
    next.SaveScreenshot(std::string("next-copy-") + c.name);
    EXPECT_EQ(next.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Copies, SecondCopy,
                         ::testing::Values(SecondCopyCase{"WindowThenKilled", false, {}, true},
                                           SecondCopyCase{"HeadlessThenQuit", true, {}, false},
                                           SecondCopyCase{"EditorThenKilled", true, {"--editor"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
