// The load watchdog: a thread asleep until a termination signal comes, which ends the run where a
// loading stretch holds the signal past its grace; and the gate it ends the run by.
#include "platform/load_watchdog.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

// Recursive: the end's writes of what is held take it again on the thread that holds it.
std::recursive_mutex g_gate;
// Whose the run's end is; under the gate.
enum class RunsEnd { kNotBegun, kTheGames, kTheWatchdogs };
RunsEnd g_end = RunsEnd::kNotBegun;
// How many WriteGates this thread holds, the gate being recursive.
thread_local int g_gatesHeldHere = 0;

// The main thread's stretches, counted by it alone (OnTheMainThread), read by the watchdog.
std::atomic<int> g_loading{0};
std::atomic<int> g_boxWaits{0};
std::atomic<int> g_starts{0};
std::atomic<int> g_inTheWindowSystem{0};
// Told by the handler of each signal it notes, and by a stretch begun with one pending (an eventfd).
int g_wake = -1;
// The game's termination signals sent to the process, read here where no thread has taken them first.
int g_signals = -1;
// The process whose watchdog runs: a copy forked from it has none, and starts its own if it arms.
std::atomic<pid_t> g_watchdogOf{0};

std::atomic<int>& CountOf(WatchedStretch stretch) {
    switch (stretch) {
        case WatchedStretch::kLoading:
            return g_loading;
        case WatchedStretch::kBoxWait:
            return g_boxWaits;
        case WatchedStretch::kInTheWindowSystem:
            return g_inTheWindowSystem;
        case WatchedStretch::kWindowSystemStart:
            break;
    }
    return g_starts;
}

// A signal not yet taken within any stretch, or a signal's end standing in the window system.
bool SignalPendingInAStretch() {
    const int inTheWindowSystem = g_inTheWindowSystem.load();
    return (TerminationSignalPending() &&
            g_loading.load() + g_boxWaits.load() + g_starts.load() + inTheWindowSystem > 0) ||
           (ASignalsEndUnderWay() && inTheWindowSystem > 0);
}

// Under the gate, the grace gone: within a loading stretch the game's own end, once begun, is the
// run's; SDL's box, and a start or any other stretch in the window system, where the main thread only
// waits, are ended whatever end stands there.
bool TheWatchdogsToEnd() {
    return SignalPendingInAStretch() &&
           (g_end == RunsEnd::kNotBegun || g_boxWaits.load() + g_starts.load() + g_inTheWindowSystem.load() > 0);
}

// With the gate held for good, on the watchdog's thread or at a start's end. The signal's end as a
// taken one would end, with the status the run was to end with (0 in the game, or that of the end
// whose alert SDL's box shows; the unit tests' own, so that one they did not expect fails them):
// what is held written, or said lost, first; then the process at once.
[[noreturn]] void EndAsTheSignalAsks() {
    g_end = RunsEnd::kTheWatchdogs;
    // What the end says goes where standard error stood, where a library's words were being caught.
    PutStandardErrorBack();
    WriteWhatIsHeld();
    // What the game printed, unless another thread is in the middle of it.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    _exit(EndStatus());
}

// Until a wake, or a signal of the game's sent to the process that no thread has taken, which it notes
// as the handler would; or until `until` by the monotonic clock (0: no bound). Whether woken.
bool AwaitAWake(int64_t until) {
    timespec left{};
    if (until > 0) {
        const int64_t ns = until - MonotonicNs();
        if (ns <= 0) return false;
        left = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    pollfd woken[] = {{g_wake, POLLIN, 0}, {g_signals, POLLIN, 0}};
    const int ready = ppoll(woken, 2, until > 0 ? &left : nullptr, nullptr);
    if (ready == 0) return false;
    if (woken[0].revents != 0) {
        uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_wake, &wakes, sizeof wakes);
    }
    // Another thread may have taken it since: none is read then.
    for (signalfd_siginfo sent{}; ::read(g_signals, &sent, sizeof sent) == sizeof sent;) {
        NoteTerminationSignal(static_cast<int>(sent.ssi_signo));
    }
    return true;
}

void Watch() {
    // Named, so that what it is shows among the process's threads (ps, a debugger, the tests).
    pthread_setname_np(pthread_self(), kLoadWatchdogThreadName);
    for (;;) {
        AwaitAWake(0);
        // The grace runs from the moment a signal is found pending in a stretch: a signal noted again
        // (a second SIGHUP) is the same one.
        const int64_t graceEnds = MonotonicNs() + int64_t{kLoadWatchdogGraceMs} * 1'000'000;
        while (SignalPendingInAStretch()) {
            // A start in the window system has no point that takes the signal: no grace.
            if (g_starts.load() == 0 && AwaitAWake(graceEnds)) continue;
            // Decided under the gate, which the end keeps: the main thread's take, its writes, its
            // stretch's end and an end of its own all wait for it from then on.
            g_gate.lock();
            if (TheWatchdogsToEnd()) EndAsTheSignalAsks();
            g_gate.unlock();
            // The game took the signal, or its own end goes on: watching again from the next wake,
            // as SDL's box of that end begins.
            break;
        }
    }
}

}  // namespace

void StartLoadWatchdog() {
    const pid_t self = getpid();
    if (g_watchdogOf == self) return;
    {
        const std::lock_guard gate(g_gate);
        g_end = RunsEnd::kNotBegun;
    }
    // Its own, not those of the game it was forked from, whose watchdog they would wake.
    for (int* const descriptor : {&g_wake, &g_signals}) {
        if (*descriptor >= 0) close(*descriptor);
    }
    g_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sigset_t none;
    sigemptyset(&none);
    g_signals = signalfd(-1, &none, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without a thread (none to be had at the start of the program), the game's own points take a
    // signal as they did before there was one.
    if (g_wake < 0 || g_signals < 0 || !StartThreadTakingNoSignals(Watch)) return;
    g_watchdogOf = self;
}

void WakeLoadWatchdog() {
    if (g_watchdogOf.load() != getpid()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t told = write(g_wake, &one, sizeof one);
}

void WatchdogTakesSignals(const sigset_t& signals) {
    if (g_watchdogOf.load() == getpid()) signalfd(g_signals, &signals, 0);
}

void WatchedStretchBegun(WatchedStretch stretch) {
    if (!OnTheMainThread()) return;
    CountOf(stretch).fetch_add(1);
    if (TerminationSignalPending() || (stretch == WatchedStretch::kInTheWindowSystem && ASignalsEndUnderWay())) {
        WakeLoadWatchdog();
    }
}

void WatchedStretchEnded(WatchedStretch stretch) {
    if (!OnTheMainThread()) return;
    // Under the gate: the watchdog ends the run only within a stretch.
    const WriteGate gate;
    // A start that a signal cut short (a connection's wait ends at one) ends as the watchdog would
    // have, whichever of the two comes first: what follows it (a refusal said) is no point that
    // takes the signal.
    if (stretch == WatchedStretch::kWindowSystemStart && TheWatchdogsToEnd()) EndAsTheSignalAsks();
    CountOf(stretch).fetch_sub(1);
}

// The thread whose number is the process's: the one main runs on, and in a forked copy the one that
// forked.
bool OnTheMainThread() { return gettid() == getpid(); }

bool InALoadingStretch() { return OnTheMainThread() && g_loading.load() > 0; }

void ClaimTheRunsEnd() {
    const WriteGate gate;
    if (g_end == RunsEnd::kNotBegun) g_end = RunsEnd::kTheGames;
}

WriteGate::WriteGate() {
    g_gate.lock();
    ++g_gatesHeldHere;
}
WriteGate::~WriteGate() {
    --g_gatesHeldHere;
    g_gate.unlock();
}
bool HoldsTheWriteGate() { return g_gatesHeldHere > 0; }
