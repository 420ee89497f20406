// A file's identity as the system tells it without reading the file: what a player file is
// compared by, to be read again only where it changed. (IdentityOf in files.h takes it.)
#pragma once

#include <cstdint>

// What tells one state of a file from another without reading it: the file written again,
// replaced or touched since has another. Nothing standing at the path is its own state; a path
// that cannot be looked at (a folder on the way that cannot be searched) is one apart from both.
struct FileIdentity {
    int kind = 0;  // 0 nothing there, 1 there, -1 cannot be told
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds, the file's change time and its status change time
    int64_t changed = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const FileIdentity&) const = default;
};
