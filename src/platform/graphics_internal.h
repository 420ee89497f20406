// Graphics internals the tests reach directly.
#pragma once

union SDL_Event;

// SDL's event watch while a window is open: anything that happens to the window (shown,
// exposed, resized, restored, moved to another display...) may have spoilt the picture it
// holds, so the next frame is drawn even when it is the same as the last. A new size of the
// game's window is read at once: the picture and the pointer follow it.
int WatchWindowEvents(void* userdata, SDL_Event* event);

// Where the game's canvas stands in a window of its own pixels: scaled to fit whole, its
// proportions kept, centred; what is left over are the black bars.
struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Letterbox&) const = default;
};
// An empty box when either size has no area.
Letterbox LetterboxFor(int canvasWidth, int canvasHeight, int windowWidth, int windowHeight);

// A point of the window on the canvas, both in pixels: over a bar, the nearest edge of the
// canvas, so the game never sees the pointer off its own screen.
struct CanvasPoint {
    int x = 0, y = 0;
    bool operator==(const CanvasPoint&) const = default;
};
CanvasPoint WindowToCanvas(const Letterbox& box, int canvasWidth, int canvasHeight, double x, double y);
// The window pixel that shows the middle of a canvas pixel.
CanvasPoint CanvasToWindow(const Letterbox& box, int canvasWidth, int canvasHeight, int x, int y);

// The same for the open screen, with the window's own coordinates (which may be other than
// its drawable's pixels): the identity when no window is open, as on the headless backend.
CanvasPoint PointerToCanvas(int x, int y);
CanvasPoint CanvasToPointer(int x, int y);
// The canvas pixels one unit of the pointer's motion crosses, across and down: a held pointer
// sends motion only, which no position maps. 1 when no window is open.
struct MotionScale {
    double x = 1.0, y = 1.0;
};
MotionScale PointerMotionScale();
