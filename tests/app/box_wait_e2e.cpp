// SDL's box at an end's alert (the game cannot go on without its data), as the game waits for it. A
// termination signal meanwhile, where the game cannot tell the box's process from its other children
// (a launcher left it more of them than it keeps count of as the box forks): the end has already
// begun (what is held written, before the alert), and the load watchdog ends the run all the same,
// with the status that end was to give, whether the box's process runs or is stopped; and the box
// goes with the game. And the X display that the box may stand on answering nothing, or refusing with a
// long reason, and a box that launches no session bus. And the loss of a display the box may stand on
// meanwhile, where the box's process is no client of it, or ended of that loss first: the run ends as
// that display's loss, the box with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/own_x_server.h"
#include "support/refusing_x_display.h"
#include "support/scratch_folder.h"
#include "support/silent_session_bus.h"
#include "support/silent_x_display.h"
#include "support/support.h"

// After the test headers: Xlib's macros (None, CurrentTime...) would break them.
#include <X11/Xlib.h>

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// A game without its data natively on weston, where its own alert has nowhere to draw, whose PATH finds
// first in `stub` a zenity for SDL's box to run: it writes its number to `shown` and stands until
// killed. The X display `display` names beside weston, where SDL's box may stand instead; none where
// empty.
GameOptions WithAStandingZenity(const NestedWeston& weston, const std::string& stub, const std::string& shown,
                                const std::string& display = "") {
    std::ofstream(stub + "/zenity") << "#!/bin/sh\necho $$ > '" << shown << ".part'\n/bin/mv '" << shown << ".part' '"
                                    << shown << "'\nexec /bin/sleep 600\n";
    std::filesystem::permissions(stub + "/zenity", std::filesystem::perms::owner_all);
    GameOptions options{.dataDir = "/nonexistent", .env = weston.GameEnvironment()};
    if (display.empty()) {
        options.unset = {"DISPLAY"};
    } else {
        options.env.emplace_back("DISPLAY", display);
    }
    options.env.emplace_back("PATH", stub + ":/usr/bin:/bin");
    options.env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
    return options;
}

// The children the launcher leaves the game: more than the 64 it tells apart.
constexpr int kLaunchersChildren = 70;

class BoxAtAnEndsAlert : public ::testing::TestWithParam<bool> {};

TEST_P(BoxAtAnEndsAlert, SigtermEndsTheRunWhereTheBoxCannotBeTold) {
    const bool stopped = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    GameOptions options = WithAStandingZenity(weston, stub.path(), shown);
    // The launcher: children of its own, which stay the game's once it runs the game in its place.
    options.executable = "/bin/sh";
    options.args = {"-c",
                    "i=0; while [ $i -lt " + std::to_string(kLaunchersChildren) +
                        " ]; do /bin/sleep 600 & i=$((i+1)); done; exec \"$0\"",
                    GameExecutable()};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    const pid_t box = std::stoi(ReadFile(shown));
    if (stopped) {
        kill(box, SIGSTOP);
        ASSERT_TRUE(game.WaitUntil("the box to stop", [&] {
            const std::optional<ProcessState> state = StateOf(box);
            return state && state->state == 'T';
        }));
    }
    const std::string said = game.Stderr();
    const auto signalled = Clock::now();
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - signalled);
    // The watchdog's grace is half a second: the rest is the end's and the harness's, which a busy
    // machine stretches. A watchdog that never ends the run leaves the wait above to run out.
    std::printf("[ e2e ] the game ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_TRUE(game.WaitUntil("the box to go with the game", [&] { return ProcessEnded(box); }))
        << "zenity's box stands";
}

INSTANTIATE_TEST_SUITE_P(Box, BoxAtAnEndsAlert, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Stopped" : "Running"); });

// Natively on weston, where the game's own alert has nowhere to draw, SDL's box stands and a display it
// may stand on goes: SDL reads nothing as it waits, and the game's watch ends the run as that display's
// loss, said once within 2 s, with nothing left. zenity's box (the test's, a client of no display, as a
// box shown on another would be) as weston ends, or ends of weston's loss before the game's connection
// is seen to break (weston stopped meanwhile, then killed). Or SDL's own box, which it shows first on
// the X display that DISPLAY names where one answers, as that X server is killed (the game's display
// stays): with the box's process stopped, or running, when it ends of the loss and SDL goes on to show
// zenity's in its place.
struct BoxLossCase {
    const char* name;
    bool sdlsOwn;  // SDL's own box, on an X display of the test's own; else zenity's
    // From the box shown, its process `box`, to the display's loss, whose moment it sets.
    void (*lose)(GameRun& game, NestedWeston& weston, const OwnXServer* x, pid_t box,
                 std::chrono::system_clock::time_point& lost);
    const char* said;
};

void PrintTo(const BoxLossCase& c, std::ostream* os) { *os << c.name; }

const char kCompositorWent[] = "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n";
const char kXServerWent[] = "Brondelvix 2! lost its display (the X server went away) and ends.\n";

// Whether the game's first thread sleeps in a poll, as its round trip to a display does.
bool WaitsInAPoll(pid_t game) {
    return ReadFile("/proc/" + std::to_string(game) + "/wchan").find("poll") != std::string::npos;
}

// Whether a window stands on the X display, as SDL's box does where no window manager runs.
bool AWindowStandsOn(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool stands = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !stands; ++i) {
            XWindowAttributes attributes;
            stands = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
        }
    }
    if (children) XFree(children);
    XCloseDisplay(display);
    return stands;
}

class BoxAtTheDisplaysLoss : public ::testing::TestWithParam<BoxLossCase> {};

TEST_P(BoxAtTheDisplaysLoss, EndsTheRunAsThatLossSaidOnce) {
    const BoxLossCase& c = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    std::optional<OwnXServer> x;
    if (c.sdlsOwn) {
        x.emplace();
        ASSERT_FALSE(x->Name().empty()) << "Xvfb did not start";
    }
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    GameRun game(WithAStandingZenity(weston, stub.path(), shown, x ? x->Name() : ""));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    pid_t box = 0;
    if (x) {
        // The copy of the game that SDL forks to show it.
        ASSERT_TRUE(game.WaitUntil("SDL's box", [&] { return AWindowStandsOn(x->Name()); }));
        const std::string children =
            "/proc/" + std::to_string(game.Pid()) + "/task/" + std::to_string(game.Pid()) + "/children";
        std::istringstream(ReadFile(children)) >> box;
    } else {
        ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
        box = std::stoi(ReadFile(shown));
    }
    ASSERT_GT(box, 0);
    const std::string before = game.Stderr();
    auto lost = std::chrono::system_clock::now();
    ASSERT_NO_FATAL_FAILURE(c.lose(game, weston, x ? &*x : nullptr, box, lost));
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), before + c.said);
    const std::optional<Millis> saidAfter = game.LastSaidAfter(lost);
    ASSERT_TRUE(saidAfter);
    std::printf("[ e2e ] the game said so %lld ms after the display went\n",
                static_cast<long long>(saidAfter->count()));
    EXPECT_LE(saidAfter->count(), 2000);
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_TRUE(game.WaitUntil("the box to go with the game", [&] { return ProcessEnded(box); })) << "the box stands";
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

void WestonEnds(GameRun&, NestedWeston& weston, const OwnXServer*, pid_t, std::chrono::system_clock::time_point& lost) {
    lost = std::chrono::system_clock::now();
    weston.Stop();
}

void BoxEndsOfWestonsLossFirst(GameRun& game, NestedWeston& weston, const OwnXServer*, pid_t box,
                               std::chrono::system_clock::time_point& lost) {
    kill(weston.Pid(), SIGSTOP);
    kill(box, SIGKILL);
    ASSERT_TRUE(
        game.WaitUntil("the game to ask weston, or end", [&] { return !game.Running() || WaitsInAPoll(game.Pid()); }));
    lost = std::chrono::system_clock::now();
    weston.Stop(SIGKILL);
}

void XServerKilled(GameRun&, NestedWeston&, const OwnXServer* x, pid_t, std::chrono::system_clock::time_point& lost) {
    lost = std::chrono::system_clock::now();
    kill(x->Pid(), SIGKILL);
}

void XServerKilledWithTheBoxStopped(GameRun& game, NestedWeston& weston, const OwnXServer* x, pid_t box,
                                    std::chrono::system_clock::time_point& lost) {
    kill(box, SIGSTOP);
    ASSERT_TRUE(game.WaitUntil("the box to stop", [&] {
        const std::optional<ProcessState> state = StateOf(box);
        return state && state->state == 'T';
    }));
    XServerKilled(game, weston, x, box, lost);
}

INSTANTIATE_TEST_SUITE_P(
    Box, BoxAtTheDisplaysLoss,
    ::testing::Values(BoxLossCase{"ZenitysAsWestonEnds", false, WestonEnds, kCompositorWent},
                      BoxLossCase{"ZenitysEndingOfWestonsLossFirst", false, BoxEndsOfWestonsLossFirst, kCompositorWent},
                      BoxLossCase{"SdlsOwnOnAnotherXDisplayKilledWithTheBoxStopped", true,
                                  XServerKilledWithTheBoxStopped, kXServerWent},
                      BoxLossCase{"SdlsOwnOnAnotherXDisplayKilled", true, XServerKilled, kXServerWent}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file and folder below `folder`, by its path.
std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> listed;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        listed.push_back(it->path().string());
    }
    std::sort(listed.begin(), listed.end());
    return listed;
}

// Natively on weston with DISPLAY naming an X display, and no session bus: SDL's own box stands there,
// its copy of the game goes, and SDL shows zenity's box in its place, which asks the session bus for
// the accessibility bus as GTK does, and closes. It is given the bus named absent; the box launches no bus: once the
// game has ended, nothing it started runs on, and nothing was written in the player's home meanwhile. The same where
// the bus's address is set but empty, which libdbus takes as none, and where it names a bus that takes the
// connection and never answers.
enum class BoxBus { NoneNamed, AnEmptyAddress, NeverAnswering };

class BoxWithoutASessionBus : public ::testing::TestWithParam<BoxBus> {};

TEST_P(BoxWithoutASessionBus, LaunchesNoneLeavesNothingRunningAndWritesNothingInTheHome) {
    const BoxBus bus = GetParam();
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/dbus-launch"))
        << "dbus-x11 is not installed (scripts/install-deps --tests)";
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    OwnXServer x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    std::ofstream(stub.path() + "/zenity")
        << "#!/bin/sh\n/usr/bin/dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
           "org.a11y.Bus.GetAddress >/dev/null 2>&1\n/usr/bin/tr '\\0' '\\n' < /proc/$$/environ > '"
        << shown << ".part'\n/bin/mv '" << shown << ".part' '" << shown << "'\n";
    std::filesystem::permissions(stub.path() + "/zenity", std::filesystem::perms::owner_all);
    // Found first by what launches a bus through the PATH (GLib's D-Bus, as a real zenity's), and
    // records being run; libdbus runs /usr/bin's, which the processes left and the home show.
    const std::string launched = stub.path() + "/launched";
    std::ofstream(stub.path() + "/dbus-launch") << "#!/bin/sh\necho \"$@\" >> '" << launched << "'\nexit 1\n";
    std::filesystem::permissions(stub.path() + "/dbus-launch", std::filesystem::perms::owner_all);
    GameOptions options{.dataDir = "/nonexistent", .env = weston.GameEnvironment()};
    options.env.emplace_back("DISPLAY", x.Name());
    options.env.emplace_back("PATH", stub.path() + ":/usr/bin:/bin");
    options.env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
    const SilentSessionBus silent;
    if (bus == BoxBus::AnEmptyAddress) {
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");
    } else if (bus == BoxBus::NeverAnswering) {
        ASSERT_FALSE(silent.Address().empty());
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", silent.Address());
    } else {
        options.unset = {"DBUS_SESSION_BUS_ADDRESS"};
    }
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("SDL's box", [&] { return AWindowStandsOn(x.Name()); }));
    const std::vector<std::string> before = Listed(game.GameHome());
    pid_t copy = 0;
    std::istringstream(
        ReadFile("/proc/" + std::to_string(game.Pid()) + "/task/" + std::to_string(game.Pid()) + "/children")) >>
        copy;
    ASSERT_GT(copy, 0);
    kill(copy, SIGKILL);
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    // As zenity was given it, the first entry of a name being the one a program reads (the shell keeps
    // the last).
    std::istringstream given(ReadFile(shown));
    std::string busGiven;
    for (std::string entry; std::getline(given, entry) && busGiven.empty();) {
        if (entry.starts_with("DBUS_SESSION_BUS_ADDRESS=")) busGiven = entry;
    }
    EXPECT_EQ(busGiven, "DBUS_SESSION_BUS_ADDRESS=disabled:");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    const std::vector<pid_t> left = game.ProcessesLeft();
    EXPECT_TRUE(left.empty()) << ProcessesDescribed(left);
    EXPECT_EQ(Listed(game.GameHome()), before);
    EXPECT_FALSE(std::filesystem::exists(launched)) << "dbus-launch was run: " << ReadFile(launched);
}

std::string BusNamed(const ::testing::TestParamInfo<BoxBus>& info) {
    switch (info.param) {
        case BoxBus::NoneNamed:
            return "NoneNamed";
        case BoxBus::AnEmptyAddress:
            return "AnEmptyAddress";
        case BoxBus::NeverAnswering:
            break;
    }
    return "NeverAnswering";
}

INSTANTIATE_TEST_SUITE_P(Box, BoxWithoutASessionBus,
                         ::testing::Values(BoxBus::NoneNamed, BoxBus::AnEmptyAddress, BoxBus::NeverAnswering),
                         BusNamed);

// Natively on weston, with DISPLAY naming an X display that never answers the connection SDL's box
// asks for: an X server stopped, or a socket that takes the connection and says nothing. weston
// goes as the game waits for that display: the run ends as weston's loss, said once within 2 s,
// with nothing left, whatever that display does meanwhile.
class BoxOnAnXDisplayThatNeverAnswers : public ::testing::TestWithParam<bool> {};

TEST_P(BoxOnAnXDisplayThatNeverAnswers, WestonsLossEndsTheRunSaidOnce) {
    const bool stoppedServer = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    const NeverAnsweringXDisplay never(stoppedServer);
    ASSERT_FALSE(never.Name().empty()) << "Xvfb did not start, or no display number was free";
    const std::string display = never.Name();
    ScratchFolder stub;
    GameRun game(WithAStandingZenity(weston, stub.path(), stub.path() + "/shown", display));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("the game to connect to the X display", [&] { return ConnectedTo(display); }));
    const std::string before = game.Stderr();
    const auto lost = std::chrono::system_clock::now();
    weston.Stop();
    const bool ended = game.WaitForExit();
    never.GoOn();
    ASSERT_TRUE(ended) << "the game waits on the X display";
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), before + kCompositorWent);
    const std::optional<Millis> saidAfter = game.LastSaidAfter(lost);
    ASSERT_TRUE(saidAfter);
    std::printf("[ e2e ] the game said so %lld ms after weston went\n", static_cast<long long>(saidAfter->count()));
    EXPECT_LE(saidAfter->count(), 2000);
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(Box, BoxOnAnXDisplayThatNeverAnswers, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "StoppedXServer" : "SilentSocket"); });

// A game without its data natively on weston, its alert SDL's box, with DISPLAY naming `display` and
// no zenity of the machine's: the test's in `stub`, or none.
GameOptions AlertOnWestonBeside(const NestedWeston& weston, const std::string& display, const std::string& stub) {
    GameOptions options{.dataDir = "/nonexistent", .env = weston.GameEnvironment()};
    options.env.emplace_back("DISPLAY", display);
    options.env.emplace_back("PATH", stub);
    options.env.emplace_back("SDL_FRAMEBUFFER_ACCELERATION", "0");
    return options;
}

// Natively on weston, where the game's own alert has nowhere to draw, with DISPLAY naming an X display
// that never answers (a socket that takes the connection and says nothing): the game's own connection
// to it gives up at 2 s, and nothing the box starts tries that display, neither SDL's own box in its
// copy of the game nor zenity, which shows the box on weston without DISPLAY; its OK ends the run as
// the alert's close does, with status 1. Where no zenity is there either, no way can show the box: the
// alert stays said on standard error, and the run ends so.
class BoxBesideAnXDisplayThatNeverAnswers : public ::testing::TestWithParam<bool> {};

TEST_P(BoxBesideAnXDisplayThatNeverAnswers, IsShownOnWestonOrTheAlertSaidAndTheRunEnds) {
    const bool zenity = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    SilentXDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no display number was free";
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown";
    if (zenity) {
        std::ofstream(stub.path() + "/zenity") << "#!/bin/sh\necho \"DISPLAY=${DISPLAY-unset}\" > '" << shown
                                               << ".part'\n/bin/mv '" << shown << ".part' '" << shown << "'\n";
        std::filesystem::permissions(stub.path() + "/zenity", std::filesystem::perms::owner_all);
    }
    GameRun game(AlertOnWestonBeside(weston, silent.Name(), stub.path()));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    if (zenity) {
        ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
        EXPECT_EQ(ReadFile(shown), "DISPLAY=unset\n");
    }
    ASSERT_TRUE(game.WaitForExit()) << "the box waits on the X display";
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! cannot find its data"), std::string::npos) << game.Stderr();
    EXPECT_EQ(game.FramesRun(), 0);
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(Box, BoxBesideAnXDisplayThatNeverAnswers, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "ZenityShowsIt" : "NoWayShowsIt"); });

// Natively on weston, where the game's own alert has nowhere to draw, with DISPLAY naming an X display
// that refuses every client with a reason of 200,000 bytes, which xcb writes whole on standard error as
// it reads it: at once, or once the box's connect has been given up at the bound. Nothing the box
// starts tries that display: zenity shows the box on weston without DISPLAY, and stands until the
// refusal has come and its connection ended. Standard error holds the alert's line, nothing of the
// reason, and nothing of what zenity says on its own; the box's OK ends the run as the alert's close
// does, with status 1.
class BoxBesideARefusingXDisplay : public ::testing::TestWithParam<bool> {};

TEST_P(BoxBesideARefusingXDisplay, IsShownOnWestonWithNothingOfTheReasonSaid) {
    const bool late = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    const std::string reason(200'000, 'x');
    const RefusingXDisplay refusing(RefusingXDisplay::Refusal(reason), false, Millis(late ? 2500 : 0));
    ASSERT_FALSE(refusing.Name().empty()) << "no display number was free";
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown", ok = stub.path() + "/ok";
    std::ofstream(stub.path() + "/zenity")
        << "#!/bin/sh\necho \"zenity's own words\" >&2\necho \"DISPLAY=${DISPLAY-unset}\" > '" << shown
        << ".part'\n/bin/mv '" << shown << ".part' '" << shown << "'\nwhile [ ! -e '" << ok
        << "' ]; do /bin/sleep 0.05; done\n";
    std::filesystem::permissions(stub.path() + "/zenity", std::filesystem::perms::owner_all);
    GameRun game(AlertOnWestonBeside(weston, refusing.Name(), stub.path()));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); }));
    EXPECT_EQ(ReadFile(shown), "DISPLAY=unset\n");
    EXPECT_TRUE(game.WaitUntil(
        "the refusal to come and its connection to end", [&] { return refusing.HungUpAnswered() > 0; }, Millis(5000)));
    std::ofstream(ok).flush();
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr().substr(0, 300);
    EXPECT_NE(game.Stderr().find("Brondelvix 2! cannot find its data"), std::string::npos)
        << game.Stderr().substr(0, 300);
    EXPECT_EQ(game.Stderr().find(reason.substr(0, 200)), std::string::npos) << game.Stderr().substr(0, 300);
    EXPECT_EQ(game.Stderr().find("zenity's own words"), std::string::npos) << game.Stderr().substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Box, BoxBesideARefusingXDisplay, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "AfterTheBound" : "AtOnce"); });

// Natively on weston, with DISPLAY naming an X server stopped as the box's connect is made: the
// connect is given up at the bound and the box shown on weston. The server going on again as the box
// stands answers the connect given up, and the connection then made is let go at once, not kept for
// the rest of the run.
TEST(Box, AConnectionToAnXDisplayMadePastTheBoundIsLetGo) {
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    const NeverAnsweringXDisplay stopped(true);
    ASSERT_FALSE(stopped.Name().empty()) << "Xvfb did not start";
    ScratchFolder stub;
    const std::string shown = stub.path() + "/shown", answered = stub.path() + "/answered";
    std::ofstream(stub.path() + "/zenity")
        << "#!/bin/sh\n: > '" << shown << "'\nwhile [ ! -e '" << answered << "' ]; do /bin/sleep 0.05; done\n";
    std::filesystem::permissions(stub.path() + "/zenity", std::filesystem::perms::owner_all);
    GameRun game(AlertOnWestonBeside(weston, stopped.Name(), stub.path()));
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    const bool boxShown = game.WaitUntil("zenity's box", [&] { return std::filesystem::exists(shown); });
    stopped.GoOn();
    ASSERT_TRUE(boxShown);
    EXPECT_TRUE(game.WaitUntil(
        "the late connection to be let go", [&] { return !ConnectedTo(stopped.Name()); }, Millis(3000)));
    std::ofstream(answered).flush();
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), kCannotGoOnStatus) << game.ExitDescription() << "\n" << game.Stderr();
}

}  // namespace
