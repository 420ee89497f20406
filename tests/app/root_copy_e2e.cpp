// A copy of the game run as root on a player's files, as `sudo -E` runs it (root, the player's HOME
// kept): whatever it finds there, a fresh home, the game's folder without its data, or a whole
// player's folder, it plays a game to its end and leaves everything it made the player's, and the
// player's own copy then plays on the same files, root's game among its games, and keeps its own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// The run's home and everything in it the user's, as a player's home is, and its frame trace theirs
// to write.
void GiveTheHomeTo(const SecondUser& user, const GameRun& game) {
    const std::string home = HomeOf(game);
    const std::string scratch = home.substr(0, home.size() - 5);
    ASSERT_EQ(chmod(scratch.c_str(), 0711), 0);
    std::ofstream(scratch + "/frames.txt").flush();
    ASSERT_EQ(chown((scratch + "/frames.txt").c_str(), user.Uid(), user.Gid()), 0);
    ASSERT_EQ(lchown(home.c_str(), user.Uid(), user.Gid()), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(lchown(entry.path().c_str(), user.Uid(), user.Gid()), 0) << entry.path();
    }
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
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the game as root beside a second user";
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs useradd, to make a second user, and setpriv, to run the game as them";
    }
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
        GameRun roots({.dataDir = data.Path(),
                       .frameMs = 40,
                       .env = {{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"}},
                       .userFolder = players.UserFolder()});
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
