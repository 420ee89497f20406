// What is made of a display on a thread of its own, waited for no longer than a bound: a connect has
// no bound of its own, and an X server stopped, or a socket that takes the connection and never
// answers, would hold the caller for good. The caller's own display stays watched meanwhile where it
// waits inside the window system, and the load watchdog ends the run at a signal at a start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/signals.h"

// How long a display is given to answer: a connect, or a round trip as SDL's box ends.
inline constexpr std::chrono::milliseconds kDisplayAnswerWait{2000};

// The X display that DISPLAY names, copied for a connect on a thread of its own, which would read the
// environment as the main thread may change it; none where DISPLAY is unset (the library's default).
inline std::optional<std::string> XDisplayNamed() {
    const char* const named = std::getenv("DISPLAY");
    return named ? std::optional<std::string>(named) : std::nullopt;
}

// What `make` made within the bound, on a thread of its own with no signal; none where it did not
// return by then, or a signal came, which ends the wait. What it makes past the wait is `letGo` there,
// on its thread. A call reads nothing of the caller's that may change meanwhile: it is given copies.
template <typename Made>
std::optional<Made> MadeWithinTheBound(std::function<Made()> make, std::function<void(Made&)> letGo) {
    struct Attempt {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<Made> made;
        bool givenUp = false;
    };
    const auto attempt = std::make_shared<Attempt>();
    const bool started = StartThreadTakingNoSignals([attempt, make = std::move(make), letGo = std::move(letGo)] {
        Made made = make();
        {
            const std::lock_guard held(attempt->lock);
            if (!attempt->givenUp) {
                attempt->made = std::move(made);
                attempt->answered.notify_one();
                return;
            }
        }
        letGo(made);
    });
    if (!started) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + kDisplayAnswerWait;
    std::unique_lock held(attempt->lock);
    while (!attempt->made && !TerminationSignalPending() && std::chrono::steady_clock::now() < until) {
        attempt->answered.wait_for(held, std::chrono::milliseconds(50));
    }
    attempt->givenUp = !attempt->made;
    return std::move(attempt->made);
}
