// The termination signals (SIGTERM, SIGINT, SIGHUP), which mean "end now" on every screen: the
// handler notes one, or the load watchdog where the kernel holds the thread it chose (a read of a file
// system that stopped answering), and the game takes it where ending cannot cut anything short; a
// second SIGINT or SIGTERM before then ends the program as the default does. And SIGPIPE, which means
// nothing to the game.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

// Installs the handler for each of the three whose disposition is the default, and unblocks each
// that it takes: one inherited as ignored (under nohup) or handled by someone else (a debugger) is
// left as it is. Each whose handler is the game's the load watchdog takes too where no thread has
// (WatchdogTakesSignals). main arms them, with SIGPIPE, once its standard streams are kept
// (KeepStandardStreams); unit tests never run it unless they arm the signals themselves.
void ArmTerminationSignals();
// What the handler does with a termination signal, on whichever thread takes it: the one the kernel
// chose, or the load watchdog's, which reads one that no thread has taken. Async-signal-safe.
void NoteTerminationSignal(int sig);
// A write to a pipe whose reader went away fails (EPIPE), dropping the line, and the game goes on:
// SIGPIPE, where its disposition is the default, gets a handler that does nothing, which exec sets
// back to the default for every program the game starts. One inherited as ignored, or handled by
// someone else, is left as it is, and handed on as it came. main arms it beside the three.
void ArmBrokenPipeSignal();
// The game's quit, which never returns; with none given, a signal ends the program, status 0.
void SetSignalQuit(std::function<void()> quit);
// The termination signals, as a set: SIGTERM, SIGINT and SIGHUP.
sigset_t TerminationSignals();
// Runs `step` with every signal blocked on this thread, the mask put back after: what it starts (a
// thread, a fork) begins taking no signal, and no handler comes between its steps.
void WithEverySignalBlocked(const std::function<void()>& step);
// Starts a detached thread with every signal blocked, which it keeps: no handler ever runs on it, nor
// on what it waits for (a file whose file system stopped answering, a display), and the termination
// signals stay the main thread's to take, or the watchdog's. False where no thread could be had.
bool StartThreadTakingNoSignals(std::function<void()> body);
// A signal has come that nothing has taken yet.
bool TerminationSignalPending();
// A signal was taken, and the end it asked for is under way (the load watchdog holds a step of it that
// stands inside the window system no longer than its grace).
bool ASignalsEndUnderWay();
// A second SIGINT or SIGTERM's handler is ending the program, after the group a wait started (up to
// about 2 s): the load watchdog leaves that end alone.
bool ASecondSignalsEndUnderWay();
// Hands a pending signal to the quit; does nothing when none came. Every pump of the input calls
// it, and start-up at its safe points.
void TakeTerminationSignal();
// Calls `wait`, which waits for a process it starts, as SDL's message box waits for its forked copy
// of the game or for zenity, and goes on waiting through a signal: a termination signal, or one that
// came before, kills each process started meanwhile, so that the wait ends. The signal stays pending.
// The game finds what a fork started among its own children, whatever that process does: one stopped
// before any of its code ran (a debugger's, a stop sent to the game's group) is killed all the same.
void WaitEndedByTerminationSignal(const std::function<void()>& wait);
// The process group of what the game started that a signal's wait ends with the game (Help's
// xdg-open, where X is the one window system): a second SIGINT or SIGTERM, which ends the program
// before the first is taken, ends that group first as the first would (EndProcessGroup). Its leader
// must be a child of the game's not yet reaped, which keeps the number the group's: 0 forgets it, and
// is called before the leader is reaped, so that no number it held leads a signal to another process.
// Where a second signal's handler has already taken the group, or found none, that handler ends the
// program: neither call then returns. A copy forked from the game never has it.
void SetGroupEndedBySecondSignal(pid_t group);
// Ends the process group that `group` leads, a child of the game's not yet reaped: asked to end
// (SIGTERM), a second by the monotonic clock for every process of it to end, then killed, and up to
// a second more for them to go. A process of the group that has ended counts as gone though not yet
// reaped; the group is never taken for gone where /proc cannot be read. Reaps nothing.
// Async-signal-safe: the handler of a second signal calls it.
void EndProcessGroup(pid_t group);
// The processes /proc lists, read with async-signal-safe calls alone (no allocation, no stdio), so
// that a signal's handler may read them: Help's xdg-open finds what it started by them too.
struct ProcessSeen {
    pid_t pid = 0, parent = 0, group = 0, session = 0;
    // Since the boot, in clock ticks: a number used again is another process.
    unsigned long long started = 0;
    bool ended = false;  // waiting for its parent to reap it
};
// The process `pid` as /proc/<pid>/stat tells it; false where it cannot be read (gone).
bool ReadProcessSeen(pid_t pid, ProcessSeen& seen);
// The process as the `length` bytes of a /proc/<pid>/stat tell it: its name, in brackets, may hold
// spaces and brackets of its own; a zombie (Z) or a dead one (X) has ended. False where a field is
// missing.
bool ProcessSeenInStat(const char* text, size_t length, ProcessSeen& seen);
// Calls `each` with every process /proc lists, and `context`; false where /proc could not be read to
// its end. `each` runs inside the scan: async-signal-safe where the caller is a handler.
bool ForEachProcess(void (*each)(const ProcessSeen& seen, void* context), void* context);
// The same through `folder`, /proc opened (the tests give it one that fails to read), left open.
bool ForEachProcessListedIn(int folder, void (*each)(const ProcessSeen& seen, void* context), void* context);
template <typename Each>
bool ForEachProcess(Each&& each) {
    return ForEachProcess(
        [](const ProcessSeen& seen, void* context) { (*static_cast<decltype(&each)>(context))(seen); },
        const_cast<void*>(static_cast<const void*>(&each)));
}
// What the tests do in a handler of a termination signal once it holds the descriptor of the process a
// wait started (-1: none), before it signals through it, on the handler's thread. The game sets none.
void SetWhileSignallingTheStarted(void (*meanwhile)(int descriptor));
// What the tests do before each scan of /proc that EndProcessGroup makes for the group (a pause, for a
// scan as slow as a crowded machine's); the game sets none.
void SetBeforeEachScanOfTheGroup(void (*before)());
// Forgets a pending signal, one taken, and the quit; for tests.
void ResetTerminationSignals();
