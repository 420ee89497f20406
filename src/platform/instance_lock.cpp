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
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/runtime.h"

using files_internal::kTemporaryMark;
using files_internal::Meanwhile;
using files_internal::OwnersOf;
using files_internal::ParentOf;

namespace {

// Open for the rest of the run; close-on-exec, so no program the game starts (the browser) keeps
// it after the game has ended.
int g_lockFd = -1;

// How often the name may change under the steps before the game stops looking: each change is a
// copy's step or a person's, and only one that never ends could use them all.
constexpr int kTries = 16;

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

// Any answer but the lock or another copy holding it turns the game away, but where nothing in
// the folder can be written: two copies there cannot lose what neither can save.
InstanceLock UnlessNothingWritable(InstanceLock answer, const std::string& sys) {
    Walk walk;
    return SomethingWritableIn(ParentOf(sys), walk) ? answer : InstanceLock::NotWritable;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The one file the lock is kept in: a plain file of the user's own with no other name. Another
// user's may be held by them for something of theirs, and a file with a second name (a backup by
// hard links) by a copy of the game run on the other name's folder.
bool UsersOwnAlone(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1; }

// A lock file of the user's own without the mode the game gives it: made under a umask that took
// the owner's rights too (0000 under umask 0777), it would turn every later start away, and one
// that others may open could be held by them.
bool WantsItsMode(const struct stat& st) { return UsersOwnAlone(st) && (st.st_mode & 07777) != 0600; }

// Errors that say nothing of what stands at the path.
bool ShortOfRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO;
}

// The first step: what stands at the name, looked at before anything is opened, as the open of a
// device may do something of its own. Nothing but a plain file, or nothing, goes on.
bool LookAt(const std::string& sys, bool& found, struct stat& looked) {
    found = lstat(sys.c_str(), &looked) == 0;
    return !found || S_ISREG(looked.st_mode);
}

// Before the open, which a lock file of the user's own left without rights would refuse: its mode
// mended through a descriptor of the very file looked at, so that a file put at the name meanwhile
// (a second name of a person's file) keeps its own.
void MendMode(const std::string& sys, const struct stat& looked) {
    if (!WantsItsMode(looked)) return;
    const int named = open(sys.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (named >= 0 && fstat(named, &st) == 0 && SameFile(st, looked) && WantsItsMode(st)) {
        // The descriptor's name is a link of the system's, to that very file.
        chmod(("/proc/self/fd/" + std::to_string(named)).c_str(), 0600);
    }
    if (named >= 0) close(named);
}

// A name beside the lock's for a file made to take its place, named as the game's temporaries are,
// so that a crash's leftover goes at the next start; for mkostemp.
std::string TemporaryBeside(const std::string& sys) {
    const size_t base = sys.find_last_of('/') + 1;  // 0 where there is no slash
    return sys.substr(0, base) + "." + sys.substr(base) + kTemporaryMark + "XXXXXX";
}

// The open, which returns at once whatever stands at the name by then: a link is not followed, and
// a pipe opens without waiting for the other end. Where nothing stood, a file is made for the user
// alone, and only where nothing stands still. Opened for writing where it can be: some network file
// systems lock only such files. -1 with errno where it could not be.
int OpenWhatStands(const std::string& sys, bool found) {
    Meanwhile("open", sys);
    const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    if (!found) return open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    const int fd = open(sys.c_str(), O_RDWR | flags);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
    return open(sys.c_str(), O_RDONLY | flags);
}

// Whether the name leads elsewhere than the look found: an open that failed may have met what was
// put there since, which is looked at again. (A file gone may leave its number to what is made
// next, so what stands there is told by its kind too.)
bool ChangedSinceTheLook(const std::string& sys, bool found, const struct stat& looked) {
    struct stat now;
    const bool there = lstat(sys.c_str(), &now) == 0;
    return there != found || (there && (!S_ISREG(now.st_mode) || !SameFile(now, looked)));
}

// Why the file at the name, or a new one, could not be opened, as the answer: where nothing stood,
// the system's words for why none could be made, as nothing is in the way. A plain file that
// cannot be opened is never replaced: a copy run by its owner may hold it.
InstanceLock NotOpened(int error, bool found, const struct stat& looked, const std::string& sys, std::string& why) {
    why = std::strerror(error);
    if (ShortOfRoom(error)) return UnlessNothingWritable(InstanceLock::Failed, sys);
    if (!found) return UnlessNothingWritable(InstanceLock::NotMade, sys);
    if (error != EACCES && error != EPERM) return UnlessNothingWritable(InstanceLock::InTheWay, sys);
    if (looked.st_uid != geteuid()) why = "it is a file of " + OwnersOf(looked.st_uid);
    return UnlessNothingWritable(InstanceLock::Unopened, sys);
}

// The check after the open: what was opened is a plain file, whatever was put at the name between
// the look and the open.
bool OpenedAPlainFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The lock tried, without waiting: 0 where it is had, else why not (EWOULDBLOCK: held elsewhere).
int TryLock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// After every lock had: whether the name still leads to the file locked, which is then `held`. A
// copy may have put a file of its own in its place meanwhile, and holds that one: the lock on this
// one keeps no one out.
bool StillAtTheName(const std::string& sys, int fd, struct stat& held) {
    Meanwhile("check", sys);
    struct stat named;
    return fstat(fd, &held) == 0 && lstat(sys.c_str(), &named) == 0 && SameFile(held, named);
}

enum class Replaced { kHeld, kNotMade, kNameChanged };

// For a file at the name that is not the user's own alone, held by `fd`: a file of the user's own
// made beside it, locked, and renamed over it, its other name or its owner keeping the old one;
// `fd` then holds the new file. The first lock is let go only once the new one stands at the name,
// held: a copy that opened the old file meanwhile finds its lock held until then, and the name
// leading elsewhere after. Named as the game's temporaries are, so that a crash's leftover goes at
// the next start. Where none can be made (no room, a folder that cannot be written), `fd` keeps
// the file at the name, whose lock keeps other copies out all the same.
Replaced PutOwnFileInItsPlace(const std::string& sys, int& fd) {
    std::string temp = TemporaryBeside(sys);
    const int own = mkostemp(temp.data(), O_CLOEXEC);
    if (own < 0) return Replaced::kNotMade;
    bool renamed = false;
    fchmod(own, 0600);
    if (TryLock(own) == 0) {
        Meanwhile("rename", sys);
        renamed = rename(temp.c_str(), sys.c_str()) == 0;
    }
    if (!renamed) {
        unlink(temp.c_str());
        close(own);
        return Replaced::kNotMade;
    }
    struct stat held;
    if (!StillAtTheName(sys, own, held)) {
        close(own);
        return Replaced::kNameChanged;
    }
    close(fd);
    fd = own;
    return Replaced::kHeld;
}

}  // namespace

InstanceLock LockForThisRun(const std::string& path, std::string& why) {
    if (g_lockFd >= 0) return InstanceLock::Held;
    const std::string sys = SystemPath(path);
    if (sys.empty()) {
        why = "its path names no file";
        return InstanceLock::Failed;
    }
    // Each try takes the steps from the look on; one whose name changed under it tries again.
    for (int tries = 0; tries < kTries; ++tries) {
        bool found;
        struct stat looked;
        if (!LookAt(sys, found, looked)) {
            // Named as every line names what stands at a path, a link by where it leads.
            why = KindNameAt(path) + " stands there";
            return UnlessNothingWritable(InstanceLock::InTheWay, sys);
        }
        if (found) MendMode(sys, looked);
        int fd = OpenWhatStands(sys, found);
        if (fd < 0) {
            const int error = errno;
            if (ChangedSinceTheLook(sys, found, looked)) continue;
            return NotOpened(error, found, looked, sys, why);
        }
        if (!OpenedAPlainFile(fd)) {
            close(fd);
            continue;
        }
        if (const int error = TryLock(fd); error != 0) {
            close(fd);
            if (error == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
            why = std::strerror(error);
            return UnlessNothingWritable(InstanceLock::Failed, sys);
        }
        struct stat held;
        if (!StillAtTheName(sys, fd, held)) {
            close(fd);
            continue;
        }
        if (!found) {
            fchmod(fd, 0600);  // made just now, under whatever umask
        } else if (UsersOwnAlone(held)) {
            if (WantsItsMode(held)) fchmod(fd, 0600);
        } else if (PutOwnFileInItsPlace(sys, fd) == Replaced::kNameChanged) {
            close(fd);
            continue;
        }
        g_lockFd = fd;
        return InstanceLock::Held;
    }
    why = "what stands there kept changing";
    return UnlessNothingWritable(InstanceLock::Failed, sys);
}
