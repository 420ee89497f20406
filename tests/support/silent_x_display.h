// An X display that takes the connection and never answers, and a look at whether a connection to an
// X display stands, for the tests of a start or a box on such a display.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "support/own_x_server.h"
#include "support/support.h"

// A socket listening where xcb looks first for display `:N` (the abstract one), or with `atItsFile`
// where it looks next (its file, /tmp/.X11-unix/XN, taken away again by the caller), at the first
// number from `first` up to `last` free on the machine, named `name` (":N"); -1, `name` empty, where
// none is.
inline int ListeningAsAnXDisplay(int first, int last, std::string& name, bool atItsFile = false) {
    for (int number = first; number < last; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (std::filesystem::exists(path)) continue;
        const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const size_t at = atItsFile ? 0 : 1;
        std::memcpy(address.sun_path + at, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (bind(listening, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(listening, 8) == 0) {
            name = ":" + std::to_string(number);
            return listening;
        }
        close(listening);
    }
    name.clear();
    return -1;
}

// A socket listening where xcb looks first for display `:N` (the abstract one), at the first number
// free on the machine, that accepts nothing and says nothing. Its name is empty where none could be
// had.
class SilentXDisplay {
public:
    SilentXDisplay() { listening_ = ListeningAsAnXDisplay(500, 600, name_); }
    ~SilentXDisplay() {
        if (listening_ >= 0) close(listening_);
    }
    SilentXDisplay(const SilentXDisplay&) = delete;
    SilentXDisplay& operator=(const SilentXDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    int listening_ = -1;
    std::string name_;
};

// Whether a connection to the X display `name` (":N") stands at its socket, as the kernel lists
// them: the listening socket's entry aside, each made to it bears its address, taken or not.
inline bool ConnectedTo(const std::string& name) {
    std::istringstream lines(ReadFile("/proc/net/unix"));
    const std::string address = "@/tmp/.X11-unix/X" + name.substr(1);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        if (fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path && path == address &&
            flags != "00010000") {
            return true;
        }
    }
    return false;
}

// An X display that never answers: an X server stopped, or a socket that takes the connection and
// says nothing (SilentXDisplay). Its name is empty where neither could be had.
class NeverAnsweringXDisplay {
public:
    explicit NeverAnsweringXDisplay(bool stoppedServer) {
        if (stoppedServer) {
            x_.emplace();
            if (x_->Name().empty()) return;
            kill(x_->Pid(), SIGSTOP);
            name_ = x_->Name();
        } else {
            silent_.emplace();
            name_ = silent_->Name();
        }
    }
    const std::string& Name() const { return name_; }
    // A stopped server goes on again.
    void GoOn() const {
        if (x_) kill(x_->Pid(), SIGCONT);
    }

private:
    std::optional<OwnXServer> x_;
    std::optional<SilentXDisplay> silent_;
    std::string name_;
};
