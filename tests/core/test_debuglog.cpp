// The debug log: entries echoed with CR LF, the save to the error-log file on the 501st
// entry (in a child process, since a save ends the process) and the failed saves, which end the
// run all the same, what it holds written before the alert.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "support/child.h"
#include "support/game_test.h"

namespace {

std::string Numbered(int i) { return "entry " + std::to_string(i); }

const std::string kCouldNotSave = "Could not save the following message to the error log: ";

class DebugLogTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        folder = ScratchPath();
        g_userPath = folder + "/";
    }
    std::string folder;
};

}  // namespace

TEST_F(DebugLogTest, AnEntryIsKeptAndEchoedWithCrLf) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(AddLineToDebugLog("io:ReadFileToString() missing"), 0);
    AddLineToDebugLog("");
    AddLineToDebugLog("two\nlines");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "io:ReadFileToString() missing\r\n\r\ntwo\nlines\r\n");
    EXPECT_EQ(g_DebugLog, "io:ReadFileToString() missing\n\ntwo\nlines\n");
    EXPECT_EQ(g_totalErrors, 3);
}

TEST_F(DebugLogTest, ALatin1CharacterIsEchoedAsUtf8) {
    testing::internal::CaptureStdout();
    AddLineToDebugLog("caf\xe9");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\xc3\xa9\r\n");
    EXPECT_EQ(g_DebugLog, "caf\xe9\n");
}

TEST_F(DebugLogTest, PrintDebugLogWritesTheWholeLog) {
    testing::internal::CaptureStdout();
    PrintDebugLog();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n");
    g_DebugLog = "a\nb\n";
    testing::internal::CaptureStdout();
    PrintDebugLog();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\n\r\n");
}

TEST_F(DebugLogTest, FiveHundredEntriesSaveNothing) {
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 500; ++i) AddLineToDebugLog(Numbered(i));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_totalErrors, 500);
    EXPECT_EQ(ModeOf(ErrorLogPath()), -1);
}

TEST_F(DebugLogTest, The501stEntrySavesAlertsAndEnds) {
    // An earlier run's read-only file is replaced.
    std::string path = ErrorLogPath();
    std::ofstream(path) << "old run\n";
    chmod(path.c_str(), 0444);

    ChildResult child = RunInChild([] {
        for (int i = 1; i <= 501; ++i) AddLineToDebugLog(Numbered(i));
    });
    // So many faults end a run that cannot go on.
    EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);

    std::string expectedLog, expectedOut;
    for (int i = 1; i <= 501; ++i) expectedLog += Numbered(i) + "\n";
    for (int i = 1; i <= 500; ++i) expectedOut += Numbered(i) + "\r\n";
    EXPECT_EQ(ReadText(path), expectedLog);
    EXPECT_EQ(ModeOf(path), 0444);
    // The 501st entry is saved but never echoed.
    EXPECT_EQ(child.out, expectedOut);
    std::string alert =
        "Whoops!  Something has gone very, very wrong.\n\nPlease see the file named \"" + path + "\" For details.";
    EXPECT_EQ(child.err, alert + "\n");
}

// Whatever becomes of the save, the run ends with the status asked (the player's own end exits as
// usual, a run that cannot go on says so), what it holds written before the alert, which can stand
// for long; the alert points at the log only where the log was saved whole.
TEST_F(DebugLogTest, EveryBranchWritesWhatIsHeldThenAlertsThroughTheHookAndEndsWithItsStatus) {
    enum class Save { kWhole, kCutShort, kNotOpened };
    const struct {
        const char* what;
        Save save;
    } saves[] = {{"saved whole", Save::kWhole},
                 {"a write that fails part-way (a full disk)", Save::kCutShort},
                 {"a file that cannot be opened", Save::kNotOpened}};
    const struct {
        int endStatus;
        int exitStatus;
    } ends[] = {{0, 0}, {kCannotGoOnStatus, kCannotGoOnStatus}, {5, 5}};
    const std::string steps = folder + "/steps.txt";
    const std::string told = "See the error log.";
    for (const auto& save : saves) {
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(save.what) + ", status " + std::to_string(end.endStatus));
            std::filesystem::remove(steps);
            g_userPath = folder + (save.save == Save::kNotOpened ? "/missing/" : "/");
            ChildResult child = RunInChild([&] {
                if (save.save == Save::kCutShort) {
                    // Every write beyond 200 bytes fails: the log's cannot complete.
                    std::signal(SIGXFSZ, SIG_IGN);
                    struct rlimit limit = {200, 200};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                for (int i = 1; i <= 40; ++i) AddLineToDebugLog(Numbered(i));
                SetHeldWrites([&] { std::ofstream(steps, std::ios::app) << "held;"; });
                SetNotifyHook([&](const std::string& text, bool serious) {
                    std::ofstream(steps, std::ios::app) << (serious ? "serious:" : "plain:") << text << ";";
                });
                WriteDebugLog(told, end.endStatus);
            });
            EXPECT_EQ(child.exitStatus, end.exitStatus) << child.err;
            const std::string alert = save.save == Save::kWhole ? told : kCouldNotSave + told;
            // A run that cannot go on ends on an error, and says so as one.
            EXPECT_EQ(ReadText(steps),
                      std::string("held;") + (end.endStatus == 0 ? "plain:" : "serious:") + alert + ";");
            EXPECT_EQ(ModeOf(ErrorLogPath()), save.save == Save::kWhole ? 0444 : -1);
            std::filesystem::remove(ErrorLogPath());
        }
    }
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedIsNotPointedAt) {
    g_userPath = folder + "/missing/";
    ChildResult child = RunInChild([] {
        for (int i = 1; i <= 501; ++i) AddLineToDebugLog(Numbered(i));
    });
    // So many faults end a run that cannot go on.
    EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
    EXPECT_EQ(ModeOf(ErrorLogPath()), -1);
    EXPECT_EQ(child.err.rfind("Could not save the following message to the error log: Whoops!  Something", 0), 0u)
        << child.err;
    EXPECT_EQ(child.out.find(Numbered(501)), std::string::npos);
}

// The log that overflows on a full disk: the run cannot go on, and ends as when it is saved.
TEST_F(DebugLogTest, AFailedWriteAlertsAndEndsTheRun) {
    ChildResult child = RunInChild([] {
        // Every write beyond 100 bytes fails: the save cannot complete.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int i = 1; i <= 502; ++i) AddLineToDebugLog(Numbered(i));
        _exit(7);
    });
    EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
    // The old file is never half-written: there is none.
    EXPECT_EQ(ModeOf(ErrorLogPath()), -1);
    std::string alert =
        "Could not save the following message to the error log: Whoops!  Something has gone very, very wrong.\n\n"
        "Please see the file named \"" +
        ErrorLogPath() + "\" For details.\n";
    EXPECT_EQ(child.err, alert);
    // The 501st entry is saved, or tried, but never echoed.
    EXPECT_EQ(child.out.find(Numbered(501)), std::string::npos);
}
