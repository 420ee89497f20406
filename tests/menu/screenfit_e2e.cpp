// The game's picture on whatever its window turns out to be: full screen on a screen without the
// game's mode, a window resized after it opened, and a window manager's own full screen. Each
// shows the picture whole, in proportion and centred between black bars, and the pointer lands
// on what is drawn under it. A switch of screen mode shows black, then the new picture, and a
// window comes back from full screen where it stood; a window that changes under a still pointer
// lights the button now under it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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

    // Where a shown window stands now, in screen pixels.
    std::optional<WindowInfo> Place(unsigned long window) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_, window, &a) || a.map_state != IsViewable) return std::nullopt;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d_, window, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
        return WindowInfo{window, x, y, a.width, a.height, ""};
    }

    // The screen over r, one pixel in every `step` each way: quick enough to be read many times a
    // second while the game switches its window.
    Screenshot Sample(const Region& r, int step) {
        // Xutil's macros would hide the harness's Region: the image's own functions instead.
        XImage* image = XGetImage(d_, DefaultRootWindow(d_), r.x, r.y, static_cast<unsigned>(r.w),
                                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (!image) return {};
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            while (mask && !(mask & 1)) {
                mask >>= 1;
                pixel >>= 1;
            }
            return static_cast<uint8_t>(pixel & mask);
        };
        const int w = r.w / step, h = r.h / step;
        std::vector<uint8_t> rgb;
        rgb.reserve(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned long p = image->f.get_pixel(image, x * step, y * step);
                rgb.push_back(channel(p, image->red_mask));
                rgb.push_back(channel(p, image->green_mask));
                rgb.push_back(channel(p, image->blue_mask));
            }
        }
        image->f.destroy_image(image);
        return Screenshot(w, h, std::move(rgb));
    }

    void Resize(unsigned long window, int width, int height) {
        XResizeWindow(d_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(d_, False);
    }

    // Asks for the window at (x, y): where no window manager runs, it stands there; one places its
    // frame there.
    void Move(unsigned long window, int x, int y) {
        XMoveWindow(d_, window, x, y);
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
    std::vector<std::pair<std::string, std::string>> env = {};
};

// The rows of the faces of the main menu's buttons, from New Game down.
std::vector<Stretch> Faces(const Screenshot& s, const View& v) { return GreenStretches(s, v, 316, 200, 568); }

bool MainMenuIn(const Screenshot& s, const View& v) {
    return OnMenuBackground(s, v) && Faces(s, v).size() == 6 && Captions(s, v);
}

class ScreenFit : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenFit, ThePictureIsWholeCentredInProportionAndTheButtonsUnderThePointerAnswer) {
    const Case& c = GetParam();
    GameRun game({.width = c.screenWidth, .height = c.screenHeight, .frameMs = 40, .env = c.env});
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
        // Wider only: the picture at its own size, between bars left and right.
        Case{"AWindowWidenedAfterItOpened",
             1280,
             1024,
             {},
             false,
             [](XClient& x, const WindowInfo& w) { x.Resize(w.id, 1152, 768); },
             1152,
             768},
        // Without framebuffer objects the pointer is mapped where the picture is drawn.
        Case{"AWindowResizedWithoutFramebufferObjects",
             1280,
             1024,
             {},
             false,
             [](XClient& x, const WindowInfo& w) { x.Resize(w.id, 1100, 600); },
             1100,
             600,
             kWithoutFramebufferObjects},
        // The same with bars above and below, an odd number of rows between them: GL counts the
        // window's rows from the bottom, and the picture stands a row off the letterbox where the
        // flip misses it.
        Case{"AWindowMadeTallerWithoutFramebufferObjects",
             1280,
             1024,
             {},
             false,
             [](XClient& x, const WindowInfo& w) { x.Resize(w.id, 1000, 801); },
             1000,
             801,
             kWithoutFramebufferObjects},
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

// --- Switches and resizes.

// Frames read while a window changes are read one pixel in every kSampleStep each way.
constexpr int kSampleStep = 2;

bool SamePlace(const WindowInfo& a, const WindowInfo& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// What the screen showed over the game's window while it changed, every frame read once the
// window had the size `arrived` wants (its place read before and after the frame), until it had
// stood still a second and a half; and that place, in `place`.
std::vector<Screenshot> WatchTheChange(XClient& x, unsigned long window,
                                       const std::function<bool(const WindowInfo&)>& arrived, WindowInfo& place) {
    using Clock = std::chrono::steady_clock;
    std::vector<Screenshot> frames;
    std::optional<Clock::time_point> since;
    for (const auto until = Clock::now() + kDefaultWait; Clock::now() < until;) {
        const auto before = x.Place(window);
        if (!before || !arrived(*before)) {
            since.reset();
            std::this_thread::sleep_for(Millis(2));
            continue;
        }
        Screenshot frame = x.Sample({before->x, before->y, before->w, before->h}, kSampleStep);
        const auto after = x.Place(window);
        if (!after || !SamePlace(*before, *after) || frame.Empty()) continue;
        frames.push_back(std::move(frame));
        // A window manager may show it at its new size in one place, then move it.
        if (!since || !SamePlace(place, *after)) since = Clock::now();
        place = *after;
        if (Clock::now() - *since > Millis(1500)) break;
    }
    return frames;
}

// The pixels of `frame` that are neither black nor as `settled` shows them.
int NeitherBlackNorSettled(const Screenshot& frame, const Screenshot& settled) {
    const PixelTest black = IsDark(24);
    int count = 0;
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
            const Rgb shown = frame.At(x, y);
            if (!black(shown) && !IsNear(settled.At(x, y), 40)(shown)) ++count;
        }
    }
    return count;
}

// Each pixel of each frame black, or as the picture the change ended with (but for the pointer,
// which may be drawn once where it was before it is mapped again): never what the window held
// before. A frame may hold both, where a busy machine reads it as the first picture at the new
// size comes in.
void ExpectBlackThenTheNewPicture(GameRun& game, const std::vector<Screenshot>& frames, const Screenshot& settled,
                                  const std::string& name) {
    EXPECT_FALSE(frames.empty()) << name << ": no frame read at the window's new size";
    for (size_t i = 0; i < frames.size(); ++i) {
        const Screenshot& frame = frames[i];
        const Region whole = frame.Whole();
        if (NeitherBlackNorSettled(frame, settled) <= whole.w * whole.h / 100) continue;
        ADD_FAILURE() << name << ": frame " << i + 1 << " of " << frames.size()
                      << " shows neither black nor the new picture: "
                      << game.SaveScreenshot(frame, name + "-frame-" + std::to_string(i + 1));
        return;
    }
}

// The game's window switched and shown again on the options screen: where it stands now.
WindowInfo SwitchedTo(GameRun& game, XClient& x, unsigned long window,
                      const std::function<bool(const WindowInfo&)>& arrived, const std::string& name) {
    WindowInfo place;
    const std::vector<Screenshot> frames = WatchTheChange(x, window, arrived, place);
    EXPECT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [&](const WindowInfo& w) { return SamePlace(w, place); }));
    EXPECT_EQ(game.Window().id, window) << "the window is switched in place";
    // Wherever the still pointer now stands over the window, it is drawn there: away from the
    // buttons and the captions.
    Park(game);
    EXPECT_TRUE(game.WaitForScreen("the options screen " + name, OptionsShown(game)));
    const WindowInfo& w = game.Window();
    const Screenshot settled = x.Sample({w.x, w.y, w.w, w.h}, kSampleStep);
    game.SaveScreenshot("options-" + name);
    ExpectBlackThenTheNewPicture(game, frames, settled, name);
    return w;
}

// What the window at `place` shows first once it no longer shows `before` (read one pixel in
// every kSampleStep each way), and whether that is black.
::testing::AssertionResult BlackFirst(GameRun& game, XClient& x, const WindowInfo& place, const Screenshot& before) {
    using Clock = std::chrono::steady_clock;
    const Region region = {place.x, place.y, place.w, place.h};
    for (const auto until = Clock::now() + kDefaultWait; Clock::now() < until;) {
        const Screenshot now = x.Sample(region, kSampleStep);
        const Region whole = now.Whole();
        if (now.Empty() || now.Differences(before, whole, 40) <= whole.w * whole.h / 20) continue;
        if (now.All(whole, IsDark(24))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window showed another picture before it showed black: "
                                             << game.SaveScreenshot(now, "first-change");
    }
    return ::testing::AssertionFailure() << "the window still showed the same picture after " << kDefaultWait.count()
                                         << " ms";
}

TEST(ScreenSwitch, FullScreenAndBackShowBlackThenTheNewPictureAndTheWindowComesBackWhereItStood) {
    GameRun game({.width = 1366, .height = 768, .frameMs = 40});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"screenWidth", "800"}, {"screenHeight", "600"}}));
    ASSERT_TRUE(game.StartServer());
    WindowManager manager(game);
    ASSERT_TRUE(manager.Start());
    XClient x(game.DisplayName());
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    const WindowInfo opened = game.Window();
    // Away from the middle of the screen, where a player may have put it: put back in the middle,
    // it would not stand where it stood.
    x.Move(opened.id, 40, 60);
    ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [&](const WindowInfo& w) { return w.x < opened.x - 100; }));
    Park(game);
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("o");
    ASSERT_TRUE(game.WaitForScreen("the options screen", OptionsShown(game)));
    const WindowInfo window = game.Window();
    ASSERT_EQ(window.w, 800);
    ASSERT_EQ(window.h, 600);

    // The chooser offers full screen, then the medium window, open now, and the small one.
    game.Tap("f");
    ASSERT_TRUE(game.WaitForScreen("the chooser", ChooserShown(game)));
    const Screenshot medium = game.Capture();
    game.Tap("Up");
    ASSERT_TRUE(game.WaitForScreen("full screen offered", [&](const Screenshot& s) {
        return ChooserShown(game)(s) && s.Differences(medium, ChooserEntry(View(window)), 40) > 20;
    }));
    // The window manager, held, leaves the window as it is until it answers: the window shows
    // black at once all the same, not the old picture until the new one comes.
    const Screenshot chooser = x.Sample({window.x, window.y, window.w, window.h}, kSampleStep);
    manager.Hold();
    game.Tap("Return");
    const ::testing::AssertionResult black = BlackFirst(game, x, window, chooser);
    manager.Resume();
    EXPECT_TRUE(black);
    SwitchedTo(
        game, x, window.id, [](const WindowInfo& w) { return w.x == 0 && w.y == 0 && w.w == 1366 && w.h == 768; },
        "full-screen");

    ASSERT_TRUE(Choose(game, "f", {"Down"}, "Return"));
    const WindowInfo back = SwitchedTo(
        game, x, window.id, [](const WindowInfo& w) { return w.w == 800 && w.h == 600; }, "back-in-a-window");
    EXPECT_EQ(std::pair(back.x, back.y), std::pair(window.x, window.y));

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

// --- The pointer standing still over a window that changes under it.

// The faces of the options screen lit: brighter than the last one, Go Back, which the pointer
// never lights here.
std::vector<size_t> LitFaces(const Screenshot& s, const View& v, const std::vector<Stretch>& faces) {
    const auto inside = [&](const Stretch& f) {
        return Region{v.X(330), f.from + 2, v.X(690) - v.X(330), f.to - f.from - 3};
    };
    std::vector<size_t> lit;
    for (size_t i = 0; i + 1 < faces.size(); ++i) {
        if (s.Mean(inside(faces[i])).g > s.Mean(inside(faces.back())).g + 30) lit.push_back(i);
    }
    return lit;
}

// The options screen with only that face lit (a chooser has no such column).
ScreenTest OnlyLit(const View& v, size_t face) {
    return [v, face](const Screenshot& s) {
        const std::vector<Stretch> faces = Faces(s, v);
        return OnMenuBackground(s, v) && faces.size() == 6 && LitFaces(s, v, faces) == std::vector<size_t>{face};
    };
}

int Middle(const Stretch& f) { return (f.from + f.to) / 2; }

// No window manager runs: the test changes the game's window itself, and nothing moves the pointer.
struct StillPointerCase {
    const char* name;
    // Where the window stands once changed: from where it stood and the options screen's faces.
    WindowInfo (*after)(const WindowInfo&, const std::vector<Stretch>&);
    void (*change)(XClient&, const WindowInfo& from, const WindowInfo& to);
    size_t face;  // the face under the pointer once the window has changed
};

class StillPointer : public ::testing::TestWithParam<StillPointerCase> {};

TEST_P(StillPointer, TheButtonNowUnderItIsLit) {
    const StillPointerCase& c = GetParam();
    GameRun game({.width = 1280, .height = 1024, .frameMs = 40});
    ASSERT_TRUE(game.Start());
    XClient x(game.DisplayName());
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    Park(game);
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("o");
    ASSERT_TRUE(game.WaitForScreen("the options screen", OptionsShown(game)));
    const WindowInfo window = game.Window();
    const View v(window);
    const std::vector<Stretch> faces = Faces(game.Capture(), v);
    ASSERT_EQ(faces.size(), 6u);

    // The pointer where the middle of the face will stand, over another face now.
    const WindowInfo changed = c.after(window, faces);
    const View after(changed);
    const int px = after.X(512), py = after.Y(Middle(faces[c.face]) - window.y + 0.5);
    size_t now = faces.size();
    for (size_t i = 0; i < faces.size(); ++i) {
        if (py > faces[i].from + 2 && py < faces[i].to - 2) now = i;
    }
    ASSERT_TRUE(now + 1 < faces.size() && now != c.face)
        << "the pointer, at row " << py << ", must stand over another face than " << c.face << " and Go Back";
    game.MoveTo(px, py);
    ASSERT_TRUE(game.WaitForScreen("face " + std::to_string(now) + " alone lit under the pointer", OnlyLit(v, now)));

    c.change(x, window, changed);
    ASSERT_TRUE(game.WaitUntil("the window changed", [&] {
        const auto place = x.Place(window.id);
        return place && SamePlace(*place, changed);
    }));
    ASSERT_TRUE(game.WaitForScreen("face " + std::to_string(c.face) + " alone lit under the still pointer",
                                   OnlyLit(after, c.face)));
    game.SaveScreenshot("lit-after-the-change");
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu again", [&](const Screenshot& s) { return MainMenuIn(s, after); }));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    ScreenSwitch, StillPointer,
    ::testing::Values(
        // Only as high as keeps the whole width's picture: it shrinks towards the top, and the
        // pointer stands over a face further down the column.
        StillPointerCase{
            "AWindowMadeLower",
            [](const WindowInfo& w, const std::vector<Stretch>&) { return WindowInfo{w.id, w.x, w.y, w.w, 600, ""}; },
            [](XClient& x, const WindowInfo& from, const WindowInfo& to) { x.Resize(from.id, to.w, to.h); }, 3},
        // Up by two rows of the column.
        StillPointerCase{"AWindowMoved",
                         [](const WindowInfo& w, const std::vector<Stretch>& faces) {
                             return WindowInfo{w.id, w.x, w.y - (Middle(faces[3]) - Middle(faces[1])), w.w, w.h, ""};
                         },
                         [](XClient& x, const WindowInfo& from, const WindowInfo& to) { x.Move(from.id, to.x, to.y); },
                         3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
