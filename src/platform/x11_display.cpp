// The X display below SDL: the alert's grabs, and the handler Xlib calls when the connection
// breaks, from whatever call found the server gone (an event pump, a buffer swap, a message box).
#include "platform/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

pid_t g_owner = 0;  // the game's own process, as against a copy forked from it

extern "C" int OnDisplayLost(Display*) {
    if (getpid() == g_owner) {
        const char* const line = "Brondelvix 2! lost its display (the X server went away) and ends.\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
        // What the game prints is flushed line by line; anything left is written only when no
        // other thread is in the middle of it. A forked copy leaves its parent's buffer alone.
        if (ftrylockfile(stdout) == 0) {
            fflush_unlocked(stdout);
            funlockfile(stdout);
        }
    }
    _exit(1);
}

}  // namespace

HeldInput::HeldInput(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    Display* display = XOpenDisplay(XDisplayString(info.info.x11.display));
    if (!display) return;
    const Window target = info.info.x11.window;
    bool keyboard = false, pointer = false;
    for (int attempt = 0; attempt < 50 && !(keyboard && pointer); ++attempt) {
        if (attempt > 0) SDL_Delay(10);
        if (!keyboard) {
            keyboard = XGrabKeyboard(display, target, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        }
        // A click anywhere on the screen is reported as the window's.
        if (!pointer) {
            pointer = XGrabPointer(display, target, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                   CurrentTime) == GrabSuccess;
        }
    }
    if (!keyboard && !pointer) {
        XCloseDisplay(display);
        return;
    }
    // Held keys repeat as presses alone, without a release before each.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    char keys[32];
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code) down_[code] = (keys[code / 8] >> (code % 8)) & 1;
    display_ = display;
}

HeldInput::~HeldInput() {
    if (!display_) return;
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XCloseDisplay(display_);
}

bool HeldInput::Pressed() {
    bool pressed = false;
    while (display_ && XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ButtonPress) pressed = true;
        if (e.type == KeyRelease) down_[e.xkey.keycode & 0xFF] = false;
        if (e.type == KeyPress) {
            pressed = pressed || !down_[e.xkey.keycode & 0xFF];
            down_[e.xkey.keycode & 0xFF] = true;
        }
    }
    return pressed;
}

void EndWhenTheDisplayGoesAway() {
    if (g_owner != 0) return;
    g_owner = getpid();
    XSetIOErrorHandler(OnDisplayLost);
}
