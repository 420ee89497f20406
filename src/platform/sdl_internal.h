// What the platform's modules share of SDL; never included by game code.
#pragma once

#include <SDL.h>

#include "platform/x11_display.h"

// The open window, or null.
SDL_Window* PlatformWindow();
// Initialises SDL's video and events once (real backend only); false when it fails.
bool EnsureSdlVideo();
// Starts SDL subsystems with SDL kept off the termination signals (the input pump handles them,
// where SDL would turn them into a window close) and launching no session bus.
inline int InitSdlSubSystem(Uint32 flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL 2.26 on Wayland answers a warp of the hidden pointer (its own, after every change of full
    // screen) by locking the pointer, and where the compositor has no relative pointer to lock it
    // with, showing the pointer again crashes. Play holds the pointer in relative mode instead.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_EMULATE_MOUSE_WARP, "0");
    return WithoutLaunchingASessionBus([flags] { return SDL_InitSubSystem(flags); });
}
