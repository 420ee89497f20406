// Where the game's files live: the data folder, and the per-user folder with its fallback in the
// temporary folder where no folder of the user's own can hold them, which a copy run as root has on
// root's own files alone; the user's XDG folders.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/run_ends.h"
#include "platform/runtime.h"
#include "platform/session_bus.h"
#include "platform/standard_streams.h"

using namespace files_internal;

namespace {

std::string EnvUtf8(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A folder and a name below it as one path, with one slash between them, whatever slashes the
// folder ends in: HOME=/ gives "/.local/share", not "//.local/share".
std::string Joined(const std::string& folder, const std::string& name) {
    const size_t end = folder.find_last_not_of('/');
    return (end == std::string::npos ? "" : folder.substr(0, end + 1)) + "/" + name;
}

// Says a line on standard error once a run, however often the folders are asked for: the game
// plays on, and a line in the debug log would end the next game start.
void SayOnce(const std::string& text) {
    static std::set<std::string> said;
    if (!said.insert(text).second) return;
    WriteToStandardError(text + "\n");
}

// A descriptor, closed as it goes out of scope or is replaced.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Replace(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Replace(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    void Replace(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Where a walk to a folder stopped short of it, and why.
struct WayStop {
    WayStop() = default;
    WayStop(std::string at_, int error_, bool standing_ = false, bool theirs_ = false, uid_t owner_ = 0,
            std::string writers_ = "")
        : at(std::move(at_)),
          error(error_),
          standing(standing_),
          theirs(theirs_),
          owner(owner_),
          writers(std::move(writers_)) {}
    std::string at;         // what it stopped at; "" where the folder is there
    int error = 0;          // the system's errno for it
    bool standing = false;  // something not a folder stands at `at`, or a link the system would not follow
    bool theirs = false;    // root's copy only: what stands at `at` is another user's, or they may write in it
    uid_t owner = 0;        // whose that is where theirs; else whose the folder is that `at` lies in
    std::string writers;    // root's copy only: who else may write what stands at `at` ("every user")
    bool mounted = false;   // root's copy only: `owner` mounted the file system `at` is on (kNoOneNamed: unknown)
    bool file = false;      // root's copy only: what others may write is a file, not a folder
    bool unwalked = false;  // root's copy only: what stands at `at` could not be looked at, for `error`
    // Whether a copy run as root ends there: what it met is not its own alone, or it could not tell.
    bool Refused() const { return theirs || unwalked; }
};

// The owner of a level on a file system of a user's program whose mounter the system does not record.
constexpr uid_t kNoOneNamed = static_cast<uid_t>(-1);

// Whose a level is to root's copy, and whether that is the user who mounted the file system it is on.
struct Whose {
    uid_t uid = 0;
    bool mounted = false;
};

// What a walk stopped at as another user's.
WayStop TheirsAt(const std::string& at, const Whose& whose) {
    WayStop stop(at, 0, false, true, whose.uid);
    stop.mounted = whose.mounted;
    return stop;
}

// What a walk of root's copy stopped at, there but not to be looked at, for the system's `error`.
WayStop UnwalkedAt(const std::string& at, int error) {
    WayStop stop(at, error);
    stop.unwalked = true;
    return stop;
}

// A range of the user namespace's map of user numbers, a line of /proc/self/uid_map.
struct UidRange {
    long first = 0;    // the first number here
    long outside = 0;  // the first number outside
    long count = 0;    // how many
};

// The map of the user namespace the game runs in; none where the system has no namespaces.
std::optional<std::vector<UidRange>> UidMap() {
    std::ifstream map("/proc/self/uid_map");
    if (!map) return std::nullopt;
    std::vector<UidRange> ranges;
    for (UidRange range; map >> range.first >> range.outside >> range.count;) ranges.push_back(range);
    return ranges;
}

// The number the system shows for a user the user namespace does not map.
long OverflowUid() {
    long overflow = -1;
    std::ifstream("/proc/sys/kernel/overflowuid") >> overflow;
    return overflow;
}

// Whether the user namespace the game runs in maps an owner the system shows for a file: one it does
// not map is shown as the overflow number, which may be a user's of its own outside (nobody's).
bool MappedHere(uid_t owner) {
    if (static_cast<long>(owner) != OverflowUid()) return true;
    const std::optional<std::vector<UidRange>> map = UidMap();
    if (!map) return true;
    return std::any_of(map->begin(), map->end(), [owner](const UidRange& range) {
        return owner >= range.first && owner - range.first < range.count;
    });
}

// How a copy stands to the files it meets. A player's copy is kept by the system's checks to what
// its user may do. Root's keeps itself to its own files alone (`self`, its user as the files show
// it): euid 0 where the user namespace maps more than one user, as the machine's does and a
// container's (LXC, rootless Podman, a toolbox's), whose root stands to its users as the machine's
// root to the machine's, or where there is no map (no namespaces); and, in a namespace that maps one
// user alone, the copy whose user owns the system's own folders ("/" shows as its own): the machine's
// root in a namespace of its own (unshare -Ur, bwrap --unshare-user, unshare --map-user=1000), root
// still to every other user's files, which show there as the overflow number. A player's own such
// namespace (nested too) holds no one else: its root is that player on their own files. A copy whose
// own user the namespace does not map (root entering a player's namespace keeping its own identity)
// cannot tell its own files from another user's.
struct ThisCopy {
    enum Standing { kPlayers, kRoots, kUnmapped };
    Standing standing = kPlayers;
    uid_t self = 0;
};
ThisCopy WhoThisCopyIs() {
    const uid_t self = geteuid();
    if (!MappedHere(self)) return {ThisCopy::kUnmapped, self};
    const std::optional<std::vector<UidRange>> map = UidMap();
    long mapped = 0;
    for (const UidRange& range : map.value_or(std::vector<UidRange>{})) mapped += range.count;
    if (!map || mapped > 1) return {self == 0 ? ThisCopy::kRoots : ThisCopy::kPlayers, self};
    struct stat top;
    return {stat("/", &top) == 0 && top.st_uid == self ? ThisCopy::kRoots : ThisCopy::kPlayers, self};
}

// Whether a FUSE file system is served by a user's program, whose owners and modes are whatever it
// says: any but one the kernel serves itself (virtiofs, a virtual machine's host's folder), which
// shows its owners as any other file system does. By the type of the mount the level's descriptor is
// on, found in /proc/self/mountinfo by the mnt_id /proc/self/fdinfo gives; a mount not found there
// (another mount namespace's) may be a user's.
bool ServedByAUsersProgram(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string mount;
    for (std::string key; info >> key && key != "mnt_id:";) info.ignore(LONG_MAX, '\n');
    if (!(info >> mount)) return true;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        if (line.substr(0, line.find(' ')) != mount) continue;
        std::string type;
        std::istringstream(line.substr(line.find(" - ") + 3)) >> type;
        return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.");
    }
    return true;
}

// The user who mounted the FUSE file system a level is on, as the kernel records it for this user
// namespace: the owner of the connection's folder among FUSE's controls (/sys/fs/fuse/connections,
// each named by its file system's device number), which is the mounter's own number here, whatever
// namespace they mounted it in, where its user_id= in /proc/self/mountinfo is in that namespace's
// numbers (0 for their namespace's root). kNoOneNamed where the controls are not there to look at.
uid_t FuseMounter(int fd) {
    struct statx device;
    // Nothing asked: the device alone, which FUSE gives even to a process it keeps out.
    if (statx(fd, "", AT_EMPTY_PATH, 0, &device) != 0) return kNoOneNamed;
    const unsigned number = (device.stx_dev_major << 20) | device.stx_dev_minor;  // the kernel's own device number
    struct stat connection;
    if (stat(("/sys/fs/fuse/connections/" + std::to_string(number)).c_str(), &connection) != 0) return kNoOneNamed;
    return connection.st_uid;
}

// Whose a level is to root's copy: its owner as the system shows it (`st`, null where the system
// would show nothing), but on a file system of a user's program (FUSE), the user who mounted it,
// never the owners its program shows, or kNoOneNamed where that cannot be told. One the copy's own
// user mounted shows its owners as any other file system does.
Whose LevelsOwner(int fd, const struct stat* st, uid_t self) {
    const uid_t shown = st ? st->st_uid : kNoOneNamed;
    struct statfs kind;
    if (fstatfs(fd, &kind) == 0 && kind.f_type != FUSE_SUPER_MAGIC) return {shown};
    if (!ServedByAUsersProgram(fd)) return {shown};
    const uid_t mounter = FuseMounter(fd);
    return mounter == self ? Whose{shown} : Whose{mounter, true};
}

std::string GroupsName(gid_t gid) {
    const group* gr = getgrgid(gid);
    return gr && gr->gr_name ? std::string(gr->gr_name) : "number " + std::to_string(gid);
}

std::string UsersName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_name ? std::string(pw->pw_name) : "number " + std::to_string(uid);
}

// Who besides root (`self`) may write a file of root's, or make a name in a folder of root's, as the
// system decides it, "" where no one may: its group or every user where its mode lets them write.
// Where an access list gives the rights, the group's bits are its mask, which bounds every entry but
// the owner's and others': the list only tells whom it names.
std::string OthersWhoMayWrite(int fd, const struct stat& st, uid_t self) {
    constexpr size_t kMostListBytes = size_t{1} << 16;  // the system's bound on one attribute's value
    if ((st.st_mode & S_IWOTH) != 0) return "every user";
    if ((st.st_mode & S_IWGRP) == 0) return "";
    const std::string named = "/proc/self/fd/" + std::to_string(fd);
    std::string list;
    const auto get = [&](char* to, size_t size) { return getxattr(named.c_str(), kAccessList, to, size); };
    if (ReadSized(get, kMostListBytes, list) == 0) {
        for (const AccessEntry& entry : AccessEntries(list)) {
            if ((entry.rights & S_IWOTH) == 0) continue;
            if (entry.tag == AccessEntry::kUser && entry.id != self) return "the user " + UsersName(entry.id);
            if (entry.tag == AccessEntry::kGroupOwner) return "the group " + GroupsName(st.st_gid);
            if (entry.tag == AccessEntry::kGroup) return "the group " + GroupsName(entry.id);
        }
        return "";
    }
    return "the group " + GroupsName(st.st_gid);
}

// Who besides root may change a level of root's way, "" where no one may. Sticky keeps others from
// renaming what stands in a folder, not from making a name that does not stand yet: it serves above
// the game's own folder, where the walk makes each level itself in the folder it looked at, but not
// at the game's own levels (its folder and all below, the data folder and all below, the players'
// folder the preferences name), where the game makes and opens names by path once the look is over.
// A file there is held to the same rule: another user who may write it may change what root reads.
// What is neither (a device, a pipe) the game reads and writes nowhere, whoever may write it.
std::string OthersWhoMayChangeLevel(int fd, const struct stat& st, bool own, uid_t self) {
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return "";
    if (own) return OthersWhoMayWrite(fd, st, self);
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) == 0 ? OthersWhoMayWrite(fd, st, self) : "";
}

// The names of the levels a path goes through, as a walk takes them: "" and "." name none.
std::vector<std::string> LevelNames(const std::string& path) {
    std::vector<std::string> names;
    std::stringstream parts(path);
    for (std::string name; std::getline(parts, name, '/');) {
        if (!name.empty() && name != ".") names.push_back(name);
    }
    return names;
}

// How many levels a path names, as WalkTo walks them: the game's own folder is the last of its own.
size_t LevelsOf(const std::string& path) { return LevelNames(path).size(); }

// What a walk does where a level is not there: stops, or makes it.
enum class Walk { kLook, kMake };

// A walk that holds no level as the game's own.
constexpr size_t kNoOwnLevel = SIZE_MAX;

// A level of a way as a walk holds it: opened without following a link at its name (O_PATH), what
// the system shows of it, its path as the words name it, and whether a link of root's led there.
struct Level {
    Descriptor fd;
    struct stat st = {};
    std::string at;
    bool linked = false;
};

// A name a walk is still to take, and whether its level is one of the game's own.
struct Step {
    std::string name;
    bool own = false;
};

// The names of a path, or of a link's target, put before the rest of a walk's (`names`, the next
// one last), those from the `ownFrom`th on the game's own, and the last of them too where `lastOwn`
// (the level a link of the game's own stands for). False where it adds none ("." or "/").
bool WalkToo(std::vector<Step>& names, const std::string& more, size_t ownFrom, bool lastOwn) {
    std::vector<Step> added;
    for (std::string& name : LevelNames(more)) added.push_back({std::move(name), added.size() >= ownFrom});
    if (lastOwn && !added.empty()) added.back().own = true;
    names.insert(names.end(), added.rbegin(), added.rend());
    return !added.empty();
}

// The root folder as a walk's first level.
WayStop AtTheRoot(Level& level) {
    level.at = "/";
    level.fd.Replace(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (level.fd.Fd() < 0 || fstat(level.fd.Fd(), &level.st) != 0) return UnwalkedAt("/", errno);
    return {};
}

// Root's copy's look at a level it opened: another user's, or on a file system another user mounted,
// or, not a link, one another user may change (OthersWhoMayChangeLevel), stops it there. On the file
// system of the folder it stands in (`above`, passed already), owners show as they do there.
WayStop RootsLookAt(const Level& level, bool own, const ThisCopy& copy, const struct stat* above = nullptr) {
    const bool sameFileSystem = above && above->st_dev == level.st.st_dev;
    const Whose whose = sameFileSystem ? Whose{level.st.st_uid} : LevelsOwner(level.fd.Fd(), &level.st, copy.self);
    if (whose.uid != copy.self) return TheirsAt(level.at, whose);
    if (S_ISLNK(level.st.st_mode)) return {};
    std::string writers = OthersWhoMayChangeLevel(level.fd.Fd(), level.st, own, copy.self);
    if (writers.empty()) return {};
    WayStop stop(level.at, 0, false, true, level.st.st_uid, std::move(writers));
    stop.file = !S_ISDIR(level.st.st_mode);
    return stop;
}

// Opens `name` in the folder the walk stands in (`here`) as `level`, whose `at` names it, making it
// first where asked and it is not there, and looks at it. A stop where nothing is there; for root's
// copy, one where what is there cannot be looked at, or is on a file system whose mounter the kernel
// keeps it out of (mounted in another user namespace), never a level that is not there. A player's
// copy follows a link as the system does, to a folder.
WayStop Enter(const Level& here, const std::string& name, Walk walk, const ThisCopy& copy, Level& level) {
    const bool root = copy.standing == ThisCopy::kRoots;
    level.fd.Replace(openat(here.fd.Fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (level.fd.Fd() < 0 && errno == ENOENT && walk == Walk::kMake) {
        Meanwhile("make", here.at);
        const int made = MakePrivateFolderAt(here.fd.Fd(), name.c_str(), level.at);
        if (made != 0 && made != EEXIST) return {level.at, made, false, false, here.st.st_uid};
        level.fd.Replace(openat(here.fd.Fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    int error = errno;
    if (level.fd.Fd() >= 0 && fstat(level.fd.Fd(), &level.st) == 0) {
        if (root || !S_ISLNK(level.st.st_mode)) return {};
        level.fd.Replace(openat(here.fd.Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (level.fd.Fd() >= 0 && fstat(level.fd.Fd(), &level.st) == 0) return {};
        return {level.at, errno, true, false, here.st.st_uid};
    }
    if (level.fd.Fd() >= 0) {
        error = errno;
        const Whose whose = root ? LevelsOwner(level.fd.Fd(), nullptr, copy.self) : Whose{};
        if (whose.mounted) return TheirsAt(level.at, whose);
    }
    if (root && error != ENOENT) return UnwalkedAt(level.at, error);
    return {level.at, error, false, false, here.st.st_uid};
}

// Root's copy follows a link of root's itself (`link`, at `step` in the folder the walk stands in),
// so that where it leads is walked the same way: its target's names go before the rest, the last the
// level the link stands for, the game's own where the link is. A link on /proc (a process's root
// folder, working folder or open file) leads where the kernel jumps, whatever its text says: that
// level is taken as the kernel finds it, and looked at as the link's. A link of the game's own levels
// to the folder it stands in, or to the root, makes that folder the game's own. A chain of more links
// than the system follows (40) cannot be walked.
WayStop FollowRootsLink(Level& here, Level& link, const Step& step, std::vector<Step>& names, int links,
                        const ThisCopy& copy) {
    constexpr int kMostLinks = 40;
    if (links > kMostLinks) return UnwalkedAt(link.at, ELOOP);
    struct statfs kind;
    if (fstatfs(link.fd.Fd(), &kind) == 0 && kind.f_type == PROC_SUPER_MAGIC) {
        link.fd.Replace(openat(here.fd.Fd(), step.name.c_str(), O_PATH | O_CLOEXEC));
        if (link.fd.Fd() < 0 || fstat(link.fd.Fd(), &link.st) != 0) return UnwalkedAt(link.at, errno);
        if (const WayStop stop = RootsLookAt(link, step.own, copy); stop.Refused()) return stop;
        if (!names.empty() && !S_ISDIR(link.st.st_mode)) return {link.at, ENOTDIR, true, false, here.st.st_uid};
        here = std::move(link);
        here.linked = true;
        return {};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(link.fd.Fd(), "", target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        return UnwalkedAt(link.at, length < 0 ? errno : ENAMETOOLONG);
    }
    target.resize(static_cast<size_t>(length));
    const bool added = WalkToo(names, target, kNoOwnLevel, step.own);
    if (target[0] == '/') {
        if (const WayStop stop = AtTheRoot(here); stop.Refused()) return stop;
    }
    here.linked = true;
    if (!step.own || added) return {};
    std::string writers = OthersWhoMayChangeLevel(here.fd.Fd(), here.st, true, copy.self);
    return writers.empty() ? WayStop{} : WayStop{here.at, 0, false, true, here.st.st_uid, std::move(writers)};
}

// The way on from a level (`here`) through `names` (the next one last), a level at a time, each
// opened in the one before it without following a link at its name (O_PATH), so that what is looked
// at, and what a level is made in, is the very folder found there, whatever another user puts at its
// name meanwhile. A level that is not there is made for the user alone where asked. A copy run as
// root walks among its own alone: anything of another user's on the way stops it, a link too, as
// does anything it cannot look at, and it follows its own links itself, so that where they lead is
// looked at the same way. Every other user's copy follows a link as the system does, with the
// system's checks. `here` ends as the last level, a folder or a file, where the walk got there.
WayStop WalkFrom(Level& here, std::vector<Step> names, const ThisCopy& copy, Walk walk) {
    const bool root = copy.standing == ThisCopy::kRoots;
    int links = 0;
    while (!names.empty()) {
        const Step step = std::move(names.back());
        names.pop_back();
        Level level;
        // Root's way holds no link, so its ".." is the folder above.
        level.at = root && step.name == ".." ? ParentOf(here.at) : Joined(here.at, step.name);
        level.linked = here.linked;
        if (WayStop stop = Enter(here, step.name, walk, copy, level); !stop.at.empty()) return stop;
        if (root) {
            if (WayStop stop = RootsLookAt(level, step.own, copy, &here.st); stop.Refused()) return stop;
        }
        if (root && S_ISLNK(level.st.st_mode)) {
            if (WayStop stop = FollowRootsLink(here, level, step, names, ++links, copy); !stop.at.empty()) return stop;
            continue;
        }
        if (!names.empty() && !S_ISDIR(level.st.st_mode)) return {level.at, ENOTDIR, true, false, here.st.st_uid};
        here = std::move(level);
    }
    return {};
}

// The way from the root to what stands at an absolute path, as WalkFrom walks it: the root itself is
// a level of it too. The levels from the `ownFrom`th name of the path on are the game's own, which no
// one else may write, sticky or not; a link there hands that on to where it leads. `level` ends as
// the last level where the walk got there.
WayStop WalkTo(const std::string& path, Walk walk, size_t ownFrom, const ThisCopy& copy, Level& level) {
    if (const WayStop stop = AtTheRoot(level); !stop.at.empty()) return stop;
    if (copy.standing == ThisCopy::kRoots) {
        if (const WayStop stop = RootsLookAt(level, ownFrom == 0, copy); stop.Refused()) return stop;
    }
    std::vector<Step> names;
    WalkToo(names, path, ownFrom, false);
    return WalkFrom(level, std::move(names), copy, walk);
}

// The same, to a folder: what is no folder at the end stands in its way.
WayStop WalkToFolder(const std::string& path, Walk walk, size_t ownFrom = kNoOwnLevel) {
    Level level;
    const WayStop stop = WalkTo(path, walk, ownFrom, WhoThisCopyIs(), level);
    if (!stop.at.empty() || S_ISDIR(level.st.st_mode)) return stop;
    return {level.at, ENOTDIR, true, false, level.st.st_uid};
}

// The system's first uid of a person's account, as useradd takes it (UID_MIN in login.defs).
uid_t FirstUsersUid() {
    std::ifstream defs("/etc/login.defs");
    for (std::string line; std::getline(defs, line);) {
        std::istringstream words(line);
        std::string key;
        long value = -1;
        if (words >> key >> value && key == "UID_MIN" && value >= 0) return static_cast<uid_t>(value);
    }
    return 1000;
}

// An account no one logs in as, which the game cannot be started as: one with no login shell, or
// below the first uid of a person's.
bool SystemAccount(const passwd& pw) {
    const std::string shell = pw.pw_shell ? pw.pw_shell : "";
    const std::string program = shell.substr(shell.rfind('/') + 1);
    return program == "nologin" || program == "false" || pw.pw_uid < FirstUsersUid();
}

// Whether the owner of what a walk stopped at is the machine's root, which the user namespace does
// not map: the root folder shown as the overflow number, as the kernel's own files are (/proc/sys),
// where the overflow number may also be a user of the namespace's own (a container's nobody).
bool TheMachinesUnmappedRoot(const WayStop& stop) {
    struct stat kernels;
    return stop.at == "/" && !stop.mounted && static_cast<long>(stop.owner) == OverflowUid() &&
           stat("/proc/sys/kernel/overflowuid", &kernels) == 0 && kernels.st_uid == stop.owner;
}

// How root's words name whose what it stopped at is, and whom to start the game as instead: the
// user named, who mounted the file system it is on, or, where no name can be given, who that is.
std::pair<std::string, std::string> WhoseAndWhom(const WayStop& stop, const passwd* pw) {
    const std::string named = pw && pw->pw_name ? std::string(pw->pw_name) : "";
    const std::string user = named.empty() ? "that user" : named;
    if (stop.mounted && stop.owner == kNoOneNamed) {
        return {"is on a file system of a user's program (FUSE), for which the system names no user",
                "the user who mounted it"};
    }
    if (stop.mounted && !MappedHere(stop.owner)) {
        return {"is on a file system a user mounted whom this user namespace does not map",
                "the user who mounted it, outside this user namespace"};
    }
    if (stop.mounted) {
        return {"is on a file system " + (named.empty() ? "the user number " + std::to_string(stop.owner) : named) +
                    " mounted",
                user};
    }
    if (TheMachinesUnmappedRoot(stop)) {
        return {"is the machine's root's, which this user namespace does not map",
                "the user who made this user namespace, outside it"};
    }
    if (!MappedHere(stop.owner)) {
        return {"is a user's that this user namespace does not map (the system shows them as number " +
                    std::to_string(stop.owner) + ")",
                "its owner outside this user namespace"};
    }
    return {"is " + OwnersOf(stop.owner), user};
}

// What a copy run as root says where it met another user's files on the way to its own or among
// them, or a folder or a file there another user may write, where they could put their own in the
// place of root's, or something it could not look at. `pointed` names what may be pointed at a
// folder of root's own instead.
std::string AmongOthersFiles(const WayStop& stop, const std::string& pointed = "the data home (XDG_DATA_HOME)") {
    const std::string started = "Brondelvix 2! was started as root, and \"" + SystemNameToGame(stop.at) + "\" ";
    const std::string rootsOwn = pointed + " at a folder of root's own.";
    if (stop.unwalked) {
        return started + "cannot be looked at (" + std::strerror(stop.error) +
               "). As root it plays only where it has seen that no other user can change its files: point " + rootsOwn;
    }
    // Every way starts there: no other folder would mend it.
    if (!stop.writers.empty() && stop.at == "/") {
        return started + "itself may be written by " + stop.writers +
               ", so another user could change any folder of root's. As root it plays only where no other user can "
               "change its files: the root folder's rights are the system's to mend.";
    }
    if (!stop.writers.empty()) {
        return started + "may be written by " + stop.writers +
               ". As root it plays only where no other user can change its files, never where another could put "
               "their own in the place of root's: make that " +
               (stop.file ? "file" : "folder") + " root's alone, or point " + rootsOwn;
    }
    const std::string alone = ". As root it plays on root's own files alone, never among another user's. ";
    const passwd* pw = stop.owner == kNoOneNamed ? nullptr : getpwuid(stop.owner);
    const auto [whose, user] = WhoseAndWhom(stop, pw);
    if (pw && SystemAccount(*pw) && MappedHere(stop.owner) && !stop.mounted && !TheMachinesUnmappedRoot(stop)) {
        return started + whose + ", a system account's" + alone + "Point " + rootsOwn;
    }
    return started + whose + alone + "Start the game as " + user + ", without sudo.";
}

// What a copy says whose own user the user namespace does not map (shown as the overflow number), as
// root's is when it enters a player's namespace keeping its own identity: it cannot tell which files
// are its own.
std::string StartedAsAUserTheNamespaceDoesNotMap(uid_t self) {
    return "Brondelvix 2! was started as a user that this user namespace does not map (the system shows it as "
           "number " +
           std::to_string(self) +
           "), as root is when it enters another user's namespace keeping its own identity: it cannot tell its own "
           "files from another user's. Start the game outside this user namespace, or as a user it maps.";
}

// Root's own environment: the game's, with HOME root's from the system's records and none of the
// player's XDG folders nor their session bus. Made once, by the look before any thread starts.
std::vector<std::string> MadeRootsOwnEnvironment() {
    const passwd* pw = getpwuid(0);
    std::vector<std::string> kept{"HOME=" + std::string(pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "/")};
    for (char** variable = environ; *variable; ++variable) {
        const std::string named(*variable, std::strcspn(*variable, "="));
        if (named != "HOME" && !named.starts_with("XDG_") && named != kSessionBusVariable) kept.push_back(*variable);
    }
    return kept;
}
const std::vector<std::string>& RootsOwnEnvironment() {
    static const std::vector<std::string> environment = MadeRootsOwnEnvironment();
    return environment;
}

// Root's copy ends, among another user's files, once threads may run: whatever shows its alert in a
// process of its own (SDL's box, a dialog program) is given root's own environment, the game's own
// left alone beside threads that may read it.
[[noreturn]] void EndAmongOthersFiles(const std::string& words) {
    GiveForkedProcessesTheirEnvironment(RootsOwnEnvironment());
    EndWithAlert(words, true, kCannotGoOnStatus);
}

// A folder as the look tells it from every other, whatever its name.
using FolderId = std::pair<dev_t, ino_t>;
FolderId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The folders root's copy has looked at, with all they hold, in this run: each is looked at once,
// however many ways lead there, and a later look (the players' folder the preferences name) passes
// over what the look at the start found root's alone, which no other user can have changed since.
std::set<FolderId>& LookedAt() {
    static std::set<FolderId> looked;
    return looked;
}

// A folder the look is in, with the names it still has to walk there (the next one last), and, while
// the look is below it no deeper than kHeldLevels, its descriptor, to come back to.
struct Frame {
    std::vector<std::string> names;
    struct stat st;
    std::string at;
    Descriptor held;
};
constexpr size_t kHeldLevels = 64;

// The names a folder of root's holds, as a frame of the look's: a stop where it cannot be listed.
WayStop Listed(const Level& folder, std::vector<Frame>& frames) {
    Frame frame{{}, folder.st, folder.at, Descriptor()};
    const int fd = openat(folder.fd.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listed = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listed) {
        const int error = errno;
        if (fd >= 0) close(fd);
        return UnwalkedAt(folder.at, error);
    }
    errno = 0;
    while (const dirent* entry = readdir(listed)) {
        if (!IsDotName(entry->d_name)) frame.names.emplace_back(entry->d_name);
    }
    const int error = errno;
    closedir(listed);
    if (error != 0) return UnwalkedAt(folder.at, error);
    frames.push_back(std::move(frame));
    return {};
}

// Back from a folder the look went into by its name to the one it stands in (`above`): its
// descriptor where the look held it, else the folder's "..", which is the very folder the look came
// from, since only root may rename root's folders: anything else there is a way that changed under
// the look, which it cannot walk.
WayStop BackUp(Level& folder, Frame& above) {
    Level up;
    up.at = above.at;
    up.st = above.st;
    up.fd = std::move(above.held);
    if (up.fd.Fd() < 0) {
        struct stat st;
        up.fd.Replace(openat(folder.fd.Fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (up.fd.Fd() < 0 || fstat(up.fd.Fd(), &st) != 0) return UnwalkedAt(above.at, errno);
        if (IdOf(st) != IdOf(above.st)) return UnwalkedAt(above.at, ESTALE);
    }
    folder = std::move(up);
    return {};
}

// A folder the look is to walk to from the root, where a link of root's led, and how many of its
// path's names lead to it: the last is the game's own, handed on by the link.
using LinkedFolder = std::pair<std::string, size_t>;

// An entry of a folder of root's, walked as a level of the game's own from the folder (`entry` ends
// as what it is, or where a link of root's leads), as WalkFrom walks it.
WayStop EnterEntry(const Level& folder, const std::string& name, const ThisCopy& copy, Level& entry) {
    entry.at = Joined(folder.at, name);
    if (WayStop stop = Enter(folder, name, Walk::kLook, copy, entry); !stop.at.empty()) return stop;
    if (!S_ISLNK(entry.st.st_mode)) return RootsLookAt(entry, true, copy, &folder.st);
    Level from;
    from.at = folder.at;
    from.st = folder.st;
    from.fd.Replace(fcntl(folder.fd.Fd(), F_DUPFD_CLOEXEC, 0));
    const WayStop stop = WalkFrom(from, {{name, true}}, copy, Walk::kLook);
    entry = std::move(from);
    return stop;
}

// What a folder of root's holds and all below it, each level walked by descriptor from the folder it
// stands in, every folder once. A folder a link leads to is left in `linked`, for the look to walk to
// from the root, as the game's paths through the link go.
WayStop LookBelow(Level folder, std::vector<LinkedFolder>& linked, const ThisCopy& copy) {
    std::vector<Frame> frames;
    if (const WayStop listed = Listed(folder, frames); listed.Refused()) return listed;
    std::set<FolderId> queued;
    while (!frames.empty()) {
        if (frames.back().names.empty()) {
            frames.pop_back();
            if (frames.empty()) break;
            if (const WayStop up = BackUp(folder, frames.back()); up.Refused()) return up;
            continue;
        }
        const std::string name = std::move(frames.back().names.back());
        frames.back().names.pop_back();
        Level entry;
        if (const WayStop stop = EnterEntry(folder, name, copy, entry); !stop.at.empty()) {
            // Links of root's that lead round in a loop lead nowhere, as one to nothing does: the game
            // reaches nothing there either.
            if (stop.Refused() && !(stop.unwalked && stop.error == ELOOP)) return stop;
            continue;
        }
        if (!S_ISDIR(entry.st.st_mode) || LookedAt().count(IdOf(entry.st)) != 0) continue;
        if (entry.linked) {
            if (queued.insert(IdOf(entry.st)).second) linked.emplace_back(entry.at, LevelsOf(entry.at) - 1);
            continue;
        }
        LookedAt().insert(IdOf(entry.st));
        if (frames.size() < kHeldLevels) frames.back().held = std::move(folder.fd);
        folder = std::move(entry);
        if (const WayStop listed = Listed(folder, frames); listed.Refused()) return listed;
    }
    return {};
}

// Root's copy's look at a folder of the game's own and all it holds, as the game opens them by path
// once the look is over, the folder's levels from the `ownFrom`th name of its path on the game's own:
// where it stopped on another user's, on a folder or a file another may change, or on what it cannot
// look at; nothing where all is root's alone, or the folder is not there. Each folder is walked once
// (LookedAt), by descriptor from the one it stands in, so that the look costs what the folders hold
// at any depth; a link of root's is followed, and where it leads looked at the same way.
WayStop LookAtOwnTree(const std::string& folder, size_t ownFrom, const ThisCopy& copy) {
    std::vector<LinkedFolder> tops{{folder, ownFrom}};
    while (!tops.empty()) {
        const LinkedFolder top = std::move(tops.back());
        tops.pop_back();
        Level level;
        if (const WayStop way = WalkTo(top.first, Walk::kLook, top.second, copy, level); !way.at.empty()) {
            if (way.Refused()) return way;
            continue;
        }
        if (!S_ISDIR(level.st.st_mode) || !LookedAt().insert(IdOf(level.st)).second) continue;
        if (const WayStop below = LookBelow(std::move(level), tops, copy); below.Refused()) return below;
    }
    return {};
}

// Makes the missing folders of an absolute path, private to the user, as WalkTo walks it. "" when
// the folder is there afterwards, else the line's words for why not: "\"/a/b/c\" cannot be made",
// with the system's reason or what stands in the way where something does ("\"/a/b\" is a named
// pipe"), which "Not a directory" would leave the player to find; or whose the folder is where the
// system refused the rights in another user's ("\"/a\" is root's"), which "Permission denied"
// would. A copy run as root that meets another user's, or what it cannot look at, ends there.
std::string MakeFolders(const std::string& utf8, size_t ownFrom = kNoOwnLevel) {
    const WayStop stop = WalkToFolder(utf8, Walk::kMake, ownFrom);
    // Between the look at the start and here, another user's came on the way.
    if (stop.Refused()) EndAmongOthersFiles(AmongOthersFiles(stop));
    if (stop.at.empty()) return "";
    // The last link of too long a chain leads on, and would be named for where.
    if (stop.error == ELOOP) {
        return "\"" + utf8 + "\" cannot be made (\"" + stop.at + "\": " + std::strerror(ELOOP) + ")";
    }
    if (stop.standing) return "\"" + utf8 + "\" cannot be made (\"" + stop.at + "\" is " + KindNameAtSys(stop.at) + ")";
    if ((stop.error == EACCES || stop.error == EPERM) && stop.owner != geteuid()) {
        return "\"" + ParentOf(stop.at) + "\" is " + OwnersOf(stop.owner);
    }
    return "\"" + utf8 + "\" cannot be made (" + std::strerror(stop.error) + ")";
}

std::string PasswdHome() {
    const passwd* pw = getpwuid(getuid());
    return (pw && pw->pw_dir) ? pw->pw_dir : "";
}

// A relative HOME would give each folder the game is started from players of its own, as a
// relative XDG_DATA_HOME would: the system's record of the home folder stands in for it.
std::string HomeUtf8() {
    std::string home = EnvUtf8("HOME");
    if (home.empty() || home[0] != '/') home = PasswdHome();
    return home.empty() || home[0] != '/' ? "" : home;
}

// Why another user could put a folder of their own in place of one in `folder`, or of `folder`
// itself: a folder on the way from the root that is theirs (its owner may rename anything in it),
// or that they may write in without the sticky bit. "" when none can.
std::string OpenToOthers(const std::string& folder) {
    for (std::string path = folder;; path = ParentOf(path)) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
        if (st.st_uid != 0 && st.st_uid != geteuid()) return "\"" + path + "\" is another user's";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return "others may write in \"" + path + "\", which is not sticky";
        }
        if (path == "/") return "";
    }
}

// A temporary folder passed over.
void SayTemporaryFolderRefused(const std::string& folder, const std::string& why, const char* instead) {
    SayOnce("The temporary folder \"" + folder + "\" cannot be used (" + why + ")" + instead);
}

// Where the per-user files go when no folder of the user's own can be made: the temporary
// folder, TMPDIR's when it names one, taken by its real path, where no other user can rename the
// game's folder away and put one of their own in its place while the game runs (it looks once).
// "" when even /tmp is open so.
std::string TemporaryFolder() {
    std::string folder = EnvUtf8("TMPDIR");
    struct stat st;
    if (!folder.empty() && folder[0] == '/' && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (char* real = realpath(folder.c_str(), nullptr)) {
            const std::string path = real;
            std::free(real);
            const std::string why = OpenToOthers(path);
            if (why.empty()) return path;
            SayTemporaryFolderRefused(folder, why, ", so \"/tmp\" is used instead.");
        }
    }
    std::string path = "/tmp";
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    const std::string why = OpenToOthers(path);
    if (why.empty()) return path;
    SayTemporaryFolderRefused(path, why, ".");
    return "";
}

// Why the per-user files go to the temporary folder instead.
void SayUserFolderFallback(const std::string& why, const std::string& fallback) {
    SayOnce(why + ": preferences, players and saved games go to \"" + fallback +
            "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary folder, where they are "
            "lost when it is cleared.");
}

// The game's own folder under a folder its files may go to, as UserFolder names it.
constexpr char kOwnFolder[] = "/Vostrand/Brondelvix 2!";

// Why what stands at a path in the user's folder in the temporary folder cannot be a folder the game
// uses there: anything but a real folder of the user's that no other user may write in. "" when it
// can be.
std::string NoPrivateFolder(const std::string& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return "\"" + path + "\" is " + KindNameAtSys(path);
    if (st.st_uid != geteuid()) return "\"" + path + "\" is another user's";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write in \"" + path + "\"";
    return "";
}

// Why the folders the game uses in its folder in the temporary folder, below it, are not all the
// user's alone: the game's own, data/ and players/, and each player's. In a folder that was left
// open, another user may have put folders of their own, where they could plant a pipe or hold the
// lock. "" when they are, or are not there yet (the game makes them, private).
std::string FoldersBelowNotPrivate(const std::string& named) {
    std::string path = named;
    for (const char* step : {"/Vostrand", "/Brondelvix 2!", "/data", "/players"}) {
        path += step;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : "\"" + path + "\": " + std::strerror(errno);
        if (const std::string why = NoPrivateFolder(path, st); !why.empty()) return why;
    }
    DIR* players = OpenFolderAt(AT_FDCWD, path.c_str());
    if (!players) return "\"" + path + "\" cannot be listed";
    std::string why;
    while (const dirent* entry = readdir(players)) {
        if (IsDotName(entry->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(players), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) why = NoPrivateFolder(path + "/" + entry->d_name, st);
        if (!why.empty()) break;
    }
    closedir(players);
    return why;
}

// The user's own folder in the temporary folder, named for them and private (0700): in a folder
// others could enter, any user could read the files, plant a pipe, or hold the lock and keep them
// out. One found there is taken only when it is a real folder of the user's (closed first, whatever
// mode it was left with), and the folders the game uses in it are the user's alone; else this run
// keeps its files in a new private folder beside it, which the next will not find, and says so. ""
// where none can be had, which standard error has been told why.
std::string PrivateTemporaryFolder() {
    static std::string fresh;  // made once a run, where the named one is refused
    if (!fresh.empty()) return fresh;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return "";
    const std::string named = Joined(temporary, "brondelvix2-" + std::to_string(geteuid()));
    const int made = MakePrivateFolder(named);
    struct stat st;
    std::string refused;
    if (lstat(named.c_str(), &st) != 0) {
        refused = std::strerror(made == 0 || made == EEXIST ? errno : made);
    } else if (!S_ISDIR(st.st_mode)) {
        refused = "it is " + KindNameAtSys(named);
    } else if (st.st_uid != geteuid()) {
        refused = "another user owns it";
    } else if ((st.st_mode & 07777) != 0700 && chmod(named.c_str(), 0700) != 0) {
        refused = std::strerror(errno);
    } else if (refused = FoldersBelowNotPrivate(named); refused.empty()) {
        return named;
    }
    std::string anew = named + "-XXXXXX";
    const bool madeAnew = mkdtemp(anew.data()) != nullptr;
    const int error = errno;
    if (madeAnew) chmod(anew.c_str(), 0700);  // whatever the umask took
    const std::string instead =
        madeAnew ? ", so this run keeps its files in a new folder, which the next will not find."
                 : ", and no new one can be made beside it (" + std::string(std::strerror(error)) + ").";
    SayOnce("The folder \"" + named + "\" cannot be used (" + refused + ")" + instead);
    if (madeAnew) fresh = anew;
    return fresh;
}

// Why the game's own folder under `base` cannot hold its files: it cannot be made, or it is there
// but cannot be written, being another user's, or for the system's reason. "" when it can.
std::string OwnFolderRefused(const std::string& base) {
    const std::string own = base + kOwnFolder;
    if (const std::string why = MakeFolders(own, LevelsOf(own) - 1); !why.empty()) return why;
    if (faccessat(AT_FDCWD, own.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        struct stat st;
        if ((error == EACCES || error == EPERM) && stat(own.c_str(), &st) == 0 && st.st_uid != geteuid()) {
            return "\"" + own + "\" is " + OwnersOf(st.st_uid);
        }
        return "\"" + own + "\" cannot be written (" + std::strerror(error) + ")";
    }
    return "";
}

}  // namespace

std::string files_internal::OwnersOf(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_name ? std::string(pw->pw_name) + "'s" : "another user's (number " + std::to_string(uid) + ")";
}

namespace {

// A name in the quotes a line gives it.
std::string Quoted(const std::string& name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    quoted += name;
    quoted += '"';
    return quoted;
}

// What keeps the game from making a file in a folder there, at `real` (no link at its name), said
// as `named`: "" when nothing does.
InTheWay CannotWriteIn(const std::string& real, const std::string& named) {
    if (faccessat(AT_FDCWD, real.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
    if (errno == EROFS) return {named + " is on a disk that cannot be written", "let that disk be written"};
    struct stat st;
    if (lstat(real.c_str(), &st) == 0 && st.st_uid != geteuid()) {
        return {named + " is " + OwnersOf(st.st_uid), "give that folder back to your user"};
    }
    return {named + " is read-only", "let that folder be written"};
}

// What keeps the game from making a file in the folder at a system path, as WhatKeepsFromWritingIn
// words it: a folder that is not there is looked for on the way up, to what stands where it would be
// or the folder it would be made in. Links are followed as the game's writes follow them: one they
// would not follow is in the way, in the files layer's words.
InTheWay InTheWayOf(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (std::string path = folder;; path = ParentOf(path)) {
        const LinksFollowed place = FollowLinks(path);
        const std::string named = Quoted(SystemNameToGame(path));
        if (place.found == FileKind::kFolder) return CannotWriteIn(place.path, named);
        // A link that leads nowhere, round in a loop, or where a write would not follow it.
        if (place.found != FileKind::kNothing || place.links > 0) {
            return {named + " is " + WordsFor(place), "move that out of the way"};
        }
        if (path == "/" || path == ".") return {};
    }
}

UserFilesPlace g_place;  // what the last UserAppFolder() decided

// Not even the temporary folder can take the per-user files: the game plays on from `base`, keeping
// nothing, and the player is told before play as well.
void SayNothingCanBeKept(const std::string& why, const std::string& refused) {
    SayOnce(why + "; in the temporary folder, " + refused +
            " either: preferences, players and saved games cannot be kept in this run.");
}

// A path as the system takes it from the working folder, made absolute once, so that a copy run as
// root looks at the very folder the game opens, the working folder's own levels among the others
// ("." names no level); unchanged where it is absolute, or where the working folder has no path from
// the root to give (it was removed).
std::string FromTheWorkingFolder(const std::string& path) {
    if (path.starts_with('/')) return path;
    char* const here = getcwd(nullptr, 0);
    if (!here) return path;
    std::string whole = here;
    std::free(here);
    for (const std::string& name : LevelNames(path)) whole = Joined(whole, name);
    return whole;
}

}  // namespace

// ---------------------------------------------------------------------------
std::string DataFolder() {
    std::string env = EnvUtf8("BX2_DATA_DIR");
    if (!env.empty()) return WithSlash(SystemNameToGame(FromTheWorkingFolder(env)));
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return WithSlash(FromTheWorkingFolder("../share/brondelvix2"));
    std::string guess = ParentOf(std::string(buf, static_cast<size_t>(n))) + "/../share/brondelvix2";
    if (char* real = realpath(guess.c_str(), nullptr)) {
        guess = real;
        std::free(real);
    }
    return WithSlash(SystemNameToGame(guess));
}

DataFolderState LookAtDataFolder(const std::string& folder) {
    // The folder itself first, as the system finds it through its links, and without its closing
    // slash, which would make a plain file not there: one that is no folder or not there is not to be
    // told "holds no folder named data", nor a loop of links "let your user in", which no right mends.
    std::string named = SystemPath(folder);
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    struct stat st = {};
    if (stat(named.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {DataFolderFault::kFolderNotThere, ""};
        if (errno == ELOOP) return {DataFolderFault::kFolderLoop, ""};
        return {DataFolderFault::kFolderNotEntered, std::strerror(errno)};
    }
    if (!S_ISDIR(st.st_mode)) return {DataFolderFault::kFolderIsNoFolder, ""};
    const std::string data = SystemPath(WithSlash(folder) + "data");
    if (stat(data.c_str(), &st) != 0) {
        // A "data" that leads nowhere, or round in a loop, is no folder named so either.
        if (errno == ENOENT || errno == ELOOP) return {DataFolderFault::kNoDataFolder, ""};
        return {DataFolderFault::kFolderNotEntered, std::strerror(errno)};
    }
    if (!S_ISDIR(st.st_mode)) return {DataFolderFault::kNoDataFolder, ""};
    // Entered, as its files are read; a listing the game never needs, so one refused tells nothing.
    if (faccessat(AT_FDCWD, data.c_str(), X_OK, AT_EACCESS) != 0) {
        return {DataFolderFault::kDataNotEntered, std::strerror(errno)};
    }
    DIR* dir = opendir(data.c_str());
    if (!dir) return {};
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return {empty ? DataFolderFault::kDataEmpty : DataFolderFault::kThere, ""};
}

namespace {

// The data home as a system path, without a trailing slash: "" where no home is known.
std::string DataHome() {
    // The base-directory convention ignores a relative XDG_DATA_HOME.
    std::string base = EnvUtf8("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = HomeUtf8();
        base = home.empty() ? "" : Joined(home, ".local/share");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string RootsCopyAmongOthersFiles() {
    const ThisCopy copy = WhoThisCopyIs();
    if (copy.standing == ThisCopy::kPlayers) return "";
    RootsOwnEnvironment();
    LookedAt().clear();
    if (copy.standing == ThisCopy::kUnmapped) return StartedAsAUserTheNamespaceDoesNotMap(copy.self);
    const std::string pointedData = "the data folder (BX2_DATA_DIR)";
    std::string data = SystemPath(DataFolder());
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    // Not from the root: the working folder it is named from has no path to give.
    if (!data.starts_with('/')) return AmongOthersFiles(UnwalkedAt(data, ENOENT), pointedData);
    if (const WayStop stop = LookAtOwnTree(data, LevelsOf(data) - 1, copy); stop.Refused()) {
        return AmongOthersFiles(stop, pointedData);
    }
    const std::string base = DataHome();
    if (base.empty()) return "";
    // The game's folder, with all it holds (the preferences, the lock, the players and their games), as
    // far as it stands.
    const std::string own = base + kOwnFolder;
    const WayStop stop = LookAtOwnTree(own, LevelsOf(own) - 1, copy);
    return stop.Refused() ? AmongOthersFiles(stop) : "";
}

void TakeRootsOwnEnvironment() {
    static std::vector<std::string> taken = RootsOwnEnvironment();
    clearenv();
    for (std::string& variable : taken) putenv(variable.data());
}

void LookAtRootsFolderNamedInPreferences(const std::string& from, const std::string& named) {
    const ThisCopy copy = WhoThisCopyIs();
    if (copy.standing != ThisCopy::kRoots) return;
    // A name with a zero byte names no folder, and the game opens nothing there: walked, it would be
    // the root, with every user's files below it.
    const std::string folder = Sys(from + named);
    if (folder.empty()) return;
    const WayStop stop = LookAtOwnTree(folder, LevelsOf(Sys(from)) - 1, copy);
    if (stop.Refused()) EndAmongOthersFiles(AmongOthersFiles(stop));
}

std::string UserAppFolder() {
    const std::string base = DataHome();
    // A fresh account may have no ~/.local/share yet. The game's own folder is made here too: one
    // that cannot be made or written there (a data home left root's, a pipe in its place) would
    // keep nothing of the game's, where the temporary folder can.
    std::string why;
    std::string refusedHere;
    if (base.empty()) {
        why = "No home folder is known (HOME is not set, and the system names none)";
    } else if (const std::string cannot = MakeFolders(base); !cannot.empty()) {
        refusedHere = cannot;
    } else {
        refusedHere = OwnFolderRefused(base);
    }
    if (!refusedHere.empty()) why = "The folder " + refusedHere;
    if (why.empty()) {
        g_place = {UserFilesGo::kHome, SystemNameToGame(base) + kOwnFolder + "/", {}};
        return SystemNameToGame(base);
    }
    // What the player is told stands in the way, found anew: the folder that cannot be made lies
    // under one that is there.
    InTheWay inTheWay = {"no home folder is known (HOME is not set, and the system names none)",
                         "set HOME to a folder of yours"};
    if (!base.empty()) inTheWay = InTheWayOf(base + kOwnFolder);
    if (!base.empty() && inTheWay.said.empty()) inTheWay = {refusedHere, "make room on its disk"};
    const std::string fallback = PrivateTemporaryFolder();
    const std::string refused =
        fallback.empty() ? "no folder of this user's alone can be had" : OwnFolderRefused(fallback);
    if (refused.empty()) {
        SayUserFolderFallback(why, fallback);
        g_place = {UserFilesGo::kTemporary, SystemNameToGame(fallback) + kOwnFolder + "/", inTheWay};
        return SystemNameToGame(fallback);
    }
    // The game plays on from the data home, or with no home from the root, where only the superuser
    // could make the game's folder, and a system always names the superuser a home: every write fails.
    SayNothingCanBeKept(why, refused);
    g_place = {UserFilesGo::kNowhere, SystemNameToGame(base) + kOwnFolder + "/", inTheWay};
    return SystemNameToGame(base);
}

UserFilesPlace WhereUserFilesGo() { return g_place; }

InTheWay WhatKeepsFromWritingIn(const std::string& folder) {
    const std::string sys = Sys(folder);
    return sys.empty() ? InTheWay{} : InTheWayOf(sys);
}

InTheWay WhatKeepsFromWriting(const std::string& file) {
    const std::string sys = Sys(file);
    if (sys.empty()) return {};
    // The links there are followed as a write follows them, into the folder where it goes; what a
    // write would not replace, or a link it would not follow, is in the way itself.
    const LinksFollowed place = FollowLinks(sys);
    const bool replaced = place.found == FileKind::kNothing || place.found == FileKind::kFile;
    if (place.stop != LinkStop::kNone || !replaced || place.noFolder) {
        return {Quoted(SystemNameToGame(sys)) + " is " + WordsFor(place), "move that out of the way"};
    }
    return InTheWayOf(ParentOf(place.path));
}

std::string UserFolder() { return UserAppFolder() + kOwnFolder + "/"; }

std::string HomeFolder() { return SystemNameToGame(HomeUtf8()); }

namespace {

// One value of user-dirs.dirs: "$HOME/Music" or "/abs/path", shell-quoted.
std::string UserDirsValue(const std::string& raw) {
    size_t open = raw.find('"');
    if (open == std::string::npos) return "";
    std::string value;
    for (size_t i = open + 1; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        std::string home = HomeUtf8();
        if (home.empty()) return "";
        value = value == "$HOME" ? home : Joined(home, value.substr(6));
    }
    if (value.empty() || value[0] != '/') return "";
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

}  // namespace

std::string XdgUserFolder(const std::string& name) {
    std::string key = "XDG_";
    for (char c : name) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    key += "_DIR";
    std::string config = EnvUtf8("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = HomeUtf8();
        if (home.empty()) return "";
        config = Joined(home, ".config");
    }
    std::string text;
    if (!ReadWholeFile(SystemNameToGame(config) + "/user-dirs.dirs", text)) return "";
    // The file holds UTF-8; ReadWholeFile handed its bytes over unchanged.
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        if (line.rfind(key + "=", 0) == 0) found = UserDirsValue(line.substr(key.size() + 1));
    }
    return found.empty() ? "" : SystemNameToGame(found);
}
