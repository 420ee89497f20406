// Tests of the runtime: random numbers, the clock, checked access, text conversion,
// console output, alerts, shutdown order and what every end writes first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "platform/runtime.h"
#include "platform/session_bus.h"
#include "platform/standard_streams.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/silent_session_bus.h"
#include "support/support.h"

namespace {

TEST(Random, RandStaysInRangeAndReachesBothEnds) {
    struct Case {
        int a, b;
    };
    const Case cases[] = {{1, 6}, {6, 1}, {-3, 3}, {0, 1}, {-10, -8}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 2}};
    SeedRnd(42);
    for (const Case& c : cases) {
        int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = Rand(c.a, c.b);
            ASSERT_GE(v, lo) << c.a << ".." << c.b;
            ASSERT_LE(v, hi) << c.a << ".." << c.b;
            seen.insert(v);
        }
        EXPECT_EQ(seen.count(lo), 1u) << c.a << ".." << c.b;
        EXPECT_EQ(seen.count(hi), 1u) << c.a << ".." << c.b;
    }
    EXPECT_EQ(Rand(7, 7), 7);
}

TEST(Random, RealDrawsStayInTheirHalfOpenRange) {
    SeedRnd(7);
    for (int i = 0; i < 5000; ++i) {
        double d = RndDouble();
        float f = RndFloat();
        double r = Rnd(5.0, -2.5);
        ASSERT_TRUE(d >= 0.0 && d < 1.0) << d;
        ASSERT_TRUE(f >= 0.0f && f < 1.0f) << f;
        ASSERT_TRUE(r >= -2.5 && r < 5.0) << r;
    }
    EXPECT_EQ(Rnd(3.25, 3.25), 3.25);
    EXPECT_EQ(Rnd(-1.0, -1.0), -1.0);
}

TEST(Random, SeedRepeatsTheSequence) {
    auto draw = [] {
        std::ostringstream out;
        for (int i = 0; i < 20; ++i)
            out << Rand(1, 100) << ' ' << Rnd(0.0, 10.0) << ' ' << RndFloat() << ' ' << RndDouble() << ';';
        return out.str();
    };
    SeedRnd(12345);
    EXPECT_EQ(RndSeed(), 12345);
    std::string first = draw();
    SeedRnd(12345);
    EXPECT_EQ(draw(), first);
    SeedRnd(12346);
    EXPECT_NE(draw(), first);
}

// Seeded replays and recorded runs hold the game to the standard Mersenne Twister's numbers:
// over several refills of its state, from seeds at both ends of the range.
TEST(Random, DrawsTheStandardMersenneTwistersNumbers) {
    for (int seed : {0, 1, 99, 0x1234, 12345, INT_MAX, -1, INT_MIN}) {
        SCOPED_TRACE(seed);
        SeedRnd(seed);
        std::mt19937 standard(static_cast<uint32_t>(seed));
        for (int i = 0; i < 2000; ++i) {
            const uint64_t hi = standard() >> 5, lo = standard() >> 6;
            const double d = (static_cast<double>(hi) * 67108864.0 + static_cast<double>(lo)) / 9007199254740992.0;
            ASSERT_EQ(RndDouble(), d) << "draw " << i;
            ASSERT_EQ(RndFloat(), static_cast<float>(standard() >> 8) / 16777216.0f) << "draw " << i;
        }
    }
}

class TestClock : public ::testing::Test {
protected:
    void TearDown() override { UseRealClock(); }
};

TEST_F(TestClock, StepsPerCallAndFrameAndDelayAdvanceIt) {
    UseTestClock(1000, 5, 16);
    EXPECT_TRUE(UsingTestClock());
    EXPECT_EQ(MilliSecs(), 1000);
    EXPECT_EQ(MilliSecs(), 1005);
    Delay(100);
    EXPECT_EQ(MilliSecs(), 1110);
    ClockFrameTick();
    EXPECT_EQ(MilliSecs(), 1131);
    AdvanceTestClock(-36);
    EXPECT_EQ(MilliSecs(), 1100);
    Delay(-50);  // nothing happens for negative delays
    EXPECT_EQ(MilliSecs(), 1105);
}

TEST_F(TestClock, WrapsAsASigned32BitCount) {
    UseTestClock(INT_MAX - 1, 1);
    int before = MilliSecs();
    EXPECT_EQ(MilliSecs(), INT_MAX);
    int after = MilliSecs();
    EXPECT_EQ(after, INT_MIN);
    // Durations are wrap-around differences.
    EXPECT_EQ(static_cast<int>(static_cast<uint32_t>(after) - static_cast<uint32_t>(before)), 2);
}

TEST_F(TestClock, RealClockMovesWithDelay) {
    UseTestClock(5, 0, 0);
    UseRealClock();
    EXPECT_FALSE(UsingTestClock());
    int start = MilliSecs();
    Delay(30);
    int elapsed = static_cast<int>(static_cast<uint32_t>(MilliSecs()) - static_cast<uint32_t>(start));
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 5000);
}

TEST(Clock, TimeAndDateTexts) {
    EXPECT_TRUE(std::regex_match(CurrentTime(), std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << CurrentTime();
    EXPECT_TRUE(std::regex_match(
        CurrentDate(), std::regex("(0[1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                  "[0-9]{4}")))
        << CurrentDate();
}

std::string RaisedText(const std::function<void()>& body) {
    try {
        body();
    } catch (const TRuntimeException& e) {
        return e.ToString();
    }
    return "(nothing raised)";
}

TEST(CheckedAccess, NullAndBadIndexRaiseTheGameException) {
    std::shared_ptr<int> none;
    int* raw = nullptr;
    std::vector<int> three{1, 2, 3};
    EXPECT_EQ(RaisedText([&] { Deref(none); }), kNullAccessMessage);
    EXPECT_EQ(RaisedText([&] { Deref(raw); }), kNullAccessMessage);
    EXPECT_EQ(RaisedText([&] { At(three, -1); }), kBadIndexMessage);
    EXPECT_EQ(RaisedText([&] { At(three, 3); }), kBadIndexMessage);
    EXPECT_EQ(RaisedText([&] { At(three, 1LL << 40); }), kBadIndexMessage);
    EXPECT_EQ(RaisedText([] { RuntimeError("Out of bricks"); }), "Out of bricks");
    EXPECT_STREQ(kNullAccessMessage, "Attempt to access field or method of Null object");
    EXPECT_STREQ(kBadIndexMessage, "Attempt to index array element beyond array length");

    auto value = std::make_shared<int>(9);
    EXPECT_EQ(Deref(value), 9);
    At(three, 2) = 30;
    EXPECT_EQ(three[2], 30);
}

// Each index type checked against the same table. An index below zero reaches an unsigned
// type wrapped to its top, where it must still raise rather than read past the end.
template <class I>
void CheckIndexType(const char* typeName) {
    struct Case {
        long long index;
        bool inRange;
    };
    const Case cases[] = {{-1, false}, {-3, false}, {0, true}, {2, true}, {3, false}, {4, false}};
    std::vector<int> three{10, 20, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(typeName) + " index " + std::to_string(c.index));
        const I i = static_cast<I>(c.index);
        if (c.inRange) {
            EXPECT_EQ(&At(three, i), &three[static_cast<size_t>(c.index)]);
        } else {
            EXPECT_EQ(RaisedText([&] { At(three, i); }), kBadIndexMessage);
        }
    }
}

TEST(CheckedAccess, EveryIndexTypeRaisesOutsideTheArray) {
    CheckIndexType<int>("int");
    CheckIndexType<long long>("long long");
    CheckIndexType<int64_t>("int64_t");
    CheckIndexType<size_t>("size_t");
    CheckIndexType<unsigned>("unsigned");
    // The far ends of the signed types, which no narrowing may bring back into range.
    std::vector<int> one{1};
    EXPECT_EQ(RaisedText([&] { At(one, INT_MIN); }), kBadIndexMessage);
    EXPECT_EQ(RaisedText([&] { At(one, LLONG_MIN); }), kBadIndexMessage);
    EXPECT_EQ(RaisedText([&] { At(one, LLONG_MAX); }), kBadIndexMessage);
}

TEST(Text, Latin1RoundTripsThroughUtf8) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string utf8 = Latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 127u + 2u * 128u);
    std::string back;
    EXPECT_TRUE(Utf8ToLatin1(utf8, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
}

// Folders the system names alike in the game's text (one in UTF-8, one in Latin-1 bytes; one
// whose UTF-8 spells in Latin-1 the bytes of a letter Latin-1 lacks) stay apart, whichever the game
// met first, and a message names each with its own bytes whatever follows it.
TEST(Text, FoldersSpeltAlikeKeepTheirOwnBytesInEitherOrder) {
    struct Pair {
        const char* what;
        std::string utf8, bytes;  // the folder in UTF-8 with a Latin-1 spelling; the other's bytes
    };
    const Pair pairs[] = {
        {"caf\xC3\xA9 and caf\\xE9", "caf\xC3\xA9", "caf\xE9"},
        {"\xC3\x90\xC2\xA7 and \xD0\xA7", "\xC3\x90\xC2\xA7", "\xD0\xA7"},
    };
    for (const Pair& pair : pairs) {
        for (const bool utf8First : {true, false}) {
            SCOPED_TRACE(std::string(pair.what) + (utf8First ? ", the UTF-8 one first" : ", the other first"));
            const std::string above = utf8First ? "/first/" : "/second/";
            const std::string names[] = {above + pair.utf8, above + pair.bytes};
            std::string texts[2];
            for (const int i : utf8First ? std::vector<int>{0, 1} : std::vector<int>{1, 0}) {
                texts[i] = SystemNameToGame(names[i]);
            }
            EXPECT_NE(texts[0], texts[1]);
            for (const int i : {0, 1}) {
                EXPECT_EQ(Latin1ToUtf8(texts[i]), names[i]);
                EXPECT_EQ(Latin1ToUtf8(texts[i] + "/Vostrand/bx2.lock"), names[i] + "/Vostrand/bx2.lock");
                EXPECT_EQ(Latin1ToUtf8("\"" + texts[i] + "\" (gone)"), "\"" + names[i] + "\" (gone)");
                EXPECT_EQ(Latin1ToUtf8(texts[i] + " (gone)"), names[i] + " (gone)");
            }
        }
    }
}

// A name typed in the game (here the Latin-1 spelling of a Japanese letter's UTF-8 bytes) is text,
// beside a folder named by that letter: it goes out in UTF-8 and a listing spells it back.
TEST(Text, ATypedNameIsNeverTakenForAFoldersBytes) {
    const std::string letter = "\xE5\xB9\xB4";  // the folder's bytes, and the typed Latin-1 text
    const std::string typedUtf8 = "\xC3\xA5\xC2\xB9\xC2\xB4";
    const std::string data = SystemNameToGame(letter + "/");
    EXPECT_EQ(Latin1ToUtf8(data + "data/strings.xml"), letter + "/data/strings.xml");
    EXPECT_EQ(ShownText(data), "?/");
    struct Case {
        std::string text, utf8;
    };
    const Case cases[] = {
        {letter, typedUtf8},
        {"players/" + letter + "/player.xml", "players/" + typedUtf8 + "/player.xml"},
        {"\"" + letter + "\"", "\"" + typedUtf8 + "\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Latin1ToUtf8(c.text), c.utf8);
        EXPECT_EQ(ShownText(c.text), c.text);
    }
    std::string spelt;
    EXPECT_TRUE(Latin1SpellingOf(typedUtf8, spelt));
    EXPECT_EQ(spelt, letter);
    EXPECT_FALSE(Latin1SpellingOf(letter, spelt));
}

TEST(Text, Utf8Decoding) {
    const uint32_t bad = 0xFFFD;
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {"plain", "Ab1", {'A', 'b', '1'}},
        {"two bytes", "\xC3\xA9", {233}},
        {"three bytes", "\xE2\x82\xAC", {8364}},
        {"four bytes", "\xF0\x9F\x8E\xB2", {0x1F3B2}},
        {"cut-off three-byte sequence", "a\xE2\x82", {'a', bad, bad}},
        {"cut-off four-byte sequence", "\xF0\x9F", {bad, bad}},
        {"lone continuation", "\x80x", {bad, 'x'}},
        {"bad continuation", "\xC3(", {bad, '('}},
        {"overlong slash", "\xC0\xAF", {bad, bad}},
        {"surrogate", "\xED\xA0\x80", {bad, bad, bad}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
        {"zero byte kept", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy lets the sanitizer catch a read past the end.
        std::unique_ptr<char[]> exact(new char[c.utf8.size()]);
        std::copy(c.utf8.begin(), c.utf8.end(), exact.get());
        EXPECT_EQ(Utf8Decode(std::string(exact.get(), c.utf8.size())), c.codes) << c.name;
    }

    std::string latin1;
    EXPECT_FALSE(Utf8ToLatin1("5\xE2\x82\xAC!", latin1));
    EXPECT_EQ(latin1, "5!");
    EXPECT_FALSE(Utf8ToLatin1("x\xC3", latin1));
    EXPECT_EQ(latin1, "x");
}

// Runs `body` with standard output sent to a file and returns what it wrote.
std::string CaptureStdout(const std::function<void()>& body) {
    char path[] = "/tmp/bx2-stdout-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    return text;
}

// Standard output and standard error each get the text as one UTF-8 line: a player's Latin-1 name
// encoded, a folder the system named without a Latin-1 spelling byte for byte.
TEST(Output, PrintAndStandardErrorWriteOneUtf8Line) {
    const std::string folder = SystemNameToGame("/home/\xE2\x82\xAC");  // the euro sign, which Latin-1 lacks
    const struct {
        std::string text, line;
    } texts[] = {
        {"Caf\xE9 au lait", "Caf\xC3\xA9 au lait\n"},
        {"", "\n"},
        {"A game of Zo\xEB could not be saved.", "A game of Zo\xC3\xAB could not be saved.\n"},
        {"\"" + folder + "/data/players/Zo\xEB\" stays.", "\"/home/\xE2\x82\xAC/data/players/Zo\xC3\xAB\" stays.\n"},
    };
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> say;
    } outlets[] = {
        {"Print", [](const std::string& text) { return CaptureStdout([&] { Print(text); }); }},
        {"SayOnStandardError",
         [](const std::string& text) {
             testing::internal::CaptureStderr();
             SayOnStandardError(text);
             return testing::internal::GetCapturedStderr();
         }},
    };
    for (const auto& outlet : outlets) {
        for (const auto& t : texts) EXPECT_EQ(outlet.say(t.text), t.line) << outlet.what;
    }
}

// A line that standard error could not take (a full disk under a redirected standard error) is lost
// alone: every line after it is said once there is room again. The streams as the game keeps them.
TEST(Output, ALineStandardErrorCouldNotTakeSilencesNoLaterOne) {
    const ChildResult child = RunInChild([] {
        KeepStandardStreams();
        const int pipe = dup(STDERR_FILENO);
        const int full = open("/dev/full", O_WRONLY);
        if (pipe < 0 || full < 0 || dup2(full, STDERR_FILENO) < 0) std::_Exit(5);
        SayOnStandardError("lost on a full disk");
        dup2(pipe, STDERR_FILENO);
        SayOnStandardError("said once there is room");
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(child.err, "said once there is room\n");
}

class Alerts : public ::testing::Test {
protected:
    void TearDown() override {
        SetNotifyHook(nullptr);
        SetBackend(Backend::Headless);
    }
    EnvGuard display_{"DISPLAY"}, wayland_{"WAYLAND_DISPLAY"};
};

TEST_F(Alerts, HookReceivesTheAlertInsteadOfAMessageBox) {
    std::vector<std::pair<std::string, bool>> seen;
    SetNotifyHook([&](const std::string& text, bool serious) { seen.emplace_back(text, serious); });
    // Even on the real backend with a display named, the hook takes the alert.
    SetBackend(Backend::Real);
    setenv("DISPLAY", ":93", 1);
    Notify("Pack \xE9t\xE9 missing", true);
    Notify("Saved");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("Pack \xE9t\xE9 missing"), true));
    EXPECT_EQ(seen[1], std::make_pair(std::string("Saved"), false));
}

TEST_F(Alerts, NeverBlocksWithoutADisplayOrWhenHeadless) {
    struct Case {
        Backend backend;
        const char* display;
    };
    const Case cases[] = {{Backend::Real, nullptr}, {Backend::Headless, ":93"}};
    for (const Case& c : cases) {
        SetBackend(c.backend);
        unsetenv("WAYLAND_DISPLAY");
        if (c.display) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        testing::internal::CaptureStderr();
        Notify("No sound device", false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "No sound device\n");
    }
}

// SDL's start, which looks for the session bus, finds it named absent only where the session has
// none, or one that never answers, and the made-up name goes as the start returns: the game's
// environment is as it was, an empty address or one that did not answer too.
TEST(OutsideWorld, TheBusIsNamedAbsentOnlyWhileSdlStartsAndOnlyWhereTheSessionHasNone) {
    EnvGuard bus(kSessionBusVariable), runtime("XDG_RUNTIME_DIR");
    ScratchFolder empty, withBus;
    ASSERT_FALSE(empty.path().empty());
    ASSERT_FALSE(withBus.path().empty());
    // Where libdbus looks when no bus is named: a socket of the user's.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/bus", withBus.path().c_str());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(socketFd);
    // Nothing takes the connection there: libdbus fails at once, and the bus is left to it.
    const std::string nothingThere = "unix:path=" + empty.path() + "/bus";
    const SilentSessionBus silent;
    ASSERT_FALSE(silent.Address().empty());
    const struct {
        const char* what;
        std::optional<std::string> named, runtimeFolder, seen;
    } cases[] = {
        {"no bus", std::nullopt, empty.path(), "disabled:"},
        {"a bus named", nothingThere, empty.path(), nothingThere},
        {"a bus in the runtime folder", std::nullopt, withBus.path(), std::nullopt},
        {"no runtime folder", std::nullopt, std::nullopt, "disabled:"},
        {"an empty address", "", empty.path(), "disabled:"},
        {"a bus that never answers", silent.Address(), empty.path(), "disabled:"},
    };
    const auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    const auto get = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(kSessionBusVariable, c.named);
        set("XDG_RUNTIME_DIR", c.runtimeFolder);
        std::optional<std::string> seen;
        EXPECT_EQ(WithoutLaunchingASessionBus([&] {
                      seen = get(kSessionBusVariable);
                      return 7;
                  }),
                  7);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(get(kSessionBusVariable), c.named) << "the environment as it was";
    }
}

// A bus that takes the connection and never answers holds nothing: it is asked within the bound,
// named absent for what the game starts (its own entry gone, the first of two being the one read), and
// said once on standard error, however often it is looked at.
TEST(OutsideWorld, ASessionBusThatNeverAnswersIsTakenForNoneOnceTheBoundRunsOutAndSaidOnce) {
    const SilentSessionBus silent;
    ASSERT_FALSE(silent.Address().empty());
    const ChildResult child = RunInChild([&] {
        setenv(kSessionBusVariable, silent.Address().c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        const bool first = SessionHasABus();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const bool again = SessionHasABus();
        std::string noBus, given;
        const std::vector<char*> environment = EnvironmentLaunchingNoBus(noBus);
        for (const char* const* entry = environment.data(); *entry; ++entry) {
            if (std::string(*entry).starts_with(std::string(kSessionBusVariable) + "="))
                given += *entry + std::string(";");
        }
        std::printf("%s %s %s|%s", first ? "a bus" : "none", again ? "a bus" : "none",
                    took >= 2000 && took < 2500 ? "within the bound" : std::to_string(took).c_str(), given.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "none none within the bound|DBUS_SESSION_BUS_ADDRESS=disabled:;");
    EXPECT_EQ(child.err, "The session bus \"" + silent.Address() +
                             "\" did not answer Brondelvix 2! within 2 s; the game goes on without it.\n");
}

// What a variable, the bus's by default, is in a process forked now, which says it through a pipe:
// "unset" where the variable is not there.
std::string BusSeenByAFork(const char* variable = kSessionBusVariable) {
    int said[2];
    if (pipe(said) != 0) return "no pipe";
    const pid_t forked = fork();
    if (forked == 0) {
        const char* const bus = std::getenv(variable);
        const std::string seen = bus ? bus : "unset";
        [[maybe_unused]] const ssize_t written = write(said[1], seen.data(), seen.size());
        std::_Exit(0);
    }
    close(said[1]);
    std::string seen;
    char part[256];
    for (ssize_t got; (got = read(said[0], part, sizeof part)) > 0;) seen.append(part, static_cast<size_t>(got));
    close(said[0]);
    waitpid(forked, nullptr, 0);
    return seen;
}

// SDL's box forks what shows it: a process forked while it stands finds the bus named absent where
// the session has none, and the bus there is where it has one; the game's own environment is left
// alone, and a process forked after the box finds it as it is.
TEST(OutsideWorld, WhatTheBoxForksFindsTheBusNamedAbsentOnlyWhereTheSessionHasNone) {
    EnvGuard bus(kSessionBusVariable), runtime("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const struct {
        const char* what;
        const char* named;
        const char* forkedWithin;
    } cases[] = {
        {"no bus", nullptr, "disabled:"},
        {"a bus named", "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.named) {
            setenv(kSessionBusVariable, c.named, 1);
        } else {
            unsetenv(kSessionBusVariable);
        }
        const std::string own = c.named ? c.named : "unset";
        std::string within, ownWithin;
        ForkingWithoutLaunchingASessionBus([&] {
            within = BusSeenByAFork();
            const char* const bus = std::getenv(kSessionBusVariable);
            ownWithin = bus ? bus : "unset";
        });
        EXPECT_EQ(within, c.forkedWithin);
        EXPECT_EQ(ownWithin, own) << "the game's own environment";
        EXPECT_EQ(BusSeenByAFork(), own) << "forked after the box";
    }
}

// An environment given to what the box forks (root's own, for a refusal found while threads run) is
// what a process forked while the box stands starts with, its bus named absent even where the game's
// names one; the game's own environment is left as it is, and so is what a process forked after the
// box finds. In a child, as what is given stays for the rest of the run.
TEST(OutsideWorld, WhatTheBoxForksStartsWithAnEnvironmentGivenItAndTheGamesOwnStaysAsItIs) {
    const ChildResult run = RunInChild([] {
        setenv("HOME", "/home/player", 1);
        setenv(kSessionBusVariable, "unix:path=/run/user/1000/bus", 1);
        GiveForkedProcessesTheirEnvironment({"HOME=/root", "KEPT=kept"});
        std::string within;
        ForkingWithoutLaunchingASessionBus([&] {
            within = BusSeenByAFork("HOME") + " " + BusSeenByAFork("KEPT") + " " + BusSeenByAFork() + " " +
                     std::getenv("HOME");
        });
        std::printf("%s|%s %s", within.c_str(), BusSeenByAFork("HOME").c_str(), BusSeenByAFork().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "/root kept disabled: /home/player|/home/player unix:path=/run/user/1000/bus");
}

// The frame time a test run asks for through the environment.
TEST_F(TestClock, FrameTimeFromTheEnvironment) {
    EnvGuard frameMs("BX2_FRAME_MS");
    struct Case {
        const char* value;  // nullptr: not set
        int step;           // 0: the real clock stays, else ms per frame
        bool refused;
    };
    const Case cases[] = {
        {nullptr, 0, false}, {"16", 16, false}, {"1", 1, false},      {"1000000", 1000000, false},
        {"0", 0, true},      {"", 0, true},     {"-5", 0, true},      {"16ms", 0, true},
        {" 16", 0, true},    {"1.5", 0, true},  {"1000001", 0, true}, {"99999999999999999999", 0, true},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? std::string("\"") + c.value + "\"" : "unset";
        UseRealClock();
        if (c.value) {
            setenv("BX2_FRAME_MS", c.value, 1);
        } else {
            unsetenv("BX2_FRAME_MS");
        }
        testing::internal::CaptureStderr();
        ApplyClockFromEnvironment();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("BX2_FRAME_MS") != std::string::npos, c.refused) << label << ": " << said;
        EXPECT_EQ(UsingTestClock(), c.step != 0) << label;
        if (c.step == 0) continue;
        // Time stands still between frames and moves by the step at each one.
        int start = MilliSecs();
        EXPECT_EQ(MilliSecs(), start) << label;
        ClockFrameTick();
        ClockFrameTick();
        EXPECT_EQ(MilliSecs() - start, 2 * c.step) << label;
    }
}

TEST(Shutdown, RunsInOrderOnce) {
    std::string order;
    RegisterShutdown(2, [&] { order += "graphics;"; });
    RegisterShutdown(1, [&] { order += "audio;"; });
    RunShutdown();
    RunShutdown();
    EXPECT_EQ(order, "audio;graphics;");
}

// --- What the run holds: every end writes it first, once, in the process that set it, and before
// an ending alert, which can stand for long. The display's loss then ends what was to end with it
// (Help's xdg-open), in that process too; no other end does.

// Each step of an end appends its name to one file, so that the test reads their order.
void Step(const std::string& path, const std::string& name) { std::ofstream(path, std::ios::app) << name << ";"; }

TEST(HeldWrites, EveryEndWritesWhatIsHeldOnceFirstAndBeforeItsAlert) {
    const ScratchFolder folder;
    const std::string steps = folder.path() + "/steps.txt";
    const struct Case {
        const char* what;
        std::function<void()> road;
        std::string order;
        int status;
        const char* said = nullptr;  // all of standard error, where it matters
    } cases[] = {
        {"End", [] { End(); }, "held;shutdown;", 0},
        {"End with a status", [] { End(5); }, "held;shutdown;", 5},
        {"an ending alert", [] { EndWithAlert("Why it ends", true, 1); }, "held;alert;shutdown;", 1},
        {"the held games written before the end", [] { WriteWhatIsHeld(), End(2); }, "held;shutdown;", 2},
        {"a held write that ends the run itself",
         [&] {
             SetHeldWrites([&] { Step(steps, "held"), End(4); });
             End(6);
         },
         "held;shutdown;", 4},
        // A copy forked from the game (SDL's message box forks one) ends with what it inherited.
        {"a forked copy's end, then the game's",
         [] {
             const pid_t copy = fork();
             if (copy == 0) End(7);
             waitpid(copy, nullptr, 0);
             End(8);
         },
         "shutdown;held;shutdown;", 8},
        // The display's loss: said, what is held written, what was to end with it ended, and no
        // shutdown step; in a forked copy, nothing at all.
        {"the display's loss in a forked copy, then in the game",
         [] {
             OwnTheDisplay();
             const pid_t copy = fork();
             if (copy == 0) EndAsTheDisplayWentAway("the copy lost its display\n");
             waitpid(copy, nullptr, 0);
             EndAsTheDisplayWentAway("the game lost its display\n");
         },
         "held;ended;", 1, "the game lost its display\n"},
        // Before any watch of a display began, the process is taken for the game.
        {"the display's loss before any watch began", [] { EndAsTheDisplayWentAway("the game lost its display\n"); },
         "held;ended;", 1, "the game lost its display\n"},
        {"the display's loss before any watch began, in a forked copy, then in the game",
         [] {
             const pid_t copy = fork();
             if (copy == 0) EndAsTheDisplayWentAway("the copy lost its display\n");
             waitpid(copy, nullptr, 0);
             EndAsTheDisplayWentAway("the game lost its display\n");
         },
         "held;ended;", 1, "the copy lost its display\nthe game lost its display\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(steps);
        const ChildResult child = RunInChild([&] {
            SetHeldWrites([&] { Step(steps, "held"); });
            SetEndedWithTheDisplay([&] { Step(steps, "ended"); });
            RegisterShutdown(1, [&] { Step(steps, "shutdown"); });
            SetNotifyHook([&](const std::string&, bool) { Step(steps, "alert"); });
            c.road();
        });
        EXPECT_EQ(child.exitStatus, c.status) << child.err;
        if (c.said) EXPECT_EQ(child.err, c.said);
        std::string order;
        std::getline(std::ifstream(steps), order);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
