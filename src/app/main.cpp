// The game's entry point: the standard streams, a copy run as root kept to root's own files, and the
// process's signals are the game's from the first moment, then the command line goes to the main
// program, which never returns.
#include <string>
#include <vector>

#include "app/brondelvix.h"
#include "platform/files.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    KeepStandardStreams();
    // A broken pipe ends --help's text as a write error. The switches come first, as in any copy.
    ArmBrokenPipeSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    EndOnSwitches(ParseCommandLine(args));
    // Looked at before any thread starts and anything is opened: a copy run as root on another
    // user's files ends, having made nothing.
    const std::string amongOthersFiles = RootsCopyAmongOthersFiles();
    if (!amongOthersFiles.empty()) TakeRootsOwnEnvironment();
    // The standard streams' writers, which an end on another thread then finds running.
    StartStandardStreamWriters();
    ArmTerminationSignals();
    if (!amongOthersFiles.empty()) {
        SetBackend(BackendFromEnvironment());
        EndWithAlert(amongOthersFiles, true, kCannotGoOnStatus);
    }
    RunBrondelvix(args);
}
