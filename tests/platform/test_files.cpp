// Tests of files and folders: what stands at a path, listings, deleting, moves that never replace,
// the kept copies of damaged files, and volumes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>

#include "platform/files.h"
#include "platform/files_fixture.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using Folders = TempFolder;

TEST_F(Folders, TypesSizesCreationAndDeletion) {
    Put("level.xml", "12345");
    ASSERT_TRUE(CreateDir(Path("pack")));
    EXPECT_TRUE(CreateDir(Path("pack"))) << "an existing folder counts as created";
    EXPECT_FALSE(CreateDir(Path("a/b"))) << "only one level is created";
    EXPECT_FALSE(CreateDir(Path("level.xml")));

    struct Case {
        const char* name;
        FileKind type;
        int64_t size;
    };
    const Case cases[] = {{"level.xml", FileKind::kFile, 5},
                          {"pack", FileKind::kFolder, -1},
                          {"nothing", FileKind::kNothing, -1},
                          {"a", FileKind::kNothing, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(FileType(Path(c.name)), c.type) << c.name;
        EXPECT_EQ(FileSize(Path(c.name)), c.size) << c.name;
    }

    EXPECT_TRUE(SetFileMode(Path("level.xml"), 0400));
    EXPECT_EQ(ModeOf("level.xml"), 0400);
    EXPECT_FALSE(SetFileMode(Path("nothing"), 0644));

    EXPECT_FALSE(DeleteFile(Path("pack")));
    EXPECT_FALSE(DeleteFile(Path("nothing")));
    EXPECT_TRUE(DeleteFile(Path("level.xml")));
    EXPECT_EQ(FileType(Path("level.xml")), FileKind::kNothing);
}

TEST_F(Folders, ListingsAreSortedByByteOrder) {
    // Created in a scrambled order; one name has no Latin-1 spelling, one is not UTF-8.
    const char* names[] = {"b", "_x", "caf\xC3\xA9", "A2", "Z", "a", "B", "A10", "\xE2\x82\xAC", "\xFF"};
    for (const char* name : names) Put(name, "");
    ASSERT_TRUE(CreateDir(Path("sub")));
    const std::vector<std::string> sorted = {"A10", "A2", "B", "Z", "_x", "a", "b", "caf\xE9", "sub"};
    EXPECT_EQ(LoadDir(root_), sorted);
    EXPECT_EQ(LoadDir(Path("nothing")), std::vector<std::string>{});

    TDirHandle* dir = ReadDir(root_);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> stepped;
    for (std::string name = NextFile(dir); !name.empty(); name = NextFile(dir)) stepped.push_back(name);
    EXPECT_EQ(NextFile(dir), "") << "stays at the end";
    CloseDir(dir);
    std::vector<std::string> expected = {".", ".."};
    expected.insert(expected.end(), sorted.begin(), sorted.end());
    EXPECT_EQ(stepped, expected);

    EXPECT_EQ(ReadDir(Path("nothing")), nullptr);
    EXPECT_EQ(ReadDir(Path("sub/../b")), nullptr);
    EXPECT_EQ(NextFile(nullptr), "");
    CloseDir(nullptr);
}

TEST_F(Folders, DeleteDirRemovesLinksButNeverWhatTheyPointAt) {
    ASSERT_TRUE(CreateDir(Path("outside")));
    Put("outside/keep.txt", "keep");
    ASSERT_TRUE(CreateDir(Path("player")));
    ASSERT_TRUE(CreateDir(Path("player/saves")));
    Put("player/player.xml", "p");
    Put("player/saves/1.xml", "s");
    ASSERT_EQ(chmod(Path("player/saves/1.xml").c_str(), 0444), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("player/saves/folder-link").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside/keep.txt").c_str(), Path("player/file-link").c_str()), 0);
    ASSERT_EQ(symlink(Path("gone").c_str(), Path("player/dangling").c_str()), 0);

    EXPECT_TRUE(DeleteDir(Path("player")));
    EXPECT_EQ(FileType(Path("player")), FileKind::kNothing);
    EXPECT_EQ(Get("outside/keep.txt"), "keep");

    // A link given as the folder itself goes, and what it points at stays.
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("link").c_str()), 0);
    EXPECT_TRUE(DeleteDir(Path("link")));
    struct stat st;
    EXPECT_NE(lstat(Path("link").c_str(), &st), 0);
    EXPECT_EQ(Get("outside/keep.txt"), "keep");

    EXPECT_TRUE(DeleteDir(Path("nothing"))) << "nothing is left at the path";
    Put("plain.txt", "");
    EXPECT_FALSE(DeleteDir(Path("plain.txt")));
    EXPECT_EQ(FileType(Path("plain.txt")), FileKind::kFile);
}

// A link is told as itself, whatever it points at; and a folder goes alone only when nothing is in
// it, never through a link standing in its place.
TEST_F(Folders, ALinkIsToldAsItselfAndOnlyAnEmptyFolderGoesAlone) {
    Put("file", "x");
    ASSERT_TRUE(CreateDir(Path("empty")));
    ASSERT_TRUE(CreateDir(Path("filled")));
    Put("filled/notes.txt", "mine");
    ASSERT_EQ(symlink(Path("file").c_str(), Path("file-link").c_str()), 0);
    ASSERT_EQ(symlink(Path("empty").c_str(), Path("folder-link").c_str()), 0);
    ASSERT_EQ(symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
    // Neither a file nor a folder is something all the same, each of its own kind, through a link too.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(Path("socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ASSERT_EQ(symlink(Path("pipe").c_str(), Path("pipe-link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Path("device-link").c_str()), 0);
    const struct {
        const char* name;
        FileKind type, followed;
    } cases[] = {
        {"file", FileKind::kFile, FileKind::kFile},           {"empty", FileKind::kFolder, FileKind::kFolder},
        {"file-link", FileKind::kLink, FileKind::kFile},      {"folder-link", FileKind::kLink, FileKind::kFolder},
        {"dangling", FileKind::kLink, FileKind::kNothing},    {"nothing", FileKind::kNothing, FileKind::kNothing},
        {"pipe", FileKind::kNamedPipe, FileKind::kNamedPipe}, {"socket", FileKind::kSocket, FileKind::kSocket},
        {"pipe-link", FileKind::kLink, FileKind::kNamedPipe}, {"device-link", FileKind::kLink, FileKind::kDevice}};
    for (const auto& c : cases) {
        EXPECT_EQ(EntryType(Path(c.name)), c.type) << c.name;
        EXPECT_EQ(FileType(Path(c.name)), c.followed) << c.name;
    }

    for (const char* name : {"filled", "folder-link", "file", "nothing"}) {
        EXPECT_FALSE(DeleteEmptyDir(Path(name))) << name;
    }
    EXPECT_EQ(Get("filled/notes.txt"), "mine");
    EXPECT_EQ(EntryType(Path("folder-link")), FileKind::kLink);
    EXPECT_EQ(EntryType(Path("empty")), FileKind::kFolder);
    EXPECT_TRUE(DeleteEmptyDir(Path("empty")));
    EXPECT_EQ(EntryType(Path("empty")), FileKind::kNothing);
}

// A removal through links takes the plain file at their end; every link stays, and so does anything at
// their end that is no plain file: a named pipe, a socket, a device, a folder. The file written next
// through them, in its place, is no wider than the one removed.
TEST_F(Folders, ARemovalThroughLinksTakesOnlyThePlainFileTheyLeadTo) {
    ASSERT_TRUE(CreateDir(Path("folder")));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(Path("socket").c_str(), S_IFSOCK | 0600, 0), 0);
    // A device of its own, where one can be made: never one the system uses.
    const bool device = mknod(Path("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const struct {
        const char* what;
        const char* to;  // where the link leads
        bool removed;
    } cases[] = {
        {"a file", "file", true},        {"a file through a chain", "chain", true},
        {"a named pipe", "pipe", false}, {"a socket", "socket", false},
        {"a device", "device", false},   {"a folder", "folder", false},
        {"nothing", "nothing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.to) == "device" && !device) continue;
        Put("file", "x");
        ASSERT_EQ(chmod(Path("file").c_str(), 0640), 0);
        std::filesystem::remove(Path("chain"));
        ASSERT_EQ(symlink("file", Path("chain").c_str()), 0);
        std::filesystem::remove(Path("link"));
        ASSERT_EQ(symlink(c.to, Path("link").c_str()), 0);
        const std::string before = WhatStandsAt(Path(c.to));
        EXPECT_EQ(DeleteFileThroughLinks(Path("link")), c.removed);
        EXPECT_EQ(EntryType(Path("link")), FileKind::kLink);
        EXPECT_EQ(EntryType(Path("chain")), FileKind::kLink);
        if (!c.removed) EXPECT_EQ(WhatStandsAt(Path(c.to)), before);
        EXPECT_EQ(EntryType(Path("file")), c.removed ? FileKind::kNothing : FileKind::kFile);
        if (!c.removed) continue;
        EXPECT_EQ(WriteWholeFile(Path("link"), "new", 0644), kWritten);
        EXPECT_EQ(ModeOf("file"), 0640);
    }
    EXPECT_EQ(EntryType(Path("pipe")), FileKind::kNamedPipe);
    EXPECT_EQ(EntryType(Path("socket")), FileKind::kSocket);
    if (device) EXPECT_EQ(EntryType(Path("device")), FileKind::kDevice);
    EXPECT_EQ(EntryType(Path("folder")), FileKind::kFolder);
}

// What stands at a path is named in one set of words, a link by where it leads or why it is not
// followed; a write's line about the same name takes the same words, where it writes nothing there.
TEST_F(Folders, WhatStandsAtAPathIsNamedInOneSetOfWordsAWritesLineToo) {
    Put("file", "x");
    ASSERT_TRUE(CreateDir(Path("folder")));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(Path("socket").c_str(), S_IFSOCK | 0600, 0), 0);
    // A block device needs root: where it cannot be made, its rows are passed over, and said.
    const bool block = mknod(Path("block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
    if (!block) std::printf("no block device could be made here (%s): its rows are passed over\n", strerror(errno));
    for (const char* kind : {"file", "folder", "pipe", "socket", "block"}) {
        ASSERT_EQ(symlink(kind, Path(std::string("link-to-") + kind).c_str()), 0);
    }
    ASSERT_EQ(symlink("/dev/null", Path("link-to-device").c_str()), 0);
    ASSERT_EQ(symlink("gone", Path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("gone/file", Path("into-missing").c_str()), 0);
    ASSERT_EQ(symlink("file/below", Path("through-a-file").c_str()), 0);
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    ASSERT_EQ(symlink("to-loop", Path("link-to-loop").c_str()), 0);
    ASSERT_EQ(symlink("link-to-loop", Path("to-loop").c_str()), 0);
    const struct {
        const char* name;
        const char* said;
        FileKind type;
        bool inTheWay;  // a write there writes nothing, and its line says so
        bool needsBlock = false;
    } cases[] = {
        {"nothing", "nothing", FileKind::kNothing, false},
        {"file", "a file", FileKind::kFile, false},
        {"folder", "a folder", FileKind::kFolder, true},
        {"pipe", "a named pipe", FileKind::kNamedPipe, true},
        {"socket", "a socket", FileKind::kSocket, true},
        {"/dev/null", "a device", FileKind::kDevice, true},
        {"block", "a device", FileKind::kDevice, true, true},
        {"link-to-file", "a link to a file", FileKind::kFile, false},
        {"link-to-folder", "a link to a folder", FileKind::kFolder, true},
        {"link-to-pipe", "a link to a named pipe", FileKind::kNamedPipe, true},
        {"link-to-socket", "a link to a socket", FileKind::kSocket, true},
        {"link-to-device", "a link to a device", FileKind::kDevice, true},
        {"link-to-block", "a link to a device", FileKind::kDevice, true, true},
        {"dangling", "a link to nothing", FileKind::kNothing, false},
        {"into-missing", "a link into a folder that is not there", FileKind::kNothing, true},
        {"through-a-file", "a link into a folder that is not there", FileKind::kNothing, true},
        {"loop", "a link that leads round in a loop", FileKind::kLink, true},
        {"link-to-loop", "a link that leads round in a loop", FileKind::kLink, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsBlock && !block) continue;
        const std::string path = c.name[0] == '/' ? c.name : Path(c.name);
        EXPECT_EQ(KindNameAt(path), c.said);
        EXPECT_EQ(FileType(path), c.type);
        EXPECT_EQ(WhatStandsInTheWay(path), c.inTheWay ? " (" + std::string(c.said) + " stands there)" : "");
    }
    if (geteuid() != 0) return;
    // Another user's link in a sticky folder anyone may write, and one of the user's leading to it.
    ASSERT_TRUE(CreateDir(Path("shared")));
    ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
    ASSERT_EQ(symlink(Path("file").c_str(), Path("shared/theirs").c_str()), 0);
    ASSERT_EQ(lchown(Path("shared/theirs").c_str(), 12345, 12345), 0);
    ASSERT_EQ(symlink("shared/theirs", Path("mine").c_str()), 0);
    EXPECT_EQ(KindNameAt(Path("shared/theirs")), "a link of another user's in a shared folder");
    EXPECT_EQ(KindNameAt(Path("mine")), "a link to a link of another user's in a shared folder");
    EXPECT_EQ(FileType(Path("mine")), FileKind::kLink);
}

// A move never replaces what stands at the new name, nor leaves the thing at both names: where
// something stands there (a dangling link too), nothing moves. The identity it tells is the file's as
// the move left it, the one the game then knows it by; a link moves as itself. So too on a file system
// that cannot refuse to replace, where the new name is looked at first.
TEST_F(Folders, AMoveNeverReplacesAnythingAndTellsTheFileItMoved) {
    for (const bool cannotRefuse : {false, true}) {
        SCOPED_TRACE(cannotRefuse ? "a file system that cannot refuse to replace" : "one that can");
        for (const auto& entry : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(entry);
        SetRenameCannotRefuseToReplace(cannotRefuse);
        Put("mine", "mine");
        Put("theirs", "theirs");
        ASSERT_TRUE(CreateDir(Path("there")));
        ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
        EXPECT_EQ(RenameNoReplace(Path("mine"), Path("theirs")), EEXIST);
        EXPECT_EQ(RenameNoReplace(Path("mine"), Path("there")), EEXIST);
        EXPECT_EQ(RenameNoReplace(Path("mine"), Path("dangling")), EEXIST);
        EXPECT_EQ(RenameNoReplace(Path("mine"), Path("nowhere/mine")), ENOENT);
        EXPECT_EQ(Get("mine"), "mine");
        EXPECT_EQ(Get("theirs"), "theirs");
        EXPECT_EQ(EntryType(Path("dangling")), FileKind::kLink);

        const FileIdentity before = IdentityOf(Path("mine"));
        FileIdentity moved;
        EXPECT_EQ(RenameNoReplace(Path("mine"), Path("there/mine"), &moved), 0);
        EXPECT_EQ(EntryType(Path("mine")), FileKind::kNothing);
        EXPECT_EQ(Get("there/mine"), "mine");
        EXPECT_TRUE(moved == IdentityOf(Path("there/mine")));
        EXPECT_EQ(moved.inode, before.inode);

        ASSERT_EQ(symlink(Path("theirs").c_str(), Path("link").c_str()), 0);
        EXPECT_EQ(RenameNoReplace(Path("link"), Path("there/link")), 0);
        EXPECT_EQ(EntryType(Path("there/link")), FileKind::kLink);
        EXPECT_EQ(Get("theirs"), "theirs");
        SetRenameCannotRefuseToReplace(false);
    }
}

// What the game itself leaves in a folder is told from anything else there by the names as the
// system spells them, a name without a Latin-1 spelling too; a folder that cannot be read, or a link
// in a folder's place, holds anything.
TEST_F(Folders, AFolderHoldsOnlyTheNamesTakenWhereEveryEntryIsOne) {
    const auto kept = [](const std::string& name) { return IsKeptAsDamagedName(name) || IsLeftTemporaryName(name); };
    const struct {
        const char* what;
        std::vector<std::string> names;
        bool only;
    } cases[] = {
        {"nothing", {}, true},
        {"a temporary and a kept copy", {".player.xml.bx2-tmp-a1B2c3", "player.xml.damaged"}, true},
        {"a temporary's name with five letters", {".player.xml.bx2-tmp-a1B2c"}, false},
        {"a file of someone's beside", {"player.xml.damaged", ".player.xml.backup"}, false},
        {"a name without a Latin-1 spelling", {"\xe6\x97\xa5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CreateDir(Path("folder")));
        for (const std::string& name : c.names) Put("folder/" + name, "x");
        EXPECT_EQ(HoldsOnly(Path("folder"), +kept), c.only);
        std::filesystem::remove_all(Path("folder"));
    }
    EXPECT_FALSE(HoldsOnly(Path("missing"), +kept));
    // Listed whole, each name as game text: its Latin-1 spelling, or, with none, its own bytes held.
    ASSERT_TRUE(CreateDir(Path("named")));
    Put("named/caf\xc3\xa9", "x");
    Put("named/\xe6\x97\xa5", "x");
    std::vector<std::string> names;
    ASSERT_TRUE(ListWholeFolderNoLink(Path("named"), names));
    EXPECT_EQ(names, (std::vector<std::string>{std::string("\0\xe6\x97\xa5\0", 5), "caf\xe9"}));
    ASSERT_TRUE(CreateDir(Path("empty")));
    ASSERT_EQ(symlink(Path("empty").c_str(), Path("link").c_str()), 0);
    EXPECT_FALSE(HoldsOnly(Path("link"), +kept));
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(Path("empty").c_str(), 0300), 0);
        EXPECT_FALSE(HoldsOnly(Path("empty"), +kept));
        ASSERT_EQ(chmod(Path("empty").c_str(), 0700), 0);
    }
}

// The tests' check of the game's changes of files sees each change before it is made, and one it
// refuses fails as the system's own would, changing nothing.
TEST_F(Folders, AChangeTheCheckRefusesFailsAndChangesNothing) {
    Put("file", "old");
    std::vector<std::string> seen;
    SetFileChangeCheck([&](const char* change, const std::string& path) {
        seen.push_back(std::string(change) + " " + path.substr(root_.size()));
        return std::string(change) != "rename";
    });
    EXPECT_EQ(WriteWholeFile(Path("file"), "new"), 0);
    EXPECT_NE(RenameNoReplace(Path("file"), Path("moved")), 0);
    EXPECT_TRUE(CreateDir(Path("folder")));
    EXPECT_TRUE(DeleteEmptyDir(Path("folder")));
    SetFileChangeCheck(nullptr);
    EXPECT_EQ(Get("file"), "old");
    EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"file"});
    // The write's steps in order, on its temporary but for the rename: its mode given and its text
    // synced to the disk before the rename, and the temporary removed once the rename is refused.
    ASSERT_FALSE(seen.empty());
    const std::string temp = seen[0].substr(std::string("create ").size());
    EXPECT_TRUE(temp.starts_with(".file.bx2-tmp-")) << temp;
    EXPECT_EQ(seen, (std::vector<std::string>{"create " + temp, "chmod " + temp, "fsync " + temp, "rename file",
                                              "unlink " + temp, "rename moved", "mkdir folder", "rmdir folder"}));
}

// A damaged file is kept under the first free name of the series, the last one too; where every
// name is taken, it stays where it is.
TEST_F(Folders, ADamagedFileIsKeptUnderTheLastFreeNameAndStaysWhereNoneIsFree) {
    Put("prefs.xml", "damaged");
    TakeEveryKeptName(Path("prefs.xml"));
    const std::string last = "prefs.xml.damaged-" + std::to_string(kNumberedNames);
    ASSERT_EQ(unlink(Path(last).c_str()), 0);
    EXPECT_EQ(KeepAsDamaged(Path("prefs.xml")), Path(last));
    EXPECT_EQ(Get(last), "damaged");
    EXPECT_EQ(EntryType(Path("prefs.xml")), FileKind::kNothing);

    Put("prefs.xml", "damaged again");
    EXPECT_EQ(KeepAsDamaged(Path("prefs.xml")), "");
    EXPECT_EQ(Get("prefs.xml"), "damaged again");
    EXPECT_EQ(Get(last), "damaged");
}

// A listing broken off part-way (an I/O error, brought about through the tests' check) is no
// listing of the whole folder, wherever it breaks: no names, and the folder holds anything.
TEST_F(Folders, AListingBrokenOffGivesNoNames) {
    ASSERT_TRUE(CreateDir(Path("folder")));
    for (const char* name : {"a", "b", "c"}) Put(std::string("folder/") + name, "x");
    const auto any = [](const std::string&) { return true; };
    for (const size_t at : {0, 1, 3}) {
        SCOPED_TRACE("broken off after " + std::to_string(at) + " names");
        SetFolderListingCheck([&](const std::string& folder, size_t read) {
            EXPECT_EQ(folder, Path("folder"));
            return read < at;
        });
        std::vector<std::string> names = {"stale"};
        EXPECT_FALSE(ListWholeFolderNoLink(Path("folder"), names));
        EXPECT_EQ(names, std::vector<std::string>{});
        EXPECT_FALSE(HoldsOnly(Path("folder"), +any));
    }
    SetFolderListingCheck(nullptr);
    std::vector<std::string> names;
    EXPECT_TRUE(ListWholeFolderNoLink(Path("folder"), names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// An entry that cannot be removed (in a folder its user may not change) does not stop a player's
// deletion: everything else goes but the kept copies, whatever stands after it in the listing, and
// the answer is that not all went.
TEST_F(Folders, DeletingAFolderRemovesAllItCanPastAnEntryThatCannotGo) {
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    const std::string folder = Path("player");
    ASSERT_TRUE(CreateDir(folder));
    if (geteuid() == 0) ASSERT_EQ(chown(folder.c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    const ChildResult run = RunInChild([&] {
        WithoutRights();
        const auto put = [&](const std::string& name) {
            if (!std::ofstream(folder + "/" + name).put('x')) std::_Exit(101);
        };
        for (const char* name : {"player.xml", "player.xml.damaged", "save_classic.xml"}) put(name);
        if (mkdir((folder + "/replays").c_str(), 0755) != 0 || mkdir((folder + "/stuck").c_str(), 0755) != 0) {
            std::_Exit(102);
        }
        put("replays/1.xml");
        put("stuck/held.xml");
        if (chmod((folder + "/stuck").c_str(), 0555) != 0) std::_Exit(103);
        // Something removable after it in the listing, or nothing would show it is reached.
        const auto lastListed = [&] {
            std::vector<std::string> names;
            DIR* dir = opendir(folder.c_str());
            while (const dirent* entry = dir ? readdir(dir) : nullptr) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            if (dir) closedir(dir);
            return names.empty() ? std::string() : names.back();
        };
        for (int i = 0; lastListed() == "stuck"; ++i) put("after-" + std::to_string(i));
        std::_Exit(DeleteDirKeepingDamaged(folder) ? 1 : 0);
    });
    // 1: said to be emptied; 100 and up: not set up.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(LoadDir(folder), (std::vector<std::string>{"player.xml.damaged", "stuck"}));
    EXPECT_EQ(LoadDir(folder + "/stuck"), std::vector<std::string>{"held.xml"});
    ASSERT_EQ(chmod((folder + "/stuck").c_str(), 0755), 0);
}

TEST(AppFile, IsThisTestProgram) {
    std::string exe = AppFile();
    EXPECT_EQ(FileType(exe), FileKind::kFile);
    EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "platform_tests");
}
using Volumes = TempFolder;

TEST_F(Volumes, ListedAndFoundForAPath) {
    std::vector<VolumeEntry> volumes = ListVolumes();
    ASSERT_FALSE(volumes.empty());
    bool root = false;
    for (const VolumeEntry& v : volumes) {
        if (v.mountPoint != "/") continue;
        root = true;
        EXPECT_EQ(v.name, "/");
        EXPECT_TRUE(v.available);
        EXPECT_GT(v.size, 0);
        EXPECT_FALSE(v.device.empty());
    }
    EXPECT_TRUE(root);

    // The temporary folder's volume is the listed mount point nearest to it.
    char* real = realpath(root_.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string here = std::string(real) + "/";
    std::free(real);
    std::string nearest;
    for (const VolumeEntry& v : volumes) {
        std::string mount = v.mountPoint == "/" ? "/" : v.mountPoint + "/";
        if (here.rfind(mount, 0) == 0 && mount.size() > nearest.size()) nearest = mount;
    }
    VolumeEntry found = VolumeOf(root_);
    EXPECT_TRUE(found.available);
    EXPECT_EQ(found.mountPoint == "/" ? "/" : found.mountPoint + "/", nearest);
    EXPECT_GT(found.size, 0);
    EXPECT_LE(found.freeSpace, found.size);
    EXPECT_FALSE(found.type.empty());

    VolumeEntry missing = VolumeOf(Path("nothing/here"));
    EXPECT_FALSE(missing.available);
    EXPECT_EQ(missing.mountPoint, "");
    EXPECT_EQ(missing.size, 0);
}

}  // namespace
