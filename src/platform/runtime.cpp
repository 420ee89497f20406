// The runtime: backend choice, exceptions, clock, random numbers, output, alerts and exit.
#include "platform/runtime.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/alert_window.h"
#include "platform/display_watch.h"
#include "platform/input.h"
#include "platform/load_watchdog.h"
#include "platform/session_bus.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {
Backend g_backend = Backend::Headless;

bool g_testClock = false;
int64_t g_testNow = 0;
int g_stepPerCall = 0;
int g_stepPerFrame = 0;
int g_frameTrace = -1;  // BX2_FRAME_TRACE's file, when a test asks for one

// The 32-bit Mersenne Twister (MT19937): for a seed it draws exactly what std::mt19937 draws,
// which the seeded replays and recorded runs rely on. Its own because play draws thousands of
// numbers a step: the standard one keeps its state in 64-bit words and refills and tempers one
// word at a time, while these loops over 32-bit words are ones the compiler vectorises.
class Twister {
public:
    explicit Twister(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed) {
        state_[0] = seed;
        for (uint32_t i = 1; i < kN; ++i) state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        next_ = kN;
    }

    uint32_t operator()() {
        if (next_ >= kN) Refill();
        return tempered_[next_++];
    }

private:
    static constexpr uint32_t kN = 624;
    static constexpr uint32_t kM = 397;

    static uint32_t Twist(uint32_t word, uint32_t following, uint32_t distant) {
        const uint32_t y = (word & 0x80000000u) | (following & 0x7fffffffu);
        return distant ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
    }

    static uint32_t Temper(uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    [[gnu::noinline]] void Refill() {
        uint32_t i = 0;
        for (; i < kN - kM; ++i) state_[i] = Twist(state_[i], state_[i + 1], state_[i + kM]);
        for (; i < kN - 1; ++i) state_[i] = Twist(state_[i], state_[i + 1], state_[i + kM - kN]);
        state_[kN - 1] = Twist(state_[kN - 1], state_[0], state_[kM - 1]);
        for (uint32_t j = 0; j < kN; ++j) tempered_[j] = Temper(state_[j]);
        next_ = 0;
    }

    uint32_t state_[kN];
    uint32_t tempered_[kN];
    uint32_t next_ = kN;
};

Twister g_rng(0x1234);
int g_seed = 0x1234;

std::function<void()> g_testClockHook;

std::function<void(const std::string&, bool)> g_notifyHook;
std::multimap<int, std::function<void()>> g_shutdown;
// Atomic: the load watchdog's thread ends the run with it.
std::atomic<int> g_endStatus = 0;
// A hook that only the process that set it runs, never a copy forked from it, and once: taken before
// it runs, so that a failure inside it that ends the run does not run it again.
class OwnHook {
public:
    void Set(std::function<void()> hook) {
        hook_ = std::move(hook);
        owner_ = getpid();
        unrun_ = hook_ != nullptr;
    }
    void RunOnce() {
        auto hook = std::move(hook_);
        hook_ = nullptr;
        if (hook && getpid() == owner_) hook();
        unrun_ = false;
    }
    // Set in this process, and not yet run to its end; read from any thread.
    bool Unrun() const { return unrun_ && getpid() == owner_; }

private:
    std::function<void()> hook_;
    pid_t owner_ = 0;
    std::atomic<bool> unrun_{false};
};
OwnHook g_heldWrites;
OwnHook g_endedWithTheDisplay;
pid_t g_displayOwner = 0;  // the game's own process, as against a copy forked from it
}  // namespace

const char* const kNullAccessMessage = "Attempt to access field or method of Null object";
const char* const kBadIndexMessage = "Attempt to index array element beyond array length";
std::string AppTitle = "Brondelvix 2!";

void SetBackend(Backend backend) { g_backend = backend; }
Backend CurrentBackend() { return g_backend; }
bool IsHeadless() { return g_backend == Backend::Headless; }
Backend BackendFromEnvironment() {
    const char* v = std::getenv("BX2_HEADLESS");
    return (v && std::string(v) == "1") ? Backend::Headless : Backend::Real;
}

void RuntimeError(const std::string& message) { throw TRuntimeException(message); }

// ---------------------------------------------------------------------------
int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool LeftUntil(int64_t until, timespec& left) {
    const int64_t ns = until - MonotonicNs();
    if (ns <= 0) return false;
    left = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    return true;
}

int MilliSecs() {
    if (g_testClock) {
        int now = static_cast<int>(static_cast<uint32_t>(g_testNow));
        g_testNow += g_stepPerCall;
        return now;
    }
    // Counted from boot, so a timestamp of 0 never looks recent; wraps like a 32-bit
    // counter, and callers only take differences.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void Delay(int ms) {
    if (ms <= 0) return;
    if (g_testClock) {
        g_testNow += ms;
        if (g_testClockHook) g_testClockHook();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseTestClock(int startMs, int stepPerCall, int stepPerFrame) {
    g_testClock = true;
    g_testNow = startMs;
    g_stepPerCall = stepPerCall;
    g_stepPerFrame = stepPerFrame;
}
void AdvanceTestClock(int ms) { g_testNow += ms; }
void UseRealClock() { g_testClock = false; }
bool UsingTestClock() { return g_testClock; }
void ClockFrameTick() {
    if (!g_testClock) return;
    g_testNow += g_stepPerFrame;
    if (g_testClockHook) g_testClockHook();
}
void SetTestClockHook(std::function<void()> hook) { g_testClockHook = std::move(hook); }

void ApplyClockFromEnvironment() {
    const char* v = std::getenv("BX2_FRAME_MS");
    if (!v) return;
    // Digits only: a sign, a space or a unit would hide a typing mistake in a test script.
    long long ms = 0;
    bool ok = *v != 0;
    for (const char* c = v; ok && *c; ++c) {
        ok = *c >= '0' && *c <= '9';
        ms = ms * 10 + (*c - '0');
        if (ms > 1000000) ok = false;
    }
    if (!ok || ms < 1) {
        WriteToStandardError("BX2_FRAME_MS must be a whole number of milliseconds from 1 to 1000000, not \"" +
                             std::string(v) + "\"; the real clock is used.\n");
        return;
    }
    // Far from 0, which the game takes for "never happened".
    UseTestClock(100000, 0, static_cast<int>(ms));
}

void ApplyFrameTraceFromEnvironment() {
    if (g_frameTrace >= 0) close(g_frameTrace);
    g_frameTrace = -1;
    const char* v = std::getenv("BX2_FRAME_TRACE");
    if (!v || !*v) return;
    // A terminal named there is written to, never made the game's own.
    g_frameTrace = open(v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (g_frameTrace >= 0) return;
    WriteToStandardError("BX2_FRAME_TRACE names a file that cannot be written, \"" + std::string(v) +
                         "\"; no frames are traced.\n");
}

void TraceFrame() {
    if (g_frameTrace < 0) return;
    // A test counts bytes; a write that fails only leaves it short, and its wait says so.
    [[maybe_unused]] const ssize_t written = write(g_frameTrace, ".", 1);
}

static std::string FormatLocalTime(const char* format) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    if (std::string(format) == "date") {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::snprintf(buf, sizeof buf, "%02d %s %04d", tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    return buf;
}
std::string CurrentTime() { return FormatLocalTime("time"); }
std::string CurrentDate() { return FormatLocalTime("date"); }

// ---------------------------------------------------------------------------
void SeedRnd(int seed) {
    g_seed = seed;
    g_rng.Seed(static_cast<uint32_t>(seed));
}
int RndSeed() { return g_seed; }

double RndDouble() {
    // 53 random bits: never reaches 1.
    uint64_t hi = g_rng() >> 5, lo = g_rng() >> 6;
    return (static_cast<double>(hi) * 67108864.0 + static_cast<double>(lo)) / 9007199254740992.0;
}
float RndFloat() {
    float f = static_cast<float>(g_rng() >> 8) / 16777216.0f;
    return f;
}
int Rand(int a, int b) {
    if (b < a) std::swap(a, b);
    int64_t range = static_cast<int64_t>(b) - a + 1;
    return static_cast<int>(a + static_cast<int64_t>(RndDouble() * static_cast<double>(range)));
}
double Rnd(double a, double b) {
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    double v = a + RndDouble() * (b - a);
    return v < b ? v : a;
}

// ---------------------------------------------------------------------------
void Print(const std::string& text) {
    // Within the bound or dropped: a launcher's log that stalled holds no game over in its line.
    const std::string out = Latin1ToUtf8(text) + "\n";
    WriteToStandardOutput(out.data(), out.size());
}

void SetNotifyHook(std::function<void(const std::string&, bool)> hook) { g_notifyHook = std::move(hook); }

void Notify(const std::string& text, bool serious, bool saidAlready) {
    std::string utf8 = Latin1ToUtf8(text);
    if (!saidAlready) WriteToStandardError(utf8 + "\n");
    if (g_notifyHook) {
        g_notifyHook(text, serious);
        return;
    }
    if (IsHeadless()) return;
    // An alert only where a window system answers; never block without a display. A player who
    // has asked the program to end is not kept waiting on one.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return;
    if (TerminationSignalPending()) return;
    // Play's hold on the pointer would keep every click in the game's window, the alert's too.
    ReleasePointer();
    // The game's own window looks and answers the same on every desktop. SDL's box, whose look
    // depends on the dialog program and fonts installed, serves only where that window will not
    // open; its forked copy of the game ends as the game does when the display goes, which
    // trying the window has arranged already.
    if (ShowAlertWindow(AppTitle, ShownText(text))) return;
    // SDL waits for zenity, or for that copy, through any signal: a signal ends what it waits for
    // instead, so that it ends the run as it does the game's own window. Its process may be no client
    // of the game's display (zenity on another), and SDL reads nothing meanwhile: the watch ends the
    // run where the display it stands on goes.
    const std::string wrapped = WrappedForSdlBox(utf8);
    // Nor does it launch a session bus where the session has none, as SDL's start does not. Around the
    // box's wait, whose own environment for what the box forks (an X display that never answered
    // taken away) is set after the bus's.
    WaitEndedByTerminationSignal([&] {
        ForkingWithoutLaunchingASessionBus([&] {
            WaitForTheBox([&] {
                SDL_ShowSimpleMessageBox(serious ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, AppTitle.c_str(),
                                         wrapped.c_str(), nullptr);
            });
        });
    });
}

void RegisterShutdown(int order, std::function<void()> fn) { g_shutdown.emplace(order, std::move(fn)); }
void RunShutdown() {
    auto fns = std::move(g_shutdown);
    g_shutdown.clear();
    for (auto& [order, fn] : fns) fn();
}
// Under the gate, as the load watchdog's end writes what is held from a thread of its own.
void SetHeldWrites(std::function<void()> write) {
    const WriteGate gate;
    g_heldWrites.Set(std::move(write));
}
void WriteWhatIsHeld() {
    // The claim and the writes as one: the watchdog's end finds what is held written whole, or not
    // begun.
    const WriteGate gate;
    // Every end begins here: from now on it is this one, where the load watchdog's end is not.
    ClaimTheRunsEnd();
    g_heldWrites.RunOnce();
}
bool WhatIsHeldStandsUnwritten() { return g_heldWrites.Unrun(); }
void EndWithAlert(const std::string& text, bool serious, int status) {
    WriteWhatIsHeld();
    // The status a signal at SDL's box ends the run with, should the watchdog end it there.
    SetEndStatus(status);
    Notify(text, serious);
    End(status);
}
void OwnTheDisplay() {
    if (g_displayOwner == 0) g_displayOwner = getpid();
}
void EndAsTheDisplayWentAway(const char* line) {
    // Before any watch began, taken for the game: what is held is lost otherwise, and a copy's
    // WriteWhatIsHeld writes nothing.
    if (g_displayOwner != 0 && getpid() != g_displayOwner) _exit(kCannotGoOnStatus);
    // Once: two threads may find the loss together (the main thread, and the watch of a Wayland
    // connection or a connection of Xlib's own); the later one waits for the first one's end.
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    PutStandardErrorBack();
    WriteToStandardError(line, std::strlen(line));
    // Plain files can still be written.
    WriteWhatIsHeld();
    g_endedWithTheDisplay.RunOnce();
    _exit(kCannotGoOnStatus);
}
void SetEndedWithTheDisplay(std::function<void()> end) { g_endedWithTheDisplay.Set(std::move(end)); }
void SetEndStatus(int status) { g_endStatus = status; }
int EndStatus() { return g_endStatus; }
void End() { End(g_endStatus); }
void End(int status) {
    g_endStatus = status;
    WriteWhatIsHeld();
    RunShutdown();
    // Neither standard stream holds anything to flush: every line of the game's went to its writer
    // whole, and stdio's standard output is unbuffered (KeepStandardStreams).
    // Static destructors must not race the audio thread, which is closed by now.
    std::_Exit(status);
}

// ---------------------------------------------------------------------------
namespace {

// A system name without a Latin-1 spelling stands in game text as its own bytes between two zero
// bytes: the one byte that neither the text entry (characters from 32 up), nor a folder listing,
// nor the environment can give, so that no name of the game's own spells it.
constexpr char kHeld = '\0';

// Where the held name that opens at `at` closes (its second zero byte); npos when none opens there.
size_t HeldNameEnd(const std::string& text, size_t at) {
    if (text[at] != kHeld) return std::string::npos;
    const size_t end = text.find(kHeld, at + 1);
    return end == at + 1 ? std::string::npos : end;
}

void AppendUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void SayOnStandardError(const std::string& text) {
    // A line that could not be written (a full disk, a reader gone, a stream that takes no more)
    // silences none after it.
    WriteToStandardError(Latin1ToUtf8(text) + "\n");
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (size_t i = 0; i < latin1.size();) {
        if (const size_t end = HeldNameEnd(latin1, i); end != std::string::npos) {
            out.append(latin1, i + 1, end - i - 1);
            i = end + 1;
        } else {
            AppendUtf8(out, static_cast<unsigned char>(latin1[i++]));
        }
    }
    return out;
}

std::string SystemNameToGame(const std::string& utf8) {
    // The system reads a name only up to a zero byte: such a name (from a settings file) names
    // another folder than it says.
    if (utf8.find('\0') != std::string::npos) return "";
    std::string latin1;
    if (Latin1SpellingOf(utf8, latin1)) return latin1;
    // Trailing slashes stay outside, so that a path below it is joined as below any folder.
    const size_t end = utf8.find_last_not_of('/') + 1;
    return kHeld + utf8.substr(0, end) + kHeld + utf8.substr(end);
}

std::string ShownText(const std::string& latin1) {
    std::string out;
    for (size_t i = 0; i < latin1.size();) {
        const size_t end = HeldNameEnd(latin1, i);
        if (end == std::string::npos) {
            out += latin1[i++];
            continue;
        }
        for (uint32_t code : Utf8Decode(latin1.substr(i + 1, end - i - 1))) {
            out += code <= 255 ? static_cast<char>(code) : '?';
        }
        i = end + 1;
    }
    return out;
}

std::vector<uint32_t> Utf8Decode(const std::string& utf8) {
    std::vector<uint32_t> out;
    size_t i = 0, n = utf8.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms could smuggle a "/" or a zero into a name; surrogates and
        // values past U+10FFFF are not characters.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool Utf8ToLatin1(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    bool all = true;
    for (uint32_t cp : Utf8Decode(utf8)) {
        if (cp > 255) {
            all = false;
            continue;
        }
        latin1 += static_cast<char>(cp);
    }
    return all;
}

bool Latin1SpellingOf(const std::string& utf8, std::string& latin1) {
    if (!Utf8ToLatin1(utf8, latin1)) return false;
    // Every character encoded, a zero byte too: the spelling is the text's alone.
    std::string back;
    for (char c : latin1) AppendUtf8(back, static_cast<unsigned char>(c));
    return back == utf8;
}
