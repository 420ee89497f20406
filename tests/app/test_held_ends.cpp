// The games a failed save kept from a player's file at the program's ends: every road out writes
// them before anything that can stand for long (an alert, xdg-open's wait) and before the players
// go, and a game start whose pack logs faults ends the run even where the error log cannot be
// written, the games then written or said lost; and the log is the main thread's alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app_support.h"
#include "players/played_games.h"
#include "support/child.h"
#include "support/scratch_folder.h"

namespace {

using namespace app_test;

class HeldEnds : public MainProgramTest {
protected:
    // The records in the current player's file now.
    size_t RecordsOnDisk() const { return ExtractListFromXML(ReadText(PlayerPath()), "gameStat").size(); }
    // A finished game the player's file lacks, as a failed save leaves it.
    void HoldAGame() {
        universe().playersArray.at(universe().currentPlayerIndex)->AddGameStat(StatOf({.score = 100, .level = 2}));
    }
    // Each alert says, on standard output, how many records the player's file held as it came up.
    void CountRecordsAtTheAlert() {
        SetNotifyHook([this](const std::string&, bool) {
            Print("an alert over " + std::to_string(RecordsOnDisk()) + " records");
        });
    }
};

TEST_F(HeldEnds, EveryRoadOutWritesThemBeforeItsAlertOrWaitAndBeforeThePlayersGo) {
    // An xdg-open that writes down how many records the file held as it was asked, and fails.
    const ScratchFolder stub;
    const std::string seen = stub.path() + "/seen.txt";
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\n/bin/grep -o '<gameStat>' '" << PlayerPath()
                                             << "' | /usr/bin/wc -l > '" << seen << "'\nexit 4\n";
    std::filesystem::permissions(stub.path() + "/xdg-open", std::filesystem::perms::owner_all);
    const auto noScreenLogged = [](int severity) {
        for (size_t i = 0; i < g_errorcode.size(); ++i) {
            if (g_errorcode[i] == -15) g_errorseverity[i] = severity;
        }
    };
    const struct Case {
        const char* what;
        std::function<void()> road;
        bool fault;
        bool alert;
        int status;
    } cases[] = {
        {"the end of the outer loop", [] { std::_Exit(ShutDown()); }, false, false, 0},
        {"the end of the outer loop after a fault", [] { std::_Exit(ShutDown()); }, true, true, 0},
        {"Quit after a fault", [] { QuitFromMainMenu(); }, true, true, 0},
        {"Help after a fault", [] { HelpFromMainMenu(); }, true, true, 0},
        {"Help, its browser failing", [] { HelpFromMainMenu(); }, false, true, kCannotGoOnStatus},
        {"a failure nothing caught", [] { EndOnUncaughtFailure("a test's failure"); }, false, true, 1},
        {"no screen, which is logged", [&] { noScreenLogged(1), EndWithoutScreen(); }, false, true, 1},
        {"no screen, which is not logged", [&] { noScreenLogged(0), EndWithoutScreen(); }, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on fresh folders.
        TearDown();
        SetUp();
        std::filesystem::remove(seen);
        const ChildResult child = RunInChild([&] {
            setenv("PATH", stub.path().c_str(), 1);
            StartUp();
            HoldAGame();
            if (c.fault) AddLineToDebugLog("level:Level.Update() a fault");
            CountRecordsAtTheAlert();
            c.road();
        });
        EXPECT_EQ(child.exitStatus, c.status) << child.err;
        EXPECT_EQ(child.out.find("an alert over ") != std::string::npos, c.alert) << child.out;
        EXPECT_EQ(child.out.find("an alert over 0 records"), std::string::npos) << child.out;
        if (std::filesystem::exists(seen)) {
            EXPECT_EQ(ReadText(seen), "1\n") << "xdg-open was waited for before the game was written";
        }
        EXPECT_EQ(RecordsOnDisk(), 1u) << child.err;
    }
}

// A pack whose game start logs faults (a first level that cannot be read) ends the run
// with the load error's status though its log cannot be written: on a full disk the held game is
// said lost, and where only the log's place is taken (a folder stands there) it is written, before
// the alert that says the log could not be saved.
TEST_F(HeldEnds, AGameStartWhosePackLogsFaultsEndsTheRunWhereItsLogCannotBeWritten) {
    std::filesystem::remove(dataFolder + "data/packs/quickpack/levels/one.xml");
    const struct {
        const char* what;
        bool fullDisk;
    } cases[] = {{"a full disk", true}, {"a folder where the log goes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(userFolder + "bx2_error_log.txt");
        std::filesystem::remove_all(userFolder + "data/players");
        const ChildResult child = RunInChild([&] {
            StartUp();
            HoldAGame();
            if (c.fullDisk) {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {64, 64};
                setrlimit(RLIMIT_FSIZE, &limit);
            } else {
                std::filesystem::create_directory(userFolder + "bx2_error_log.txt");
            }
            CountRecordsAtTheAlert();
            Script player({{"New Game", [] { Press('N'); }}, {"Normal", [] { Press('N'); }}});
            RunOuterLoop(state, false);
        });
        EXPECT_EQ(child.exitStatus, kCannotGoOnStatus) << child.err;
        // The folder in the log's place is named.
        const std::string why = c.fullDisk ? "" : " (a folder stands there)";
        EXPECT_NE(child.err.find("Could not save the following message to the error log" + why +
                                 ": Brondelvix 2! generated some errors when trying to load this game pack."),
                  std::string::npos)
            << child.err;
        if (c.fullDisk) {
            EXPECT_NE(child.err.find("1 game of the player \"" + kPlayer + "\" could not be saved, and is lost.\n"),
                      std::string::npos)
                << child.err;
            EXPECT_EQ(RecordsOnDisk(), 0u);
        } else {
            EXPECT_NE(child.out.find("an alert over 1 records"), std::string::npos) << child.out;
            EXPECT_EQ(RecordsOnDisk(), 1u) << child.err;
        }
    }
}

// The debug log is the main thread's: a line another thread adds (the load watchdog's, as it writes
// what is held and ends the run) is said on standard error, the log and its count of faults left as
// they were, so that the two threads never share them.
TEST(HeldEndsLog, ALineFromAnotherThreadIsSaidOnStandardErrorAndLeavesTheLogAlone) {
    const ChildResult child = RunInChild([] {
        g_DebugLog = "main:a line\n";
        const int faults = g_totalErrors;
        std::thread([] { AddLineToDebugLog("player:Player.SaveToFile() a fault"); }).join();
        std::_Exit(g_DebugLog == "main:a line\n" && g_totalErrors == faults ? 0 : 10);
    });
    // 10: the other thread's line went into the log.
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.err, "player:Player.SaveToFile() a fault\n");
    EXPECT_EQ(child.out, "");
}

}  // namespace
