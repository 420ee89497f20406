// What stands at the names the game writes and reads, as a player meets it: the error log's place
// taken by a named pipe, a socket, a link to a named pipe or a link to another user's link in a shared
// folder stays as it was, and the game says the log could not be saved and why; a person's own file
// that a player file or the preferences are reached through keeps its mode; a preferences file that is a link to a
// terminal gives a game in a session of its own no terminal whose hangup would end it, and a writer waiting on a named
// pipe there goes on waiting, its line whole; a player file written through a link to a folder of the person's takes
// away the temporary of its own that a write killed before its rename left there, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kDefault = "Nameless Wonder";

// A run with no pack ends with the error log written and an alert; here something not a file takes
// the log's place, and stays. (Another user's link there the tests could plant only as root, whose copy
// ends at its look on it; the write's rule on such a link is the files' unit tests'.)
TEST(WhatStands, SomethingInTheErrorLogsPlaceStaysAndTheGameSaysTheLogCouldNotBeSaved) {
    ScratchFolder elsewhere;
    const std::string pipe = elsewhere.path() + "/pipe";
    const std::string precious = elsewhere.path() + "/precious.txt";
    const struct {
        const char* what;
        std::string placed;  // as WhatStandsAt tells it
        const char* said;
    } cases[] = {
        {"a named pipe", "<named pipe>", "a named pipe"},
        {"a socket", "<socket>", "a socket"},
        {"a link to a named pipe in another folder", "<link to " + pipe + ">", "a link to a named pipe"},
    };
    PlaceAt(pipe, "<named pipe>");
    PlaceAt(precious, "the player's own");
    const auto run = [&](const auto& c) {
        DataFolder data({});
        GameRun game({.dataDir = data.Path()});
        const std::string log = game.UserFolder() + "bx2_error_log.txt";
        PlaceAt(log, c.placed);
        ASSERT_TRUE(game.Start());
        // Two lines where the log was saved, more where it says it was not.
        ASSERT_TRUE(WaitForAlert(game, 2));
        EXPECT_NE(game.Stderr().find("Could not save the following message to the error log (" + std::string(c.said) +
                                     " stands there): "),
                  std::string::npos)
            << game.Stderr();
        game.Tap("space");
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
        EXPECT_EQ(WhatStandsAt(log), c.placed);
        EXPECT_EQ(WhatStandsAt(pipe), "<named pipe>");
        EXPECT_EQ(WhatStandsAt(precious), "the player's own");
        for (const std::string& name : UserFolderListing(game, "")) {
            EXPECT_EQ(name.find(".bx2-tmp-"), std::string::npos) << "a temporary left";
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
    }
}

// The error log written over a log of the player's, through a link, keeps what that log withheld: one
// of 0000 becomes its owner's to read and no one else's; one in a setgid folder whose access list
// keeps its group out (0640 as its mode shows it) keeps that list, its group still out. The alert
// points at the log saved.
TEST(WhatStands, TheErrorLogWrittenOverAPlayersLogKeepsWhatThatLogWithheld) {
    ScratchFolder elsewhere;
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 02755), 0);
    const std::string own = elsewhere.path() + "/log.txt";
    const std::string list = ListKeepingTheGroupOut();
    const struct {
        const char* what;
        bool withList;
        int before, after;
        std::string listAfter;
    } cases[] = {
        {"a log of 0000", false, 0000, 0400, "<none>"},
        {"a log whose access list keeps its group out", true, 0640, 0440,
         AccessList({{kListOwner, 4, kListNoId},
                     {kListUser, 4, 0},
                     {kListGroup, 0, kListNoId},
                     {kListMask, 4, kListNoId},
                     {kListOthers, 0, kListNoId}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceAt(own, "the last run's log");
        ASSERT_EQ(chmod(own.c_str(), static_cast<mode_t>(c.before)), 0);
        if (c.withList && setxattr(own.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
            GTEST_SKIP() << "the scratch folder's file system keeps no access lists";
        }
        DataFolder data({});
        GameRun game({.dataDir = data.Path()});
        const std::string log = game.UserFolder() + "bx2_error_log.txt";
        PlaceAt(log, "<link to " + own + ">");
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(WaitForAlert(game, 2));
        EXPECT_EQ(game.Stderr().find("Could not save"), std::string::npos) << game.Stderr();
        game.Tap("space");
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
        EXPECT_EQ(WhatStandsAt(log), "<link to " + own + ">");
        EXPECT_EQ(ModeOf(own), c.after);
        EXPECT_EQ(ListAt(own), c.listAfter);
        EXPECT_NE(ReadFile(own), "the last run's log");
        fs::remove(own);
    }
}

// A person's own file of 0600, narrower than the game's mode, that the player file (through a link to
// the player's folder) and the preferences (a link in their place) lead to: the game writes each
// there, through the link, and each is as closed to others as it was, the links staying. The
// preferences, 0644 where the game makes them, stay 0600; the player file, 0444 where the game makes
// it, becomes 0400.
TEST(WhatStands, APersonsOwnFileAPlayerFileOrThePreferencesLeadToKeepsItsModeWhenTheGameWritesIt) {
    GameRun game({.frameMs = 40});
    SeedPlayers(game, {{kDefault, {{12000, 3, 90000}}}});
    ScratchFolder theirs;
    const std::string away = theirs.path() + "/synced";
    const std::string players = game.UserFolder() + "data/players/";
    fs::rename(players + kDefault, away);
    ASSERT_EQ(symlink(away.c_str(), (players + kDefault).c_str()), 0);
    const std::string ownPrefs = theirs.path() + "/prefs.xml";
    PlaceAt(ownPrefs, ShippedPrefs());
    const std::string prefs = game.UserFolder() + "data/prefs.xml";
    PlaceAt(prefs, "<link to " + ownPrefs + ">");
    for (const std::string& file : {away + "/player.xml", ownPrefs}) ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const auto inode = [](const std::string& file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t playerBefore = inode(away + "/player.xml"), prefsBefore = inode(ownPrefs);

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    // The default player reset writes its file, and leaving the players menu the preferences.
    ASSERT_NO_FATAL_FAILURE(DeleteFromThePlayerMenu(game));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(game));

    const struct {
        std::string file;
        ino_t before;
        int mode;
    } written[] = {{away + "/player.xml", playerBefore, 0400}, {ownPrefs, prefsBefore, 0600}};
    for (const auto& w : written) {
        SCOPED_TRACE(w.file);
        EXPECT_NE(inode(w.file), w.before) << "not written";
        EXPECT_EQ(ModeOf(w.file), w.mode);
    }
    EXPECT_NE(ReadFile(away + "/player.xml").find("<name>" + kDefault + "</name>"), std::string::npos);
    EXPECT_EQ(WhatStandsAt(players + kDefault), "<link to " + away + ">");
    EXPECT_EQ(WhatStandsAt(prefs), "<link to " + ownPrefs + ">");
}

// Started through setsid, as some launchers start programs, the game leads a session without a
// terminal. Its preferences a link to a terminal, it finds no file there, leaves the link as it
// stands, and plays on when the terminal's other end closes: taken for the game's own, the terminal's
// hangup would end the run.
TEST(WhatStands, AGameInASessionOfItsOwnPlaysOnWhenATerminalItsPreferencesLinkToCloses) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string other = ptsname(terminal);
    GameRun game({.frameMs = 40, .args = {"--wait", GameExecutable()}, .executable = "/usr/bin/setsid"});
    const std::string prefs = game.UserFolder() + "data/prefs.xml";
    PlaceAt(prefs, "<link to " + other + ">");
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));

    close(terminal);
    // The hangup comes at once to a terminal's session; the game, ended by it, would run no more
    // frames.
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.WaitForFrames(50)) << game.ExitDescription();
    std::this_thread::sleep_until(closed + std::chrono::seconds(2));
    ASSERT_TRUE(game.WaitForFrames(5)) << game.ExitDescription();
    EXPECT_TRUE(game.Running()) << game.ExitDescription();

    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(WhatStandsAt(prefs), "<link to " + other + ">");
    EXPECT_EQ(game.Stderr(), "The preferences file \"" + prefs +
                                 "\" is a link to a device, not a file the game reads; it stays as it is, and this run "
                                 "plays on the default preferences, saving no setting.\n");
}

// A writer waiting on a named pipe where the preferences go is not let go by the game's reading,
// which would lose its line as it closed the pipe unread, or end it with SIGPIPE: the pipe stays as it
// stands, and the writer waits on until a reader comes, its line whole.
TEST(WhatStands, AWriterWaitingOnANamedPipeAtThePreferencesWaitsOnThroughTheRun) {
    if (!CallsShown()) GTEST_SKIP() << kCallsHidden;
    GameRun game({.frameMs = 40});
    const std::string prefs = game.UserFolder() + "data/prefs.xml";
    PlaceAt(prefs, "<named pipe>");
    const std::string line = "<!-- a writer's line -->\n";
    const pid_t writer = fork();
    if (writer == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        signal(SIGPIPE, SIG_DFL);
        const int fd = open(prefs.c_str(), O_WRONLY | O_CLOEXEC);
        std::_Exit(fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    struct Reaped {
        pid_t pid;
        ~Reaped() {
            if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } reaped{writer};
    ASSERT_TRUE(game.WaitUntil("the writer waiting for a reader", [&] { return WaitsInOpen(writer); }));

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    EXPECT_TRUE(WaitsInOpen(writer));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_TRUE(WaitsInOpen(writer)) << "the writer was let go";
    EXPECT_EQ(WhatStandsAt(prefs), "<named pipe>");

    EXPECT_EQ(ReadFromWaitingWriter(prefs, line.size()), line);
    int status = -1;
    ASSERT_TRUE(game.WaitUntil("the writer's end", [&] { return waitpid(writer, &status, WNOHANG) == writer; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A copy of the default player whose folder is a link to a folder of the person's, outside the
// per-user folder, where a write of its player file was killed before its rename: start-up's clean-up
// never enters the link, and the next write of that file (its reset) takes the temporary away, and
// nothing else of the person's, another file's temporary and a backup of the player file staying.
TEST(WhatStands, TheNextWriteOfAPlayerFileThroughALinkRemovesItsLeftTemporaryAndNothingElse) {
    GameRun game({.frameMs = 40});
    SeedPlayers(game, {{kDefault, {{12000, 3, 90000}}}});
    ScratchFolder theirs;
    const std::string away = theirs.path() + "/synced";
    const std::string players = game.UserFolder() + "data/players/";
    fs::rename(players + kDefault, away);
    ASSERT_EQ(symlink(away.c_str(), (players + kDefault + " copy").c_str()), 0);
    const std::string file = ReadFile(away + "/player.xml");
    PlaceAt(away + "/.player.xml.bx2-tmp-Ab12Cd", file.substr(0, file.size() / 2));
    PlaceAt(away + "/.notes.txt.bx2-tmp-Ab12Cd", "another file's");
    PlaceAt(away + "/.player.xml.backup", file);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs());

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    EXPECT_EQ(WhatStandsAt(away + "/.player.xml.bx2-tmp-Ab12Cd"), file.substr(0, file.size() / 2))
        << "start-up's clean-up entered the link";
    ASSERT_NO_FATAL_FAILURE(DeleteFromThePlayerMenu(game));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(away)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".notes.txt.bx2-tmp-Ab12Cd", ".player.xml.backup", "player.xml"}));
    EXPECT_EQ(WhatStandsAt(away + "/.notes.txt.bx2-tmp-Ab12Cd"), "another file's");
    EXPECT_EQ(WhatStandsAt(away + "/.player.xml.backup"), file);
    EXPECT_NE(ReadFile(away + "/player.xml").find("<name>" + kDefault + "</name>"), std::string::npos);
    EXPECT_EQ(WhatStandsAt(players + kDefault + " copy"), "<link to " + away + ">");
}

// The groups of the tests of groups: the player's own (the user without rights', as whom the game
// plays), and one the player shares with others. The game as the user without rights in the shared
// group too, started through setpriv; only where the tests run as root, who gives the files and the
// game their groups.
constexpr gid_t kPlayersGroup = 65534, kSharedGroup = 4242;
GameOptions OptionsInASharedGroup(GameOptions options) {
    options.executable = "/usr/bin/setpriv";
    options.args = {"--reuid=65534", "--regid=65534", "--groups=" + std::to_string(kSharedGroup), GameExecutable()};
    return options;
}

// What the tests of groups look at: a file's group and permission bits.
std::pair<gid_t, int> GroupAndMode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::pair{st.st_gid, static_cast<int>(st.st_mode & 07777)}
                                        : std::pair{gid_t{0}, -1};
}

// A damaged preferences file is kept aside, and the preferences made anew in its place no more open
// than it was, where the game would make them 0644 of the user's group: a person's own of 0600 stays
// theirs alone, one of 0640 shared with a group stays that group's, and one whose access list lets
// one other user read keeps that list. The game plays as the user without rights, in the shared group.
TEST(WhatStands, DamagedPreferencesAreMadeAnewNoMoreOpenThanTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files and the game their groups";
    const std::string list = ListKeepingTheGroupOut();
    const struct {
        const char* what;
        int mode;
        gid_t group;
        std::string list;
    } cases[] = {
        {"a person's own", 0600, kPlayersGroup, ""},
        {"shared with a group", 0640, kSharedGroup, ""},
        {"with an access list that lets root read", 0640, kPlayersGroup, list},
    };
    const std::string cut = ShippedPrefs().substr(0, ShippedPrefs().size() / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game(OptionsInASharedGroup(GameOptions{.frameMs = 40}));
        SeedPlayers(game, {{kDefault, {}}});
        game.SeedUserFile("data/prefs.xml", cut);
        GiveHomeToUserWithoutRights(game);
        const std::string prefs = game.UserFolder() + "data/prefs.xml";
        ASSERT_EQ(chown(prefs.c_str(), 65534, c.group), 0);
        ASSERT_EQ(chmod(prefs.c_str(), static_cast<mode_t>(c.mode)), 0);
        if (!c.list.empty() &&
            setxattr(prefs.c_str(), "system.posix_acl_access", c.list.data(), c.list.size(), 0) != 0) {
            GTEST_SKIP() << "the scratch folder's file system keeps no access lists";
        }

        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
        game.Tap("Escape");
        ASSERT_TRUE(game.WaitForExit());
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
        EXPECT_NE(game.Stderr().find("The damaged preferences file is kept as \"" + prefs + ".damaged\"."),
                  std::string::npos)
            << game.Stderr();
        EXPECT_EQ(ReadFile(prefs + ".damaged"), cut);
        EXPECT_EQ(Element(ReadFile(prefs), "musicVolume"), Element(ShippedPrefs(), "musicVolume"));
        EXPECT_EQ(GroupAndMode(prefs), std::pair(c.group, c.mode));
        EXPECT_EQ(ListAt(prefs), c.list.empty() ? "<none>" : c.list);
    }
}

// A game saved over the player's save of 0640, of the player's group, in a player's folder that a
// group shares (2770, setgid, which gives a file made there the folder's group): the save stays the
// player's group's, closed to the shared group, and keeps the user.* attributes a person gave it (a
// tag, where it came from). The game plays as the user without rights, in the shared group too.
TEST(WhatStands, AGameSavedInAFolderAGroupSharesKeepsTheSavesGroupAndAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files and the game their groups";
    GameRun game(OptionsInASharedGroup(GameOptions{.frameMs = 40}));
    SeedPlayers(game, {{kDefault, {}}});
    const std::string kSave = "data/players/" + kDefault + "/save_classic.xml";
    const std::string before =
        SealedSave({.lives = 2, .level = "Rivets", .number = 3, .score = 4321, .time = 90000, .pack = "classic"});
    game.SeedUserFile(kSave, before, 0640);
    GiveHomeToUserWithoutRights(game);
    const std::string folder = game.UserFolder() + "data/players/" + kDefault;
    ASSERT_EQ(chown(folder.c_str(), 65534, kSharedGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
    const std::string save = game.UserFolder() + kSave;
    const std::map<std::string, std::string> tags = {{"user.tag", "the long game"},
                                                     {"user.xdg.origin.url", "https://example.org/saves/"}};
    for (const auto& [name, value] : tags) {
        if (setxattr(save.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "the scratch folder's file system keeps no user attributes";
        }
    }

    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the third level in play", Playing(game)));
    ASSERT_NO_FATAL_FAILURE(EnableCheatKeys(game));
    game.Tap("n");
    ASSERT_TRUE(WaitForUserFileInGameTime(game, kSave, before));
    ASSERT_TRUE(game.WaitForScreenInGameTime("the fourth level in play", Playing(game)));
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), "");
    EXPECT_EQ(Element(ReadFile(save), "saveLevel"), "Gnome Watch");
    EXPECT_EQ(GroupAndMode(save), std::pair(kPlayersGroup, 0440));
    EXPECT_EQ(UserAttributesAt(save), tags);
}
}  // namespace
