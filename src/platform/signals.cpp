// The termination signals: armed at the start of main, noted by the handler, and taken by the
// input pump (or start-up) through the game's quit. And SIGPIPE, which only has to do nothing.
#include "platform/signals.h"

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
// in progress is never cut short.
void HandleWhereDefault(int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags | SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void ArmTerminationSignals() {
    // The next one is fatal again: a game that hangs before it takes the first still dies on a
    // second Ctrl-C.
    for (const int sig : kQuitSignals) HandleWhereDefault(sig, OnTerminateSignal, SA_RESETHAND);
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
