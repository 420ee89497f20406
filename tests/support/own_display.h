// A display of a test's own, an X server or a Wayland compositor, with the game's window made hidden
// on it natively, for a test of what the game does on either window system.
#pragma once

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/x11_display.h"
#include "support/own_compositor.h"
#include "support/own_x_server.h"

// In a test's child: SDL's video natively on the compositor, and the game's window made hidden on it.
// Exits with 10 where SDL's video does not start, with 11 where no window is made.
inline SDL_Window* HiddenWindowOn(const OwnCompositor& compositor) {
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

// The same on the X server, the display's loss ending the run there as the game has it
// (EndWhenTheDisplayGoesAway, before SDL's video starts).
inline SDL_Window* HiddenWindowOn(const OwnXServer& server) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    EndWhenTheDisplayGoesAway();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::_Exit(10);
    SDL_Window* const window = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!window) std::_Exit(11);
    return window;
}

// An X server or a Wayland compositor of the test's own while this lives.
class OwnDisplay {
public:
    explicit OwnDisplay(bool wayland) {
        if (wayland) {
            compositor_.emplace("bx2-test");
        } else {
            server_.emplace();
        }
    }
    bool Started() const { return compositor_ ? compositor_->Started() : !server_->Name().empty(); }
    pid_t Pid() const { return compositor_ ? compositor_->Pid() : server_->Pid(); }
    // In a test's child, as HiddenWindowOn above.
    SDL_Window* HiddenWindow() const { return compositor_ ? HiddenWindowOn(*compositor_) : HiddenWindowOn(*server_); }

private:
    std::optional<OwnXServer> server_;
    std::optional<OwnCompositor> compositor_;
};
inline constexpr const char* kNoDisplayOfItsOwn =
    "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
