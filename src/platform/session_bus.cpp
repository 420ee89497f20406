// The session bus SDL's start connects to: none is launched where the session has none.
#include "platform/session_bus.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// The environment a process forked during ForkingWithoutLaunchingASessionBus starts with; null
// elsewhen.
std::atomic<char**> g_forkedEnvironment{nullptr};

// What GiveForkedProcessesTheirEnvironment gave in place of the game's own; empty where nothing was.
std::vector<std::string> g_givenEnvironment;

// In the forked process, with one thread: a pointer's store, safe there whatever the game's other
// threads held as it forked.
void GiveTheForkedProcessItsEnvironment() {
    if (char** const environment = g_forkedEnvironment.load()) environ = environment;
}

}  // namespace

// An address set but empty names no bus: libdbus takes it as unset, and launches one.
bool SessionHasABus() {
    const char* const named = std::getenv(kSessionBusVariable);
    return (named && *named) || SessionBusInRuntimeFolder();
}

int WithoutLaunchingASessionBus(const std::function<int()>& start) {
    const char* const variable = kSessionBusVariable;
    if (SessionHasABus()) return start();
    const bool emptyBefore = std::getenv(variable) != nullptr;
    // No transport libdbus knows: the connection fails at once, before any launch, and SDL goes
    // on without the bus for the rest of the run.
    setenv(variable, "disabled:", 1);
    const int result = start();
    if (emptyBefore) {
        setenv(variable, "", 1);
    } else {
        unsetenv(variable);
    }
    return result;
}

std::vector<char*> EnvironmentLaunchingNoBus(std::string& noBus) {
    std::vector<char*> env;
    const bool named = SessionHasABus();
    noBus = std::string(kSessionBusVariable) + "=disabled:";
    // An empty address goes where the absent one takes its place: the first of two would be read.
    for (char** entry = environ; *entry; ++entry) {
        if (!named && *entry == std::string(kSessionBusVariable) + "=") continue;
        env.push_back(*entry);
    }
    if (!named) env.push_back(noBus.data());
    env.push_back(nullptr);
    return env;
}

void GiveForkedProcessesTheirEnvironment(const std::vector<std::string>& environment) {
    g_givenEnvironment = environment;
}

void ForkingWithoutLaunchingASessionBus(const std::function<void()>& wait) {
    const bool given = !g_givenEnvironment.empty();
    if (!given && SessionHasABus()) {
        wait();
        return;
    }
    [[maybe_unused]] static const int atFork = pthread_atfork(nullptr, nullptr, GiveTheForkedProcessItsEnvironment);
    std::string noBus;
    std::vector<char*> environment;
    if (given) {
        // Without a bus of its own to name: none is launched for it either.
        for (std::string& variable : g_givenEnvironment) environment.push_back(variable.data());
        noBus = std::string(kSessionBusVariable) + "=disabled:";
        environment.push_back(noBus.data());
        environment.push_back(nullptr);
    } else {
        environment = EnvironmentLaunchingNoBus(noBus);
    }
    g_forkedEnvironment = environment.data();
    wait();
    g_forkedEnvironment = nullptr;
}
