// The load watchdog: a thread asleep until a termination signal comes, which ends the run where a
// loading stretch holds the signal past its grace; and the gate it ends the run by.
#include "platform/load_watchdog.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
// Posted by the handler for each signal it notes, and by a stretch begun with one pending.
sem_t g_wake;
// The process whose watchdog runs: a copy forked from it has none, and starts its own if it arms.
pid_t g_watchdogOf = 0;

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

void Watch() {
    // Named, so that what it is shows among the process's threads (ps, a debugger, the tests).
    pthread_setname_np(pthread_self(), kLoadWatchdogThreadName);
    for (;;) {
        while (sem_wait(&g_wake) != 0) {
        }
        // The grace runs from the moment a signal is found pending in a stretch: a signal noted again
        // (a second SIGHUP) is the same one.
        const int64_t graceEnds = MonotonicNs() + int64_t{kLoadWatchdogGraceMs} * 1'000'000;
        const timespec at{static_cast<time_t>(graceEnds / 1'000'000'000), static_cast<long>(graceEnds % 1'000'000'000)};
        while (SignalPendingInAStretch()) {
            // A start in the window system has no point that takes the signal: no grace.
            if (g_starts.load() == 0 && (sem_clockwait(&g_wake, CLOCK_MONOTONIC, &at) == 0 || errno == EINTR)) {
                continue;
            }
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
    sem_init(&g_wake, 0, 0);
    // Without a thread (none to be had at the start of the program), the game's own points take a
    // signal as they did before there was one.
    if (!StartThreadTakingNoSignals(Watch)) return;
    g_watchdogOf = self;
}

void WakeLoadWatchdog() { sem_post(&g_wake); }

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
