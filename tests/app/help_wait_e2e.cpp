// A termination signal while Help waits for xdg-open, through the end-to-end harness: the wait ends
// at once and the run with status 0, as on every screen, saying nothing. On X alone, where every
// window is seen, xdg-open is ended first with what it started in its process group, as at the
// wait's end, and so it is by a second SIGINT or SIGTERM that ends the program before the first is
// taken; natively on Wayland, where the browser's window may go unseen, it is left running. And the
// process forked for xdg-open held before it ran, which Help's wait ends all the same, and the display
// lost meanwhile, which ends the run at once and that process with it on every desktop, as a game
// killed does. Natively beside an X display that never answers Help's watch, or refuses it, the same:
// nothing of a refusal's reason is said.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/refusing_x_display.h"
#include "support/scratch_folder.h"
#include "support/silent_x_display.h"
#include "support/support.h"

namespace {

using namespace e2e;
using Clients = NestedWeston::Clients;

enum class Beside { Nothing, ADeafXDisplay, ARefusingXDisplay };

struct SignalCase {
    const char* name;
    int signal;
    bool natively;  // on weston, natively on Wayland; else on X alone
    // A second signal as soon as the first has reached the game, long before the game has ended
    // xdg-open's program, deaf to SIGTERM, and taken the first: it ends the program, killed by it,
    // and that program must still go first.
    bool twice = false;
    // Natively: DISPLAY names an X display where Help watches for the browser's window, which never
    // answers (it watches none once its connect's bound has run out), or refuses it with a reason of
    // 200,000 bytes, which xcb writes whole on standard error as it reads it.
    Beside xDisplay = Beside::Nothing;
    // On X: the X server stopped once xdg-open runs, before the signal; Help's watch of the windows
    // lets its connection go as the run ends, which waits on the server for good.
    bool stoppedXServer = false;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalWhileHelpWaits : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileHelpWaits, EndsTheRunAtOnceWithStatus0EndingXdgOpenOnlyWhereEveryWindowIsSeen) {
    const SignalCase& c = GetParam();
    ScratchFolder stub;
    const std::string started = stub.path() + "/started";
    // It hangs, with a program of its own in its process group (deaf to SIGTERM where the signal comes
    // twice); both write their ids down.
    std::ofstream(stub.path() + "/xdg-open")
        << "#!/bin/sh\n"
        << (c.twice ? "trap '' TERM\n" : "") << "/bin/sleep 60 &\necho $$ $! > '" << started << ".part'\n/bin/mv '"
        << started << ".part' '" << started << "'\nwait\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    std::optional<NestedWeston> weston;
    if (c.natively) weston.emplace(1024, 768, NestedWeston::Shell::Kiosk, Clients::Wayland);
    GameOptions options{.env = {{"PATH", stub.path()}}};
    std::optional<NeverAnsweringXDisplay> deaf;
    std::optional<RefusingXDisplay> refusing;
    if (c.natively) {
        // weston's output fills the screen.
        options.width = 1024;
        options.height = 768;
        options.unset = {"DISPLAY"};
    }
    if (c.xDisplay == Beside::ADeafXDisplay) {
        deaf.emplace(false);
        ASSERT_FALSE(deaf->Name().empty()) << "no display number was free";
    } else if (c.xDisplay == Beside::ARefusingXDisplay) {
        refusing.emplace(RefusingXDisplay::Refusal(std::string(200'000, 'x')));
        ASSERT_FALSE(refusing->Name().empty()) << "no display number was free";
    }
    if (deaf || refusing) {
        options.unset.clear();
        options.env.emplace_back("DISPLAY", deaf ? deaf->Name() : refusing->Name());
    }
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    if (weston) {
        ASSERT_TRUE(weston->Start(game));
        game.AddEnvironment(weston->GameEnvironment());
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(c.natively ? NestedWeston::kTitle : kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("h");
    ASSERT_TRUE(game.WaitUntil("xdg-open to start", [&] { return std::filesystem::exists(started); }));
    std::vector<pid_t> xdgOpen;
    std::istringstream ids(ReadFile(started));
    for (pid_t id = 0; ids >> id;) xdgOpen.push_back(id);
    ASSERT_EQ(xdgOpen.size(), 2u);
    std::sort(xdgOpen.begin(), xdgOpen.end());

    std::optional<StoppedWhileThisLives> stopped;
    if (c.stoppedXServer) stopped.emplace(game.ServerPid(), Millis(8000));
    const auto signalled = std::chrono::steady_clock::now();
    game.Signal(c.signal);
    if (c.twice) {
        // Once a thread of the game's has taken the first: sent while it waits, the two would be one.
        ASSERT_TRUE(game.WaitUntil("the first signal to be taken", [&] { return SignalsWaitingFor(game.Pid()) == 0; }));
        game.Signal(c.signal);
    }
    // Before the ten seconds' wait could have run out, which left it noted until then. Killed by the
    // second signal, it cannot have waited for that; it ends xdg-open's deaf program first, a second
    // or two, which two loaded cores draw out.
    ASSERT_TRUE(game.WaitForExit(Millis(c.twice ? 10000 : 5000)));
    stopped.reset();
    std::printf("[ e2e ] the game ended %lld ms after the signal\n",
                static_cast<long long>(
                    std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - signalled).count()));
    if (c.twice) {
        EXPECT_EQ(game.ExitSignal(), c.signal) << game.ExitDescription() << "\n" << game.Stderr();
    } else {
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    }
    EXPECT_TRUE(game.Stderr().empty()) << "the signal writes nothing, nor does a library: "
                                       << game.Stderr().substr(0, 300);
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil(
        c.natively ? "xdg-open and its program alone to be left" : "nothing to be left",
        [&] {
            left = game.ProcessesLeft();
            std::sort(left.begin(), left.end());
            return left == (c.natively ? xdgOpen : std::vector<pid_t>{});
        },
        Millis(5000)))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(
    Help, SignalWhileHelpWaits,
    ::testing::Values(
        SignalCase{"TermOnX", SIGTERM, false}, SignalCase{"IntOnX", SIGINT, false}, SignalCase{"HupOnX", SIGHUP, false},
        SignalCase{"IntTwiceOnX", SIGINT, false, true}, SignalCase{"TermTwiceOnX", SIGTERM, false, true},
        SignalCase{"TermNativelyOnWayland", SIGTERM, true}, SignalCase{"IntNativelyOnWayland", SIGINT, true},
        SignalCase{"HupNativelyOnWayland", SIGHUP, true},
        SignalCase{"TermNativelyBesideAnXDisplayThatNeverAnswers", SIGTERM, true, false, Beside::ADeafXDisplay},
        SignalCase{"TermNativelyBesideARefusingXDisplay", SIGTERM, true, false, Beside::ARefusingXDisplay},
        SignalCase{"TermOnAStoppedXServer", SIGTERM, false, false, Beside::Nothing, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where what the game forks is held: as it is forked, before any of its code runs; as it reads the
// game's word to go on, its session its own and its number the game's; or as it is about to run
// xdg-open, that word taken.
enum class Held { AtItsFork, AtItsGo, AtItsExec };

// Runs the traced process `forked`, which begins stopped, until it stands at the call of `call`'s
// number, and leaves it stopped there; false where it ended first or made no such call within 30
// seconds.
bool RunUntilItCalls(pid_t forked, long call) {
    int status = 0;
    if (waitpid(forked, &status, __WALL) != forked || !WIFSTOPPED(status)) return false;
    if (ptrace(PTRACE_SETOPTIONS, forked, nullptr, PTRACE_O_TRACESYSGOOD) != 0) return false;
    const auto until = std::chrono::steady_clock::now() + Millis(30000);
    for (int pass = 0; std::chrono::steady_clock::now() < until;) {
        if (ptrace(PTRACE_SYSCALL, forked, nullptr, pass) != 0) return false;
        if (waitpid(forked, &status, __WALL) != forked || !WIFSTOPPED(status)) return false;
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal on its way, handed on; a stop of the tracer's own, not.
            if (status >> 16 == 0) pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, forked, sizeof info, &info) <= 0) return false;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && static_cast<long>(info.entry.nr) == call) return true;
    }
    return false;
}

// Taps `key` with the game's first thread, which forks, traced: what it forks next starts stopped,
// and traced too. The game's stops handed on until that fork; then the game is let go, and what it
// forked stays held where `held` says, as a debugger that follows forks holds it (a stop sent to the
// game's group, then a continue to the game alone, holds it the same at its fork). Its id, 0 where
// the game forked nothing within 30 seconds or it was not held there; `forkedAt`, the moment it was
// seen.
pid_t TapHoldingWhatItForks(GameRun& game, const char* key, std::chrono::steady_clock::time_point& forkedAt,
                            Held held) {
    const pid_t traced = game.Pid();
    EXPECT_EQ(ptrace(PTRACE_SEIZE, traced, nullptr, PTRACE_O_TRACEFORK), 0) << std::strerror(errno);
    game.Tap(key);
    const auto until = std::chrono::steady_clock::now() + Millis(30000);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t stopped = waitpid(traced, &status, __WALL | WNOHANG);
        if (stopped < 0 || (stopped > 0 && !WIFSTOPPED(status))) {
            ADD_FAILURE() << std::strerror(errno) << " " << game.ExitDescription();
            return 0;
        }
        if (stopped == 0) {
            std::this_thread::sleep_for(Millis(1));
            continue;
        }
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_FORK << 8))) {
            unsigned long id = 0;
            ptrace(PTRACE_GETEVENTMSG, traced, nullptr, &id);
            forkedAt = std::chrono::steady_clock::now();
            EXPECT_EQ(ptrace(PTRACE_DETACH, traced, nullptr, 0), 0) << std::strerror(errno);
            const pid_t forked = static_cast<pid_t>(id);
            if (held == Held::AtItsFork || RunUntilItCalls(forked, held == Held::AtItsGo ? SYS_read : SYS_execve)) {
                return forked;
            }
            ADD_FAILURE() << "what the game forked was not held where asked";
            kill(forked, SIGKILL);
            return 0;
        }
        ptrace(PTRACE_CONT, traced, nullptr, status >> 16 == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(status));
    }
    return 0;
}

// Whether the held process was killed: its end, the tracer's to take first, taken within `wait`.
bool KilledWhileHeld(GameRun& game, pid_t held, Millis wait) {
    bool killed = false;
    game.WaitUntil(
        "what the game forked to be killed",
        [&] {
            int status = 0;
            while (!killed && waitpid(held, &status, __WALL | WNOHANG) == held) {
                killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            return killed;
        },
        wait);
    return killed;
}

// The stub xdg-open, which writes down that it ran, alone on the PATH; the file it writes.
std::string XdgOpenThatSaysItRan(const ScratchFolder& stub) {
    const std::string ran = stub.path() + "/ran";
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\necho > '" << ran << "'\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    return ran;
}

// The game's options for Help's held tests: the stub xdg-open in `stub` alone on the PATH, on the
// harness's X server or, where `weston` is given, on that compositor's `clients`, filling its screen.
GameOptions HeldOptions(const ScratchFolder& stub, const std::optional<NestedWeston>& weston, Clients clients) {
    GameOptions options{.env = {{"PATH", stub.path()}}};
    if (weston) {
        options.width = 1024;
        options.height = 768;
        if (clients == Clients::Wayland) options.unset = {"DISPLAY"};
    }
    return options;
}

// The game, from its start to Help chosen in the main menu, what it forks held where `held` says: its
// id in `forked`. On `weston` where one is given (in full screen: through XWayland its window would
// stand in a frame of weston's), else on the harness's X server.
void HelpWithWhatItForksHeld(GameRun& game, std::optional<NestedWeston>& weston, Held held, pid_t& forked,
                             std::chrono::steady_clock::time_point& forkedAt) {
    game.SeedUserFile("data/prefs.xml", weston ? ShippedPrefs({{"isFullscreen", "1"}}) : ShippedPrefs());
    if (weston) {
        ASSERT_TRUE(weston->Start(game));
        game.AddEnvironment(weston->GameEnvironment());
    }
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(weston ? NestedWeston::kTitle : kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    forked = TapHoldingWhatItForks(game, "h", forkedAt, held);
    ASSERT_GT(forked, 0) << "the game forked nothing";
}

// The process the game forks for xdg-open, held before it runs xdg-open: before any of its code runs,
// or, natively on Wayland, where the windows go unseen and an xdg-open still running is left at the
// wait's end, at the very call that would run it. Either way it is no xdg-open yet: Help's wait ends
// it within its 10 seconds, killed, with the alert that the page did not open and that alert's status.
// xdg-open never runs.
struct HeldPastTheWaitCase {
    const char* name;
    Held held;
    std::optional<Clients> weston;  // none: the harness's X server
};

void PrintTo(const HeldPastTheWaitCase& c, std::ostream* os) { *os << c.name; }

class HelpsProcessHeldPastTheWait : public ::testing::TestWithParam<HeldPastTheWaitCase> {};

TEST_P(HelpsProcessHeldPastTheWait, IsEndedByHelpsWaitWithTheAlertThatThePageDidNotOpen) {
    const HeldPastTheWaitCase& c = GetParam();
    ScratchFolder stub;
    const std::string ran = XdgOpenThatSaysItRan(stub);
    std::optional<NestedWeston> weston;
    if (c.weston) weston.emplace(1024, 768, NestedWeston::Shell::Kiosk, *c.weston);
    GameRun game(HeldOptions(stub, weston, c.weston.value_or(Clients::Wayland)));
    pid_t forked = 0;
    auto forkedAt = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(HelpWithWhatItForksHeld(game, weston, c.held, forked, forkedAt));
    const bool killed = KilledWhileHeld(game, forked, Millis(30000));
    if (!killed) kill(forked, SIGKILL);
    ASSERT_TRUE(killed) << "the held process was left";
    const std::string said =
        "The help page did not open in a browser (xdg-open neither answered nor showed a window "
        "within 10 seconds, and was stopped). Open it by hand: " +
        Resources() + "help/index.html\n";
    ASSERT_TRUE(game.WaitForStderr(said));
    // Help's 10 s from the fork, then the kill, the reap and the alert's start, which a busy machine
    // stretches: said, not judged (the wait's count from the fork is Help's own test's).
    const long took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - forkedAt).count();
    std::printf("[ e2e ] the alert came %ld ms after the fork\n", took);
    ASSERT_TRUE(weston ? WaitForAlertOnWeston(game) : WaitForAlert(game));
    game.SaveScreenshot("help-alert-after-the-wait");
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), said);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran";
}

INSTANTIATE_TEST_SUITE_P(Help, HelpsProcessHeldPastTheWait,
                         ::testing::Values(HeldPastTheWaitCase{"AtItsForkOnX", Held::AtItsFork, std::nullopt},
                                           HeldPastTheWaitCase{"AtItsExecNativelyOnWayland", Held::AtItsExec,
                                                               Clients::Wayland}),
                         [](const auto& info) { return std::string(info.param.name); });

// That process held as it reads the game's word to go on, and the game killed meanwhile (as a crash
// ends it, running nothing of its own): the process dies with the game, on any desktop, and never
// runs xdg-open after it.
TEST(HelpsProcessHeldAtItsGo, DiesWithTheGameKilled) {
    ScratchFolder stub;
    const std::string ran = XdgOpenThatSaysItRan(stub);
    std::optional<NestedWeston> none;
    GameRun game(HeldOptions(stub, none, Clients::Wayland));
    pid_t forked = 0;
    auto forkedAt = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(HelpWithWhatItForksHeld(game, none, Held::AtItsGo, forked, forkedAt));
    game.Signal(SIGKILL);
    ASSERT_TRUE(game.WaitForExit());
    const bool killed = KilledWhileHeld(game, forked, Millis(5000));
    EXPECT_TRUE(killed) << "the held process outlived the game";
    if (!killed) kill(forked, SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran";
}

// The display lost while that process is held: the X server ends, or the Wayland compositor the game
// is on, natively or through its XWayland, as asked or killed. Held at its fork, Help's wait, which
// looks at the display as every wait does, ends the run at once as the display's loss, the held
// process killed first, where the loss alone would have been found only as Help's 10 seconds ran out.
// Held once it has the game's word to go on, at the call that would run xdg-open, it is still no
// xdg-open, nor the browser, on any desktop: killed all the same, where the windows go unseen too.
// The game's words said within 2 s of the loss, however long a busy machine takes to end it after.
struct HeldLossCase {
    const char* name;
    std::optional<Clients> weston;  // none: the game on the harness's X server, which ends
    int signal = SIGTERM;           // weston's
    Held held = Held::AtItsFork;
};

void PrintTo(const HeldLossCase& c, std::ostream* os) { *os << c.name; }

class DisplayLostWhileHelpsProcessIsHeld : public ::testing::TestWithParam<HeldLossCase> {};

TEST_P(DisplayLostWhileHelpsProcessIsHeld, EndsTheRunAtOnceAsTheDisplaysLoss) {
    const HeldLossCase& c = GetParam();
    ScratchFolder stub;
    const std::string ran = XdgOpenThatSaysItRan(stub);
    std::optional<NestedWeston> weston;
    if (c.weston) weston.emplace(1024, 768, NestedWeston::Shell::Kiosk, *c.weston);
    GameRun game(HeldOptions(stub, weston, c.weston.value_or(Clients::Wayland)));
    auto forkedAt = std::chrono::steady_clock::now();
    pid_t forked = 0;
    ASSERT_NO_FATAL_FAILURE(HelpWithWhatItForksHeld(game, weston, c.held, forked, forkedAt));

    const auto lost = std::chrono::system_clock::now();
    if (weston) {
        weston->Stop(c.signal);
    } else {
        game.StopServer();
    }
    ASSERT_TRUE(game.WaitForExit()) << "the display's loss was not seen while Help's process was held";
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    // Through XWayland, the X server went, or first took the game's window away.
    const std::string said = c.weston == Clients::Wayland
                                 ? "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"
                             : c.weston ? "Brondelvix 2! lost its display (the X server "
                                        : "Brondelvix 2! lost its display (the X server went away) and ends.\n";
    EXPECT_NE(game.Stderr().find(said), std::string::npos) << game.Stderr();
    EXPECT_EQ(Occurrences(game.Stderr(), "lost its display"), 1) << game.Stderr();
    const std::optional<Millis> saidAfter = game.LastSaidAfter(lost);
    ASSERT_TRUE(saidAfter);
    std::printf("[ e2e ] the game said so %lld ms after the display went\n",
                static_cast<long long>(saidAfter->count()));
    EXPECT_LE(saidAfter->count(), 2000);
    const bool killed = KilledWhileHeld(game, forked, Millis(5000));
    EXPECT_TRUE(killed) << "the held process was left";
    if (!killed) kill(forked, SIGKILL);
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "xdg-open ran";
}

INSTANTIATE_TEST_SUITE_P(
    Help, DisplayLostWhileHelpsProcessIsHeld,
    ::testing::Values(HeldLossCase{"TheXServerEnds", std::nullopt},
                      HeldLossCase{"WestonEndsNatively", Clients::Wayland, SIGTERM},
                      HeldLossCase{"WestonKilledNatively", Clients::Wayland, SIGKILL},
                      HeldLossCase{"WestonEndsThroughXWayland", Clients::XWayland, SIGTERM},
                      HeldLossCase{"WestonKilledThroughXWayland", Clients::XWayland, SIGKILL},
                      HeldLossCase{"TheXServerEndsAtItsExec", std::nullopt, SIGTERM, Held::AtItsExec},
                      HeldLossCase{"WestonEndsNativelyAtItsExec", Clients::Wayland, SIGTERM, Held::AtItsExec},
                      HeldLossCase{"WestonKilledThroughXWaylandAtItsExec", Clients::XWayland, SIGKILL,
                                   Held::AtItsExec}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
