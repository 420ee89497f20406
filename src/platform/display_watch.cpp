// The watch of the display below SDL, on X and on Wayland: the game's windows shown with their
// display watched and let go again, which SDL cannot destroy safely on Wayland, and the program's end
// when the connection to a Wayland compositor breaks (X's handlers are x11_display.cpp's).
#include "platform/display_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client-core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/run_ends.h"
#include "platform/x11_display.h"

namespace {

wl_display* g_display = nullptr;  // SDL's own connection, once a window of the game's was made on it

[[noreturn]] void EndAsTheCompositorWentAway() {
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// SDL also sends a quit as the last window closes: only a broken connection has an error.
int EndOnABrokenConnection(void*, SDL_Event* event) {
    if (event->type != SDL_QUIT || !g_display || wl_display_get_error(g_display) == 0) return 0;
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
}

void EndIfTheDisplayWentAway() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // What came is read without waiting, to its end: a connection found broken sends the quit watched
    // above. SDL's pump reads nothing while events wait in its queue (read meanwhile by a wait of
    // SDL's own), only handing those on, and what the compositor sent before it went comes before the
    // connection's end: it pumps again while more is there, a few times at most.
    for (int round = 0; round < 16; ++round) {
        SDL_PumpEvents();
        if (!g_display || wl_display_get_error(g_display) != 0) break;
        pollfd connection = {wl_display_get_fd(g_display), POLLIN, 0};
        if (poll(&connection, 1, 0) != 1) break;
    }
    // SDL sends that quit once, and it may have gone before the watch began.
    if (g_display && wl_display_get_error(g_display) != 0) EndAsTheCompositorWentAway();
}

void ShowWatchedWindow(SDL_Window* window) {
    EndWhenTheCompositorGoesAway(window);
    EndWhenTheWindowIsTakenAway(window);
    EndIfTheDisplayWentAway();
    if (!window) return;
    if (!g_display) {
        SDL_ShowWindow(window);
        return;
    }
    // SDL waits for the compositor's first word to the window, reading the connection over and over
    // without looking whether it broke: a compositor gone meanwhile would leave it spinning for ever,
    // the lock held. A watch beside it ends the run then, while the game stands in SDL's wait.
    std::mutex mutex;
    std::condition_variable done;
    bool shown = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(50), [&] { return shown; })) {
            if (wl_display_get_error(g_display) != 0) EndAsTheCompositorWentAway();
        }
    });
    SDL_ShowWindow(window);
    {
        const std::lock_guard lock(mutex);
        shown = true;
    }
    done.notify_one();
    watch.join();
}

void LetGoOfWindow(SDL_Window* window) {
    if (!window) return;
    if (OnWayland()) {
        SDL_HideWindow(window);
    } else {
        // Gone by the game's own hand: a request SDL still makes on it is no sign of the display's loss.
        StopWatchingWindow(window);
        SDL_DestroyWindow(window);
    }
}
