// One copy of the game at a time on a per-user folder: a lock on a file there, held for the
// whole run, which the kernel lets go of when the process ends, however it ends.
#pragma once

#include <string>

enum class InstanceLock {
    Held,           // this process holds it until it ends
    HeldElsewhere,  // another process holds the file at its name: another copy, as far as can be told
    NotWritable,    // it cannot be had, and nothing in its folder can be written (or there is no folder)
    InTheWay,       // something other than a plain file stands there, or the one there cannot be opened for
                    // a cause that is not its rights, though something in its folder can be written
    NotMade,        // nothing stands there and no file can be made there (why: the system's words), though
                    // something in its folder can be written
    Unopened,       // a plain file stands there that cannot be opened to try its lock (another user's,
                    // as root's), though something in its folder can be written
    Failed,         // the file system refused the lock (one without locks) or had no room, the path names
                    // no file, or what stands there kept changing, though something can be written
};

// Takes the lock on the file at path (Latin-1) without waiting, whatever stands there. Nothing but
// a plain file is opened; a plain file's lock is tried before anything else is done with it, so a
// copy that holds it is never passed by. One that is not the user's own with one name (another
// user's, or one with a second name, as a backup by hard links makes) is then put aside for a
// lock file of the user's own, made beside it and renamed over it, its other name keeping it; the
// file is 0600 whatever the umask, and one of the user's own left with another mode (0000, by a
// umask 0777) is given it. A
// file this user cannot open is never replaced, as a copy run by another user may hold it. Asked
// again after Held, it is still held. For any answer but Held and HeldElsewhere, why says what
// stood in the way; those two leave it as it was.
InstanceLock LockForThisRun(const std::string& path, std::string& why);
