// Files and folders for the game: what stands at a path, sorted listings, removals, renames that
// never replace, and the copies of damaged files kept aside. Whole-file reading and writing is in
// whole_files.cpp; where the data and the player's own files live, in user_folders.cpp.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/files_internal.h"
#include "platform/runtime.h"

using namespace files_internal;

namespace {

// The tests' check of each change of a file or folder (SetFileChangeCheck): none in the game.
FileChangeCheck& ChangeCheck() {
    static FileChangeCheck check;
    return check;
}

// The tests' stand-in for a file system without RENAME_NOREPLACE (SetRenameCannotRefuseToReplace).
bool g_renameCannotRefuse = false;

// The tests' check of each entry a whole listing reads (SetFolderListingCheck): none in the game.
FolderListingCheck& ListingCheck() {
    static FolderListingCheck check;
    return check;
}

// What the tests do between two steps of the game's (SetBetweenSteps): nothing in the game.
BetweenSteps& StepsMeanwhile() {
    static BetweenSteps meanwhile;
    return meanwhile;
}

// The most links followed from a name, as the system bounds a path's (its MAXSYMLINKS).
constexpr int kMostLinksFollowed = 40;

// The rule the kernel's fs.protected_symlinks sets, kept here whatever that setting says (0 on some
// systems, 1 on every common distribution): in a sticky folder that anyone may write, as /tmp, a
// link is followed only where it is the follower's own or the folder owner's. Another user's link
// there would lead the game's writes to a file of the player's, and its reads to what that user
// chose.
bool MayFollow(const std::string& link, const struct stat& st, bool& looked) {
    looked = true;
    if (st.st_uid == geteuid()) return true;
    struct stat folder;
    if (stat(ParentOf(link).c_str(), &folder) != 0) {
        looked = false;
        return false;
    }
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == st.st_uid;
}

// Removes `name` under the open folder `parent` without ever following a link.
bool RemoveTree(int parent, const char* name) {
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return !Refused("unlink", name) && unlinkat(parent, name, 0) == 0;
    DIR* dir = OpenFolderAt(parent, name);
    if (!dir) return false;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (!IsDotName(entry->d_name)) ok = RemoveTree(dirfd(dir), entry->d_name) && ok;
    }
    closedir(dir);
    return ok && !Refused("rmdir", name) && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

namespace files_internal {

std::string Sys(const std::string& path) { return SystemPath(path); }

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool Refused(const char* change, const std::string& sysPath) {
    const FileChangeCheck& check = ChangeCheck();
    if (!check || check(change, sysPath)) return false;
    errno = EIO;
    return true;
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

DIR* OpenFolderAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) close(fd);
    return dir;
}

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::kThere;
    identity.size = st.st_size;
    identity.changed = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    identity.inode = st.st_ino;
    identity.device = st.st_dev;
    return identity;
}

int MakePrivateFolderAt(int parent, const char* name, const std::string& sys) {
    if (Refused("mkdir", sys)) return errno;
    if (mkdirat(parent, name, 0700) != 0) return errno;
    Meanwhile("mend", sys);
    // A umask may also take rights from the owner, who then could not use the folder. The setgid bit
    // a shared folder gave it stays, as the group it gave does. Mended through a descriptor of the
    // folder made, of the user's own: a link put at its name meanwhile would take the mode elsewhere.
    const int made = openat(parent, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (made >= 0 && fstat(made, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) != 0700) {
        // The descriptor's name is a link of the system's, to that very folder.
        chmod(("/proc/self/fd/" + std::to_string(made)).c_str(), (st.st_mode & 07000) | 0700);
    }
    if (made >= 0) close(made);
    return 0;
}

int MakePrivateFolder(const std::string& path) {
    std::string sys = path;
    while (sys.size() > 1 && sys.back() == '/') sys.pop_back();
    return MakePrivateFolderAt(AT_FDCWD, sys.c_str(), sys);
}

int RenameOverNothing(const std::string& from, const std::string& to) {
    if (Refused("rename", to)) return errno;
    if (!g_renameCannotRefuse && renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = g_renameCannotRefuse ? EINVAL : errno;
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system that cannot refuse to replace: looked at first, then renamed.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

FileKind KindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return FileKind::kFile;
    if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
    if (S_ISLNK(st.st_mode)) return FileKind::kLink;
    if (S_ISFIFO(st.st_mode)) return FileKind::kNamedPipe;
    if (S_ISSOCK(st.st_mode)) return FileKind::kSocket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
    return FileKind::kOther;
}

void Meanwhile(const char* moment, const std::string& sysPath) {
    if (const BetweenSteps& meanwhile = StepsMeanwhile()) meanwhile(moment, sysPath);
}

LinksFollowed FollowLinks(const std::string& sys) {
    LinksFollowed place{sys};
    // Each link met, by its identity: one met again leads round in a loop.
    std::vector<std::pair<dev_t, ino_t>> met;
    for (;;) {
        struct stat st;
        if (lstat(place.path.c_str(), &st) != 0) {
            place.lookError = errno;
            place.found = FileKind::kNothing;
            place.mode = 0;
            const bool nothing = errno == ENOENT || errno == ENOTDIR;
            if (place.links > 0 && !nothing) {
                // A loop of folders on the way (a link to a folder below itself) is one too.
                place.found = FileKind::kLink;
                place.stop = errno == ELOOP ? LinkStop::kLoop : LinkStop::kCannotFollow;
            } else if (place.links > 0) {
                struct stat folder;
                place.noFolder = stat(ParentOf(place.path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode);
            }
            return place;
        }
        place.found = KindOf(st);
        place.mode = static_cast<int>(st.st_mode & 07777);
        if (place.found != FileKind::kLink) return place;
        bool looked = true;
        if (std::find(met.begin(), met.end(), std::make_pair(st.st_dev, st.st_ino)) != met.end()) {
            place.stop = LinkStop::kLoop;
        } else if (place.links >= kMostLinksFollowed) {
            place.stop = LinkStop::kTooLong;
        } else if (!MayFollow(place.path, st, looked)) {
            place.stop = looked ? LinkStop::kOthersShared : LinkStop::kCannotFollow;
        }
        char to[PATH_MAX];
        const ssize_t n = place.stop == LinkStop::kNone ? readlink(place.path.c_str(), to, sizeof to) : 0;
        if (place.stop == LinkStop::kNone && (n <= 0 || static_cast<size_t>(n) >= sizeof to)) {
            place.stop = LinkStop::kCannotFollow;
        }
        if (place.stop != LinkStop::kNone) return place;
        met.emplace_back(st.st_dev, st.st_ino);
        ++place.links;
        // A relative link leads from the folder it stands in.
        place.path = to[0] == '/' ? std::string(to, static_cast<size_t>(n))
                                  : ParentOf(place.path) + "/" + std::string(to, static_cast<size_t>(n));
    }
}

std::string WordsFor(const LinksFollowed& place) {
    // Where a link the name leads through stops, said as that link.
    const std::string through = place.links > 0 ? "a link to " : "";
    switch (place.stop) {
        case LinkStop::kLoop:
            return "a link that leads round in a loop";
        case LinkStop::kTooLong:
            return "a chain of links too long to follow";
        case LinkStop::kCannotFollow:
            return "a link that cannot be followed";
        case LinkStop::kOthersShared:
            return through + "a link of another user's in a shared folder";
        case LinkStop::kNone:
            break;
    }
    if (place.links == 0) return KindName(place.found);
    if (place.found != FileKind::kNothing) return through + KindName(place.found);
    return place.noFolder ? "a link into a folder that is not there" : "a link to nothing";
}

std::string KindNameAtSys(const std::string& sys) { return WordsFor(FollowLinks(sys)); }

}  // namespace files_internal

// ---------------------------------------------------------------------------
std::string SystemPath(const std::string& path) {
    // A held name counts only where the path begins, which is where the files module puts the
    // folders it gives: every other name in a path comes from the game's own text or files, and a
    // zero byte there (from a crafted file) would make the system read another path than the game
    // meant, so it names nothing.
    size_t rest = 0;
    if (!path.empty() && path[0] == '\0') {
        rest = path.find('\0', 1);
        if (rest == std::string::npos || rest == 1) return "";
        ++rest;
    }
    if (path.find('\0', rest) != std::string::npos) return "";
    return Latin1ToUtf8(path);
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::kNothing:
            return "nothing";
        case FileKind::kFile:
            return "a file";
        case FileKind::kFolder:
            return "a folder";
        case FileKind::kLink:
            return "a link";
        case FileKind::kNamedPipe:
            return "a named pipe";
        case FileKind::kSocket:
            return "a socket";
        case FileKind::kDevice:
            return "a device";
        case FileKind::kOther:
            break;
    }
    return "something that is no file";
}

std::string KindNameAt(const std::string& path) { return KindNameAtSys(Sys(path)); }

FileKind FileType(const std::string& path) {
    // Where a link is not followed, what lies behind it is not told either.
    const std::string sys = Sys(path);
    return sys.empty() ? FileKind::kNothing : FollowLinks(sys).found;
}

FileKind EntryType(const std::string& path) {
    struct stat st;
    return lstat(Sys(path).c_str(), &st) == 0 ? KindOf(st) : FileKind::kNothing;
}

namespace {

// The first folder on the way to path that is something else, as a line says it (" (\"/x/data\" is a
// named pipe, not a folder)"); "" where every folder there is one, or the first that is not is missing.
std::string FolderInTheWay(const std::string& path) {
    // A folder the system names in bytes of its own is one name, looked at whole.
    size_t from = 0;
    if (!path.empty() && path[0] == '\0') {
        from = path.find('\0', 1);
        if (from == std::string::npos) return "";
        ++from;
    }
    for (size_t end = from; end != std::string::npos && end < path.size(); end = path.find('/', end + 1)) {
        if (end == 0) continue;
        const std::string folder = path.substr(0, end);
        if (FileType(folder) == FileKind::kFolder) continue;
        if (EntryType(folder) == FileKind::kNothing) return "";
        return " (\"" + folder + "\" is " + KindNameAt(folder) + ", not a folder)";
    }
    return "";
}

}  // namespace

std::string NotWrittenLine(const std::string& line, const std::string& path) {
    std::string inTheWay = WhatStandsInTheWay(path);
    if (inTheWay.empty()) inTheWay = FolderInTheWay(path);
    const std::string pathName = "{path}";
    const std::string wayName = "{in the way}";
    const size_t pathAt = line.find(pathName);
    const size_t wayAt = line.find(wayName);
    std::string said = line;
    const auto fill = [&](size_t at, const std::string& name, const std::string& with) {
        if (at != std::string::npos) said.replace(at, name.size(), with);
    };
    // The later first: the other stays where it was found, and neither filling is looked into.
    if (pathAt > wayAt) {
        fill(pathAt, pathName, path);
        fill(wayAt, wayName, inTheWay);
    } else {
        fill(wayAt, wayName, inTheWay);
        fill(pathAt, pathName, path);
    }
    return said;
}

bool DeleteFileThroughLinks(const std::string& path) {
    const std::string sys = Sys(path);
    if (sys.empty()) return false;
    // The links are followed as a write follows them: another user's link in a shared folder leads
    // no removal to a file of the user's.
    const LinksFollowed place = FollowLinks(sys);
    if (place.found != FileKind::kFile) return false;
    Withheld withheld = WithheldBy(place.path);
    if (Refused("unlink", place.path) || unlink(place.path.c_str()) != 0) return false;
    HoldForNextWrite(place.path, std::move(withheld));
    return true;
}

bool CreateDir(const std::string& path) {
    if (const std::string sys = Sys(path); !sys.empty()) MakePrivateFolder(sys);
    return FileType(path) == FileKind::kFolder;
}

bool DeleteFile(const std::string& path) {
    const std::string sys = Sys(path);
    return !Refused("unlink", sys) && unlink(sys.c_str()) == 0;
}

bool DeleteDir(const std::string& path) {
    std::string sys = Sys(path);
    if (sys.empty()) return false;
    // A plain file is not a folder: it stays. A link given as the folder goes itself.
    struct stat st;
    if (lstat(sys.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    return RemoveTree(AT_FDCWD, sys.c_str());
}

bool DeleteEmptyDir(const std::string& path) {
    const std::string sys = Sys(path);
    return !sys.empty() && !Refused("rmdir", sys) && rmdir(sys.c_str()) == 0;
}

bool SetFileMode(const std::string& path, int mode) {
    const std::string sys = Sys(path);
    return !Refused("chmod", sys) && chmod(sys.c_str(), static_cast<mode_t>(mode)) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(Sys(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::vector<std::string> LoadDir(const std::string& path) {
    std::vector<std::string> names;
    ListLatin1NamesThroughLink(path, names);
    return names;
}

bool ListLatin1NamesThroughLink(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(Sys(path).c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        std::string name;
        if (IsDotName(entry->d_name) || !Latin1SpellingOf(entry->d_name, name)) continue;
        names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

bool ListWholeFolderNoLink(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::string sys = Sys(path);
    while (sys.size() > 1 && sys.back() == '/') sys.pop_back();
    DIR* dir = sys.empty() ? nullptr : OpenFolderAt(AT_FDCWD, sys.c_str());
    if (!dir) return false;
    // A listing broken off is no listing of everything there: only readdir's own end leaves errno 0.
    const FolderListingCheck& check = ListingCheck();
    for (;;) {
        errno = 0;
        const bool brokenOff = check && !check(sys, names.size());
        if (brokenOff) errno = EIO;
        const dirent* entry = brokenOff ? nullptr : readdir(dir);
        if (!entry) break;
        if (!IsDotName(entry->d_name)) names.push_back(SystemNameToGame(entry->d_name));
    }
    const bool whole = errno == 0;
    closedir(dir);
    if (!whole) names.clear();
    std::sort(names.begin(), names.end());
    return whole;
}

// ---------------------------------------------------------------------------
// Read whole and sorted up front so that the order the game loads things in does
// not depend on the file system.
struct TDirHandle {
    std::vector<std::string> names;
    size_t next = 0;
};

TDirHandle* ReadDir(const std::string& path) {
    std::vector<std::string> names;
    if (!ListLatin1NamesThroughLink(path, names)) return nullptr;
    auto* dir = new TDirHandle;
    dir->names = {".", ".."};
    dir->names.insert(dir->names.end(), names.begin(), names.end());
    return dir;
}

std::string NextFile(TDirHandle* dir) {
    if (!dir || dir->next >= dir->names.size()) return "";
    return dir->names[dir->next++];
}

void CloseDir(TDirHandle* dir) { delete dir; }

std::string AppFile() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
    return SystemNameToGame(std::string(buf, static_cast<size_t>(n)));
}

int RenameNoReplace(const std::string& from, const std::string& to, FileIdentity* moved) {
    const std::string source = Sys(from), target = Sys(to);
    if (moved) *moved = {FileIdentity::Kind::kUnknown};
    if (source.empty() || target.empty()) return ENOENT;
    // The rename sets the file's status change time: its identity is told by a descriptor held
    // across it, not by what stands at the new path by then. That descriptor opens nothing (a named
    // pipe's writer is not let go, a terminal not taken): it only names what stands there.
    const int held = moved ? open(source.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    const int error = RenameOverNothing(source, target);
    if (held >= 0) {
        struct stat st;
        if (error == 0 && fstat(held, &st) == 0) *moved = IdentityOfStat(st);
        close(held);
    }
    if (error != 0) return error;
    // Make the rename itself survive a crash, in both folders.
    for (const std::string& folder : {ParentOf(target), ParentOf(source)}) {
        const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) continue;
        fsync(dirFd);
        close(dirFd);
    }
    return 0;
}

bool HoldsOnly(const std::string& path, bool (*taken)(const std::string& name)) {
    std::vector<std::string> names;
    return ListWholeFolderNoLink(path, names) && std::all_of(names.begin(), names.end(), taken);
}

void SetFileChangeCheck(FileChangeCheck check) { ChangeCheck() = std::move(check); }
void SetRenameCannotRefuseToReplace(bool cannot) { g_renameCannotRefuse = cannot; }
void SetFolderListingCheck(FolderListingCheck check) { ListingCheck() = std::move(check); }
void SetBetweenSteps(BetweenSteps meanwhile) { StepsMeanwhile() = std::move(meanwhile); }

std::string KeepAsDamaged(const std::string& path) {
    // What a file there withheld stays with its name: the file the game writes in its place gives no
    // one more. A link there goes aside itself; what it led to withheld.
    const std::string sys = Sys(path);
    const LinksFollowed place = sys.empty() ? LinksFollowed{} : FollowLinks(sys);
    const bool aFile = place.found == FileKind::kFile && place.stop == LinkStop::kNone;
    Withheld withheld = aFile ? WithheldBy(place.path) : Withheld{};
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string suffix = n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
        // Taken as a new name only when nothing stands there, even where a second copy of the
        // game is moving the same file now.
        const int error = RenameNoReplace(path, path + suffix);
        if (error == 0) {
            if (aFile) HoldForNextWrite(sys, std::move(withheld));
            return path + suffix;
        }
        if (error != EEXIST) return "";
    }
    return "";
}

WriteOver MakeWayToWrite(const std::string& path, FileRead read, bool taken, std::string& kept) {
    kept.clear();
    if (read == FileRead::kMissing || (read == FileRead::kRead && taken)) return WriteOver::kFree;
    kept = KeepAsDamaged(path);
    return kept.empty() ? WriteOver::kRefused : WriteOver::kKeptAside;
}

FileIdentity IdentityOf(const std::string& path) {
    const std::string sys = Sys(path);
    struct stat st;
    if (sys.empty() || stat(sys.c_str(), &st) != 0) {
        const bool nothing = sys.empty() || errno == ENOENT || errno == ENOTDIR;
        return {nothing ? FileIdentity::Kind::kNothing : FileIdentity::Kind::kUnknown};
    }
    return IdentityOfStat(st);
}

bool IsKeptAsDamagedName(const std::string& name) {
    const std::string mark = ".damaged";
    const size_t at = name.rfind(mark);
    if (at == std::string::npos || at == 0) return false;
    const std::string rest = name.substr(at + mark.size());
    if (rest.empty()) return true;
    // KeepAsDamaged numbers from 2 on, without leading zeros.
    return rest.size() >= 2 && rest[0] == '-' && rest[1] != '0' &&
           rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

namespace {

// Removes every entry of the open folder but the kept copies. Names are
// looked at as the system gives them: a kept copy's mark is plain ASCII at the end.
bool RemoveAllBut(DIR* dir, bool& keptAny) {
    bool removed = true;
    while (dirent* entry = readdir(dir)) {
        if (IsDotName(entry->d_name)) continue;
        if (IsKeptAsDamagedName(entry->d_name)) {
            keptAny = true;
            continue;
        }
        removed = RemoveTree(dirfd(dir), entry->d_name) && removed;
    }
    closedir(dir);
    return removed;
}

}  // namespace

bool DeleteDirKeepingDamaged(const std::string& path) {
    const std::string sys = Sys(path);
    if (sys.empty()) return false;
    struct stat st;
    if (lstat(sys.c_str(), &st) != 0) return errno == ENOENT;
    // A plain file is not a folder: it stays. A link given as the folder goes itself.
    if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) && unlink(sys.c_str()) == 0;
    DIR* dir = OpenFolderAt(AT_FDCWD, sys.c_str());
    if (!dir) return false;
    bool keptAny = false;
    const bool onlyKept = RemoveAllBut(dir, keptAny);
    if (keptAny) return onlyKept;
    return !Refused("rmdir", sys) && rmdir(sys.c_str()) == 0;
}