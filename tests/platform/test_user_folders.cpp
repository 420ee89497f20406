// Tests of where the game's files live: the data folder, the per-user folder and its fallback in the
// temporary folder, home and the XDG folders.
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
#include "support/users_mount.h"

namespace {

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

// The data folder as the system finds it through its links, its path ending in "/" as the game
// gives it: what stands at the folder's own path told apart from a folder with no "data" in it (the
// player was told a plain file or nothing "holds no folder named data", and to let their user into a
// loop of links), and what keeps the game from "data" there. A folder's modes are the end-to-end
// tests' (tests/app/alert_e2e.cpp), where a user without rights runs the game.
TEST_F(KnownFolders, TheDataFolderIsLookedAtThroughItsLinksAndWhatStandsAtItsPathIsToldApart) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> placed;  // below the case's folder, in order
        const char* folder;                                       // the data folder there
        DataFolderFault fault;
    };
    const Case cases[] = {
        {"a folder whose data holds a file",
         {{"game/data/strings.xml", "<strings/>"}},
         "game",
         DataFolderFault::kThere},
        {"a link to it",
         {{"game/data/strings.xml", "<strings/>"}, {"link", "<link to game>"}},
         "link",
         DataFolderFault::kThere},
        {"a folder whose data is empty", {{"game/data", "<folder>"}}, "game", DataFolderFault::kDataEmpty},
        {"a folder without data", {{"game", "<folder>"}}, "game", DataFolderFault::kNoDataFolder},
        {"a folder whose data is a plain file", {{"game/data", "text"}}, "game", DataFolderFault::kNoDataFolder},
        {"a folder whose data is a link to nothing",
         {{"game/data", "<link to gone>"}},
         "game",
         DataFolderFault::kNoDataFolder},
        {"a folder whose data is a loop of links",
         {{"game/data", "<link to data>"}},
         "game",
         DataFolderFault::kNoDataFolder},
        {"nothing", {}, "game", DataFolderFault::kFolderNotThere},
        {"a link to nothing", {{"link", "<link to gone>"}}, "link", DataFolderFault::kFolderNotThere},
        {"a path through a plain file", {{"game", "text"}}, "game/share", DataFolderFault::kFolderNotThere},
        {"a plain file", {{"game", "text"}}, "game", DataFolderFault::kFolderIsNoFolder},
        {"a link to a plain file",
         {{"game", "text"}, {"link", "<link to game>"}},
         "link",
         DataFolderFault::kFolderIsNoFolder},
        {"a named pipe", {{"game", "<named pipe>"}}, "game", DataFolderFault::kFolderIsNoFolder},
        {"a loop of links", {{"link", "<link to link>"}}, "link", DataFolderFault::kFolderLoop},
        {"a path through a loop of links", {{"link", "<link to link>"}}, "link/share", DataFolderFault::kFolderLoop},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string below = Path(std::to_string(i)) + "/";
        std::filesystem::create_directory(below);
        for (const auto& [where, what] : c.placed) PlaceAt(below + where, what);
        const DataFolderState state = LookAtDataFolder(below + c.folder + "/");
        EXPECT_EQ(state.fault, c.fault);
        EXPECT_EQ(state.why, "");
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
        {"HOME with slashes at its end", std::nullopt, root_ + "h4//", root_ + "h4/.local/share"},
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
    for (const mode_t mask : {0000, 0022, 0077, 0277, 0777}) {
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
        EXPECT_EQ(ModeOf(round + "/data home/share/Vostrand/prefs.xml"), 0400 | (0044 & ~mask))
            << "a file made anew takes its own mode, the group's and others' rights less the umask";
    }

    // In a folder a group shares (setgid), the folders made keep the setgid bit and the group it gave
    // them, whatever the umask took, so that what is made in them later is the group's too.
    const auto groupOf = [](const std::string& path) {
        struct stat st = {};
        stat(path.c_str(), &st);
        return st.st_gid;
    };
    ASSERT_EQ(mkdir(Path("group").c_str(), 0700), 0);
    // A group other than the user's own, where the tests may give one, the user one of it: root's
    // copy plays in no folder a group may write.
    constexpr gid_t kSharing = 4242;
    if (geteuid() == 0) ASSERT_EQ(chown(Path("group").c_str(), 0, kSharing), 0);
    ASSERT_EQ(chmod(Path("group").c_str(), 02770), 0);
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const gid_t group = groupOf(Path("group"));
    const ChildResult sharing = RunInChild([&] {
        if (geteuid() == 0 && (setgroups(1, &kSharing) != 0 || setresgid(kSharing, kSharing, kSharing) != 0 ||
                               setresuid(kUserWithoutRights, kUserWithoutRights, kUserWithoutRights) != 0)) {
            std::_Exit(100);
        }
        setenv("XDG_DATA_HOME", Path("group/data home").c_str(), 1);
        umask(0277);
        std::printf("%s", UserAppFolder().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(sharing.exitStatus, 0) << sharing.err;
    EXPECT_EQ(sharing.out, Path("group/data home")) << sharing.err;
    for (const std::string folder : {"/data home", "/data home/Vostrand", "/data home/Vostrand/Brondelvix 2!"}) {
        EXPECT_EQ(ModeOf("group" + folder), 02700) << folder;
        EXPECT_EQ(groupOf(Path("group" + folder)), group) << folder;
    }

    // Folders already there are the user's to set.
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("shared").c_str(), 0755), 0);
    env_.Set("XDG_DATA_HOME", Path("shared").c_str());
    EXPECT_EQ(UserAppFolder(), Path("shared"));
    EXPECT_TRUE(CreateDir(Path("shared")));
    EXPECT_EQ(ModeOf("shared"), 0755);
}

namespace fs = std::filesystem;

// Another user, whose files a copy run as root may be pointed at; the system has no record of them.
constexpr uid_t kAnotherUser = 12345;

// The words that end a copy run as root on another user's files, naming what is theirs.
std::string AmongOthersFiles(const std::string& path) {
    return "Brondelvix 2! was started as root, and \"" + path + "\" is another user's (number " +
           std::to_string(kAnotherUser) +
           "). As root it plays on root's own files alone, never among another user's. Start the game as that user, "
           "without sudo.";
}

// The words that end it where another user may write in a folder of root's on the way, or a file of
// root's it reads or writes there (`what`).
std::string OpenToOthers(const std::string& path, const std::string& writers, const std::string& what = "folder",
                         const std::string& pointed = "the data home (XDG_DATA_HOME)") {
    return "Brondelvix 2! was started as root, and \"" + path + "\" may be written by " + writers +
           ". As root it plays only where no other user can change its files, never where another could put their "
           "own in the place of root's: make that " +
           what + " root's alone, or point " + pointed + " at a folder of root's own.";
}

// The words that end it where something on the way cannot be looked at, for the system's reason.
std::string NotLookedAt(const std::string& path, const std::string& why,
                        const std::string& pointed = "the data home (XDG_DATA_HOME)") {
    return "Brondelvix 2! was started as root, and \"" + path + "\" cannot be looked at (" + why +
           "). As root it plays only where it has seen that no other user can change its files: point " + pointed +
           " at a folder of root's own.";
}

// What is placed on the way from the root to root's folder in a case of the look's, and what the
// look names there.
struct WayCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> placed;  // below the case's folder, in order
    std::vector<const char*> theirs;                          // placed, then given to the other user
    const char* dataHome;
    const char* named;                                       // what is named, below the case's folder; null: nothing
    std::vector<std::pair<const char*, mode_t>> modes = {};  // placed, then given these modes
    std::vector<const char*> listed = {};  // placed, then their access list gives the other user write
    std::string writers = "";              // who else may write in what is named; "": it is theirs
    bool file = false;                     // what is named is a file, not a folder
};

// Who may write where root's group may: named as the group of number 0 is.
constexpr char kRootsGroup[] = "<root's group>";

const WayCase kWayCases[] = {
    {"root's own, nothing made yet", {}, {}, "home/.local/share", nullptr},
    {"root's own, through root's link with a way back up",
     {{"elsewhere/home/.local/share/Vostrand/Brondelvix 2!", "<folder>"},
      {"elsewhere/sub", "<folder>"},
      {"home", "<link to elsewhere/sub/../home>"}},
     {},
     "home/.local/share",
     nullptr},
    {"a root's link that leads nowhere", {{"home", "<link to gone>"}}, {}, "home/.local/share", nullptr},
    {"another user's folder as the data home", {{"theirs", "<folder>"}}, {"theirs"}, "theirs", "theirs"},
    {"root's data home in another user's home",
     {{"home/.local/share", "<folder>"}},
     {"home"},
     "home/.local/share",
     "home"},
    {"the game's folder itself another user's",
     {{"home/.local/share/Vostrand/Brondelvix 2!", "<folder>"}},
     {"home/.local/share/Vostrand/Brondelvix 2!"},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!"},
    {"another user's link into root's folder",
     {{"roots/share", "<folder>"}, {"home/.local", "<link to roots>"}},
     {"home/.local"},
     "home/.local/share",
     "home/.local"},
    {"root's link to another user's folder",
     {{"theirs/.local/share", "<folder>"}, {"home", "<link to theirs>"}},
     {"theirs"},
     "home/.local/share",
     "theirs"},
    {"another user's plain file on the way",
     {{"home/.local", "text"}},
     {"home/.local"},
     "home/.local/share",
     "home/.local"},
    {"a root's link with an absolute way to another user's folder",
     {{"theirs/.local/share", "<folder>"}, {"home", "<link to @theirs>"}},
     {"theirs"},
     "home/.local/share",
     "theirs"},
    // Another user who may write in a folder may rename what root keeps in it and put their own
    // in its place, unless the folder is sticky.
    {"a folder above any user may write",
     {{"open/share", "<folder>"}},
     {},
     "open/share",
     "open",
     {{"open", 0777}},
     {},
     "every user"},
    {"a folder above its group may write",
     {{"open/share", "<folder>"}},
     {},
     "open/share",
     "open",
     {{"open", 0775}},
     {},
     kRootsGroup},
    {"a folder above whose access list gives another user write",
     {{"open/share", "<folder>"}},
     {},
     "open/share",
     "open",
     {},
     {"open"},
     "the user number " + std::to_string(kAnotherUser)},
    {"a sticky folder above any user may write",
     {{"open/share", "<folder>"}},
     {},
     "open/share",
     nullptr,
     {{"open", 01777}}},
    {"the game's own folder any user may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!",
     {{"home/.local/share/Vostrand/Brondelvix 2!", 0777}},
     {},
     "every user"},
    {"the game's own folder whose access list gives another user write",
     {{"home/.local/share/Vostrand/Brondelvix 2!", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!",
     {},
     {"home/.local/share/Vostrand/Brondelvix 2!"},
     "the user number " + std::to_string(kAnotherUser)},
    {"the players' folder its group may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players", 0770}},
     {},
     kRootsGroup},
    {"a player's folder any user may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann", "<folder>"},
      {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Bob", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players/Bob",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Bob", 0777}},
     {},
     "every user"},
    {"another user's player folder",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann", "<folder>"}},
     {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann"},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann"},
    // Sticky keeps no one from renaming what is theirs.
    {"a sticky folder above of another user's",
     {{"open/share", "<folder>"}},
     {"open"},
     "open/share",
     "open",
     {{"open", 01777}}},
    // At the game's own levels the game makes names by path: sticky lets another user make one first.
    {"the game's own folder sticky, as /tmp",
     {{"home/.local/share/Vostrand/Brondelvix 2!", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!",
     {{"home/.local/share/Vostrand/Brondelvix 2!", 01777}},
     {},
     "every user"},
    {"data/ sticky, its group may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data", 01770}},
     {},
     kRootsGroup},
    {"the players' folder sticky",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players", 01777}},
     {},
     "every user"},
    {"a player's folder sticky",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann", "<folder>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann", 01777}},
     {},
     "every user"},
    // A link of root's as the game's folder hands the rule on to where it leads.
    {"root's link as the game's folder to a sticky folder",
     {{"sticky", "<folder>"}, {"home/.local/share/Vostrand/Brondelvix 2!", "<link to @sticky>"}},
     {},
     "home/.local/share",
     "sticky",
     {{"sticky", 01777}},
     {},
     "every user"},
    {"root's link as the game's folder to the sticky folder it stands in",
     {{"home/.local/share/Vostrand/Brondelvix 2!", "<link to .>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand",
     {{"home/.local/share/Vostrand", 01777}},
     {},
     "every user"},
    // What root's copy opens in its folders: root's, or another user could change it through a second
    // name or a descriptor they hold.
    {"another user's preferences in root's data/",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml", "<prefs/>"}},
     {"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml"},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml"},
    {"another user's lock in root's folder",
     {{"home/.local/share/Vostrand/Brondelvix 2!/bx2.lock", ""}},
     {"home/.local/share/Vostrand/Brondelvix 2!/bx2.lock"},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/bx2.lock"},
    {"another user's player file in a player's folder of root's",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/player.xml", "<player/>"},
      {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav", "<save/>"}},
     {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav"},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav"},
    {"root's link as the preferences to another user's file",
     {{"theirs.xml", "<prefs/>"}, {"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml", "<link to @theirs.xml>"}},
     {"theirs.xml"},
     "home/.local/share",
     "theirs.xml"},
    // A file of root's another user may write: they may change what root reads, as the preferences'
    // folders, or hold what it writes.
    {"root's preferences any user may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml", "<prefs/>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml", 0666}},
     {},
     "every user",
     true},
    {"root's lock its group may write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/bx2.lock", ""}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/bx2.lock",
     {{"home/.local/share/Vostrand/Brondelvix 2!/bx2.lock", 0660}},
     {},
     kRootsGroup,
     true},
    {"a saved game of root's whose access list gives another user write",
     {{"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/player.xml", "<player/>"},
      {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav", "<save/>"}},
     {},
     "home/.local/share",
     "home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav",
     {},
     {"home/.local/share/Vostrand/Brondelvix 2!/data/players/Ann/Quick.sav"},
     "the user number " + std::to_string(kAnotherUser),
     true},
    {"root's link as the preferences to a file of root's any user may write",
     {{"shared.xml", "<prefs/>"}, {"home/.local/share/Vostrand/Brondelvix 2!/data/prefs.xml", "<link to @shared.xml>"}},
     {},
     "home/.local/share",
     "shared.xml",
     {{"shared.xml", 0666}},
     {},
     "every user",
     true},
};

// A copy run as root looks at the whole way from the root to the game's own folder under the data
// home, as far as it stands, and names the first thing on it that is another user's: a folder at any
// level, not only the nearest, a plain file, and a link of theirs, which is not followed; a link of
// root's is followed, and where it leads looked at the same way. Where the whole way is root's, it
// says nothing, and the look makes nothing.
TEST_F(KnownFolders, ACopyRunAsRootNamesTheFirstThingOfAnotherUsersOnTheWayToItsFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks";
    // Whose group a folder is named for where its group may write.
    const group* rootsGroup = getgrgid(0);
    const std::string theGroup = "the group " + std::string(rootsGroup ? rootsGroup->gr_name : "number 0");
    for (size_t i = 0; i < std::size(kWayCases); ++i) {
        const WayCase& c = kWayCases[i];
        SCOPED_TRACE(c.what);
        const std::string below = Path(std::to_string(i)) + "/";
        fs::create_directory(below);
        // "<link to @theirs>": a link to below + "theirs", by its absolute path.
        for (const auto& [where, what] : c.placed) {
            std::string placed = what;
            if (placed.starts_with("<link to @")) placed = "<link to " + below + placed.substr(10);
            PlaceAt(below + where, placed);
        }
        for (const char* where : c.theirs) {
            EXPECT_EQ(lchown((below + where).c_str(), kAnotherUser, 0), 0) << where;
        }
        for (const auto& [where, mode] : c.modes) EXPECT_EQ(chmod((below + where).c_str(), mode), 0) << where;
        for (const char* where : c.listed) ASSERT_TRUE(GiveWriteByList(below + where, kAnotherUser)) << where;
        const FolderSnapshot before = SnapshotOf(below);
        env_.Set("XDG_DATA_HOME", (below + c.dataHome).c_str());
        const std::string named = c.named ? below + c.named : "";
        EXPECT_EQ(RootsCopyAmongOthersFiles(),
                  !c.named            ? ""
                  : c.writers.empty() ? AmongOthersFiles(named)
                                      : OpenToOthers(named, c.writers == kRootsGroup ? theGroup : c.writers,
                                                     c.file ? "file" : "folder"));
        EXPECT_EQ(SnapshotOf(below), before) << "the look made something";
    }
}

// Root's copy makes the way to its folder a level at a time in the very folders it opened and
// looked at, in a sticky folder any user may write (as /tmp): another user's folder made where
// root's was to be is found and ends the run in the look's words, with nothing made in it, where root's
// own made meanwhile (another step's) is gone on in; a folder swapped after it was opened gets nothing
// made in it; and the mode of a folder just made is mended on that folder alone, never on a link or
// another user's folder put at its name meanwhile.
TEST_F(KnownFolders, ACopyRunAsRootMakesItsWayInTheVeryFoldersItOpened) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's folders";
    const std::string open = Path("open"), share = open + "/share", aside = open + "/aside";
    const std::string elsewhere = Path("elsewhere");
    const auto theirs = [&] { return mkdir(share.c_str(), 0755) == 0 && chown(share.c_str(), kAnotherUser, 0) == 0; };
    const struct {
        const char* what;
        const char* moment;
        std::string at;  // the moment's folder: where the next level is to be made, or the one made
        std::function<bool()> meanwhile;
        bool plays;
    } cases[] = {
        {"another user's folder made where root's was to be", "make", open, theirs, false},
        {"root's own made meanwhile", "make", open, [&] { return mkdir(share.c_str(), 0700) == 0; }, true},
        {"a folder swapped for another user's after it was opened", "make", share,
         [&] { return rename(share.c_str(), aside.c_str()) == 0 && theirs(); }, false},
        {"a link to root's folder put at a folder's name before its mode is mended", "mend", share,
         [&] { return rename(share.c_str(), aside.c_str()) == 0 && symlink(elsewhere.c_str(), share.c_str()) == 0; },
         true},
        {"another user's folder put at its name before its mode is mended", "mend", share,
         [&] { return rename(share.c_str(), aside.c_str()) == 0 && theirs(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(open);
        fs::remove_all(elsewhere);
        ASSERT_TRUE(CreateDir(open));
        ASSERT_EQ(chmod(open.c_str(), 01777), 0) << "a folder any user may write, with the sticky bit";
        ASSERT_TRUE(CreateDir(elsewhere));
        ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
        const ChildResult run = RunInChild([&] {
            setenv("XDG_DATA_HOME", (share + "/data").c_str(), 1);
            if (!RootsCopyAmongOthersFiles().empty()) std::_Exit(3);
            bool done = false;
            SetBetweenSteps([&](const char* moment, const std::string& folder) {
                if (done || std::string(moment) != c.moment || folder != c.at) return;
                done = true;
                if (!c.meanwhile()) std::_Exit(4);
            });
            std::printf("%s", UserAppFolder().c_str());
            std::fflush(stdout);
            std::_Exit(done ? 0 : 5);
        });
        if (c.plays) {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.out, share + "/data") << run.err;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.exitStatus, kCannotGoOnStatus) << run.err;
            EXPECT_EQ(run.err, AmongOthersFiles(share) + "\n");
            EXPECT_TRUE(fs::is_empty(share)) << "made in the other user's folder";
        }
        // Mended on the folder made alone: the other user's and the one the link leads to as they were.
        struct stat st;
        if (lstat(share.c_str(), &st) == 0 && st.st_uid != 0) EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(ModeOf("elsewhere"), 0755);
        // What root made before the swap is root's, in the folder it opened.
        if (lstat((aside + "/data").c_str(), &st) == 0) EXPECT_EQ(st.st_uid, 0u);
    }
}

// Runs body as the user `as` (and their group of the same number), in a user namespace of its own
// whose map of users (and of groups) is `map`, as root outside writes it: the process is root within
// where the map gives `as` 0. Its output and end are the child's that RunInChild gives back; 9 where
// no namespace could be had.
template <class F>
ChildResult RunInUserNamespace(uid_t as, const std::string& map, F body) {
    return RunInChild([&] {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) std::_Exit(9);
        const pid_t inside = fork();
        if (inside == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(as, as, as) != 0 || setresuid(as, as, as) != 0) std::_Exit(8);
            char c = unshare(CLONE_NEWUSER) == 0 ? 1 : 0;
            if (write(ready[1], &c, 1) != 1 || c == 0 || read(go[0], &c, 1) != 1 || c == 0) std::_Exit(9);
            body();
            std::fflush(stdout);
            std::_Exit(0);
        }
        char c = 0;
        bool mapped = read(ready[0], &c, 1) == 1 && c == 1;
        for (const char* which : {"uid_map", "gid_map"}) {
            std::ofstream file("/proc/" + std::to_string(inside) + "/" + which);
            mapped = mapped && (file << map << "\n").flush().good();
        }
        c = mapped ? 1 : 0;
        [[maybe_unused]] const ssize_t told = write(go[1], &c, 1);
        int status = 0;
        waitpid(inside, &status, 0);
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    });
}

// Root looks where it is root to another user's files. Within a namespace that maps one user alone,
// another user's, the process is that user's copy: it looks at nothing and plays on their files,
// which it sees as root's. The machine's root in a namespace of its own alone, as root or as another
// number, is still root to every other user's files (shown as the overflow number): a folder of a
// user it does not map is said as such, not as the account of that number's, naming no one, as it is
// where the namespace maps root and the users below the overflow number. The machine's root in a
// namespace that does not map it (as it is entering a player's keeping its own identity) cannot tell
// its own files, and says so; root of a player's namespace of many users (a rootless container on the
// machine's own folders) names the root folder as the machine's root's.
TEST_F(KnownFolders, RootInAUserNamespaceIsRootWhereverItIsRootToAnotherUsersFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to map users in a namespace";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string theirs = Path("theirs"), nobodys = Path("nobodys"), open = Path("open");
    ASSERT_TRUE(CreateDir(open));
    ASSERT_EQ(chown(open.c_str(), kAnotherUser, kAnotherUser), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_TRUE(CreateDir(theirs));
    ASSERT_TRUE(CreateDir(nobodys));
    ASSERT_EQ(chown(theirs.c_str(), kAnotherUser, kAnotherUser), 0);
    ASSERT_EQ(chown(nobodys.c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    const std::string another = std::to_string(kAnotherUser);
    const std::string alone = ". As root it plays on root's own files alone, never among another user's. ";
    const auto unmapped = [&](const std::string& folder) {
        return "Brondelvix 2! was started as root, and \"" + folder +
               "\" is a user's that this user namespace does not map (the system shows them as number 65534)" + alone +
               "Start the game as its owner outside this user namespace, without sudo.";
    };
    const struct {
        const char* what;
        uid_t as;  // outside
        std::string map;
        std::string dataHome;
        std::string said;  // what the look says; "": nothing, and the folder is played on
    } cases[] = {
        {"root of a namespace of another user's", kAnotherUser, "0 " + another + " 1", theirs, ""},
        {"the machine's root as root of a namespace of its own alone", 0, "0 0 1", open, unmapped(open)},
        {"the machine's root as another number in a namespace of its own alone", 0, "1000 0 1", open, unmapped(open)},
        {"root of a namespace that maps root and the users below the overflow number", 0, "0 0 65534", nobodys,
         unmapped(nobodys)},
        {"the machine's root in a namespace that does not map it", 0, "0 " + another + " 1", theirs,
         "Brondelvix 2! was started as a user that this user namespace does not map (the system shows it as number "
         "65534), as root is when it enters another user's namespace keeping its own identity: it cannot tell its own "
         "files from another user's. Start the game outside this user namespace, or as a user it maps."},
        {"root of a namespace of a user and many of theirs, on the machine's folders", kAnotherUser,
         "0 " + another + " 1\n1 100000 65536", theirs,
         "Brondelvix 2! was started as root, and \"/\" is the machine's root's, which this user namespace does not "
         "map" +
             alone + "Start the game as the user who made this user namespace, outside it, without sudo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult run = RunInUserNamespace(c.as, c.map, [&] {
            setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
            const std::string said = RootsCopyAmongOthersFiles();
            std::printf("%s|%s", said.c_str(), said.empty() ? UserAppFolder().c_str() : "");
        });
        if (run.exitStatus == 9) GTEST_SKIP() << "no user namespace could be had";
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, c.said + "|" + (c.said.empty() ? c.dataHome : "")) << run.err;
    }
    EXPECT_TRUE(fs::exists(theirs + "/Vostrand/Brondelvix 2!")) << "the user's own copy made its folder";
    EXPECT_TRUE(fs::is_empty(open)) << "made in the other user's folder";
}

// The root itself is a level of the way: another user's, or one any user may write, stops root's
// copy there. Each in a child that takes a folder for its root.
TEST_F(KnownFolders, ACopyRunAsRootLooksAtTheRootItself) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to take a folder for the root";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        std::string said;
    } cases[] = {
        {"another user's", kAnotherUser, 0755, AmongOthersFiles("/")},
        // No other folder of root's would mend that.
        {"any user may write it", 0, 0777,
         "Brondelvix 2! was started as root, and \"/\" itself may be written by every user, so another user could "
         "change any folder of root's. As root it plays only where no other user can change its files: the root "
         "folder's rights are the system's to mend."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jail = Path(std::string("jail-") + (c.owner ? "theirs" : "open"));
        ASSERT_TRUE(fs::create_directories(jail + "/share"));
        ASSERT_EQ(chown(jail.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(jail.c_str(), c.mode), 0);
        const ChildResult run = RunInChild([&] {
            if (chroot(jail.c_str()) != 0 || chdir("/") != 0) std::_Exit(9);
            setenv("XDG_DATA_HOME", "/share", 1);
            std::printf("%s", RootsCopyAmongOthersFiles().c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, c.said);
    }
}

// A case of the look at root's data folder: what is placed, where the game starts, and what is named.
struct DataFolderCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> placed;  // below the case's folder, in order
    std::vector<const char*> theirs;                          // placed, then given to the other user
    std::vector<std::pair<const char*, mode_t>> modes;        // placed, then given these modes
    std::string workingFolder;                                // below the case's folder
    std::string dataFolder;    // BX2_DATA_DIR, from the working folder; "@…": below the case's folder
    std::string named;         // what is named, below the case's folder; "": nothing
    std::string writers = "";  // who else may write the file named; "": it is theirs
    std::string reason = "";   // the system's, where what is named cannot be looked at
};
const DataFolderCase kDataFolderCases[] = {
    {"root's own, named from the working folder",
     {{"game/data/strings.xml", "<strings/>"}},
     {},
     {},
     "game",
     "data",
     ""},
    {"named from a working folder of another user's",
     {{"theirs/data/strings.xml", "<strings/>"}},
     {"theirs"},
     {},
     "theirs",
     "data/",
     "theirs"},
    {"the working folder itself, in another user's",
     {{"theirs/data/strings.xml", "<strings/>"}},
     {"theirs"},
     {},
     "theirs/data",
     ".",
     "theirs"},
    {"through the working folder, in another user's",
     {{"theirs/data/strings.xml", "<strings/>"}},
     {"theirs"},
     {},
     "theirs",
     "./data",
     "theirs"},
    {"a file of the data folder any user may write",
     {{"game/data/strings.xml", "<strings/>"}},
     {},
     {{"game/data/strings.xml", 0666}},
     "",
     "@game",
     "game/data/strings.xml",
     "every user"},
    {"another user's file where a link of root's in the data folder leads",
     {{"game/data/strings.xml", "<strings/>"},
      {"elsewhere/sub/theirs.xml", "<theirs/>"},
      {"game/data/more", "<link to @elsewhere/sub>"}},
     {"elsewhere/sub/theirs.xml"},
     {},
     "",
     "@game",
     "elsewhere/sub/theirs.xml"},
    {"links of root's back up the data folder and to the folder they stand in",
     {{"game/data/strings.xml", "<strings/>"},
      {"game/self", "<link to .>"},
      {"game/data/packs/up", "<link to ../..>"},
      {"game/data/packs/here", "<link to .>"},
      {"game/data/packs/top", "<link to @game>"}},
     {},
     {},
     "",
     "@game",
     ""},
    {"a name on the way longer than a name can be",
     {{"game", "<folder>"}},
     {},
     {},
     "",
     "@game/" + std::string(300, 'x'),
     "game/" + std::string(300, 'x'),
     "",
     "File name too long"},
    {"a loop of links on the way",
     {{"loop", "<link to loop>"}},
     {},
     {},
     "",
     "@loop/game",
     "loop",
     "",
     "Too many levels of symbolic links"},
};

// Root's copy looks at the whole data folder it reads (BX2_DATA_DIR) as the game opens it: one named
// from the working folder is the very folder the game opens, the working folder's levels among those
// looked at; a file there another user may write, and another user's file where a link of root's
// leads, are named; a level it cannot walk (too long a name, a loop of links) refuses the start, never
// passing as one that is not there. Each folder is looked at once: links of root's back up the data
// folder, or to the folder they stand in, end the look. Each case in a child, in its working folder.
TEST_F(KnownFolders, ACopyRunAsRootLooksAtTheDataFolderTheGameOpensAndAllItHolds) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's files";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string pointed = "the data folder (BX2_DATA_DIR)";
    for (size_t i = 0; i < std::size(kDataFolderCases); ++i) {
        const DataFolderCase& c = kDataFolderCases[i];
        SCOPED_TRACE(c.what);
        const std::string below = Path("data-" + std::to_string(i)) + "/";
        fs::create_directory(below);
        for (const auto& [where, what] : c.placed) {
            std::string placed = what;
            if (placed.starts_with("<link to @")) placed = "<link to " + below + placed.substr(10);
            PlaceAt(below + where, placed);
        }
        for (const char* where : c.theirs) EXPECT_EQ(lchown((below + where).c_str(), kAnotherUser, 0), 0) << where;
        for (const auto& [where, mode] : c.modes) EXPECT_EQ(chmod((below + where).c_str(), mode), 0) << where;
        const std::string dataFolder = c.dataFolder.starts_with('@') ? below + c.dataFolder.substr(1) : c.dataFolder;
        const ChildResult run = RunInChild([&] {
            // A look that does not end is killed.
            alarm(60);
            if (chdir((below + c.workingFolder).c_str()) != 0) std::_Exit(9);
            setenv("BX2_DATA_DIR", dataFolder.c_str(), 1);
            setenv("XDG_DATA_HOME", (below + "share").c_str(), 1);
            std::printf("%s", RootsCopyAmongOthersFiles().c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::string named = below + c.named;
        EXPECT_EQ(run.out, c.named.empty()      ? ""
                           : !c.reason.empty()  ? NotLookedAt(named, c.reason, pointed)
                           : !c.writers.empty() ? OpenToOthers(named, c.writers, "file", pointed)
                                                : AmongOthersFiles(named));
    }
}

// A data folder named from a working folder that was removed, which has no path from the root to give,
// cannot be looked at: root's copy says so and ends, never walking instead a path from the root that
// the game would not open.
TEST_F(KnownFolders, ADataFolderNamedFromAWorkingFolderThatWasRemovedIsNotLookedAt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks";
    const std::string gone = Path("gone");
    ASSERT_TRUE(CreateDir(gone));
    const ChildResult run = RunInChild([&] {
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) std::_Exit(9);
        setenv("BX2_DATA_DIR", "data", 1);
        setenv("XDG_DATA_HOME", Path("share").c_str(), 1);
        std::printf("%s", RootsCopyAmongOthersFiles().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, NotLookedAt("data", "No such file or directory", "the data folder (BX2_DATA_DIR)"));
}

// A folder root's own preferences name with a zero byte in its name names nothing, and the game opens
// nothing there: the look has nothing to look at, and never stands at the root for it, where another
// user's folder (one of the test's own here) would end the run.
TEST_F(KnownFolders, AFolderRootsPreferencesNameWithAZeroByteIsNotLookedAt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's files";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_TRUE(CreateDir(Path("theirs")));
    ASSERT_EQ(chown(Path("theirs").c_str(), kAnotherUser, 0), 0);
    const ChildResult run = RunInChild([&] {
        alarm(60);
        LookAtRootsFolderNamedInPreferences(root_, std::string("data/pl\0ayers/", 14));
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// The look at root's data folder costs what the folder holds, at any depth: another user's file
// 10,000 folders down, far past the longest path the system takes, is named, and soon, where a look
// that walked each folder from the root would take the square of that. In a child, on a file system
// of its own that goes with it.
TEST_F(KnownFolders, ACopyRunAsRootNamesAnotherUsersFileAtAnyDepthOfItsDataFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's files";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string deep = Path("deep");
    ASSERT_TRUE(CreateDir(deep));
    constexpr int kLevels = 10000;
    std::string bottom = deep + "/game";
    for (int i = 0; i < kLevels; ++i) bottom += "/d";
    const ChildResult run = RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", deep.c_str(), "tmpfs", 0, "mode=0755") != 0) {
            std::_Exit(9);
        }
        int folder = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i <= kLevels && folder >= 0; ++i) {
            const char* name = i == 0 ? "game" : "d";
            const int below = mkdirat(folder, name, 0755) == 0 ? openat(folder, name, O_RDONLY | O_DIRECTORY) : -1;
            close(folder);
            folder = below;
        }
        const int theirs = openat(folder, "theirs.xml", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (theirs < 0 || fchown(theirs, kAnotherUser, kAnotherUser) != 0) std::_Exit(8);
        // Soon: a look that walked each level from the root would not be over in hours.
        alarm(60);
        setenv("BX2_DATA_DIR", (deep + "/game").c_str(), 1);
        setenv("XDG_DATA_HOME", Path("share").c_str(), 1);
        std::printf("%s", RootsCopyAmongOthersFiles().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    if (run.exitStatus == 9) GTEST_SKIP() << "needs a mount namespace and a file system of the test's own";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, AmongOthersFiles(bottom + "/theirs.xml"));
}

// Where the other user's FUSE file system of a case is mounted, as root's copy finds it.
enum class Mounted { kHere, kHereSeenFromANamespaceOfRootsOwn, kInTheirUserNamespace, kInAnotherMountNamespace };

// In a child of the test's, in a mount namespace of its own: what root's copy says of a data home in
// a FUSE file system of the other user's at `at` (a passthrough of `theirs`), mounted as asked, with
// FUSE's controls shown or not; 9 where the system will not.
void SayOfAnotherUsersMount(Mounted where, bool controls, const std::string& at, const std::string& theirs,
                            const std::string& device) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !ShowFuseControls(controls) || (where == Mounted::kInTheirUserNamespace && !OpenFuseDeviceToUsers(device))) {
        std::_Exit(9);
    }
    setenv("XDG_DATA_HOME", (at + "/share").c_str(), 1);
    if (where == Mounted::kHere) {
        const UsersMount mount(theirs, at, kAnotherUser, kAnotherUser);
        if (!mount.WhyNot().empty()) std::_Exit(9);
        std::printf("%s", RootsCopyAmongOthersFiles().c_str());
    } else if (where == Mounted::kHereSeenFromANamespaceOfRootsOwn) {
        // Root of a namespace that maps it alone (unshare -Ur), where the mounter shows as the overflow
        // number.
        const UsersMount mount(theirs, at, kAnotherUser, kAnotherUser);
        const ChildResult inside =
            RunInUserNamespace(0, "0 0 1", [] { std::printf("%s", RootsCopyAmongOthersFiles().c_str()); });
        if (!mount.WhyNot().empty() || inside.exitStatus != 0) std::_Exit(9);
        std::printf("%s", inside.out.c_str());
    } else if (where == Mounted::kInTheirUserNamespace) {
        const UsersMountInTheirNamespace mount(at, kAnotherUser, kAnotherUser);
        const int theirNamespace = open(mount.MountNamespace().c_str(), O_RDONLY | O_CLOEXEC);
        if (!mount.WhyNot().empty() || setns(theirNamespace, CLONE_NEWNS) != 0) std::_Exit(9);
        std::printf("%s", RootsCopyAmongOthersFiles().c_str());
    } else {
        // Mounted by a process of root's in a mount namespace of its own, and reached through its root
        // folder on /proc: a mount this one's table of mounts does not hold.
        int ready[2];
        if (pipe(ready) != 0) std::_Exit(9);
        const pid_t apart = fork();
        if (apart == 0) {
            if (unshare(CLONE_NEWNS) != 0) std::_Exit(1);
            const UsersMount mount(theirs, at, kAnotherUser, kAnotherUser);
            const char made = mount.WhyNot().empty() ? 1 : 0;
            if (write(ready[1], &made, 1) != 1) std::_Exit(1);
            for (;;) pause();
        }
        char made = 0;
        if (read(ready[0], &made, 1) != 1 || made != 1) std::_Exit(9);
        setenv("XDG_DATA_HOME", ("/proc/" + std::to_string(apart) + "/root" + at + "/share").c_str(), 1);
        std::printf("%s", RootsCopyAmongOthersFiles().c_str());
        kill(apart, SIGKILL);
        waitpid(apart, nullptr, 0);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// A file system another user's program serves (FUSE) is theirs, whatever owners it shows: their
// passthrough, every entry shown as root's, is refused as a file system they mounted, named as the
// kernel records it for FUSE's controls (/sys/fs/fuse/connections, as a desktop mounts them), or as
// one for which the system names no user where those controls are not there, or as mounted by a user
// the namespace does not map, seen from root's own namespace of one user; so where root's copy
// reaches it in another mount namespace, whose table of mounts it does not see, and where they
// mounted it in a user namespace of their own, whose user_id=0 is their namespace's root, not root's,
// and which the kernel keeps root's copy out of.
TEST_F(KnownFolders, AFileSystemAnotherUserMountedIsTheirsWhateverItShows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's mounts";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string theirs = Path("theirs"), device = Path("device");
    ASSERT_TRUE(fs::create_directories(theirs + "/share"));
    ASSERT_TRUE(CreateDir(device));
    const std::string alone = ". As root it plays on root's own files alone, never among another user's. ";
    const std::string named = " is on a file system the user number " + std::to_string(kAnotherUser) + " mounted" +
                              alone + "Start the game as that user, without sudo.";
    const std::string unnamed = " is on a file system of a user's program (FUSE), for which the system names no user" +
                                alone + "Start the game as the user who mounted it, without sudo.";
    const std::string unmapped =
        " is on a file system a user mounted whom this user namespace does not map" + alone +
        "Start the game as the user who mounted it, outside this user namespace, without sudo.";
    const struct {
        const char* what;
        Mounted where;
        bool controls;  // FUSE's controls shown
        std::string said;
    } cases[] = {
        {"a passthrough of theirs", Mounted::kHere, true, named},
        {"a passthrough of theirs, FUSE's controls not there", Mounted::kHere, false, unnamed},
        {"a passthrough of theirs, seen from a namespace that does not map them",
         Mounted::kHereSeenFromANamespaceOfRootsOwn, true, unmapped},
        {"in another mount namespace", Mounted::kInAnotherMountNamespace, true, named},
        {"in another mount namespace, FUSE's controls not there", Mounted::kInAnotherMountNamespace, false, unnamed},
        {"mounted in a user namespace of theirs", Mounted::kInTheirUserNamespace, true, named},
        {"mounted in a user namespace of theirs, FUSE's controls not there", Mounted::kInTheirUserNamespace, false,
         unnamed},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string at = Path("mounted-" + std::to_string(i));
        ASSERT_TRUE(CreateDir(at));
        ASSERT_EQ(chown(at.c_str(), kAnotherUser, kAnotherUser), 0);
        const ChildResult run = RunInChild([&] { SayOfAnotherUsersMount(c.where, c.controls, at, theirs, device); });
        if (run.exitStatus == 9) GTEST_SKIP() << "needs FUSE, its controls and mount namespaces of the test's own";
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::string through = c.where == Mounted::kInAnotherMountNamespace ? "/proc/" : "";
        EXPECT_TRUE(run.out.ends_with(at + "\"" + c.said)) << run.out;
        EXPECT_TRUE(run.out.starts_with("Brondelvix 2! was started as root, and \"" + through)) << run.out;
    }
}

// A link on /proc leads where the kernel goes, whatever its text says: root's data home through the
// root folder of a process of root's in a mount namespace of its own, where another user's folder
// stands on a file system mounted there, is in that user's folder, as the game's paths through it
// would be, where the link's text ("/") would lead to root's own namespace, which holds no such folder.
TEST_F(KnownFolders, ALinkOnProcIsFollowedWhereTheKernelGoes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose copy alone looks, and another user's folder";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string elsewhere = Path("elsewhere");
    ASSERT_TRUE(CreateDir(elsewhere));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t apart = fork();
    if (apart == 0) {
        const std::string theirs = elsewhere + "/theirs";
        const char made = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                  mount("none", elsewhere.c_str(), "tmpfs", 0, "mode=0755") == 0 &&
                                  mkdir(theirs.c_str(), 0755) == 0 && chown(theirs.c_str(), kAnotherUser, 0) == 0
                              ? 1
                              : 0;
        if (write(ready[1], &made, 1) != 1) std::_Exit(1);
        for (;;) pause();
    }
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const std::string through = "/proc/" + std::to_string(apart) + "/root" + elsewhere + "/theirs";
    env_.Set("XDG_DATA_HOME", (through + "/share").c_str());
    const std::string said = made ? RootsCopyAmongOthersFiles() : "";
    kill(apart, SIGKILL);
    waitpid(apart, nullptr, 0);
    if (!made) GTEST_SKIP() << "needs a mount namespace and a file system of the test's own";
    EXPECT_EQ(said, AmongOthersFiles(through));
}

// A way through more links than the system follows, or round in a loop: a user's copy says it as too
// many links, and its files go to the temporary folder; root's copy, which follows its links itself,
// cannot walk it, and ends naming the link it gave up at, having made nothing. A way through as many
// as the system follows (40) is walked, every link root's.
TEST_F(KnownFolders, AWayThroughTooManyLinksIsSaidSo) {
    ASSERT_TRUE(CreateDir(Path("temp")));
    ASSERT_EQ(chmod(Path("temp").c_str(), 01777), 0) << "a temporary folder as /tmp, for the user too";
    ASSERT_TRUE(CreateDir(Path("there")));
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const auto chain = [&](const std::string& name, int links) {
        // name0 leads to name1, and so on; the last to the folder there.
        for (int i = 0; i < links; ++i) {
            const std::string to = i + 1 < links ? name + std::to_string(i + 1) : "there";
            EXPECT_EQ(symlink(to.c_str(), Path(name + std::to_string(i)).c_str()), 0);
        }
        return Path(name + "0/share");
    };
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    const struct {
        const char* what;
        std::string dataHome;
        bool asUser;            // as a user without rights, where the tests run as root
        bool walked;            // else the link is said
        std::string rootsStop;  // root's copy: the link it gave up at
    } cases[] = {
        {"a chain of 41 links", chain("long", 41), false, false, Path("long40")},
        {"a chain of 41 links, as a user", chain("users", 41), true, false, ""},
        {"a link round in a loop", Path("loop/share"), false, false, Path("loop")},
        {"a chain of 40 links", chain("most", 40), false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult run = RunInChild([&] {
            if (c.asUser) WithoutRights();
            setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
            setenv("TMPDIR", Path("temp").c_str(), 1);
            std::printf("%s", UserAppFolder().c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        if (c.walked) {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.out, c.dataHome);
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(fs::is_directory(Path("there/share/Vostrand/Brondelvix 2!")));
        } else if (!c.rootsStop.empty()) {
            EXPECT_EQ(run.exitStatus, kCannotGoOnStatus) << run.err;
            EXPECT_EQ(run.err, NotLookedAt(c.rootsStop, "Too many levels of symbolic links") + "\n");
            EXPECT_FALSE(fs::exists(Path("temp/brondelvix2-0"))) << "root's copy played on in the temporary folder";
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(run.out.starts_with(Path("temp/brondelvix2-"))) << run.out;
            EXPECT_TRUE(run.err.starts_with("The folder \"" + c.dataHome + "\" cannot be made (\"") &&
                        run.err.find("\": Too many levels of symbolic links): ") != std::string::npos)
                << run.err;
        }
    }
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

    // A home at the root joins its folders with one slash.
    env_.Set("HOME", "/");
    EXPECT_EQ(XdgUserFolder("DESKTOP"), "/Desktop");
    EXPECT_EQ(XdgUserFolder("MUSIC"), "/");

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    env_.Set("HOME", home.c_str());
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
// from the data home, keeping nothing, and says so. Where the files went is known after, with what
// stands in the way as the player is told it. Each row in a process of its own, as the user without
// rights where the tests run as root.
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
    // What the player is told stands in the way: another user's folder by its owner, where the tests
    // run as root; the user's own without the right to write, otherwise.
    const auto closedSaid = [&](const std::string& path) {
        return "\"" + path + "\" is " + (root ? "root's" : "read-only");
    };
    // And what the line says: another user's folder by its owner too, rather than the system's
    // words for what it refused there.
    const std::string homeRefused = root ? "The folder \"" + home + "\" is root's" : madeNot + "Permission denied)";
    const std::string ownRefused =
        "The folder \"" + own + "\" " + (root ? "is root's" : "cannot be written (Permission denied)");
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string said;
        bool fallsBack;
        std::string inTheWay;
        std::string tmpdir = "";  // the temporary folder's when not empty
        bool rootOnly = false;    // a folder closed to the user, but not to the user that owns it
    } cases[] = {
        {"nothing in the way", [] {}, "", false, ""},
        {"a link to a folder of the user's",
         [&] {
             fs::create_directories(Path("elsewhere"));
             users(Path("elsewhere"));
             fs::create_directory_symlink(Path("elsewhere"), home + "/Vostrand");
         },
         "", false, ""},
        {"a data home the user cannot write", [&] { closed(home); }, homeRefused + goes, true, closedSaid(home)},
        {"its folder there, not the user's to write", [&] { closed(own); }, ownRefused + goes, true, closedSaid(own)},
        {"its folder there, the user's, in a data home closed to them",
         [&] {
             fs::create_directories(own);
             users(home + "/Vostrand");
             users(own);
             closed(home);
             ASSERT_EQ(chmod(home.c_str(), root ? 0700 : 0000), 0);
         },
         homeRefused + goes, true, closedSaid(home), "", true},
        // Named by its own owner, not the owner of the folder above it, which is root's.
        {"a data home of a third user's",
         [&] {
             ASSERT_EQ(lchown(home.c_str(), kAnotherUser, kAnotherUser), 0);
             ASSERT_EQ(chmod(home.c_str(), 0755), 0);
         },
         "The folder \"" + home + "\" is another user's (number " + std::to_string(kAnotherUser) + ")" + goes, true,
         "\"" + home + "\" is another user's (number " + std::to_string(kAnotherUser) + ")", "", true},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo((home + "/Vostrand").c_str(), 0666), 0); },
         madeNot + "\"" + home + "/Vostrand\" is a named pipe)" + goes, true,
         "\"" + home + "/Vostrand\" is a named pipe"},
        {"a link to a device",
         [&] {
             fs::create_directories(home + "/Vostrand");
             fs::create_symlink("/dev/null", own);
         },
         madeNot + "\"" + own + "\" is a link to a device)" + goes, true, "\"" + own + "\" is a link to a device"},
        {"a file",
         [&] {
             fs::create_directories(home + "/Vostrand");
             std::ofstream(own) << "x";
         },
         madeNot + "\"" + own + "\" is a file)" + goes, true, "\"" + own + "\" is a file"},
        {"a link that leads nowhere", [&] { fs::create_symlink(Path("gone"), home + "/Vostrand"); },
         madeNot + "\"" + home + "/Vostrand\" is a link to nothing)" + goes, true,
         "\"" + home + "/Vostrand\" is a link to nothing"},
        {"nor a folder of the user's own in the temporary folder",
         [&] {
             closed(home);
             closed(Path("closed"));
         },
         "The folder \"" + Path("closed") + "/brondelvix2-" + std::to_string(user) +
             "\" cannot be used (Permission denied), and no new one can be made beside it (Permission denied).\n" +
             homeRefused + "; in the temporary folder, no folder of this user's alone can be had" + keptNowhere,
         false, closedSaid(home), Path("closed")},
        {"nor the game's folder there",
         [&] {
             closed(home);
             const std::string ownThere = fallback + "/Vostrand/Brondelvix 2!";
             fs::create_directories(ownThere);
             for (const std::string& folder : {fallback, fallback + "/Vostrand", ownThere}) {
                 ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
                 users(folder);
             }
             // The user's alone, but not to be written.
             ASSERT_EQ(chmod(ownThere.c_str(), 0500), 0);
         },
         homeRefused + "; in the temporary folder, \"" + fallback +
             "/Vostrand/Brondelvix 2!\" cannot be written (Permission denied)" + keptNowhere,
         false, closedSaid(home)},
    };
    const auto clear = [&] {
        // Only a folder itself: a row puts a link to a device in the game's folder's place.
        for (const std::string& folder : {home, own, Path("closed"), fallback + "/Vostrand/Brondelvix 2!"}) {
            if (fs::is_directory(fs::symlink_status(folder))) chmod(folder.c_str(), 0755);
        }
        std::error_code absent;
        for (const std::string& folder : {home, temp, Path("closed"), Path("elsewhere")})
            fs::remove_all(folder, absent);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !root) continue;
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
            const std::string folder = UserAppFolder();
            const UserFilesPlace place = WhereUserFilesGo();
            std::printf("%s\n%d\n%s\n%s", folder.c_str(), static_cast<int>(place.where), place.folder.c_str(),
                        place.home.said.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::string used = c.fallsBack ? fallback : home;
        const UserFilesGo where = c.fallsBack      ? UserFilesGo::kTemporary
                                  : c.said.empty() ? UserFilesGo::kHome
                                                   : UserFilesGo::kNowhere;
        EXPECT_EQ(run.out, used + "\n" + std::to_string(static_cast<int>(where)) + "\n" + used +
                               "/Vostrand/Brondelvix 2!/\n" + c.inTheWay);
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

// A home at the root, where no folder of the user's can be made: the line names the folder that
// refuses it with one slash, as the system would, and so does what the player is told stands in the
// way. Which folder that is depends on what stands at "/.local" on the machine (a run as root with
// HOME=/ leaves one there), so only the names are looked at; the root's own name is
// WhatKeepsTheGameFromWriting's.
TEST_F(KnownFolders, AHomeAtTheRootIsNamedWithOneSlash) {
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("temp").c_str(), 01777), 0);
    ASSERT_EQ(chmod(Path("temp").c_str(), 01777), 0);
    const ChildResult run = RunInChild([&] {
        WithoutRights();
        setenv("HOME", "/", 1);
        unsetenv("XDG_DATA_HOME");
        setenv("TMPDIR", Path("temp").c_str(), 1);
        UserAppFolder();
        std::printf("%s", WhereUserFilesGo().home.said.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("The folder \"/")) << run.err;
    EXPECT_EQ(run.err.find("//"), std::string::npos) << run.err;
    // The root, or a folder of the data home's way.
    EXPECT_TRUE(run.out == "\"/\" is root's" || (run.out.starts_with("\"/.local") && run.out.ends_with("\" is root's")))
        << run.out;
    EXPECT_EQ(run.out.find("//"), std::string::npos) << run.out;
}

// What keeps the game from writing where it would, as the player's alert names it: the folder itself,
// or, for one not there, what stands on the way up to it; a file's folder, through a link at the file
// where it leads. As the user without rights where the tests run as root, whom no mode stops.
TEST_F(KnownFolders, WhatKeepsTheGameFromWritingIsTheFirstThingInTheWayWithWhatToDo) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    for (const char* folder : {"mine/below", "read-only/below", "elsewhere read-only", "unsearchable"}) {
        fs::create_directories(Path(folder));
    }
    Put("mine/file", "");
    Put("elsewhere read-only/file", "");
    Put("read-only/file", "");
    ASSERT_EQ(mkfifo(Path("mine/pipe").c_str(), 0600), 0);
    fs::create_symlink(Path("gone"), Path("mine/to nothing"));
    fs::create_symlink(Path("elsewhere read-only/file"), Path("mine/link"));
    fs::create_symlink(Path("mine/file"), Path("read-only/link"));
    // A chain of as many links as a write follows, and one of one more, to a file of the user's.
    fs::create_directories(Path("mine/chain"));
    for (int i = 0; i < 41; ++i) {
        fs::create_symlink(i == 40 ? Path("mine/file") : std::to_string(i + 1),
                           Path("mine/chain/" + std::to_string(i)));
    }
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            ASSERT_EQ(lchown(entry.path().c_str(), kUserWithoutRights, kUserWithoutRights), 0) << entry.path();
        }
        fs::create_directories(Path("root's/below"));
        // Another user's links in a sticky folder anyone may write, which a write never follows: one
        // the user's own link leads to, one in a folder's place.
        ASSERT_EQ(mkdir(Path("shared").c_str(), 0755), 0);
        ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
        fs::create_symlink(Path("mine/file"), Path("shared/theirs"));
        fs::create_directory_symlink(Path("mine"), Path("shared/their folder"));
        fs::create_symlink(Path("shared/theirs"), Path("mine/to theirs"));
        for (const char* link : {"shared/theirs", "shared/their folder"}) {
            ASSERT_EQ(lchown(Path(link).c_str(), 12345, 12345), 0);
        }
        ASSERT_EQ(lchown(Path("mine/to theirs").c_str(), kUserWithoutRights, kUserWithoutRights), 0);
    }
    for (const char* folder : {"read-only", "elsewhere read-only"}) ASSERT_EQ(chmod(Path(folder).c_str(), 0555), 0);
    // Written, but not searched: no file can be made in it.
    ASSERT_EQ(chmod(Path("unsearchable").c_str(), 0600), 0);
    const std::string readOnly = "let that folder be written", moveIt = "move that out of the way";
    const struct {
        const char* what;
        std::string path;
        bool isFile;
        InTheWay inTheWay;
        bool asRoot = false;  // needs another user's folder
    } cases[] = {
        {"a folder of the user's", Path("mine"), false, {}},
        {"a folder not there, in one of the user's", Path("mine/new/newer"), false, {}},
        {"a file in a folder of the user's", Path("mine/file"), true, {}},
        {"a file not there yet in a folder of the user's", Path("mine/new"), true, {}},
        {"a file in a folder that may be written but not searched",
         Path("unsearchable/file"),
         true,
         {"\"" + Path("unsearchable") + "\" is read-only", readOnly}},
        {"a read-only folder", Path("read-only"), false, {"\"" + Path("read-only") + "\" is read-only", readOnly}},
        {"a folder not there, in a read-only one",
         Path("read-only/new/newer"),
         false,
         {"\"" + Path("read-only") + "\" is read-only", readOnly}},
        {"a file in a read-only folder",
         Path("read-only/file"),
         true,
         {"\"" + Path("read-only") + "\" is read-only", readOnly}},
        {"a file through a link into a read-only folder",
         Path("mine/link"),
         true,
         {"\"" + Path("elsewhere read-only") + "\" is read-only", readOnly}},
        {"a file in a read-only folder, through a link out of it", Path("read-only/link"), true, {}},
        {"a named pipe on the way",
         Path("mine/pipe/players"),
         false,
         {"\"" + Path("mine/pipe") + "\" is a named pipe", moveIt}},
        {"a file on the way", Path("mine/file/players/"), false, {"\"" + Path("mine/file") + "\" is a file", moveIt}},
        {"a link to nothing on the way",
         Path("mine/to nothing/players"),
         false,
         {"\"" + Path("mine/to nothing") + "\" is a link to nothing", moveIt}},
        {"a file that is a named pipe",
         Path("mine/pipe"),
         true,
         {"\"" + Path("mine/pipe") + "\" is a named pipe", moveIt}},
        {"a file behind as many links as a write follows", Path("mine/chain/1"), true, {}},
        {"a file behind a chain of links one too long",
         Path("mine/chain/0"),
         true,
         {"\"" + Path("mine/chain/0") + "\" is a chain of links too long to follow", moveIt}},
        {"a file behind another user's link in a sticky folder",
         Path("mine/to theirs"),
         true,
         {"\"" + Path("mine/to theirs") + "\" is a link to a link of another user's in a shared folder", moveIt},
         true},
        {"a folder that is another user's link in a sticky folder",
         Path("shared/their folder"),
         false,
         {"\"" + Path("shared/their folder") + "\" is a link of another user's in a shared folder", moveIt},
         true},
        {"a folder not there at the root",
         "/no folder of bx2's/players",
         false,
         {"\"/\" is root's", "give that folder back to your user"}},
        {"another user's folder",
         Path("root's/below"),
         false,
         {"\"" + Path("root's/below") + "\" is root's", "give that folder back to your user"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asRoot && !root) continue;
        const ChildResult run = RunInChild([&] {
            WithoutRights();
            const InTheWay found = c.isFile ? WhatKeepsFromWriting(c.path) : WhatKeepsFromWritingIn(c.path);
            std::printf("%s|%s", found.said.c_str(), found.remedy.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.out, c.inTheWay.said + "|" + c.inTheWay.remedy);
    }
    for (const char* folder : {"read-only", "elsewhere read-only", "unsearchable"}) chmod(Path(folder).c_str(), 0755);
}

// A folder of the user's on a disk that cannot be written, as one mounted read-only: no mode would let
// the game write there, and that is what the player is told, for the folder, one not there below it,
// and a file in it. The disk a bind mount remounted read-only, in a mount namespace of the child's own
// that takes it away as the child ends.
TEST_F(KnownFolders, AFolderOnADiskThatCannotBeWrittenIsSaidSo) {
    if (geteuid() != 0) GTEST_SKIP() << "a mount needs root";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    const std::string players = Path("disk/players");
    std::filesystem::create_directories(players);
    Put("disk/players/file", "");
    for (const std::string& path : {Path("disk"), players, players + "/file"}) {
        ASSERT_EQ(lchown(path.c_str(), kUserWithoutRights, kUserWithoutRights), 0) << path;
    }
    const struct {
        const char* what;
        std::string path;
        bool isFile;
    } cases[] = {
        {"the folder", players, false},
        {"a folder not there below it", players + "/new/newer", false},
        {"a file in it", players + "/file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult run = RunInChild([&] {
            const std::string disk = Path("disk");
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                std::_Exit(9);
            }
            WithoutRights();
            const InTheWay found = c.isFile ? WhatKeepsFromWriting(c.path) : WhatKeepsFromWritingIn(c.path);
            std::printf("%s|%s", found.said.c_str(), found.remedy.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        if (run.exitStatus == 9) GTEST_SKIP() << "no mount of the test's own is permitted here";
        EXPECT_EQ(run.out, "\"" + players + "\" is on a disk that cannot be written|let that disk be written");
    }
}

// The user's folder in the temporary folder, found left open to others, may hold another user's
// folders, where they could hold the lock or plant a pipe at a file the game writes. It is taken only
// where every folder the game uses in it is the user's alone; else a new one is made, and said. Each
// row in a process of its own, as the user without rights where the tests run as root, and other
// users' folders only then.
TEST_F(KnownFolders, TheTemporaryFolderIsTakenOnlyWhereEveryFolderTheGameUsesInItIsTheUsersAlone) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    const uid_t user = root ? kUserWithoutRights : geteuid();
    constexpr uid_t kAnotherUser = 65533;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    Put("file", "");
    const std::string blocked = Path("file/data home");
    const std::string temp = Path("temp"), named = temp + "/brondelvix2-" + std::to_string(user);
    const std::string game = named + "/Vostrand/Brondelvix 2!", players = game + "/data/players";
    // The folders as the game leaves them, the user's alone, with a player of the user's.
    const auto made = [&] {
        fs::create_directories(players + "/Ann");
        for (const std::string& folder :
             {named, named + "/Vostrand", game, game + "/data", players, players + "/Ann"}) {
            ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        }
    };
    const auto others = [&](const std::string& path) {
        ASSERT_EQ(lchown(path.c_str(), kAnotherUser, kAnotherUser), 0);
    };
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string refused;  // "" where it is taken
        bool asRoot = false;
    } cases[] = {
        {"every folder the user's alone", made, ""},
        {"nothing in it yet", [&] { fs::create_directories(named); }, ""},
        {"left open to others itself", [&] { made(), chmod(named.c_str(), 0777); }, ""},
        {"another user's folders in it, a named pipe at the preferences",
         [&] {
             made();
             chmod(named.c_str(), 0777);
             ASSERT_EQ(mkfifo((game + "/data/prefs.xml").c_str(), 0666), 0);
             for (const std::string& path : {named + "/Vostrand", game, game + "/data", game + "/data/prefs.xml"}) {
                 others(path);
             }
         },
         "\"" + named + "/Vostrand\" is another user's", true},
        {"another user's players folder", [&] { made(), others(players); }, "\"" + players + "\" is another user's",
         true},
        {"another user's player folder", [&] { made(), others(players + "/Ann"); },
         "\"" + players + "/Ann\" is another user's", true},
        {"the game's folder open to others", [&] { made(), chmod(game.c_str(), 0770); },
         "others may write in \"" + game + "\""},
        {"a player folder open to others", [&] { made(), chmod((players + "/Ann").c_str(), 0777); },
         "others may write in \"" + players + "/Ann\""},
        {"a link in the data folder's place",
         [&] {
             made();
             fs::rename(game + "/data", Path("data elsewhere"));
             fs::create_directory_symlink(Path("data elsewhere"), game + "/data");
         },
         "\"" + game + "/data\" is a link to a folder"},
        {"a link among the players",
         [&] {
             made();
             fs::create_directory_symlink(players + "/Ann", players + "/Bob");
         },
         "\"" + players + "/Bob\" is a link to a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asRoot && !root) continue;
        std::error_code absent;
        fs::remove_all(temp, absent);
        fs::remove_all(Path("data elsewhere"), absent);
        ASSERT_TRUE(fs::create_directory(temp));
        ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
        c.plant();
        if (root) {
            // What the plant did not give another user is the user's.
            for (const auto& entry : fs::recursive_directory_iterator(temp)) {
                struct stat st;
                ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
                if (st.st_uid == 0) {
                    ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
                }
            }
            if (fs::exists(Path("data elsewhere"))) {
                ASSERT_EQ(lchown(Path("data elsewhere").c_str(), user, user), 0);
            }
        }
        const ChildResult run = RunInChild([&] {
            WithoutRights();
            setenv("XDG_DATA_HOME", blocked.c_str(), 1);
            setenv("TMPDIR", temp.c_str(), 1);
            std::printf("%s", UserAppFolder().c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::string goes = "The folder \"" + blocked + "\" cannot be made (\"" + Path("file") +
                                 "\" is a file): preferences, players and saved games go to \"" + run.out +
                                 "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                                 "folder, where they are lost when it is cleared.\n";
        if (c.refused.empty()) {
            EXPECT_EQ(run.out, named);
            EXPECT_EQ(run.err, goes);
        } else {
            EXPECT_TRUE(run.out.starts_with(named + "-")) << run.out;
            EXPECT_EQ(run.err, "The folder \"" + named + "\" cannot be used (" + c.refused +
                                   "), so this run keeps its files in a new folder, which the next will not find.\n" +
                                   goes);
            EXPECT_TRUE(fs::is_directory(run.out + "/Vostrand/Brondelvix 2!"));
        }
        struct stat st;
        ASSERT_EQ(lstat(named.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "the top folder is closed";
    }
}

}  // namespace
