// What is made of a display, or of the session bus, within a bound: a connect has no bound of its
// own, and an X server stopped, or a socket that takes the connection and never answers, would hold
// the caller for good. A connection the game goes on with is made on a thread of its own; a look that
// only tells whether the other end answers, and what its library said, runs in a process of its own,
// ended once the bound runs out. The caller's own display stays watched meanwhile where it waits
// inside the window system, and the load watchdog ends the run at a signal at a start.
//
// Nothing a library writes as the game connects to a display reaches the game's standard error,
// however late the display answers: xcb writes a refusing X server's reason there itself, whole,
// where the game means every line of its own to be bounded and one line long. So every connect of
// the game's is made where standard error is /dev/null for as long as it lasts: in a look's process,
// on MadeWithinTheBound's thread, whose file table is its own, and in what SDL's box forks
// (WaitForTheBox). SDL's start alone connects on the game's own table: it is handed only the displays
// a look found answering, and what it writes is caught for the whole start (CaughtOnStandardError).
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

// How a connection made on MadeWithinTheBound's thread comes into the game's file table: at the
// number it has on the thread's, which the game holds for it meanwhile (a placeholder on /dev/null),
// sent over a pair of sockets. Every member is -1 where it could not be opened.
struct HandOver {
    int number = -1;
    int game = -1, thread = -1;  // the pair's ends
};
HandOver OpenHandOver();
// On the thread, before it connects: a file table of its own, holding nothing of the game's but its
// end of the pair, with standard input, output and error on /dev/null and every number below the one
// held taken, so that the first descriptor the connect opens, its socket, takes that one. False where
// it could not be had.
bool OnATableOfItsOwn(const HandOver& over);
// On the thread: `connection` (none where -1) sent to the game; false where it is not at the number
// held.
bool SentOver(const HandOver& over, int connection);
// In the game: the connection sent, where `sent`, at the number held; else that number let go. The
// pair is closed either way. False where a connection sent did not come (the game's file table full).
bool TakenOver(HandOver& over, bool sent);

// What `make` made within the bound, on a thread of its own with no signal; none where it did not
// return by then, or a signal came, which ends the wait. What it makes past the wait is `letGo` there,
// on its thread, which may outlive the caller's wait for good. The thread's file table is its own
// (OnATableOfItsOwn), its standard error /dev/null: what a library writes there as it connects, at
// once or once the wait is given up, goes nowhere. What `make` makes holds one descriptor at most,
// which `connectionOf` gives (-1 for none), handed to the game's table at the same number; where it
// does not come, what was made is dropped unused: letting it go would close its number, another
// file's by then. It reads what it was given, copied, and the environment, which the libraries it
// calls read on their own (XAUTHORITY, the resolver's): the game writes its environment only before
// the first such thread starts, at its first steps and at SDL's video start
// (WithoutLaunchingASessionBus), which starts none and which no later start repeats.
template <typename Made>
std::optional<Made> MadeWithinTheBound(std::function<Made()> make, std::function<int(const Made&)> connectionOf,
                                       std::function<void(Made&)> letGo) {
    struct Attempt {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<Made> made;
        bool done = false, givenUp = false;
        HandOver over = OpenHandOver();
    };
    const auto attempt = std::make_shared<Attempt>();
    BoundedThreadStarted();
    const auto connect = [attempt, make, connectionOf, letGo] {
        std::unique_lock held(attempt->lock);
        // Once given up, the game's ends of the hand-over may be closed, and the thread's table would
        // hold none of them.
        if (attempt->givenUp || !OnATableOfItsOwn(attempt->over)) {
            attempt->done = true;
            attempt->answered.notify_one();
            return;
        }
        held.unlock();
        Made made = make();
        held.lock();
        if (!attempt->givenUp) {
            attempt->done = true;
            attempt->answered.notify_one();
            if (SentOver(attempt->over, connectionOf(made))) {
                attempt->made = std::move(made);
                return;
            }
        }
        held.unlock();
        letGo(made);
    };
    const bool started = attempt->over.number >= 0 && StartThreadTakingNoSignals(connect);
    const auto until = std::chrono::steady_clock::now() + kDisplayAnswerWait;
    std::unique_lock held(attempt->lock);
    while (started && !attempt->done && !TerminationSignalPending() && std::chrono::steady_clock::now() < until) {
        attempt->answered.wait_for(held, std::chrono::milliseconds(50));
    }
    attempt->givenUp = true;
    if (!TakenOver(attempt->over, attempt->made && connectionOf(*attempt->made) >= 0)) return std::nullopt;
    return std::move(attempt->made);
}
