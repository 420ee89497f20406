// A copy of the game run as root plays on root's own files alone. Pointed at another user's (sudo -E
// keeps the player's HOME; XDG_DATA_HOME may name a folder another user made), it never takes their
// identity nor lets them into its process, makes and changes nothing there, says in its alert and on
// standard error whose the files are and to start the game as that user, and ends with status 1;
// that user's own copy then plays, saying nothing. So it ends where another user may write in a folder
// of root's on the way, naming the folder and who may write it. Another user's folder put on the way
// between its look and its making is refused by the making. On root's own files it plays as ever. Its
// switches answer first, its alert is shown in root's own environment, and root of a user namespace of
// the player's alone plays as the player, where root of one that maps others too (a container's) is
// their root. A file system another user mounted is theirs, whatever owners it shows.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/own_x_server.h"
#include "support/support.h"
#include "support/users_mount.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The system's records of users and groups as this test's own: /etc in a mount namespace of the test
// process's, which every process it starts inherits, is the system's with the test's changes laid
// over it (overlayfs, on a file system of the namespace's own reached through /etc alone), so that the
// users it makes are gone with it however it ends, killed at CTest's bound too. The records are the
// test's copies from the start: a file of /etc itself would lose a mount on it as soon as the system
// replaced it (useradd renames a new /etc/passwd into place). "" once they are, else why not.
std::string OwnRecords() {
    static const std::string why = [] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("needs a mount namespace of the test's own, for users no killed test leaves behind");
        }
        char held[] = "/tmp/bx2-records-XXXXXX";
        if (!mkdtemp(held)) return std::string("no folder for the records' copies");
        const std::string upper = held + std::string("/upper"), work = held + std::string("/work");
        const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
        std::string failed;
        if (mount("none", held, "tmpfs", 0, "mode=0755") != 0 || mkdir(upper.c_str(), 0755) != 0 ||
            mkdir(work.c_str(), 0755) != 0 || mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0) {
            failed = "no overlay of the test's own on /etc";
        }
        umount2(held, MNT_DETACH);
        rmdir(held);
        for (const char* records : {"/etc/passwd", "/etc/group"}) {
            if (failed.empty() && !std::ofstream(records, std::ios::app)) failed = "the records cannot be copied";
        }
        return failed;
    }();
    return why;
}

// Root's copies, and the other users', need what only root can do: to run as root, to make users
// of the test's own, and to run the game as them.
std::string WhyNot() {
    if (geteuid() != 0) return "needs root, to run the game as root beside other users";
    if (access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv, to run the game as other users";
    return OwnRecords();
}

// A user the test makes in its own records, with a group of their own, and a login shell: a person's
// account, numbered from the system's first user's up (UID_MIN in login.defs), or with that very
// number, where a machine's first user is (any record of it left out of the test's copies), or a
// system account's below it.
class TestUser {
public:
    enum Kind { kPerson, kFirstPerson, kSystemAccount };
    explicit TestUser(Kind kind = kPerson) : name_("bx2u" + std::to_string(++made)) {
        if (!OwnRecords().empty()) return;
        uid_t first = 1000;
        std::ifstream defs("/etc/login.defs");
        for (std::string key; defs >> key;) {
            if (key == "UID_MIN") defs >> first;
        }
        uid_ = kind == kSystemAccount ? first - 1 : first;
        if (kind == kFirstPerson) {
            for (const char* records : {"/etc/passwd", "/etc/group"}) {
                std::stringstream kept;
                std::ifstream was(records);
                for (std::string line; std::getline(was, line);) {
                    if (line.find(":" + std::to_string(first) + ":") == std::string::npos) kept << line << "\n";
                }
                std::ofstream(records, std::ios::trunc) << kept.str();
            }
        }
        while (getpwuid(uid_) || getgrgid(uid_)) uid_ += kind == kSystemAccount ? -1 : 1;
        std::ofstream("/etc/passwd", std::ios::app)
            << name_ << ":x:" << uid_ << ":" << uid_ << "::/nonexistent:/bin/sh\n";
        std::ofstream("/etc/group", std::ios::app) << name_ << ":x:" << uid_ << ":\n";
    }
    bool Made() const { return uid_ != 0 && getpwnam(name_.c_str()) != nullptr; }
    const std::string& Name() const { return name_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return uid_; }

private:
    static inline int made = 0;
    std::string name_;
    uid_t uid_ = 0;
};

// A group the test makes in its own records, with these users in it.
gid_t GroupOf(const std::string& name, const std::vector<std::string>& members) {
    gid_t gid = 30000;
    while (getgrgid(gid)) ++gid;
    std::string listed;
    for (const std::string& member : members) listed += (listed.empty() ? "" : ",") + member;
    std::ofstream("/etc/group", std::ios::app) << name << ":x:" << gid << ":" << listed << "\n";
    return gid;
}

// Whose a case's files are: the owner named, their group, and the words for them.
struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string whose;  // "ann's", "another user's (number 12345)"
    std::string as;     // whom the game is to be started as: "ann", "that user"; "": a system account
};

// A user the test made, as a case's owner: named, and the game to be started as them.
Owner OwnerOf(const TestUser& user) { return {user.Uid(), user.Gid(), user.Name() + "'s", user.Name()}; }

// What root's copy says on another user's files, which `at` is, in its alert and on standard error.
// A system account's, which no one can start the game as, is said as such.
std::string AmongOthersFiles(const std::string& at, const Owner& owner) {
    const std::string alone = ". As root it plays on root's own files alone, never among another user's. ";
    const std::string said = "Brondelvix 2! was started as root, and \"" + at + "\" is " + owner.whose;
    if (owner.as.empty())
        return said + ", a system account's" + alone + "Point the data home (XDG_DATA_HOME) at a folder of root's own.";
    return said + alone + "Start the game as " + owner.as + ", without sudo.";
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
    std::string uidMap = {};  // root's copy run in a user namespace with this map of users and groups
};

struct Case {
    const char* name;
    std::function<Planted(const Setting&)> plant;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Waits for root's copy to end; one that goes on (that plays `on` what it should refuse) fails the
// test, and is ended for the rest to be looked at.
void WaitForItsEnd(GameRun& roots, const std::string& on = "") {
    if (roots.WaitForExit()) return;
    ADD_FAILURE() << "root's copy did not end" << (on.empty() ? "" : ": it played on " + on);
    roots.Signal(SIGKILL);
    ASSERT_TRUE(roots.WaitForExit());
}

// A folder a test made outside its scratch folder, removed however the test ends.
struct RemovedAtTheEnd {
    explicit RemovedAtTheEnd(std::string folder) : path(std::move(folder)) {}
    ~RemovedAtTheEnd() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    std::string path;
};

// The files and folders under a folder that anything opens, as the system tells it (inotify): not
// what is only looked at, as a walk by O_PATH and fstat does, but every open, a read's and a listing's.
class OpensWatch {
public:
    explicit OpensWatch(const std::string& top) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        Watch(top);
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top, ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) Watch(entry.path());
        }
        // Its own listing of the folders is no one else's.
        Opened();
        opened_.clear();
    }
    ~OpensWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpensWatch(const OpensWatch&) = delete;
    OpensWatch& operator=(const OpensWatch&) = delete;
    bool Watching() const { return fd_ >= 0 && !folders_.empty(); }
    // What was opened so far, each once, by its path.
    std::vector<std::string> Opened() {
        alignas(inotify_event) char events[1 << 16];
        for (ssize_t got; (got = read(fd_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = event->len > 0 ? std::string(event->name) : "";
                const std::string path = folders_[event->wd] + (name.empty() ? "" : "/" + name);
                if (std::find(opened_.begin(), opened_.end(), path) == opened_.end()) opened_.push_back(path);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened_;
    }

private:
    void Watch(const std::string& folder) {
        const int watch = inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
        if (watch >= 0) folders_[watch] = folder;
    }
    int fd_;
    std::map<int, std::string> folders_;
    std::vector<std::string> opened_;
};

// The player's own user namespace, as `unshare -Ur` makes it for a sandbox: a process of theirs, root
// there, standing until the test ends, whose namespace another process may enter (nsenter --target).
class PlayersOwnNamespace {
public:
    explicit PlayersOwnNamespace(const Owner& player) {
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + std::to_string(player.uid)).c_str(),
                  ("--regid=" + std::to_string(player.gid)).c_str(), "--clear-groups", "/usr/bin/unshare", "--user",
                  "--map-root-user", "/bin/sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Mapped once unshare has written the map, before it starts sleep in its place.
        const std::string map = "/proc/" + std::to_string(pid_) + "/uid_map";
        const std::string mapped = "0 " + std::to_string(player.uid) + " 1";
        for (int tries = 0; tries < 6000 && !mapped_; ++tries, usleep(10000)) {
            std::string line = ReadFile(map);
            line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                       line.end());
            mapped_ = line.find(mapped) != std::string::npos;
        }
    }
    ~PlayersOwnNamespace() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PlayersOwnNamespace(const PlayersOwnNamespace&) = delete;
    PlayersOwnNamespace& operator=(const PlayersOwnNamespace&) = delete;
    bool Mapped() const { return mapped_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool mapped_ = false;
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

// A named pipe in `folder` whose line lets a process in a namespace go on once it is mapped
// (MapItsNamespace): it waits on it in the shell, without starting a process a turn.
std::string MappedSignal(const std::string& folder) {
    const std::string fifo = folder + "/mapped";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(chmod(fifo.c_str(), 0666), 0);
    return fifo;
}

// Writes the maps of the user namespace a process makes, from outside as root, as newuidmap would,
// once it has made it (its map, read from here, is empty then), then tells it so through `signal`
// once it reads there; false where it makes none, or reads nothing, in a minute, which a loaded
// machine takes for a few processes' starts at most.
bool MapItsNamespace(pid_t pid, const std::string& uids, const std::string& gids, const std::string& signal) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (bool mapped = false; std::chrono::steady_clock::now() < end; usleep(5000)) {
        std::string line;
        std::ifstream map(proc + "/uid_map");
        if (!map) return false;
        if (!mapped && std::getline(map, line)) continue;
        for (const auto& [file, text] : {std::pair{"/uid_map", uids}, std::pair{"/gid_map", gids}}) {
            if (mapped) break;
            const int fd = open((proc + file).c_str(), O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            if (!written) return false;
        }
        mapped = true;
        // Opened only once the process waits to read it.
        if (const int told = open(signal.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); told >= 0) {
            const bool said = write(told, "\n", 1) == 1;
            close(told);
            return said;
        }
    }
    return false;
}

class OnAnotherUsersFiles : public ::testing::TestWithParam<Case> {};

// Root's copy on the case's files, in a window: its alert names whose they are while it stands, the
// process all the while root's alone, its environment closed to their owner; the alert closed, it
// ends with status 1, having made and changed nothing there. Then the owner's own copy plays.
TEST_P(OnAnotherUsersFiles, RootsCopySaysWhoseTheyAreAndEndsTouchingNothingAndTheirOwnCopyPlays) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (std::string(GetParam().name).starts_with("InAUserNamespace") &&
        std::system("/usr/bin/unshare --user --map-root-user true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs unshare and user namespaces";
    }
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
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
    // Beside the case's files, which the signal would change.
    ScratchFolder waits;
    ASSERT_EQ(chmod(waits.path().c_str(), 0755), 0);
    const std::string signal = planted.uidMap.empty() ? "" : MappedSignal(waits.path());
    if (!signal.empty()) {
        options.executable = "/usr/bin/unshare";
        options.args = {"--user", "/bin/sh", "-c", "read mapped <\"$0\" && exec \"$1\"", signal, GameExecutable()};
    }
    GameRun roots(options);
    ASSERT_TRUE(roots.Start());
    if (!signal.empty()) ASSERT_TRUE(MapItsNamespace(roots.Pid(), planted.uidMap, planted.uidMap, signal));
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
    ASSERT_NO_FATAL_FAILURE(WaitForItsEnd(roots));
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
    // A system account's: one with no login shell, and one below the first uid of a person's.
    {"AFolderOfNobodys",
     [](const Setting& s) {
         const passwd* nobody = getpwuid(65534);
         const std::string name = nobody && nobody->pw_name ? nobody->pw_name : "";
         return DataHomeOf(s.top + "/data", {65534, 65534, name + "'s", ""}, 0700);
     }},
    {"AFolderOfTheFirstPersonsAccount",
     [](const Setting& s) {
         static const TestUser first(TestUser::kFirstPerson);
         return DataHomeOf(s.top + "/data", {first.Uid(), first.Gid(), first.Name() + "'s", first.Name()}, 0700);
     }},
    {"AFolderOfASystemAccountWithALoginShell",
     [](const Setting& s) {
         static const TestUser account(TestUser::kSystemAccount);
         return DataHomeOf(s.top + "/data", {account.Uid(), account.Gid(), account.Name() + "'s", ""}, 0700);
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
    // Root in a namespace that maps root and the users numbered below the player holds users besides
    // itself: the player's files are shown as the overflow number, which it does not map, and the
    // words can name no one.
    {"InAUserNamespaceOfRootAndOthersThatDoesNotMapThePlayer",
     [](const Setting& s) {
         const std::string home = PlayersHome(s);
         Owner unmapped = s.players;
         unmapped.whose = "a user's that this user namespace does not map (the system shows them as number 65534)";
         unmapped.as = "its owner outside this user namespace";
         // Their own copy, outside it, is the player's.
         return Planted{
             home, unmapped, {{"HOME", home}}, {"XDG_DATA_HOME"}, "0 0 " + std::to_string(s.players.uid) + "\n"};
     }},
};

INSTANTIATE_TEST_SUITE_P(RootCopy, OnAnotherUsersFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What root's copy says where another user may write in a folder of root's on its way, or a file of
// root's it reads or writes there (`what`).
std::string OpenToOthers(const std::string& at, const std::string& writers, const std::string& what = "folder") {
    return "Brondelvix 2! was started as root, and \"" + at + "\" may be written by " + writers +
           ". As root it plays only where no other user can change its files, never where another could put their "
           "own in the place of root's: make that " +
           what + " root's alone, or point the data home (XDG_DATA_HOME) at a folder of root's own.";
}

// A folder of root's on the way to the game's folder that another user may change, and how.
struct OpenWay {
    const char* name;
    bool own;      // the game's own folder; else the folder the data home is made in
    mode_t mode;   // its mode; 1777: sticky, as /tmp
    bool grouped;  // its group the other user's too
    bool listed;   // its access list gives the other user write
};
void PrintTo(const OpenWay& c, std::ostream* out) { *out << c.name; }

class OnAWayOthersMayChange : public ::testing::TestWithParam<OpenWay> {};

// Root's copy where another user may write in a folder of root's on its way, as a level above the data
// home and as the game's own folder: its mode lets every user or the group write, without the sticky
// bit, or its access list gives the user write. Another user could then rename root's folder away and
// put their own in its place, with a link where root writes: root's copy says which folder, and who
// may write in it, and ends with status 1, having made and changed nothing. In a sticky folder, where
// only an entry's owner may rename it, it plays, everything it makes root's alone.
TEST_P(OnAWayOthersMayChange, RootsCopyNamesTheFolderAndWhoMayWriteInItAndMakesNothing) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const OpenWay& c = GetParam();
    const TestUser other;
    ASSERT_TRUE(other.Made()) << "no user was made";
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string way = scratch.path() + "/way", share = way + "/share";
    const std::string own = share + "/Vostrand/Brondelvix 2!";
    fs::create_directories(c.own ? own : way);
    const std::string open = c.own ? own : way;
    std::string writers = c.mode == 01777 ? "" : "every user";
    if (c.grouped) {
        const std::string group = "bx2g" + std::to_string(getpid());
        ASSERT_EQ(chown(open.c_str(), 0, GroupOf(group, {other.Name()})), 0);
        writers = "the group " + group;
    }
    ASSERT_EQ(chmod(open.c_str(), c.mode), 0);
    if (c.listed) {
        ASSERT_TRUE(GiveWriteByList(open, other.Uid()));
        writers = "the user " + other.Name();
    }
    const std::vector<std::string> before = Listing(scratch.path());

    GameRun roots({.dataDir = data.Path(), .env = {{"XDG_DATA_HOME", share}, {"BX2_HEADLESS", "1"}}});
    ASSERT_TRUE(roots.Start());
    if (writers.empty()) {
        ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(roots));
        for (const std::string& folder : {share, own, own + "/data", own + "/data/players"}) {
            struct stat st = {};
            EXPECT_EQ(lstat(folder.c_str(), &st), 0) << folder;
            EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0700) << folder;
        }
        return;
    }
    ASSERT_TRUE(roots.WaitForExit());
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_EQ(roots.Stderr(), OpenToOthers(open, writers) + "\n");
    EXPECT_EQ(Listing(scratch.path()), before) << "root's copy made or changed something";
}

INSTANTIATE_TEST_SUITE_P(
    RootCopy, OnAWayOthersMayChange,
    ::testing::Values(OpenWay{"AFolderAboveEveryUserMayWrite", false, 0777, false, false},
                      OpenWay{"AFolderAboveItsGroupMayWrite", false, 0775, true, false},
                      OpenWay{"AFolderAboveWhoseAccessListGivesAUserWrite", false, 0755, false, true},
                      OpenWay{"TheGamesFolderEveryUserMayWrite", true, 0777, false, false},
                      OpenWay{"TheGamesFolderItsGroupMayWrite", true, 0775, true, false},
                      OpenWay{"TheGamesFolderWhoseAccessListGivesAUserWrite", true, 0755, false, true},
                      OpenWay{"AStickyFolderAboveAsTmp", false, 01777, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The preferences a user wrote, naming their players' folder by a path relative to the game's folder.
std::string PrefsNaming(const std::string& players) {
    return ShippedPrefs({{"currentPackName", "quickpack"}, {"playersPath", players}});
}

// Root's copy among files another user may have made or changed in root's own folders, or on a data
// folder of theirs: a sticky game's folder or data/ holding their preferences, which name a players'
// folder of theirs; their preferences in root's data/; root's own preferences naming a players' folder
// or a packs' folder of theirs, looked at once they are read; a data folder of theirs, or one of root's
// holding a pack of theirs. Each ends with status 1, naming what is theirs or who may write the folder, and nothing of
// root's is in their folders, nor anything made or changed there.
TEST(RootCopy, AmongFilesOthersMadeInRootsFoldersOrOnTheirDataFolderItEndsWritingNothingThere) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser other;
    ASSERT_TRUE(other.Made()) << "no user was made";
    const Owner owner = OwnerOf(other);
    const struct {
        const char* what;
        mode_t ownMode, dataMode;         // the game's folder's and data/'s, root's
        bool theirPrefs;                  // data/prefs.xml theirs, else root's
        bool theirData;                   // the data folder theirs
        bool theirPack;                   // a pack of theirs in root's data folder
        const char* named;                // what is named, below the case's folder
        std::string writers;              // who may write it; "": it is theirs
        const char* packsPath = nullptr;  // where root's own preferences name the packs, from the data folder
    } cases[] = {
        {"a sticky game's folder holding their preferences", 01777, 0700, true, false, false,
         "share/Vostrand/Brondelvix 2!", "every user"},
        {"a sticky data/ holding their preferences", 0700, 01777, true, false, false,
         "share/Vostrand/Brondelvix 2!/data", "every user"},
        {"their preferences in root's data/", 0700, 0700, true, false, false,
         "share/Vostrand/Brondelvix 2!/data/prefs.xml", ""},
        {"root's preferences naming a players' folder of theirs", 0700, 0700, false, false, false, "theirs", ""},
        {"a data folder of theirs", 0700, 0700, false, true, false, "data", ""},
        {"a pack of theirs in root's data folder", 0700, 0700, false, false, true, "data/data/packs/theirs", ""},
        {"root's preferences naming a packs' folder of theirs", 0700, 0700, false, false, false, "theirs", "",
         "../theirs/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder data({"app/quickpack"});
        ScratchFolder scratch;
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        const std::string own = scratch.path() + "/share/Vostrand/Brondelvix 2!", theirs = scratch.path() + "/theirs";
        ASSERT_TRUE(fs::create_directories(own + "/data"));
        ASSERT_TRUE(fs::create_directories(theirs));
        ASSERT_EQ(chown(theirs.c_str(), owner.uid, owner.gid), 0);
        // Relative to the game's folder, as the game takes it.
        std::ofstream(own + "/data/prefs.xml")
            << (c.packsPath ? ShippedPrefs({{"currentPackName", "quickpack"}, {"packsPath", c.packsPath}})
                            : PrefsNaming("../../../theirs/"));
        if (c.theirPrefs) ASSERT_EQ(chown((own + "/data/prefs.xml").c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(chmod(own.c_str(), c.ownMode), 0);
        ASSERT_EQ(chmod((own + "/data").c_str(), c.dataMode), 0);
        // The data folder the case's own, which root's copy reads.
        const std::string dataFolder = scratch.path() + "/data";
        ASSERT_EQ(std::system(("cp -a '" + data.Path() + ".' '" + dataFolder + "'").c_str()), 0);
        if (c.theirData) ASSERT_EQ(chown(dataFolder.c_str(), owner.uid, owner.gid), 0);
        if (c.theirPack) {
            const std::string pack = dataFolder + "/data/packs/theirs";
            fs::copy(dataFolder + "/data/packs/quickpack", pack, fs::copy_options::recursive);
            ASSERT_EQ(chown(pack.c_str(), owner.uid, owner.gid), 0);
        }
        const std::vector<std::string> before = Listing(scratch.path()), theirsBefore = Listing(theirs);

        GameRun roots({.dataDir = dataFolder + "/",
                       .env = {{"XDG_DATA_HOME", scratch.path() + "/share"}, {"BX2_HEADLESS", "1"}}});
        ASSERT_TRUE(roots.Start());
        ASSERT_TRUE(roots.WaitForExit());
        EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
        const std::string named = scratch.path() + "/" + c.named;
        const std::string said = c.writers.empty() ? AmongOthersFiles(named, owner) : OpenToOthers(named, c.writers);
        EXPECT_TRUE(roots.Stderr().ends_with(said + "\n")) << roots.Stderr();
        // Where the preferences are read, root's copy has made its lock in its own folder by then.
        const bool atTheLook = std::string(c.named) != "theirs";
        EXPECT_EQ(atTheLook ? Listing(scratch.path()) : Listing(theirs), atTheLook ? before : theirsBefore)
            << "root's copy made or changed something";
    }
}

// What gdb says, running the script at `script` on a headless run of root's copy, with that data home
// and data folder and nothing else of the test's environment.
std::string UnderGdb(const std::string& script, const std::string& dataHome, const std::string& dataFolder) {
    const std::string command = "env -i PATH=/usr/bin:/bin XDG_DATA_HOME='" + dataHome +
                                "' BX2_HEADLESS=1 BX2_DATA_DIR=" + dataFolder +
                                " ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 60 gdb -nx -batch -x " + script +
                                " --args " + GameExecutable() + " 2>&1 </dev/null";
    std::string said;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
        pclose(out);
    }
    return said;
}

// gdb's script for a headless run of root's copy: stopped at its look at the start, it shows the
// process's status, then stopped at `later`, past the look, whose the process is; `meanwhile` is run
// there before it goes on, or once it has ended where it never came there.
std::string HeldAfterTheLook(const std::string& folder, const std::string& later, const std::string& meanwhile) {
    const std::string path = folder + "/meanwhile.gdb";
    std::ofstream(path) << "set pagination off\n"
                           "set confirm off\n"
                           "set startup-with-shell off\n"
                           "break RootsCopyAmongOthersFiles\n"
                           "break "
                        << later
                        << "\n"
                           "run\n"
                           "info proc status\n"
                           "continue\n"
                           "shell "
                        << meanwhile
                        << "\n"
                           "info proc status\n"
                           "continue\n"
                           "kill\n"
                           "quit\n";
    return path;
}

// Root's copy held past its look, another user changes its way: a folder of theirs made in /tmp
// where the data home is to be made, before the folders are made, is refused by the making as the
// look would have refused it, with nothing made in it; and in a folder any user may write (not
// sticky), root's folders swapped for theirs once made, with a link where root writes its
// preferences, get nothing of root's: that folder is refused at the look, before anything is made.
// The look comes before any thread starts, the process root's alone throughout, and the owner's
// own copy plays.
TEST(RootCopy, AnotherUsersChangeOfTheWayAfterTheLookGetsNothingOfRoots) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/gdb", X_OK) != 0) GTEST_SKIP() << "needs gdb, to hold root's copy after its look";
    const TestUser third;
    ASSERT_TRUE(third.Made()) << "no user was made";
    const Owner owner = OwnerOf(third);
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string open = scratch.path() + "/open", share = open + "/share";
    ASSERT_TRUE(fs::create_directories(share));
    ASSERT_EQ(chmod(share.c_str(), 0777), 0);
    const std::string target = scratch.path() + "/made-through-their-link";
    const std::string asThem = "setpriv --reuid=" + std::to_string(owner.uid) +
                               " --regid=" + std::to_string(owner.gid) + " --clear-groups sh -c ";
    const std::string tmp = "/tmp/bx2-third-" + std::to_string(getpid());
    // Root's folders down to a players' folder that is sticky, as /tmp, which every user may pass.
    const std::string stickyShare = scratch.path() + "/sticky",
                      stickyPlayers = stickyShare + "/Vostrand/Brondelvix 2!/data/players";
    ASSERT_TRUE(fs::create_directories(stickyPlayers));
    for (std::string folder = stickyPlayers; folder != scratch.path(); folder = fs::path(folder).parent_path()) {
        ASSERT_EQ(chmod(folder.c_str(), folder == stickyPlayers ? 01777 : 0755), 0) << folder;
    }
    const struct {
        const char* what;
        std::string dataHome;   // root's copy's, not there or root's at its look
        std::string later;      // where root's copy is held
        std::string meanwhile;  // what the third user does
        std::string said;       // what root's copy says
        std::string theirs;     // the third user's folder, which holds nothing of root's
    } cases[] = {
        {"a folder of theirs made in /tmp before the folders are made", tmp, "UserAppFolder",
         asThem + "'mkdir -m 0755 " + tmp + "'", AmongOthersFiles(tmp, owner), tmp},
        {"root's folders swapped for theirs once made, in a folder any user may write", share, "WriteWholeFile",
         asThem + "'cd \"" + share + "\" && mv Vostrand aside && mkdir -p \"Vostrand/Brondelvix 2!/data\" && ln -s \"" +
             target + "\" \"Vostrand/Brondelvix 2!/data/prefs.xml\"'",
         OpenToOthers(share, "every user"), share + "/Vostrand"},
        // Sticky keeps them from renaming root's, not from making a name that is not there yet, where root's
        // copy would make its player by path: the look refuses it before anything is made.
        {"a player's folder of theirs made in a sticky players' folder once the look is over", stickyShare,
         "UserAppFolder", asThem + "'mkdir -m 0777 \"" + stickyPlayers + "/Nameless Wonder\"'",
         OpenToOthers(stickyPlayers, "every user"), stickyPlayers + "/Nameless Wonder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RemovedAtTheEnd made(c.dataHome == tmp ? tmp : "");
        const std::string said =
            UnderGdb(HeldAfterTheLook(scratch.path(), c.later, c.meanwhile), c.dataHome, data.Path());
        const size_t look = said.find("Breakpoint 1, ");
        ASSERT_NE(look, std::string::npos) << said;
        EXPECT_NE(said.find("\nThreads:\t1\n", look), std::string::npos) << "a thread ran before the look: " << said;
        for (const char* line : {"\nUid:\t0\t0\t0\t0\n", "\nGid:\t0\t0\t0\t0\n"}) {
            EXPECT_NE(said.find(line), std::string::npos) << "root's copy had another identity: " << said;
        }
        EXPECT_NE(said.find("\n" + c.said + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("exited with code 01]"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(target)) << "made through the third user's link";
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(c.theirs, ignored)) {
            struct stat st;
            EXPECT_FALSE(lstat(entry.path().c_str(), &st) == 0 && st.st_uid == 0)
                << "root's in theirs: " << entry.path();
        }
        if (c.dataHome == tmp) TheUsersCopyPlays(owner, data, {{"XDG_DATA_HOME", c.dataHome}}, {});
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

// A user namespace that maps one user alone holds no one else: the player started as root of a
// namespace of their own (unshare -Ur, as rootless sandboxes start programs), and of one inside that
// (whose map is "0 0 1", the player outside), who see their files as root's and the rest as the
// overflow number, play on their own files as their own copy does, and what they make is the player's.
TEST(RootCopy, InAUserNamespaceOfThePlayersOwnThePlayerPlaysOnTheirOwnFiles) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    const std::string asThem = "/usr/bin/setpriv --reuid=" + std::to_string(owner.uid) +
                               " --regid=" + std::to_string(owner.gid) + " --clear-groups ";
    if (std::system((asThem + "/usr/bin/unshare --user --map-root-user /usr/bin/unshare --user --map-root-user true "
                              ">/dev/null 2>&1")
                        .c_str()) != 0) {
        GTEST_SKIP() << "needs unshare, and user namespaces other users may make, one in another";
    }
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    const std::vector<std::string> once = {"/usr/bin/unshare", "--user", "--map-root-user"};
    for (const int deep : {1, 2}) {
        SCOPED_TRACE(deep == 1 ? "a namespace of the player's" : "a namespace in a namespace of the player's");
        ScratchFolder scratch;
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        const std::string home = PlayersHome({scratch.path(), owner});
        GameOptions options = AsTheUser(owner, data);
        for (int i = 0; i < deep; ++i) options.args.insert(options.args.end() - 1, once.begin(), once.end());
        options.env.emplace_back("HOME", home);
        options.unset = {"XDG_DATA_HOME"};
        GameRun players(options);
        ASSERT_NO_FATAL_FAILURE(LetTheUserTrace(owner, players));
        ASSERT_TRUE(players.Start());
        ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(players));
        const std::string own = home + "/.local/share/Vostrand/Brondelvix 2!";
        EXPECT_TRUE(fs::exists(own + "/data/players/Nameless Wonder/player.xml"));
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
            struct stat st = {};
            EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner.uid) << entry.path();
        }
    }
}

// How root's copy comes into a user namespace that maps one user alone.
enum class RootsNamespace { kUnshare, kBwrap, kMapUser, kEnteringThePlayers };
struct NamespaceCase {
    const char* name;
    RootsNamespace way;
};
void PrintTo(const NamespaceCase& c, std::ostream* out) { *out << c.name; }

class RootInANamespaceOfOneUser : public ::testing::TestWithParam<NamespaceCase> {};

// The machine's root in a user namespace that maps it alone is root to every other user's files all
// the same, which show there as the overflow number: root's own `unshare -Ur`, `bwrap --unshare-user`
// and `unshare --map-user` (as the player's number), pointed at the player's home (sudo -E), whose game
// folder the player left for every user to write, with data/ a link of theirs to a folder only root
// may write, name the home as a user's the namespace does not map and end with status 1, making
// nothing there nor in root's folder. Root entering the player's own `unshare -Ur` keeping its
// identity (nsenter --preserve-credentials), unmapped there, says it cannot tell its own files, and
// makes nothing either.
TEST_P(RootInANamespaceOfOneUser, IsRootToThePlayersFilesAndMakesNothingThere) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (std::system("/usr/bin/unshare --user --map-root-user true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs unshare and user namespaces";
    }
    const RootsNamespace way = GetParam().way;
    if (way == RootsNamespace::kBwrap && access("/usr/bin/bwrap", X_OK) != 0) {
        GTEST_SKIP() << "needs bwrap (bubblewrap, which scripts/install-deps --tests installs)";
    }
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string home = PlayersHome({scratch.path(), owner}, {".local", ".local/share"});
    // Open for every user to pass, as many homes are: their game folder is reached from any namespace.
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    const std::string own = home + "/.local/share/Vostrand/Brondelvix 2!", rootsOnly = scratch.path() + "/roots-only";
    ASSERT_TRUE(fs::create_directories(own));
    ASSERT_TRUE(fs::create_directory(rootsOnly));
    ASSERT_EQ(chmod(rootsOnly.c_str(), 0700), 0);
    ASSERT_EQ(symlink(rootsOnly.c_str(), (own + "/data").c_str()), 0);
    for (const std::string& path : {home + "/.local/share/Vostrand", own, own + "/data"}) {
        ASSERT_EQ(lchown(path.c_str(), owner.uid, owner.gid), 0) << path;
    }
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    const std::vector<std::string> before = Listing(scratch.path());

    const std::string game = GameExecutable();
    std::optional<PlayersOwnNamespace> theirs;
    GameOptions options{
        .dataDir = data.Path(), .env = {{"HOME", home}, {"BX2_HEADLESS", "1"}}, .unset = {"XDG_DATA_HOME"}};
    std::string said = "Brondelvix 2! was started as root, and \"" + home +
                       "\" is a user's that this user namespace does not map (the system shows them as number 65534). "
                       "As root it plays on root's own files alone, never among another user's. Start the game as its "
                       "owner outside this user namespace, without sudo.";
    if (way == RootsNamespace::kUnshare) {
        options.executable = "/usr/bin/unshare";
        options.args = {"--user", "--map-root-user", game};
    } else if (way == RootsNamespace::kBwrap) {
        options.executable = "/usr/bin/bwrap";
        options.args = {"--unshare-user", "--dev-bind", "/", "/", "--", game};
    } else if (way == RootsNamespace::kMapUser) {
        options.executable = "/usr/bin/unshare";
        options.args = {"--user", "--map-user=" + std::to_string(owner.uid), game};
    } else {
        theirs.emplace(owner);
        ASSERT_TRUE(theirs->Mapped()) << "the player's namespace was not made";
        options.executable = "/usr/bin/nsenter";
        options.args = {"--preserve-credentials", "--user", "--target", std::to_string(theirs->Pid()), "--", game};
        said =
            "Brondelvix 2! was started as a user that this user namespace does not map (the system shows it as "
            "number 65534), as root is when it enters another user's namespace keeping its own identity: it cannot "
            "tell its own files from another user's. Start the game outside this user namespace, or as a user it "
            "maps.";
    }
    GameRun roots(options);
    ASSERT_TRUE(roots.Start());
    ASSERT_NO_FATAL_FAILURE(WaitForItsEnd(roots, "the player's files"));
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_EQ(roots.Stderr(), said + "\n");
    EXPECT_EQ(Listing(scratch.path()), before) << "root's copy made or changed something";
}

INSTANTIATE_TEST_SUITE_P(RootCopy, RootInANamespaceOfOneUser,
                         ::testing::Values(NamespaceCase{"UnshareMapRootUser", RootsNamespace::kUnshare},
                                           NamespaceCase{"BwrapUnshareUser", RootsNamespace::kBwrap},
                                           NamespaceCase{"UnshareMapUserAsThePlayer", RootsNamespace::kMapUser},
                                           NamespaceCase{"NsenterPreservingCredentialsIntoThePlayers",
                                                         RootsNamespace::kEnteringThePlayers}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the game as root of a user namespace with a root folder of its own, as a container's is: as
// `outside` (the namespace's root there), in a user namespace and a mount namespace of its own, which
// waits for its maps (MapItsNamespace, told through `signal`), binds the system's folders and the
// game's into `root` and makes that its root folder.
GameOptions InAContainer(const std::string& root, uid_t outside, const std::string& signal, GameOptions options) {
    const std::string game = GameExecutable();
    const std::string started =
        "read mapped <\"$1\" || exit 97\n"
        "root=$2; shift 2\n"
        "for d in usr etc dev proc sys tmp " +
        game.substr(1, game.find('/', 1) - 1) +
        "; do mount --rbind \"/$d\" \"$root/$d\" || exit 98; done\n"
        "exec /usr/sbin/chroot \"$root\" \"$@\"\n";
    options.executable = "/usr/bin/setpriv";
    options.args = {"--reuid=" + std::to_string(outside),
                    "--regid=" + std::to_string(outside),
                    "--clear-groups",
                    "/usr/bin/unshare",
                    "--user",
                    "--mount",
                    "/bin/sh",
                    "-c",
                    started,
                    "sh",
                    signal,
                    root,
                    game};
    return options;
}

// A root folder for InAContainer, the namespace's root's (`outside`), with the system's folders'
// places and links as the machine's root has them.
void ContainersRoot(const std::string& root, uid_t outside) {
    const std::string game = GameExecutable();
    for (const std::string& name : {std::string("usr"), std::string("etc"), std::string("dev"), std::string("proc"),
                                    std::string("sys"), std::string("tmp"), game.substr(1, game.find('/', 1) - 1)}) {
        fs::create_directories(root + "/" + name);
    }
    for (const char* name : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
        std::error_code none;
        if (const fs::path target = fs::read_symlink(std::string("/") + name, none); !none) {
            fs::create_symlink(target, root + "/" + name);
        }
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        EXPECT_EQ(lchown(entry.path().c_str(), outside, outside), 0) << entry.path();
    }
    EXPECT_EQ(chown(root.c_str(), outside, outside), 0);
    EXPECT_EQ(chmod(root.c_str(), 0755), 0);
}

// Root of a user namespace that maps users besides it stands to them as the machine's root to the
// machine's: a container's (0 mapped to 100000 with 65,536 users, as LXC, rootless Podman and
// systemd-nspawn -U map it), or a toolbox's (its root a subordinate number, the player beside it as
// themself), each with a root folder of its root's. Pointed at a user's home, with a link of theirs
// into a folder of the namespace's root's that they may not write, root's copy names the user as the
// namespace names them (the container's number of theirs in its records) and ends with status 1,
// making nothing in the home nor in that folder.
TEST(RootCopy, RootOfANamespaceOfOtherUsersPlaysOnItsOwnFilesAlone) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/sbin/chroot", X_OK) != 0) GTEST_SKIP() << "needs chroot, for a container's root folder";
    if (std::system("/usr/bin/unshare --user --mount true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs unshare, and user namespaces with mount namespaces of their own";
    }
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    constexpr uid_t kSubordinate = 100000;
    const std::string beside = std::to_string(player.Uid()) + " " + std::to_string(player.Uid()) + " 1\n";
    const std::string besideGroup = std::to_string(player.Gid()) + " " + std::to_string(player.Gid()) + " 1\n";
    const struct {
        const char* what;
        std::string uids, gids;
        uid_t usersOutside;  // the player's number outside the namespace
    } cases[] = {
        {"a container's", "0 100000 65536\n", "0 100000 65536\n", kSubordinate + player.Uid()},
        {"a toolbox's", "0 100000 1\n" + beside, "0 100000 1\n" + besideGroup, player.Uid()},
    };
    DataFolder data({"app/quickpack"});
    ASSERT_EQ(chmod(data.Path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        // The run's own HOME, which no other test's game carries (a run's leftovers are found by it).
        const std::string root = scratch.path() + "/root",
                          home = "/home/" + player.Name() + "-" + std::to_string(getpid());
        ASSERT_TRUE(fs::create_directories(root + home + "/.local/share"));
        ASSERT_TRUE(fs::create_directories(root + "/srv/roots"));
        ASSERT_EQ(symlink("/srv/roots", (root + home + "/.local/share/Vostrand").c_str()), 0);
        // The data folder is the namespace root's too, as a container's own copy of the game has it:
        // root's copy holds its data folder to the rule of its own folders.
        fs::copy(data.Path(), root + "/srv/data", fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(ContainersRoot(root, kSubordinate));
        const uid_t users = c.usersOutside;
        for (const std::string& path :
             {home, home + "/.local", home + "/.local/share", home + "/.local/share/Vostrand"}) {
            EXPECT_EQ(lchown((root + path).c_str(), users, users), 0) << path;
        }
        ASSERT_EQ(chmod((root + home).c_str(), 0700), 0);
        const std::vector<std::string> before = Listing(root);

        const std::string signal = MappedSignal(scratch.path());
        GameRun roots(InAContainer(
            root, kSubordinate, signal,
            {.dataDir = "/srv/data/", .env = {{"HOME", home}, {"BX2_HEADLESS", "1"}}, .unset = {"XDG_DATA_HOME"}}));
        ASSERT_NO_FATAL_FAILURE(LetTheUserTrace({kSubordinate, kSubordinate, "", ""}, roots));
        ASSERT_TRUE(roots.Start());
        ASSERT_TRUE(MapItsNamespace(roots.Pid(), c.uids, c.gids, signal)) << "no user namespace was made";
        // A copy that plays is ended, for what it made to be seen. Its way in (a dozen processes, each
        // mount, the root folder) may take a loaded machine longer than one start.
        if (!roots.WaitForExit(2 * kDefaultWait)) {
            std::string standing = ReadFile("/proc/" + std::to_string(roots.Pid()) + "/cmdline");
            std::replace(standing.begin(), standing.end(), '\0', ' ');
            ADD_FAILURE() << "root's copy did not end; its process ran " << standing;
            roots.Signal(SIGKILL);
            ASSERT_TRUE(roots.WaitForExit());
        }
        EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
        EXPECT_EQ(roots.Stderr(), AmongOthersFiles(home, owner) + "\n");
        EXPECT_EQ(Listing(root), before) << "root's copy made or changed something";
    }
}

// A file system another user mounted is theirs, whatever owners its program shows: the player's
// passthrough of their home over the home root's copy is pointed at, every entry shown as root's, is
// refused as a file system the player mounted, naming them as the kernel records it for FUSE's
// controls (which a desktop mounts), and nothing is made or changed among their files.
TEST(RootCopy, OnAFileSystemAnotherUserMountedSaysWhoMountedItAndMakesNothing) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    // In the test's own mount namespace.
    if (!ShowFuseControls(true))
        GTEST_SKIP() << "needs FUSE's controls (fusectl), which name who mounted a FUSE file system";
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string theirs = PlayersHome({scratch.path(), owner}, {".local", ".local/share"});
    PlayersWholeFolder(theirs + "/.local/share", owner);
    const std::string home = scratch.path() + "/mounted";
    ASSERT_TRUE(fs::create_directory(home));
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    const UsersMount mounted(theirs, home, owner.uid, owner.gid);
    if (!mounted.WhyNot().empty()) GTEST_SKIP() << mounted.WhyNot();
    struct stat shown = {};
    ASSERT_EQ(lstat((home + "/.local/share/Vostrand").c_str(), &shown), 0);
    ASSERT_TRUE(S_ISDIR(shown.st_mode) && shown.st_uid == 0) << "the mount does not show the player's files as root's";
    const std::vector<std::string> before = Listing(theirs);

    GameRun roots({.dataDir = data.Path(), .env = {{"HOME", home}, {"BX2_HEADLESS", "1"}}, .unset = {"XDG_DATA_HOME"}});
    ASSERT_TRUE(roots.Start());
    ASSERT_TRUE(roots.WaitForExit());
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_EQ(roots.Stderr(), "Brondelvix 2! was started as root, and \"" + home + "\" is on a file system " +
                                  owner.as + " mounted. As root it plays on root's own files alone, never among " +
                                  "another user's. Start the game as " + owner.as + ", without sudo.\n");
    EXPECT_EQ(Listing(theirs), before) << "root's copy made or changed something among the player's files";
}

// Root's refusal is shown in an environment of root's own: with sudo -E's (the player's HOME, XDG
// folders and session bus) and an X display root has no cookie for, the game's window does not open
// and SDL's box runs its dialog program, which gets root's HOME from the system's records and none of
// the player's XDG folders nor their bus; the refusal is said on standard error, and nothing of
// root's is made in the player's home. The dialog program here only writes down what it was given.
TEST(RootCopy, RootsRefusalMakesNothingInThePlayersHomeThroughWhatShowsItsAlert) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string home = PlayersHome({scratch.path(), owner}, {".local", ".local/share"});
    // An X server that takes only the clients with its cookie, which no one was given: a file of
    // cookies holding one for any display, each field a 16-bit length, big-endian, then its bytes.
    const std::string cookies = scratch.path() + "/cookies";
    {
        std::ofstream file(cookies, std::ios::binary);
        const auto field = [&](const std::string& bytes) {
            file.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xff)) << bytes;
        };
        file.put('\xff').put('\xff');  // any family, address and display
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
    }
    const OwnXServer display({"-auth", cookies});
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string dialog = scratch.path() + "/dialog";
    const std::string seen = scratch.path() + "/seen";
    fs::create_directory(dialog);
    std::ofstream(dialog + "/zenity") << "#!/bin/sh\nenv > '" << seen << "'\nexit 1\n";
    ASSERT_EQ(chmod((dialog + "/zenity").c_str(), 0755), 0);

    const char* path = std::getenv("PATH");
    GameRun roots({.dataDir = data.Path(),
                   .env = {{"HOME", home},
                           {"DISPLAY", display.Name()},
                           {"PATH", dialog + ":" + (path ? path : "/usr/bin:/bin")},
                           {"XDG_CACHE_HOME", home + "/.cache"},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_RUNTIME_DIR", home + "/run"},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/bus"},
                           {"SUDO_UID", std::to_string(owner.uid)},
                           {"SUDO_USER", owner.as}},
                   .unset = {"XDG_DATA_HOME", "XAUTHORITY", "WAYLAND_DISPLAY"}});
    ASSERT_TRUE(roots.Start());
    ASSERT_TRUE(roots.WaitForExit());
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_TRUE(roots.Stderr().starts_with(AmongOthersFiles(home, owner) + "\n")) << roots.Stderr();
    const std::string given = ReadFile(seen);
    ASSERT_FALSE(given.empty()) << "SDL's box ran no dialog program";
    const passwd* rootsRecord = getpwuid(0);
    ASSERT_NE(rootsRecord, nullptr);
    EXPECT_NE(given.find("\nHOME=" + std::string(rootsRecord->pw_dir) + "\n"), std::string::npos) << given;
    EXPECT_EQ(given.find("\nXDG_"), std::string::npos) << given;
    // No bus of the player's: none named, or named absent, which launches none either.
    const size_t bus = given.find("\nDBUS_SESSION_BUS_ADDRESS=");
    EXPECT_TRUE(bus == std::string::npos || given.compare(bus, 36, "\nDBUS_SESSION_BUS_ADDRESS=disabled:\n") == 0)
        << given;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        struct stat st = {};
        EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
        EXPECT_NE(st.st_uid, 0u) << "root's in the player's home: " << entry.path();
    }
}

// --help, --version and an unknown switch come before root's look: under sudo -E, on the player's
// files, root's copy prints the help or the version and ends with status 0, or names the switch and
// ends with status 2, as every copy does, touching nothing.
TEST(RootCopy, TheSwitchesUnderSudoEAreAnsweredAsInEveryCopyTouchingNothing) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const Owner owner = OwnerOf(player);
    const std::string home = PlayersHome({scratch.path(), owner}, {".local", ".local/share"});
    PlayersWholeFolder(home + "/.local/share", owner);
    const std::vector<std::string> before = Listing(scratch.path());
    const struct {
        const char* argument;
        std::string out;  // how standard output begins
        std::string err;
        int status;
    } cases[] = {
        {"--help", "Usage: brondelvix2 ", "", 0},
        {"--version", "Brondelvix 2! ", "", 0},
        {"--bogus", "", "brondelvix2: unknown switch \"--bogus\"; brondelvix2 --help lists the switches.\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        GameRun roots({.args = {c.argument},
                       .env = {{"HOME", home}, {"SUDO_UID", std::to_string(owner.uid)}, {"BX2_HEADLESS", "1"}},
                       .unset = {"XDG_DATA_HOME"}});
        ASSERT_TRUE(roots.Start());
        ASSERT_TRUE(roots.WaitForExit());
        EXPECT_EQ(roots.ExitCode(), c.status) << roots.ExitDescription();
        EXPECT_TRUE(roots.Stdout().starts_with(c.out) && (c.out.empty() == roots.Stdout().empty())) << roots.Stdout();
        EXPECT_EQ(roots.Stderr(), c.err);
        EXPECT_EQ(Listing(scratch.path()), before) << "root's copy made or changed something";
    }
}

// A data folder named from the working folder (BX2_DATA_DIR relative) is the very folder the game
// opens: root's copy started in the player's folder with "data/", "." or "./data" looks at the
// player's folder on the way there, names it and ends with status 1, having opened none of their
// files, nor made anything of root's from them. Started in a folder of root's own, with its data
// folder named from there, it plays.
TEST(RootCopy, ADataFolderNamedFromTheWorkingFolderIsTheOneItLooksAt) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser player;
    ASSERT_TRUE(player.Made()) << "no user was made";
    const Owner owner = OwnerOf(player);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    // The player's folder holding a data folder of theirs, and one of root's holding root's own.
    const std::string theirs = scratch.path() + "/theirs", rootsOwn = scratch.path() + "/roots";
    for (const std::string& folder : {theirs, rootsOwn}) {
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_EQ(std::system(("cp -a '" + data.Path() + ".' '" + folder + "/data'").c_str()), 0);
    }
    ASSERT_EQ(
        std::system(
            ("chown -R " + std::to_string(owner.uid) + ":" + std::to_string(owner.gid) + " '" + theirs + "'").c_str()),
        0);
    const struct {
        const char* what;
        std::string workingFolder;
        std::string dataFolder;
    } cases[] = {
        {"data/, in the player's folder", theirs, "data/"},
        {"., in the player's data folder", theirs + "/data", "."},
        {"./data, in the player's folder", theirs, "./data"},
        {"data/, in root's own folder", rootsOwn, "data/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string share = scratch.path() + "/share";
        fs::remove_all(share);
        const std::vector<std::string> before = Listing(theirs);
        OpensWatch opens(theirs);
        ASSERT_TRUE(opens.Watching());
        GameRun roots({.dataDir = c.dataFolder,
                       .env = {{"XDG_DATA_HOME", share}, {"BX2_HEADLESS", "1"}},
                       .workingDir = c.workingFolder});
        ASSERT_TRUE(roots.Start());
        if (c.workingFolder == rootsOwn) {
            ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(roots));
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(WaitForItsEnd(roots, "the player's data folder"));
        EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
        EXPECT_EQ(roots.Stderr(), AmongOthersFiles(theirs, owner) + "\n");
        EXPECT_EQ(opens.Opened(), std::vector<std::string>{}) << "root's copy opened the player's files";
        EXPECT_EQ(Listing(theirs), before) << "root's copy made or changed something";
        EXPECT_FALSE(fs::exists(share + "/Vostrand/Brondelvix 2!/data/prefs.xml")) << "root's copy took preferences";
    }
}

// A file of root's that another user may write is read by no copy of root's: root's own preferences
// left for every user to write, or given to a user by an access list, which that user rewrote with
// packsPath naming packs of theirs, end root's copy with status 1, naming the file and who may write
// it, before any of their files is opened.
TEST(RootCopy, RootsOwnFileAnotherUserMayWriteEndsItBeforeAnyOfTheirsIsOpened) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser other;
    ASSERT_TRUE(other.Made()) << "no user was made";
    const Owner owner = OwnerOf(other);
    DataFolder data({"app/quickpack"});
    const struct {
        const char* what;
        mode_t mode;
        bool listed;  // its access list gives the other user write
        std::string writers;
    } cases[] = {
        {"root's preferences every user may write", 0666, false, "every user"},
        {"root's preferences whose access list gives the other user write", 0600, true, "the user " + other.Name()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        const std::string dataFolder = scratch.path() + "/data", theirs = scratch.path() + "/theirs";
        ASSERT_EQ(std::system(("cp -a '" + data.Path() + ".' '" + dataFolder + "'").c_str()), 0);
        ASSERT_TRUE(fs::create_directories(theirs + "/packs"));
        fs::copy(dataFolder + "/data/packs/quickpack", theirs + "/packs/quickpack", fs::copy_options::recursive);
        ASSERT_EQ(std::system(("chown -R " + std::to_string(owner.uid) + " '" + theirs + "'").c_str()), 0);
        const std::string own = scratch.path() + "/share/Vostrand/Brondelvix 2!", prefs = own + "/data/prefs.xml";
        ASSERT_TRUE(fs::create_directories(own + "/data"));
        std::ofstream(prefs).flush();
        ASSERT_EQ(chmod(prefs.c_str(), c.mode), 0);
        if (c.listed) ASSERT_TRUE(GiveWriteByList(prefs, owner.uid));
        // The other user's own preferences put in root's file, its packs their folder's.
        const std::string written = scratch.path() + "/written.xml";
        std::ofstream(written) << ShippedPrefs({{"currentPackName", "quickpack"}, {"packsPath", "../theirs/packs/"}});
        ASSERT_EQ(chmod(written.c_str(), 0644), 0);
        ASSERT_EQ(std::system(("setpriv --reuid=" + std::to_string(owner.uid) + " --regid=" +
                               std::to_string(owner.gid) + " --clear-groups cp '" + written + "' '" + prefs + "'")
                                  .c_str()),
                  0);
        const std::vector<std::string> before = Listing(theirs);
        OpensWatch opens(theirs);
        ASSERT_TRUE(opens.Watching());

        GameRun roots({.dataDir = dataFolder + "/",
                       .env = {{"XDG_DATA_HOME", scratch.path() + "/share"}, {"BX2_HEADLESS", "1"}}});
        ASSERT_TRUE(roots.Start());
        ASSERT_NO_FATAL_FAILURE(WaitForItsEnd(roots, "the preferences another user wrote"));
        EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
        EXPECT_EQ(roots.Stderr(), OpenToOthers(prefs, c.writers, "file") + "\n");
        EXPECT_EQ(opens.Opened(), std::vector<std::string>{}) << "root's copy opened the other user's files";
        EXPECT_EQ(Listing(theirs), before) << "root's copy made or changed something among their files";
    }
}

// The preferences of root's own, naming a players' folder of another user's, which root's copy finds
// only once they are read, as its threads run.
void PrefsNamingTheirPlayers(const std::string& top, const Owner& owner) {
    const std::string own = top + "/share/Vostrand/Brondelvix 2!";
    ASSERT_TRUE(fs::create_directories(own + "/data"));
    ASSERT_TRUE(fs::create_directory(top + "/theirs"));
    ASSERT_EQ(chown((top + "/theirs").c_str(), owner.uid, owner.gid), 0);
    std::ofstream(own + "/data/prefs.xml") << PrefsNaming("../../../theirs/");
    ASSERT_EQ(chmod((own + "/data/prefs.xml").c_str(), 0600), 0);
}

// Root's refusal found once the game's threads run is shown in root's own environment too: natively
// on weston, where the game's own alert has nowhere to show and SDL's box runs its dialog program,
// that program, given the refusal of a players' folder of another user's that root's own preferences
// name, gets root's HOME from the system's records and none of the XDG folders nor the session bus
// the game was given, whose own environment those stay.
TEST(RootCopy, ARefusalFoundAsTheThreadsRunShowsItsAlertInRootsOwnEnvironment) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    const TestUser other;
    ASSERT_TRUE(other.Made()) << "no user was made";
    const Owner owner = OwnerOf(other);
    NestedWeston weston(1024, 768, NestedWeston::Shell::Desktop);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(PrefsNamingTheirPlayers(scratch.path(), owner));
    const std::string dialog = scratch.path() + "/dialog", seen = scratch.path() + "/seen";
    ASSERT_TRUE(fs::create_directory(dialog));
    std::ofstream(dialog + "/zenity") << "#!/bin/sh\nenv > '" << seen << "'\nexit 1\n";
    ASSERT_EQ(chmod((dialog + "/zenity").c_str(), 0755), 0);
    GameOptions options{.dataDir = data.Path(), .env = weston.GameEnvironment(), .unset = {"DISPLAY"}};
    options.env.insert(options.env.end(), {{"XDG_DATA_HOME", scratch.path() + "/share"},
                                           {"XDG_CONFIG_HOME", scratch.path() + "/config"},
                                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch.path() + "/bus"},
                                           {"PATH", dialog + ":/usr/bin:/bin"},
                                           {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
    options.userFolder = scratch.path() + "/share/Vostrand/Brondelvix 2!/";
    GameRun roots(options);
    ASSERT_TRUE(weston.Start(roots));
    ASSERT_TRUE(roots.Start());
    ASSERT_TRUE(roots.WaitForExit());
    EXPECT_EQ(roots.ExitCode(), 1) << roots.ExitDescription();
    EXPECT_TRUE(roots.Stderr().ends_with(AmongOthersFiles(scratch.path() + "/theirs", owner) + "\n")) << roots.Stderr();
    const std::string given = ReadFile(seen);
    ASSERT_FALSE(given.empty()) << "SDL's box ran no dialog program";
    const passwd* rootsRecord = getpwuid(0);
    ASSERT_NE(rootsRecord, nullptr);
    EXPECT_NE(given.find("\nHOME=" + std::string(rootsRecord->pw_dir) + "\n"), std::string::npos) << given;
    EXPECT_EQ(given.find("\nXDG_"), std::string::npos) << given;
    const size_t bus = given.find("\nDBUS_SESSION_BUS_ADDRESS=");
    EXPECT_TRUE(bus == std::string::npos || given.compare(bus, 36, "\nDBUS_SESSION_BUS_ADDRESS=disabled:\n") == 0)
        << given;
}

// Root's own environment, which whatever shows a refusal's alert gets, is made while the game runs one
// thread alone, as the look at the start reads the game's: a refusal found later, as the game's
// threads run (a players' folder of another user's that root's own preferences name), reads none of
// it then. gdb holds the run where it is made.
TEST(RootCopy, RootsOwnEnvironmentIsMadeWhileOneThreadRuns) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/gdb", X_OK) != 0) GTEST_SKIP() << "needs gdb, to hold root's copy where it is made";
    const TestUser other;
    ASSERT_TRUE(other.Made()) << "no user was made";
    const Owner owner = OwnerOf(other);
    DataFolder data({"app/quickpack"});
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(PrefsNamingTheirPlayers(scratch.path(), owner));
    const std::string script = scratch.path() + "/made.gdb";
    std::ofstream(script) << "set pagination off\nset confirm off\nset startup-with-shell off\n"
                             "break MadeRootsOwnEnvironment\nrun\ninfo proc status\ncontinue\nkill\nquit\n";
    const std::string said = UnderGdb(script, scratch.path() + "/share", data.Path());
    const size_t made = said.find("Breakpoint 1, ");
    ASSERT_NE(made, std::string::npos) << said;
    EXPECT_NE(said.find("\nThreads:\t1\n", made), std::string::npos) << "made beside other threads: " << said;
    EXPECT_NE(said.find("\n" + AmongOthersFiles(scratch.path() + "/theirs", owner) + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("exited with code 01]"), std::string::npos) << said;
}

}  // namespace
