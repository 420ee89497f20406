// Tests of where the game's files live: the data folder, the per-user folder and its fallback in the
// temporary folder, home and the XDG folders.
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
#include "platform/files_fixture.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/scratch_folder.h"
#include "support/support.h"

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

}  // namespace
