// The game's standard output and error as a shell or a launcher may hand them over, through the
// end-to-end harness. Pipes whose readers have gone (`brondelvix2 2>&1 | head` once head has ended):
// every line is dropped and the game goes on, its files written and its status as with a reader,
// even as its display goes while Help waits for xdg-open, whose group is ended then; xdg-open gets
// SIGPIPE at its default, as from a shell. A standard error full and never read (a launcher's log
// that stalled): no line holds the game, a game over whose record is held, the X server's loss or a
// start with no display; standard output that pipe too, the game over's line there holds nothing. A stream closed
// (`2>&-`, `1>&-`): the game opens it on /dev/null first, so that neither the lock's file nor the X connection takes
// its place and gets its lines. --help's and
// --version's text that standard output cannot take fails the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "seeded_players.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kPlayerFile = "data/players/Nameless Wonder/player.xml";

// What a run does once the default player's saved game on the quick pack's third level, lost at
// once, is in the main menu. Its xdg-open, when asked, writes the signals it ignores to `sigIgn`.
enum class Journey {
    // The saved game continued to its game over, then a new player made; Quit.
    GameOverAndANewPlayer,
    // The game over on a full disk, which holds its record, room again, and Help, whose xdg-open
    // fails; the alert closed.
    GameOverOnAFullDiskThenHelpFailing,
    // Help, whose xdg-open hangs, deaf to being asked to end, with a program in its group; the X
    // server ends meanwhile.
    DisplayLostWhileHelpWaits,
};

struct PipeCase {
    const char* name;
    Journey journey;
    int status;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

// The quick pack, the default player with one game and its saved game at the third level.
GameOptions QuickPackRun(const DataFolder& data, const ScratchFolder& stub) {
    return {.dataDir = data.Path(), .frameMs = 40, .env = {{"PATH", stub.path()}}};
}

void SeedTheLostGame(GameRun& game) {
    SeedPlayers(game, {{"Nameless Wonder", {{.score = 1, .level = 2, .time = 60000}}}});
    game.SeedUserFile("data/players/Nameless Wonder/save_quickpack.xml",
                      SealedSave({.level = "Level Three", .number = 3, .pack = "quickpack"}), 0444);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
}

// The records in the default player's file, as the game wrote it.
int Records(const GameRun& game) { return Occurrences(game.ReadUserFile(kPlayerFile).value_or(""), "<gameStat>"); }

class BrokenPipes : public ::testing::TestWithParam<PipeCase> {};

// While it lives, a write past the file-size limit fails, as on a full disk, rather than end the game.
class WritesPastTheLimitFail {
public:
    WritesPastTheLimitFail() {
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignored, &before_);
    }
    ~WritesPastTheLimitFail() { sigaction(SIGXFSZ, &before_, nullptr); }
    WritesPastTheLimitFail(const WritesPastTheLimitFail&) = delete;
    WritesPastTheLimitFail& operator=(const WritesPastTheLimitFail&) = delete;

private:
    struct sigaction before_ = {};
};

TEST_P(BrokenPipes, DropEveryLineAndTheGameGoesOnToItsEnd) {
    const PipeCase& c = GetParam();
    const WritesPastTheLimitFail fullDisk;
    DataFolder data({"app/quickpack"});
    ScratchFolder stub;
    const std::string asked = stub.path() + "/asked", sigIgn = stub.path() + "/sigign";
    std::ofstream(stub.path() + "/xdg-open")
        << "#!/bin/sh\n/bin/grep '^SigIgn:' /proc/$$/status > '" << sigIgn << "'\necho $$ > '" << asked << "'\n"
        << (c.journey == Journey::DisplayLostWhileHelpWaits ? "trap '' TERM\n/bin/sleep 60 &\nwait\n" : "exit 3\n");
    fs::permissions(stub.path() + "/xdg-open", fs::perms::owner_all);
    GameOptions options = QuickPackRun(data, stub);
    options.stdoutAs = options.stderrAs = Stream::PipeWithoutReader;
    GameRun game(options);
    SeedTheLostGame(game);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));

    switch (c.journey) {
        case Journey::GameOverAndANewPlayer:
            game.Tap("c");
            ASSERT_TRUE(game.WaitForScreenInGameTime("the game-over screen", OverGameWith(game, 4)));
            ASSERT_TRUE(game.WaitUntil("the game recorded", [&] { return Records(game) == 2; }));
            game.Tap("Escape");
            ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
            game.Tap("p");
            ASSERT_TRUE(game.WaitForScreen("the player menu", PlayerMenuShown(game)));
            game.Tap("n");
            ASSERT_TRUE(game.WaitForScreen("the name entry", EntryShown(game)));
            game.TypeAtOnce("Ada\n");
            ASSERT_TRUE(game.WaitForScreen("\"Player Created\"", MessageShown(game)));
            EXPECT_TRUE(game.ReadUserFile("data/players/Ada/player.xml").has_value());
            game.Tap("Return");
            ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
            game.Tap("Escape");
            break;
        case Journey::GameOverOnAFullDiskThenHelpFailing: {
            const rlimit room = FillTheDisk(game, game.ReadUserFile(kPlayerFile).value_or("").size() / 2);
            game.Tap("c");
            ASSERT_TRUE(
                game.WaitForScreenInGameTime("the message that the player could not be saved", MessageShown(game)));
            game.Tap("Return");
            ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
            EXPECT_EQ(Records(game), 1) << "the record is held";
            RoomAgain(game, room);
            game.Tap("Escape");
            ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
            game.Tap("h");
            ASSERT_TRUE(WaitForAlert(game));
            game.Tap("space");
            break;
        }
        case Journey::DisplayLostWhileHelpWaits:
            game.Tap("h");
            ASSERT_TRUE(game.WaitUntil("xdg-open to be asked", [&] { return fs::exists(asked); }));
            game.StopServer();
            // A second more: xdg-open's group is given one to end as asked.
            ASSERT_TRUE(game.WaitUntil(
                "the game and every process it started to end",
                [&] { return !game.Running() && game.ProcessesLeft().empty(); }, Millis(3000)))
                << ProcessesDescribed(game.ProcessesLeft());
            break;
    }
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), c.status) << game.ExitDescription();
    if (c.journey != Journey::DisplayLostWhileHelpWaits) {
        EXPECT_EQ(Records(game), 2) << "the game over unrecorded";
    }
    if (c.journey != Journey::GameOverAndANewPlayer) {
        // As from a shell: neither ignored nor kept from the game's handler, which exec resets.
        const std::string said = ReadFile(sigIgn);
        ASSERT_TRUE(said.starts_with("SigIgn:")) << said;
        EXPECT_FALSE(IgnoredIn(said, SIGPIPE)) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenPipes,
    ::testing::Values(PipeCase{"TheGameOverAndANewPlayer", Journey::GameOverAndANewPlayer, 0},
                      PipeCase{"TheGameOverOnAFullDiskThenHelpFailing", Journey::GameOverOnAFullDiskThenHelpFailing, 1},
                      PipeCase{"TheDisplayLostWhileHelpWaits", Journey::DisplayLostWhileHelpWaits, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the game stands as its X server ends, standard error full and never read.
enum class Stalled {
    // A game over on a full disk, whose record is held as its line is said; room again.
    GameOverRecordHeld,
    // The main menu.
    InTheMainMenu,
    // No display named at all: the start ends, said why, and the X server is never reached.
    NoDisplay,
};

struct FullCase {
    const char* name;
    Stalled where;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullStandardError : public ::testing::TestWithParam<FullCase> {};

// Every line the game says goes unwritten or is dropped, and none holds it: the display's loss, with
// the held record written at it, ends the run within 3 s with status 1 and the lock let go for the next
// start; a start with no display ends within 3 s, status 1.
TEST_P(FullStandardError, HoldsNoLineAndTheRunEndsAsItWouldWithAReader) {
    const FullCase& c = GetParam();
    const WritesPastTheLimitFail fullDisk;
    DataFolder data({"app/quickpack"});
    ScratchFolder stub;
    GameOptions options = QuickPackRun(data, stub);
    options.stderrAs = Stream::FullPipe;
    if (c.where == Stalled::NoDisplay) options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    GameRun game(options);
    SeedTheLostGame(game);
    // Said, not judged: the bound is the run's own time, which a busy machine's clock outruns.
    const auto ended = [&](const char* since, std::chrono::steady_clock::time_point from) {
        const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - from);
        std::printf("[ e2e ] the run ended %lld ms after %s\n", static_cast<long long>(took.count()), since);
    };
    ASSERT_TRUE(game.Start());
    if (c.where == Stalled::NoDisplay) {
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(game.WaitForExit(Millis(3000)));
        ended("its start", started);
        EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
        return;
    }
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    if (c.where == Stalled::GameOverRecordHeld) {
        const rlimit room = FillTheDisk(game, game.ReadUserFile(kPlayerFile).value_or("").size() / 2);
        game.Tap("c");
        ASSERT_TRUE(game.WaitForScreenInGameTime("the message that the player could not be saved", MessageShown(game)));
        game.Tap("Return");
        ASSERT_TRUE(game.WaitForScreen("the game-over screen", OverGameWith(game, 4)));
        EXPECT_EQ(Records(game), 1) << "the record is held";
        RoomAgain(game, room);
    }
    const auto lost = std::chrono::steady_clock::now();
    game.StopServer();
    ASSERT_TRUE(game.WaitUntil(
        "the game to end", [&] { return !game.Running(); }, Millis(3000)));
    ended("its X server", lost);
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    EXPECT_EQ(Records(game), c.where == Stalled::GameOverRecordHeld ? 2 : 1) << "the held record is not written";
    const int lock = open((game.UserFolder() + "bx2.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    close(lock);
}

INSTANTIATE_TEST_SUITE_P(Streams, FullStandardError,
                         ::testing::Values(FullCase{"AGameOverWhoseRecordIsHeldThenTheXServerLost",
                                                    Stalled::GameOverRecordHeld},
                                           FullCase{"TheXServerLostInTheMainMenu", Stalled::InTheMainMenu},
                                           FullCase{"NoDisplayAtAll", Stalled::NoDisplay}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output and error one pipe, full and never read (a launcher's `>log 2>&1` that stalled): the
// game over prints that it writes the player's file, which takes no more, and says nothing of it on
// standard error; the record is written all the same, the game goes on drawing its frames, and one
// SIGTERM ends the run within 3 s, status 0.
TEST(OnePipeForBothStreams, FullAGameOverIsRecordedAndTheRunGoesOnToEndAtOneSignal) {
    DataFolder data({"app/quickpack"});
    ScratchFolder stub;
    GameOptions options = QuickPackRun(data, stub);
    options.stderrAs = Stream::FullPipe;
    options.stdoutAs = Stream::AsStandardError;
    GameRun game(options);
    SeedTheLostGame(game);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu with Continue", MenuWith(game, 7)));
    game.Tap("c");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the game-over screen", OverGameWith(game, 4)));
    ASSERT_TRUE(game.WaitUntil("the game recorded", [&] { return Records(game) == 2; }));
    ASSERT_TRUE(game.WaitForFramesAfter(game.FramesRun(), 10)) << "the game stands still";
    ASSERT_TRUE(game.SignalAndWaitForTheEnd(SIGTERM, Millis(3000)));
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    EXPECT_EQ(Records(game), 2);
}

// The per-user folder, which the game cannot write (mode 0500, the game a user without rights), nor
// can the temporary folder take the files instead.
enum class Folder {
    Empty,            // the lock's file cannot be made, nor any player: an alert says so before play
    WithTheLock,      // the lock's file of an earlier run is there, and opens
    WithTheLockData,  // the same, and data/ in it can be written (the default player is)
};

struct ClosedCase {
    const char* name;
    Stream stdoutAs, stderrAs;
    Folder folder;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedStream : public ::testing::TestWithParam<ClosedCase> {};

// The game and its alert show, and the lock's file stays empty: the game's lines went into
// neither it nor the X connection. No frame trace either, whose file would take the number first.
TEST_P(ClosedStream, IsOpenedOnDevNullBeforeTheLockOrTheDisplayTakesItsPlace) {
    const ClosedCase& c = GetParam();
    ScratchFolder stub;
    std::ofstream(stub.path() + "/xdg-open") << "#!/bin/sh\nexit 3\n";
    // The user without rights runs it.
    fs::permissions(stub.path() + "/xdg-open", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(stub.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string closed = stub.path() + "/closed";
    fs::create_directory(closed);
    fs::permissions(closed,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    GameOptions options = OptionsWithoutRights({.env = {{"PATH", stub.path()}, {"TMPDIR", closed}},
                                                .unset = {"BX2_FRAME_TRACE"},
                                                .stdoutAs = c.stdoutAs,
                                                .stderrAs = c.stderrAs});
    GameRun game(options);
    const std::string lock = game.UserFolder() + "bx2.lock";
    fs::create_directories(game.UserFolder());
    if (c.folder != Folder::Empty) game.SeedUserFile("bx2.lock", "", 0600);
    if (c.folder == Folder::WithTheLockData) fs::create_directories(game.UserFolder() + "data");
    GiveHomeToUserWithoutRights(game);
    ASSERT_EQ(chmod(game.UserFolder().c_str(), 0500), 0);

    ASSERT_TRUE(game.Start());
    if (c.folder != Folder::WithTheLockData) {
        ASSERT_TRUE(WaitForAlert(game));
        game.Tap("space");
    }
    ASSERT_TRUE(game.WaitForWindow(kTitle, kDefaultWait, [](const WindowInfo& w) { return w.w != kAlertWidth; }));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MainMenuShown(game)));
    if (c.folder == Folder::WithTheLockData) {
        EXPECT_TRUE(game.ReadUserFile(kPlayerFile).has_value()) << "the default player is not written";
    }
    game.Tap("h");
    ASSERT_TRUE(WaitForAlert(game));
    game.Tap("space");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    if (c.folder != Folder::Empty) {
        EXPECT_EQ(ReadFile(lock), "");
    }
    ASSERT_EQ(chmod(game.UserFolder().c_str(), 0700), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStream,
    ::testing::Values(ClosedCase{"StandardErrorNoLock", Stream::File, Stream::Closed, Folder::Empty},
                      ClosedCase{"StandardErrorTheLocksFile", Stream::File, Stream::Closed, Folder::WithTheLock},
                      ClosedCase{"StandardOutputTheLocksFile", Stream::Closed, Stream::File, Folder::WithTheLockData}),
    [](const auto& info) { return std::string(info.param.name); });

// How --help's or --version's text is handed over.
enum class Output { AFile, AFullDisk, APipeWithoutReader };

struct SwitchCase {
    const char* name;
    const char* argument;
    Output output;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class TextOfASwitch : public ::testing::TestWithParam<SwitchCase> {};

// As the core utilities end: status 1 where standard output did not take it all, and why said on
// standard error.
TEST_P(TextOfASwitch, EndsWithStatus0WhereStandardOutputTookItAnd1WhereNot) {
    const SwitchCase& c = GetParam();
    GameOptions options{.args = {c.argument}};
    if (c.output == Output::AFullDisk) {
        options.executable = "/bin/sh";
        options.args = {"-c", "exec \"$0\" \"$1\" >/dev/full", GameExecutable(), c.argument};
    }
    if (c.output == Output::APipeWithoutReader) options.stdoutAs = Stream::PipeWithoutReader;
    GameRun game(options);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForExit());
    const std::string why = c.output == Output::AFullDisk ? "No space left on device" : "Broken pipe";
    if (c.output == Output::AFile) {
        EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
        EXPECT_TRUE(
            game.Stdout().starts_with(c.argument == std::string("--help") ? "Usage: brondelvix2 " : "Brondelvix 2! "))
            << game.Stdout();
        EXPECT_EQ(game.Stderr(), "");
    } else {
        EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
        EXPECT_EQ(game.Stderr(), "brondelvix2: write error: " + why + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, TextOfASwitch,
                         ::testing::Values(SwitchCase{"HelpToAFile", "--help", Output::AFile},
                                           SwitchCase{"VersionToAFile", "--version", Output::AFile},
                                           SwitchCase{"HelpToAFullDisk", "--help", Output::AFullDisk},
                                           SwitchCase{"VersionToAFullDisk", "--version", Output::AFullDisk},
                                           SwitchCase{"VersionToAPipeWithoutReader", "--version",
                                                      Output::APipeWithoutReader}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
