// A page handed to the desktop's browser through xdg-open (the main menu's Help), and what became
// of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

// What became of a page handed to xdg-open. Opened: it said that it handed the page to a browser,
// or a window of what it started was shown while it ran, as it runs a browser itself until the
// browser ends (it is left to end with it). Failed: it could not be started, or found nothing to
// open the page with. NothingShown: where X is the one window system and every window shown there
// is seen, it had neither answered nor shown a window within the wait, and was ended with
// everything it started in its process group (a helper of its that hangs); or, on any window system,
// the process forked for it had not said within the wait that its session is its own (stopped there by
// a debugger, or by a stop sent to the game's group), and was killed before it ran xdg-open, which
// leaves nothing. NothingShownSomeLeft:
// the same, but something it started outlives it, out of its process group (a helper in a session
// of its own, which may be the browser, and is left running). NoAnswer: nothing can be told: it
// had not answered by then where a window may go unseen, of another window system or in the frame
// of a window manager that lists none of the windows it manages (it is left running, with all it
// started), or its answer was lost. Signalled: a termination signal came while it was started (it
// then never runs) or waited for, which ended the wait at once; xdg-open was ended with its process
// group first where it would have been at the wait's end (NothingShown's case), which a helper deaf
// to SIGTERM makes take up to about 2 s (a second to end as asked, one more once killed), else left
// running; the process forked for it killed on any window system where it had not run it yet.
enum class OpenResult { Opened, Failed, NothingShown, NothingShownSomeLeft, NoAnswer, Signalled };
constexpr std::chrono::milliseconds kOpenUrlWait{10000};

// xdg-open without a shell; where the session has no bus, none is launched for it. A window counts
// as the browser's where the process it names (_NET_WM_PID) is xdg-open, one it started or one of
// its session, and where it names none, as a sandboxed browser's may not; another program's window
// does not. Where the display goes meanwhile, the game ends there (EndAsTheDisplayWentAway), with
// xdg-open's process group ended first where the wait's end would end it, and, on every desktop, the
// process forked for it killed where it has not run xdg-open yet, as at a signal and at the wait's
// end: it counts as xdg-open only once it has. Whether the wait's end would end xdg-open is judged
// once, from the window system that the game's window, closed by now, was on and the windows seen on
// X. The wait counts from the fork, the process's start within it. The tests shorten it.
OpenResult OpenURL(const std::string& url, std::chrono::milliseconds wait = kOpenUrlWait);
// What the tests do in the moment between two steps of Help's: "started" once the process forked for
// xdg-open has said that its session is its own and the game knows its number, before it is let run
// xdg-open; "reaped" as xdg-open's end is read, before anything after. With xdg-open's id. The game
// sets none.
using OpenUrlBetweenSteps = std::function<void(const char* moment, pid_t xdgOpen)>;
void SetOpenUrlBetweenSteps(OpenUrlBetweenSteps meanwhile);
// In the process forked for xdg-open, before anything else: every signal the game handles back at its
// default, then none blocked, the mask the fork came with (every signal, WithEverySignalBlocked) let
// go only then, so that a signal that came meanwhile meets the default and never a handler of the
// game's. Async-signal-safe.
void SignalsAsAProgramFindsThem();
