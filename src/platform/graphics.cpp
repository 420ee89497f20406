// The screen: display modes, the window and its GL context, the draw calls of both
// backends, their recording for layout tests, and the paced Flip.
#include "platform/graphics.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/display_watch.h"
#include "platform/files.h"
#include "platform/gl_backend.h"
#include "platform/graphics_internal.h"
#include "platform/input.h"
#include "platform/input_internal.h"
#include "platform/load_watchdog.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "platform/session_bus.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/x11_display.h"

namespace {

// What the game gets before any display answers, and on the headless backend unless a
// test describes another display.
constexpr GraphicsMode kFallbackMode = {1024, 768, 32, 60};
constexpr int kDefaultHertz = 60;

// The headless display: its listed modes (none: the desktop mode is the one entry), its
// desktop, the modes it refuses to open, and every Graphics call it was asked for.
std::vector<GraphicsMode> g_headlessModes;
GraphicsMode g_headlessDesktop = kFallbackMode;
std::function<bool(const GraphicsMode&)> g_headlessRefusal;
std::vector<GraphicsCall> g_graphicsCalls;

// BX2_REFUSE_OPENS: the ordinals of the Graphics calls to refuse, and the calls counted so far.
std::set<long long> g_refusedOpens;
long long g_opensAsked = 0;

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
bool g_open = false;
// The game's canvas, which it lays out in whatever the window turns out to be, and the window
// as it is now.
ScreenGeometry g_screen;
int g_generation = 0;
int g_refresh = kDefaultHertz;
int g_swapInterval = -1;  // not set yet
bool g_shutdownRegistered = false;
int g_lastFrameDrawCalls = 0;
bool g_lastFrameDrawn = false;
// Where the window stood before it went full screen, its frame's top-left corner (its own where it
// has no frame), and its size: a window of that size comes back there. Empty while none was seen.
std::optional<SDL_Rect> g_beforeFullScreen;

// The window system told of the window since the last flip: it may have asked for the window's
// picture, or sent a state that takes effect only with the window's next frame (a Wayland
// compositor's configure, acknowledged but not yet committed). Set from SDL's event watch.
std::atomic<bool> g_windowEvent{false};

bool g_flipped = false;
std::chrono::steady_clock::time_point g_lastFlip;

bool g_recording = false;
std::vector<DrawCall> g_calls;

GraphicsMode ModeFrom(const SDL_DisplayMode& m) {
    int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    // 24-bit colour is stored in 32-bit pixels; the game knows it as 32.
    if (bits == 24 || bits == 0) bits = 32;
    return {m.w, m.h, bits, m.refresh_rate > 0 ? m.refresh_rate : kDefaultHertz};
}

GraphicsMode DesktopMode() {
    if (IsHeadless()) return g_headlessDesktop;
    SDL_DisplayMode m;
    if (!EnsureSdlVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0 || m.w <= 0 || m.h <= 0) return kFallbackMode;
    return ModeFrom(m);
}

std::vector<GraphicsMode> ListModes() {
    if (IsHeadless()) return g_headlessModes.empty() ? std::vector<GraphicsMode>{g_headlessDesktop} : g_headlessModes;
    if (!EnsureSdlVideo()) return {kFallbackMode};
    std::vector<GraphicsMode> modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        GraphicsMode mode = ModeFrom(m);
        // Pixel formats that differ only in layout look the same to the game.
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
    if (modes.empty()) modes.push_back(DesktopMode());
    return modes;
}

// weston keeps a full-screen window's black backdrop over the desktop once the window is hidden
// there, over any window shown after it (an alert): the window leaves full screen, and shows a
// frame in its new state, before it goes. A second at most for the compositor to answer.
void LeaveFullScreenOnWayland() {
    if (!g_window || !g_context || !OnWayland() || !(SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN)) return;
    g_windowEvent = false;
    if (SDL_SetWindowFullscreen(g_window, 0) != 0) return;
    for (const Uint32 start = SDL_GetTicks(); !g_windowEvent && SDL_GetTicks() - start < 1000;) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    GlClearWindow();
    SDL_GL_SwapWindow(g_window);
}

void CloseWindow() {
    const InTheWindowSystem inside;
    LeaveFullScreenOnWayland();
    // The frames kept go with the screen, headless too.
    GlEnd();
    if (g_context) SDL_GL_DeleteContext(g_context);
    if (g_window) {
        SDL_DelEventWatch(WatchWindowEvents, nullptr);
        LetGoOfWindow(g_window);
    }
    g_context = nullptr;
    g_window = nullptr;
    g_beforeFullScreen.reset();
    g_screen = GeometryFor(g_screen.canvasWidth, g_screen.canvasHeight, 0, 0, 0, 0);
}

// Whatever size the window has now, the game's own choice, its window manager's or its
// compositor's: the canvas is shown whole in it and the pointer mapped back. True when it
// changed, the next frame then drawn whole.
bool ReadWindowSize() {
    if (!g_window) return false;
    int unitsWidth = 0, unitsHeight = 0, pixelsWidth = 0, pixelsHeight = 0;
    SDL_GetWindowSize(g_window, &unitsWidth, &unitsHeight);
    SDL_GL_GetDrawableSize(g_window, &pixelsWidth, &pixelsHeight);
    const ScreenGeometry now =
        GeometryFor(g_screen.canvasWidth, g_screen.canvasHeight, unitsWidth, unitsHeight, pixelsWidth, pixelsHeight);
    if (now == g_screen) return false;
    g_screen = now;
    GlRedrawNext();
    return true;
}

// The pointer over a window that moved or changed size stands over another point of the canvas,
// though it sent no motion: one is queued where it stands, for the game to see the point under
// it now, the lit button and the drawn pointer with it. Not while SDL reports motion alone
// (relative mode), where the pointer's place means nothing. False where the pointer stands off the
// window.
bool MapPointerAgain(bool sizeChanged) {
    int x = 0, y = 0, lastX = 0, lastY = 0;
    if (SDL_GetRelativeMouseMode()) return true;
    if (!PointerInWindow(g_window, x, y)) return false;
    const Uint32 buttons = SDL_GetMouseState(&lastX, &lastY);
    if (!sizeChanged && x == lastX && y == lastY) return true;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.timestamp = SDL_GetTicks();
    motion.motion.windowID = SDL_GetWindowID(g_window);
    motion.motion.state = buttons;
    motion.motion.x = x;
    motion.motion.y = y;
    // Straight into the queue: this runs inside SDL's own dispatch of the window's event.
    SDL_PeepEvents(&motion, 1, SDL_ADDEVENT, 0, 0);
    return true;
}

// XWayland names its screens XWAYLAND0, XWAYLAND1 and on, as SDL tells them.
bool OnXWayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* screen = SDL_GetDisplayName(std::max(SDL_GetWindowDisplayIndex(g_window), 0));
    return driver && std::string(driver) == "x11" && screen && std::string(screen).rfind("XWAYLAND", 0) == 0;
}

// The screen's place and size on the desktop; the game's fallback size where SDL cannot say.
SDL_Rect ScreenBounds(int display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
        bounds = {0, 0, kFallbackMode.width, kFallbackMode.height};
    }
    return bounds;
}

// Full screen takes the desktop as it is and scales the picture onto it: a change of the
// display's mode is the compositor's to refuse, and mostly it does.
int RefreshOf(SDL_Window* window, int hertz, bool fullscreen) {
    SDL_DisplayMode desktop;
    if (fullscreen && SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &desktop) == 0 &&
        desktop.refresh_rate > 0) {
        return desktop.refresh_rate;
    }
    return hertz > 0 ? hertz : kDefaultHertz;
}

// Where the window's frame stands, by its top-left corner, and the window's size. SDL gives the
// place of the window inside the frame.
SDL_Rect FramePlace(SDL_Window* window) {
    SDL_Rect place{};
    int top = 0, left = 0;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
    return {place.x - left, place.y - top, place.w, place.h};
}

// Asks for the window's frame at (x, y), where a window manager puts a frame when the window in it
// is asked for. SDL takes off the frame it knows of before it asks, and just out of full screen it
// knows of none yet (it learns of one from the window manager's answers): what it will take off is
// added first.
void PlaceFrame(SDL_Window* window, int x, int y) {
    int top = 0, left = 0;
    SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
    SDL_SetWindowPosition(window, x + left, y + top);
}

// The open window becomes the new screen without being closed: its GL context and every texture
// on it stay, and no window system sees a window destroyed (SDL 2.26's Wayland decorations
// crash on a late callback to a destroyed one). It shows black first: a window system shows
// the last picture, or part of it, until the first frame at the new size comes.
bool SwitchWindow(int width, int height, int depth, int hertz) {
    const InTheWindowSystem inside;
    const bool fullscreen = depth != 0;
    const bool wasFullscreen = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
    GlClearWindow();
    SDL_GL_SwapWindow(g_window);
    // Where no window manager places the window, it is moved before it is sized: it never has its
    // new size anywhere but in its new place.
    const SDL_Rect screen = ScreenBounds(std::max(SDL_GetWindowDisplayIndex(g_window), 0));
    if (fullscreen) {
        if (!wasFullscreen) {
            g_beforeFullScreen = FramePlace(g_window);
            // Where no window manager takes the request, the window covers the screen all the same.
            // Where one does, it alone changes the window: what it keeps to give back is the
            // window as it stood, not one already moved and sized to the screen (mutter gives
            // that back, in the screen's corner).
            if (!WindowIsManaged(g_window)) {
                SDL_SetWindowPosition(g_window, screen.x, screen.y);
                SDL_SetWindowSize(g_window, screen.w, screen.h);
            }
        }
        if (SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    } else {
        if (wasFullscreen && SDL_SetWindowFullscreen(g_window, 0) != 0) return false;
        // Back from full screen at the size it had, the window stands where it stood; any other
        // is centred.
        const std::optional<SDL_Rect> before = wasFullscreen ? g_beforeFullScreen : std::nullopt;
        if (before && before->w == width && before->h == height) {
            PlaceFrame(g_window, before->x, before->y);
        } else {
            SDL_SetWindowPosition(g_window, screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2);
        }
        SDL_SetWindowSize(g_window, width, height);
    }
    g_refresh = RefreshOf(g_window, hertz, fullscreen);
    return true;
}

// The desktop shows the game's own picture on its window and in its task lists. A data folder
// without one keeps the desktop's default; one that cannot be read is only said.
void SetWindowIcon(SDL_Window* window) {
    const std::string path = DataFolder() + "data/images/icon.png";
    if (FileType(path) != FileKind::kFile) return;
    const TPixmapPtr icon = LoadPixmap(path);
    SDL_Surface* surface = nullptr;
    if (icon && icon->width > 0 && icon->height > 0) {
        surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->PixelPtr(0, 0), icon->width, icon->height, 32,
                                                     icon->pitch * 4, SDL_PIXELFORMAT_RGBA32);
    }
    if (!surface) {
        SayOnStandardError("The window icon " + path +
                           " could not be read; the window has the desktop's default icon.");
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

bool OpenWindow(int width, int height, int depth, int hertz) {
    const InTheWindowSystem inside;
    if (!EnsureSdlVideo()) return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    const bool fullscreen = depth != 0;
    std::string title = Latin1ToUtf8(AppTitle);
    // Resizable, so that a window manager's own full screen, maximising or tiling can size it:
    // the picture follows whatever size it is given.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    SDL_Rect place = {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), width,
                      height};
    if (fullscreen) {
        // A window manager makes the window cover the screen; where there is none, it already does.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        place = ScreenBounds(0);
    }
    // SDL takes the pointer for its window while it holds a button down, so that a drag out of the
    // window is followed, which on X the press's own grab already does. But SDL keeps a button down
    // whose release went to another window as the focus left, and took the pointer the next time
    // play let it go: over the window's frame the desktop's pointer was the game's hidden one, and
    // the game drew its own at the window's edge.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Made hidden, as SDL makes every window, and shown only where the display is still there.
    g_window = [&] {
        const StartInTheWindowSystem start;
        return SDL_CreateWindow(title.c_str(), place.x, place.y, place.w, place.h, flags);
    }();
    if (!g_window) return false;
    ShowWatchedWindow(g_window);
    ShowBlackBeforeFrames(g_window);
    SDL_AddEventWatch(WatchWindowEvents, nullptr);
    SetWindowIcon(g_window);
    g_refresh = RefreshOf(g_window, hertz, fullscreen);
    const bool current = [&] {
        const StartInTheWindowSystem start;
        g_context = SDL_GL_CreateContext(g_window);
        return g_context && SDL_GL_MakeCurrent(g_window, g_context) == 0;
    }();
    if (!current) {
        CloseWindow();
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    g_swapInterval = 1;
    return true;
}

// Frames never come faster than the refresh rate: the game's speed comes from measured
// milliseconds, and a frame of 0 ms would freeze it.
void PaceFrame() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    if (g_flipped && !UsingTestClock()) {
        Clock::time_point due = g_lastFlip + std::chrono::microseconds(1000000 / std::max(g_refresh, 1));
        if (now < due) {
            std::this_thread::sleep_until(due);
            now = Clock::now();
        }
    }
    g_lastFlip = now;
    g_flipped = true;
}

// Where the four corners of a w x h box at item point (bx, by) land.
void PlaceBox(const DrawState& s, float x, float y, float hx, float hy, float bx, float by, float w, float h,
              Point out[4]) {
    out[0] = PlacePoint(s, x, y, hx, hy, bx, by);
    out[1] = PlacePoint(s, x, y, hx, hy, bx + w, by);
    out[2] = PlacePoint(s, x, y, hx, hy, bx + w, by + h);
    out[3] = PlacePoint(s, x, y, hx, hy, bx, by + h);
}

DrawCall& Record(DrawKind kind, float x, float y) {
    DrawCall& call = g_calls.emplace_back();
    call.kind = kind;
    call.state = CurrentDrawState();
    call.x = x;
    call.y = y;
    return call;
}

void DrawGlyphs(const DrawState& s, const TImageFont& font, const std::string& text, float x, float y) {
    if (!font.atlas || font.atlas->frames.empty()) return;
    TImage& atlas = *font.atlas;
    unsigned texture = GlTexture(atlas, 0);
    if (!texture || atlas.width <= 0 || atlas.height <= 0) return;
    float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    int pen = 0;
    for (unsigned char c : text) {
        const TGlyph& g = font.glyphs[c];
        if (g.present && g.w > 0 && g.h > 0) {
            Point corners[4];
            PlaceBox(s, x, y, s.handleX, s.handleY, static_cast<float>(pen + g.offsetX), static_cast<float>(g.offsetY),
                     static_cast<float>(g.w), static_cast<float>(g.h), corners);
            GlQuad(s, texture, corners, g.x / aw, g.y / ah, (g.x + g.w) / aw, (g.y + g.h) / ah);
        }
        pen += g.advance;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
namespace {
// Why SDL's video could not be used; empty while it is up or not yet tried.
std::string g_videoRefusal;

// Without a display SDL quietly falls back to drivers that draw nowhere: the game would run
// unseen for ever. Only the headless backend may run without a window.
bool IsInvisibleDriver(const char* name) {
    return name && (std::string(name) == "offscreen" || std::string(name) == "dummy" || std::string(name) == "evdev");
}
}  // namespace

namespace {

// The video drivers SDL is to try, in its order: those SDL_VIDEODRIVER names, else all of its own.
std::vector<std::string> VideoDriversToTry() {
    std::vector<std::string> drivers;
    const char* const asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked || !*asked) {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
        return drivers;
    }
    std::string named = asked;
    for (char& c : named) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t from = 0; from <= named.size();) {
        const size_t end = std::min(named.find(',', from), named.size());
        if (end > from) drivers.push_back(named.substr(from, end - from));
        from = end + 1;
    }
    return drivers;
}

// SDL's video started on the drivers whose display answered (DriversWhoseDisplaysAnswer): 0 where it
// started, -1 where it would not, -2 where no driver was left to try. What SDL's start meets writes
// on standard error on its own (libwayland's words, Mesa's) is caught into `said`.
int StartSdlVideo(std::string& why, std::string& said) {
    const std::vector<std::string> drivers = VideoDriversToTry();
    const std::vector<std::string> handed = DriversWhoseDisplaysAnswer(drivers, why);
    if (handed.empty()) return -2;
    if (handed != drivers) {
        std::string list;
        for (const std::string& driver : handed) list += (list.empty() ? "" : ",") + driver;
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, list.c_str(), SDL_HINT_OVERRIDE);
    }
    // A fault is taken for a compositor's loss only where SDL may start on one.
    const bool onACompositor = std::find(handed.begin(), handed.end(), "wayland") != handed.end();
    const auto start = [] { return InitSdlSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); };
    int init = -1;
    WithoutLaunchingASessionBus([&] {
        said = OneLine(CaughtOnStandardError([&] { init = onACompositor ? StartingOnTheCompositor(start) : start(); }));
        return init;
    });
    return init;
}

}  // namespace

bool EnsureSdlVideo() {
    if (IsHeadless()) return false;
    static int state = 0;  // 1 up, -1 failed: no display will appear later in the run
    if (state != 0) return state == 1;
    state = -1;
    // SDL's connection, and the looks before it, wait for a display that may never answer.
    const StartInTheWindowSystem start;
    // Before SDL's first connection, which is where a lost display will be found.
    EndWhenTheDisplayGoesAway();
    // Read before libwayland takes it from the environment.
    const int givenConnection = WaylandSocketGiven();
    std::string why, said;
    const int started = StartSdlVideo(why, said);
    if (started == -2) {
        g_videoRefusal = "no display was found";
    } else if (started != 0) {
        g_videoRefusal = std::string("the video system would not start (") + SDL_GetError() + ")";
    } else if (const char* driver = SDL_GetCurrentVideoDriver(); IsInvisibleDriver(driver)) {
        g_videoRefusal = std::string("no display was found (SDL offered only its \"") + driver +
                         "\" video driver, which shows nothing)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        state = 1;
        WatchTheConnectionFromTheStart(givenConnection);
    }
    if (state != 1) {
        // The game says why itself: in the looks' words where a display named was left out, and what
        // the libraries said goes.
        if (!why.empty()) g_videoRefusal = why;
        return false;
    }
    // Where SDL went on without a display named, the game says which and why; what a library said as
    // SDL started is said as that library's, on the display it started on.
    if (!why.empty()) WriteToStandardError("Brondelvix 2! starts on another display: " + why + ".\n");
    if (!said.empty()) {
        WriteToStandardError("A library said, as Brondelvix 2! started on " + DisplayOf(SDL_GetCurrentVideoDriver()) +
                             ": " + said + "\n");
    }
    return true;
}

bool DisplayNamed() {
    for (const char* const variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* const name = std::getenv(variable);
        if (name && *name) return true;
    }
    return false;
}

bool DisplayAvailable(std::string& why) {
    why.clear();
    if (IsHeadless() || EnsureSdlVideo()) return true;
    why = g_videoRefusal;
    return false;
}

SDL_Window* PlatformWindow() { return g_window; }

int WatchWindowEvents(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    GlRedrawNext();
    const Uint8 what = event->window.event;
    if (g_window && event->window.windowID == SDL_GetWindowID(g_window)) g_windowEvent = true;
    if ((what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_RESIZED || what == SDL_WINDOWEVENT_MOVED) &&
        g_window && event->window.windowID == SDL_GetWindowID(g_window)) {
        const bool sizeChanged = ReadWindowSize();
        if (g_open) MapPointerAgain(sizeChanged);
    }
    return 0;
}

Letterbox LetterboxFor(int canvasWidth, int canvasHeight, int windowWidth, int windowHeight) {
    if (canvasWidth <= 0 || canvasHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    Letterbox box;
    const long long across = static_cast<long long>(windowWidth) * canvasHeight;
    const long long down = static_cast<long long>(windowHeight) * canvasWidth;
    if (across <= down) {
        // Narrower than the canvas's shape: full width, bars above and below.
        box.w = windowWidth;
        box.h = static_cast<int>((static_cast<long long>(windowWidth) * canvasHeight * 2 + canvasWidth) /
                                 (2LL * canvasWidth));
    } else {
        box.h = windowHeight;
        box.w = static_cast<int>((static_cast<long long>(windowHeight) * canvasWidth * 2 + canvasHeight) /
                                 (2LL * canvasHeight));
    }
    box.w = std::max(box.w, 1);
    box.h = std::max(box.h, 1);
    box.x = (windowWidth - box.w) / 2;
    box.y = (windowHeight - box.h) / 2;
    return box;
}

CanvasPoint WindowToCanvas(const Letterbox& box, int canvasWidth, int canvasHeight, double x, double y) {
    if (box.w <= 0 || box.h <= 0 || canvasWidth <= 0 || canvasHeight <= 0) {
        return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
    }
    const double cx = std::floor((x - box.x) * canvasWidth / box.w);
    const double cy = std::floor((y - box.y) * canvasHeight / box.h);
    return {static_cast<int>(std::clamp(cx, 0.0, canvasWidth - 1.0)),
            static_cast<int>(std::clamp(cy, 0.0, canvasHeight - 1.0))};
}

CanvasPoint CanvasToWindow(const Letterbox& box, int canvasWidth, int canvasHeight, int x, int y) {
    if (box.w <= 0 || box.h <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return {x, y};
    return {box.x + static_cast<int>(std::floor((x + 0.5) * box.w / canvasWidth)),
            box.y + static_cast<int>(std::floor((y + 0.5) * box.h / canvasHeight))};
}

ScreenGeometry GeometryFor(int canvasWidth, int canvasHeight, int unitsWidth, int unitsHeight, int pixelsWidth,
                           int pixelsHeight) {
    ScreenGeometry screen;
    screen.canvasWidth = canvasWidth;
    screen.canvasHeight = canvasHeight;
    screen.unitsWidth = unitsWidth;
    screen.unitsHeight = unitsHeight;
    screen.pixelsWidth = pixelsWidth;
    screen.pixelsHeight = pixelsHeight;
    screen.box = LetterboxFor(canvasWidth, canvasHeight, pixelsWidth, pixelsHeight);
    return screen;
}

const ScreenGeometry& CurrentScreenGeometry() { return g_screen; }

CanvasPoint PointerToCanvas(const ScreenGeometry& screen, int x, int y) {
    if (screen.unitsWidth <= 0 || screen.unitsHeight <= 0 || screen.box.w <= 0 || screen.box.h <= 0) return {x, y};
    // The middle of the pointer's unit, in the drawable's pixels, where the box is.
    const double px = (x + 0.5) * screen.pixelsWidth / screen.unitsWidth;
    const double py = (y + 0.5) * screen.pixelsHeight / screen.unitsHeight;
    return WindowToCanvas(screen.box, screen.canvasWidth, screen.canvasHeight, px, py);
}

CanvasPoint CanvasToPointer(const ScreenGeometry& screen, int x, int y) {
    if (screen.pixelsWidth <= 0 || screen.pixelsHeight <= 0 || screen.box.w <= 0 || screen.box.h <= 0) return {x, y};
    const CanvasPoint p = CanvasToWindow(screen.box, screen.canvasWidth, screen.canvasHeight, x, y);
    return {static_cast<int>(std::floor((p.x + 0.5) * screen.unitsWidth / screen.pixelsWidth)),
            static_cast<int>(std::floor((p.y + 0.5) * screen.unitsHeight / screen.pixelsHeight))};
}

CanvasPoint PointerToCanvas(int x, int y) { return g_open ? PointerToCanvas(g_screen, x, y) : CanvasPoint{x, y}; }
CanvasPoint CanvasToPointer(int x, int y) { return g_open ? CanvasToPointer(g_screen, x, y) : CanvasPoint{x, y}; }

MotionScale PointerMotionScale() {
    const ScreenGeometry& s = g_screen;
    if (!g_window || !g_open || s.unitsWidth <= 0 || s.unitsHeight <= 0 || s.box.w <= 0 || s.box.h <= 0) return {};
    return {static_cast<double>(s.pixelsWidth) / s.unitsWidth * s.canvasWidth / s.box.w,
            static_cast<double>(s.pixelsHeight) / s.unitsHeight * s.canvasHeight / s.box.h};
}

int CountGraphicsModes() { return static_cast<int>(ListModes().size()); }

bool GetGraphicsMode(int index, int& width, int& height, int& depth, int& hertz) {
    std::vector<GraphicsMode> modes = ListModes();
    if (index < 0 || index >= static_cast<int>(modes.size())) return false;
    const GraphicsMode& m = modes[index];
    width = m.width, height = m.height, depth = m.depth, hertz = m.hertz;
    return true;
}

int DesktopWidth() { return DesktopMode().width; }
int DesktopHeight() { return DesktopMode().height; }
int DesktopDepth() { return DesktopMode().depth; }
int DesktopHertz() { return DesktopMode().hertz; }

bool Graphics(int width, int height, int depth, int hertz, int flags) {
    // An open window is switched in place to the new screen; a refused one stays closed.
    if (g_open) {
        g_open = false;
        g_screen.canvasWidth = g_screen.canvasHeight = 0;
        GlEnd();
    }
    if (IsHeadless() || !g_window) EndGraphics();
    // A clip is a rectangle of the old screen's pixels: on a new screen it would crop every
    // menu to the old size until something set another.
    SetViewport(0, 0, 0, 0);
    GraphicsCall& call = g_graphicsCalls.emplace_back();
    call.mode = {width, height, depth, hertz};
    call.flags = flags;
    ++g_opensAsked;
    if (width <= 0 || height <= 0) return false;
    if (IsHeadless() && g_headlessRefusal && g_headlessRefusal(call.mode)) return false;
    if (g_refusedOpens.count(g_opensAsked) != 0) return false;
    if (!g_shutdownRegistered) {
        g_shutdownRegistered = true;
        RegisterShutdown(20, [] {
            g_shutdownRegistered = false;
            EndGraphics();
        });
    }
    const bool inPlace = !IsHeadless() && g_window && g_context;
    if (IsHeadless()) {
        g_refresh = hertz > 0 ? hertz : kDefaultHertz;
    } else if (inPlace ? !SwitchWindow(width, height, depth, hertz) : !OpenWindow(width, height, depth, hertz)) {
        return false;
    }
    g_screen = GeometryFor(width, height, 0, 0, 0, 0);
    g_open = true;
    call.opened = true;
    // Every texture made so far belonged to the old context: images upload again lazily. A
    // window switched in place keeps its context and its textures.
    if (!inPlace) ++g_generation;
    GlBegin(width, height, g_generation, g_context != nullptr);
    ReadWindowSize();
    // The canvas is new, and SDL tells of no change to a size it set itself: the pointer is
    // mapped anew here, and again as the window system moves the window. A window that opens where
    // the pointer is not shows none of the game's pointer until the pointer comes over it (natively
    // on Wayland, where no motion came yet, the game's would stand in the window's corner). XWayland
    // tells of the pointer where it last knew it on its screen until the pointer first comes over
    // one of its windows (its screen's middle as it starts), and of an entry into a window that
    // opens there, a centred one: the game's pointer stood in the middle, a button lit under it, with
    // the pointer elsewhere. There no place counts until the pointer moves.
    if (g_window && !inPlace && OnXWayland()) {
        PointerOffUntilAMotionThatMoves();
    } else if (g_window && !MapPointerAgain(true)) {
        SystemPointerOffWindow();
    }
    return true;
}

void EndGraphics() {
    // A switch that failed left the window up, closed to the game.
    if (!g_open && !g_window) return;
    CloseWindow();
    g_open = false;
    g_screen = {};
}

bool GraphicsOpen() { return g_open; }
int GraphicsWidth() { return g_screen.canvasWidth; }
int GraphicsHeight() { return g_screen.canvasHeight; }
int GraphicsGeneration() { return g_generation; }

void SetHeadlessGraphicsModes(std::vector<GraphicsMode> modes) { g_headlessModes = std::move(modes); }
void SetHeadlessDesktopMode(const GraphicsMode& mode) { g_headlessDesktop = mode; }
void SetHeadlessGraphicsRefusal(std::function<bool(const GraphicsMode&)> refuse) {
    g_headlessRefusal = std::move(refuse);
}
const std::vector<GraphicsCall>& RecordedGraphicsCalls() { return g_graphicsCalls; }
void ResetHeadlessGraphics() {
    g_headlessModes.clear();
    g_headlessDesktop = kFallbackMode;
    g_headlessRefusal = nullptr;
    g_graphicsCalls.clear();
}

void ApplyOpenRefusalsFromEnvironment() {
    g_refusedOpens.clear();
    g_opensAsked = 0;
    const char* v = std::getenv("BX2_REFUSE_OPENS");
    if (!v) return;
    // Digits and commas only, each number from 1 up: a typing mistake must not pass unseen.
    std::set<long long> ordinals;
    long long number = 0;
    bool ok = true, inNumber = false;
    for (const char* c = v;; ++c) {
        if (*c >= '0' && *c <= '9') {
            number = number * 10 + (*c - '0');
            inNumber = true;
            if (number > 1000000) ok = false;
        } else if ((*c == ',' || *c == 0) && inNumber && number >= 1) {
            ordinals.insert(number);
            number = 0;
            inNumber = false;
        } else {
            ok = false;
        }
        if (!ok || *c == 0) break;
    }
    if (!ok) {
        WriteToStandardError("BX2_REFUSE_OPENS must be a list of whole numbers from 1 up such as \"2,3\", not \"" +
                             std::string(v) + "\"; every screen is opened as asked.\n");
        return;
    }
    g_refusedOpens = std::move(ordinals);
}

void Cls() {
    if (g_recording) Record(DrawKind::Cls, 0, 0);
    GlClear(CurrentDrawState());
}

void Flip(int sync) {
    if (g_recording) Record(DrawKind::Flip, 0, 0);
    // This frame is drawn whole after a window event, and answers what the window system asked.
    g_windowEvent = false;
    // A frame the same as the one on screen is neither drawn nor swapped, but paced as any.
    g_lastFrameDrawn = GlEndFrame();
    if (g_lastFrameDrawn && g_context) {
        int interval = sync == 0 ? 0 : 1;
        if (interval != g_swapInterval) {
            SDL_GL_SetSwapInterval(interval);
            g_swapInterval = interval;
        }
        const InTheWindowSystem inside;
        SDL_GL_SwapWindow(g_window);
    }
    g_lastFrameDrawCalls = GlTakeDrawCalls();
    PaceFrame();
    PumpEvents();
    ClockFrameTick();
    TraceFrame();
}

void WaitShowingLastFrame(int ms) {
    ShowSystemPointerUntilBack();
    if (IsHeadless() || !g_window || !g_context) {
        Delay(ms);
        return;
    }
    // Short naps, after each of which SDL takes in what the window system sent, keeping it for the
    // caller's next pump: an event of the window's is answered within a nap. To weston a window that
    // commits no frame keeps the state it had before it lost the focus, so a click on its title bar
    // gave it no focus back: the last frame is shown again at every event. Anything queued ends the
    // wait, so that the caller sees a close or a key within a nap, not at the wait's end; so does a
    // signal, which the caller's pump takes.
    constexpr Uint32 kNapMs = 20;
    const InTheWindowSystem inside;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (g_windowEvent.exchange(false) && GlShowLastFrame()) SDL_GL_SwapWindow(g_window);
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
            TerminationSignalPending()) {
            return;
        }
        const Uint32 passed = SDL_GetTicks() - start;
        if (passed >= static_cast<Uint32>(ms)) return;
        SDL_Delay(std::min(kNapMs, static_cast<Uint32>(ms) - passed));
    }
}

// ---------------------------------------------------------------------------
void DrawRect(float x, float y, float width, float height) {
    const DrawState& s = CurrentDrawState();
    Point corners[4];
    PlaceBox(s, x, y, s.handleX, s.handleY, 0, 0, width, height, corners);
    if (g_recording) {
        DrawCall& call = Record(DrawKind::Rect, x, y);
        call.w = width;
        call.h = height;
        call.corners.assign(corners, corners + 4);
    }
    GlQuad(s, 0, corners, 0, 0, 0, 0);
}

void DrawLine(float x1, float y1, float x2, float y2) {
    const DrawState& s = CurrentDrawState();
    // The line is an item starting at its first point, so the handle and transform
    // act on it as on a rectangle there.
    Point a = PlacePoint(s, x1, y1, s.handleX, s.handleY, 0, 0);
    Point b = PlacePoint(s, x1, y1, s.handleX, s.handleY, x2 - x1, y2 - y1);
    if (g_recording) {
        DrawCall& call = Record(DrawKind::Line, x1, y1);
        call.w = x2;
        call.h = y2;
        call.corners = {a, b};
    }
    GlLine(s, a, b);
}

void DrawImage(const TImagePtr& image, float x, float y, int frame) {
    // A missing image or frame raises, for the caller's handler to catch.
    TImage& img = Deref(image);
    At(img.frames, frame);
    const DrawState& s = CurrentDrawState();
    Point corners[4];
    PlaceBox(s, x, y, img.handleX, img.handleY, 0, 0, static_cast<float>(img.width), static_cast<float>(img.height),
             corners);
    if (g_recording) {
        DrawCall& call = Record(DrawKind::Image, x, y);
        call.image = image;
        call.frame = frame;
        call.corners.assign(corners, corners + 4);
    }
    if (!GlActive()) return;
    unsigned texture = GlTexture(img, frame);
    if (texture) GlQuad(s, texture, corners, 0, 0, 1, 1);
}

void DrawText(const std::string& text, float x, float y) {
    const DrawState& s = CurrentDrawState();
    TImageFontPtr font = s.font ? s.font : BuiltinFont();
    if (g_recording) {
        DrawCall& call = Record(DrawKind::Text, x, y);
        call.text = text;
        Point corners[4];
        PlaceBox(s, x, y, s.handleX, s.handleY, 0, 0, static_cast<float>(TextWidth(text)),
                 static_cast<float>(TextHeight(text)), corners);
        call.corners.assign(corners, corners + 4);
    }
    if (GlActive() && font) DrawGlyphs(s, *font, text, x, y);
}

// ---------------------------------------------------------------------------
void StartRecording() {
    g_calls.clear();
    g_recording = true;
}

std::vector<DrawCall> StopRecording() {
    g_recording = false;
    std::vector<DrawCall> calls = std::move(g_calls);
    g_calls.clear();
    return calls;
}

const std::vector<DrawCall>& RecordedCalls() { return g_calls; }

int LastFrameDrawCalls() { return g_lastFrameDrawCalls; }
bool LastFrameDrawn() { return g_lastFrameDrawn; }

// Reads what was drawn so far: call it after drawing a frame and before its Flip.
TPixmapPtr GrabScreen() { return GlReadScreen(); }
