// The watch of the display below SDL, on X and on Wayland: the game's windows shown with their
// display watched and let go again, which SDL cannot destroy safely on Wayland, and the program's end
// when the connection breaks while SDL would not find it (X's handlers are x11_display.cpp's).
#include "platform/display_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cassert>
#include <mutex>
#include <string>

#include "platform/load_watchdog.h"
#include "platform/run_ends.h"
#include "platform/signals.h"
#include "platform/x11_display.h"

namespace {

// SDL's own connection, once a window of the game's was made on it: the Wayland display, null on X,
// and the connection's descriptor on either; set before the watch's thread starts, never changed
// after.
std::atomic<wl_display*> g_display{nullptr};
std::atomic<int> g_connection{-1};

// The main thread's stretches inside the window system, counted by it alone; a stretch leaves under
// the lock, which the watch holds as it decides, and for good once it ends the run.
std::atomic<int> g_inside{0};
std::mutex g_leaving;

// The tests' hold on the watch between its look and its decision.
std::atomic<void (*)()> g_beforeDeciding{nullptr};

// Broken as the client library found it reading (Wayland's keeps the error), or hung up by the
// other end without anything read since: a wait that reads nothing (SDL's for its box) finds the
// compositor's or the X server's end only so.
bool ConnectionBroke() {
    wl_display* const display = g_display.load();
    if (display && wl_display_get_error(display) != 0) return true;
    pollfd connection = {g_connection.load(), POLLRDHUP, 0};
    return connection.fd >= 0 && poll(&connection, 1, 0) == 1 &&
           (connection.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

[[noreturn]] void EndAsTheConnectionBroke() {
    if (!g_display.load()) EndAsTheXServerWentAway();
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// How often the watch looks at the connection: the run ends within this of a break that leaves SDL
// stuck.
constexpr long kWatchIntervalMs = 50;

// A broken connection found while the main thread stands inside the window system, where SDL may
// read it over and over for ever, or wait for a box that never answers: the run ends from here. The
// main thread, inside SDL, touches nothing of the game's meanwhile, and is held at the stretch's end
// once the end is decided. Where it stands elsewhere, its next stretch's start ends the run.
void WatchTheConnection() {
    const timespec interval{0, kWatchIntervalMs * 1'000'000};
    for (;;) {
        nanosleep(&interval, nullptr);
        if (!ConnectionBroke()) continue;
        g_leaving.lock();
        if (void (*const hold)() = g_beforeDeciding.load()) hold();
        if (g_inside.load() > 0) EndAsTheConnectionBroke();
        g_leaving.unlock();
    }
}

// SDL also sends a quit as the last window closes: only a broken connection has an error.
int EndOnABrokenConnection(void*, SDL_Event* event) {
    if (event->type != SDL_QUIT || !ConnectionBroke()) return 0;
    EndAsTheConnectionBroke();
}

// The watch ends the run holding its lock, and then takes the write gate for what is held: a main
// thread that began or left a stretch holding the gate would wait for the watch, and the watch for it,
// for ever. So the gate is never held across the window system.
void NeverHoldingTheWriteGate() {
    assert(!HoldsTheWriteGate() && "a stretch inside the window system holds the write gate");
}

}  // namespace

bool OnWayland() {
    const char* const driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) == "wayland";
}

void EndWhenTheConnectionBreaks(SDL_Window* window) {
    if (g_connection >= 0 || !window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return;
    if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display) {
        g_display = info.info.wl.display;
        g_connection = wl_display_get_fd(info.info.wl.display);
        OwnTheDisplay();
        SDL_AddEventWatch(EndOnABrokenConnection, nullptr);
    } else {
        // X's handlers own the display already (EndWhenTheDisplayGoesAway).
        g_connection = XConnectionOf(window);
        if (g_connection < 0) return;
    }
    StartThreadTakingNoSignals(WatchTheConnection);
}

InTheWindowSystem::InTheWindowSystem() : counted_(OnTheMainThread()) {
    if (!counted_) return;
    NeverHoldingTheWriteGate();
    if (ConnectionBroke()) EndAsTheConnectionBroke();
    g_inside.fetch_add(1);
}

InTheWindowSystem::~InTheWindowSystem() {
    if (!counted_) return;
    NeverHoldingTheWriteGate();
    const std::lock_guard leaving(g_leaving);
    g_inside.fetch_sub(1);
}

void HoldTheWatchBeforeItDecides(void (*hold)()) { g_beforeDeciding = hold; }

void EndIfTheDisplayWentAway() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    const InTheWindowSystem inside;
    // What came is read without waiting, to its end: a connection found broken sends the quit watched
    // above. SDL's pump reads nothing while events wait in its queue (read meanwhile by a wait of
    // SDL's own), only handing those on, and what the compositor sent before it went comes before the
    // connection's end: it pumps again while more is there, a few times at most.
    wl_display* const display = g_display.load();
    for (int round = 0; round < 16; ++round) {
        SDL_PumpEvents();
        if (!display || wl_display_get_error(display) != 0) break;
        pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&connection, 1, 0) != 1) break;
    }
    // SDL sends that quit once, and it may have gone before the watch began.
    if (ConnectionBroke()) EndAsTheConnectionBroke();
}

void ShowWatchedWindow(SDL_Window* window) {
    EndWhenTheConnectionBreaks(window);
    EndWhenTheWindowIsTakenAway(window);
    EndIfTheDisplayWentAway();
    if (!window) return;
    // SDL waits for the compositor's first word to the window, reading the connection over and over
    // without looking whether it broke: the watch ends the run where it does meanwhile.
    const InTheWindowSystem inside;
    SDL_ShowWindow(window);
}

void LetGoOfWindow(SDL_Window* window) {
    if (!window) return;
    const InTheWindowSystem inside;
    if (OnWayland()) {
        SDL_HideWindow(window);
    } else {
        // Gone by the game's own hand: a request SDL still makes on it is no sign of the display's loss.
        StopWatchingWindow(window);
        SDL_DestroyWindow(window);
    }
}
