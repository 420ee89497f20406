// An X display of a test's own that refuses every client with the answer it is given, at once or
// late, as an X server answers a connection's setup: a socket listening where xcb looks first for
// display `:N` (the abstract one), or where it looks next (its file), at the first number free on the
// machine, served on a thread of its own.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "support/silent_x_display.h"

class RefusingXDisplay {
public:
    // A refusal giving `reason`, as a server answers one it turns away (status 0, the reason's length
    // a byte, so 255 at most), or, for a longer one, as one asking for more authentication (status 2,
    // the reason's length counted in its 16-bit length of words).
    static std::string Refusal(const std::string& reason) {
        const size_t padded = (reason.size() + 3) / 4 * 4;
        const auto words = static_cast<uint16_t>(padded / 4);
        std::string answer = reason.size() <= 255 ? std::string{'\0', static_cast<char>(reason.size()), 11, 0, 0, 0}
                                                  : std::string{'\2', 0, 0, 0, 0, 0};
        answer += std::string{static_cast<char>(words & 0xff), static_cast<char>(words >> 8)};
        return answer + reason + std::string(padded - reason.size(), '\0');
    }

    // Each client answered `late` after its setup came, one after another.
    explicit RefusingXDisplay(std::string answer, bool atItsFile = false,
                              std::chrono::milliseconds late = std::chrono::milliseconds(0))
        : answer_(std::move(answer)), atItsFile_(atItsFile), late_(late) {
        listening_ = ListeningAsAnXDisplay(600, 700, name_, atItsFile);
        if (listening_ < 0) return;
        // A test forks its game's copy at once: the serving thread is let begin first, so that the fork
        // finds no lock its start holds (the sanitizer's list of threads), which the child's own first
        // thread would then wait on for good.
        std::promise<void> begun;
        std::future<void> serving = begun.get_future();
        serving_ = std::thread([this, &begun] {
            begun.set_value();
            Serve();
        });
        serving.wait();
    }
    ~RefusingXDisplay() {
        if (listening_ < 0) return;
        {
            const std::lock_guard held(lock_);
            ending_ = true;
        }
        endingNow_.notify_all();
        // Wakes the accept.
        shutdown(listening_, SHUT_RDWR);
        serving_.join();
        close(listening_);
        if (atItsFile_) unlink(("/tmp/.X11-unix/X" + name_.substr(1)).c_str());
    }
    RefusingXDisplay(const RefusingXDisplay&) = delete;
    RefusingXDisplay& operator=(const RefusingXDisplay&) = delete;
    // Empty where no number was free.
    const std::string& Name() const { return name_; }
    // The clients that took the whole answer and then hung up: whatever a client's library wrote of
    // it, it wrote before its end.
    int HungUpAnswered() const { return hungUpAnswered_.load(); }

private:
    // Each client's setup read (its 12 bytes, then its authorization's name and data, each padded to
    // words), then answered, and closed once the client hangs up; one that says nothing is closed.
    void Serve() {
        for (int client; (client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; close(client)) {
            unsigned char setup[12];
            if (!ReadWhole(client, setup, sizeof setup)) continue;
            const size_t name = setup[6] | setup[7] << 8, data = setup[8] | setup[9] << 8;
            std::string authorization((name + 3) / 4 * 4 + (data + 3) / 4 * 4, '\0');
            if (!ReadWhole(client, authorization.data(), authorization.size())) continue;
            if (std::unique_lock held(lock_); endingNow_.wait_for(held, late_, [this] { return ending_; })) continue;
            size_t sent = 0;
            while (sent < answer_.size()) {
                const ssize_t wrote = send(client, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<size_t>(wrote);
            }
            if (sent == answer_.size() && HangsUp(client)) ++hungUpAnswered_;
        }
    }
    // Whether the client hangs up before this display ends.
    bool HangsUp(int client) {
        for (;;) {
            {
                const std::lock_guard held(lock_);
                if (ending_) return false;
            }
            pollfd hangUp = {client, POLLRDHUP, 0};
            if (poll(&hangUp, 1, 50) == 1) return true;
        }
    }
    static bool ReadWhole(int from, void* into, size_t size) {
        for (size_t got = 0; got < size;) {
            const ssize_t read = recv(from, static_cast<char*>(into) + got, size - got, 0);
            if (read <= 0) return false;
            got += static_cast<size_t>(read);
        }
        return true;
    }

    std::string answer_;
    bool atItsFile_;
    std::chrono::milliseconds late_;
    int listening_ = -1;
    std::string name_;
    std::atomic<int> hungUpAnswered_{0};
    std::mutex lock_;
    std::condition_variable endingNow_;
    bool ending_ = false;
    std::thread serving_;
};
