// A file's identity as the system tells it without reading the file: what a player file is
// compared by, to be read again only where it changed (IdentityOf in files.h takes it); and the kind
// of what stands at a path (FileType and EntryType in files.h tell it).
#pragma once

#include <cstdint>

// What tells one state of a file from another without reading it: the file written again,
// replaced or touched since has another. Nothing standing at the path is its own state; a path
// that cannot be looked at (a folder on the way that cannot be searched) is one apart from both.
struct FileIdentity {
    enum class Kind { kNothing, kThere, kUnknown };
    Kind kind = Kind::kNothing;
    int64_t size = 0;
    // The status change time, in nanoseconds. Every write and every change of the modification
    // time (an old one put back with touch -r too) sets it to the clock's, and no call sets it
    // back: the modification time would tell nothing more.
    int64_t changed = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What stands at a path. Nothing, a file and a folder keep the numbers the game has always given
// them (0, 1, 2); what is neither but stands there all the same is something, each of its own kind,
// never nothing: a named pipe taken for nothing there would have the game write in its place, or
// think a file of its own gone.
enum class FileKind {
    kNothing = 0,
    kFile = 1,
    kFolder = 2,
    kLink = 3,
    kNamedPipe = 4,
    kSocket = 5,
    kDevice = 6,
    kOther = 7
};
