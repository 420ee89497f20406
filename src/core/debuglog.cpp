// The debug log: one entry per caught failure or progress note, echoed at once and
// saved whole to the error-log file when it overflows and at the ends of a run.
#include "core/debuglog.h"

#include "core/globals.h"
#include "platform/files.h"
#include "platform/load_watchdog.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"

std::string ErrorLogPath() { return g_userPath + "bx2_error_log.txt"; }

namespace {
const char* const kCouldNotSave = "Could not save the following message to the error log";
}

int AddLineToDebugLog(const std::string& line) {
    // The log is the main thread's alone. Another thread's line (the load watchdog's, writing what is
    // held as it ends the run, which saves no log) is said on standard error, through the writer, which
    // waits for no lock the main thread may hold.
    if (!OnTheMainThread()) {
        SayOnStandardError(line);
        return 0;
    }
    try {
        g_DebugLog += line;
        g_DebugLog += '\n';
        ++g_totalErrors;
        if (g_totalErrors > 500) {
            // A run this full of faults cannot go on.
            WriteDebugLog(std::string("Whoops!  Something has gone very, very wrong.") + "\n\n" +
                              "Please see the file named \"" + ErrorLogPath() + "\" For details.",
                          kCannotGoOnStatus);
        }
        // Print ends the line with LF; the log's echo ends each line with CR LF.
        if (!g_debugLogQuiet) Print(line + "\r");
    } catch (...) {
        // Logging must never fail its caller.
    }
    return 0;
}

void WriteDebugLog(const std::string& message, int endStatus) {
    int written = 0;
    try {
        // The whole log replaces the file atomically (an old read-only file included)
        // and is left read-only.
        // A folder the system names in bytes of its own stands marked by zero bytes in the
        // game's text: the file shows its bytes alone, as standard error does.
        std::string shown = g_DebugLog;
        std::erase(shown, '\0');
        written = WriteWholeFile(ErrorLogPath(), shown, 0444);
    } catch (...) {
        written = 0;
    }
    // The run ends after the alert, which can stand for long, whether the log was saved or not:
    // what it holds is written first. A log not saved whole is never pointed at. A run that cannot go
    // on ends on an error, shown as one where the box has an icon.
    EndWithAlert(written == kWritten
                     ? message
                     : NotWrittenLine(std::string(kCouldNotSave) + "{in the way}", ErrorLogPath()) + ": " + message,
                 endStatus != 0, endStatus == 0 ? EndStatus() : endStatus);
}

int PrintDebugLog() {
    try {
        Print(g_DebugLog + "\r");
    } catch (const std::exception& e) {
        AddLineToDebugLog(std::string("globals:PrintDebugLog() ") + e.what());
    }
    return 0;
}
