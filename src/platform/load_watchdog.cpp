// The load watchdog: a thread asleep until a termination signal comes, which ends the run where a
// stretch, or the kernel, holds the signal past its grace; the thread that writes what is held for that
// end; and the gate it ends the run by.
#include "platform/load_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

// Recursive: the end's writes of what is held take it again on the thread that holds it. Timed: the
// end's thread waits for it no longer than the end's bound.
std::recursive_timed_mutex g_gate;
// Whose the run's end is; written under the gate, and read without it only by an end that could not
// have the gate within its bound.
enum class RunsEnd { kNotBegun, kTheGames, kTheWatchdogs };
std::atomic<RunsEnd> g_end{RunsEnd::kNotBegun};
static_assert(std::atomic<RunsEnd>::is_always_lock_free, "the main thread's keeping out reads it");
// How many WriteGates this thread holds, the gate being recursive.
thread_local int g_gatesHeldHere = 0;

// The main thread's stretches, counted by it alone (OnTheMainThread), read by the watchdog.
std::atomic<int> g_loading{0};
std::atomic<int> g_boxWaits{0};
std::atomic<int> g_starts{0};
std::atomic<int> g_inTheWindowSystem{0};
// Told by the handler of each signal it notes, by a stretch begun with one pending, and by the end's
// thread at each step (eventfds).
int g_wake = -1;
// The game's termination signals sent to the process, read here where no thread has taken them first.
int g_signals = -1;
// Told by the watchdog when it has an end for the end's thread to decide and write.
int g_endAsked = -1;
// The process whose watchdog runs: a copy forked from it has none, and starts its own if it arms.
std::atomic<pid_t> g_watchdogOf{0};

// How often the watchdog looks at the main thread once the grace has gone by with a signal untaken.
constexpr int kLookMs = 100;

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

bool InAnyStretch() { return g_loading.load() + g_boxWaits.load() + g_starts.load() + g_inTheWindowSystem.load() > 0; }

// A signal not yet taken within any stretch, or a signal's end standing in the window system.
bool SignalPendingInAStretch() {
    return (TerminationSignalPending() && InAnyStretch()) || (ASignalsEndUnderWay() && g_inTheWindowSystem.load() > 0);
}

// Whether the run is the watchdog's to end, the grace gone: within a loading stretch the game's own
// end, once begun, is the run's; SDL's box, and a start or any other stretch in the window system, where
// the main thread only waits, are ended whatever end stands there; and so is a main thread that the
// kernel has held asleep since the watchdog last looked, wherever it stands, a signal still untaken;
// but never where a second signal's handler ends the program itself.
bool TheWatchdogsToEnd(bool heldAsleep) {
    // A second signal's end, which may wait on the main thread's behalf for a group to go, is the run's.
    if (ASecondSignalsEndUnderWay()) return false;
    const bool onlyWaits = g_boxWaits.load() + g_starts.load() + g_inTheWindowSystem.load() > 0;
    return (SignalPendingInAStretch() && (g_end.load() == RunsEnd::kNotBegun || onlyWaits)) ||
           (heldAsleep && TerminationSignalPending());
}

// The main thread as the kernel tells it in /proc/self/task/<tid>/status: whether it sleeps there (S,
// or D, a wait that only a fatal signal cuts short, as a read of a file system that stopped answering),
// and how many times it has been switched off a processor. The state alone, which stat and syscall tell
// too, is the moment's: a main thread that runs its own loop sleeps between its frames and waits on
// its display. Its switches tell whether it ran at all between two looks: asleep at both, and
// switched off none since, it never woke.
struct MainThreadSeen {
    bool told = false, asleep = false;
    unsigned long long switches = 0;
};
MainThreadSeen SeeTheMainThread() {
    const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/status";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    std::string text(8192, '\0');
    size_t length = 0;
    for (ssize_t got; length < text.size() && (got = read(file, &text[length], text.size() - length)) > 0;) {
        length += static_cast<size_t>(got);
    }
    close(file);
    text.resize(length);
    const auto field = [&](const char* name) -> const char* {
        const size_t at = text.find(std::string("\n") + name + ":\t");
        return at == std::string::npos ? nullptr : text.c_str() + at + std::strlen(name) + 3;
    };
    const char* state = field("State");
    const char* voluntary = field("voluntary_ctxt_switches");
    const char* involuntary = field("nonvoluntary_ctxt_switches");
    if (!state || !voluntary || !involuntary) return {};
    return {true, *state == 'S' || *state == 'D',
            std::strtoull(voluntary, nullptr, 10) + std::strtoull(involuntary, nullptr, 10)};
}
bool AsleepThroughout(const MainThreadSeen& before, const MainThreadSeen& now) {
    return before.told && now.told && before.asleep && now.asleep && before.switches == now.switches;
}

void Tell(int eventfd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t told = write(eventfd, &one, sizeof one);
}

// Until a wake, or a signal of the game's sent to the process that no thread has taken, which it notes
// as the handler would; or until `until` by the monotonic clock (0: no bound). Whether woken.
bool AwaitAWake(int64_t until) {
    timespec left{};
    if (until > 0 && !LeftUntil(until, left)) return false;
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

// --- The watchdog's end: asked of the end's thread, which decides it under the gate and writes what
// is held, each within the end's bound, counted from the ask; what it does not do by then, the
// watchdog does without it.

// Where the ask stands: asked, then answered by the end's thread (not the watchdog's after all; the gate
// not had within the bound; decided, then written), or given up by the watchdog, the bound gone first.
enum EndStep : int { kIdle, kAsked, kNotOurs, kGateHeld, kDecided, kWritten, kGivenUp };
std::atomic<int> g_endStep{kIdle};
std::atomic<bool> g_askedAsleep{false};
std::atomic<int64_t> g_askedUntil{0};

// The ask answered, where the watchdog has not given it up; whether it was.
bool Answer(EndStep answer) {
    int asked = kAsked;
    const bool answered = g_endStep.compare_exchange_strong(asked, answer);
    if (answered) Tell(g_wake);
    return answered;
}

// The signal that keeps the main thread from the game's own code once the watchdog's end is decided
// with the main thread outside every stretch, where nothing else keeps it from what the end's writes
// read (a player's records): sent to it alone, which takes it as it next comes out of the kernel, and
// never lets go. One sent from outside finds no such end, and does nothing.
int KeepOutSignal() { return SIGRTMIN; }
extern "C" void KeptOut(int) {
    if (g_end.load() != RunsEnd::kTheWatchdogs || !OnTheMainThread()) return;
    for (;;) pause();
}

// The end decided, with the gate held for good: what the end says goes where standard error stood,
// where a library's words were being caught, after what is held, written or said lost.
void WriteForTheDecidedEnd() {
    g_end = RunsEnd::kTheWatchdogs;
    PutStandardErrorBack();
    WriteWhatIsHeld();
}

// The end's thread: asleep until asked, then the gate, the decision and what is held.
void WriteForTheEnd() {
    pthread_setname_np(pthread_self(), kEndsWritesThreadName);
    for (;;) {
        uint64_t asked = 0;
        if (read(g_endAsked, &asked, sizeof asked) != sizeof asked) continue;
        const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(g_askedUntil.load())};
        if (!g_gate.try_lock_until(until)) {
            Answer(kGateHeld);
            continue;
        }
        ++g_gatesHeldHere;
        if (!TheWatchdogsToEnd(g_askedAsleep.load()) || !Answer(kDecided)) {
            Answer(kNotOurs);
            --g_gatesHeldHere;
            g_gate.unlock();
            continue;
        }
        if (!InAnyStretch()) tgkill(getpid(), getpid(), KeepOutSignal());
        WriteForTheDecidedEnd();
        g_endStep = kWritten;
        Tell(g_wake);
        // The gate kept until the watchdog ends the process.
        for (;;) pause();
    }
}

// The run's end, where TheWatchdogsToEnd finds it the watchdog's under the gate: the status the run was
// to end with (0 in the game, or that of the end whose alert SDL's box shows; the unit tests' own, so
// that one they did not expect fails them), what is held written first, or said lost where the gate or
// the writes did not come within the bound, the gate then not had, decided without it. Returns where
// the end is not the watchdog's.
void EndTheRun(bool heldAsleep) {
    const int64_t until = MonotonicNs() + int64_t{kEndsWritesBoundMs} * 1'000'000;
    g_askedAsleep = heldAsleep;
    g_askedUntil = until;
    g_endStep = kAsked;
    Tell(g_endAsked);
    for (int step; (step = g_endStep.load()) == kAsked || step == kDecided;) {
        if (!AwaitAWake(until) && MonotonicNs() >= until) break;
    }
    int step = kAsked;
    g_endStep.compare_exchange_strong(step, kGivenUp);
    if (step == kNotOurs) {
        g_endStep = kIdle;
        return;
    }
    if (step != kWritten) {
        // The gate never had (a main thread the kernel holds inside a write keeps it), or what is held
        // not all written within the bound (a file system that does not answer): ended all the same.
        if (step != kDecided && !TheWatchdogsToEnd(heldAsleep)) {
            g_endStep = kIdle;
            return;
        }
        g_end = RunsEnd::kTheWatchdogs;
        PutStandardErrorBack();
        if (WhatIsHeldStandsUnwritten()) WriteToStandardError(AppTitle + kHeldNotWrittenWords);
    }
    _exit(EndStatus());
}

void Watch() {
    // Named, so that what it is shows among the process's threads (ps, a debugger, the tests).
    pthread_setname_np(pthread_self(), kLoadWatchdogThreadName);
    for (;;) {
        AwaitAWake(0);
        // The grace runs from the moment a signal is found waiting: a signal noted again (a second
        // SIGHUP) is the same one.
        const int64_t graceEnds = MonotonicNs() + int64_t{kLoadWatchdogGraceMs} * 1'000'000;
        MainThreadSeen seen = SeeTheMainThread();
        while (TerminationSignalPending() || SignalPendingInAStretch()) {
            // A start in the window system has no point that takes the signal: no grace.
            if (g_starts.load() == 0 && AwaitAWake(graceEnds)) continue;
            const MainThreadSeen now = SeeTheMainThread();
            const bool heldAsleep = AsleepThroughout(seen, now);
            seen = now;
            EndTheRun(heldAsleep);
            // The game took the signal, or its own end goes on, or its main thread runs code of its own:
            // looked at again a moment later while the signal waits, or as a stretch begins.
            if (!TerminationSignalPending()) break;
            AwaitAWake(MonotonicNs() + int64_t{kLookMs} * 1'000'000);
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
    g_endStep = kIdle;
    // Its own, not those of the game it was forked from, whose watchdog they would wake.
    for (int* const descriptor : {&g_wake, &g_signals, &g_endAsked}) {
        if (*descriptor >= 0) close(*descriptor);
    }
    g_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_endAsked = eventfd(0, EFD_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    g_signals = signalfd(-1, &none, SFD_CLOEXEC | SFD_NONBLOCK);
    struct sigaction keepOut {};
    keepOut.sa_handler = KeptOut;
    keepOut.sa_flags = SA_RESTART;
    sigaction(KeepOutSignal(), &keepOut, nullptr);
    sigset_t kept;
    sigemptyset(&kept);
    sigaddset(&kept, KeepOutSignal());
    pthread_sigmask(SIG_UNBLOCK, &kept, nullptr);
    // Without both threads (none to be had at the start of the program), the game's own points take a
    // signal as they did before there was one.
    if (g_wake < 0 || g_signals < 0 || g_endAsked < 0 || !StartThreadTakingNoSignals(WriteForTheEnd) ||
        !StartThreadTakingNoSignals(Watch)) {
        return;
    }
    g_watchdogOf = self;
}

void WakeLoadWatchdog() {
    if (g_watchdogOf.load() == getpid()) Tell(g_wake);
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
    if (stretch == WatchedStretch::kWindowSystemStart && TheWatchdogsToEnd(false)) {
        WriteForTheDecidedEnd();
        _exit(EndStatus());
    }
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
