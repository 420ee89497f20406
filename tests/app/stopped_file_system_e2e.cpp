// A file system that stops answering (a network file system that lost its server), through the
// end-to-end harness: a file on a mount of the tests' own whose daemon stops, the intro music as the
// game loads, a level's file as a game starts, a player's file as a game over's record is written. The
// kernel holds the main thread in its look at the file, or its write, where no handler of a signal runs;
// one SIGTERM ends the run all the same, within the load watchdog's grace, its look at the main thread
// and the end's bound, status 0, nothing of it left, what it held said lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/load_watchdog.h"
#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"
#include "support/users_mount.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr char kIntro[] = "intro_music.ogg";

// Makes `folder` (ending in '/') the shipped data folder but for the intro music, which is `intro`.
void ShippedDataWithTheIntroAt(const std::string& folder, const std::string& intro) {
    fs::create_directories(folder + "data/sounds");
    for (const fs::directory_entry& entry : fs::directory_iterator(Resources() + "data")) {
        if (entry.path().filename() != "sounds")
            fs::create_symlink(entry.path(), fs::path(folder + "data") / entry.path().filename());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Resources() + "data/sounds")) {
        const fs::path name = entry.path().filename();
        fs::create_symlink(name == kIntro ? fs::path(intro) : entry.path(), fs::path(folder + "data/sounds") / name);
    }
    fs::create_symlink(Resources() + "help", folder + "help");
}

// Whether the game's main thread waits in the kernel for the file system's answer.
bool WaitsOnTheFileSystem(pid_t pid) {
    const std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/wchan");
    return wchan.find("fuse") != std::string::npos || wchan == "request_wait_answer";
}

TEST(StoppedFileSystem, OneSigtermEndsARunItHoldsInTheIntroMusicsLoad) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // The game runs as a user without rights where the tests run as root, whose copy would look at the
    // data folder, the mount among it, before it takes any signal.
    fs::permissions(folder.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string from = folder.path() + "/from", at = folder.path() + "/at", data = folder.path() + "/data/";
    fs::create_directories(from);
    fs::create_directories(at);
    fs::copy_file(Resources() + "data/sounds/" + kIntro, from + "/" + kIntro);
    ShippedDataWithTheIntroAt(data, at + "/" + kIntro);
    GameRun game(OptionsWithoutRights({.dataDir = data}));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    GiveHomeToUserWithoutRights(game);
    // Ended before the run, which the kernel holds until the mount's connection goes.
    UsersMount mount(from, at, getuid(), getgid());
    if (!mount.WhyNot().empty()) GTEST_SKIP() << "The test " << mount.WhyNot();
    // Answering until now.
    ASSERT_TRUE(fs::exists(at + "/" + kIntro));
    mount.Stop();
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("the game to wait on the file system for the intro music",
                               [&] { return WaitsOnTheFileSystem(game.Pid()); }));
    ASSERT_TRUE(game.SignalAndWaitForTheEnd(SIGTERM, Millis(1500))) << "the signal waits on the file system";
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

// Where the file on the mount stands, and when its daemon stops: as a game starts from the main menu,
// continuing the saved game at the quick pack's third level, whose file is read outside any loading
// stretch; or as that game, lost at once, is over, before the file its record is written to is made, the player's file
// the mount's and the record written to it.
enum class OnTheMount { TheLevelsFile, ThePlayersFile };

struct MountCase {
    const char* name;
    OnTheMount file;
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

class StoppedFolder : public ::testing::TestWithParam<MountCase> {};

TEST_P(StoppedFolder, OneSigtermEndsARunTheKernelHoldsOutsideAnyLoading) {
    const MountCase& c = GetParam();
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // As where the intro music stands on the mount: the game runs as a user without rights where the
    // tests run as root, whose copy would refuse a mount of a program no user is named for.
    fs::permissions(folder.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string from = folder.path() + "/from", at = folder.path() + "/at";
    fs::create_directories(from);
    fs::create_directories(at);
    DataFolder data({"app/quickpack"});
    GameRun game(OptionsWithoutRights({.dataDir = data.Path(), .frameMs = 40}));
    SeedPlayers(game, {{"Nameless Wonder", {{.score = 1, .level = 2, .time = 60000}}}});
    game.SeedUserFile("data/players/Nameless Wonder/save_quickpack.xml",
                      SealedSave({.level = "Level Three", .number = 3, .pack = "quickpack"}), 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    // The file, moved onto the mount, and a link to it where it stood.
    const std::string moved = c.file == OnTheMount::TheLevelsFile
                                  ? data.Pack("quickpack") + "levels/three.xml"
                                  : game.UserFolder() + "data/players/Nameless Wonder/player.xml";
    const std::string before = ReadFile(moved);
    fs::rename(moved, from + "/moved.xml");
    fs::create_symlink(at + "/moved.xml", moved);
    if (geteuid() == 0) {
        // The player's file written anew beside where it stands: a temporary made on the mount.
        for (const std::string& mine : {from, from + "/moved.xml"}) ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    }
    GiveHomeToUserWithoutRights(game);
    UsersMount mount(from, at, getuid(), getgid());
    if (!mount.WhyNot().empty()) GTEST_SKIP() << "The test " << mount.WhyNot();
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    if (c.file == OnTheMount::TheLevelsFile) {
        mount.Stop();
    } else {
        mount.StopBeforeAFileIsMade();
    }
    game.Tap("c");
    ASSERT_TRUE(game.WaitUntil("the game to wait on the stopped file system",
                               [&] { return mount.StandsStill() && WaitsOnTheFileSystem(game.Pid()); }));
    // Where the kernel holds the main thread in a write, the end waits its own bound for the gate that
    // write holds, after the grace: that bound more than where it holds a read.
    const Millis atMost(c.file == OnTheMount::ThePlayersFile ? 1500 + kEndsWritesBoundMs : 1500);
    ASSERT_TRUE(game.SignalAndWaitForTheEnd(SIGTERM, atMost)) << "the signal waits on the file system";
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    // The player's file as it was, whole, the game it was to take said lost.
    EXPECT_EQ(ReadFile(from + "/moved.xml"), before);
    const bool saidLost = game.Stderr().find(kTitle + kHeldNotWrittenWords) != std::string::npos;
    EXPECT_EQ(saidLost, c.file == OnTheMount::ThePlayersFile) << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(StoppedFileSystem, StoppedFolder,
                         ::testing::Values(MountCase{"ALevelsFileAsAGameStarts", OnTheMount::TheLevelsFile},
                                           MountCase{"APlayersFileAsAGameOversRecordIsWritten",
                                                     OnTheMount::ThePlayersFile}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
