// A session bus that takes the connection and never answers, as one whose daemon is stopped or hung,
// for the tests of a start, a box or Help beside such a bus.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/scratch_folder.h"

// A socket listening at a path of its own, which the kernel takes connections at, and which accepts
// none and says nothing. Its address is empty where none could be had.
class SilentSessionBus {
public:
    SilentSessionBus() {
        const std::string path = folder_.path() + "/bus";
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (folder_.path().empty() || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.data(), path.size());
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listening_ >= 0 && bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(listening_, 16) == 0) {
            address_ = "unix:path=" + path;
        }
    }
    ~SilentSessionBus() {
        if (listening_ >= 0) close(listening_);
    }
    SilentSessionBus(const SilentSessionBus&) = delete;
    SilentSessionBus& operator=(const SilentSessionBus&) = delete;
    // What DBUS_SESSION_BUS_ADDRESS names it by.
    const std::string& Address() const { return address_; }

private:
    ScratchFolder folder_;
    int listening_ = -1;
    std::string address_;
};
