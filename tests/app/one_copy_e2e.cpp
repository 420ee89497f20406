// A second copy of the game started on the per-user folder of one already running, through the
// end-to-end harness: it says why in the game's alert and on standard error, ends with status 1
// and leaves every file as it was; once the first has ended, even killed outright, the game
// starts again. And what stands in the lock's place never holds a start up nor lets two copies in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// The message of a game that will not start while its lock cannot be had.
std::string LockInTheWay(const GameRun& game, const std::string& why) {
    return "Brondelvix 2! cannot lock \"" + game.UserFolder() + "bx2.lock\" (" + why + ")";
}

struct InTheWayCase {
    const char* name;
    std::function<void(const std::string& path)> plant;
    const char* why;
};

class LockInTheWayOf : public ::testing::TestWithParam<InTheWayCase> {};

// Two copies started at once on the folder: neither waits, both say why in the alert and on
// standard error, and neither plays nor changes a file; the one left alert ends at the first
// SIGTERM.
TEST_P(LockInTheWayOf, TwoCopiesNeverWaitAndNeitherPlays) {
    const InTheWayCase c = GetParam();
    GameRun first(OptionsWithoutRights());
    GameOptions options = OptionsWithoutRights();
    options.env.emplace_back("XDG_DATA_HOME", first.UserFolder().substr(0, first.UserFolder().rfind("/Vostrand/")));
    GameRun second(options);
    // The folders an earlier run made, which every start makes before it looks at the lock.
    fs::create_directories(first.UserFolder() + "data/players");
    GiveHomeToUserWithoutRights(first);
    GiveHomeToUserWithoutRights(second);
    const std::string lock = first.UserFolder() + "bx2.lock";
    c.plant(lock);
    const FolderSnapshot before = SnapshotOf(first.UserFolder());

    ASSERT_TRUE(first.StartServer());
    ASSERT_TRUE(second.StartServer());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    for (GameRun* game : {&first, &second}) {
        // Taken at once (about a second for both on a quiet machine, sanitizer build and all); a
        // start that waited on the lock would never say it.
        ASSERT_TRUE(game->WaitForStderr(LockInTheWay(first, c.why), Millis(10000)));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("both copies said why %.2f s after they were started\n", took);
    ASSERT_TRUE(WaitForAlert(first, 3));
    ASSERT_TRUE(WaitForAlert(second, 3));
    first.SaveScreenshot(std::string("lock-in-the-way-") + c.name);

    first.Tap("space");
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), 1) << first.ExitDescription();
    const auto signalled = std::chrono::steady_clock::now();
    second.Signal(SIGTERM);
    ASSERT_TRUE(second.WaitForExit(Millis(1000))) << "the first SIGTERM is taken";
    std::printf("the second ended %.2f s after its SIGTERM (%s)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count(),
                second.ExitDescription().c_str());
    for (GameRun* game : {&first, &second}) EXPECT_EQ(game->FramesRun(), 0) << "neither copy played";
    EXPECT_EQ(SnapshotOf(first.UserFolder()), before) << "neither copy changed the player's files";
}

// A pipe the user cannot write: an open for reading would wait for a writer that never comes.
void PlantAPipe(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    }
}

// A folder at the lock's name: no lock is had in it, and the files are not the user's to move. (A
// file of another user's, or one with another name too, is no lock of the user's: the game plays
// on without one, as a private folder's test shows.)
void PlantAFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }

INSTANTIATE_TEST_SUITE_P(Copies, LockInTheWayOf,
                         ::testing::Values(InTheWayCase{"APipe", PlantAPipe, "a named pipe stands there"},
                                           InTheWayCase{"AFolder", PlantAFolder, "a folder stands there"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
