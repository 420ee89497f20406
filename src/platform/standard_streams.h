// The three standard streams as a shell or a launcher hands them to the game: closed (`2>&-`), or a
// pipe whose reader goes away (`| head`). Neither ends the game, hangs it or sends its lines elsewhere.
#pragma once

// The program's first step, before anything is opened. Each of the three standard descriptors that
// is closed is opened on /dev/null: the first file the game opened (the lock's, the X connection)
// would take its number, and every line meant for the stream would be written into it. A write to
// a pipe whose reader went drops its line, the game going on (ArmBrokenPipeSignal, which main arms
// next), and std::cerr, as stdio does, goes on writing the lines after one it could not write,
// which a new reader (a named pipe opened again) or a disk with room again then gets.
void KeepStandardStreams();

#include <functional>
#include <string>

// Text from outside the game (a display's name, what a library said) as one line of printable text
// in the game's own: each run of control bytes and spaces one space, a byte past ASCII a "?", no space
// at either end, and at most 200 characters, "…" ending what was cut.
std::string OneLine(const std::string& text);

// What `step` writes to standard error, caught rather than written (the first 64 KiB of it): an X
// server's reason for a refusal, which xcb and Xlib write there whole, however long. Whatever else
// writes there meanwhile, on any thread, is caught too; an end of the run that comes meanwhile puts
// standard error back before it says anything (PutStandardErrorBack). Not nested.
std::string CaughtOnStandardError(const std::function<void()>& step);
// Standard error back where it stood, where CaughtOnStandardError holds it aside: every end of the
// run that may come from another thread calls it before it writes. Async-signal-safe.
void PutStandardErrorBack();
