// The watch of the display below SDL, on X and on Wayland: the game's windows shown with their
// display watched and let go again, which SDL cannot destroy safely on Wayland, and the program's end
// when the connection breaks while SDL would not find it (X's handlers are x11_display.cpp's).
#include "platform/display_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/load_watchdog.h"
#include "platform/run_ends.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/within_the_bound.h"
#include "platform/x11_display.h"

namespace {

// SDL's own connection, once a window of the game's was made on it: the Wayland display, null on X,
// and the connection's descriptor on either; set before the watch's thread starts, never changed
// after.
std::atomic<wl_display*> g_display{nullptr};
std::atomic<int> g_connection{-1};
// Whether that connection is a compositor's: before any window, the descriptor alone is known.
std::atomic<bool> g_wayland{false};
// While SDL's box stands, the descriptor of the game's own connection to the X display that DISPLAY
// names, where the box may stand though the game's windows are elsewhere; -1 otherwise. Set and taken
// back under the lock the watch looks under, so that it never looks at a descriptor closed meanwhile.
std::atomic<int> g_boxsXDisplay{-1};

// The main thread's stretches inside the window system, counted by it alone; a stretch leaves under
// the lock, which the watch holds as it decides, and for good once it ends the run.
std::atomic<int> g_inside{0};
std::mutex g_leaving;

// The tests' hold on the watch between its look and its decision.
std::atomic<void (*)()> g_beforeDeciding{nullptr};

// Hung up by the other end, looked at without reading: a wait that reads nothing (SDL's for its box)
// finds the compositor's or the X server's end only so.
bool HungUp(int connection) {
    pollfd looked = {connection, POLLRDHUP, 0};
    return connection >= 0 && poll(&looked, 1, 0) == 1 && (looked.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// The game's own connection broken as the client library found it reading (Wayland's keeps the
// error), or hung up.
bool OwnConnectionBroke() {
    wl_display* const display = g_display.load();
    if (display && wl_display_get_error(display) != 0) return true;
    return HungUp(g_connection.load());
}

bool ConnectionBroke() { return OwnConnectionBroke() || HungUp(g_boxsXDisplay.load()); }

[[noreturn]] void EndAsTheConnectionBroke() {
    if (!g_wayland.load() || !OwnConnectionBroke()) EndAsTheXServerWentAway();
    EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
}

// How often the watch looks at the connection: the run ends within this of a break that leaves SDL
// stuck.
constexpr long kWatchIntervalMs = 50;

// A broken connection found while the main thread stands inside the window system, where SDL may
// read it over and over for ever, or wait for a box that never answers: the run ends from here. The
// main thread, inside SDL, touches nothing of the game's meanwhile, and is held at the stretch's end
// once the end is decided. Where it stands elsewhere, its next stretch's start ends the run.
void WatchTheConnection() {
    const timespec interval{0, kWatchIntervalMs * 1'000'000};
    for (;;) {
        nanosleep(&interval, nullptr);
        const std::lock_guard deciding(g_leaving);
        if (!ConnectionBroke()) continue;
        if (void (*const hold)() = g_beforeDeciding.load()) hold();
        if (g_inside.load() > 0) EndAsTheConnectionBroke();
    }
}

// Once for the run, by whichever connection is watched first.
void StartTheWatch() {
    static std::once_flag started;
    std::call_once(started, [] { StartThreadTakingNoSignals(WatchTheConnection); });
}

// SDL also sends a quit as the last window closes: only a broken connection has an error.
int EndOnABrokenConnection(void*, SDL_Event* event) {
    if (event->type != SDL_QUIT || !ConnectionBroke()) return 0;
    EndAsTheConnectionBroke();
}

// The watch ends the run holding its lock, and then takes the write gate for what is held: a main
// thread that began or left a stretch holding the gate would wait for the watch, and the watch for it,
// for ever. So the gate is never held across the window system.
void NeverHoldingTheWriteGate() {
    assert(!HoldsTheWriteGate() && "a stretch inside the window system holds the write gate");
}

// What is left of the answer's wait (kDisplayAnswerWait: one stopped, or hung, holds the run no
// longer), in whole milliseconds for poll, one at least until it runs out.
int MsLeft(std::chrono::steady_clock::time_point until) {
    const auto left = until - std::chrono::steady_clock::now();
    return left.count() <= 0
               ? 0
               : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

// Until the compositor answers a round trip, its connection breaks, or the bound above runs out. Read
// on a queue of its own, so that nothing of SDL's is dispatched here: what SDL's queue gets meanwhile
// waits there for its next pump.
void AskTheCompositor(wl_display* display) {
    wl_event_queue* const queue = wl_display_create_queue(display);
    auto* const onTheQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onTheQueue), queue);
    wl_callback* const done = wl_display_sync(onTheQueue);
    wl_proxy_wrapper_destroy(onTheQueue);
    bool answered = false;
    static const wl_callback_listener kAnswered = {
        [](void* answered, wl_callback*, uint32_t) { *static_cast<bool*>(answered) = true; }};
    wl_callback_add_listener(done, &kAnswered, &answered);
    const auto until = std::chrono::steady_clock::now() + kDisplayAnswerWait;
    while (!answered && wl_display_get_error(display) == 0) {
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            wl_display_dispatch_queue_pending(display, queue);
            continue;
        }
        wl_display_flush(display);
        const int left = MsLeft(until);
        pollfd answer = {wl_display_get_fd(display), POLLIN, 0};
        const int ready = left > 0 ? poll(&answer, 1, left) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready == 0) break;
            continue;
        }
        wl_display_read_events(display);
        wl_display_dispatch_queue_pending(display, queue);
    }
    wl_callback_destroy(done);
    wl_event_queue_destroy(queue);
}

// Asks the X server the same, on the game's own connection to it.
void AskTheXServer(xcb_connection_t* x) {
    const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(x);
    xcb_flush(x);
    const auto until = std::chrono::steady_clock::now() + kDisplayAnswerWait;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* refused = nullptr;
        // At once where the connection has broken.
        if (xcb_poll_for_reply(x, asked.sequence, &reply, &refused)) {
            std::free(reply);
            std::free(refused);
            return;
        }
        const int left = MsLeft(until);
        if (left == 0) break;
        pollfd answer = {xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&answer, 1, left);
    }
    xcb_discard_reply(x, asked.sequence);
}

// Whether something takes connections at the local socket of X display `number`, where xcb looks for
// it (the abstract one, then the file's): a connect that waits for nothing, let go at once.
bool TakenLocally(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const size_t abstract : {1, 0}) {
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0) return false;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + abstract, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        const bool taken = connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN;
        close(probe);
        if (taken) return true;
    }
    return false;
}

// A connection of the game's own to the X display that DISPLAY names, as xcb made it or found none.
struct XConnectAttempt {
    xcb_connection_t* made = nullptr;  // null where none was made
    int error = 0;                     // xcb's error, where it returned with one
    int failure = 0;                   // errno as xcb's connect returned
    // Where it returned with an error, and the caller looks at why: what the system says of the name,
    // within the same bound. The host's lookup (getaddrinfo's answer) for a display over TCP, and
    // whether anything takes connections at the local socket for a local one.
    int hostLookup = 0;
    bool takenLocally = false;
};

// The system's side of why the X display named `name` took no connection (XConnectAttempt): a lookup
// of a host whose name server never answers, as a connect, would hold the caller for long.
void LookAtWhy(const char* name, XConnectAttempt& attempt) {
    char* host = nullptr;
    int number = 0;
    if (!name || !xcb_parse_display(name, &host, &number, nullptr)) return;
    const std::string hostName = host;
    std::free(host);
    if (hostName.empty() || hostName == "unix") {
        attempt.takenLocally = TakenLocally(number);
        return;
    }
    addrinfo wanted = {};
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    attempt.hostLookup = getaddrinfo(hostName.c_str(), nullptr, &wanted, &found);
    if (attempt.hostLookup == 0) freeaddrinfo(found);
}

// The game's own connection to the X display named `name` (DISPLAY's; the library's default where
// none), as xcb makes it or finds none: with `lookAtWhy`, where it found none, what the system says
// of the name too. Whatever xcb writes meanwhile (a refusing server's reason) goes where standard error
// stands at the moment it writes. No bound of its own: the box's connect waits for it on a thread
// (ConnectToTheXDisplayWithinTheBound), the look at a start in a process of its own.
XConnectAttempt ConnectToTheXDisplay(const std::optional<std::string>& name, bool lookAtWhy) {
    errno = 0;
    xcb_connection_t* x = xcb_connect(name ? name->c_str() : nullptr, nullptr);
    const int failure = errno;
    XConnectAttempt result{nullptr, xcb_connection_has_error(x), failure};
    if (result.error != 0) {
        xcb_disconnect(x);
        x = nullptr;
        if (lookAtWhy && name) LookAtWhy(name->c_str(), result);
    }
    result.made = x;
    return result;
}

// The box's connection to the X display that DISPLAY names, within the bound (MadeWithinTheBound),
// while the main thread waits for it inside the window system: the loss of the game's display ends
// the run meanwhile. One made past the bound is let go on its thread; what xcb writes of a refusal,
// then or at once, stays there.
XConnectAttempt ConnectToTheXDisplayWithinTheBound() {
    const std::optional<std::string> name = XDisplayNamed();
    return MadeWithinTheBound<XConnectAttempt>(
               [name] { return ConnectToTheXDisplay(name, false); },
               [](const XConnectAttempt& made) { return made.made ? xcb_get_file_descriptor(made.made) : -1; },
               [](XConnectAttempt& late) {
                   if (late.made) xcb_disconnect(late.made);
               })
        .value_or(XConnectAttempt{});
}

// What SDL's box forks while it stands: none, or the box's processes, with the X display that DISPLAY
// names or without it.
enum class BoxForks { kNone, kBesideTheXDisplay, kWithoutTheXDisplay };
std::atomic<BoxForks> g_boxForks{BoxForks::kNone};

// In a process forked while the box stands, with one thread: SDL's own box in its copy of the game,
// zenity and what zenity starts. Its standard error is /dev/null: a library's words as it connects
// (a refusing X server's reason, which xcb writes whole) and a dialog program's chatter are no line
// of the game's, whose alert the box shows and which said it already. And it goes without DISPLAY
// where the game's own connection to that display was not made, so that neither box waits on one that
// never answers, nor tries one that refused, and the next way shows the box. The environment's entries
// are moved in place, in the copy's own memory: nothing is allocated. After the handler that gives
// the process its environment without a session bus, which is set first (Notify).
void AsTheBoxsProcess() {
    const BoxForks forks = g_boxForks.load();
    if (forks == BoxForks::kNone) return;
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    if (forks != BoxForks::kWithoutTheXDisplay) return;
    char** kept = environ;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) *kept++ = *entry;
    }
    *kept = nullptr;
}

}  // namespace

void WaitForTheBox(const std::function<void()>& show) {
    [[maybe_unused]] static const int taken = pthread_atfork(nullptr, nullptr, AsTheBoxsProcess);
    xcb_connection_t* x = nullptr;
    {
        const InTheWindowSystem inside;
        // Nothing where DISPLAY names no X server that takes it.
        x = ConnectToTheXDisplayWithinTheBound().made;
        const char* const display = std::getenv("DISPLAY");
        g_boxForks = x || !display || !*display ? BoxForks::kBesideTheXDisplay : BoxForks::kWithoutTheXDisplay;
        if (x) {
            {
                const std::lock_guard watched(g_leaving);
                g_boxsXDisplay = xcb_get_file_descriptor(x);
            }
            StartTheWatch();
        }
        show();
        g_boxForks = BoxForks::kNone;
        // A box that ended of its display's loss may have ended before the game's connection broke
        // (zenity reads its display, SDL nothing): each display is asked once more, which one gone
        // cannot answer.
        if (wl_display* const display = g_display.load()) AskTheCompositor(display);
        if (x) AskTheXServer(x);
        if (ConnectionBroke()) EndAsTheConnectionBroke();
    }
    if (!x) return;
    {
        const std::lock_guard watched(g_leaving);
        g_boxsXDisplay = -1;
    }
    xcb_disconnect(x);
}

namespace {

// What `connect` writes to standard error, as a reason in brackets: the X server's reason for a
// refusal, which xcb writes there, or libwayland's word, whose "error: " and sentence's end go.
std::string ReasonCaught(const std::function<void()>& connect) {
    std::string said = CaughtOnStandardError(connect);
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (!said.empty() && (std::isspace(static_cast<unsigned char>(said.back())) || said.back() == '.')) {
        said.pop_back();
    }
    return OneLine(said);
}

// A display named by `what` that took no connection: the library's word where it said one, the
// system's (errno's) where not.
std::string NoConnection(const std::string& what, const std::string& said, int failure) {
    if (!said.empty()) return what + " (" + said + ")";
    return failure != 0 ? what + " (" + std::strerror(failure) + ")" : what;
}

// Why xcb took no connection to the X display named `name`, as `attempt` found it: the connection's
// error, errno as xcb's connect returned (the system's reason only where no server was reached: once
// one is, xcb's reads leave theirs) and the system's word on the name; `said`, what xcb wrote on
// standard error (the server's reason, where it refused with one).
std::string WhyXTookNoConnection(const std::string& name, const XConnectAttempt& attempt, const std::string& said) {
    const std::string display = "the X display \"" + OneLine(name) + "\"";
    char* host = nullptr;
    int number = 0;
    if (attempt.error == XCB_CONN_CLOSED_PARSE_ERR || !xcb_parse_display(name.c_str(), &host, &number, nullptr)) {
        return display + " is not a display name the X library can read";
    }
    const std::string hostName = host;
    std::free(host);
    if (!said.empty()) return display + " refused the connection (" + said + ")";
    const bool local = hostName.empty() || hostName == "unix";
    const int looked = attempt.hostLookup;
    if (looked == EAI_NONAME || looked == EAI_AGAIN || looked == EAI_FAIL || looked == EAI_NODATA) {
        return display + " names a host that could not be found (" + gai_strerror(looked) + ")";
    }
    // Over TCP, a connect that reached no server leaves its own error.
    const int failure = attempt.failure;
    const bool reached = local ? attempt.takenLocally
                               : failure != ECONNREFUSED && failure != ETIMEDOUT && failure != EHOSTUNREACH &&
                                     failure != ENETUNREACH && failure != EADDRNOTAVAIL && failure != EACCES &&
                                     failure != EPERM;
    if (reached) return display + " refused the connection, giving no reason";
    return NoConnection(display + " could not be reached", "", failure);
}

// The look at the X display named `name`, in its process (LookedAtWithinTheBound): empty where it
// took the connection, else why not, with the server's reason where xcb wrote one.
std::string LookAtTheXDisplay(const std::string& name) {
    XConnectAttempt attempt;
    const std::string said = ReasonCaught([&] { attempt = ConnectToTheXDisplay(name, true); });
    if (attempt.made) xcb_disconnect(attempt.made);
    return attempt.error != 0 ? WhyXTookNoConnection(name, attempt, said) : "";
}

// The compositor libwayland would connect SDL to, as it finds it: the connection handed over in
// WAYLAND_SOCKET, which it takes before any other, or else the socket that WAYLAND_DISPLAY names
// ("wayland-0" where unset), in XDG_RUNTIME_DIR where the name is no path.
struct Compositor {
    std::string said;    // in the game's words
    bool named = false;  // by the environment, not libwayland's default
    int given = -1;      // the connection handed over, where one is and it is open
    std::string path;    // the socket's, where none is handed over
    std::string none;    // why there is nothing to connect to, where there is not
};

Compositor CompositorToConnectTo() {
    Compositor compositor;
    if (const char* const handed = std::getenv("WAYLAND_SOCKET")) {
        compositor.named = true;
        compositor.said = "the Wayland connection handed over in WAYLAND_SOCKET (\"" + OneLine(handed) + "\")";
        compositor.given = WaylandSocketGiven();
        if (compositor.given < 0) compositor.none = "is not an open connection";
        return compositor;
    }
    const char* const name = std::getenv("WAYLAND_DISPLAY");
    compositor.named = name && *name;
    const std::string display = compositor.named ? name : "wayland-0";
    compositor.said = "the Wayland display \"" + OneLine(display) + "\"";
    const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
    if (display.front() == '/') {
        compositor.path = display;
    } else if (runtime && *runtime) {
        compositor.path = std::string(runtime) + "/" + display;
    } else {
        compositor.none = "could not be reached (XDG_RUNTIME_DIR is not set)";
    }
    return compositor;
}

// `size` bytes of what `connection` sends; false where it ended (ECONNRESET) or failed.
bool ReadWhole(int connection, void* into, size_t size) {
    auto* const bytes = static_cast<char*>(into);
    for (size_t got = 0; got < size;) {
        const ssize_t read = recv(connection, bytes + got, size - got, 0);
        if (read == 0) errno = ECONNRESET;
        if (read == 0 || (read < 0 && errno != EINTR)) return false;
        if (read > 0) got += static_cast<size_t>(read);
    }
    return true;
}

// A first round trip with a compositor, as libwayland's own: wl_display.sync, answered by the new
// callback's done and then its id given back (delete_id), read to the end of that, so that a
// connection handed over is left to SDL as a new one. False where the compositor ended the connection,
// or said it was in error (EPROTO).
bool AnswersARoundTrip(int connection) {
    // The display (object 1), its request 0 of 12 bytes, making the callback (object 2).
    const uint32_t sync[] = {1, 12u << 16, 2};
    if (send(connection, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync)) return false;
    for (;;) {
        uint32_t message[1024];
        if (!ReadWhole(connection, message, 8)) return false;
        const uint32_t size = message[1] >> 16, event = message[1] & 0xffff;
        if (size < 8 || size > sizeof message || !ReadWhole(connection, message + 2, size - 8)) return false;
        if (message[0] == 1 && event == 0) {
            errno = EPROTO;
            return false;
        }
        if (message[0] == 1 && event == 1 && size >= 12 && message[2] == 2) return true;
    }
}

// The look at the compositor, in its process (LookedAtWithinTheBound): empty where it answered a
// round trip, else why not.
std::string LookAtTheCompositor(const Compositor& compositor) {
    if (!compositor.none.empty()) return compositor.said + " " + compositor.none;
    int connection = compositor.given;
    struct stat st;
    if (connection >= 0 && (fstat(connection, &st) != 0 || !S_ISSOCK(st.st_mode))) {
        return compositor.said + " is not a connection";
    }
    if (connection < 0) {
        sockaddr_un where = {};
        where.sun_family = AF_UNIX;
        if (compositor.path.size() >= sizeof where.sun_path) errno = ENAMETOOLONG;
        std::memcpy(where.sun_path, compositor.path.data(),
                    std::min(compositor.path.size(), sizeof where.sun_path - 1));
        connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (compositor.path.size() >= sizeof where.sun_path || connection < 0 ||
            connect(connection, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
            return NoConnection(compositor.said + " could not be reached", "", errno);
        }
    }
    return AnswersARoundTrip(connection) ? "" : NoConnection(compositor.said + " could not be reached", "", errno);
}

// SDL's connection to the compositor before any window of the game's shows it (SDL tells of it only
// through a window): the one socket of the process whose other end is the socket that WAYLAND_DISPLAY
// names, as libwayland finds it; -1 where there is none, or more than one.
int SdlsWaylandConnection() {
    const char* const name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path.front() != '/') {
        const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return -1;
        path = std::string(runtime) + "/" + path;
    }
    struct stat named;
    if (stat(path.c_str(), &named) != 0) return -1;
    DIR* const open = opendir("/proc/self/fd");
    if (!open) return -1;
    int found = -1, matches = 0;
    while (const dirent* const entry = readdir(open)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const int descriptor = std::atoi(entry->d_name);
        sockaddr_un peer = {};
        socklen_t length = sizeof peer;
        if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX ||
            peer.sun_path[0] == '\0') {
            continue;
        }
        const std::string peerPath(peer.sun_path, strnlen(peer.sun_path, sizeof peer.sun_path));
        struct stat other;
        if (stat(peerPath.c_str(), &other) == 0 && other.st_dev == named.st_dev && other.st_ino == named.st_ino) {
            found = descriptor;
            ++matches;
        }
    }
    closedir(open);
    return matches == 1 ? found : -1;
}

}  // namespace

std::vector<std::string> DriversWhoseDisplaysAnswer(const std::vector<std::string>& drivers, std::string& why) {
    const auto tried = [&drivers](const char* driver) {
        return std::find(drivers.begin(), drivers.end(), driver) != drivers.end();
    };
    std::vector<std::string> notHanded;
    std::vector<std::function<std::string()>> looks;
    std::vector<std::pair<const char*, std::string>> lookedAt;  // each look's driver, and its display named
    const Compositor compositor = CompositorToConnectTo();
    if (tried("wayland") && (compositor.named || compositor.none.empty())) {
        looks.emplace_back([compositor] { return LookAtTheCompositor(compositor); });
        lookedAt.emplace_back("wayland", compositor.named ? compositor.said : "");
    } else {
        notHanded.emplace_back("wayland");
    }
    const std::optional<std::string> x = XDisplayNamed();
    if (tried("x11") && x && !x->empty()) {
        looks.emplace_back([name = *x] { return LookAtTheXDisplay(name); });
        lookedAt.emplace_back("x11", "the X display \"" + OneLine(*x) + "\"");
    } else {
        notHanded.emplace_back("x11");
    }
    const std::vector<std::optional<std::string>> found = LookedAtWithinTheBound(looks);
    why.clear();
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i] && found[i]->empty()) continue;
        notHanded.emplace_back(lookedAt[i].first);
        // One that did not answer within the bound is one that could not be reached.
        const std::string reason =
            found[i] ? *found[i] : NoConnection(lookedAt[i].second + " could not be reached", "", ETIMEDOUT);
        if (!lookedAt[i].second.empty()) why += (why.empty() ? "" : ", and ") + reason;
    }
    std::vector<std::string> handed;
    for (const std::string& driver : drivers) {
        if (std::find(notHanded.begin(), notHanded.end(), driver) == notHanded.end()) handed.push_back(driver);
    }
    return handed;
}

std::string WhyTheNamedDisplaysTookNoConnection() {
    std::string why;
    DriversWhoseDisplaysAnswer({"wayland", "x11"}, why);
    return why;
}

std::string DisplayOf(const std::string& driver) {
    if (driver == "wayland") return CompositorToConnectTo().said;
    const std::optional<std::string> x = XDisplayNamed();
    if (driver == "x11") return "the X display \"" + OneLine(x ? *x : "") + "\"";
    return "SDL's \"" + OneLine(driver) + "\" display";
}

namespace {

// The compositor SDL's start connects to, as the handler below looks at it: the connection handed
// over, or the socket's address; set before the start.
int g_startsConnection = -1;
sockaddr_un g_startsSocket;
socklen_t g_startsSocketLength = 0;
// The handlers that stood before the start, for any fault that is no compositor's loss.
struct sigaction g_beforeTheStart[2];

// Whether the compositor of SDL's start is gone: the connection handed over hung up, or its socket
// takes no connection (ECONNREFUSED where it was killed, ENOENT where it ended and took the socket
// away). Async-signal-safe.
bool CompositorOfTheStartGone() {
    if (g_startsConnection >= 0) return HungUp(g_startsConnection);
    if (g_startsSocketLength == 0) return false;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const bool gone = connect(probe, reinterpret_cast<const sockaddr*>(&g_startsSocket), g_startsSocketLength) != 0 &&
                      (errno == ECONNREFUSED || errno == ENOENT);
    close(probe);
    return gone;
}

// A fault inside SDL's start on a compositor that went meanwhile is that loss, and ends the run so.
// Any other is the crash it is: the handler from before takes it as the instruction runs again.
void OnAFaultInTheStart(int fault) {
    if (CompositorOfTheStartGone()) {
        EndAsTheDisplayWentAway("Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
    sigaction(fault, &g_beforeTheStart[fault == SIGSEGV ? 0 : 1], nullptr);
}

}  // namespace

int StartingOnTheCompositor(const std::function<int()>& start) {
    const Compositor compositor = CompositorToConnectTo();
    g_startsConnection = compositor.given;
    g_startsSocketLength = 0;
    if (compositor.given < 0 && !compositor.path.empty() && compositor.path.size() < sizeof g_startsSocket.sun_path) {
        g_startsSocket = {};
        g_startsSocket.sun_family = AF_UNIX;
        std::memcpy(g_startsSocket.sun_path, compositor.path.data(), compositor.path.size());
        g_startsSocketLength = sizeof g_startsSocket;
    }
    struct sigaction caught = {};
    caught.sa_handler = OnAFaultInTheStart;
    sigemptyset(&caught.sa_mask);
    sigaction(SIGSEGV, &caught, &g_beforeTheStart[0]);
    sigaction(SIGBUS, &caught, &g_beforeTheStart[1]);
    const int started = start();
    sigaction(SIGSEGV, &g_beforeTheStart[0], nullptr);
    sigaction(SIGBUS, &g_beforeTheStart[1], nullptr);
    return started;
}

bool OnWayland() {
    const char* const driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) == "wayland";
}

int WaylandSocketGiven() {
    const char* const given = std::getenv("WAYLAND_SOCKET");
    if (!given || !*given) return -1;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(given, &end, 10);
    if (errno != 0 || *end != '\0' || number < 0 || number > INT_MAX) return -1;
    return fcntl(static_cast<int>(number), F_GETFD) == -1 ? -1 : static_cast<int>(number);
}

void WatchTheConnectionFromTheStart(int given) {
    if (g_connection >= 0 || !OnWayland()) return;
    // Taken by libwayland, the given connection is SDL's.
    const int connection = given >= 0 && !std::getenv("WAYLAND_SOCKET") ? given : SdlsWaylandConnection();
    if (connection < 0) return;
    g_wayland = true;
    g_connection = connection;
    OwnTheDisplay();
    StartTheWatch();
}

void EndWhenTheConnectionBreaks(SDL_Window* window) {
    // Watched from a window before, or, on a compositor, from the start without its display.
    if (g_display.load() || (g_connection >= 0 && !g_wayland.load()) || !window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return;
    if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display) {
        g_wayland = true;
        g_display = info.info.wl.display;
        g_connection = wl_display_get_fd(info.info.wl.display);
        OwnTheDisplay();
        SDL_AddEventWatch(EndOnABrokenConnection, nullptr);
    } else if (!g_wayland.load()) {
        // X's handlers own the display already (EndWhenTheDisplayGoesAway).
        g_connection = XConnectionOf(window);
        if (g_connection < 0) return;
    }
    StartTheWatch();
}

InTheWindowSystem::InTheWindowSystem() : counted_(OnTheMainThread()) {
    if (!counted_) return;
    NeverHoldingTheWriteGate();
    if (ConnectionBroke()) EndAsTheConnectionBroke();
    g_inside.fetch_add(1);
    WatchedStretchBegun(WatchedStretch::kInTheWindowSystem);
}

InTheWindowSystem::~InTheWindowSystem() {
    if (!counted_) return;
    NeverHoldingTheWriteGate();
    // First, and not under the lock: it takes the write gate, which the watch's end takes holding it.
    WatchedStretchEnded(WatchedStretch::kInTheWindowSystem);
    const std::lock_guard leaving(g_leaving);
    g_inside.fetch_sub(1);
}

void HoldTheWatchBeforeItDecides(void (*hold)()) { g_beforeDeciding = hold; }

void EndIfTheDisplayWentAway() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    const InTheWindowSystem inside;
    // What came is read without waiting, to its end: a connection found broken sends the quit watched
    // above. SDL's pump reads nothing while events wait in its queue (read meanwhile by a wait of
    // SDL's own), only handing those on, and what the compositor sent before it went comes before the
    // connection's end: it pumps again while more is there, a few times at most.
    wl_display* const display = g_display.load();
    for (int round = 0; round < 16; ++round) {
        SDL_PumpEvents();
        if (!display || wl_display_get_error(display) != 0) break;
        pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&connection, 1, 0) != 1) break;
    }
    // SDL sends that quit once, and it may have gone before the watch began.
    if (ConnectionBroke()) EndAsTheConnectionBroke();
}

void ShowWatchedWindow(SDL_Window* window) {
    EndWhenTheConnectionBreaks(window);
    EndWhenTheWindowIsTakenAway(window);
    EndIfTheDisplayWentAway();
    if (!window) return;
    // SDL waits for the compositor's first word to the window, reading the connection over and over
    // without looking whether it broke: the watch ends the run where it does meanwhile. That wait is
    // the window's making, with no bound: a compositor stopped never answers, and the load watchdog
    // ends the run at a signal there.
    const InTheWindowSystem inside;
    const StartInTheWindowSystem making;
    SDL_ShowWindow(window);
}

void LetGoOfWindow(SDL_Window* window) {
    if (!window) return;
    const InTheWindowSystem inside;
    if (OnWayland()) {
        SDL_HideWindow(window);
    } else {
        // Gone by the game's own hand: a request SDL still makes on it is no sign of the display's loss.
        StopWatchingWindow(window);
        SDL_DestroyWindow(window);
    }
}
