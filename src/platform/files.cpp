// Files and folders for the game: whole-file reading and crash-safe writing, sorted
// listings, and where the data and the player's own files live.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/runtime.h"

namespace {

std::string Sys(const std::string& path) { return SystemPath(path); }

// Between the name of the file a write replaces and mkstemp's six characters in the name of its
// temporary file: what tells the game's temporaries from anything a person keeps.
const char kTemporaryMark[] = ".bx2-tmp-";

std::string EnvUtf8(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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

// Whether the tests' check refuses the change, which then fails as the system's own would.
bool Refused(const char* change, const std::string& sysPath) {
    const FileChangeCheck& check = ChangeCheck();
    if (!check || check(change, sysPath)) return false;
    errno = EIO;
    return true;
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The folder `name` under the open folder `parent` (AT_FDCWD for a path), opened to be listed and
// worked in through dirfd(), a link at its name never followed; null when it is no folder or
// cannot be opened.
DIR* OpenFolderAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) close(fd);
    return dir;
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

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::kThere;
    identity.size = st.st_size;
    identity.changed = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    identity.inode = st.st_ino;
    identity.device = st.st_dev;
    return identity;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes one folder for the user alone (0700), as the base-directory convention asks of the
// folders a program creates, whatever the umask: under umask 000 any other user could replace
// what the game keeps there, the lock's file too. 0 when made, else the errno.
int MakePrivateFolder(const std::string& sys) {
    if (Refused("mkdir", sys) || mkdir(sys.c_str(), 0700) != 0) return errno;
    // A umask may also take rights from the owner, who then could not use the folder.
    struct stat st;
    if (lstat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) != 0700) chmod(sys.c_str(), 0700);
    return 0;
}

// FileType's and EntryType's kinds, below.
FileKind KindOf(const struct stat& st);

// What stands at a system path, in KindNameAt's words.
std::string KindNameAtSys(const std::string& sys) {
    struct stat st;
    if (lstat(sys.c_str(), &st) != 0) return KindName(FileKind::kNothing);
    if (!S_ISLNK(st.st_mode)) return KindName(KindOf(st));
    if (stat(sys.c_str(), &st) == 0) return std::string("a link to ") + KindName(KindOf(st));
    return errno == ENOENT || errno == ENOTDIR ? "a link to nothing" : "a link that cannot be followed";
}

// Creates the missing folders of an absolute path, private to the user. "" when the folder is
// there afterwards, else why not: what stands in the way of one where something does ("\"/a/b\" is
// a named pipe"), which "Not a directory" would leave the player to find.
std::string MakeFolders(const std::string& utf8) {
    // The first failure is the cause: each folder below one that could not be made fails for want
    // of it (a read-only home says EACCES, then ENOENT for every folder under it).
    int failure = 0;
    for (size_t i = 1; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '/') continue;
        const std::string step = utf8.substr(0, i);
        const int made = MakePrivateFolder(step);
        struct stat st;
        if (made == EEXIST && failure == 0 && (stat(step.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            return "\"" + step + "\" is " + KindNameAtSys(step);
        }
        if (made != 0 && made != EEXIST && failure == 0) failure = made;
    }
    struct stat st;
    if (stat(utf8.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "";
        failure = ENOTDIR;
    } else if (failure == 0) {
        failure = errno;
    }
    return std::strerror(failure);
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

// Says a temporary folder passed over, once a run.
void SayTemporaryFolderRefused(const std::string& folder, const std::string& why, const char* instead) {
    static std::string said;
    if (said == folder) return;
    said = folder;
    std::fprintf(stderr, "The temporary folder \"%s\" cannot be used (%s)%s\n", folder.c_str(), why.c_str(), instead);
    std::fflush(stderr);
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

// Says once on standard error why the per-user files go to the temporary folder instead: the game
// plays on, and a line in the debug log would end the next game start.
void SayUserFolderFallback(const std::string& why, const std::string& fallback) {
    static std::string said;
    const std::string text = why + ": preferences, players and saved games go to \"" + fallback +
                             "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                             "folder, where they are lost when it is cleared.";
    if (text == said) return;
    said = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The user's own folder in the temporary folder, named for them and private (0700): in a folder
// others could enter, any user could read the files, plant a pipe, or hold the lock and keep them
// out. One found there is taken only when it is a real folder of the user's; else this run keeps
// its files in a new private folder beside it, which the next will not find, and says so. "" where
// none can be had, which standard error has been told why.
std::string PrivateTemporaryFolder() {
    static std::string fresh;  // made once a run, where the named one is refused
    if (!fresh.empty()) return fresh;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return "";
    const std::string named = temporary + "/brondelvix2-" + std::to_string(geteuid());
    const int made = MakePrivateFolder(named);
    struct stat st;
    std::string refused;
    if (lstat(named.c_str(), &st) != 0) {
        refused = std::strerror(made == 0 || made == EEXIST ? errno : made);
    } else if (!S_ISDIR(st.st_mode)) {
        refused = S_ISLNK(st.st_mode) ? "it is a link" : "it is not a folder";
    } else if (st.st_uid != geteuid()) {
        refused = "another user owns it";
    } else if ((st.st_mode & 07777) == 0700 || chmod(named.c_str(), 0700) == 0) {
        return named;
    } else {
        refused = std::strerror(errno);
    }
    std::string anew = named + "-XXXXXX";
    const bool madeAnew = mkdtemp(anew.data()) != nullptr;
    const int error = errno;
    if (madeAnew) chmod(anew.c_str(), 0700);  // whatever the umask took
    const std::string instead =
        madeAnew ? ", so this run keeps its files in a new folder, which the next will not find."
                 : ", and no new one can be made beside it (" + std::string(std::strerror(error)) + ").";
    std::fprintf(stderr, "The folder \"%s\" cannot be used (%s)%s\n", named.c_str(), refused.c_str(), instead.c_str());
    std::fflush(stderr);
    if (madeAnew) fresh = anew;
    return fresh;
}

// The game's own folder under a folder its files may go to, as UserFolder names it.
constexpr char kOwnFolder[] = "/Vostrand/Brondelvix 2!";

// Why the game's own folder under `base` cannot hold its files: it cannot be made, or it is there
// but cannot be written. "" when it can.
std::string OwnFolderRefused(const std::string& base) {
    const std::string own = base + kOwnFolder;
    if (const std::string why = MakeFolders(own); !why.empty()) return "\"" + own + "\" cannot be made (" + why + ")";
    if (faccessat(AT_FDCWD, own.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return "\"" + own + "\" cannot be written (" + std::strerror(errno) + ")";
    }
    return "";
}

// Says once on standard error that not even the temporary folder can take the per-user files: the
// game plays on from `base`, keeping nothing, and the player is told before play as well.
void SayNothingCanBeKept(const std::string& why, const std::string& refused) {
    static std::string said;
    const std::string text = why + "; in the temporary folder, " + refused +
                             " either: preferences, players and saved games cannot be kept in this run.";
    if (text == said) return;
    said = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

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

namespace {

// FileType's and EntryType's kinds.
FileKind KindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return FileKind::kFile;
    if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
    if (S_ISLNK(st.st_mode)) return FileKind::kLink;
    if (S_ISFIFO(st.st_mode)) return FileKind::kNamedPipe;
    if (S_ISSOCK(st.st_mode)) return FileKind::kSocket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
    return FileKind::kOther;
}

}  // namespace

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
    struct stat st;
    return stat(Sys(path).c_str(), &st) == 0 ? KindOf(st) : FileKind::kNothing;
}

FileKind EntryType(const std::string& path) {
    struct stat st;
    return lstat(Sys(path).c_str(), &st) == 0 ? KindOf(st) : FileKind::kNothing;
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

// ---------------------------------------------------------------------------
namespace {

// Room in out for `needed` bytes, and never for more than `most`: a string grows by doubling, which
// would take a file that grows while it is read (or one whose size is not told) to twice its bound.
void MakeRoom(std::string& out, size_t needed, size_t most) {
    if (needed <= out.capacity()) return;
    // Made anew: a string's own reserve rounds up to twice what it held.
    std::string larger;
    larger.reserve(std::min(std::max(needed, out.capacity() * 2), most));
    larger.append(out);
    out.swap(larger);
}

}  // namespace

FileRead ReadFileUpTo(const std::string& path, int64_t maxBytes, std::string& out) {
    out.clear();
    const std::string target = Sys(path);
    if (target.empty()) return FileRead::kMissing;
    // Only a plain file is opened, and what stands there is looked at first: a file name from a pack
    // or the preferences may name a device that never ends (/dev/zero); the opening of a named pipe
    // would let a writer waiting there go, to lose its line (or die of SIGPIPE) as it is closed
    // unread; and a terminal's would make it the controlling terminal of a game that has none, and
    // its hangup the game's end.
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
    }
    if (!S_ISREG(st.st_mode)) return FileRead::kFailed;
    // Something else put there since is opened as harmlessly as can be (it waits for no writer and
    // takes no terminal), and turned away once it is seen for what it is.
    int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileRead::kFailed;
    }
    if (st.st_size > maxBytes) {
        close(fd);
        return FileRead::kTooLarge;
    }
    // The size is only a hint: files under /proc report 0, and a file may grow meanwhile.
    const size_t most = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(maxBytes), SIZE_MAX));
    MakeRoom(out, static_cast<size_t>(st.st_size), most);
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            out.clear();
            return FileRead::kFailed;
        }
        if (n == 0) break;
        if (static_cast<uint64_t>(n) > static_cast<uint64_t>(maxBytes) - out.size()) {
            close(fd);
            out.clear();
            return FileRead::kTooLarge;
        }
        MakeRoom(out, out.size() + static_cast<size_t>(n), most);
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return FileRead::kRead;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    return ReadFileUpTo(path, INT64_MAX, out) == FileRead::kRead;
}

namespace {

// The most links a write follows from the name it is given, as the system bounds a path's: more
// stand for a loop.
constexpr int kMostLinksFollowed = 40;

// Where a write at a name goes, and what stands there.
struct WritePlace {
    std::string path;  // the name given, or where the links standing there lead
    // What stands at path: kLink where the links lead round without end.
    FileKind found = FileKind::kNothing;
    bool throughLink = false;  // a link stands at the name given
};

// A link is kept, and followed to its end, a chain of them too: the text goes where it leads.
WritePlace WhereAWriteGoes(const std::string& sys) {
    WritePlace place{sys};
    for (int links = 0;; ++links) {
        struct stat st;
        // Where nothing can be looked at, nothing can be made either: the write fails as it makes its
        // temporary file.
        place.found = lstat(place.path.c_str(), &st) == 0 ? KindOf(st) : FileKind::kNothing;
        if (place.found != FileKind::kLink) return place;
        place.throughLink = true;
        char to[PATH_MAX];
        const ssize_t n = links < kMostLinksFollowed ? readlink(place.path.c_str(), to, sizeof to) : -1;
        if (n <= 0 || static_cast<size_t>(n) >= sizeof to) return place;
        // A relative link leads from the folder it stands in.
        place.path = to[0] == '/' ? std::string(to, static_cast<size_t>(n))
                                  : ParentOf(place.path) + "/" + std::string(to, static_cast<size_t>(n));
    }
}

bool MayBeWrittenOver(FileKind kind) { return kind == FileKind::kNothing || kind == FileKind::kFile; }

// Removes the temporary `name` in the open folder `dir` where it is one that a write cut short left:
// a plain file of the user's that no write holds. A write holds its temporary locked from its making
// to its rename, whichever copy of the game makes it, and a killed one has let go (locks go with the
// process): a file that cannot be locked, or on a file system without locks, stays.
bool RemoveIfLeft(int dir, const char* name) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto same = [&](const struct stat& other) { return other.st_ino == st.st_ino && other.st_dev == st.st_dev; };
    struct stat opened, still;
    const bool left = fstat(fd, &opened) == 0 && same(opened) && flock(fd, LOCK_SH | LOCK_NB) == 0 &&
                      fstatat(dir, name, &still, AT_SYMLINK_NOFOLLOW) == 0 && same(still);
    const bool removed = left && !Refused("unlink", name) && unlinkat(dir, name, 0) == 0;
    close(fd);
    return removed;
}

// Removes from folder the temporaries of the file `base` that writes cut short left there: its own,
// ".<base>.bx2-tmp-" and six letters or digits, and nothing else. A folder reached through a link
// too, unlike start-up's clean-up, which only the copy holding the lock makes.
void RemoveLeftTemporariesOf(const std::string& folder, const std::string& base) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return;
    }
    const std::string own = "." + base + kTemporaryMark;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == own.size() + 6 && name.starts_with(own) && IsLeftTemporaryName(name)) {
            RemoveIfLeft(dirfd(dir), entry->d_name);
        }
    }
    closedir(dir);
}

// Makes the temporary file at `temp` (ending in XXXXXX) and holds it locked; -1 where it cannot be
// made.
int MakeTemporary(std::string& temp) {
    const std::string pattern = temp;
    // The lock is taken a moment after the file is made: a clean-up may find it free in that moment
    // and remove it, which its link count then tells, and another is made.
    for (int tries = 0; tries < 3; ++tries) {
        temp = pattern;
        if (Refused("create", temp)) return -1;
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        close(fd);
    }
    return -1;
}

}  // namespace

std::string WhatStandsInTheWay(const std::string& path) {
    const std::string sys = Sys(path);
    if (sys.empty()) return "";
    const WritePlace place = WhereAWriteGoes(sys);
    if (MayBeWrittenOver(place.found)) {
        // A link that leads where no file can be made, as into a drive not mounted, is said too.
        struct stat st;
        const bool noFolder = place.throughLink && place.found == FileKind::kNothing &&
                              (stat(ParentOf(place.path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
        return noFolder ? " (a link into a folder that is not there stands there)" : "";
    }
    const std::string what = place.found == FileKind::kLink ? "a link that leads round in a loop"
                             : place.throughLink            ? std::string("a link to ") + KindName(place.found)
                                                            : KindName(place.found);
    return " (" + what + " stands there)";
}

int WriteWholeFile(const std::string& path, const std::string& text, int mode, FileIdentity* written) {
    const std::string given = Sys(path);
    if (given.empty() || given.back() == '/') return -1;
    // Only a plain file is replaced, or nothing: a named pipe, a socket, a device or a folder is
    // someone's, and stays as it is, as do a link to one and links in a loop.
    const WritePlace place = WhereAWriteGoes(given);
    if (!MayBeWrittenOver(place.found)) return -1;
    const std::string& target = place.path;

    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return -1;
    // A copy of the file the game began to write and never renamed (killed meanwhile) is only in the
    // way; start-up's clean-up never reaches it through a link, and a full disk wants its room back.
    RemoveLeftTemporariesOf(folder, base);
    std::string temp = folder + "." + base + kTemporaryMark + "XXXXXX";
    int fd = MakeTemporary(temp);
    if (fd < 0) return -1;

    bool ok = WriteAll(fd, text) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
    // A second descriptor holds the file across the rename: its lock stays on, and the identity is
    // told by the file written, not by what stands at the path by then, and after the rename, which
    // sets the file's status change time.
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = close(fd) == 0 && ok;
    // The mode is set before the rename so the file never shows up with the temp file's.
    int result = ok && !Refused("rename", target) ? 1 : 0;
    if (result == 1) {
        // Looked at again last thing before the rename, which replaces whatever stands there then:
        // what is put there after this look, in the moment before the rename, is replaced all the
        // same, as the system has no rename that replaces only a plain file.
        struct stat st;
        if (lstat(target.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) result = -1;
    }
    if (result != 1 || rename(temp.c_str(), target.c_str()) != 0) {
        if (!Refused("unlink", temp)) unlink(temp.c_str());
        if (held >= 0) close(held);
        return result == 1 ? 0 : result;
    }
    if (written) {
        struct stat done;
        *written =
            held >= 0 && fstat(held, &done) == 0 ? IdentityOfStat(done) : FileIdentity{FileIdentity::Kind::kUnknown};
    }
    if (held >= 0) close(held);
    // Make the rename itself survive a crash.
    int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 1;
}

// mkstemp's six letters and digits, counted without the locale, after a mark that no one else
// writes, so a file a person keeps (".player.xml.backup") is never taken for one.
bool IsLeftTemporaryName(const std::string& name) {
    const size_t mark = std::strlen(kTemporaryMark);
    if (name.size() < 2 + mark + 6 || name[0] != '.') return false;
    if (name.compare(name.size() - 6 - mark, mark, kTemporaryMark) != 0) return false;
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

int RemoveLeftTemporaries(const std::string& folder) {
    std::string sys = Sys(folder);
    // The folder's own name is not followed either: "players/x/" would follow a link at x.
    while (sys.size() > 1 && sys.back() == '/') sys.pop_back();
    if (sys.empty()) return 0;
    // Looked at and removed through the folder opened once, so a name swapped meanwhile for a
    // link or a folder is never followed.
    DIR* dir = OpenFolderAt(AT_FDCWD, sys.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsLeftTemporaryName(entry->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || Refused("unlink", entry->d_name)) continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

// ---------------------------------------------------------------------------
std::string DataFolder() {
    std::string env = EnvUtf8("BX2_DATA_DIR");
    if (!env.empty()) return WithSlash(SystemNameToGame(env));
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "../share/brondelvix2/";
    std::string guess = ParentOf(std::string(buf, static_cast<size_t>(n))) + "/../share/brondelvix2";
    if (char* real = realpath(guess.c_str(), nullptr)) {
        guess = real;
        std::free(real);
    }
    return WithSlash(SystemNameToGame(guess));
}

std::string UserAppFolder() {
    // The base-directory convention ignores a relative XDG_DATA_HOME.
    std::string base = EnvUtf8("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = HomeUtf8();
        base = home.empty() ? "" : home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A fresh account may have no ~/.local/share yet. The game's own folder is made here too: one
    // that cannot be made or written there (a data home that a run through sudo left root's, a
    // pipe in its place) would keep nothing of the game's, where the temporary folder can.
    std::string why;
    if (base.empty()) {
        why = "No home folder is known (HOME is not set, and the system names none)";
    } else if (const std::string cannot = MakeFolders(base); !cannot.empty()) {
        why = "The folder \"" + base + "\" cannot be made (" + cannot + ")";
    } else if (const std::string refused = OwnFolderRefused(base); !refused.empty()) {
        why = "The folder " + refused;
    }
    if (why.empty()) return SystemNameToGame(base);
    const std::string fallback = PrivateTemporaryFolder();
    const std::string refused =
        fallback.empty() ? "no folder of this user's alone can be had" : OwnFolderRefused(fallback);
    if (refused.empty()) {
        SayUserFolderFallback(why, fallback);
        return SystemNameToGame(fallback);
    }
    SayNothingCanBeKept(why, refused);
    if (base.empty()) {
        // Not even a folder to play on from, where nothing would be written.
        std::fprintf(stderr, "Brondelvix 2! has nowhere to keep its files.\n");
        std::fflush(stderr);
        End(kCannotGoOnStatus);
    }
    return SystemNameToGame(base);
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
        value = home + value.substr(5);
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
        config = home + "/.config";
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

int RenameNoReplace(const std::string& from, const std::string& to, FileIdentity* moved) {
    const std::string source = Sys(from), target = Sys(to);
    if (moved) *moved = {FileIdentity::Kind::kUnknown};
    if (source.empty() || target.empty()) return ENOENT;
    // The rename sets the file's status change time: its identity is told by a descriptor held
    // across it, not by what stands at the new path by then. That descriptor opens nothing (a named
    // pipe's writer is not let go, a terminal not taken): it only names what stands there.
    const int held = moved ? open(source.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    int error = 0;
    if (Refused("rename", target)) {
        error = errno;
    } else if (g_renameCannotRefuse ||
               renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        error = g_renameCannotRefuse ? EINVAL : errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system that cannot refuse to replace: looked at first, then renamed.
            struct stat st;
            error = lstat(target.c_str(), &st) == 0                    ? EEXIST
                    : std::rename(source.c_str(), target.c_str()) == 0 ? 0
                                                                       : errno;
        }
    }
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

std::string KeepAsDamaged(const std::string& path) {
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string suffix = n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
        // Taken as a new name only when nothing stands there, even where a second copy of the
        // game is moving the same file now.
        const int error = RenameNoReplace(path, path + suffix);
        if (error == 0) return path + suffix;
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
