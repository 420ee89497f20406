// The lock that keeps a second copy of the game off a per-user folder, taken by processes of
// their own: refused to a second while the first lives, free again once the first has gone (even
// killed outright, and with a program it started still running); never waiting, whatever stands
// at its path; passed over only where nothing in the folder can be written; tried first on any
// plain file there, and one not the user's own alone replaced only once its lock is had; the name
// followed to the file locked whatever is put there between the steps. And the temporary folder the
// per-user files fall back to, which is the user's alone.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_fixture.h"
#include "platform/instance_lock.h"
#include "support/child.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// How long the lock took to answer, in the process that asked (the fork and the start of a child
// before it are not the lock's), measured so that a loaded machine does not stretch it: the
// processor time it took; or, where it gave the processor up of its own accord (a sleep, a call
// that waits), the time on the clock less the time it stood waiting for a processor, as the kernel
// counts it (where the kernel keeps no such count, the clock's time whole).
class AnswerTime {
public:
    AnswerTime()
        : start_(std::chrono::steady_clock::now()),
          processor_(ProcessorTime()),
          waited_(WaitedForAProcessor()),
          switches_(SwitchesOfItsOwn()) {}
    long long Millis() const {
        const std::chrono::nanoseconds took =
            SwitchesOfItsOwn() == switches_
                ? ProcessorTime() - processor_
                : std::chrono::steady_clock::now() - start_ - (WaitedForAProcessor() - waited_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    }

private:
    static std::chrono::nanoseconds ProcessorTime() {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    static std::chrono::nanoseconds WaitedForAProcessor() {
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        in >> running >> waiting;
        return std::chrono::nanoseconds(in ? waiting : 0);
    }
    static long SwitchesOfItsOwn() {
        rusage usage = {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }
    std::chrono::steady_clock::time_point start_;
    std::chrono::nanoseconds processor_, waited_;
    long switches_;
};

// What a process got from the lock, as its exit status, and why it said when asked.
int TakenInChild(const std::string& path, bool withoutRights = false, std::string* why = nullptr,
                 long long* tookMs = nullptr) {
    const ChildResult run = RunInChild([&] {
        if (withoutRights) WithoutRights();
        // A lock that waits would hold the test up for ever.
        alarm(5);
        std::string said;
        const AnswerTime answer;
        const InstanceLock taken = LockForThisRun(path, said);
        std::fprintf(stderr, "%lld", answer.Millis());
        std::printf("%s", said.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(static_cast<int>(taken));
    });
    if (why) *why = run.out;
    if (tookMs) *tookMs = run.err.empty() ? -1 : std::stoll(run.err);
    return run.exitStatus;
}
constexpr int kHeld = static_cast<int>(InstanceLock::Held);
constexpr int kHeldElsewhere = static_cast<int>(InstanceLock::HeldElsewhere);

// Given to the user without rights, writable by them or not.
void Own(const std::string& path, mode_t mode) {
    if (geteuid() == 0) {
        EXPECT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
    }
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
}
void Folder(const std::string& path, bool writable) {
    fs::create_directories(path);
    Own(path, writable ? 0755 : 0555);
}

// A running copy: a process that takes the lock, may start a program of its own (which inherits
// what it has open), says what it got, and waits to be killed.
struct Holder {
    pid_t pid = -1;
    int taken = -1;
    pid_t program = -1;  // the program it started, when asked to
    int tookMs = -1;     // the lock's answer, in the holder

    Holder(const std::string& path, bool startsAProgram, bool withoutRights = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (withoutRights) WithoutRights();
            alarm(5);
            std::string why;
            const AnswerTime answer;
            int said[3] = {static_cast<int>(LockForThisRun(path, why)), -1, 0};
            said[2] = static_cast<int>(answer.Millis());
            if (startsAProgram) {
                char sleep[] = "sleep", forever[] = "600";
                char* argv[] = {sleep, forever, nullptr};
                pid_t started = -1;
                if (posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ) == 0) said[1] = started;
            }
            if (write(fds[1], said, sizeof said) != sizeof said) std::_Exit(101);
            alarm(0);
            for (;;) pause();
        }
        close(fds[1]);
        int said[3] = {-1, -1, -1};
        if (pid > 0 && read(fds[0], said, sizeof said) == sizeof said) {
            taken = said[0];
            program = said[1];
            tookMs = said[2];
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
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "no other user may open it, so none can hold it";

    EXPECT_EQ(TakenInChild(path), kHeldElsewhere);
    EXPECT_EQ(TakenInChild(path), kHeldElsewhere) << "a refused copy takes nothing away from the first";

    // The program the first one started is still running: it must not keep the lock.
    first.Kill();
    ASSERT_EQ(kill(first.program, 0), 0) << "the first copy's program outlived it";
    EXPECT_EQ(TakenInChild(path), kHeld);
    EXPECT_EQ(fs::file_size(path), 0u);
}

// Whatever stands at the lock's path and whatever can be written around it, the answer comes at
// once, and the same to a second copy: the lock where it can be had, none where nothing can be
// written, and where something could be written but the lock cannot be had, that it is in the way.
TEST(InstanceLock, AnswersAtOnceWhateverStandsThereAndIsPassedOverOnlyWhereNothingCanBeWritten) {
    ScratchFolder scratch;
    // Reachable by the user without rights.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = scratch.path() + "/Brondelvix 2!";
    const std::string path = folder + "/bx2.lock";
    auto pipe = [&](mode_t mode) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        Own(path, mode);
    };
    const char* const kDenied = "Permission denied";
    // What stands there, named as every line names it.
    const char* const kPipe = "a named pipe stands there";
    const char* const kFolder = "a folder stands there";
    const struct {
        const char* what;
        std::function<void()> make;
        InstanceLock taken;
        const char* why;  // what the second copy says; "" where it is refused as a second copy
        bool rootOnly = false;
    } cases[] = {
        {"no folder", [] {}, InstanceLock::NotWritable, "No such file or directory"},
        {"a folder that cannot be written", [&] { Folder(folder, false); }, InstanceLock::NotWritable, kDenied},
        {"a folder that cannot be written, with the file of an earlier run",
         [&] {
             Folder(folder, true);
             std::ofstream(path).flush();
             Own(path, 0644);
             Own(folder, 0555);
         },
         InstanceLock::Held, ""},
        // Its lock is kept where no lock file of the user's own can be put in its place.
        {"a folder that cannot be written, with another user's file",
         [&] {
             Folder(folder, true);
             std::ofstream(path).flush();
             ASSERT_EQ(chmod(path.c_str(), 0644), 0);
             ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
             Own(folder, 0555);
         },
         InstanceLock::Held, "", true},
        {"a folder that cannot be written, with a pipe in the file's place",
         [&] {
             Folder(folder, true);
             pipe(0444);
             Own(folder, 0555);
         },
         InstanceLock::NotWritable, kPipe},
        {"a folder that cannot be written, with a folder in the file's place",
         [&] {
             Folder(path, false);
             Own(folder, 0555);
         },
         InstanceLock::NotWritable, kFolder},
        {"a pipe the user cannot write",
         [&] {
             Folder(folder, true);
             pipe(0444);
         },
         InstanceLock::InTheWay, kPipe},
        {"a pipe the user can write",
         [&] {
             Folder(folder, true);
             pipe(0666);
         },
         InstanceLock::InTheWay, kPipe},
        // Its open could do something of its own.
        {"a device",
         [&] {
             Folder(folder, true);
             ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "/dev/null's";
         },
         InstanceLock::InTheWay, "a device stands there", true},
        // A copy run by its owner may hold it: it is never put aside for one of the user's own.
        {"another user's file no one may open",
         [&] {
             Folder(folder, true);
             std::ofstream(path).flush();
             ASSERT_EQ(chmod(path.c_str(), 0), 0);
             ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
         },
         InstanceLock::Unopened, "it is a file of another user's (number 12345)", true},
        {"a link to nowhere",
         [&] {
             Folder(folder, true);
             ASSERT_EQ(symlink("gone/bx2.lock", path.c_str()), 0);
         },
         InstanceLock::InTheWay, "a link into a folder that is not there stands there"},
        // Followed, it would lock the file it points at, which another link may name too.
        {"a link to a plain file the user could lock",
         [&] {
             Folder(folder, true);
             std::ofstream(folder + "/elsewhere.lock").flush();
             Own(folder + "/elsewhere.lock", 0644);
             ASSERT_EQ(symlink("elsewhere.lock", path.c_str()), 0);
         },
         InstanceLock::InTheWay, "a link to a file stands there"},
        {"a folder in the file's place",
         [&] {
             Folder(folder, true);
             Folder(path, true);
         },
         InstanceLock::InTheWay, kFolder},
        // Nothing is in the way: the file cannot be made, for the system's reason.
        {"a folder that cannot be written, with its data/ that can",
         [&] {
             Folder(folder, false);
             Folder(folder + "/data", true);
         },
         InstanceLock::NotMade, kDenied},
        {"a folder that cannot be written, with a player's folder deep in it that can",
         [&] {
             Folder(folder + "/data/players/Nameless Wonder", true);
             Own(folder + "/data/players", 0555);
             Own(folder + "/data", 0555);
             Own(folder, 0555);
         },
         InstanceLock::NotMade, kDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0) continue;
        c.make();
        const fs::file_status status = fs::symlink_status(path);
        const bool there = fs::exists(status);
        struct stat before = {};
        lstat(path.c_str(), &before);
        // A pipe or a device is looked at, never opened.
        int opens = -1;
        if (fs::is_fifo(status) || fs::is_character_file(status)) {
            opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(opens, path.c_str(), IN_OPEN | IN_DONT_FOLLOW), 0);
        }

        Holder first(path, false, true);
        EXPECT_EQ(first.taken, static_cast<int>(c.taken));
        // The second copy is refused only where the first could hold the lock.
        std::string why;
        long long secondTookMs = -1;
        EXPECT_EQ(TakenInChild(path, true, &why, &secondTookMs),
                  c.taken == InstanceLock::Held ? kHeldElsewhere : static_cast<int>(c.taken));
        EXPECT_EQ(why, c.why);
        EXPECT_GE(first.tookMs, 0);
        EXPECT_LT(first.tookMs, 1000) << "the first copy's answer, in ms";
        EXPECT_GE(secondTookMs, 0);
        EXPECT_LT(secondTookMs, 1000) << "the second copy's answer, in ms";
        first.Kill();
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), there) << "nothing is made where the lock is not had";
        struct stat after = {};
        if (there && c.taken != InstanceLock::Held && lstat(path.c_str(), &after) == 0) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "what stands there was replaced";
            EXPECT_EQ(after.st_uid, before.st_uid);
        }
        if (opens >= 0) {
            char events[4096];
            EXPECT_LT(read(opens, events, sizeof events), 1) << "what stands there was opened";
            close(opens);
        }

        for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
            if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
        }
        fs::remove_all(folder);
    }
}

// Where nothing stands at the name and no file can be made there for a cause other than its rights
// or room (a path longer than the system takes), nothing is in the way either: the file is not made,
// for the system's reason, as where its folder cannot be written.
TEST(InstanceLock, AFileThatCannotBeMadeWhereNothingStandsIsNotMadeForTheSystemsReason) {
    ScratchFolder scratch;
    // A folder whose path the system takes, but not with the lock's name below it.
    constexpr size_t kFolderLength = PATH_MAX - 6;
    std::string folder = scratch.path();
    while (folder.size() + 1 + 200 < kFolderLength) {
        folder += "/" + std::string(200, 'f');
        ASSERT_TRUE(fs::create_directory(folder));
    }
    folder += "/" + std::string(kFolderLength - folder.size() - 1, 'g');
    ASSERT_TRUE(fs::create_directory(folder));
    std::string why;
    EXPECT_EQ(TakenInChild(folder + "/bx2.lock", false, &why), static_cast<int>(InstanceLock::NotMade));
    EXPECT_EQ(why, std::strerror(ENAMETOOLONG));
}

// A start under umask 0777 (which takes the owner's rights too) makes the lock's file 0600 all the
// same, and the next start, under any umask, takes it; a lock file of the user's own left 0000 by
// an earlier version is mended as it is taken, and a link in its place is never followed to
// mend what it points at. A file linked under another name too may be the user's for something
// else: a lock file of 0600 is put in its place, and the file keeps its mode under its other name.
TEST(InstanceLock, TheFileIsTheUsersAloneWhateverTheUmaskAndOneLeftWithoutRightsIsMended) {
    ScratchFolder scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string folder = scratch.path() + "/Brondelvix 2!";
    const std::string path = folder + "/bx2.lock";
    const auto modeOf = [](const std::string& file) {
        struct stat st;
        return lstat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    // The user's own file, mode 0000, as an earlier version left it.
    const auto leftWithoutRights = [&](const std::string& file) {
        std::ofstream(file).flush();
        Own(file, 0);
    };
    const struct {
        const char* what;
        std::function<void()> make;
        mode_t umask;
        int taken;
        const char* other;  // the file's other name, or the file a link points at; null for none
        int otherMode;      // which that keeps
    } cases[] = {
        {"made under umask 0777", [] {}, 0777, kHeld, nullptr, 0},
        {"left 0000", [&] { leftWithoutRights(path); }, 022, kHeld, nullptr, 0},
        {"left 0400",
         [&] {
             leftWithoutRights(path);
             Own(path, 0400);
         },
         022, kHeld, nullptr, 0},
        {"a link to a file left 0000",
         [&] {
             leftWithoutRights(folder + "/elsewhere.lock");
             ASSERT_EQ(symlink("elsewhere.lock", path.c_str()), 0);
         },
         022, static_cast<int>(InstanceLock::InTheWay), "/elsewhere.lock", 0},
        {"a file linked under another name too",
         [&] {
             leftWithoutRights(folder + "/notes.txt");
             Own(folder + "/notes.txt", 0644);
             ASSERT_EQ(link((folder + "/notes.txt").c_str(), path.c_str()), 0);
         },
         022, kHeld, "/notes.txt", 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder(folder, true);
        c.make();
        const ChildResult first = RunInChild([&] {
            WithoutRights();
            umask(c.umask);
            std::string why;
            std::_Exit(static_cast<int>(LockForThisRun(path, why)));
        });
        EXPECT_EQ(first.exitStatus, c.taken);
        if (c.other) {
            EXPECT_EQ(fs::is_symlink(path), std::string(c.what).starts_with("a link"));
            EXPECT_EQ(modeOf(folder + c.other), c.otherMode);
        }
        if (c.taken == kHeld) {
            EXPECT_EQ(modeOf(path), 0600);
            EXPECT_EQ(fs::hard_link_count(path), 1u);
            EXPECT_EQ(TakenInChild(path, true), kHeld) << "the next start";
        }
        fs::remove_all(folder);
    }
}

// Whether a copy that opens what stands at the name now finds it held: a copy started then is
// refused. An open file of its own, so that it tries the lock as another process would.
bool HeldAtTheName(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    return held;
}

// What a file was, to tell that it is kept: which file, whose, its mode and its bytes.
struct FileAsItWas {
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    std::string bytes;
};
FileAsItWas AsItIs(int fd) {
    struct stat st = {};
    EXPECT_EQ(fstat(fd, &st), 0);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return {st.st_ino, st.st_uid, static_cast<mode_t>(st.st_mode & 07777), bytes};
}
void ExpectKept(int fd, const FileAsItWas& was) {
    const FileAsItWas is = AsItIs(fd);
    EXPECT_EQ(is.inode, was.inode);
    EXPECT_EQ(is.owner, was.owner);
    EXPECT_EQ(is.mode, was.mode);
    EXPECT_EQ(is.bytes, was.bytes);
}

// A plain file at the lock's name that is not the user's own alone (another user's, as the user's
// own is to root's copy started through sudo; a second name of a file, as a backup by hard links
// leaves one while a game runs) has its lock tried first: held, by another copy or by its owner for
// something of theirs, the copy is refused as a second one, and the file stays as it was. Free, a
// lock file of the user's own is put in its place and held, and the old file keeps its other name,
// its owner, its mode and its bytes.
TEST(InstanceLock, AFileNotTheUsersOwnAloneIsTriedFirstAndReplacedOnlyWhereItIsFree) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    const std::string backup = scratch.path() + "/backup.lock";  // the file's other name
    const auto file = [](const std::string& at, const char* bytes, uid_t owner) {
        std::ofstream(at) << bytes;
        ASSERT_EQ(chmod(at.c_str(), 0644), 0);
        if (owner != geteuid()) {
            ASSERT_EQ(chown(at.c_str(), owner, owner), 0);
        }
    };
    const struct {
        const char* what;
        uid_t owner;
        bool secondName;
    } cases[] = {
        {"another user's file", kUserWithoutRights, false},
        {"a file of the user's own under another name too", geteuid(), true},
        {"another user's file under another name too", kUserWithoutRights, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != geteuid() && geteuid() != 0) continue;
        fs::remove(path);
        fs::remove(backup);
        if (c.secondName) {
            file(backup, "a person's notes", c.owner);
            ASSERT_EQ(link(backup.c_str(), path.c_str()), 0);
        } else {
            file(path, "a person's notes", c.owner);
        }
        // Open all through, to see the old file after its name has gone.
        const int old = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);
        const FileAsItWas was = AsItIs(old);

        ASSERT_EQ(flock(old, LOCK_EX), 0);
        EXPECT_EQ(TakenInChild(path), kHeldElsewhere);
        struct stat held;
        ASSERT_EQ(lstat(path.c_str(), &held), 0);
        EXPECT_EQ(held.st_ino, was.inode) << "a held file is never replaced";
        ExpectKept(old, was);
        ASSERT_EQ(flock(old, LOCK_UN), 0);

        Holder first(path, false);
        ASSERT_EQ(first.taken, kHeld);
        struct stat now;
        ASSERT_EQ(lstat(path.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.inode) << "a lock file of the user's own in its place";
        EXPECT_EQ(now.st_uid, geteuid());
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_size, 0);
        ExpectKept(old, was);
        if (c.secondName) EXPECT_EQ(fs::hard_link_count(backup), 1u) << "its other name keeps it";
        EXPECT_TRUE(HeldAtTheName(path));
        EXPECT_EQ(TakenInChild(path), kHeldElsewhere);
        first.Kill();
        EXPECT_EQ(TakenInChild(path), kHeld) << "the next start";
        struct stat next;
        ASSERT_EQ(lstat(path.c_str(), &next), 0);
        EXPECT_EQ(next.st_ino, now.st_ino) << "the user's own lock file is kept";
        close(old);
    }
}

// LockForThisRun in a process of its own, with `meanwhile` between its steps: what it answered,
// why, whether a copy that opens what stands at the name then finds it held, and what `meanwhile`
// noted (Note), each note ended by ';'.
struct StepsRun {
    int taken = -1;
    std::string why;
    bool heldAtTheName = false;
    std::string noted;
};
StepsRun LockedWith(const std::string& path, const BetweenSteps& meanwhile) {
    const ChildResult run = RunInChild([&] {
        alarm(5);
        SetBetweenSteps(meanwhile);
        std::string why;
        const InstanceLock taken = LockForThisRun(path, why);
        SetBetweenSteps(nullptr);
        std::printf("%d %d %s", static_cast<int>(taken), HeldAtTheName(path) ? 1 : 0, why.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    StepsRun said;
    char why[256] = "";
    int held = 0;
    if (std::sscanf(run.out.c_str(), "%d %d %255[^\n]", &said.taken, &held, why) >= 2) {
        said.heldAtTheName = held == 1;
        said.why = why;
    }
    said.noted = run.err;
    return said;
}
// From `meanwhile`, which runs in LockedWith's process: for the test to read.
void Note(const std::string& note) {
    std::fprintf(stderr, "%s;", note.c_str());
    std::fflush(stderr);
}

// What is put at the name between the look and the open, as a copy or a person may put it there,
// is looked at again: only a plain file is locked, the one that stands there by then, and never
// anything else, a named pipe that opens at once included.
TEST(InstanceLock, WhatTakesTheNamesPlaceBetweenTheLookAndTheOpenIsLookedAtAgain) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    const std::string elsewhere = scratch.path() + "/elsewhere.lock";
    const struct {
        const char* what;
        std::function<bool()> plant;
        InstanceLock taken;
        const char* why;
    } cases[] = {
        {"a named pipe", [&] { return mkfifo(path.c_str(), 0600) == 0; }, InstanceLock::InTheWay,
         "a named pipe stands there"},
        {"a folder", [&] { return fs::create_directory(path); }, InstanceLock::InTheWay, "a folder stands there"},
        {"a link to a file", [&] { return symlink("elsewhere.lock", path.c_str()) == 0; }, InstanceLock::InTheWay,
         "a link to a file stands there"},
        {"nothing", [] { return true; }, InstanceLock::Held, ""},
        {"another file", [&] { return std::ofstream(path).flush().good(); }, InstanceLock::Held, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path).flush();
        std::ofstream(elsewhere).flush();
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        int seen = 0;
        const StepsRun run = LockedWith(path, [&](const char* moment, const std::string& at) {
            if (std::string(moment) != "open" || seen++ > 0) return;
            Note(at == path && fs::remove(path) && c.plant() ? "planted" : "not planted");
        });
        EXPECT_EQ(run.noted, "planted;");
        EXPECT_EQ(run.taken, static_cast<int>(c.taken));
        EXPECT_EQ(run.why, c.why);
        EXPECT_EQ(run.heldAtTheName, c.taken == InstanceLock::Held) << "the file at the name is the one held";
        EXPECT_EQ(fs::is_fifo(fs::symlink_status(path)), std::string(c.what) == "a named pipe") << "it stays";
        fs::remove_all(path);
    }
}

// A copy may put a file of its own at the name in the moment between another's lock and its look
// at the name, and hold it: the lock on the file the name no longer leads to keeps no one out, so
// the name is followed to the file that stands there, and its lock tried in turn.
TEST(InstanceLock, AFilePutAtTheNameBetweenTheLockAndTheCheckIsTheOneTried) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    const std::string moved = scratch.path() + "/moved.lock";
    for (const bool copyHoldsIt : {true, false}) {
        SCOPED_TRACE(copyHoldsIt ? "held by the copy that put it there" : "free");
        fs::remove(moved);
        std::ofstream(path).flush();
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        int seen = 0;
        const StepsRun run = LockedWith(path, [&](const char* moment, const std::string&) {
            if (std::string(moment) != "check") return;
            if (seen++ > 0) {
                Note(HeldAtTheName(moved) ? "moved held" : "moved free");
                return;
            }
            // The first file keeps a name, so no rule on its names sees the change.
            const bool moves = rename(path.c_str(), moved.c_str()) == 0;
            const int copys = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);  // held to the process's end
            Note(moves && copys >= 0 && (!copyHoldsIt || flock(copys, LOCK_EX | LOCK_NB) == 0) ? "replaced"
                                                                                               : "not replaced");
        });
        EXPECT_EQ(run.taken, copyHoldsIt ? kHeldElsewhere : kHeld);
        EXPECT_TRUE(run.heldAtTheName) << "by the copy that put it there, or by this one";
        // Checked again after the second lock, the file first locked let go by then.
        EXPECT_EQ(run.noted, copyHoldsIt ? "replaced;" : "replaced;moved free;");
        fs::remove(path);
    }
}

// The name may change under the steps (a copy's or a person's) 15 times, the lock then had at the
// 16th try; changed at each of 16, it is given up, and said so.
TEST(InstanceLock, ANameThatKeepsChangingIsTriedSixteenTimes) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    const struct {
        int changes;
        int taken;
        const char* why;
    } cases[] = {{15, kHeld, ""}, {16, static_cast<int>(InstanceLock::Failed), "what stands there kept changing"}};
    for (const auto& c : cases) {
        const int changes = c.changes;
        SCOPED_TRACE(std::to_string(changes) + " changes");
        fs::remove(path);
        int seen = 0;
        const StepsRun run = LockedWith(path, [&](const char* moment, const std::string&) {
            if (std::string(moment) != "check" || seen++ >= changes) return;
            // The file locked stays open, so the new one is never given its number.
            const bool changed = unlink(path.c_str()) == 0 && close(open(path.c_str(), O_RDWR | O_CREAT, 0600)) == 0;
            if (!changed) Note("not changed");
        });
        EXPECT_EQ(run.taken, c.taken);
        EXPECT_EQ(run.why, c.why);
        EXPECT_EQ(run.noted, "");
    }
}

// Putting a lock file of the user's own in the place of one that is not: the new file is held
// before it is renamed to the name, and until then the old one is held, so that a copy that opened
// either meanwhile and tries its lock is refused. Were the old let go before, that copy would hold
// it while the name still led to it, and this one the new; were the new renamed unheld, a copy
// could take it first.
TEST(InstanceLock, TheFirstLockIsKeptUntilTheFileInItsPlaceIsHeld) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/bx2.lock";
    const std::string notes = scratch.path() + "/notes.txt";
    std::ofstream(notes) << "a person's notes";
    ASSERT_EQ(chmod(notes.c_str(), 0644), 0);
    ASSERT_EQ(link(notes.c_str(), path.c_str()), 0);
    WatchRenames([](const char* from, const char*) { Note(HeldAtTheName(from) ? "new held" : "new free"); });
    const StepsRun run = LockedWith(path, [&](const char* moment, const std::string&) {
        if (std::string(moment) == "rename") Note(HeldAtTheName(path) ? "old held" : "old let go");
    });
    WatchRenames(nullptr);
    EXPECT_EQ(run.taken, kHeld);
    EXPECT_EQ(run.noted, "old held;new held;");
    EXPECT_TRUE(run.heldAtTheName);
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(fs::hard_link_count(notes), 1u);
    std::ifstream kept(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a person's notes");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2)
        << "nothing left beside them";
}

// Where the per-user files fall back to the temporary folder, each run in a process of its own:
// what it took, made private, and what it said.
struct Fallback {
    std::string folder;  // the one the files go to
    std::string said;
};

Fallback FallBack(const std::string& scratch) {
    const ChildResult run = RunInChild([&] {
        // No folder can ever be made under a plain file.
        setenv("XDG_DATA_HOME", (scratch + "/file/sub").c_str(), 1);
        setenv("TMPDIR", (scratch + "/temp").c_str(), 1);
        const std::string folder = UserAppFolder();
        fs::create_directories(UserFolder());
        std::string why;
        const InstanceLock taken = LockForThisRun(UserFolder() + "bx2.lock", why);
        std::printf("%s", folder.c_str());
        std::fflush(stdout);
        std::_Exit(taken == InstanceLock::Held ? 0 : 1);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return {run.out, run.err};
}

TEST(TemporaryFallback, IsAFolderOfTheUsersAloneAndOneAnotherUserHoldsIsRefused) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() + "/file") << "x";
    const std::string temp = scratch.path() + "/temp";
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit);
    const std::string named = temp + "/brondelvix2-" + std::to_string(geteuid());
    const fs::perms kPrivate = fs::perms::owner_all;
    const std::string cannotBeMade =
        "The folder \"" + scratch.path() + "/file/sub\" cannot be made (\"" + scratch.path() + "/file\" is a file)";

    const struct {
        const char* what;
        std::function<void()> plant;
        const char* refused;  // why the named folder is passed over; null when it is used
    } cases[] = {
        {"nothing there", [] {}, nullptr},
        {"a folder of the user's left open to others", [&] { fs::create_directory(named), chmod(named.c_str(), 0777); },
         nullptr},
        {"another user's folder",
         [&] {
             fs::create_directory(named);
             chmod(named.c_str(), 0777);
             ASSERT_EQ(chown(named.c_str(), 12345, 12345), 0) << "only the superuser can plant it";
         },
         "another user owns it"},
        {"a link to a folder of the user's",
         [&] {
             fs::create_directory(temp + "/elsewhere");
             fs::create_directory_symlink(temp + "/elsewhere", named);
         },
         "it is a link to a folder"},
        {"a named pipe", [&] { mkfifo(named.c_str(), 0666); }, "it is a named pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (geteuid() != 0 && std::string(c.what) == "another user's folder") continue;
        for (const auto& entry : fs::directory_iterator(temp)) fs::remove_all(entry.path());
        c.plant();

        const Fallback run = FallBack(scratch.path());
        if (!c.refused) {
            EXPECT_EQ(run.folder, named);
            EXPECT_EQ(run.said,
                      cannotBeMade + ": preferences, players and saved games go to \"" + named +
                          "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                          "folder, where they are lost when it is cleared.\n");
        } else {
            EXPECT_EQ(run.folder.rfind(named + "-", 0), 0u) << run.folder;
            EXPECT_EQ(run.said.rfind("The folder \"" + named + "\" cannot be used (" + c.refused +
                                         "), so this run keeps its files in a new folder, which the next will not "
                                         "find.\n" +
                                         cannotBeMade,
                                     0),
                      0u)
                << run.said;
            EXPECT_NE(run.said.find("go to \"" + run.folder + "/Vostrand/"), std::string::npos) << run.said;
        }
        struct stat st;
        ASSERT_EQ(lstat(run.folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(fs::status(run.folder).permissions(), kPrivate);
        EXPECT_EQ(fs::status(run.folder + "/Vostrand/Brondelvix 2!/bx2.lock").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// UserAppFolder in a process of its own, in the environment given (a null value unsets), started
// in `workingDir` and run as the user without rights when asked: the folder it gave and what it
// said.
Fallback UserAppFolderIn(const std::vector<std::pair<const char*, const char*>>& env,
                         const std::string& workingDir = "", bool withoutRights = false) {
    const ChildResult run = RunInChild([&] {
        if (withoutRights) WithoutRights();
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) std::_Exit(101);
        for (const auto& [name, value] : env) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        std::printf("%s", UserAppFolder().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return {run.out, run.err};
}

// Another user who may rename what is in the temporary folder, or the folder itself, could put a
// folder of their own in place of the game's while it runs, with a link where the preferences
// are, and have the game write over a file of the player's through it.
TEST(TemporaryFallback, ATemporaryFolderAnotherUserCouldChangeGivesWayToTmp) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() + "/file") << "x";
    const std::string blocked = scratch.path() + "/file/sub";
    const std::string shared = scratch.path() + "/shared";
    const std::string mine = shared + "/mine";
    char* realTmp = realpath("/tmp", nullptr);
    ASSERT_NE(realTmp, nullptr);
    const std::string fromTmp = std::string(realTmp) + "/brondelvix2-" + std::to_string(geteuid());
    std::free(realTmp);
    auto folders = [&](mode_t sharedMode, mode_t mineMode) {
        fs::create_directories(mine);
        ASSERT_EQ(chmod(shared.c_str(), sharedMode), 0);
        ASSERT_EQ(chmod(mine.c_str(), mineMode), 0);
    };
    const std::string notSticky = "others may write in \"" + shared + "\", which is not sticky";

    const struct {
        const char* what;
        std::function<void()> make;
        std::string tmpdir;
        std::string why;  // why it is passed over; "" when it is used
        bool rootOnly = false;
    } cases[] = {
        {"open to all, not sticky", [&] { folders(0777, 0700); }, shared, notSticky},
        {"open to its group, not sticky", [&] { folders(0770, 0700); }, shared, notSticky},
        {"private, in a folder open to all that is not sticky", [&] { folders(0777, 0700); }, mine, notSticky},
        {"a link to a folder open to all",
         [&] {
             folders(0777, 0700);
             fs::create_directory_symlink(shared, scratch.path() + "/link");
         },
         scratch.path() + "/link", notSticky},
        {"sticky, but another user's",
         [&] {
             folders(01777, 0700);
             ASSERT_EQ(chown(shared.c_str(), 12345, 12345), 0);
         },
         shared, "\"" + shared + "\" is another user's", true},
        {"private, in a sticky folder open to all", [&] { folders(01777, 0700); }, mine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0) continue;
        fs::remove_all(shared);
        fs::remove(scratch.path() + "/link");
        c.make();

        const Fallback run = UserAppFolderIn({{"XDG_DATA_HOME", blocked.c_str()}, {"TMPDIR", c.tmpdir.c_str()}});
        const std::string used = c.why.empty() ? c.tmpdir + "/brondelvix2-" + std::to_string(geteuid()) : fromTmp;
        EXPECT_EQ(run.folder, used);
        const std::string refused = c.why.empty() ? ""
                                                  : "The temporary folder \"" + c.tmpdir + "\" cannot be used (" +
                                                        c.why + "), so \"/tmp\" is used instead.\n";
        EXPECT_EQ(run.said.substr(0, refused.size()), refused);
        EXPECT_EQ(run.said.substr(refused.size()).rfind("The folder \"" + blocked + "\" cannot be made", 0), 0u)
            << run.said;
        EXPECT_NE(run.said.find("go to \"" + used + "/Vostrand/"), std::string::npos) << run.said;
        if (!c.why.empty()) {
            EXPECT_FALSE(fs::exists(c.tmpdir + "/brondelvix2-" + std::to_string(geteuid())))
                << "nothing is made in the folder passed over";
        }
    }
}

// The per-user folder's base as a user whose home cannot be written, or is given as a relative
// path: the reason named is the cause, and a relative home never puts the files under the folder
// the game started in.
TEST(TemporaryFallback, NamesTheCauseAndNeverTakesARelativeHome) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a user without rights, whose home the system records elsewhere";
    ScratchFolder scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string temp = scratch.path() + "/temp";
    const std::string home = scratch.path() + "/home";
    const std::string launch = scratch.path() + "/launch";
    for (const auto& [folder, mode] : {std::pair{temp, 01777}, {home, 0555}, {launch, 0777}}) {
        fs::create_directories(folder + (folder == launch ? "/home" : ""));
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    ASSERT_EQ(chmod((launch + "/home").c_str(), 0777), 0);
    const passwd* account = getpwuid(65534);
    ASSERT_NE(account, nullptr);
    const std::string recorded = std::string(account->pw_dir) + "/.local/share";
    const std::string fallback = temp + "/brondelvix2-65534";

    // A read-only home of root's: .local cannot be made (EACCES), and so neither can .local/share
    // (ENOENT); the home is named, by its owner.
    Fallback run =
        UserAppFolderIn({{"HOME", home.c_str()}, {"XDG_DATA_HOME", nullptr}, {"TMPDIR", temp.c_str()}}, launch, true);
    EXPECT_EQ(run.folder, fallback);
    EXPECT_EQ(run.said.rfind("The folder \"" + home + "\" is root's: ", 0), 0u) << run.said;

    // A relative home, which from `launch` would name a folder that can be written.
    run = UserAppFolderIn({{"HOME", "home"}, {"XDG_DATA_HOME", nullptr}, {"TMPDIR", temp.c_str()}}, launch, true);
    EXPECT_TRUE(fs::is_empty(launch + "/home")) << "the files went under the folder the game started in";
    if (run.said.empty()) {
        EXPECT_EQ(run.folder, recorded);
    } else {
        EXPECT_EQ(run.folder, fallback);
        // A folder on the way to it, whatever the machine has of it.
        EXPECT_EQ(run.said.rfind("The folder \"/", 0), 0u) << run.said;
        EXPECT_EQ(run.said.find(launch), std::string::npos) << run.said;
    }
}

}  // namespace
