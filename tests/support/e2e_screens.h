// What the game's screens look like to the end-to-end tests, and the moves a player makes on them.
// Places are given in the game's 1024 x 768 layout and scaled into its window, wherever it stands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace e2e {

// The title of the game's window.
inline const std::string kTitle = "Brondelvix 2!";

// For GameOptions::env: Mesa's GL 2.1 without either extension of framebuffer objects, where the
// game draws its picture scaled straight into the window.
inline const std::vector<std::pair<std::string, std::string>> kWithoutFramebufferObjects = {
    {"MESA_GL_VERSION_OVERRIDE", "2.1"},
    {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"}};

// Frames after a key that must change nothing: it is taken in at the end of one frame, and what
// it would open, close or start shows in the next ones.
inline constexpr int kFramesAfterAKey = 10;

// Frames, counted once an input has been sent, by whose end a screen that runs frames on its own
// has acted on it: the frame under way may have read its input just before, the next one takes
// it in at its end, and the one after runs with it.
inline constexpr int kFramesToActOnInput = 3;

// The green of the menus: the buttons' borders and faces, the entry's box, the scores' panels.
bool MenuGreen(Rgb c);
// The orange of the title picture across the top of the menu background.
bool TitleOrange(Rgb c);

// The layout over a whole screenshot, for a game whose window fills the screen.
View WholeScreen(const Screenshot& s);

// --- One screenshot, seen through the game's window.

// The title picture, not dimmed.
bool OnMenuBackground(const Screenshot& s, const View& v);

// A stretch of screen rows or columns, both ends included.
struct Stretch {
    int from = 0, to = 0;
};
// The leftmost and rightmost columns of r with a pixel that passes test; {r.x + r.w, r.x}, an
// empty stretch, when none does.
Stretch ColumnsWith(const Screenshot& s, Region r, const PixelTest& test);
// The green stretches down the column at layout x, between layout rows top and bottom.
std::vector<Stretch> GreenStretches(const Screenshot& s, const View& v, double x, double top, double bottom);
// The buttons of the menu column, from the top of the box to the captions, down their left edge:
// border and face make one stretch each.
std::vector<Stretch> ButtonRows(const Screenshot& s, const View& v);
int ButtonsShown(const Screenshot& s, const View& v);
// The faces a column inside the menu box crosses, its green rim left out: at layout x 316 the
// column's buttons, at 512 whatever stands in the middle too.
int FacesDown(const Screenshot& s, const View& v, double x);

// The side panel's large white figures beside the field: at full light (above 240) only in play
// itself, whose first frame after a screen over it is already a little darker.
bool PanelShown(const Screenshot& s, const View& v, int light = 200);
// The paddle, blue, near the bottom of the field.
bool PaddleShown(const Screenshot& s, const View& v);
// The white captions under the main menu naming the player and the pack.
bool Captions(const Screenshot& s, const View& v);

// --- The screens, judged in the game's current window, which a change of screen mode replaces.

using ScreenTest = std::function<bool(const Screenshot&)>;

// A menu over the title picture with that many buttons in its column.
ScreenTest MenuWith(GameRun& game, int buttons);
// A screen over the stopped game (the pause, the game's end) with that many buttons. Neither this
// nor play looks for the title: the orange bricks of a level may look like it.
ScreenTest OverGameWith(GameRun& game, int buttons);
// A frame of play: no button, the panel's figures at that light, the paddle.
ScreenTest Playing(GameRun& game, int light = 240);
// The main menu, whatever buttons it offers: six or more, and the captions under them.
ScreenTest MainMenuShown(GameRun& game);
// The player menu: five buttons, the last one row apart.
ScreenTest PlayerMenuShown(GameRun& game);
// The options screen: six buttons with their values beside them, and no captions.
ScreenTest OptionsShown(GameRun& game);
// The text entry: its box tints the middle of the screen green.
ScreenTest EntryShown(GameRun& game);
// One row of the column (a message, a question, a chooser's entry) and down the middle, left of
// where the pointer starts, that many faces: a message with OK (2), a question with OK and Cancel
// (3), a chooser with its two arrows, OK and Cancel (5).
ScreenTest BoxWith(GameRun& game, int middleFaces);
ScreenTest MessageShown(GameRun& game);
ScreenTest QuestionShown(GameRun& game);
ScreenTest ChooserShown(GameRun& game);
// The scores: the title dimmed, two green panels side by side.
ScreenTest ScoresShown(GameRun& game);

// The editor's help panel, in a window that fills the screen: black from 4 logical pixels right
// of the field to the screen's edge, with its eight lines of white text, each line's letters
// (descenders too) inside its own band.
Region EditorHelpRow(const Screenshot& s, int row);
bool EditorHelpShown(const Screenshot& s);

// --- The game's own alert.

// The alert's window is titled as the game's and this wide where the screen has room (the game's
// own window is never as narrow).
inline constexpr int kAlertWidth = 560;
// The lines of dark text on the light ground of the alert's window, which stands at `window`.
int AlertLines(const Screenshot& s, const Region& window);
// The alert's window on top, with the keyboard, showing at least that many lines of text.
::testing::AssertionResult WaitForAlert(GameRun& game, int lines = 3);
// Whether the alert WaitForAlert found is still up, having taken in every input sent so far: told
// that it was uncovered, it draws itself again in turn after them. One that is gone ends the wait.
::testing::AssertionResult AlertStillUp(GameRun& game, const WindowInfo& alert);

// The alert's window on the screen, wherever a compositor put it inside `within`: the rows and
// columns that are mostly its light ground; nothing where no such stretch is there.
std::optional<Region> AlertWithin(const Screenshot& s, const Region within);
// The alert on a compositor's output (natively on weston), the window WaitForWindow found last: as
// wide as the alert is, with at least three lines of text.
::testing::AssertionResult WaitForAlertOnWeston(GameRun& game);

// --- Natively on weston's desktop.

// The frame libdecor's plugin draws around SDL's windows on weston's desktop: its title bar above
// the window, and its buttons' width there, the close button the rightmost.
inline constexpr int kFrameTitleHeight = 24;
inline constexpr int kFrameButtonWidth = 32;
// The active window's picture on weston's output, below the black title bar libdecor's frame draws
// above it: the first rows, from the top, with an unbroken black stretch exactly `width` wide, the
// title bar's top above its title and buttons; nothing where there is none.
std::optional<Region> FramedWindowWithin(const Screenshot& s, const Region& output, int width, int height);

// --- Driving the game.

// The game started and its window mapped, a window that must fill the screen (full screen, as a
// window never does): screen pixels are then window pixels, and WholeScreen places what a
// screenshot shows.
void StartFillingTheScreen(GameRun& game);
// The pointer in the bottom right corner of the window, away from every button: outside a new
// window the game would keep the place it last saw.
void Park(GameRun& game);
// The input that `send` gives, and the frames in which the game takes it in and acts on it: a key
// held down is then seen held, a key tapped has done what it does before the next input comes.
::testing::AssertionResult ActedOn(GameRun& game, const std::function<void()>& send);
// A key, and the frame that shows what it brought up.
::testing::AssertionResult KeyShows(GameRun& game, const std::string& key, const std::string& what,
                                    const ScreenTest& shown, Millis timeout = kDefaultWait);
// The game's window at that size after a change of screen mode, where it stands once the change
// is done, with the pointer parked in it: the window switched in place, or a new one where the
// game had to open another.
::testing::AssertionResult WaitForWindowOfSize(GameRun& game, int width, int height);
// Where a chooser of the options screen shows its entry.
Region ChooserEntry(const View& v);
// A chooser of the options screen opened by its hot key, each step's next entry seen, then ended
// by `last`. The entries shown go to `shown` when it is given, the first one first.
::testing::AssertionResult Choose(GameRun& game, const std::string& hotKey, const std::vector<std::string>& steps,
                                  const std::string& last = "Return", std::vector<Screenshot>* shown = nullptr);
// From the main menu, New Game at Normal, and the first level in play once its fade-in is over,
// the clock the fade shows in the field's corner gone too.
void NewGameInPlay(GameRun& game);
// From the main menu over a saved game: New Game, OK at the question whether to abandon it, and
// the difficulty by its key (N, Normal).
void AskForANewGameOverTheSavedOne(GameRun& game, const std::string& difficultyKey = "n");
// The same, and the new game's first level in play.
void AbandonForANewGame(GameRun& game, const std::string& difficultyKey = "n");
// Fire is a held button, let go once the game has run with it held.
void Launch(GameRun& game);
// From the main menu, the players menu's D (the current player deleted, or the default player reset)
// answered yes, back on the players menu.
void DeleteFromThePlayerMenu(GameRun& game);
// The file in the player's folder written by what the game does in its own time (a level's end
// saves the game, a game's end records it): there at all, or, where `before` is given, other than
// that.
::testing::AssertionResult WaitForUserFileInGameTime(GameRun& game, const std::string& relative,
                                                     const std::optional<std::string>& before = std::nullopt);
// A game over whose record the disk would not take, the fire button held until then: the message
// that the player could not be saved, the button let go, Return, and the game-over screen with its
// four buttons.
void PastThePlayerNotSavedToGameOver(GameRun& game);
// From play: the cheat keys enabled at the pause (C, then Return at the question), and play again.
void EnableCheatKeys(GameRun& game);
// From play: Escape to the pause screen, Q, and the game's end with status 0.
void QuitFromPlay(GameRun& game);
// From the quick pack's first level in play, the default player's game to its end: two levels
// cleared with a shot each, the third's ball lost with the only life; then Q at the game-over screen
// and the game's clean end.
void PlayTheQuickPackToItsEndAndQuit(GameRun& game);
// A copy started without a window plays on: it goes on to its main menu, where a SIGTERM ends it
// with status 0, having said nothing.
void ExpectItPlaysOn(GameRun& copy);
// The game ended with status 0, said nothing (but what `said` has) and logged nothing.
void ExpectCleanExit(GameRun& game, const std::string& said = "");
// Whether the X server draws a pointer over the game: the cursor image has a visible pixel.
bool PointerShown(GameRun& game);

// Where a text entry shows the text typed so far.
Region EntryText(const View& v);
// Text for an entry that `entry` recognises, each key once the entry shows the one before. The
// entry draws one frame a key and keeps the keys that come meanwhile for its next ones, so the
// wait only proves that each key was shown. A blank shows nothing: its frame is waited for instead.
void EntryKeys(GameRun& game, const std::string& text, const ScreenTest& entry);
// Enter (or Escape), and the entry gone.
void EndEntry(GameRun& game, const std::string& key = "Return");
// A whole entry of the menus: the text typed as it shows, then Enter.
void Enter(GameRun& game, const std::string& text);

}  // namespace e2e
