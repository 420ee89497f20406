// Tests for the termination signals: which dispositions arming takes over and which it leaves,
// the pump handing a signal to the game's quit on either backend, and a second signal's default.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/signals.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void SomeoneElsesHandler(int) {}
extern "C" void SomeoneElsesInfoHandler(int, siginfo_t*, void*) {}

// The three dispositions as the test process had them, put back at the end: under nohup or a CI
// runner they come in ignored, and the game's handler must not outlive the test either.
class SignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
        ResetInput();
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
        SetBackend(Backend::Headless);
        ResetInput();
    }
    static void Dispose(int sig, void (*handler)(int)) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    static struct sigaction Current(int sig) {
        struct sigaction sa {};
        sigaction(sig, nullptr, &sa);
        return sa;
    }

private:
    struct sigaction saved_[3]{};
};

// The game takes a signal only where its disposition is the default: one inherited as ignored
// (nohup) or handled by someone else (a debugger) stays as it came.
TEST_F(SignalsTest, ArmingTakesOverOnlyTheDefaultDisposition) {
    enum class Before { Default, Ignored, Handler, InfoHandler };
    struct Case {
        const char* name;
        Before before;
        bool taken;
    };
    const Case cases[] = {
        {"default", Before::Default, true},
        {"ignored", Before::Ignored, false},
        {"someone else's handler", Before::Handler, false},
        {"someone else's handler with details", Before::InfoHandler, false},
    };
    for (const Case& c : cases) {
        for (const int sig : kSignals) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
            struct sigaction before {};
            sigemptyset(&before.sa_mask);
            before.sa_handler = c.before == Before::Ignored   ? SIG_IGN
                                : c.before == Before::Handler ? SomeoneElsesHandler
                                                              : SIG_DFL;
            if (c.before == Before::InfoHandler) {
                before.sa_sigaction = SomeoneElsesInfoHandler;
                before.sa_flags = SA_SIGINFO;
            }
            sigaction(sig, &before, nullptr);
            ArmTerminationSignals();
            const struct sigaction after = Current(sig);
            if (c.taken) {
                EXPECT_NE(after.sa_handler, SIG_DFL);
                EXPECT_NE(after.sa_handler, SIG_IGN);
                EXPECT_EQ(after.sa_flags & SA_SIGINFO, 0);
            } else if (c.before == Before::InfoHandler) {
                EXPECT_EQ(after.sa_sigaction, SomeoneElsesInfoHandler);
            } else {
                EXPECT_EQ(after.sa_handler, before.sa_handler);
            }
        }
    }
}

// On either backend the pump hands a signal to the game's quit, where a window's close is only a
// request the screen may answer with a pause. Start-up takes one as the pump does.
TEST_F(SignalsTest, TerminationSignalsCallTheGamesQuitAndAreNoWindowClose) {
    int quits = 0;
    for (const Backend backend : {Backend::Real, Backend::Headless}) {
        SetBackend(backend);
        for (const int sig : kSignals) {
            SCOPED_TRACE(std::string(backend == Backend::Real ? "real" : "headless") + ", signal " +
                         std::to_string(sig));
            SetSignalQuit([&] { ++quits; });
            // A handled signal goes back to the default until armed again.
            Dispose(sig, SIG_DFL);
            ArmTerminationSignals();
            const int before = quits;
            raise(sig);
            EXPECT_EQ(quits, before) << "nothing happens in the handler itself";
            EXPECT_TRUE(TerminationSignalPending());
            PumpEvents();
            EXPECT_EQ(quits, before + 1);
            EXPECT_FALSE(AppTerminate());
            EXPECT_FALSE(TerminationSignalPending());
            PumpEvents();
            TakeTerminationSignal();
            EXPECT_EQ(quits, before + 1) << "taken once";
        }
    }
    Dispose(SIGTERM, SIG_DFL);
    ArmTerminationSignals();
    raise(SIGTERM);
    TakeTerminationSignal();
    EXPECT_EQ(quits, 7) << "taken outside the pump too";
}

// A game that hangs before it takes the first signal still dies of the second.
TEST_F(SignalsTest, ASecondSignalBeforeTheFirstIsTakenEndsTheProgramAsTheDefaultDoes) {
    EXPECT_EXIT(
        {
            Dispose(SIGINT, SIG_DFL);
            ArmTerminationSignals();
            raise(SIGINT);
            raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
