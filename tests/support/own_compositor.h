// A Wayland compositor of a test's own: weston, drawing on an X server of its own, for a test of the
// game natively on Wayland that needs no window of the harness's.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "support/own_x_server.h"
#include "support/scratch_folder.h"
#include "support/support.h"

// weston while this lives, its socket named `socket` in a runtime folder of its own, its kiosk shell
// on an X server of its own. Started() is false where no client could connect within 30 seconds, a
// wait only a failure runs out.
class OwnCompositor {
public:
    explicit OwnCompositor(std::string socket) : socket_(std::move(socket)) {
        if (server_.Name().empty() || folder_.path().empty()) return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", server_.Name().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--width=320", "--height=240",
                   "--shell=kiosk-shell.so", ("--socket=" + socket_).c_str(), nullptr);
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && !Started() && !ProcessEnded(pid_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~OwnCompositor() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    OwnCompositor(const OwnCompositor&) = delete;
    OwnCompositor& operator=(const OwnCompositor&) = delete;

    // Once a client can connect: weston names its socket before it listens on it, and a client
    // between the two is turned away.
    bool Started() const {
        const int client = Connect();
        if (client >= 0) close(client);
        return client >= 0;
    }
    // A client's connection to it, as a compositor hands one to a client it starts; -1 where none.
    int Connect() const {
        const std::string path = folder_.path() + "/" + socket_;
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path) return -1;
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client >= 0 && connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return client;
        }
        if (client >= 0) close(client);
        return -1;
    }
    const std::string& RuntimeFolder() const { return folder_.path(); }
    const std::string& Socket() const { return socket_; }
    pid_t Pid() const { return pid_; }

private:
    std::string socket_;
    const OwnXServer server_;
    ScratchFolder folder_;
    pid_t pid_ = -1;
};
