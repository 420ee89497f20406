// Tests for the game's own alert window: how its text is wrapped to the window. The window itself
// is shown by the end-to-end tests (tests/app/alert_e2e.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/alert_window.h"

namespace {

// Every character 10 pixels wide, so that a width says how many fit.
TImageFont EvenFont() {
    TImageFont font;
    for (TGlyph& glyph : font.glyphs) glyph.advance = 10;
    return font;
}

TEST(AlertWindow, TextIsWrappedBetweenWordsAtItsOwnBreaksAndInsideOnlyTheWordsTooWide) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", "one two", 70, {"one two"}},
        {"between words", "one two three", 70, {"one two", "three"}},
        {"at its own breaks, the blank line kept", "one\n\ntwo", 100, {"one", "", "two"}},
        {"a word wider than a line", "abcdefghij k", 40, {"abcd", "efgh", "ij k"}},
        {"spaces run together, CR left out, a tab a space", "a  b\r\n\tc", 100, {"a b", "c"}},
        {"narrower than a character", "ab", 5, {"a", "b"}},
        {"nothing", "", 100, {""}},
    };
    const TImageFont font = EvenFont();
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, font, c.width), c.lines) << c.name;
}

}  // namespace
