// A copy of the game run as root plays on root's own files alone. Pointed at another user's (sudo -E
// keeps the player's HOME; XDG_DATA_HOME may name a folder another user made), it never takes their
// identity nor lets them into its process, makes and changes nothing there, says in its alert and on
// standard error whose the files are and to start the game as that user, and ends with status 1;
// that user's own copy then plays, saying nothing. Another user's folder put on the way between its
// look and its making is refused by the making. On root's own files it plays as ever.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Root's copies, and the other users', need what only root can do: to run as root, to make users,
// and to run the game as them.
std::string WhyNot() {
    if (geteuid() != 0) return "needs root, to run the game as root beside other users";
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        return "needs useradd, to make users, and setpriv, to run the game as them";
    }
    return "";
}

// A user of the system's own, made for the test (useradd) and removed after it, with no home of its
// own on the system: the test gives them one.
class SystemUser {
public:
    SystemUser() : name_("bx2u" + std::to_string(getpid()) + "n" + std::to_string(++made)) {
        const std::string add =
            "/usr/sbin/useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group " +
            name_ + " >/dev/null 2>&1";
        // Another useradd at the same moment (another test's) holds the account files' lock.
        for (int tries = 0; tries < 20 && !made_; ++tries) {
            made_ = std::system(add.c_str()) == 0;
            if (!made_) usleep(100000);
        }
        if (const passwd* pw = made_ ? getpwnam(name_.c_str()) : nullptr) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        }
    }
    ~SystemUser() {
        if (made_) std::system(("/usr/sbin/userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    SystemUser(const SystemUser&) = delete;
    SystemUser& operator=(const SystemUser&) = delete;
    bool Made() const { return made_ && uid_ != 0; }
    const std::string& Name() const { return name_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

private:
    static inline int made = 0;
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Whose a case's files are: the owner named, their group, and the words for them.
struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string whose;  // "ann's", "another user's (number 12345)"
    std::string as;     // whom the game is to be started as: "ann", "that user"
};

// What root's copy says on another user's files, which `at` is, in its alert and on standard error.
std::string AmongOthersFiles(const std::string& at, const Owner& owner) {
    return "Brondelvix 2! was started as root, and \"" + at + "\" is " + owner.whose +
           ". As root it plays on root's own files alone, never among another user's. Start the game as " + owner.as +
           ", without sudo.";
}

// Whatever stands under `top`, `top` too, links not followed: each path, its mode, owner and group,
// and when it and its entries last changed, so that a file made and removed again shows.
std::vector<std::string> Listing(const std::string& top) {
    std::vector<std::string> found;
    const auto look = [&](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        char line[128];
        std::snprintf(line, sizeof line, " %04o %u:%u %lld.%09ld %lld.%09ld", static_cast<unsigned>(st.st_mode & 07777),
                      st.st_uid, st.st_gid, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                      static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
        found.push_back(path.substr(top.size()) + line);
    };
    look(top);
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top, ignored)) look(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Every user and group number a process has had, read from /proc/<pid>/status while it runs, but
// root's, each "Uid:" or "Gid:" line with its four numbers.
class IdentityWatch {
public:
    explicit IdentityWatch(pid_t pid)
        : thread_([this, pid] {
              while (!stop_) {
                  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                  for (std::string line; std::getline(status, line);) {
                      if ((line.starts_with("Uid:") || line.starts_with("Gid:")) &&
                          line.find_first_not_of("0\t ", 4) != std::string::npos) {
                          seen_.push_back(line);
                      }
                  }
                  usleep(2000);
              }
          }) {}
    ~IdentityWatch() { Stop(); }
    IdentityWatch(const IdentityWatch&) = delete;
    IdentityWatch& operator=(const IdentityWatch&) = delete;
    // What it saw, once it has stopped looking.
    const std::vector<std::string>& Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    std::atomic<bool> stop_ = false;
    std::vector<std::string> seen_;
    std::thread thread_;
};

// Whether the user may read the running process's environment, as a debugger they attach would.
// The child calls only what is safe beside the threads the test runs.
bool EnvironmentReadableBy(pid_t pid, uid_t uid, gid_t gid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
        const int environment = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char c;
        _exit(environment >= 0 && read(environment, &c, 1) == 1 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The game as the user, through setpriv, headless, on the data folder.
GameOptions AsTheUser(const Owner& owner, const DataFolder& data) {
    return {.dataDir = data.Path(),
            .args = {"--reuid=" + std::to_string(owner.uid), "--regid=" + std::to_string(owner.gid), "--clear-groups",
                     GameExecutable()},
            .env = {{"BX2_HEADLESS", "1"}},
            .executable = "/usr/bin/setpriv"};
}

// The run's frame trace the user's to write, in its folder, which they may pass through.
void LetTheUserTrace(const Owner& owner, const GameRun& game) {
    const std::string trace = game.FrameTracePath();
    ASSERT_EQ(chmod(trace.substr(0, trace.rfind('/')).c_str(), 0711), 0);
    std::ofstream(trace).flush();
    ASSERT_EQ(chown(trace.c_str(), owner.uid, owner.gid), 0);
}

// The user's own copy on their files plays, saying nothing: it goes on to its main menu, where a
// SIGTERM ends it with status 0.
void TheUsersCopyPlays(const Owner& owner, const DataFolder& data,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::vector<std::string>& unset) {
    GameOptions options = AsTheUser(owner, data);
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.unset = unset;
    GameRun users(options);
    ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(owner, users));
    ASSERT_TRUE(users.Start());
    ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(users));
}

// Where a case's files lie: a folder of root's in the temporary folder, which every user may pass
// through, and the user the test made.
struct Setting {
    std::string top;  // the case's folder
    Owner players;    // the user the test made, as whose the words name them
};

// What a case puts in place and how root's copy is started on it.
struct Planted {
    std::string named;                                     // what root's copy names as another user's
    Owner owner;                                           // whose that is
    std::vector<std::pair<std::string, std::string>> env;  // root's copy's, and the owner's own copy's
    std::vector<std::string> unset = {};
    bool inAUserNamespace = false;  // root's copy run in a user namespace that maps root alone
};

struct Case {
    const char* name;
    std::function<Planted(const Setting&)> plant;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A folder a test made outside its scratch folder, removed however the test ends.
struct RemovedAtTheEnd {
    explicit RemovedAtTheEnd(std::string folder) : path(std::move(folder)) {}
    ~RemovedAtTheEnd() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    std::string path;
};

// The game's own folder of the player's under `share`, with their preferences, as a run of their own
// leaves it.
void PlayersWholeFolder(const std::string& share, const Owner& player) {
    const std::string own = share + "/Vostrand/Brondelvix 2!";
    fs::create_directories(own + "/data/players");
    std::ofstream(own + "/data/prefs.xml") << ShippedPrefs({{"currentPackName", "quickpack"}});
    for (const std::string& path :
         {share + "/Vostrand", own, own + "/data", own + "/data/players", own + "/data/prefs.xml"}) {
        EXPECT_EQ(chown(path.c_str(), player.uid, player.gid), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), fs::is_directory(path) ? 0700 : 0644), 0) << path;
    }
}

// A home of the player's, with its data home's folders as given (each the player's), 0700.
std::string PlayersHome(const Setting& s, const std::vector<std::string>& below = {}) {
    const std::string home = s.top + "/home";
    fs::create_directories(home);
    EXPECT_EQ(chown(home.c_str(), s.players.uid, s.players.gid), 0);
    EXPECT_EQ(chmod(home.c_str(), 0700), 0);
    for (const std::string& folder : below) {
        fs::create_directory(home + "/" + folder);
        EXPECT_EQ(lchown((home + "/" + folder).c_str(), s.players.uid, s.players.gid), 0);
    }
    return home;
}

class OnAnotherUsersFiles : public ::testing::TestWithParam<Case> {};

// Root's copy on the case's files, in a window: its alert names whose they are while it stands, the
// process all the while root's alone, its environment closed to their owner; the alert closed, it
// ends with status 1, having made and changed nothing there. Then the owner's own copy plays.
TEST_P(OnAnotherUsersFiles, RootsCopySaysWhoseTheyAreAndEndsTouchingNothingAndTheirOwnCopyPlays) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (GetParam().name == std::string("InAUserNamespaceThatDoesNotMapThePlayer") &&
        std::system("/usr/bin/unshare --user --map-root-user true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs unshare and user namespaces";
    }
    const SystemUser player;
    ASSERT_TRUE(player.Made()) << "useradd made no user";
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0) << "for the users' copies to read";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const Setting setting{scratch.path(), {player.Uid(), player.Gid(), player.Name() + "'s", player.Name()}};
    const Planted planted = GetParam().plant(setting);
    // The folder the case made in /tmp itself, where it made one.
    const std::string top = planted.named.starts_with(scratch.path()) ? scratch.path() : planted.named;
    const RemovedAtTheEnd made(top == scratch.path() ? "" : top);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::string> before = Listing(top);

    GameOptions options{.dataDir = data.Path(), .env = planted.env, .unset = planted.unset};
    if (planted.inAUserNamespace) {
        options.executable = "/usr/bin/unshare";
        options.args = {"--user", "--map-root-user", GameExecutable()};
    }
    GameRun roots(options);
    ASSERT_TRUE(roots.Start());
    IdentityWatch identity(roots.Pid());
    const bool alerted = WaitForAlert(roots);
    EXPECT_TRUE(alerted);
    EXPECT_FALSE(EnvironmentReadableBy(roots.Pid(), planted.owner.uid, planted.owner.gid))
        << "the owner of the files may read root's copy's environment";
    // Closed, or, where none came, the run ended all the same, for the rest to be looked at.
    if (alerted) {
        roots.Tap("space");
    } else {
        roots.Signal(SIGKILL);
    }
    if (!roots.WaitForExit()) {
        ADD_FAILURE() << "root's copy did not end";
        roots.Signal(SIGKILL);
        ASSERT_TRUE(roots.WaitForExit());
    }
    EXPECT_EQ(identity.Stop(), std::vector<std::string>{}) << "root's copy had another identity";
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_EQ(roots.Stderr(), AmongOthersFiles(planted.named, planted.owner) + "\n");
    EXPECT_EQ(Listing(top), before) << "root's copy made or changed something among another user's files";

    ASSERT_NO_FATAL_FAILURE(TheUsersCopyPlays(planted.owner, data, planted.env, planted.unset));
}

// A folder given to an owner, at which root's copy is pointed as its data home.
Planted DataHomeOf(const std::string& folder, const Owner& owner, mode_t mode) {
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), owner.uid, owner.gid), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return {folder, owner, {{"XDG_DATA_HOME", folder}}};
}

const Case kCases[] = {
    // A third user's folder in /tmp, made for root's copy to be pointed at.
    {"AFolderAThirdUserMadeInTmp",
     [](const Setting& s) {
         char made[] = "/tmp/bx2-third-XXXXXX";
         EXPECT_NE(mkdtemp(made), nullptr);
         return DataHomeOf(made, s.players, 0755);
     }},
    // Whose group is root's: the run is given no group either.
    {"AFolderOfANumberWithNoRecordAndGroup0",
     [](const Setting& s) {
         return DataHomeOf(s.top + "/data", {12345, 0, "another user's (number 12345)", "that user"}, 0770);
     }},
    {"AFolderOfNobodys",
     [](const Setting& s) {
         const passwd* nobody = getpwuid(65534);
         const std::string name = nobody && nobody->pw_name ? nobody->pw_name : "";
         return DataHomeOf(s.top + "/data", {65534, 65534, name + "'s", name}, 0700);
     }},
    // ~/.local the player's link to a folder only root may write, which holds a share/ of root's with
    // the player's own folder in it.
    {"ThePlayersLinkAboveTheDataHomeIntoAFolderOnlyRootMayWrite",
     [](const Setting& s) {
         const std::string home = PlayersHome(s);
         const std::string rootsOnly = s.top + "/roots-only";
         fs::create_directories(rootsOnly + "/share");
         PlayersWholeFolder(rootsOnly + "/share", s.players);
         EXPECT_EQ(symlink(rootsOnly.c_str(), (home + "/.local").c_str()), 0);
         EXPECT_EQ(lchown((home + "/.local").c_str(), s.players.uid, s.players.gid), 0);
         return Planted{home, s.players, {{"HOME", home}}, {"XDG_DATA_HOME"}};
     }},
    // ~/.local/share root's, as another program run through sudo may leave it, with the player's
    // whole folder in it.
    {"ADataHomeLeftRootsHoldingThePlayersWholeFolder",
     [](const Setting& s) {
         const std::string home = PlayersHome(s, {".local"});
         fs::create_directory(home + "/.local/share");
         PlayersWholeFolder(home + "/.local/share", s.players);
         return Planted{home, s.players, {{"HOME", home}}, {"XDG_DATA_HOME"}};
     }},
    // As sudo -E leaves the environment: the player's HOME, and who they are.
    {"ThePlayersHomeWithSudoUid",
     [](const Setting& s) {
         const std::string home = PlayersHome(s, {".local", ".local/share"});
         PlayersWholeFolder(home + "/.local/share", s.players);
         return Planted{home,
                        s.players,
                        {{"HOME", home},
                         {"SUDO_UID", std::to_string(s.players.uid)},
                         {"SUDO_GID", std::to_string(s.players.gid)},
                         {"SUDO_USER", s.players.as}},
                        {"XDG_DATA_HOME"}};
     }},
    // Root in a namespace that maps root alone: the player's files are shown as the overflow number,
    // nobody's outside it.
    {"InAUserNamespaceThatDoesNotMapThePlayer",
     [](const Setting& s) {
         const std::string home = PlayersHome(s);
         Owner unmapped = s.players;
         unmapped.whose = "a user's that this user namespace does not map (the system shows them as number 65534)";
         unmapped.as = "that user";
         // Their own copy, outside it, is the player's.
         return Planted{home, unmapped, {{"HOME", home}}, {"XDG_DATA_HOME"}, true};
     }},
};

INSTANTIATE_TEST_SUITE_P(RootCopy, OnAnotherUsersFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// gdb's script for a headless run of root's copy: stopped as it comes to make the per-user folder,
// after its look at the start, it shows whose the process is, and `meanwhile` is run before it goes on.
std::string BetweenTheLookAndTheMaking(const std::string& folder, const std::string& meanwhile) {
    const std::string path = folder + "/meanwhile.gdb";
    std::ofstream(path) << "set pagination off\n"
                           "set confirm off\n"
                           "set startup-with-shell off\n"
                           "break UserAppFolder\n"
                           "run\n"
                           "info proc status\n"
                           "shell "
                        << meanwhile
                        << "\n"
                           "continue\n"
                           "kill\n"
                           "quit\n";
    return path;
}

// Another user's folder put on the way after root's copy looked at it and found it root's, before
// the folders are made: a folder of theirs made in /tmp where the data home is to be made, and one of
// theirs put in the place of root's in a folder any user may write (not sticky). The making finds it
// and ends the run as the look would have, making nothing in it, and its owner's own copy plays.
TEST(RootCopy, AnotherUsersFolderPutOnTheWayAfterTheLookIsRefusedByTheMaking) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/gdb", X_OK) != 0) GTEST_SKIP() << "needs gdb, to stop root's copy after its look";
    const SystemUser third;
    ASSERT_TRUE(third.Made()) << "useradd made no user";
    const Owner owner{third.Uid(), third.Gid(), third.Name() + "'s", third.Name()};
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string open = scratch.path() + "/open";
    ASSERT_TRUE(fs::create_directories(open + "/share"));
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string theirs = "chown " + std::to_string(owner.uid) + ":" + std::to_string(owner.gid) + " ";
    const struct {
        const char* what;
        std::string dataHome;   // root's copy's, not there or root's at its look
        std::string meanwhile;  // what the third user does
    } cases[] = {
        {"a folder of theirs made in /tmp", "/tmp/bx2-third-" + std::to_string(getpid()),
         "mkdir -m 0755 /tmp/bx2-third-" + std::to_string(getpid()) + " && " + theirs + "/tmp/bx2-third-" +
             std::to_string(getpid())},
        {"root's folder swapped for theirs in an open folder", open + "/share",
         "mv '" + open + "/share' '" + open + "/aside' && mkdir -m 0755 '" + open + "/share' && " + theirs + "'" +
             open + "/share'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RemovedAtTheEnd made(c.dataHome.starts_with("/tmp/bx2-third-") ? c.dataHome : "");
        const std::string command = "env -i PATH=/usr/bin:/bin XDG_DATA_HOME='" + c.dataHome +
                                    "' BX2_HEADLESS=1 BX2_DATA_DIR=" + data.Path() +
                                    " ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 30 gdb -nx -batch -x " +
                                    BetweenTheLookAndTheMaking(scratch.path(), c.meanwhile) + " --args " +
                                    GameExecutable() + " 2>&1 </dev/null";
        std::string said;
        if (FILE* out = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
            pclose(out);
        }
        EXPECT_NE(said.find("Breakpoint 1, "), std::string::npos) << said;
        for (const char* line : {"\nUid:\t0\t0\t0\t0\n", "\nGid:\t0\t0\t0\t0\n"}) {
            EXPECT_NE(said.find(line), std::string::npos) << "root's copy had another identity: " << said;
        }
        EXPECT_NE(said.find("\n" + AmongOthersFiles(c.dataHome, owner) + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("exited with code 01]"), std::string::npos) << said;
        EXPECT_TRUE(fs::is_empty(c.dataHome)) << "made in the third user's folder";
        TheUsersCopyPlays(owner, data, {{"XDG_DATA_HOME", c.dataHome}}, {});
    }
}

// Where the whole way is root's, root's copy plays as it always has: on root's own home, and in a
// folder it makes itself in /tmp, everything it makes root's and for root alone.
TEST(RootCopy, OnRootsOwnFilesPlaysAsEver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    DataFolder data({"app/quickpack"});
    {
        GameRun roots({.dataDir = data.Path()});
        roots.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
        ASSERT_TRUE(roots.Start());
        ASSERT_TRUE(roots.WaitForWindow(kTitle));
        ASSERT_TRUE(roots.WaitForScreenInGameTime("the main menu", MainMenuShown(roots)));
        roots.Tap("Escape");
        ASSERT_TRUE(roots.WaitForExit());
        EXPECT_EQ(roots.ExitCode(), 0) << roots.ExitDescription();
        EXPECT_EQ(roots.Stderr(), "");
        EXPECT_TRUE(roots.ReadUserFile("data/players/Nameless Wonder/player.xml").has_value());
    }
    char pattern[] = "/tmp/bx2-roots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const RemovedAtTheEnd made(pattern);
    const std::string share = made.path + "/share";
    ASSERT_NO_FATAL_FAILURE(TheUsersCopyPlays({}, data, {{"XDG_DATA_HOME", share}}, {}));
    for (const std::string& folder : {share, share + "/Vostrand", share + "/Vostrand/Brondelvix 2!"}) {
        struct stat st = {};
        EXPECT_EQ(lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0700) << folder;
    }
}

}  // namespace
