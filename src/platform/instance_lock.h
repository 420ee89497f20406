// One copy of the game at a time on a per-user folder: a lock on a file there, held for the
// whole run, which the kernel lets go of when the process ends, however it ends.
#pragma once

#include <string>

enum class InstanceLock {
    Held,           // this process holds it until it ends
    HeldElsewhere,  // another process holds it
    NotWritable,    // the file is missing and cannot be made: the folder is missing or cannot be written
    Failed,         // the file system refused the lock (one without locks), or the file cannot be opened
};

// Takes the lock on the file at path (Latin-1), made empty when missing, without waiting. Asked
// again after Held, it is still held. For Failed, why says what the system said.
InstanceLock LockForThisRun(const std::string& path, std::string& why);
