// The standard streams as the game's first step leaves them: a closed one opened on /dev/null, so
// that no file opened later takes its number, and open across exec, so that what the game starts
// finds it too; and a line written by any of the game's writers to a pipe whose reader went
// dropped, the game going on and the lines after it reaching a new reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"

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

}  // namespace
