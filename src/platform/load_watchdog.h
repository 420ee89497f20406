// The end of a run that a termination signal asked for where no point of the game's takes it in time: a
// loading stretch standing inside a library's own loop (vorbisfile's search for a stream's last page,
// libpng's or FreeType's inflating, libjpeg's scans), which no signal reaches; SDL waiting for its
// message box, whatever the process it waits for does; and, wherever the main thread stands, the kernel
// holding it asleep (a read or a write of a file system that stopped answering, a FUSE daemon stopped,
// an NFS server gone), where no handler runs on it. A thread of its own ends the run there, so that a
// signal ends the run within a second or so whatever a library or the kernel is doing. Where the main
// thread runs code of its own, however long, the game's next point takes the signal; and a second
// SIGINT or SIGTERM's handler, which ends the program itself once it has ended what a wait started,
// is never cut short (ASecondSignalsEndUnderWay).
//
// What the main thread may be doing as the run ends this way, and why nothing is lost:
// - reading a file of the data folder or of the player's, or decoding one in a library: nothing is
//   written, and what was read is only in memory;
// - writing a file (start-up's copy of the default preferences, preferences made whole, a player's
//   file written anew, the error log): every file the game writes goes through WriteWholeFile, which
//   holds the gate below for the whole write, writing a temporary and renaming it over the file last.
//   The end waits for a write under way up to its bound (kEndsWritesBoundMs), and no write starts once
//   the end is decided; one that the kernel holds past the bound is cut short before its rename, the
//   old file whole, its temporary taken up by the next start (RemoveLeftTemporaries), or by the next
//   write of that file. A damaged file kept aside, a folder made, a temporary removed are each one
//   system call, done or not, and the next start takes up what this one left;
// - waiting for SDL's message box, whatever end of the run showed it: nothing is written (an end
//   writes what is held before its alert), and the box's process, the game's child, is ended with
//   it;
// - saying something (a line on standard output or error): each goes through its stream's writer
//   within a bound, and stdio holds none (standard_streams.h);
// - holding games a failed save kept (SetHeldWrites). The end writes them, or says them lost, as every
//   end does, from a thread of its own, under the gate, within the bound, counted from the end's
//   decision: the gate may be held by a main thread that the kernel holds inside a write, and what is
//   held may be on a file system that does not answer. Where the gate or the writes do not come within
//   the bound, the run ends all the same, saying on standard error that what it holds was not written
//   (kHeldNotWrittenWords). The main thread changes nothing they read meanwhile: within a stretch none
//   touches a player's records (start-up's stretches come before the held writes are set), and once
//   the end is decided it can neither take the signal, nor write, nor begin an end of its own (each
//   waits for the gate, which the end never lets go); outside every stretch, where it may stand in the
//   middle of a player's records, the end keeps it from the game's code from the moment it comes out of
//   the kernel. A line the writes add to the debug log is said on standard error: the log is the main
//   thread's (AddLineToDebugLog), and this end saves none.
// The end is the process's at once (_exit), with the status the run was to end with (EndStatus): a
// taken signal's, 0, or that of the end whose alert SDL's box shows. No shutdown step,
// exit handler or static destructor runs, since the mixer's thread or SDL may hold a lock any of
// them would wait on; the kernel lets go of the devices.
#pragma once

#include <signal.h>

// How long the main thread has to take a signal, from the moment the watchdog finds one waiting: our
// readers and decoders take one within milliseconds, and the game's loop at every frame.
inline constexpr int kLoadWatchdogGraceMs = 500;
// How long the watchdog's end waits, from its decision, for the gate and for what is held to be written.
inline constexpr int kEndsWritesBoundMs = 500;
// The watchdog's thread's name, and that of the thread that writes what is held for its end, as
// /proc/<pid>/task/<tid>/comm shows them.
inline constexpr char kLoadWatchdogThreadName[] = "load watchdog";
inline constexpr char kEndsWritesThreadName[] = "end's writes";
// What the watchdog's end says after the game's name where what is held was not written within the bound.
inline constexpr char kHeldNotWrittenWords[] =
    " ends at a signal without having written what it holds, as a write to its files did not finish in "
    "time: any game its player's file does not have yet is lost.\n";

// Starts this process's watchdog, a thread blocked until a signal comes, and its end's thread, asleep
// until the watchdog asks it, each with every signal blocked so that none is handled on it; once a
// process. It arms the signal that keeps the main thread out of the game's code once the watchdog's end
// is decided (load_watchdog.cpp), unblocked on the calling thread, the main one. A copy forked from the game (SDL's
// message box) has no thread of it, as fork copies only the thread that called it, unless it arms the signals itself.
// ArmTerminationSignals calls it before it arms the handlers, so the unit tests have one only where they arm the
// signals themselves.
void StartLoadWatchdog();
// The handler, as it notes a signal: only async-signal-safe calls. Nothing in a process without
// its watchdog.
void WakeLoadWatchdog();
// The signals whose handler is the game's, which the watchdog takes as the kernel lets any thread take
// one sent to the process, where no other thread has taken it first (NoteTerminationSignal): the kernel
// gives such a signal to one thread that does not block it, the main one where it may, and a thread
// held in the kernel (a read of a file system whose daemon is stopped, which a signal only turns into
// a wait for a fatal one) never runs the handler. Set again at each arming.
void WatchdogTakesSignals(const sigset_t& signals);

// The stretches the watchdog watches, on the main thread: a loading stretch (LoadingStretch), which
// an end of the game's own, once begun, takes over; the wait for SDL's message box
// (WaitEndedByTerminationSignal), which a signal ends by ending what the box started, or, where the
// game could not tell which process that is, by this watchdog's end, whatever end has begun: the
// main thread waits in SDL with nothing of its own under way, and the end of the run that showed the
// box (its status set before the box, SetEndStatus) would only follow the box's answer; a start
// in the window system (StartInTheWindowSystem), ended at once, whatever end has begun; and any other
// stretch of the main thread's inside the window system (InTheWindowSystem, display_watch.h), where
// SDL may wait on a display that never answers (a compositor stopped): a signal held there past the
// grace ends the run, whatever end has begun, and so does a signal's own end (the game's quit, which
// lets its window go) that stands there past the grace, as SDL waits for that display's answer. Within
// a stretch or outside every one, a main thread that the kernel holds asleep with a signal untaken past
// the grace is ended too, whatever end has begun: nothing of the game's runs there to take it.
enum class WatchedStretch { kLoading, kBoxWait, kWindowSystemStart, kInTheWindowSystem };
// Stretches are the main thread's alone, counted once for the process: one begun on another thread
// is none, neither watched nor taken in (TakeSignalWhileLoading). A stretch begun with a signal
// pending wakes the watchdog, which may have looked before it began.
void WatchedStretchBegun(WatchedStretch stretch);
void WatchedStretchEnded(WatchedStretch stretch);
// Whether the calling thread is the process's main thread, whose stretches are watched.
bool OnTheMainThread();
// Whether the main thread stands within a loading stretch, called on it; false on any other.
bool InALoadingStretch();
// Every end of the run calls it first (WriteWhatIsHeld), and TakeTerminationSignal as it takes a
// signal, whose quit is the game's end: from then on the end is the game's own, and the watchdog
// ends the run only at SDL's box, in the window system, or where the kernel holds the main thread.
// Where the watchdog's end came first, it waits for it, which never returns.
void ClaimTheRunsEnd();

// The gate of the run's writes and of the watchdog's end, held while it lives: a thread that holds
// it may take it again (the end's own writes of what is held go through WriteWholeFile). What the
// end's thread reads as it ends the run is reached only through it: the files' held attributes
// (HeldWithheld), what is held and the end's claim (WriteWhatIsHeld, SetHeldWrites).
class WriteGate {
public:
    WriteGate();
    ~WriteGate();
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;
};
// Whether the calling thread holds the gate through a WriteGate.
bool HoldsTheWriteGate();

// A start in the window system, on the main thread: SDL's video started, a display connected to or
// looked at, a window or its picture's context made. The main thread waits there inside a library for
// a display that may never answer (an X server stopped, a socket that takes the connection and says
// nothing), with nothing of the game's own under way, and no point of the game's can take a signal
// until the library returns: the watchdog ends the run at a signal without a grace, with the status
// the run was to end with, whatever end has begun (a window made for an end's alert). Stretches nest.
class StartInTheWindowSystem {
public:
    StartInTheWindowSystem() { WatchedStretchBegun(WatchedStretch::kWindowSystemStart); }
    ~StartInTheWindowSystem() { WatchedStretchEnded(WatchedStretch::kWindowSystemStart); }
    StartInTheWindowSystem(const StartInTheWindowSystem&) = delete;
    StartInTheWindowSystem& operator=(const StartInTheWindowSystem&) = delete;
};
