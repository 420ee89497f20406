// The game's own alert as a player meets it, through the end-to-end harness: why the program
// stops shows in a window of the game's, the same whatever the desktop offers (the virtual X server
// has neither zenity nor X fonts, so SDL's box would fail here anyway), which fits the screen,
// takes a key or a click wherever the pointer is, or its close, and the program then ends as it
// always did; a termination signal ends it at once with the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/e2e.h"
#include "support/e2e_screens.h"

namespace {

using namespace e2e;

const char* const kWhy = "Brondelvix 2! ran into a problem it could not get past and has to stop.";

enum class Answer { Key, Click, Close };
struct AlertCase {
    const char* name;
    Answer answer;
    // The pointer moved well away from the window first, the keyboard following it: without the
    // alert's hold, the key or the click would go to the desktop.
    bool pointerAway;
};

class MissingDataFolder : public ::testing::TestWithParam<AlertCase> {};

TEST_P(MissingDataFolder, ShowsWhyInTheGamesOwnWindowUntilItIsClosedAndEndsWithStatus1) {
    const AlertCase c = GetParam();
    GameRun game({.dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    // Two lines and more of the message, the path of the error log, and how to close the window.
    ASSERT_TRUE(WaitForAlert(game, 5));
    const WindowInfo window = game.Window();
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, std::string("alert-") + c.name);
    EXPECT_GT(shot.Count({window.x, window.y, window.w, window.h}, IsDark(90)), 1500) << "the text's pixels";
    EXPECT_TRUE(game.Running()) << "the alert waits; " << game.ExitDescription();
    EXPECT_NE(game.Stderr().find(kWhy), std::string::npos) << game.Stderr();

    if (c.pointerAway) {
        game.FocusFollowsPointer();
        game.MoveTo(5, 5);
        ASSERT_GT(window.x, 100);
        ASSERT_GT(window.y, 100);
    }
    switch (c.answer) {
        case Answer::Key:
            game.Tap("space");
            break;
        case Answer::Click:
            if (c.pointerAway) {
                game.Click();
            } else {
                game.ClickAt(window.x + window.w / 2, window.y + window.h / 2);
            }
            break;
        case Answer::Close:
            game.CloseWindow();
            break;
    }
    ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(5)));
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingDataFolder,
                         ::testing::Values(AlertCase{"Key", Answer::Key, false},
                                           AlertCase{"Click", Answer::Click, false},
                                           AlertCase{"Close", Answer::Close, false},
                                           AlertCase{"KeyWithThePointerAway", Answer::Key, true},
                                           AlertCase{"ClickAwayFromIt", Answer::Click, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ScreenSize {
    int width, height;
};

class AlertOnAScreen : public ::testing::TestWithParam<ScreenSize> {};

// On a screen narrower than the alert's usual width too: the window gives way, its lines wrap to it.
TEST_P(AlertOnAScreen, LiesWhollyOnTheScreenWithEveryLineWrappedInsideItsMargins) {
    const ScreenSize size = GetParam();
    GameRun game({.width = size.width, .height = size.height, .dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    const WindowInfo window = game.Window();
    const Screenshot shot = game.Capture();
    game.SaveScreenshot(shot, "alert-" + std::to_string(size.width) + "x" + std::to_string(size.height));
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.w, size.width);
    EXPECT_LE(window.y + window.h, size.height);
    EXPECT_EQ(window.w, std::min(kAlertWidth, size.width));
    // No letter runs into the side margins: a line cut at the window's edge would.
    EXPECT_FALSE(shot.Any({window.x, window.y, 10, window.h}, IsDark(90)));
    EXPECT_FALSE(shot.Any({window.x + window.w - 10, window.y, 10, window.h}, IsDark(90)));
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(5)));
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AlertOnAScreen,
                         ::testing::Values(ScreenSize{480, 360}, ScreenSize{640, 480}, ScreenSize{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(AlertSignal, ATerminationSignalWhileItIsUpEndsTheRunAtOnceWithItsStatusAndNoFileChanged) {
    GameRun game({.dataDir = "/nonexistent"});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    // The error log the alert names is written before it comes up.
    const auto before = game.UserFiles();
    ASSERT_EQ(before.count("bx2_error_log.txt"), 1u);
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(1)));
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.UserFiles(), before);
    EXPECT_TRUE(game.ProcessesLeft().empty());
}

}  // namespace
