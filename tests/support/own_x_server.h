// An X server of a test's own, for a test that must not share the run's: one whose windows the
// test takes away, or one that a compositor of the test's own draws on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/support.h"

// An X server of the test's own while this lives (Xvfb, at a display number free on the machine);
// its name is empty where it did not start within 30 seconds, a wait only a failure runs out: two
// loaded cores took Xvfb more than ten to start.
class OwnXServer {
public:
    // `extra`: more of Xvfb's switches (-auth and its file, for one that refuses a client without
    // the file's cookie).
    explicit OwnXServer(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> words = {"Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                                          // Never reset as its last client goes: a process of a test's that
                                          // connects meanwhile would be turned away, and run as if it had no X
                                          // display.
                                          "-noreset"};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Ended by SIGTERM, whatever the runner ignores.
            DefaultSignalsForAChild();
            // It writes its number on descriptor 3 once it takes clients.
            if (ready[1] != 3) dup2(ready[1], 3);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd answer = {ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&answer, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty() && c == '\n') name_ = ":" + number;
    }
    ~OwnXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};
