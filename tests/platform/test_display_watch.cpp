// The watch of the display on a Wayland compositor that goes away: the look without waiting that a
// wait taking in no events makes ends the run as the display's loss, whether SDL told of the broken
// connection as that look pumped its events or had told of it already, before the watch began; and a
// connection broken with an event left queued, which SDL's pump reads for ever, ends it too.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "support/child.h"
#include "support/own_compositor.h"
// Last: it brings in X's headers, whose macros take names of the game's.
#include <SDL2/SDL_syswm.h>

namespace {

// In a test's child: SDL's video natively on the compositor, and the game's window made hidden on it.
// Exits with 10 where SDL's video does not start, with 11 where no window is made.
SDL_Window* HiddenWindowOn(const OwnCompositor& compositor) {
    setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor.Socket().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL's video did not start: %s\n", SDL_GetError());
        std::_Exit(10);
    }
    SDL_Window* const window = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!window) std::_Exit(11);
    return window;
}

// In a test's child: the compositor killed, and gone. Exits with 12 where it is not gone in 10 s.
void KillCompositor(pid_t compositor) {
    kill(compositor, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessEnded(compositor)) {
        if (std::chrono::steady_clock::now() >= until) std::_Exit(12);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The game's window made hidden on the compositor, which is then killed; the window is watched, and
// the display looked at. SDL tells of a broken connection once, with the quit that the watch looks
// for, and may have told of it before the watch began.
TEST(EndIfTheDisplayWentAway, EndsTheRunAsTheDisplaysLossOnACompositorGoneWhereverSDLToldOfIt) {
    const struct Case {
        const char* name;
        bool toldBefore;
    } cases[] = {
        {"told as the look pumps the events", false},
        {"told before the watch began", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor("bx2-test");
        ASSERT_TRUE(compositor.Started())
            << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
        const ChildResult child = RunInChild([&] {
            SDL_Window* const window = HiddenWindowOn(compositor);
            SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
            KillCompositor(compositor.Pid());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            SDL_Event event;
            while (c.toldBefore && !(SDL_PollEvent(&event) && event.type == SDL_QUIT)) {
                if (std::chrono::steady_clock::now() >= until) std::_Exit(13);
            }
            EndWhenTheCompositorGoesAway(window);
            EndIfTheDisplayWentAway();
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, "held written;");
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

// Leaves an event on SDL's queue of the connection, read but not dispatched, as the compositor is
// killed and the connection found broken: what a read of another queue's (a swap's wait for its
// frame) leaves as the compositor goes. Exits with 14 where that cannot be made.
void BreakWithAnEventLeftQueued(SDL_Window* window, pid_t compositor) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) std::_Exit(14);
    wl_display* const display = info.info.wl.display;
    wl_event_queue* const own = wl_display_create_queue(display);
    auto* const onOwn = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onOwn), own);
    // Both answers come together; the one on SDL's queue stays there.
    wl_display_sync(display);
    wl_display_roundtrip_queue(display, own);
    KillCompositor(compositor);
    if (wl_display_prepare_read_queue(display, own) != 0) std::_Exit(14);
    pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
    poll(&connection, 1, 1000);
    wl_display_read_events(display);
    if (wl_display_get_error(display) == 0) std::_Exit(14);
}

// A connection broken with an event left queued, which libdecor's dispatch in every pump of SDL's
// reads over and over for ever: the run ends as the display's loss, said once, whether the pump
// begins after the break, the main thread already stood inside the window system as it broke, or
// the main thread and the watch both find the break, the first end's writes still under way.
TEST(InTheWindowSystem, APumpOnAConnectionBrokenWithAnEventLeftQueuedEndsTheRunAsTheDisplaysLoss) {
    enum class Next { Pump, LookWithoutWaiting };
    const struct Case {
        const char* name;
        bool insideAsItBreaks;
        Next next;
        int heldWriteMs;
    } cases[] = {
        {"a pump begun after the break", false, Next::Pump, 0},
        {"a pump already inside as it breaks", true, Next::Pump, 0},
        {"both find it, the first end writing for 300 ms", true, Next::LookWithoutWaiting, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor("bx2-test");
        ASSERT_TRUE(compositor.Started())
            << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
        const ChildResult child = RunInChild([&] {
            // A pump that never returns is ended here, and said by the status.
            alarm(10);
            SDL_Window* const window = HiddenWindowOn(compositor);
            ShowWatchedWindow(window);
            SetHeldWrites([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.heldWriteMs));
                std::fputs("held written;", stdout), std::fflush(stdout);
            });
            std::optional<InTheWindowSystem> inside;
            if (c.insideAsItBreaks) inside.emplace();
            BreakWithAnEventLeftQueued(window, compositor.Pid());
            if (!c.insideAsItBreaks) inside.emplace();
            if (c.next == Next::Pump) {
                SDL_PumpEvents();
            } else {
                EndIfTheDisplayWentAway();
            }
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, "held written;");
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

}  // namespace
