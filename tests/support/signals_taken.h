// How often a load takes a termination signal within a loading stretch, one always pending: the
// test's quit counts it and raises the next at once, so every place the load takes one is seen.
#pragma once

#include <signal.h>

#include <functional>

#include "platform/loading.h"
#include "platform/signals.h"

inline int SignalsTakenWhileLoading(const std::function<void()>& load) {
    struct sigaction saved {};
    sigaction(SIGTERM, nullptr, &saved);
    signal(SIGTERM, SIG_DFL);
    int taken = 0;
    SetSignalQuit([&] {
        ++taken;
        raise(SIGTERM);
    });
    ArmTerminationSignals();
    raise(SIGTERM);
    {
        const LoadingStretch loading;
        load();
    }
    ResetTerminationSignals();
    sigaction(SIGTERM, &saved, nullptr);
    return taken;
}
