// The game's picture on whatever its window turns out to be: full screen on a screen without the
// game's mode, a window resized after it opened, and a window manager's own full screen. Each
// shows the picture whole, in proportion and centred between black bars, and the pointer lands
// on what is drawn under it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

// After the game's headers: Xlib's macros would rename what they declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace e2e;

// The left edge of the main menu's column of buttons, in the layout.
constexpr double kColumnLeft = 312;

// A connection of the test's own to the game's X server: the window manager's part in the
// cases that have none, and the game's window found wherever a window manager put it.
class XClient {
public:
    explicit XClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~XClient() {
        if (d_) XCloseDisplay(d_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Connected() const { return d_ != nullptr; }

    // The viewable window with this title, at any depth (a window manager's frame holds it),
    // in screen pixels.
    std::optional<WindowInfo> Find(const std::string& title) {
        XSync(d_, False);
        return Search(DefaultRootWindow(d_), title);
    }

    void Resize(unsigned long window, int width, int height) {
        XResizeWindow(d_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(d_, False);
    }

    // What a pager or the player's key for it sends: full screen, by the window manager.
    void AskFullScreen(unsigned long window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d_, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(d_, "_NET_WM_STATE_FULLSCREEN", False));
        e.xclient.data.l[3] = 2;  // from a pager
        XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d_, False);
    }

private:
    std::optional<WindowInfo> Search(unsigned long parent, const std::string& title) {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, parent, &root, &up, &children, &count)) return std::nullopt;
        std::optional<WindowInfo> found;
        for (unsigned i = count; i-- > 0 && !found;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d_, children[i], &a) || a.map_state != IsViewable) continue;
            char* name = nullptr;
            const bool named = XFetchName(d_, children[i], &name) && name && title == name;
            if (name) XFree(name);
            if (named) {
                int x = 0, y = 0;
                ::Window child = 0;
                XTranslateCoordinates(d_, children[i], root, 0, 0, &x, &y, &child);
                found = WindowInfo{children[i], x, y, a.width, a.height, title};
            } else {
                found = Search(children[i], title);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Display* d_;
};

struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<std::pair<std::string, std::string>> prefs;
    bool windowManager;
    // What happens to the window once the main menu shows.
    std::function<void(XClient&, const WindowInfo&)> change;
    int windowWidth, windowHeight;  // what the window then is
};

// The rows of the faces of the main menu's buttons, from New Game down.
std::vector<Stretch> Faces(const Screenshot& s, const View& v) { return GreenStretches(s, v, 316, 200, 568); }

bool MainMenuIn(const Screenshot& s, const View& v) {
    return OnMenuBackground(s, v) && Faces(s, v).size() == 6 && Captions(s, v);
}

class ScreenFit : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenFit, ThePictureIsWholeCentredInProportionAndTheButtonsUnderThePointerAnswer) {
    const Case& c = GetParam();
    GameRun game({.width = c.screenWidth, .height = c.screenHeight, .frameMs = 40});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({c.prefs.begin(), c.prefs.end()}));
    ASSERT_TRUE(game.StartServer());
    XClient x(game.DisplayName());
    ASSERT_TRUE(x.Connected());
    std::optional<WindowManager> manager;
    if (c.windowManager) {
        manager.emplace(game);
        ASSERT_TRUE(manager->Start());
    }
    ASSERT_TRUE(game.Start());
    WindowInfo window;
    ASSERT_TRUE(game.WaitUntil("the game's window", [&] {
        const auto found = x.Find(kTitle);
        if (found) window = *found;
        return found.has_value();
    }));
    ASSERT_TRUE(game.WaitForScreen("the main menu", [&](const Screenshot& s) {
        const auto now = x.Find(kTitle);
        return now && MainMenuIn(s, View(*now));
    }));
    if (c.change) c.change(x, window);
    ASSERT_TRUE(
        game.WaitUntil("the window at " + std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight), [&] {
            const auto found = x.Find(kTitle);
            if (found) window = *found;
            return found && found->w == c.windowWidth && found->h == c.windowHeight;
        }));
    const View v(window);
    const Region picture = v.Picture();
    const Region whole = {window.x, window.y, window.w, window.h};
    // The bars, if any: every pixel black, every frame.
    const std::vector<Region> bars = {
        {whole.x, whole.y, picture.x - whole.x, whole.h},
        {picture.x + picture.w, whole.y, whole.x + whole.w - picture.x - picture.w, whole.h},
        {whole.x, whole.y, whole.w, picture.y - whole.y},
        {whole.x, picture.y + picture.h, whole.w, whole.y + whole.h - picture.y - picture.h},
    };
    ASSERT_TRUE(game.WaitForScreen("the main menu whole in the middle of the window", [&](const Screenshot& s) {
        if (!MainMenuIn(s, v)) return false;
        for (const Region& bar : bars) {
            if (!s.All(bar, IsDark(0))) return false;
        }
        return true;
    }));
    const Screenshot shown = game.Capture();
    game.SaveScreenshot(shown, "main-menu");
    // The picture reaches both its edges and no further: the title's orange runs across it.
    const Stretch lit = ColumnsWith(shown, {whole.x, v.Y(100), whole.w, 1}, IsNotBlack());
    EXPECT_LE(lit.from, picture.x + 2);
    EXPECT_GE(lit.from, picture.x);
    EXPECT_GE(lit.to, picture.x + picture.w - 3);
    EXPECT_LE(lit.to, picture.x + picture.w - 1);
    // The column of buttons stands where the scale puts it, not where the window's own size
    // would: its left border at the layout's x, in screen pixels.
    const std::vector<Stretch> faces = Faces(shown, v);
    ASSERT_EQ(faces.size(), 6u);
    const int middle = (faces[0].from + faces[0].to) / 2;
    const Stretch column = ColumnsWith(shown, {whole.x, middle, whole.w / 2, 1}, MenuGreen);
    EXPECT_NEAR(column.from, v.X(kColumnLeft), 2) << "the scale is " << picture.w / 1024.0;

    // The pointer on the drawn New Game lights it; a click on the drawn Options opens them.
    const Region newGame = {v.X(330), faces[0].from + 2, v.X(690) - v.X(330), faces[0].to - faces[0].from - 3};
    game.MoveTo(v.X(512), middle);
    ASSERT_TRUE(game.WaitForScreen("New Game lit under the pointer", [&](const Screenshot& s) {
        return s.Differences(shown, newGame, 30) > newGame.w * newGame.h / 4;
    }));
    game.SaveScreenshot("new-game-under-the-pointer");
    ASSERT_TRUE(ActedOn(game, [&] { game.ClickAt(v.X(512), (faces[3].from + faces[3].to) / 2); }));
    // Away from the buttons, which would light under it.
    game.MoveTo(v.X(1010), v.Y(755));
    ASSERT_TRUE(game.WaitForScreen("the options screen", [&](const Screenshot& s) {
        return OnMenuBackground(s, v) && FacesDown(s, v, 316) == 6 && FacesDown(s, v, 512) == 6 && !Captions(s, v) &&
               s.All(bars[0], IsDark(0)) && s.All(bars[1], IsDark(0));
    }));
    game.SaveScreenshot("options");
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", [&](const Screenshot& s) { return MainMenuIn(s, v); }));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, ScreenFit,
    ::testing::Values(
        // The display lists no 1024x768 mode: full screen is the desktop's 1366x768 with the
        // game's picture at its own size in the middle.
        Case{"FullScreenOnAWideScreen", 1366, 768, {{"isFullscreen", "1"}}, false, nullptr, 1366, 768},
        // No window manager: the test resizes the big window itself, to a shape wider than the
        // picture's, which is scaled down to the window's height.
        Case{"AWindowResizedAfterItOpened",
             1280,
             1024,
             {},
             false,
             [](XClient& x, const WindowInfo& w) { x.Resize(w.id, 1100, 600); },
             1100,
             600},
        // openbox makes the medium window full screen: the 800x600 picture is scaled up to the
        // screen's height.
        Case{"AWindowManagersFullScreen",
             1366,
             768,
             {{"screenWidth", "800"}, {"screenHeight", "600"}},
             true,
             [](XClient& x, const WindowInfo& w) { x.AskFullScreen(w.id); },
             1366,
             768}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
