// A test's body run in a forked child: for the roads that end the process (End, a full debug
// log, a quit), and for limits such as a file-size limit that must not reach the test itself.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/runtime.h"

// In a child: goes on as a user without rights (kUserWithoutRights, who owns none of the scratch
// folder) where the tests run as root, who writes anywhere; otherwise as the test's own user, kept
// out by the files' modes.
inline constexpr uid_t kUserWithoutRights = 65534;
inline void WithoutRights() {
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(kUserWithoutRights, kUserWithoutRights, kUserWithoutRights) != 0 ||
        setresuid(kUserWithoutRights, kUserWithoutRights, kUserWithoutRights) != 0) {
        std::_Exit(100);
    }
}

// What a forked child left behind: its exit status (128 + the signal when one ended it) and
// its two output streams.
struct ChildResult {
    int exitStatus = -1;
    std::string out, err;
};

// Both pipes read to their ends as the child writes them, so that a child that says much on one
// is never left waiting while the other is read; each is closed at its end.
inline void ReadChildOutput(int outFd, int errFd, ChildResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll passes over it from now on
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
}

// Runs body in a forked child whose End() exits with 0; a body that returns exits with 3, so
// that a missing end shows. Standard output and error go to pipes, not files, so a file-size
// limit in the child does not cut them.
template <class F>
ChildResult RunInChild(F body) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        // As the game's own standard output is (KeepStandardStreams): an end of the run flushes nothing.
        setvbuf(stdout, nullptr, _IONBF, 0);
        SetEndStatus(0);
        body();
        std::fflush(stdout);
        std::_Exit(3);
    }
    close(out[1]);
    close(err[1]);
    ChildResult result;
    ReadChildOutput(out[0], err[0], result);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
