// Relative mouse motion with injected pointer events, and the quit test (Command with Q,
// and the system's request to quit).
#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "platform/input.h"
#include "support/game_test.h"

namespace {

// Feeds pointer and key events into the platform layer and then runs one update step, either the
// mouse controller (Measure) or the quit test (Quit). Injected events take effect when PumpEvents
// runs, so several events before one step count as having arrived together.
class MouseTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The centre for a 1024 x 768 screen; the controller multiplies it by the width and height
        // factors.
        g_ScreenCenterX = 512.0f;
        g_ScreenCenterY = 384.0f;
    }
    static void Move(int x, int y) {
        InputEvent e;
        e.type = InputEventType::MouseMove;
        e.x = x, e.y = y;
        InjectEvent(e);
    }
    // The held pointer's motion, as play takes it in.
    static void Motion(double dx) {
        InputEvent e;
        e.type = InputEventType::MouseMotion;
        e.dx = dx;
        InjectEvent(e);
    }
    static void Key(int code, bool down) {
        InputEvent e;
        e.type = down ? InputEventType::KeyDown : InputEventType::KeyUp;
        e.code = code;
        InjectEvent(e);
    }
    // One update step: the platform takes in what arrived, then the controller measures.
    static void Measure() {
        PumpEvents();
        EXPECT_EQ(g_useMouseAsProportionalController(), 0);
    }
    static int Quit() {
        PumpEvents();
        return CheckForCommandQ();
    }
};

}  // namespace

TEST_F(MouseTest, NoMotionMeasuresZeroAndKeepsTheReference) {
    // The reference is deliberately not where the pointer is: without a motion event, the gap
    // between them must not be taken for a speed.
    g_MouseXPrev = 500, g_MouseYPrev = 400;
    Measure();
    EXPECT_EQ(g_MouseXSpeed, 0);
    EXPECT_EQ(g_MouseYSpeed, 0);
    EXPECT_EQ(g_MouseXPrev, 500);
    EXPECT_EQ(g_MouseYPrev, 400);
    EXPECT_FALSE(MouseVisible());
}

TEST_F(MouseTest, MotionInsideTheZoneMovesTheReference) {
    g_MouseXPrev = 512, g_MouseYPrev = 384;
    Move(500, 390);
    Move(530, 400);  // only the last position counts
    Measure();
    EXPECT_EQ(g_MouseXSpeed, 18);
    EXPECT_EQ(g_MouseYSpeed, 16);
    EXPECT_EQ(g_MouseXPrev, 530);
    EXPECT_EQ(g_MouseYPrev, 400);
}

TEST_F(MouseTest, OtherEventsAreTakenAndIgnored) {
    g_MouseXPrev = 512, g_MouseYPrev = 384;
    Key(KEY_A, true);
    Key(KEY_A, false);
    Measure();
    EXPECT_EQ(g_MouseXSpeed, 0);
    // Nothing is left to poll, so the update step has drained the queue.
    EXPECT_EQ(PollEvent(), 0);
}

// What the player sees of a motion of the held pointer: the paddle goes as far as the speeds add
// up to (its modifier is 1 but for powerups). A motion that keeps the pointer within 50 pixels of
// the middle goes once; once past them it goes once more, as play puts the pointer back there.
TEST_F(MouseTest, ThePaddleGoesAsFarAsTheMotionAndOnceMoreWhenPlayPutsThePointerBack) {
    struct Case {
        const char* name;
        std::vector<double> frames;  // the motion each frame takes in
        float went;
    };
    const Case cases[] = {
        {"no motion", {}, 0},
        {"within the bound", {40}, 40},
        {"there and back", {30, -30}, 0},
        {"past the bound in one frame", {88}, 176},
        {"past the bound in the second frame", {30, 30}, 90},
        {"on past it in the next", {88, -8}, 168},
        {"a flick past the screen's edge", {-600}, -1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        // Each case starts with pointer and reference on the centre. The first Measure takes in
        // that position, so the frames that follow add nothing but their own motion.
        g_MouseXPrev = 512, g_MouseYPrev = 384;
        Move(512, 384);
        Measure();
        float went = 0;
        for (const double dx : c.frames) {
            Motion(dx);
            Measure();
            went += g_MouseXSpeed;
        }
        // The first rest frame takes in the repeat that a recentring leaves behind. With {30, 30}
        // the pointer ends 60 from the middle, so the second 30 is repeated: 30 + 30 + 30 = 90.
        // With {88, -8} the repeat falls into the second frame: 88 + (88 - 8) = 168.
        for (int rest = 0; rest < 3; ++rest) {
            Measure();
            went += g_MouseXSpeed;
        }
        EXPECT_EQ(went, c.went);
        EXPECT_EQ(g_MouseXSpeed, 0) << "still moving";
    }
}

TEST_F(MouseTest, TheTravelAddsUpThePointersOwnMotionWithoutTheRecentresRepeat) {
    // Speed and travel have separate references, so both pairs start on the centre.
    g_MouseXPrev = g_MouseXRest = 512, g_MouseYPrev = g_MouseYRest = 384;
    Move(600, 384);  // 88: recentred, and measured twice
    Measure();
    Measure();
    Measure();  // nothing new
    // Measured from the centre, where the pointer was put back: 530 - 512 = 18.
    Move(530, 400);
    Measure();
    EXPECT_EQ(g_MouseXTravel, 88 + 18);
    EXPECT_EQ(g_MouseYTravel, 16);
    ResetMouseTravel();
    EXPECT_EQ(g_MouseXTravel, 0);
    Move(500, 390);
    Measure();
    EXPECT_EQ(g_MouseXTravel, -30);
    EXPECT_EQ(g_MouseYTravel, -10);
}

TEST_F(MouseTest, TheControllerHoldsThePointerAndMeasuresAFlickPastTheScreensEdgeWhole) {
    g_MouseXPrev = 512, g_MouseYPrev = 384;
    Move(512, 384);
    Measure();
    EXPECT_TRUE(PointerHeld());
    // From 512 this leads to -88, beyond the left edge; the held pointer must not be stopped
    // there.
    Motion(-600.0);
    Measure();
    EXPECT_EQ(g_MouseXSpeed, -600);
    EXPECT_EQ(MouseX(), 512) << "recentred";
}

TEST_F(MouseTest, VerticalStrayingRecentresToo) {
    g_MouseXPrev = 512, g_MouseYPrev = 340;
    Move(512, 300);
    Measure();
    EXPECT_EQ(g_MouseYSpeed, -40);
    EXPECT_EQ(MouseY(), 384);
    // The reference is set to the centre minus the speed, 384 + 40 = 424, so the next step
    // measures -40 again. This is how the motion comes to count twice.
    EXPECT_EQ(g_MouseYPrev, 424);
    EXPECT_EQ(g_MouseXPrev, 512);
}

TEST_F(MouseTest, ExactlyFiftyAwayStays) {
    g_MouseXPrev = 555, g_MouseYPrev = 430;
    Move(562, 434);
    // The position measured is 462, 334, exactly 50 from the centre on both axes and still inside.
    // At 461 the distance is 51 and the pointer is put back.
    Move(462, 334);
    Measure();
    EXPECT_EQ(g_MouseXPrev, 462);
    EXPECT_EQ(g_MouseYPrev, 334);
    EXPECT_EQ(MouseX(), 462);
    Move(461, 334);
    Measure();
    EXPECT_EQ(MouseX(), 512);
}

TEST_F(MouseTest, TheCentreFollowsTheScreenFactors) {
    g_widthFactor = g_heightFactor = 1.25f;  // a 1280 x 960 screen
    g_MouseXPrev = 690, g_MouseYPrev = 480;
    Move(700, 480);
    Measure();
    EXPECT_EQ(g_MouseXSpeed, 10);
    EXPECT_EQ(MouseX(), 640);
    EXPECT_EQ(MouseY(), 480);
    // The scaled centre is 512 * 1.25 = 640, and 640 - 10 = 630.
    EXPECT_EQ(g_MouseXPrev, 630);
}

TEST_F(MouseTest, AFractionalCentreIsTruncated) {
    g_widthFactor = 1.3f;  // centre x 665.6
    g_MouseXPrev = 600, g_MouseYPrev = 384;
    Move(590, 384);
    Measure();
    EXPECT_EQ(g_MouseXSpeed, -10);
    EXPECT_EQ(MouseX(), 665);
    // The pointer goes to 665, while the reference is truncated after the speed is taken off:
    // 665.6 + 10 gives 675. The next step therefore still measures -10.
    EXPECT_EQ(g_MouseXPrev, static_cast<int>(1.3f * 512.0f + 10.0f));
}

// ---------------------------------------------------------------------------
TEST_F(MouseTest, CommandThenQ) {
    Key(KEY_LCOMMAND, true);
    EXPECT_EQ(Quit(), 0);
    // Command is remembered in a step where Q is up; a later step with Q down uses the memory up
    // and quits.
    EXPECT_EQ(g_cmdIsDown, 1);
    Key(KEY_Q, true);
    EXPECT_EQ(Quit(), 1);
    EXPECT_EQ(g_cmdIsDown, 0);
    // Q held: one quit per press.
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Quit(), 0);
}

TEST_F(MouseTest, CommandReleasedBeforeQStillCounts) {
    Key(KEY_RCOMMAND, true);
    EXPECT_EQ(Quit(), 0);
    Key(KEY_RCOMMAND, false);
    // Release and Q arrive in one step, so the memory from the step before still stands.
    Key(KEY_Q, true);
    EXPECT_EQ(Quit(), 1);
}

TEST_F(MouseTest, CommandAndQInOneStepDoNotCount) {
    Key(KEY_LCOMMAND, true);
    Key(KEY_Q, true);
    // No earlier step saw Command with Q up, so there is nothing remembered.
    EXPECT_EQ(Quit(), 0);
}

TEST_F(MouseTest, QFirstThenCommandDoesNothingUntilQIsPressedAgain) {
    Key(KEY_Q, true);
    EXPECT_EQ(Quit(), 0);
    Key(KEY_LCOMMAND, true);
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Quit(), 0);
    // While Q is held, Command is not remembered; the step after Q's release does that.
    EXPECT_EQ(g_cmdIsDown, 0);
    Key(KEY_Q, false);
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(g_cmdIsDown, 1);
    Key(KEY_Q, true);
    EXPECT_EQ(Quit(), 1);
}

TEST_F(MouseTest, CommandReleasedWithQUpClearsTheMemory) {
    Key(KEY_LCOMMAND, true);
    EXPECT_EQ(Quit(), 0);
    Key(KEY_LCOMMAND, false);
    EXPECT_EQ(Quit(), 0);
    Key(KEY_Q, true);
    EXPECT_EQ(Quit(), 0);
}

TEST_F(MouseTest, TheSystemsRequestCountsOnce) {
    g_cmdIsDown = 1;
    InputEvent e;
    e.type = InputEventType::Terminate;
    InjectEvent(e);
    EXPECT_EQ(Quit(), 1);
    // The request is answered before the keys are looked at. Otherwise this step, with both keys
    // up, would have cleared the memory.
    EXPECT_EQ(g_cmdIsDown, 1);
    g_cmdIsDown = 0;
    EXPECT_EQ(Quit(), 0);
}
