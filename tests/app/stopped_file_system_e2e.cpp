// A file system that stops answering (a network file system that lost its server), through the
// end-to-end harness: the intro music a file on a mount of the tests' own whose daemon is stopped. The
// kernel holds the main thread in its look at the file, where no handler of a signal runs; one SIGTERM
// ends the run all the same, within the load watchdog's grace and the way there, status 0, nothing of
// it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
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
    const auto sent = std::chrono::steady_clock::now();
    game.Signal(SIGTERM);
    const ::testing::AssertionResult ended = game.WaitUntil(
        "the game to end", [&] { return !game.Running(); }, Millis(1500));
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent);
    std::printf("[ e2e ] the run ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << "the signal waits on the file system";
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

}  // namespace
