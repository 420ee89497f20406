// How often a load takes a termination signal within a loading stretch, one always pending: the
// test's quit counts it and raises the next at once, so every place the load takes one is seen. And
// a second signal that comes before the first is taken.
#pragma once

#include <pthread.h>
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

// SIGINT, then SIGTERM before the game has taken it, on the calling thread: let come together, the
// handlers run one after the other, so that the second finds the first still pending and ends the
// program as the handler's default does.
inline void SecondSignalBeforeTheFirstIsTaken() {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &both, nullptr);
    raise(SIGINT);
    raise(SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}
