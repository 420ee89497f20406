// What is made of a display, or of the session bus, within a bound: a connect has no bound of its
// own, and an X server stopped, or a socket that takes the connection and never answers, would hold
// the caller for good. A connection the game goes on with is made on a thread of its own; a look that
// only tells whether the other end answers, and what its library said, runs in a process of its own,
// ended once the bound runs out. The caller's own display stays watched meanwhile where it waits
// inside the window system, and the load watchdog ends the run at a signal at a start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/signals.h"

// How long a display is given to answer: a connect, or a round trip as SDL's box ends.
inline constexpr std::chrono::milliseconds kDisplayAnswerWait{2000};

// The X display that DISPLAY names, copied for a connect on a thread of its own, which would read the
// environment as the main thread may change it; none where DISPLAY is unset (the library's default).
inline std::optional<std::string> XDisplayNamed() {
    const char* const named = std::getenv("DISPLAY");
    return named ? std::optional<std::string>(named) : std::nullopt;
}

// Notes that a thread of MadeWithinTheBound's starts; whether any has, for its rule of the
// environment below.
void BoundedThreadStarted();
bool ABoundedThreadStarted();

// What each of `looks` found, each run at once in a process of its own forked for it, all within the
// one bound: none for a look that had not answered by then, or where a signal came, which ends the
// wait. A look's process is ended then; it reads the game as it stood when it was forked, and never
// lets a library write on the game's standard error (its own is /dev/null): a look catches what it
// wants said (CaughtOnStandardError) and returns it. A look that answered past the bound, a
// connection made late, and whatever a library would say then, end with its process.
std::vector<std::optional<std::string>> LookedAtWithinTheBound(const std::vector<std::function<std::string()>>& looks);

// What `make` made within the bound, on a thread of its own with no signal; none where it did not
// return by then, or a signal came, which ends the wait. What it makes past the wait is `letGo` there,
// on its thread, which may outlive the caller's wait for good. It reads what it was given, copied, and
// the environment, which the libraries it calls read on their own (XAUTHORITY, the resolver's): the
// game writes its environment only before the first such thread starts, at its first steps and at
// SDL's video start (WithoutLaunchingASessionBus), which starts none and which no later start repeats.
template <typename Made>
std::optional<Made> MadeWithinTheBound(std::function<Made()> make, std::function<void(Made&)> letGo) {
    struct Attempt {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<Made> made;
        bool givenUp = false;
    };
    const auto attempt = std::make_shared<Attempt>();
    BoundedThreadStarted();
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
