// The game's own alert window: the text wrapped to a plain window, drawn on the CPU with the
// built-in font into SDL's window surface (no GL, so it works with the game's window gone), and
// a wait for the player to close it, with the keyboard's focus and nothing else held meanwhile.
#include "platform/alert_window.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/display_watch.h"
#include "platform/image.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "platform/signals.h"
#include "platform/x11_display.h"

namespace {

constexpr int kWindowWidth = 560;
constexpr int kMargin = 20;
constexpr uint32_t kPaper = 0xFFF0F0F0;  // ARGB
constexpr uint8_t kInk[3] = {0, 0, 0};
const char* const kHowToClose = "Press Return or click here to close this window.";
// SDL's box, in whatever font its dialog program has: a character taken for as wide as the widest
// common ones of the fonts such boxes use, and a margin each side, so that a line fits the screen;
// on a desktop with room, no longer than the game's own alert's.
constexpr int kBoxColumns = 60;
constexpr int kBoxFewestColumns = 20;
constexpr int kBoxCharacterWidth = 10;
constexpr int kBoxMargin = 20;

// How wide a line is, in whatever unit the wrapping's width is given.
using Measure = std::function<int(const std::string&)>;

int LineWidth(const std::string& line, const TImageFont& font) {
    int width = 0;
    for (unsigned char c : line) width += font.glyphs[c].advance;
    return width;
}

// Words that do not fit alone go out a line at a time, each as long as fits (one character at
// least); the last piece stays to begin the next line.
std::string BreakLongWord(std::string word, const Measure& widthOf, int width, std::vector<std::string>& lines) {
    while (widthOf(word) > width && word.size() > 1) {
        size_t fits = 1;
        while (fits < word.size() && widthOf(word.substr(0, fits + 1)) <= width) ++fits;
        lines.push_back(word.substr(0, fits));
        word.erase(0, fits);
    }
    return word;
}

void WrapParagraph(const std::string& paragraph, const Measure& widthOf, int width, std::vector<std::string>& lines) {
    std::string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos) end = paragraph.size();
        const std::string word = paragraph.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (widthOf(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line = BreakLongWord(word, widthOf, width, lines);
    }
    lines.push_back(line);
}

std::vector<std::string> WrapLines(const std::string& text, const Measure& widthOf, int width) {
    std::vector<std::string> lines;
    std::string paragraph;
    for (char c : text) {
        if (c == '\n') {
            WrapParagraph(paragraph, widthOf, width, lines);
            paragraph.clear();
        } else if (c == '\t') {
            paragraph += ' ';
        } else if (c != '\r') {
            paragraph += c;
        }
    }
    WrapParagraph(paragraph, widthOf, width, lines);
    return lines;
}

// UTF-8's characters: every byte but those that go on one. A piece cut where the count grows stays
// whole, its last character's bytes with it.
int Characters(const std::string& utf8) {
    int count = 0;
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

// The window's picture, ARGB, a row after another.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

void DrawLine(Canvas& canvas, const TImageFont& font, const TPixmap& atlas, const std::string& line, int top) {
    int pen = kMargin;
    for (unsigned char c : line) {
        const TGlyph& g = font.glyphs[c];
        if (!g.present) continue;
        for (int y = 0; y < g.h; ++y) {
            const int row = top + g.offsetY + y;
            if (row < 0 || row >= canvas.height) continue;
            for (int x = 0; x < g.w; ++x) {
                const int column = pen + g.offsetX + x;
                if (column < 0 || column >= canvas.width) continue;
                const int coverage = atlas.PixelPtr(g.x + x, g.y + y)[3];
                uint32_t& out = canvas.pixels[static_cast<size_t>(row) * canvas.width + column];
                uint32_t mixed = 0xFF000000;
                for (int channel = 0; channel < 3; ++channel) {
                    const int shift = 16 - 8 * channel;
                    const int paper = static_cast<int>((out >> shift) & 0xFF);
                    mixed |= static_cast<uint32_t>(paper + (kInk[channel] - paper) * coverage / 255) << shift;
                }
                out = mixed;
            }
        }
        pen += g.advance;
    }
}

bool Present(SDL_Window* window, SDL_Surface* picture) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    return surface && SDL_BlitSurface(picture, nullptr, surface, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
}

// The keys a dialog answers to: the rest, Alt and the letters among them, may be meant for
// something else while the text is read.
const std::vector<SDL_Keycode> kClosingKeys = {SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_SPACE};

bool Among(const std::vector<SDL_Keycode>& keys, SDL_Keycode key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A closing key, a click on the window or its close; a signal ends the wait too and is left for
// the game. Nothing is held: what the player does with other windows goes to them.
void WaitForTheClose(SDL_Window* window, SDL_Surface* picture) {
    const Uint32 id = SDL_GetWindowID(window);
    TakeKeyboardFocus(window);
    // A closing key already down as it gets the keyboard (the Return that led here, or one pressed
    // in a window that then went) counts only once let go and pressed again: SDL takes its first
    // auto-repeat for a press.
    std::vector<SDL_Keycode> held = KeysDown(window, kClosingKeys);
    // What came before the alert is no answer to it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    SDL_FlushEvent(SDL_QUIT);
    while (!TerminationSignalPending()) {
        // Let go while the keyboard was elsewhere, where no release comes.
        if (!held.empty()) held = KeysDown(window, held);
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_KEYUP) held.erase(std::remove(held.begin(), held.end(), e.key.keysym.sym), held.end());
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && Among(kClosingKeys, e.key.keysym.sym) &&
            !Among(held, e.key.keysym.sym)) {
            return;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == id) return;
        if (e.type == SDL_QUIT) return;
        if (e.type != SDL_WINDOWEVENT || e.window.windowID != id) continue;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) held = KeysDown(window, kClosingKeys);
        // Uncovered or shown again: the window system may have dropped the picture.
        Present(window, picture);
    }
}

// A hint of SDL's set while the alert is up, and as it was again after.
class HintWhileUp {
public:
    HintWhileUp(const char* name, const char* value) : name_(name) {
        const char* const setting = SDL_GetHint(name);
        had_ = setting != nullptr;
        if (had_) before_ = setting;
        SDL_SetHint(name, value);
    }
    ~HintWhileUp() {
        if (had_) {
            SDL_SetHint(name_, before_.c_str());
        } else {
            SDL_ResetHint(name_);
        }
    }
    HintWhileUp(const HintWhileUp&) = delete;
    HintWhileUp& operator=(const HintWhileUp&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string before_;
};

// The room the desktop leaves for windows, its panels left out (SDL gives the whole screen where
// the desktop says nothing); where not even the screen is known, the smallest the game runs on.
ScreenArea UsableArea() {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) return {r.x, r.y, r.w, r.h};
    return {0, 0, 640, 480};
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, const TImageFont& font, int width) {
    return WrapLines(
        text, [&font](const std::string& line) { return LineWidth(line, font); }, width);
}

std::string WrapToColumns(const std::string& utf8, int columns) {
    const std::vector<std::string> lines = WrapLines(utf8, Characters, std::max(1, columns));
    std::string wrapped = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) wrapped += "\n" + lines[i];
    return wrapped;
}

int SdlBoxColumns(const ScreenArea& usable) {
    return std::clamp((usable.w - 2 * kBoxMargin) / kBoxCharacterWidth, kBoxFewestColumns, kBoxColumns);
}

AlertLayout LayOutAlert(const std::string& text, const TImageFont& font, const ScreenArea& usable) {
    AlertLayout layout;
    const int width = std::min(kWindowWidth, usable.w);
    const int textWidth = std::max(1, width - 2 * kMargin);
    layout.lines = WrapText(text, font, textWidth);
    const std::vector<std::string> howToClose = WrapText(kHowToClose, font, textWidth);
    // Whole lines are left out at the end, never cut at the side: how to close it stays.
    const int lineHeight = std::max(1, font.lineHeight);
    const size_t room =
        std::max(static_cast<size_t>(std::max(0, (usable.h - 2 * kMargin) / lineHeight)), howToClose.size() + 2);
    if (layout.lines.size() + 1 + howToClose.size() > room) layout.lines.resize(room - 1 - howToClose.size());
    layout.lines.push_back("");
    layout.lines.insert(layout.lines.end(), howToClose.begin(), howToClose.end());
    const int height = 2 * kMargin + static_cast<int>(layout.lines.size()) * lineHeight;
    layout.window = {usable.x + (usable.w - width) / 2, usable.y + std::max(0, (usable.h - height) / 2), width, height};
    return layout;
}

std::string WrappedForSdlBox(const std::string& utf8) { return WrapToColumns(utf8, SdlBoxColumns(UsableArea())); }

bool ShowAlertWindow(const std::string& title, const std::string& text) {
    if (!EnsureSdlVideo()) return false;
    const TImageFontPtr font = BuiltinFont();
    if (!font || !font->atlas || font->atlas->frames.empty() || !font->atlas->frames[0]) return false;
    const AlertLayout layout = LayOutAlert(text, *font, UsableArea());
    const ScreenArea& place = layout.window;

    Canvas canvas{place.w, place.h, {}};
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, kPaper);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        DrawLine(canvas, *font, *font->atlas->frames[0], layout.lines[i],
                 kMargin + static_cast<int>(i) * font->lineHeight);
    }
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(canvas.pixels.data(), canvas.width, canvas.height, 32,
                                                              canvas.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!picture) return false;
    // On X, SDL would draw the window's surface through a GL renderer and, at the first picture,
    // make the window anew for it: the window the desktop saw mapped would be gone. X's own images
    // serve; elsewhere (Wayland) the renderer is the only way.
    const char* const driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Made hidden, and shown only where the display is still there: the game's window may never have
    // opened, and the compositor's loss be found only now.
    SDL_Window* window = SDL_CreateWindow(Latin1ToUtf8(title).c_str(), place.x, place.y, place.w, place.h,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    ShowWatchedWindow(window);
    const bool shown = window && Present(window, picture);
    if (shown) {
        // The click that gives it the focus back closes it too, rather than the next one.
        const HintWhileUp clickThrough(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // Its close closes the alert alone: as SDL's only window (before the game's opened, or once
        // it went) it would otherwise leave a quit queued, which the next screen takes for the player's.
        const HintWhileUp noQuit(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        WaitForTheClose(window, picture);
    }
    LetGoOfWindow(window);
    SDL_FreeSurface(picture);
    return shown;
}
