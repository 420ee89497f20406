// Tests of files and folders: whole-file reading and safe writing, listings, deleting,
// the data and per-user folders, and volumes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "platform/runtime.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

// A fresh folder for one test, removed afterwards without using the code under test.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        root_ = scratch_.path() + "/";
    }
    // Paths here are plain ASCII unless a test says otherwise, so Latin-1 and UTF-8 agree.
    std::string Path(const std::string& name) const { return root_ + name; }
    void Put(const std::string& name, const std::string& text) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string Get(const std::string& name) const {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(Path(name), text)) << name;
        return text;
    }
    int ModeOf(const std::string& name) const {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    ScratchFolder scratch_;
    std::string root_;
};

using WholeFile = TempFolder;

TEST_F(WholeFile, WriteReplacesTheFileAndSetsTheMode) {
    const int modes[] = {0444, 0744, 0644};
    for (int mode : modes) {
        // Each round replaces the previous file, read-only or not.
        std::string text = "mode " + std::to_string(mode) + std::string("\0\xFF\r\n", 4);
        EXPECT_EQ(WriteWholeFile(Path("player.xml"), text, mode), 1);
        EXPECT_EQ(Get("player.xml"), text);
        EXPECT_EQ(ModeOf("player.xml"), mode);
    }
    EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"player.xml"}) << "a temporary file was left behind";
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

// What stands at the name is looked at again as the last thing before the rename: what was put in
// place of the file while the text was written stays, but for a plain file, which the write
// replaces.
TEST_F(WholeFile, WhatTakesTheFilesPlaceWhileTheTextIsWrittenIsLookedAtBeforeTheRename) {
    const struct {
        const char* what;
        int written;
    } cases[] = {{"<named pipe>", -1}, {"<socket>", -1}, {"<link to elsewhere>", -1}, {"a person's", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("prefs.xml", "old");
        SetFileChangeCheck([&](const char* change, const std::string& path) {
            if (std::string(change) == "rename") {
                std::filesystem::remove(path);
                PlaceAt(path, c.what);
            }
            return true;
        });
        EXPECT_EQ(WriteWholeFile(Path("prefs.xml"), "new"), c.written);
        SetFileChangeCheck(nullptr);
        EXPECT_EQ(WhatStandsAt(Path("prefs.xml")), c.written == 1 ? "new" : c.what);
        EXPECT_EQ(LoadDir(root_), std::vector<std::string>{"prefs.xml"}) << "the temporary was left";
        std::filesystem::remove(Path("prefs.xml"));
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
    // By the pattern's name, but no plain file of the user's.
    ASSERT_TRUE(CreateDir(Path(".folder.bx2-tmp-a1B2c3")));
    Put(".folder.bx2-tmp-a1B2c3/.prefs.xml.bx2-tmp-a1B2c3", "below");
    ASSERT_EQ(symlink(Path("prefs.xml").c_str(), Path(".link.bx2-tmp-a1B2c3").c_str()), 0);
    ASSERT_EQ(mkfifo(Path(".pipe.bx2-tmp-a1B2c3").c_str(), 0600), 0);
    Put(".others.bx2-tmp-a1B2c3", "another user's");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(Path(".others.bx2-tmp-a1B2c3").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(RemoveLeftTemporaries(root_), root ? 4 : 5);
    std::vector<std::string> kept = {".folder.bx2-tmp-a1B2c3", ".link.bx2-tmp-a1B2c3", ".pipe.bx2-tmp-a1B2c3",
                                     "player.xml"};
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
                             ".player.xml.a1B2c3", ".player.xml.bx2-tmp-a1B2c3.old"}) {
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
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[0].starts_with("create .file.bx2-tmp-")) << seen[0];
    EXPECT_EQ(seen[1], "rename file");
    EXPECT_TRUE(seen[2].starts_with("unlink .file.bx2-tmp-")) << seen[2];
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 3, seen.end()),
              (std::vector<std::string>{"rename moved", "mkdir folder", "rmdir folder"}));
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

// Sets environment variables for one test and puts them back afterwards.
class Env {
public:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class KnownFolders : public TempFolder {
protected:
    Env env_;
};

TEST_F(KnownFolders, DataFolderOverrideAlwaysEndsInSlash) {
    const char* values[] = {"/opt/bx2/data", "/opt/bx2/data/"};
    for (const char* value : values) {
        env_.Set("BX2_DATA_DIR", value);
        EXPECT_EQ(DataFolder(), "/opt/bx2/data/") << value;
    }
    env_.Set("BX2_DATA_DIR", "/opt/caf\xC3\xA9");
    EXPECT_EQ(DataFolder(), "/opt/caf\xE9/");
}

TEST_F(KnownFolders, DataFolderBesideTheExecutable) {
    env_.Set("BX2_DATA_DIR", nullptr);
    std::string exe = AppFile();
    std::string guess = exe.substr(0, exe.find_last_of('/')) + "/../share/brondelvix2";
    std::string folder = DataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char* real = realpath(guess.c_str(), nullptr);
    if (real) {
        EXPECT_EQ(folder, std::string(real) + "/") << "an existing data folder is given as a clean path";
        EXPECT_EQ(folder.find("/../"), std::string::npos);
        std::free(real);
    } else {
        EXPECT_EQ(folder, guess + "/");
    }
}

TEST_F(KnownFolders, UserFolderFollowsXdgThenHome) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg, home;
        std::string base;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", root_ + "xdg", root_ + "home", root_ + "xdg"},
        {"XDG_DATA_HOME with a slash", root_ + "xdg2/", root_ + "home", root_ + "xdg2"},
        {"HOME alone", std::nullopt, root_ + "home", root_ + "home/.local/share"},
        {"empty XDG_DATA_HOME", std::string(), root_ + "h2", root_ + "h2/.local/share"},
        {"relative XDG_DATA_HOME", std::string("rel/data"), root_ + "h3", root_ + "h3/.local/share"},
    };
    for (const Case& c : cases) {
        env_.Set("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
        env_.Set("HOME", c.home ? c.home->c_str() : nullptr);
        EXPECT_EQ(UserAppFolder(), c.base) << c.name;
        EXPECT_EQ(UserFolder(), c.base + "/Vostrand/Brondelvix 2!/") << c.name;
        // The base is made so the game's one-level CreateDir calls can work below it.
        EXPECT_EQ(FileType(c.base), FileKind::kFolder) << c.name;
    }
    EXPECT_EQ(FileType(root_ + "rel"), FileKind::kNothing);
}

TEST_F(KnownFolders, HomeFallsBackToTheAccountsHome) {
    env_.Set("HOME", (root_ + "me").c_str());
    EXPECT_EQ(HomeFolder(), root_ + "me");
    env_.Set("HOME", nullptr);
    std::string home = HomeFolder();
    EXPECT_FALSE(home.empty());
    EXPECT_EQ(home[0], '/');
    // A relative one would name another folder from each folder the game starts in.
    env_.Set("HOME", "me");
    EXPECT_EQ(HomeFolder(), home);
}

TEST_F(KnownFolders, TheFoldersTheGameMakesAreTheUsersAloneWhateverTheUmaskAndOnesThereKeepTheirModes) {
    for (const mode_t mask : {0000, 0022, 0077, 0277}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const std::string round = "umask" + std::to_string(mask);
        env_.Set("XDG_DATA_HOME", Path(round + "/data home/share").c_str());
        const mode_t before = umask(mask);
        const std::string base = UserAppFolder();
        const bool made = CreateDir(base + "/Vostrand");
        const int written = WriteWholeFile(base + "/Vostrand/prefs.xml", "prefs", 0444);
        umask(before);
        EXPECT_EQ(base, Path(round + "/data home/share"));
        EXPECT_TRUE(made);
        EXPECT_EQ(written, 1);
        for (const std::string folder : {"", "/data home", "/data home/share", "/data home/share/Vostrand"}) {
            EXPECT_EQ(ModeOf(round + folder), 0700) << round + folder;
        }
        EXPECT_EQ(ModeOf(round + "/data home/share/Vostrand/prefs.xml"), 0444) << "a file keeps its own mode";
    }

    // Folders already there are the user's to set.
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("shared").c_str(), 0755), 0);
    env_.Set("XDG_DATA_HOME", Path("shared").c_str());
    EXPECT_EQ(UserAppFolder(), Path("shared"));
    EXPECT_TRUE(CreateDir(Path("shared")));
    EXPECT_EQ(ModeOf("shared"), 0755);
}

TEST_F(KnownFolders, XdgUserFoldersFromUserDirsFile) {
    std::string home = root_ + "home";
    ASSERT_TRUE(CreateDir(home));
    ASSERT_TRUE(CreateDir(root_ + "config"));
    Put("config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
        "XDG_MUSIC_DIR=\"$HOME\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Caf\xC3\xA9 \\\"pics\\\"\"\n"
        "XDG_VIDEOS_DIR=\"relative/videos\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME/\xE2\x82\xAC\"\n"
        "#XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
    env_.Set("HOME", home.c_str());
    env_.Set("XDG_CONFIG_HOME", (root_ + "config").c_str());
    struct Case {
        const char* name;
        std::string folder;
    };
    const Case cases[] = {
        {"DESKTOP", home + "/Desktop"},
        {"documents", "/srv/docs"},
        {"MUSIC", home},
        {"PICTURES", home + "/Caf\xE9 \"pics\""},
        {"VIDEOS", ""},
        {"PUBLICSHARE", SystemNameToGame(home + "/\xE2\x82\xAC")},  // no Latin-1 spelling: its own bytes
        {"TEMPLATES", ""},
        {"DOWNLOAD", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(XdgUserFolder(c.name), c.folder) << c.name;

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    env_.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(XdgUserFolder("DESKTOP"), "");
    ASSERT_TRUE(CreateDir(home + "/.config"));
    Put("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(XdgUserFolder("DESKTOP"), home + "/Schreibtisch");
}

// Folders the system names in scripts other than Latin-1: a desktop names the download folder
// in the user's language, and a home folder may be named so too. One is also Latin-1 bytes on a
// UTF-8 system, which spell a name in the game's own text as well.
struct OtherScript {
    const char* name;
    std::string folder;  // as the system spells it
    std::string shown;   // as the game draws it
};
const OtherScript kOtherScripts[] = {
    {"Cyrillic", "Игры", "????"},
    {"Japanese", "ダウンロード", "??????"},
    {"Latin-1 letters among others", "Zoë и Ёж", "Zo\xEB ? ??"},
    {"not UTF-8", "caf\xE9", "caf?"},
};

TEST_F(KnownFolders, AFolderTheSystemNamesInAnyScriptIsUsedByteForByte) {
    namespace fs = std::filesystem;
    for (const OtherScript& script : kOtherScripts) {
        SCOPED_TRACE(script.name);
        const std::string real = root_ + script.folder;
        ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
        env_.Set("BX2_DATA_DIR", (real + "/").c_str());
        const std::string data = DataFolder();
        ASSERT_EQ(data.back(), '/');
        EXPECT_EQ(FileType(data), FileKind::kFolder);

        // The game's own names below it keep their Latin-1 spelling, in UTF-8 on disk.
        const std::string file = data + "caf\xE9.xml";
        EXPECT_EQ(WriteWholeFile(file, "level", 0444), 1);
        EXPECT_TRUE(fs::is_regular_file(real + "/caf\xC3\xA9.xml"));
        std::string text;
        EXPECT_TRUE(ReadWholeFile(file, text));
        EXPECT_EQ(text, "level");
        EXPECT_EQ(FileSize(file), 5);
        EXPECT_EQ(ModeOf(script.folder + "/caf\xC3\xA9.xml"), 0444);
        EXPECT_TRUE(SetFileMode(file, 0644));
        EXPECT_EQ(ModeOf(script.folder + "/caf\xC3\xA9.xml"), 0644);
        EXPECT_TRUE(CreateDir(data + "packs"));
        EXPECT_TRUE(fs::is_directory(real + "/packs"));

        // Listed whatever the folder above is called; a name inside with no Latin-1 spelling
        // stays out.
        Put(script.folder + "/Уровень.xml", "");
        const std::vector<std::string> listed = {"caf\xE9.xml", "packs"};
        EXPECT_EQ(LoadDir(data), listed);
        TDirHandle* dir = ReadDir(data);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(NextFile(dir), ".");
        CloseDir(dir);
        EXPECT_TRUE(VolumeOf(data + "packs").available);

        // Shown with '?' for what Latin-1 lacks, and said to the system as it is.
        const std::string message = "Please see the file named \"" + data + "caf\xE9.xml\" for details.";
        EXPECT_EQ(ShownText(message),
                  "Please see the file named \"" + root_ + script.shown + "/caf\xE9.xml\" for details.");
        EXPECT_EQ(Latin1ToUtf8(message), "Please see the file named \"" + real + "/caf\xC3\xA9.xml\" for details.");

        EXPECT_TRUE(DeleteFile(file));
        EXPECT_TRUE(DeleteDir(data + "packs"));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(real)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"Уровень.xml"});
    }
    // A Latin-1 name beside the one in Latin-1 bytes is still its own file.
    EXPECT_EQ(WriteWholeFile(root_ + "caf\xE9.xml", "beside", 0644), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ + "caf\xC3\xA9.xml"));
}

TEST_F(KnownFolders, PerUserFolderUnderAHomeOrDataHomeInAnyScript) {
    for (const OtherScript& script : kOtherScripts) {
        SCOPED_TRACE(script.name);
        const std::string home = root_ + script.folder;
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        env_.Set("HOME", home.c_str());
        struct Case {
            const char* what;
            std::optional<std::string> xdg;
            std::string base;  // as the system spells it
        };
        const Case cases[] = {
            {"HOME alone", std::nullopt, home + "/.local/share"},
            {"XDG_DATA_HOME", home + "/Данные/", home + "/Данные"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            env_.Set("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
            testing::internal::CaptureStderr();
            const std::string base = UserAppFolder();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing to say";
            EXPECT_EQ(Latin1ToUtf8(base), c.base);
            EXPECT_TRUE(std::filesystem::is_directory(c.base));
            EXPECT_EQ(UserFolder(), base + "/Vostrand/Brondelvix 2!/");
            // The game makes its folders one level at a time below it.
            EXPECT_TRUE(CreateDir(base + "/Vostrand"));
            EXPECT_TRUE(std::filesystem::is_directory(c.base + "/Vostrand"));
        }
        EXPECT_EQ(Latin1ToUtf8(HomeFolder()), home);

        // The XDG user folders, below a home named so and named so themselves.
        const std::string config = home + "/.config";
        ASSERT_TRUE(std::filesystem::create_directory(config));
        env_.Set("XDG_CONFIG_HOME", config.c_str());
        Put(script.folder + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
        EXPECT_EQ(Latin1ToUtf8(XdgUserFolder("MUSIC")), home + "/Музыка");
    }
}

// A per-user folder named in UTF-8 and a data folder whose bytes are its Latin-1 spelling (an old
// disk's), or the other way round in Cyrillic: whichever the game asks for first, each keeps its
// own files.
TEST_F(KnownFolders, FoldersSpeltAlikeInTheGameKeepTheirOwnFiles) {
    struct Pair {
        const char* what;
        std::string dataHome, data;  // as the system spells them
    };
    const Pair pairs[] = {
        {"caf\xC3\xA9 and caf\\xE9", "caf\xC3\xA9", "caf\xE9"},
        {"\xC3\x90\xC2\xA7 and \xD0\xA7", "\xC3\x90\xC2\xA7", "\xD0\xA7"},
    };
    int round = 0;
    for (const Pair& pair : pairs) {
        for (const bool dataFirst : {true, false}) {
            SCOPED_TRACE(std::string(pair.what) + (dataFirst ? ", the data folder first" : ", the per-user first"));
            const std::string above = root_ + std::to_string(++round) + "/";
            ASSERT_TRUE(std::filesystem::create_directories(above + pair.data));
            env_.Set("BX2_DATA_DIR", (above + pair.data + "/").c_str());
            env_.Set("XDG_DATA_HOME", (above + pair.dataHome).c_str());
            std::string data, user;
            if (dataFirst) data = DataFolder();
            user = UserAppFolder();
            if (!dataFirst) data = DataFolder();
            EXPECT_EQ(WriteWholeFile(data + "in-data", "data"), 1);
            EXPECT_EQ(WriteWholeFile(user + "/in-user", "user"), 1);
            EXPECT_TRUE(std::filesystem::is_regular_file(above + pair.data + "/in-data"));
            EXPECT_TRUE(std::filesystem::is_regular_file(above + pair.dataHome + "/in-user"));
            EXPECT_EQ(LoadDir(data), std::vector<std::string>{"in-data"});
            // The game's own folder is made with the data home it lies in.
            EXPECT_EQ(LoadDir(user), (std::vector<std::string>{"Vostrand", "in-user"}));
        }
    }
}

TEST_F(KnownFolders, APerUserFolderThatCannotBeMadeGivesWayToTheTemporaryFolderAndSaysSo) {
    // A file where a folder of the path should be stops even the superuser.
    Put("Файл", "");
    ASSERT_TRUE(CreateDir(Path("temp")));
    struct Case {
        const char* what;
        std::optional<std::string> tmpdir;
        std::string used;
    };
    const Case cases[] = {
        {"TMPDIR", root_ + "temp/", root_ + "temp"},
        {"no TMPDIR", std::nullopt, "/tmp"},
        {"a TMPDIR that is not there", root_ + "gone", "/tmp"},
        {"a relative TMPDIR", std::string("temp"), "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string blocked = root_ + "Файл/" + c.what;
        env_.Set("XDG_DATA_HOME", blocked.c_str());
        env_.Set("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
        testing::internal::CaptureStderr();
        // A folder of the user's own there.
        const std::string used = c.used + "/brondelvix2-" + std::to_string(geteuid());
        EXPECT_EQ(UserAppFolder(), used);
        EXPECT_EQ(UserFolder(), used + "/Vostrand/Brondelvix 2!/");
        // Said once, however often the folder is asked for.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "The folder \"" + blocked + "\" cannot be made (\"" + root_ +
                      "Файл\" is a file): preferences, players and saved games go to \"" + used +
                      "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary folder, "
                      "where they are lost when it is cleared.\n");
    }
}

// The game's own folder in a data home that can be had, and what keeps it from holding the player's
// files there: a data home the user cannot write (a run through sudo left it root's), something of
// someone's in its place, named, or the folder there but not the user's to write. The files go to
// the temporary folder, and the line says why; where that cannot take them either, the game plays on
// from the data home, keeping nothing, and says so. Each row in a process of its own, as the user
// without rights where the tests run as root.
TEST_F(KnownFolders, TheGamesOwnFolderThatCannotBeMadeOrWrittenGivesWayToTheTemporaryFolderNamingWhatStandsThere) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    const uid_t user = root ? kUserWithoutRights : geteuid();
    // The user's own, where the tests run as root; the test's user owns everything otherwise.
    const auto users = [&](const std::string& path) {
        if (root) {
            ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
        }
    };
    // Not the user's to write: another user's, or, where the tests run as the user, without the right.
    const auto closed = [&](const std::string& path) {
        fs::create_directories(path);
        if (root) {
            ASSERT_EQ(lchown(path.c_str(), 0, 0), 0) << path;
        }
        ASSERT_EQ(chmod(path.c_str(), root ? 0755 : 0555), 0) << path;
    };
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string home = Path("data home"), own = home + "/Vostrand/Brondelvix 2!";
    const std::string temp = Path("temp"), fallback = temp + "/brondelvix2-" + std::to_string(user);
    const std::string goes = ": preferences, players and saved games go to \"" + fallback +
                             "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                             "folder, where they are lost when it is cleared.\n";
    const std::string keptNowhere = " either: preferences, players and saved games cannot be kept in this run.\n";
    const std::string madeNot = "The folder \"" + own + "\" cannot be made (";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string said;
        bool fallsBack;
        std::string tmpdir = "";  // the temporary folder's when not empty
    } cases[] = {
        {"nothing in the way", [] {}, "", false},
        {"a link to a folder of the user's",
         [&] {
             fs::create_directories(Path("elsewhere"));
             users(Path("elsewhere"));
             fs::create_directory_symlink(Path("elsewhere"), home + "/Vostrand");
         },
         "", false},
        {"a data home the user cannot write", [&] { closed(home); }, madeNot + "Permission denied)" + goes, true},
        {"its folder there, not the user's to write", [&] { closed(own); },
         "The folder \"" + own + "\" cannot be written (Permission denied)" + goes, true},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo((home + "/Vostrand").c_str(), 0666), 0); },
         madeNot + "\"" + home + "/Vostrand\" is a named pipe)" + goes, true},
        {"a link to a device",
         [&] {
             fs::create_directories(home + "/Vostrand");
             fs::create_symlink("/dev/null", own);
         },
         madeNot + "\"" + own + "\" is a link to a device)" + goes, true},
        {"a file",
         [&] {
             fs::create_directories(home + "/Vostrand");
             std::ofstream(own) << "x";
         },
         madeNot + "\"" + own + "\" is a file)" + goes, true},
        {"a link that leads nowhere", [&] { fs::create_symlink(Path("gone"), home + "/Vostrand"); },
         madeNot + "\"" + home + "/Vostrand\" is a link to nothing)" + goes, true},
        {"nor a folder of the user's own in the temporary folder",
         [&] {
             closed(home);
             closed(Path("closed"));
         },
         "The folder \"" + Path("closed") + "/brondelvix2-" + std::to_string(user) +
             "\" cannot be used (Permission denied), and no new one can be made beside it (Permission denied).\n" +
             madeNot + "Permission denied); in the temporary folder, no folder of this user's alone can be had" +
             keptNowhere,
         false, Path("closed")},
        {"nor the game's folder there",
         [&] {
             closed(home);
             fs::create_directories(fallback);
             ASSERT_EQ(chmod(fallback.c_str(), 0700), 0);
             users(fallback);
             ASSERT_EQ(mkfifo((fallback + "/Vostrand").c_str(), 0666), 0);
             users(fallback + "/Vostrand");
         },
         madeNot + "Permission denied); in the temporary folder, \"" + fallback +
             "/Vostrand/Brondelvix 2!\" cannot be made (\"" + fallback + "/Vostrand\" is a named pipe)" + keptNowhere,
         false},
    };
    const auto clear = [&] {
        // Only a folder itself: a row puts a link to a device in the game's folder's place.
        for (const std::string& folder : {home, own, Path("closed")}) {
            if (fs::is_directory(fs::symlink_status(folder))) chmod(folder.c_str(), 0755);
        }
        std::error_code absent;
        for (const std::string& folder : {home, temp, Path("closed"), Path("elsewhere")})
            fs::remove_all(folder, absent);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        fs::create_directories(home);
        users(home);
        fs::create_directories(temp);
        ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
        c.plant();
        const ChildResult run = RunInChild([&] {
            WithoutRights();
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("TMPDIR", (c.tmpdir.empty() ? temp : c.tmpdir).c_str(), 1);
            std::printf("%s", UserAppFolder().c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, c.fallsBack ? fallback : home);
        EXPECT_EQ(run.err, c.said);
        if (c.fallsBack) {
            EXPECT_TRUE(fs::is_directory(fallback + "/Vostrand/Brondelvix 2!"));
        }
        if (c.said.empty()) {
            EXPECT_TRUE(fs::is_directory(own)) << "made with the data home";
        }
    }
    clear();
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
