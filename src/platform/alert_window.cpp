// The game's own alert window: the text wrapped to a plain window, drawn on the CPU with the
// built-in font into SDL's window surface (no GL, so it works with the game's window gone), and
// a wait for the player to close it, with the keyboard's focus and nothing else held meanwhile.
#include "platform/alert_window.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/display_watch.h"
#include "platform/image.h"
#include "platform/load_watchdog.h"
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
// SDL's box, in whatever font its dialog program has: a column taken for as wide as the widest
// common characters of the fonts such boxes use (a wide one, kana or a CJK ideograph, takes two), a
// margin each side and the icon left of the text, so that a line fits the screen; on a desktop with
// room, no longer than the game's own alert's.
constexpr int kBoxColumns = 60;
constexpr int kBoxFewestColumns = 20;
constexpr int kBoxCharacterWidth = 10;
constexpr int kBoxMargin = 20;
constexpr int kBoxIcon = 80;
// And as tall: a line of its font with the space between two, and what the box takes above and below
// its text (a title bar, margins, the row of its OK button), as much as zenity's takes in the
// desktops' themes, whose lines are 17 to 20 pixels high.
constexpr int kBoxLineHeight = 20;
constexpr int kBoxFrame = 160;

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
        // A word that fits a line begins the next one. One longer than a line (a path) begins where
        // it stands, where a character of it still fits, and is broken where each line ends.
        if (widthOf(word) <= width || (!line.empty() && widthOf(line + " " + word.substr(0, 1)) > width)) {
            if (!line.empty()) lines.push_back(line);
            line = widthOf(word) <= width ? word : BreakLongWord(word, widthOf, width, lines);
            continue;
        }
        line = BreakLongWord(longer, widthOf, width, lines);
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

// The columns a character takes in a box's font, as the C library's table for a UTF-8 locale has
// them: two for the wide ones of East Asian scripts and for emoji, none for a mark set on the letter
// before it, one for the rest and for what it counts as no printable character. Where no UTF-8 locale
// is installed, anything past Latin-1's letters as wide as it may be.
class ColumnTable {
public:
    ColumnTable() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ColumnTable(const ColumnTable&) = delete;
    ColumnTable& operator=(const ColumnTable&) = delete;

    int ColumnsOf(uint32_t code) const {
        if (!utf8_) return code < 0x300 ? 1 : 2;
        // The calling thread's locale alone, and only for the look: never the process's.
        const locale_t before = uselocale(utf8_);
        const int columns = wcwidth(static_cast<wchar_t>(code));
        uselocale(before);
        return columns < 0 ? 1 : columns;
    }

private:
    locale_t utf8_;
};

int ColumnsOf(uint32_t code) {
    static const ColumnTable table;
    return table.ColumnsOf(code);
}

// The columns a UTF-8 text takes, each character as ColumnsOf says and a byte that begins none as one.
// A character cut short at the end (a piece being tried) counts as wide as it may be once whole, so
// that a piece is never cut between its bytes: two where three or four bytes would make it.
int Columns(const std::string& utf8) {
    const auto goesOn = [&utf8](size_t at) { return (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80; };
    int columns = 0;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 1;
        size_t whole = 1;
        while (whole < length && at + whole < utf8.size() && goesOn(at + whole)) ++whole;
        if (whole < length && at + whole == utf8.size()) return columns + (length > 2 ? 2 : 1);
        const std::vector<uint32_t> code = Utf8Decode(utf8.substr(at, length));
        if (whole == length && code.size() == 1) {
            columns += ColumnsOf(code[0]);
            at += length;
        } else {
            ++columns;
            ++at;
        }
    }
    return columns;
}

// Two at least: a wide character always fits a line whole.
std::vector<std::string> WrapToColumnLines(const std::string& utf8, int columns) {
    return WrapLines(utf8, Columns, std::max(2, columns));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) joined += "\n" + lines[i];
    return joined;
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
    const InTheWindowSystem inside;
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
    const InTheWindowSystem inside;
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

void KeepTheLinesThatFit(std::vector<std::string>& lines, int height, int lineHeight) {
    const size_t room = std::max(1, std::max(0, height) / std::max(1, lineHeight));
    if (lines.size() > room) lines.resize(room);
}

std::string WrapToColumns(const std::string& utf8, int columns) { return Joined(WrapToColumnLines(utf8, columns)); }

int SdlBoxColumns(const ScreenArea& usable) {
    return std::clamp((usable.w - 2 * kBoxMargin - kBoxIcon) / kBoxCharacterWidth, kBoxFewestColumns, kBoxColumns);
}

std::string LayOutSdlBox(const std::string& utf8, const ScreenArea& usable) {
    std::vector<std::string> lines = WrapToColumnLines(utf8, SdlBoxColumns(usable));
    KeepTheLinesThatFit(lines, usable.h - kBoxFrame, kBoxLineHeight);
    return Joined(lines);
}

AlertLayout LayOutAlert(const std::string& text, const TImageFont& font, const ScreenArea& usable) {
    AlertLayout layout;
    const int width = std::min(kWindowWidth, usable.w);
    const int textWidth = std::max(1, width - 2 * kMargin);
    layout.lines = WrapText(text, font, textWidth);
    const std::vector<std::string> howToClose = WrapText(kHowToClose, font, textWidth);
    // How to close it stays, below a blank line.
    const int lineHeight = std::max(1, font.lineHeight);
    KeepTheLinesThatFit(layout.lines, usable.h - 2 * kMargin - static_cast<int>(1 + howToClose.size()) * lineHeight,
                        lineHeight);
    layout.lines.push_back("");
    layout.lines.insert(layout.lines.end(), howToClose.begin(), howToClose.end());
    const int height = 2 * kMargin + static_cast<int>(layout.lines.size()) * lineHeight;
    layout.window = {usable.x + (usable.w - width) / 2, usable.y + std::max(0, (usable.h - height) / 2), width, height};
    return layout;
}

std::string WrappedForSdlBox(const std::string& utf8) { return LayOutSdlBox(utf8, UsableArea()); }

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
    SDL_Window* window = [&] {
        const InTheWindowSystem inside;
        const StartInTheWindowSystem start;
        return SDL_CreateWindow(Latin1ToUtf8(title).c_str(), place.x, place.y, place.w, place.h,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    }();
    ShowWatchedWindow(window);
    const bool shown = window && Present(window, picture);
    if (shown) {
        // The click that gives it the focus back closes it too, rather than the next one.
        const HintWhileUp clickThrough(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        WaitForTheClose(window, picture);
    }
    LetGoOfWindow(window);
    SDL_FreeSurface(picture);
    return shown;
}
