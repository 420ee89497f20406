// Tests for the game's own alert window: how its text is wrapped, and how the window is fitted to
// the room the desktop leaves; and how SDL's box, in its place, gets its text wrapped. The window itself is shown by
// the end-to-end tests (tests/app/alert_e2e.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/alert_window.h"

namespace {

// Every character 10 pixels wide, so that a width says how many fit, and lines 20 high.
TImageFont EvenFont() {
    TImageFont font;
    for (TGlyph& glyph : font.glyphs) glyph.advance = 10;
    font.lineHeight = 20;
    return font;
}

int Width(const std::string& line) { return static_cast<int>(line.size()) * 10; }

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
        {"one wider than a line begun where it stands", "ab cdefghij", 40, {"ab c", "defg", "hij"}},
        {"one wider than a line after a full one", "abc defghij", 40, {"abc", "defg", "hij"}},
        {"spaces run together, CR left out, a tab a space", "a  b\r\n\tc", 100, {"a b", "c"}},
        {"narrower than a character", "ab", 5, {"a", "b"}},
        {"nothing", "", 100, {""}},
    };
    const TImageFont font = EvenFont();
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, font, c.width), c.lines) << c.name;
}

// SDL's box, whose font the game does not know, gets its text wrapped as the alert's is, into as
// many columns as fit the screen: UTF-8's characters counted by the columns they take however many
// bytes each takes, a wide one of East Asian scripts two (Japanese folder names ran a box twice as
// wide as the screen), a mark on the letter before it none, one that is no printable character and a
// byte that begins none one, and never cut between their bytes.
TEST(SdlBoxText, IsWrappedToTheColumnsThatFitTheScreenCountingWideCharactersTwice) {
    struct Case {
        const char* name;
        std::string text;
        int columns;
        std::string wrapped;
    };
    const Case cases[] = {
        {"fits", "one two", 7, "one two"},
        {"between words, its own breaks and a blank line kept", "one two three\n\nfour", 7, "one two\nthree\n\nfour"},
        {"two-byte characters", "\xC3\xA9t\xC3\xA9 \xC3\xA0 la mer", 6, "\xC3\xA9t\xC3\xA9 \xC3\xA0\nla mer"},
        {"a word wider than a line, cut between characters", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2,
         "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"a path with no spaces, begun where it stands", "see /home/someone/errors.txt now", 12,
         "see /home/so\nmeone/errors\n.txt now"},
        {"Japanese, two columns each", "データ フォルダ", 6, "データ\nフォル\nダ"},
        {"a path of Japanese folder names, cut between characters", "/home/ユーザー/ゲーム", 10,
         "/home/ユー\nザー/ゲー\nム"},
        {"a wide character where one more column is left", "ab日", 3, "ab\n日"},
        {"kanji and full-width forms beside Latin letters", "漢字 ＡＢ c", 6, "漢字\nＡＢ c"},
        {"a mark on the letter before it", "café noir", 4, "café\nnoir"},
        {"Thai vowel signs on the consonants before them", "สวัสดี สวัสดี", 9, "สวัสดี สวัสดี"},
        {"Devanagari's signs", "नमस्ते नमस्ते", 9, "नमस्ते नमस्ते"},
        {"emoji, two columns each", "🎉🎉 ok", 5, "🎉🎉\nok"},
        {"a line narrower than a wide character", "日本", 1, "日\n本"},
        // A box's font draws a sign where it has no glyph: such a character takes a column.
        {"control characters, one column each", "\x01\x01\x01\x01 ab", 4, "\x01\x01\x01\x01\nab"},
        {"a control character of two bytes and unassigned code points", "\xC2\x85\xCD\xB8\xCD\xB8\xCD\xB8 ab", 4,
         "\xC2\x85\xCD\xB8\xCD\xB8\xCD\xB8\nab"},
        {"bytes that begin no character", "\xFF\x80\xFE\xC0 ab", 4, "\xFF\x80\xFE\xC0\nab"},
        {"characters cut short and an overlong one, a column a byte", "\xC3\xC3\xC0\x80 ab", 4, "\xC3\xC3\xC0\x80\nab"},
        {"nothing", "", 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapToColumns(c.text, c.columns), c.wrapped) << c.name;

    struct Screen {
        int width, columns;
    };
    // Ten pixels a character, a margin of twenty each side and 80 for the icon, sixty at most, twenty
    // at least.
    for (const Screen& screen : {Screen{1280, 60}, Screen{640, 52}, Screen{480, 36}, Screen{200, 20}}) {
        EXPECT_EQ(SdlBoxColumns({0, 0, screen.width, 480}), screen.columns) << screen.width;
    }
}

// SDL's box on a 640x480 screen, with a folder name of 200 letters named three times: its lines as
// many as leave its OK button on the screen, the first ones, as the game's own alert keeps them, each
// as wide as fits; the path's pieces broken where the lines end. All of them where there is room.
TEST(SdlBoxText, IsLaidOutToTheScreensHeightLeavingOutTheLastLinesAsTheAlertDoes) {
    const std::string home = "/home/" + std::string(200, 'a');
    const std::string text = "Brondelvix 2! cannot keep your players and games where they belong: \"" + home +
                             "/.local/share\" cannot be written (Permission denied). This run keeps them in "
                             "\"/tmp/Brondelvix 2!-0\" instead, a folder that is cleared, where they will be "
                             "lost. Brondelvix 2! plays on all the same; let your user write in \"" +
                             home +
                             "/.local/share\", or set XDG_DATA_HOME to a folder of yours, and start the game "
                             "again to keep your games. Your home is \"" +
                             home + "\".";
    struct Screen {
        ScreenArea usable;
        int columns;
        size_t lines;  // at 20 pixels a line, 160 above and below them; 0: all of them
    };
    for (const Screen& screen : {Screen{{0, 0, 640, 480}, 52, 16}, Screen{{0, 0, 1280, 1024}, 60, 0}}) {
        SCOPED_TRACE(screen.usable.h);
        std::vector<std::string> whole;
        std::istringstream wrapped(WrapToColumns(text, screen.columns));
        for (std::string line; std::getline(wrapped, line);) whole.push_back(line);
        ASSERT_GT(whole.size(), 16u) << "more lines than a screen of 480 holds";
        std::vector<std::string> lines;
        std::istringstream laidOut(LayOutSdlBox(text, screen.usable));
        for (std::string line; std::getline(laidOut, line);) lines.push_back(line);
        EXPECT_EQ(lines, std::vector<std::string>(whole.begin(),
                                                  whole.begin() + (screen.lines ? screen.lines : whole.size())));
        // The line the path begins on ends where its columns do.
        const auto begun = std::find_if(whole.begin(), whole.end(), [](const std::string& line) {
            return line.find("\"/home/a") != std::string::npos;
        });
        ASSERT_NE(begun, whole.end());
        EXPECT_EQ(begun->size(), static_cast<size_t>(screen.columns)) << *begun;
    }
}

// On a screen too short for a single line, the first stays all the same, in SDL's box and in the
// game's own alert: a box with no text would tell the player nothing of why the game stopped.
TEST(SdlBoxText, OnAScreenTooShortForAnyLineTheFirstIsKept) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    const std::string first = WrapToColumns(text, 20).substr(0, WrapToColumns(text, 20).find('\n'));
    ASSERT_EQ(first, "one two three four");
    // 160 pixels of the box's frame, 20 a line.
    for (const int height : {0, 100, 160, 179}) {
        EXPECT_EQ(LayOutSdlBox(text, {0, 0, 200, height}), first) << height;
    }
    EXPECT_EQ(LayOutSdlBox(text, {0, 0, 200, 200}), first + "\nfive six seven eight");

    // The alert's margins of 20 pixels above and below and its last two lines take 80.
    const TImageFont font = EvenFont();
    for (const int height : {0, 79}) {
        const AlertLayout layout = LayOutAlert(text, font, {0, 0, 640, height});
        ASSERT_FALSE(layout.lines.empty()) << height;
        EXPECT_EQ(layout.lines.front(), WrapText(text, font, 520).front()) << height;
        EXPECT_EQ(layout.lines.size(),
                  1 + 1 + WrapText("Press Return or click here to close this window.", font, 520).size())
            << height;
    }
}

TEST(AlertWindow, FitsTheUsableAreaBothWaysKeepingHowToCloseItAndEveryLineWithinItsMargins) {
    // About seven lines of 520 pixels: a long message with a path that has no spaces.
    const std::string text =
        "Brondelvix 2! ran into a problem it could not get past and has to stop.\n\nPlease see the file named "
        "\"/home/someone/.local/share/Vostrand/Brondelvix 2!/bx2_error_log.txt\" for details, so that we can find "
        "and squish the problem.";
    struct Case {
        const char* name;
        ScreenArea usable;
        int width;     // the window's
        bool allText;  // or only the first lines, as many as fit
    };
    const Case cases[] = {
        {"a desktop with room", {0, 0, 1280, 1024}, 560, true},
        {"a panel above and one at the left", {64, 32, 960, 736}, 560, true},
        {"just the alert's width", {0, 0, 560, 480}, 560, true},
        {"narrower than the alert", {0, 0, 400, 600}, 400, true},
        {"narrow and beside a panel", {100, 0, 300, 1024}, 300, true},
        {"too short for the whole text", {0, 0, 640, 200}, 560, false},
    };
    const TImageFont font = EvenFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlertLayout layout = LayOutAlert(text, font, c.usable);
        const ScreenArea& w = layout.window;
        EXPECT_EQ(w.w, c.width);
        EXPECT_EQ(w.h, 40 + 20 * static_cast<int>(layout.lines.size()));
        // Centred, and wholly inside the area.
        EXPECT_EQ(w.x - c.usable.x, c.usable.x + c.usable.w - (w.x + w.w));
        EXPECT_GE(w.y, c.usable.y);
        EXPECT_LE(w.y + w.h, c.usable.y + c.usable.h);
        EXPECT_LE(std::abs((c.usable.y + c.usable.h - (w.y + w.h)) - (w.y - c.usable.y)), 1);
        for (const std::string& line : layout.lines) EXPECT_LE(Width(line), w.w - 40) << line;
        // The text's lines from its start, all or as many as fit, then a blank one and how to
        // close it, which a short area keeps too.
        const std::vector<std::string> wrapped = WrapText(text, font, w.w - 40);
        std::vector<std::string> ending = WrapText("Press Return or click here to close this window.", font, w.w - 40);
        ending.insert(ending.begin(), "");
        ASSERT_GT(layout.lines.size(), ending.size());
        const size_t textLines = layout.lines.size() - ending.size();
        EXPECT_EQ(std::vector<std::string>(layout.lines.begin() + textLines, layout.lines.end()), ending);
        EXPECT_EQ(std::vector<std::string>(layout.lines.begin(), layout.lines.begin() + textLines),
                  std::vector<std::string>(wrapped.begin(), wrapped.begin() + std::min(textLines, wrapped.size())));
        EXPECT_EQ(textLines == wrapped.size(), c.allText) << textLines << " of " << wrapped.size();
    }
}

}  // namespace
