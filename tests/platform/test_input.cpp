// Tests for the input layer: polled keys and mouse, typed characters, the event queue,
// suspension and the window's close, and the translation of SDL's keys and events.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/input_internal.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "support/child.h"
#include "support/own_x_server.h"

namespace {

using T = InputEventType;

InputEvent Ev(T type, int code = 0) {
    InputEvent e;
    e.type = type;
    e.code = code;
    return e;
}
InputEvent Key(int code, bool repeat = false) {
    InputEvent e = Ev(T::KeyDown, code);
    e.repeat = repeat;
    return e;
}
InputEvent Char(uint32_t codepoint) {
    InputEvent e = Ev(T::Char);
    e.codepoint = codepoint;
    return e;
}
InputEvent Move(int x, int y) {
    InputEvent e = Ev(T::MouseMove);
    e.x = x;
    e.y = y;
    return e;
}
InputEvent Motion(double dx, double dy) {
    InputEvent e = Ev(T::MouseMotion);
    e.dx = dx;
    e.dy = dy;
    return e;
}
InputEvent Wheel(int steps) {
    InputEvent e = Ev(T::MouseWheel);
    e.y = steps;
    return e;
}
void Inject(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) InjectEvent(e);
}

struct Polled {
    int id, data, x, y;
    bool operator==(const Polled&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Polled& p) {
    return os << "{" << p.id << ", " << p.data << ", " << p.x << ", " << p.y << "}";
}
std::vector<Polled> DrainEvents() {
    std::vector<Polled> out;
    while (int id = PollEvent()) {
        EXPECT_EQ(id, EventID());
        out.push_back({id, EventData(), EventX(), EventY()});
    }
    return out;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInput(); }
    void TearDown() override { ResetInput(); }
};

TEST_F(InputTest, KeyHitCountsFreshPressesAndReadingConsumesThem) {
    Inject({Key(KEY_A), Ev(T::KeyUp, KEY_A), Key(KEY_A), Key(KEY_A, true), Key(KEY_A, true)});
    EXPECT_EQ(KeyHit(KEY_A), 2);
    EXPECT_EQ(KeyHit(KEY_A), 0);
    EXPECT_EQ(KeyHit(KEY_Q), 0);
    InjectEvent(Key(KEY_A, true));
    EXPECT_EQ(KeyHit(KEY_A), 0) << "a repeat is not a press";
    InjectEvent(Key(KEY_A));
    EXPECT_EQ(KeyHit(KEY_A), 1);
}

TEST_F(InputTest, KeyDownFollowsPressAndReleaseAndIgnoresCodesOutOfRange) {
    InjectEvent(Key(KEY_LSHIFT));
    PumpEvents();
    EXPECT_EQ(KeyDown(KEY_LSHIFT), 1);
    EXPECT_EQ(KeyDown(KEY_RSHIFT), 0);
    PumpEvents();
    EXPECT_EQ(KeyDown(KEY_LSHIFT), 1) << "held across frames";
    InjectEvent(Ev(T::KeyUp, KEY_LSHIFT));
    EXPECT_EQ(KeyDown(KEY_LSHIFT), 0) << "pressed in an earlier frame: up as soon as it is let go";

    Inject({Key(-1), Key(256), Ev(T::KeyUp, 1000)});
    for (int code : {-1, 256, 1000}) {
        EXPECT_EQ(KeyDown(code), 0) << code;
        EXPECT_EQ(KeyHit(code), 0) << code;
    }
}

TEST_F(InputTest, FlushKeysClearsHeldKeysHitsAndTypedCharactersUntilPressedAgain) {
    Inject({Key(KEY_SPACE), Key(KEY_Q), Char('x')});
    FlushKeys();
    EXPECT_EQ(KeyDown(KEY_SPACE), 0);
    EXPECT_EQ(KeyHit(KEY_SPACE), 0);
    EXPECT_EQ(KeyHit(KEY_Q), 0);
    EXPECT_EQ(GetChar(), 0);

    // Still physically held: auto-repeat must not bring it back.
    InjectEvent(Key(KEY_SPACE, true));
    EXPECT_EQ(KeyDown(KEY_SPACE), 0);
    EXPECT_EQ(KeyHit(KEY_SPACE), 0);
    Inject({Ev(T::KeyUp, KEY_SPACE), Key(KEY_SPACE)});
    EXPECT_EQ(KeyDown(KEY_SPACE), 1);
    EXPECT_EQ(KeyHit(KEY_SPACE), 1);
}

TEST_F(InputTest, GetCharReturnsTypedCharactersInOrderThenZero) {
    Inject({Char('a'), Key(KEY_ENTER), Char(0xE9), Char(0x20AC)});
    EXPECT_EQ(GetChar(), 'a');
    EXPECT_EQ(GetChar(), 13);
    EXPECT_EQ(GetChar(), 0xE9);
    EXPECT_EQ(GetChar(), 0x20AC);
    EXPECT_EQ(GetChar(), 0);
}

TEST_F(InputTest, WaitCharReturnsTheFirstCharacterTypedWhileWaiting) {
    struct Case {
        const char* name;
        std::vector<InputEvent> typed;  // injected by the idle hook, once
        int expected;
    };
    const Case cases[] = {
        {"printable", {Char('k'), Char('m')}, 'k'},
        {"Backspace key", {Key(KEY_BACKSPACE)}, 8},
        {"held Backspace repeats", {Key(KEY_BACKSPACE, true)}, 8},
        {"Enter key", {Key(KEY_ENTER)}, 13},
        {"Escape key", {Key(KEY_ESCAPE)}, 27},
        {"letter key alone types nothing", {Key(KEY_A), Char('a')}, 'a'},
        {"code point above 255", {Char(0x20AC)}, 0x20AC},
        {"only non-character events", {Move(3, 4), Key(KEY_LEFT)}, 0},
        {"nothing typed", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        Inject({Key(KEY_SPACE)});  // pressed before the call, its key alone typing nothing: forgotten
        int hookCalls = 0;
        SetIdleHook([&] {
            if (hookCalls++ == 0) Inject(c.typed);
        });
        EXPECT_EQ(WaitChar(), c.expected);
        EXPECT_GE(hookCalls, 1);
        EXPECT_EQ(KeyHit(KEY_SPACE), 0);
    }
}

TEST_F(InputTest, CharactersTypedBeforeTheWaitAreTakenInOrderUntilKeysAreFlushed) {
    // A quick typist's next key comes before the entry is drawn again.
    Inject({Char('z'), Key(KEY_ENTER), Char('y')});
    EXPECT_EQ(WaitChar(), 'z');
    EXPECT_EQ(KeyHit(KEY_ENTER), 0);
    EXPECT_EQ(WaitChar(), 13);
    ForgetKeyPresses();
    EXPECT_EQ(GetChar(), 'y');

    Inject({Char('x'), Key(KEY_ENTER)});
    FlushKeys();
    EXPECT_EQ(GetChar(), 0);
}

TEST_F(InputTest, WaitCharWithoutHookReturnsZeroAndLeavesTerminationForAppTerminate) {
    EXPECT_EQ(WaitChar(), 0);

    int hookCalls = 0;
    SetIdleHook([&] { ++hookCalls; });
    InjectEvent(Ev(T::Terminate));
    EXPECT_EQ(WaitChar(), 0);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_TRUE(AppTerminate());
}

TEST_F(InputTest, MouseButtonsAreHeldAndCountedPerButton) {
    Inject({Ev(T::MouseDown, 1), Ev(T::MouseUp, 1), Ev(T::MouseDown, 1), Ev(T::MouseDown, 2)});
    EXPECT_EQ(MouseDown(1), 1);
    EXPECT_EQ(MouseDown(2), 1);
    EXPECT_EQ(MouseDown(3), 0);
    EXPECT_EQ(MouseHit(1), 2);
    EXPECT_EQ(MouseHit(1), 0);
    EXPECT_EQ(MouseHit(2), 1);
    // Held across frames until let go.
    PumpEvents();
    PumpEvents();
    EXPECT_EQ(MouseDown(2), 1);
    InjectEvent(Ev(T::MouseUp, 2));
    EXPECT_EQ(MouseDown(2), 0);

    Inject({Ev(T::MouseDown, 0), Ev(T::MouseDown, 4)});
    for (int b : {-1, 0, 4}) {
        EXPECT_EQ(MouseDown(b), 0) << b;
        EXPECT_EQ(MouseHit(b), 0) << b;
    }
}

// A key's or a button's tap, press and release in one go, and how a frame's reads see it.
struct Tapped {
    const char* what;
    InputEvent press, release;
    std::function<int()> down, hits;
};
const Tapped kTapped[] = {
    {"a key", Key(KEY_Q), Ev(T::KeyUp, KEY_Q), [] { return KeyDown(KEY_Q); }, [] { return KeyHit(KEY_Q); }},
    {"a mouse button", Ev(T::MouseDown, 1), Ev(T::MouseUp, 1), [] { return MouseDown(1); }, [] { return MouseHit(1); }},
};

// A click or a tap shorter than a frame: press and release arrive in one pump. The frame reads it
// as down, however often it asks and whatever else pumps meanwhile; the next frame's pump lets go.
TEST_F(InputTest, APressLetGoWithinOnePumpReadsAsDownUntilTheNextFramesPump) {
    for (const Tapped& c : kTapped) {
        SCOPED_TRACE(c.what);
        ResetInput();
        Inject({c.press, c.release});
        PumpEvents();
        EXPECT_EQ(c.down(), 1);
        EXPECT_EQ(c.down(), 1) << "every read of the frame";
        // The queries a frame makes between two flips pump too.
        EXPECT_FALSE(AppTerminate());
        EXPECT_FALSE(AppSuspended());
        MoveMouse(10, 10);
        DrainEvents();
        EXPECT_EQ(c.down(), 1);
        EXPECT_EQ(c.hits(), 1) << "still one press";
        PumpEvents();
        EXPECT_EQ(c.down(), 0) << "the next frame";

        // A flush or a suspension lets go of it, as of a held one.
        Inject({c.press, c.release});
        FlushKeys();
        FlushMouse();
        EXPECT_EQ(c.down(), 0) << "flushed";
        Inject({Ev(T::FocusGained), c.press, c.release, Ev(T::FocusLost)});
        EXPECT_EQ(c.down(), 0) << "suspended";
    }
}

// A tap taken in within a frame, by a query that pumps: the first read after it sees it down, in
// that frame or the next, and it is down in that frame only. One no read asks for is forgotten.
TEST_F(InputTest, ATapTakenInWithinAFrameIsDownInOneFrameOnly) {
    const struct {
        const char* when;
        std::function<void()> takeIn;
        bool readLaterInItsFrame;
        int itsFrame, nextFrame, frameAfter;
    } cases[] = {
        {"by a read, the frame reading on", [] { KeyDown(KEY_A), MouseDown(2); }, true, 1, 0, 0},
        {"by a query's pump, the frame reading on", [] { AppTerminate(); }, true, 1, 0, 0},
        {"by a query's pump, the frame reading no more", [] { AppSuspended(); }, false, 0, 1, 0},
    };
    for (const Tapped& t : kTapped) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(t.what) + " " + c.when);
            ResetInput();
            PumpEvents();
            EXPECT_EQ(t.down(), 0) << "read before the tap";
            Inject({t.press, t.release});
            c.takeIn();
            if (c.readLaterInItsFrame) {
                EXPECT_EQ(t.down(), c.itsFrame);
                EXPECT_EQ(t.down(), c.itsFrame);
            }
            PumpEvents();
            EXPECT_EQ(t.down(), c.nextFrame);
            EXPECT_EQ(t.down(), c.nextFrame);
            PumpEvents();
            EXPECT_EQ(t.down(), c.frameAfter);
            EXPECT_EQ(t.hits(), 1);
        }
        SCOPED_TRACE(std::string(t.what) + " never read");
        ResetInput();
        Inject({t.press, t.release});
        AppTerminate();
        PumpEvents();
        PumpEvents();
        EXPECT_EQ(t.down(), 0) << "forgotten by the end of the frame after its own";
    }
}

// Shift held, let go, then a plain key in the next frame: a capital is not typed.
TEST_F(InputTest, AHeldKeyLetGoReadsAsUpFromTheNextFrameOn) {
    InjectEvent(Key(KEY_LSHIFT));
    EXPECT_FALSE(AppTerminate());
    EXPECT_EQ(KeyDown(KEY_LSHIFT), 1);
    InjectEvent(Ev(T::KeyUp, KEY_LSHIFT));
    EXPECT_FALSE(AppTerminate());
    PumpEvents();
    InjectEvent(Key(KEY_A));
    EXPECT_EQ(KeyDown(KEY_A), 1);
    EXPECT_EQ(KeyDown(KEY_LSHIFT), 0);

    // A held button likewise: one click of the editor's held tools is one frame's.
    Inject({Ev(T::MouseDown, 1)});
    EXPECT_EQ(MouseDown(1), 1);
    Inject({Ev(T::MouseUp, 1)});
    PumpEvents();
    EXPECT_EQ(MouseDown(1), 0);
}

InputEvent Click(T type, int button, int clicks) {
    InputEvent e = Ev(type, button);
    e.clicks = clicks;
    return e;
}

// The second press of a double click is the screen's that took the first; a screen the first
// opened (or went back to) ends the run, and sees none of its presses until a fresh one.
TEST_F(InputTest, ADoubleClicksFurtherPressesAreDroppedOnceItsRunIsEndedUntilAFreshPress) {
    // Nothing ended: the same screen takes both presses.
    Inject({Click(T::MouseDown, 1, 1), Click(T::MouseUp, 1, 1), Click(T::MouseDown, 1, 2)});
    EXPECT_EQ(MouseHit(1), 2);
    EXPECT_EQ(MouseDown(1), 1);

    // Taken in before the end, and still held: forgotten.
    Inject({Click(T::MouseUp, 1, 2), Click(T::MouseDown, 1, 1), Click(T::MouseUp, 1, 1), Click(T::MouseDown, 1, 2)});
    EXPECT_EQ(MouseDown(1), 1);
    EndClickSeries();
    EXPECT_EQ(MouseDown(1), 0);
    EXPECT_EQ(MouseHit(1), 0);

    // Coming after the end, a press of the run is dropped, and so is a third; another button's
    // fresh press leaves the run ended.
    Inject({Click(T::MouseUp, 1, 2), Click(T::MouseDown, 2, 1), Click(T::MouseDown, 1, 3), Click(T::MouseUp, 1, 3)});
    PumpEvents();
    EXPECT_EQ(MouseDown(1), 0);
    EXPECT_EQ(MouseHit(1), 0);
    EXPECT_EQ(MouseDown(2), 1);
    EXPECT_EQ(MouseHit(2), 1);

    // A fresh press counts, and starts a run the screen takes whole. Ending that run lets go of
    // its second press, still held, but of no fresh press held on.
    Inject({Click(T::MouseDown, 1, 1), Click(T::MouseUp, 1, 1), Click(T::MouseDown, 1, 2)});
    EXPECT_EQ(MouseHit(1), 2);
    EXPECT_EQ(MouseDown(1), 1);
    EndClickSeries();
    EXPECT_EQ(MouseDown(1), 0);
    EXPECT_EQ(MouseDown(2), 1);
}

TEST_F(InputTest, FlushMouseReleasesHeldButtonsUntilPressedAgainAndResetsTheWheel) {
    Inject({Ev(T::MouseDown, 1), Wheel(3), Wheel(-1)});
    EXPECT_EQ(MouseZ(), 2);
    FlushMouse();
    EXPECT_EQ(MouseDown(1), 0);
    EXPECT_EQ(MouseHit(1), 0);
    EXPECT_EQ(MouseZ(), 0);
    Inject({Ev(T::MouseUp, 1), Ev(T::MouseDown, 1)});
    EXPECT_EQ(MouseDown(1), 1);
    EXPECT_EQ(MouseHit(1), 1);
}

TEST_F(InputTest, MoveMousePostsOneMoveAtTheTargetAndIgnoresTheWarpsOwnMotion) {
    InjectEvent(Move(5, 6));  // before the warp: must stay ahead of it in the queue
    MoveMouse(320, 240);
    EXPECT_EQ(MouseX(), 320);
    EXPECT_EQ(MouseY(), 240);
    Inject({Move(320, 240), Move(320, 240)});  // the system echoing the warp
    EXPECT_EQ(DrainEvents(), (std::vector<Polled>{{EVENT_MOUSEMOVE, 0, 5, 6}, {EVENT_MOUSEMOVE, 0, 320, 240}}));

    // Real motion afterwards counts, even when it comes back to the same spot.
    Inject({Move(321, 240), Move(320, 240)});
    EXPECT_EQ(DrainEvents(), (std::vector<Polled>{{EVENT_MOUSEMOVE, 0, 321, 240}, {EVENT_MOUSEMOVE, 0, 320, 240}}));
    EXPECT_EQ(MouseX(), 320);
}

TEST_F(InputTest, AHeldPointerGoesAsFarAsItsMotionWithEveryFractionAndMoveMouseMovesTheGamesPointerAlone) {
    HoldPointer();
    ASSERT_TRUE(PointerHeld());
    MoveMouse(512, 384);
    // Far past the canvas's edge in one motion; then fractions that make a pixel only together.
    Inject({Motion(-600.0, 20.0), Motion(0.6, -0.25), Motion(0.6, -0.25), Motion(-0.5, -0.5)});
    EXPECT_EQ(DrainEvents(), (std::vector<Polled>{{EVENT_MOUSEMOVE, 0, 512, 384},
                                                  {EVENT_MOUSEMOVE, 0, -88, 404},
                                                  {EVENT_MOUSEMOVE, 0, -87, 404},
                                                  {EVENT_MOUSEMOVE, 0, -87, 403}}));
    // No warp was made, so nothing is taken for its echo: a move to where MoveMouse put the
    // pointer is the player's.
    MoveMouse(100, 100);
    Inject({Move(100, 100), Move(100, 100)});
    EXPECT_EQ(DrainEvents().size(), 3u);
}

TEST_F(InputTest, ReleasingPutsTheGamesPointerBackOnTheCanvas) {
    ASSERT_TRUE(Graphics(1024, 768));
    struct Case {
        const char* name;
        double dx, dy;
        std::vector<Polled> posted;  // by the release
    };
    const Case cases[] = {
        {"on the canvas", 10.0, -10.0, {}},
        {"past the left edge", -600.0, 0.0, {{EVENT_MOUSEMOVE, 0, 0, 384}}},
        {"past the bottom right corner", 600.0, 400.0, {{EVENT_MOUSEMOVE, 0, 1023, 767}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        HoldPointer();
        MoveMouse(512, 384);
        InjectEvent(Motion(c.dx, c.dy));
        DrainEvents();
        ReleasePointer();
        EXPECT_FALSE(PointerHeld());
        EXPECT_EQ(DrainEvents(), c.posted);
        EXPECT_GE(MouseX(), 0);
        EXPECT_LE(MouseX(), 1023);
        EXPECT_GE(MouseY(), 0);
        EXPECT_LE(MouseY(), 767);
    }
    EndGraphics();
}

TEST_F(InputTest, LosingTheFocusReleasesThePointerAndNoHoldIsTakenWhileTheGameIsAway) {
    Inject({Ev(T::FocusGained)});
    HoldPointer();
    ASSERT_TRUE(PointerHeld());
    for (T away : {T::FocusLost, T::Minimized}) {
        SCOPED_TRACE(static_cast<int>(away));
        InjectEvent(Ev(away));
        EXPECT_TRUE(AppSuspended());
        EXPECT_FALSE(PointerHeld());
        HoldPointer();
        EXPECT_FALSE(PointerHeld()) << "held while away";
        InjectEvent(Ev(away == T::FocusLost ? T::FocusGained : T::Restored));
        EXPECT_FALSE(AppSuspended());
        EXPECT_FALSE(PointerHeld()) << "play takes it again, not the return";
        HoldPointer();
        EXPECT_TRUE(PointerHeld());
    }
}

// Play asks for the hold every frame; where SDL has none to give (its offscreen driver has no
// relative mode), it is asked once and the pointer is never held.
TEST_F(InputTest, AHoldSdlRefusesIsAskedForOnce) {
    const Backend backend = CurrentBackend();
    SetBackend(Backend::Real);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_ClearError();
    HoldPointer();
    EXPECT_FALSE(PointerHeld());
    EXPECT_STRNE(SDL_GetError(), "") << "SDL was not asked";
    SDL_ClearError();
    for (int frame = 0; frame < 3; ++frame) {
        PumpEvents();
        HoldPointer();
    }
    EXPECT_FALSE(PointerHeld());
    EXPECT_STREQ(SDL_GetError(), "") << "SDL was asked again";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    SetBackend(backend);
}

TEST_F(InputTest, PollEventGivesEventsInOrderWithTheirIdsAndData) {
    Inject({Key(KEY_A), Char('a'), Key(KEY_A, true), Ev(T::KeyUp, KEY_A), Move(10, 20), Ev(T::MouseDown, 3),
            Ev(T::MouseUp, 3), Wheel(-2), Ev(T::Terminate)});
    EXPECT_EQ(DrainEvents(), (std::vector<Polled>{{EVENT_KEYDOWN, KEY_A, 0, 0},
                                                  {EVENT_KEYCHAR, 'a', 0, 0},
                                                  {EVENT_KEYUP, KEY_A, 0, 0},
                                                  {EVENT_MOUSEMOVE, 0, 10, 20},
                                                  {EVENT_MOUSEDOWN, 3, 10, 20},
                                                  {EVENT_MOUSEUP, 3, 10, 20},
                                                  {EVENT_MOUSEWHEEL, -2, 10, 20},
                                                  {EVENT_APPTERMINATE, 0, 0, 0}}));
    EXPECT_EQ(PollEvent(), 0);
    EXPECT_EQ(EventID(), 0);
    EXPECT_EQ(EventX(), 0);
}

TEST_F(InputTest, EventQueueKeepsTheNewestEvents) {
    for (int i = 0; i < 600; ++i) InjectEvent(Move(i, 0));
    std::vector<Polled> polled = DrainEvents();
    ASSERT_EQ(polled.size(), 512u);
    EXPECT_EQ(polled.front().x, 600 - 512);
    EXPECT_EQ(polled.back().x, 599);
}

TEST_F(InputTest, AppTerminateIsLatchedUntilRead) {
    EXPECT_FALSE(AppTerminate());
    InjectEvent(Ev(T::Terminate));
    PumpEvents();
    KeyHit(KEY_A);  // other reads leave the latch alone
    EXPECT_TRUE(AppTerminate());
    EXPECT_FALSE(AppTerminate());
}

TEST_F(InputTest, AppSuspendedFollowsFocusButNeverBeforeFocusWasFirstGained) {
    struct Case {
        const char* name;
        std::vector<T> events;
        bool suspended;
    };
    const Case cases[] = {
        {"fresh", {}, false},
        {"lost before ever gained", {T::FocusLost}, false},
        {"minimised before ever gained", {T::Minimized}, false},
        {"gained", {T::FocusGained}, false},
        {"gained then lost", {T::FocusGained, T::FocusLost}, true},
        {"gained then minimised", {T::FocusGained, T::Minimized}, true},
        {"lost then regained", {T::FocusGained, T::FocusLost, T::FocusGained}, false},
        {"minimised then restored", {T::FocusGained, T::Minimized, T::Restored}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        for (T t : c.events) InjectEvent(Ev(t));
        EXPECT_EQ(AppSuspended(), c.suspended);
    }
}

// A wait while away ends on the focus's return, and, still away, on the window's close or a key: once
// for each that came since the game went away, read meanwhile or not, and for good while a close is
// left unread. Natively on weston the close button's click takes the focus just before the close.
TEST_F(InputTest, AWaitAwayEndsOnTheReturnOrOnceForEachCloseOrKeyThatCameMeanwhile) {
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::function<void()> before;  // what the game reads between the events and the waits
        std::vector<bool> waits;       // StaysAway, asked again and again
        bool closeLeft;                // AppTerminate afterwards
    };
    const auto read = [] { AppTerminate(); };
    const Case cases[] = {
        {"in focus", {Ev(T::FocusGained)}, nullptr, {false}, false},
        {"away", {Ev(T::FocusGained), Ev(T::FocusLost)}, nullptr, {true, true}, false},
        {"minimised", {Ev(T::FocusGained), Ev(T::Minimized)}, nullptr, {true}, false},
        {"back", {Ev(T::FocusGained), Ev(T::FocusLost), Ev(T::FocusGained)}, nullptr, {false}, false},
        {"away, then the close left unread",
         {Ev(T::FocusGained), Ev(T::FocusLost), Ev(T::Terminate)},
         nullptr,
         {false, false},
         true},
        {"away, then the close, read before the wait",
         {Ev(T::FocusGained), Ev(T::FocusLost), Ev(T::Terminate)},
         read,
         {false, true},
         false},
        {"away, then two closes, read before the wait",
         {Ev(T::FocusGained), Ev(T::FocusLost), Ev(T::Terminate), Ev(T::Terminate)},
         read,
         {false, true},
         false},
        {"the close read in focus, then away",
         {Ev(T::FocusGained), Ev(T::Terminate), Ev(T::FocusLost)},
         read,
         {true},
         false},
        {"away, then a key", {Ev(T::FocusGained), Ev(T::FocusLost), Key(KEY_Q)}, nullptr, {false, true}, false},
        {"away, then a key's repeat", {Ev(T::FocusGained), Ev(T::FocusLost), Key(KEY_Q, true)}, nullptr, {true}, false},
        {"a key in focus, then away", {Ev(T::FocusGained), Key(KEY_Q), Ev(T::FocusLost)}, nullptr, {true}, false},
        {"a key away, then back and away again",
         {Ev(T::FocusGained), Ev(T::FocusLost), Key(KEY_Q), Ev(T::FocusGained), Ev(T::FocusLost)},
         nullptr,
         {true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        Inject(c.events);
        PumpEvents();
        if (c.before) c.before();
        for (size_t i = 0; i < c.waits.size(); ++i) EXPECT_EQ(StaysAway(), c.waits[i]) << "wait " << i + 1;
        EXPECT_EQ(AppTerminate(), c.closeLeft);
    }
}

TEST_F(InputTest, SuspendingAndResumingReleaseHeldKeysAndButtons) {
    Inject({Ev(T::FocusGained), Key(KEY_Q), Ev(T::MouseDown, 1), Ev(T::FocusLost)});
    EXPECT_TRUE(AppSuspended());
    EXPECT_EQ(KeyDown(KEY_Q), 0);
    EXPECT_EQ(MouseDown(1), 0);
    Inject({Key(KEY_Q), Ev(T::MouseDown, 1), Ev(T::FocusGained)});
    EXPECT_FALSE(AppSuspended());
    EXPECT_EQ(KeyDown(KEY_Q), 0);
    EXPECT_EQ(MouseDown(1), 0);
}

// Back with the system's pointer off the window, the game's pointer is off until the pointer
// moves over the window, the held one too, or the game puts its pointer somewhere itself. Where it
// stood does not change.
TEST_F(InputTest, ThePointerOffTheWindowOnReturnIsOffUntilItMovesOrIsPut) {
    const struct {
        const char* name;
        std::function<void()> then;
        bool off;
    } cases[] = {
        {"nothing", [] {}, true},
        {"a key and a click",
         [] {
             Inject({Key(KEY_Q), Ev(T::MouseDown, 1), Ev(T::MouseUp, 1)});
         },
         true},
        {"away and back again",
         [] {
             Inject({Ev(T::FocusLost), Ev(T::FocusGained)});
         },
         true},
        {"a move over the window", [] { InjectEvent(Move(40, 50)); }, false},
        {"a held pointer's motion",
         [] {
             HoldPointer();
             InjectEvent(Motion(3.0, 0.0));
         },
         false},
        {"a held pointer's motion short of a pixel",
         [] {
             HoldPointer();
             InjectEvent(Motion(0.4, 0.0));
         },
         true},
        {"the game's own MoveMouse", [] { MoveMouse(300, 200); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        Inject({Ev(T::FocusGained), Move(120, 90), Ev(T::FocusLost), Ev(T::FocusGained)});
        EXPECT_FALSE(MouseOffWindow());
        InjectEvent(Ev(T::PointerOff));
        EXPECT_TRUE(MouseOffWindow());
        EXPECT_EQ(MouseX(), 120);
        EXPECT_EQ(MouseY(), 90);
        c.then();
        EXPECT_EQ(MouseOffWindow(), c.off);
    }
}

// ---------------------------------------------------------------------------
// SDL's side of the pump.

TEST(InputSdlTest, KeyCodesFromSdl) {
    struct Case {
        SDL_Keycode sdl;
        int code;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},    {SDLK_RETURN, 13},  {SDLK_KP_ENTER, 13},
        {SDLK_ESCAPE, 27},   {SDLK_SPACE, 32}, {SDLK_PAGEUP, 33},  {SDLK_PAGEDOWN, 34},
        {SDLK_END, 35},      {SDLK_HOME, 36},  {SDLK_LEFT, 37},    {SDLK_UP, 38},
        {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},  {SDLK_INSERT, 45},  {SDLK_DELETE, 46},
        {SDLK_0, 48},        {SDLK_9, 57},     {SDLK_KP_0, 96},    {SDLK_KP_1, 97},
        {SDLK_KP_9, 105},    {SDLK_a, 65},     {SDLK_q, 81},       {SDLK_z, 90},
        {SDLK_LGUI, 91},     {SDLK_LCTRL, 91}, {SDLK_RGUI, 92},    {SDLK_RCTRL, 92},
        {SDLK_F1, 112},      {SDLK_F12, 123},  {SDLK_LSHIFT, 160}, {SDLK_RSHIFT, 161},
        {SDLK_LALT, 0},      {SDLK_F13, 0},    {SDLK_KP_PLUS, 0},  {'A', 0},
        {0x0439, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyCodeFromSdl(c.sdl), c.code) << "SDL keycode " << c.sdl;
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    return e;
}
SDL_Event ButtonEvent(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    return e;
}
SDL_Event WheelEvent(Sint32 y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}
SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
SDL_Event TextEvent(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return e;
}
SDL_Event PlainEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// What matters of a translated event, as one comparable value.
struct Out {
    T type;
    int code = 0;
    bool repeat = false;
    uint32_t codepoint = 0;
    int y = 0;
    bool operator==(const Out&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Out& o) {
    return os << "{type " << static_cast<int>(o.type) << ", code " << o.code << ", repeat " << o.repeat << ", cp "
              << o.codepoint << ", y " << o.y << "}";
}

TEST(InputSdlTest, TranslatesSdlEventsIntoInputEvents) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    struct Case {
        const char* name;
        SDL_Event event;
        std::vector<Out> expected;
    };
    const Case cases[] = {
        {"key down", KeyEvent(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q), {{T::KeyDown, 81}}},
        {"key repeat", KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 1), {{T::KeyDown, 8, true}}},
        {"key up", KeyEvent(SDL_KEYUP, SDLK_RCTRL, SDL_SCANCODE_RCTRL), {{T::KeyUp, 92}}},
        {"non-Latin letter by position", KeyEvent(SDL_KEYDOWN, 0x0439, SDL_SCANCODE_Q), {{T::KeyDown, 81}}},
        {"shifted digit row by position", KeyEvent(SDL_KEYDOWN, '&', SDL_SCANCODE_1), {{T::KeyDown, 49}}},
        {"punctuation where US has a letter", KeyEvent(SDL_KEYDOWN, ',', SDL_SCANCODE_M), {}},
        {"unknown key", KeyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), {}},
        {"text",
         TextEvent("a\xc3\xa9\xe2\x82\xac"),
         {{T::Char, 0, false, 'a'}, {T::Char, 0, false, 0xE9}, {T::Char, 0, false, 0x20AC}}},
        {"left button", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), {{T::MouseDown, 1}}},
        {"right button", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), {{T::MouseDown, 2}}},
        {"middle button", ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE), {{T::MouseUp, 3}}},
        {"extra button", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1), {}},
        {"wheel", WheelEvent(2, SDL_MOUSEWHEEL_NORMAL), {{T::MouseWheel, 0, false, 0, 2}}},
        {"flipped wheel", WheelEvent(2, SDL_MOUSEWHEEL_FLIPPED), {{T::MouseWheel, 0, false, 0, -2}}},
        {"sideways wheel", WheelEvent(0, SDL_MOUSEWHEEL_NORMAL), {}},
        {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), {{T::FocusGained}}},
        {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {{T::FocusLost}}},
        {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), {{T::Minimized}}},
        {"restored", WindowEvent(SDL_WINDOWEVENT_RESTORED), {{T::Restored}}},
        {"the pointer left the window", WindowEvent(SDL_WINDOWEVENT_LEAVE), {{T::PointerOff}}},
        {"the pointer came over it: its motion tells where", WindowEvent(SDL_WINDOWEVENT_ENTER), {}},
        {"resized", WindowEvent(SDL_WINDOWEVENT_RESIZED), {}},
        {"quit", PlainEvent(SDL_QUIT), {{T::Terminate}}},
        {"joystick", PlainEvent(SDL_JOYAXISMOTION), {}},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> out;
        TranslateSdlEvent(c.event, out);
        std::vector<Out> got;
        for (const InputEvent& e : out) got.push_back({e.type, e.code, e.repeat, e.codepoint, e.y});
        EXPECT_EQ(got, c.expected) << c.name;
    }

    std::vector<InputEvent> out;
    TranslateSdlEvent(motion, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, T::MouseMove);
    EXPECT_EQ(out[0].x, 12);
    EXPECT_EQ(out[0].y, 34);

    // A held pointer's motion: how far it went, wherever SDL keeps its place.
    motion.motion.xrel = -40;
    motion.motion.yrel = 3;
    ResetInput();
    HoldPointer();
    out.clear();
    TranslateSdlEvent(motion, out);
    ResetInput();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, T::MouseMotion);
    EXPECT_EQ(out[0].dx, -40.0);
    EXPECT_EQ(out[0].dy, 3.0);

    SDL_Event second = ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    second.button.clicks = 2;
    out.clear();
    TranslateSdlEvent(second, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].clicks, 2) << "a double click's second press";
}

// The game's window's close is the player's quit; another window's (an alert's, which SDL keeps
// hidden natively on Wayland) is not, while the game's stands. Real windows, on an X server of the
// test's own, in a child: the GL drivers would stay loaded in the test's process.
TEST(InputSdlTest, OnlyTheGamesWindowsCloseIsAQuit) {
    const OwnXServer x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    // 20, and 1 where another window's close quit, 2 where the game's did not.
    const ChildResult run = RunInChild([&] {
        setenv("DISPLAY", x.Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        SetBackend(Backend::Real);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        if (!Graphics(640, 480)) std::_Exit(10);
        SDL_Window* const other = SDL_CreateWindow("another", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        if (!other) std::_Exit(11);
        int faults = 0;
        for (const bool games : {false, true}) {
            SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
            close.window.windowID = SDL_GetWindowID(games ? PlatformWindow() : other);
            std::vector<InputEvent> out;
            TranslateSdlEvent(close, out);
            const bool quit =
                std::any_of(out.begin(), out.end(), [](const InputEvent& e) { return e.type == T::Terminate; });
            if (quit != games) faults |= games ? 2 : 1;
        }
        std::_Exit(20 + faults);
    });
    EXPECT_EQ(run.exitStatus, 20) << "10: no game window, 11: no other window; 21: another window's close quit, "
                                     "22: the game's did not\n"
                                  << run.err;
}

// A motion off the window (which SDL tells of while it holds the pointer for the window) says the
// pointer is off, which a motion over the window ends; one on the window's last row or column is
// over it. The headless screen's window shows the canvas at its own size, where it stands (a real
// window's stops at the canvas's edge, graphics_e2e.cpp).
TEST(InputSdlTest, AMotionOffTheWindowSaysThePointerIsOffUntilOneOverIt) {
    ResetInput();
    ASSERT_TRUE(Graphics(1024, 768));
    const struct {
        const char* name;
        int x, y;  // SDL's, in the window
        bool off;
    } cases[] = {
        {"over the window", 300, 200, false},
        {"its last column and row", 1023, 767, false},
        {"above it, on the title bar", 300, -10, true},
        {"left of it", -1, 200, true},
        {"right of it", 1024, 200, true},
        {"below it", 300, 768, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = c.x;
        motion.motion.y = c.y;
        std::vector<InputEvent> out;
        TranslateSdlEvent(motion, out);
        ASSERT_EQ(out.size(), c.off ? 2u : 1u);
        EXPECT_EQ(out[0].type, T::MouseMove);
        EXPECT_EQ(std::pair(out[0].x, out[0].y), std::pair(c.x, c.y));
        if (c.off) EXPECT_EQ(out[1].type, T::PointerOff);
        Inject(out);
        EXPECT_EQ(MouseOffWindow(), c.off);
        EXPECT_EQ(std::pair(MouseX(), MouseY()), std::pair(c.x, c.y));
        // Back over the window.
        InjectEvent(Move(512, 384));
        EXPECT_FALSE(MouseOffWindow());
    }
    EndGraphics();
    ResetInput();
}

// Where the window system may tell of the pointer at a place it is not (XWayland as a window opens),
// the game's pointer is off, and what goes nowhere (the motion SDL tells of with an entry, or the
// game's own as the window moves) counts for nothing, until a motion that moves, along either axis
// alone too; after it every motion counts.
TEST(InputSdlTest, UntilAMotionThatMovesNoneThatGoesNowhereCounts) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    const auto translated = [&](int x, int y, int xrel, int yrel) {
        motion.motion.x = x;
        motion.motion.y = y;
        motion.motion.xrel = xrel;
        motion.motion.yrel = yrel;
        std::vector<InputEvent> out;
        TranslateSdlEvent(motion, out);
        Inject(out);
        return out.size();
    };
    const struct {
        const char* name;
        int xrel, yrel;
    } moves[] = {{"across and down", 19, 11}, {"across alone", 19, 0}, {"down alone", 0, 11}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        ResetInput();
        InjectEvent(Move(10, 10));
        PointerOffUntilAMotionThatMoves();
        EXPECT_TRUE(MouseOffWindow());
        EXPECT_EQ(translated(400, 263, 0, 0), 0u) << "the entry's motion";
        EXPECT_TRUE(MouseOffWindow());
        EXPECT_EQ(translated(400 + move.xrel, 263 + move.yrel, move.xrel, move.yrel), 1u);
        EXPECT_FALSE(MouseOffWindow());
        EXPECT_EQ(std::pair(MouseX(), MouseY()), std::pair(400 + move.xrel, 263 + move.yrel));
        EXPECT_EQ(translated(300, 200, 0, 0), 1u) << "an entry's motion once the pointer has moved";
        EXPECT_EQ(std::pair(MouseX(), MouseY()), std::pair(300, 200));
    }
    ResetInput();
}

}  // namespace
