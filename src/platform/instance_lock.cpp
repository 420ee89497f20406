// The lock that keeps a second copy of the game off a per-user folder: flock on a file there,
// which the kernel drops with the last descriptor, so it never outlives the process, even one
// killed outright.
#include "platform/instance_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/runtime.h"

namespace {

// Open for the rest of the run; close-on-exec, so no program the game starts (the browser) keeps
// it after the game has ended.
int g_lockFd = -1;

// What the look for a writable folder may visit: past it (links out to a whole disk), the answer
// is yes, as turning the player away is better than letting two copies in.
struct Walk {
    std::set<std::pair<dev_t, ino_t>> seen;
    int left = 100000;
};

// Whether the game could write anything in folder or below it: a folder there it may add a file
// to, as every file it writes is made beside the old one and renamed over it. Links are followed,
// as the game's writes follow them. A folder that cannot be listed but can be entered may hold one
// by a name the game knows, so it counts.
bool SomethingWritableIn(const std::string& folder, Walk& walk) {
    if (--walk.left < 0) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!walk.seen.insert({st.st_dev, st.st_ino}).second) return false;
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return true;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") found = SomethingWritableIn(folder + "/" + name, walk);
    }
    closedir(dir);
    return found;
}

// A lock file of the user's own without the mode the game gives it: made under a umask that took
// the owner's rights too (0000 under umask 0777), it would turn every later start away, and one
// that others may open could be held by them. A file linked under another name as well may be
// the user's for something else, and keeps its mode.
bool WantsItsMode(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 && (st.st_mode & 07777) != 0600;
}

// A plain file that is not the user's alone: another user's, or one linked under another name too.
// Its lock may be another user's, held for something else, or taken where the user's own would not
// be: no lock is had there, as where the file system has none, and `why` says so.
bool NotOnlyTheUsers(const struct stat& st, std::string& why) {
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_uid != geteuid()) {
        why = "it is another user's file";
    } else if (st.st_nlink != 1) {
        why = "it is a file with another name too";
    } else {
        return false;
    }
    return true;
}

// Errors that say nothing of what stands at the path: the game plays on, as where locks fail.
bool ShortOfRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO;
}

}  // namespace

InstanceLock LockForThisRun(const std::string& path, std::string& why) {
    if (g_lockFd >= 0) return InstanceLock::Held;
    const std::string sys = SystemPath(path);
    if (sys.empty()) {
        why = "its path names no file";
        return InstanceLock::Failed;
    }
    // What stands there is looked at before it is opened: the open of a device may do something
    // of its own, and nothing but a plain file serves. A link is left to the open, which refuses
    // it without following it, as it must refuse one put there after this look.
    struct stat there;
    const bool found = lstat(sys.c_str(), &there) == 0;
    const bool unfit = found && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode);
    if (found && NotOnlyTheUsers(there, why)) return InstanceLock::Failed;
    // Mended before the open, which its mode may refuse; the link at its name never followed.
    if (found && WantsItsMode(there)) fchmodat(AT_FDCWD, sys.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
    int fd = -1;
    int error = 0;  // none: what stands there is not a plain file
    if (!unfit) {
        // Whatever stands there by then, the open returns at once: a link is not followed, and a
        // pipe opens without waiting for the other end (and is then turned away, as anything but a
        // plain file is). Made for the user alone, so no other user can hold it and keep them out.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
        // Opened for writing where it can be: some network file systems lock only such files.
        fd = open(sys.c_str(), O_RDWR | O_CREAT | flags, 0600);
        error = errno;
        if (fd < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
            fd = open(sys.c_str(), O_RDONLY | flags);
            // Where there is no file, why it could not be made is the answer.
            if (fd < 0 && errno != ENOENT) error = errno;
        }
    }
    if (fd >= 0) {
        struct stat st;
        const bool looked = fstat(fd, &st) == 0;
        if (looked && NotOnlyTheUsers(st, why)) {
            close(fd);
            return InstanceLock::Failed;
        }
        if (looked && S_ISREG(st.st_mode)) {
            // Made just now, it has the mode the umask left it.
            if (WantsItsMode(st)) fchmod(fd, 0600);
            int locked;
            do {
                locked = flock(fd, LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            if (locked == 0) {
                g_lockFd = fd;
                return InstanceLock::Held;
            }
            error = errno;
            close(fd);
            if (error == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
            why = std::strerror(error);
            return InstanceLock::Failed;
        }
        close(fd);
        error = 0;
    }
    // Named as every line names what stands at a path, a link by where it leads.
    why = error == 0 || error == ELOOP ? KindNameAt(path) + " stands there" : std::strerror(error);
    if (ShortOfRoom(error)) return InstanceLock::Failed;
    // Two copies may run unchecked only where neither can write a thing.
    Walk walk;
    const size_t slash = sys.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : sys.substr(0, slash);
    return SomethingWritableIn(folder, walk) ? InstanceLock::InTheWay : InstanceLock::NotWritable;
}
