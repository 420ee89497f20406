// The termination signals: armed at the start of main, noted by the handler, and taken by the
// input pump (or start-up) through the game's quit; SDL's message box, which waits through them,
// ended by them. And SIGPIPE, which only has to do nothing.
#include "platform/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/load_watchdog.h"
#include "platform/runtime.h"

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Atomic: the load watchdog's thread reads it too.
std::atomic<int> g_signalled = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");
std::function<void()> g_signalQuit;

// A wait that a signal ends by ending what it started (WaitEndedByTerminationSignal): whether one is
// under way, and the process it started last, by a descriptor of its own where the system gives one,
// which a process reaped meanwhile never passes on to another that took its number.
volatile sig_atomic_t g_waitUnderWay = 0;
volatile sig_atomic_t g_started = 0;
volatile sig_atomic_t g_startedDescriptor = -1;
// Carries the forked process's number to the game, which fork itself tells only the code that called
// it; made for each fork. A pair of sockets, not a pipe: a copy whose game stopped listening is told
// so by its send, where a write to a pipe would bring it SIGPIPE, which may still be the default.
int g_startedChannel[2] = {-1, -1};
// How long fork waits in the game for the number. The copy sends it first thing, within
// milliseconds on a quiet machine and within a second on one loaded many times over (more was seen
// only with some fifty processes running on eight cores); one that has not in three is taken for
// stopped (a debugger's, a SIGSTOP to the game's group), which may never send it, and the game goes
// on without it: that box is then not ended by a signal, where waiting would hang the game in fork.
constexpr int kForkedNumberWaitMs = 3000;

// The process group of what the game started that a signal's wait ends (Help's xdg-open), for a
// second signal, which ends the program at once, to end it first.
volatile sig_atomic_t g_groupEndedWithTheGame = 0;

// A box nobody answers has nothing to keep: killed, so that whatever waits for it goes on.
void EndWhatTheWaitStarted() {
    const int descriptor = g_startedDescriptor;
    const pid_t started = g_started;
    if (descriptor >= 0) {
        syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0);
    } else if (started > 0) {
        kill(started, SIGKILL);
    }
}

void BeforeFork() {
    if (g_waitUnderWay && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_startedChannel) != 0) {
        g_startedChannel[0] = g_startedChannel[1] = -1;
    }
}

void InTheForkedProcess() {
    // Nothing of the game's: the copy of the game's state it has names the game's processes, which a
    // signal it takes would end.
    g_groupEndedWithTheGame = 0;
    if (!g_waitUnderWay) return;
    g_waitUnderWay = 0;
    g_started = 0;
    const int descriptor = g_startedDescriptor;
    g_startedDescriptor = -1;
    if (descriptor >= 0) close(descriptor);
    if (g_startedChannel[1] < 0) return;
    close(g_startedChannel[0]);
    const pid_t self = getpid();
    [[maybe_unused]] const ssize_t sent = send(g_startedChannel[1], &self, sizeof self, MSG_NOSIGNAL);
    close(g_startedChannel[1]);
}

int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the descriptor has something to read, or its writers all went, within that many
// milliseconds; a signal meanwhile only goes on waiting.
bool ReadableWithin(int descriptor, int ms) {
    const int64_t until = MonotonicMs() + ms;
    for (;;) {
        pollfd watched{descriptor, POLLIN, 0};
        const int64_t left = until - MonotonicMs();
        const int ready = poll(&watched, 1, static_cast<int>(std::max<int64_t>(0, left)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

void AfterForkInTheGame() {
    if (!g_waitUnderWay || g_startedChannel[0] < 0) return;
    close(g_startedChannel[1]);
    pid_t started = 0;
    // Nothing comes where the fork failed or its process died at once: every writing end is closed.
    ssize_t got = -1;
    if (ReadableWithin(g_startedChannel[0], kForkedNumberWaitMs)) {
        do {
            got = read(g_startedChannel[0], &started, sizeof started);
        } while (got < 0 && errno == EINTR);
    }
    close(g_startedChannel[0]);
    g_startedChannel[0] = g_startedChannel[1] = -1;
    if (got != sizeof started || started <= 0) return;
    const int before = g_startedDescriptor;
    g_startedDescriptor = -1;
    if (before >= 0) close(before);
    g_started = started;
    g_startedDescriptor = static_cast<int>(syscall(SYS_pidfd_open, started, 0));
    // A signal that came before it was known, or before the wait began.
    if (g_signalled) EndWhatTheWaitStarted();
}

// Whether no process of the group is left, those of the game's own that ended reaped (xdg-open,
// what the game took in of its), within that many milliseconds. From the handler: no more than
// async-signal-safe calls.
bool GroupGoneWithin(pid_t group, int ms) {
    for (int waited = 0;; waited += 20) {
        while (waitpid(-group, nullptr, WNOHANG) > 0) {
        }
        if (kill(-group, 0) != 0 && errno == ESRCH) return true;
        if (waited >= ms) return false;
        const timespec step{0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

// As the first signal's wait ends it: asked to end, a second for the whole group to, then killed.
void EndTheGroupEndedWithTheGame() {
    const pid_t group = g_groupEndedWithTheGame;
    if (group <= 0) return;
    kill(-group, SIGTERM);
    if (GroupGoneWithin(group, 1000)) return;
    kill(-group, SIGKILL);
    GroupGoneWithin(group, 1000);
}

// Only a note: the program ends where the game takes it, never in the middle of a write. A second
// SIGINT or SIGTERM before the first is taken is a player who asks again of a game that hangs: it
// ends the program as the default action does, re-raised to come as the handler returns. A second
// SIGHUP is the same hang-up (a terminal sends one as it closes, the kernel another as the shell
// that led its session ends), and only a note. What the game started that a signal's wait ends goes
// first, as the first signal would have ended it (up to about 2 s where a helper is deaf to SIGTERM).
extern "C" void OnTerminateSignal(int sig) {
    const int interrupted = errno;
    EndWhatTheWaitStarted();
    if (!g_signalled || sig == SIGHUP) {
        g_signalled = 1;
        WakeLoadWatchdog();
        errno = interrupted;
        return;
    }
    EndTheGroupEndedWithTheGame();
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    sigemptyset(&fatal.sa_mask);
    sigaction(sig, &fatal, nullptr);
    raise(sig);
}

// Not SIG_IGN: a handler is set back to the default by exec, so that what the game starts gets
// SIGPIPE as a shell's children do, where an ignored one would be handed on.
extern "C" void OnBrokenPipe(int) {}

// The handler, only where the disposition is the default: one inherited as ignored (under nohup) or
// handled by someone else (a debugger) is left as it is. Interrupted system calls go on, so a write
// in progress is never cut short. Those blocked meanwhile wait for the handler's end: a third
// signal never comes into a second's wait for xdg-open's group. Whether the handler is the game's now.
bool HandleWhereDefault(int sig, void (*handler)(int), const sigset_t& blockedMeanwhile) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = blockedMeanwhile;
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void ArmTerminationSignals() {
    StartLoadWatchdog();
    sigset_t quits, taken;
    sigemptyset(&quits);
    sigemptyset(&taken);
    for (const int sig : kQuitSignals) sigaddset(&quits, sig);
    for (const int sig : kQuitSignals) {
        if (HandleWhereDefault(sig, OnTerminateSignal, quits)) sigaddset(&taken, sig);
    }
    // A launcher may hand the game a signal blocked (a wrapper that blocks SIGTERM, then execs it),
    // which would never end it. Unblocked once the handler is there: one that came meanwhile is
    // noted, as if it came now.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

void ArmBrokenPipeSignal() {
    sigset_t none;
    sigemptyset(&none);
    HandleWhereDefault(SIGPIPE, OnBrokenPipe, none);
}

void SetGroupEndedBySecondSignal(pid_t group) { g_groupEndedWithTheGame = group; }

void SetSignalQuit(std::function<void()> quit) { g_signalQuit = std::move(quit); }

bool TerminationSignalPending() { return g_signalled != 0; }

void TakeTerminationSignal() {
    if (!g_signalled) return;
    {
        // Under the gate the load watchdog ends the run by, and never lets go: the end is the game's
        // quit or the watchdog's, never both.
        const WriteGate gate;
        if (!g_signalled.exchange(0)) return;
        ClaimTheRunsEnd();
    }
    if (!g_signalQuit) End();
    // The game's quit never returns; a test's does.
    g_signalQuit();
}

void WaitEndedByTerminationSignal(const std::function<void()>& wait) {
    // Once a run: every fork calls them, and they act only while a wait is under way.
    [[maybe_unused]] static const int watched = pthread_atfork(BeforeFork, AfterForkInTheGame, InTheForkedProcess);
    g_waitUnderWay = 1;
    wait();
    g_waitUnderWay = 0;
    g_started = 0;
    const int descriptor = g_startedDescriptor;
    g_startedDescriptor = -1;
    if (descriptor >= 0) close(descriptor);
}

void ResetTerminationSignals() {
    g_signalled = 0;
    g_signalQuit = nullptr;
}
