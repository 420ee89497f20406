// The standard streams: opened where closed, and standard error written by a thread of its own within
// a bound, through any line that fails or waits, and held aside while a library's words are caught.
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

// --- The writer: a line handed over in one slot, taken up and written by its thread. Each word is
// waited on through the kernel's futex, which a handler may call, as it may every step here.

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Until `word` no longer holds `value`, or the monotonic clock reaches `until` (0: no bound).
void WaitWhile(std::atomic<uint32_t>& word, uint32_t value, int64_t until) {
    timespec left{};
    if (until > 0) {
        const int64_t ns = until - MonotonicNs();
        if (ns <= 0) return;
        left = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, until > 0 ? &left : nullptr,
            nullptr, 0);
}
void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The most of one line the slot holds: far past any line of the game's.
constexpr size_t kLineRoom = 16 * 1024;
char g_line[kLineRoom];
size_t g_lineLength = 0;
// 1 from a caller's taking the slot until the thread has written what it was handed.
std::atomic<uint32_t> g_slot{0};
// The lines handed over, taken up by the thread, and written, counted; and the last that ran out of
// its bound, which holds the slot until it is written.
std::atomic<uint32_t> g_handed{0}, g_takenUp{0}, g_written{0}, g_outOfTime{0};
// The process whose thread writes, and the one that claimed the start of one.
std::atomic<pid_t> g_writerOf{0}, g_startClaimedBy{0};

void WriteLines() {
    pthread_setname_np(pthread_self(), kStandardErrorWriterName);
    for (;;) {
        const uint32_t written = g_written.load();
        uint32_t line;
        while ((line = g_handed.load()) == written) WaitWhile(g_handed, written, 0);
        g_takenUp.store(line);
        WakeAll(g_takenUp);
        WriteWhole(STDERR_FILENO, g_line, g_lineLength);
        g_written.store(line);
        g_slot.store(0);
        WakeAll(g_written);
        WakeAll(g_slot);
    }
}

// Whether this process has its writer, started here where it has none. A copy forked from the game
// finds the game's counts as they stood, perhaps a line under way: its own start begins them anew.
bool WriterRunsHere() {
    const pid_t self = getpid();
    if (g_writerOf.load() == self) return true;
    pid_t claimed = g_startClaimedBy.load();
    if (claimed == self || !g_startClaimedBy.compare_exchange_strong(claimed, self)) {
        // Another thread of this process starts it, or could not.
        for (int tries = 0; tries < 100 && g_writerOf.load() != self; ++tries) sched_yield();
        return g_writerOf.load() == self;
    }
    g_slot = 0;
    g_handed = g_takenUp = g_written = g_outOfTime = 0;
    if (StartThreadTakingNoSignals(WriteLines)) g_writerOf = self;
    return g_writerOf.load() == self;
}

// Whether a line that ran out of its bound still waits to be written.
bool StillStalled() {
    const uint32_t handed = g_handed.load();
    return g_outOfTime.load() == handed && g_written.load() != handed;
}

// Takes the slot within the bound; false where a stalled line holds it, or the bound ran out.
bool TakeTheSlot(int64_t until) {
    for (;;) {
        if (StillStalled()) return false;
        uint32_t free = 0;
        if (g_slot.compare_exchange_strong(free, 1)) return true;
        if (MonotonicNs() >= until) return false;
        WaitWhile(g_slot, 1, until);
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
}

void StartStandardErrorWriter() { WriterRunsHere(); }

void WriteToStandardError(const char* text, size_t length) {
    if (length == 0) return;
    if (!WriterRunsHere()) {
        WriteWhole(STDERR_FILENO, text, length);
        return;
    }
    if (!TakeTheSlot(MonotonicNs() + int64_t{kStandardErrorBoundMs} * 1'000'000)) return;
    // A line past the room keeps its end.
    g_lineLength = std::min(length, kLineRoom);
    std::memcpy(g_line, text, g_lineLength);
    if (text[length - 1] == '\n') g_line[g_lineLength - 1] = '\n';
    // Only the slot's holder hands a line over.
    const uint32_t line = g_handed.load() + 1;
    g_handed.store(line);
    WakeAll(g_handed);
    // Taken up at once, however busy the machine: the thread waits for nothing else once the slot is
    // free. The bound is the write's, not a processor's.
    for (uint32_t takenUp; (takenUp = g_takenUp.load()) != line;) WaitWhile(g_takenUp, takenUp, 0);
    const int64_t until = MonotonicNs() + int64_t{kStandardErrorBoundMs} * 1'000'000;
    for (uint32_t written; (written = g_written.load()) != line;) {
        if (MonotonicNs() >= until) {
            g_outOfTime.store(line);
            return;
        }
        WaitWhile(g_written, written, until);
    }
}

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
