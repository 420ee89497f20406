// What the platform's modules share of SDL; never included by game code.
#pragma once

#include <SDL.h>

#include "platform/session_bus.h"

// The open window, or null.
SDL_Window* PlatformWindow();
// Initialises SDL's video and events once (real backend only); false when it fails.
bool EnsureSdlVideo();
// Starts SDL subsystems with SDL kept off the termination signals (the input pump handles them,
// where SDL would turn them into a window close), and sending no quit of its own at a window's close.
// SDL connects to the session bus, or gives it up for the rest of the run, as its first subsystem
// starts, and Wayland's window frames look for it as the video starts: the video's start, which the
// game makes before anything else, stands within WithoutLaunchingASessionBus (EnsureSdlVideo).
inline int InitSdlSubSystem(Uint32 flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL 2.26 on Wayland answers a warp of the hidden pointer (its own, after every change of full
    // screen) by locking the pointer, and where the compositor has no relative pointer to lock it
    // with, showing the pointer again crashes. Play holds the pointer another way there.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_EMULATE_MOUSE_WARP, "0");
    // A window's close is taken from the game's window's own event (input.cpp): SDL's quit at the last
    // window's close counts windows kept hidden (an alert's, natively on Wayland), so that the game's
    // close after an alert sent none, and came for an alert's close before the game's window opened.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(flags);
}
