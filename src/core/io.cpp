// Whole-file reading and writing for every file the game keeps, and the small HTTP text fetch.
#include "core/io.h"

#include <vector>

#include "core/debuglog.h"
#include "core/errors.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/stream.h"

std::string ReadFileToString(const std::string& path, int silent, int64_t maxBytes) {
    return Guarded("io:ReadFileToString() ", std::string(), [&] {
        std::string text;
        const FileRead read = ReadFileUpTo(path, maxBytes, text);
        if (read != FileRead::kRead) {
            // The report may raise; the guard turns that into a log line and "".
            if (silent == 0) ThrowError(-13, ReportedFile(path, maxBytes));
            return std::string();
        }
        return text;
    });
}

std::string ReportedFile(const std::string& path, int64_t maxBytes) {
    if (FileSize(path) <= maxBytes) return path;
    return RefusedFile(path, LargerThanItsKind(maxBytes));
}

std::string RefusedFile(const std::string& path, const std::string& refused) {
    return refused.empty() ? path : path + ": " + refused;
}

namespace {

// Whether a MissingFilesHeld lives, and what waits in it.
bool g_holdingMissingFiles = false;
std::vector<std::string> g_missingFilesHeld;

}  // namespace

void SayMissingFile(const std::string& said) {
    if (g_holdingMissingFiles) {
        g_missingFilesHeld.push_back(said);
        return;
    }
    ThrowError(-13, said);
}

void SayRefusedFile(const std::string& path, const std::string& refused) {
    if (!refused.empty()) SayMissingFile(RefusedFile(path, refused));
}

MissingFilesHeld::MissingFilesHeld() : holds_(!g_holdingMissingFiles) { g_holdingMissingFiles = true; }

MissingFilesHeld::~MissingFilesHeld() { Say(); }

void MissingFilesHeld::Say() {
    if (!holds_) return;
    holds_ = false;
    g_holdingMissingFiles = false;
    std::vector<std::string> held;
    held.swap(g_missingFilesHeld);
    // Each on its own line: with no loader left to stop, a severity that raises has said it already.
    for (const std::string& said : held) {
        try {
            ThrowError(-13, said);
        } catch (...) {
        }
    }
}

int WriteStringToFile(const std::string& text, const std::string& path, int readOnly) {
    return Guarded("io:WriteStringToFile() ", 0, [&] {
        // Written beside the target and renamed over it, so a full disk never costs the
        // player the file they already had. The rename replaces a read-only file too.
        int result = WriteWholeFile(path, text, readOnly == 1 ? 0444 : 0744);
        if (result == kWriteFailed) RuntimeError("Could not write file " + path);
        return result;
    });
}

int DeleteGameFile(const std::string& path) {
    return Guarded("io:DeleteGameFile() ", 0, [&] {
        // A removal asks nothing of the file, only of its folder: no mode is set first, which
        // would reach through a link, or change a file another name holds, or one that stays.
        DeleteFile(path);
        return 0;
    });
}

std::string HTTPgetToString(const std::string& path, const std::string& host) {
    return Guarded("io:HTTPgetToString() ", std::string(), [&] {
        // The stream gives up on a server that does not answer or goes quiet, so the
        // caller is never held forever by a connection left open.
        TStreamPtr stream = OpenStream("tcp::" + host, true, true);
        if (!stream) return std::string();
        if (!WriteLine(stream, "GET /" + path + " HTTP/1.1") || !WriteLine(stream, "Host: " + host) ||
            !WriteLine(stream, "")) {
            CloseStream(stream);
            RuntimeError("Could not send the request to " + host);
        }
        std::string result;
        do {
            result += ReadLine(stream);
        } while (!Eof(stream));
        CloseStream(stream);
        return result;
    });
}
