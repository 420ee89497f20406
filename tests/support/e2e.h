// The end-to-end harness: the real game executable on its own virtual X server, driven by
// keys and the pointer through XTest, with the screen, its output and the player's files read back.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"
#include "support/support.h"

struct _XDisplay;

namespace e2e {

using Millis = std::chrono::milliseconds;
// Long enough for a sanitizer build drawing in software on a busy two-core machine; only a
// failing test ever waits this long.
inline constexpr Millis kDefaultWait{30000};
// Of the game's own time, for a step that takes it a few seconds of it (a pack loaded and a level
// faded in, a level's end and the next one's start): only a failing test runs it all.
inline constexpr Millis kGameTimeWait{20000};

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// A rectangle of screen pixels; the helpers clip it to the screen.
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

using PixelTest = std::function<bool(Rgb)>;
PixelTest IsDark(int maxChannel = 40);            // no channel above maxChannel
PixelTest IsLight(int minChannel = 160);          // no channel below minChannel
PixelTest IsNear(Rgb colour, int tolerance = 8);  // every channel within tolerance
PixelTest IsNotBlack();

// The screen as read back from the X server, in RGB order whatever the server's layout.
class Screenshot {
public:
    Screenshot() = default;
    Screenshot(int width, int height, std::vector<uint8_t> rgb);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return rgb_.empty(); }
    Region Whole() const { return {0, 0, width_, height_}; }

    Rgb At(int x, int y) const;
    Rgb Mean(Region r) const;
    int Count(Region r, const PixelTest& test) const;
    bool Any(Region r, const PixelTest& test) const;
    bool All(Region r, const PixelTest& test) const;
    // Pixels of r where some channel of the two screenshots differs by more than tolerance.
    int Differences(const Screenshot& other, Region r, int tolerance = 0) const;
    bool SavePng(const std::string& path) const;

private:
    Region Clip(Region r) const;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};

enum class Button { Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5 };

// A top-level window of the virtual screen, in screen pixels.
struct WindowInfo {
    unsigned long id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::string title;
};

// Places given in the game's 1024 x 768 layout, scaled into the game's window wherever it
// stands and whatever its size, as the game shows its picture there: whole, in proportion and
// centred, with bars where the window's shape differs.
class View {
public:
    explicit View(const WindowInfo& window) : w_(Fitted(window)) {}
    int X(double x) const { return w_.x + static_cast<int>(x * w_.w / 1024); }
    int Y(double y) const { return w_.y + static_cast<int>(y * w_.h / 768); }
    Region Area(double x, double y, double w, double h) const {
        return {X(x), Y(y), static_cast<int>(w * w_.w / 1024), static_cast<int>(h * w_.h / 768)};
    }
    // The window's area against the layout's.
    double Scale() const { return static_cast<double>(w_.w) * w_.h / (1024.0 * 768.0); }
    // Pixel counts of the layout, scaled to the window's area.
    int Pixels(int count) const { return static_cast<int>(count * (w_.w * static_cast<double>(w_.h)) / (1024 * 768)); }

    // The screen pixels the picture covers.
    Region Picture() const { return {w_.x, w_.y, w_.w, w_.h}; }

private:
    static WindowInfo Fitted(WindowInfo w) {
        if (w.w <= 0 || w.h <= 0) return w;
        const int width = w.w, height = w.h;
        if (static_cast<long long>(width) * 768 <= static_cast<long long>(height) * 1024) {
            w.h = static_cast<int>((width * 768LL * 2 + 1024) / 2048);
        } else {
            w.w = static_cast<int>((height * 1024LL * 2 + 768) / 1536);
        }
        w.x += (width - w.w) / 2;
        w.y += (height - w.h) / 2;
        return w;
    }
    WindowInfo w_;
};

// How a standard stream is handed to the game: a file the harness reads (Stdout(), Stderr()), a pipe
// whose reader has gone already (as `| true` leaves it), a pipe full before the game writes whose
// reader, the harness, never reads (a launcher's log that stalled), or closed (a shell's `2>&-`). And,
// for standard output alone, the very one standard error is, whatever that is (a launcher's
// `>log 2>&1`, a desktop's journal).
enum class Stream { File, PipeWithoutReader, FullPipe, Closed, AsStandardError };

struct GameOptions {
    // The virtual screen: by default a desktop that the game's 1024x768 window fits.
    int width = 1280, height = 1024;
    std::string dataDir = {};  // BX2_DATA_DIR; empty: the repository's resources/
    int frameMs = 0;           // BX2_FRAME_MS when above 0
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> env = {};  // set last, so they win
    std::vector<std::string> unset = {};                        // variables the game does not get
    std::string executable = {};                                // the game to run; empty: the one built
    // The player's folder, ending in '/', for a test whose HOME or XDG_DATA_HOME put it elsewhere
    // than the temporary home's: the game must then make it, and the helpers below read it.
    std::string userFolder = {};
    std::string workingDir = {};  // the folder the game starts in; empty: the test's own
    // WaitForWindow gives the window it finds the keyboard focus, as a player's click would;
    // false leaves the focus to the game and the window manager.
    bool giveFocus = true;
    // The game's standard output and error; its standard input is /dev/null.
    Stream stdoutAs = Stream::File, stderrAs = Stream::File;
};

// One run of the game. Everything it starts is killed when it goes out of scope, and when
// the test has failed by then, the last screen and the game's output are kept beside the log.
class GameRun {
public:
    explicit GameRun(GameOptions options = {});
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // --- Before Start: the player's folder ($XDG_DATA_HOME/Vostrand/Brondelvix 2!/).
    const std::string& UserFolder() const { return userFolder_; }
    // More of the game's environment, as GameOptions::env gives it: what is known only once the X
    // server runs (the display of a compositor's XWayland on it).
    void AddEnvironment(const std::vector<std::pair<std::string, std::string>>& env);
    void SeedUserFile(const std::string& relative, const std::string& contents, mode_t mode = 0644);
    // A file or a whole folder, copied under the player's folder.
    void CopyToUserFolder(const std::string& relative, const std::string& source);

    // The X server alone (for tests of the harness), then the game; Start does both.
    ::testing::AssertionResult StartServer();
    ::testing::AssertionResult Start();
    std::string DisplayName() const;  // ":N"
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }

    // --- Waiting. Each returns a failure that says what it waited for, with the last
    // screen saved and the tail of the game's output, so ASSERT_TRUE(game.WaitFor...) reads well.
    // A wait's bound is counted in the run's own time: the clock less what the machine's load kept
    // the run's processes (the test's, its X servers, the game's) waiting for a processor.
    ::testing::AssertionResult WaitUntil(const std::string& what, const std::function<bool()>& done,
                                         Millis timeout = kDefaultWait);
    // The game's window mapped: the topmost top-level window with this title (any, with none given)
    // that `which` accepts, when given. It also gets the keyboard focus. Wait again after a mode change.
    ::testing::AssertionResult WaitForWindow(const std::string& title = "", Millis timeout = kDefaultWait,
                                             const std::function<bool(const WindowInfo&)>& which = nullptr);
    ::testing::AssertionResult WaitForScreen(const std::string& what,
                                             const std::function<bool(const Screenshot&)>& test,
                                             Millis timeout = kDefaultWait);
    ::testing::AssertionResult WaitForExit(Millis timeout = kDefaultWait);
    ::testing::AssertionResult WaitForUserFile(const std::string& relative, Millis timeout = kDefaultWait);
    // Until the file exists with contents other than `before`.
    ::testing::AssertionResult WaitForUserFileChange(const std::string& relative, const std::string& before,
                                                     Millis timeout = kDefaultWait);
    ::testing::AssertionResult WaitForStdout(const std::string& text, Millis timeout = kDefaultWait);
    ::testing::AssertionResult WaitForStderr(const std::string& text, Millis timeout = kDefaultWait);
    // Until the game has run that many more frames, drawn or left out as the same as the one on
    // screen (counted through BX2_FRAME_TRACE). After a key, a few frames prove that it was taken
    // in and what it changes drawn, however slowly the machine runs: to show that a key changes
    // nothing, wait for frames, never for time. On a screen that runs a frame a key, the first
    // frame after it shows it; on the others, the first may only have taken it in.
    ::testing::AssertionResult WaitForFrames(int frames, Millis timeout = kDefaultWait);
    // The same, counted from what FramesRun() said before the input: a screen that runs a frame
    // only when a key comes may have run its one frame before the sender looks.
    ::testing::AssertionResult WaitForFramesAfter(long run, int frames, Millis timeout = kDefaultWait);
    // The frames the game has run so far, over every start of this run.
    long FramesRun() const;
    // For what the game brings about in its own time (a fade, the loading screen, a level's start,
    // a ball's flight), which a busy machine draws over more of the clock's: a bound on the clock
    // would measure the load. Until `done`, failing once the game has run the frames of `gameTime`
    // more without it, or has run no frame at all for `stall`.
    ::testing::AssertionResult WaitUntilInGameTime(const std::string& what, const std::function<bool()>& done,
                                                   Millis gameTime = kGameTimeWait, Millis stall = kDefaultWait);
    ::testing::AssertionResult WaitForScreenInGameTime(const std::string& what,
                                                       const std::function<bool(const Screenshot&)>& test,
                                                       Millis gameTime = kGameTimeWait, Millis stall = kDefaultWait);
    // The frames in which the game's clock runs `gameTime`: at the run's fixed frame time, or on the
    // real clock at most one a refresh of 60 Hz, which a busy machine only makes fewer.
    long FramesIn(Millis gameTime) const;
    // Until that many more frames have been drawn into the game's window: a still screen draws
    // none. Counted by the X server, from FramesDrawn() before the input in the second form.
    ::testing::AssertionResult WaitForDrawnFrames(int frames, Millis timeout = kDefaultWait);
    ::testing::AssertionResult WaitForDrawnFramesAfter(long drawn, int frames, Millis timeout = kDefaultWait);
    // The frames the game has drawn into its current window so far, counted by the X server: each
    // buffer swap puts the whole picture into the window. Call after WaitForWindow.
    long FramesDrawn();
    const WindowInfo& Window() const { return window_; }
    // The windows mapped so far, in order, by the game and by the programs a test starts beside it
    // (not by the harness): a window made anew for the same picture comes twice.
    std::vector<unsigned long> WindowsMapped();
    // A 32-bit property of the game's window (_NET_WM_ICON, _NET_WM_PID...), an item per element;
    // empty when the window does not carry it. Call after WaitForWindow.
    std::vector<uint32_t> WindowProperty32(const std::string& property);

    // --- Keys by name: an X keysym name ("Escape", "Return", "space", "Left", "F1"), a single
    // character in UTF-8 ("n", "Q", "7", ".", "é"), or the short names Ctrl, Shift, Alt, Super, Enter, Esc,
    // Space, Backspace. "Ctrl+q" holds the keys before the last while it taps the last one.
    void Tap(const std::string& keys);
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void TapKeysym(unsigned long keysym);
    // A key's press and release sent together, with no pause between them.
    void QuickTap(const std::string& key);
    void KeysymDown(unsigned long keysym);
    void KeysymUp(unsigned long keysym);
    // UTF-8 text, a key tap per character; "\n" is Return, "\b" Backspace, "\t" Tab.
    void Type(const std::string& text);
    // The same keys sent with no pause between them, quicker than a frame, as a quick typist's
    // rolled keys or a paste tool's arrive.
    void TypeAtOnce(const std::string& text);

    // --- The pointer, in screen pixels (the window's top-left corner is Window().x, .y).
    void MoveTo(int x, int y);
    void MoveBy(int dx, int dy);
    // A flick of the mouse: (dx, dy) in that many steps of about the same size, sent together,
    // quicker than a frame, so the pointer may be past the window's edge before the game looks;
    // and back again in the same burst when asked.
    void Flick(int dx, int dy, int steps, bool andBack = false);
    // The same sent while the game is stopped, so that its next frame takes in all of it, however
    // slowly a busy machine runs the game: a flick quicker than any frame.
    void FlickInOneFrame(int dx, int dy, int steps, bool andBack = false);
    // Where the X server has the pointer, in screen pixels.
    std::pair<int, int> PointerPosition();
    void ButtonDown(Button button = Button::Left);
    void ButtonUp(Button button = Button::Left);
    void Click(Button button = Button::Left);
    // Press and release sent together, as a touchpad's tap-to-click does: the game may take both
    // in between two of its frames.
    void QuickClick(Button button = Button::Left);
    void ClickAt(int x, int y, Button button = Button::Left);
    // What a window manager sends when the window's close button is pressed.
    void CloseWindow();
    // The game's window (Window()) made that size, as a window manager or the player would; the
    // next WaitForWindow finds it so.
    void ResizeWindow(int width, int height);
    // The keyboard follows the pointer again, as on a desktop whose focus follows it: a key then
    // goes to the window under the pointer, unless a window holds the keyboard. (WaitForWindow
    // gives the window found the focus.)
    void FocusFollowsPointer();
    // Tells a window that it was uncovered, as when another moved off it: it draws itself again.
    void Uncover(unsigned long window);

    // --- The screen. Saved screenshots go to ArtifactsFolder(); the path is returned and printed.
    Screenshot Capture();
    // The same, the game stopped while the screen is read: a loop that looks for the frames of a
    // fade then sees one in every few the game draws, where a busy machine's reading can take
    // longer than the whole fade.
    Screenshot CaptureHeld();
    std::string SaveScreenshot(const std::string& name);
    std::string SaveScreenshot(const Screenshot& shot, const std::string& name);
    // The screenshot saved by the last wait that failed; empty if none.
    const std::string& LastFailureScreenshot() const { return lastFailureShot_; }
    // ${build}/e2e-artifacts/<Suite.Test>/ (or under $BX2_E2E_ARTIFACTS), made on first use and
    // emptied once per test.
    std::string ArtifactsFolder();

    // --- The process.
    pid_t Pid() const { return game_; }
    bool Running();
    void Signal(int signal = SIGTERM);
    // Sends `signal` and waits up to `atMost` for the run to end, printing how long it took.
    ::testing::AssertionResult SignalAndWaitForTheEnd(int signal, Millis atMost);
    // The processor time, all its threads together, that the game takes from the signal to its end,
    // read before it is waited for; nullopt when it has not ended within `timeout`. What the game
    // does meanwhile, measured whatever the load: a busy machine keeps a sanitizer build waiting for
    // a processor longer than it works, which the clock would count.
    std::optional<Millis> ProcessorTimeToEnd(int signal = SIGTERM, Millis timeout = kDefaultWait);
    // The processes of the run still alive, the game first when it is: its process group, where
    // what it starts (a forked copy, a helper program) stays, and anything that left the group
    // (a daemon) but carries the HOME the game was given. Zombies are left out. Whatever is left
    // when the run ends is killed with the game.
    std::vector<pid_t> ProcessesLeft();
    // The HOME the game was given; empty before Start, or when the test left it out.
    const std::string& GameHome() const { return gameHome_; }
    // The file the game appends a byte to at each frame's end (BX2_FRAME_TRACE), in the run's own
    // folder.
    std::string FrameTracePath() const { return scratch_ + "/frames.txt"; }
    bool Exited() const { return exited_; }
    int ExitCode() const;    // the status it exited with; -1 while running or when a signal ended it
    int ExitSignal() const;  // the signal that ended it; 0 otherwise
    std::string ExitDescription() const;
    std::string Stdout() const;
    std::string Stderr() const;
    // How long after `since` the game last wrote to its standard error, by the system's clock as it
    // wrote (the file's time): when it said its last words, which the end of a sanitized process after
    // them, drawn out on a busy machine, does not stretch. None before it said anything.
    std::optional<Millis> LastSaidAfter(std::chrono::system_clock::time_point since) const;

    // Ends the virtual X server now, as the end of a desktop session does to the programs on it.
    // The harness lets go of it first, so nothing that needs the screen works afterwards.
    void StopServer();
    // The virtual X server's process, for a test that stops it; -1 before it runs.
    pid_t ServerPid() const { return server_; }

    // --- The player's files as the game left them.
    std::optional<std::string> ReadUserFile(const std::string& relative) const;
    // Every file under the player's folder, by its path there, with its bytes.
    std::map<std::string, std::string> UserFiles() const;
    // Permission bits (07777), or -1 when the file does not exist.
    int UserFileMode(const std::string& relative) const;

private:
    ::testing::AssertionResult Failure(const std::string& what, Millis waited, const Screenshot* shot);
    Screenshot ReadScreen(bool holdingTheGame);
    std::string Tail(const std::string& path, int lines) const;
    void StopGame();
    void StartCountingFrames();
    void KeepEvidence();
    unsigned KeycodeFor(unsigned long keysym, bool& shifted);
    // One key's press or release (Shift around a shifted character), sent but not yet flushed
    // to the server; false when the key cannot be typed.
    bool SendKey(unsigned long keysym, bool down);
    void Key(unsigned long keysym, bool down);
    void Pause(int ms);
    unsigned long KeysymNamed(const std::string& name);

    GameOptions options_;
    std::string scratch_;  // temporary home, output files; removed at the end
    std::string userFolder_;
    std::string artifacts_;
    std::string lastFailureShot_;
    pid_t server_ = -1;
    int display_ = -1;
    _XDisplay* x_ = nullptr;
    // The connection the server's RECORD extension reports the game's swaps on, by window.
    _XDisplay* record_ = nullptr;
    unsigned long recordContext_ = 0;
    // What RECORD reported: the swaps by window, and every window mapped, in order.
    struct Recorded {
        std::map<unsigned long, long> swaps;
        std::vector<unsigned long> mapped;
    } recorded_;
    int screenWidth_ = 0, screenHeight_ = 0;
    // The screen read through memory shared with the server, where it shares any: a test reads it
    // every few hundredths of a second, and megabytes through the socket each time cost the server
    // and the harness more than the game's own drawing.
    std::shared_ptr<struct ScreenGrab> grab_;
    bool grabTried_ = false;
    std::vector<unsigned> boundKeycodes_;  // spare keycodes given to characters the keymap lacks
    pid_t game_ = -1;
    // The readers of the full pipes the game writes to, held open unread until the run is over.
    std::vector<int> fullPipeReaders_;
    std::string gameHome_;
    bool exited_ = false;
    int status_ = 0;
    WindowInfo window_;
};

// The running game's disk fills: none of its files grows past `bytes` (its standard error, a file
// here, neither). The limit it had comes back, for RoomAgain.
rlimit FillTheDisk(GameRun& game, rlim_t bytes);
void RoomAgain(GameRun& game, const rlimit& before);

// Each process by its id and command line, a line each, for a message.
std::string ProcessesDescribed(const std::vector<pid_t>& pids);
// MD5 in upper-case hexadecimal by the system's own md5sum, not the game's: the digests the
// game writes into player and save files are checked against it.
std::string Md5Upper(const std::string& text);
// The repository's data folder, the one the game under test reads unless told otherwise.
std::string Resources();
// The game executable the runs start unless told otherwise.
std::string GameExecutable();
// The game as a user without rights (uid 65534) when the tests run as root, who opens anything:
// started through setpriv. GiveHomeToUserWithoutRights gives that user the run's frame trace and
// temporary home, with what the test made in it, before the start. The other options as given.
GameOptions OptionsWithoutRights(GameOptions options = {});
void GiveHomeToUserWithoutRights(const GameRun& game);
// A file of the run's home another owner's, mode 0600, as after a run of the game through sudo
// with the player's home; for a test run without root, one its owner may not read.
void MakeUnreadableToThePlayer(const std::string& path);
// The names in a folder of the run's per-user folder, sorted.
std::vector<std::string> UserFolderListing(const GameRun& game, const std::string& relative);
// How many times part stands in text, overlaps counted.
int Occurrences(const std::string& text, const std::string& part);
// Makes folder (ending in '/') a data folder that is the shipped one but for its packs: the
// shipped strings, error codes, preferences, fonts, images, sounds and help linked in, and an
// empty data/packs/ for the test's own.
void LinkShippedDataWithoutPacks(const std::string& folder);

// A data folder that is the shipped one but for its packs: fixture packs ("app/quickpack", under
// the fixtures folder) copied in, each under its own folder's name.
class DataFolder {
public:
    explicit DataFolder(const std::vector<std::string>& fixturePacks);
    // One more fixture pack, under another name.
    void AddPack(const std::string& fixturePack, const std::string& name);
    // For GameOptions::dataDir; ends in '/'.
    std::string Path() const { return scratch_.path() + "/"; }
    std::string Pack(const std::string& name) const { return Path() + "data/packs/" + name + "/"; }

private:
    ScratchFolder scratch_;
};

// The shipped default preferences with the values of some elements replaced.
std::string ShippedPrefs(const std::map<std::string, std::string>& changes = {});
// The text of the first <tag> element; "<missing>" when there is none.
std::string Element(const std::string& text, const std::string& tag);

// A saved game's fields as the game writes them.
struct SavedGame {
    int lives = 1;
    std::string level;  // the level's name
    int number = 1;     // and its place in the pack
    long long score = 0;
    int time = 0;
    std::string date = "10 Dec 2026";
    std::string difficulty = "Normal";
    std::string pack;
};
// The saved game sealed as the game seals it.
std::string SealedSave(const SavedGame& saved);
// The digest that seals a saved game as a reader checks it: its saveData element from tag to tag,
// then the text the game mixes in.
std::string SaveSeal(const std::string& save);

// --- Other programs on a run's X server. Declare them after the GameRun, so that they end before
// its X server does.

// A window manager on the run's X server: openbox, or icewm, whose frames pass it by
// (override-redirect), with a home of its own in a scratch folder, on the server that
// GameRun::StartServer (or Start) started. It and whatever it started end with it.
class WindowManager {
public:
    enum class Kind { Openbox, IceWM };
    explicit WindowManager(GameRun& game, Kind kind = Kind::Openbox) : game_(game), kind_(kind) {}
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // Until it manages the screen: a window mapped before would be shown as with none.
    ::testing::AssertionResult Start();
    // Stops it, as a busy or stuck window manager stands still: what a window asks of it waits,
    // unanswered, until Resume.
    void Hold();
    void Resume();

private:
    GameRun& game_;
    Kind kind_;
    ScratchFolder home_;
    pid_t pid_ = -1;
};

// The key presses the X server sends to the window that has the keyboard now (another client may
// listen to a window's keys beside its own), counted by key name ("Return"): the server's repeats of
// a key held down among them.
class KeysToTheFocus {
public:
    explicit KeysToTheFocus(GameRun& game);
    ~KeysToTheFocus();
    KeysToTheFocus(const KeysToTheFocus&) = delete;
    KeysToTheFocus& operator=(const KeysToTheFocus&) = delete;

    // The window listened to: none (0) where no window had the keyboard.
    unsigned long Window() const { return window_; }
    int Presses(const std::string& key);

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    std::map<std::string, int> presses_;
};

// A plain window of another program, beside the game's, that the test drives: it counts the clicks
// and spells the keys that reach it. Where no window manager gives it the keyboard on a click, it
// takes the keyboard itself then, as such a program may. It names `process` as its program
// (_NET_WM_PID), as most programs' windows do, where that is not 0.
class OtherWindow {
public:
    OtherWindow(GameRun& game, Region place, bool focusOnClick, pid_t process = 0);
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    // Until it is on the screen; where the window manager left it then.
    ::testing::AssertionResult WaitUntilShown();
    Region Place();
    int Clicks();
    // The characters of the keys pressed in it, Return as '\r'.
    std::string Typed();
    // Whether it has the keyboard's focus: a window manager gives it some time after the click.
    bool HasKeyboard();
    // Whether it could take the whole keyboard for itself, as a screen locker does; let go at once.
    bool GrabKeyboard();
    // The program closes its window, as a terminal does when its shell ends.
    void Close();
    // The program moves its window's top left corner there, in screen pixels, as one may itself.
    void Move(int x, int y);

private:
    void Read();
    GameRun& game_;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool focusOnClick_ = false;
    int clicks_ = 0;
    std::string typed_;
};

// A session bus of the test's own, for a run that must find one: a dbus-daemon listening at a
// socket the test names, ended with the object.
class SessionBus {
public:
    explicit SessionBus(std::string socket) : socket_(std::move(socket)) {}
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    // Until it answers at its socket.
    ::testing::AssertionResult Start();
    // What DBUS_SESSION_BUS_ADDRESS names it by.
    std::string Address() const { return "unix:path=" + socket_; }
    // The processes connected to it, as the bus knows them.
    std::vector<pid_t> Clients() const;

private:
    std::string socket_;
    ScratchFolder home_;
    pid_t pid_ = -1;
};

// A process stopped while this lives (a run's X server, a compositor), as one that hangs: it goes on
// again as this goes, or once `atMost` has gone by, so that a wait that fails meanwhile, whose
// screenshot waits for the X server, cannot hold the test for good.
class StoppedWhileThisLives {
public:
    StoppedWhileThisLives(pid_t stopped, Millis atMost);
    ~StoppedWhileThisLives();
    StoppedWhileThisLives(const StoppedWhileThisLives&) = delete;
    StoppedWhileThisLives& operator=(const StoppedWhileThisLives&) = delete;

private:
    struct Going;
    std::unique_ptr<Going> going_;
};

// weston on a run's X server (its X11 backend, drawing with pixman), for a run of the game natively
// on Wayland, or on X11 through weston's XWayland: its one output a window of that size at the
// screen's top left corner, its kiosk shell (unless the desktop's is asked for) showing the game's
// window on the whole output, so that the harness finds the game's picture as it finds a window of
// that size. The game is given GameEnvironment() (and no DISPLAY natively); once it starts,
// WaitForWindow(NestedWeston::kTitle) finds the output and gives it the keyboard, and the pointer and
// keys sent over it reach the game as a seat's. Declared before the GameRun, whose options take its
// environment: it ends after the game, and with its X server if not before. Where the test failed, its
// log (weston-stdout.txt, weston-stderr.txt) is kept in the game's ArtifactsFolder() beside the last screen.
class NestedWeston {
public:
    static constexpr const char* kTitle = "Weston Compositor - screen0";
    // The kiosk shell, or the desktop shell, which shows each window in a frame of its own (drawn by
    // libdecor's plugin for SDL's windows) and gives the newest the keyboard.
    enum class Shell { Kiosk, Desktop };
    // Natively on Wayland, or on X11 through its XWayland (the `xwayland` package), which it starts
    // as the game connects.
    enum class Clients { Wayland, XWayland };
    NestedWeston(int width, int height, Shell shell = Shell::Kiosk, Clients clients = Clients::Wayland)
        : width_(width), height_(height), shell_(shell), clients_(clients) {}
    ~NestedWeston();
    NestedWeston(const NestedWeston&) = delete;
    NestedWeston& operator=(const NestedWeston&) = delete;
    // On the game's X server, started here when it is not yet; until weston's socket is there, through
    // XWayland until weston has said at which display it listens, and until weston has drawn its
    // output once, its pointer then put where the X pointer stands. weston missing fails:
    // scripts/install-deps --tests installs it.
    ::testing::AssertionResult Start(GameRun& game);
    // What the game needs to run on it: natively its socket, SDL's Wayland driver, its runtime
    // folder; through XWayland the display it listens at (known once started: GameRun's
    // AddEnvironment takes it then), SDL's X11 driver and the same runtime folder.
    std::vector<std::pair<std::string, std::string>> GameEnvironment() const;
    // Ends weston now, as a compositor that quits under its clients (SIGTERM: it ends as asked,
    // its XWayland after it) or crashes (SIGKILL); whatever of it is left a second later (two with
    // SIGTERM) is killed.
    void Stop(int signal = SIGTERM);
    // weston's own process, once started.
    pid_t Pid() const { return pid_; }

private:
    int width_, height_;
    Shell shell_;
    Clients clients_;
    ScratchFolder runtime_;
    pid_t pid_ = -1;
    std::string xDisplay_;
    std::string artifacts_;  // the game's, where weston's log is kept when the test fails
};

}  // namespace e2e
