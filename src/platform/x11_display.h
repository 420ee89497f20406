// What the platform does with the X display itself, past SDL: the alert's keyboard focus and the
// keys held down, whether a window manager places the game's window, its background and pointer,
// the program's end when the display goes away, and the windows other programs show.
#pragma once

#include <SDL_keycode.h>
#include <sys/types.h>

#include <vector>

struct SDL_Window;

// Raises the window and gives it the keyboard focus, so that its keys reach it wherever the
// pointer stands. A window manager is asked through SDL; where none runs, X leaves the focus to
// the programs, so the window takes it itself, and once it is gone the keyboard follows the
// pointer again, as it does with no window manager. Nothing is grabbed: a click or a key on
// another window still goes there.
void TakeKeyboardFocus(SDL_Window* window);

// Which of these keys are down now on the X server of the window, whichever window has the
// keyboard: SDL tells only of keys pressed while its window had it. Return, keypad Enter, Escape
// and the printable ASCII characters are known; none on another window system.
std::vector<SDL_Keycode> KeysDown(SDL_Window* window, const std::vector<SDL_Keycode>& keys);

// Whether something other than the program places and sizes the window: a window manager on X,
// where one runs, and the compositor of any other window system. Where nothing does, the window
// stands where the program puts it, at the size it gives it.
bool WindowIsManaged(SDL_Window* window);

// Where X shows a part of the window that no frame was drawn into yet (a window grown by its
// window manager, before the next frame), it shows black, not what the screen held there.
void ShowBlackBeforeFrames(SDL_Window* window);

// Where the pointer stands in the window, in the window system's units; false when it is not over
// the window, as SDL follows it in and out. X is asked afresh, as a window that moved or grew under
// a still pointer has SDL told of no motion; on another window system, SDL's last motion over the
// window.
bool PointerInWindow(SDL_Window* window, int& x, int& y);

// Makes a window of the game's, as it opens, one whose loss under the game ends the process as the
// display's loss does: the X server destroys it with a window manager's frame it stands in, as a
// compositor that ends takes down the frames of its XWayland's windows before XWayland goes. Nothing
// on another window system.
void EndWhenTheWindowIsTakenAway(SDL_Window* window);
// The game destroys the window itself: a refusal that names it from then on is said as any other.
// Every window watched stays so until this lets it go.
void StopWatchingWindow(SDL_Window* window);

// Makes the loss of the X connection (the desktop session ends, the X server dies) end the
// process through EndAsTheDisplayWentAway (src/platform/run_ends.h): a line on standard error,
// what is held written, status 1, without running exit handlers, static destructors or the
// shutdown hooks: Xlib's own way calls exit, and those may wait on a lock that a thread of the game
// (or, in a forked copy, of its parent) holds. A request the server refused, which Xlib's own
// handler would end the program for unsaid, ends it so where it names a window of the game's as
// gone (see above); any other is said on standard error, each kind once, and the game goes on.
// Once is enough, before the first connection (SDL's handler, set as its video starts, calls this
// one's); a forked copy inherits it.
void EndWhenTheDisplayGoesAway();
// The end above, for a loss found otherwise than by Xlib (a connection hung up, EndWhenTheConnectionBreaks).
[[noreturn]] void EndAsTheXServerWentAway();
// The descriptor of SDL's connection to the X server the window is on, which may be looked at from
// any thread without reading it; -1 on another window system.
int XConnectionOf(SDL_Window* window);

// The windows that programs show on the X display, watched on a connection of its own from the
// moment this is made: a window of a program's own as it is shown, not a menu or a tooltip, which
// pass the window manager by. Where a window manager runs, those it manages, as the list of them
// that it keeps on the root window tells (_NET_CLIENT_LIST), whatever frame it puts around them:
// icewm's passes it by too. Where one runs that keeps no such list (weston's for XWayland), the
// frames it maps, and the program's window inside; where none runs, the windows as they are
// mapped. A window of another window system (a Wayland client's) is not seen. Where no X display
// answers, nothing is.
class ShownWindows {
public:
    ShownWindows();
    ~ShownWindows();
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    bool Watching() const { return display_ != nullptr; }
    // Whether every window of a program's own shown on the display is seen: not where a window
    // manager runs that keeps no list of the windows it manages, whose frames may pass it by.
    bool SeesEveryWindow() const { return display_ != nullptr && how_ != How::Frames; }
    // The windows shown since the last call (since the watch began, the first time), each as the
    // process it names as its own (_NET_WM_PID, on the window or, in a window manager's frame, on
    // the program's window inside it), 0 where it names none. A window gone again before it was
    // read is left out; a new window given the id of one gone is seen all the same.
    std::vector<pid_t> NewlyShown();

private:
    // What is watched: the windows mapped where no window manager runs, the window manager's list,
    // or, where it keeps none, its frames.
    enum class How { Mapped, Listed, Frames };
    struct _XDisplay* display_ = nullptr;
    unsigned long pidAtom_ = 0, listAtom_ = 0;
    How how_ = How::Mapped;
    std::vector<unsigned long> listed_;  // the window manager's list as last read, less the windows gone since
};
