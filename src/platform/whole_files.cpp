// Whole files read up to a bound, and written without ever losing the old one: through a temporary
// beside the file, held locked until its rename, and the temporaries that writes cut short left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/loading.h"

using namespace files_internal;

namespace {

// Between the name of the file a write replaces and mkstemp's six characters in the name of its
// temporary file: what tells the game's temporaries from anything a person keeps.
const char kTemporaryMark[] = ".bx2-tmp-";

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
        // A file of a gigabyte takes seconds to read.
        TakeSignalWhileLoading();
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
