// Where the game's files live: the data folder, and the per-user folder with its fallback in the
// temporary folder where no folder of the user's own can hold them; the user's XDG folders.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/runtime.h"

using namespace files_internal;

namespace {

std::string EnvUtf8(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Creates the missing folders of an absolute path, private to the user. "" when the folder is
// there afterwards, else why not: what stands in the way of one where something does ("\"/a/b\" is
// a named pipe"), which "Not a directory" would leave the player to find.
std::string MakeFolders(const std::string& utf8) {
    // The first failure is the cause: each folder below one that could not be made fails for want
    // of it (a read-only home says EACCES, then ENOENT for every folder under it).
    int failure = 0;
    for (size_t i = 1; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '/') continue;
        const std::string step = utf8.substr(0, i);
        const int made = MakePrivateFolder(step);
        struct stat st;
        if (made == EEXIST && failure == 0 && (stat(step.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            return "\"" + step + "\" is " + KindNameAtSys(step);
        }
        if (made != 0 && made != EEXIST && failure == 0) failure = made;
    }
    struct stat st;
    if (stat(utf8.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "";
        failure = ENOTDIR;
    } else if (failure == 0) {
        failure = errno;
    }
    return std::strerror(failure);
}

std::string PasswdHome() {
    const passwd* pw = getpwuid(getuid());
    return (pw && pw->pw_dir) ? pw->pw_dir : "";
}

// A relative HOME would give each folder the game is started from players of its own, as a
// relative XDG_DATA_HOME would: the system's record of the home folder stands in for it.
std::string HomeUtf8() {
    std::string home = EnvUtf8("HOME");
    if (home.empty() || home[0] != '/') home = PasswdHome();
    return home.empty() || home[0] != '/' ? "" : home;
}

// Why another user could put a folder of their own in place of one in `folder`, or of `folder`
// itself: a folder on the way from the root that is theirs (its owner may rename anything in it),
// or that they may write in without the sticky bit. "" when none can.
std::string OpenToOthers(const std::string& folder) {
    for (std::string path = folder;; path = ParentOf(path)) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
        if (st.st_uid != 0 && st.st_uid != geteuid()) return "\"" + path + "\" is another user's";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return "others may write in \"" + path + "\", which is not sticky";
        }
        if (path == "/") return "";
    }
}

// Says a temporary folder passed over, once a run.
void SayTemporaryFolderRefused(const std::string& folder, const std::string& why, const char* instead) {
    static std::string said;
    if (said == folder) return;
    said = folder;
    std::fprintf(stderr, "The temporary folder \"%s\" cannot be used (%s)%s\n", folder.c_str(), why.c_str(), instead);
    std::fflush(stderr);
}

// Where the per-user files go when no folder of the user's own can be made: the temporary
// folder, TMPDIR's when it names one, taken by its real path, where no other user can rename the
// game's folder away and put one of their own in its place while the game runs (it looks once).
// "" when even /tmp is open so.
std::string TemporaryFolder() {
    std::string folder = EnvUtf8("TMPDIR");
    struct stat st;
    if (!folder.empty() && folder[0] == '/' && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (char* real = realpath(folder.c_str(), nullptr)) {
            const std::string path = real;
            std::free(real);
            const std::string why = OpenToOthers(path);
            if (why.empty()) return path;
            SayTemporaryFolderRefused(folder, why, ", so \"/tmp\" is used instead.");
        }
    }
    std::string path = "/tmp";
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    const std::string why = OpenToOthers(path);
    if (why.empty()) return path;
    SayTemporaryFolderRefused(path, why, ".");
    return "";
}

// Says once on standard error why the per-user files go to the temporary folder instead: the game
// plays on, and a line in the debug log would end the next game start.
void SayUserFolderFallback(const std::string& why, const std::string& fallback) {
    static std::string said;
    const std::string text = why + ": preferences, players and saved games go to \"" + fallback +
                             "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                             "folder, where they are lost when it is cleared.";
    if (text == said) return;
    said = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The user's own folder in the temporary folder, named for them and private (0700): in a folder
// others could enter, any user could read the files, plant a pipe, or hold the lock and keep them
// out. One found there is taken only when it is a real folder of the user's; else this run keeps
// its files in a new private folder beside it, which the next will not find, and says so. "" where
// none can be had, which standard error has been told why.
std::string PrivateTemporaryFolder() {
    static std::string fresh;  // made once a run, where the named one is refused
    if (!fresh.empty()) return fresh;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return "";
    const std::string named = temporary + "/brondelvix2-" + std::to_string(geteuid());
    const int made = MakePrivateFolder(named);
    struct stat st;
    std::string refused;
    if (lstat(named.c_str(), &st) != 0) {
        refused = std::strerror(made == 0 || made == EEXIST ? errno : made);
    } else if (!S_ISDIR(st.st_mode)) {
        refused = S_ISLNK(st.st_mode) ? "it is a link" : "it is not a folder";
    } else if (st.st_uid != geteuid()) {
        refused = "another user owns it";
    } else if ((st.st_mode & 07777) == 0700 || chmod(named.c_str(), 0700) == 0) {
        return named;
    } else {
        refused = std::strerror(errno);
    }
    std::string anew = named + "-XXXXXX";
    const bool madeAnew = mkdtemp(anew.data()) != nullptr;
    const int error = errno;
    if (madeAnew) chmod(anew.c_str(), 0700);  // whatever the umask took
    const std::string instead =
        madeAnew ? ", so this run keeps its files in a new folder, which the next will not find."
                 : ", and no new one can be made beside it (" + std::string(std::strerror(error)) + ").";
    std::fprintf(stderr, "The folder \"%s\" cannot be used (%s)%s\n", named.c_str(), refused.c_str(), instead.c_str());
    std::fflush(stderr);
    if (madeAnew) fresh = anew;
    return fresh;
}

// The game's own folder under a folder its files may go to, as UserFolder names it.
constexpr char kOwnFolder[] = "/Vostrand/Brondelvix 2!";

// Why the game's own folder under `base` cannot hold its files: it cannot be made, or it is there
// but cannot be written. "" when it can.
std::string OwnFolderRefused(const std::string& base) {
    const std::string own = base + kOwnFolder;
    if (const std::string why = MakeFolders(own); !why.empty()) return "\"" + own + "\" cannot be made (" + why + ")";
    if (faccessat(AT_FDCWD, own.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return "\"" + own + "\" cannot be written (" + std::strerror(errno) + ")";
    }
    return "";
}

// Says once on standard error that not even the temporary folder can take the per-user files: the
// game plays on from `base`, keeping nothing, and the player is told before play as well.
void SayNothingCanBeKept(const std::string& why, const std::string& refused) {
    static std::string said;
    const std::string text = why + "; in the temporary folder, " + refused +
                             " either: preferences, players and saved games cannot be kept in this run.";
    if (text == said) return;
    said = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

// ---------------------------------------------------------------------------
std::string DataFolder() {
    std::string env = EnvUtf8("BX2_DATA_DIR");
    if (!env.empty()) return WithSlash(SystemNameToGame(env));
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "../share/brondelvix2/";
    std::string guess = ParentOf(std::string(buf, static_cast<size_t>(n))) + "/../share/brondelvix2";
    if (char* real = realpath(guess.c_str(), nullptr)) {
        guess = real;
        std::free(real);
    }
    return WithSlash(SystemNameToGame(guess));
}

std::string UserAppFolder() {
    // The base-directory convention ignores a relative XDG_DATA_HOME.
    std::string base = EnvUtf8("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = HomeUtf8();
        base = home.empty() ? "" : home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A fresh account may have no ~/.local/share yet. The game's own folder is made here too: one
    // that cannot be made or written there (a data home that a run through sudo left root's, a
    // pipe in its place) would keep nothing of the game's, where the temporary folder can.
    std::string why;
    if (base.empty()) {
        why = "No home folder is known (HOME is not set, and the system names none)";
    } else if (const std::string cannot = MakeFolders(base); !cannot.empty()) {
        why = "The folder \"" + base + "\" cannot be made (" + cannot + ")";
    } else if (const std::string refused = OwnFolderRefused(base); !refused.empty()) {
        why = "The folder " + refused;
    }
    if (why.empty()) return SystemNameToGame(base);
    const std::string fallback = PrivateTemporaryFolder();
    const std::string refused =
        fallback.empty() ? "no folder of this user's alone can be had" : OwnFolderRefused(fallback);
    if (refused.empty()) {
        SayUserFolderFallback(why, fallback);
        return SystemNameToGame(fallback);
    }
    SayNothingCanBeKept(why, refused);
    if (base.empty()) {
        // Not even a folder to play on from, where nothing would be written.
        std::fprintf(stderr, "Brondelvix 2! has nowhere to keep its files.\n");
        std::fflush(stderr);
        End(kCannotGoOnStatus);
    }
    return SystemNameToGame(base);
}

std::string UserFolder() { return UserAppFolder() + kOwnFolder + "/"; }

std::string HomeFolder() { return SystemNameToGame(HomeUtf8()); }

namespace {

// One value of user-dirs.dirs: "$HOME/Music" or "/abs/path", shell-quoted.
std::string UserDirsValue(const std::string& raw) {
    size_t open = raw.find('"');
    if (open == std::string::npos) return "";
    std::string value;
    for (size_t i = open + 1; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        std::string home = HomeUtf8();
        if (home.empty()) return "";
        value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return "";
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

}  // namespace

std::string XdgUserFolder(const std::string& name) {
    std::string key = "XDG_";
    for (char c : name) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    key += "_DIR";
    std::string config = EnvUtf8("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = HomeUtf8();
        if (home.empty()) return "";
        config = home + "/.config";
    }
    std::string text;
    if (!ReadWholeFile(SystemNameToGame(config) + "/user-dirs.dirs", text)) return "";
    // The file holds UTF-8; ReadWholeFile handed its bytes over unchanged.
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        if (line.rfind(key + "=", 0) == 0) found = UserDirsValue(line.substr(key.size() + 1));
    }
    return found.empty() ? "" : SystemNameToGame(found);
}
