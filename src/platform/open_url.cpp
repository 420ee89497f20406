// Help's page handed to xdg-open: how it is started, how the window of the browser it runs is told
// from another program's, and how it is ended, with what it started, where it hangs.
#include "platform/open_url.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/session_bus.h"
#include "platform/signals.h"
#include "platform/x11_display.h"

extern char** environ;

namespace {

std::vector<ProcessSeen> EveryProcess() {
    std::vector<ProcessSeen> all;
    ForEachProcess([&](const ProcessSeen& process) { all.push_back(process); });
    return all;
}

// What xdg-open started, as far as it can still be found: the processes of its session (it leads
// one), and those whose parents lead back to it or to one of its session, though they went into
// a session of their own, or to one the game took in (AdoptingWhatXdgOpenLeaves): a child of the
// game's in a session other than its own, which only xdg-open and what it started are. Not
// xdg-open itself.
std::vector<ProcessSeen> StartedBy(pid_t xdgOpen) {
    const std::vector<ProcessSeen> all = EveryProcess();
    std::map<pid_t, const ProcessSeen*> byId;
    for (const ProcessSeen& process : all) byId[process.pid] = &process;
    const pid_t game = getpid(), gameSession = getsid(0);
    std::vector<ProcessSeen> started;
    for (const ProcessSeen& process : all) {
        if (process.pid == xdgOpen) continue;
        // As many steps up as there are processes: no loop of parents keeps it.
        const ProcessSeen* up = &process;
        for (size_t steps = 0; up && steps < all.size(); ++steps) {
            if (up->pid == xdgOpen || up->session == xdgOpen || (up->parent == game && up->session != gameSession)) {
                started.push_back(process);
                break;
            }
            const auto parent = byId.find(up->parent);
            up = parent == byId.end() ? nullptr : parent->second;
        }
    }
    return started;
}

// The number a process has in the innermost process namespace it is in, which a sandbox (flatpak's)
// gives it; its own where it is in none but the system's.
pid_t IdInItsOwnNamespace(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("NSpid:")) continue;
        std::istringstream ids(line.substr(6));
        pid_t id = pid;
        for (pid_t next = 0; ids >> next;) id = next;
        return id;
    }
    return pid;
}

// Whether a window that names the process `named` as its own (0: it names none) is the browser's
// that xdg-open runs: it names xdg-open, one it started or one of its session, or, in a sandbox
// that numbers its processes afresh, one of those by its number there. Another program's window,
// the player's terminal opened meanwhile, is not. A window that names no process cannot be told,
// and is taken for the browser's: a sandboxed one's may not say, and xdg-open, ended there, would
// end the browser it runs with it, where one taken wrongly only leaves the page unopened without
// a word, and a helper that hangs running.
bool OfTheBrowser(pid_t named, pid_t xdgOpen) {
    if (named == 0 || named == xdgOpen) return true;
    for (const ProcessSeen& process : StartedBy(xdgOpen)) {
        if (process.pid == named || IdInItsOwnNamespace(process.pid) == named) return true;
    }
    return false;
}

// What the tests do between two steps of Help's (SetOpenUrlBetweenSteps); nothing in the game.
OpenUrlBetweenSteps& StepsMeanwhile() {
    static OpenUrlBetweenSteps meanwhile;
    return meanwhile;
}

void Meanwhile(const char* moment, pid_t xdgOpen) {
    if (const OpenUrlBetweenSteps& meanwhile = StepsMeanwhile()) meanwhile(moment, xdgOpen);
}

// xdg-open as execvpe would find it on the PATH, looked for before the fork: the search is not
// async-signal-safe. Empty where there is none to run.
std::string FoundOnThePath() {
    const char* const path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/bin:/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string found = (folder.empty() ? "." : folder) + "/xdg-open";
        struct stat st {};
        if (stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(found.c_str(), X_OK) == 0) return found;
    }
    return "";
}

// In the forked process, which becomes xdg-open on the page once the game has its number: in a
// session of its own and reading nothing, so that nothing it starts (a text browser) takes the game's
// terminal, during the game or after it; every signal the game handles at its default and none
// blocked, whatever the game was started with, so that it and the browser it starts end as asked from
// the start (the game's handler would only note a signal, lost as it runs xdg-open; a launcher's
// blocked SIGTERM would be theirs for good). It comes with every signal blocked: none reaches the
// game's handler here. A signal ignored stays so, as from a shell. Only async-signal-safe calls: the
// game may have threads. `gate` is its end of the pair: it says once its session is its own, then
// waits for a byte; closed on exec, its end tells the game that it runs xdg-open. Until it has the
// byte it dies with `game`, however the game ends: a copy held meanwhile never runs xdg-open after it.
[[noreturn]] void BecomeXdgOpen(int gate, pid_t game, const char* path, char* const argv[], char* const env[]) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != game) _exit(127);
    SignalsAsAProgramFindsThem();
    const char ready = 'r';
    char go = 0;
    if (setsid() < 0 || write(gate, &ready, 1) != 1) _exit(127);
    ssize_t got = 0;
    do got = read(gate, &go, 1);
    while (got < 0 && errno == EINTR);
    // Nothing but the byte lets it run: a game ended before it knew the number leaves nothing behind.
    if (got != 1) _exit(127);
    // xdg-open, and the browser it may run itself, outlive the game.
    if (prctl(PR_SET_PDEATHSIG, 0) != 0 || getppid() != game) _exit(127);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0) _exit(127);
    if (nothing != 0) close(nothing);
    execve(path, argv, env);
    _exit(127);
}

// What the display's loss, which ends the game at once, is to end with it while one of Help's waits
// lasts: taken back however the wait ends, so that no loss after it ends a process of the wait's,
// gone by then or its number another's.
class EndedWithTheDisplay {
public:
    explicit EndedWithTheDisplay(std::function<void()> end) { SetEndedWithTheDisplay(std::move(end)); }
    ~EndedWithTheDisplay() { SetEndedWithTheDisplay(nullptr); }
    EndedWithTheDisplay(const EndedWithTheDisplay&) = delete;
    EndedWithTheDisplay& operator=(const EndedWithTheDisplay&) = delete;
};

// How the forked process's start went.
enum class Gate { Taken, Gone, Signalled, TimedOut };

// Until the forked process's session is its own, polled so that a termination signal is still taken
// where it is stopped before it says so, and the display's loss too, as in every wait (the process,
// which has run nothing yet, killed first), and no later than `until`.
Gate SessionTaken(int gate, pid_t forked, std::chrono::steady_clock::time_point until) {
    const EndedWithTheDisplay killed([forked] { kill(forked, SIGKILL); });
    for (;;) {
        if (TerminationSignalPending()) return Gate::Signalled;
        if (std::chrono::steady_clock::now() >= until) return Gate::TimedOut;
        EndIfTheDisplayWentAway();
        pollfd said{gate, POLLIN, 0};
        const int ready = poll(&said, 1, 20);
        if (ready < 0 && errno != EINTR) return Gate::Gone;
        if (ready <= 0) continue;
        char byte = 0;
        return read(gate, &byte, 1) == 1 ? Gate::Taken : Gate::Gone;
    }
}

// The game's end of the gate of the process forked for xdg-open, kept while xdg-open is waited for:
// the process's own end closes as it runs xdg-open, or as it ends. Until then it is a copy of the
// game's, which has run nothing of xdg-open's and is no browser.
class KeptGate {
public:
    explicit KeptGate(int end) : end_(end) {}
    ~KeptGate() {
        if (end_ >= 0) close(end_);
    }
    KeptGate(const KeptGate&) = delete;
    KeptGate& operator=(const KeptGate&) = delete;

    bool RanXdgOpen() const {
        pollfd closed{end_, POLLRDHUP, 0};
        return poll(&closed, 1, 0) == 1 && (closed.revents & (POLLHUP | POLLRDHUP)) != 0;
    }

private:
    int end_;
};

// xdg-open on the page (BecomeXdgOpen), which runs only once `known` has its number: a second signal
// in any moment of the start then either ends its group or ends the game before it runs. Its id, with
// the game's end of its gate in `kept`, or -1 where it could not be started, a termination signal came
// first or its process did not say by `until` that its session is its own (`timedOut`; killed then,
// and reaped).
pid_t StartXdgOpen(const std::string& url, std::chrono::steady_clock::time_point until,
                   const std::function<void(pid_t)>& known, bool& timedOut, int& kept) {
    const std::string path = FoundOnThePath();
    if (path.empty()) return -1;
    std::string utf8 = Latin1ToUtf8(url);
    char prog[] = "xdg-open";
    char* argv[] = {prog, utf8.data(), nullptr};
    // Its look for a desktop asks the session bus, which it is not to launch.
    std::string noBus;
    std::vector<char*> env = EnvironmentLaunchingNoBus(noBus);
    int gate[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate) != 0) return -1;
    pid_t pid = -1;
    const pid_t game = getpid();
    WithEverySignalBlocked([&] {
        pid = fork();
        if (pid == 0) {
            close(gate[0]);
            BecomeXdgOpen(gate[1], game, path.c_str(), argv, env.data());
        }
    });
    close(gate[1]);
    const Gate gone = pid > 0 ? SessionTaken(gate[0], pid, until) : Gate::Gone;
    timedOut = gone == Gate::TimedOut;
    if (gone == Gate::Taken) {
        known(pid);
        Meanwhile("started", pid);
        // Where it has gone meanwhile, its end is its answer, read as xdg-open's (reaped once its
        // number is forgotten).
        const char go = 'g';
        [[maybe_unused]] const ssize_t sent = send(gate[0], &go, 1, MSG_NOSIGNAL);
        kept = gate[0];
        return pid;
    }
    close(gate[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

// The children's signal at its default while xdg-open is waited for, and as it was again after. A
// game started with it ignored would have xdg-open reaped unread, its answer lost (and xdg-open,
// which inherits it, its own helpers').
class ChildrenReportedWhileWaiting {
public:
    ChildrenReportedWhileWaiting() {
        struct sigaction reported = {};
        reported.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &reported, &before_);
    }
    ~ChildrenReportedWhileWaiting() { sigaction(SIGCHLD, &before_, nullptr); }
    ChildrenReportedWhileWaiting(const ChildrenReportedWhileWaiting&) = delete;
    ChildrenReportedWhileWaiting& operator=(const ChildrenReportedWhileWaiting&) = delete;

private:
    struct sigaction before_ = {};
};

// What a process of xdg-open's leaves behind as it ends (a helper forked into a session of its own
// by one that then ends, as a program forking twice to stand alone does) is taken in by the game
// while xdg-open is waited for and ended, not by the system's first process: it then still leads
// back to xdg-open, so that a browser so started has its window counted, and a helper so left is
// told still running. As it was again after.
class AdoptingWhatXdgOpenLeaves {
public:
    AdoptingWhatXdgOpenLeaves() {
        int adopting = 0;
        if (prctl(PR_GET_CHILD_SUBREAPER, &adopting) == 0 && adopting == 0) {
            set_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
        }
    }
    ~AdoptingWhatXdgOpenLeaves() {
        if (set_) prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    AdoptingWhatXdgOpenLeaves(const AdoptingWhatXdgOpenLeaves&) = delete;
    AdoptingWhatXdgOpenLeaves& operator=(const AdoptingWhatXdgOpenLeaves&) = delete;

private:
    bool set_ = false;
};

// xdg-open, ended, reaped with what the game took in of its group: only now, once no second signal
// can end its group any longer, since its number may be another's from then on. Its status.
int ReapXdgOpen(pid_t xdgOpen) {
    SetGroupEndedBySecondSignal(0);
    // The tests' moment comes as xdg-open is reaped, before anything after.
    const auto reap = [xdgOpen](pid_t which, int* status, int options) {
        const pid_t done = waitpid(which, status, options);
        if (done == xdgOpen) Meanwhile("reaped", xdgOpen);
        return done;
    };
    int status = 0, adopted = 0;
    bool reaped = false;
    for (pid_t done; (done = reap(-xdgOpen, &adopted, WNOHANG)) > 0;) {
        if (done == xdgOpen) {
            status = adopted;
            reaped = true;
        }
    }
    if (!reaped) reap(xdgOpen, &status, 0);
    return status;
}

// xdg-open's process group (the session it leads), where its own helpers stay: a second for the
// whole group to end as asked, then at once (EndProcessGroup), gone before this returns; xdg-open
// reaped.
void EndItsGroup(pid_t xdgOpen) {
    EndProcessGroup(xdgOpen);
    ReapXdgOpen(xdgOpen);
}

// Only where X is the one window system, and every window shown there is seen, does a window not
// seen mean that none was shown: not where the game's window was on a Wayland compositor, though
// through its default socket with WAYLAND_DISPLAY unset and an X display beside it (its XWayland),
// nor where one is named beside the X display the game was on. SDL's video stays up once the game's
// window has closed, and tells which it was. An empty WAYLAND_DISPLAY names no compositor.
bool EveryWindowIsSeen(const ShownWindows& windows) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return windows.SeesEveryWindow() && !OnWayland() && (!wayland || !*wayland);
}

// What a signal or the display's loss, which end the game, end of Help's start. The process forked
// for xdg-open that has not run it yet (held since it said that its session is its own) is no browser:
// killed, on every desktop, so that it never runs xdg-open once the game has gone, and reaped where
// `reap` (not as the game goes: a debugger holding it would keep the game waiting for its end).
// xdg-open itself goes with its process group where the wait's end would end it, a helper of its that
// hangs with it; elsewhere it may be the browser, and is left as the wait's end leaves it.
void EndWhatGoesWithTheGame(pid_t xdgOpen, const KeptGate& gate, bool endsWithTheGame, bool reap) {
    if (!gate.RanXdgOpen()) {
        kill(xdgOpen, SIGKILL);
        if (reap) ReapXdgOpen(xdgOpen);
    } else if (endsWithTheGame) {
        EndItsGroup(xdgOpen);
    }
}

// While xdg-open is waited for, a second signal, which ends the game before the first is taken,
// ends its process group too, where the first would: from the handler, by its group's id. Forgotten
// as xdg-open is reaped (ReapXdgOpen), and in any case as Help's wait returns.
class EndedBySecondSignal {
public:
    explicit EndedBySecondSignal(pid_t group) { SetGroupEndedBySecondSignal(group); }
    ~EndedBySecondSignal() { SetGroupEndedBySecondSignal(0); }
    EndedBySecondSignal(const EndedBySecondSignal&) = delete;
    EndedBySecondSignal& operator=(const EndedBySecondSignal&) = delete;
};

// Until xdg-open answers, the browser it runs shows a window or a signal asks the game to end;
// nothing where the wait ends first. It ends once it has handed the page over, or found nothing to
// open it with, which a busy machine can make take seconds; a browser it runs itself keeps it until
// the browser ends, and shows a window meanwhile. `endsWithTheGame`: whether an xdg-open still
// running as the game ends goes with it, in its process group, the display's loss among those ends: a
// helper of its that hangs would otherwise outlive the game. Elsewhere it may be the browser, and is
// left as the wait's end leaves it.
std::optional<OpenResult> AnswerOrWindow(pid_t xdgOpen, const KeptGate& gate, ShownWindows& windows,
                                         std::chrono::steady_clock::time_point until, bool endsWithTheGame) {
    const EndedWithTheDisplay ended(
        [xdgOpen, &gate, endsWithTheGame] { EndWhatGoesWithTheGame(xdgOpen, gate, endsWithTheGame, false); });
    do {
        // A signal ends the game as on every screen, whatever xdg-open would have answered: at once,
        // or once its group has ended where it goes with the game (up to about 2 s, EndItsGroup).
        if (TerminationSignalPending()) {
            EndWhatGoesWithTheGame(xdgOpen, gate, endsWithTheGame, true);
            return OpenResult::Signalled;
        }
        // Looked at, not reaped: its number stays the group's until ReapXdgOpen.
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(xdgOpen), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return OpenResult::NoAnswer;  // its answer lost: nothing more can be told
        }
        if (ended.si_pid == xdgOpen) {
            const int status = ReapXdgOpen(xdgOpen);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenResult::Opened : OpenResult::Failed;
        }
        // The game's window is gone or hidden, and nothing else reads the display meanwhile.
        EndIfTheDisplayWentAway();
        // Left to end with its browser, which it may be itself.
        for (const pid_t named : windows.NewlyShown()) {
            if (OfTheBrowser(named, xdgOpen)) return OpenResult::Opened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// Whether any of what xdg-open started is still running: of its session, or one of those found
// before it was ended, which may have gone into a session of their own.
bool AnyStillRunning(pid_t xdgOpen, const std::vector<ProcessSeen>& found) {
    for (const ProcessSeen& process : StartedBy(xdgOpen)) {
        if (!process.ended) return true;
    }
    for (const ProcessSeen& before : found) {
        ProcessSeen now;
        if (ReadProcessSeen(before.pid, now) && now.started == before.started && !now.ended) return true;
    }
    return false;
}

// xdg-open with what it started in its process group. Whether nothing it started outlives it: a
// process it started out of its group, a helper in a session of its own, is not reached.
bool EndWithWhatItStarted(pid_t xdgOpen) {
    const std::vector<ProcessSeen> found = StartedBy(xdgOpen);
    EndItsGroup(xdgOpen);
    // What went out of its group may end with it; what is still there a second later was not reached.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (AnyStillRunning(xdgOpen, found)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

void SetOpenUrlBetweenSteps(OpenUrlBetweenSteps meanwhile) { StepsMeanwhile() = std::move(meanwhile); }

void SignalsAsAProgramFindsThem() {
    // The handlers first: a signal that came since the fork, held by the mask, must meet the default
    // as the mask lets it through, not a handler of the game's, which would only note it here.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now = {};
        if (sigaction(sig, nullptr, &now) != 0) continue;
        if (!(now.sa_flags & SA_SIGINFO) && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN)) continue;
        struct sigaction initial = {};
        initial.sa_handler = SIG_DFL;
        sigaction(sig, &initial, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

OpenResult OpenURL(const std::string& url, std::chrono::milliseconds wait) {
    // Watched from before it starts, so that no window of the browser's comes before the watch.
    ShownWindows windows;
    const ChildrenReportedWhileWaiting reported;
    const AdoptingWhatXdgOpenLeaves adopting;
    // Judged once, for the wait's end, the display's loss and a signal alike, so that none of them
    // ends what another would leave.
    const bool everyWindowIsSeen = EveryWindowIsSeen(windows);
    // One wait from the fork: a process stopped before it says that its session is its own (a
    // debugger's, a stop sent to the game's group) holds Help no longer than one that hangs.
    const auto until = std::chrono::steady_clock::now() + wait;
    std::optional<EndedBySecondSignal> second;
    bool timedOut = false;
    int kept = -1;
    const pid_t xdgOpen = StartXdgOpen(
        url, until,
        [&](pid_t started) {
            if (everyWindowIsSeen) second.emplace(started);
        },
        timedOut, kept);
    const KeptGate gate(kept);
    // Killed before it ran xdg-open, as one that hangs is ended: nothing of it is left.
    if (timedOut) return OpenResult::NothingShown;
    if (xdgOpen < 0) return TerminationSignalPending() ? OpenResult::Signalled : OpenResult::Failed;
    if (const std::optional<OpenResult> told = AnswerOrWindow(xdgOpen, gate, windows, until, everyWindowIsSeen)) {
        return *told;
    }
    // Still the game's copy, held before it ran xdg-open: no browser on any desktop, and ended as one
    // held before its session was its own is, so that it never runs xdg-open once Help has stopped
    // waiting for it.
    if (!gate.RanXdgOpen()) {
        EndWhatGoesWithTheGame(xdgOpen, gate, false, true);
        return OpenResult::NothingShown;
    }
    // Left alone where the browser's window may not be seen: it may be showing the page.
    if (!everyWindowIsSeen) return OpenResult::NoAnswer;
    // Neither an answer nor a window: what keeps it is a helper of its that hangs.
    return EndWithWhatItStarted(xdgOpen) ? OpenResult::NothingShown : OpenResult::NothingShownSomeLeft;
}
