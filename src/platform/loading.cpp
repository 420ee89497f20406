// The stretches of loading in which the readers and decoders take a termination signal themselves.
#include "platform/loading.h"

#include "platform/load_watchdog.h"
#include "platform/signals.h"

namespace {

// Only the main thread loads: a music's own thread decodes it as it plays, outside any stretch.
thread_local int t_stretches = 0;

}  // namespace

LoadingStretch::LoadingStretch() {
    ++t_stretches;
    WatchedStretchBegun();
}
LoadingStretch::~LoadingStretch() {
    WatchedStretchEnded();
    --t_stretches;
}

void TakeSignalWhileLoading() {
    if (t_stretches > 0) TakeTerminationSignal();
}
