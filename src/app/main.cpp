// The game's entry point: the standard streams and the process's signals are the game's from the
// first moment, then the command line goes to the main program, which never returns.
#include <string>
#include <vector>

#include "app/brondelvix.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    KeepStandardStreams();
    ArmBrokenPipeSignal();
    ArmTerminationSignals();
    RunBrondelvix(std::vector<std::string>(argv + 1, argv + argc));
}
