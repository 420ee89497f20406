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

// Only a note: the program ends where the game takes it, never in the middle of a write.
extern "C" void OnTerminateSignal(int) { g_signalled = 1; }

// Not SIG_IGN: a handler is set back to the default by exec, so that what the game starts gets
// SIGPIPE as a shell's children do, where an ignored one would be handed on.
extern "C" void OnBrokenPipe(int) {}

// The handler, only where the disposition is the default: one inherited as ignored (under nohup) or
// handled by someone else (a debugger) is left as it is. Interrupted system calls go on, so a write
// in progress is never cut short. Whether the handler is the game's now.
bool HandleWhereDefault(int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags | SA_RESTART;
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void ArmTerminationSignals() {
    // The next one is fatal again: a game that hangs before it takes the first still dies on a
    // second Ctrl-C.
    sigset_t taken;
    sigemptyset(&taken);
    for (const int sig : kQuitSignals) {
        if (HandleWhereDefault(sig, OnTerminateSignal, SA_RESETHAND)) sigaddset(&taken, sig);
    }
    // A launcher may hand the game a signal blocked (a wrapper that blocks SIGTERM, then execs it),
    // which would never end it. Unblocked once the handler is there: one that came meanwhile is
    // noted, as if it came now.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

void ArmBrokenPipeSignal() { HandleWhereDefault(SIGPIPE, OnBrokenPipe, 0); }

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
