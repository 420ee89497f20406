// Tests for the load watchdog: a termination signal that a library's loop holds within a loading
// stretch, or that the kernel holds with the main thread wherever it stands, ends the run after the
// grace with status 0, what is held written; the game's own take wins where it comes, and where the
// main thread runs code of its own outside a stretch; a second SIGINT or SIGTERM still ends at once;
// in a copy forked from the game the watchdog does nothing; a write under way finishes first, none
// starts once the end is decided, and the end waits no longer than its bound for a write the kernel
// holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/display_watch.h"
#include "platform/files.h"
#include "platform/load_watchdog.h"
#include "platform/loading.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "support/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// The status of a child whose own point took the signal (its quit), as against the watchdog's 0.
constexpr int kTaken = 7;

// A library's loop that no signal reaches, for `ms`, within a stretch: the decoder returns after it.
// Asleep rather than spinning, so that the tests cost no processor time: a signal only cuts a sleep
// short, and it goes on.
void HoldTheMainThread(int ms) {
    const auto until = Clock::now() + Millis(ms);
    while (Clock::now() < until) std::this_thread::sleep_until(until);
}

// The main thread running code of its own for `ms`, never asleep: where no stretch stands, the game's
// next point takes a signal however long that is.
void KeepTheMainThreadBusy(int ms) {
    const auto until = Clock::now() + Millis(ms);
    while (Clock::now() < until) {
    }
}

// The calling thread held in the kernel for `ms`, where no handler runs on it, as a read or a write of a
// file system whose daemon is stopped holds it: the wait of a vfork's parent for its child, which only a
// fatal signal cuts short. Where `signalled`, the child sends the process SIGTERM a moment in, as a
// player would, which the kernel gives the main thread, taking no other.
void HeldByTheKernel(int ms, bool signalled = true) {
    // One stack for each thread that may be held: the main one, and the end's.
    static char stacks[2][256 * 1024];
    struct Hold {
        int ms;
        pid_t signalled;
    } hold{ms, signalled ? getpid() : 0};
    const auto child = [](void* held) -> int {
        const Hold& hold = *static_cast<const Hold*>(held);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Its copies of the game's files let go, so that a temporary the game holds locked is let go as
        // the game ends, not as this child's kill comes.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (hold.signalled != 0) {
            usleep(50'000);
            kill(hold.signalled, SIGTERM);
        }
        usleep(static_cast<useconds_t>(hold.ms) * 1000);
        _exit(0);
    };
    char* const stack = stacks[OnTheMainThread() ? 0 : 1];
    clone(child, stack + sizeof stacks[0], CLONE_VFORK | SIGCHLD, &hold);
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t NowMs() { return MonotonicNs() / 1'000'000; }

// The moment a child's run began, by its clock.
int64_t g_runBegan = 0;

// Whether thread `tid` of this process is asleep in the kernel waiting for a lock, as one waits for the
// write gate: the main thread with no bound, the end's thread within its own. Neither waits on any other
// lock meanwhile; the end's thread waits for the watchdog's ask in a read, and a hold here is a sleep. A
// thread that has been woken and waits for a processor is running, not waiting.
bool WaitsForALock(pid_t tid) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_futex;
}

// The other thread of the child that takes the gate: the main one for the end's, the end's for the main
// one, told by its name among whatever threads a sanitizer adds.
pid_t TheOtherThread() {
    if (gettid() != getpid()) return getpid();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == kEndsWritesThreadName) return std::atoi(task.path().filename().c_str());
    }
    return 0;
}

// What a hold says once the other thread waited for the gate meanwhile, and whether a hold has begun.
constexpr char kTheOtherWaited[] = "the other thread waited for the gate\n";
std::atomic<bool> g_holdBegun{false};

// A write that holds the gate (its last step, the rename) until the other thread waits for it: the
// end's thread, once the grace has gone by, for the main thread's write; the main thread, at its next
// step, for the end's writes on the end's thread. However long a busy machine takes to bring
// the other thread there; no longer than 10 s, where it never comes, which the line it says not
// then tells.
void HoldUntilTheOtherThreadWaits() {
    g_holdBegun = true;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        // Looked for again each time: a watchdog's thread a busy machine has not yet run bears no name.
        const pid_t other = TheOtherThread();
        if (other != 0 && NowMs() - g_runBegan >= kLoadWatchdogGraceMs && WaitsForALock(other)) {
            [[maybe_unused]] const ssize_t said = write(STDERR_FILENO, kTheOtherWaited, sizeof kTheOtherWaited - 1);
            return;
        }
        std::this_thread::sleep_for(Millis(2));
    }
}

// On the main thread: until the end's writes have begun on the end's thread.
void AwaitTheEndsWrites() {
    while (!g_holdBegun) std::this_thread::sleep_for(Millis(2));
}

// How a child ended: its status, what it said on standard error, and when its end wrote what is held,
// by its own clock, in milliseconds from the moment before it sent itself its first signal (-1 where
// nothing was written). That moment is the end's own, as the game decided it: the child's fork, and
// its exit, take what a busy machine gives them, which the end cannot help.
struct Ended {
    int status = -1;
    int64_t heldAtMs = -1;
    std::string err;
};

// What the writes of what is held say on standard error.
constexpr char kHeldSaid[] = "What is held is written.";
// What the end says where what is held was not written within its bound.
const std::string kHeldLost = AppTitle + kHeldNotWrittenWords;

// What a case does first as what is held is written, on the thread that writes it: nothing, or a wait.
std::function<void()> g_beforeTheHeldWrite;

// The children that run at once: most wait out the grace or more, asleep.
constexpr size_t kAtOnce = 4;

// Runs each of `runs` in a forked child armed as the game is: the signals with their watchdog, a quit
// that ends the run with kTaken, and what is held a file "held-<i>" in `folder` that every end but a
// killed one writes, holding the moment it was written. A few at once, each batch starting only once
// all of it is armed.
std::vector<Ended> RunArmed(const std::string& folder, const std::vector<std::function<void()>>& runs) {
    std::vector<Ended> ended(runs.size());
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
        const size_t last = std::min(runs.size(), first + kAtOnce);
        int go[2];
        if (pipe(go) != 0) return {};
        std::vector<pid_t> pids;
        std::vector<int> told;
        for (size_t i = first; i < last; ++i) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) return {};
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(go[1]);
                close(pipeEnds[0]);
                const int err =
                    open((folder + "/err-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(err, 2);
                SetEndStatus(0);
                for (const int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
                StartStandardStreamWriters();
                ArmTerminationSignals();
                SetSignalQuit([] { End(kTaken); });
                const std::string held = folder + "/held-" + std::to_string(i);
                SetHeldWrites([held] {
                    if (g_beforeTheHeldWrite) g_beforeTheHeldWrite();
                    WriteWholeFile(held, std::to_string(NowMs() - g_runBegan), 0644);
                    SayOnStandardError(kHeldSaid);
                });
                char byte = 'r';
                [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
                close(pipeEnds[1]);
                // Until the whole batch is armed.
                while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
                g_runBegan = NowMs();
                runs[i]();
                std::_Exit(3);
            }
            close(pipeEnds[1]);
            pids.push_back(pid);
            told.push_back(pipeEnds[0]);
        }
        close(go[0]);
        for (const int each : told) {
            char byte;
            while (read(each, &byte, 1) < 0 && errno == EINTR) {
            }
            close(each);
        }
        close(go[1]);
        for (size_t i = first; i < last; ++i) {
            int status = 0;
            while (waitpid(pids[i - first], &status, 0) < 0 && errno == EINTR) {
            }
            ended[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            const std::string held = folder + "/held-" + std::to_string(i);
            if (std::filesystem::exists(held)) ended[i].heldAtMs = std::atoll(Read(held).c_str());
            ended[i].err = Read(folder + "/err-" + std::to_string(i));
            std::filesystem::remove(folder + "/err-" + std::to_string(i));
        }
    }
    return ended;
}

class LoadWatchdog : public ::testing::Test {
protected:
    const std::string& Folder() const { return scratch_.path(); }
    std::string Path(const std::string& name) const { return scratch_.path() + "/" + name; }

private:
    ScratchFolder scratch_;
};

// SDL's box, which nobody answers: where its wait goes on past 3 s, the run ends with kTaken.
void ShowABoxNobodyAnswers() {
    WaitEndedByTerminationSignal([] {
        HoldTheMainThread(3000);
        std::_Exit(kTaken);
    });
}

// A signal comes while a stretch stands in a library's loop, or while the kernel holds the main thread,
// in a stretch or outside every one, which then never runs the handler: the watchdog ends the run once
// the grace has gone by without a take, within a second, as a taken signal ends it (status 0, what is
// held written and said where standard error stands, held aside or not), a stretch begun after the
// grace too, at once; what is held that does not come within the end's bound (a file system that does
// not answer) is said lost, and a main thread the kernel lets go after the end's decision, outside every
// stretch, runs none of the game's code. Where the game's own point takes it, or the game's own end has
// begun in a loading stretch, that end is the run's instead, but for SDL's box at that end's alert, which the watchdog
// ends with the status the end was to give, though it left the end to the game before the box; a take, or the stretch's
// end, once the watchdog's end is decided goes no further. A start in the window system, where no point of the game's
// takes a signal, ends at once, with no grace, whatever end has begun, and so does its end where a signal cut it short.
// Any other stretch inside the window system (SDL waiting on a compositor stopped) is ended past the grace whatever end
// has begun, the signal's own end too where it stands there (its window let go), with the status the run was to end
// with. Outside a stretch, where the main thread runs code of its own, the watchdog leaves the signal to the game's
// point however long it takes, and a second SIGINT or SIGTERM kills at once, writing nothing, as the default action
// does. The times are those at which the end began, written what is held.
struct StretchCase {
    const char* name;
    std::function<void()> run;
    int status;
    int64_t atLeastMs, underMs;  // of what is held written, where it is
    bool heldWritten;
    // A write held until the other thread waits for the gate, which it says.
    bool otherWaits = false;
    // What is held said lost, not written within the end's bound.
    bool lostSaid = false;
};
const StretchCase kStretchCases[] = {
    {"SIGTERM in a library's loop",
     [] {
         const LoadingStretch loading;
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"SIGINT in a library's loop",
     [] {
         const LoadingStretch loading;
         raise(SIGINT);
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"SIGHUP twice, the second only a note",
     [] {
         const LoadingStretch loading;
         raise(SIGHUP);
         HoldTheMainThread(200);
         raise(SIGHUP);
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"in a stretch within a stretch",
     [] {
         const LoadingStretch outer;
         const LoadingStretch inner;
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"a signal that came before the stretch began",
     [] {
         raise(SIGTERM);
         const LoadingStretch loading;
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"a signal that came 700 ms before the stretch began, the main thread running its own code meanwhile",
     [] {
         raise(SIGTERM);
         KeepTheMainThreadBusy(700);
         const LoadingStretch loading;
         HoldTheMainThread(3000);
     },
     0, 700, 1100, true},
    {"an end's alert at SDL's box, the end begun and the box's process not known",
     [] {
         SetNotifyHook([](const std::string&, bool) {
             raise(SIGTERM);
             ShowABoxNobodyAnswers();
         });
         EndWithAlert("The game cannot go on.", true, 6);
     },
     6, 0, kLoadWatchdogGraceMs, true},
    {"an end begun in a stretch, left to the game past the grace, then its alert at SDL's box",
     [] {
         SetNotifyHook([](const std::string&, bool) { ShowABoxNobodyAnswers(); });
         const LoadingStretch loading;
         raise(SIGTERM);
         // The end's first step; its alert comes long after the grace, the library's loop busy.
         WriteWhatIsHeld();
         KeepTheMainThreadBusy(3 * kLoadWatchdogGraceMs);
         EndWithAlert("The game cannot go on.", true, 6);
     },
     6, 0, kLoadWatchdogGraceMs, true},
    {"a stretch left once the end is decided, while its writes of what is held go on",
     [] {
         SetFileChangeCheck([](const char* change, const std::string&) {
             if (std::string(change) == "rename") HoldUntilTheOtherThreadWaits();
             return true;
         });
         {
             const LoadingStretch loading;
             raise(SIGTERM);
             AwaitTheEndsWrites();
         }
         // Where the stretch's end went past the end's decision.
         std::_Exit(kTaken);
     },
     0, kLoadWatchdogGraceMs, 1000, true, true},
    {"SIGTERM sent to the process while the kernel holds the main thread",
     [] {
         const LoadingStretch loading;
         HeldByTheKernel(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"SIGTERM sent to the process while the kernel holds the main thread outside any stretch",
     [] { HeldByTheKernel(3000); }, 0, kLoadWatchdogGraceMs, 1000, true},
    {"what is held on a file system that does not answer, past the end's bound",
     [] {
         g_beforeTheHeldWrite = [] { HeldByTheKernel(3000, false); };
         const LoadingStretch loading;
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     0, 0, 0, false, false, true},
    {"the main thread let go by the kernel outside any stretch once the end is decided",
     [] {
         // Its writes of what is held still under way as the main thread comes out of the kernel.
         g_beforeTheHeldWrite = [] { HoldTheMainThread(250); };
         HeldByTheKernel(700);
         // Where the main thread ran on past the end's decision.
         std::_Exit(kTaken);
     },
     0, kLoadWatchdogGraceMs + 250, 1500, true},
    {"SIGTERM in a start in the window system, which no grace is waited out for",
     [] {
         const StartInTheWindowSystem start;
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     0, 0, kLoadWatchdogGraceMs, true},
    {"SIGHUP in a start within a loading stretch",
     [] {
         const LoadingStretch loading;
         const StartInTheWindowSystem start;
         raise(SIGHUP);
         HoldTheMainThread(3000);
     },
     0, 0, kLoadWatchdogGraceMs, true},
    {"a start that a signal cut short, left at once",
     [] {
         {
             const StartInTheWindowSystem start;
             raise(SIGTERM);
         }
         // Where the start's end went on past the signal.
         std::_Exit(kTaken);
     },
     0, 0, kLoadWatchdogGraceMs, true},
    {"a start that a signal cut short, the watchdog kept from it meanwhile as a busy machine may keep it",
     [] {
         {
             const WriteGate gate;
             const StartInTheWindowSystem start;
             raise(SIGTERM);
         }
         std::_Exit(kTaken);
     },
     0, 0, kLoadWatchdogGraceMs, true},
    {"SIGTERM in a start while standard error is held aside for a library's words",
     [] {
         CaughtOnStandardError([] {
             const StartInTheWindowSystem start;
             raise(SIGTERM);
             HoldTheMainThread(3000);
         });
         std::_Exit(kTaken);
     },
     0, 0, kLoadWatchdogGraceMs, true},
    {"an end's alert whose window is being made, the end begun",
     [] {
         SetNotifyHook([](const std::string&, bool) {
             const StartInTheWindowSystem start;
             raise(SIGINT);
             HoldTheMainThread(3000);
             std::_Exit(kTaken);
         });
         EndWithAlert("The game cannot go on.", true, 6);
     },
     6, 0, kLoadWatchdogGraceMs, true},
    {"SIGTERM inside the window system, where SDL waits on a display that never answers",
     [] {
         const InTheWindowSystem inside;
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true},
    {"a signal's own end that stands inside the window system as it lets the window go",
     [] {
         RegisterShutdown(0, [] {
             const InTheWindowSystem inside;
             HoldTheMainThread(3000);
             std::_Exit(5);
         });
         raise(SIGTERM);
         TakeTerminationSignal();
     },
     kTaken, 0, kLoadWatchdogGraceMs, true},
    {"an end of the game's own that stands inside the window system, then a signal",
     [] {
         RegisterShutdown(0, [] {
             const InTheWindowSystem inside;
             raise(SIGTERM);
             HoldTheMainThread(3000);
             std::_Exit(5);
         });
         End(9);
     },
     9, 0, kLoadWatchdogGraceMs, true},
    {"a stretch inside the window system left before the grace, taken by the game's point after it",
     [] {
         {
             const InTheWindowSystem inside;
             raise(SIGTERM);
             HoldTheMainThread(200);
         }
         KeepTheMainThreadBusy(1000);
         TakeTerminationSignal();
     },
     kTaken, 1200, 3000, true},
    {"taken by the stretch's own loop",
     [] {
         const LoadingStretch loading;
         raise(SIGTERM);
         HoldTheMainThread(100);
         TakeSignalWhileLoading();
     },
     kTaken, 100, kLoadWatchdogGraceMs, true},
    {"outside any stretch, the main thread running its own code, taken by the game's point",
     [] {
         raise(SIGTERM);
         KeepTheMainThreadBusy(1200);
         TakeTerminationSignal();
     },
     kTaken, 1200, 3000, true},
    {"a stretch on another thread, which is none, taken by the game's point after it",
     [] {
         std::atomic<bool> done{false};
         std::thread other([&done] {
             const LoadingStretch loading;
             raise(SIGTERM);
             HoldTheMainThread(1000);
             done = true;
         });
         // Running its own code meanwhile.
         while (!done) {
         }
         other.join();
         TakeTerminationSignal();
     },
     kTaken, 1000, 3000, true},
    {"a stretch left before the grace, taken by the game's point after it",
     [] {
         {
             const LoadingStretch loading;
             raise(SIGTERM);
             HoldTheMainThread(200);
         }
         KeepTheMainThreadBusy(1000);
         TakeTerminationSignal();
     },
     kTaken, 1200, 3000, true},
    {"an end of the game's own begun first, writing what is held past the grace, slow to shut down",
     [] {
         const LoadingStretch loading;
         raise(SIGTERM);
         SetFileChangeCheck([](const char* change, const std::string&) {
             if (std::string(change) == "rename") HoldUntilTheOtherThreadWaits();
             return true;
         });
         RegisterShutdown(0, [] { HoldTheMainThread(500); });
         End(9);
     },
     9, 0, kLoadWatchdogGraceMs, true, true},
    {"a take once the end is decided, while its writes of what is held go on",
     [] {
         const LoadingStretch loading;
         SetFileChangeCheck([](const char* change, const std::string&) {
             if (std::string(change) == "rename") HoldUntilTheOtherThreadWaits();
             return true;
         });
         // A quit that would end the run at once, where the take went past the end's decision.
         SetSignalQuit([] { std::_Exit(kTaken); });
         raise(SIGTERM);
         AwaitTheEndsWrites();
         TakeSignalWhileLoading();
         HoldTheMainThread(3000);
     },
     0, kLoadWatchdogGraceMs, 1000, true, true},
    {"a second SIGINT",
     [] {
         const LoadingStretch loading;
         raise(SIGINT);
         raise(SIGINT);
         HoldTheMainThread(3000);
     },
     128 + SIGINT, 0, kLoadWatchdogGraceMs, false},
    {"a second SIGTERM",
     [] {
         const LoadingStretch loading;
         raise(SIGTERM);
         raise(SIGTERM);
         HoldTheMainThread(3000);
     },
     128 + SIGTERM, 0, kLoadWatchdogGraceMs, false},
};

// Each case in a child armed as the game is, judged by its status, what it said on standard error and
// when its end wrote what is held.
TEST_F(LoadWatchdog, ASignalAStretchHoldsPastTheGraceEndsTheRunWithStatus0) {
    std::vector<std::function<void()>> runs;
    for (const StretchCase& c : kStretchCases) runs.push_back(c.run);
    const std::vector<Ended> ended = RunArmed(Folder(), runs);
    ASSERT_EQ(ended.size(), std::size(kStretchCases));
    for (size_t i = 0; i < ended.size(); ++i) {
        const StretchCase& c = kStretchCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ended[i].status, c.status) << ended[i].err;
        EXPECT_EQ(ended[i].heldAtMs >= 0, c.heldWritten);
        EXPECT_EQ(ended[i].err.find(kHeldLost) != std::string::npos, c.lostSaid) << ended[i].err;
        if (c.otherWaits) EXPECT_NE(ended[i].err.find(kTheOtherWaited), std::string::npos) << ended[i].err;
        if (!c.heldWritten) continue;
        // Said where standard error stands, whatever held it aside.
        EXPECT_NE(ended[i].err.find(kHeldSaid), std::string::npos) << ended[i].err;
        EXPECT_GE(ended[i].heldAtMs, c.atLeastMs);
        EXPECT_LT(ended[i].heldAtMs, c.underMs);
    }
}

// The end never cuts a write short: one under way as the grace runs out (a slow disk: the temporary
// written, its rename held until the watchdog waits for the write) finishes, the file whole and new,
// no temporary left; and where the end is decided first (its own writes of what is held go on until
// the main thread waits for them), a write the main thread begins meanwhile never starts, and the
// file stays as it was.
TEST_F(LoadWatchdog, AWriteUnderWayFinishesFirstAndNoneStartsOnceTheEndIsDecided) {
    const struct Case {
        const char* name;
        bool theWriteHolds;  // the main thread's write, or else the end's writes of what is held
        const char* after;
    } cases[] = {
        {"a write under way", true, "new"},
        {"a write begun once the end is decided", false, "old"},
    };
    std::vector<std::function<void()>> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string file = Path("prefs-" + std::to_string(i) + ".xml");
        std::ofstream(file) << "old";
        runs.push_back([c, file] {
            SetFileChangeCheck([c, file](const char* change, const std::string& path) {
                if (std::string(change) == "rename" && (path == file) == c.theWriteHolds)
                    HoldUntilTheOtherThreadWaits();
                return true;
            });
            const LoadingStretch loading;
            raise(SIGTERM);
            if (!c.theWriteHolds) AwaitTheEndsWrites();
            WriteWholeFile(file, "new", 0644);
            HoldTheMainThread(3000);
        });
    }
    const std::vector<Ended> ended = RunArmed(Folder(), runs);
    ASSERT_EQ(ended.size(), std::size(cases));
    for (size_t i = 0; i < ended.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ended[i].status, 0) << ended[i].err;
        EXPECT_NE(ended[i].err.find(kTheOtherWaited), std::string::npos) << ended[i].err;
        EXPECT_GE(ended[i].heldAtMs, kLoadWatchdogGraceMs);
        EXPECT_LT(ended[i].heldAtMs, 1000);
        EXPECT_EQ(Read(Path("prefs-" + std::to_string(i) + ".xml")), c.after);
    }
    // Each write's temporary is gone, renamed or never made.
    EXPECT_EQ(LoadDir(Folder()).size(), 2 * std::size(cases));
}

// A write that the kernel holds at its last step, the rename (the players' folder on a file system whose
// daemon stopped), the gate with it, on the main thread outside a stretch or within one: the end waits
// for the gate no longer than its bound, says what is held lost, and leaves the file as it was, whole,
// the write's temporary beside it for the next start to take up.
TEST_F(LoadWatchdog, TheEndWaitsNoLongerThanItsBoundForAWriteTheKernelHolds) {
    const struct Case {
        const char* name;
        bool inAStretch;
    } cases[] = {
        {"outside any stretch", false},
        {"within a loading stretch", true},
    };
    std::vector<std::function<void()>> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string file = Path("player-" + std::to_string(i) + ".xml");
        std::ofstream(file) << "old";
        runs.push_back([c, file] {
            SetFileChangeCheck([file](const char* change, const std::string& path) {
                if (std::string(change) == "rename" && path == file) HeldByTheKernel(3000);
                return true;
            });
            std::optional<LoadingStretch> loading;
            if (c.inAStretch) loading.emplace();
            WriteWholeFile(file, "new", 0644);
            // Where the end waited for the write.
            std::_Exit(kTaken);
        });
    }
    const std::vector<Ended> ended = RunArmed(Folder(), runs);
    ASSERT_EQ(ended.size(), std::size(cases));
    for (size_t i = 0; i < ended.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ended[i].status, 0) << ended[i].err;
        EXPECT_EQ(ended[i].heldAtMs, -1) << "what is held written";
        EXPECT_NE(ended[i].err.find(kHeldLost), std::string::npos) << ended[i].err;
        EXPECT_EQ(Read(Path("player-" + std::to_string(i) + ".xml")), "old");
    }
    EXPECT_EQ(RemoveLeftTemporaries(Folder()), static_cast<int>(std::size(cases)));
}

// SDL's message box forks a copy of the game, which may come while a stretch stands (start-up's
// alert that no pack can be played): the copy has no watchdog, and a signal it gets held past the
// grace is left to it (SDL's box goes on until the game kills it).
TEST_F(LoadWatchdog, ACopyForkedDuringAStretchIsNeverEndedByIt) {
    const auto game = [] {
        const LoadingStretch loading;
        const pid_t copy = fork();
        if (copy == 0) {
            raise(SIGTERM);
            HoldTheMainThread(1200);
            std::_Exit(5);
        }
        int status = 0;
        while (waitpid(copy, &status, 0) < 0) {
        }
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    };
    const std::vector<Ended> ended = RunArmed(Folder(), {game});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].status, 5) << "the copy's own end, not the watchdog's 0\n" << ended[0].err;
}

}  // namespace
