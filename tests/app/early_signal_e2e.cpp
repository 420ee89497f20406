// A termination signal in the first moments of a run, before the first frame, through the
// end-to-end harness: the game's handling is in place from the start of its own code, on the real
// backend and headless, and start-up takes it within a second whatever the size of the player's
// files. The run ends with status 0 and leaves the player's files as they were, or as start-up
// makes them whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/own_x_server.h"
#include "support/silent_x_display.h"
#include "universe/prefs.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// What the player's folder holds at the start.
enum class Folder {
    kShippedPrefs,
    kPrefsAtTheBound,  // the largest preferences file that is read
    kHugePrefs,
    kHugePlayer,    // among sound players, its records followed by 60 MB of junk
    kPacksLeftOut,  // before the one pack that plays, many left out for a level name over its limit
};

struct EarlyCase {
    const char* name;
    bool headless;
    Folder folder;
};

// 60 MB of one junk element: far over every bound, and seconds of reading for a start-up that
// reads it whole.
std::string HugeJunk() { return "<junk>" + std::string(60'000'000, 'x') + "</junk>\n"; }

constexpr int kPacksLeftOut = 40;

// The folder of the pack left out i-th, and what is said of it.
std::string PackLeftOut(int i) {
    return i == 0 ? "leftout" : "leftout-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
}
std::string LeftOut(const DataFolder& data, int i) {
    return "The pack \"Quick Pack\" in \"" + data.Path() + "data/packs/" + PackLeftOut(i) +
           "\" is left out: its <levelName> in levels.xml has 300 characters, more than the 256 the game allows.\n";
}

// Packs that start-up reads and leaves out, each for a while (the level names of 10,000 levels,
// the last one over its limit), sorted before the quick pack: a signal that came while one was
// read and is taken only at the next pack kept would wait for all the others.
void AddPacksLeftOut(DataFolder& data) {
    data.AddPack("app/quickpack", "leftout");
    std::string levels = "<levels>\n";
    for (int i = 1; i <= 10000; ++i) {
        levels += "\t<level><levelName>Level " + std::to_string(i) + "</levelName></level>\n";
    }
    levels += "\t<level><levelName>" + std::string(300, 'x') + "</levelName></level>\n</levels>\n";
    std::ofstream(data.Pack("leftout") + "levels.xml") << levels;
    for (int i = 1; i < kPacksLeftOut; ++i) {
        std::filesystem::create_directory_symlink("leftout", data.Path() + "data/packs/" + PackLeftOut(i));
    }
}

// SIGTERM, and the game's end within a second of what it does after it: its processor time, which
// a player's machine gives it whole. On a busy machine a sanitizer build waits for a processor
// several times as long as it works, and the clock would measure the load (1.1 to 1.9 s at a load
// of 40 for 0.1 to 0.3 s of work); a step read on to its end after the signal takes seconds of work.
void ExpectToEndWithinASecondOfItsWork(GameRun& game) {
    const auto signalled = Clock::now();
    const std::optional<Millis> work = game.ProcessorTimeToEnd(SIGTERM);
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - signalled);
    ASSERT_TRUE(work) << "still running " << took.count() << " ms after the signal";
    std::printf("[ e2e ] the game ended %lld ms after the signal, using %lld ms of processor time\n",
                static_cast<long long>(took.count()), static_cast<long long>(work->count()));
    EXPECT_LT(work->count(), 1000) << "processor time from the signal to the end";
}

class EarlySignal : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(EarlySignal, EndsTheRunWithStatus0WithinASecondBeforeTheFirstFrame) {
    const EarlyCase c = GetParam();
    GameOptions options;
    if (c.headless) options.env = {{"BX2_HEADLESS", "1"}};
    std::optional<DataFolder> data;
    if (c.folder == Folder::kPacksLeftOut) {
        data.emplace(std::vector<std::string>{"app/quickpack"});
        AddPacksLeftOut(*data);
        options.dataDir = data->Path();
    }
    GameRun game(options);

    std::string prefs = ShippedPrefs();
    // What start-up may have said, and how it may have made the preferences whole, before the
    // signal came: a huge file is damaged, and start-up goes on until its next step.
    std::string mayBeSaid;
    std::optional<std::string> prefsMadeAnew;
    switch (c.folder) {
        case Folder::kShippedPrefs:
            break;
        case Folder::kPrefsAtTheBound:
            prefs = PaddedTo(prefs, kMaxPreferencesBytes);
            break;
        case Folder::kHugePrefs:
            prefs.insert(prefs.rfind("</prefs>"), HugeJunk());
            mayBeSaid = "The preferences file \"" + game.UserFolder() +
                        "data/prefs.xml\" is larger than any the game writes; the default preferences take its "
                        "place.\nThe damaged preferences file is kept as \"" +
                        game.UserFolder() + "data/prefs.xml.damaged\".\n";
            prefsMadeAnew = ShippedPrefs();
            break;
        case Folder::kHugePlayer: {
            SeedPlayers(game, {{"Alice", {{12000, 3, 90000}}}, {"Bob", {{4000, 2, 60000}}}, {"Carol", {}}});
            const std::string relative = "data/players/Bob/player.xml";
            std::string bob = *game.ReadUserFile(relative);
            bob.insert(bob.rfind("</player>"), HugeJunk());
            std::filesystem::remove(game.UserFolder() + relative);
            game.SeedUserFile(relative, bob, 0444);
            break;
        }
        case Folder::kPacksLeftOut:
            prefs = ShippedPrefs({{"currentPackName", "quickpack"}});
            break;
    }
    game.SeedUserFile("data/prefs.xml", prefs);
    const std::map<std::string, std::string> before = game.UserFiles();

    const auto launched = Clock::now();
    ASSERT_TRUE(game.Start());
    // Not before the program runs its own code: until then any program dies of the signal, and the
    // loader of a sanitizer build alone may take longer than 0.1 s. Its first line comes as start-up
    // begins, well before the first frame.
    ASSERT_TRUE(game.WaitForStdout("Directory creation"));
    std::this_thread::sleep_until(launched + std::chrono::milliseconds(100));
    // Among the packs left out, once the first has been said.
    if (c.folder == Folder::kPacksLeftOut) {
        ASSERT_TRUE(game.WaitForStderr(LeftOut(*data, 0)));
    }
    ExpectToEndWithinASecondOfItsWork(game);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.FramesRun(), 0) << "the signal came before the first frame";
    if (c.folder == Folder::kPacksLeftOut) {
        // Each pack read before the signal was taken, in order; far from all of them.
        std::string said;
        int leftOut = 0;
        while (said.size() < game.Stderr().size() && leftOut < kPacksLeftOut) said += LeftOut(*data, leftOut++);
        EXPECT_EQ(game.Stderr(), said);
        EXPECT_LT(leftOut, kPacksLeftOut / 2) << "packs read after the signal";
    } else if (game.Stderr() != "") {
        EXPECT_EQ(game.Stderr(), mayBeSaid);
    }

    // Start-up may have written the first player's file meanwhile, or made damaged preferences
    // whole, but only whole: a write cut short would leave its temporary file beside the target.
    // The damaged ones are kept as they were.
    const std::map<std::string, std::string> after = game.UserFiles();
    for (const auto& [path, bytes] : before) {
        const auto now = after.find(path);
        ASSERT_NE(now, after.end()) << path << " is gone";
        if (now->second == bytes) continue;
        EXPECT_TRUE(path == "data/prefs.xml" && prefsMadeAnew && now->second == *prefsMadeAnew)
            << path << " changed, to " << now->second.size() << " bytes";
        const auto kept = after.find(path + ".damaged");
        EXPECT_TRUE(kept != after.end() && kept->second == bytes) << path << " is not kept as it was";
    }
    for (const auto& [path, bytes] : after) {
        EXPECT_NE(path.substr(path.rfind('/') + 1, 1), ".") << "a write left unfinished: " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, EarlySignal,
                         ::testing::Values(EarlyCase{"Window", false, Folder::kShippedPrefs},
                                           EarlyCase{"Headless", true, Folder::kShippedPrefs},
                                           EarlyCase{"PreferencesAtTheBound", false, Folder::kPrefsAtTheBound},
                                           EarlyCase{"HugePreferences", false, Folder::kHugePrefs},
                                           EarlyCase{"HugePlayerFile", false, Folder::kHugePlayer},
                                           EarlyCase{"PacksLeftOut", false, Folder::kPacksLeftOut}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal while a sound player file of many years is read ends start-up within a second: the
// reading takes it every few hundred records, not only once the file is done, which takes seconds
// in a sanitizer build. The signal comes the moment the game has read the file in, so that it
// finds the records being read.
TEST(EarlySignalWhileReadingPlayers, EndsStartUpWithinASecondFromInsideALongPlayerFile) {
    GameRun game;
    InitGlobals();
    InitPlayers();
    g_userPath = game.UserFolder();
    SetErrorTable({{1, 0, "Progress note"}});
    std::filesystem::create_directories(g_userPath + "data/players/Zed");
    ASSERT_EQ(WriteLongPlayedPlayer("data/players/", "Zed", 30'000), 1);
    ResetGlobals();
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    const std::string file = game.UserFolder() + "data/players/Zed/player.xml";
    const std::optional<std::string> before = game.ReadUserFile("data/players/Zed/player.xml");

    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_CLOSE_NOWRITE), 0);
    ASSERT_TRUE(game.Start());
    pollfd pending{watch, POLLIN, 0};
    const int ready = poll(&pending, 1, 30'000);
    close(watch);
    ASSERT_EQ(ready, 1) << "the game never read the player file";
    ExpectToEndWithinASecondOfItsWork(game);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.FramesRun(), 0);
    EXPECT_EQ(game.Stderr(), "");
    EXPECT_TRUE(game.ReadUserFile("data/players/Zed/player.xml") == before) << "start-up changed the player's file";
}

// A signal while a library's own loop holds start-up, which no signal reaches: a PNG decoder that
// spins for ever, put in the way of the first picture through LD_PRELOAD, headless. The load watchdog
// ends the run within a second of the signal, with status 0, the player's files as they were. The
// clock counts here, not the processor time: the watchdog waits out its grace asleep.
TEST(EarlySignalInsideALibrary, EndsTheRunWithStatus0WithinASecond) {
    GameRun game({.env = {{"BX2_HEADLESS", "1"}, {"LD_PRELOAD", BX2_SPINNING_DECODER}}});
    SeedPlayers(game, {{"Alice", {{12000, 3, 90000}}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    const std::map<std::string, std::string> before = game.UserFiles();
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForStderr("png_read_info spins\n"));
    const auto signalled = Clock::now();
    const std::optional<Millis> work = game.ProcessorTimeToEnd(SIGTERM, Millis(10'000));
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - signalled);
    ASSERT_TRUE(work) << "still running " << took.count() << " ms after the signal";
    std::printf("[ e2e ] the game ended %lld ms after the signal, using %lld ms of processor time\n",
                static_cast<long long>(took.count()), static_cast<long long>(work->count()));
    EXPECT_LT(took.count(), 1000);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), "png_read_info spins\n");
    // As they were, with nothing beside them (a temporary a write cut short would leave) but the lock.
    std::map<std::string, std::string> after = game.UserFiles();
    after.erase("bx2.lock");
    EXPECT_EQ(after, before);
}

// A start on an X display that never answers: a socket that takes the connection and says nothing,
// or an X server stopped. The game's look at it before SDL's video start waits on it for the bound,
// alone or beside a Wayland display named that is not there. It stands where the load watchdog acts:
// one SIGTERM ends the run at once, with status 0, having said nothing, within a second of the run's
// own time.
struct NeverAnswering {
    const char* name;
    bool stoppedServer;  // else a silent socket
    bool besideWayland;  // a Wayland display named that is not there; else none named
};

void PrintTo(const NeverAnswering& c, std::ostream* os) { *os << c.name; }

class StartOnAnXDisplayThatNeverAnswers : public ::testing::TestWithParam<NeverAnswering> {};

TEST_P(StartOnAnXDisplayThatNeverAnswers, OneSigtermEndsTheRunAtOnce) {
    const NeverAnswering& c = GetParam();
    const NeverAnsweringXDisplay never(c.stoppedServer);
    ASSERT_FALSE(never.Name().empty()) << "Xvfb did not start, or no display number was free";
    const std::string display = never.Name();
    GameOptions options{.env = {{"DISPLAY", display}}};
    if (c.besideWayland) {
        options.env.emplace_back("WAYLAND_DISPLAY", "bx2-not-there");
    } else {
        options.unset = {"WAYLAND_DISPLAY"};
    }
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    ASSERT_TRUE(game.Start());
    const bool connected = game.WaitUntil("the game to connect to the X display", [&] { return ConnectedTo(display); });
    if (!connected) never.GoOn();
    ASSERT_TRUE(connected);
    const auto signalled = Clock::now();
    game.Signal(SIGTERM);
    const bool ended = game.WaitForExit(Millis(1000));
    never.GoOn();
    std::printf("[ e2e ] the game ended %lld ms after the signal\n",
                static_cast<long long>(std::chrono::duration_cast<Millis>(Clock::now() - signalled).count()));
    ASSERT_TRUE(ended) << "the start waits on the X display";
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartOnAnXDisplayThatNeverAnswers,
    ::testing::Values(NeverAnswering{"OnASilentSocket", false, false}, NeverAnswering{"OnAStoppedXServer", true, false},
                      NeverAnswering{"BesideAWaylandDisplayNotThereOnASilentSocket", false, true},
                      NeverAnswering{"BesideAWaylandDisplayNotThereOnAStoppedXServer", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
