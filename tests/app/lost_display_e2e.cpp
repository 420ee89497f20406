// The display going away under the game, as when the desktop session ends, through the end-to-end
// harness: whatever is on the screen, the program ends at once with status 1 and says why, runs no
// exit handler (one may wait on a lock a thread of the game holds), and nothing of it is left
// running, a hung xdg-open that Help waits for ended with its process group. A Wayland compositor's
// end does the same, natively and under the game's XWayland, in play, in the menus and while Help
// waits for xdg-open, the games a full disk kept from the player's file written first, and the lock
// let go for the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;

// Where the game is built with AddressSanitizer, it can be asked to report from an exit handler of
// its own; elsewhere nothing shows whether the exit handlers ran.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExitHandlersReport = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kExitHandlersReport = true;
#else
constexpr bool kExitHandlersReport = false;
#endif
#else
constexpr bool kExitHandlersReport = false;
#endif

std::string AsanOptionsReportingAtExit() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    return std::string(inherited && *inherited ? std::string(inherited) + ":" : "") + "detect_leaks=0:atexit=1";
}

struct LossCase {
    const char* name;
    std::string dataDir;
    // From the start to where the X server ends; `asked` is the file Help's xdg-open writes its id to.
    std::function<void(GameRun&, const std::string& asked)> reach;
    // The rest of Help's xdg-open, the only one on the PATH, once it has written down its id; nullptr
    // leaves the PATH as it is.
    const char* xdgOpen = nullptr;
    // From the server's end until nothing of the run is left.
    Millis toEnd = Millis(2000);
    // The window manager on the desktop, listing the windows it manages; none where unset.
    std::optional<WindowManager::Kind> manager = std::nullopt;
};

class LostDisplay : public ::testing::TestWithParam<LossCase> {};

TEST_P(LostDisplay, EndsTheProgramAndEverythingItStartedWithStatus1) {
    const LossCase& c = GetParam();
    ScratchFolder stub;
    const std::string asked = stub.path() + "/asked";
    GameOptions options{.dataDir = c.dataDir, .env = {{"ASAN_OPTIONS", AsanOptionsReportingAtExit()}}};
    if (c.xdgOpen) {
        std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\necho $$ > '" << asked << "'\n" << c.xdgOpen << "\n";
        std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
        options.env.emplace_back("PATH", stub.path());
    }
    GameRun game(options);
    std::optional<WindowManager> manager;
    if (c.manager) {
        manager.emplace(game, *c.manager);
        ASSERT_TRUE(manager->Start());
    }
    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(c.reach(game, asked));
    ASSERT_TRUE(game.Running()) << game.ExitDescription();
    game.StopServer();
    ASSERT_TRUE(game.WaitUntil(
        "the game and every process it started to end", [&] { return !game.Running() && game.ProcessesLeft().empty(); },
        c.toEnd))
        << ProcessesDescribed(game.ProcessesLeft());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! lost its display (the X server went away) and ends."),
              std::string::npos)
        << game.Stderr();
    if (kExitHandlersReport) {
        EXPECT_EQ(game.Stderr().find("AddressSanitizer exit stats"), std::string::npos) << "exit handlers ran:\n"
                                                                                        << game.Stderr();
    }
}

void InTheFirstMainMenu(GameRun& game, const std::string&) {
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
}

void HelpWaitingForXdgOpen(GameRun& game, const std::string& asked) {
    ASSERT_NO_FATAL_FAILURE(InTheFirstMainMenu(game, asked));
    game.Tap("h");
    ASSERT_TRUE(game.WaitUntil("xdg-open to be asked", [&] { return std::filesystem::exists(asked); }));
}

// Deaf to being asked to end, as a hung program may be, and so is what it started: its process group
// ends only once the second it is given is over.
const char kXdgOpenHanging[] = "trap '' TERM\n/bin/sleep 60 &\nwait";

INSTANTIATE_TEST_SUITE_P(
    While, LostDisplay,
    ::testing::Values(LossCase{"TheAlertIsUp", "/nonexistent",
                               [](GameRun& game, const std::string&) { ASSERT_TRUE(WaitForAlert(game)); }},
                      LossCase{"InTheMainMenu", "", InTheFirstMainMenu},
                      // A second more: a busy machine draws out the sync of what the end writes.
                      LossCase{"InPlay", "",
                               [](GameRun& game, const std::string&) {
                                   ASSERT_TRUE(game.WaitForWindow(kTitle));
                                   NewGameInPlay(game);
                               },
                               nullptr, Millis(3000)},
                      // A second more: xdg-open's group is given one to end as asked.
                      LossCase{"HelpWaitsForAnXdgOpenThatHangs", "", HelpWaitingForXdgOpen, kXdgOpenHanging,
                               Millis(3000)},
                      // Where the window manager lists its windows, the game sees every window too.
                      LossCase{"HelpWaitsForAnXdgOpenThatHangsOnOpenbox", "", HelpWaitingForXdgOpen, kXdgOpenHanging,
                               Millis(3000), WindowManager::Kind::Openbox}),
    [](const auto& info) { return std::string(info.param.name); });

// The X server stopped, never answering, and the game sent SIGTERM, in the main menu or in play: the
// game's quit lets its window go, where Xlib waits for the server's answer for good; the load watchdog
// ends the run half a second on, as the signal asks (status 0, nothing said of the display), and
// nothing of it is left.
class StoppedXServer : public ::testing::TestWithParam<LossCase> {};

// How long a signal's end may take on a display that never answers: the load watchdog's half second
// of grace, from the moment the quit stands inside the window system, which the quit's own steps
// before it (the player's file written, the frame under way finished) put off on a busy machine.
constexpr Millis kGraceAndTheWayThere{3000};

TEST_P(StoppedXServer, ASigtermEndsTheRunWithStatus0) {
    const LossCase& c = GetParam();
    GameRun game(GameOptions{.dataDir = c.dataDir});
    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(c.reach(game, ""));
    ::testing::AssertionResult ended = ::testing::AssertionFailure();
    {
        const StoppedWhileThisLives server(game.ServerPid(), c.toEnd + Millis(2000));
        kill(game.Pid(), SIGTERM);
        ended = game.WaitUntil(
            "the game to end", [&] { return !game.Running(); }, c.toEnd);
    }
    ASSERT_TRUE(ended) << "the game waits on the X server stopped";
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr().find("lost its display"), std::string::npos) << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(While, StoppedXServer,
                         ::testing::Values(LossCase{"InTheMainMenu", "", InTheFirstMainMenu, nullptr,
                                                    kGraceAndTheWayThere},
                                           LossCase{"InPlay", "",
                                                    [](GameRun& game, const std::string&) {
                                                        ASSERT_TRUE(game.WaitForWindow(kTitle));
                                                        NewGameInPlay(game);
                                                    },
                                                    nullptr, kGraceAndTheWayThere}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- On a Wayland compositor, natively or through its XWayland: the compositor ends.

const std::string kPlayerFile = "data/players/Nameless Wonder/player.xml";

using Clients = NestedWeston::Clients;

struct CompositorLossCase {
    const char* name;
    Clients clients;
    // From the game-over screen of a game whose record is held, to where weston ends.
    void (*reach)(GameRun&, const std::string& asked);
    // The rest of Help's xdg-open, once it has written down its id, as asked (the file `asked`);
    // weston's id is in the file `compositor` beside it.
    const char* xdgOpen = "exit 4";
    // How weston ends: as asked, or killed (one stopped takes no other signal).
    int signal = SIGTERM;
    // Or weston stopped, never answering, and the game sent SIGTERM: the game ends as the signal asks
    // (status 0, nothing said of the display), its end letting its window go on a compositor SDL
    // waits on for good, which the load watchdog ends half a second on.
    bool stoppedThenSigterm = false;
};

void PrintTo(const CompositorLossCase& c, std::ostream* os) { *os << c.name; }

// Whether the process is stopped by a signal.
bool Stopped(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'T';
}

// Whether the game's main thread sleeps in a poll, as SDL's wait on the compositor does.
bool WaitsOnTheConnection(pid_t pid) {
    const std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
    return wchan.find("poll") != std::string::npos;
}

class LostCompositor : public ::testing::TestWithParam<CompositorLossCase> {};

void WhileHelpWaits(GameRun& game, const std::string& asked);

// A game over on a full disk holds its record; the disk has room again as weston ends (SIGTERM: it
// ends as asked, its XWayland after it, which first takes down the frame the game's window stands in),
// or as it is stopped and the game is sent SIGTERM.
TEST_P(LostCompositor, EndsAsTheCompositorGoesOrASignalAsksWritesTheHeldGameAndLetsTheLockGo) {
    const CompositorLossCase& c = GetParam();
    // A write past the file-size limit fails, as on a full disk, rather than end the game.
    struct sigaction ignored = {}, before = {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignored, &before);
    NestedWeston weston(1024, 768, NestedWeston::Shell::Kiosk, c.clients);
    DataFolder data({"app/quickpack"});
    ScratchFolder stub;
    const std::string asked = stub.path() + "/asked";
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\necho $$ > '" << asked << "'\n" << c.xdgOpen << "\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    GameOptions options{.width = 1024, .height = 768, .dataDir = data.Path(), .frameMs = 40};
    options.env.emplace_back("PATH", stub.path() + ":/usr/bin:/bin");
    if (c.clients == Clients::Wayland) options.unset = {"DISPLAY"};
    GameRun game(options);
    SeedPlayers(game, {{"Nameless Wonder", {{.score = 1, .level = 2, .time = 60000}}}});
    // A saved game at the quick pack's third level, which is lost at once.
    game.SeedUserFile("data/players/Nameless Wonder/save_quickpack.xml",
                      SealedSave({.level = "Level Three", .number = 3, .pack = "quickpack"}), 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}, {"isFullscreen", "1"}}));
    const std::string seeded = game.ReadUserFile(kPlayerFile).value_or("");
    ASSERT_EQ(Occurrences(seeded, "<gameStat>"), 1);
    ASSERT_TRUE(weston.Start(game));
    std::ofstream(stub.path() + "/compositor") << weston.Pid();
    // XWayland's display is known once weston runs.
    game.AddEnvironment(weston.GameEnvironment());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));

    // The saved game continued and over on a full disk.
    const rlimit room = FillTheDisk(game, seeded.size() / 2);
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the message that the player could not be saved", MessageShown(game)));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
    ASSERT_TRUE(game.WaitForStderr("The player \"Nameless Wonder\" could not be saved"));
    RoomAgain(game, room);
    ASSERT_NO_FATAL_FAILURE(c.reach(game, asked));

    // A new start takes the lock.
    const auto theLockIsLetGo = [&] {
        const int lock = open((game.UserFolder() + "bx2.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
        close(lock);
    };
    if (c.stoppedThenSigterm) {
        kill(weston.Pid(), SIGSTOP);
        kill(game.Pid(), SIGTERM);
        const ::testing::AssertionResult ended = game.WaitUntil(
            "the game to end", [&] { return !game.Running(); }, kGraceAndTheWayThere);
        kill(weston.Pid(), SIGCONT);
        sigaction(SIGXFSZ, &before, nullptr);
        ASSERT_TRUE(ended) << "the game waits on the compositor stopped";
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
        EXPECT_EQ(game.Stderr().find("lost its display"), std::string::npos) << game.Stderr();
        EXPECT_EQ(Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), 2) << "the held game written";
        std::vector<pid_t> left;
        EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] {
            return (left = game.ProcessesLeft()).empty();
        })) << ProcessesDescribed(left);
        theLockIsLetGo();
        return;
    }
    weston.Stop(c.signal);
    // Stopped by xdg-open as it answered, the game goes on only now that weston is gone.
    kill(game.Pid(), SIGCONT);
    // All but an xdg-open still running, which may be the browser.
    const std::string xdgOpen = std::filesystem::exists(asked) ? ReadFile(asked) : "";
    ASSERT_TRUE(game.WaitUntil(
        "the game and every process it started but xdg-open to end",
        [&] {
            const std::vector<pid_t> left = game.ProcessesLeft();
            return !game.Running() && std::all_of(left.begin(), left.end(),
                                                  [&](pid_t pid) { return std::to_string(pid) + "\n" == xdgOpen; });
        },
        std::chrono::seconds(5)))
        << ProcessesDescribed(game.ProcessesLeft());
    // Where the game cannot see the browser's window, an xdg-open still waited for stays, as the
    // wait's end leaves it.
    if (c.reach == WhileHelpWaits) {
        ASSERT_FALSE(xdgOpen.empty());
        EXPECT_EQ(kill(std::stoi(xdgOpen), 0), 0) << "xdg-open was ended";
    }
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    // Through XWayland, the X server went, or first took the game's window away.
    EXPECT_NE(game.Stderr().find(c.clients == Clients::Wayland
                                     ? "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"
                                     : "Brondelvix 2! lost its display (the X server "),
              std::string::npos)
        << game.Stderr();
    EXPECT_EQ(Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), 2) << "the held game written";
    theLockIsLetGo();
}

void InTheMainMenu(GameRun& game, const std::string&) {
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
}

void InPlay(GameRun& game, const std::string&) {
    // A new game, whose start writes nothing: its ball waits.
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
}

// Help from the main menu: its window hidden, nothing reads the compositor's connection while
// xdg-open, which hangs, is waited for.
void WhileHelpWaits(GameRun& game, const std::string& asked) {
    ASSERT_NO_FATAL_FAILURE(InTheMainMenu(game, asked));
    game.Tap("h");
    ASSERT_TRUE(game.WaitUntil("xdg-open to be asked", [&] { return std::filesystem::exists(asked); }));
}

// xdg-open stops the game as it fails: the compositor goes before Help's alert opens a window, whose
// showing would wait for ever on the connection broken.
void BeforeHelpsAlert(GameRun& game, const std::string&) {
    ASSERT_NO_FATAL_FAILURE(InTheMainMenu(game, ""));
    game.Tap("h");
    ASSERT_TRUE(game.WaitUntil("xdg-open to stop the game", [&] { return Stopped(game.Pid()); }));
}

// xdg-open stops weston as it fails: Help's alert, shown, waits for weston's answer, which never
// comes, and weston is killed meanwhile. SDL would wait on the connection broken for ever, spinning.
void AsHelpsAlertShows(GameRun& game, const std::string&) {
    ASSERT_NO_FATAL_FAILURE(InTheMainMenu(game, ""));
    game.Tap("h");
    ASSERT_TRUE(game.WaitForStderr("The help page could not be opened in a browser"));
    ASSERT_TRUE(game.WaitUntil("the game to wait on weston", [&] { return WaitsOnTheConnection(game.Pid()); }));
}

INSTANTIATE_TEST_SUITE_P(
    Weston, LostCompositor,
    ::testing::Values(
        CompositorLossCase{"NativelyInTheMainMenu", Clients::Wayland, InTheMainMenu},
        CompositorLossCase{"NativelyInPlay", Clients::Wayland, InPlay},
        CompositorLossCase{"NativelyWhileHelpWaitsForXdgOpen", Clients::Wayland, WhileHelpWaits, "exec /bin/sleep 60"},
        CompositorLossCase{"NativelyBeforeHelpsAlert", Clients::Wayland, BeforeHelpsAlert, "kill -STOP $PPID\nexit 4"},
        CompositorLossCase{"NativelyAsHelpsAlertShows", Clients::Wayland, AsHelpsAlertShows,
                           "kill -STOP $(cat \"$(dirname \"$0\")/compositor\")\nexit 4", SIGKILL},
        CompositorLossCase{"NativelyStoppedInTheMainMenuThenSigterm", Clients::Wayland, InTheMainMenu, "exit 4",
                           SIGTERM, true},
        CompositorLossCase{"NativelyStoppedInPlayThenSigterm", Clients::Wayland, InPlay, "exit 4", SIGTERM, true},
        CompositorLossCase{"ThroughXWaylandInTheMainMenu", Clients::XWayland, InTheMainMenu},
        CompositorLossCase{"ThroughXWaylandInPlay", Clients::XWayland, InPlay},
        // Ended as asked, XWayland first takes down the frame the game's window stands in; killed, the
        // connection alone breaks.
        CompositorLossCase{"ThroughXWaylandWhileHelpWaitsForXdgOpen", Clients::XWayland, WhileHelpWaits,
                           "exec /bin/sleep 60"},
        CompositorLossCase{"ThroughXWaylandKilledWhileHelpWaitsForXdgOpen", Clients::XWayland, WhileHelpWaits,
                           "exec /bin/sleep 60", SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

// gdb's script for a run held at its first call of `where` (SDL_CreateWindow: the game's window, or an
// alert's where none of the game's opened; SDL_ShowWindow, as it is first shown), or the first past
// `passes` calls: once there it
// writes `held` and waits for `go`, then lets the run go, and waits for its end as its parent; its
// status is the run's. Let go rather than followed: a run that ends as gdb reads a library it loads
// leaves gdb reading one gone, for good.
std::string HeldAtItsFirstCall(const std::string& folder, const char* where, int passes = 0) {
    const std::string path = folder + "/held.gdb";
    std::ofstream(path)
        << "set pagination off\n"
           "set confirm off\n"
           "set startup-with-shell off\n"
           "set breakpoint pending on\n"
           "handle SIGPIPE nostop noprint pass\n"
           "handle SIGTERM nostop noprint pass\n"
           "break "
        << where << "\nignore 1 " << passes
        << "\n"
           "run\n"
           "delete\n"
           "python run = gdb.selected_inferior().pid\n"
           "shell touch '"
        << folder << "/held'; while [ ! -e '" << folder
        << "/go' ]; do sleep 0.01; done\n"
           "detach\n"
           "python import os; gdb.execute('quit %d' % os.waitstatus_to_exitcode(os.waitpid(run, 0)[1]))\n";
    return path;
}

// Whether gdb has let go of the run: no process traces it.
bool LetGo(pid_t run) {
    const std::string status = ReadFile("/proc/" + std::to_string(run) + "/status");
    return status.find("\nTracerPid:\t0\n") != std::string::npos;
}

// The run gdb holds in `folder` let go, SIGTERM sent to it once gdb no longer traces it (a run that
// ended as gdb let go of its threads would be reaped by gdb, which would then have no status to give),
// and its own end (not gdb's, which lets go of the run's symbols first) waited for `bound` at most: how
// long after the signal it ended, said; none where it did not. Let go, the run waits inside the call
// it was held at, on a display that never answers.
std::optional<Millis> LetGoSignalAndTimeItsEnd(pid_t run, const std::string& folder, Millis bound) {
    std::ofstream(folder + "/go");
    for (int tries = 0; tries < 1000 && !LetGo(run) && !ProcessEnded(run); ++tries) {
        std::this_thread::sleep_for(Millis(5));
    }
    const auto sent = std::chrono::steady_clock::now();
    kill(run, SIGTERM);
    bool ended = false;
    while (!(ended = ProcessEnded(run)) && std::chrono::steady_clock::now() - sent < bound) {
        std::this_thread::sleep_for(Millis(5));
    }
    if (!ended) return std::nullopt;
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent);
    std::printf("[ e2e ] the run ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    return took;
}

// The run gdb holds: its one child.
pid_t HeldRun(GameRun& game) {
    pid_t run = 0;
    std::istringstream(
        ReadFile("/proc/" + std::to_string(game.Pid()) + "/task/" + std::to_string(game.Pid()) + "/children")) >>
        run;
    return run;
}

// Natively on weston, as a window is made, the first of the run: the game's own window, or the
// alert's of a game without its data, before any window of the game's. The compositor killed there:
// SDL waits on the broken connection for ever, spinning; the watch stands from SDL's start, and ends
// the run as the compositor's loss, said once, status 1 within 2 s, nothing left. Or the compositor
// stopped, never answering, and a SIGTERM: the making stands where the load watchdog acts, and the run
// ends at once with the status it was to end with (0, or the alert's 1). The run is held there by gdb,
// as the window is made or as it is first shown, where SDL waits for the compositor's first word to it.
struct MadeCase {
    const char* name;
    bool alert;   // the alert's window; else the game's
    bool killed;  // weston killed; else stopped, and the game sent SIGTERM
    const char* where = "SDL_CreateWindow";
    // The connection handed over in WAYLAND_SOCKET, as a compositor hands one to a client it starts,
    // with no WAYLAND_DISPLAY beside it: where the compositor is gone, no socket says so.
    bool handed = false;
};

// gdb's script that connects to the compositor that WAYLAND_DISPLAY names, hands the connection over
// in WAYLAND_SOCKET in its stead, and becomes gdb running `held` on the game: gdb leaves the run only
// the descriptors open as it started.
std::string HandingTheConnectionOver(const std::string& folder, const std::string& held) {
    const std::string path = folder + "/handing.gdb";
    std::ofstream(path) << "python import os, socket\n"
                           "python handed = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                           "python handed.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], "
                           "os.environ.pop('WAYLAND_DISPLAY')))\n"
                           "python handed.set_inheritable(True)\n"
                           "python os.environ['WAYLAND_SOCKET'] = str(handed.fileno())\n"
                           "python os.execv('/usr/bin/gdb', ['gdb', '-nx', '-batch', '-x', '"
                        << held << "', '--args', '" << GameExecutable() << "'])\n";
    return path;
}

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class AsAWindowIsMade : public ::testing::TestWithParam<MadeCase> {};

TEST_P(AsAWindowIsMade, TheCompositorsLossOrASignalEndsTheRun) {
    const MadeCase& c = GetParam();
    ASSERT_EQ(access("/usr/bin/gdb", X_OK), 0) << "gdb is not installed (scripts/install-deps --tests)";
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    ScratchFolder held;
    GameOptions options{.env = weston.GameEnvironment()};
    if (c.alert) options.dataDir = "/nonexistent";
    options.executable = "/usr/bin/gdb";
    options.args = {"-nx", "-batch", "-x", HeldAtItsFirstCall(held.path(), c.where), "--args", GameExecutable()};
    if (c.handed) options.args = {"-nx", "-batch", "-x", HandingTheConnectionOver(held.path(), options.args[3])};
    options.unset = {"DISPLAY", "DEBUGINFOD_URLS"};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitUntil("the run held as the window is made",
                               [&] { return std::filesystem::exists(held.path() + "/held"); }));
    const pid_t run = HeldRun(game);
    ASSERT_GT(run, 0);
    const char lossSaid[] = "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n";
    const auto lost = std::chrono::system_clock::now();
    if (c.killed) {
        weston.Stop(SIGKILL);
        std::ofstream(held.path() + "/go");
        ASSERT_TRUE(game.WaitForExit()) << "the game waits on the compositor gone";
        EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
        EXPECT_EQ(Occurrences(game.Stderr(), lossSaid), 1) << game.Stderr();
        const std::optional<Millis> saidAfter = game.LastSaidAfter(lost);
        ASSERT_TRUE(saidAfter);
        std::printf("[ e2e ] the game said so %lld ms after weston went\n", static_cast<long long>(saidAfter->count()));
        EXPECT_LE(saidAfter->count(), 2000);
    } else {
        // The signal comes inside the making, whose wait on weston would hold it.
        kill(weston.Pid(), SIGSTOP);
        const std::optional<Millis> took = LetGoSignalAndTimeItsEnd(run, held.path(), Millis(1000));
        kill(weston.Pid(), SIGCONT);
        ASSERT_TRUE(took) << "the game waits on the compositor stopped";
        // At once: a wait inside the window system that is no window's making is given half a second
        // (the load watchdog's grace) to take the signal first.
        EXPECT_LT(took->count(), 400);
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), c.alert ? 1 : 0) << game.ExitDescription() << "\n" << game.Stderr();
        EXPECT_EQ(Occurrences(game.Stderr(), lossSaid), 0) << game.Stderr();
    }
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(
    Weston, AsAWindowIsMade,
    ::testing::Values(MadeCase{"TheGamesWindowWestonKilled", false, true},
                      MadeCase{"TheAlertsWindowWestonKilled", true, true},
                      MadeCase{"TheGamesWindowWestonStoppedSigterm", false, false},
                      MadeCase{"TheAlertsWindowWestonStoppedSigterm", true, false},
                      MadeCase{"TheGamesWindowShownWestonKilled", false, true, "SDL_ShowWindow"},
                      MadeCase{"TheGamesWindowShownWestonStoppedSigterm", false, false, "SDL_ShowWindow"},
                      MadeCase{"TheAlertsWindowShownWestonStoppedSigterm", true, false, "SDL_ShowWindow"},
                      // SDL's first round trip, before any window: SDL would go on from it failed to read
                      // the seat it never got.
                      MadeCase{"AtSdlsFirstRoundTripWestonKilled", false, true, "wl_display_roundtrip"},
                      MadeCase{"AtSdlsFirstRoundTripWestonStoppedSigterm", false, false, "wl_display_roundtrip"},
                      MadeCase{"AtSdlsFirstRoundTripOnAConnectionHandedOverWestonKilled", false, true,
                               "wl_display_roundtrip", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Natively on weston, stopped before the game starts and killed as its start goes on: the compositor is
// looked at within the bound before SDL is handed it, and one that does not answer is not handed over.
// With no other display the run ends with the display's words, status 1, never as a crash: killed as
// the look waits, or once the look gave up on it.
struct StoppedBeforeCase {
    const char* name;
    Millis killedAfter;  // from the game's start
};

void PrintTo(const StoppedBeforeCase& c, std::ostream* os) { *os << c.name; }

class StoppedBeforeTheStart : public ::testing::TestWithParam<StoppedBeforeCase> {};

TEST_P(StoppedBeforeTheStart, KilledDuringItEndsTheRunWithTheDisplaysWordsNeverACrash) {
    const StoppedBeforeCase& c = GetParam();
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    GameOptions options{.env = weston.GameEnvironment()};
    options.unset = {"DISPLAY"};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(weston.Start(game));
    kill(weston.Pid(), SIGSTOP);
    ASSERT_TRUE(game.Start());
    std::this_thread::sleep_for(c.killedAfter);
    weston.Stop(SIGKILL);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    // Not reached in time, or its connection ended, as the kill came before the bound or after it.
    EXPECT_NE(
        game.Stderr().find("Brondelvix 2! cannot start: the Wayland display \"wayland-bx2\" could not be reached ("),
        std::string::npos)
        << game.Stderr();
    EXPECT_EQ(game.Stderr().find("AddressSanitizer"), std::string::npos) << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

INSTANTIATE_TEST_SUITE_P(Weston, StoppedBeforeTheStart,
                         ::testing::Values(StoppedBeforeCase{"Killed2500MsIn", Millis(2500)},
                                           StoppedBeforeCase{"Killed500MsIn", Millis(500)}),
                         [](const auto& info) { return std::string(info.param.name); });

// On X, the X server stopped as the main thread waits on it outside SDL's pumps and swaps: the pointer
// looked for as the game's window opens, the keyboard taken and the keys looked at as an alert opens,
// the pointer held as play begins, the system's pointer put where the game's is, and the window's
// picture's context made. Held there by gdb, the server stopped, and one SIGTERM: the wait stands
// inside the window system, and the run ends half a second on with the status it was to end with (0,
// or the alert's 1), nothing of it left; at once where the wait is a start.
struct StoppedWaitCase {
    const char* name;
    const char* where;
    bool alert;  // the alert of a game without its data; else the game
    void (*reach)(GameRun&) = nullptr;
    int passes = 0;  // calls of `where` let by before the one held
    // Within the grace and the way to the end; a start in the window system ends at once, well before.
    Millis atMost = Millis(1500);
};

void PrintTo(const StoppedWaitCase& c, std::ostream* os) { *os << c.name; }

class AStoppedXServer : public ::testing::TestWithParam<StoppedWaitCase> {};

TEST_P(AStoppedXServer, HoldsTheRunNoLongerThanTheGraceAfterASigterm) {
    const StoppedWaitCase& c = GetParam();
    ASSERT_EQ(access("/usr/bin/gdb", X_OK), 0) << "gdb is not installed (scripts/install-deps --tests)";
    ScratchFolder held;
    GameOptions options;
    if (c.alert) options.dataDir = "/nonexistent";
    options.executable = "/usr/bin/gdb";
    options.args = {"-nx",    "-batch",        "-x", HeldAtItsFirstCall(held.path(), c.where, c.passes),
                    "--args", GameExecutable()};
    options.unset = {"DEBUGINFOD_URLS"};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    if (c.reach) ASSERT_NO_FATAL_FAILURE(c.reach(game));
    ASSERT_TRUE(game.WaitUntil(std::string("the run held at ") + c.where,
                               [&] { return std::filesystem::exists(held.path() + "/held"); }));
    const pid_t run = HeldRun(game);
    ASSERT_GT(run, 0);
    std::optional<Millis> took;
    {
        const StoppedWhileThisLives server(game.ServerPid(), Millis(5000));
        took = LetGoSignalAndTimeItsEnd(run, held.path(), c.atMost);
    }
    ASSERT_TRUE(took) << "the game waits on the X server stopped";
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), c.alert ? 1 : 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr().find("lost its display"), std::string::npos) << game.Stderr();
    std::vector<pid_t> left;
    EXPECT_TRUE(game.WaitUntil("nothing of the run to be left", [&] { return (left = game.ProcessesLeft()).empty(); }))
        << ProcessesDescribed(left);
}

// A new game asked for, as it comes into play.
void NewGameAsked(GameRun& game) {
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MenuWith(game, 6)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the difficulty step", MenuWith(game, 5)));
    game.Tap("n");
}

// A new game in play, paused: the pointer held in play is let go, the system's put where the game's is.
void PausedInPlay(GameRun& game) {
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    NewGameInPlay(game);
    game.Tap("Escape");
}

// The same, resumed: the system's pointer put back where the game's stood as the pause came.
void ResumedInPlay(GameRun& game) {
    ASSERT_NO_FATAL_FAILURE(PausedInPlay(game));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the pause screen over the game", OverGameWith(game, 3)));
    game.Tap("Escape");
}

INSTANTIATE_TEST_SUITE_P(
    WhileTheGameWaitsOnIt, AStoppedXServer,
    ::testing::Values(StoppedWaitCase{"ThePointerLookedForAsTheWindowOpens", "PointerInWindow", false},
                      StoppedWaitCase{"TheKeyboardTakenAsAnAlertOpens", "TakeKeyboardFocus", true},
                      StoppedWaitCase{"TheKeysLookedAtAsAnAlertOpens", "KeysDown", true},
                      StoppedWaitCase{"ThePointerHeldAsPlayBegins", "SDL_SetRelativeMouseMode", false, NewGameAsked},
                      StoppedWaitCase{"ThePointerLetGoAtThePause", "SDL_WarpMouseInWindow", false, PausedInPlay},
                      StoppedWaitCase{"ThePointerPutBackAsPlayResumes", "SDL_WarpMouseInWindow", false, ResumedInPlay,
                                      1},
                      // The window's picture's context made: a start, which no grace holds.
                      StoppedWaitCase{"TheGamesGlContextMade", "SDL_GL_CreateContext", false, nullptr, 0, Millis(400)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
