// A copy of the game run as root on a player's files, as `sudo -E` runs it (root, the player's HOME
// kept), acts with the player's rights alone: whatever it finds there, a fresh home, the game's
// folder without its data, or a whole player's folder, it plays a game to its end and everything it
// made is the player's, and the player's own copy then plays on the same files, root's game among
// its games, and keeps its own. Through a link of the player's into a folder only root may write, it
// makes nothing there and says what the player's own copy says; in a shared setgid home, it makes
// what the player's copy makes, modes and group alike; killed after any step that makes something,
// it leaves nothing of root's; and where the player's rights cannot be had, it says why and makes
// nothing among the player's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kPlayerFile = "data/players/Nameless Wonder/player.xml";

// A user of the system's own, made for the test (useradd) and removed after it, with no home of its
// own on the system: the run's home is given to them.
class SecondUser {
public:
    SecondUser() : name_("bx2p" + std::to_string(getpid())) {
        const std::string add =
            "/usr/sbin/useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "
            "--user-group " +
            name_ + " >/dev/null 2>&1";
        // Another useradd at the same moment (another test's) holds the account files' lock.
        for (int tries = 0; tries < 20 && !made_; ++tries) {
            made_ = std::system(add.c_str()) == 0;
            if (!made_) usleep(100000);
        }
        if (!made_) return;
        if (const passwd* pw = getpwnam(name_.c_str())) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        }
    }
    ~SecondUser() {
        if (made_) std::system(("/usr/sbin/userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;
    bool Made() const { return made_ && uid_ != 0; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

private:
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// The run's home (where its per-user folder lies) and the folder it is in.
std::string HomeOf(const GameRun& game) { return game.UserFolder().substr(0, game.UserFolder().find("/home/") + 5); }

// The game run as the user, through setpriv, on the quick pack.
GameOptions AsTheUser(const SecondUser& user, const DataFolder& data) {
    return {.dataDir = data.Path(),
            .frameMs = 40,
            .args = {"--reuid=" + std::to_string(user.Uid()), "--regid=" + std::to_string(user.Gid()), "--clear-groups",
                     GameExecutable()},
            .executable = "/usr/bin/setpriv"};
}

// The run's frame trace the user's to write, in its folder, which they may pass through: root's copy
// writes it with the player's rights.
void LetTheUserTrace(const SecondUser& user, const GameRun& game) {
    const std::string trace = game.FrameTracePath();
    ASSERT_EQ(chmod(trace.substr(0, trace.rfind('/')).c_str(), 0711), 0);
    std::ofstream(trace).flush();
    ASSERT_EQ(chown(trace.c_str(), user.Uid(), user.Gid()), 0);
}

// The run's home and everything in it the user's, as a player's home is, and its frame trace theirs
// to write.
void GiveTheHomeTo(const SecondUser& user, const GameRun& game) {
    const std::string home = HomeOf(game);
    ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(user, game));
    ASSERT_EQ(lchown(home.c_str(), user.Uid(), user.Gid()), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(lchown(entry.path().c_str(), user.Uid(), user.Gid()), 0) << entry.path();
    }
}

// Root's copy on the player's files, as sudo -E starts it: root, with the player's home.
GameOptions RootsCopyOn(const GameRun& players, const DataFolder& data,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string home = HomeOf(players);
    env.insert(env.begin(), {{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"}});
    return {.dataDir = data.Path(), .frameMs = 40, .env = env, .userFolder = players.UserFolder()};
}

// Whatever stands under `top`, `top` too, links not followed: each path from `top` on, its mode, its
// owner and its group, sorted; `find top -printf`'s way of telling two trees apart.
std::vector<std::string> Listing(const std::string& top) {
    std::vector<std::string> found;
    const auto look = [&](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        found.push_back(path.substr(top.size()) + " " + mode + " " + std::to_string(st.st_uid) + ":" +
                        std::to_string(st.st_gid));
    };
    look(top);
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(top))) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top, ignored)) {
            look(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What is root's under `top`, as `find top -uid 0` lists it.
std::vector<std::string> OfRoots(const std::string& top) {
    std::vector<std::string> found;
    for (const std::string& line : Listing(top)) {
        if (line.find(" 0:") != std::string::npos) found.push_back(line);
    }
    return found;
}

// The run from its start to the main menu, past the alert that its games will not be kept where one
// stands before play, and its end there, by Escape.
void ToTheMainMenuAndQuit(GameRun& game) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    if (game.Window().w <= kAlertWidth) {
        ASSERT_TRUE(WaitForAlert(game));
        game.Tap("space");
        ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [](const WindowInfo& w) { return w.w != kAlertWidth; }));
    }
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

// Root's copies, and the user's, need what only root can do: to run as root, to make a user, and to
// run the game as them.
std::string WhyNot() {
    if (geteuid() != 0) return "needs root, to run the game as root beside a second user";
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        return "needs useradd, to make a second user, and setpriv, to run the game as them";
    }
    return "";
}

// Everything under the home, the home too, that is not the user's with their group, as `find` would
// list it: each path with its owner and group.
std::vector<std::string> NotTheUsers(const std::string& home, const SecondUser& user) {
    std::vector<std::string> found;
    const auto look = [&](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != user.Uid() || st.st_gid != user.Gid()) {
            found.push_back(path + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
        }
    };
    look(home);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) look(entry.path());
    return found;
}

// From the main menu, a new game on the quick pack (the saved one, that an earlier game's end left,
// abandoned for it) played to its end, and the game's clean end.
void PlayToItsEndAndQuit(GameRun& game, bool overASavedGame) {
    if (overASavedGame) {
        ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu with Continue", MenuWith(game, 7)));
        ASSERT_NO_FATAL_FAILURE(AbandonForANewGame(game));
    } else {
        ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    }
    ASSERT_NO_FATAL_FAILURE(PlayTheQuickPackToItsEndAndQuit(game));
}

enum class Found { kFreshHome, kGameFolderWithoutData, kWholePlayersFolder };

void RootsCopyThenThePlayers(Found found) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const SecondUser user;
    ASSERT_TRUE(user.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0) << "for the player's copy to read";
    // The player's run, whose home root's copy is given first.
    GameRun players(AsTheUser(user, data));
    const std::string home = HomeOf(players);
    int games = 0;
    if (found == Found::kFreshHome) fs::remove_all(home + "/.local");
    if (found == Found::kWholePlayersFolder) {
        SeedPlayers(players, {{"Nameless Wonder", {{12000, 3, 90000}}}});
        players.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
        games = 1;
    }
    ASSERT_NO_FATAL_FAILURE(GiveTheHomeTo(user, players));
    {
        GameRun roots(RootsCopyOn(players, data));
        ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(user, roots));
        ASSERT_TRUE(roots.Start());
        ASSERT_TRUE(roots.WaitForWindow(kTitle));
        ASSERT_NO_FATAL_FAILURE(PlayToItsEndAndQuit(roots, false));
    }
    EXPECT_EQ(NotTheUsers(home, user), std::vector<std::string>{}) << "root's copy left these not the player's";
    EXPECT_EQ(Occurrences(players.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), games + 1);

    ASSERT_TRUE(players.Start());
    ASSERT_TRUE(players.WaitForWindow(kTitle));
    ASSERT_NO_FATAL_FAILURE(PlayToItsEndAndQuit(players, true));
    EXPECT_EQ(UserFolderListing(players, "data/players"), std::vector<std::string>{"Nameless Wonder"})
        << "the same player, not a new one";
    EXPECT_EQ(Occurrences(players.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"), games + 2)
        << "root's game kept beside the player's own";
    EXPECT_EQ(NotTheUsers(home, user), std::vector<std::string>{});
}

TEST(RootCopy, OnAFreshHomeMakesEverythingThePlayersAndThePlayerPlaysOn) { RootsCopyThenThePlayers(Found::kFreshHome); }

TEST(RootCopy, OnTheGamesFolderWithoutItsDataMakesEverythingThePlayersAndThePlayerPlaysOn) {
    RootsCopyThenThePlayers(Found::kGameFolderWithoutData);
}

TEST(RootCopy, OnAWholePlayersFolderLeavesEverythingThePlayersAndThePlayerPlaysOn) {
    RootsCopyThenThePlayers(Found::kWholePlayersFolder);
}

}  // namespace

// A link of the player's at each level of the per-user files into a folder only root may write (as
// /etc is), and one at a file's own name to a file not there yet in a folder of the player's outside
// the data home: root's copy makes nothing where the player could not, nothing of root's is left in
// the home, and it says what the player's own copy then says, which plays on as well.
TEST(RootCopy, ThroughAPlayersLinkMakesOnlyWhatThePlayerMayAndSaysWhatThePlayersCopySays) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const SecondUser user;
    ASSERT_TRUE(user.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0) << "for the player's copy to read";
    const std::string own = ".local/share/Vostrand/Brondelvix 2!";
    const struct {
        const char* what;
        std::string link;  // in the home
        std::string to;    // in the home; "": the folder only root may write
    } cases[] = {
        {"the data home", ".local/share", ""},
        {"the data home's folder", ".local/share/Vostrand", ""},
        {"the game's folder", own, ""},
        {"data/", own + "/data", ""},
        {"a player's folder", own + "/data/players/Nameless Wonder", ""},
        {"the preferences, to a file not there yet", own + "/data/prefs.xml", "dotfiles/bx2prefs.xml"},
    };
    // A run's home with the case's link, and the user's temporary folder beside it: the folder only
    // root may write, to be looked at.
    const auto setUp = [&](const auto& c, GameRun& run) {
        const std::string home = HomeOf(run);
        const std::string scratch = home.substr(0, home.size() - 5);
        const std::string rootsOnly = scratch + "/etc";
        EXPECT_TRUE(fs::create_directory(rootsOnly));
        EXPECT_EQ(chmod(rootsOnly.c_str(), 0755), 0);
        // The folders on the way to the link, and the temporary folder, the user's.
        fs::create_directories(home + "/" + c.link);
        fs::remove_all(home + "/" + c.link);
        fs::create_directories(home + "/dotfiles");
        const std::string to = c.to.empty() ? rootsOnly : home + "/" + c.to;
        EXPECT_EQ(symlink(to.c_str(), (home + "/" + c.link).c_str()), 0);
        GiveTheHomeTo(user, run);
        const std::string temporary = scratch + "/tmp";
        EXPECT_TRUE(fs::create_directory(temporary));
        EXPECT_EQ(chown(temporary.c_str(), user.Uid(), user.Gid()), 0);
        EXPECT_EQ(chmod(temporary.c_str(), 0700), 0);
        run.AddEnvironment({{"TMPDIR", temporary}});
        return rootsOnly;
    };
    // What a run said, its own folder's name taken out, to be told from a twin's.
    const auto words = [](const GameRun& run) {
        const std::string home = HomeOf(run);
        const std::string scratch = home.substr(0, home.size() - 5);
        std::string said = run.Stderr();
        for (size_t at; (at = said.find(scratch)) != std::string::npos;) said.replace(at, scratch.size(), "SCRATCH");
        return said;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun players(AsTheUser(user, data));
        const std::string rootsOnly = setUp(c, players);
        const std::string home = HomeOf(players);
        const std::string temporary = home.substr(0, home.size() - 5) + "/tmp";
        ASSERT_FALSE(::testing::Test::HasFailure());

        GameRun roots(RootsCopyOn(players, data, {{"TMPDIR", temporary}}));
        ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(user, roots));
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(roots));
        EXPECT_EQ(Listing(rootsOnly), std::vector<std::string>{" 0755 0:0"}) << "made where only root may write";
        EXPECT_EQ(OfRoots(home), std::vector<std::string>{}) << "root's in the player's home";
        EXPECT_EQ(OfRoots(temporary), std::vector<std::string>{}) << "root's in the player's temporary folder";
        if (!c.to.empty()) EXPECT_TRUE(fs::is_regular_file(home + "/" + c.to)) << "written where the link leads";

        // The player's own copy on a twin of the home, as root's found it.
        GameRun twin(AsTheUser(user, data));
        const std::string twinsRootsOnly = setUp(c, twin);
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(twin));
        EXPECT_EQ(words(roots), words(twin)) << "root's copy says what the player's own copy says";
        EXPECT_EQ(Listing(twinsRootsOnly), std::vector<std::string>{" 0755 0:0"});

        // And on what root's copy left, where it plays on.
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(players));
        EXPECT_EQ(Listing(rootsOnly), std::vector<std::string>{" 0755 0:0"});
        EXPECT_EQ(OfRoots(home), std::vector<std::string>{});
    }
}

// In a home the player shares with a group (2770, setgid), root's copy makes its folders and files
// with the modes and the group the player's own copy gives them: the shared group, and the setgid
// bit, so that what the player makes there later takes the shared group too.
TEST(RootCopy, InASharedSetgidHomeMakesWhatThePlayersOwnCopyMakesModesAndGroupAlike) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const SecondUser user;
    ASSERT_TRUE(user.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0) << "for the player's copy to read";
    constexpr gid_t kShared = 4243;
    GameRun players(AsTheUser(user, data));
    const std::string home = HomeOf(players);
    fs::remove_all(home + "/.local");
    ASSERT_NO_FATAL_FAILURE(GiveTheHomeTo(user, players));
    ASSERT_EQ(chown(home.c_str(), user.Uid(), kShared), 0);
    ASSERT_EQ(chmod(home.c_str(), 02770), 0);

    GameRun roots(RootsCopyOn(players, data));
    ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(user, roots));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(roots));
    const std::vector<std::string> byRoots = Listing(home);
    EXPECT_EQ(OfRoots(home), std::vector<std::string>{});
    const std::string shared = std::to_string(user.Uid()) + ":" + std::to_string(kShared);
    EXPECT_NE(std::find(byRoots.begin(), byRoots.end(), "/.local/share/Vostrand/Brondelvix 2! 2700 " + shared),
              byRoots.end())
        << "the game's folder setgid, in the shared group";

    fs::remove_all(home + "/.local");
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(players));
    EXPECT_EQ(byRoots, Listing(home)) << "root's copy made what the player's own copy makes";
}

// gdb's script for a headless run of root's copy: it counts every call that makes something (a folder,
// a file, a name, a link) or gives an owner or a mode, at its entry and at its return alike, and stops
// the run at the count `stop`, where it is killed outright, as a crash or the OOM killer would end it;
// at 0 it stops nowhere, and says at the start of play how many there were.
std::string KillScript(const std::string& folder, int stop) {
    const std::string path = folder + "/kill-" + std::to_string(stop) + ".gdb";
    std::ofstream(path) << "set pagination off\n"
                           "set confirm off\n"
                           "set startup-with-shell off\n"
                           "set $n = 0\n"
                           "catch syscall mkdir mkdirat openat creat rename renameat renameat2 link linkat symlink "
                           "symlinkat chown fchown fchownat lchown chmod fchmod fchmodat\n"
                           // openat makes something with O_CREAT alone.
                           "condition 1 ($orig_rax != 257 || ($rdx & 0100) != 0) && ++$n == "
                        << stop
                        << "\n"
                           "break HideMouse\n"
                           "commands 2\n"
                           "printf \"made %d\\n\", $n\n"
                           "kill\n"
                           "quit\n"
                           "end\n"
                           "run\n"
                           "kill\n"
                           "quit\n";
    return path;
}

// Root's copy under gdb on the home, headless, with the script; what gdb and the game said.
std::string UnderGdb(const std::string& home, const DataFolder& data, const std::string& script) {
    const std::string command = "env -i PATH=/usr/bin:/bin HOME=" + home + " XDG_DATA_HOME=" + home +
                                "/.local/share BX2_HEADLESS=1 BX2_DATA_DIR=" + data.Path() +
                                " ASAN_OPTIONS=detect_leaks=0 gdb -nx -batch -x " + script + " --args " +
                                GameExecutable() + " 2>&1 </dev/null";
    std::string said;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
        pclose(out);
    }
    return said;
}

// Whether a temporary of the game's stands under `top`.
bool TemporaryIn(const std::string& top) {
    for (const std::string& line : Listing(top)) {
        if (line.find(".bx2-tmp-") != std::string::npos) return true;
    }
    return false;
}

// Root's copy on a fresh home, killed after each step that makes something there, one run each:
// nothing of root's is left under the home at any of them, and the player's own copy, started where
// a kill left a write's temporary, plays and removes it.
TEST(RootCopy, KilledAfterAnyStepThatMakesSomethingLeavesNothingOfRoots) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/gdb", X_OK) != 0) GTEST_SKIP() << "needs gdb, to stop root's copy at each step";
    const SecondUser user;
    ASSERT_TRUE(user.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0) << "for the player's copy to read";
    GameRun players(AsTheUser(user, data));
    const std::string home = HomeOf(players);
    const std::string scratch = home.substr(0, home.size() - 5);
    fs::remove_all(home + "/.local");
    ASSERT_NO_FATAL_FAILURE(GiveTheHomeTo(user, players));

    const std::string counted = UnderGdb(home, data, KillScript(scratch, 0));
    const size_t at = counted.find("made ");
    ASSERT_NE(at, std::string::npos) << counted;
    const int steps = std::atoi(counted.c_str() + at + 5);
    ASSERT_GT(steps, 10) << counted;
    EXPECT_EQ(OfRoots(home), std::vector<std::string>{});
    bool cleared = false;
    // Each step's return is an even count.
    for (int stop = 2; stop <= steps; stop += 2) {
        SCOPED_TRACE("killed at the count " + std::to_string(stop) + " of " + std::to_string(steps));
        fs::remove_all(home + "/.local");
        const std::string said = UnderGdb(home, data, KillScript(scratch, stop));
        ASSERT_NE(said.find("hit Catchpoint 1 (returned from syscall "), std::string::npos)
            << "killed elsewhere: " << said;
        ASSERT_EQ(said.find("made "), std::string::npos) << "play began before the step: " << said;
        EXPECT_EQ(OfRoots(home), std::vector<std::string>{});
        if (cleared || !TemporaryIn(home)) continue;
        GameRun after(AsTheUser(user, data));
        ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(user, after));
        after.AddEnvironment({{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"}});
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(after));
        EXPECT_FALSE(TemporaryIn(home)) << "the player's own copy removes what a kill left";
        EXPECT_EQ(OfRoots(home), std::vector<std::string>{});
        cleared = true;
    }
    EXPECT_TRUE(cleared) << "no kill left a write's temporary";
}

// Where the system will not let root's copy become the player (root in a user namespace the
// player's home's owner is not mapped in), it says why, with the system's words, and plays on from
// the temporary folder, changing nothing among the player's files, a fresh home or a whole
// player's folder alike.
TEST(RootCopy, WhereThePlayersRightsCannotBeHadSaysWhyAndMakesNothingAmongTheirFiles) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (std::system("/usr/bin/unshare --user --map-root-user true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs unshare and user namespaces, where root is not the player's owner";
    }
    const SecondUser user;
    ASSERT_TRUE(user.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    for (const Found found : {Found::kFreshHome, Found::kWholePlayersFolder}) {
        SCOPED_TRACE(found == Found::kFreshHome ? "a fresh home" : "a whole player's folder");
        GameRun players(AsTheUser(user, data));
        const std::string home = HomeOf(players);
        const std::string scratch = home.substr(0, home.size() - 5);
        if (found == Found::kFreshHome) fs::remove_all(home + "/.local");
        if (found == Found::kWholePlayersFolder) {
            SeedPlayers(players, {{"Nameless Wonder", {{12000, 3, 90000}}}});
            players.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
            ASSERT_EQ(close(open((players.UserFolder() + "bx2.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)),
                      0);
        }
        ASSERT_NO_FATAL_FAILURE(GiveTheHomeTo(user, players));
        const std::vector<std::string> before = Listing(home);
        const std::string temporary = scratch + "/tmp";
        ASSERT_TRUE(fs::create_directory(temporary));
        ASSERT_EQ(chmod(temporary.c_str(), 0700), 0);

        GameOptions options = RootsCopyOn(players, data, {{"TMPDIR", temporary}});
        options.executable = "/usr/bin/unshare";
        options.args = {"--user", "--map-root-user", GameExecutable()};
        GameRun roots(options);
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenuAndQuit(roots));
        // What stands and is the player's: the data home, or the home it is to be made in.
        const std::string standing = found == Found::kFreshHome ? home : home + "/.local/share";
        EXPECT_NE(roots.Stderr().find("\"" + standing + "\" is "), std::string::npos) << roots.Stderr();
        EXPECT_NE(
            roots.Stderr().find(", whose rights this copy, run as root, cannot take (" +
                                std::string(std::strerror(EPERM)) + "): preferences, players and saved games go to \"" +
                                temporary + "/brondelvix2-0/Vostrand/Brondelvix 2!/\" instead"),
            std::string::npos)
            << roots.Stderr();
        EXPECT_EQ(Listing(home), before) << "changed among the player's files";
    }
}
