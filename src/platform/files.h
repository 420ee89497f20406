// Files and folders as the game sees them: whole-file reading and safe writing,
// sorted listings, the data and per-user folders, and the mounted volumes.
// Paths are Latin-1 game strings; they are converted to UTF-8 for the system. The folders the
// system names (the data folder, the per-user folder, home, the XDG folders, the executable)
// may have no Latin-1 spelling: such a folder is held as its own bytes (SystemNameToGame in
// runtime.h) at the start of the path and given back to the system byte for byte, the rest of a
// path below it converted as usual, so a player "Zoë" keeps the same folder on disk under any
// of them. Such a path is shown to the player through ShownText, '?' standing for what Latin-1
// lacks. A path with a zero byte in it anywhere else names nothing: every call fails for it, as
// for a path where nothing is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/refusal.h"

// A game path as the system's bytes: a folder held as its own bytes where the path begins, the rest
// in UTF-8. "" when it names nothing.
std::string SystemPath(const std::string& path);

// FileKind (platform/file_identity.h): what stands at a path.
// The kind as a line says it: "a named pipe", "a device", ... ("nothing" for kNothing).
const char* KindName(FileKind kind);
// What stands at path as a line says it, a link by what it leads to: KindName's words ("a named
// pipe", "a folder", "nothing"), with "a link to " before them for a symbolic link; for one that
// leads to nothing, or that the game does not follow, what it is: "a link to nothing", "a link into
// a folder that is not there", "a link that leads round in a loop", "a chain of links too long to follow", "a link that
// cannot be followed" (through a folder the game cannot look into), "a link of another user's in a shared folder" ("a
// link to " before it where a link of the user's leads there). Every line about what stands at a path takes these
// words, a write's (WhatStandsInTheWay) too.
std::string KindNameAt(const std::string& path);
// What stands at path, links followed as the game's reads and writes follow them (never another
// user's in a shared folder, see WriteWholeFile): kLink for a link that is not followed, so that
// what lies behind it is never told; kNothing where nothing stands, a link leads to nothing, or the
// name itself cannot be looked at (a folder on the way that cannot be searched).
FileKind FileType(const std::string& path);
// What stands at path itself, a symbolic link never followed: as FileType, and kLink for a link
// whatever it points at, nothing too.
FileKind EntryType(const std::string& path);
// A line saying that the file at path could not be written, every such line made alike: `line` with
// "{path}" in it standing for the path, and "{in the way}" for what stands in the way of the write:
// WhatStandsInTheWay's words, or where they name nothing because a folder on the way to the file is
// something else, that one: " (\"/x/data\" is a named pipe, not a folder)"; nothing where neither is
// so. The first of each is filled in, and nothing in what it is filled with.
std::string NotWrittenLine(const std::string& line, const std::string& path);
// Removes the plain file at path, or where a link stands there (a chain of them too), the plain file it
// leads to, the links followed as a write follows them: every link stays. Nothing
// else goes: a link that leads nowhere, or to a folder or a named pipe. True where a file went. The
// file WriteWholeFile writes next in its place, where the links lead, is no wider than it was.
bool DeleteFileThroughLinks(const std::string& path);
// The most names a numbered series of the game's is tried under: "x.damaged" to "x.damaged-999",
// "Nameless Wonder" to "Nameless Wonder 999".
constexpr int kNumberedNames = 999;
// One level, for the user alone (0700) whatever the umask, the setgid bit and the group a shared
// folder gives it kept; a folder already there keeps its mode. True when a folder exists at the
// path afterwards.
bool CreateDir(const std::string& path);
bool DeleteFile(const std::string& path);
// Removes a folder with everything in it; symbolic links are removed, never followed.
bool DeleteDir(const std::string& path);
// Removes the folder at path only when nothing is in it: never what someone put there, and never
// a link standing at path. True when it went.
bool DeleteEmptyDir(const std::string& path);
bool SetFileMode(const std::string& path, int mode);
int64_t FileSize(const std::string& path);  // -1 when not a readable file

// Entries without "." and "..", sorted by byte order. Names that cannot be told in
// Latin-1 are left out (the folder listed may itself lie anywhere). Empty when the folder
// cannot be read.
std::vector<std::string> LoadDir(const std::string& path);

// LoadDir's listing, and whether the folder could be opened for it: false, with no names, where it
// cannot. A link at path is followed, a name with no Latin-1 spelling is left out, and a listing
// broken off gives what it read. For what the game reads; a decision about whose a folder is takes
// ListWholeFolderNoLink.
bool ListLatin1NamesThroughLink(const std::string& path, std::vector<std::string>& names);
// The folder at path (a link there never followed) listed whole, sorted by byte order, without "."
// and "..": every name as game text, one with no Latin-1 spelling held as its own bytes
// (SystemNameToGame), which spells no name of the game's own. False, with no names, where it
// cannot be listed whole (no folder, a link, no right to read it, a listing broken off).
bool ListWholeFolderNoLink(const std::string& path, std::vector<std::string>& names);

// Stepping through a folder: lists "." and ".." too, then an empty name after the last entry.
struct TDirHandle;
TDirHandle* ReadDir(const std::string& path);  // null when it cannot be read
std::string NextFile(TDirHandle* dir);
void CloseDir(TDirHandle* dir);

// The running executable.
std::string AppFile();

// Reads a whole plain file. A missing file, a folder, a device, a named pipe or an unreadable
// file is a failure, as is a link the game does not follow (see FileType). Only a plain file is
// opened, looked at first, so a named pipe's writer waiting is not let go, nor does a terminal
// become the game's; something swapped in between the look and the open is opened all the same,
// as harmlessly as can be (waiting for no writer, taking no terminal), and turned away unread.
bool ReadWholeFile(const std::string& path, std::string& out);
// What ReadFileUpTo found. kMissing only where nothing stands at the path: a file that is there
// but cannot be read (another owner's, an I/O error, not a plain file) is kFailed, never taken
// for none.
enum class FileRead { kRead, kMissing, kFailed, kTooLarge };
// Opens a plain file as ReadWholeFile does, for reading (close-on-exec), and gives its descriptor and
// the size it tells: kRead where it opened, kMissing or kFailed as ReadFileUpTo finds them.
FileRead OpenPlainFile(const std::string& path, int& fd, uint64_t& size);
// Reads a whole plain file as ReadWholeFile does when it holds at most maxBytes. A larger one
// costs nothing near its size: its size says so before any reading, and where the size is not
// told (under /proc) or the file grows meanwhile, the reading stops at the bound. At no moment does
// the reading hold more than the bound and a little more in memory. Out is empty unless kRead.
FileRead ReadFileUpTo(const std::string& path, int64_t maxBytes, std::string& out);
// ReadFileUpTo for a file of the data folder: `refused`, where given, is emptied, or says a file over
// the bound is larger than it, so that the bound read by and the bound said are one.
FileRead ReadDataFileUpTo(const std::string& path, int64_t maxBytes, std::string& out, std::string* refused);
// The same, for a file that is said wherever it is not read: why, where it is not (missing, cannot be
// read, or larger than the bound).
std::optional<Refusal> DataFileRefused(const std::string& path, int64_t maxBytes, std::string& out);
// Why OpenPlainFile or ReadFileUpTo did not read the file at path (kMissing or kFailed), naming what
// stands there, as the links there are followed: "missing", "a link to nothing", "a named pipe, not a
// file the game reads" (a folder, a device, a link that leads round in a loop, ...), "a file the user
// may not read", or where it is a file the user may read, "cannot be read".
Refusal NotReadRefusal(const std::string& path, FileRead read);

// What WriteWholeFile did: its numbers are those it has always given.
enum WriteResult : int {
    kWritten = 1,
    // The file could not be opened for writing: a missing folder, no permission, something in the way.
    kNotOpened = -1,
    // A write, or the rename over the old file, failed.
    kWriteFailed = 0,
};
// Writes a whole file without ever losing the old one: the text goes to a temporary
// file in the same folder, every write is checked, synced, then it is renamed over the target. A file
// made anew is given `mode` as open gives it (less the umask, or as the folder's default access list
// says). One written over, or in place of a file the game removed or kept aside there this run
// (DeleteFileThroughLinks, KeepAsDamaged), gets the owner's rights of `mode`, and its group's and
// others' less every bit the file it replaces lacked; it keeps that file's group where the user may
// give it (none of the group's rights where not), its access list (or, where it cannot be, no group
// right the list withheld given) and its user.* extended attributes: nothing the game writes is more
// open than what stood there. A file written over whose user.* attributes cannot all be read and
// kept is not written (kWriteFailed). It replaces only a plain file, or writes
// where nothing stands; a link at path (a chain of links too) is kept, and the text goes where it leads, to a plain
// file or to nothing in a folder that exists. Links are followed as the system's protected_symlinks rule follows them,
// whatever the system's setting: never more than 40 in a row, and in a sticky folder anyone may write (as /tmp) only
// the user's own or the folder owner's. Anything else (a named pipe, a socket, a device, a folder, a link to one of
// them, a link not followed) stays as it is, nothing is made, and the call gives kNotOpened; WhatStandsInTheWay words
// why. What stands there is looked at again just before the rename. On failure the old file is left as it was. Where
// written, `written` (when given) gets the identity of the file written, as it stands after the rename, whatever has
// taken its path since. The temporary is held locked until its rename; the temporaries of this same file that writes
// cut short left where it writes (through a link too), which no write holds, are removed first.
WriteResult WriteWholeFile(const std::string& path, const std::string& text, int mode = 0644,
                           FileIdentity* written = nullptr);
// What stands at path that WriteWholeFile writes nothing in place of, in the words that follow the
// path in a line saying the file could not be written, KindNameAt's: " (a named pipe stands there)",
// " (a link to a socket stands there)", " (a link into a folder that is not there stands there)"; ""
// where nothing of the kind stands there (a plain file, nothing, a link to either), the write having
// failed for another reason.
std::string WhatStandsInTheWay(const std::string& path);
// Removes from folder, not below it, the temporary files that writes cut short (a crash, a kill)
// left there: WriteWholeFile's ".<name>.bx2-tmp-XXXXXX", plain files of the user's that no write
// holds, whatever their mode, and nothing else; a folder that is a link is not entered. The number
// removed.
int RemoveLeftTemporaries(const std::string& folder);
// True for a name WriteWholeFile gives its temporary file: ".<name>.bx2-tmp-" and six letters or
// digits.
bool IsLeftTemporaryName(const std::string& name);

// Moves what stands at `from` (a link as itself) to `to` in one rename that never replaces what
// stands there: at no moment do both names hold it, nor does anything at `to` go. Where the file
// system cannot refuse to replace, `to` is looked at first, then renamed. 0 when moved, else the
// errno (EEXIST where something stands at `to`), nothing then moved. `moved`, when given, gets
// the identity of the file moved, as it stands after the rename, whatever has taken its path since.
int RenameNoReplace(const std::string& from, const std::string& to, FileIdentity* moved = nullptr);

// True when the folder at path can be listed whole (ListWholeFolderNoLink) and every name in it is one
// `taken` takes; an empty folder too.
bool HoldsOnly(const std::string& path, bool (*taken)(const std::string& name));

// For the tests of what a run ended, or a change refused, between two of the game's changes of files
// leaves: when set, it is asked before each change (a folder made or removed, a file made, renamed,
// given a mode or an access list ("acl"), or removed; a write's temporary given a group ("chown") or
// an extended attribute ("xattr"), and synced to the disk ("fsync")) with what the change is and the
// system's path; false refuses it, and the change fails as the system's own would, with EIO. The game
// sets none.
using FileChangeCheck = std::function<bool(const char* change, const std::string& path)>;
void SetFileChangeCheck(FileChangeCheck check);
// For the tests of RenameNoReplace on a file system that cannot refuse to replace, which the tests'
// own may not be: true takes that way whatever the file system. The game sets none.
void SetRenameCannotRefuseToReplace(bool cannot);
// For the tests of a listing broken off (an I/O error part-way), which no folder of theirs can
// bring about: when set, ListWholeFolderNoLink asks it before each entry it reads, with the folder's
// system path and how many names it has read; false breaks the listing off there, as the system's
// own error would, with EIO. The game sets none.
using FolderListingCheck = std::function<bool(const std::string& folder, size_t read)>;
void SetFolderListingCheck(FolderListingCheck check);
// For the tests of what another process does in a moment no lock covers, between two steps of the
// game's: when set, it is called with the moment and the system's path there: "open" between a
// read's or a clean-up's look at a file and its opening, "lock" between the making of a write's
// temporary and its lock, "remove" between a clean-up's lock test of a left temporary and its last
// look before the removal; and for the lock that keeps to one copy (LockForThisRun), "open" between
// its look and its open, "check" between a lock had and the look that the name still leads to the
// file locked, "rename" between the lock of the file it puts in another's place and the rename; and
// "make" between the opening of a folder on the way to the per-user folder and the making of the
// next one in it (UserAppFolder), with that folder's path, and "mend" between the making of a
// folder for the user alone and the mending of its mode, with the folder's. The game sets none.
using BetweenSteps = std::function<void(const char* moment, const std::string& path)>;
void SetBetweenSteps(BetweenSteps meanwhile);

// The data folder, ending in "/": BX2_DATA_DIR when set, else ../share/brondelvix2/
// from the executable.
std::string DataFolder();
// What keeps the game from its data in the data folder `folder`, as the system finds it through its
// links: the folder not there (nothing, a link to nothing, a path through a plain file), no folder
// (a plain file), a loop of links; no folder named "data" in it, the folder or its "data" folder
// not to be entered, or that folder empty; kThere where the game can read what "data" holds.
enum class DataFolderFault {
    kThere,
    kFolderNotThere,
    kFolderIsNoFolder,
    kFolderLoop,
    kNoDataFolder,
    kFolderNotEntered,
    kDataNotEntered,
    kDataEmpty
};
struct DataFolderState {
    DataFolderFault fault = DataFolderFault::kThere;
    std::string why;  // the system's words for its refusal, where the folder or "data" cannot be entered
};
DataFolderState LookAtDataFolder(const std::string& folder);
// The per-user folder, ending in "/": ${XDG_DATA_HOME:-$HOME/.local/share} +
// "/Vostrand/Brondelvix 2!/", or where UserAppFolder() puts it instead. Never empty.
std::string UserFolder();
// The folder UserFolder() lies in, without a trailing "/": ${XDG_DATA_HOME:-$HOME/.local/share},
// created (0700) when missing, with UserFolder() in it; a relative XDG_DATA_HOME or HOME is
// ignored. Where no home is known, or that folder or UserFolder() in it cannot be made (what
// stands in the way named; where the system refuses the rights in another user's folder, whose it
// is) or UserFolder() cannot be written (another user's named so), the user's private folder in the
// temporary folder (${TMPDIR:-/tmp}/brondelvix2-UID, 0700), which standard error is told once with
// the reason; a TMPDIR where another user could put their own folder in its place gives way to
// /tmp, and a folder there that another user's folders are in is left for a new one beside it.
// Where that cannot be had or hold UserFolder() either, standard error is told so, and the game
// plays on from the first folder, keeping nothing; with no home known, from the root, where no
// user but the superuser can make the game's folder. Empty in that case alone.
std::string UserAppFolder();
// A copy run as root, wherever it is root to another user's files (the system's root; a container's
// root; the machine's root in a user namespace of its own alone), plays on root's own files alone, and
// only where no other user can change them (sudo -E keeps the player's HOME): the words that end it,
// where anything on the way from the root to the game's own folder under the data home, or anything
// that folder holds at any depth (data/, the preferences, the lock, players/, each player's files),
// as far as they stand, is another user's (a folder, a file, or a link, which counts as its owner's;
// root's link is followed and where it leads looked at the same way), or a folder or a file another
// user may write (its group or every user, by its mode or its access list; a folder above the game's
// own folder unless it is sticky as /tmp is), or cannot be looked at (denied, a loop, too long); so
// where the data folder (made absolute from the working folder once, as the game opens it), or
// anything in it, is; so, naming no file, where the copy's own user is one the user namespace does
// not map (root entering a player's namespace keeping its identity). "" where all is root's alone,
// or the run is not root's. Called once, before any thread starts and anything is opened.
// UserAppFolder() then makes that way for root a level at a time, each level opened without following
// a link at its name and looked at before anything is made in it, and ends the run with these words,
// in an alert too, where another user's has come on the way meanwhile.
std::string RootsCopyAmongOthersFiles();
// Before root's copy ends with those words, while no other thread runs: the environment root's own
// for whatever shows the alert (SDL's box, a dialog program, Mesa's cache), HOME root's from the
// system's records and the player's XDG folders and session bus left out, so that nothing of root's
// is made in the player's home. Where root's copy ends so later, beside threads, only the processes
// that show its alert are given that environment.
void TakeRootsOwnEnvironment();
// For a copy run as root, once the preferences name a folder it reads or writes (`named`, under
// `from`, as the game reads it: the players' folder under the per-user folder, the packs' under the
// data folder): ends the run as the look does where that folder, the way to it from `from`'s last
// level on (the game's own, sticky or not) and from the root, or anything it holds, is another user's,
// one another user may write, or one that cannot be looked at. Nothing otherwise, nor where the look
// at the start found it root's alone already.
void LookAtRootsFolderNamedInPreferences(const std::string& from, const std::string& named);
// What keeps the game from writing where it would, for a line and the player's alert: what stands
// in the way ("\"/home/ann/.local/share\" is root's", "\"/home/ann/.local/share/Vostrand\" is a named
// pipe", "\"/home/ann/.local/share/Vostrand/Brondelvix 2!/data/players/Ann\" is read-only"), and what
// would clear it ("give that folder back to your user", "move that out of the way", "let that folder
// be written"). Both empty where nothing the game can see does (a full disk it cannot).
struct InTheWay {
    std::string said;
    std::string remedy;
    bool operator==(const InTheWay&) const = default;
};
// Where UserAppFolder() put the per-user files, as its last call decided.
enum class UserFilesGo {
    kHome,       // the game's own folder under the data home, where they are kept
    kTemporary,  // the user's folder in the temporary folder, where they are lost when it is cleared
    kNowhere,    // neither can take them: the run keeps nothing
};
struct UserFilesPlace {
    UserFilesGo where = UserFilesGo::kHome;
    std::string folder;  // UserFolder() as it decided
    InTheWay home;       // what keeps them from the data home's; empty for kHome
};
UserFilesPlace WhereUserFilesGo();
// What keeps the game from making a file in the folder at path; for a folder that is not there, what
// keeps it from being made, found on the way up. Links are followed as the game's writes follow them
// (FileType's way): one they are not is in the way.
InTheWay WhatKeepsFromWritingIn(const std::string& folder);
// The same for a file the game writes at path: in its folder, or, through links there, in the folder
// where they lead, where the write goes; or at path itself, where something a write does not replace
// stands, or a link it does not follow.
InTheWay WhatKeepsFromWriting(const std::string& file);
// HOME when it is an absolute path, else the home the system records for the user; "" when unknown.
std::string HomeFolder();
// The user's XDG folders (desktop, documents, pictures, music, videos); "" when unknown.
std::string XdgUserFolder(const std::string& name);  // "DESKTOP", "DOCUMENTS", ...

// Mounted volumes from /proc/self/mounts, with statvfs sizes.
struct VolumeEntry {
    std::string name;  // the mount point's last component, "/" for the root
    std::string mountPoint;
    std::string device;
    std::string type;        // the file-system type, "ext4", "tmpfs", ...
    int64_t size = 0;        // bytes
    int64_t freeSpace = 0;   // bytes available to the user
    bool available = false;  // statvfs succeeded
};
std::vector<VolumeEntry> ListVolumes();
// The volume holding `path`; available is false when it cannot be told.
VolumeEntry VolumeOf(const std::string& path);

// Moves the file at path to the first free "path.damaged", "path.damaged-2", ... in its folder,
// never over anything already there: a damaged file of the player's is kept, not written over.
// The new path, or "" when the file stays where it is. The file WriteWholeFile writes next at path
// is no wider than the one kept aside.
std::string KeepAsDamaged(const std::string& path);

// The game writes over a file of the player's only where it read what stands there and takes
// it (`read` kRead and `taken`), or where nothing stands (kMissing). Anything else (a file that
// cannot be read, one too large, one the caller's reading found damaged) is moved aside first as
// KeepAsDamaged moves it, its new path in `kept`; where it cannot be, it stays, and nothing may
// be written over it nor delete it. The caller says which on standard error.
enum class WriteOver { kFree, kKeptAside, kRefused };
WriteOver MakeWayToWrite(const std::string& path, FileRead read, bool taken, std::string& kept);

// The identity of what stands at path, links followed.
FileIdentity IdentityOf(const std::string& path);

// True for a name KeepAsDamaged gives: "<name>.damaged" or "<name>.damaged-N".
bool IsKeptAsDamagedName(const std::string& name);
// Removes everything in the folder at path but its kept copies (names IsKeptAsDamagedName takes),
// and then the folder itself when nothing is left in it. A link standing at path goes itself, and
// links inside go, never followed. True when nothing is left at path, or only kept copies.
bool DeleteDirKeepingDamaged(const std::string& path);
