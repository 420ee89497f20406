// Help's page handed to xdg-open on the run's own X server: which windows shown meanwhile count as
// the browser's, with no window manager and under window managers of the test's own, and what
// becomes of an xdg-open that hangs, ended with its group and waited for. xdg-open is a script of
// the test's, and the wait is shortened.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/open_url.h"
#include "platform/signals.h"
#include "platform/x11_display.h"
#include "support/scratch_folder.h"
#include "support/signals_taken.h"
#include "support/support.h"

// After the game's headers: Xlib's macros would rename what they declare (CurrentTime).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

// Named in a failure's message.
static void PrintTo(OpenResult result, std::ostream* os) {
    const char* const names[] = {"Opened", "Failed", "NothingShown", "NothingShownSomeLeft", "NoAnswer", "Signalled"};
    *os << names[static_cast<int>(result)];
}

namespace {

using std::chrono::milliseconds;

// Long enough for another program to show its window while xdg-open is waited for.
constexpr milliseconds kWaitForAWindow{3000};
// Where no window is looked for: long enough, on a busy machine, for an xdg-open that hangs to have
// written its id down and started what it starts (half a second was not, pinned to two busy cores).
constexpr milliseconds kShortWait{2000};

// Whether the process runs, not ended and waiting to be reaped.
bool Running(pid_t pid) { return pid > 0 && !ProcessEnded(pid); }

// Whether the file is there, or comes within the time given.
bool Appears(const std::string& path, milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
    return fs::exists(path);
}

// xdg-open as a script of the test's, the one on the PATH while this lives, `rest` after its first
// lines: $here is its folder, and `say FILE TEXT` writes a file there whole. It writes its own id to
// $here/xdg-open.pid, and what it starts out of its process group writes its id to
// $here/helper.pid, a line each. All of it is ended with this, and what OpenURL took in of it
// waited for.
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(const std::string& rest) {
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        std::ofstream(Path("xdg-open")) << "#!/bin/sh\nhere='" << folder_.path() << "'\n"
                                        << "say() { echo \"$2\" > \"$here/$1.part\" && /bin/mv \"$here/$1.part\" "
                                           "\"$here/$1\"; }\n"
                                        << "say xdg-open.pid $$\n"
                                        << rest << "\n";
        fs::permissions(Path("xdg-open"), fs::perms::owner_all);
        setenv("PATH", folder_.path().c_str(), 1);
    }
    ~FakeXdgOpen() {
        setenv("PATH", oldPath_.c_str(), 1);
        for (const pid_t helper : Ids("helper.pid")) kill(helper, SIGKILL);
        for (const pid_t xdgOpen : Ids("xdg-open.pid")) {
            kill(-xdgOpen, SIGKILL);
            waitpid(xdgOpen, nullptr, 0);
        }
        for (const pid_t helper : Ids("helper.pid")) waitpid(helper, nullptr, 0);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
    std::vector<pid_t> Ids(const std::string& name) const {
        std::vector<pid_t> ids;
        std::ifstream lines(Path(name));
        for (pid_t id = 0; lines >> id;) ids.push_back(id);
        return ids;
    }

private:
    ScratchFolder folder_;
    std::string oldPath_;
};

// A window of a connection's own at the top of the screen, naming `process` as its program (none
// where 0); a menu or a tooltip passes the window manager by.
Window MakeWindow(Display* display, long process, bool menu = false) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = menu ? True : False;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    if (process != 0) {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&process), 1);
    }
    return window;
}

// xvfb-run's server resets as its last client goes, and refuses connections meanwhile: a test that
// opens and closes its connections, or one that comes after it, would meet it resetting. Each test
// here holds one connection first, kept from then to the end of the run.
::testing::AssertionResult ServerHeld() {
    static Display* const held = XOpenDisplay(nullptr);
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no X display (the test runs under xvfb-run)";
}

// The desktops a program's window is shown on, as window managers put it there.
enum class Manager {
    Absent,
    // icewm's way: each window in a frame inside a frame, which passes the window manager by
    // (override-redirect), the windows it manages listed on the root as the desktops' common rules
    // (EWMH) ask.
    ListingFramesThatPassItBy,
    // weston's for XWayland: no list, each window in a frame inside a frame (the frame walked).
    ListingNone,
};

bool g_managerFailed = false;
int NoteXError(Display*, XErrorEvent*) {
    g_managerFailed = true;
    return 0;
}

// A window manager of the test's own on the display, in a process of its own, as `Manager` says.
// It manages each window that asks to be shown until the window goes; with it ends, the root is
// left as it was.
class FakeWindowManager {
public:
    explicit FakeWindowManager(Manager manager) : manager_(manager) {
        if (manager == Manager::Absent) return;
        int ready[2];
        if (pipe(ready) != 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            Run(ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        pollfd wait = {ready[0], POLLIN, 0};
        started_ = poll(&wait, 1, 10000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~FakeWindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        Display* const display = XOpenDisplay(nullptr);
        if (!display) return;
        // The server lets go of a client that ended only as it reads the end of its connection: until
        // then the root's substructure is still the manager's, and the next test's watch would take it
        // for a manager that runs, while the windows shown meanwhile wait on it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XWindowAttributes root{};
        while (XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
               (root.all_event_masks & SubstructureRedirectMask) != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        EXPECT_EQ(root.all_event_masks & SubstructureRedirectMask, 0)
            << "the ended window manager still holds the root";
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST"}) {
            XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False));
        }
        XCloseDisplay(display);
    }
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    bool Started() const { return manager_ == Manager::Absent || started_; }

private:
    [[noreturn]] void Run(int ready) {
        Display* const d = XOpenDisplay(nullptr);
        if (!d) std::_Exit(1);
        XSetErrorHandler(NoteXError);
        const Window root = DefaultRootWindow(d);
        const bool lists = manager_ == Manager::ListingFramesThatPassItBy;
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
        XSelectInput(d, root, SubstructureRedirectMask);
        if (lists) {
            const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
            const Window own = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
            for (const Window w : {root, own}) {
                XChangeProperty(d, w, check, XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&own), 1);
            }
            XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&list), 1);
            XChangeProperty(d, root, list, XA_WINDOW, 32, PropModeReplace, nullptr, 0);
        }
        XSync(d, False);
        if (g_managerFailed || write(ready, "!", 1) != 1) std::_Exit(1);
        std::vector<Window> clients;
        std::map<Window, Window> frameOf;
        const auto listClients = [&] {
            if (!lists) return;
            XChangeProperty(d, root, list, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clients.data()), static_cast<int>(clients.size()));
        };
        for (;;) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapRequest) {
                const Window client = event.xmaprequest.window;
                XSetWindowAttributes attributes{};
                attributes.override_redirect = lists ? True : False;
                std::vector<Window> frames;
                for (int i = 0; i < 2; ++i) {
                    frames.push_back(XCreateWindow(d, frames.empty() ? root : frames.back(), 10, 10, 220, 140, 0,
                                                   CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                                   &attributes));
                }
                g_managerFailed = false;
                XSelectInput(d, frames.back(), SubstructureNotifyMask);
                XAddToSaveSet(d, client);
                XReparentWindow(d, client, frames.back(), 5, 5);
                XMapWindow(d, client);
                XSync(d, False);
                // A window gone before it was managed leaves nothing shown.
                if (g_managerFailed) {
                    XDestroyWindow(d, frames.front());
                    continue;
                }
                for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) XMapWindow(d, *frame);
                frameOf[client] = frames.front();
                clients.push_back(client);
                listClients();
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& asked = event.xconfigurerequest;
                XWindowChanges changes{asked.x,     asked.y,     asked.width, asked.height, asked.border_width,
                                       asked.above, asked.detail};
                XConfigureWindow(d, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
            } else if (event.type == DestroyNotify && frameOf.contains(event.xdestroywindow.window)) {
                const Window client = event.xdestroywindow.window;
                XDestroyWindow(d, frameOf[client]);
                frameOf.erase(client);
                clients.erase(std::find(clients.begin(), clients.end(), client));
                listClients();
            }
            XSync(d, False);
        }
    }

    Manager manager_;
    pid_t pid_ = -1;
    bool started_ = false;
};

const char* Named(Manager manager) {
    switch (manager) {
        case Manager::Absent:
            return "no window manager";
        case Manager::ListingFramesThatPassItBy:
            return "a window manager listing its windows, in frames that pass it by";
        case Manager::ListingNone:
            return "a window manager listing none of its windows, a frame inside a frame";
    }
    return "";
}

// The windows that the window manager lists as its own on the root (_NET_CLIENT_LIST); none where
// it keeps no list.
std::vector<Window> ListedWindows(Display* display) {
    std::vector<Window> listed;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                           0x10000, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data && type == XA_WINDOW && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        listed.assign(windows, windows + count);
    }
    if (data) XFree(data);
    return listed;
}

// Whether the window manager comes to list none of these windows, gone with their connection, within
// 10 seconds. One that lags behind still lists them while the next connection is given their ids: a
// window of that one's would be seen under the entry left over (rightly, as a new window under a gone
// one's id), before the window manager has listed the windows shown before it.
::testing::AssertionResult ListsNoneOf(Display* display, const std::vector<Window>& gone) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::vector<Window> listed = ListedWindows(display);
        std::vector<Window> left;
        for (const Window window : gone) {
            if (std::find(listed.begin(), listed.end(), window) != listed.end()) left.push_back(window);
        }
        if (left.empty()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= until) {
            std::ostringstream ids;
            for (const Window window : left) ids << " 0x" << std::hex << window;
            return ::testing::AssertionFailure()
                   << "the window manager still lists, 10 s after they went," << ids.str();
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// A window of a program's own is seen however the window manager frames it; a menu or a tooltip,
// which passes it by, never is. Where the window manager lists none of its windows, the game cannot
// tell that it saw every window.
TEST(ShownWindows, AProgramsWindowIsSeenWithTheProcessItNamesOnEveryDesktopAndAMenuOrAWindowGoneAtOnceIsNot) {
    struct Case {
        const char* name;
        std::function<void(Display*)> show;
        std::vector<pid_t> seen;
    };
    const Case cases[] = {
        {"a window naming its program", [](Display* d) { XMapWindow(d, MakeWindow(d, 4242)); }, {4242}},
        {"a window naming none", [](Display* d) { XMapWindow(d, MakeWindow(d, 0)); }, {0}},
        {"a menu", [](Display* d) { XMapWindow(d, MakeWindow(d, 4444, true)); }, {}},
        {"a window gone again at once",
         [](Display* d) {
             const Window window = MakeWindow(d, 4545);
             XMapWindow(d, window);
             XDestroyWindow(d, window);
         },
         {}},
    };
    ASSERT_TRUE(ServerHeld());
    // Shown after each case's: once it is seen, so was everything before it.
    constexpr pid_t kLast = 7;
    for (const Manager manager : {Manager::Absent, Manager::ListingFramesThatPassItBy, Manager::ListingNone}) {
        SCOPED_TRACE(Named(manager));
        const FakeWindowManager windowManager(manager);
        ASSERT_TRUE(windowManager.Started());
        Display* const looking = XOpenDisplay(nullptr);
        ASSERT_NE(looking, nullptr);
        std::vector<Window> before;  // what the window manager listed of the case before
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case's watch begins with nothing of the case before listed.
            ASSERT_TRUE(ListsNoneOf(looking, before));
            ShownWindows watch;
            ASSERT_TRUE(watch.Watching());
            EXPECT_EQ(watch.SeesEveryWindow(), manager != Manager::ListingNone);
            Display* const other = XOpenDisplay(nullptr);
            ASSERT_NE(other, nullptr);
            c.show(other);
            XMapWindow(other, MakeWindow(other, kLast));
            XSync(other, False);
            std::vector<pid_t> seen;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while ((seen.empty() || seen.back() != kLast) && std::chrono::steady_clock::now() < until) {
                for (const pid_t process : watch.NewlyShown()) seen.push_back(process);
                std::this_thread::sleep_for(milliseconds(10));
            }
            std::vector<pid_t> expected = c.seen;
            expected.push_back(kLast);
            EXPECT_EQ(seen, expected);
            before = ListedWindows(other);
            XCloseDisplay(other);
        }
        XCloseDisplay(looking);
    }
}

// A window manager that the test itself plays on its own connection: it takes the root's
// substructure, and writes what it says on the root (its own window, what it supports, the list of
// the windows it manages) as a case asks. With it ends, the root is left as it was.
class ManagerByHand {
public:
    ManagerByHand() : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        root_ = DefaultRootWindow(d_);
        XSelectInput(d_, root_, SubstructureRedirectMask);
        own_ = XCreateSimpleWindow(d_, root_, -1, -1, 1, 1, 0, 0, 0);
        Name(own_, "_NET_SUPPORTING_WM_CHECK", {own_});
        Name(root_, "_NET_SUPPORTING_WM_CHECK", {own_});
        Supports("_NET_CLIENT_LIST");
        List({});
    }
    ~ManagerByHand() {
        if (!d_) return;
        XSelectInput(d_, root_, NoEventMask);
        for (const char* name :
             {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"}) {
            XDeleteProperty(d_, root_, AtomOf(name));
        }
        XCloseDisplay(d_);
    }
    ManagerByHand(const ManagerByHand&) = delete;
    ManagerByHand& operator=(const ManagerByHand&) = delete;

    Display* Connection() const { return d_; }
    Atom AtomOf(const char* name) const { return XInternAtom(d_, name, False); }
    // Sets a property of windows on `window`, the server done with it on return.
    void Name(Window window, const char* property, const std::vector<Window>& windows) const {
        XChangeProperty(d_, window, AtomOf(property), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(windows.data()), static_cast<int>(windows.size()));
        XSync(d_, False);
    }
    void Supports(const char* what) const {
        const Atom atom = AtomOf(what);
        XChangeProperty(d_, root_, AtomOf("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atom), 1);
        XSync(d_, False);
    }
    void List(const std::vector<Window>& windows) const { Name(root_, "_NET_CLIENT_LIST", windows); }
    // Closes another client's connection, and waits until the server has destroyed its window with it.
    bool CloseAndSeeGo(Display* client, Window window) const {
        XSelectInput(d_, window, StructureNotifyMask);
        XSync(d_, False);
        XCloseDisplay(client);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XEvent event;
        while (!XCheckTypedWindowEvent(d_, window, DestroyNotify, &event)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return true;
    }
    Window Own() const { return own_; }
    Window Root() const { return root_; }

private:
    Display* d_;
    Window root_ = 0, own_ = 0;
};

// The processes that the watch finds shown within a few seconds, or once one is.
std::vector<pid_t> SeenSoon(ShownWindows& watch) {
    std::vector<pid_t> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
        seen = watch.NewlyShown();
        std::this_thread::sleep_for(milliseconds(10));
    }
    return seen;
}

// A window manager is taken to list its windows only where the window the root names as its own names
// itself, and the list is among what it supports: one that went may have left the root naming a
// window that is gone, or another's.
TEST(ShownWindows, AWindowManagerListsItsWindowsWhereItsOwnWindowNamesItselfAndItSupportsTheList) {
    struct Case {
        const char* name;
        std::function<void(const ManagerByHand&)> say;
        bool listed;
    };
    const Case cases[] = {
        {"as the desktops' common rules ask", [](const ManagerByHand&) {}, true},
        {"its window gone",
         [](const ManagerByHand& m) {
             const Window gone = XCreateSimpleWindow(m.Connection(), m.Root(), 0, 0, 1, 1, 0, 0, 0);
             XDestroyWindow(m.Connection(), gone);
             m.Name(m.Root(), "_NET_SUPPORTING_WM_CHECK", {gone});
         },
         false},
        {"its window naming another",
         [](const ManagerByHand& m) {
             const Window window = XCreateSimpleWindow(m.Connection(), m.Root(), 0, 0, 1, 1, 0, 0, 0);
             m.Name(window, "_NET_SUPPORTING_WM_CHECK", {m.Own()});
             m.Name(m.Root(), "_NET_SUPPORTING_WM_CHECK", {window});
         },
         false},
        {"the list not supported", [](const ManagerByHand& m) { m.Supports("_NET_ACTIVE_WINDOW"); }, false},
    };
    ASSERT_TRUE(ServerHeld());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagerByHand manager;
        ASSERT_NE(manager.Connection(), nullptr);
        c.say(manager);
        const ShownWindows watch;
        ASSERT_TRUE(watch.Watching());
        EXPECT_EQ(watch.SeesEveryWindow(), c.listed);
    }
}

// A window newly listed is seen where the window manager said more on the root after the list in
// the same moment (icewm does), and where its id was a window's that went, which the list may still
// hold: the server gives a client the place, and so the ids, of the last to leave. A window still
// listed beside it, listed as the watch began or read at an earlier change, is not seen again.
TEST(ShownWindows, AWindowNewlyListedIsSeenThoughMoreCameAfterTheListOrItsIdWasOneGoneAndOneListedBeforeIsNot) {
    enum class Before { Nothing, WatchThenGone, GoneThenWatch, GoneThenRead, WatchThenStays, ReadThenStays };
    const struct Case {
        const char* name;
        Before before;
        bool moreAfterTheList;
    } cases[] = {
        {"the window manager's active window said after the list", Before::Nothing, true},
        {"the id a window's gone since the watch began", Before::WatchThenGone, false},
        {"the id a window's gone before the watch began", Before::GoneThenWatch, false},
        {"the id a window's listed and gone before the watch read the list", Before::GoneThenRead, false},
        {"listed with a window listed as the watch began", Before::WatchThenStays, false},
        {"listed with a window the watch saw listed before", Before::ReadThenStays, false},
    };
    ASSERT_TRUE(ServerHeld());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagerByHand manager;
        ASSERT_NE(manager.Connection(), nullptr);
        std::optional<ShownWindows> watch;
        Window gone = 0;
        Display* stays = nullptr;  // the connection of the window listed before, where it stays
        Window earlier = 0;
        if (c.before != Before::Nothing) {
            if (c.before == Before::GoneThenRead || c.before == Before::ReadThenStays) watch.emplace();
            Display* const first = XOpenDisplay(nullptr);
            ASSERT_NE(first, nullptr);
            earlier = MakeWindow(first, 1111);
            XSync(first, False);
            manager.List({earlier});
            if (c.before == Before::WatchThenGone || c.before == Before::WatchThenStays) watch.emplace();
            if (c.before == Before::WatchThenStays || c.before == Before::ReadThenStays) {
                stays = first;
            } else {
                ASSERT_TRUE(manager.CloseAndSeeGo(first, earlier));
                gone = earlier;
            }
            if (c.before == Before::GoneThenRead) EXPECT_EQ(watch->NewlyShown(), std::vector<pid_t>{});
            if (c.before == Before::ReadThenStays) EXPECT_EQ(SeenSoon(*watch), std::vector<pid_t>{1111});
        }
        Display* const other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        if (!watch) watch.emplace();
        ASSERT_TRUE(watch->Watching());
        const Window window = MakeWindow(other, 2222);
        XSync(other, False);
        if (gone) ASSERT_EQ(window, gone) << "the server gave the new window an id of its own";
        manager.List(stays ? std::vector<Window>{earlier, window} : std::vector<Window>{window});
        if (c.moreAfterTheList) manager.Name(manager.Root(), "_NET_ACTIVE_WINDOW", {window});
        EXPECT_EQ(SeenSoon(*watch), std::vector<pid_t>{2222});
        XCloseDisplay(other);
        if (stays) XCloseDisplay(stays);
    }
}

// Another program on the display, started now: once the fake has said in $here/named which process
// its window is to name (an id, 0 for none, "self" for its own), it shows that window, says so in
// $here/shown, and keeps it until it is ended.
pid_t StartAnotherProgram(const FakeXdgOpen& fake) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::string named;
    for (int tries = 0; tries < 2000 && !(std::ifstream(fake.Path("named")) >> named); ++tries) usleep(10000);
    Display* const display = XOpenDisplay(nullptr);
    if (!display || named.empty()) std::_Exit(1);
    XMapWindow(display, MakeWindow(display, named == "self" ? getpid() : std::atol(named.c_str())));
    XSync(display, False);
    std::ofstream(fake.Path("shown")) << "shown\n";
    for (;;) pause();
}

// What OpenURL comes to where xdg-open is `script` and hangs, and another program shows a window
// naming the process it says, on a desktop that `manager` manages.
OpenResult OpenWithAWindowShown(const std::string& script, Manager manager = Manager::Absent) {
    EXPECT_TRUE(ServerHeld());
    const FakeWindowManager windowManager(manager);
    EXPECT_TRUE(windowManager.Started());
    FakeXdgOpen fake(script + "\n/bin/sleep 60");
    const pid_t program = StartAnotherProgram(fake);
    const OpenResult result = OpenURL("/tmp/page.html", kWaitForAWindow);
    // The program says that it showed its window once the server has mapped it, where a window that
    // counted was seen: its word may come a moment later. One that did not count was shown within
    // the wait.
    EXPECT_TRUE(Appears(fake.Path("shown"), result == OpenResult::Opened ? kWaitForAWindow : milliseconds(0)))
        << "the other program showed no window";
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    return result;
}

// The browser's window names xdg-open, one it started or one of its session, wherever its parents
// went, whatever its name; a window that names no process may be a sandboxed browser's. A window
// that names another program, the player's terminal, is not the browser's, and xdg-open that hangs
// meanwhile is ended.
TEST(OpenUrl, AWindowCountsWhereItsProgramIsXdgOpensOrNamesNoneAndNotWhereItIsAnothers) {
    struct Case {
        const char* name;
        const char* script;
        OpenResult result;
    };
    const Case cases[] = {
        {"xdg-open's own", "say named $$", OpenResult::Opened},
        {"one it started, gone into a session of its own",
         "/usr/bin/setsid /bin/sleep 60 &\nsay helper.pid $!\nsay named $!", OpenResult::Opened},
        {"one two steps down, in a session of its starter's",
         "/usr/bin/setsid /bin/sh -c 'echo $$ >> \"$1/helper.pid\"; /bin/sleep 60 & echo $! >> \"$1/helper.pid\"; "
         "echo $! > \"$1/named.part\"; /bin/mv \"$1/named.part\" \"$1/named\"; wait' starter \"$here\" &",
         OpenResult::Opened},
        {"one in a session of its own whose starter has ended",
         "( /usr/bin/setsid /bin/sleep 60 & echo $! > \"$here/helper.pid\" )\nsay named $(/bin/cat "
         "\"$here/helper.pid\")",
         OpenResult::Opened},
        {"one of its session with a bracket in its name",
         "/bin/cp /bin/sleep \"$here/web) view\"\n\"$here/web) view\" 60 &\nsay named $!", OpenResult::Opened},
        {"one of its session whose parent has ended",
         "/bin/sh -c '/bin/sleep 60 & echo $! > \"$1/named.part\"; /bin/mv \"$1/named.part\" \"$1/named\"' "
         "orphan \"$here\"",
         OpenResult::Opened},
        {"naming none", "say named 0", OpenResult::Opened},
        {"another program's", "say named self", OpenResult::NothingShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenWithAWindowShown(c.script), c.result);
    }
}

// The browser's window, however a window manager frames it: in a frame inside a frame that passes
// it by (icewm's), or where it lists none of its windows (weston's for XWayland).
TEST(OpenUrl, AWindowCountsInWhateverFrameAWindowManagerGivesIt) {
    for (const Manager manager : {Manager::ListingFramesThatPassItBy, Manager::ListingNone}) {
        SCOPED_TRACE(Named(manager));
        EXPECT_EQ(OpenWithAWindowShown("say named $$", manager), OpenResult::Opened);
    }
}

// Help that saw the browser's window leaves xdg-open running with the browser it runs, and so does
// a second signal after it, which ends the program at once: the group a second signal ends is
// forgotten as Help's wait returns. The game is a child, which the signals end.
TEST(OpenUrl, ASecondSignalOnceTheBrowsersWindowWasSeenLeavesXdgOpenRunning) {
    ASSERT_TRUE(ServerHeld());
    FakeXdgOpen fake("say named $$\n/bin/sleep 60");
    const pid_t program = StartAnotherProgram(fake);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t game = fork();
    if (game == 0) {
        unsetenv("WAYLAND_DISPLAY");
        DefaultSignalsForAChild();
        ArmTerminationSignals();
        const OpenResult result = OpenURL("/tmp/page.html", kWaitForAWindow);
        if (result != OpenResult::Opened) std::_Exit(10 + static_cast<int>(result));
        SecondSignalBeforeTheFirstIsTaken();
        std::_Exit(9);
    }
    ASSERT_GT(game, 0);
    int status = 0;
    waitpid(game, &status, 0);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "10 + its result, or 9: " << status;
    const std::vector<pid_t> xdgOpen = fake.Ids("xdg-open.pid");
    ASSERT_EQ(xdgOpen.size(), 1u);
    EXPECT_TRUE(Running(xdgOpen[0])) << "the browser's xdg-open was ended by the second signal";
}

// Flatpak's browser names itself by its number in the sandbox's own process namespace.
TEST(OpenUrl, AWindowCountsWhereItsProgramIsOneXdgOpenStartedInASandboxNumberingItsOwn) {
    if (std::system("/usr/bin/unshare --pid --fork --user --map-root-user /bin/true 2>/dev/null") != 0) {
        GTEST_SKIP() << "this machine makes no process namespace for a user";
    }
    EXPECT_EQ(OpenWithAWindowShown("/usr/bin/unshare --pid --fork --user --map-root-user /bin/sh -c "
                                   "'/bin/sleep 60 & echo $! > \"$1/named.part\"; /bin/mv \"$1/named.part\" "
                                   "\"$1/named\"; wait' sandbox \"$here\" &"),
              OpenResult::Opened);
}

// Where X is the one window system and every window shown there is seen, xdg-open that neither
// answers nor shows a window is ended with its process group, given a second to end as asked;
// whatever it started out of its group and outlives it is told apart, however it got there, and
// left running, and what stays in its group is killed, though xdg-open itself ended as asked. Where a Wayland
// compositor is named, whose windows go unseen, or a window manager runs that lists none of its windows, it is left
// running.
TEST(OpenUrl, AHangingXdgOpenIsEndedWithItsGroupWhereXIsTheOneWindowSystemAndSaysWhatOutlivesIt) {
    struct Case {
        const char* name;
        const char* script;
        const char* wayland;  // nullptr: not set
        OpenResult result;
        bool asked = false;  // its helper was asked to end before it was killed, and did
        Manager manager = Manager::Absent;
    };
    // Deaf itself, so that the kill waits its second, and the helper says it was asked.
    const char kHelperAsked[] =
        "/bin/sh -c 'trap \"echo asked > \\\"$1/asked\\\"; exit 0\" TERM; echo $$ > \"$1/in-group.pid\"; "
        "/bin/sleep 60 & wait' helper \"$here\" &\n"
        "trap '' TERM\nwait";
    // Ended at once itself, its helper taking a moment to end as asked.
    const char kHelperSlowToEnd[] =
        "/bin/sh -c 'trap \"/bin/sleep 0.2; echo asked > \\\"$1/asked\\\"; exit 0\" TERM; "
        "echo $$ > \"$1/in-group.pid\"; /bin/sleep 60 & wait' helper \"$here\" &\nwait";
    // Ended as asked itself, its helper deaf: the group is not over with xdg-open.
    const char kHelperDeaf[] =
        "/bin/sh -c 'trap \"\" TERM; echo $$ > \"$1/in-group.pid\"; exec /bin/sleep 60' helper \"$here\" &\nwait";
    const Case cases[] = {
        {"a helper in its group", kHelperAsked, nullptr, OpenResult::NothingShown, true},
        {"a helper in its group slow to end", kHelperSlowToEnd, nullptr, OpenResult::NothingShown, true},
        {"a helper in its group deaf to being asked, xdg-open not", kHelperDeaf, nullptr, OpenResult::NothingShown},
        {"WAYLAND_DISPLAY empty", "/bin/sleep 60", "", OpenResult::NothingShown},
        {"a Wayland compositor named", "/bin/sleep 60", "wayland-0", OpenResult::NoAnswer},
        {"a helper in a session of its own",
         "/usr/bin/setsid /bin/sh -c 'echo $$ > \"$1/helper.pid\"; exec /bin/sleep 60' helper \"$here\"", nullptr,
         OpenResult::NothingShownSomeLeft},
        {"a helper in a session of its own whose starter has ended",
         "( /usr/bin/setsid /bin/sh -c 'echo $$ > \"$1/helper.pid\"; exec /bin/sleep 60' helper \"$here\" & )\n"
         "/bin/sleep 60",
         nullptr, OpenResult::NothingShownSomeLeft},
        {"a window manager listing its windows in frames that pass it by", "/bin/sleep 60", nullptr,
         OpenResult::NothingShown, false, Manager::ListingFramesThatPassItBy},
        {"a window manager listing none of its windows", "/bin/sleep 60", nullptr, OpenResult::NoAnswer, false,
         Manager::ListingNone},
    };
    ASSERT_TRUE(ServerHeld());
    const char* const before = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland = before ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wayland) {
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        } else {
            unsetenv("WAYLAND_DISPLAY");
        }
        const FakeWindowManager windowManager(c.manager);
        ASSERT_TRUE(windowManager.Started());
        FakeXdgOpen fake(c.script);
        EXPECT_EQ(OpenURL("/tmp/page.html", kShortWait), c.result);
        EXPECT_EQ(fs::exists(fake.Path("asked")), c.asked);
        const std::vector<pid_t> xdgOpen = fake.Ids("xdg-open.pid");
        ASSERT_EQ(xdgOpen.size(), 1u);
        EXPECT_EQ(Running(xdgOpen[0]), c.result == OpenResult::NoAnswer);
        for (const pid_t helper : fake.Ids("in-group.pid")) EXPECT_FALSE(Running(helper));
        for (const pid_t helper : fake.Ids("helper.pid")) EXPECT_TRUE(Running(helper));
    }
    if (before) {
        setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    } else {
        unsetenv("WAYLAND_DISPLAY");
    }
}

// The first process found whose parent is `parent`, as soon as it is there; 0 where none came
// within the time given.
pid_t ChildOf(pid_t parent, milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    do {
        std::error_code error;
        for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            const std::optional<ProcessState> process = StateOf(pid);
            if (process && process->parent == parent) return pid;
        }
        std::this_thread::sleep_for(milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}

// Holds xdg-open, started by `game`, as it ends once asked to (SIGTERM), until the game waits for it
// (`game` sleeps in a wait) or has gone on without (`returned` is there): a process traced is, as it
// ends, its tracer's alone to wait for, and goes to its parent only once the tracer lets it go
// (`released`, which names it). Traced as soon as the game has started it, not once its script has
// written its id down: on a busy machine that can take longer than the game waits for it. What went
// wrong with the hold; empty where nothing did.
std::string HoldAsItEnds(pid_t game, const std::string& returned, const std::string& released) {
    const pid_t xdgOpen = ChildOf(game, milliseconds(10000));
    if (xdgOpen == 0) return "xdg-open never started";
    if (ptrace(PTRACE_SEIZE, xdgOpen, nullptr, nullptr) != 0) {
        return std::string("xdg-open cannot be traced: ") + std::strerror(errno);
    }
    // Each signal handed on, up to the one that ends it.
    for (int status = 0;;) {
        if (waitpid(xdgOpen, &status, __WALL) != xdgOpen || !WIFSTOPPED(status)) {
            return "xdg-open ended before it was asked to";
        }
        ptrace(PTRACE_CONT, xdgOpen, nullptr, WSTOPSIG(status));
        if (WSTOPSIG(status) == SIGTERM) break;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(returned) && ReadFile("/proc/" + std::to_string(game) + "/wchan") != "do_wait" &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    waitpid(xdgOpen, nullptr, __WALL);
    // Whole once there: the game reads the id as soon as the name is.
    std::ofstream(released + ".part") << xdgOpen << "\n";
    fs::rename(released + ".part", released);
    return "";
}

// xdg-open ended with its group is waited for however its end falls between the game's waits and its
// looks at the group: here it ends just after a wait, and the look finds it ended though no wait has
// taken it, as the test holds it. Nothing of it is then left for the game to wait for. The game is a
// child forked before the test holds anything: one forked beside a thread may find a lock held for
// ever.
TEST(OpenUrl, AHangingXdgOpenEndedWithItsGroupIsWaitedForThoughItEndsAfterTheLastWaitLooked) {
    ASSERT_TRUE(ServerHeld());
    FakeXdgOpen fake("exec /bin/sleep 60 >/dev/null 2>&1");
    const std::string returned = fake.Path("returned"), released = fake.Path("released");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t game = fork();
    if (game == 0) {
        unsetenv("WAYLAND_DISPLAY");
        const OpenResult result = OpenURL("/tmp/page.html", kShortWait);
        std::ofstream(returned) << "returned\n";
        if (result != OpenResult::NothingShown) std::_Exit(10 + static_cast<int>(result));
        if (!Appears(released, milliseconds(10000))) std::_Exit(9);
        const pid_t xdgOpen = fake.Ids("released").front();
        std::_Exit(waitpid(xdgOpen, nullptr, WNOHANG) == xdgOpen ? 30 : 0);
    }
    ASSERT_GT(game, 0);
    EXPECT_EQ(HoldAsItEnds(game, returned, released), "");
    int status = 0;
    waitpid(game, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "30: xdg-open was left for the game to wait for";
}

}  // namespace
