// Tests for the termination signals: which dispositions arming takes over and which it leaves, the
// ones a launcher blocked unblocked as they are taken, a read the signal comes in going on, the pump
// handing a signal to the game's quit on either backend, a second signal's default, and a box of
// SDL's that a signal ends: no descriptor of it left open, a copy of the game forked meanwhile that
// takes a signal leaving it alone, and a copy stopped before any of its code ran ended all the same. A
// process group ended as a second signal ends Help's xdg-open, and the processes /proc lists as the
// game reads them; a music's feed thread taking none. And SIGPIPE: a write to a pipe whose reader
// went, survived, and the disposition a program the game starts gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "support/child.h"
#include "support/crafted_files.h"
#include "support/scratch_folder.h"
#include "support/signals_taken.h"
#include "support/support.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void SomeoneElsesHandler(int) {}
extern "C" void SomeoneElsesInfoHandler(int, siginfo_t*, void*) {}

// The three dispositions as the test process had them, put back at the end: under nohup or a CI
// runner they come in ignored, and the game's handler must not outlive the test either.
class SignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
        ResetInput();
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
        SetBackend(Backend::Headless);
        ResetInput();
    }
    static void Dispose(int sig, void (*handler)(int)) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    static struct sigaction Current(int sig) {
        struct sigaction sa {};
        sigaction(sig, nullptr, &sa);
        return sa;
    }

private:
    struct sigaction saved_[3]{};
};

// The game takes a signal only where its disposition is the default: one inherited as ignored
// (nohup) or handled by someone else (a debugger) stays as it came.
TEST_F(SignalsTest, ArmingTakesOverOnlyTheDefaultDisposition) {
    enum class Before { Default, Ignored, Handler, InfoHandler };
    struct Case {
        const char* name;
        Before before;
        bool taken;
    };
    const Case cases[] = {
        {"default", Before::Default, true},
        {"ignored", Before::Ignored, false},
        {"someone else's handler", Before::Handler, false},
        {"someone else's handler with details", Before::InfoHandler, false},
    };
    for (const Case& c : cases) {
        for (const int sig : kSignals) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
            struct sigaction before {};
            sigemptyset(&before.sa_mask);
            before.sa_handler = c.before == Before::Ignored   ? SIG_IGN
                                : c.before == Before::Handler ? SomeoneElsesHandler
                                                              : SIG_DFL;
            if (c.before == Before::InfoHandler) {
                before.sa_sigaction = SomeoneElsesInfoHandler;
                before.sa_flags = SA_SIGINFO;
            }
            sigaction(sig, &before, nullptr);
            ArmTerminationSignals();
            const struct sigaction after = Current(sig);
            if (c.taken) {
                EXPECT_NE(after.sa_handler, SIG_DFL);
                EXPECT_NE(after.sa_handler, SIG_IGN);
                EXPECT_EQ(after.sa_flags & SA_SIGINFO, 0);
            } else if (c.before == Before::InfoHandler) {
                EXPECT_EQ(after.sa_sigaction, SomeoneElsesInfoHandler);
            } else {
                EXPECT_EQ(after.sa_handler, before.sa_handler);
            }
        }
    }
}

// A launcher may start the game with the signals blocked (a wrapper that blocks SIGTERM, then execs
// it): each the game takes is unblocked as it is armed, and one that came while blocked is noted
// then. One the game leaves as it came (ignored, or someone else's), and any other, stay blocked.
TEST(TerminationSignals, EachOneTakenIsUnblockedAndOneThatCameMeanwhileIsNoted) {
    const ChildResult child = RunInChild([] {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        raise(SIGTERM);
        ArmTerminationSignals();
        sigset_t now;
        sigprocmask(SIG_BLOCK, nullptr, &now);
        if (sigismember(&now, SIGTERM) || sigismember(&now, SIGINT)) std::_Exit(10);
        if (!sigismember(&now, SIGHUP) || !sigismember(&now, SIGUSR1)) std::_Exit(11);
        std::_Exit(TerminationSignalPending() ? 0 : 12);
    });
    // 10: one taken is still blocked; 11: one left as it came is not; 12: the one that waited is lost.
    EXPECT_EQ(child.exitStatus, 0) << child.err;
}

// Until the process waits in a read, or has ended; false after ten seconds.
bool WaitsInARead(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (ProcessEnded(pid)) return true;
        if (WaitsIn(pid, SYS_read) && SignalsWaitingFor(pid) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The handler's note never cuts short what the signal comes in: a read waiting for its byte when
// SIGTERM comes goes on, and returns the byte, where an interrupted read would fail (EINTR) and
// lose what the game was reading.
TEST(TerminationSignals, AReadTheSignalComesInGoesOnAndReturnsItsByte) {
    if (!CallsShown()) GTEST_SKIP() << kCallsHidden;
    int data[2];
    ASSERT_EQ(pipe(data), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(data[1]);
        signal(SIGTERM, SIG_DFL);
        ArmTerminationSignals();
        char byte = 0;
        const ssize_t read = ::read(data[0], &byte, 1);
        if (read < 0 && errno == EINTR) std::_Exit(10);
        std::_Exit(read == 1 && byte == 'x' && TerminationSignalPending() ? 0 : 11);
    }
    close(data[0]);
    ASSERT_TRUE(WaitsInARead(pid)) << "the child never came to its read";
    kill(pid, SIGTERM);
    // Taken: no longer waiting, and the child back in its read, or ended.
    ASSERT_TRUE(WaitsInARead(pid));
    // Not SIGPIPE, should the child be gone.
    struct sigaction ignored = {}, before = {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignored, &before);
    [[maybe_unused]] const ssize_t written = write(data[1], "x", 1);
    sigaction(SIGPIPE, &before, nullptr);
    close(data[1]);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // 10: the read was cut short by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// On either backend the pump hands a signal to the game's quit, where a window's close is only a
// request the screen may answer with a pause. Start-up takes one as the pump does.
TEST_F(SignalsTest, TerminationSignalsCallTheGamesQuitAndAreNoWindowClose) {
    int quits = 0;
    for (const Backend backend : {Backend::Real, Backend::Headless}) {
        SetBackend(backend);
        for (const int sig : kSignals) {
            SCOPED_TRACE(std::string(backend == Backend::Real ? "real" : "headless") + ", signal " +
                         std::to_string(sig));
            SetSignalQuit([&] { ++quits; });
            // A handled signal goes back to the default until armed again.
            Dispose(sig, SIG_DFL);
            ArmTerminationSignals();
            const int before = quits;
            raise(sig);
            EXPECT_EQ(quits, before) << "nothing happens in the handler itself";
            EXPECT_TRUE(TerminationSignalPending());
            PumpEvents();
            EXPECT_EQ(quits, before + 1);
            EXPECT_FALSE(AppTerminate());
            EXPECT_FALSE(TerminationSignalPending());
            PumpEvents();
            TakeTerminationSignal();
            EXPECT_EQ(quits, before + 1) << "taken once";
        }
    }
    Dispose(SIGTERM, SIG_DFL);
    ArmTerminationSignals();
    raise(SIGTERM);
    TakeTerminationSignal();
    EXPECT_EQ(quits, 7) << "taken outside the pump too";
}

// A second signal that comes before the first is taken: SIGINT or SIGTERM is a player who asks again
// of a game that hangs, and ends the program as the default action does; SIGHUP is the same hang-up
// again (a terminal's close, then the end of the shell that led its session), and the game takes
// the first with status 0 all the same.
TEST(TerminationSignals, ASecondIntOrTermBeforeTheFirstIsTakenKillsAndASecondHupNever) {
    const struct Case {
        const char* name;
        int first, second;
        int status;  // the child's: 128 + the signal that killed it
    } cases[] = {
        {"HUP, HUP", SIGHUP, SIGHUP, 0},
        {"INT, INT", SIGINT, SIGINT, 128 + SIGINT},
        {"TERM, TERM", SIGTERM, SIGTERM, 128 + SIGTERM},
        {"HUP, TERM", SIGHUP, SIGTERM, 128 + SIGTERM},
        {"TERM, HUP", SIGTERM, SIGHUP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            for (const int sig : kSignals) signal(sig, SIG_DFL);
            ArmTerminationSignals();
            raise(c.first);
            raise(c.second);
            if (!TerminationSignalPending()) std::_Exit(10);
            // With no quit of the game's, End: status 0.
            TakeTerminationSignal();
        });
        // 10: nothing pending after the two.
        EXPECT_EQ(child.exitStatus, c.status) << child.err;
    }
}

// A box of SDL's as the game waits for it: a process started (its forked copy of the game, or
// zenity) and waited for through any signal. Answered at once, or never (30 seconds, long past any
// test's wait); one that signals sends SIGTERM to the game once the game waits for it, as a player
// would while it stands.
enum class Box { Answered, Unanswered, Signals };
struct StartedBox {
    pid_t pid = -1;
    int waiting = -1;  // told that the game waits, for a box that signals then
};
StartedBox StartABox(Box box) {
    int waiting[2] = {-1, -1};
    if (box == Box::Signals && pipe(waiting) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        char byte;
        if (box == Box::Signals && read(waiting[0], &byte, 1) == 1) kill(getppid(), SIGTERM);
        for (int i = 0; i < (box == Box::Answered ? 10 : 3000); ++i) usleep(10000);
        std::_Exit(0);
    }
    if (box != Box::Signals) return {pid, -1};
    close(waiting[0]);
    return {pid, waiting[1]};
}
// As SDL waits: again where a signal cuts the wait short.
int WaitAsSdlDoes(const StartedBox& box) {
    if (box.waiting >= 0) {
        [[maybe_unused]] const ssize_t told = write(box.waiting, "w", 1);
        close(box.waiting);
    }
    int status = -1;
    while (waitpid(box.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A wait on a thread of the test's own, which is not the main one: the load watchdog watches the main
// thread's waits alone, and its end, where a busy machine draws a wait out past its grace, would
// take the whole test binary with it. What ends the wait here is the signal's kill alone.
void WaitOffTheMainThread(const std::function<void()>& wait) {
    std::thread([&] { WaitEndedByTerminationSignal(wait); }).join();
}

// A termination signal while SDL's box stands, or one that came before it was shown, kills the
// process the box waits for, and the one SDL tries after a box that failed, so that the wait ends;
// the signal stays for the game. Without one, the box stands until answered, and a process started
// after the wait is never the signal's.
TEST_F(SignalsTest, ATerminationSignalEndsEveryBoxAWaitStartsAndStaysPending) {
    enum class When { BeforeTheWait, WhileTheBoxStands, Never };
    const struct Case {
        const char* name;
        When when;
    } cases[] = {{"before the wait", When::BeforeTheWait},
                 {"while the box stands", When::WhileTheBoxStands},
                 {"never", When::Never}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSignalQuit([] {});
        Dispose(SIGTERM, SIG_DFL);
        ArmTerminationSignals();
        if (c.when == When::BeforeTheWait) raise(SIGTERM);
        int failed = -1, shown = -1;
        WaitOffTheMainThread([&] {
            // As SDL does where zenity will not start: its box fails, and the next one is tried.
            failed = WaitAsSdlDoes(StartABox(Box::Answered));
            shown = WaitAsSdlDoes(StartABox(c.when == When::Never               ? Box::Answered
                                            : c.when == When::WhileTheBoxStands ? Box::Signals
                                                                                : Box::Unanswered));
        });
        if (c.when == When::Never) {
            EXPECT_TRUE(WIFEXITED(failed) && WIFEXITED(shown)) << failed << ", " << shown;
            EXPECT_FALSE(TerminationSignalPending());
            // A signal now: what was started after the wait ends only of its own signal, SIGUSR1.
            const StartedBox after = StartABox(Box::Unanswered);
            raise(SIGTERM);
            kill(after.pid, SIGUSR1);
            const int status = WaitAsSdlDoes(after);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(shown) && WTERMSIG(shown) == SIGKILL) << "the box answered or timed out: " << shown;
        }
        EXPECT_TRUE(TerminationSignalPending());
        ResetTerminationSignals();
    }
}

// The descriptors the process has open now.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Each wait closes the descriptor it held of the process it started last, and of each before it:
// a few waits, each as SDL's that tries a box after one that failed, leave none more open.
TEST_F(SignalsTest, WaitsLeaveNoDescriptorOfWhatTheyStartedOpen) {
    SetSignalQuit([] {});
    Dispose(SIGTERM, SIG_DFL);
    ArmTerminationSignals();
    const int before = OpenDescriptors();
    for (int wait = 0; wait < 3; ++wait) {
        WaitEndedByTerminationSignal([] {
            WaitAsSdlDoes(StartABox(Box::Answered));
            WaitAsSdlDoes(StartABox(Box::Answered));
        });
    }
    EXPECT_EQ(OpenDescriptors(), before);
    ResetTerminationSignals();
}

// Whether a SIGKILL is waiting for the process, or it ends, within that long. A child of the caller's,
// not reaped meanwhile.
bool KilledWithin(pid_t pid, std::chrono::milliseconds within) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return true;
    pollfd ended{descriptor, POLLIN, 0};
    const bool killed = (SignalsWaitingFor(pid) & (1ull << (SIGKILL - 1))) != 0 ||
                        poll(&ended, 1, static_cast<int>(within.count())) == 1;
    close(descriptor);
    return killed;
}

// A copy of the game forked while a wait is under way (SDL's box on X is one) knows nothing of what
// the game started: a signal it takes leaves the game's box running, where it would have killed it.
TEST_F(SignalsTest, ASignalACopyForkedDuringAWaitTakesLeavesWhatTheGameStartedRunning) {
    SetSignalQuit([] {});
    Dispose(SIGTERM, SIG_DFL);
    ArmTerminationSignals();
    StartedBox box;
    int copyStatus = -1;
    WaitEndedByTerminationSignal([&] {
        box = StartABox(Box::Unanswered);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t copy = fork();
        if (copy == 0) {
            close(ready[0]);
            [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
            // Ends once its handler has taken the signal, as the game's copy ends at one.
            for (int i = 0; i < 3000 && !TerminationSignalPending(); ++i) usleep(10000);
            std::_Exit(TerminationSignalPending() ? 0 : 10);
        }
        close(ready[1]);
        char byte;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        kill(copy, SIGTERM);
        copyStatus = WaitAsSdlDoes({copy, -1});
    });
    EXPECT_TRUE(WIFEXITED(copyStatus) && WEXITSTATUS(copyStatus) == 0) << copyStatus;
    EXPECT_FALSE(TerminationSignalPending()) << "the copy's signal is not the game's";
    ASSERT_GT(box.pid, 0);
    // The copy's kill is sent by the time the copy has ended, but may land later: waiting for it to
    // be taken, or the box's end, for a while.
    EXPECT_FALSE(KilledWithin(box.pid, std::chrono::milliseconds(500)))
        << "the game's box was ended by the copy's signal";
    kill(box.pid, SIGKILL);
    waitpid(box.pid, nullptr, 0);
    ResetTerminationSignals();
}

// The tests' copies stop, while this is set, before the game's watch of the fork runs in them: it is
// registered before main, and the game's at its first wait, and a copy runs them in that order.
volatile sig_atomic_t g_copiesStop = 0;
extern "C" void StopTheCopy() {
    if (g_copiesStop) raise(SIGSTOP);
}
[[maybe_unused]] const int g_stopperRegistered = pthread_atfork(nullptr, nullptr, StopTheCopy);

// A copy stopped before any of its own code runs (a debugger's, a stop sent to the game's group) is
// found by the game among its children all the same: a signal while SDL waits for it kills it, and
// the wait ends. Nothing of it is waited for inside fork.
TEST(TerminationSignals, ASignalEndsACopyStoppedBeforeAnyOfItsOwnCodeRan) {
    const pid_t game = fork();
    if (game == 0) {
        // A group of its own, ended whole should it hang.
        setpgid(0, 0);
        for (const int sig : kSignals) signal(sig, SIG_DFL);
        ArmTerminationSignals();
        SetSignalQuit([] {});
        g_copiesStop = 1;
        int copyStatus = -1;
        WaitEndedByTerminationSignal([&] {
            const pid_t copy = fork();
            if (copy == 0) std::_Exit(0);
            if (waitpid(copy, &copyStatus, WUNTRACED) != copy || !WIFSTOPPED(copyStatus)) std::_Exit(10);
            // The player's Ctrl+C as the box stands, and SDL's wait.
            raise(SIGINT);
            while (waitpid(copy, &copyStatus, 0) < 0 && errno == EINTR) {
            }
        });
        std::_Exit(WIFSIGNALED(copyStatus) && WTERMSIG(copyStatus) == SIGKILL ? 0 : 11);
    }
    ASSERT_GT(game, 0);
    int status = -1;
    bool ended = false;
    // Ten seconds: a busy machine's scheduling stays well inside them.
    for (int tries = 0; tries < 1000 && !ended; ++tries) {
        ended = waitpid(game, &status, WNOHANG) == game;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(-game, SIGKILL);
        waitpid(game, &status, 0);
    }
    EXPECT_TRUE(ended) << "the signal left the game waiting for its stopped copy";
    // 10: the copy was not stopped; 11: it ended otherwise than killed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Where the game cannot tell the box's process from its other children (more of them than it keeps
// count of, /proc unreadable, another thread forking meanwhile), a signal kills nothing: the wait is
// watched as loading is, and the load watchdog ends the run after its grace, with a taken signal's
// status, whatever the copy does.
TEST(TerminationSignals, ASignalEndsTheRunAtACopyTheGameCannotTellFromItsOtherChildren) {
    int copyNumber[2];
    ASSERT_EQ(pipe(copyNumber), 0);
    const pid_t game = fork();
    if (game == 0) {
        setpgid(0, 0);
        for (const int sig : kSignals) signal(sig, SIG_DFL);
        // More children than the game keeps count of as a fork begins.
        for (int i = 0; i < 65; ++i) {
            if (fork() == 0) {
                pause();
                std::_Exit(0);
            }
        }
        SetEndStatus(42);
        ArmTerminationSignals();
        SetSignalQuit([] {});
        WaitEndedByTerminationSignal([&] {
            const pid_t copy = fork();
            if (copy == 0) {
                pause();
                std::_Exit(0);
            }
            [[maybe_unused]] const ssize_t told = write(copyNumber[1], &copy, sizeof copy);
            raise(SIGTERM);
            int copyStatus = -1;
            while (waitpid(copy, &copyStatus, 0) < 0 && errno == EINTR) {
            }
        });
        std::_Exit(10);
    }
    ASSERT_GT(game, 0);
    // Told the copy's number just before the signal: the clock starts there, after the 65 forks, which
    // a busy machine may take seconds over.
    close(copyNumber[1]);
    pid_t copy = 0;
    const bool toldTheCopy = read(copyNumber[0], &copy, sizeof copy) == static_cast<ssize_t>(sizeof copy);
    close(copyNumber[0]);
    const auto began = std::chrono::steady_clock::now();
    int status = -1;
    bool ended = false;
    for (int tries = 0; tries < 2000 && !ended; ++tries) {
        ended = waitpid(game, &status, WNOHANG) == game;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::steady_clock::now() - began;
    if (!ended) {
        kill(-game, SIGKILL);
        waitpid(game, &status, 0);
    }
    ASSERT_TRUE(ended) << "the signal left the game waiting for a copy it could not tell";
    // 10: the wait ended otherwise, the copy killed after all.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    // The grace is half a second; the end and this wait's steps, which a busy machine stretches, the
    // rest: said, not judged. A watchdog that never ends the run leaves the wait above to run out.
    std::printf("[ signals ] the game ended %lld ms after the signal\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // And the copy went with the game, though the game could not name it.
    ASSERT_TRUE(toldTheCopy);
    bool copyGone = false;
    for (int tries = 0; tries < 200 && !copyGone; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(copy) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t bracket = text.rfind(')');
        copyGone = !stat || bracket == std::string::npos || text.compare(bracket, 3, ") Z") == 0;
        if (!copyGone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(copyGone) << "the copy outlived the game";
    // The game's other children, left by its end.
    kill(-game, SIGKILL);
}

// The group that EndProcessGroup is ending in the test below, and how many of its scans of /proc
// began once every process of the group had ended.
std::atomic<pid_t> g_endingGroup{0};
std::atomic<int> g_scansOnceOver{0};

void CountTheScansOnceTheGroupIsOver() {
    bool over = true;
    ForEachProcess([&](const ProcessSeen& seen) { over = over && (seen.group != g_endingGroup || seen.ended); });
    if (over) ++g_scansOnceOver;
}

// A process group whose leader, a child of the game's, is not reaped, ended as the game ends Help's
// xdg-open: a second for it to end as asked, then killed. Its processes that ended count as gone,
// unreaped, the leader among them, so that a group that ends as asked is over at once: the first scan
// that finds it ended is the last, however busy the machine. One whose leader stays is killed, not
// before the second is out. Its leader is left to be reaped, its number the group's until then.
TEST(EndProcessGroup, AsksTheGroupToEndKillsWhatStaysASecondLaterAndReapsNothing) {
    // The leader's helper in its group, which says in "$1" that it is ready and in "$2" that it was asked.
    const char* const helperScript = "trap 'echo asked > \"$2\"; exit 0' TERM; echo $$ > \"$1\"; /bin/sleep 60 & wait";
    const struct Case {
        const char* name;
        const char* leader;  // run by the leader once its helper is ready, before it waits
        bool killed;
    } cases[] = {
        {"all end as asked", "", false},
        {"the leader deaf, its helper asked", "trap '' TERM; /bin/sleep 60 &", true},
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string asked = folder.path() + "/asked", ready = folder.path() + "/ready",
                          started = folder.path() + "/started";
        for (const std::string& file : {asked, ready, started}) std::filesystem::remove(file);
        const pid_t leader = fork();
        if (leader == 0) {
            setpgid(0, 0);
            DefaultSignalsForAChild();
            setenv("HELPER", helperScript, 1);
            const std::string script = "/bin/sh -c \"$HELPER\" helper '" + ready + "' '" + asked +
                                       "' &\nwhile [ ! -s '" + ready + "' ]; do /bin/sleep 0.01; done\n" + c.leader +
                                       "\n/bin/cp '" + ready + "' '" + started + ".part'; /bin/mv '" + started +
                                       ".part' '" + started + "'\nwait\n";
            execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
            std::_Exit(127);
        }
        ASSERT_GT(leader, 0);
        setpgid(leader, leader);
        for (int tries = 0; tries < 1000 && !std::filesystem::exists(started); ++tries) usleep(10000);
        pid_t helper = 0;
        std::ifstream(started) >> helper;
        ASSERT_GT(helper, 0) << "the helper never started";

        g_endingGroup = leader;
        g_scansOnceOver = 0;
        SetBeforeEachScanOfTheGroup(CountTheScansOnceTheGroupIsOver);
        const auto began = std::chrono::steady_clock::now();
        EndProcessGroup(leader);
        const auto took = std::chrono::steady_clock::now() - began;
        SetBeforeEachScanOfTheGroup(nullptr);
        if (c.killed) {
            EXPECT_GE(took, std::chrono::seconds(1));
        } else {
            EXPECT_LE(g_scansOnceOver.load(), 1) << "waited on for a group that had ended";
        }
        EXPECT_TRUE(ProcessEnded(helper));
        EXPECT_TRUE(std::filesystem::exists(asked)) << "the helper was killed unasked";
        // Left for the game to reap: its number stays the group's until then.
        const std::optional<ProcessState> left = StateOf(leader);
        EXPECT_TRUE(left && left->state == 'Z') << "the leader was reaped, or runs on";
        int status = 0;
        EXPECT_EQ(waitpid(leader, &status, WNOHANG), leader);
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, c.killed) << status;
        kill(-leader, SIGKILL);
        while (waitpid(-leader, nullptr, WNOHANG) > 0) {
        }
    }
}

// In a process forked to lead a group: gone with the process that forked it, whatever becomes of that,
// holding none of its output open, and the leader of a process group of its own.
void AsAGroupOfItsOwn() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, 1);
    dup2(nothing, 2);
    setpgid(0, 0);
}

// A process group deaf to SIGTERM, started and ready: its leader, a child not yet reaped; -1 where
// none started.
pid_t StartDeafGroup() {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t deaf = fork();
    if (deaf == 0) {
        AsAGroupOfItsOwn();
        signal(SIGTERM, SIG_IGN);
        [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
        for (;;) pause();
    }
    if (deaf > 0) setpgid(deaf, deaf);
    close(ready[1]);
    char byte;
    const bool started = deaf > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? deaf : -1;
}

// The second is the clock's, however long a scan of /proc takes: on a crowded or busy machine a group
// deaf to SIGTERM is killed a second after it was asked, not after fifty scans. Each scan here is
// slowed by a tenth of a second, as a crowd of processes would slow it, but by a pause that a busy
// machine cannot lengthen much: the clock's end comes within a scan or two of the second, fifty
// counted steps six seconds after.
TEST(EndProcessGroup, KillsAGroupDeafToSigtermASecondAfterByTheClock) {
    const pid_t deaf = StartDeafGroup();
    ASSERT_GT(deaf, 0) << "the deaf process never started";
    constexpr long kScanMs = 100;
    SetBeforeEachScanOfTheGroup([] {
        const timespec pause{0, kScanMs * 1'000'000};
        nanosleep(&pause, nullptr);
    });
    const auto began = std::chrono::steady_clock::now();
    EndProcessGroup(deaf);
    const long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    SetBeforeEachScanOfTheGroup(nullptr);
    int status = 0;
    EXPECT_EQ(waitpid(deaf, &status, 0), deaf);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::printf("[ signals ] the deaf group ended %ld ms after it was asked, each scan taking %ld ms more\n", took,
                kScanMs);
    // A second, the scan under way as it ran out, the kill and the scans that find the group gone; the
    // fault, a second counted in fifty steps of 20 ms and a scan each, takes six.
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 1000 + 25 * kScanMs);
}

// Where /proc cannot be read (here the game has no descriptor left to open it with), the group may
// still run: it is asked, given its second, and killed, never taken for gone by a scan that saw
// nothing. The group is deaf to SIGTERM, so that only the kill ends it.
TEST(EndProcessGroup, KillsAGroupItCannotSeeAfterItsSecond) {
    const ChildResult run = RunInChild([] {
        const pid_t deaf = StartDeafGroup();
        if (deaf <= 0) std::_Exit(20);
        // No descriptor from the lowest free one up.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowestFree);
        const rlimit none{static_cast<rlim_t>(lowestFree), limit.rlim_max};
        setrlimit(RLIMIT_NOFILE, &none);
        if (ForEachProcess([](const ProcessSeen&) {})) std::_Exit(10);
        const auto began = std::chrono::steady_clock::now();
        EndProcessGroup(deaf);
        const auto took = std::chrono::steady_clock::now() - began;
        setrlimit(RLIMIT_NOFILE, &limit);
        int status = 0;
        if (waitpid(deaf, &status, WNOHANG) != deaf || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            std::_Exit(11);
        }
        std::_Exit(took < std::chrono::seconds(1) ? 12 : 0);
    });
    EXPECT_EQ(run.exitStatus, 0) << "10: /proc could be read; 11: the group was left running; 12: killed at once; "
                                    "20: no group started\n"
                                 << run.err;
}

// While a second signal's handler ends a group and then the program, the game's thread neither
// forgets that group (its leader then reaped, its number free) nor sets another (what it would start
// next, outliving the game): either call waits for the program's end. The group here is deaf to
// SIGTERM, so that the handler takes its second.
TEST(EndProcessGroup, NeitherForgottenNorReplacedWhileASecondSignalEndsIt) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another group set" : "the group forgotten");
        const ChildResult run = RunInChild([&] {
            int asked[2];
            if (pipe(asked) != 0) std::_Exit(10);
            const pid_t group = fork();
            if (group == 0) {
                AsAGroupOfItsOwn();
                static int tell = -1;
                tell = asked[1];
                signal(SIGTERM, [](int) { [[maybe_unused]] const ssize_t told = write(tell, "a", 1); });
                for (;;) pause();
            }
            setpgid(group, group);
            for (const int sig : kSignals) signal(sig, SIG_DFL);
            ArmTerminationSignals();
            SetGroupEndedBySecondSignal(group);
            std::thread(SecondSignalBeforeTheFirstIsTaken).detach();
            char byte;
            if (read(asked[0], &byte, 1) != 1) std::_Exit(11);
            SetGroupEndedBySecondSignal(replaced ? getpid() : 0);
            std::_Exit(77);  // it returned
        });
        EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << run.err;
    }
}

// A /proc/<pid>/stat line: fields 7 to 21 (the terminal to the timer) and 23 on each hold a number
// of their own, so that a field read one off is told from the start time's (the 22nd).
std::string StatLine(pid_t pid, const std::string& name, char state, pid_t parent, pid_t group, pid_t session,
                     unsigned long long started) {
    std::ostringstream line;
    line << pid << " (" << name << ") " << state << ' ' << parent << ' ' << group << ' ' << session;
    for (int field = 7; field < 22; ++field) line << ' ' << 700 + field;
    line << ' ' << started << " 723 724 725\n";
    return line.str();
}

// A process as /proc tells it: a name may hold spaces and brackets of its own (a program may name
// itself ") Z 1 1 1 ("), only a zombie or a dead one has ended, and its start time is the 22nd field,
// which tells a number used again. A line cut short says nothing.
TEST(ProcessTable, AStatLineIsReadWhateverItsNameHolds) {
    const struct Case {
        const char* name;
        char state;
        bool ended;
    } cases[] = {
        {"sh", 'S', false},    {"xdg open", 'R', false}, {") Z 1 1 1 (", 'S', false},
        {"a) (b", 'D', false}, {")", 'T', false},        {"sleep", 'I', false},
        {"sleep", 'Z', true},  {"sleep", 'X', true},     {") S 1 1 1 (", 'X', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.state);
        const std::string line = StatLine(4321, c.name, c.state, 17, 4300, 4299, 9876543210ULL);
        ProcessSeen seen;
        ASSERT_TRUE(ProcessSeenInStat(line.data(), line.size(), seen));
        EXPECT_EQ(seen.pid, 4321);
        EXPECT_EQ(seen.parent, 17);
        EXPECT_EQ(seen.group, 4300);
        EXPECT_EQ(seen.session, 4299);
        EXPECT_EQ(seen.started, 9876543210ULL);
        EXPECT_EQ(seen.ended, c.ended);
    }
    const std::string line = StatLine(4321, "sh", 'S', 17, 4300, 4299, 9876543210ULL);
    for (const std::string& cut : {line.substr(0, line.find(" 9876543210")), line.substr(0, line.find(')')),
                                   line.substr(0, line.find(')') + 2), std::string()}) {
        SCOPED_TRACE(cut);
        ProcessSeen seen;
        EXPECT_FALSE(ProcessSeenInStat(cut.data(), cut.size(), seen));
    }
}

// The scan finds this process as the system tells it, and is whole; one whose folder cannot be read
// (not a folder, or one gone since it was opened) is not, so that a group is never taken for gone
// on its word.
TEST(ProcessTable, TheScanFindsThisProcessAndSaysWhereItCouldNotReadTheList) {
    std::optional<ProcessSeen> self;
    const bool whole = ForEachProcess([&](const ProcessSeen& seen) {
        if (seen.pid == getpid()) self = seen;
    });
    EXPECT_TRUE(whole);
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->parent, getppid());
    EXPECT_EQ(self->group, getpgrp());
    EXPECT_EQ(self->session, getsid(0));
    EXPECT_FALSE(self->ended);
    // The start time as the test reads it: the 20th field after the name.
    const std::string stat = ReadFile("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    EXPECT_EQ(std::to_string(self->started), field);

    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string gone = folder.path() + "/gone";
    std::filesystem::create_directory(gone);
    const int removed = open(gone.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(removed, 0);
    std::filesystem::remove(gone);
    const int notAFolder = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(notAFolder, 0);
    for (const int unreadable : {removed, notAFolder}) {
        int calls = 0;
        EXPECT_FALSE(ForEachProcessListedIn(
            unreadable, [](const ProcessSeen&, void* calls) { ++*static_cast<int*>(calls); }, &calls));
        EXPECT_EQ(calls, 0);
        close(unreadable);
    }
}

// A wait's end forgets the process it started and closes its descriptor only once a handler on
// another thread that took that descriptor before is done with it: closed meanwhile, the number
// could be another process's descriptor by the time the handler signals through it. The handler is
// held (half a second) until the wait's end has returned, and then finds its descriptor still open.
TEST(ProcessTable, TheStartedProcesssDescriptorOutlivesAHandlerUsingIt) {
    const ChildResult run = RunInChild([] {
        static std::atomic<int> step{0};  // 1: the handler holds the descriptor; 2: the wait has ended
        static std::atomic<bool> closedMeanwhile{false};
        SetWhileSignallingTheStarted([](int descriptor) {
            if (descriptor < 0) return;
            step = 1;
            for (int tries = 0; tries < 50 && step != 2; ++tries) usleep(10000);
            closedMeanwhile = fcntl(descriptor, F_GETFD) == -1;
        });
        for (const int sig : kSignals) signal(sig, SIG_DFL);
        ArmTerminationSignals();
        // The handler's thread, the one the signal is sent to; the first thread takes none. It waits for
        // the wait's end rather than for a signal: one that came before it could pause would leave it
        // paused for good.
        std::thread handlers([] {
            while (step != 2) usleep(1000);
        });
        const sigset_t quits = TerminationSignals();
        pthread_sigmask(SIG_BLOCK, &quits, nullptr);
        pid_t box = -1;
        bool held = false;
        WaitEndedByTerminationSignal([&] {
            box = fork();
            if (box == 0) {
                pause();
                std::_Exit(0);
            }
            pthread_kill(handlers.native_handle(), SIGTERM);
            for (int tries = 0; tries < 1000 && step != 1; ++tries) usleep(10000);
            held = step == 1;
        });
        step = 2;
        handlers.join();
        kill(box, SIGKILL);
        waitpid(box, nullptr, 0);
        std::_Exit(!held ? 10 : closedMeanwhile ? 11 : 0);
    });
    // 10: no handler held the descriptor; 11: it was closed under the handler.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The thread that reads a music's file as it plays, which a file system that stopped answering may hold
// in the kernel, takes no termination signal, whatever the thread that cued the music took: each is
// blocked on it as it opens the file.
TEST(TerminationSignals, AMusicsFeedThreadTakesNone) {
    static std::atomic<int> stepped{0}, unblocked{0};
    g_feedStep = [](const TEncodedData&) {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int sig : kSignals) {
            if (!sigismember(&mask, sig)) ++unblocked;
        }
        ++stepped;
    };
    sigset_t none, before;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &before);
    const TSoundPtr music = LoadSoundFromMemory(crafted::EncodedOgg(1, 44100, 0.1f), kSoundStreamed);
    ASSERT_TRUE(music);
    const TChannelPtr channel = PlaySound(music);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    for (int tries = 0; tries < 1000 && stepped == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StopChannel(channel);
    g_feedStep = nullptr;
    ASSERT_GT(stepped.load(), 0) << "the feed's thread never opened the file";
    EXPECT_EQ(unblocked.load(), 0);
}

// Whether a program started now finds SIGPIPE ignored, as /proc tells its own ignored signals.
bool StartedProgramIgnoresBrokenPipes() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 1);
        execl("/bin/grep", "grep", "^SigIgn:", "/proc/self/status", nullptr);
        _exit(127);
    }
    close(ends[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(pid, nullptr, 0);
    return IgnoredIn(said, SIGPIPE);
}

// SIGPIPE at its default is the game's, and a write to a pipe whose reader went fails where it
// would have ended the game; a program the game starts gets it at its default, as from a shell.
// One inherited as ignored (a launcher's choice), or handled by someone else, stays, and goes on.
TEST(BrokenPipeSignal, ArmingLeavesAWriteFailingAndHandsOnOnlyWhatTheGameInherited) {
    enum class Before { Default, Ignored, Handler };
    const struct Case {
        const char* name;
        Before before;
        bool startedIgnoring;
    } cases[] = {
        {"default", Before::Default, false},
        {"ignored", Before::Ignored, true},
        {"someone else's handler", Before::Handler, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            signal(SIGPIPE, c.before == Before::Ignored   ? SIG_IGN
                            : c.before == Before::Handler ? SomeoneElsesHandler
                                                          : SIG_DFL);
            ArmBrokenPipeSignal();
            struct sigaction after = {};
            sigaction(SIGPIPE, nullptr, &after);
            if (c.before == Before::Handler && after.sa_handler != SomeoneElsesHandler) std::_Exit(10);
            if (c.before == Before::Ignored && after.sa_handler != SIG_IGN) std::_Exit(11);
            int ends[2];
            if (pipe(ends) != 0) std::_Exit(12);
            close(ends[0]);
            if (write(ends[1], "x", 1) != -1 || errno != EPIPE) std::_Exit(13);
            std::_Exit(StartedProgramIgnoresBrokenPipes() ? 20 : 0);
        });
        EXPECT_EQ(child.exitStatus, c.startedIgnoring ? 20 : 0) << child.err;
    }
}

}  // namespace
