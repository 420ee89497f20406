// The display going away under the game, as when the desktop session ends, through the end-to-end
// harness: whatever is on the screen, the program ends at once with status 1 and says why, runs no
// exit handler (one may wait on a lock a thread of the game holds), and nothing of it is left
// running. Natively on Wayland the compositor's end does the same, the games a full disk kept from
// the player's file written first, and the lock let go for the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"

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
    std::function<void(GameRun&)> reach;
};

class LostDisplay : public ::testing::TestWithParam<LossCase> {};

TEST_P(LostDisplay, EndsTheProgramAndEverythingItStartedWithStatus1) {
    const LossCase& c = GetParam();
    GameRun game({.dataDir = c.dataDir, .env = {{"ASAN_OPTIONS", AsanOptionsReportingAtExit()}}});
    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(c.reach(game));
    ASSERT_TRUE(game.Running()) << game.ExitDescription();
    game.StopServer();
    ASSERT_TRUE(game.WaitUntil(
        "the game and every process it started to end", [&] { return !game.Running() && game.ProcessesLeft().empty(); },
        std::chrono::seconds(2)));
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! lost its display (the X server went away) and ends."),
              std::string::npos)
        << game.Stderr();
    if (kExitHandlersReport) {
        EXPECT_EQ(game.Stderr().find("AddressSanitizer exit stats"), std::string::npos) << "exit handlers ran:\n"
                                                                                        << game.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(
    While, LostDisplay,
    ::testing::Values(LossCase{"TheAlertIsUp", "/nonexistent", [](GameRun& game) { ASSERT_TRUE(WaitForAlert(game)); }},
                      LossCase{"InTheMainMenu", "",
                               [](GameRun& game) {
                                   ASSERT_TRUE(game.WaitForWindow(kTitle));
                                   ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
                               }},
                      LossCase{"InPlay", "",
                               [](GameRun& game) {
                                   ASSERT_TRUE(game.WaitForWindow(kTitle));
                                   NewGameInPlay(game);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Natively on Wayland: the compositor ends.

const std::string kPlayerFile = "data/players/Nameless Wonder/player.xml";

struct CompositorLossCase {
    const char* name;
    // From the game-over screen of a game whose record is held, to the screen where weston ends.
    void (*reach)(GameRun&);
};

void PrintTo(const CompositorLossCase& c, std::ostream* os) { *os << c.name; }

class LostCompositor : public ::testing::TestWithParam<CompositorLossCase> {};

// A game over on a full disk holds its record; the disk has room again as the compositor ends.
TEST_P(LostCompositor, EndsWithStatus1SaysSoWritesTheHeldGameAndLetsTheLockGo) {
    // A write past the file-size limit fails, as on a full disk, rather than end the game.
    struct sigaction ignored = {}, before = {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignored, &before);
    NestedWeston weston(1024, 768);
    DataFolder data({"app/quickpack"});
    GameRun game({.width = 1024,
                  .height = 768,
                  .dataDir = data.Path(),
                  .frameMs = 40,
                  .env = weston.GameEnvironment(),
                  .unset = {"DISPLAY"}});
    SeedPlayers(game, {{"Nameless Wonder", {{.score = 1, .level = 2, .time = 60000}}}});
    // A saved game at the quick pack's third level, which is lost at once.
    game.SeedUserFile("data/players/Nameless Wonder/save_quickpack.xml",
                      SealedSave({.level = "Level Three", .number = 3, .pack = "quickpack"}), 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}, {"isFullscreen", "1"}}));
    const std::string seeded = game.ReadUserFile(kPlayerFile).value_or("");
    ASSERT_EQ(Occurrences(seeded, "<gameStat>"), 1);
    ASSERT_TRUE(weston.Start(game));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(NestedWeston::kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));

    // The saved game continued and over on a full disk.
    rlimit room = {}, full = {};
    ASSERT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, nullptr, &room), 0);
    full = room;
    full.rlim_cur = seeded.size() / 2;
    ASSERT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, &full, nullptr), 0);
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the message that the player could not be saved", MessageShown(game)));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
    ASSERT_TRUE(game.WaitForStderr("The player \"Nameless Wonder\" could not be saved"));
    ASSERT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, &room, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(GetParam().reach(game));

    weston.Stop();
    ASSERT_TRUE(game.WaitUntil(
        "the game and every process it started to end", [&] { return !game.Running() && game.ProcessesLeft().empty(); },
        std::chrono::seconds(5)));
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_NE(game.Stderr().find("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n"),
              std::string::npos)
        << game.Stderr();
    EXPECT_EQ(Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), 2) << "the held game written";
    // A new start takes the lock.
    const int lock = open((game.UserFolder() + "bx2.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    close(lock);
}

INSTANTIATE_TEST_SUITE_P(NativelyOnWayland, LostCompositor,
                         ::testing::Values(CompositorLossCase{"InTheMainMenu",
                                                              [](GameRun& game) {
                                                                  game.Tap("Escape");
                                                                  ASSERT_TRUE(
                                                                      game.WaitForScreen("the main menu with Continue",
                                                                                         MenuWith(game, 7)));
                                                              }},
                                           CompositorLossCase{"InPlay",
                                                              [](GameRun& game) {
                                                                  // A new game, whose start writes nothing: its ball
                                                                  // waits.
                                                                  game.Tap("n");
                                                                  ASSERT_TRUE(game.WaitForScreenInGameTime(
                                                                      "the first level in play", Playing(game)));
                                                              }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
