// The watch of the display on a Wayland compositor that goes away: the look without waiting that a
// wait taking in no events makes ends the run as the display's loss, whether SDL told of the broken
// connection as that look pumped its events or had told of it already, before the watch began.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "support/child.h"
#include "support/own_compositor.h"

namespace {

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
            setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
            setenv("WAYLAND_DISPLAY", compositor.Socket().c_str(), 1);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                std::fprintf(stderr, "SDL's video did not start: %s\n", SDL_GetError());
                std::_Exit(10);
            }
            SDL_Window* const window = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
            if (!window) std::_Exit(11);
            SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
            kill(compositor.Pid(), SIGKILL);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ProcessEnded(compositor.Pid())) {
                if (std::chrono::steady_clock::now() >= until) std::_Exit(12);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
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

}  // namespace
