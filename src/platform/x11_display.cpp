// The X display below SDL: the alert's focus and the keys held down, whether a window manager runs,
// the game window's background and where the pointer stands in it, the handlers Xlib calls when the
// connection breaks and when the server refuses a request, from whatever call found it out (an event
// pump, a buffer swap, a message box), and a watch for the windows other programs show.
#include "platform/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "platform/standard_streams.h"
#include "platform/within_the_bound.h"

namespace {

extern "C" int OnDisplayLost(Display*) { EndAsTheXServerWentAway(); }

// The game's own windows, the game's window and its alert among them: each from when it is watched
// until the game lets it go.
std::vector<Window> g_windows;

bool OfTheGame(XID resource) {
    return resource != 0 && std::find(g_windows.begin(), g_windows.end(), resource) != g_windows.end();
}

// The kinds of refusal said already: one repeated each frame (a request on a window gone) is said
// once. Past the last, nothing more is said.
struct Refusal {
    int error, request, minor;
};
Refusal g_said[16];
int g_saidCount = 0;

bool SaidAlready(const XErrorEvent& error) {
    for (int i = 0; i < g_saidCount; ++i) {
        const Refusal& said = g_said[i];
        if (said.error == error.error_code && said.request == error.request_code && said.minor == error.minor_code) {
            return true;
        }
    }
    if (g_saidCount == static_cast<int>(std::size(g_said))) return true;
    g_said[g_saidCount++] = {error.error_code, error.request_code, error.minor_code};
    return false;
}

// A request the X server refused, where Xlib's own handler would end the program unsaid, with what
// is held unwritten. One that names a window of the game's as gone means that the window went under
// the game: a compositor that ends takes down the frames of its XWayland's windows, the game's inside
// them, before its XWayland goes. Nothing can be shown any more, and GL would draw on into a window
// the server no longer has: the run ends as for the display's loss. Any other is said and the game
// goes on; a server that went is found as Xlib reads on. Called from inside Xlib, it calls none of
// it: the names of the core protocol's errors are its own.
extern "C" int OnRefusedRequest(Display*, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && OfTheGame(error->resourceid)) {
        EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the X server took its window away) and ends.\n");
    }
    if (SaidAlready(*error)) return 0;
    static const char* const kNames[] = {nullptr,     "BadRequest", "BadValue",         "BadWindow", "BadPixmap",
                                         "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",  "BadDrawable",
                                         "BadAccess", "BadAlloc",   "BadColor",         "BadGC",     "BadIDChoice",
                                         "BadName",   "BadLength",  "BadImplementation"};
    const int code = error->error_code;
    const char* const name = code < static_cast<int>(std::size(kNames)) ? kNames[code] : nullptr;
    // An extension's own error goes by its number.
    char number[16];
    std::snprintf(number, sizeof number, "error %d", code);
    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "The X server refused a request of Brondelvix 2! (%s to request %d.%d); the game goes on.\n",
        name ? name : number, error->request_code, error->minor_code);
    if (length > 0) WriteToStandardError(line, std::min(static_cast<size_t>(length), sizeof line - 1));
    return 0;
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

// The 32-bit items (windows, atoms) of a property of that type; none where the window has no
// such property, or is gone.
std::vector<unsigned long> Items(Display* display, Window window, Atom property, Atom type) {
    std::vector<unsigned long> items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x10000, False, type, &actual, &format, &count, &left,
                           &data) == Success &&
        data && actual == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

// Whether the window manager that runs keeps the list of the windows it manages on the root, as
// one that follows the desktops' common rules (EWMH) does: a window of its own names itself, and
// the list is among what it says it supports. One that went may have left the root naming a window
// that is gone, or another's.
bool ManagerListsItsWindows(Display* display, Atom list) {
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<unsigned long> own = Items(display, root, check, XA_WINDOW);
    if (own.size() != 1 || Items(display, own[0], check, XA_WINDOW) != own) return false;
    const std::vector<unsigned long> supported =
        Items(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
    return std::find(supported.begin(), supported.end(), list) != supported.end();
}

// Whether the window is still there, watched for its end from now on: a gone window's id may name a new one.
bool StillThereAndWatched(Display* display, Window window) {
    XSelectInput(display, window, StructureNotifyMask);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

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
    if (process > 0 || depth <= 0) return std::max(process, 0L);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned childCount = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) return -1;
    for (unsigned i = 0; i < childCount && process <= 0; ++i) {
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
    const InTheWindowSystem inside;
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
    const InTheWindowSystem inside;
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
    const InTheWindowSystem inside;
    // False when the pointer is on another screen of the display.
    if (!XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &buttons)) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

void EndWhenTheWindowIsTakenAway(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (window && X11Of(window, display, xwindow) && !OfTheGame(xwindow)) g_windows.push_back(xwindow);
}

void StopWatchingWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!window || !X11Of(window, display, xwindow)) return;
    std::erase(g_windows, xwindow);
}

void EndAsTheXServerWentAway() {
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the X server went away) and ends.\n");
}

int XConnectionOf(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    return window && X11Of(window, display, xwindow) ? ConnectionNumber(display) : -1;
}

void EndWhenTheDisplayGoesAway() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    OwnTheDisplay();
    XSetIOErrorHandler(OnDisplayLost);
    // SDL's own handler, set as its video starts, calls this one in turn.
    XSetErrorHandler(OnRefusedRequest);
}

// Every wait of these on the X display stands inside the window system: one stopped holds the run no
// longer than a signal's grace.
ShownWindows::ShownWindows() {
    const InTheWindowSystem inside;
    const std::optional<std::string> name = XDisplayNamed();
    // An X display that does not answer is watched no more than one that refuses, and neither is said:
    // Help's page opens all the same, the watch only telling when the browser's window shows.
    display_ = MadeWithinTheBound<Display*>([name] { return XOpenDisplay(name ? name->c_str() : nullptr); },
                                            [](Display* const& made) { return made ? ConnectionNumber(made) : -1; },
                                            [](Display*& late) {
                                                if (late) XCloseDisplay(late);
                                            })
                   .value_or(nullptr);
    if (!display_) return;
    const Window root = DefaultRootWindow(display_);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    listAtom_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    // A window manager's own window that went meanwhile is an error that Xlib's own handler would
    // end the program for.
    const XErrorHandler before = XSetErrorHandler(IgnoreTheError);
    how_ = !WindowManagerRuns(display_)                  ? How::Mapped
           : ManagerListsItsWindows(display_, listAtom_) ? How::Listed
                                                         : How::Frames;
    // Told of every change of the list, or of every child of the root that is mapped, a window
    // manager's frames among them. The list is read once that is asked, so that no change slips
    // in between.
    XSelectInput(display_, root, how_ == How::Listed ? PropertyChangeMask : SubstructureNotifyMask);
    XSync(display_, False);
    if (how_ == How::Listed) {
        // A window manager may list a window for a while after it went.
        for (const unsigned long window : Items(display_, root, listAtom_, XA_WINDOW)) {
            if (StillThereAndWatched(display_, window)) listed_.push_back(window);
        }
    }
    XSetErrorHandler(before);
}

ShownWindows::~ShownWindows() {
    if (!display_) return;
    const InTheWindowSystem inside;
    XCloseDisplay(display_);
}

std::vector<pid_t> ShownWindows::NewlyShown() {
    std::vector<pid_t> shown;
    if (!display_) return shown;
    const InTheWindowSystem inside;
    const Window root = DefaultRootWindow(display_);
    const auto named = [&](long process) {
        if (process >= 0) shown.push_back(static_cast<pid_t>(process));
    };
    // A window read after it went is an error that Xlib's own handler would end the program for.
    const XErrorHandler before = XSetErrorHandler(IgnoreTheError);
    bool listChanged = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == PropertyNotify) {
            listChanged = listChanged || event.xproperty.atom == listAtom_;
        } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            // Where a window manager runs, what is mapped there is its frame.
            named(ProcessNamedBy(display_, event.xmap.window, pidAtom_, how_ == How::Frames ? 2 : 0));
        } else if (event.type == DestroyNotify) {
            // Before the window manager drops it from its list, its id may name a new window there.
            std::erase(listed_, event.xdestroywindow.window);
        }
    }
    if (listChanged) {
        std::vector<unsigned long> listed;
        for (const unsigned long window : Items(display_, root, listAtom_, XA_WINDOW)) {
            const bool wasListed = std::find(listed_.begin(), listed_.end(), window) != listed_.end();
            if (!wasListed && !StillThereAndWatched(display_, window)) continue;
            if (!wasListed) named(ProcessNamedBy(display_, window, pidAtom_, 0));
            listed.push_back(window);
        }
        listed_ = std::move(listed);
    }
    XSetErrorHandler(before);
    return shown;
}
