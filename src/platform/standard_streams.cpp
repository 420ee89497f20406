// The standard streams: opened where closed, standard output and error each written by a thread of its
// own within a bound, through any line that fails or waits, and standard error held aside while a
// library's words are caught.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "platform/runtime.h"
#include "platform/signals.h"

namespace {

// `length` bytes of `text` on `fd`, through writes cut short; what fails is dropped.
void WriteWhole(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// --- The writers, one a stream: a line handed over in one slot, taken up and written by the stream's
// own thread, so that one that takes no more holds none of the other's lines. Each word is waited on
// through the kernel's futex, which a handler may call, as it may every step here.

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Until `word` no longer holds `value`, or the monotonic clock reaches `until` (0: no bound).
void WaitWhile(std::atomic<uint32_t>& word, uint32_t value, int64_t until) {
    timespec left{};
    if (until > 0 && !LeftUntil(until, left)) return;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, until > 0 ? &left : nullptr,
            nullptr, 0);
}
void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The most of one line the slot holds: far past any line of the game's.
constexpr size_t kLineRoom = 16 * 1024;

struct LineWriter {
    const int fd;
    const char* const name;
    char line[kLineRoom] = {};
    size_t lineLength = 0;
    // 1 from a caller's taking the slot until the thread has written what it was handed.
    std::atomic<uint32_t> slot{0};
    // The lines handed over, taken up by the thread, and written, counted; and the last that ran out
    // of its bound, which holds the slot until it is written.
    std::atomic<uint32_t> handed{0}, takenUp{0}, written{0}, outOfTime{0};
    // The process whose thread writes, and the one that claimed the start of one.
    std::atomic<pid_t> writerOf{0}, startClaimedBy{0};
};
LineWriter g_outputLines{STDOUT_FILENO, kStandardOutputWriterName};
LineWriter g_errorLines{STDERR_FILENO, kStandardErrorWriterName};

void WriteLines(LineWriter& w) {
    pthread_setname_np(pthread_self(), w.name);
    for (;;) {
        const uint32_t written = w.written.load();
        uint32_t line;
        while ((line = w.handed.load()) == written) WaitWhile(w.handed, written, 0);
        w.takenUp.store(line);
        WakeAll(w.takenUp);
        WriteWhole(w.fd, w.line, w.lineLength);
        w.written.store(line);
        w.slot.store(0);
        WakeAll(w.written);
        WakeAll(w.slot);
    }
}

// Whether this process has the stream's writer, started here where it has none. A copy forked from the
// game finds the game's counts as they stood, perhaps a line under way: its own start begins them anew.
bool WriterRunsHere(LineWriter& w) {
    const pid_t self = getpid();
    if (w.writerOf.load() == self) return true;
    pid_t claimed = w.startClaimedBy.load();
    if (claimed == self || !w.startClaimedBy.compare_exchange_strong(claimed, self)) {
        // Another thread of this process starts it, or could not.
        for (int tries = 0; tries < 100 && w.writerOf.load() != self; ++tries) sched_yield();
        return w.writerOf.load() == self;
    }
    w.slot = 0;
    w.handed = w.takenUp = w.written = w.outOfTime = 0;
    if (StartThreadTakingNoSignals([&w] { WriteLines(w); })) w.writerOf = self;
    return w.writerOf.load() == self;
}

// Whether a line that ran out of its bound still waits to be written.
bool StillStalled(const LineWriter& w) {
    const uint32_t handed = w.handed.load();
    return w.outOfTime.load() == handed && w.written.load() != handed;
}

// Takes the slot within the bound; false where a stalled line holds it, or the bound ran out.
bool TakeTheSlot(LineWriter& w, int64_t until) {
    for (;;) {
        if (StillStalled(w)) return false;
        uint32_t free = 0;
        if (w.slot.compare_exchange_strong(free, 1)) return true;
        if (MonotonicNs() >= until) return false;
        WaitWhile(w.slot, 1, until);
    }
}

// A line on the writer's stream within the bound, or dropped, as standard_streams.h says of both.
void WriteLineWithin(LineWriter& w, const char* text, size_t length) {
    if (length == 0) return;
    if (!WriterRunsHere(w)) {
        WriteWhole(w.fd, text, length);
        return;
    }
    if (!TakeTheSlot(w, MonotonicNs() + int64_t{kStandardStreamBoundMs} * 1'000'000)) return;
    // A line past the room keeps its end.
    w.lineLength = std::min(length, kLineRoom);
    std::memcpy(w.line, text, w.lineLength);
    if (text[length - 1] == '\n') w.line[w.lineLength - 1] = '\n';
    // Only the slot's holder hands a line over.
    const uint32_t line = w.handed.load() + 1;
    w.handed.store(line);
    WakeAll(w.handed);
    // Taken up at once, however busy the machine: the thread waits for nothing else once the slot is
    // free. The bound is the write's, not a processor's.
    for (uint32_t takenUp; (takenUp = w.takenUp.load()) != line;) WaitWhile(w.takenUp, takenUp, 0);
    const int64_t until = MonotonicNs() + int64_t{kStandardStreamBoundMs} * 1'000'000;
    for (uint32_t written; (written = w.written.load()) != line;) {
        if (MonotonicNs() >= until) {
            w.outOfTime.store(line);
            return;
        }
        WaitWhile(w.written, written, until);
    }
}

// Standard error for std::cerr: each whole line, as it ends, to the game's writer, which drops what
// could not be written. The standard one leaves std::cerr bad at the first failure, and every later
// line unwritten.
class LinesToTheWriter : public std::streambuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        for (std::streamsize i = 0; i < size; ++i) Put(text[i]);
        return size;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Put(traits_type::to_char_type(c));
        return c;
    }

private:
    static void Put(char c) {
        thread_local std::string line;
        line += c;
        if (c != '\n') return;
        WriteToStandardError(line);
        line.clear();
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
    static auto* const lines = new LinesToTheWriter;
    std::cerr.rdbuf(lines);
    // What a library prints there goes out as it prints it: no end of the run has anything of stdio's
    // to flush, which would wait on a stream that takes no more, or on a thread in the middle of it.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

void StartStandardStreamWriters() {
    WriterRunsHere(g_outputLines);
    WriterRunsHere(g_errorLines);
}

void WriteToStandardError(const char* text, size_t length) { WriteLineWithin(g_errorLines, text, length); }

void WriteToStandardOutput(const char* text, size_t length) { WriteLineWithin(g_outputLines, text, length); }

namespace {
// Where standard error stands: as the launcher gave it, or held aside on this descriptor while a
// capture holds descriptor 2; being moved, by a capture or an end, for the moment of a dup2, which
// never waits (another descriptor holds each file it replaces); or put back for good by an end.
constexpr int kAsItStands = -1, kBeingMoved = -2, kBackForGood = -3;
std::atomic<int> g_standardError{kAsItStands};
static_assert(std::atomic<int>::is_always_lock_free, "an end takes it from any thread");

// The capture's end: standard error back from `kept`, unless an end has put it back for good.
void TakeBack(int kept) {
    for (int was = kept; !g_standardError.compare_exchange_weak(was, kBeingMoved); was = kept) {
        // The end's, which may still write through it.
        if (was == kBackForGood) return;
        sched_yield();
    }
    dup2(kept, STDERR_FILENO);
    close(kept);
    g_standardError.store(kAsItStands);
}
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
    const int caught = memfd_create("caught", MFD_CLOEXEC);
    int kept = caught >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (int was = kAsItStands; kept >= 0 && g_standardError.compare_exchange_strong(was, kBeingMoved)) {
        dup2(caught, STDERR_FILENO);
        g_standardError.store(kept);
    } else if (kept >= 0) {
        // An end has put it back for good: nothing more is caught.
        close(kept);
        kept = -1;
    }
    step();
    if (kept >= 0) TakeBack(kept);
    std::string said;
    if (caught >= 0) {
        char part[4096];
        while (said.size() < kCaughtAtMost) {
            const size_t wanted = std::min(sizeof part, kCaughtAtMost - said.size());
            const ssize_t got = pread(caught, part, wanted, static_cast<off_t>(said.size()));
            if (got <= 0) break;
            said.append(part, static_cast<size_t>(got));
        }
        close(caught);
    }
    return said;
}

void PutStandardErrorBack() {
    for (int was = g_standardError.load();; was = g_standardError.load()) {
        if (was == kBackForGood) return;
        if (was == kBeingMoved || !g_standardError.compare_exchange_weak(was, kBeingMoved)) {
            sched_yield();
            continue;
        }
        // The descriptor held aside stays open: a capture's end leaves it to this end.
        if (was >= 0) dup2(was, STDERR_FILENO);
        g_standardError.store(kBackForGood);
        return;
    }
}
