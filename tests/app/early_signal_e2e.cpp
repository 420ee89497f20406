// A termination signal in the first moments of a run, before the first frame, through the
// end-to-end harness: the game's handling is in place from the start of main, on the real backend
// and headless, and while a large preferences file is read. The run ends with status 0 and leaves
// the player's files as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

struct EarlyCase {
    const char* name;
    bool headless;
    bool largePrefs;
};

class EarlySignal : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(EarlySignal, EndsTheRunWithStatus0BeforeTheFirstFrame) {
    const EarlyCase c = GetParam();
    GameOptions options;
    if (c.headless) options.env = {{"BX2_HEADLESS", "1"}};
    GameRun game(options);
    // Whole preferences, and for the large file a comment of 1 MB that the reading goes through for
    // a second or more.
    const std::string prefs = ShippedPrefs() + (c.largePrefs ? "<!--" + std::string(1 << 20, '.') + "-->\n" : "");
    game.SeedUserFile("data/prefs.xml", prefs);
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.Start());
    // Not before the program runs its own code: until then any program dies of the signal, and the
    // loader of a sanitizer build alone may take longer than 0.1 s. Its first line comes as start-up
    // begins, well before the first frame.
    ASSERT_TRUE(game.WaitForStdout("Directory creation"));
    std::this_thread::sleep_until(launched + std::chrono::milliseconds(100));
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.FramesRun(), 0) << "the signal came before the first frame";
    EXPECT_EQ(game.Stderr(), "");
    // Start-up may have written the first player's file meanwhile, whole: a write cut short would
    // leave its temporary file beside the target.
    EXPECT_EQ(game.ReadUserFile("data/prefs.xml"), prefs);
    for (const auto& [path, bytes] : game.UserFiles()) {
        EXPECT_NE(path.substr(path.rfind('/') + 1, 1), ".") << "a write left unfinished: " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, EarlySignal,
                         ::testing::Values(EarlyCase{"Window", false, false}, EarlyCase{"Headless", true, false},
                                           EarlyCase{"LargePreferences", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
