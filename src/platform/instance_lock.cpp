// The lock that keeps a second copy of the game off a per-user folder: flock on a file there,
// which the kernel drops with the last descriptor, so it never outlives the process, even one
// killed outright.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime.h"

namespace {

// Open for the rest of the run; close-on-exec, so no program the game starts (the browser) keeps
// it after the game has ended.
int g_lockFd = -1;

}  // namespace

InstanceLock LockForThisRun(const std::string& path, std::string& why) {
    if (g_lockFd >= 0) return InstanceLock::Held;
    const std::string sys = Latin1ToUtf8(path);
    // Opened for writing where it can be: some network file systems lock only such files.
    int fd = open(sys.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(sys.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS || errno == EPERM) {
            return InstanceLock::NotWritable;
        }
        why = std::strerror(errno);
        return InstanceLock::Failed;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        g_lockFd = fd;
        return InstanceLock::Held;
    }
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
    why = std::strerror(error);
    return InstanceLock::Failed;
}
