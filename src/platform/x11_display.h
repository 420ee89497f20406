// What the platform does with the X display itself, past SDL: the alert's hold on the keyboard and
// the pointer, and the program's end when the display goes away.
#pragma once

#include <bitset>

struct SDL_Window;
struct _XDisplay;

// The keyboard and the pointer taken for a window while it lives, so that every key and every
// click on the screen is its own wherever the pointer stands: a desktop whose focus follows the
// pointer (and X with no window manager) would send a key typed beside the window elsewhere.
// Taken through a connection of its own, which then receives those keys and clicks: SDL gives up
// any grab of its own whenever the window's focus changes, and its grab keeps the pointer inside.
class HeldInput {
public:
    // Takes what it can; nothing on another window system, or while another program holds them for
    // longer than half a second (an open menu).
    explicit HeldInput(SDL_Window* window);
    ~HeldInput();
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    bool Held() const { return display_ != nullptr; }
    // A key pressed or a button clicked since the last look. A key that was down before the window
    // took the keyboard counts only once it has been let go and pressed again, so its auto-repeat
    // answers nothing.
    bool Pressed();

private:
    _XDisplay* display_ = nullptr;
    std::bitset<256> down_;  // keys held, by X keycode
};

// Makes the loss of the X connection (the desktop session ends, the X server dies) end the
// process with status 1 and a line on standard error, without running exit handlers, static
// destructors or the shutdown hooks: Xlib's own way calls exit, and those may wait on a lock that
// a thread of the game (or, in a forked copy, of its parent) holds. Once is enough, before the
// first connection; a forked copy inherits it and ends as quietly.
void EndWhenTheDisplayGoesAway();
