// Tests of whole files: reading up to a bound, the one writer and what it leaves in place, and the
// temporaries that writes cut short left.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/files.h"
#include "platform/files_fixture.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"

// The stand-ins the binary is linked to in place of the system's calls (files_fixture.h).
namespace {
std::function<void(const char*, const char*)> g_renameWatch;
std::set<std::pair<dev_t, ino_t>> g_synced;
std::string g_listUnreadable;
}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
ssize_t __real_lgetxattr(const char* path, const char* name, void* value, size_t size);

int __wrap_fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) g_synced.emplace(st.st_dev, st.st_ino);
    return __real_fsync(fd);
}
int __wrap_rename(const char* from, const char* to) {
    if (g_renameWatch) g_renameWatch(from, to);
    return __real_rename(from, to);
}
ssize_t __wrap_lgetxattr(const char* path, const char* name, void* value, size_t size) {
    if (!g_listUnreadable.empty() && g_listUnreadable == path && std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = EIO;
        return -1;
    }
    return __real_lgetxattr(path, name, value, size);
}
}

void WatchRenames(std::function<void(const char* from, const char* to)> watch) { g_renameWatch = std::move(watch); }
bool SyncedSinceForgotten(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && g_synced.count({st.st_dev, st.st_ino}) > 0;
}
void ForgetSyncs() { g_synced.clear(); }
void AccessListUnreadableAt(const std::string& path) { g_listUnreadable = path; }

namespace {

using WholeFile = TempFolder;

// What a write leaves on the disk before the rename that puts it at its name: the text synced, so
// that a crash after the rename finds the new text, never an empty file, whether the file is made
// anew or written over.
TEST_F(WholeFile, TheTextIsSyncedBeforeTheRenamePutsItAtItsName) {
    std::vector<std::string> renamed;
    WatchRenames([&](const char* from, const char* to) {
        renamed.push_back(std::string(to) + (SyncedSinceForgotten(from) ? " synced" : " not synced"));
    });
    ForgetSyncs();
    EXPECT_EQ(WriteWholeFile(Path("new.xml"), "new", 0644), kWritten);
    Put("old.xml", "old");
    ForgetSyncs();
    EXPECT_EQ(WriteWholeFile(Path("old.xml"), "newer", 0644), kWritten);
    WatchRenames(nullptr);
    EXPECT_EQ(renamed, (std::vector<std::string>{Path("new.xml") + " synced", Path("old.xml") + " synced"}));
}

// A file whose access list cannot be read (an I/O error) may have had one keeping its group out: the
// file written over gives its group none of the mode's rights, as where the list could not be given.
TEST_F(WholeFile, AFileWhoseAccessListCannotBeReadGivesItsGroupNoRightWrittenOver) {
    Put("player.xml", "old");
    ASSERT_EQ(chmod(Path("player.xml").c_str(), 0664), 0);
    AccessListUnreadableAt(Path("player.xml"));
    const WriteResult written = WriteWholeFile(Path("player.xml"), "new", 0664);
    AccessListUnreadableAt("");
    EXPECT_EQ(written, kWritten);
    EXPECT_EQ(ModeOf("player.xml"), 0604);
    EXPECT_EQ(Get("player.xml"), "new");
}

// The umask for one test, put back afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// A write gives a file made anew the game's mode as open gives it, less the umask; one it writes over
// gets the owner's rights of the game's mode, and what it withheld from its group and others stays
// withheld, through links too: nothing the game writes is more open than what stood there, a person's
// 0600 file stays theirs alone, and a read-only file the game wrote is the owner's to write again.
TEST_F(WholeFile, AWriteGivesTheGamesModeLessTheUmaskOrLessWhatTheFileItReplacesWithheld) {
    const struct {
        const char* what;
        mode_t umask;
        int before;      // the old file's mode; -1 for none
        const char* at;  // the name written, "file" or a link leading to it
        int mode, after;
    } cases[] = {
        {"nothing there, read-only", 022, -1, "file", 0444, 0444},
        {"nothing there", 022, -1, "file", 0744, 0744},
        {"nothing there, under umask 077", 077, -1, "file", 0744, 0700},
        {"nothing there, read-only, under umask 077, through a link", 077, -1, "link", 0444, 0400},
        {"nothing there, under umask 027", 027, -1, "file", 0644, 0640},
        // The owner's rights given back, and nothing taken from the group and others.
        {"nothing there, under umask 0400, which takes the owner's read alone", 0400, -1, "file", 0644, 0644},
        {"a file as open", 022, 0644, "file", 0644, 0644},
        {"a file as open, under umask 077", 077, 0644, "file", 0644, 0644},
        {"a read-only file the game wrote", 022, 0444, "file", 0744, 0744},
        {"read-only preferences", 022, 0444, "file", 0644, 0644},
        {"a file narrower for the group alone", 022, 0604, "file", 0644, 0604},
        {"a file wider than the game's mode", 022, 0777, "file", 0444, 0444},
        {"a person's own file, through a link", 022, 0600, "link", 0644, 0600},
        {"a person's own file, written by the game's rule", 022, 0600, "file", 0744, 0700},
        {"a person's own file, through a chain of links", 022, 0640, "chain", 0444, 0440},
        {"a file of 0000, read-only", 022, 0000, "file", 0444, 0400},
        {"a file of 0000", 077, 0000, "file", 0644, 0600},
    };
    ASSERT_EQ(symlink("file", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("link", Path("chain").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("file"));
        if (c.before >= 0) {
            Put("file", "old");
            ASSERT_EQ(chmod(Path("file").c_str(), static_cast<mode_t>(c.before)), 0);
        }
        const std::string text = std::string("new\0\xFF\r\n", 7);
        {
            const Umask mask(c.umask);
            EXPECT_EQ(WriteWholeFile(Path(c.at), text, c.mode), kWritten);
        }
        EXPECT_EQ(ModeOf("file"), c.after);
        ASSERT_EQ(chmod(Path("file").c_str(), 0600), 0);
        EXPECT_EQ(Get("file"), text);
        EXPECT_EQ(LoadDir(root_), (std::vector<std::string>{"chain", "file", "link"})) << "a temporary left";
    }
}

// A file written over keeps its access list, as an editor that saves by rename keeps it, with the
// owner's rights the game's and the mask no wider than the game's mode and the old one give. Where the
// list cannot be given to the new file, its group gets no right the list withheld, whatever the mode's
// group bits (the list's mask) said. A file with none gets none from its folder's default list, which
// a file made anew takes, as open gives it.
TEST_F(WholeFile, AFileWrittenOverKeepsItsAccessListAndAGroupItKeptOutStaysOut) {
    // The error log through a link, its list keeping its group out and letting root read it: 0640 as
    // the mode shows it.
    const std::string logList = ListKeepingTheGroupOut();
    Put("log.txt", "old");
    if (setxattr(Path("log.txt").c_str(), "system.posix_acl_access", logList.data(), logList.size(), 0) != 0) {
        GTEST_SKIP() << "the scratch folder's file system keeps no access lists: " << std::strerror(errno);
    }
    ASSERT_EQ(ModeOf("log.txt"), 0640);
    ASSERT_EQ(symlink("log.txt", Path("link").c_str()), 0);

    EXPECT_EQ(WriteWholeFile(Path("link"), "new log", 0444), kWritten);
    EXPECT_EQ(ModeOf("log.txt"), 0440);
    EXPECT_EQ(ListAt(Path("log.txt")), AccessList({{kListOwner, 4, kListNoId},
                                                   {kListUser, 4, 0},
                                                   {kListGroup, 0, kListNoId},
                                                   {kListMask, 4, kListNoId},
                                                   {kListOthers, 0, kListNoId}}));

    // Where the list cannot be set, the group's own entry bounds the mode's group bits.
    ASSERT_EQ(setxattr(Path("log.txt").c_str(), "system.posix_acl_access", logList.data(), logList.size(), 0), 0);
    SetFileChangeCheck([](const char* change, const std::string&) { return std::string(change) != "acl"; });
    EXPECT_EQ(WriteWholeFile(Path("link"), "newer log", 0444), kWritten);
    SetFileChangeCheck(nullptr);
    EXPECT_EQ(ModeOf("log.txt"), 0400);
    EXPECT_EQ(ListAt(Path("log.txt")), "<none>");
    EXPECT_EQ(Get("log.txt"), "newer log");

    // A folder whose default list gives its group read and others nothing.
    ASSERT_TRUE(CreateDir(Path("shared")));
    Put("shared/before.xml", "old");
    ASSERT_EQ(chmod(Path("shared/before.xml").c_str(), 0600), 0);
    const std::string defaults = AccessList({{kListOwner, 7, kListNoId},
                                             {kListUser, 4, 0},
                                             {kListGroup, 4, kListNoId},
                                             {kListMask, 4, kListNoId},
                                             {kListOthers, 0, kListNoId}});
    ASSERT_EQ(setxattr(Path("shared").c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0);
    EXPECT_EQ(WriteWholeFile(Path("shared/before.xml"), "new", 0444), kWritten);
    EXPECT_EQ(ModeOf("shared/before.xml"), 0400);
    EXPECT_EQ(ListAt(Path("shared/before.xml")), "<none>");
    EXPECT_EQ(WriteWholeFile(Path("shared/new.xml"), "new", 0444), kWritten);
    EXPECT_EQ(ModeOf("shared/new.xml"), 0440);
    EXPECT_EQ(ListAt(Path("shared/new.xml")), AccessList({{kListOwner, 4, kListNoId},
                                                          {kListUser, 4, 0},
                                                          {kListGroup, 4, kListNoId},
                                                          {kListMask, 4, kListNoId},
                                                          {kListOthers, 0, kListNoId}}));
    EXPECT_EQ(LoadDir(Path("shared")), (std::vector<std::string>{"before.xml", "new.xml"}));
}

// The groups a file written over may have: the user's own (the user without rights', as whom the
// writer runs), one the user shares with others, and one the user is not in.
constexpr gid_t kUsersGroup = kUserWithoutRights, kSharedGroup = 4242, kOthersGroup = 4343;

// A file written over keeps its group, as it keeps its mode, in a setgid folder of a shared group
// (which gives a file made there the folder's group) and out of one (where a file made is of the
// user's group): the player's 0640 file of the player's group in a 2770 folder stays closed to the
// folder's group, and a 0640 file shared with a group stays that group's. Where the user may not give
// the file its group (one the user is not in), the group it then has gets none of the old one's
// rights. Written by the user without rights, in the shared group: only where the tests run as root.
TEST_F(WholeFile, AFileWrittenOverKeepsItsGroupOrGivesTheGroupItHasNone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files and the writer their groups";
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    const struct {
        const char* what;
        const char* folder;
        gid_t group;
        int mode;
        gid_t groupAfter;
        int modeAfter;
    } cases[] = {
        {"the user's group's, in a setgid folder", "setgid", kUsersGroup, 0640, kUsersGroup, 0640},
        {"the user's alone, in a setgid folder", "setgid", kUsersGroup, 0600, kUsersGroup, 0600},
        {"the folder's group's, in a setgid folder", "setgid", kSharedGroup, 0640, kSharedGroup, 0640},
        {"a group the user is not in, in a setgid folder", "setgid", kOthersGroup, 0644, kSharedGroup, 0604},
        {"a shared group's, in a plain folder", "plain", kSharedGroup, 0640, kSharedGroup, 0640},
        {"a shared group's, kept from it, in a plain folder", "plain", kSharedGroup, 0604, kSharedGroup, 0604},
        {"the user's group's, in a plain folder", "plain", kUsersGroup, 0644, kUsersGroup, 0644},
        {"a group the user is not in, in a plain folder", "plain", kOthersGroup, 0640, kUsersGroup, 0600},
    };
    for (const auto& [folder, group, mode] :
         {std::tuple{"plain", kUsersGroup, 0755}, {"setgid", kSharedGroup, 02770}}) {
        ASSERT_TRUE(CreateDir(Path(folder)));
        ASSERT_EQ(chown(Path(folder).c_str(), kUserWithoutRights, group), 0);
        ASSERT_EQ(chmod(Path(folder).c_str(), static_cast<mode_t>(mode)), 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Path(std::string(c.folder) + "/player.xml");
        Put(std::string(c.folder) + "/player.xml", "old");
        ASSERT_EQ(chown(file.c_str(), kUserWithoutRights, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(c.mode)), 0);
        const ChildResult child = RunInChild([&] {
            const gid_t groups[] = {kSharedGroup};
            if (setgroups(1, groups) != 0 || setresgid(kUsersGroup, kUsersGroup, kUsersGroup) != 0 ||
                setresuid(kUserWithoutRights, kUserWithoutRights, kUserWithoutRights) != 0) {
                std::_Exit(100);
            }
            std::_Exit(WriteWholeFile(file, "new", 0644) == kWritten ? 0 : 101);
        });
        EXPECT_EQ(child.exitStatus, 0) << child.err;
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, c.groupAfter);
        EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.modeAfter);
        EXPECT_EQ(Get(std::string(c.folder) + "/player.xml"), "new");
    }
}

// A file written over keeps its user.* extended attributes (where it came from, a tag), as it keeps
// its access list, through a link too, whatever bytes a value holds, none too; a trusted.* one is
// root's, and stays behind. Where one cannot be given to the new file, or read from the old (a file
// its owner may not read), nothing is written: the old file stays whole, with them.
TEST_F(WholeFile, AFileWrittenOverKeepsItsUserAttributesOrIsNotWritten) {
    Put("file", "old");
    if (setxattr(Path("file").c_str(), "user.empty", "", 0, 0) != 0) {
        GTEST_SKIP() << "the scratch folder's file system keeps no user attributes: " << std::strerror(errno);
    }
    const std::map<std::string, std::string> kept = {{"user.empty", ""},
                                                     {"user.xdg.origin.url", "https://example.org/levels.zip"},
                                                     {"user.bytes", std::string("\0\xFF\n", 3)}};
    for (const auto& [name, value] : kept) {
        ASSERT_EQ(setxattr(Path("file").c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
    }
    const bool root = geteuid() == 0;
    if (root) ASSERT_EQ(setxattr(Path("file").c_str(), "trusted.bx2", "root's", 6, 0), 0);
    ASSERT_EQ(symlink("file", Path("link").c_str()), 0);

    EXPECT_EQ(WriteWholeFile(Path("link"), "new", 0644), kWritten);
    EXPECT_EQ(Get("file"), "new");
    EXPECT_EQ(UserAttributesAt(Path("file")), kept);
    if (root) EXPECT_LT(getxattr(Path("file").c_str(), "trusted.bx2", nullptr, 0), 0);

    SetFileChangeCheck([](const char* change, const std::string&) { return std::string(change) != "xattr"; });
    EXPECT_EQ(WriteWholeFile(Path("link"), "newer", 0644), kWriteFailed);
    SetFileChangeCheck(nullptr);
    EXPECT_EQ(Get("file"), "new");
    EXPECT_EQ(UserAttributesAt(Path("file")), kept);
    EXPECT_EQ(LoadDir(root_), (std::vector<std::string>{"file", "link"}));

    // Files their owner may write but not read, one with an attribute: as the user without rights
    // where the tests run as root, whom no mode stops.
    ASSERT_TRUE(CreateDir(Path("own")));
    Put("own/tagged", "old");
    Put("own/plain", "old");
    ASSERT_EQ(setxattr(Path("own/tagged").c_str(), "user.tag", "kept", 4, 0), 0);
    for (const char* name : {"own", "own/tagged", "own/plain"}) {
        if (root) ASSERT_EQ(chown(Path(name).c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    }
    if (root) ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    for (const char* name : {"own/tagged", "own/plain"}) ASSERT_EQ(chmod(Path(name).c_str(), 0200), 0);
    const ChildResult child = RunInChild([&] {
        WithoutRights();
        std::printf("%d %d", WriteWholeFile(Path("own/tagged"), "new", 0644),
                    WriteWholeFile(Path("own/plain"), "new", 0644));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.out, "0 1");
    ASSERT_EQ(chmod(Path("own/tagged").c_str(), 0600), 0);
    EXPECT_EQ(Get("own/tagged"), "old");
    EXPECT_EQ(UserAttributesAt(Path("own/tagged")), (std::map<std::string, std::string>{{"user.tag", "kept"}}));
    EXPECT_EQ(ModeOf("own/plain"), 0600);
    EXPECT_EQ(LoadDir(Path("own")), (std::vector<std::string>{"plain", "tagged"}));
}

// A file the game writes in place of one it kept aside as damaged (the preferences made anew, a player
// written anew) is no wider than that one: its mode, its group, its access list and its user.*
// attributes, as though written over it. A folder kept aside leaves the file made in its place as
// any file made anew, less the umask.
TEST_F(WholeFile, AFileWrittenInPlaceOfOneKeptAsideIsNoWiderThanThatOne) {
    const std::string list = ListKeepingTheGroupOut();
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        int mode;  // -1 for a folder
        gid_t group;
        std::string list, attribute;
        int modeAfter;
    } cases[] = {
        {"a person's own file", 0600, 0, "", "", 0600},
        {"a file of a shared group", 0640, kSharedGroup, "", "", 0640},
        {"a file whose access list keeps its group out", 0640, 0, list, "", 0640},
        {"a file with an attribute", 0644, 0, "", "a tag", 0644},
        {"a folder", -1, 0, "", "", 0644},
    };
    const Umask mask(022);
    const std::string path = Path("prefs.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group != 0 && !root) continue;
        if (c.mode < 0) {
            ASSERT_TRUE(CreateDir(path));
        } else {
            Put("prefs.xml", "garbled");
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        if (c.group != 0) ASSERT_EQ(chown(path.c_str(), geteuid(), c.group), 0);
        if (!c.list.empty() &&
            setxattr(path.c_str(), "system.posix_acl_access", c.list.data(), c.list.size(), 0) != 0) {
            std::printf("the scratch folder's file system keeps no access lists: %s\n", std::strerror(errno));
            std::filesystem::remove(path);
            continue;
        }
        if (!c.attribute.empty() &&
            setxattr(path.c_str(), "user.tag", c.attribute.data(), c.attribute.size(), 0) != 0) {
            std::printf("the scratch folder's file system keeps no user attributes: %s\n", std::strerror(errno));
            std::filesystem::remove(path);
            continue;
        }
        const gid_t group = c.group != 0 ? c.group : getegid();
        ASSERT_EQ(KeepAsDamaged(path), path + ".damaged");

        EXPECT_EQ(WriteWholeFile(path, "mended", 0644), kWritten);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.modeAfter);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(ListAt(path), c.list.empty() ? "<none>" : c.list);
        std::map<std::string, std::string> attributes;
        if (!c.attribute.empty()) attributes["user.tag"] = c.attribute;
        EXPECT_EQ(UserAttributesAt(path), attributes);
        EXPECT_EQ(Get("prefs.xml"), "mended");
        std::filesystem::remove(path);
        std::filesystem::remove_all(path + ".damaged");
    }
}

// On a file system that keeps no access lists nor extended attributes (ramfs), a file written over,
// or in place of one kept aside, is as open as its mode says: the group's read stays. Mounted in a
// mount namespace of a child's own, which takes it away as the child ends.
TEST_F(WholeFile, OnAFileSystemWithoutAccessListsTheGroupKeepsWhatTheModeGaveIt) {
    if (geteuid() != 0) GTEST_SKIP() << "a mount needs root";
    const std::string disk = Path("ramfs");
    ASSERT_TRUE(CreateDir(disk));
    const ChildResult run = RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", disk.c_str(), "ramfs", 0, nullptr) != 0) {
            std::_Exit(9);
        }
        const std::string file = disk + "/prefs.xml";
        for (const bool keptAside : {false, true}) {
            for (const int mode : {0644, 0640}) {
                const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || fchmod(fd, static_cast<mode_t>(mode)) != 0) std::_Exit(10);
                close(fd);
                if (keptAside && KeepAsDamaged(file).empty()) std::_Exit(11);
                if (WriteWholeFile(file, "new", 0644) != kWritten) std::_Exit(12);
                struct stat st;
                if (stat(file.c_str(), &st) != 0) std::_Exit(13);
                std::printf("%o ", static_cast<unsigned>(st.st_mode & 07777));
                unlink((file + ".damaged").c_str());
            }
        }
        std::fflush(stdout);
        std::_Exit(0);
    });
    if (run.exitStatus == 9) GTEST_SKIP() << "no mount of the test's own is permitted here";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "644 640 644 640 ");
}

// A temporary's name that something took in the moment before the temporary was made (a person's
// file linked there) is passed over for another: the write goes through, and the person's file stays
// as it was, under both its names.
TEST_F(WholeFile, ATemporaryNameTakenJustBeforeItsMakingIsPassedOver) {
    Put("prefs.xml", "old");
    Put("theirs.txt", "a person's own");
    std::string taken;
    SetFileChangeCheck([&](const char* change, const std::string& path) {
        if (std::string(change) == "create" && taken.empty()) {
            taken = path.substr(root_.size());
            EXPECT_EQ(link(Path("theirs.txt").c_str(), path.c_str()), 0);
        }
        return true;
    });
    EXPECT_EQ(WriteWholeFile(Path("prefs.xml"), "new", 0644), kWritten);
    SetFileChangeCheck(nullptr);
    EXPECT_EQ(Get("prefs.xml"), "new");
    EXPECT_EQ(Get("theirs.txt"), "a person's own");
    EXPECT_EQ(Get(taken), "a person's own");
    EXPECT_EQ(LoadDir(root_), (std::vector<std::string>{taken, "prefs.xml", "theirs.txt"}));
}

TEST_F(WholeFile, WriteThatCannotOpenReturnsMinusOne) {
    ASSERT_TRUE(CreateDir(Path("folder")));
    EXPECT_EQ(WriteWholeFile(Path("missing/player.xml"), "x"), -1);
    EXPECT_EQ(WriteWholeFile(Path("folder"), "x"), -1);
    EXPECT_EQ(WriteWholeFile(Path("folder/"), "x"), -1);
    EXPECT_EQ(FileType(Path("missing")), FileKind::kNothing);
    EXPECT_EQ(FileType(Path("folder")), FileKind::kFolder);
    EXPECT_EQ(LoadDir(Path("folder")), std::vector<std::string>{});
}

TEST_F(WholeFile, FailedWriteKeepsTheOldFile) {
    Put("savegame.xml", "old game");
    ASSERT_EQ(chmod(Path("savegame.xml").c_str(), 0444), 0);
    // A small file-size limit makes the write fail even for root; the signal it would
    // raise is ignored so write() reports the error instead.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = WriteWholeFile(Path("savegame.xml"), std::string(100000, 'n'), 0744);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(Get("savegame.xml"), "old game");
    EXPECT_EQ(ModeOf("savegame.xml"), 0444);
    EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"savegame.xml"}) << "the temporary file was left behind";
}

// What stands under a folder, by path there, as WhatStandsAt tells it; links never followed.
std::map<std::string, std::string> StandingIn(const std::string& folder) {
    std::map<std::string, std::string> standing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        standing[entry.path().string().substr(folder.size())] = WhatStandsAt(entry.path().string());
    }
    return standing;
}

// The one rule of every write: a plain file is replaced, or nothing is written in place of, through
// any links standing at the name, which stay; anything else stays as it is, nothing made beside it,
// and the write fails as one that could not open the file, with its words for what is in the way.
TEST_F(WholeFile, AWriteReplacesOnlyAPlainFileOrNothingThroughItsLinksAndLeavesAnythingElseAsItIs) {
    using Layout = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        Layout before;  // by path from the case's folder, "at" the name written
        int written;
        Layout after;  // what the write changed
        const char* inTheWay;
    } cases[] = {
        {"a plain file", {{"at", "old"}}, 1, {{"at", "new"}}, ""},
        {"nothing", {}, 1, {{"at", "new"}}, ""},
        {"a link to a file", {{"real/file", "old"}, {"at", "<link to real/file>"}}, 1, {{"real/file", "new"}}, ""},
        {"a dangling link into a folder that exists",
         {{"real", "<folder>"}, {"at", "<link to real/file>"}},
         1,
         {{"real/file", "new"}},
         ""},
        {"a dangling link into a folder that does not exist",
         {{"at", "<link to gone/file>"}},
         -1,
         {},
         " (a link into a folder that is not there stands there)"},
        {"a chain of links",
         {{"real/file", "old"}, {"real/link", "<link to file>"}, {"at", "<link to real/link>"}},
         1,
         {{"real/file", "new"}},
         ""},
        {"links in a loop",
         {{"at", "<link to loop>"}, {"loop", "<link to at>"}},
         -1,
         {},
         " (a link that leads round in a loop stands there)"},
        {"a named pipe", {{"at", "<named pipe>"}}, -1, {}, " (a named pipe stands there)"},
        {"a socket", {{"at", "<socket>"}}, -1, {}, " (a socket stands there)"},
        {"a link to a named pipe in another folder",
         {{"elsewhere/pipe", "<named pipe>"}, {"at", "<link to elsewhere/pipe>"}},
         -1,
         {},
         " (a link to a named pipe stands there)"},
        {"a folder", {{"at", "<folder>"}}, -1, {}, " (a folder stands there)"},
        {"a link to a folder",
         {{"real", "<folder>"}, {"at", "<link to real>"}},
         -1,
         {},
         " (a link to a folder stands there)"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path(std::to_string(++round) + "/");
        ASSERT_TRUE(CreateDir(folder));
        for (const auto& [name, what] : c.before) PlaceAt(folder + name, what);
        std::map<std::string, std::string> expected = StandingIn(folder);
        for (const auto& [name, what] : c.after) expected[name] = what;

        EXPECT_EQ(WhatStandsInTheWay(folder + "at"), c.inTheWay);
        EXPECT_EQ(WriteWholeFile(folder + "at", "new"), c.written);
        // The links kept, nothing left beside: no temporary, and nothing where a write was refused.
        EXPECT_EQ(StandingIn(folder), expected);
    }
}

// Another user's link in a sticky folder anyone may write (as /tmp) is followed only where the folder
// is theirs, as the system's protected_symlinks rule has it, whatever the system's setting: the game
// neither writes through it nor reads through it, nor tells what lies behind it, and says it. Links
// anywhere else, and the user's own, are followed.
TEST_F(WholeFile, AnotherUsersLinkInASharedFolderIsFollowedOnlyAsTheSystemsRuleFollowsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another owner";
    constexpr uid_t kOther = 12345;
    const struct {
        const char* what;
        int folderMode;
        uid_t folderOwner, linkOwner;
        const char* at;    // the name written: "shared/link", or "mine", a link of the user's to it
        const char* said;  // "" where it is followed
    } cases[] = {
        {"another user's, in a shared folder", 01777, 0, kOther, "shared/link",
         "a link of another user's in a shared folder"},
        {"the user's own, in a shared folder", 01777, 0, 0, "shared/link", ""},
        {"another user's, in a shared folder of theirs", 01777, kOther, kOther, "shared/link", ""},
        {"another user's, in a sticky folder others may not write", 01755, 0, kOther, "shared/link", ""},
        {"another user's, in a folder anyone may write, not sticky", 0777, 0, kOther, "shared/link", ""},
        {"the user's own leading to another user's in a shared folder", 01777, 0, kOther, "mine",
         "a link to a link of another user's in a shared folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Path("shared"));
        std::filesystem::remove(Path("mine"));
        Put("precious.txt", "keep me");
        ASSERT_TRUE(CreateDir(Path("shared")));
        ASSERT_EQ(symlink(Path("precious.txt").c_str(), Path("shared/link").c_str()), 0);
        ASSERT_EQ(lchown(Path("shared/link").c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(chown(Path("shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(Path("shared").c_str(), static_cast<mode_t>(c.folderMode)), 0);
        ASSERT_EQ(symlink("shared/link", Path("mine").c_str()), 0);
        const bool followed = std::string(c.said).empty();

        EXPECT_EQ(KindNameAt(Path(c.at)), followed ? std::string("a link to a file") : c.said);
        EXPECT_EQ(FileType(Path(c.at)), followed ? FileKind::kFile : FileKind::kLink);
        std::string text = "stale";
        EXPECT_EQ(ReadFileUpTo(Path(c.at), 1 << 20, text), followed ? FileRead::kRead : FileRead::kFailed);
        EXPECT_EQ(text, followed ? "keep me" : "");
        EXPECT_EQ(WhatStandsInTheWay(Path(c.at)), followed ? "" : " (" + std::string(c.said) + " stands there)");
        EXPECT_EQ(WriteWholeFile(Path(c.at), "written", 0644), followed ? kWritten : kNotOpened);
        EXPECT_EQ(Get("precious.txt"), followed ? "written" : "keep me");
        EXPECT_EQ(WhatStandsAt(Path("shared/link")), "<link to " + Path("precious.txt") + ">");
        EXPECT_EQ(LoadDir(Path("shared")), std::vector<std::string>{"link"});
    }
}

// A chain of links is followed as far as the system follows one in a path, 40 links, each kept; one
// longer is said for what it is, and neither written through nor read.
TEST_F(WholeFile, AChainOfFortyLinksIsWrittenThroughAndOneOfFortyOneIsNot) {
    for (const int links : {39, 40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        const std::string folder = Path(std::to_string(links) + "/");
        ASSERT_TRUE(CreateDir(folder));
        PlaceAt(folder + "file", "old");
        for (int i = 1; i <= links; ++i) {
            const std::string to = i == links ? "file" : "link" + std::to_string(i + 1);
            ASSERT_EQ(symlink(to.c_str(), (folder + "link" + std::to_string(i)).c_str()), 0);
        }
        const bool followed = links <= 40;
        const std::string said = "a chain of links too long to follow";
        EXPECT_EQ(KindNameAt(folder + "link1"), followed ? "a link to a file" : said);
        EXPECT_EQ(FileType(folder + "link1"), followed ? FileKind::kFile : FileKind::kLink);
        std::string text;
        EXPECT_EQ(ReadFileUpTo(folder + "link1", 100, text), followed ? FileRead::kRead : FileRead::kFailed);
        EXPECT_EQ(WhatStandsInTheWay(folder + "link1"), followed ? "" : " (" + said + " stands there)");
        EXPECT_EQ(WriteWholeFile(folder + "link1", "new"), followed ? kWritten : kNotOpened);
        EXPECT_EQ(WhatStandsAt(folder + "file"), followed ? "new" : "old");
        for (int i = 1; i <= links; ++i)
            EXPECT_EQ(EntryType(folder + "link" + std::to_string(i)), FileKind::kLink) << i;
        EXPECT_EQ(LoadDir(folder).size(), static_cast<size_t>(links) + 1) << "a temporary left";
    }
}

// What stands at the name is looked at again as the last thing before the rename: what was put in
// place of the file while the text was written stays, but for a plain file, which the write
// replaces. A rename that fails all the same (its temporary taken away meanwhile) is a failed write,
// the old file standing.
TEST_F(WholeFile, WhatTakesTheFilesPlaceWhileTheTextIsWrittenIsLookedAtBeforeTheRename) {
    const std::string kTemporaryGone = "<the temporary gone>";
    const struct {
        std::string what;
        WriteResult written;
        const char* after;  // what stands at the name afterwards; null for what was put there
    } cases[] = {
        {"<named pipe>", kNotOpened, nullptr},        {"<socket>", kNotOpened, nullptr},
        {"<link to elsewhere>", kNotOpened, nullptr}, {"a person's", kWritten, "new"},
        {kTemporaryGone, kWriteFailed, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("prefs.xml", "old");
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            if (std::string(change) != "rename") return true;
            if (c.what != kTemporaryGone) {
                std::filesystem::remove(path);
                PlaceAt(path, c.what);
                return true;
            }
            for (const std::string& name : LoadDir(root_)) {
                if (IsLeftTemporaryName(name)) std::filesystem::remove(Path(name));
            }
            return true;
        });
        EXPECT_EQ(WriteWholeFile(Path("prefs.xml"), "new"), c.written);
        SetFileChangeCheck(nullptr);
        EXPECT_EQ(WhatStandsAt(Path("prefs.xml")), c.after ? c.after : c.what);
        EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"prefs.xml"}) << "the temporary was left";
        std::filesystem::remove(Path("prefs.xml"));
    }
}

// A clean-up may find a write's temporary in the moment between its making and its lock, and remove
// it: the write makes another, and writes all the same.
TEST_F(WholeFile, ATemporaryACleanUpRemovedBeforeItWasLockedIsMadeAgain) {
    Put("player.xml", "old player");
    int removed = 0;
    SetBetweenSteps([&](const char* moment, const std::string& path) {
        if (std::string(moment) != "lock" || removed > 0) return;
        EXPECT_TRUE(IsLeftTemporaryName(path.substr(root_.size()))) << path;
        removed = RemoveLeftTemporaries(root_);
    });
    const WriteResult written = WriteWholeFile(Path("player.xml"), "new player", 0444);
    SetBetweenSteps(nullptr);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(written, kWritten);
    EXPECT_EQ(Get("player.xml"), "new player");
    EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"player.xml"});
}

// What a read finds at the name is looked at, and then the file opened: what is put in its place in
// between is opened as harmlessly as can be, and read only where it is a plain file; a link put
// there is not followed.
TEST_F(WholeFile, WhatTakesTheFilesPlaceBetweenTheLookAndTheOpenIsReadOnlyWhereItIsAPlainFile) {
    Put("elsewhere.txt", "someone else's");
    const struct {
        const char* what;
        FileRead read;
    } cases[] = {
        {"<named pipe>", FileRead::kFailed},
        {"<folder>", FileRead::kFailed},
        {"<link to elsewhere.txt>", FileRead::kFailed},
        {"<nothing>", FileRead::kMissing},
        {"another file's text", FileRead::kRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("prefs.xml", "old");
        SetBetweenSteps([&](const char* moment, const std::string& path) {
            if (std::string(moment) != "open") return;
            EXPECT_EQ(path, Path("prefs.xml"));
            std::filesystem::remove(path);
            if (std::string(c.what) != "<nothing>") PlaceAt(path, c.what);
        });
        std::string text = "stale";
        EXPECT_EQ(ReadFileUpTo(Path("prefs.xml"), 1 << 20, text), c.read);
        SetBetweenSteps(nullptr);
        EXPECT_EQ(text, c.read == FileRead::kRead ? c.what : "");
        std::filesystem::remove_all(Path("prefs.xml"));
    }
}

// A write killed midway, as a full disk's signal kills a writer that does not ignore it: the
// old file stays whole, and the temporary file stays beside it. Its name.
std::string LeaveAKilledWrite(const std::string& folder, const std::string& name) {
    const std::vector<std::string> before = LoadDir(folder);
    const pid_t writer = fork();
    if (writer == 0) {
        const rlimit noCore = {0, 0};
        const rlimit small = {4096, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &small);
        WriteWholeFile(folder + name, std::string(100000, 'n'), 0444);
        std::_Exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not killed: " << status;
    for (const std::string& left : LoadDir(folder)) {
        if (std::find(before.begin(), before.end(), left) == before.end()) return left;
    }
    ADD_FAILURE() << "the write of " << name << " left nothing in " << folder;
    return "";
}

TEST_F(WholeFile, TheTemporariesThatKilledWritesLeftAreRemovedAndNothingElse) {
    Put("player.xml", "old player");
    const std::string killed = LeaveAKilledWrite(root_, "player.xml");
    ASSERT_EQ(LoadDir(root_), (std::vector<std::string>{killed, "player.xml"}));
    ASSERT_EQ(killed.rfind(".player.xml.bx2-tmp-", 0), 0u) << killed;

    const struct {
        const char* name;
        bool removed;
    } names[] = {
        {".prefs.xml.bx2-tmp-a1B2c3", true},
        {".save_classic.xml.bx2-tmp-ZZZZZZ", true},
        {".bx2_error_log.txt.bx2-tmp-000000", true},
        {"prefs.xml.bx2-tmp-a1B2c3", false},
        {".prefs.xml.bx2-tmp-a1B2c", false},
        {".prefs.xml.bx2-tmp-a1B2c3d", false},
        {".prefs.xml.bx2-tmp-a1-2c3", false},
        {".bx2-tmp-a1B2c3", false},
        {".prefs.xml.bx2-tmpXa1B2c3", false},
        // The shape an older version gave its temporaries, which a person's own file may have too.
        {".prefs.xml.a1B2c3", false},
        {".prefs.xml.damaged", false},
        {"prefs.xml", false},
        {"player.xml.damaged", false},
    };
    for (const auto& name : names) Put(name.name, "x");
    // By the pattern's name, but no plain file of the user's: a folder, empty or not, is not the game's.
    ASSERT_TRUE(CreateDir(Path(".data.bx2-tmp-Empty1")));
    ASSERT_TRUE(CreateDir(Path(".folder.bx2-tmp-a1B2c3")));
    Put(".folder.bx2-tmp-a1B2c3/.prefs.xml.bx2-tmp-a1B2c3", "below");
    ASSERT_EQ(symlink(Path("prefs.xml").c_str(), Path(".link.bx2-tmp-a1B2c3").c_str()), 0);
    ASSERT_EQ(mkfifo(Path(".pipe.bx2-tmp-a1B2c3").c_str(), 0600), 0);
    Put(".others.bx2-tmp-a1B2c3", "another user's");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(Path(".others.bx2-tmp-a1B2c3").c_str(), 65534, 65534), 0);
    }
    // The temporary of a write still under way in another copy of the game, which holds it locked:
    // one that writes through a link into this folder, or on a file system the lock does not cover.
    Put(".settings.xml.bx2-tmp-Runn1n", "being written");
    const int running = open(Path(".settings.xml.bx2-tmp-Runn1n").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);

    EXPECT_EQ(RemoveLeftTemporaries(root_), root ? 4 : 5);
    close(running);
    std::vector<std::string> kept = {".data.bx2-tmp-Empty1", ".folder.bx2-tmp-a1B2c3",       ".link.bx2-tmp-a1B2c3",
                                     ".pipe.bx2-tmp-a1B2c3", ".settings.xml.bx2-tmp-Runn1n", "player.xml"};
    if (root) kept.push_back(".others.bx2-tmp-a1B2c3");
    for (const auto& name : names) {
        if (!name.removed) kept.push_back(name.name);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(LoadDir(root_), kept);
    EXPECT_EQ(Get("player.xml"), "old player");
    EXPECT_EQ(Get("prefs.xml"), "x") << "what a link of the pattern's name points at";
    EXPECT_EQ(Get(".folder.bx2-tmp-a1B2c3/.prefs.xml.bx2-tmp-a1B2c3"), "below");
    EXPECT_EQ(RemoveLeftTemporaries(Path("missing")), 0);
}

// A temporary left at any mode is removed, 0000 too (a write killed after giving it the mode of a
// file of 0000 it replaced), which its owner cannot open to read; one a write holds stays, its mode as
// it was, and so does one that is a second name of a person's file, which keeps its mode. As a user
// the files' modes bind, since they bind no superuser.
TEST_F(WholeFile, ATemporaryLeftIsRemovedWhateverItsModeAndOneAWriteHoldsOrOfTwoNamesKeepsIt) {
    ASSERT_TRUE(CreateDir(Path("own")));
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    if (geteuid() == 0) ASSERT_EQ(chown(Path("own").c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    const std::string own = Path("own/");
    const ChildResult child = RunInChild([&] {
        WithoutRights();
        const auto make = [&](const std::string& name, mode_t mode) {
            const int fd = open((own + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || fchmod(fd, mode) != 0) std::_Exit(101);
            return fd;
        };
        close(make(".prefs.xml.bx2-tmp-Left00", 0000));
        close(make(".player.xml.bx2-tmp-Left02", 0200));
        const int held = make(".player.xml.bx2-tmp-Held00", 0000);
        if (flock(held, LOCK_EX) != 0) std::_Exit(102);
        // A person's files, each with a name of a temporary's shape too.
        close(make("notes.txt", 0000));
        close(make("tune.ogg", 0644));
        if (link((own + "notes.txt").c_str(), (own + ".prefs.xml.bx2-tmp-Linked").c_str()) != 0 ||
            link((own + "tune.ogg").c_str(), (own + ".save_x.xml.bx2-tmp-Link44").c_str()) != 0) {
            std::_Exit(103);
        }
        const int removed = RemoveLeftTemporaries(own);
        // A write of the same file removes its own left ones in the folder it writes in.
        close(make(".save_x.xml.bx2-tmp-Left00", 0000));
        const bool written = WriteWholeFile(own + "save_x.xml", "saved", 0444) == kWritten;
        std::printf("%d %d", removed, written ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "2 1");
    EXPECT_EQ(LoadDir(own),
              (std::vector<std::string>{".player.xml.bx2-tmp-Held00", ".prefs.xml.bx2-tmp-Linked",
                                        ".save_x.xml.bx2-tmp-Link44", "notes.txt", "save_x.xml", "tune.ogg"}));
    EXPECT_EQ(ModeOf("own/.player.xml.bx2-tmp-Held00"), 0000);
    EXPECT_EQ(ModeOf("own/notes.txt"), 0000);
}

// A left temporary that a person gives a second name while the clean-up looks at it (linking it, to
// keep it) stays under both, its mode as it was: not even for a moment is it opened to its owner
// once it has two names. As the user without rights where the tests run as root.
TEST_F(WholeFile, ATemporaryGivenASecondNameWhileTheCleanUpLooksAtItStays) {
    ASSERT_TRUE(CreateDir(Path("own")));
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    if (geteuid() == 0) ASSERT_EQ(chown(Path("own").c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    const std::string own = Path("own/"), temp = own + ".notes.txt.bx2-tmp-Left00", kept = own + "notes.txt";
    const struct {
        const char* moment;  // when the second name comes
        const char* seen;    // what the clean-up removed, and the file's mode at each step after the name came
    } cases[] = {
        {"open", "0: 0"},
        // Opened to its owner before, its only name then; given back its mode after.
        {"remove", "0: 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        const ChildResult child = RunInChild([&] {
            WithoutRights();
            const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || fchmod(fd, 0) != 0) std::_Exit(101);
            close(fd);
            std::string seen;
            SetBetweenSteps([&](const char* moment, const std::string&) {
                if (std::string(moment) == c.moment && link(temp.c_str(), kept.c_str()) != 0) std::_Exit(102);
                struct stat st;
                if (stat(kept.c_str(), &st) == 0) seen += " " + std::to_string((st.st_mode >> 6 & 7) * 100);
            });
            const int removed = RemoveLeftTemporaries(own);
            SetBetweenSteps(nullptr);
            std::printf("%d:%s", removed, seen.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(child.out, c.seen) << child.err;
        EXPECT_EQ(LoadDir(own), (std::vector<std::string>{".notes.txt.bx2-tmp-Left00", "notes.txt"}));
        EXPECT_EQ(ModeOf("own/notes.txt"), 0000);
        std::filesystem::remove(temp);
        std::filesystem::remove(kept);
    }
}

// A clean-up looks at a left temporary, opens it, tests its lock, and looks again before the removal:
// a file swapped in between the look and the open is not the one looked at, and its lock tells
// nothing of the temporary's, which a write holds, whatever stands at the name at the last look.
TEST_F(WholeFile, ATemporarySwappedBetweenTheCleanUpsLookAndItsOpenStays) {
    const std::string name = ".player.xml.bx2-tmp-Held00";
    Put(name, "being written");
    const int held = open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    bool swapped = false;
    SetBetweenSteps([&](const char* moment, const std::string& path) {
        EXPECT_EQ(path, Path(name));
        if (std::string(moment) == "open" && !swapped) {
            // The temporary moved aside, and a free file of the same name put there.
            swapped = true;
            ASSERT_EQ(rename(Path(name).c_str(), Path("aside").c_str()), 0);
            Put(name, "a free one");
        } else if (std::string(moment) == "remove" && swapped) {
            ASSERT_EQ(rename(Path("aside").c_str(), Path(name).c_str()), 0);
        }
    });
    RemoveLeftTemporaries(root_);
    SetBetweenSteps(nullptr);
    struct stat st;
    ASSERT_EQ(fstat(held, &st), 0);
    close(held);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(st.st_nlink, 1u) << "the temporary a write holds was removed";
}

// What a person keeps in the game's folders, and in a folder of theirs that a player's folder
// links to, is theirs, whatever its name: start-up's clean-up, folder by folder as it goes, takes
// only the temporary that the killed write left, and never enters the link, even for a temporary
// of the game's shape.
TEST_F(WholeFile, TheCleanUpTakesNothingAPersonKeepsAndNeverFollowsALinkedFolder) {
    const std::string user = root_ + "user/";
    const std::string players = user + "data/players/";
    const std::string player = players + "Nameless Wonder/";
    std::filesystem::create_directories(player);
    std::filesystem::create_directories(Path("elsewhere"));
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), (players + "Linked").c_str()), 0);
    const std::vector<std::string> theirs = {
        "user/.mynotes.backup",
        "user/data/.prefs.xml.before",
        "user/data/players/Nameless Wonder/.player.xml.backup",
        "elsewhere/.report.odt123",
        "elsewhere/.thesis.draft1",
    };
    for (const std::string& name : theirs) Put(name, "a person's own");
    Put("user/data/players/Nameless Wonder/player.xml", "old player");
    const std::string killed = LeaveAKilledWrite(player, "player.xml");
    Put("elsewhere/notes.odt", "a person's own");
    const std::string killedElsewhere = LeaveAKilledWrite(Path("elsewhere/"), "notes.odt");

    int removed = 0;
    for (const std::string& folder : {user, user + "data/", players}) removed += RemoveLeftTemporaries(folder);
    for (const std::string& entry : LoadDir(players)) {
        // With its slash too, which a path to a link's folder follows.
        removed += RemoveLeftTemporaries(players + entry) + RemoveLeftTemporaries(players + entry + "/");
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(LoadDir(player), (std::vector<std::string>{".player.xml.backup", "player.xml"})) << "left: " << killed;
    EXPECT_EQ(Get("user/data/players/Nameless Wonder/player.xml"), "old player");
    for (const std::string& name : theirs) EXPECT_EQ(Get(name), "a person's own") << name;
    EXPECT_EQ(LoadDir(Path("elsewhere")).size(), 4u);
    EXPECT_EQ(FileType(Path("elsewhere/") + killedElsewhere), FileKind::kFile) << "removed through the link";
}

// A write removes the temporaries of its own file that writes killed before their rename left
// where it writes, a folder reached through a link too, which start-up's clean-up never enters; never
// another file's, nor one that a write still running holds, nor anything of the name's shape that is
// no plain file of the user's.
TEST_F(WholeFile, AWriteRemovesItsOwnFilesLeftTemporariesWhereItWritesAndNothingElse) {
    ASSERT_TRUE(CreateDir(Path("away")));
    ASSERT_EQ(symlink(Path("away").c_str(), Path("player").c_str()), 0);
    Put("away/player.xml", "old player");
    const std::string killed = LeaveAKilledWrite(Path("away/"), "player.xml");
    ASSERT_EQ(killed.rfind(".player.xml.bx2-tmp-", 0), 0u) << killed;
    Put("away/notes.txt", "mine");
    LeaveAKilledWrite(Path("away/"), "notes.txt");
    for (const char* name : {".player.xml.backup", ".player.xml.bx2-tmp-a1B2c", "player.xml.bx2-tmp-a1B2c3",
                             ".player.xml.a1B2c3", ".player.xml.bx2-tmp-a1B2c3.old", ".player.xml.bx2-tmp-a1-2c3"}) {
        Put(std::string("away/") + name, "a person's own");
    }
    ASSERT_TRUE(CreateDir(Path("away/.player.xml.bx2-tmp-F0lder")));
    ASSERT_EQ(symlink(Path("away/notes.txt").c_str(), Path("away/.player.xml.bx2-tmp-L1nk00").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("away/.player.xml.bx2-tmp-P1pe00").c_str(), 0600), 0);
    if (geteuid() == 0) {
        Put("away/.player.xml.bx2-tmp-0ther5", "another user's");
        ASSERT_EQ(chown(Path("away/.player.xml.bx2-tmp-0ther5").c_str(), 65534, 65534), 0);
    }
    // The temporary of a write of the same file still under way, another copy of the game's: its
    // writer holds it locked.
    Put("away/.player.xml.bx2-tmp-Runn1n", "being written");
    const int running = open(Path("away/.player.xml.bx2-tmp-Runn1n").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    std::vector<std::string> expected = LoadDir(Path("away"));
    expected.erase(std::find(expected.begin(), expected.end(), killed));

    EXPECT_EQ(WriteWholeFile(Path("player/player.xml"), "new player", 0444), 1);
    close(running);
    EXPECT_EQ(LoadDir(Path("away")), expected);
    EXPECT_EQ(Get("away/player.xml"), "new player");
    EXPECT_EQ(EntryType(Path("player")), FileKind::kLink);
    EXPECT_EQ(Get("away/notes.txt"), "mine");
}

// A second copy of the game writing the same file while a write is under way (here from the first
// one's last step before its rename) leaves its temporary alone: both writes go through, the later
// rename's text stands, and no temporary is left.
TEST_F(WholeFile, AWriteOfTheSameFileMeanwhileLeavesTheTemporaryOfTheWriteUnderWayAlone) {
    Put("player.xml", "old player");
    int second = 2;
    SetFileChangeCheck([&](const char* change, const std::string&) {
        if (std::string(change) == "rename" && second == 2) {
            second = -2;
            second = WriteWholeFile(Path("player.xml"), "the second copy's", 0444);
        }
        return true;
    });
    const int first = WriteWholeFile(Path("player.xml"), "the first copy's", 0444);
    SetFileChangeCheck(nullptr);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(Get("player.xml"), "the first copy's");
    EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"player.xml"});
}

// What a player file is compared by: the file as the game last read or wrote it, told apart from
// any change since without a reading, even one that puts the old modification time back.
TEST_F(WholeFile, AFileIsToldChangedByItsIdentityAndAWriteGivesTheIdentityOfWhatItWrote) {
    FileIdentity written;
    ASSERT_EQ(WriteWholeFile(Path("player.xml"), "old player", 0644, &written), 1);
    EXPECT_EQ(written, IdentityOf(Path("player.xml"))) << "the identity taken before the rename";
    EXPECT_EQ(written.kind, FileIdentity::Kind::kThere);
    EXPECT_EQ(IdentityOf(Path("player.xml")), IdentityOf(Path("player.xml")));

    // Each change keeps the size, and puts the modification time back, as touch -r does.
    const auto putBackTimes = [&](const struct stat& before) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, Path("player.xml").c_str(), times, 0), 0);
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"written again in place",
         [&] {
             const int fd = open(Path("player.xml").c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "new", 3, 0), 3);
             close(fd);
         }},
        {"replaced by another file",
         [&] {
             Put("other.xml", "new player");
             ASSERT_EQ(rename(Path("other.xml").c_str(), Path("player.xml").c_str()), 0);
         }},
        {"given another mode", [&] { ASSERT_EQ(chmod(Path("player.xml").c_str(), 0444), 0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        struct stat before;
        ASSERT_EQ(stat(Path("player.xml").c_str(), &before), 0);
        const FileIdentity known = IdentityOf(Path("player.xml"));
        c.change();
        putBackTimes(before);
        struct stat after;
        ASSERT_EQ(stat(Path("player.xml").c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_NE(IdentityOf(Path("player.xml")), known);
    }

    EXPECT_EQ(IdentityOf(Path("player.xml/below")).kind, FileIdentity::Kind::kNothing);
    ASSERT_EQ(unlink(Path("player.xml").c_str()), 0);
    EXPECT_EQ(IdentityOf(Path("player.xml")).kind, FileIdentity::Kind::kNothing);
}

TEST_F(WholeFile, ReadFailsForMissingAndFolderButNotForEmpty) {
    Put("empty.xml", "");
    ASSERT_TRUE(CreateDir(Path("sub")));
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"missing.xml", false}, {"sub", false}, {"sub/", false}, {"empty.xml", true}};
    for (const Case& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(ReadWholeFile(Path(c.name), text), c.ok) << c.name;
        EXPECT_EQ(text, "") << c.name;
    }
    // Files whose size is not known up front are read to their end.
    std::string mounts;
    EXPECT_TRUE(ReadWholeFile("/proc/self/mounts", mounts));
    EXPECT_FALSE(mounts.empty());
}

// Only a file that is not there is missing: one that is there but cannot be looked at or read (in a
// folder the user cannot search, or of a mode that keeps the user out) is a failure, never taken for
// none, so that nothing is made in its place. As a user the files' modes bind.
TEST_F(WholeFile, AFileTheUserCannotLookAtOrReadIsNoMissingFile) {
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    ASSERT_TRUE(CreateDir(Path("closed")));
    Put("closed/prefs.xml", "kept");
    ASSERT_EQ(chmod(Path("closed").c_str(), 0), 0);
    Put("shut.xml", "kept");
    ASSERT_EQ(chmod(Path("shut.xml").c_str(), 0), 0);
    const struct {
        const char* name;
        FileRead read;
    } cases[] = {
        {"closed/prefs.xml", FileRead::kFailed},   {"closed/missing.xml", FileRead::kFailed},
        {"shut.xml", FileRead::kFailed},           {"missing.xml", FileRead::kMissing},
        {"missing/prefs.xml", FileRead::kMissing},
    };
    const ChildResult child = RunInChild([&] {
        WithoutRights();
        for (const auto& c : cases) {
            std::string text;
            std::printf("%s %d\n", c.name, static_cast<int>(ReadFileUpTo(Path(c.name), 1 << 20, text)));
        }
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_EQ(chmod(Path("closed").c_str(), 0700), 0);
    std::string expected;
    for (const auto& c : cases) expected += std::string(c.name) + " " + std::to_string(static_cast<int>(c.read)) + "\n";
    EXPECT_EQ(child.out, expected) << child.err;
}

TEST_F(WholeFile, ABoundedReadTakesAFileUpToTheBoundAndNeverReadsALargerOne) {
    Put("prefs.xml", std::string(1000, 'p'));
    ASSERT_TRUE(CreateDir(Path("sub")));
    struct Case {
        const char* name;
        int64_t maxBytes;
        FileRead read;
    };
    const Case cases[] = {
        {"prefs.xml", 1001, FileRead::kRead},
        {"prefs.xml", 1000, FileRead::kRead},
        {"prefs.xml", 999, FileRead::kTooLarge},
        {"prefs.xml", 0, FileRead::kTooLarge},
        {"missing.xml", 1000, FileRead::kMissing},
        {"missing/below.xml", 1000, FileRead::kMissing},
        {"prefs.xml/below.xml", 1000, FileRead::kMissing},
        {"sub", 1000, FileRead::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.maxBytes));
        std::string text = "stale";
        EXPECT_EQ(ReadFileUpTo(Path(c.name), c.maxBytes, text), c.read);
        EXPECT_EQ(text, c.read == FileRead::kRead ? std::string(1000, 'p') : "");
    }

    // A file of 64 GiB, of which nothing is stored: reading it would take minutes.
    const int fd = open(Path("huge.xml").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, int64_t{64} << 30), 0);
    close(fd);
    const auto started = std::chrono::steady_clock::now();
    std::string text;
    EXPECT_EQ(ReadFileUpTo(Path("huge.xml"), 1 << 20, text), FileRead::kTooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

    // Where the size is not told, the reading stops at the bound.
    std::string mounts;
    ASSERT_TRUE(ReadWholeFile("/proc/self/mounts", mounts));
    ASSERT_GT(mounts.size(), 10u);
    EXPECT_EQ(ReadFileUpTo("/proc/self/mounts", 10, text), FileRead::kTooLarge);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadFileUpTo("/proc/self/mounts", 1 << 20, text), FileRead::kRead);
    EXPECT_EQ(text, mounts);
}

TEST_F(WholeFile, ReadRefusesDevicesAndNamedPipes) {
    // A pack or the preferences can name any path: a device never ends and a named pipe waits
    // for a writer, either of which would hold the game for ever.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), Path("pipe")}) {
        auto reading = std::async(std::launch::async, [&] {
            std::string text = "stale";
            return ReadWholeFile(path, text) || !text.empty();
        });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << path << " is still being read";
            // A writer that comes and goes ends a read that waits on the pipe.
            close(open(Path("pipe").c_str(), O_WRONLY | O_NONBLOCK));
            if (path == "/dev/zero") std::_Exit(1);
        }
        EXPECT_FALSE(reading.get()) << path;
    }
}

// A writer waiting for a reader on a named pipe where the game reads (through a link too) is not let
// go by the reading, nor by a move that tells what it moved: it goes on waiting, and its line reaches
// the reader that comes, whole. Opened and closed unread, the pipe would lose the line, or end the
// writer with SIGPIPE.
TEST_F(WholeFile, AReadingLeavesAWriterWaitingOnANamedPipeWaiting) {
    if (!CallsShown()) GTEST_SKIP() << kCallsHidden;
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", Path("prefs.xml").c_str()), 0);
    const std::string line = "a writer's line\n";
    const pid_t writer = fork();
    if (writer == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int fd = open(Path("pipe").c_str(), O_WRONLY | O_CLOEXEC);
        std::_Exit(fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    const auto waits = [&] {
        for (int i = 0; i < 1000 && !WaitsInOpen(writer); ++i) usleep(10000);
        return WaitsInOpen(writer);
    };
    EXPECT_TRUE(waits()) << "the writer does not wait for a reader";
    for (const char* name : {"pipe", "prefs.xml"}) {
        std::string text = "stale";
        EXPECT_EQ(ReadFileUpTo(Path(name), 1 << 20, text), FileRead::kFailed) << name;
        EXPECT_EQ(text, "") << name;
    }
    FileIdentity moved;
    EXPECT_EQ(RenameNoReplace(Path("pipe"), Path("pipe.damaged"), &moved), 0);
    EXPECT_EQ(moved.kind, FileIdentity::Kind::kThere);
    EXPECT_TRUE(WaitsInOpen(writer));

    const std::string got = ReadFromWaitingWriter(Path("pipe.damaged"), line.size());
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(writer, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (kill(writer, SIGKILL) == 0) ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(got, line);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "exited");
}

// A game in a session of its own and without a terminal (as a launcher that starts it with setsid
// leaves it) whose preferences are a link to a terminal never takes that terminal for its own: the
// terminal's hangup would end it.
TEST_F(WholeFile, AReadingThroughALinkToATerminalNeverMakesItTheControllingTerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const char* other = ptsname(terminal);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(symlink(other, Path("prefs.xml").c_str()), 0);
    const ChildResult child = RunInChild([&] {
        if (setsid() < 0) std::_Exit(100);
        std::string text;
        const FileRead read = ReadFileUpTo(Path("prefs.xml"), 1 << 20, text);
        // Only a process with a controlling terminal opens /dev/tty.
        const bool taken = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC) >= 0;
        std::_Exit(read != FileRead::kFailed ? 101 : taken ? 1 : 0);
    });
    close(terminal);
    // 1: the terminal taken; 100 and up: not set up, or not refused.
    EXPECT_EQ(child.exitStatus, 0) << child.err;
}

// A file whose size is not told (a process's command line under /proc, here 1.1 MB) grows the text
// as it is read: never past the bound, where a string's own doubling would take it near twice as far.
// A file that grows while it is read takes the same road past the size it first told.
TEST_F(WholeFile, AFileWhoseSizeIsNotToldTakesNoRoomPastTheBound) {
    std::vector<std::string> args = {"/bin/sh", "-c", "read line", "sh"};
    for (char c = 'a'; c < 'a' + 11; ++c) args.push_back(std::string(100000, c));
    std::string told;
    for (const std::string& arg : args) told += arg + '\0';
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t shell = fork();
    if (shell == 0) {
        dup2(input[0], 0);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    close(input[0]);
    ASSERT_GT(shell, 0);
    const std::string path = "/proc/" + std::to_string(shell) + "/cmdline";
    // Until the shell runs: the copy forked first has this program's.
    for (int i = 0; i < 1000 && ReadFile(path) != told; ++i) usleep(10000);
    ASSERT_EQ(ReadFile(path), told);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0) << "the size is told";

    std::string text;
    EXPECT_EQ(ReadFileUpTo(path, static_cast<int64_t>(told.size()), text), FileRead::kRead);
    EXPECT_TRUE(text == told);
    EXPECT_LE(text.capacity(), told.size() + 64);
    EXPECT_EQ(ReadFileUpTo(path, static_cast<int64_t>(told.size()) - 1, text), FileRead::kTooLarge);
    EXPECT_EQ(text, "");
    close(input[1]);
    int status = 0;
    EXPECT_EQ(waitpid(shell, &status, 0), shell);
}

// This process's resident memory as /proc tells it ("VmRSS:" now, "VmHWM:" at its peak), in bytes.
int64_t ResidentBytes(const char* field) {
    std::istringstream status(ReadFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stoll(line.substr(std::strlen(field))) * 1024;
    }
    return -1;
}

// What a sanitizer keeps beside every byte the process holds: AddressSanitizer's shadow, an eighth.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kShadowEighths = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kShadowEighths = 1;
#else
constexpr int kShadowEighths = 0;
#endif
#else
constexpr int kShadowEighths = 0;
#endif

// A reading holds at most its bound and a little more at any moment, whatever the file does: one
// whose size is not told and that has no end, and one that grows while it is read, past its bound or
// within it. Where the text grew by a larger buffer beside the one it filled, the peak would stand
// near twice the bound. Measured in a child of its own, by its resident memory's peak.
TEST_F(WholeFile, AReadingHoldsAtMostItsBoundAndALittleMoreWhateverTheFileDoes) {
    constexpr int64_t kMiB = 1 << 20;
    constexpr int64_t kBound = 64 * kMiB;
    // An eighth more, and a sanitizer's shadow both of the room read into and of the text.
    constexpr int64_t kMost = kBound + kBound / 8 + 2 * kShadowEighths * kBound / 8;
    const struct {
        const char* what;
        std::string path;
        int64_t told, grownTo;  // the file's size as the reading begins, and as a writer leaves it
    } cases[] = {
        {"a file whose size is not told, without end", "/proc/self/pagemap", 0, 0},
        {"a file that grows past the bound while it is read", Path("growing"), 56 * kMiB, 80 * kMiB},
        {"a file that grows within the bound while it is read", Path("growing"), 32 * kMiB, 60 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.grownTo > 0) {
            const int fd = open(c.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, c.told), 0);
            close(fd);
        }
        const ChildResult run = RunInChild([&] {
            // A writer appending a mebibyte at a time, from the moment the reading opens the file.
            const std::string block(kMiB, 'g');
            std::thread writer;
            SetBetweenSteps([&](const char* moment, const std::string&) {
                if (c.grownTo == 0 || std::string(moment) != "open") return;
                writer = std::thread([&] {
                    const int fd = open(c.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    for (int64_t size = c.told; fd >= 0 && size < c.grownTo; size += kMiB) {
                        if (write(fd, block.data(), block.size()) != kMiB) break;
                    }
                    close(fd);
                });
            });
            // The peak from here on.
            if (!std::ofstream("/proc/self/clear_refs").put('5').flush()) std::_Exit(100);
            const int64_t before = ResidentBytes("VmRSS:");
            std::string text;
            const FileRead read = ReadFileUpTo(c.path, kBound, text);
            const int64_t peak = ResidentBytes("VmHWM:");
            if (writer.joinable()) writer.join();
            std::printf("%d %lld %zu", static_cast<int>(read), static_cast<long long>(peak - before), text.size());
            std::fflush(stdout);
            std::_Exit(0);
        });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        int read = -1;
        long long held = -1;
        size_t length = 0;
        std::istringstream(run.out) >> read >> held >> length;
        std::printf("%s: %s, %lld MiB at the peak, %zu bytes read\n", c.what,
                    read == static_cast<int>(FileRead::kRead) ? "read" : "refused", held >> 20, length);
        EXPECT_LE(held, kMost);
        if (c.grownTo == 0 || c.grownTo > kBound) {
            // Unless the reading came to the end before the writer's first mebibyte.
            EXPECT_TRUE(
                read == static_cast<int>(FileRead::kTooLarge) ||
                (c.grownTo > 0 && read == static_cast<int>(FileRead::kRead) && length >= static_cast<size_t>(c.told)))
                << read;
        } else {
            EXPECT_EQ(read, static_cast<int>(FileRead::kRead));
            EXPECT_GE(length, static_cast<size_t>(c.told));
        }
    }
}

TEST_F(WholeFile, APathWithAZeroByteNamesNothing) {
    // Cut at its zero byte, each path would name the file or folder that is there.
    Put("file", "kept");
    ASSERT_TRUE(CreateDir(Path("folder")));
    Put("folder/inside", "kept");
    const int mode = ModeOf("file");
    const std::string file = Path("file") + std::string(1, '\0') + "x";
    const std::string folder = Path("folder") + std::string(1, '\0') + "/inside";
    std::string text = "stale";
    EXPECT_FALSE(ReadWholeFile(file, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(WriteWholeFile(file, "new"), -1);
    EXPECT_EQ(WriteWholeFile(folder, "new"), -1);
    EXPECT_EQ(FileType(file), FileKind::kNothing);
    EXPECT_EQ(FileType(folder), FileKind::kNothing);
    EXPECT_EQ(FileSize(file), -1);
    EXPECT_FALSE(CreateDir(folder));
    EXPECT_FALSE(SetFileMode(file, 0400));
    EXPECT_TRUE(LoadDir(Path("folder") + std::string(1, '\0')).empty());
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_FALSE(DeleteDir(Path("folder") + std::string(1, '\0')));
    // Bytes held between zero bytes count only where a path begins, where the files module puts
    // the folders the system names: anywhere else, or left open, they name nothing either.
    const std::string zero(1, '\0');
    for (const std::string& held : {Path("") + zero + "file" + zero, zero + Path("file"), zero + zero + Path("file"),
                                    zero + root_ + zero + "file" + zero + "x"}) {
        EXPECT_EQ(FileType(held), FileKind::kNothing);
        EXPECT_EQ(WriteWholeFile(held, "new"), -1);
        EXPECT_FALSE(ReadWholeFile(held, text));
    }
    EXPECT_EQ(FileType(zero + root_ + zero + "file"), FileKind::kFile) << "held where the path begins";
    EXPECT_EQ(Get("file"), "kept");
    EXPECT_EQ(Get("folder/inside"), "kept");
    EXPECT_EQ(ModeOf("file"), mode);
}

TEST_F(WholeFile, LatinOneNamesAreUtf8OnDisk) {
    EXPECT_EQ(WriteWholeFile(Path("caf\xE9.xml"), "x"), 1);
    EXPECT_EQ(FileType(Path("caf\xC3\xA9.xml")), FileKind::kNothing);  // only reachable as the UTF-8 spelling below
    struct stat st;
    EXPECT_EQ(stat((root_ + "caf\xC3\xA9.xml").c_str(), &st), 0);
    EXPECT_EQ(FileSize(Path("caf\xE9.xml")), 1);
}

}  // namespace
