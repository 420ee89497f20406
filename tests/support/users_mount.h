// A file system a user mounts for themself, as FUSE lets them, served by a child process of the
// test's: for the tests of a copy run as root among another user's mounts, and of a file system that
// stops answering.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fuse.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"

// A file system a user mounts for themself, as FUSE lets them (sshfs, a passthrough): `from`, a
// folder of theirs, shown at `at` with every entry root's, as their program may show it. The test
// mounts it as root with the user_id= of the user, as fusermount3 records a user's mount, and
// allow_other, as user_allow_other lets users give it; a child process of the user's serves the
// kernel's requests (<linux/fuse.h>) from `from`, reading alone, and answers ENOSYS to the rest; it may
// be stopped, or told to stop before a file is made.
class UsersMount {
public:
    UsersMount(const std::string& from, const std::string& at, uid_t uid, gid_t gid) : at_(at) {
        const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) {
            why_ = "needs /dev/fuse, for a file system another user mounts (" + std::string(std::strerror(errno)) + ")";
            return;
        }
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=" + std::to_string(uid) +
                                    ",group_id=" + std::to_string(gid) + ",allow_other";
        if (mount("bx2pass", at.c_str(), "fuse.bx2pass", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = "needs FUSE, for a file system another user mounts (" + std::string(std::strerror(errno)) + ")";
            close(device);
            return;
        }
        const pid_t test = getpid();
        server_ = fork();
        if (server_ == 0) {
            // Not restarted: the daemon's wait for the kernel's next request ends, and it reads again.
            struct sigaction told = {};
            told.sa_handler = StopBeforeAMake;
            sigaction(SIGUSR1, &told, nullptr);
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test) _exit(2);
            Serve(device, from);
            _exit(0);
        }
        close(device);
    }
    ~UsersMount() {
        if (why_.empty()) umount2(at_.c_str(), MNT_DETACH);
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
    }
    UsersMount(const UsersMount&) = delete;
    UsersMount& operator=(const UsersMount&) = delete;
    // Why the system mounts none; "" where it did.
    const std::string& WhyNot() const { return why_; }
    // Its daemon stopped, as one that hangs (a network file system that lost its server): every request
    // waits, unread, until it goes on again. Returns once the daemon stands still.
    void Stop() {
        if (server_ <= 0) return;
        kill(server_, SIGSTOP);
        for (int tries = 0; tries < 1000 && !StandsStill(); ++tries) usleep(10000);
    }
    void Continue() {
        if (server_ > 0) kill(server_, SIGCONT);
    }
    // Its daemon answers as it did until it is asked for a name that is not there, as a file about to be
    // made is looked for (a temporary written and renamed), and stops once it has answered, as Stop()
    // stops it: the request that makes the file waits unread, which a fatal signal still cuts short. A
    // request the daemon has read, the kernel waits out even then. Returns at once; StandsStill() tells
    // when it has stopped.
    void StopBeforeAFileIsMade() {
        if (server_ > 0) kill(server_, SIGUSR1);
    }
    // Whether its daemon is stopped.
    bool StandsStill() const {
        const std::string stat = ReadFile("/proc/" + std::to_string(server_) + "/stat");
        const size_t name = stat.rfind(')');
        return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'T';
    }

private:
    // Set in the daemon once it is told to stop before a file is made.
    static inline volatile sig_atomic_t stopBeforeAMake_ = 0;
    static void StopBeforeAMake(int) { stopBeforeAMake_ = 1; }
    static fuse_attr AsRoots(const struct stat& st) {
        fuse_attr attr = {};
        attr.ino = st.st_ino;
        attr.size = static_cast<uint64_t>(st.st_size);
        attr.blocks = static_cast<uint64_t>(st.st_blocks);
        attr.mtime = attr.ctime = attr.atime = static_cast<uint64_t>(st.st_mtim.tv_sec);
        attr.mode = st.st_mode;
        attr.nlink = static_cast<uint32_t>(st.st_nlink);
        attr.blksize = static_cast<uint32_t>(st.st_blksize);
        return attr;  // uid and gid 0
    }
    template <typename T>
    static std::string Bytes(const T& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    }
    static void Serve(int device, const std::string& from) {
        std::map<uint64_t, std::string> paths = {{FUSE_ROOT_ID, from}};
        std::map<std::string, uint64_t> ids = {{from, FUSE_ROOT_ID}};
        std::vector<char> request(1 << 20);
        for (;;) {
            const ssize_t got = read(device, request.data(), request.size());
            if (got < 0 && (errno == EINTR || errno == ENOENT)) continue;
            if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
            fuse_in_header in;
            std::memcpy(&in, request.data(), sizeof in);
            const char* body = request.data() + sizeof in;
            if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET) continue;
            const auto node = paths.find(in.nodeid);
            const std::string path = node == paths.end() ? "" : node->second;
            std::string reply;
            int error = 0;
            struct stat st;
            if (in.opcode == FUSE_INIT) {
                fuse_init_in init;
                std::memcpy(&init, body, sizeof init);
                fuse_init_out out = {};
                out.major = FUSE_KERNEL_VERSION;
                out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
                out.max_readahead = init.max_readahead;
                out.max_write = 4096;
                reply = Bytes(out);
            } else if (in.opcode == FUSE_LOOKUP) {
                const std::string at = path + "/" + body;
                if (lstat(at.c_str(), &st) != 0) {
                    error = errno;
                } else {
                    uint64_t& id = ids[at];
                    if (id == 0) paths[id = paths.rbegin()->first + 1] = at;
                    fuse_entry_out out = {};
                    out.nodeid = id;
                    out.attr = AsRoots(st);
                    reply = Bytes(out);
                }
            } else if (in.opcode == FUSE_GETATTR) {
                fuse_attr_out out = {};
                if (lstat(path.c_str(), &st) != 0) error = errno;
                out.attr = AsRoots(st);
                reply = Bytes(out);
            } else if (in.opcode == FUSE_READLINK) {
                char target[PATH_MAX];
                const ssize_t length = readlink(path.c_str(), target, sizeof target);
                if (length < 0) error = errno;
                reply.assign(target, length < 0 ? 0 : static_cast<size_t>(length));
            } else if (in.opcode == FUSE_OPENDIR || in.opcode == FUSE_OPEN) {
                reply = Bytes(fuse_open_out{});
            } else if (in.opcode == FUSE_RELEASEDIR || in.opcode == FUSE_RELEASE) {
            } else if (in.opcode == FUSE_READDIR) {
                fuse_read_in read;
                std::memcpy(&read, body, sizeof read);
                uint64_t index = 0;
                std::error_code none;
                for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path, none)) {
                    if (index++ < read.offset) continue;
                    const std::string name = entry.path().filename();
                    fuse_dirent dirent = {};
                    dirent.ino = 1;
                    dirent.off = index;
                    dirent.namelen = static_cast<uint32_t>(name.size());
                    dirent.type = DT_UNKNOWN;
                    std::string packed = std::string(reinterpret_cast<const char*>(&dirent), FUSE_NAME_OFFSET) + name;
                    packed.resize(FUSE_DIRENT_ALIGN(packed.size()), '\0');
                    if (reply.size() + packed.size() > read.size) break;
                    reply += packed;
                }
            } else if (in.opcode == FUSE_READ) {
                fuse_read_in read;
                std::memcpy(&read, body, sizeof read);
                std::string text = ReadFile(path);
                reply = read.offset < text.size() ? text.substr(read.offset, read.size) : "";
            } else if (in.opcode == FUSE_STATFS) {
                fuse_statfs_out out = {};
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                reply = Bytes(out);
            } else {
                error = ENOSYS;
            }
            if (error != 0) reply.clear();
            fuse_out_header out = {static_cast<uint32_t>(sizeof(fuse_out_header) + reply.size()), -error, in.unique};
            iovec parts[] = {{&out, sizeof out}, {reply.data(), reply.size()}};
            if (writev(device, parts, 2) < 0 && errno == ENODEV) return;
            if (stopBeforeAMake_ && in.opcode == FUSE_LOOKUP && error == ENOENT) raise(SIGSTOP);
        }
    }

    std::string at_;
    std::string why_;
    pid_t server_ = -1;
};

// FUSE's controls (/sys/fs/fuse/connections, where the kernel records for each FUSE file system who
// mounted it), shown or taken away in the caller's own mount namespace, as a desktop mounts them or a
// container leaves them out. False where the system will not.
inline bool ShowFuseControls(bool shown) {
    const char* const controls = "/sys/fs/fuse/connections";
    constexpr long kControlsMagic = 0x65735543;  // FUSECTL_SUPER_MAGIC
    struct statfs kind;
    const bool there = statfs(controls, &kind) == 0 && kind.f_type == kControlsMagic;
    if (there == shown) return true;
    return shown ? mount("fusectl", controls, "fusectl", 0, nullptr) == 0 : umount2(controls, MNT_DETACH) == 0;
}

// /dev/fuse open to every user in the caller's own mount namespace, as most systems have it (0666):
// a node of the test's own, on a file system mounted at `folder`, laid over it. False where the
// system will not.
inline bool OpenFuseDeviceToUsers(const std::string& folder) {
    const std::string node = folder + "/fuse";
    return mount("none", folder.c_str(), "tmpfs", 0, "mode=0755") == 0 &&
           mknod(node.c_str(), S_IFCHR | 0666, makedev(10, 229)) == 0 && chmod(node.c_str(), 0666) == 0 &&
           mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) == 0;
}

// A file system a user mounts for themself in a user namespace of their own, as a rootless container
// or `unshare -rm` lets them: at `at`, by a process of theirs as that namespace's root, its user_id=0
// in the namespace's own numbers. Nothing serves it: the kernel keeps out of it every process outside
// that namespace, root's too. The process keeps a mount namespace of its own (MountNamespace(), for
// setns). /dev/fuse must be open to the user (OpenFuseDeviceToUsers).
class UsersMountInTheirNamespace {
public:
    UsersMountInTheirNamespace(const std::string& at, uid_t uid, gid_t gid) {
        int ready[2];
        if (pipe(ready) != 0) {
            why_ = "no pipe";
            return;
        }
        const pid_t test = getpid();
        user_ = fork();
        if (user_ == 0) {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test) _exit(2);
            Mount(at, uid, gid, ready[1]);
            _exit(2);
        }
        close(ready[1]);
        char mounted = 0;
        if (read(ready[0], &mounted, 1) != 1) why_ = "needs FUSE mounts in a user namespace of a user's own";
        close(ready[0]);
    }
    ~UsersMountInTheirNamespace() {
        if (user_ > 0) {
            kill(user_, SIGKILL);
            waitpid(user_, nullptr, 0);
        }
    }
    UsersMountInTheirNamespace(const UsersMountInTheirNamespace&) = delete;
    UsersMountInTheirNamespace& operator=(const UsersMountInTheirNamespace&) = delete;
    // Why the system mounts none; "" where it did.
    const std::string& WhyNot() const { return why_; }
    std::string MountNamespace() const { return "/proc/" + std::to_string(user_) + "/ns/mnt"; }

private:
    // In the user's process: the user, in namespaces of their own, mounts; then it waits to be killed.
    static void Mount(const std::string& at, uid_t uid, gid_t gid, int ready) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return;
        // Its own maps are its to write, as a process of its own user's.
        prctl(PR_SET_DUMPABLE, 1);
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return;
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            return written;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return;
        }
        const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
        if (device < 0 || mount("bx2own", at.c_str(), "fuse.bx2own", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            return;
        }
        const char mounted = 1;
        if (write(ready, &mounted, 1) != 1) return;
        for (;;) pause();
    }

    std::string why_;
    pid_t user_ = -1;
};
