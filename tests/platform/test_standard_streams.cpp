// The standard streams as the game's first step leaves them: a closed one opened on /dev/null, so
// that no file opened later takes its number, and open across exec, so that what the game starts
// finds it too; a line written by any of the game's writers to a pipe whose reader went dropped,
// the game going on and the lines after it reaching a new reader; a standard error or output that
// takes no more holding no line past its bound, nor any end; and the capture of a library's words, which keeps 64 KiB
// and never keeps an end's words from standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/loading.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"
#include "support/users_mount.h"

namespace {

// What the descriptor stands for, and how it is open; "closed" where it is not. One closed on exec
// would be closed in every program the game starts (xdg-open, an alert's helper), where the next
// file opened takes its number.
std::string Described(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return "closed";
    char target[256] = {};
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    const int access = flags & O_ACCMODE;
    return std::string(target, length > 0 ? static_cast<size_t>(length) : 0) +
           (access == O_RDONLY   ? " reading"
            : access == O_WRONLY ? " writing"
                                 : " reading and writing") +
           ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? ", closed on exec" : "");
}

TEST(StandardStreams, EachOneClosedIsOpenedOnDevNullBeforeAnythingElseAndTheOthersAreLeft) {
    const struct Case {
        const char* name;
        std::vector<int> closed;
    } cases[] = {
        {"standard input", {0}},  {"standard output", {1}},
        {"standard error", {2}},  {"standard output and error", {1, 2}},
        {"all three", {0, 1, 2}},
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string report = folder.path() + "/report.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            std::vector<std::string> expected;
            for (int fd = 0; fd < 3; ++fd) expected.push_back(Described(fd));
            for (const int fd : c.closed) {
                close(fd);
                expected[fd] = std::string("/dev/null") + (fd == 0 ? " reading" : " writing");
            }
            KeepStandardStreams();
            // The next file opened takes a number of its own.
            const int next = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            std::string said = next > 2 ? "" : "the next file took " + std::to_string(next) + "\n";
            for (int fd = 0; fd < 3; ++fd) {
                if (Described(fd) != expected[fd]) said += std::to_string(fd) + ": " + Described(fd) + "\n";
            }
            [[maybe_unused]] const ssize_t written = write(next, said.data(), said.size());
            std::_Exit(0);
        });
        EXPECT_EQ(child.exitStatus, 0);
        EXPECT_EQ(ReadFile(report), "");
    }
}

// Standard output or error a named pipe whose reader goes away, and another opens it again.
TEST(StandardStreams, ALineToAPipeWhoseReaderWentIsDroppedAndTheLinesAfterItReachTheNextReader) {
    const struct Writer {
        const char* name;
        int stream;
        std::function<void(const std::string&)> write;
    } writers[] = {
        {"Print", 1, [](const std::string& line) { Print(line); }},
        {"Notify", 2, [](const std::string& line) { Notify(line); }},
        {"SayOnStandardError", 2, [](const std::string& line) { SayOnStandardError(line); }},
        {"std::cerr", 2, [](const std::string& line) { std::cerr << line << std::endl; }},
        {"stdio's standard error", 2,
         [](const std::string& line) {
             std::fprintf(stderr, "%s\n", line.c_str());
             std::fflush(stderr);
         }},
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string pipe = folder.path() + "/pipe", report = folder.path() + "/report.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const ChildResult child = RunInChild([&] {
            SetNotifyHook([](const std::string&, bool) {});
            int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            dup2(writer, w.stream);
            close(writer);
            KeepStandardStreams();
            ArmBrokenPipeSignal();
            close(reader);
            w.write("lost");
            w.write("lost again");
            reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            w.write("kept");
            char got[256] = {};
            const ssize_t length = read(reader, got, sizeof got);
            std::ofstream(report) << std::string(got, length > 0 ? static_cast<size_t>(length) : 0);
            std::_Exit(0);
        });
        EXPECT_EQ(child.exitStatus, 0) << "ended by a signal: " << child.exitStatus - 128;
        EXPECT_EQ(ReadFile(report), "kept\n");
        std::filesystem::remove(report);
    }
}

// Everything `fd` holds, read until nothing more comes for `quietMs`: a terminal hands on what was
// written to it a moment later.
std::string ReadAvailable(int fd, int quietMs = 0) {
    std::string text;
    char part[4096];
    for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, quietMs) == 1 && (ready.revents & POLLIN) != 0;) {
        const ssize_t got = read(fd, part, sizeof part);
        if (got <= 0) break;
        text.append(part, static_cast<size_t>(got));
    }
    return text;
}

// A standard error that takes no more, made for a child: the descriptor it is to be, how it is let go,
// and what it took by the end (nothing where it takes no line even then); `why` where none was made.
struct Stalled {
    int fd = -1;
    std::function<void()> letGo;
    std::function<std::optional<std::string>()> took;
    std::string why;
};

// A pipe full before the game writes, whose reader reads nothing until let go: a launcher's log that
// stalled. What it took past the filler.
Stalled AFullPipe(std::vector<int>& opened) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {.why = "no pipe"};
    opened.insert(opened.end(), {ends[0], ends[1]});
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '#');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    auto read = std::make_shared<std::string>();
    const int reader = ends[0];
    return {ends[1], [=] { *read += ReadAvailable(reader); },
            [=]() -> std::optional<std::string> {
                *read += ReadAvailable(reader, 100);
                return read->substr(std::min(read->find_first_not_of('#'), read->size()));
            },
            ""};
}

// A terminal whose output is stopped, as by Ctrl+S, until let go.
Stalled AStoppedTerminal(std::vector<int>& opened) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {.why = "no terminal"};
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    opened.insert(opened.end(), {master, terminal});
    termios raw{};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    tcflow(terminal, TCOOFF);
    auto read = std::make_shared<std::string>();
    return {terminal, [=] { tcflow(terminal, TCOON); },
            [=] {
                *read += ReadAvailable(master, 100);
                return std::optional(*read);
            },
            ""};
}

// A file on a file system whose daemon is stopped, as a disk that answers late; the daemon answers
// no write once it goes on, so nothing is taken.
Stalled AFileOfAStoppedFileSystem(std::vector<int>& opened, const std::string& folder,
                                  std::optional<UsersMount>& mount) {
    std::filesystem::create_directories(folder + "/from");
    std::filesystem::create_directories(folder + "/at");
    std::ofstream(folder + "/from/log");
    mount.emplace(folder + "/from", folder + "/at", getuid(), getgid());
    if (!mount->WhyNot().empty()) return {.why = mount->WhyNot()};
    const int file = ::open((folder + "/at/log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0) return {.why = "the mounted file would not open"};
    opened.push_back(file);
    mount->Stop();
    return {file, [&mount] { mount->Continue(); }, [] { return std::optional<std::string>(); }, ""};
}

// The game's three lines on one of its standard streams, by the writers that say them there.
struct StreamWriters {
    const char* name;
    int fd;
    std::function<void()> first, second, third;
};
const StreamWriters kStreams[] = {
    {"standard error", STDERR_FILENO, [] { WriteToStandardError("the first line\n"); },
     [] { SayOnStandardError("the second line"); }, [] { std::cerr << "the third line" << std::endl; }},
    {"standard output", STDOUT_FILENO, [] { WriteToStandardOutput("the first line\n", 15); },
     [] { Print("the second line"); }, [] { Print("the third line"); }},
};

// As the game says lines where standard error or output takes no more: the first within its bound, or
// dropped there, and the next at once, dropped too while the first still waits, so that a game over on a
// launcher's stalled log, or a terminal stopped by Ctrl+S, plays on, and an end's own steps come after
// its words. Once the stream takes lines again, the first is written whole, then those after it; the
// one dropped is not.
TEST(StandardStreams, ALineWhereAStreamTakesNoMoreHoldsTheGameNoLongerThanItsBound) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const struct Case {
        const char* name;
        std::function<Stalled(std::vector<int>&, std::optional<UsersMount>&)> make;
    } cases[] = {
        {"a full pipe", [](std::vector<int>& opened, std::optional<UsersMount>&) { return AFullPipe(opened); }},
        {"a stopped terminal",
         [](std::vector<int>& opened, std::optional<UsersMount>&) { return AStoppedTerminal(opened); }},
        {"a file of a stopped file system",
         [&](std::vector<int>& opened, std::optional<UsersMount>& mount) {
             return AFileOfAStoppedFileSystem(opened, folder.path(), mount);
         }},
    };
    for (const StreamWriters& stream : kStreams) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(stream.name) + ", " + c.name);
            std::vector<int> opened;
            std::optional<UsersMount> mount;
            const Stalled stalled = c.make(opened, mount);
            if (stalled.fd < 0) {
                std::printf("[ streams ] %s: skipped, %s\n", c.name, stalled.why.c_str());
                continue;
            }
            int report[2], go[2];
            ASSERT_EQ(pipe(report), 0);
            ASSERT_EQ(pipe(go), 0);
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                close(report[0]);
                close(go[1]);
                dup2(stalled.fd, stream.fd);
                KeepStandardStreams();
                ArmBrokenPipeSignal();
                StartStandardStreamWriters();
                const int64_t began = MonotonicNs();
                stream.first();
                const int64_t first = MonotonicNs();
                stream.second();
                const int64_t took[] = {(first - began) / 1'000'000, (MonotonicNs() - first) / 1'000'000};
                [[maybe_unused]] const ssize_t told = write(report[1], took, sizeof took);
                char byte;
                [[maybe_unused]] const ssize_t got = read(go[0], &byte, 1);
                stream.third();
                std::_Exit(0);
            }
            close(report[1]);
            close(go[0]);
            int64_t took[2] = {-1, -1};
            pollfd told{report[0], POLLIN, 0};
            const bool reported = poll(&told, 1, 10000) == 1 && read(report[0], took, sizeof took) == sizeof took;
            stalled.letGo();
            // Until the stream has taken the line that waited: a line said before then is dropped at once.
            for (int tries = 0; tries < 100; ++tries) {
                const std::optional<std::string> taken = stalled.took();
                if (!taken || taken->find("the first line\n") != std::string::npos) break;
            }
            close(go[1]);
            if (!reported) kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            close(report[0]);
            ASSERT_TRUE(reported) << "a line held the game for 10 s";
            std::printf("[ streams ] %s, %s: the first line returned after %lld ms, the second after %lld ms\n",
                        stream.name, c.name, static_cast<long long>(took[0]), static_cast<long long>(took[1]));
            // Its bound once the writer has it, and what a busy machine takes to bring the writer there.
            EXPECT_LT(took[0], kStandardStreamBoundMs + 700);
            EXPECT_LT(took[1], kStandardStreamBoundMs) << "the second line waited on the first";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            if (const std::optional<std::string> took = stalled.took()) {
                EXPECT_EQ(*took, "the first line\nthe third line\n");
            }
            for (const int fd : opened) close(fd);
        }
    }
}

// An end of the run with standard output a pipe full and never read, where a library's thread stands in
// the middle of printing there (stdio's lock held as its write waits) and the game printed a line of its
// own: neither holds the end, which ends with its status within a second.
TEST(StandardStreams, NoEndWaitsOnAStandardOutputThatTakesNoMore) {
    const struct Case {
        const char* name;
        std::function<void()> end;
        int status;
    } cases[] = {
        {"the game's end", [] { End(4); }, 4},
        {"the display's loss", [] { EndAsTheDisplayWentAway("Brondelvix 2! lost its display and ends.\n"); },
         kCannotGoOnStatus},
        {"the load watchdog's end, a signal held in a library's loop",
         [] {
             ArmTerminationSignals();
             const LoadingStretch loading;
             raise(SIGTERM);
             sleep(5);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> opened;
        const Stalled stalled = AFullPipe(opened);
        ASSERT_GE(stalled.fd, 0) << stalled.why;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            dup2(stalled.fd, STDOUT_FILENO);
            const int nowhere = open("/dev/null", O_WRONLY);
            dup2(nowhere, STDERR_FILENO);
            KeepStandardStreams();
            StartStandardStreamWriters();
            SetEndStatus(0);
            std::thread([] { std::printf("a library's words\n"); }).detach();
            // Until the library's thread holds stdio's lock, its write waiting.
            while (ftrylockfile(stdout) == 0) {
                funlockfile(stdout);
                usleep(1000);
            }
            Print("the game's line");
            c.end();
            std::_Exit(3);
        }
        const auto began = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() - began < std::chrono::seconds(10)) {
            usleep(10'000);
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the end waits on standard output";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
            // The line's bound, the watchdog's grace and its look, and a busy machine's time.
            EXPECT_LT(took.count(), 3000);
        }
        for (const int fd : opened) close(fd);
    }
}

// What a step writes on standard error is caught, its first 64 KiB, no byte more or less.
TEST(StandardStreams, ACaptureKeepsTheFirst64KiBOfWhatItsStepWrote) {
    for (const size_t size :
         {size_t{0}, size_t{1}, kCaughtAtMost - 1, kCaughtAtMost, kCaughtAtMost + 1, 3 * kCaughtAtMost + 7}) {
        SCOPED_TRACE(size);
        std::string written(size, ' ');
        for (size_t i = 0; i < size; ++i) written[i] = static_cast<char>('a' + i % 26);
        const std::string caught = CaughtOnStandardError([&] {
            for (size_t at = 0; at < written.size();) {
                const ssize_t n = write(STDERR_FILENO, written.data() + at, written.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
        });
        EXPECT_EQ(caught.size(), std::min(size, kCaughtAtMost));
        EXPECT_TRUE(written.starts_with(caught));
    }
}

// The display's loss, which may come from a thread of the game's while the main thread catches a
// library's words or after it did, says its line where standard error stood: never into the capture,
// nor into a file opened since at the number the capture held standard error aside on.
TEST(StandardStreams, TheDisplaysLossDuringOrAfterACaptureSaysItsLineOnStandardError) {
    constexpr char kLost[] = "Brondelvix 2! lost its display (the X server went away) and ends.\n";
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const auto librarySays = [] { std::fputs("a library's words\n", stderr); };
    // Files opened after a capture take the lowest numbers free, the one it held standard error on among them.
    const auto openFiles = [&] {
        for (int i = 0; i < 8; ++i) {
            ::open((folder.path() + "/file-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        }
    };
    const struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"during a capture",
         [&] {
             CaughtOnStandardError([&] {
                 librarySays();
                 EndAsTheDisplayWentAway(kLost);
             });
         }},
        {"after a capture, files opened since",
         [&] {
             CaughtOnStandardError(librarySays);
             openFiles();
             EndAsTheDisplayWentAway(kLost);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild(c.run);
        EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
        EXPECT_EQ(child.err, kLost);
        for (int i = 0; i < 8; ++i) {
            const std::string file = folder.path() + "/file-" + std::to_string(i);
            if (std::filesystem::exists(file)) EXPECT_EQ(ReadFile(file), "") << file;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(entry);
    }
}

}  // namespace
