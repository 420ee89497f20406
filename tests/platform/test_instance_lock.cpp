// The lock that keeps a second copy of the game off a per-user folder, taken by processes of
// their own: refused to a second while the first lives, free again once the first has gone (even
// killed outright, and with a program it started still running), and no lock at all where its
// file cannot be made.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/instance_lock.h"
#include "support/child.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A child run as a user that owns none of the scratch folder when the tests run as root, who
// writes anywhere; otherwise as the test's own user, kept out by the folder's mode.
void WithoutRights() {
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
        std::_Exit(100);
    }
}

// What a process got from the lock, as its exit status.
int TakenInChild(const std::string& path, bool withoutRights = false) {
    return RunInChild([&] {
               if (withoutRights) WithoutRights();
               std::string why;
               std::_Exit(static_cast<int>(LockForThisRun(path, why)));
           })
        .exitStatus;
}
constexpr int kHeld = static_cast<int>(InstanceLock::Held);
constexpr int kHeldElsewhere = static_cast<int>(InstanceLock::HeldElsewhere);

// A running copy: a process that takes the lock, may start a program of its own (which inherits
// what it has open), says what it got, and waits to be killed.
struct Holder {
    pid_t pid = -1;
    int taken = -1;
    pid_t program = -1;  // the program it started, when asked to

    Holder(const std::string& path, bool startsAProgram, bool withoutRights = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (withoutRights) WithoutRights();
            std::string why;
            int said[2] = {static_cast<int>(LockForThisRun(path, why)), -1};
            if (startsAProgram) {
                char sleep[] = "sleep", forever[] = "600";
                char* argv[] = {sleep, forever, nullptr};
                pid_t started = -1;
                if (posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ) == 0) said[1] = started;
            }
            if (write(fds[1], said, sizeof said) != sizeof said) std::_Exit(101);
            for (;;) pause();
        }
        close(fds[1]);
        int said[2] = {-1, -1};
        if (pid > 0 && read(fds[0], said, sizeof said) == sizeof said) {
            taken = said[0];
            program = said[1];
        }
        close(fds[0]);
    }
    // Killed outright, and waited for.
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Holder() {
        Kill();
        if (program > 0) kill(program, SIGKILL);
    }
};

TEST(InstanceLock, ASecondProcessIsRefusedUntilTheFirstHasGoneEvenKilledWithItsProgramRunning) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    Holder first(path, true);
    ASSERT_EQ(first.taken, kHeld);
    ASSERT_GT(first.program, 0) << "the first copy started a program of its own";
    EXPECT_EQ(fs::file_size(path), 0u) << "the lock's file is made, empty";

    EXPECT_EQ(TakenInChild(path), kHeldElsewhere);
    EXPECT_EQ(TakenInChild(path), kHeldElsewhere) << "a refused copy takes nothing away from the first";

    // The program the first one started is still running: it must not keep the lock.
    first.Kill();
    ASSERT_EQ(kill(first.program, 0), 0) << "the first copy's program outlived it";
    EXPECT_EQ(TakenInChild(path), kHeld);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(InstanceLock, WhereItsFileCannotBeMadeThereIsNoLockAndALockFileAlreadyThereStillServes) {
    ScratchFolder scratch;
    // Reachable by the user without rights.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = scratch.path() + "/Brondelvix 2!";
    const std::string path = folder + "/bx2.lock";
    enum class There { Nothing, File, Folder };  // in the file's place
    const struct {
        const char* what;
        bool folderThere;
        There there;
        InstanceLock taken;
    } cases[] = {
        {"no folder", false, There::Nothing, InstanceLock::NotWritable},
        {"a folder that cannot be written", true, There::Nothing, InstanceLock::NotWritable},
        {"a folder that cannot be written, with the file of an earlier run", true, There::File, InstanceLock::Held},
        {"a folder in the file's place", true, There::Folder, InstanceLock::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        if (c.folderThere) fs::create_directory(folder);
        if (c.there == There::File) std::ofstream(path).flush();
        if (c.there == There::Folder) fs::create_directory(path);
        if (c.folderThere) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);

        Holder first(path, false, true);
        EXPECT_EQ(first.taken, static_cast<int>(c.taken));
        // The second copy is refused only where the first could hold the lock.
        EXPECT_EQ(TakenInChild(path, true), c.taken == InstanceLock::Held ? kHeldElsewhere : static_cast<int>(c.taken));
        first.Kill();
        EXPECT_EQ(fs::exists(path), c.there != There::Nothing) << "nothing is made where nothing can be";
        if (c.folderThere) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
