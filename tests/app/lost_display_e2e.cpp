// The display going away under the game, as when the desktop session ends, through the end-to-end
// harness: whatever is on the screen, the program ends at once with status 1 and says why, runs no
// exit handler (one may wait on a lock a thread of the game holds), and nothing of it is left
// running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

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

}  // namespace
