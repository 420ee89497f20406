// The folders of the player's files as another user of the machine meets them, through the
// end-to-end harness: made for the user alone whatever the umask, never in a temporary folder
// where another user could put a folder of their own in place of the game's, nor in one where
// another user's folders already are; in the temporary folder where the data home cannot take the
// game's own, or nowhere where neither can, with an alert before play either way, as where the
// player's file cannot be written; and cleared of the temporary files that writes cut short left,
// by the copy that holds the lock alone.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Whether the user without rights could change what is in folder: put a file of their own there,
// or take the lock's file away.
bool AnotherUserCouldChange(const std::string& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            std::_Exit(2);
        }
        const int planted = open((folder + "/planted").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool taken = rename((folder + "/bx2.lock").c_str(), (folder + "/taken").c_str()) == 0;
        std::_Exit(planted >= 0 || taken ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "no user without rights";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A desktop or a shell may start the game under umask 000. The folders it makes are still the
// user's alone: under 0777 another user could replace the lock's file, and every later start
// would end on it. A folder the game found keeps its own mode.
// The alert that this run's games will not be kept stands before play: taken, the main menu shows
// over the game's own window, and Escape ends the run with status 0.
// The alert standing before play closed, and the game's own window in its place at the main menu.
void PlayOnPastTheAlert(GameRun& game) {
    game.Tap("space");
    ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [](const WindowInfo& w) { return w.w != kAlertWidth; }));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", MainMenuShown(game)));
}

// Where the run goes on without the lock too, where nothing can be written, the one alert says so
// after the rest, and standard error said it first.
void TakeTheAlertBeforePlayThenQuit(GameRun& game, bool withoutTheLock = false) {
    ASSERT_TRUE(WaitForAlert(game));
    EXPECT_EQ(game.FramesRun(), 0) << "the alert comes before play";
    EXPECT_EQ(game.Stderr().find("Brondelvix 2! cannot use its lock ") != std::string::npos, withoutTheLock)
        << game.Stderr();
    ASSERT_NO_FATAL_FAILURE(PlayOnPastTheAlert(game));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
}

TEST(PrivateFolders, AFirstStartUnderUmask000MakesFoldersNoOtherUserCanChange) {
    if (geteuid() != 0) GTEST_SKIP() << "needs another user";
    // The files it makes take the umask as any program's do: read-only, and under umask 077 the
    // user's alone; the owner's rights are the game's whatever the umask, so that under 0777 the next
    // start reads them as ever.
    const struct {
        const char* umask;
        int files;
    } cases[] = {{"000", 0444}, {"077", 0400}, {"777", 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask);
        ScratchFolder scratch;
        const std::string home = scratch.path() + "/home";
        const std::string share = home + "/.local/share";
        fs::create_directories(share);
        // As a fresh account has them: others may enter, not write.
        for (const std::string& folder : {scratch.path(), home, home + "/.local", share}) {
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        }
        const std::string user = share + "/Vostrand/Brondelvix 2!/";
        GameOptions options{.env = {{"HOME", home}}, .unset = {"XDG_DATA_HOME"}, .userFolder = user};
        options.executable = "/bin/sh";
        options.args = {"-c", "umask " + std::string(c.umask) + " && exec \"$0\"", GameExecutable()};
        GameRun game(options);
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));

        for (const std::string& folder :
             {share + "/Vostrand", user, user + "data", user + "data/players", user + "data/players/Nameless Wonder"}) {
            SCOPED_TRACE(folder);
            EXPECT_EQ(ModeOf(folder), 0700);
            EXPECT_FALSE(AnotherUserCouldChange(folder));
        }
        EXPECT_EQ(ModeOf(user + "bx2.lock"), 0600);
        EXPECT_EQ(ModeOf(user + "data/prefs.xml"), c.files);
        EXPECT_EQ(ModeOf(user + "data/players/Nameless Wonder/player.xml"), c.files);
        EXPECT_EQ(ModeOf(share), 0755) << "a folder the game found keeps its mode";
        game.Tap("Escape");
        ExpectCleanExit(game);
        const std::string prefs = ReadFile(user + "data/prefs.xml");

        // The next start finds the same player and preferences, and says nothing of them.
        GameRun next({.env = {{"HOME", home}, {"BX2_HEADLESS", "1"}}, .unset = {"XDG_DATA_HOME"}, .userFolder = user});
        ASSERT_TRUE(next.Start());
        ASSERT_NO_FATAL_FAILURE(ExpectItPlaysOn(next));
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(user + "data/players")) {
            found.push_back(entry.path().filename());
        }
        EXPECT_EQ(found, std::vector<std::string>{"Nameless Wonder"});
        EXPECT_EQ(ReadFile(user + "data/prefs.xml"), prefs);
    }
}

// Where the files fall back to the temporary folder and that is one others may write without the
// sticky bit, another user could rename the game's folder away while it runs and put their own in
// its place, with a link where the preferences are: closing the player menu would then write over
// the file it points at, the player's own. Such a folder is passed over, and that is said.
TEST(PrivateFolders, ATemporaryFolderOthersMayWriteWithoutTheStickyBitIsPassedOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs another user";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    std::ofstream(scratch.path() + "/file") << "x";
    const std::string blocked = scratch.path() + "/file/sub";  // no folder can be made there
    const std::string shared = scratch.path() + "/shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    // The player's own preferences elsewhere, which the game at hand would never write.
    const std::string own = scratch.path() + "/elsewhere";
    const std::string ownPrefs = own + "/prefs.xml";
    const std::string ownText = ShippedPrefs({{"screenWidth", "1600"}, {"screenHeight", "900"}});
    fs::create_directory(own);
    std::ofstream(ownPrefs) << ownText;
    ASSERT_EQ(lchown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(lchown(ownPrefs.c_str(), 65534, 65534), 0);
    struct stat before;
    ASSERT_EQ(stat(ownPrefs.c_str(), &before), 0);
    const std::string fromTmp = "/tmp/brondelvix2-65534";
    // That folder is the machine's, not the run's: two runs of the tests at once take turns at it,
    // each holding the turn until its process ends.
    const int turn = open("/tmp/bx2-tests-brondelvix2-65534.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(flock(turn, LOCK_EX), 0);
    fs::remove_all(fromTmp);

    GameOptions options = OptionsWithoutRights();
    options.env = {{"XDG_DATA_HOME", blocked}, {"TMPDIR", shared}};
    GameRun game(options);
    GiveHomeToUserWithoutRights(game);
    ASSERT_TRUE(game.Start());
    // The files go to the temporary folder, which the player is told.
    ASSERT_TRUE(WaitForAlert(game));
    ASSERT_NO_FATAL_FAILURE(PlayOnPastTheAlert(game));

    // The other user's move, made here by root, whom no folder stops.
    const std::string named = shared + "/brondelvix2-65534";
    std::error_code absent;
    fs::rename(named, shared + "/moved away", absent);
    fs::create_directories(named + "/Vostrand/Brondelvix 2!/data");
    fs::create_symlink(ownPrefs, named + "/Vostrand/Brondelvix 2!/data/prefs.xml");
    game.Tap("p");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the player menu", PlayerMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu again", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();

    struct stat after;
    ASSERT_EQ(stat(ownPrefs.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the player's preferences elsewhere were replaced";
    EXPECT_EQ(ReadFile(ownPrefs), ownText);
    EXPECT_EQ(game.Stderr(), "The temporary folder \"" + shared + "\" cannot be used (others may write in \"" + shared +
                                 "\", which is not sticky), so \"/tmp\" is used instead.\nThe folder \"" + blocked +
                                 "\" cannot be made (\"" + scratch.path() +
                                 "/file\" is a file): preferences, players and saved games go to \"" + fromTmp +
                                 "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                                 "folder, where they are lost when it is cleared.\n");
    EXPECT_TRUE(fs::is_regular_file(fromTmp + "/Vostrand/Brondelvix 2!/data/prefs.xml"));
    fs::remove_all(fromTmp);
}

struct UnwritableCase {
    const char* name;
    bool temporaryFolder;  // whether the temporary folder can take the files
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class ADataHomeTheUserCannotWrite : public ::testing::TestWithParam<UnwritableCase> {};

// A data home that a program run once through sudo left root's (for a test run without root, one
// without the right to write): the game's own folder cannot be made there. The player's files go to
// the temporary folder, and standard error says why, naming whose the data home is; where that
// cannot take them either, none of the run's games will be kept, and the lock, whose folder cannot
// be made, is not had. Either way an alert says so before play, for a player who started the game
// from the desktop's menu, the lock's words in it where it is not had, and the game plays on.
TEST_P(ADataHomeTheUserCannotWrite, SendsTheFilesToTheTemporaryFolderOrKeepsNoneAndSaysSoBeforePlay) {
    const UnwritableCase& c = GetParam();
    const bool root = geteuid() == 0;
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string share = scratch.path() + "/share", temp = scratch.path() + "/temp";
    fs::create_directories(share);
    fs::create_directories(temp);
    ASSERT_EQ(chmod(share.c_str(), root ? 0755 : 0555), 0);
    ASSERT_EQ(chmod(temp.c_str(), c.temporaryFolder ? 01777 : root ? 0755 : 0555), 0);
    const std::string own = share + "/Vostrand/Brondelvix 2!";
    const std::string fallback =
        temp + "/brondelvix2-" + std::to_string(root ? 65534 : geteuid()) + "/Vostrand/Brondelvix 2!/";
    GameOptions options = OptionsWithoutRights();
    options.env = {{"XDG_DATA_HOME", share}, {"TMPDIR", temp}};
    GameRun game(options);
    GiveHomeToUserWithoutRights(game);
    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(TakeTheAlertBeforePlayThenQuit(game, !c.temporaryFolder));
    // Another user's folder named by its owner, the user's own by what the system refused.
    const std::string why = root ? "The folder \"" + share + "\" is root's"
                                 : "The folder \"" + own + "\" cannot be made (Permission denied)";
    if (c.temporaryFolder) {
        EXPECT_EQ(game.Stderr(), why + ": preferences, players and saved games go to \"" + fallback +
                                     "\" instead, a folder of this user's alone in the temporary folder, where they "
                                     "are lost when it is cleared.\n");
        EXPECT_TRUE(fs::is_regular_file(fallback + "data/prefs.xml"));
        EXPECT_TRUE(fs::is_regular_file(fallback + "data/players/Nameless Wonder/player.xml"));
    } else {
        EXPECT_NE(
            game.Stderr().find(why + "; in the temporary folder, no folder of this user's alone can be had "
                                     "either: preferences, players and saved games cannot be kept in this run.\n"),
            std::string::npos)
            << game.Stderr();
        EXPECT_NE(game.Stderr().find(
                      "No player could be saved in \"" + own +
                      "/data/players/\": \"Nameless Wonder\" plays, and none of the games of this run will be kept.\n"),
                  std::string::npos)
            << game.Stderr();
    }
    EXPECT_TRUE(fs::is_empty(share)) << "something was made in the data home";
}

INSTANTIATE_TEST_SUITE_P(PrivateFolders, ADataHomeTheUserCannotWrite,
                         ::testing::Values(UnwritableCase{"ItsFilesGoToTheTemporaryFolder", true},
                                           UnwritableCase{"NorTheTemporaryFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's folder writable, but its data/ tree read-only (chmod -R a-w data), with a player there
// who reads: the lock is had and the player plays, but none of the run's games can be written. The
// alert says so before play, naming the player's folder and what to do, and standard error, which
// has said nothing of it yet, gets its text too.
TEST(PrivateFolders, AReadOnlyDataTreeWithAPlayerWhoReadsIsToldBeforePlay) {
    GameRun game(OptionsWithoutRights(GameOptions{.frameMs = 40}));
    SeedPlayers(game, {{"Nameless Wonder", {}}});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());
    GiveHomeToUserWithoutRights(game);
    const std::string data = game.UserFolder() + "data";
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444), 0);
    }
    ASSERT_EQ(chmod(data.c_str(), 0555), 0);

    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(TakeTheAlertBeforePlayThenQuit(game));
    EXPECT_TRUE(game.Stderr().starts_with("None of the games of this run can be kept: \"" + data +
                                          "/players/Nameless Wonder\" is read-only. Brondelvix 2! plays on all the "
                                          "same; let that folder be written, and start the game again to keep them.\n"))
        << game.Stderr();
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
    }
    chmod(data.c_str(), 0755);
}

// A user the system names no home for (a number with no entry in the password file), started with no
// HOME, where the temporary folder cannot take the files either (TMPDIR names a folder the user may
// not write, where the game's folder cannot be made; /tmp itself cannot be made so in a test): the
// game plays on keeping nothing, after an alert that says so, the lock's words in it, before play, and ends as
// the player asks, with status 0. Nothing is made anywhere.
TEST(PrivateFolders, NoHomeAndNoTemporaryFolderPlayOnKeepingNothingAfterAnAlert) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a user the system names no home for";
    constexpr uid_t kNoHome = 54321;
    ASSERT_EQ(getpwuid(kNoHome), nullptr) << "the user has a home";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string closed = scratch.path() + "/temp";
    fs::create_directory(closed);
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    GameOptions options{.env = {{"TMPDIR", closed}}, .unset = {"HOME", "XDG_DATA_HOME"}};
    options.executable = "/usr/bin/setpriv";
    const std::string as = std::to_string(kNoHome);
    options.args = {"--reuid=" + as, "--regid=" + as, "--clear-groups", GameExecutable()};
    GameRun game(options);
    // The run's frame trace, the user's to write.
    const std::string runFolder = game.UserFolder().substr(0, game.UserFolder().find("/home/"));
    ASSERT_EQ(chmod(runFolder.c_str(), 0711), 0);
    const int trace = open((runFolder + "/frames.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(trace, 0);
    EXPECT_EQ(fchown(trace, kNoHome, kNoHome), 0);
    close(trace);

    ASSERT_TRUE(game.Start());
    ASSERT_NO_FATAL_FAILURE(TakeTheAlertBeforePlayThenQuit(game, true));
    EXPECT_NE(game.Stderr().find("No home folder is known (HOME is not set, and the system names none); in the "
                                 "temporary folder, no folder of this user's alone can be had either: preferences, "
                                 "players and saved games cannot be kept in this run.\n"),
              std::string::npos)
        << game.Stderr();
    EXPECT_TRUE(fs::is_empty(closed));
    EXPECT_FALSE(fs::exists("/Vostrand"));
}

// The user's folder in the temporary folder was left open (0777), and another user put their own
// Vostrand/Brondelvix 2!/data/players folders in it, a named pipe at the preferences and a lock's
// file that they hold. The game keeps nothing in their folders: it makes a new folder of its own
// beside, says so, and plays, where it would otherwise find the lock held and end as if it were
// already running. Their folders and files stay as they were.
TEST(PrivateFolders, AFolderInTheTemporaryFolderHoldingAnotherUsersFoldersIsLeftForANewOne) {
    if (geteuid() != 0) GTEST_SKIP() << "needs other users";
    constexpr uid_t kAnotherUser = 65533;
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    std::ofstream(scratch.path() + "/file") << "x";
    const std::string blocked = scratch.path() + "/file/share";  // no data home can be made there
    const std::string temp = scratch.path() + "/temp";
    fs::create_directory(temp);
    ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
    const std::string named = temp + "/brondelvix2-65534";
    const std::string theirs = named + "/Vostrand/Brondelvix 2!";
    fs::create_directories(theirs + "/data/players");
    ASSERT_EQ(mkfifo((theirs + "/data/prefs.xml").c_str(), 0666), 0);
    std::ofstream(theirs + "/bx2.lock") << "";
    ASSERT_EQ(chmod((theirs + "/bx2.lock").c_str(), 0666), 0);
    ASSERT_EQ(chown(named.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(named.c_str(), 0777), 0);
    for (const std::string& path : {named + "/Vostrand", theirs, theirs + "/data", theirs + "/data/players",
                                    theirs + "/data/prefs.xml", theirs + "/bx2.lock"}) {
        ASSERT_EQ(lchown(path.c_str(), kAnotherUser, kAnotherUser), 0) << path;
        if (fs::is_directory(path)) {
            ASSERT_EQ(chmod(path.c_str(), 0777), 0);
        }
    }
    // The other user holds the lock, as a copy of the game of theirs would.
    const int lock = open((theirs + "/bx2.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const FolderSnapshot before = SnapshotOf(named + "/Vostrand");

    GameOptions options = OptionsWithoutRights();
    options.env = {{"XDG_DATA_HOME", blocked}, {"TMPDIR", temp}};
    GameRun game(options);
    GiveHomeToUserWithoutRights(game);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(WaitForAlert(game));
    ASSERT_NO_FATAL_FAILURE(PlayOnPastTheAlert(game));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    close(lock);

    std::vector<std::string> fresh;
    for (const auto& entry : fs::directory_iterator(temp)) {
        if (entry.path() != named) fresh.push_back(entry.path());
    }
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(fresh[0].starts_with(named + "-")) << fresh[0];
    EXPECT_EQ(game.Stderr(), "The folder \"" + named + "\" cannot be used (\"" + named +
                                 "/Vostrand\" is another user's), so this run keeps its files in a new folder, which "
                                 "the next will not find.\nThe folder \"" +
                                 blocked + "\" cannot be made (\"" + scratch.path() +
                                 "/file\" is a file): preferences, players and saved games go to \"" + fresh[0] +
                                 "/Vostrand/Brondelvix 2!/\" instead, a folder of this user's alone in the temporary "
                                 "folder, where they are lost when it is cleared.\n");
    EXPECT_TRUE(fs::is_regular_file(fresh[0] + "/Vostrand/Brondelvix 2!/data/players/Nameless Wonder/player.xml"));
    EXPECT_EQ(SnapshotOf(named + "/Vostrand"), before) << "the other user's folders were changed";
    EXPECT_EQ(WhatStandsAt(theirs + "/data/prefs.xml"), "<named pipe>");
    EXPECT_EQ(ModeOf(named), 0700);
}

// A lock file that is another user's (a second name there of a file of theirs, which they hold for
// something of their own) has its lock tried all the same: held, the game cannot tell it from a copy
// of its own running, and ends as a second copy does, having changed nothing. The player's copy, run
// as a user of its own: root's copy would end at its look, on another user's file in its folder.
TEST(PrivateFolders, ALockFileOfAnotherUsersThatTheyHoldEndsTheRunAsASecondCopy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs another user";
    constexpr uid_t kPlayer = 65533;
    const std::string as = std::to_string(kPlayer);
    GameRun game({.frameMs = 40,
                  .args = {"--reuid=" + as, "--regid=" + as, "--clear-groups", GameExecutable()},
                  .env = {{"BX2_HEADLESS", "1"}},
                  .executable = "/usr/bin/setpriv"});
    const std::string lock = game.UserFolder() + "bx2.lock";
    const std::string theirs = game.UserFolder() + "theirs.lock";
    // The folders an earlier run made, which every start makes before it looks at the lock.
    fs::create_directories(game.UserFolder() + "data/players");
    // The run's folder the player's to pass through, its home and frame trace theirs.
    const std::string trace = game.FrameTracePath(), top = trace.substr(0, trace.rfind('/'));
    ASSERT_EQ(chmod(top.c_str(), 0711), 0);
    std::ofstream(trace).flush();
    ASSERT_EQ(chown(trace.c_str(), kPlayer, kPlayer), 0);
    const std::string home = game.UserFolder().substr(0, game.UserFolder().find("/.local/"));
    ASSERT_EQ(chown(home.c_str(), kPlayer, kPlayer), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(lchown(entry.path().c_str(), kPlayer, kPlayer), 0) << entry.path();
    }
    game.SeedUserFile("theirs.lock", "");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(link(theirs.c_str(), lock.c_str()), 0);
    const int held = open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const FolderSnapshot before = SnapshotOf(game.UserFolder());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(game.Stderr(), "Brondelvix 2! is already running for this user, on the files in \"" + game.UserFolder() +
                                 "\". Only one copy can run at a time, so that neither loses what the other saves: go "
                                 "back to the one running, or end it before starting the game again.\n");
    EXPECT_EQ(SnapshotOf(game.UserFolder()), before);
    close(held);
}

// A copy killed while it wrote leaves its temporary files beside the player's files, which stay
// whole. The next copy that holds the lock removes them, in the per-user folder, data/, players/
// and each player's folder, and nothing else, nor through a link; a second copy refused while the
// first runs, whose writes they may be, leaves them be.
TEST(PrivateFolders, TheTemporariesOfWritesCutShortAreRemovedByTheCopyThatHoldsTheLockAlone) {
    DataFolder data({"app/quickpack"});
    const GameOptions options{.dataDir = data.Path(), .frameMs = 40};
    GameRun first(options);
    first.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitForWindow(kTitle));
    ASSERT_TRUE(first.WaitForScreen("the main menu", MainMenuShown(first)));

    const std::string user = first.UserFolder();
    const std::string player = "data/players/Nameless Wonder/";
    const std::string playerFile = *first.ReadUserFile(player + "player.xml");
    const std::vector<std::string> temporaries = {
        ".bx2_error_log.txt.bx2-tmp-Q2w3E4",           "data/.prefs.xml.bx2-tmp-a1B2c3",
        "data/players/.player.xml.bx2-tmp-Xy7Zq0",     player + ".player.xml.bx2-tmp-ZZ09az",
        player + ".save_quickpack.xml.bx2-tmp-000000",
    };
    for (const std::string& name : temporaries) first.SeedUserFile(name, playerFile, 0600);
    // By the pattern but in the data folder, or not by it, or no plain file of the user's; a
    // person's own files whatever their names, an older version's temporary among them; and, in a
    // folder of theirs that a player's folder links to, even one of the pattern.
    const std::vector<std::string> kept = {
        "notes.txt",
        ".hidden",
        ".mynotes.backup",
        "data/.prefs.xml.before",
        "data/prefs.xml.damaged",
        player + "player.xml.damaged",
        player + ".player.xml.backup",
        player + ".player.xml.ZZ09az",
        player + ".player.xml.bx2-tmp-Ab12C",
        player + ".player.xml.bx2-tmp-Ab12Cde",
        player + ".folder.bx2-tmp-Ab12Cd/inside",
        "elsewhere/.report.odt123",
        "elsewhere/.thesis.draft1",
        "elsewhere/.player.xml.bx2-tmp-Ab12Cd",
    };
    for (const std::string& name : kept) first.SeedUserFile(name, "kept");
    ASSERT_EQ(symlink("notes.txt", (user + ".link.bx2-tmp-Ab12Cd").c_str()), 0);
    ASSERT_EQ(symlink((user + "elsewhere").c_str(), (user + "data/players/Linked").c_str()), 0);
    std::ofstream(data.Pack("quickpack") + ".levels.xml.bx2-tmp-Ab12Cd") << "in the data folder";

    // The later copies on the first one's folder.
    GameOptions sharing = options;
    sharing.env = {{"XDG_DATA_HOME", user.substr(0, user.rfind("/Vostrand/"))}};
    sharing.userFolder = user;
    {
        GameOptions headless = sharing;
        headless.env.emplace_back("BX2_HEADLESS", "1");
        GameRun second(headless);
        ASSERT_TRUE(second.Start());
        ASSERT_TRUE(second.WaitForExit());
        EXPECT_EQ(second.ExitCode(), 1) << "refused while the first runs; " << second.ExitDescription();
    }
    for (const std::string& name : temporaries) EXPECT_EQ(first.ReadUserFile(name), playerFile) << name;

    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitForExit());
    GameRun next(sharing);
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.WaitForWindow(kTitle));
    ASSERT_TRUE(next.WaitForScreen("the main menu", MainMenuShown(next)));
    for (const std::string& name : temporaries) EXPECT_FALSE(next.ReadUserFile(name)) << name << " is left";
    for (const std::string& name : kept) EXPECT_EQ(next.ReadUserFile(name), "kept") << name;
    EXPECT_TRUE(fs::is_symlink(user + ".link.bx2-tmp-Ab12Cd"));
    EXPECT_EQ(ReadFile(data.Pack("quickpack") + ".levels.xml.bx2-tmp-Ab12Cd"), "in the data folder");
    EXPECT_EQ(next.ReadUserFile(player + "player.xml"), playerFile);
    next.Tap("Escape");
    ExpectCleanExit(next);
}

}  // namespace
