// The watch of the display below SDL, on X and on Wayland: the game's windows shown with their
// display watched and let go again, which SDL cannot destroy safely on Wayland, and the program's end
// when the connection to a Wayland compositor breaks (X's handlers are x11_display.cpp's).
#include "platform/display_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>
#include <wayland-client-core.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/load_watchdog.h"
#include "platform/run_ends.h"
#include "platform/signals.h"
#include "platform/x11_display.h"

namespace {

// SDL's own connection, once a window of the game's was made on it: set before the watch's thread
// starts, never changed after.
std::atomic<wl_display*> g_display{nullptr};

// The main thread's stretches inside the window system, counted by it alone; a stretch leaves under
// the lock, which the watch holds as it decides, and for good once it ends the run.
std::atomic<int> g_inside{0};
std::mutex g_leaving;

bool ConnectionBroke() {
    wl_display* const display = g_display.load();
    return display && wl_display_get_error(display) != 0;
}

[[noreturn]] void EndAsTheCompositorWentAway() {
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// How often the watch looks at the connection: the run ends within this of a break that leaves SDL
// stuck.
constexpr long kWatchIntervalMs = 50;

// A broken connection found while the main thread stands inside the window system, where SDL may
// read it over and over for ever: the run ends from here. The main thread, inside SDL, touches
// nothing of the game's meanwhile, and is held at the stretch's end once the end is decided. Where
// it stands elsewhere, its next stretch's start ends the run.
void WatchTheConnection() {
    const timespec interval{0, kWatchIntervalMs * 1'000'000};
    for (;;) {
        nanosleep(&interval, nullptr);
        if (!ConnectionBroke()) continue;
        g_leaving.lock();
        if (g_inside.load() > 0) EndAsTheCompositorWentAway();
        g_leaving.unlock();
    }
}

// SDL also sends a quit as the last window closes: only a broken connection has an error.
int EndOnABrokenConnection(void*, SDL_Event* event) {
    if (event->type != SDL_QUIT || !ConnectionBroke()) return 0;
    EndAsTheCompositorWentAway();
}

}  // namespace

bool OnWayland() {
    const char* const driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) == "wayland";
}

void EndWhenTheCompositorGoesAway(SDL_Window* window) {
    if (g_display || !window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display) return;
    g_display = info.info.wl.display;
    OwnTheDisplay();
    SDL_AddEventWatch(EndOnABrokenConnection, nullptr);
    StartThreadTakingNoSignals(WatchTheConnection);
}

InTheWindowSystem::InTheWindowSystem() : counted_(OnTheMainThread()) {
    if (!counted_) return;
    if (ConnectionBroke()) EndAsTheCompositorWentAway();
    g_inside.fetch_add(1);
}

InTheWindowSystem::~InTheWindowSystem() {
    if (!counted_) return;
    const std::lock_guard leaving(g_leaving);
    g_inside.fetch_sub(1);
}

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
    if (ConnectionBroke()) EndAsTheCompositorWentAway();
}

void ShowWatchedWindow(SDL_Window* window) {
    EndWhenTheCompositorGoesAway(window);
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
