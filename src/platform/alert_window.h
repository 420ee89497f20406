// The game's own alert: the text in a plain window drawn with the built-in font, the same on every
// desktop, fitted to the room the desktop leaves and taking the keyboard's focus.
#pragma once

#include <string>
#include <vector>

#include "platform/font.h"

// The Latin-1 text in lines no wider than width pixels of the font: broken at its own line breaks,
// then between words, and inside a word only where the word alone is wider than a line, which then
// begins where it stands and is broken where each line ends. Blank lines stay.
std::vector<std::string> WrapText(const std::string& text, const TImageFont& font, int width);
// Whole lines left out at the end, never one cut at the side: as many of the lines, from the first,
// as `height` pixels hold at `lineHeight` each, one at least. The rule of the game's own alert and of
// SDL's box alike.
void KeepTheLinesThatFit(std::vector<std::string>& lines, int height, int lineHeight);

// A rectangle of the desktop, in screen pixels.
struct ScreenArea {
    int x = 0, y = 0, w = 0, h = 0;
};

// The alert's window on the desktop's usable area and the lines it shows: as wide as it ever is
// where there is room, narrower where there is not, its lines wrapped to it, and as many of the
// text's lines as fit above a blank one and how to close it; centred on the area.
struct AlertLayout {
    ScreenArea window;
    std::vector<std::string> lines;
};
AlertLayout LayOutAlert(const std::string& text, const TImageFont& font, const ScreenArea& usable);

// The UTF-8 text in lines of at most `columns` columns, broken as WrapText breaks it, joined by
// line breaks: for a box that draws the lines it is given as they come (SDL's, whose font the game
// does not know). A character takes the columns the C library's table for a UTF-8 locale gives it
// (a wide one of East Asian scripts or an emoji two, a mark set on the letter before it none); a
// line holds two columns at least, so that a wide character is never cut.
std::string WrapToColumns(const std::string& utf8, int columns);
// How many columns a line of SDL's box may hold to fit that usable area.
int SdlBoxColumns(const ScreenArea& usable);
// The UTF-8 text for SDL's box on that usable area: wrapped to SdlBoxColumns, and as many of its
// lines as leave the box's OK button on the screen, left out as the game's own alert leaves them.
std::string LayOutSdlBox(const std::string& utf8, const ScreenArea& usable);
// The same on the desktop's usable area, where the game's own alert could not open
// (SDL_ShowSimpleMessageBox passes zenity --no-wrap, and SDL's own box on X wraps nothing).
std::string WrappedForSdlBox(const std::string& utf8);

// Shows the Latin-1 text under that title, with a line saying how to close it, and waits for
// Return, Escape or Space, a click on it, the window's close (which closes the alert alone, leaving
// no quit for the game to take) or a termination signal (which stays pending). It takes the
// keyboard's focus as it opens, so those keys close it wherever the pointer stands, and grabs
// nothing. False, having shown nothing, when no window would open.
bool ShowAlertWindow(const std::string& title, const std::string& text);
