// The session bus SDL's start connects to: none is launched where the session has none.
#include "platform/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The bus libdbus looks for where none is named: a socket of ours at $XDG_RUNTIME_DIR/bus.
bool SessionBusInRuntimeFolder() {
    const char* const folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) return false;
    struct stat st;
    return stat((std::string(folder) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

}  // namespace

bool SessionHasABus() { return std::getenv(kSessionBusVariable) || SessionBusInRuntimeFolder(); }

int WithoutLaunchingASessionBus(const std::function<int()>& start) {
    const char* const variable = kSessionBusVariable;
    if (SessionHasABus()) return start();
    // No transport libdbus knows: the connection fails at once, before any launch, and SDL goes
    // on without the bus for the rest of the run.
    setenv(variable, "disabled:", 1);
    const int result = start();
    unsetenv(variable);
    return result;
}
