// The termination signals: armed at the start of main, noted by the handler, and taken by the
// input pump (or start-up) through the game's quit. And SIGPIPE, which only has to do nothing.
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <iterator>
#include <utility>

#include "platform/runtime.h"

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_signalled = 0;
std::function<void()> g_signalQuit;

// Only a note: the program ends where the game takes it, never in the middle of a write. A second
// SIGINT or SIGTERM before the first is taken is a player who asks again of a game that hangs: it
// ends the program as the default action does, re-raised to come as the handler returns. A second
// SIGHUP is the same hang-up (a terminal sends one as it closes, the kernel another as the shell
// that led its session ends), and only a note.
extern "C" void OnTerminateSignal(int sig) {
    if (!g_signalled || sig == SIGHUP) {
        g_signalled = 1;
        return;
    }
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    sigemptyset(&fatal.sa_mask);
    sigaction(sig, &fatal, nullptr);
    raise(sig);
}

// Not SIG_IGN: a handler is set back to the default by exec, so that what the game starts gets
// SIGPIPE as a shell's children do, where an ignored one would be handed on.
extern "C" void OnBrokenPipe(int) {}

// The handler, only where the disposition is the default: one inherited as ignored (under nohup) or
// handled by someone else (a debugger) is left as it is. Interrupted system calls go on, so a write
// in progress is never cut short. Whether the handler is the game's now.
bool HandleWhereDefault(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void ArmTerminationSignals() {
    sigset_t taken;
    sigemptyset(&taken);
    for (const int sig : kQuitSignals) {
        if (HandleWhereDefault(sig, OnTerminateSignal)) sigaddset(&taken, sig);
    }
    // A launcher may hand the game a signal blocked (a wrapper that blocks SIGTERM, then execs it),
    // which would never end it. Unblocked once the handler is there: one that came meanwhile is
    // noted, as if it came now.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

void ArmBrokenPipeSignal() { HandleWhereDefault(SIGPIPE, OnBrokenPipe); }

void SetSignalQuit(std::function<void()> quit) { g_signalQuit = std::move(quit); }

bool TerminationSignalPending() { return g_signalled != 0; }

void TakeTerminationSignal() {
    if (!g_signalled) return;
    g_signalled = 0;
    if (!g_signalQuit) End();
    // The game's quit never returns; a test's does.
    g_signalQuit();
}

void ResetTerminationSignals() {
    g_signalled = 0;
    g_signalQuit = nullptr;
}
