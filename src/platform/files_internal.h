// What the three parts of the files layer share: a game path as the system's, the tests' check of
// each change, what stands at a path, and what a file withheld from others. Not for the game:
// files.h is.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_identity.h"

namespace files_internal {

// Between the name of the file a write replaces and mkstemp's six characters in the name of its
// temporary file, and of the lock's: what tells the game's temporaries from anything a person keeps.
inline constexpr char kTemporaryMark[] = ".bx2-tmp-";

std::string Sys(const std::string& path);
std::string ParentOf(const std::string& path);
// Whether the tests' check refuses the change (SetFileChangeCheck), which then fails as the
// system's own would, with EIO.
bool Refused(const char* change, const std::string& sysPath);
// What the tests do in the moment between two steps of the game's (SetBetweenSteps); nothing in
// the game.
void Meanwhile(const char* moment, const std::string& sysPath);
bool IsDotName(const char* name);
// The folder `name` under the open folder `parent` (AT_FDCWD for a path), opened to be listed and
// worked in through dirfd(), a link at its name never followed; null when it is no folder or
// cannot be opened.
DIR* OpenFolderAt(int parent, const char* name);
FileIdentity IdentityOfStat(const struct stat& st);
// Makes one folder for the user alone (0700), as the base-directory convention asks of the
// folders a program creates, whatever the umask: under umask 000 any other user could replace
// what the game keeps there, the lock's file too. 0 when made, else the errno.
int MakePrivateFolder(const std::string& sys);
// The same for `name` in the open folder `parent` (AT_FDCWD for a path), the folder at `sys`.
int MakePrivateFolderAt(int parent, const char* name, const std::string& sys);

// Renames `from` to `to` where nothing stands at `to`, never replacing it: 0, or the errno (EEXIST
// where something stands there). RenameNoReplace on system paths, without its syncs.
int RenameOverNothing(const std::string& from, const std::string& to);
// FileType's and EntryType's kinds.
FileKind KindOf(const struct stat& st);

// Why the links standing at a path were not followed to what they lead to.
enum class LinkStop {
    kNone,          // followed to their end, or no link stands there
    kLoop,          // a link met again on the way
    kTooLong,       // a chain longer than the system follows in a path
    kCannotFollow,  // where one leads cannot be looked at (a folder on the way that cannot be searched)
    kOthersShared,  // another user's, in a sticky folder anyone may write
};
// Where the links standing at a system path lead, followed one by one by the game itself, so that
// reads, writes and the words for what stands there all follow the same ones.
struct LinksFollowed {
    std::string path;                     // the path given, or where its links lead
    FileKind found = FileKind::kNothing;  // what stands at path, kLink where a link was not followed
    int mode = 0;                         // what stands at path's permission bits
    int lookError = 0;                    // why nothing could be looked at at path, where it could not
    int links = 0;                        // how many were followed
    LinkStop stop = LinkStop::kNone;
    // A link leads to nothing, and where it leads is in no folder that is there.
    bool noFolder = false;
};
LinksFollowed FollowLinks(const std::string& sys);
// What stands where the links lead, as a line says it: KindNameAt's words.
std::string WordsFor(const LinksFollowed& place);
// What stands at a system path, in KindNameAt's words.
std::string KindNameAtSys(const std::string& sys);

// The extended attribute that holds a file's access list, and an entry of its binary form (after a
// 4-byte header: a 16-bit tag, 16-bit rights and a 32-bit id).
inline constexpr char kAccessList[] = "system.posix_acl_access";
struct AccessEntry {
    enum Tag : uint16_t { kUser = 0x02, kGroupOwner = 0x04, kGroup = 0x08, kMask = 0x10 };
    uint16_t tag = 0;
    uint16_t rights = 0;  // as in 07; the mask's bound taken already where it bounds them
    uint32_t id = 0;
};
// The entries of an access list's binary form.
std::vector<AccessEntry> AccessEntries(const std::string& list);

// What a call that tells its size when given no room (getxattr, listxattr) gives, read whole into
// `out`, up to `most` bytes: 0, or the error (E2BIG past `most`).
template <class Call>
int ReadSized(const Call& call, size_t most, std::string& out) {
    // Grown between the two calls: asked again, a few times.
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return errno;
        if (static_cast<size_t>(size) > most) return E2BIG;
        out.resize(static_cast<size_t>(size));
        const ssize_t read = call(out.data(), out.size());
        if (read >= 0) {
            out.resize(static_cast<size_t>(read));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

// What a file withheld, read before the game writes over it, removes it or keeps it aside, so that
// the file the game writes in its place gives no one more: its permission bits, its group, its
// access list and its user.* extended attributes. What cannot be read is taken as
// withholding all.
struct Withheld {
    int mode = 0;
    gid_t group = 0;
    // The access list's binary form; empty where the file had none, or its file system keeps none.
    std::string accessList;
    // There may have been one, which could not be read.
    bool listUnknown = false;
    // Its user.* attributes, names and values, and whether every one of them was read.
    std::vector<std::pair<std::string, std::string>> attributes;
    bool attributesWhole = true;
};
// What the plain file at the system path `sys` withholds, a link at its name not followed.
Withheld WithheldBy(const std::string& sys);
// Holds what a file at `sys` withheld for the next write there (WriteWholeFile), the file having
// gone from that place: removed, or kept aside under another name.
void HoldForNextWrite(const std::string& sys, Withheld withheld);

// Whose a file or a folder is, for a line: "root's", "ann's", "another user's (number 12345)".
std::string OwnersOf(uid_t uid);

}  // namespace files_internal
