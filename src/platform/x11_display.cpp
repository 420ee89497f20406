// The X display below SDL: the alert's focus and the keys held down, whether a window manager runs,
// the game window's background and where the pointer stands in it, the handler Xlib calls when the
// connection breaks, from whatever call found the server gone (an event pump, a buffer swap, a
// message box), and a watch for the windows other programs show.
#include "platform/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>

#include "platform/held_writes.h"

namespace {

pid_t g_owner = 0;  // the game's own process, as against a copy forked from it

extern "C" int OnDisplayLost(Display*) {
    // A forked copy leaves its parent's output and files alone.
    if (getpid() != g_owner) _exit(1);
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the X server went away) and ends.\n");
}

// SDL's own connection and the window's X id; false on another window system.
bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) {
        return false;
    }
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// Every window manager takes the root window's substructure, which only one client can.
bool WindowManagerRuns(Display* display) {
    XWindowAttributes root;
    return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

int IgnoreTheError(Display*, XErrorEvent*) { return 0; }

// The process a window names as its own (_NET_WM_PID), or, where it names none, the first that a
// window inside it names, `depth` levels down at most: a window manager's frame holds the
// program's window, and perhaps a window of its own around that. 0 where none does; -1 where the
// window is gone.
long ProcessNamedBy(Display* display, Window window, Atom pidAtom, int depth) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) !=
        Success) {
        return -1;
    }
    long process = 0;
    if (data && type == XA_CARDINAL && format == 32 && count == 1) {
        process = *reinterpret_cast<const long*>(data);
    }
    if (data) XFree(data);
    if (process > 0) return process;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned childCount = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) return -1;
    for (unsigned i = 0; i < childCount && depth > 0 && process <= 0; ++i) {
        process = ProcessNamedBy(display, children[i], pidAtom, depth - 1);
    }
    if (children) XFree(children);
    return std::max(process, 0L);
}

KeySym KeysymOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
            return XK_Return;
        case SDLK_KP_ENTER:
            return XK_KP_Enter;
        case SDLK_ESCAPE:
            return XK_Escape;
        default:
            // Printable ASCII: SDL's key code and X's keysym are the character itself.
            return key >= 0x20 && key < 0x7F ? static_cast<KeySym>(key) : NoSymbol;
    }
}

}  // namespace

void TakeKeyboardFocus(SDL_Window* window) {
    SDL_RaiseWindow(window);
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow) || WindowManagerRuns(display)) {
        SDL_SetWindowInputFocus(window);
        return;
    }
    // SDL's own request would leave the keyboard with no window at all once this one is gone.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable) return;
    XSetInputFocus(display, xwindow, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

std::vector<SDL_Keycode> KeysDown(SDL_Window* window, const std::vector<SDL_Keycode>& keys) {
    std::vector<SDL_Keycode> down;
    Display* display = nullptr;
    Window xwindow = 0;
    if (keys.empty() || !X11Of(window, display, xwindow)) return down;
    char map[32];
    XQueryKeymap(display, map);
    for (const SDL_Keycode key : keys) {
        const KeySym sym = KeysymOf(key);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code != 0 && ((map[code / 8] >> (code % 8)) & 1)) down.push_back(key);
    }
    return down;
}

bool WindowIsManaged(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    return !X11Of(window, display, xwindow) || WindowManagerRuns(display);
}

void ShowBlackBeforeFrames(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return;
    // 0 is black in the true-colour visuals GL draws in. SDL leaves the window without a
    // background, and a window manager's frame behind it shows through where it grows.
    XSetWindowBackground(display, xwindow, 0);
    XFlush(display);
}

bool PointerInWindow(SDL_Window* window, int& x, int& y) {
    // SDL follows the pointer into the window and out of it. X tells where the pointer would stand in
    // the window even while another window over it has it, and XWayland tells where it last saw the
    // pointer while the pointer is over none of its windows.
    if (SDL_GetMouseFocus() != window) return false;
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) {
        SDL_GetMouseState(&x, &y);
        return true;
    }
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned buttons = 0;
    // False when the pointer is on another screen of the display.
    if (!XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &buttons)) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

void EndWhenTheDisplayGoesAway() {
    if (g_owner != 0) return;
    g_owner = getpid();
    XSetIOErrorHandler(OnDisplayLost);
}

ShownWindows::ShownWindows() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    // Told of every child of the root that is mapped, which a window manager's frames are too.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSync(display_, False);
}

ShownWindows::~ShownWindows() {
    if (display_) XCloseDisplay(display_);
}

std::vector<pid_t> ShownWindows::NewlyShown() {
    std::vector<pid_t> shown;
    if (!display_) return shown;
    // A window read after it went is an error that Xlib's own handler would end the program for.
    const XErrorHandler before = XSetErrorHandler(IgnoreTheError);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display_) ||
            event.xmap.override_redirect) {
            continue;
        }
        const long process = ProcessNamedBy(display_, event.xmap.window, pidAtom_, 2);
        if (process >= 0) shown.push_back(static_cast<pid_t>(process));
    }
    XSetErrorHandler(before);
    return shown;
}
