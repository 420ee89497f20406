// The watch of the display on a Wayland compositor that goes away: the look without waiting that a
// wait taking in no events makes ends the run as the display's loss, whether SDL told of the broken
// connection as that look pumped its events or had told of it already, before the watch began; and a
// connection broken with an event left queued, which SDL's pump reads for ever, ends it too.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/load_watchdog.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "platform/signals.h"
#include "support/child.h"
#include "support/own_display.h"
#include "support/own_x_server.h"
#include "support/silent_x_display.h"
#include "support/support.h"
// Last: it brings in X's headers, whose macros take names of the game's.
#include <SDL2/SDL_syswm.h>

namespace {

// In a test's child: the compositor killed, and gone. Exits with 12 where it is not gone in 10 s.
void KillCompositor(pid_t compositor) {
    kill(compositor, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessEnded(compositor)) {
        if (std::chrono::steady_clock::now() >= until) std::_Exit(12);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The game's window made hidden on the compositor, which is then killed; the window is watched, and
// the display looked at. SDL tells of a broken connection once, with the quit that the watch looks
// for, and may have told of it before the watch began.
TEST(EndIfTheDisplayWentAway, EndsTheRunAsTheDisplaysLossOnACompositorGoneWhereverSDLToldOfIt) {
    const struct Case {
        const char* name;
        bool toldBefore;
    } cases[] = {
        {"told as the look pumps the events", false},
        {"told before the watch began", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor("bx2-test");
        ASSERT_TRUE(compositor.Started())
            << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
        const ChildResult child = RunInChild([&] {
            SDL_Window* const window = HiddenWindowOn(compositor);
            SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
            KillCompositor(compositor.Pid());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            SDL_Event event;
            while (c.toldBefore && !(SDL_PollEvent(&event) && event.type == SDL_QUIT)) {
                if (std::chrono::steady_clock::now() >= until) std::_Exit(13);
            }
            EndWhenTheConnectionBreaks(window);
            EndIfTheDisplayWentAway();
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, "held written;");
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

// Leaves an event on SDL's queue of the connection, read but not dispatched, as the compositor is
// killed and the connection found broken: what a read of another queue's (a swap's wait for its
// frame) leaves as the compositor goes. Exits with 14 where that cannot be made.
void BreakWithAnEventLeftQueued(SDL_Window* window, pid_t compositor) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) std::_Exit(14);
    wl_display* const display = info.info.wl.display;
    wl_event_queue* const own = wl_display_create_queue(display);
    auto* const onOwn = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onOwn), own);
    // Both answers come together; the one on SDL's queue stays there.
    wl_display_sync(display);
    wl_display_roundtrip_queue(display, own);
    KillCompositor(compositor);
    if (wl_display_prepare_read_queue(display, own) != 0) std::_Exit(14);
    pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
    poll(&connection, 1, 1000);
    wl_display_read_events(display);
    if (wl_display_get_error(display) == 0) std::_Exit(14);
}

// How long a child's run may take once its display is up before its alarm ends it, as one held for
// good: what is left of it takes a fraction of a second.
constexpr unsigned kHeldForGoodAfter = 30;

// The moment the display was lost, by the run's own clock, for the watch's end to be timed from: it
// looks every 50 ms, and a busy machine leaves it well within this.
std::atomic<std::chrono::steady_clock::time_point> g_displayLost{};
constexpr std::chrono::milliseconds kNoticedWithin{2000};

// What is held, written as the run ends, and by whom: the main thread or the watch's; and how long
// after the display was lost, where that is past the bound.
void SayWhoWritesWhatIsHeld(int ms = 0) {
    SetHeldWrites([ms] {
        const auto took = std::chrono::steady_clock::now() - g_displayLost.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::fputs(OnTheMainThread() ? "held written by the main thread;" : "held written by the watch;", stdout);
        if (g_displayLost.load() != std::chrono::steady_clock::time_point{} && took > kNoticedWithin) {
            std::printf(" %lld ms after the display was lost;",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        std::fflush(stdout);
    });
}

// How often the watch has found the connection broken: it holds nothing.
std::atomic<int> g_brokenFound{0};
void CountTheWatchsFinds() { ++g_brokenFound; }

// A connection broken with an event left queued, which libdecor's dispatch in every pump of SDL's
// reads over and over for ever: the run ends as the display's loss, said once, whether the pump
// begins after the break (ended by the stretch's start, on the main thread, though the watch found the
// break twice meanwhile), the main thread already stood inside the window system as it broke (ended
// by the watch), or the main thread and the watch both find the break, the first end's writes still
// under way.
TEST(InTheWindowSystem, APumpOnAConnectionBrokenWithAnEventLeftQueuedEndsTheRunAsTheDisplaysLoss) {
    enum class Next { Pump, LookWithoutWaiting };
    const struct Case {
        const char* name;
        bool insideAsItBreaks;
        Next next;
        int heldWriteMs;
        const char* ender;  // either, where null
    } cases[] = {
        {"a pump begun after the break", false, Next::Pump, 0, "the main thread"},
        {"a pump already inside as it breaks", true, Next::Pump, 0, "the watch"},
        {"both find it, the first end writing for 300 ms", true, Next::LookWithoutWaiting, 300, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor("bx2-test");
        if (!compositor.Started()) {
            ADD_FAILURE() << kNoDisplayOfItsOwn;
            continue;
        }
        const ChildResult child = RunInChild([&] {
            SDL_Window* const window = HiddenWindowOn(compositor);
            ShowWatchedWindow(window);
            // A pump that never returns is ended here, and said by the status: counted from the
            // window shown, as the display's start on a busy machine may take long.
            alarm(kHeldForGoodAfter);
            SayWhoWritesWhatIsHeld(c.heldWriteMs);
            HoldTheWatchBeforeItDecides(CountTheWatchsFinds);
            std::optional<InTheWindowSystem> inside;
            if (c.insideAsItBreaks) inside.emplace();
            BreakWithAnEventLeftQueued(window, compositor.Pid());
            // Found, and let be, once: the second find comes after the first decision.
            while (!c.insideAsItBreaks && g_brokenFound.load() < 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!c.insideAsItBreaks) inside.emplace();
            if (c.next == Next::Pump) {
                SDL_PumpEvents();
            } else {
                EndIfTheDisplayWentAway();
            }
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        if (c.ender) {
            EXPECT_EQ(child.out, std::string("held written by ") + c.ender + ";");
        } else {
            EXPECT_TRUE(child.out == "held written by the main thread;" || child.out == "held written by the watch;")
                << child.out;
        }
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

// Where the run stands: the watch holding before its decision, the main thread about to leave its
// stretch, then left it.
enum class Stage { Inside, WatchHolds, Leaving, Left };
std::atomic<Stage> g_stage{Stage::Inside};

// Whether the main thread sleeps in a futex, as a thread waiting for a lock does.
bool MainThreadWaitsOnALock() {
    std::ifstream call("/proc/self/task/" + std::to_string(getpid()) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_futex;
}

void WaitFor(Stage stage) {
    while (g_stage.load() < stage) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The watch, holding the lock it decides under, until the main thread, leaving its stretch, either
// waits for that lock or has left.
void HoldTheWatchUntilTheStretchsEnd() {
    g_stage = Stage::WatchHolds;
    WaitFor(Stage::Leaving);
    while (g_stage.load() != Stage::Left && !MainThreadWaitsOnALock()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The watch finds the connection broken while the main thread stands inside the window system, and
// the stretch ends between the watch's look and its decision: it waits for the decision, which ends
// the run, and the main thread goes no further (its next stretch would end the run itself).
TEST(InTheWindowSystem, AStretchEndingAsTheWatchDecidesWaitsForTheRunsEnd) {
    const OwnCompositor compositor("bx2-test");
    ASSERT_TRUE(compositor.Started()) << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
    const ChildResult child = RunInChild([&] {
        SDL_Window* const window = HiddenWindowOn(compositor);
        ShowWatchedWindow(window);
        alarm(kHeldForGoodAfter);
        SayWhoWritesWhatIsHeld();
        HoldTheWatchBeforeItDecides(HoldTheWatchUntilTheStretchsEnd);
        std::optional<InTheWindowSystem> inside;
        inside.emplace();
        KillCompositor(compositor.Pid());
        WaitFor(Stage::WatchHolds);
        g_stage = Stage::Leaving;
        inside.reset();
        g_stage = Stage::Left;
        std::fputs("left the stretch;", stdout);
        const InTheWindowSystem again;
        std::fputs("went on;", stdout);
    });
    EXPECT_EQ(child.exitStatus, 1) << child.err;
    EXPECT_EQ(child.out, "held written by the watch;");
    EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// A stretch begun, or left, holding the write gate, which the watch's end takes holding the lock the
// stretch leaves by: the two would wait for each other for ever. It never gets that far: stopped where
// it begins, or where it ends.
TEST(InTheWindowSystem, AStretchHoldingTheWriteGateIsStoppedAtOnce) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked where assertions are";
#endif
    enum class Gate { AroundTheStretch, OverItsEnd, WithinIt };
    const struct Case {
        const char* name;
        Gate gate;
        int status;
        const char* reached;
    } cases[] = {
        {"begun holding it", Gate::AroundTheStretch, 128 + SIGABRT, ""},
        {"left holding it", Gate::OverItsEnd, 128 + SIGABRT, "begun;"},
        {"taken and let go within it", Gate::WithinIt, 3, "begun;left;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            std::optional<WriteGate> gate;
            std::optional<InTheWindowSystem> inside;
            if (c.gate == Gate::AroundTheStretch) gate.emplace();
            inside.emplace();
            std::fputs("begun;", stdout), std::fflush(stdout);
            if (c.gate != Gate::AroundTheStretch) gate.emplace();
            if (c.gate == Gate::WithinIt) gate.reset();
            inside.reset();
            std::fputs("left;", stdout), std::fflush(stdout);
        });
        EXPECT_EQ(child.exitStatus, c.status) << child.err;
        EXPECT_EQ(child.out, c.reached);
        if (c.status != 3) EXPECT_NE(child.err.find("holds the write gate"), std::string::npos) << child.err;
    }
}

// A wait inside SDL that reads nothing of the connection, as SDL's for its box, whose process here is
// no client of the display: the display goes as it stands (the box kills the X server or the
// compositor), and the watch ends the run as the display's loss, on X and on Wayland alike, within a
// bound by the run's own clock that a look every few seconds would pass.
TEST(InTheWindowSystem, AWaitForABoxReadingNothingEndsAsTheDisplaysLossWhereTheDisplayGoes) {
    const struct Case {
        const char* name;
        bool wayland;
        const char* said;
    } cases[] = {
        {"X", false, "Brondelvix 2! lost its display (the X server went away) and ends.\n"},
        {"Wayland", true, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnDisplay own(c.wayland);
        if (!own.Started()) {
            ADD_FAILURE() << kNoDisplayOfItsOwn;
            continue;
        }
        const ChildResult child = RunInChild([&] {
            ShowWatchedWindow(own.HiddenWindow());
            alarm(kHeldForGoodAfter);
            SayWhoWritesWhatIsHeld();
            const pid_t display = own.Pid();
            const InTheWindowSystem inside;
            g_displayLost = std::chrono::steady_clock::now();
            const pid_t box = fork();
            if (box == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                const int quiet = open("/dev/null", O_WRONLY);
                dup2(quiet, 1);
                dup2(quiet, 2);
                kill(display, SIGKILL);
                for (;;) pause();
            }
            while (waitpid(box, nullptr, 0) < 0 && errno == EINTR) {
            }
            std::fputs("the box answered;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, "held written by the watch;");
        EXPECT_EQ(child.err, c.said);
    }
}

// Whether this process's first thread sleeps in a poll, as the box's round trip to a display does.
bool MainThreadPolls() {
    const std::string wchan = ReadFile("/proc/self/task/" + std::to_string(getpid()) + "/wchan");
    return wchan.find("poll") != std::string::npos;
}

// SDL's box ends as the X display that DISPLAY names is stopped, its connection still open: the game
// asks that display once more. Where the server is then killed, as the box's loss would leave it, the
// run ends as that display's loss; where it stays stopped, the game goes on once the round trip's
// bound has run out, long before the test lets the server go (a wait past the bound then ends as the
// loss too).
TEST(WaitForTheBox, AskTheXDisplayOnceMoreAsTheBoxEndsAndWaitsForNoAnswerPastTheBound) {
    const struct Case {
        const char* name;
        std::chrono::seconds killedAfterTheAsk;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"killed as it is asked", std::chrono::seconds(0), 1, "held written;",
         "Brondelvix 2! lost its display (the X server went away) and ends.\n"},
        {"stopped, never answering", std::chrono::seconds(15), 3, "went on;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnXServer x;
        if (x.Name().empty()) {
            ADD_FAILURE() << kNoDisplayOfItsOwn;
            continue;
        }
        const ChildResult child = RunInChild([&] {
            setenv("DISPLAY", x.Name().c_str(), 1);
            SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
            WaitForTheBox([&] {
                kill(x.Pid(), SIGSTOP);
                while (!StateOf(x.Pid()) || StateOf(x.Pid())->state != 'T') {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Once the game asks, or for good where it never does.
                std::thread([&] {
                    while (!MainThreadPolls()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(c.killedAfterTheAsk);
                    kill(x.Pid(), SIGKILL);
                }).detach();
            });
            std::fputs("went on;", stdout);
        });
        kill(x.Pid(), SIGCONT);
        EXPECT_EQ(child.exitStatus, c.status) << child.err;
        EXPECT_EQ(child.out, c.out);
        EXPECT_EQ(child.err, c.err);
    }
}

// An X display that takes no connection, its server stopped: the box is shown once the bound of the
// wait for it has run out, long before the test lets the server go.
TEST(WaitForTheBox, ShowsTheBoxWithoutWaitingForAnXDisplayThatNeverAnswers) {
    OwnXServer x;
    ASSERT_FALSE(x.Name().empty()) << kNoDisplayOfItsOwn;
    kill(x.Pid(), SIGSTOP);
    const ChildResult child = RunInChild([&] {
        setenv("DISPLAY", x.Name().c_str(), 1);
        static std::atomic<bool> letGo{false};
        std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(15));
            letGo = true;
            kill(x.Pid(), SIGKILL);
        }).detach();
        WaitForTheBox([] { std::fputs(letGo ? "shown once the display was let go;" : "shown;", stdout); });
        std::fputs("went on;", stdout);
    });
    kill(x.Pid(), SIGCONT);
    EXPECT_EQ(child.exitStatus, 3) << child.err;
    EXPECT_EQ(child.out, "shown;went on;");
}

// A box's wait for an X display that takes the connection and never answers, the display the game's
// windows are on (a compositor) lost meanwhile: the wait stands inside the window system, so the
// watch, from its own thread, ends the run as that display's loss while the connection is waited for,
// not the main thread at the next stretch once the wait has run out.
TEST(WaitForTheBox, TheConnectsWaitIsWatchedAsTheWindowSystem) {
    const OwnCompositor compositor("bx2-test");
    ASSERT_TRUE(compositor.Started()) << kNoDisplayOfItsOwn;
    const SilentXDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no display number was free";
    const ChildResult child = RunInChild([&] {
        ShowWatchedWindow(HiddenWindowOn(compositor));
        alarm(kHeldForGoodAfter);
        SayWhoWritesWhatIsHeld();
        setenv("DISPLAY", silent.Name().c_str(), 1);
        std::thread([&] {
            while (!ConnectedTo(silent.Name())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            KillCompositor(compositor.Pid());
        }).detach();
        WaitForTheBox([] { std::fputs("shown;", stdout); });
        std::fputs("went on;", stdout);
    });
    EXPECT_EQ(child.exitStatus, 1) << child.err;
    EXPECT_EQ(child.out, "held written by the watch;");
    EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// A termination signal while the box's X display is connected to, one that never answers: the wait
// ends there, and the box is shown (for what the box starts to be ended by the signal) long before the
// wait's bound of 2 s would have run out.
TEST(WaitForTheBox, ASignalEndsTheWaitForTheXDisplaysConnection) {
    const SilentXDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no display number was free";
    const ChildResult child = RunInChild([&] {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
        ArmTerminationSignals();
        alarm(kHeldForGoodAfter);
        setenv("DISPLAY", silent.Name().c_str(), 1);
        static std::atomic<std::chrono::steady_clock::time_point> signalled{};
        std::thread([&] {
            while (!ConnectedTo(silent.Name())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            signalled = std::chrono::steady_clock::now();
            kill(getpid(), SIGTERM);
        }).detach();
        WaitForTheBox([] {
            const auto took = std::chrono::steady_clock::now() - signalled.load();
            std::fputs(took < std::chrono::milliseconds(1000) ? "shown at the signal;" : "shown once the wait ran out;",
                       stdout);
        });
        std::fputs(TerminationSignalPending() ? "the signal stays pending;" : "the signal was taken;", stdout);
    });
    EXPECT_EQ(child.exitStatus, 3) << child.err;
    EXPECT_EQ(child.out, "shown at the signal;the signal stays pending;");
}

// The look at why a display took no connection, where SDL found none: an X display that never
// answers is waited for as the box's is, and said not reached, rather than held on for good.
TEST(WhyTheNamedDisplaysTookNoConnection, AnXDisplayThatNeverAnswersIsSaidNotReachedOnceTheBoundRunsOut) {
    const SilentXDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no display number was free";
    const ChildResult child = RunInChild([&] {
        alarm(kHeldForGoodAfter);
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", silent.Name().c_str(), 1);
        std::fputs(WhyTheNamedDisplaysTookNoConnection().c_str(), stdout);
    });
    EXPECT_EQ(child.exitStatus, 3) << child.err;
    EXPECT_TRUE(child.out.starts_with("the X display \"" + silent.Name() + "\" could not be reached")) << child.out;
}

// SDL's video started as the game starts it, natively on a compositor that is then killed as the
// first window is made, before any window could be watched: SDL would wait on the broken connection
// for ever, spinning. The watch stands from the video's start, and the run ends as the compositor's
// loss, said once: by the stretch's start where the loss came before it, by the watch where the main
// thread stood inside as it came. The same where the compositor handed the game its connection in
// WAYLAND_SOCKET, as it does its own clients, which names no socket to look for.
TEST(WatchTheConnectionFromTheStart, ACompositorLostAsTheFirstWindowIsMadeEndsTheRunAsItsLoss) {
    const struct Case {
        const char* name;
        bool insideAsItBreaks;
        const char* ender;
        bool handed = false;  // the connection given in WAYLAND_SOCKET
    } cases[] = {
        {"lost before the making begins", false, "the main thread"},
        {"lost as the window is made", true, "the watch"},
        {"lost as the window is made, the connection handed in WAYLAND_SOCKET", true, "the watch", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor("bx2-test");
        if (!compositor.Started()) {
            ADD_FAILURE() << kNoDisplayOfItsOwn;
            continue;
        }
        const ChildResult child = RunInChild([&] {
            SetBackend(Backend::Real);
            setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
            if (c.handed) {
                const int handed = compositor.Connect();
                if (handed < 0) std::_Exit(11);
                setenv("WAYLAND_SOCKET", std::to_string(handed).c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
            } else {
                setenv("WAYLAND_DISPLAY", compositor.Socket().c_str(), 1);
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
            if (!EnsureSdlVideo()) std::_Exit(10);
            alarm(kHeldForGoodAfter);
            SayWhoWritesWhatIsHeld();
            std::optional<InTheWindowSystem> inside;
            if (c.insideAsItBreaks) inside.emplace();
            KillCompositor(compositor.Pid());
            if (!c.insideAsItBreaks) inside.emplace();
            SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
            // Where SDL gave up on the window at once, the watch is given time to look.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, std::string("held written by ") + c.ender + ";");
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

}  // namespace
