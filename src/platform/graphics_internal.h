// Graphics internals the tests reach directly.
#pragma once

union SDL_Event;

// SDL's event watch while a window is open: anything that happens to the window (shown,
// exposed, resized, restored, moved to another display...) may have spoilt the picture it
// holds, so the next frame is drawn even when it is the same as the last. A new size or place
// of the game's window is read at once: the picture follows it, and the pointer, which may now
// stand over another point of the canvas, is mapped again.
int WatchWindowEvents(void* userdata, SDL_Event* event);

// Where the game's canvas stands in a window of its own pixels: scaled to fit whole, its
// proportions kept, centred; what is left over are the black bars.
struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Letterbox&) const = default;
};
// An empty box when either size has no area.
Letterbox LetterboxFor(int canvasWidth, int canvasHeight, int windowWidth, int windowHeight);

// The open screen in each of its units: the canvas the game lays out in, the window in the
// window system's units (the pointer's) and its drawable in pixels (GL's), which a
// high-density display makes larger, and the canvas's letterbox in those pixels. All zero but
// the canvas while no window shows it (headless).
struct ScreenGeometry {
    int canvasWidth = 0, canvasHeight = 0;
    int unitsWidth = 0, unitsHeight = 0;
    int pixelsWidth = 0, pixelsHeight = 0;
    Letterbox box;
    bool operator==(const ScreenGeometry&) const = default;
};
ScreenGeometry GeometryFor(int canvasWidth, int canvasHeight, int unitsWidth, int unitsHeight, int pixelsWidth,
                           int pixelsHeight);
// The screen as it is now.
const ScreenGeometry& CurrentScreenGeometry();

// A point of the window on the canvas, both in pixels: over a bar, the nearest edge of the
// canvas, so the game never sees the pointer off its own screen.
struct CanvasPoint {
    int x = 0, y = 0;
    bool operator==(const CanvasPoint&) const = default;
};
CanvasPoint WindowToCanvas(const Letterbox& box, int canvasWidth, int canvasHeight, double x, double y);
// The window pixel that shows the middle of a canvas pixel.
CanvasPoint CanvasToWindow(const Letterbox& box, int canvasWidth, int canvasHeight, int x, int y);

// The same from and to the pointer's units: the identity while no window shows the canvas.
CanvasPoint PointerToCanvas(const ScreenGeometry& screen, int x, int y);
CanvasPoint CanvasToPointer(const ScreenGeometry& screen, int x, int y);
// For the open screen.
CanvasPoint PointerToCanvas(int x, int y);
CanvasPoint CanvasToPointer(int x, int y);
// The canvas pixels one unit of the pointer's motion crosses, across and down: a held pointer
// sends motion only, which no position maps. 1 when no window is open.
struct MotionScale {
    double x = 1.0, y = 1.0;
};
MotionScale PointerMotionScale();
