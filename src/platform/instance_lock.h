// One copy of the game at a time on a per-user folder: a lock on a file there, held for the
// whole run, which the kernel lets go of when the process ends, however it ends.
#pragma once

#include <string>

enum class InstanceLock {
    Held,           // this process holds it until it ends
    HeldElsewhere,  // another process holds it
    NotWritable,    // the file cannot be had, and nothing in its folder can be written (or there is no folder)
    InTheWay,       // the file cannot be had (not a plain file, or it cannot be opened or made), though
                    // something in its folder can be written
    Failed,         // the file system refused the lock (one without locks) or had no room for the file,
                    // the file is not the user's alone (another user's, or linked under another name
                    // too), or the path names no file: the game plays on without the lock
};

// Takes the lock on the file at path (Latin-1), made empty when missing, without waiting,
// whatever stands there, and opening nothing there but a plain file, and locking none but one of
// the user's own with no other name. The file is 0600 whatever
// the umask: one of the user's own with another mode (0000, left by a umask 0777) is given it.
// Asked again after Held, it is still held. For NotWritable, InTheWay and Failed, why says what
// stood in the way; Held and HeldElsewhere leave it as it was.
InstanceLock LockForThisRun(const std::string& path, std::string& why);
