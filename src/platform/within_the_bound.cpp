// Looks within the bound, each in a process of its own: whether a display or the session bus answers,
// asked without anything of it reaching the game, however late it answers.
#include "platform/within_the_bound.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

std::atomic<bool> g_boundedThreadStarted{false};

// The look's process: ended with the game's (the load watchdog's end comes while it may stand), and
// saying nothing on the game's standard error. Writes what the look found to `answer` and ends.
[[noreturn]] void Look(const std::function<std::string()>& look, pid_t game, int answer) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != game) _exit(0);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0 || dup2(quiet, STDERR_FILENO) < 0) _exit(0);
    const std::string found = look();
    for (size_t sent = 0; sent < found.size();) {
        const ssize_t wrote = write(answer, found.data() + sent, found.size() - sent);
        if (wrote <= 0) _exit(0);
        sent += static_cast<size_t>(wrote);
    }
    _exit(0);
}

struct Asked {
    pid_t process = -1;
    int answer = -1;  // open until its whole answer is read
    std::string read;
    bool answered = false;
};

// Reads what came of each look's answer, one wait of `ms` at most for any; false where none is left
// open.
bool ReadAnswers(std::vector<Asked>& asked, int ms) {
    std::vector<pollfd> open;
    for (const Asked& a : asked) {
        if (a.answer >= 0) open.push_back({a.answer, POLLIN, 0});
    }
    if (open.empty()) return false;
    if (poll(open.data(), open.size(), ms) <= 0) return true;
    for (Asked& a : asked) {
        if (a.answer < 0) continue;
        char part[4096];
        const ssize_t got = read(a.answer, part, sizeof part);
        if (got > 0) a.read.append(part, static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            a.answered = got == 0;
            close(a.answer);
            a.answer = -1;
        }
    }
    return true;
}

}  // namespace

void BoundedThreadStarted() { g_boundedThreadStarted = true; }
bool ABoundedThreadStarted() { return g_boundedThreadStarted.load(); }

std::vector<std::optional<std::string>> LookedAtWithinTheBound(const std::vector<std::function<std::string()>>& looks) {
    const pid_t game = getpid();
    std::vector<Asked> asked(looks.size());
    for (size_t i = 0; i < looks.size(); ++i) {
        int answer[2];
        if (pipe2(answer, O_CLOEXEC | O_NONBLOCK) != 0) continue;
        const pid_t process = fork();
        if (process == 0) {
            close(answer[0]);
            Look(looks[i], game, answer[1]);
        }
        close(answer[1]);
        if (process < 0) {
            close(answer[0]);
            continue;
        }
        asked[i].process = process;
        asked[i].answer = answer[0];
    }
    const auto until = std::chrono::steady_clock::now() + kDisplayAnswerWait;
    while (!TerminationSignalPending()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!ReadAnswers(asked, static_cast<int>(std::min<long>(left.count(), 50)))) break;
    }
    std::vector<std::optional<std::string>> found(looks.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        Asked& a = asked[i];
        if (a.answer >= 0) close(a.answer);
        if (a.process < 0) continue;
        // Ended where it is still looking; what a look ended so leaves goes with it.
        kill(a.process, SIGKILL);
        int status = 0;
        while (waitpid(a.process, &status, 0) < 0 && errno == EINTR) {
        }
        if (a.answered && WIFEXITED(status)) found[i] = std::move(a.read);
    }
    return found;
}
