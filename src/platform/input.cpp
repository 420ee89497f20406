// Keyboard, mouse and window events for the game: one pump turns SDL's events (or a
// test's injected ones) into the polled state and the event queue the game reads.
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "platform/display_watch.h"
#include "platform/graphics.h"
#include "platform/graphics_internal.h"
#include "platform/input_internal.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "platform/signals.h"
#include "platform/x11_display.h"

namespace {

constexpr size_t kMaxQueued = 512;

struct AppEvent {
    int id = 0;
    int data = 0;
    int x = 0, y = 0;
};

// A key or a mouse button as the reads see it. A tap, let go before any read saw it down, waits
// for the first read after it, and from then reads as down until the next frame's pump: one
// frame sees it, whichever pump took it in, and no later one.
struct Held {
    bool down = false;    // pressed and not let go
    bool unseen = false;  // pressed since a read last saw it down
    bool tapWaits = false;
    uint64_t tapFrame = 0;  // the frame the waiting tap came in
    bool tapSeen = false;   // a read took the tap in this frame
};

struct InputState {
    std::array<Held, 256> keys{};
    std::array<int, 256> keyHits{};
    std::array<Held, 4> buttons{};  // index 1 left, 2 right, 3 middle
    std::array<int, 4> buttonHits{};
    // Per button: the run of quick presses was ended by a new screen, and whether the last press
    // taken in went on with a run.
    std::array<bool, 4> clickSeriesEnded{}, clickSeriesPress{};
    uint64_t frame = 0;  // the frame pumps so far
    int mouseX = 0, mouseY = 0, mouseZ = 0;
    std::deque<int> chars;
    std::deque<AppEvent> events;
    AppEvent current;
    bool warpPending = false;
    int warpX = 0, warpY = 0;
    bool held = false;
    bool holdRefused = false;                     // SDL has no relative mode here: asked once, not every frame
    double motionRestX = 0.0, motionRestY = 0.0;  // the fraction of a pixel a held pointer has still to go
    bool focusSeen = false;
    bool suspended = false;
    bool waitingAway = false;            // the game stands still, showing its last frame, until it comes back
    bool askedAway = false;              // the close or a key came while away, and no wait away has ended on it
    bool pointerOff = false;             // the system's pointer off the window, and no motion over it since
    bool untilAMotionThatMoves = false;  // a window opened on XWayland, and no motion has gone anywhere
    bool terminate = false;
};

InputState g_state;
std::deque<InputEvent> g_injected;
std::function<void()> g_idleHook;
bool g_cursorVisible = true;

template <class T>
void PushBounded(std::deque<T>& queue, const T& item) {
    if (queue.size() >= kMaxQueued) queue.pop_front();
    queue.push_back(item);
}

bool ValidKey(int code) { return code >= 0 && code < 256; }
bool ValidButton(int button) { return button >= 1 && button <= 3; }

void Post(int id, int data = 0, int x = 0, int y = 0) { PushBounded(g_state.events, AppEvent{id, data, x, y}); }
void PostMouse(int id, int data) { Post(id, data, g_state.mouseX, g_state.mouseY); }

void QueueChar(int codepoint) {
    PushBounded(g_state.chars, codepoint);
    Post(EVENT_KEYCHAR, codepoint);
}

void Press(Held& held) {
    held.down = true;
    held.unseen = true;
}

void Let(Held& held) {
    held.down = false;
    if (!held.unseen) return;
    held.unseen = false;
    held.tapWaits = true;
    held.tapFrame = g_state.frame;
}

// A read takes a waiting tap, which waits out the rest of its own frame and the whole next one.
bool Read(Held& held) {
    const bool tap = held.tapWaits && g_state.frame - held.tapFrame <= 1;
    held.tapWaits = false;
    if (held.down) {
        held.unseen = false;
        return true;
    }
    if (tap) held.tapSeen = true;
    return held.tapSeen;
}

void ReleaseKeys() { g_state.keys.fill(Held{}); }

void ReleaseButtons() { g_state.buttons.fill(Held{}); }

// Whatever was held when the app lost or regained focus has to be pressed again.
void ReleaseHeld() {
    ReleaseKeys();
    ReleaseButtons();
}

void ApplyKeyDown(const InputEvent& e) {
    if (!ValidKey(e.code)) return;
    if (!e.repeat) {
        Press(g_state.keys[e.code]);
        ++g_state.keyHits[e.code];
        Post(EVENT_KEYDOWN, e.code);
    }
    // A text field wants held Backspace to keep deleting.
    if (e.code == KEY_BACKSPACE || e.code == KEY_ENTER || e.code == KEY_ESCAPE) QueueChar(e.code);
}

void ApplyMouseMove(const InputEvent& e) {
    if (g_state.warpPending) {
        if (e.x == g_state.warpX && e.y == g_state.warpY) return;  // the system's echo of our warp
        g_state.warpPending = false;
    }
    g_state.pointerOff = false;
    g_state.mouseX = e.x;
    g_state.mouseY = e.y;
    Post(EVENT_MOUSEMOVE, 0, e.x, e.y);
}

void ApplyMouseMotion(const InputEvent& e) {
    g_state.motionRestX += e.dx;
    g_state.motionRestY += e.dy;
    const double dx = std::trunc(g_state.motionRestX), dy = std::trunc(g_state.motionRestY);
    g_state.motionRestX -= dx;
    g_state.motionRestY -= dy;
    if (dx == 0.0 && dy == 0.0) return;
    g_state.pointerOff = false;
    g_state.mouseX += static_cast<int>(dx);
    g_state.mouseY += static_cast<int>(dy);
    Post(EVENT_MOUSEMOVE, 0, g_state.mouseX, g_state.mouseY);
}

// The system's motion for a warp to `there` (window units) comes back as the canvas pixel it
// reaches, which a window smaller than the canvas shares between several canvas pixels.
void AwaitWarpEcho(CanvasPoint there) {
    const CanvasPoint echo = PointerToCanvas(there.x, there.y);
    g_state.warpPending = true;
    g_state.warpX = echo.x;
    g_state.warpY = echo.y;
}

void ApplyMouseDown(const InputEvent& e) {
    if (!ValidButton(e.code)) return;
    const bool further = e.clicks > 1;
    if (further && g_state.clickSeriesEnded[e.code]) return;
    if (!further) g_state.clickSeriesEnded[e.code] = false;
    g_state.clickSeriesPress[e.code] = further;
    Press(g_state.buttons[e.code]);
    ++g_state.buttonHits[e.code];
    PostMouse(EVENT_MOUSEDOWN, e.code);
}

void Suspend() {
    ReleasePointer();
    if (!g_state.focusSeen) return;  // some window systems never give a fresh window focus
    if (!g_state.suspended) g_state.askedAway = false;
    g_state.suspended = true;
    ReleaseHeld();
    Post(EVENT_APPSUSPEND);
}

void Resume() {
    g_state.suspended = false;
    g_state.waitingAway = false;
    g_state.askedAway = false;
    ReleaseHeld();
    Post(EVENT_APPRESUME);
}

void Apply(const InputEvent& e) {
    switch (e.type) {
        case InputEventType::KeyDown:
            if (g_state.suspended && !e.repeat) g_state.askedAway = true;
            ApplyKeyDown(e);
            break;
        case InputEventType::KeyUp:
            if (!ValidKey(e.code)) return;
            Let(g_state.keys[e.code]);
            Post(EVENT_KEYUP, e.code);
            break;
        case InputEventType::Char:
            QueueChar(static_cast<int>(e.codepoint));
            break;
        case InputEventType::MouseMove:
            ApplyMouseMove(e);
            break;
        case InputEventType::MouseMotion:
            ApplyMouseMotion(e);
            break;
        case InputEventType::MouseDown:
            ApplyMouseDown(e);
            break;
        case InputEventType::MouseUp:
            if (!ValidButton(e.code)) return;
            Let(g_state.buttons[e.code]);
            PostMouse(EVENT_MOUSEUP, e.code);
            break;
        case InputEventType::MouseWheel:
            g_state.mouseZ += e.y;
            PostMouse(EVENT_MOUSEWHEEL, e.y);
            break;
        case InputEventType::FocusGained:
            g_state.focusSeen = true;
            Resume();
            break;
        case InputEventType::Restored:
            Resume();
            break;
        case InputEventType::FocusLost:
        case InputEventType::Minimized:
            Suspend();
            break;
        case InputEventType::Terminate:
            if (g_state.suspended) g_state.askedAway = true;
            g_state.terminate = true;
            Post(EVENT_APPTERMINATE);
            break;
        case InputEventType::PointerOff:
            g_state.pointerOff = true;
            break;
    }
}

void TakeInjected() {
    while (!g_injected.empty()) {
        InputEvent e = g_injected.front();
        g_injected.pop_front();
        Apply(e);
    }
}

bool SdlVideoActive() { return !IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// SDL 2's Wayland backend, in relative mode, counts the pointer's absolute motion as well as its
// relative motion for as long as the compositor has not locked the pointer (weston locks it only
// once the window is clicked): one motion moved the paddle twice or more. There a held pointer's
// motion is read from its positions, as SDL tells them outside relative mode. Nor is it confined
// to the window: mutter nested in another desktop crashes on the request.
bool RelativeModeCountsTwice() { return OnWayland(); }

// Wayland lets no program move the pointer. SDL's warp there moves nothing, but forgets where the
// pointer stood, and counts the next motion for nothing: the first move after the pause left the
// paddle where it was. Nor does anything come back to be taken for the warp's echo.
bool WarpsMoveNothing() { return OnWayland(); }

// While the game stands still away nothing of its own follows the mouse over its window: the
// desktop's pointer shows there, for the click that brings the game back. A menu that goes on
// running draws its own pointer under the mouse, away or not, and the desktop's stays hidden.
void ApplyCursor() {
    if (!SdlVideoActive()) return;
    const bool wanted = g_cursorVisible || (g_state.suspended && g_state.waitingAway);
    const bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (shown != wanted) SDL_ShowCursor(wanted ? SDL_ENABLE : SDL_DISABLE);
}

void PumpSdl() {
    const InTheWindowSystem inside;
    // SDL resets the cursor and text input when video restarts, so keep them in step here.
    if (PlatformWindow() && !SDL_IsTextInputActive()) SDL_StartTextInput();
    ApplyCursor();
    std::vector<InputEvent> translated;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        translated.clear();
        TranslateSdlEvent(e, translated);
        for (const InputEvent& ev : translated) Apply(ev);
    }
}

// Takes in what is pending without starting a new frame's input: the queries a frame makes
// between two flips pump too, and a tap taken in by the frame's pump must outlive them.
void Pump() {
    if (SdlVideoActive()) PumpSdl();
    // SDL is told to leave the termination signals alone: they mean "end now" on every screen,
    // where the window's close only pauses a game.
    TakeTerminationSignal();
    TakeInjected();
}

// Keys by position where the layout gives no usable character: the digit row of layouts
// that type symbols there (AZERTY), and letters of layouts without Latin letters.
int KeyCodeFromScancode(SDL_Keycode sym, SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KEY_0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return KEY_0;
    bool ascii = sym >= 0 && sym < 128;
    if (!ascii && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KEY_A + (sc - SDL_SCANCODE_A);
    return 0;
}

int ButtonFromSdl(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 3;
        default:
            return 0;
    }
}

struct WindowEventPair {
    uint8_t sdl;
    InputEventType type;
};
constexpr WindowEventPair kWindowEvents[] = {
    {SDL_WINDOWEVENT_FOCUS_GAINED, InputEventType::FocusGained},
    {SDL_WINDOWEVENT_FOCUS_LOST, InputEventType::FocusLost},
    {SDL_WINDOWEVENT_MINIMIZED, InputEventType::Minimized},
    {SDL_WINDOWEVENT_RESTORED, InputEventType::Restored},
    // No motion tells that the pointer went (SDL keeps a motion's place on the window): the leave does.
    {SDL_WINDOWEVENT_LEAVE, InputEventType::PointerOff},
};

struct KeyPair {
    SDL_Keycode sdl;
    int code;
};
constexpr KeyPair kNamedKeys[] = {
    {SDLK_KP_0, KEY_NUM0},
    {SDLK_BACKSPACE, KEY_BACKSPACE},
    {SDLK_TAB, KEY_TAB},
    {SDLK_RETURN, KEY_ENTER},
    {SDLK_KP_ENTER, KEY_ENTER},
    {SDLK_ESCAPE, KEY_ESCAPE},
    {SDLK_SPACE, KEY_SPACE},
    {SDLK_PAGEUP, 33},
    {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},
    {SDLK_HOME, 36},
    {SDLK_LEFT, KEY_LEFT},
    {SDLK_UP, KEY_UP},
    {SDLK_RIGHT, KEY_RIGHT},
    {SDLK_DOWN, KEY_DOWN},
    {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},
    // Ctrl shares the Command codes so that Ctrl+Q quits as Linux users expect.
    {SDLK_LGUI, KEY_LCOMMAND},
    {SDLK_LCTRL, KEY_LCOMMAND},
    {SDLK_RGUI, KEY_RCOMMAND},
    {SDLK_RCTRL, KEY_RCOMMAND},
    {SDLK_LSHIFT, KEY_LSHIFT},
    {SDLK_RSHIFT, KEY_RSHIFT},
};

// Whether a place in the window system's units lies outside the window; where the window's size is
// not known, outside the canvas, which it then shows at its own size.
bool OffTheWindow(int x, int y) {
    const ScreenGeometry& screen = CurrentScreenGeometry();
    const bool known = screen.unitsWidth > 0 && screen.unitsHeight > 0;
    const int width = known ? screen.unitsWidth : GraphicsWidth();
    const int height = known ? screen.unitsHeight : GraphicsHeight();
    return width > 0 && height > 0 && (x < 0 || y < 0 || x >= width || y >= height);
}

// Back from away, the game's pointer goes where the system's stands, which may have come to rest
// without any motion over the window: on Wayland, on the title bar whose click brought the game
// back. Off the window, the game's stays where it was and is said to be off.
void PlacePointerOnReturn(std::vector<InputEvent>& out) {
    SDL_Window* const window = PlatformWindow();
    if (!SdlVideoActive() || !window) return;
    int x = 0, y = 0;
    if (!PointerInWindow(window, x, y)) {
        out.push_back(InputEvent{.type = InputEventType::PointerOff});
        return;
    }
    const CanvasPoint p = PointerToCanvas(x, y);
    if (p.x != g_state.mouseX || p.y != g_state.mouseY) {
        out.push_back(InputEvent{.type = InputEventType::MouseMove, .x = p.x, .y = p.y});
    }
}

}  // namespace

int KeyCodeFromSdl(int32_t sdlKeycode) {
    SDL_Keycode k = sdlKeycode;
    if (k >= SDLK_a && k <= SDLK_z) return KEY_A + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return KEY_0 + (k - SDLK_0);
    // The keypad's digits have codes of their own, apart from the main row's.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return KEY_NUM0 + 1 + (k - SDLK_KP_1);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 112 + (k - SDLK_F1);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.sdl == k) return pair.code;
    }
    return 0;
}

void TranslateSdlEvent(const SDL_Event& event, std::vector<InputEvent>& out) {
    InputEvent e;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            e.type = event.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp;
            e.code = KeyCodeFromSdl(event.key.keysym.sym);
            if (e.code == 0) e.code = KeyCodeFromScancode(event.key.keysym.sym, event.key.keysym.scancode);
            if (e.code == 0) return;
            e.repeat = event.key.repeat != 0;
            break;
        case SDL_TEXTINPUT:
            e.type = InputEventType::Char;
            for (uint32_t cp : Utf8Decode(event.text.text)) {
                e.codepoint = cp;
                out.push_back(e);
            }
            return;
        case SDL_MOUSEMOTION: {
            // An entry's motion, or one of the game's own for a window moved, goes nowhere.
            if (g_state.untilAMotionThatMoves) {
                if (event.motion.xrel == 0 && event.motion.yrel == 0) return;
                g_state.untilAMotionThatMoves = false;
            }
            if (g_state.held) {
                // Only the motion counts: SDL keeps its position inside the window.
                const MotionScale scale = PointerMotionScale();
                e.type = InputEventType::MouseMotion;
                e.dx = event.motion.xrel * scale.x;
                e.dy = event.motion.yrel * scale.y;
                break;
            }
            // The game sees its own canvas, wherever and however large the window shows it.
            e.type = InputEventType::MouseMove;
            const CanvasPoint p = PointerToCanvas(event.motion.x, event.motion.y);
            e.x = p.x;
            e.y = p.y;
            out.push_back(e);
            // Off the window, which SDL tells of only while it holds the pointer for the window: the
            // game's pointer stops at the canvas's edge, and is off.
            if (OffTheWindow(event.motion.x, event.motion.y))
                out.push_back(InputEvent{.type = InputEventType::PointerOff});
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.type = event.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp;
            e.code = ButtonFromSdl(event.button.button);
            if (e.code == 0) return;
            e.clicks = event.button.clicks;
            break;
        case SDL_MOUSEWHEEL:
            e.type = InputEventType::MouseWheel;
            e.y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (e.y == 0) return;
            break;
        case SDL_WINDOWEVENT: {
            const bool back = g_state.suspended && (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                                    event.window.event == SDL_WINDOWEVENT_RESTORED);
            for (const WindowEventPair& pair : kWindowEvents) {
                if (pair.sdl == event.window.event) out.push_back(InputEvent{.type = pair.type});
            }
            // The game's window's close is the player's, whatever other windows SDL keeps (an alert's,
            // hidden natively on Wayland): SDL sends no quit for it (InitSdlSubSystem).
            SDL_Window* const game = PlatformWindow();
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && game && event.window.windowID == SDL_GetWindowID(game)) {
                out.push_back(InputEvent{.type = InputEventType::Terminate});
            }
            if (back) PlacePointerOnReturn(out);
            return;
        }
        case SDL_QUIT:
            e.type = InputEventType::Terminate;
            break;
        default:
            return;
    }
    out.push_back(e);
}

// ---------------------------------------------------------------------------

void InjectEvent(const InputEvent& event) { g_injected.push_back(event); }

void PumpEvents() {
    ++g_state.frame;
    for (Held& held : g_state.keys) held.tapSeen = false;
    for (Held& held : g_state.buttons) held.tapSeen = false;
    Pump();
}

void SetIdleHook(std::function<void()> hook) { g_idleHook = std::move(hook); }

void ResetInput() {
    g_state = InputState{};
    g_injected.clear();
    g_idleHook = nullptr;
    g_cursorVisible = true;
    ResetTerminationSignals();
}

int KeyDown(int code) {
    TakeInjected();
    return ValidKey(code) && Read(g_state.keys[code]) ? 1 : 0;
}

int KeyHit(int code) {
    TakeInjected();
    if (!ValidKey(code)) return 0;
    int n = g_state.keyHits[code];
    g_state.keyHits[code] = 0;
    return n;
}

int MouseDown(int button) {
    TakeInjected();
    return ValidButton(button) && Read(g_state.buttons[button]) ? 1 : 0;
}

int MouseHit(int button) {
    TakeInjected();
    if (!ValidButton(button)) return 0;
    int n = g_state.buttonHits[button];
    g_state.buttonHits[button] = 0;
    return n;
}

int MouseX() {
    TakeInjected();
    return g_state.mouseX;
}

int MouseY() {
    TakeInjected();
    return g_state.mouseY;
}

int MouseZ() {
    TakeInjected();
    return g_state.mouseZ;
}

void MoveMouse(int x, int y) {
    // Motion that happened before the warp must reach the queue before the warp's event.
    Pump();
    g_state.pointerOff = false;
    g_state.mouseX = x;
    g_state.mouseY = y;
    Post(EVENT_MOUSEMOVE, 0, x, y);
    // A held pointer is the game's own: the system's stays where the window system holds it.
    if (g_state.held || (SdlVideoActive() && WarpsMoveNothing())) return;
    const CanvasPoint there = CanvasToPointer(x, y);
    AwaitWarpEcho(there);
    if (SdlVideoActive()) {
        const InTheWindowSystem inside;
        if (SDL_Window* window = PlatformWindow()) SDL_WarpMouseInWindow(window, there.x, there.y);
    }
}

void ShowMouse() {
    g_cursorVisible = true;
    ApplyCursor();
}

void HideMouse() {
    g_cursorVisible = false;
    ApplyCursor();
}

bool MouseVisible() { return g_cursorVisible; }

bool MouseOffWindow() {
    TakeInjected();
    return g_state.pointerOff;
}

void SystemPointerOffWindow() {
    TakeInjected();
    g_state.pointerOff = true;
}

void PointerOffUntilAMotionThatMoves() {
    SystemPointerOffWindow();
    g_state.untilAMotionThatMoves = true;
}

void ShowSystemPointerUntilBack() {
    g_state.waitingAway = g_state.suspended;
    ApplyCursor();
}

void HoldPointer() {
    if (g_state.held || g_state.suspended || g_state.holdRefused) return;
    if (SdlVideoActive() && !RelativeModeCountsTwice() && [] {
            const InTheWindowSystem inside;
            return SDL_SetRelativeMouseMode(SDL_TRUE) != 0;
        }()) {
        g_state.holdRefused = true;
        return;
    }
    g_state.held = true;
    g_state.warpPending = false;
    g_state.motionRestX = g_state.motionRestY = 0.0;
}

void ReleasePointer() {
    if (!g_state.held) return;
    g_state.held = false;
    int x = g_state.mouseX, y = g_state.mouseY;
    if (GraphicsWidth() > 0 && GraphicsHeight() > 0) {
        x = std::clamp(x, 0, GraphicsWidth() - 1);
        y = std::clamp(y, 0, GraphicsHeight() - 1);
    }
    if (x != g_state.mouseX || y != g_state.mouseY) {
        g_state.mouseX = x;
        g_state.mouseY = y;
        Post(EVENT_MOUSEMOVE, 0, x, y);
    }
    if (!SdlVideoActive() || WarpsMoveNothing()) return;
    // In relative mode a warp only moves SDL's own idea of the pointer; leaving the mode then puts
    // the system's pointer there in one warp, with one echo.
    const CanvasPoint there = CanvasToPointer(x, y);
    {
        const InTheWindowSystem inside;
        if (SDL_Window* window = PlatformWindow()) SDL_WarpMouseInWindow(window, there.x, there.y);
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    AwaitWarpEcho(there);
}

bool PointerHeld() { return g_state.held; }

void ForgetKeyPresses() {
    Pump();
    ReleaseKeys();
    g_state.keyHits.fill(0);
}

void FlushKeys() {
    ForgetKeyPresses();
    g_state.chars.clear();
}

void FlushMouse() {
    Pump();
    ReleaseButtons();
    g_state.buttonHits.fill(0);
    g_state.mouseZ = 0;
}

void EndClickSeries() {
    for (int button = 1; button < 4; ++button) {
        g_state.clickSeriesEnded[button] = true;
        if (!std::exchange(g_state.clickSeriesPress[button], false)) continue;
        g_state.buttons[button] = Held{};
        g_state.buttonHits[button] = 0;
    }
}

int GetChar() {
    TakeInjected();
    if (g_state.chars.empty()) return 0;
    int c = g_state.chars.front();
    g_state.chars.pop_front();
    return c;
}

int WaitChar() {
    // Characters typed while the entry was being drawn are the next ones of the text: a quick
    // typist's keys come closer together than a frame.
    ForgetKeyPresses();
    for (;;) {
        Pump();
        if (!g_state.chars.empty()) return GetChar();
        if (g_state.terminate) return 0;
        if (SdlVideoActive()) {
            Delay(10);
            continue;
        }
        // Nothing can ever be typed here: only the test's idle hook may still bring a key.
        if (!g_idleHook) return 0;
        g_idleHook();
        if (g_injected.empty()) return 0;
    }
}

int PollEvent() {
    TakeInjected();
    if (g_state.events.empty()) Pump();
    if (g_state.events.empty()) {
        g_state.current = AppEvent{};
        return 0;
    }
    g_state.current = g_state.events.front();
    g_state.events.pop_front();
    return g_state.current.id;
}

int EventID() { return g_state.current.id; }
int EventX() { return g_state.current.x; }
int EventY() { return g_state.current.y; }
int EventData() { return g_state.current.data; }

bool AppSuspended() {
    Pump();
    return g_state.suspended;
}

bool StaysAway() {
    Pump();
    // A close read already (play takes it as a pause request) ends the wait all the same.
    return g_state.suspended && !g_state.terminate && !std::exchange(g_state.askedAway, false);
}

bool AppTerminate() {
    Pump();
    bool requested = g_state.terminate;
    g_state.terminate = false;
    return requested;
}
