// The game's own alert: where the system offers no message box (SDL's needs a dialog program or
// X fonts that many desktops lack), the text is shown in a plain window drawn with the built-in font.
#pragma once

#include <string>
#include <vector>

#include "platform/font.h"

// The Latin-1 text in lines no wider than width pixels of the font: broken at its own line breaks,
// then between words, and inside a word only where the word alone is wider. Blank lines stay.
std::vector<std::string> WrapText(const std::string& text, const TImageFont& font, int width);

// Shows the Latin-1 text under that title, with a line saying how to close it, and waits for a
// key, a click, the window's close or a termination signal (which stays pending). False, having
// shown nothing, when no window would open.
bool ShowAlertWindow(const std::string& title, const std::string& text);
