// A second copy of the game started on the per-user folder of one already running, through the
// end-to-end harness: it says why in the game's alert and on standard error, ends with status 1
// and leaves every file as it was; once the first has ended, even killed outright, the game
// starts again. And what stands in the lock's place never holds a start up nor lets two copies in:
// a second name of the lock's file, another user's file, a copy run as root, a link, a pipe or a
// folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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

// A second copy refused while `first` runs, saying `said`: its alert waited for when it has a
// window, answered by a key; status 1, nothing drawn and the first's files as they were.
void ExpectRefused(GameRun& first, GameRun& second, bool alert, const std::string& screenshot,
                   const std::string& said) {
    const FolderSnapshot before = SnapshotOf(first.UserFolder());
    ASSERT_TRUE(second.Start());
    if (alert) {
        ASSERT_TRUE(WaitForAlert(second, 3));
        second.SaveScreenshot(screenshot);
        EXPECT_TRUE(second.Running()) << "the alert waits; " << second.ExitDescription();
        second.Tap("space");
    }
    ASSERT_TRUE(second.WaitForExit()) << "both copies play on the player's files";
    EXPECT_EQ(second.ExitCode(), 1) << second.ExitDescription();
    EXPECT_NE(second.Stderr().find(said), std::string::npos) << second.Stderr();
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
        ExpectRefused(first, second, !c.headless, std::string("second-copy-") + c.name, AlreadyRunning(first));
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
    ASSERT_TRUE(next.WaitForScreenInGameTime("the main menu of the next copy", MainMenuShown(next)));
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

// Another copy of the player's own on the files of `first`, which the user without rights plays where
// the tests run as root; without a window unless asked.
GameOptions CopyOn(const GameRun& first, const DataFolder& data, bool headless = true) {
    GameOptions options = QuickPackRun(data, &first);
    if (headless) options.env.emplace_back("BX2_HEADLESS", "1");
    return OptionsWithoutRights(options);
}

// What a backup, a person or another user may leave at the lock's name, and what the running copy's
// own lock file is given back by.
struct AtTheLock {
    const char* what;
    bool needsRoot;
    std::function<void()> plant, undo;
    const char* why;  // what stands in the way, where nothing can hold a lock; null where a file does
};

// Two copies never both play on one player's files, whatever stands at the lock's name: beside a
// copy in play, every second copy is refused and says so, and the first's game is recorded; with
// no copy running, a copy alone plays on wherever a plain file it can open stands there, putting
// a lock file of its own in the place of one that is not (the other name keeps its file), and is
// refused, saying so, wherever anything else stands there. A lock file of root's (left by a run
// through sudo) they cannot open, and are refused, the alert saying what to do, until it is removed.
TEST(OneCopy, TwoCopiesNeverBothPlayOnOnePlayersFilesWhateverStandsAtTheLock) {
    const bool root = geteuid() == 0;
    const uid_t player = root ? 65534 : geteuid();
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);  // for the user without rights too
    GameRun first(OptionsWithoutRights(QuickPackRun(data)));
    first.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    GiveHomeToUserWithoutRights(first);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitForWindow(kTitle));
    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(first));

    const std::string lock = first.UserFolder() + "bx2.lock";
    const std::string aside = first.UserFolder() + "aside.lock";
    const std::string backup = first.UserFolder() + "../backup.lock";  // as `cp -al` leaves it
    const auto theUsers = [&](const std::string& path) {
        if (root) {
            EXPECT_EQ(lchown(path.c_str(), player, player), 0) << path;
        }
    };
    const auto moveAside = [&] { ASSERT_EQ(rename(lock.c_str(), aside.c_str()), 0); };
    const auto putBack = [&] {
        fs::remove_all(lock);
        ASSERT_EQ(rename(aside.c_str(), lock.c_str()), 0);
    };
    const AtTheLock rows[] = {
        {"a second name", false, [&] { ASSERT_EQ(link(lock.c_str(), backup.c_str()), 0); }, [&] { fs::remove(backup); },
         nullptr},
        {"another user's file", true,
         [&] {
             ASSERT_EQ(chown(lock.c_str(), 12345, 12345), 0);
             ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
         },
         [&] {
             theUsers(lock);
             ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
         },
         nullptr},
        {"a link", false,
         [&] {
             moveAside();
             ASSERT_EQ(symlink("aside.lock", lock.c_str()), 0);
             theUsers(lock);
         },
         putBack, "a link to a file stands there"},
        {"a pipe", false,
         [&] {
             moveAside();
             ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
             theUsers(lock);
         },
         putBack, "a named pipe stands there"},
        {"a folder", false,
         [&] {
             moveAside();
             ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
             theUsers(lock);
         },
         putBack, "a folder stands there"},
    };
    for (const AtTheLock& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ", a copy in play");
        if (row.needsRoot && !root) continue;
        row.plant();
        GameRun second(CopyOn(first, data));
        GiveHomeToUserWithoutRights(second);
        ExpectRefused(first, second, false, "", row.why ? LockInTheWay(first, row.why) : AlreadyRunning(first));
        row.undo();
    }
    ASSERT_TRUE(first.Running()) << first.ExitDescription();
    // Its game, to its end.
    ASSERT_NO_FATAL_FAILURE(PlayTheQuickPackToItsEndAndQuit(first));
    EXPECT_EQ(Occurrences(first.ReadUserFile("data/players/Nameless Wonder/player.xml").value_or(""), "<gameStat>"), 1);

    for (const AtTheLock& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ", no copy running");
        if (row.needsRoot && !root) continue;
        row.plant();
        const int before = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat was = {};
        if (before >= 0) fstat(before, &was);
        GameRun alone(CopyOn(first, data));
        GiveHomeToUserWithoutRights(alone);
        ASSERT_TRUE(alone.Start());
        if (row.why) {
            ASSERT_TRUE(alone.WaitForExit());
            EXPECT_EQ(alone.ExitCode(), 1) << alone.ExitDescription();
            EXPECT_EQ(alone.Stderr().rfind(LockInTheWay(first, row.why), 0), 0u) << alone.Stderr();
            row.undo();
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(alone));
            struct stat now = {}, old = {};
            ASSERT_EQ(lstat(lock.c_str(), &now), 0);
            EXPECT_NE(now.st_ino, was.st_ino) << "a lock file of the player's own in its place";
            EXPECT_EQ(now.st_uid, player);
            EXPECT_EQ(now.st_nlink, 1u);
            EXPECT_EQ(now.st_mode & 07777, 0600u);
            ASSERT_EQ(fstat(before, &old), 0);
            EXPECT_EQ(old.st_uid, was.st_uid) << "the old file kept as it was";
            EXPECT_EQ(old.st_mode, was.st_mode);
            EXPECT_EQ(old.st_nlink, was.st_nlink - 1) << "under its other name, where it had one";
            fs::remove(backup);
        }
        if (before >= 0) close(before);
    }

    if (!root) return;
    // A lock file of root's: the player's copy cannot open it to try its lock, and is refused, the
    // alert saying what to do, until it is removed.
    ASSERT_TRUE(fs::remove(lock));
    ASSERT_EQ(close(open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), 0);
    {
        GameRun users(CopyOn(first, data, false));
        GiveHomeToUserWithoutRights(users);
        ExpectRefused(first, users, true, "roots-lock-file",
                      "Brondelvix 2! cannot open its lock \"" + lock + "\" (it is a file of root's)");
        EXPECT_NE(users.Stderr().find("Once no copy of the game runs as another user (through sudo, say), remove that "
                                      "file, and start the game again."),
                  std::string::npos)
            << users.Stderr();
    }
    // As the alert asks.
    ASSERT_TRUE(fs::remove(lock));
    GameRun users(CopyOn(first, data));
    GiveHomeToUserWithoutRights(users);
    ASSERT_TRUE(users.Start());
    ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(users));
}

}  // namespace
