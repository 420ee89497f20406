// The termination signals (SIGTERM, SIGINT, SIGHUP), which mean "end now" on every screen: the
// handler only notes one, and the game takes it where ending cannot cut anything short.
#pragma once

#include <functional>

// Installs the handler for each of the three whose disposition is the default: one inherited as
// ignored (under nohup) or handled by someone else (a debugger) is left as it is. The program's
// first step; unit tests never run it unless they arm the signals themselves.
void ArmTerminationSignals();
// The game's quit, which never returns; with none given, a signal ends the program, status 0.
void SetSignalQuit(std::function<void()> quit);
// A signal has come that nothing has taken yet.
bool TerminationSignalPending();
// Hands a pending signal to the quit; does nothing when none came. Every pump of the input calls
// it, and start-up at its safe points.
void TakeTerminationSignal();
// Forgets a pending signal and the quit; for tests.
void ResetTerminationSignals();
