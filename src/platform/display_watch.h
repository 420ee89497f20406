// The watch of the display that the game's windows are on, past SDL, whichever the window system: a
// window of the game's shown with its display watched and let go again (on Wayland without being
// destroyed), the program's end when its display goes away, and a look, without waiting,
// at whether the display's connection broke. X's own handlers are set in x11_display.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

// Makes the loss of the display this window is on (a Wayland compositor or an X server ends, or the
// connection breaks) end the process at once as the loss of the X display does: a line on standard
// error, what is held written, status 1. On Wayland, SDL tells the loss as one SDL_QUIT, which the
// game would take for the window's close (a pause in play, a quit with status 0 in the menus), from
// whichever wait pumped its events: the quit is looked at as SDL sends it. On either, a thread of its
// own looks at the connection every 50 ms from then on, for the main thread stuck inside SDL or
// waiting there for its box, whose process may be no client of that display (InTheWindowSystem).
// Once is enough.
void EndWhenTheConnectionBreaks(SDL_Window* window);

// The same from SDL's video start, natively on Wayland, before any window: the compositor's loss while
// the first window is made, where SDL waits on the broken connection for ever, spinning, ends the run
// as it would once the window is there (InTheWindowSystem). On X, Xlib's handler ends it
// (EndWhenTheDisplayGoesAway). The window's own watch, once it is made, adds the quit's look.
// `given` is WaylandSocketGiven() as it was before SDL's start.
void WatchTheConnectionFromTheStart(int given);

// The connection a compositor handed the game in WAYLAND_SOCKET (a compositor's own client), as
// libwayland reads it: a descriptor open by that number; -1 where none is given. libwayland takes the
// variable out of the environment as it connects, and SDL tells of the connection only through a
// window.
int WaylandSocketGiven();

// Ends the process so where the window system's connection has broken, looked at without waiting:
// for a wait that takes in no events (Help's, for the browser), and before a window is shown, which
// SDL would wait for on a broken Wayland connection for ever, spinning. SDL reads what came: on X,
// a server gone ends the process there, through the handler of EndWhenTheDisplayGoesAway.
void EndIfTheDisplayWentAway();

// Shows a window of the game's, made hidden, its display watched from then on: the connection's loss
// (EndWhenTheConnectionBreaks) and, on X, the window taken away under the game
// (EndWhenTheWindowIsTakenAway). It is shown only where the display is still there
// (EndIfTheDisplayWentAway); on Wayland a compositor lost while SDL waits for its answer ends the
// process there too (InTheWindowSystem). LetGoOfWindow lets it go.
void ShowWatchedWindow(SDL_Window* window);

// A stretch of the main thread's inside SDL where SDL may read or wait on the window system's
// connection, or wait for what it started: its pumps and waits, a frame swapped, a window made,
// shown, resized, put in or out of full screen, hidden or destroyed, its message box. Where an event
// was left queued as a Wayland connection broke, libdecor's dispatch at every pump reads it over and
// over for ever, as SDL's wait for a window's first word, or a swap's for its frame, can; SDL's wait
// for its box, shown by a process that may be no client of the display, reads nothing: such a
// stretch never ends. So a stretch begins by ending the run where the display is already gone, and the watch that
// EndWhenTheConnectionBreaks starts ends it from its own thread where the connection breaks while the
// main thread stands inside one. A stretch is never begun or left holding the write gate
// (WriteGate), which the watch's end takes: the main thread would wait for it for ever. Nothing on
// other threads.
class InTheWindowSystem {
public:
    InTheWindowSystem();
    ~InTheWindowSystem();
    InTheWindowSystem(const InTheWindowSystem&) = delete;
    InTheWindowSystem& operator=(const InTheWindowSystem&) = delete;

private:
    bool counted_;
};

// Shows SDL's message box through `show` (SDL_ShowSimpleMessageBox) and waits for it, with every
// display it may stand on watched as the game's own is: the game's, and the X display named in
// DISPLAY, on a connection of the game's own, where SDL shows its own box first whatever display the
// game is on (natively on Wayland too), and zenity may stand. Either's loss ends the run as the
// display's loss while the box stands, and as it ends: a box that ended of that loss before the
// game's connection broke (zenity and SDL's own box read their display, SDL's wait nothing) is
// followed by a round trip to each display, which one gone cannot make. The connection to that X
// display, and each round trip, are waited for 2 s at most, with the game's own display watched
// meanwhile: one that does not answer (stopped, or a socket that takes the connection and says
// nothing) is not waited on further. On the main thread.
void WaitForTheBox(const std::function<void()>& show);

// For tests: `hold` runs on the watch's thread each time it has found the connection broken, before
// it decides, under the lock a stretch leaves by; null takes it back.
void HoldTheWatchBeforeItDecides(void (*hold)());

// The video drivers of `drivers` (as SDL names them, in the order it is to try them) whose display
// answers, each looked at before SDL's start, all within the one bound (LookedAtWithinTheBound): for
// "x11" the X display that DISPLAY names, a connect; for "wayland" the connection a compositor handed
// over in WAYLAND_SOCKET, or else the display that WAYLAND_DISPLAY names ("wayland-0" where unset), a
// connect and a round trip. SDL is not to be handed a display left out: its start waits on one that
// never answers with no bound, and SDL 2.26 goes on from a compositor's failed first round trip to
// read what it never got, and crashes. `why` says why each display named was left out, as its library
// tells it: "the X display ":1" refused the connection (the server's reason)", or refused it giving no
// reason, could not be reached (the system's reason; "Connection timed out" for one that did not answer
// within the bound), names a host that could not be found, is not a display name the X library can
// read; empty where each one named answered. A name or a reason is put in as one line of printable
// text of 200 characters at most. What the libraries write meanwhile stays in the looks' processes.
std::vector<std::string> DriversWhoseDisplaysAnswer(const std::vector<std::string>& drivers, std::string& why);
// Why the displays that WAYLAND_DISPLAY (or WAYLAND_SOCKET) and DISPLAY name took no connection, each
// looked at as above; empty where each one named answered.
std::string WhyTheNamedDisplaysTookNoConnection();
// The display SDL's video driver `driver` starts on, in the game's words: "the X display ":0"".
std::string DisplayOf(const std::string& driver);

// Runs SDL's video start (`start`) so that the compositor's loss in the middle of it, after it
// answered the look (DriversWhoseDisplaysAnswer), ends the run as that loss, said once, status 1: SDL
// 2.26 goes on from its first round trip failed as though the compositor had answered, and reads the
// seat it never got (a null pointer). A fault meanwhile is taken for the loss only where the compositor
// is found gone; any other stays the crash it is. On the main thread, holding nothing of the game's.
int StartingOnTheCompositor(const std::function<int()>& start);

// Whether SDL's video runs on a Wayland compositor.
bool OnWayland();

// The window closed to the game. On Wayland it is hidden and kept until the process ends: SDL 2.26
// leaves its decorations' frame (libdecor's) alive once it destroys the window, and the compositor's
// next word to that frame, as another window (an alert) takes the focus, reaches the freed window and
// crashes the game. Elsewhere it is destroyed, its watch ended first (StopWatchingWindow): a request
// SDL still makes on it is refused as any other. A full-screen window is the caller's to take out of
// full screen first (see CloseWindow, src/platform/graphics.cpp).
void LetGoOfWindow(SDL_Window* window);
