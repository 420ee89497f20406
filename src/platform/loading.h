// Start-up and a game's start read, decode and parse files that may take seconds (a player file of
// a gigabyte, a list of hundreds of thousands of levels): within such a stretch the readers' and
// decoders' own loops take a termination signal themselves, so that it ends the run within a
// second, as between start-up's steps. Elsewhere (the reading before a write, the writes of the
// run's end) they leave it to the game's own points, where ending cuts nothing short. Where a
// library's loop holds the main thread instead, the load watchdog ends the run (load_watchdog.h).
#pragma once

// Marks the stretch it lives for; stretches nest.
class LoadingStretch {
public:
    LoadingStretch();
    ~LoadingStretch();
    LoadingStretch(const LoadingStretch&) = delete;
    LoadingStretch& operator=(const LoadingStretch&) = delete;
};

// TakeTerminationSignal (platform/signals.h) within a loading stretch; nothing outside one.
void TakeSignalWhileLoading();
