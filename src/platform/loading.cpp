// The stretches of loading in which the readers and decoders take a termination signal themselves.
#include "platform/loading.h"

#include "platform/load_watchdog.h"
#include "platform/signals.h"

LoadingStretch::LoadingStretch() { WatchedStretchBegun(WatchedStretch::kLoading); }
LoadingStretch::~LoadingStretch() { WatchedStretchEnded(WatchedStretch::kLoading); }

// Only the main thread loads: a music's own thread decodes it as it plays, outside any stretch. The
// decoders ask at every packet: no signal is the common answer, and the cheapest (which thread asks is
// two system calls).
void TakeSignalWhileLoading() {
    if (TerminationSignalPending() && InALoadingStretch()) TakeTerminationSignal();
}
