// The standard streams: opened where closed, and kept writing past a line that failed.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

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
