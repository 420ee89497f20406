// Helpers every test may use: the fixtures folder, files and folders read back or brought to a
// size, the error table, the debug log split into lines, and the processor time a load took.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "platform/runtime.h"

// A path under the committed fixtures folder (the test main always sets BX2_FIXTURES).
inline std::string FixturePath(const std::string& relative) {
    const char* root = std::getenv("BX2_FIXTURES");
    return std::string(root ? root : ".") + "/" + relative;
}

// A whole file as it is on disk; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process's state, parent and group, and the processor time it has taken (its threads' together,
// in clock ticks), as /proc tells them; none where it is gone.
struct ProcessState {
    char state = 0;
    pid_t parent = 0, group = 0;
    long long userTicks = 0, systemTicks = 0;
};
inline std::optional<ProcessState> StateOf(pid_t pid) {
    // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    ProcessState process;
    std::istringstream fields(stat.substr(close + 1));
    if (!(fields >> process.state >> process.parent >> process.group)) return std::nullopt;
    // Session, terminal, its group, flags and four counts of faults stand before the times.
    std::string skipped;
    for (int i = 0; i < 8; ++i) fields >> skipped;
    fields >> process.userTicks >> process.systemTicks;
    return process;
}

// Whether the process has ended: gone, or waiting to be reaped, its connections closed either way.
inline bool ProcessEnded(pid_t pid) {
    const std::optional<ProcessState> process = StateOf(pid);
    return !process || process->state == 'Z';
}

// Whether the process is asleep in the system call `call` (SYS_openat, SYS_read).
inline bool WaitsIn(pid_t pid, long call) {
    const std::optional<ProcessState> process = StateOf(pid);
    if (!process || process->state != 'S') return false;
    long number = -1;
    std::istringstream(ReadFile("/proc/" + std::to_string(pid) + "/syscall")) >> number;
    return number == call;
}

// The signals sent to the process that wait for one of its threads to take them, a bit each (SIGHUP's
// the lowest), as the "ShdPnd:" line of /proc/PID/status tells.
inline uint64_t SignalsWaitingFor(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    uint64_t waiting = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("ShdPnd:")) std::istringstream(line.substr(7)) >> std::hex >> waiting;
    }
    return waiting;
}

// Whether the process waits in the system's open, as a writer opening a named pipe waits there for
// a reader: asleep, in that call.
inline bool WaitsInOpen(pid_t pid) { return WaitsIn(pid, SYS_openat); }

// Whether /proc shows the test the call another process of its user waits in, as it shows it a child
// of its own: a strict ptrace setting (Yama's scope 2 for a user without the right to trace, 3 for
// everyone) hides it, and a test that looks for a wait there skips (kCallsHidden) rather than fail.
inline bool CallsShown() {
    static const bool shown = [] {
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            pause();
            std::_Exit(0);
        }
        const bool readable = !ReadFile("/proc/" + std::to_string(child) + "/syscall").empty();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return readable;
    }();
    return shown;
}
inline const char* const kCallsHidden =
    "/proc does not show this user the call another process waits in (a strict ptrace setting, such as Yama's "
    "scope 2 or 3): the test cannot see its process wait";

// What a writer waiting on the named pipe at path writes, up to `size` bytes, read as a reader
// comes at last; what came within ten seconds.
inline std::string ReadFromWaitingWriter(const std::string& path, size_t size) {
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return "";
    std::string got;
    pollfd ready = {reader, POLLIN, 0};
    while (got.size() < size && poll(&ready, 1, 10000) > 0) {
        char buf[64];
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    close(reader);
    return got;
}

// Whether a "SigIgn:" line of /proc/PID/status lists the signal as ignored.
inline bool IgnoredIn(const std::string& sigIgnLine, int signal) {
    unsigned long long ignored = 0;
    std::istringstream(sigIgnLine.substr(sigIgnLine.find(':') + 1)) >> std::hex >> ignored;
    return (ignored & (1ULL << (signal - 1))) != 0;
}

// In a child a test starts and means to signal, or that runs a program the test signals: the
// termination signals and SIGPIPE at their defaults and unblocked. A runner that ignores or blocks
// them (nohup, a CI's) would hand that on, and a shell can trap none that came to it ignored.
inline void DefaultSignalsForAChild() {
    sigset_t quitting;
    sigemptyset(&quitting);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        signal(sig, SIG_DFL);
        sigaddset(&quitting, sig);
    }
    sigprocmask(SIG_UNBLOCK, &quitting, nullptr);
}

// The same for a file named as the game names files (in Latin-1).
inline std::string ReadText(const std::string& path) { return ReadFile(Latin1ToUtf8(path)); }

// The text brought to `size` bytes by a comment after it: a file of the player's at, or just
// over, the largest of its kind that the game reads.
inline std::string PaddedTo(const std::string& text, int64_t size) {
    return text + "<!--" + std::string(static_cast<size_t>(size) - text.size() - 7, '.') + "-->";
}

// The text with the first `from` in it made `to`: a test's edit of a file the game wrote, which
// fails the test where the text to edit is not there.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Puts an environment variable back as it was when it goes.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) value_ = v;
    }
    ~EnvGuard() {
        if (had_) {
            setenv(name_, value_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

// Permission bits (07777), or -1 when nothing is there.
inline int ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Every file and folder under a folder, by its path there: the bytes of a file ("" for a folder)
// and the permission bits of each.
using FolderSnapshot = std::map<std::string, std::pair<std::string, int>>;

inline FolderSnapshot SnapshotOf(const std::string& folder) {
    FolderSnapshot snapshot;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        snapshot[path.substr(folder.size())] = {entry.is_regular_file() ? ReadFile(path) : "", ModeOf(path)};
    }
    return snapshot;
}

// What stands at a path, told apart as the tests of kept files need: a file's bytes, "<folder>",
// or "<link to T>"; "<nothing>" where nothing is.
inline std::string WhatStandsAt(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) return "<link to " + fs::read_symlink(path, error).string() + ">";
    if (fs::is_directory(status)) return "<folder>";
    // Never opened: a named pipe's opening would wait for a writer.
    if (fs::is_fifo(status)) return "<named pipe>";
    if (fs::is_socket(status)) return "<socket>";
    if (fs::exists(status)) return ReadFile(path);
    return "<nothing>";
}

// Puts at a path what WhatStandsAt would tell there ("<nothing>" aside), with the folders above it.
inline void PlaceAt(const std::string& path, const std::string& what) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(path).parent_path());
    const std::string link = "<link to ";
    if (what == "<folder>") {
        fs::create_directories(path);
    } else if (what == "<named pipe>" || what == "<socket>") {
        // A socket made as a name alone, as a program that bound it and ended leaves one.
        mknod(path.c_str(), (what == "<socket>" ? S_IFSOCK : S_IFIFO) | 0600, 0);
    } else if (what.starts_with(link) && what.ends_with(">")) {
        fs::create_symlink(what.substr(link.size(), what.size() - link.size() - 1), path);
    } else {
        std::ofstream(path, std::ios::binary) << what;
    }
}

// Gives a user write in a folder by its access list, its mode as it was but for the group's bits,
// which show the list's mask: the list's binary form, a 4-byte version, then entries of a 16-bit tag,
// 16-bit rights and a 32-bit id, in the order of their tags.
inline bool GiveWriteByList(const std::string& path, uid_t user) {
    const uint32_t version = 2;
    const struct {
        uint16_t tag, rights;
        uint32_t id;
    } entries[] = {{0x01, 07, ~0u}, {0x02, 07, user}, {0x04, 05, ~0u}, {0x10, 07, ~0u}, {0x20, 05, ~0u}};
    std::string list(reinterpret_cast<const char*>(&version), 4);
    list.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

// Things at a path that the game finds there and cannot read, whoever runs the tests (root reads
// a file of any mode): a folder in its place, and a link that points at itself.
inline void PlaceFolderAt(const std::string& path) { std::filesystem::create_directories(path); }
inline void PlaceLoopAt(const std::string& path) {
    std::filesystem::create_symlink(std::filesystem::path(path).filename(), path);
}

// Every name a damaged file at path could be kept under, "path.damaged" and "path.damaged-2" to
// "path.damaged-999", taken: such a file has to stay where it is.
inline void TakeEveryKeptName(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        std::ofstream(path + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n))) << n;
    }
}

// One row of the error table, as the error codes file gives it.
struct ErrorCode {
    int code;
    int severity;  // 0 quiet, 1 logged as a note, 2 a warning and 3 an error both logged and raised
    std::string message;
};

// The error table the game's reports are looked up in, as LoadErrorCodes would leave it.
inline void SetErrorTable(const std::vector<ErrorCode>& rows) {
    g_errorcode.clear();
    g_errorseverity.clear();
    g_errormessage.clear();
    for (const ErrorCode& row : rows) {
        g_errorcode.push_back(row.code);
        g_errorseverity.push_back(row.severity);
        g_errormessage.push_back(row.message);
    }
}

// A fresh start's globals, a quiet log over the error table given, and the random numbers from a
// seed of the test's own: the repeatable world of the tests of the game's pieces.
inline void StartQuietly(const std::vector<ErrorCode>& errors, int seed) {
    InitGlobals();
    g_debugLogQuiet = 1;
    SetErrorTable(errors);
    SeedRnd(seed);
}

// An empty debug log, as at start-up: no lines, no count, ten empty recent messages.
inline void ClearDebugLog() {
    g_DebugLog.clear();
    g_totalErrors = 0;
    g_DebugStrings.assign(10, "");
}

// The debug log's lines, without their line feeds.
inline std::vector<std::string> DebugLogLines() {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t lf = g_DebugLog.find('\n'); lf != std::string::npos; lf = g_DebugLog.find('\n', from)) {
        lines.push_back(g_DebugLog.substr(from, lf - from));
        from = lf + 1;
    }
    return lines;
}

// Lines of the debug log holding the text.
inline int LogLinesWith(const std::string& text) {
    int count = 0;
    for (const std::string& line : DebugLogLines()) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

// The debug log's lines that are not progress notes: real failures.
inline std::vector<std::string> FaultLines() {
    std::vector<std::string> faults;
    for (const std::string& line : DebugLogLines()) {
        if (line.rfind(" NOTE: ", 0) != 0) faults.push_back(line);
    }
    return faults;
}

// Processor seconds this thread has used. Bounds on how long a load may take read this, not the
// wall clock: the other jobs of a busy machine stretch the one but not the other.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// An access list in the binary form of its extended attribute (a 4-byte header, then entries of a
// tag, rights and an id), as setxattr takes it and getxattr gives it.
struct AccessListEntry {
    uint16_t tag, rights;
    uint32_t id;
};
inline constexpr uint16_t kListOwner = 0x01, kListUser = 0x02, kListGroup = 0x04, kListMask = 0x10, kListOthers = 0x20;
inline constexpr uint32_t kListNoId = 0xFFFFFFFF;
inline std::string AccessList(const std::vector<AccessListEntry>& entries) {
    std::string list("\x02\0\0\0", 4);
    for (const AccessListEntry& e : entries) {
        char bytes[8];
        std::memcpy(bytes, &e.tag, 2);
        std::memcpy(bytes + 2, &e.rights, 2);
        std::memcpy(bytes + 4, &e.id, 4);
        list.append(bytes, 8);
    }
    return list;
}
// A person's file's access list that keeps its group out and lets root read: 0640 as its mode shows
// it, the mask letting root's read through.
inline std::string ListKeepingTheGroupOut() {
    return AccessList({{kListOwner, 6, kListNoId},
                       {kListUser, 4, 0},
                       {kListGroup, 0, kListNoId},
                       {kListMask, 4, kListNoId},
                       {kListOthers, 0, kListNoId}});
}
// The access list at path, "<none>" where it has none.
inline std::string ListAt(const std::string& path, const char* name = "system.posix_acl_access") {
    char list[1024];
    const ssize_t n = getxattr(path.c_str(), name, list, sizeof list);
    return n < 0 ? "<none>" : std::string(list, static_cast<size_t>(n));
}

// The user.* extended attributes at path, a link followed, by name; "<unreadable>" for a value that
// cannot be read.
inline std::map<std::string, std::string> UserAttributesAt(const std::string& path) {
    std::map<std::string, std::string> attributes;
    char names[4096];
    const ssize_t listed = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        if (!name.starts_with("user.")) continue;
        char value[4096];
        const ssize_t size = getxattr(path.c_str(), name.c_str(), value, sizeof value);
        attributes[name] = size < 0 ? "<unreadable>" : std::string(value, static_cast<size_t>(size));
    }
    return attributes;
}
