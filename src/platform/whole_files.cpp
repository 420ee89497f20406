// Whole files read up to a bound, and written without ever losing the old one: through a temporary
// beside the file, held locked until its rename and given what the file it replaces withheld; and
// the temporaries that writes cut short left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/load_watchdog.h"
#include "platform/loading.h"

using namespace files_internal;

namespace {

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

// The most a reading's text grows by in a string, which makes the larger buffer while the smaller
// still stands: past it, the text goes on in pages of its own (ReadRoom), so that a file that grows
// while it is read (a writer appending to it), or one whose size is not told, never takes the
// process to twice its bound.
constexpr size_t kPiece = size_t{1} << 20;

// Gives the whole pages of [from, from + length) back to the system: a buffer's bytes that stand
// copied elsewhere, and that it will never read again.
void GiveBackPages(char* from, size_t length) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + length) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// A reading's text in pages of its own: grown by mremap, which moves no byte, and let go piece by
// piece as the text is copied out, so that it never stands twice.
class ReadRoom {
public:
    ReadRoom() = default;
    ReadRoom(const ReadRoom&) = delete;
    ReadRoom& operator=(const ReadRoom&) = delete;
    ~ReadRoom() {
        if (size_ > gone_) munmap(data_ + gone_, size_ - gone_);
    }
    bool InUse() const { return size_ > 0; }
    // Takes the text over from a string, each piece's pages given back once it is copied, then the
    // string's buffer; room for `more` bytes after it. False where no room can be had.
    bool TakeOver(std::string& text, size_t more) {
        if (!Grow(text.size() + more)) return false;
        for (size_t at = 0; at < text.size(); at += kPiece) {
            const size_t piece = std::min(kPiece, text.size() - at);
            std::memcpy(data_ + at, text.data() + at, piece);
            GiveBackPages(text.data() + at, piece);
        }
        held_ = text.size();
        std::string().swap(text);
        return true;
    }
    // False where no room can be had.
    bool Append(const char* bytes, size_t length) {
        if (length > size_ - held_ && !Grow(std::max(held_ + length, size_ > SIZE_MAX / 2 ? SIZE_MAX : size_ * 2))) {
            return false;
        }
        std::memcpy(data_ + held_, bytes, length);
        held_ += length;
        return true;
    }
    // Copies the text out to a string, letting each piece go once it is copied.
    void MoveTo(std::string& text) {
        text.reserve(held_);
        for (size_t at = 0; at < held_; at += kPiece) {
            const size_t piece = std::min(kPiece, held_ - at);
            text.append(data_ + at, piece);
            if (piece < kPiece) break;
            munmap(data_ + at, kPiece);
            gone_ = at + kPiece;
        }
    }

private:
    // At least `bytes` of room, what it holds kept.
    bool Grow(size_t bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        if (bytes > SIZE_MAX - page) return false;
        bytes = (bytes + page - 1) / page * page;
        void* grown = size_ == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : mremap(data_, size_, bytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) return false;
        data_ = static_cast<char*>(grown);
        size_ = bytes;
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t held_ = 0;
    size_t gone_ = 0;  // let go from the start
};

// Room in the string for `needed` bytes, and never for more than `most`. Made anew: a string's own
// reserve rounds up to twice what it held.
void MakeRoom(std::string& out, size_t needed, size_t most) {
    std::string larger;
    larger.reserve(std::min(std::max(needed, out.capacity() * 2), most));
    larger.append(out);
    out.swap(larger);
}

// Reads the open plain file to its end into out, `told` being the size it gave (at most `most`): no
// more than `most` bytes. Where the file holds what it told, the text is read into a string of that
// size and nothing more is spent. kFailed and kTooLarge leave out empty.
FileRead ReadToEnd(int fd, size_t most, size_t told, std::string& out) {
    out.reserve(told);
    ReadRoom room;
    char buf[65536];
    for (size_t have = 0;;) {
        // A file of a gigabyte takes seconds to read.
        TakeSignalWhileLoading();
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileRead::kFailed;
        if (n == 0) break;
        const size_t length = static_cast<size_t>(n);
        if (length > most - have) return FileRead::kTooLarge;
        have += length;
        if (!room.InUse() && have > out.capacity()) {
            if (have <= kPiece) {
                MakeRoom(out, have, most);
            } else if (!room.TakeOver(out, std::min(out.size(), most - out.size()))) {
                return FileRead::kFailed;
            }
        }
        if (!room.InUse()) {
            out.append(buf, length);
        } else if (!room.Append(buf, length)) {
            return FileRead::kFailed;
        }
    }
    if (room.InUse()) room.MoveTo(out);
    return FileRead::kRead;
}

}  // namespace

FileRead OpenPlainFile(const std::string& path, int& fd, uint64_t& size) {
    fd = -1;
    size = 0;
    const std::string given = Sys(path);
    if (given.empty()) return FileRead::kMissing;
    // Only a plain file is opened, and what stands there is looked at first: a file name from a pack
    // or the preferences may name a device that never ends (/dev/zero); the opening of a named pipe
    // would let a writer waiting there go, to lose its line (or die of SIGPIPE) as it is closed
    // unread; and a terminal's would make it the controlling terminal of a game that has none, and
    // its hangup the game's end. The links there are followed as a write follows them.
    const LinksFollowed place = FollowLinks(given);
    if (place.found == FileKind::kNothing) {
        return place.lookError == ENOENT || place.lookError == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
    }
    if (place.found != FileKind::kFile) return FileRead::kFailed;
    Meanwhile("open", place.path);
    // Something else put there since is opened as harmlessly as can be (it waits for no writer and
    // takes no terminal, and a link is not followed), and turned away once it is seen for what it is.
    const int opened = open(place.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (opened < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
    struct stat st;
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(opened);
        return FileRead::kFailed;
    }
    fd = opened;
    size = static_cast<uint64_t>(st.st_size);
    return FileRead::kRead;
}

FileRead ReadFileUpTo(const std::string& path, int64_t maxBytes, std::string& out) {
    out.clear();
    int fd = -1;
    uint64_t size = 0;
    if (const FileRead opened = OpenPlainFile(path, fd, size); opened != FileRead::kRead) return opened;
    if (size > static_cast<uint64_t>(maxBytes)) {
        close(fd);
        return FileRead::kTooLarge;
    }
    // The size is only a hint: files under /proc report 0, and a file may grow meanwhile.
    const size_t most = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(maxBytes), SIZE_MAX));
    const FileRead read = ReadToEnd(fd, most, static_cast<size_t>(size), out);
    close(fd);
    if (read != FileRead::kRead) out.clear();
    return read;
}

FileRead ReadDataFileUpTo(const std::string& path, int64_t maxBytes, std::string& out, std::string* refused) {
    const FileRead read = ReadFileUpTo(path, maxBytes, out);
    if (refused) *refused = read == FileRead::kTooLarge ? LargerThanItsKind(maxBytes) : "";
    return read;
}

std::optional<Refusal> DataFileRefused(const std::string& path, int64_t maxBytes, std::string& out) {
    switch (ReadFileUpTo(path, maxBytes, out)) {
        case FileRead::kRead:
            return std::nullopt;
        case FileRead::kMissing:
            return Refusal("missing");
        case FileRead::kFailed:
            return Refusal("cannot be read");
        case FileRead::kTooLarge:
            break;
    }
    return Refusal::FromSaid(LargerThanItsKind(maxBytes));
}

Refusal NotReadRefusal(const std::string& path, FileRead read) {
    // Looked at without opening anything: a named pipe's writer is not let go.
    const LinksFollowed place = FollowLinks(Sys(path));
    if (read == FileRead::kMissing || (place.found == FileKind::kNothing && place.lookError == ENOENT)) {
        return place.links == 0 ? Refusal("missing") : *Refusal::FromSaid(WordsFor(place));
    }
    if (place.found == FileKind::kFile && place.stop == LinkStop::kNone) {
        if (faccessat(AT_FDCWD, place.path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
            return Refusal("a file the user may not read");
        }
        return Refusal("cannot be read");
    }
    // A folder on the way that cannot be searched hides what stands there.
    if (place.found == FileKind::kNothing) return Refusal("cannot be read");
    return *Refusal::FromSaid(WordsFor(place) + ", not a file the game reads");
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    return ReadFileUpTo(path, INT64_MAX, out) == FileRead::kRead;
}

namespace {

// A write replaces only a plain file, or writes where nothing stands: a named pipe, a socket, a
// device or a folder is someone's, and stays as it is, as do a link to one and a link not followed.
bool MayBeWrittenOver(const LinksFollowed& place) {
    return place.stop == LinkStop::kNone && (place.found == FileKind::kNothing || place.found == FileKind::kFile);
}

// Opens the plain file `name` in the open folder `dir`, looked at as `st`, to take a lock on it: -1
// where it is no longer that file. One whose owner may not read it (a write killed after giving it
// 0000, or made under a umask that takes the owner's rights) is given the owner's read bit first,
// through a descriptor that names that file alone; `widened` then says so.
int OpenToLock(int dir, const char* name, const struct stat& st, bool& widened) {
    widened = false;
    const auto same = [&](const struct stat& other) { return other.st_ino == st.st_ino && other.st_dev == st.st_dev; };
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(dir, name, flags);
    if (fd < 0 && errno == EACCES && (st.st_mode & S_IRUSR) == 0) {
        const int named = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat there;
        if (named >= 0 && fstat(named, &there) == 0 && same(there) && S_ISREG(there.st_mode) && there.st_nlink == 1) {
            const std::string self = "/proc/self/fd/" + std::to_string(named);
            widened = chmod(self.c_str(), (st.st_mode & 07777) | S_IRUSR) == 0;
            // The descriptor's name is a link of the system's, to that very file.
            if (widened) fd = open(self.c_str(), flags & ~O_NOFOLLOW);
            if (widened && fd < 0) chmod(self.c_str(), st.st_mode & 07777);
        }
        if (named >= 0) close(named);
    }
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !same(opened))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes the temporary `name` in the open folder `dir` (at `folder`) where it is one that a write
// cut short left: a plain file of the user's, of one name, that no write holds, whatever its mode. A
// write holds its temporary locked from its making to its rename, whichever copy of the game makes
// it, and a killed one has let go (locks go with the process): a file that cannot be locked, or on a
// file system without locks, stays as it was.
bool RemoveIfLeft(int dir, const char* name, const std::string& folder) {
    struct stat st;
    // A file of two names is someone's, whatever the one here: a person's file elsewhere, linked here.
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_nlink != 1) {
        return false;
    }
    Meanwhile("open", folder + name);
    bool widened = false;
    const int fd = OpenToLock(dir, name, st, widened);
    if (fd < 0) return false;
    const bool unheld = flock(fd, LOCK_SH | LOCK_NB) == 0;
    Meanwhile("remove", folder + name);
    struct stat still;
    const bool left = unheld && fstatat(dir, name, &still, AT_SYMLINK_NOFOLLOW) == 0 && still.st_ino == st.st_ino &&
                      still.st_dev == st.st_dev && still.st_nlink == 1;
    const bool removed = left && !Refused("unlink", name) && unlinkat(dir, name, 0) == 0;
    // Its mode given back all the same: a name linked to it meanwhile keeps the file.
    if (widened) fchmod(fd, st.st_mode & 07777);
    close(fd);
    return removed;
}

// Removes from folder the temporaries of the file `base` that writes cut short left there: its own,
// ".<base>.bx2-tmp-" and six letters or digits, and nothing else. A folder reached through a link
// too, unlike start-up's clean-up.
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
            RemoveIfLeft(dirfd(dir), entry->d_name, folder);
        }
    }
    closedir(dir);
}

// Makes the temporary file at `temp` (ending in XXXXXX, which take six letters and digits) with
// `mode`, as open gives it (less the umask, or as the folder's default access list says), and holds
// it locked; -1 where it cannot be made.
int MakeTemporary(std::string& temp, int mode) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string pattern = temp;
    // The lock is taken a moment after the file is made: a clean-up may find it free in that moment
    // and remove it, which its link count then tells, and another is made.
    for (int tries = 0, made = 0; tries < 100 && made < 3; ++tries) {
        temp = pattern;
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        for (size_t i = 0; i < sizeof random; ++i) temp[temp.size() - 6 + i] = kLetters[random[i] % 62];
        if (Refused("create", temp)) return -1;
        const int fd =
            open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        ++made;
        Meanwhile("lock", temp);
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        close(fd);
    }
    return -1;
}

// The extended attributes a write keeps: a user's own (a tag, where a file came from). security.* is
// the system's policy, which labels a new file itself, and takes privileges to set; trusted.* is
// root's alone; system.* is the access list, kept on its own.
const char kUserAttributes[] = "user.";
// The most a file's user.* attributes and its access list may hold, names and values, for a write to
// keep them: ext4 holds 4 KiB of them in all, and the system 64 KiB in one value.
constexpr size_t kMostAttributeBytes = size_t{1} << 20;

// The access list of the file at `sys`: none where it has none, or its file system keeps none
// (ramfs); unknown where it cannot be read.
void ReadAccessList(const std::string& sys, Withheld& withheld) {
    const auto get = [&](char* to, size_t size) { return lgetxattr(sys.c_str(), kAccessList, to, size); };
    const int error = ReadSized(get, kMostAttributeBytes, withheld.accessList);
    if (error == 0 || error == ENODATA || error == ENOTSUP) return;
    withheld.accessList.clear();
    withheld.listUnknown = true;
}

// The user.* attributes of the file at `sys`, all of them: false where one cannot be read (from a
// file its owner may not read) or they hold more than kMostAttributeBytes.
bool ReadUserAttributes(const std::string& sys, std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string names;
    const auto list = [&](char* to, size_t size) { return llistxattr(sys.c_str(), to, size); };
    const int error = ReadSized(list, kMostAttributeBytes, names);
    if (error == ENOTSUP) return true;
    if (error != 0) return false;
    size_t held = 0;
    // Each name ends with a zero byte.
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (!name.starts_with(kUserAttributes)) continue;
        std::string value;
        const auto get = [&](char* to, size_t size) { return lgetxattr(sys.c_str(), name.c_str(), to, size); };
        const int read = ReadSized(get, kMostAttributeBytes - held, value);
        if (read == ENODATA) continue;  // removed meanwhile
        held += name.size() + value.size();
        if (read != 0 || held > kMostAttributeBytes) return false;
        attributes.emplace_back(name, std::move(value));
    }
    return true;
}

// What files gone from their places (removed, or kept aside) withheld, by the place, until the next
// write there. Reached under the gate alone: the load watchdog's end writes from a thread of its own.
std::map<std::string, Withheld>& HeldWithheld(const WriteGate&) {
    static std::map<std::string, Withheld> held;
    return held;
}

// What the file a write at `place` takes the place of withheld: the plain file standing there, or
// one the game removed or kept aside there; none where the file is made anew.
std::optional<Withheld> InPlaceOf(const LinksFollowed& place, const WriteGate& gate) {
    if (place.found == FileKind::kFile) return WithheldBy(place.path);
    const auto held = HeldWithheld(gate).find(place.path);
    if (held == HeldWithheld(gate).end()) return std::nullopt;
    return held->second;
}

// The group's rights (as in 0070) that the access list `list` lets through: its group entry's, less
// what its mask withholds.
int GroupRightsIn(const std::string& list) {
    int rights = 07;
    for (const AccessEntry& entry : AccessEntries(list)) {
        if (entry.tag == AccessEntry::kGroupOwner) rights &= entry.rights;
    }
    return rights << 3;
}

// Gives the temporary `fd` the group of the file it replaces, where the user may give it (one of the
// user's groups): a setgid folder would give it the folder's, and a new file the user's. The
// group's rights the mode may give (as in 0070): all where the group is kept, none where another
// group has the file, to whom the old one's rights were never given.
int KeepGroup(int fd, const std::string& temp, const Withheld& before) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (st.st_gid == before.group) return 070;
    return !Refused("chown", temp) && fchown(fd, static_cast<uid_t>(-1), before.group) == 0 ? 070 : 0;
}

// Gives the temporary the access list of the file it replaces, as an editor that saves by rename
// keeps it, and takes away one the temporary had from its folder where that file had none. The
// group's rights the mode may give (as in 0070): all where the list is kept, or where there was
// none; where it cannot be kept, no more than it let through; none where it could not be read.
int KeepAccessList(int fd, const std::string& temp, const Withheld& before) {
    if (before.accessList.empty()) {
        fremovexattr(fd, kAccessList);
        return before.listUnknown ? 0 : 070;
    }
    const std::string& list = before.accessList;
    if (!Refused("acl", temp) && fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0) return 070;
    fremovexattr(fd, kAccessList);
    return GroupRightsIn(list);
}

// Gives the temporary the user.* attributes of the file it replaces, as a copy that keeps them does;
// false where one cannot be given.
bool KeepAttributes(int fd, const std::string& temp, const Withheld& before) {
    for (const auto& [name, value] : before.attributes) {
        if (Refused("xattr", temp) || fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// The mode of a file written in place of one of `old`: the owner's rights of the game's `mode`, so a
// read-only file the game wrote is writable again once the game says so; the group's and others'
// less every bit the old one lacked, and the group's less what `groupRights` withholds (KeepGroup's
// and KeepAccessList's). A person's 0600 file the game writes through a link stays 0600.
int ModeInPlaceOf(int mode, int old, int groupRights) { return (mode & 0700) | (mode & old & (groupRights | 07)); }

// Gives the temporary what the file it takes the place of withheld, the mode last: it bounds what the
// access list lets through. False where something of it could not be given.
bool GiveWhatWasWithheld(int fd, const std::string& temp, const Withheld& before, int mode) {
    const int group = KeepGroup(fd, temp, before);
    const int listed = KeepAccessList(fd, temp, before);
    if (!KeepAttributes(fd, temp, before)) return false;
    const int kept = ModeInPlaceOf(mode, before.mode, group & listed);
    return !Refused("chmod", temp) && fchmod(fd, static_cast<mode_t>(kept)) == 0;
}

// Gives a file made anew the owner's rights of the game's `mode`, which a umask may have taken (0777
// leaves a file its owner may not read): the group's and others' stay as it gave them. False where
// they cannot be given.
bool KeepOwnersRights(int fd, const std::string& temp, int mode) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    const mode_t owners = static_cast<mode_t>(mode) & 0700;
    if ((st.st_mode & 0700) == owners) return true;
    return !Refused("chmod", temp) && fchmod(fd, (st.st_mode & 07077) | owners) == 0;
}

}  // namespace

namespace files_internal {

std::vector<AccessEntry> AccessEntries(const std::string& list) {
    std::vector<AccessEntry> entries;
    uint16_t mask = 07;
    for (size_t at = 4; at + 8 <= list.size(); at += 8) {
        AccessEntry entry;
        std::memcpy(&entry.tag, list.data() + at, 2);
        std::memcpy(&entry.rights, list.data() + at + 2, 2);
        std::memcpy(&entry.id, list.data() + at + 4, 4);
        entry.rights &= 07;
        if (entry.tag == AccessEntry::kMask) mask = entry.rights;
        entries.push_back(entry);
    }
    // The mask bounds the named entries and the group's.
    for (AccessEntry& entry : entries) {
        if (entry.tag == AccessEntry::kUser || entry.tag == AccessEntry::kGroupOwner ||
            entry.tag == AccessEntry::kGroup) {
            entry.rights &= mask;
        }
    }
    return entries;
}

Withheld WithheldBy(const std::string& sys) {
    Withheld withheld;
    struct stat st;
    if (lstat(sys.c_str(), &st) != 0) {
        withheld.listUnknown = true;
        withheld.attributesWhole = false;
        return withheld;
    }
    withheld.mode = static_cast<int>(st.st_mode & 07777);
    withheld.group = st.st_gid;
    ReadAccessList(sys, withheld);
    withheld.attributesWhole = ReadUserAttributes(sys, withheld.attributes);
    return withheld;
}

void HoldForNextWrite(const std::string& sys, Withheld withheld) {
    const WriteGate gate;
    HeldWithheld(gate)[sys] = std::move(withheld);
}

}  // namespace files_internal

std::string WhatStandsInTheWay(const std::string& path) {
    const std::string sys = Sys(path);
    if (sys.empty()) return "";
    const LinksFollowed place = FollowLinks(sys);
    // A link that leads where no file can be made, as into a drive not mounted, is said too.
    if (MayBeWrittenOver(place) && !place.noFolder) return "";
    return " (" + WordsFor(place) + " stands there)";
}

WriteResult WriteWholeFile(const std::string& path, const std::string& text, int mode, FileIdentity* written) {
    // The whole write under the gate: the load watchdog's end waits for it, and none starts after.
    const WriteGate gate;
    const std::string given = Sys(path);
    if (given.empty() || given.back() == '/') return kNotOpened;
    const LinksFollowed place = FollowLinks(given);
    if (!MayBeWrittenOver(place)) return kNotOpened;
    const std::string& target = place.path;

    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return kNotOpened;
    // A copy of the file the game began to write and never renamed (killed meanwhile) is only in the
    // way; start-up's clean-up never reaches it through a link, and a full disk wants its room back.
    RemoveLeftTemporariesOf(folder, base);
    // A file written over is not written where it would lose an attribute it has.
    const std::optional<Withheld> before = InPlaceOf(place, gate);
    if (place.found == FileKind::kFile && !before->attributesWhole) return kWriteFailed;
    std::string temp = folder + "." + base + kTemporaryMark + "XXXXXX";
    // A file made anew takes the game's mode as open gives it; one in place of another is made for
    // its owner alone, and given what that one withheld once it is written, before the rename, so
    // that it never shows with more.
    int fd = MakeTemporary(temp, before ? 0600 : mode & 0777);
    if (fd < 0) return kNotOpened;

    bool ok = WriteAll(fd, text) &&
              (before ? GiveWhatWasWithheld(fd, temp, *before, mode) : KeepOwnersRights(fd, temp, mode));
    ok = ok && !Refused("fsync", temp) && fsync(fd) == 0;
    // A second descriptor holds the file across the rename: its lock stays on, and the identity is
    // told by the file written, not by what stands at the path by then, and after the rename, which
    // sets the file's status change time.
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = close(fd) == 0 && ok;
    WriteResult result = ok && !Refused("rename", target) ? kWritten : kWriteFailed;
    if (result == kWritten) {
        // Looked at again last thing before the rename, which replaces whatever stands there then:
        // what is put there after this look, in the moment before the rename, is replaced all the
        // same, as the system has no rename that replaces only a plain file.
        struct stat st;
        if (lstat(target.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) result = kNotOpened;
    }
    if (result != kWritten || rename(temp.c_str(), target.c_str()) != 0) {
        if (!Refused("unlink", temp)) unlink(temp.c_str());
        if (held >= 0) close(held);
        // The rename itself failed where the second look let it be.
        return result == kWritten ? kWriteFailed : result;
    }
    HeldWithheld(gate).erase(target);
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
    return kWritten;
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
        // By the one rule of both clean-ups: a write under way in another copy of the game (through a
        // link into this folder, or on a file system the lock does not cover) holds its temporary.
        if (IsLeftTemporaryName(entry->d_name) && RemoveIfLeft(dirfd(dir), entry->d_name, sys + "/")) ++removed;
    }
    closedir(dir);
    return removed;
}
