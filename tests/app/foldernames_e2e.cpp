// Folders named in other scripts than Latin-1, through the end-to-end harness: the data folder,
// HOME and XDG_DATA_HOME in Cyrillic and in Japanese, where a player is made and a game saved,
// then continued after a restart, every file where the XDG rules put it; the data folder found
// beside an executable that lies in such a folder; and the alert naming an error log there. Folders
// and names the game's text would spell alike stay apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// A player named in Latin-1 beyond ASCII: its folder is in UTF-8 below any of the folders.
const std::string kPlayerTyped = "Zo\xC3\xAB";  // as typed, and as its folder is named on disk
const std::string kPlayerFolder = "data/players/" + kPlayerTyped + "/";

// A data folder in `folder` (ending in '/'): the shipped data with the one-shot levels' pack.
void MakeDataFolder(const std::string& folder) {
    fs::create_directories(folder);
    LinkShippedDataWithoutPacks(folder);
    fs::copy(FixturePath("app/quickpack"), folder + "data/packs/quickpack", fs::copy_options::recursive);
}

// Every plain file below `root`, links not followed, by its path there.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct ScriptCase {
    const char* name;
    const char* dataFolder;  // the folder the data lies in
    const char* home;        // HOME's last part
    const char* dataHome;    // XDG_DATA_HOME's last part, below HOME; null: not set
};

class FolderNames : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        const ScriptCase& c = GetParam();
        data_ = scratch_.path() + "/" + c.dataFolder + "/";
        MakeDataFolder(data_);
        home_ = scratch_.path() + "/" + c.home;
        fs::create_directories(home_);
        const std::string base = c.dataHome ? home_ + "/" + c.dataHome : home_ + "/.local/share";
        userFolder_ = base + "/Vostrand/Brondelvix 2!/";
        options_ = {.dataDir = data_,
                    .frameMs = 40,
                    .env = {{"HOME", home_}, {"XDG_CONFIG_HOME", home_ + "/.config"}},
                    .userFolder = userFolder_};
        if (c.dataHome) {
            options_.env.emplace_back("XDG_DATA_HOME", base);
        } else {
            options_.unset.push_back("XDG_DATA_HOME");
        }
    }

    // The files the runs wrote, outside the data folder: all in the player's folder.
    void ExpectEveryFileInTheUserFolder() {
        const std::string inside = fs::relative(userFolder_, scratch_.path()).string() + "/";
        for (const std::string& file : FilesBelow(scratch_.path())) {
            if (file.starts_with(GetParam().dataFolder + std::string("/"))) continue;
            EXPECT_TRUE(file.starts_with(inside)) << file << " is outside " << userFolder_;
        }
    }

    ScratchFolder scratch_;
    std::string data_, home_, userFolder_;
    GameOptions options_;
};

TEST_P(FolderNames, APlayerIsMadeAndAGameSavedAndContinuedWithEveryFileWhereTheXdgRulesSay) {
    const std::string save = kPlayerFolder + "save_quickpack.xml";
    {
        GameRun game(options_);
        ASSERT_TRUE(game.Start());
        // The pointer stays where the server put it, in the middle, where the paddle's shot
        // clears the one-shot levels.
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        game.Tap("p");
        ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
        game.Tap("n");
        ASSERT_TRUE(game.WaitForScreen("the name entry", EntryShown(game)));
        game.TypeAtOnce(kPlayerTyped + "\n");
        ASSERT_TRUE(game.WaitForScreen("\"Player Created\"", MessageShown(game)));
        game.Tap("Return");
        NewGameInPlay(game);
        game.SaveScreenshot("level-one");
        Launch(game);
        ASSERT_TRUE(game.WaitForUserFile(save));
        ASSERT_TRUE(game.WaitForScreen("the second level in play", Playing(game)));
        EXPECT_EQ(Element(game.ReadUserFile(save).value_or(""), "saveLevel"), "Level Two");
        QuitFromPlay(game);
        EXPECT_EQ(game.Stderr(), "");
        EXPECT_TRUE(game.Stdout().starts_with("Directory creation (0 means all good): 0\n")) << game.Stdout();
    }
    const std::vector<std::string> files = FilesBelow(userFolder_);
    const std::vector<std::string> written = {"data/prefs.xml", "data/players/Nameless Wonder/player.xml",
                                              kPlayerFolder + "player.xml", save};
    for (const std::string& file : written) {
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), file)) << file << " is not in " << userFolder_;
    }
    EXPECT_NE(ReadFile(userFolder_ + "data/prefs.xml").find("<currentPlayerName>Zo\xEB</currentPlayerName>"),
              std::string::npos)
        << "the preferences name the player in Latin-1";

    GameRun game(options_);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreen("the second level in play", Playing(game)));
    game.SaveScreenshot("continued");
    // Cleared, the second level saves the third: the game went on from the save.
    const std::string before = game.ReadUserFile(save).value_or("");
    Launch(game);
    ASSERT_TRUE(game.WaitForUserFileChange(save, before));
    EXPECT_EQ(Element(game.ReadUserFile(save).value_or(""), "saveLevel"), "Level Three");
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "");
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), -1);
    ExpectEveryFileInTheUserFolder();
}

INSTANTIATE_TEST_SUITE_P(Scripts, FolderNames,
                         ::testing::Values(ScriptCase{"Cyrillic", "Игры", "пользователь", "данные"},
                                           ScriptCase{"Japanese", "ゲーム", "ユーザー", "データ"},
                                           ScriptCase{"CyrillicHomeAlone", "Игры", "пользователь", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderNamesBesideTheExecutable, TheDataFolderIsFoundBesideAnExecutableInADownloadFolder) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string root = scratch.path() + "/Загрузки/";
    fs::create_directories(root + "bin");
    const std::string exe = root + "bin/brondelvix2";
    std::error_code linked;
    fs::create_hard_link(GameExecutable(), exe, linked);
    if (linked) fs::copy_file(GameExecutable(), exe);
    MakeDataFolder(root + "share/brondelvix2/");

    GameRun game({.frameMs = 40, .unset = {"BX2_DATA_DIR"}, .executable = exe});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    Park(game);
    const std::vector<uint32_t> pid = game.WindowProperty32("_NET_WM_PID");
    ASSERT_EQ(pid.size(), 1u);
    char named[PATH_MAX];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid[0]) + "/exe").c_str(), named, sizeof named);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(named, static_cast<size_t>(n)), exe);
    NewGameInPlay(game);
    game.SaveScreenshot("level-one");
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), "");
}

// A per-user folder named in UTF-8 beside a data folder whose bytes are its Latin-1 spelling, as an
// old disk's are; and in Cyrillic, a per-user folder whose UTF-8 spells in Latin-1 the data
// folder's bytes. The game's text would spell each pair alike: each keeps its own files.
struct AlikeCase {
    const char* name;
    const char* dataHome;    // XDG_DATA_HOME's last part
    const char* dataFolder;  // the data folder's
};

class FolderNamesSpeltAlike : public ::testing::TestWithParam<AlikeCase> {};

TEST_P(FolderNamesSpeltAlike, ThePlayersFilesGoToTheirOwnFolderAndNoneToTheDataFolder) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const AlikeCase& c = GetParam();
    const std::string data = scratch.path() + "/" + c.dataFolder + "/";
    MakeDataFolder(data);
    const std::string dataHome = scratch.path() + "/" + c.dataHome;
    const std::string userFolder = dataHome + "/Vostrand/Brondelvix 2!/";
    GameRun game({.dataDir = data, .frameMs = 40, .env = {{"XDG_DATA_HOME", dataHome}}, .userFolder = userFolder});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "");
    const std::vector<std::string> files = FilesBelow(userFolder);
    for (const std::string file : {"bx2.lock", "data/prefs.xml", "data/players/Nameless Wonder/player.xml"}) {
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), file)) << file << " is not in " << userFolder;
    }
    EXPECT_FALSE(fs::exists(data + "Vostrand")) << "the data folder got the player's files";
}

INSTANTIATE_TEST_SUITE_P(Pairs, FolderNamesSpeltAlike,
                         ::testing::Values(AlikeCase{"Latin1BytesBesideUtf8", "caf\xC3\xA9", "caf\xE9"},
                                           AlikeCase{"CyrillicBesideItsLatin1Spelling", "\xC3\x90\xC2\xA7",
                                                     "\xD0\xA7"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A player typed as the Latin-1 spelling of the bytes of 年, where the data folder is "年/" below the
// folder the game starts in: its folder on disk is named in UTF-8 as any player's, and the player
// is still there, the current one, at the next start.
TEST(FolderNamesTyped, APlayerSpeltLikeTheDataFoldersBytesIsStillThereAfterARestart) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    MakeDataFolder(scratch.path() + "/\xE5\xB9\xB4/");
    const std::string home = scratch.path() + "/home";
    fs::create_directories(home);
    const std::string userFolder = home + "/.local/share/Vostrand/Brondelvix 2!/";
    const GameOptions options{.dataDir = "\xE5\xB9\xB4/",
                              .frameMs = 40,
                              .env = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}},
                              .unset = {"XDG_DATA_HOME"},
                              .userFolder = userFolder,
                              .workingDir = scratch.path()};
    const std::string typed = "\xC3\xA5\xC2\xB9\xC2\xB4";  // as typed, and as its folder is named on disk
    // The light of the captions under the main menu, which name the current player.
    const auto captions = [](GameRun& game) {
        const View v(game.Window());
        return game.Capture().Count(v.Area(100, 590, 824, 80), IsLight(200));
    };
    int madeCaptions = 0;
    {
        GameRun game(options);
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        const int firstCaptions = captions(game);
        game.Tap("p");
        ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
        game.Tap("n");
        ASSERT_TRUE(game.WaitForScreen("the name entry", EntryShown(game)));
        game.TypeAtOnce(typed + "\n");
        ASSERT_TRUE(game.WaitForScreen("\"Player Created\"", MessageShown(game)));
        game.Tap("Return");
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        game.SaveScreenshot("made");
        madeCaptions = captions(game);
        EXPECT_NE(madeCaptions, firstCaptions) << "the player made is the current one";
        game.Signal(SIGTERM);
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.Stderr(), "");
    }
    EXPECT_TRUE(fs::is_regular_file(userFolder + "data/players/" + typed + "/player.xml"));
    EXPECT_FALSE(fs::exists(userFolder + "data/players/\xE5\xB9\xB4"));

    GameRun game(options);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.SaveScreenshot("restarted");
    EXPECT_EQ(captions(game), madeCaptions) << "the player made is still the current one";
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "");
}

TEST(FolderNamesInTheAlert, TheErrorLogsPathIsShownWithQuestionMarksAndSaidInFull) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string home = scratch.path() + "/пользователь";
    fs::create_directories(home);
    const std::string userFolder = home + "/.local/share/Vostrand/Brondelvix 2!/";
    GameRun game(
        {.dataDir = "/nonexistent", .env = {{"HOME", home}}, .unset = {"XDG_DATA_HOME"}, .userFolder = userFolder});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game, 5));
    game.SaveScreenshot("alert-with-the-log-in-cyrillic");
    EXPECT_NE(game.Stderr().find("Please see the file named \"" + userFolder + "bx2_error_log.txt\""),
              std::string::npos)
        << game.Stderr();
    EXPECT_EQ(game.UserFileMode("bx2_error_log.txt"), 0444);
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
}

}  // namespace
