// The session bus SDL's start connects to: none is launched where the session has none, and one that
// does not answer is taken for none.
#include "platform/session_bus.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/within_the_bound.h"

namespace {

// No transport libdbus knows: a connection to it fails at once, before any launch, and SDL goes on
// without the bus for the rest of the run.
constexpr char kNoBus[] = "disabled:";

std::string NoBusEntry() { return std::string(kSessionBusVariable) + "=" + kNoBus; }

// The bus libdbus looks for where none is named: a socket of ours at $XDG_RUNTIME_DIR/bus; empty where
// there is none.
std::string SessionBusInRuntimeFolder() {
    const char* const folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) return "";
    const std::string socket = std::string(folder) + "/bus";
    struct stat st;
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid() ? socket : "";
}

// The address libdbus connects to for the session: the one named, else its socket in the runtime
// folder; empty where neither is there. An address set but empty names no bus: libdbus takes it as
// unset, and launches one.
std::string SessionBusAddress() {
    const char* const named = std::getenv(kSessionBusVariable);
    if (named && *named) return named;
    const std::string socket = SessionBusInRuntimeFolder();
    return socket.empty() ? "" : "unix:path=" + socket;
}

// A value of an address's entry, its bytes past the plain ones written %XX.
std::string Unescaped(const std::string& value) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            plain += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            plain += value[i];
        }
    }
    return plain;
}

// The Unix socket one entry of an address names (unix:path=, unix:abstract= or unix:runtime=yes);
// false for any other, which is libdbus's own to try.
bool SocketOf(const std::string& entry, sockaddr_un& where, socklen_t& length) {
    if (!entry.starts_with("unix:")) return false;
    where = {};
    where.sun_family = AF_UNIX;
    length = 0;
    for (size_t from = 5; from < entry.size();) {
        const size_t end = std::min(entry.find(',', from), entry.size());
        const std::string pair = entry.substr(from, end - from);
        from = end + 1;
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = pair.substr(0, equals);
        std::string value = Unescaped(pair.substr(equals + 1));
        const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
        if (key == "runtime" && value == "yes" && runtime) value = std::string(runtime) + "/bus";
        const size_t at = key == "abstract" ? 1 : 0;
        if ((key != "path" && key != "abstract" && key != "runtime") || value.size() + at >= sizeof where.sun_path) {
            continue;
        }
        std::memcpy(where.sun_path + at, value.data(), value.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + value.size() + (at == 0 ? 1 : 0));
    }
    return length != 0;
}

// Connected to the first of the address's entries that takes the connection, as libdbus tries them in
// turn; -1 where none did.
int ConnectedToTheBus(const std::string& address) {
    for (size_t from = 0; from < address.size();) {
        const size_t end = std::min(address.find(';', from), address.size());
        sockaddr_un where;
        socklen_t length = 0;
        const bool unix = SocketOf(address.substr(from, end - from), where, length);
        from = end + 1;
        if (!unix) continue;
        const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bus >= 0 && connect(bus, reinterpret_cast<const sockaddr*>(&where), length) == 0) return bus;
        if (bus >= 0) close(bus);
    }
    return -1;
}

// The bus's first message to a new connection, Hello, as libdbus sends it: a method call of the bus's
// own, in this machine's byte order, with no body.
std::string Hello() {
    std::string message = {std::endian::native == std::endian::little ? 'l' : 'B', 1, 0, 1};
    const auto number = [&message](uint32_t value) { message.append(reinterpret_cast<const char*>(&value), 4); };
    number(0);  // the body's length
    number(1);  // the message's serial
    number(0);  // the header fields' length, set once they are written
    const auto field = [&](char code, char type, const std::string& value) {
        while (message.size() % 8 != 0) message += '\0';
        message += {code, 1, type, 0};
        number(static_cast<uint32_t>(value.size()));
        message += value;
        message += '\0';
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const auto fields = static_cast<uint32_t>(message.size() - 16);
    std::memcpy(message.data() + 12, &fields, 4);
    while (message.size() % 8 != 0) message += '\0';
    return message;
}

// What `bus` sent, read until `enough` holds of it, or until it ended the connection (a word of its own
// too); for the look's process, which the bound ends.
std::string Awaited(int bus, bool (*enough)(const std::string&)) {
    std::string got;
    char part[256];
    while (!enough(got)) {
        const ssize_t read = recv(bus, part, sizeof part, 0);
        if (read == 0 || (read < 0 && errno != EINTR)) break;
        if (read > 0) got.append(part, static_cast<size_t>(read));
    }
    return got;
}

// The first exchange with the bus at `address`, as SDL's start makes it before it goes on: the
// handshake of the game's credentials, then Hello, whose answer is the bus's first message. Returns
// once the bus has spoken (an answer, a refusal, or the connection closed), or at once where nothing
// there took the connection, as libdbus's own connect then fails at once.
void AskTheBus(const std::string& address) {
    const int bus = ConnectedToTheBus(address);
    if (bus < 0) return;
    std::string hex;
    for (const char digit : std::to_string(getuid())) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(digit));
        hex += pair;
    }
    const std::string asked = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
    const auto sent = [bus](const std::string& message) {
        return send(bus, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
    };
    const bool accepted = sent(asked) && Awaited(bus, [](const std::string& got) {
                                             return got.find("\r\n") != std::string::npos;
                                         }).starts_with("OK ");
    // The answer's fixed header is the bus's first message.
    if (accepted && sent("BEGIN\r\n" + Hello())) Awaited(bus, [](const std::string& got) { return got.size() >= 16; });
    close(bus);
}

// The bus as last looked at: its address, and whether it answered within the bound.
struct Looked {
    std::string address;
    bool answers;
};
std::optional<Looked> g_looked;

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

bool SessionHasABus() {
    const std::string address = SessionBusAddress();
    if (address.empty()) return false;
    if (g_looked && g_looked->address == address) return g_looked->answers;
    const bool answers = LookedAtWithinTheBound({[address] {
                             AskTheBus(address);
                             return std::string();
                         }})
                             .front()
                             .has_value();
    g_looked = Looked{address, answers};
    if (!answers && !TerminationSignalPending()) {
        WriteToStandardError("The session bus \"" + OneLine(address) + "\" did not answer Brondelvix 2! within " +
                             std::to_string(kDisplayAnswerWait.count() / 1000) + " s; the game goes on without it.\n");
    }
    return answers;
}

int WithoutLaunchingASessionBus(const std::function<int()>& start) {
    if (SessionHasABus()) return start();
    // No thread reads the environment meanwhile (MadeWithinTheBound): none of those has started yet.
    assert(!ABoundedThreadStarted() && "the environment written while a bounded thread may read it");
    const char* const named = std::getenv(kSessionBusVariable);
    const std::optional<std::string> before = named ? std::optional<std::string>(named) : std::nullopt;
    setenv(kSessionBusVariable, kNoBus, 1);
    const int result = start();
    if (before) {
        setenv(kSessionBusVariable, before->c_str(), 1);
    } else {
        unsetenv(kSessionBusVariable);
    }
    return result;
}

std::vector<char*> EnvironmentLaunchingNoBus(std::string& noBus) {
    std::vector<char*> env;
    const bool named = SessionHasABus();
    noBus = NoBusEntry();
    const std::string entry = std::string(kSessionBusVariable) + "=";
    // The bus's entry, empty or not answering, goes where the absent one takes its place: the first of
    // two would be read.
    for (char** variable = environ; *variable; ++variable) {
        if (!named && std::string(*variable).starts_with(entry)) continue;
        env.push_back(*variable);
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
        noBus = NoBusEntry();
        environment.push_back(noBus.data());
        environment.push_back(nullptr);
    } else {
        environment = EnvironmentLaunchingNoBus(noBus);
    }
    g_forkedEnvironment = environment.data();
    wait();
    g_forkedEnvironment = nullptr;
}
