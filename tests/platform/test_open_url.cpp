// Help's page handed to xdg-open, where no window is watched: how xdg-open is started and how its
// answer is read; and, on displays of the test's own, where the game's window was judged for an
// xdg-open that hangs, and what the display's loss during the wait or after a page handed over
// leaves. Which windows count as its browser's, and what becomes of one that hangs on X, are shown
// on the run's X display: tests/platform/open_url_e2e.cpp.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/open_url.h"
#include "platform/run_ends.h"
#include "platform/signals.h"
#include "support/child.h"
#include "support/own_display.h"
#include "support/scratch_folder.h"
#include "support/signals_taken.h"
#include "support/support.h"

namespace {

// The exit status of a child whose children's signal OpenURL left at its default.
constexpr int kSignalLeftAtItsDefault = 40;

TEST(OutsideWorld, OpenUrlFailsQuietlyWithoutABrowserLauncher) {
    EnvGuard path("PATH");
    ScratchFolder empty;
    ASSERT_FALSE(empty.path().empty());
    setenv("PATH", empty.path().c_str(), 1);
    EXPECT_EQ(OpenURL("https://example.invalid/"), OpenResult::Failed);
}

// A game started with the children's signal ignored (as some launchers leave it) still reads
// xdg-open's answer, which the system would otherwise reap unread, and has the signal back as it
// was after.
TEST(OutsideWorld, XdgOpensAnswerIsReadWhereTheGameInheritsChildrenIgnored) {
    EnvGuard path("PATH");
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const char* answer : {"0", "1"}) {
        SCOPED_TRACE(answer);
        std::ofstream(folder.path() + "/xdg-open", std::ios::trunc) << "#!/bin/sh\nexit " << answer << "\n";
        std::filesystem::permissions(folder.path() + "/xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", folder.path().c_str(), 1);
        const ChildResult run = RunInChild([] {
            signal(SIGCHLD, SIG_IGN);
            const OpenResult result = OpenURL("/tmp/page.html");
            // And the signal is as the game had it once xdg-open has been waited for.
            struct sigaction after = {};
            sigaction(SIGCHLD, nullptr, &after);
            std::_Exit(after.sa_handler == SIG_IGN ? static_cast<int>(result) : kSignalLeftAtItsDefault);
        });
        EXPECT_EQ(run.exitStatus, static_cast<int>(answer[0] == '0' ? OpenResult::Opened : OpenResult::Failed))
            << run.err;
    }
}

// The exit status of a game whose signal mask Help left otherwise than it found it.
constexpr int kMaskLeftChanged = 42;

// A game that a launcher started with signals blocked hands none of them on: xdg-open, and the
// browser it starts, end as asked, and the game's own mask is as it was. A signal the game inherits as
// ignored stays so, as from a shell.
TEST(OutsideWorld, XdgOpenStartsWithNoSignalBlockedAndTheIgnoredOnesIgnored) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string found = folder.path() + "/found.txt";
    // As a program it starts in the background (a browser) finds them: the shell unblocks them for
    // itself and what it runs in the foreground, not for that.
    std::ofstream(folder.path() + "/xdg-open")
        << "#!/bin/sh\n/bin/grep -E '^Sig(Blk|Ign):' /proc/self/status > '" << found << "' &\nwait\n";
    std::filesystem::permissions(folder.path() + "/xdg-open", std::filesystem::perms::owner_all);
    const ChildResult run = RunInChild([&] {
        setenv("PATH", folder.path().c_str(), 1);
        signal(SIGHUP, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const OpenResult result = OpenURL("/tmp/page.html");
        // And the game's own mask as it was: the fork's every signal blocked was for the fork alone.
        sigset_t after;
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        for (int sig = 1; sig < SIGRTMIN; ++sig) {
            if (sigismember(&after, sig) != sigismember(&blocked, sig)) std::_Exit(kMaskLeftChanged);
        }
        std::_Exit(static_cast<int>(result));
    });
    EXPECT_EQ(run.exitStatus, static_cast<int>(OpenResult::Opened)) << "42: the game's mask left changed\n" << run.err;
    const std::string said = ReadFile(found);
    EXPECT_NE(said.find("SigBlk:\t0000000000000000\n"), std::string::npos) << said;
    const size_t ignored = said.find("SigIgn:");
    ASSERT_NE(ignored, std::string::npos) << said;
    EXPECT_TRUE(IgnoredIn(said.substr(ignored), SIGHUP)) << said;
}

// What xdg-open starts (a text browser, dbus-launch) must neither take the game's terminal nor
// launch a session bus for the display where the session has none.
TEST(OutsideWorld, XdgOpenRunsInASessionOfItsOwnReadingNothingWithNoBusToLaunch) {
    EnvGuard path("PATH"), bus("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR");
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string found = folder.path() + "/found.txt";
    // Its own id, its session's, what its standard input is and the bus it was given.
    std::ofstream(folder.path() + "/xdg-open")
        << "#!/bin/sh\n"
        << "{ echo $$; /usr/bin/cut -d' ' -f6 /proc/$$/stat; /bin/readlink /proc/$$/fd/0;"
        << " echo \"${DBUS_SESSION_BUS_ADDRESS-unset}\"; } > '" << found << "'\n";
    std::filesystem::permissions(folder.path() + "/xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", folder.path().c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);  // with no bus in it
    // Standard input that is something, as the game's terminal is, whatever the test run has.
    const int terminal = open((folder.path() + "/terminal.txt").c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(terminal, 0);
    const int saved = dup(0);
    dup2(terminal, 0);
    close(terminal);
    const OpenResult result = OpenURL("/tmp/page.html");
    dup2(saved, 0);
    close(saved);

    ASSERT_EQ(result, OpenResult::Opened);
    std::ifstream said(found);
    std::string pid, session, input, address;
    said >> pid >> session >> input >> address;
    EXPECT_EQ(session, pid) << "it shares the game's session, and so its terminal";
    EXPECT_NE(session, std::to_string(getsid(0)));
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(address, "disabled:") << "where the session has no bus, one would be launched for it";
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "the game's own environment is left as it was";
}

// xdg-open as a shell script of the test's in the folder, which its tests' PATH names alone.
// In a forked game: Help's xdg-open looked for on `path` alone, X at `display` (none where empty) and
// no Wayland, the termination signals at their defaults and armed as the game arms them.
void AsAGameOn(const std::string& display, const std::string& path) {
    if (display.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", display.c_str(), 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    setenv("PATH", path.c_str(), 1);
    DefaultSignalsForAChild();
    ArmTerminationSignals();
}

void WriteXdgOpen(const ScratchFolder& folder, const std::string& script) {
    std::ofstream(folder.path() + "/xdg-open") << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(folder.path() + "/xdg-open", std::filesystem::perms::owner_all);
}

// A second signal during Help's wait once that file is there, from a thread of the game's, which
// ends the program.
void SecondSignalOnceThere(const std::string& file) {
    std::thread([file] {
        while (!std::filesystem::exists(file)) usleep(1000);
        SecondSignalBeforeTheFirstIsTaken();
        for (;;) pause();
    }).detach();
}

// Where the game's window was on a Wayland compositor, the browser's window may go unseen, though
// the game reached it through its default socket, WAYLAND_DISPLAY unset, and an X display beside it
// (the compositor's XWayland) shows every window there: an xdg-open that hangs is left running, by a
// second signal during the wait too, which ends the game. The game's window on that X display, X the
// one window system, has it ended, by the wait's end or by the second signal before the game ends.
TEST(OutsideWorld, AnXdgOpenThatHangsIsEndedOnlyWhereTheGamesWindowWasOnX) {
    const struct Case {
        const char* name;
        const char* driver;  // SDL's video driver
        bool secondSignal;
        int status;  // the game's: OpenURL's result, or 128 + the signal that ended it
        bool ended;  // xdg-open
    } cases[] = {
        {"natively on Wayland", "wayland", false, static_cast<int>(OpenResult::NoAnswer), false},
        {"on X", "x11", false, static_cast<int>(OpenResult::NothingShown), true},
        {"a second signal natively on Wayland", "wayland", true, 128 + SIGTERM, false},
        {"a second signal on X", "x11", true, 128 + SIGTERM, true},
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string started = folder.path() + "/xdg-open.pid";
    WriteXdgOpen(folder, "echo $$ > '" + started + ".part'\n/bin/mv '" + started + ".part' '" + started +
                             "'\nexec /bin/sleep 60 >/dev/null 2>&1");
    const OwnCompositor compositor("wayland-0");
    ASSERT_TRUE(compositor.Started()) << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
    // No window manager there: every window is seen.
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started);
        const ChildResult run = RunInChild([&] {
            setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("DISPLAY", x.Name().c_str(), 1);
            setenv("PATH", folder.path().c_str(), 1);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, c.driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::_Exit(10);
            if (c.secondSignal) {
                DefaultSignalsForAChild();
                ArmTerminationSignals();
                SecondSignalOnceThere(started);
            }
            // Long enough, on two busy cores, for xdg-open to have started and said so (half a second was
            // not), where the wait's end is the case.
            std::_Exit(
                static_cast<int>(OpenURL("/tmp/page.html", std::chrono::milliseconds(c.secondSignal ? 10000 : 3000))));
        });
        pid_t xdgOpen = 0;
        std::ifstream(started) >> xdgOpen;
        ASSERT_GT(xdgOpen, 0);
        // Where the game's own thread took the first signal in the moment between the two, the run
        // ended as after one signal, which leaves xdg-open as the second would.
        if (!c.secondSignal || run.exitStatus != static_cast<int>(OpenResult::Signalled)) {
            EXPECT_EQ(run.exitStatus, c.status) << run.err;
        }
        EXPECT_EQ(ProcessEnded(xdgOpen), c.ended);
        // Only one still running: the number of one ended may be another's by now.
        if (!ProcessEnded(xdgOpen)) kill(xdgOpen, SIGKILL);
    }
}

// The exit status of a game that a test's alarm ended, and of one that Help left a child of.
constexpr int kHeldForGood = 41;
constexpr int kChildLeft = 43;

// The list of the children of the calling process's first thread, which forks xdg-open's process.
int OpenChildrenList() {
    return open(("/proc/self/task/" + std::to_string(getpid()) + "/children").c_str(), O_RDONLY | O_CLOEXEC);
}

// The first child in that list, read again and again as fast as it goes: seen as it is made, before
// it runs, as a rule.
pid_t ChildSeenAsItIsMade(int list) {
    for (char text[64];;) {
        const ssize_t n = pread(list, text, sizeof text - 1, 0);
        text[n > 0 ? n : 0] = 0;
        if (const pid_t child = std::atoi(text); child > 0) return child;
    }
}

// A second signal the moment the game has started xdg-open's process, from a thread of the game's
// that watches for it, before the game may know its number: nothing of it runs on after the game,
// whichever came first. On an X display of the test's own, where the wait's end would end it.
TEST(OutsideWorld, ASecondSignalAsXdgOpenStartsLeavesNothingOfItRunning) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    WriteXdgOpen(folder, "exec /bin/sleep 60 >/dev/null 2>&1");
    const std::string forked = folder.path() + "/forked.pid";
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty());
    // The moment is a race: tried a few times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        std::filesystem::remove(forked);
        const ChildResult run = RunInChild([&] {
            AsAGameOn(x.Name(), folder.path());
            const int said = open(forked.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int list = OpenChildrenList();
            std::thread([said, list] {
                const pid_t child = ChildSeenAsItIsMade(list);
                dprintf(said, "%d\n", child);
                SecondSignalBeforeTheFirstIsTaken();
                for (;;) pause();
            }).detach();
            std::_Exit(static_cast<int>(OpenURL("/tmp/page.html", std::chrono::milliseconds(5000))));
        });
        // Where the game's own thread took the first signal in the moment between the two, the run
        // ended as after one signal.
        if (run.exitStatus != static_cast<int>(OpenResult::Signalled))
            EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << run.err;
        pid_t started = 0;
        std::ifstream(forked) >> started;
        ASSERT_GT(started, 0);
        for (int tries = 0; tries < 200 && !ProcessEnded(started); ++tries) usleep(10000);
        EXPECT_TRUE(ProcessEnded(started)) << "what the game started runs on; the game's status " << run.exitStatus;
        if (!ProcessEnded(started)) kill(started, SIGKILL);
    }
}

// The process the game started for xdg-open stopped the moment it is there (a debugger's, a stop
// sent to it), before it has said that its session is its own: a signal still ends Help at once, and
// with none Help's wait ends it all the same, as one that hangs (NothingShown); the process killed,
// xdg-open never run. Tried until it was stopped in that moment; within 5 s, or the alarm ends the run.
TEST(OutsideWorld, HelpEndsWhereXdgOpensProcessIsStoppedBeforeItRanBySignalOrByItsWait) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string ran = folder.path() + "/ran";
    WriteXdgOpen(folder, "echo > '" + ran + "'\nexec /bin/sleep 60 >/dev/null 2>&1");
    const std::string forked = folder.path() + "/forked.pid";
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "a signal" : "no signal");
        int stoppedBefore = 0;
        for (int attempt = 0; attempt < 20 && stoppedBefore < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            for (const std::string& file : {forked, ran}) std::filesystem::remove(file);
            const ChildResult run = RunInChild([&] {
                AsAGameOn("", folder.path());
                // A game held for good by the stopped process: ended, with that process, which would
                // hold the run's output open.
                static std::atomic<pid_t> stopped{0};
                signal(SIGALRM, [](int) {
                    kill(stopped, SIGKILL);
                    std::_Exit(kHeldForGood);
                });
                alarm(5);
                const int said = open(forked.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int list = OpenChildrenList();
                std::thread([said, list, signalled] {
                    const pid_t child = ChildSeenAsItIsMade(list);
                    stopped = child;
                    kill(child, SIGSTOP);
                    std::optional<ProcessState> state;
                    for (int tries = 0; tries < 1000 && (state = StateOf(child)) && state->state != 'T'; ++tries) {
                        usleep(1000);
                    }
                    const bool before = state && state->state == 'T' && state->group != child;
                    dprintf(said, "%d %d\n", child, before ? 1 : 0);
                    // Too late: not this test's case, and it would hold the run's output open.
                    if (!before) kill(child, SIGKILL);
                    if (signalled) kill(getpid(), SIGTERM);
                    // Here for the alarm, where the game's thread has every signal blocked.
                    for (;;) pause();
                }).detach();
                const OpenResult result = OpenURL("/tmp/page.html", std::chrono::milliseconds(3000));
                // The process killed is reaped too: the game has no child left, not even a zombie.
                siginfo_t left{};
                if (waitid(P_ALL, 0, &left, WEXITED | WNOHANG | WNOWAIT) == 0) std::_Exit(kChildLeft);
                std::_Exit(static_cast<int>(result));
            });
            pid_t started = 0;
            int before = 0;
            std::ifstream(forked) >> started >> before;
            ASSERT_GT(started, 0);
            if (!before) continue;
            ++stoppedBefore;
            EXPECT_EQ(run.exitStatus, static_cast<int>(signalled ? OpenResult::Signalled : OpenResult::NothingShown))
                << "41: held for good; 43: a child of the game's left, unreaped\n"
                << run.err;
            EXPECT_TRUE(ProcessEnded(started)) << "left stopped";
            EXPECT_FALSE(std::filesystem::exists(ran));
            if (!ProcessEnded(started)) kill(started, SIGKILL);
        }
        EXPECT_GT(stoppedBefore, 0) << "never stopped before its session was its own: nothing shown";
    }
}

// A termination signal that comes to the process forked for xdg-open as it is made, before any of its
// code runs, ends it as the default does once it is let through, though the game it is a copy of
// handles the signal: the game's handler would only note it, lost in a copy about to run xdg-open.
// Sent by the fork itself (a step the test has every fork of the game run in the child), so that only
// Help's own mask holds it. xdg-open never runs, and Help finds it could not be started.
TEST(OutsideWorld, ASignalThatCameAsXdgOpensProcessWasMadeEndsItAsTheDefaultDoes) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string ran = folder.path() + "/ran";
    WriteXdgOpen(folder, "echo > '" + ran + "'");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove(ran);
        const ChildResult run = RunInChild([&] {
            AsAGameOn("", folder.path());
            static int sent;
            sent = sig;
            pthread_atfork(nullptr, nullptr, [] { raise(sent); });
            std::_Exit(static_cast<int>(OpenURL("/tmp/page.html", std::chrono::milliseconds(5000))));
        });
        EXPECT_EQ(run.exitStatus, static_cast<int>(OpenResult::Failed)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran: the game's handler took the signal";
    }
}

// Help's wait counts from the fork: a start held before xdg-open runs (here by the tests' moment,
// three seconds of a wait of four and a half) leaves xdg-open a second and a half of its own, and Help
// does not wait for its answer, which comes three seconds after its start: a second and a half after
// the wait, where counted from xdg-open's start the wait would have taken it a second and a half
// before its end, so that neither a game nor an xdg-open held that long by a busy machine can tell
// the wrong count from the right one. That second and a half is xdg-open's to start in, too: a copy
// of the game's still held as the wait ends would be killed instead.
TEST(OutsideWorld, HelpsWaitCountsFromTheForkNotFromXdgOpensStart) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    WriteXdgOpen(folder, "/bin/sleep 3\nexit 0");
    const ChildResult run = RunInChild([&] {
        AsAGameOn("", folder.path());
        SetOpenUrlBetweenSteps([](const char* moment, pid_t) {
            if (std::string(moment) == "started") std::this_thread::sleep_for(std::chrono::seconds(3));
        });
        // Long enough for the process to have said so on two busy cores, however slow the fork.
        std::_Exit(static_cast<int>(OpenURL("/tmp/page.html", std::chrono::milliseconds(4500))));
    });
    // With no X display, a wait that ran out leaves xdg-open running without an answer.
    EXPECT_EQ(run.exitStatus, static_cast<int>(OpenResult::NoAnswer)) << run.err;
}

// xdg-open traced by a debugger (here a process of the test's) as Help ends it, on X, where the
// wait's end does: its end is the debugger's to take first, a second after it here, and only then
// can the game reap it. Help waits for that rather than leave it behind: the game has no child left
// once Help returns.
TEST(OutsideWorld, HelpReapsTheXdgOpenItEndedOnceADebuggerHasTakenItsEnd) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    WriteXdgOpen(folder, "exec /bin/sleep 60 >/dev/null 2>&1");
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty());
    int started[2], seized[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(seized), 0);
    // The debugger: it takes xdg-open as the game has its number, before it runs, and takes its end a
    // second after it came. 0 once it did.
    const pid_t debugger = fork();
    if (debugger == 0) {
        close(started[1]);
        close(seized[0]);
        pid_t xdgOpen = 0;
        if (read(started[0], &xdgOpen, sizeof xdgOpen) != sizeof xdgOpen) std::_Exit(10);
        const bool traced = ptrace(PTRACE_SEIZE, xdgOpen, nullptr, 0) == 0;
        [[maybe_unused]] const ssize_t told = write(seized[1], "s", 1);
        if (!traced) std::_Exit(11);
        // Its stops handed on with their signals (the game's SIGTERM ends it), until its end comes.
        for (;;) {
            siginfo_t came{};
            const int ways = WEXITED | WSTOPPED | WNOWAIT | __WALL;
            if (waitid(P_PID, static_cast<id_t>(xdgOpen), &came, ways) != 0) std::_Exit(12);
            if (came.si_code == CLD_EXITED || came.si_code == CLD_KILLED || came.si_code == CLD_DUMPED) break;
            int stop = 0;
            if (waitpid(xdgOpen, &stop, __WALL) != xdgOpen) std::_Exit(12);
            ptrace(PTRACE_CONT, xdgOpen, nullptr, stop >> 16 == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(stop));
        }
        sleep(1);
        std::_Exit(waitpid(xdgOpen, nullptr, __WALL) == xdgOpen ? 0 : 13);
    }
    ASSERT_GT(debugger, 0);
    close(started[0]);
    close(seized[1]);
    const ChildResult run = RunInChild([&] {
        AsAGameOn(x.Name(), folder.path());
        static int tell, hear;
        tell = started[1];
        hear = seized[0];
        SetOpenUrlBetweenSteps([](const char* moment, pid_t xdgOpen) {
            if (std::string(moment) != "started") return;
            char byte;
            if (write(tell, &xdgOpen, sizeof xdgOpen) != sizeof xdgOpen || read(hear, &byte, 1) != 1) std::_Exit(10);
        });
        const OpenResult result = OpenURL("/tmp/page.html", std::chrono::seconds(2));
        siginfo_t left{};
        if (waitid(P_ALL, 0, &left, WEXITED | WNOHANG | WNOWAIT) == 0) std::_Exit(kChildLeft);
        std::_Exit(static_cast<int>(result));
    });
    close(started[1]);
    close(seized[0]);
    int status = 0;
    waitpid(debugger, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the debugger never took xdg-open's end: " << status;
    EXPECT_EQ(run.exitStatus, static_cast<int>(OpenResult::NothingShown)) << "43: a child of the game's left\n"
                                                                          << run.err;
}

// xdg-open's number, in a process namespace of the test's own, where the number the next process
// takes can be set: the moment the game has reaped xdg-open, on X, where its group goes with the game,
// another process takes that number as its process group, and the game gets a second signal. Nothing of the group's is
// left for that signal: the group was forgotten before its leader was reaped, and the other process runs on. The
// outcome, as the namespace's first process tells it.
enum class Stranger { RunsOn, Signalled, GameNotKilled, NumberNotTaken, NeverReaped, NoNamespace };

// In a child of the test's: user, process and mount namespaces of its own, the caller going on as
// the namespace's first process with a /proc of its own, which the game reads (the process that
// made them ends with its status); false where the system gives none.
bool FirstOfANamespaceOfItsOwn() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    const pid_t first = fork();
    if (first != 0) {
        int status = 0;
        waitpid(first, &status, 0);
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("proc", "/proc", "proc", 0, nullptr) == 0;
}

Stranger SecondSignalOnceXdgOpensNumberIsAnothers(const std::string& folder, const std::string& display) {
    const ChildResult run = RunInChild([&] {
        if (!FirstOfANamespaceOfItsOwn()) std::_Exit(static_cast<int>(Stranger::NoNamespace));
        const std::string strangerSaid = folder + "/stranger.pid";
        const pid_t game = fork();
        if (game == 0) {
            AsAGameOn(display, folder);
            static std::string said;
            said = strangerSaid;
            SetOpenUrlBetweenSteps([](const char* moment, pid_t xdgOpen) {
                if (std::string(moment) != "reaped") return;
                std::ofstream("/proc/sys/kernel/ns_last_pid") << xdgOpen - 1;
                int ready[2];
                if (pipe(ready) != 0) std::_Exit(static_cast<int>(Stranger::NumberNotTaken));
                const pid_t stranger = fork();
                if (stranger == 0) {
                    DefaultSignalsForAChild();
                    setpgid(0, 0);
                    close(ready[0]);
                    close(ready[1]);
                    for (;;) pause();
                }
                close(ready[1]);
                char byte;
                [[maybe_unused]] const ssize_t led = read(ready[0], &byte, 1);
                if (stranger != xdgOpen) std::_Exit(static_cast<int>(Stranger::NumberNotTaken));
                std::ofstream(said) << stranger << "\n";
                SecondSignalBeforeTheFirstIsTaken();
                std::_Exit(static_cast<int>(Stranger::GameNotKilled));
            });
            OpenURL("/tmp/page.html");
            std::_Exit(static_cast<int>(Stranger::NeverReaped));
        }
        int status = 0;
        waitpid(game, &status, 0);
        if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) std::_Exit(static_cast<int>(Stranger::GameNotKilled));
        // The game's children are the first process's now.
        pid_t stranger = 0;
        std::ifstream(strangerSaid) >> stranger;
        std::_Exit(static_cast<int>(stranger > 0 && waitpid(stranger, nullptr, WNOHANG) == 0 ? Stranger::RunsOn
                                                                                             : Stranger::Signalled));
    });
    return static_cast<Stranger>(run.exitStatus);
}

TEST(OutsideWorld, NoNumberXdgOpenHeldLeadsASecondSignalToAProcessThatTookItAsItsGroup) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // It answers at once: its group is the one a second signal would end until it is reaped.
    WriteXdgOpen(folder, "exit 0");
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty());
    const Stranger outcome = SecondSignalOnceXdgOpensNumberIsAnothers(folder.path(), x.Name());
    if (outcome == Stranger::NoNamespace) GTEST_SKIP() << "this machine makes no process namespace for a user";
    const char* const said[] = {"runs on",          "was signalled",         "the game was not killed",
                                "number not taken", "xdg-open never reaped", "no namespace"};
    const int index = static_cast<int>(outcome);
    EXPECT_EQ(outcome, Stranger::RunsOn) << (index >= 0 && index < 6 ? said[index] : "the namespace ended otherwise");
}

// The exit status of a game whose xdg-open's process ended at once as its group was asked to.
constexpr int kEndedAsAsked = 20;

// Between the moment the process forked for xdg-open says its session is its own and the one it is
// let run xdg-open: a game gone then (killed) leaves nothing of it to run, and a SIGTERM to its group
// (a second signal's, ending it with the game) ends it at once, as the default does, though the game
// handles the signal. xdg-open never runs.
TEST(OutsideWorld, XdgOpensProcessBeforeItRunsEndsWithTheGameOrAsItsGroupIsAsked) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string ran = folder.path() + "/ran", forked = folder.path() + "/forked.pid";
    WriteXdgOpen(folder, "echo > '" + ran + "'");
    for (const bool gameKilled : {true, false}) {
        SCOPED_TRACE(gameKilled ? "the game killed" : "its group asked to end");
        for (const std::string& file : {ran, forked}) std::filesystem::remove(file);
        const ChildResult run = RunInChild([&] {
            AsAGameOn("", folder.path());
            static bool killed, endedAsAsked = false;
            static std::string said;
            killed = gameKilled;
            said = forked;
            SetOpenUrlBetweenSteps([](const char* moment, pid_t xdgOpen) {
                if (std::string(moment) != "started") return;
                std::ofstream(said) << xdgOpen << "\n";
                if (killed) raise(SIGKILL);
                kill(-xdgOpen, SIGTERM);
                // Ended at once where it does: only a fault waits the whole while.
                siginfo_t ended{};
                for (int tries = 0; tries < 500 && ended.si_pid != xdgOpen; ++tries) {
                    if (waitid(P_PID, static_cast<id_t>(xdgOpen), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) break;
                    if (ended.si_pid != xdgOpen) usleep(10000);
                }
                endedAsAsked = ended.si_pid == xdgOpen && ended.si_code == CLD_KILLED && ended.si_status == SIGTERM;
            });
            const OpenResult result = OpenURL("/tmp/page.html", std::chrono::milliseconds(5000));
            std::_Exit((endedAsAsked ? kEndedAsAsked : 0) + static_cast<int>(result));
        });
        pid_t started = 0;
        std::ifstream(forked) >> started;
        ASSERT_GT(started, 0);
        if (gameKilled) {
            EXPECT_EQ(run.exitStatus, 128 + SIGKILL) << run.err;
            // Taken in by the system's first process, which reaps it.
            for (int tries = 0; tries < 1000 && !ProcessEnded(started); ++tries) usleep(10000);
            EXPECT_TRUE(ProcessEnded(started));
        } else {
            EXPECT_EQ(run.exitStatus, kEndedAsAsked + static_cast<int>(OpenResult::Failed))
                << "20 + OpenURL's result where its process ended as asked\n"
                << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran";
        if (!ProcessEnded(started)) kill(started, SIGKILL);
    }
}

// xdg-open is looked for on the PATH as a shell would: the first folder that holds one to run, past a
// file that cannot be run and a folder of that name; an empty entry is the working folder.
TEST(OutsideWorld, XdgOpenIsTheFirstOnThePathThatCanRun) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string ran = folder.path() + "/ran";
    for (const char* name : {"unrunnable", "folder", "runs", "here"}) {
        std::filesystem::create_directory(folder.path() + "/" + name);
    }
    std::ofstream(folder.path() + "/unrunnable/xdg-open") << "#!/bin/sh\nexit 1\n";
    std::filesystem::create_directory(folder.path() + "/folder/xdg-open");
    for (const char* name : {"runs", "here"}) {
        std::ofstream(folder.path() + "/" + name + "/xdg-open") << "#!/bin/sh\necho " << name << " > '" << ran << "'\n";
        std::filesystem::permissions(folder.path() + "/" + name + "/xdg-open", std::filesystem::perms::owner_all);
    }
    const std::string f = folder.path();
    const struct Case {
        std::string path;
        const char* ran;  // which one ran; empty: none, and OpenURL failed
    } cases[] = {
        {f + "/unrunnable:" + f + "/folder:" + f + "/runs", "runs"},
        {f + "/unrunnable::" + f + "/runs", "here"},
        {f + "/unrunnable:" + f + "/folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(ran);
        const ChildResult run = RunInChild([&] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("PATH", c.path.c_str(), 1);
            std::filesystem::current_path(f + "/here");
            std::_Exit(static_cast<int>(OpenURL("/tmp/page.html")));
        });
        EXPECT_EQ(run.exitStatus, static_cast<int>(*c.ran ? OpenResult::Opened : OpenResult::Failed)) << run.err;
        std::string said;
        std::ifstream(ran) >> said;
        EXPECT_EQ(said, c.ran);
    }
}

// A Help that is over, its xdg-open having handed the page to the browser, or left running at the
// wait's end where the browser's window may go unseen (a Wayland display named beside X), as it may
// be the browser: the display's loss after it (in a run that goes on) ends nothing of xdg-open's,
// long gone, nor the browser it left in its group, nor xdg-open left running, though on an X display
// of its own, where every window is seen, the loss during the wait would have ended that group. The
// process is the game's own: it watches no display before.
TEST(OutsideWorld, TheDisplaysLossAfterHelpLeavesTheBrowserRunning) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string browser = folder.path() + "/browser.pid";
    const struct Case {
        const char* name;
        std::string xdgOpen;
        const char* waylandBeside;
        OpenResult result;
    } cases[] = {
        {"the page handed over", "/bin/sleep 60 >/dev/null 2>&1 &\necho $! > '" + browser + "'\nexit 0", nullptr,
         OpenResult::Opened},
        {"xdg-open left running", "echo $$ > '" + browser + "'\nexec /bin/sleep 60 >/dev/null 2>&1", "bx2-beside",
         OpenResult::NoAnswer},
    };
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(browser);
        WriteXdgOpen(folder, c.xdgOpen);
        const ChildResult run = RunInChild([&] {
            setenv("DISPLAY", x.Name().c_str(), 1);
            if (c.waylandBeside) {
                setenv("WAYLAND_DISPLAY", c.waylandBeside, 1);
            } else {
                unsetenv("WAYLAND_DISPLAY");
            }
            setenv("PATH", folder.path().c_str(), 1);
            const OpenResult result = OpenURL("/tmp/page.html", std::chrono::milliseconds(3000));
            if (result != c.result) std::_Exit(10 + static_cast<int>(result));
            EndAsTheDisplayWentAway("lost\n");
        });
        EXPECT_EQ(run.exitStatus, 1) << "10 and up: Help returned otherwise\n" << run.err;
        EXPECT_EQ(run.err, "lost\n");
        pid_t started = 0;
        std::ifstream(browser) >> started;
        ASSERT_GT(started, 0);
        EXPECT_FALSE(ProcessEnded(started)) << "the browser was ended with the display";
        if (!ProcessEnded(started)) kill(started, SIGKILL);
    }
}

// Help's copy killed and reaped before it said that its session is its own, a signal having come
// first: its number, in a process namespace of the test's own where the number the next process takes
// can be set, is taken by another process of the game's, and the display then goes. Nothing of Help's
// start is armed past it: the other process runs on. The outcome, as the namespace's first process
// tells it.
enum class Taker { RunsOn, Killed, NumberNotTaken, HelpNotSignalled, NoNamespace };

TEST(OutsideWorld, TheDisplaysLossAfterHelpsCopyWasKilledEndsNoProcessThatTookItsNumber) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    WriteXdgOpen(folder, "exit 0");
    const ChildResult run = RunInChild([&] {
        if (!FirstOfANamespaceOfItsOwn()) std::_Exit(static_cast<int>(Taker::NoNamespace));
        const std::string takerSaid = folder.path() + "/taker.pid";
        const pid_t game = fork();
        if (game == 0) {
            AsAGameOn("", folder.path());
            // The last number taken in the namespace, where nothing else runs meanwhile: Help's copy's,
            // once Help has made one.
            const auto lastTaken = [] {
                pid_t last = 0;
                std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
                return last;
            };
            const pid_t before = lastTaken();
            raise(SIGTERM);
            if (OpenURL("/tmp/page.html") != OpenResult::Signalled)
                std::_Exit(static_cast<int>(Taker::HelpNotSignalled));
            const pid_t copy = lastTaken();
            if (copy == before) std::_Exit(static_cast<int>(Taker::NumberNotTaken));
            std::ofstream("/proc/sys/kernel/ns_last_pid") << copy - 1;
            const pid_t taker = fork();
            if (taker == 0) {
                for (;;) pause();
            }
            if (taker != copy) std::_Exit(static_cast<int>(Taker::NumberNotTaken));
            std::ofstream(takerSaid) << taker << "\n";
            EndAsTheDisplayWentAway("lost\n");
        }
        int status = 0;
        waitpid(game, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
        // The game's children are the first process's now.
        pid_t taker = 0;
        std::ifstream(takerSaid) >> taker;
        std::_Exit(
            static_cast<int>(taker > 0 && waitpid(taker, nullptr, WNOHANG) == 0 ? Taker::RunsOn : Taker::Killed));
    });
    const Taker outcome = static_cast<Taker>(run.exitStatus);
    if (outcome == Taker::NoNamespace) GTEST_SKIP() << "this machine makes no process namespace for a user";
    EXPECT_EQ(outcome, Taker::RunsOn) << "0 runs on, 1 killed, 2 number not taken, 3 Help not signalled: "
                                      << run.exitStatus << "\n"
                                      << run.err;
}

// The display's loss while Help waits for an xdg-open that hangs ends the game as the loss does, and
// xdg-open's group with it only where the wait's end would have ended it: the game's window on X, the
// one window system, every window seen there. Natively on Wayland, with no X display, the browser's
// window may go unseen, and xdg-open is left running as the wait's end would leave it: nothing of its
// start, which went before, ends it either. The display is killed once xdg-open runs.
TEST(OutsideWorld, TheDisplaysLossDuringTheWaitEndsXdgOpenOnlyWhereTheWaitsEndWould) {
    const struct Case {
        const char* name;
        bool onX;
        const char* said;
    } cases[] = {
        {"natively on Wayland", false, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"},
        {"on X", true, "Brondelvix 2! lost its display (the X server went away) and ends.\n"},
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string started = folder.path() + "/xdg-open.pid";
    WriteXdgOpen(folder, "echo $$ > '" + started + ".part'\n/bin/mv '" + started + ".part' '" + started +
                             "'\nexec /bin/sleep 60 >/dev/null 2>&1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started);
        const OwnDisplay own(!c.onX);
        if (!own.Started()) {
            ADD_FAILURE() << kNoDisplayOfItsOwn;
            continue;
        }
        const ChildResult run = RunInChild([&] {
            // The one display the game is on, X's or Wayland's.
            AsAGameOn("", folder.path());
            EndWhenTheConnectionBreaks(own.HiddenWindow());
            // A wait held for good ends here: counted from the display's start, which a busy machine
            // may make take long, and past Help's own.
            alarm(180);
            const auto helpBegan = std::chrono::steady_clock::now();
            std::thread([&] {
                while (!std::filesystem::exists(started)) usleep(1000);
                kill(own.Pid(), SIGKILL);
                // Said for a run that fails: how long xdg-open took to start.
                std::printf("the display killed %lld ms into Help's wait;",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - helpBegan)
                                                       .count()));
                std::fflush(stdout);
            }).detach();
            // Help's wait is reached only where the loss is missed: long enough for xdg-open to start
            // on a busy machine, where a copy of a sanitized game took up to half a minute to.
            std::_Exit(10 + static_cast<int>(OpenURL("/tmp/page.html", std::chrono::seconds(120))));
        });
        EXPECT_EQ(run.exitStatus, 1) << "10 and up: Help returned\n" << run.out << "\n" << run.err;
        EXPECT_EQ(run.err, c.said);
        pid_t xdgOpen = 0;
        std::ifstream(started) >> xdgOpen;
        if (xdgOpen <= 0) {
            ADD_FAILURE() << "xdg-open never ran";
            continue;
        }
        EXPECT_EQ(ProcessEnded(xdgOpen), c.onX);
        if (!ProcessEnded(xdgOpen)) kill(xdgOpen, SIGKILL);
    }
}

}  // namespace
