// The three standard streams as a shell or a launcher hands them to the game: closed (`2>&-`), a pipe
// whose reader goes away (`| head`), or one that takes no more (a launcher's log that stalled, a
// terminal stopped by Ctrl+S, a disk that answers late). None ends the game, hangs it or sends its
// lines elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The program's first step, before anything is opened. Each of the three standard descriptors that
// is closed is opened on /dev/null: the first file the game opened (the lock's, the X connection)
// would take its number, and every line meant for the stream would be written into it. A write to
// a pipe whose reader went drops its line, the game going on (ArmBrokenPipeSignal, which main arms
// next), and std::cerr goes on writing the lines after one it could not write, which a new reader (a
// named pipe opened again) or a disk with room again then gets: it hands each whole line to
// WriteToStandardError. stdio's standard output is left unbuffered, so that no end has anything of it
// to flush: the game's own lines go through WriteToStandardOutput.
void KeepStandardStreams();

// How long a line the game says on standard output or error may take to be written once the stream's
// writer has it.
inline constexpr int kStandardStreamBoundMs = 300;
// The writers' threads' names, as /proc/<pid>/task/<tid>/comm shows them.
inline constexpr char kStandardOutputWriterName[] = "standard output";
inline constexpr char kStandardErrorWriterName[] = "standard error";

// Every line the game says on standard error goes through the first, every line it prints on standard
// output through the second: written on descriptor 2, or 1, wherever it then stands, within
// kStandardStreamBoundMs of the stream's writer taking it up, or dropped, so that a stream that takes
// no more (a launcher's one pipe for both, full) never holds the game, nor an end's own steps after its
// words. A thread of the stream's own writes its lines, one at a time and each whole, on the descriptor
// as the launcher shares it (whose flags a shell and its other programs see too), and the caller waits
// for its own: up to the bound for a line before it, then up to the bound for its own, and not at all
// while a line that ran out of its bound still waits there, which it then drops. That line is written
// whole once the stream takes it, before any other. Async-signal-safe once the process has its threads
// (StartStandardStreamWriters); before that, and where no thread can be had, the caller writes itself.
void WriteToStandardError(const char* text, size_t length);
inline void WriteToStandardError(const std::string& text) { WriteToStandardError(text.data(), text.size()); }
void WriteToStandardOutput(const char* text, size_t length);
// Starts this process's two writers, with every signal blocked, where it has none: main starts them as
// it arms the signals, before any end from another thread may come. A copy forked from the game, and a
// test's process, start theirs at their first line.
void StartStandardStreamWriters();

// Text from outside the game (a display's name, what a library said) as one line of printable text
// in the game's own: each run of control bytes and spaces one space, a byte past ASCII a "?", no space
// at either end, and at most 200 characters, "…" ending what was cut.
std::string OneLine(const std::string& text);

// The most CaughtOnStandardError keeps of what was written meanwhile.
inline constexpr size_t kCaughtAtMost = 64 * 1024;
// What `step` writes to standard error, caught rather than written (the first kCaughtAtMost bytes of
// it): an X server's reason for a refusal, which xcb and Xlib write there whole, however long.
// Whatever else writes there meanwhile, on any thread, is caught too; an end of the run that comes
// meanwhile puts standard error back before it says anything (PutStandardErrorBack), whichever step
// of holding it aside or putting it back the main thread stands at. Not nested.
std::string CaughtOnStandardError(const std::function<void()>& step);
// Standard error back where it stood, where CaughtOnStandardError holds it aside, and for the rest of
// the run: every end of the run that may come from another thread calls it before it writes, and a
// capture begun after it catches nothing. Async-signal-safe.
void PutStandardErrorBack();
