// Error reports by code: unknown codes, what each severity logs and raises, repeated codes,
// the recent messages the overlay shows and a damaged table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debuglog.h"
#include "core/errors.h"
#include "core/globals.h"
#include "platform/runtime.h"
#include "support/game_test.h"

namespace {

// Every test starts with an empty log, an empty error table and ten blank recent messages.
class ErrorReports : public GameTest {
protected:
    // Expected logs below are compared as a vector with one element per entry, so a missing, extra
    // or reordered entry fails the test.
    static std::vector<std::string> LogLines() { return DebugLogLines(); }
};

TEST_F(ErrorReports, AnUnknownCodeIsLoggedBareAndThrownAsItsMessage) {
    // The detail is appended in brackets after a space; the same composed text is expected as the
    // thrown value, as the log entry and as the newest recent message.
    const std::string message = std::string(kUnknownErrorMessage) + " (missing.png)";
    EXPECT_EQ(std::string(kUnknownErrorMessage), "An error occured.  (Specifics are unavailable.)");
    EXPECT_EQ(GetErrorMessage(-13), kUnknownErrorMessage);
    // Severity 4 explains the rest of the test: ThrowError logs the text without a prefix and
    // raises it as a std::string, not as a TRuntimeException.
    EXPECT_EQ(GetErrorSeverity(-13), 4);
    try {
        ThrowError(-13, "missing.png");
        FAIL() << "nothing thrown";
    } catch (const std::string& thrown) {
        EXPECT_EQ(thrown, message);
    }
    EXPECT_EQ(LogLines(), std::vector<std::string>{message});
    EXPECT_EQ(g_DebugStrings[0], message);
}

// Severities 1 to 4 log, each with its own prefix or, for 4, none. Values outside 0 to 4, here 5
// and -1, log nothing yet still raise a TRuntimeException.
TEST_F(ErrorReports, ThrowErrorActsOnEachSeverity) {
    enum Raised { kNothing, kRuntimeError, kMessageText };
    struct Case {
        int severity;
        const char* logLine;  // nullptr: no line
        Raised raised;
    } cases[] = {
        {0, nullptr, kNothing},
        {1, " NOTE: Oops (d)", kNothing},
        {2, " WARN: Oops (d)", kRuntimeError},
        {3, " ERR: Oops (d)", kRuntimeError},
        {4, "Oops (d)", kMessageText},
        {5, nullptr, kRuntimeError},
        {-1, nullptr, kRuntimeError},
    };
    for (const Case& c : cases) {
        // The fixture is set up again for each row; without it the log of the row before would
        // still be there and the exact comparison of log lines would fail.
        SetUp();
        // A table row is code, severity, text. The code stays 7 throughout, so a difference
        // between rows comes from the severity.
        SetErrorTable({{7, c.severity, "Oops"}});
        Raised raised = kNothing;
        int result = 0;
        try {
            result = ThrowError(7, "d");
        } catch (const TRuntimeException& e) {
            raised = kRuntimeError;
            EXPECT_EQ(e.error, "Oops (d)");
        } catch (const std::string& s) {
            raised = kMessageText;
            EXPECT_EQ(s, "Oops (d)");
        }
        EXPECT_EQ(raised, c.raised) << "severity " << c.severity;
        // A raise skips the assignment and leaves result at 0, so the returned code can be checked
        // just where ThrowError came back.
        if (raised == kNothing) {
            EXPECT_EQ(result, 7) << "severity " << c.severity;
        }
        std::vector<std::string> expectedLog;
        if (c.logLine) expectedLog.push_back(c.logLine);
        EXPECT_EQ(LogLines(), expectedLog) << "severity " << c.severity;
        // The recent message carries no severity prefix, and it is kept even for the rows that log
        // nothing.
        EXPECT_EQ(g_DebugStrings[0], "Oops (d)") << "severity " << c.severity;
        EXPECT_EQ(g_DebugStrings.size(), 10u);
    }
}

// Two entries come from one fault: ThrowError logs by severity, then Guarded catches what was
// raised and logs its own context followed by the message. At severity 5 ThrowError logs nothing,
// which leaves the one from Guarded.
TEST_F(ErrorReports, ACallersHandlerLogsWhatThrowErrorRaises) {
    struct Case {
        int severity;
        std::vector<std::string> log;
    } cases[] = {
        {2, {" WARN: Missing", "images:Image.Load() Missing"}},
        {3, {" ERR: Missing", "images:Image.Load() Missing"}},
        {4, {"Missing", "images:Image.Load() Missing"}},
        {5, {"images:Image.Load() Missing"}},
    };
    for (const Case& c : cases) {
        SetUp();
        SetErrorTable({{-14, c.severity, "Missing"}});
        // The -1 is what Guarded gives back when the body raises, whether that is a
        // TRuntimeException or a string as at severity 4. The body's own 1 would show that the
        // raise was lost.
        int result = Guarded("images:Image.Load() ", -1, [] {
            ThrowError(-14, "");
            return 1;
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(LogLines(), c.log) << "severity " << c.severity;
    }
}

TEST_F(ErrorReports, TheFirstOfRepeatedCodesWinsAndAnEmptyDetailAddsNothing) {
    // Code -10 stands twice with different severities. Had the second row won, the report would be
    // raised at severity 4 instead of returning -10 with a NOTE entry.
    SetErrorTable({{1, 0, "Note"}, {-10, 1, "Wrong password"}, {-10, 4, "Other"}, {0, 0, ""}});
    EXPECT_EQ(GetErrorMessage(-10), "Wrong password");
    EXPECT_EQ(GetErrorSeverity(-10), 1);
    EXPECT_EQ(ThrowError(-10, ""), -10);
    EXPECT_EQ(LogLines(), std::vector<std::string>{" NOTE: Wrong password"});
    EXPECT_EQ(ThrowError(1, "Loading levels array..."), 1);
    EXPECT_EQ(g_DebugStrings[0], "Note (Loading levels array...)");
    // Severity 0 touches nothing but the recent messages.
    EXPECT_EQ(LogLines().size(), 1u);
    // An empty text still takes a slot: the blank becomes the newest message and pushes the note
    // to index 1.
    EXPECT_EQ(ThrowError(0, ""), 0);
    EXPECT_EQ(g_DebugStrings[0], "");
    EXPECT_EQ(g_DebugStrings[1], "Note (Loading levels array...)");
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(ErrorReports, TheRecentMessagesKeepTheLastTenNewestFirst) {
    SetErrorTable({{1, 0, "Note"}});
    // Eleven reports go into ten slots, so "1" drops out: index 0 holds "11" and index 9 holds
    // "2".
    for (int i = 1; i <= 11; ++i) ThrowError(1, std::to_string(i));
    ASSERT_EQ(g_DebugStrings.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_DebugStrings[i], "Note (" + std::to_string(11 - i) + ")");
    EXPECT_EQ(g_DebugLog, "");

    // Before start-up has made the list, a report still goes through.
    g_DebugStrings.clear();
    // The code comes back as usual, and the cleared list is left empty: a report shifts messages
    // within the existing slots and does not create them.
    EXPECT_EQ(ThrowError(1, "early"), 1);
    EXPECT_TRUE(g_DebugStrings.empty());
}

TEST_F(ErrorReports, ATableWithShortCodeColumnIsCaughtByTheLookups) {
    // The lookups scan the column they read; a shorter code column raises a bad index.
    g_errorcode = {};
    // Severity and message have one row each while the code column has none, so the scan fails on
    // its first read of a code.
    g_errorseverity = {2};
    g_errormessage = {"Text"};
    // Each lookup catches the bad index itself, logs it under its own name and returns an empty
    // value, not the text and severity 4 that an unknown code gets.
    EXPECT_EQ(GetErrorMessage(3), "");
    EXPECT_EQ(GetErrorSeverity(3), 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{std::string("parser:GetErrorMessage() ") + kBadIndexMessage,
                                                    std::string("parser:GetErrorSeverity() ") + kBadIndexMessage}));
}

}  // namespace
