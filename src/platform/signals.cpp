// The termination signals: armed at the start of main, noted by the handler, and taken by the
// input pump (or start-up) through the game's quit; SDL's message box, which waits through them,
// ended by them, and the process group of Help's xdg-open ended by a second one. And SIGPIPE, which
// only has to do nothing.
#include "platform/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/load_watchdog.h"
#include "platform/runtime.h"

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Atomic: the load watchdog's thread reads it too.
std::atomic<int> g_signalled = 0;
// Set as a signal is taken: its end is under way.
std::atomic<bool> g_signalsEnd = false;
// Set as a second SIGINT or SIGTERM's handler begins the program's end.
std::atomic<bool> g_secondSignalsEnd = false;
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");
std::function<void()> g_signalQuit;

// A wait that a signal ends by ending what it started (WaitEndedByTerminationSignal): whether one is
// under way, and the process it started last, by a descriptor of its own where the system gives one,
// which a process reaped meanwhile never passes on to another that took its number.
volatile sig_atomic_t g_waitUnderWay = 0;
std::atomic<pid_t> g_started = 0;
std::atomic<int> g_startedDescriptor = -1;
// The game's children as a fork under way began, for the one it starts to be told from them. More
// than this many cannot be told apart, and the fork then starts none that a signal ends.
constexpr int kMostChildrenBefore = 64;
pid_t g_childrenBefore[kMostChildrenBefore];
// The game as it forks, for the process it starts to tell whether the game is still there.
volatile sig_atomic_t g_forkingGame = 0;
int g_childrenBeforeCount = -1;  // -1: more than the room, or /proc could not be read

// The process group of what the game started that a signal's wait ends (Help's xdg-open), for a
// second signal, which ends the program at once, to end it first. The handler takes it whole, so
// that the game never reaps the group's leader while the handler still signals the group.
std::atomic<pid_t> g_groupEndedWithTheGame{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "taken in a signal handler");
constexpr pid_t kTakenByTheHandler = -1;

// What the tests do before each of EndProcessGroup's scans (SetBeforeEachScanOfTheGroup).
std::atomic<void (*)()> g_beforeEachScan{nullptr};

// Whether some process of the group still runs: one that ended counts as gone though not yet reaped,
// its leader among them, whose number stays the group's until it is. Where /proc cannot be read, the
// group may still run.
bool GroupStillRuns(pid_t group) {
    if (void (*const before)() = g_beforeEachScan) before();
    bool runs = false;
    const bool read =
        ForEachProcess([&](const ProcessSeen& seen) { runs = runs || (seen.group == group && !seen.ended); });
    return runs || !read;
}

// Whether every process of the group is gone within that many milliseconds, by the clock: a scan of
// /proc on a busy machine takes long, and counted steps would run on past the time.
bool GroupGoneWithin(pid_t group, int ms) {
    const int64_t until = MonotonicNs() + int64_t{ms} * 1'000'000;
    for (;;) {
        if (!GroupStillRuns(group)) return true;
        const int64_t left = until - MonotonicNs();
        if (left <= 0) return false;
        const int64_t step = left < 20'000'000 ? left : 20'000'000;
        const timespec pause{0, static_cast<long>(step)};
        nanosleep(&pause, nullptr);
    }
}

// Handlers that may be using the started process's descriptor: it is closed only once none is.
std::atomic<int> g_handlersSignalling{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler counts itself");
// What the tests do while a handler holds that descriptor (SetWhileSignallingTheStarted).
std::atomic<void (*)(int)> g_whileSignalling{nullptr};

// A box nobody answers has nothing to keep: killed, so that whatever waits for it goes on.
void EndWhatTheWaitStarted() {
    g_handlersSignalling.fetch_add(1);
    const int descriptor = g_startedDescriptor;
    const pid_t started = g_started;
    if (void (*const meanwhile)(int) = g_whileSignalling) meanwhile(descriptor);
    if (descriptor >= 0) {
        syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0);
    } else if (started > 0) {
        kill(started, SIGKILL);
    }
    g_handlersSignalling.fetch_sub(1);
}

// Closes the descriptor of the process started last, forgotten first: a handler on another thread
// that read it before is waited for, so that it never signals through a number closed and given
// since to another process's descriptor. The quit signals are blocked here meanwhile: a handler on
// this thread would otherwise come between the forgetting and the close, or wait on itself.
void ForgetTheStarted() {
    const sigset_t quits = TerminationSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &quits, &before);
    const int descriptor = g_startedDescriptor;
    g_started = 0;
    g_startedDescriptor = -1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (g_handlersSignalling.load() != 0) sched_yield();
    if (descriptor >= 0) close(descriptor);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The fork's process is told from the game's other children by the game itself, never by the copy,
// which may be stopped before any of its code runs.
void BeforeFork() {
    if (!g_waitUnderWay) return;
    const pid_t game = getpid();
    g_forkingGame = game;
    int count = 0;
    const bool read = ForEachProcess([&](const ProcessSeen& seen) {
        if (seen.parent != game) return;
        if (count < kMostChildrenBefore) g_childrenBefore[count] = seen.pid;
        ++count;
    });
    g_childrenBeforeCount = read && count <= kMostChildrenBefore ? count : -1;
}

void InTheForkedProcess() {
    // Nothing of the game's: the copy of the game's state it has names the game's processes, which a
    // signal it takes would end.
    g_groupEndedWithTheGame = 0;
    if (g_waitUnderWay) {
        // The box's process goes with the game however the game ends: the load watchdog's end, where
        // the game could not tell it from its other children to end it, leaves none behind. A game
        // gone before this is seen at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != g_forkingGame) _exit(1);
    }
    g_waitUnderWay = 0;
    g_started = 0;
    // The copy's only thread is this one: no handler of another is signalling.
    g_handlersSignalling = 0;
    const int descriptor = g_startedDescriptor.exchange(-1);
    if (descriptor >= 0) close(descriptor);
}

void AfterForkInTheGame() {
    if (!g_waitUnderWay || g_childrenBeforeCount < 0) return;
    const pid_t game = getpid();
    pid_t started = 0;
    int newOnes = 0;
    const bool read = ForEachProcess([&](const ProcessSeen& seen) {
        if (seen.parent != game) return;
        for (int i = 0; i < g_childrenBeforeCount; ++i) {
            if (g_childrenBefore[i] == seen.pid) return;
        }
        started = seen.pid;
        ++newOnes;
    });
    g_childrenBeforeCount = -1;
    // None where the fork failed; more than one where another thread forked meanwhile, and then none
    // of them is known for the wait's.
    if (!read || newOnes != 1) return;
    ForgetTheStarted();
    g_started = started;
    // A child not yet reaped keeps its number: the descriptor names it.
    g_startedDescriptor = static_cast<int>(syscall(SYS_pidfd_open, started, 0));
    // A signal that came before it was known, or before the wait began.
    if (g_signalled) EndWhatTheWaitStarted();
}

extern "C" void OnTerminateSignal(int sig) { NoteTerminationSignal(sig); }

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

// Only a note: the program ends where the game takes it, never in the middle of a write. A second
// SIGINT or SIGTERM before the first is taken is a player who asks again of a game that hangs: it
// ends the program as the default action does, raised again to come once unblocked here. A second
// SIGHUP is the same hang-up (a terminal sends one as it closes, the kernel another as the shell
// that led its session ends), and only a note. What the game started that a signal's wait ends goes
// first, as the first signal would have ended it (up to about 2 s where a helper is deaf to SIGTERM).
void NoteTerminationSignal(int sig) {
    const int interrupted = errno;
    EndWhatTheWaitStarted();
    // One note however many threads take signals at once: the handler's and the load watchdog's.
    if (g_signalled.exchange(1) == 0 || sig == SIGHUP) {
        WakeLoadWatchdog();
        errno = interrupted;
        return;
    }
    g_secondSignalsEnd = true;
    // Taken whole: the game, which waits for the program's end once it finds it taken, never reaps the
    // group's leader while this signals the group.
    if (const pid_t group = g_groupEndedWithTheGame.exchange(kTakenByTheHandler); group > 0) EndProcessGroup(group);
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    sigemptyset(&fatal.sa_mask);
    sigaction(sig, &fatal, nullptr);
    raise(sig);
    // Blocked here, within the handler or on the watchdog's thread: the default comes now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// --- /proc, read with async-signal-safe calls alone: no allocation, no stdio.

namespace {

// `prefix`, the decimal digits of a number and `suffix`, in `out`, which holds 32 bytes.
void PathOf(const char* prefix, long number, const char* suffix, char* out) {
    size_t at = 0;
    for (const char* c = prefix; *c; ++c) out[at++] = *c;
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) out[at++] = digits[--count];
    for (const char* c = suffix; *c; ++c) out[at++] = *c;
    out[at] = '\0';
}

// A whole number at `at`, past the spaces before it; false where none is there.
bool ReadNumber(const char*& at, const char* end, long& number) {
    while (at < end && *at == ' ') ++at;
    bool negative = at < end && *at == '-';
    if (negative) ++at;
    if (at >= end || *at < '0' || *at > '9') return false;
    number = 0;
    while (at < end && *at >= '0' && *at <= '9') number = number * 10 + (*at++ - '0');
    if (negative) number = -number;
    return true;
}

}  // namespace

bool ProcessSeenInStat(const char* text, size_t length, ProcessSeen& seen) {
    const char* end = text + length;
    const char* at = text;
    long pid = 0;
    if (!ReadNumber(at, end, pid)) return false;
    // After the name, in brackets, which may hold spaces and brackets of its own: the last one closes it.
    at = end;
    while (at > text && at[-1] != ')') --at;
    if (at == text || end - at < 3) return false;
    ++at;  // the space
    const char state = *at++;
    long parent = 0, group = 0, session = 0, skipped = 0, started = 0;
    if (!ReadNumber(at, end, parent) || !ReadNumber(at, end, group) || !ReadNumber(at, end, session)) return false;
    // From the terminal to the timer.
    for (int field = 7; field < 22; ++field) {
        if (!ReadNumber(at, end, skipped)) return false;
    }
    if (!ReadNumber(at, end, started)) return false;
    seen = {static_cast<pid_t>(pid),
            static_cast<pid_t>(parent),
            static_cast<pid_t>(group),
            static_cast<pid_t>(session),
            static_cast<unsigned long long>(started),
            state == 'Z' || state == 'X'};
    return true;
}

bool ReadProcessSeen(pid_t pid, ProcessSeen& seen) {
    char path[32];
    PathOf("/proc/", pid, "/stat", path);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    // The start time is the 22nd field: the name before it is at most 64 bytes, and the 18 numbers
    // between (the parent to the timer) at most 21 characters each.
    char text[1024];
    ssize_t got;
    do {
        got = read(file, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    close(file);
    return got > 0 && ProcessSeenInStat(text, static_cast<size_t>(got), seen);
}

bool ForEachProcessListedIn(int folder, void (*each)(const ProcessSeen& seen, void* context), void* context) {
    alignas(dirent64) char entries[4096];
    for (;;) {
        const ssize_t got = getdents64(folder, entries, sizeof entries);
        if (got == 0) return true;
        if (got < 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            long pid = 0;
            if (!ReadNumber(name, name + 16, pid) || *name != '\0' || pid <= 0) continue;
            ProcessSeen seen;
            if (ReadProcessSeen(static_cast<pid_t>(pid), seen)) each(seen, context);
        }
    }
}

bool ForEachProcess(void (*each)(const ProcessSeen& seen, void* context), void* context) {
    const int folder = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool whole = ForEachProcessListedIn(folder, each, context);
    close(folder);
    return whole;
}

void ArmTerminationSignals() {
    StartLoadWatchdog();
    const sigset_t quits = TerminationSignals();
    sigset_t taken;
    sigemptyset(&taken);
    for (const int sig : kQuitSignals) {
        if (HandleWhereDefault(sig, OnTerminateSignal, quits)) sigaddset(&taken, sig);
    }
    // A launcher may hand the game a signal blocked (a wrapper that blocks SIGTERM, then execs it),
    // which would never end it. Unblocked once the handler is there: one that came meanwhile is
    // noted, as if it came now.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    // Every signal the handler is the game's for, armed now or before: the watchdog takes one sent to
    // the process that no thread has taken, where the kernel holds the thread it chose.
    sigset_t ours;
    sigemptyset(&ours);
    for (const int sig : kQuitSignals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == OnTerminateSignal) {
            sigaddset(&ours, sig);
        }
    }
    WatchdogTakesSignals(ours);
}

void ArmBrokenPipeSignal() {
    sigset_t none;
    sigemptyset(&none);
    HandleWhereDefault(SIGPIPE, OnBrokenPipe, none);
}

void SetGroupEndedBySecondSignal(pid_t group) {
    if (group > 0) {
        // Never over a handler's claim: one that found no group is ending the program, and what the
        // caller would start next must not outlive it.
        for (pid_t was = g_groupEndedWithTheGame; was != kTakenByTheHandler;) {
            if (g_groupEndedWithTheGame.compare_exchange_weak(was, group)) return;
        }
        for (;;) pause();
    }
    if (g_groupEndedWithTheGame.exchange(0) != kTakenByTheHandler) return;
    // A second signal's handler, on another thread, is ending the group and then the program: its
    // leader stays unreaped, its number the group's, until the program is gone.
    for (;;) pause();
}

void EndProcessGroup(pid_t group) {
    if (group <= 0) return;
    kill(-group, SIGTERM);
    if (GroupGoneWithin(group, 1000)) return;
    kill(-group, SIGKILL);
    GroupGoneWithin(group, 1000);
}

void SetSignalQuit(std::function<void()> quit) { g_signalQuit = std::move(quit); }

bool TerminationSignalPending() { return g_signalled != 0; }

bool ASignalsEndUnderWay() { return g_signalsEnd; }

bool ASecondSignalsEndUnderWay() { return g_secondSignalsEnd; }

void TakeTerminationSignal() {
    if (!g_signalled) return;
    {
        // Under the gate the load watchdog ends the run by, and never lets go: the end is the game's
        // quit or the watchdog's, never both.
        const WriteGate gate;
        if (!g_signalled.exchange(0)) return;
        ClaimTheRunsEnd();
        g_signalsEnd = true;
    }
    if (!g_signalQuit) End();
    // The game's quit never returns; a test's does.
    g_signalQuit();
}

void WaitEndedByTerminationSignal(const std::function<void()>& wait) {
    // Once a run: every fork calls them, and they act only while a wait is under way.
    [[maybe_unused]] static const int watched = pthread_atfork(BeforeFork, AfterForkInTheGame, InTheForkedProcess);
    g_waitUnderWay = 1;
    // Watched: where the box's process could not be told from the game's other children, a signal
    // kills nothing, and the load watchdog ends the run instead, whatever end showed the box.
    WatchedStretchBegun(WatchedStretch::kBoxWait);
    wait();
    WatchedStretchEnded(WatchedStretch::kBoxWait);
    g_waitUnderWay = 0;
    ForgetTheStarted();
}

sigset_t TerminationSignals() {
    sigset_t quits;
    sigemptyset(&quits);
    for (const int sig : kQuitSignals) sigaddset(&quits, sig);
    return quits;
}

void WithEverySignalBlocked(const std::function<void()>& step) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    step();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool StartThreadTakingNoSignals(std::function<void()> body) {
    bool started = false;
    WithEverySignalBlocked([&] {
        try {
            std::thread(std::move(body)).detach();
            started = true;
        } catch (const std::system_error&) {
        }
    });
    return started;
}

void SetWhileSignallingTheStarted(void (*meanwhile)(int descriptor)) { g_whileSignalling = meanwhile; }

void SetBeforeEachScanOfTheGroup(void (*before)()) { g_beforeEachScan = before; }

void ResetTerminationSignals() {
    g_signalled = 0;
    g_signalsEnd = false;
    g_secondSignalsEnd = false;
    g_signalQuit = nullptr;
}
