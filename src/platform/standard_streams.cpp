// The standard streams: opened where closed, and kept writing past a line that failed.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>

namespace {

// Standard error for std::cerr, each text straight through stdio's unbuffered stream: what could not
// be written is dropped, as stdio drops it. The standard one leaves std::cerr bad at the first
// failure, and every later line unwritten.
class DroppingWhatFails : public std::streambuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        std::fwrite(text, 1, static_cast<size_t>(size), stderr);
        return size;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        std::fwrite(&one, 1, 1, stderr);
        return c;
    }
};

}  // namespace

void KeepStandardStreams() {
    // In order: a closed one takes the lowest number free, which is its own once those below are open.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    // Never destroyed: the standard streams are flushed after every static object has gone.
    static auto* const dropping = new DroppingWhatFails;
    std::cerr.rdbuf(dropping);
}

namespace {
// Where CaughtOnStandardError holds standard error aside: the descriptor it stood on, or -1.
std::atomic<int> g_standardErrorAside{-1};
}  // namespace

std::string OneLine(const std::string& text) {
    constexpr size_t kSaidAtMost = 200;
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7f) {
            line += c;
        } else if (byte >= 0x80) {
            line += '?';
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > kSaidAtMost) line = line.substr(0, kSaidAtMost - 1) + "…";
    return line;
}

std::string CaughtOnStandardError(const std::function<void()>& step) {
    std::fflush(stderr);
    const int caught = memfd_create("caught", MFD_CLOEXEC);
    const int kept = caught >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (kept >= 0) {
        g_standardErrorAside = kept;
        dup2(caught, STDERR_FILENO);
    }
    step();
    // An end that put it back took the descriptor: the process is ending.
    if (const int aside = g_standardErrorAside.exchange(-1); aside >= 0) {
        dup2(aside, STDERR_FILENO);
        close(aside);
    }
    std::string said;
    if (caught >= 0) {
        constexpr size_t kReadAtMost = 64 * 1024;
        char part[4096];
        for (ssize_t got; said.size() < kReadAtMost &&
                          (got = pread(caught, part, sizeof part, static_cast<off_t>(said.size()))) > 0;) {
            said.append(part, static_cast<size_t>(got));
        }
        close(caught);
    }
    return said;
}

void PutStandardErrorBack() {
    if (const int aside = g_standardErrorAside.exchange(-1); aside >= 0) dup2(aside, STDERR_FILENO);
}
