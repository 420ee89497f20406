// Looks within the bound, each in a process of its own: whether a display or the session bus answers,
// asked without anything of it reaching the game, however late it answers. And the hand-over of a
// connection made on a thread with a file table of its own.
#include "platform/within_the_bound.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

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

// A message of one byte, with room for one descriptor: how a connection comes from its thread's table.
struct OneDescriptor {
    char byte = 0;
    iovec part = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    OneDescriptor() {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    OneDescriptor(const OneDescriptor&) = delete;
    OneDescriptor& operator=(const OneDescriptor&) = delete;
};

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

HandOver OpenHandOver() {
    HandOver over;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return over;
    over.number = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (over.number < 0) {
        close(pair[0]);
        close(pair[1]);
        return over;
    }
    over.game = pair[0];
    over.thread = pair[1];
    return over;
}

bool OnATableOfItsOwn(const HandOver& over) {
    if (unshare(CLONE_FILES) != 0) return false;
    for (int standard = 0; standard < 3; ++standard) {
        if (dup2(over.number, standard) < 0) return false;
    }
    // The copies of the game's descriptors go: one held on here would keep open what the game closes
    // (a pipe's end its reader waits on), for as long as a connect that never answers lasts.
    if ((over.thread > 3 && close_range(3, over.thread - 1, 0) != 0) || close_range(over.thread + 1, ~0U, 0) != 0) {
        return false;
    }
    for (int below = 3; below < over.number; ++below) {
        if (below != over.thread && dup2(STDIN_FILENO, below) < 0) return false;
    }
    return true;
}

bool SentOver(const HandOver& over, int connection) {
    if (connection < 0) return true;
    if (connection != over.number) return false;
    OneDescriptor sent;
    cmsghdr* const rights = CMSG_FIRSTHDR(&sent.message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &connection, sizeof(int));
    return sendmsg(over.thread, &sent.message, MSG_NOSIGNAL) == 1;
}

bool TakenOver(HandOver& over, bool sent) {
    int received = -1;
    OneDescriptor came;
    if (sent && recvmsg(over.game, &came.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) == 1) {
        const cmsghdr* const rights = CMSG_FIRSTHDR(&came.message);
        if (rights && rights->cmsg_type == SCM_RIGHTS) std::memcpy(&received, CMSG_DATA(rights), sizeof(int));
    }
    for (int* const end : {&over.game, &over.thread}) {
        if (*end >= 0) close(*end);
        *end = -1;
    }
    // In the placeholder's place, which no other open can take meanwhile.
    const bool taken = received >= 0 && dup3(received, over.number, O_CLOEXEC) == over.number;
    if (received >= 0) close(received);
    if (!taken && over.number >= 0) close(over.number);
    over.number = -1;
    return taken || !sent;
}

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
