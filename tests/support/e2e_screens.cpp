// The game's screens as the end-to-end tests recognise them, and the player's usual moves.
#include "support/e2e_screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace e2e {

// The limits are relative, so dark shades of green pass as long as green outweighs red and blue
// more than three times over. {0, 36, 0} passes; {20, 60, 0} fails, because 60 is not more than 3
// * 20. Greys and white fail at any brightness.
bool MenuGreen(Rgb c) { return c.g > 35 && c.g > 3 * c.r && c.g > 3 * c.b; }
bool TitleOrange(Rgb c) { return c.r > 180 && c.g > 80 && c.b < 90; }

// Lays the View over the full screenshot with a made-up window at 0, 0, for screens that are
// measured against the screen and not against the game's window.
View WholeScreen(const Screenshot& s) { return View(WindowInfo{0, 0, 0, s.Width(), s.Height(), ""}); }

bool OnMenuBackground(const Screenshot& s, const View& v) {
    return s.Count(v.Area(650, 60, 250, 90), TitleOrange) > v.Pixels(1000);
}

// Walks down the single pixel column at x, from top up to but not including bottom. Both ends of a
// stretch are inclusive: green on rows 10 to 12 and on row 15 gives {10, 12} and {15, 15}. Two
// faces count as two only if at least one row between them is not green.
std::vector<Stretch> GreenStretches(const Screenshot& s, const View& v, double x, double top, double bottom) {
    std::vector<Stretch> runs;
    bool inRun = false;
    for (int y = v.Y(top); y < v.Y(bottom); ++y) {
        const bool green = MenuGreen(s.At(v.X(x), y));
        if (green && !inRun) runs.push_back({y, y});
        // A green row always has a stretch to extend: the one just pushed, or the one the row
        // above belonged to.
        if (green) runs.back().to = y;
        inRun = green;
    }
    return runs;
}

Stretch ColumnsWith(const Screenshot& s, Region r, const PixelTest& test) {
    // Starts inside out so that the first match sets both ends. For x 10 and width 5, no match
    // leaves {15, 10}, so from > to means nothing was found; a single match in column 12 gives
    // {12, 12}.
    Stretch columns{r.x + r.w, r.x};
    for (int x = r.x; x < r.x + r.w; ++x) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            if (!test(s.At(x, y))) continue;
            columns.from = std::min(columns.from, x);
            columns.to = std::max(columns.to, x);
        }
    }
    return columns;
}

// A button is one unbroken green stretch at x 312, left of most of its caption; moving the column
// or the range changes what every button count below sees.
std::vector<Stretch> ButtonRows(const Screenshot& s, const View& v) { return GreenStretches(s, v, 312, 192, 614); }
int ButtonsShown(const Screenshot& s, const View& v) { return static_cast<int>(ButtonRows(s, v).size()); }
int FacesDown(const Screenshot& s, const View& v, double x) {
    return static_cast<int>(GreenStretches(s, v, x, 200, 568).size());
}

bool PanelShown(const Screenshot& s, const View& v, int light) {
    return s.Count(v.Area(740, 100, 280, 170), IsLight(light)) > v.Pixels(20);
}
bool PaddleShown(const Screenshot& s, const View& v) {
    // The limit on red keeps white and light grey out, which would pass on blue alone.
    return s.Count(v.Area(4, 700, 722, 60), [](Rgb c) { return c.b > 100 && c.r < 200; }) > v.Pixels(100);
}
bool Captions(const Screenshot& s, const View& v) {
    return s.Count(v.Area(100, 590, 824, 80), IsLight(200)) > v.Pixels(100);
}

// --- The screens.

ScreenTest MenuWith(GameRun& game, int buttons) {
    // The test holds the game by reference and asks for its window on each screenshot, so it
    // follows a window that was replaced or resized. The GameRun must outlive the returned test.
    return [&game, buttons](const Screenshot& s) {
        const View v(game.Window());
        // The panel is what separates this from OverGameWith: the same number of buttons can stand
        // on the menu background or over a game.
        return OnMenuBackground(s, v) && !PanelShown(s, v) && ButtonsShown(s, v) == buttons;
    };
}

ScreenTest OverGameWith(GameRun& game, int buttons) {
    return [&game, buttons](const Screenshot& s) {
        const View v(game.Window());
        return ButtonsShown(s, v) == buttons && PanelShown(s, v);
    };
}

ScreenTest Playing(GameRun& game, int light) {
    return [&game, light](const Screenshot& s) {
        const View v(game.Window());
        return ButtonsShown(s, v) == 0 && PanelShown(s, v, light) && PaddleShown(s, v);
    };
}

ScreenTest MainMenuShown(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        // The captions tell this from the options screen, which also has six faces down x 316.
        return OnMenuBackground(s, v) && FacesDown(s, v, 316) >= 6 && Captions(s, v);
    };
}

ScreenTest PlayerMenuShown(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        // The player's menu and a text entry share the background, so an open entry is ruled out
        // before the faces are measured.
        if (!OnMenuBackground(s, v) || EntryShown(game)(s)) return false;
        const std::vector<Stretch> rows = GreenStretches(s, v, 316, 200, 568);
        // Exactly five are needed before the indexing below.
        if (rows.size() != 5) return false;
        const int gap = rows[1].from - rows[0].to;
        // The last button stands apart from the others. With rows {200, 240} and {250, 290} the
        // usual gap is 10, so the fifth must start more than 20 below the end of the fourth.
        return rows[4].from - rows[3].to > 2 * gap;
    };
}

ScreenTest OptionsShown(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        // Two columns of six faces each, checked at one x inside either column.
        return OnMenuBackground(s, v) && FacesDown(s, v, 316) == 6 && FacesDown(s, v, 512) == 6 && !Captions(s, v);
    };
}

ScreenTest EntryShown(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        // Every pixel of the patch must be green, so one stray pixel, such as a pointer drawn over
        // it, fails the test.
        return OnMenuBackground(s, v) && s.All(v.Area(270, 200, 30, 30), MenuGreen);
    };
}

ScreenTest BoxWith(GameRun& game, int middleFaces) {
    return [&game, middleFaces](const Screenshot& s) {
        const View v(game.Window());
        // A box is a single green face at x 316. How many stretches its middle column breaks into
        // then tells the kinds of box apart: 2, 3 or 5 in the three tests below.
        return OnMenuBackground(s, v) && !EntryShown(game)(s) && FacesDown(s, v, 316) == 1 &&
               FacesDown(s, v, 500) == middleFaces;
    };
}
ScreenTest MessageShown(GameRun& game) { return BoxWith(game, 2); }
ScreenTest QuestionShown(GameRun& game) { return BoxWith(game, 3); }
ScreenTest ChooserShown(GameRun& game) { return BoxWith(game, 5); }

ScreenTest ScoresShown(GameRun& game) {
    return [&game](const Screenshot& s) {
        const View v(game.Window());
        // Checks one of two panels by its left edge: the strip below must be dark green on
        // average, and more than 80000 of the 350 x 280 = 98000 units above it must be menu green.
        auto panel = [&](double x) {
            const Rgb below = s.Mean(v.Area(x, 420, 460, 20));
            return below.g > 25 && below.r < 15 && below.b < 15 &&
                   s.Count(v.Area(x, 60, 350, 280), MenuGreen) > v.Pixels(80000);
        };
        return !OnMenuBackground(s, v) && panel(30) && panel(530);
    };
}

Region EditorHelpRow(const Screenshot& s, int row) {
    const View k = WholeScreen(s);
    // The height is the difference of two converted edges, not a converted 24. Row 0 runs from 13
    // to 37 and row 1 from 37 to 61, so neighbours meet without a gap or overlap whatever the
    // rounding.
    return {k.X(728), k.Y(13 + 24 * row), s.Width() - k.X(728), k.Y(37 + 24 * row) - k.Y(13 + 24 * row)};
}
bool EditorHelpShown(const Screenshot& s) {
    const View k = WholeScreen(s);
    for (int row = 0; row < 8; ++row) {
        if (s.Count(EditorHelpRow(s, row), IsLight(200)) < 20) return false;
    }
    // Below the help the panel is black: the game's own panel is covered.
    return s.All({k.X(730), k.Y(220), s.Width() - k.X(730), s.Height() - k.Y(220)}, IsDark(10));
}

// --- The game's own alert.

namespace {
bool AlertPaper(Rgb c) { return IsNear({240, 240, 240}, 12)(c); }
bool AlertInk(Rgb c) { return IsDark(90)(c); }
}  // namespace

int AlertLines(const Screenshot& s, const Region& window) {
    // A region that is less than three quarters paper is not taken for an alert and has no lines.
    // For 400 x 100 pixels that means at least 30000 of paper.
    if (s.Count(window, AlertPaper) < window.w * window.h * 3 / 4) return 0;
    int lines = 0;
    bool inLine = false;
    for (int y = window.y; y < window.y + window.h; ++y) {
        // One dark pixel anywhere makes the row part of a line, so lines are told apart only by
        // rows wholly free of ink. A region that takes in a dark side border would count as one
        // line.
        const bool ink = s.Any({window.x, y, window.w, 1}, AlertInk);
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

::testing::AssertionResult WaitForAlert(GameRun& game, int lines) {
    // The width limit passes over the game's main window, which can carry the same title.
    auto opened = game.WaitForWindow(kTitle, kDefaultWait, [](const WindowInfo& w) { return w.w <= kAlertWidth; });
    if (!opened) return opened;
    const WindowInfo window = game.Window();
    return game.WaitForScreen("at least " + std::to_string(lines) + " lines of text in the alert",
                              [&](const Screenshot& s) {
                                  return AlertLines(s, {window.x, window.y, window.w, window.h}) >= lines;
                              });
}

::testing::AssertionResult AlertStillUp(GameRun& game, const WindowInfo& alert) {
    // The frames counted are those of the window found last.
    if (game.Window().id != alert.id) return ::testing::AssertionFailure() << "the alert is not the window found last";
    // Read before the window is told it was uncovered, so that the frame this provokes counts as a
    // new one.
    const long drawn = game.FramesDrawn();
    game.Uncover(alert.id);
    return game.WaitForDrawnFramesAfter(drawn, 1);
}

// Finds the alert's rows first, then its columns within those rows. The result spans from the
// first match to the last, so rows thinned out by text stay inside. The width can still be 0 if no
// column has enough paper; callers must check it.
std::optional<Region> AlertWithin(const Screenshot& s, const Region within) {
    Region found{0, 0, 0, 0};
    for (int y = within.y; y < within.y + within.h; ++y) {
        if (s.Count({within.x, y, within.w, 1}, AlertPaper) < kAlertWidth / 2) continue;
        if (found.h == 0) found.y = y;
        // Matches on rows 100 and 139 give y 100 and a height of 40, whatever lies between.
        found.h = y - found.y + 1;
    }
    if (found.h == 0) return std::nullopt;
    for (int x = within.x; x < within.x + within.w; ++x) {
        if (s.Count({x, found.y, 1, found.h}, AlertPaper) < found.h / 2) continue;
        if (found.w == 0) found.x = x;
        found.w = x - found.x + 1;
    }
    return found;
}

::testing::AssertionResult WaitForAlertOnWeston(GameRun& game) {
    const WindowInfo output = game.Window();
    return game.WaitForScreen("the alert with at least 3 lines of text", [&](const Screenshot& s) {
        const std::optional<Region> alert = AlertWithin(s, {output.x, output.y, output.w, output.h});
        // The exact width rejects an alert that is only partly drawn, or other paper-coloured
        // areas that stretch the region.
        return alert && alert->w == kAlertWidth && AlertLines(s, *alert) >= 3;
    });
}

// --- Natively on weston's desktop.

std::optional<Region> FramedWindowWithin(const Screenshot& s, const Region& output, int width, int height) {
    const PixelTest black = IsNear({0, 0, 0}, 12);
    // Leaves room for the title and the window's height below the row, so the region returned lies
    // within the output.
    for (int y = output.y; y < output.y + output.h - kFrameTitleHeight - height; ++y) {
        for (int x = output.x, run = 0; x < output.x + output.w; ++x) {
            run = black(s.At(x, y)) ? run + 1 : 0;
            // The black run must be exactly width long: a longer one has another black pixel next
            // to it and is passed over. The edge of the output is tested first, so no pixel beyond
            // it is read. With width 640, a run ending at x 740 began at 740 - 640 + 1 = 101.
            if (run == width && (x + 1 == output.x + output.w || !black(s.At(x + 1, y)))) {
                return Region{x - width + 1, y + kFrameTitleHeight, width, height};
            }
        }
    }
    return std::nullopt;
}

// --- Driving the game.

void StartFillingTheScreen(GameRun& game) {
    // A failed ASSERT returns from this function only. Callers that must not go on need
    // ASSERT_NO_FATAL_FAILURE around the call, as do those of the other void helpers here.
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_EQ(game.Window().x, 0);
    ASSERT_EQ(game.Window().y, 0);
    ASSERT_EQ(game.Window().w, game.ScreenWidth());
    ASSERT_EQ(game.Window().h, game.ScreenHeight());
}

void Park(GameRun& game) {
    const View v(game.Window());
    game.MoveTo(v.X(1010), v.Y(755));
}

::testing::AssertionResult ActedOn(GameRun& game, const std::function<void()>& send) {
    // Success means only that the frames went by, not that the input had an effect.
    send();
    return game.WaitForFrames(kFramesToActOnInput);
}

::testing::AssertionResult KeyShows(GameRun& game, const std::string& key, const std::string& what,
                                    const ScreenTest& shown, Millis timeout) {
    game.Tap(key);
    return game.WaitForScreen(what, shown, timeout);
}

::testing::AssertionResult WaitForWindowOfSize(GameRun& game, int width, int height) {
    // The game switches its window in place where it can, sizing it before it places it: a window
    // seen at its new size may not stand where it will. A frame drawn into it after it was seen
    // so was drawn once both were done (the X server takes the game's requests in order), and
    // the window, told it was uncovered, draws one however still its screen is.
    long drawnAtSize = -1;
    // The condition works over several tries. The first that sees the right size notes the frame
    // count and asks for a redraw; a later one succeeds when the count has grown.
    auto opened = game.WaitUntil(
        "a " + std::to_string(width) + "x" + std::to_string(height) + " window, and a frame drawn into it", [&] {
            if (!game.WaitForWindow(kTitle, Millis(500)) || game.Window().w != width || game.Window().h != height) {
                // Losing the size voids the noted count, so the wait for a frame starts over.
                drawnAtSize = -1;
                return false;
            }
            if (drawnAtSize < 0) {
                drawnAtSize = game.FramesDrawn();
                game.Uncover(game.Window().id);
                return false;
            }
            return game.FramesDrawn() > drawnAtSize;
        });
    // Where it stands now.
    if (opened) opened = game.WaitForWindow(kTitle);
    // Done last, since the pointer's target is worked out from the window's place and size.
    if (opened) Park(game);
    return opened;
}

Region ChooserEntry(const View& v) { return v.Area(320, 312, 384, 30); }

::testing::AssertionResult Choose(GameRun& game, const std::string& hotKey, const std::vector<std::string>& steps,
                                  const std::string& last, std::vector<Screenshot>* shown) {
    game.Tap(hotKey);
    if (auto open = game.WaitForScreen("the chooser of " + hotKey, ChooserShown(game)); !open) return open;
    if (shown) shown->push_back(game.Capture());
    for (const std::string& key : steps) {
        // Captured before the key goes out; taken later, it might already show the next entry and
        // the wait would see no change.
        const Screenshot before = game.Capture();
        game.Tap(key);
        auto next = game.WaitForScreen("the chooser's next entry after " + key, [&](const Screenshot& s) {
            // Each step must visibly change the entry while the chooser stays open, so a key that
            // leaves the same entry showing fails here.
            return ChooserShown(game)(s) && s.Differences(before, ChooserEntry(View(game.Window())), 40) > 20;
        });
        if (!next) return next;
        // When all goes well, shown gains one picture for the chooser as it opened and one for
        // each step.
        if (shown) shown->push_back(game.Capture());
    }
    // Nothing is awaited after the last key; the caller checks what it led to.
    game.Tap(last);
    return ::testing::AssertionSuccess();
}

void NewGameInPlay(GameRun& game) {
    // The main menu's and the difficulty step's fades, the pack's loading screen and the level's
    // fade-in run in the game's time, however long a busy machine takes to draw them.
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MenuWith(game, 6)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the difficulty step", MenuWith(game, 5)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play, faded in", [&](const Screenshot& s) {
        // Playing alone can pass while light pixels are still in the top left corner, so their
        // going is awaited too.
        return Playing(game)(s) && !s.Any(View(game.Window()).Area(4, 4, 120, 30), IsLight(100));
    }));
}

void AskForANewGameOverTheSavedOne(GameRun& game, const std::string& difficultyKey) {
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the question whether to abandon the saved game", QuestionShown(game)));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    // Returns right after the key; AbandonForANewGame adds the wait for the level.
    game.Tap(difficultyKey);
}

void AbandonForANewGame(GameRun& game, const std::string& difficultyKey) {
    ASSERT_NO_FATAL_FAILURE(AskForANewGameOverTheSavedOne(game, difficultyKey));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the new game's first level in play", Playing(game)));
}

void PastThePlayerNotSavedToGameOver(GameRun& game) {
    ASSERT_TRUE(game.WaitForScreen("the message that the player could not be saved", MessageShown(game)));
    // The button is expected to be held down on entry, as it may be after play.
    game.ButtonUp();
    // Let go over its OK, the button may close it first: Return is then no key of the game-over
    // screen's.
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
}

void Launch(GameRun& game) {
    // The result is kept and checked only after the release, so a failed wait does not leave the
    // button pressed for the rest of the test.
    const auto held = ActedOn(game, [&] { game.ButtonDown(); });
    game.ButtonUp();
    ASSERT_TRUE(held);
}

void DeleteFromThePlayerMenu(GameRun& game) {
    game.Tap("p");
    ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
    game.Tap("d");
    ASSERT_TRUE(game.WaitForScreen("the question", QuestionShown(game)));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
}

::testing::AssertionResult WaitForUserFileInGameTime(GameRun& game, const std::string& relative,
                                                     const std::optional<std::string>& before) {
    return game.WaitUntilInGameTime(
        "the file \"" + relative + "\" in the player's folder " + (before ? "written anew" : "written"), [&] {
            const std::optional<std::string> now = game.ReadUserFile(relative);
            // Without an earlier content, any readable file will do. With one, the content must
            // differ, so a file rewritten with the same bytes is not noticed.
            return now && (!before || *now != *before);
        });
}

void EnableCheatKeys(GameRun& game) {
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreen("the cheat keys' question", QuestionShown(game)));
    game.Tap("Return");
    // The question has to be gone before the next Escape, which is meant for the pause screen and
    // resumes play.
    ASSERT_TRUE(game.WaitForScreen("the pause screen again", OverGameWith(game, 3)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("play again", Playing(game)));
}

void QuitFromPlay(GameRun& game) {
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the pause screen", OverGameWith(game, 3)));
    game.Tap("q");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

void PlayTheQuickPackToItsEndAndQuit(GameRun& game) {
    Launch(game);
    // No earlier content is given, so a save left from before would satisfy this at once; the wait
    // means something only if there was none.
    ASSERT_TRUE(WaitForUserFileInGameTime(game, "data/players/Nameless Wonder/save_quickpack.xml"));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the second level in play", Playing(game)));
    // Held through the rest of the pack, and released only once the game-over screen is up.
    game.ButtonDown();
    ASSERT_TRUE(game.WaitForScreenInGameTime("the game-over screen", OverGameWith(game, 4)));
    game.ButtonUp();
    game.Tap("q");
    ExpectCleanExit(game);
}

void ExpectItPlaysOn(GameRun& copy) {
    // At least one frame proves the copy is running before SIGTERM ends it; the signal must lead
    // to an ordinary exit with code 0 and nothing on stderr.
    ASSERT_TRUE(copy.WaitForFrames(1)) << copy.Stderr();
    copy.Signal(SIGTERM);
    ASSERT_TRUE(copy.WaitForExit());
    EXPECT_EQ(copy.ExitCode(), 0) << copy.ExitDescription();
    EXPECT_EQ(copy.Stderr(), "");
}

void ExpectCleanExit(GameRun& game, const std::string& said) {
    // Only a game that does not exit stops the checks; the others are all reported together.
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
}

bool PointerShown(GameRun& game) {
    Display* display = XOpenDisplay(game.DisplayName().c_str());
    // Without a display the answer is true, so a test expecting a hidden pointer fails instead of
    // passing unchecked.
    if (!display) return true;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    bool visible = false;
    for (int i = 0; cursor && i < cursor->width * cursor->height; ++i) {
        // XFixes gives each pixel as ARGB in the low 32 bits of an unsigned long, so the shift
        // leaves the alpha. 0x00FFFFFF counts as invisible, 0x80000000 as visible; one pixel that
        // is not fully transparent is enough.
        visible = visible || (cursor->pixels[i] >> 24) != 0;
    }
    if (cursor) XFree(cursor);
    XCloseDisplay(display);
    return visible;
}

Region EntryText(const View& v) { return v.Area(262, 350, 500, 80); }

void EntryKeys(GameRun& game, const std::string& text, const ScreenTest& entry) {
    for (const char c : text) {
        const std::string key(1, c);
        const Screenshot before = game.Capture();
        // Taken before the tap, like the picture above, so that a frame run in between is not
        // missed.
        const long run = game.FramesRun();
        game.Tap(key);
        // A space changes no pixels to wait for, so a further frame has to do.
        if (c == ' ') {
            ASSERT_TRUE(game.WaitForFramesAfter(run, 1));
        } else {
            ASSERT_TRUE(game.WaitForScreen("the entry showing \"" + key + "\"", [&](const Screenshot& s) {
                return entry(s) && s.Differences(before, EntryText(View(game.Window())), 30) > 10;
            }));
        }
    }
}

void EndEntry(GameRun& game, const std::string& key) {
    const Screenshot before = game.Capture();
    game.Tap(key);
    ASSERT_TRUE(game.WaitForScreen("the entry ended", [&](const Screenshot& s) {
        // Any change of more than 10 pixels in the box's area counts, whatever screen follows; the
        // caller checks which one it is.
        return s.Differences(before, View(game.Window()).Area(100, 200, 824, 380), 30) > 10;
    }));
}

void Enter(GameRun& game, const std::string& text) {
    // The entry forgets what was typed before it opened, and only then draws itself.
    ASSERT_TRUE(game.WaitForScreen("a text entry", EntryShown(game)));
    EntryKeys(game, text, EntryShown(game));
    EndEntry(game);
}

}  // namespace e2e
