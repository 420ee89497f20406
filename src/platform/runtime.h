// The runtime the game stands on: its one exception type, checked access, the clock,
// random numbers, console output, alerts and process exit.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_ends.h"

// ---------------------------------------------------------------------------
// Backends. The real one opens an SDL window and audio device; the headless one
// has no devices at all and is what every unit test runs on.
enum class Backend { Real, Headless };
void SetBackend(Backend backend);
Backend CurrentBackend();
bool IsHeadless();
// Headless when the environment variable BX2_HEADLESS is "1", else real.
Backend BackendFromEnvironment();

// ---------------------------------------------------------------------------
// The game's one exception type. Handlers catch everything and log ToString().
class TRuntimeException : public std::exception {
public:
    explicit TRuntimeException(std::string message) : error(std::move(message)) {}
    const char* what() const noexcept override { return error.c_str(); }
    const std::string& ToString() const { return error; }
    std::string error;
};

[[noreturn]] void RuntimeError(const std::string& message);

// The texts raised by checked access, as the handlers log them.
extern const char* const kNullAccessMessage;  // "Attempt to access field or method of Null object"
extern const char* const kBadIndexMessage;    // "Attempt to index array element beyond array length"

// Checked access for the places where a null object or a bad index must raise a
// catchable error instead of crashing.
template <class T>
T& Deref(const std::shared_ptr<T>& p) {
    if (!p) RuntimeError(kNullAccessMessage);
    return *p;
}
template <class T>
T& Deref(T* p) {
    if (!p) RuntimeError(kNullAccessMessage);
    return *p;
}
// Any integer type: the comparisons are exact across signedness, so an unsigned index that
// wrapped below zero raises like a negative one.
template <class V, std::integral I>
auto& At(V& v, I i) {
    if (std::cmp_less(i, 0) || !std::cmp_less(i, v.size())) RuntimeError(kBadIndexMessage);
    return v[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// Clock. MilliSecs is a signed 32-bit count; durations are wrap-around differences.
int MilliSecs();
void Delay(int ms);
std::string CurrentTime();  // "HH:MM:SS", 24-hour, local
std::string CurrentDate();  // "DD Mon YYYY", English month names

// The system's monotonic clock in nanoseconds, whatever the test clock says: the bounds of the
// game's own waits (a process group's end, the load watchdog's grace) are counted by it.
int64_t MonotonicNs();
// What is left from now until `until` on that clock, for a wait's timeout; false where it has come.
// Async-signal-safe.
bool LeftUntil(int64_t until, timespec& left);
// Test clock: once set, MilliSecs() returns the test time and Delay advances it
// without sleeping. stepPerCall is added after each MilliSecs() reading;
// stepPerFrame is added by every Flip().
void UseTestClock(int startMs, int stepPerCall = 0, int stepPerFrame = 0);
void AdvanceTestClock(int ms);
void UseRealClock();
bool UsingTestClock();
// Called by Flip(): advances the test clock by its per-frame step.
void ClockFrameTick();
// Tests: called each time the test clock moves on at a Flip or a Delay, so a test can look at
// the frame just shown or inject the input of the next moment. Null removes it.
void SetTestClockHook(std::function<void()> hook);
// BX2_FRAME_MS=N (a whole number, at least 1) starts the test clock advancing N ms per drawn
// frame, so that fades and timers of a run under test repeat exactly. Any other value is
// refused on standard error and the real clock stays.
void ApplyClockFromEnvironment();
// BX2_FRAME_TRACE=FILE (for tests): a byte is appended to FILE at the end of every frame, drawn
// or left out as the same as the one on screen, so that a test can count the frames a still
// screen runs. A file that cannot be written is refused on standard error and nothing is traced.
void ApplyFrameTraceFromEnvironment();
// Called by Flip(): one byte more in the frame trace, when there is one.
void TraceFrame();

// ---------------------------------------------------------------------------
// Random numbers: one seedable generator for the whole game.
void SeedRnd(int seed);
int RndSeed();
int Rand(int a, int b);          // whole number, both ends included, bounds in either order
double Rnd(double a, double b);  // [min, max); equal bounds give that value
float RndFloat();                // [0, 1)
double RndDouble();              // [0, 1)

// ---------------------------------------------------------------------------
// Output, alerts and the outside world. Texts are Latin-1 inside the game.
// One line on standard output, within a bound or dropped (WriteToStandardOutput).
void Print(const std::string& text);
// An alert, its text said on standard error too, where the desktop shows no alert; unless `saidAlready`,
// where standard error has been told what it tells in a line of its own.
void Notify(const std::string& text, bool serious = false, bool saidAlready = false);
// Tests observe alerts through this; when set, no message box is ever shown.
void SetNotifyHook(std::function<void(const std::string&, bool)> hook);
// The window title.
extern std::string AppTitle;
// One reclamation step of the runtime; references are counted, so nothing to do.
inline void GCCollect() {}
// Close audio and graphics in order, then exit with status 0 (or the status set below).
[[noreturn]] void End();
// The same with the given exit status; a run that cannot go on passes kCannotGoOnStatus. From then on
// it is the status End() ends with, as the load watchdog's end too where a signal ends a shutdown step
// that stands in the window system.
[[noreturn]] void End(int status);
// The status of a run that could not go on (no content, no screen, a load error, a failure
// nothing caught).
constexpr int kCannotGoOnStatus = 1;
// Tests set a non-zero status so that an End() they did not expect fails the run.
void SetEndStatus(int status);
// The status End() ends with: a taken signal's, which the load watchdog's end gives too.
int EndStatus();
// Registered by the device modules so End() can close them in order.
void RegisterShutdown(int order, std::function<void()> fn);
void RunShutdown();

// ---------------------------------------------------------------------------
// Latin-1 <-> UTF-8 at the boundary with the system.
// Game text on its way out: a path, standard output and error, a dialog, a browser's address.
// A system name held in the text (below) goes out as its own bytes; everything else is encoded.
// What it gives depends on the text alone.
std::string Latin1ToUtf8(const std::string& latin1);
// A line of game text on standard error, so encoded: what a failure the game recovers from, or a
// damaged file of the player's, tells (the debug log would end a game's start).
void SayOnStandardError(const std::string& text);
// A path the system gave (a folder from the environment, the executable) as game text: its
// Latin-1 spelling when it has one, else its own bytes held between two zero bytes, trailing
// slashes outside. No name of the game's own holds a zero byte, so none spells a held name: two
// different folders never share a text, and a typed name is never taken for a folder's bytes.
// Names made from the game's own text (players, packs, files inside them) never go through here.
// "" for a name with a zero byte in it, which names nothing.
std::string SystemNameToGame(const std::string& utf8);
// Game text to draw with the game's fonts: each held system name spelt in Latin-1, with '?' for a
// letter Latin-1 lacks. For the eyes only: what it gives never names a file.
std::string ShownText(const std::string& latin1);
// Returns false (and leaves out) code points above 255.
bool Utf8ToLatin1(const std::string& utf8, std::string& latin1);
// A system name (UTF-8) as game text when it has a Latin-1 spelling that goes back to the same
// bytes; false when it has none.
bool Latin1SpellingOf(const std::string& utf8, std::string& latin1);
// Decodes UTF-8 into code points; bad bytes become U+FFFD.
std::vector<uint32_t> Utf8Decode(const std::string& utf8);
