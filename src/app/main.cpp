// The game's entry point: the standard streams, the user whose rights the run has, and the process's
// signals are the game's from the first moment, then the command line goes to the main program,
// which never returns.
#include <string>
#include <vector>

#include "app/brondelvix.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    KeepStandardStreams();
    // Before any thread starts and anything is opened: a copy run as root on a player's files acts
    // with the player's rights alone.
    TakeUserFilesOwnersRights();
    ArmBrokenPipeSignal();
    ArmTerminationSignals();
    RunBrondelvix(std::vector<std::string>(argv + 1, argv + argc));
}
