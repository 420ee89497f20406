// Whether something other than the game places its window: on a window system other than X, that
// system's compositor always does, so the game never moves or sizes the window itself for full
// screen, and the window has no X connection. And what a request that the X server refuses does: one
// on a window of the game's, taken away under it, ends the run as the display's loss does; any other
// is said, once, and the game goes on, where Xlib's own handler would end it unsaid. And Help's watch
// of the windows on an X server stopped, or one that refuses it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "platform/signals.h"
#include "platform/x11_display.h"
#include "support/child.h"
#include "support/own_x_server.h"
#include "support/refusing_x_display.h"

// After the game's headers: Xlib's macros would rename what they declare (CurrentTime).
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// On a window system other than X, the window is always managed, and has no X connection to watch:
// not the descriptor 0, which the watch of the display would take for the connection, and end the run
// as its loss where the game's standard input hangs up.
TEST(AWindowSystemOtherThanX, AlwaysManagesTheWindowWhichHasNoXConnection) {
    // SDL's window system that draws nowhere stands for any that is not X.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* const window = SDL_CreateWindow("managed", 0, 0, 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_TRUE(WindowIsManaged(window));
    EXPECT_EQ(XConnectionOf(window), -1);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

enum class Whose {
    AnotherProgramsGone,
    TheGamesLetGo,
    TheGamesTakenAway,
    // The game's window taken away under its alert, after more alerts came and went than the game
    // ever shows at once.
    TheGamesTakenAwayUnderItsAlert,
    // Destroyed by the game's own hand as it closes it.
    TheGamesClosed,
};
// What the game then asks of the window gone: to show it twice, or its size (a request on any
// drawable, which a window gone is refused as).
enum class Asks { ToShowIt, ItsSize };

struct RefusalCase {
    const char* name;
    Whose whose;
    int status;  // RunInChild's 3: the game went on past the refusals
    std::string out, err;
    Asks asks = Asks::ToShowIt;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedRequest : public ::testing::TestWithParam<RefusalCase> {};

// The game's X set-up in a child of the test, on the test's own server: the display's handlers set
// before SDL's video starts, whose own handler then calls them, and a window of the game's. The
// window, its or another program's, is destroyed by another client, or by the game as it closes it,
// and the game asks for it to be shown twice, or for its size.
TEST_P(RefusedRequest, OnAWindowOfTheGamesEndsTheRunAsTheDisplaysLossOtherwiseIsSaidOnceAndTheGameGoesOn) {
    const RefusalCase& c = GetParam();
    const OwnXServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start (scripts/install-deps --tests installs it)";
    const ChildResult child = RunInChild([&] {
        setenv("DISPLAY", server.Name().c_str(), 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        EndWhenTheDisplayGoesAway();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::_Exit(10);
        SDL_Window* const window = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) std::_Exit(11);
        EndWhenTheWindowIsTakenAway(window);
        for (int i = 0; c.whose == Whose::TheGamesTakenAwayUnderItsAlert && i < 10; ++i) {
            SDL_Window* const alert = SDL_CreateWindow("alert", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
            if (!alert) std::_Exit(13);
            EndWhenTheWindowIsTakenAway(alert);
            if (i < 9) LetGoOfWindow(alert);
        }
        SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
        Display* const other = XOpenDisplay(server.Name().c_str());
        if (!other) std::_Exit(12);
        Display* const game = info.info.x11.display;
        // SDL's own requests answered before the window goes: the size's refusal is the first.
        if (c.asks == Asks::ItsSize) XSync(game, False);
        ::Window gone = info.info.x11.window;
        if (c.whose == Whose::AnotherProgramsGone) {
            gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
        }
        if (c.whose == Whose::TheGamesLetGo) StopWatchingWindow(window);
        if (c.whose == Whose::TheGamesClosed) {
            LetGoOfWindow(window);
        } else {
            XDestroyWindow(other, gone);
            XSync(other, False);
        }
        if (c.asks == Asks::ItsSize) {
            ::Window root = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            XGetGeometry(game, gone, &root, &x, &y, &width, &height, &border, &depth);
        } else {
            XMapWindow(game, gone);
            XMapWindow(game, gone);
            XSync(game, False);
        }
        std::fputs("went on;", stdout);
    });
    EXPECT_EQ(child.exitStatus, c.status) << child.err;
    EXPECT_EQ(child.out, c.out);
    EXPECT_EQ(child.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    OnAWindow, RefusedRequest,
    ::testing::Values(
        RefusalCase{"AnotherProgramsGone", Whose::AnotherProgramsGone, 3, "went on;",
                    "The X server refused a request of Brondelvix 2! (BadWindow to request 8.0); the game goes on.\n"},
        // SDL's own request on its window comes first there, each kind said once.
        RefusalCase{"TheGamesLetGoByTheGame", Whose::TheGamesLetGo, 3, "went on;",
                    "The X server refused a request of Brondelvix 2! (BadWindow to request 18.0); the game goes on.\n"
                    "The X server refused a request of Brondelvix 2! (BadWindow to request 8.0); the game goes on.\n"},
        RefusalCase{"TheGamesTakenAway", Whose::TheGamesTakenAway, 1, "held written;",
                    "Brondelvix 2! lost its display (the X server took its window away) and ends.\n"},
        RefusalCase{"TheGamesTakenAwayAskedItsSize", Whose::TheGamesTakenAway, 1, "held written;",
                    "Brondelvix 2! lost its display (the X server took its window away) and ends.\n", Asks::ItsSize},
        RefusalCase{"TheGamesTakenAwayUnderItsAlert", Whose::TheGamesTakenAwayUnderItsAlert, 1, "held written;",
                    "Brondelvix 2! lost its display (the X server took its window away) and ends.\n"},
        RefusalCase{"TheGamesClosed", Whose::TheGamesClosed, 3, "went on;",
                    "The X server refused a request of Brondelvix 2! (BadWindow to request 8.0); the game goes on.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help's look at the windows shown since its last, as a window came and the X server then stopped:
// the look's round trips for that window wait on the server for good. They stand inside the window
// system, where a signal meanwhile ends the run after the grace, with the status it was to end with.
TEST(ShownWindows, ALookAtNewWindowsOnAStoppedXServerEndsAtASignal) {
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    const ChildResult child = RunInChild([&] {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
        ArmTerminationSignals();
        alarm(30);
        setenv("DISPLAY", x.Name().c_str(), 1);
        ShownWindows watch;
        std::fputs(watch.Watching() ? "watching;" : "not watching;", stdout);
        Display* const other = XOpenDisplay(x.Name().c_str());
        if (!other) return;
        XMapWindow(other, XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0));
        // Once the server has mapped it, its word of it stands in the watch's connection, unread.
        XSync(other, False);
        std::fflush(stdout);
        kill(x.Pid(), SIGSTOP);
        kill(getpid(), SIGTERM);
        watch.NewlyShown();
        std::fputs("the look returned;", stdout);
    });
    kill(x.Pid(), SIGCONT);
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "watching;");
}

// Help's watch beside an X display that refuses it with a reason of 200,000 bytes, which xcb writes
// whole on standard error as it reads it: at once, or once the watch's connect has been given up at
// the bound. Neither is watched, nothing is said of it, and nothing of the reason reaches standard
// error, the late one's neither once it has come.
TEST(ShownWindows, BesideAnXDisplayThatRefusesItWatchesNoneAndWritesNothingOfTheReason) {
    const struct {
        const char* what;
        std::chrono::milliseconds late;
    } cases[] = {{"at once", std::chrono::milliseconds(0)}, {"after the bound", std::chrono::milliseconds(2500)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RefusingXDisplay refusing(RefusingXDisplay::Refusal(std::string(200'000, 'x')), false, c.late);
        ASSERT_FALSE(refusing.Name().empty()) << "no display number was free";
        const ChildResult child = RunInChild([&] {
            setenv("DISPLAY", refusing.Name().c_str(), 1);
            {
                const ShownWindows watch;
                std::fputs(watch.Watching() ? "watching;" : "not watching;", stdout);
            }
            // Until the display has answered and the connection ended: what xcb writes of it, it
            // writes before.
            for (int tries = 0; tries < 200 && ConnectedTo(refusing.Name()); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::fputs(ConnectedTo(refusing.Name()) ? "still connected;" : "refused;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 3) << child.err.substr(0, 300);
        EXPECT_EQ(child.out, "not watching;refused;");
        EXPECT_EQ(child.err.size(), 0u) << child.err.substr(0, 300);
    }
}

}  // namespace
