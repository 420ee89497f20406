// Polled keyboard and mouse. One pump feeds the state: the real backend translates
// SDL events into InputEvents, tests inject the same events.
//
// Who pumps: PumpEvents() (Flip calls it every frame), FlushKeys, FlushMouse, WaitChar,
// MoveMouse, AppSuspended, StaysAway, AppTerminate, and PollEvent when its queue is empty. Only
// PumpEvents starts a new frame's input. The polled queries (KeyDown, KeyHit, Mouse*,
// GetChar) only take in injected events, on both backends: the game asks them many times a
// frame, and a test needs no explicit pump.
#pragma once

#include <cstdint>
#include <functional>

enum KeyCode : int {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_LEFT = 37,
    KEY_UP = 38,
    KEY_RIGHT = 39,
    KEY_DOWN = 40,
    KEY_0 = 48,
    KEY_A = 65,
    KEY_P = 80,
    KEY_Q = 81,
    KEY_LCOMMAND = 91,  // left GUI and left Ctrl
    KEY_RCOMMAND = 92,  // right GUI and right Ctrl
    KEY_NUM0 = 96,      // keypad digits are 96-105, apart from the main row's
    KEY_LSHIFT = 160,
    KEY_RSHIFT = 161,
};

// What the pump consumes.
enum class InputEventType {
    KeyDown,      // code; repeat true for auto-repeat
    KeyUp,        // code
    Char,         // codepoint typed (text input, or 8, 13, 27 from their keys)
    MouseMove,    // x, y in canvas pixels
    MouseMotion,  // dx, dy: how far the held pointer went, in canvas pixels
    MouseDown,    // button 1 left, 2 right, 3 middle; clicks
    MouseUp,
    MouseWheel,  // y: steps
    FocusGained,
    FocusLost,
    Minimized,
    Restored,
    Terminate,   // the window's close
    PointerOff,  // the system's pointer stands off the window (left it, or found off it on a return)
};
struct InputEvent {
    InputEventType type = InputEventType::KeyDown;
    int code = 0;  // key code or button
    bool repeat = false;
    uint32_t codepoint = 0;
    int x = 0, y = 0;
    // A press's place in a run of quick presses in one place, as SDL counts them: 2 is a double
    // click's second press.
    int clicks = 1;
    // A motion's distance; what is left of a whole pixel is kept for the next motion.
    double dx = 0.0, dy = 0.0;
};

// Queues an event as if the system had sent it; the next pump or polled query takes it in.
// KeyDown of 8, 13 or 27 (repeats too) also types that character, as SDL's keys do.
void InjectEvent(const InputEvent& event);
// The frame's pump: ends the last frame's taps (below), then takes in pending events (SDL's on
// the real backend, injected ones on both).
void PumpEvents();
// Headless (or with no SDL video): called when a blocking wait (WaitChar) finds nothing to
// take in, so a test can inject events at that moment. Without a hook, or when the hook
// injects nothing, WaitChar returns 0 instead of blocking.
void SetIdleHook(std::function<void()> hook);
// Clears every input state and queue, and the idle hook; for tests.
void ResetInput();

// Auto-repeat neither counts as a hit nor marks a key held: a key held across a flush or
// a suspension reads as up until it is pressed again, like the mouse buttons. KeyDown and
// MouseDown read a key or button as it is, but for a tap: a press let go before either read
// saw it down (a quick tap, a touchpad's click) is down for the first read of it after it and
// every read until the next frame's pump, so it counts in one frame and never in two. A tap no
// read asks for by the end of the frame after the one it came in is forgotten.
int KeyDown(int code);
int KeyHit(int code);  // presses since the last KeyHit of that code; reading consumes them
int MouseDown(int button);
int MouseHit(int button);
int MouseX();
int MouseY();
int MouseZ();  // wheel position
// Puts the pointer there and posts one mouse-move event at that position; the system's
// own motion for the warp is not counted (motions landing exactly there are dropped until
// a motion elsewhere arrives). Natively on Wayland, where no program may move the pointer,
// it moves the game's alone.
void MoveMouse(int x, int y);
// The system's pointer over the window. While the game is away and stands still showing its last
// frame (WaitShowingLastFrame) it shows whatever HideMouse asked, and is hidden again as the game
// comes back. MouseVisible tells what the game asked.
void ShowMouse();
void HideMouse();
bool MouseVisible();
// The system's pointer stands off the window: it left the window (SDL told of its leave, or of a
// motion off the window), the window opened where it was not, or the game came back (its focus or
// its window) with it elsewhere; and no motion over the window has come since, nor a MoveMouse. The
// game's pointer stands where the pointer was last seen over the window, or at the canvas's edge it
// left by, which may be far from where it is. A game that comes back with the pointer over its
// window has its pointer put there.
bool MouseOffWindow();
// Play holds the pointer: the system's pointer stays in the window (SDL's relative mode, a grab on
// X11) and only its motion comes in, however far and fast it goes, moving the game's pointer with
// no bound; MoveMouse then moves the game's pointer alone. On Wayland its motion is read from its
// positions over the window instead, so motion past the window's edge is lost (SDL's relative mode
// there counts a motion twice or more until the compositor locks the pointer).
// Releasing puts the game's pointer back on the canvas and the system's there too, where the
// window system lets a program move it (not on Wayland: there the next motion tells where it is).
// Losing the focus releases it, and no hold is taken while the game is away. Where SDL has no
// relative mode, no hold is taken for the rest of the run.
void HoldPointer();
void ReleasePointer();
bool PointerHeld();
void FlushKeys();         // pumps, then clears key states, hits and typed characters
void ForgetKeyPresses();  // pumps, then clears key states and hits; typed characters stay queued
void FlushMouse();        // pumps, then clears button states, hits and the wheel
int GetChar();            // next typed character, 0 when none
// Forgets key states and hits (characters typed ahead stay queued, in order; FlushKeys when an
// entry opens from a menu drops those typed before it), then pumps until a character is typed:
// 8 Backspace, 13 Enter, 27 Escape or the character's code point (above 255 is returned as is).
// Returns 0 while a termination request is pending (left for AppTerminate to read).
int WaitChar();
// Ends the mouse's run of quick presses (a double click's) as a screen opens or ends: its further
// presses belong to whoever took its first, and nobody after sees them. Those already taken in
// are forgotten, those still to come dropped until a fresh press of their button.
void EndClickSeries();

// The event queue the game polls (the newest 512 are kept). Mouse move is event id 1027.
// EventData: the key code, typed code point, button or wheel steps; mouse events carry
// the pointer position in EventX/EventY.
enum {
    EVENT_MOUSEMOVE = 1027,
    EVENT_KEYDOWN = 257,
    EVENT_KEYUP = 258,
    EVENT_KEYCHAR = 259,
    EVENT_MOUSEDOWN = 1025,
    EVENT_MOUSEUP = 1026,
    EVENT_MOUSEWHEEL = 1028,
    EVENT_APPSUSPEND = 1,
    EVENT_APPRESUME = 2,
    EVENT_APPTERMINATE = 3
};
int PollEvent();  // takes the next event as current; 0 when empty
int EventID();
int EventX();
int EventY();
int EventData();

// Focus lost or minimised; never true before focus was first gained. Suspending and
// resuming both release every held key and button.
bool AppSuspended();
// A request to close the window; latched until read.
bool AppTerminate();
// Whether a wait while away goes on: the application is suspended and nothing asked for the game
// since it went, neither the window's close nor a key; each ends one wait, whether or not it was read
// meanwhile (a close still unread ends every wait). Natively on Wayland a click on the close button
// that libdecor draws takes the focus from the game just before the close comes.
bool StaysAway();
