// The main program: the command line, start-up, the outer loop with its pending actions and
// its editor run, the roads out with their output, error log, alerts and exit statuses, and
// what ends a run that cannot go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app_support.h"
#include "core/playtrace.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/gamestats.h"
#include "pieces/powerups.h"
#include "platform/signals.h"
#include "sprites/sprites.h"

namespace {

using namespace app_test;

const std::string kEndOfRunAlert =
    "Brondelvix 2! generated some errors while you were playing.\n\nPlease see the file named "
    "\"bx2_error_log.txt\" for details, so that we can find and squish the problem.";

// Whether a frame of the script drew exactly this text.
bool FrameHas(const std::string& frame, const std::string& text) {
    return ("|" + frame).find("|" + text + "|") != std::string::npos;
}

TEST(CommandLine, EachSwitchIsReadAndAnythingElseIsAnError) {
    const struct {
        std::vector<std::string> args;
        bool editor, help, version;
        std::string error;
    } cases[] = {
        {{}, false, false, false, ""},
        {{"--editor"}, true, false, false, ""},
        {{"--help"}, false, true, false, ""},
        {{"--version"}, false, false, true, ""},
        {{"--editor", "--version"}, true, false, true, ""},
        {{"-h"}, false, false, false, "unknown switch \"-h\""},
        {{"--editor", "level.xml", "--bogus"}, true, false, false, "unknown switch \"level.xml\""},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.editor, c.editor);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.error, c.error);
    }
}

// Help's and the version's text that standard output cannot take (a full disk) fails the run, as the
// core utilities' does, with their one line on standard error.
TEST(CommandLine, HelpAndVersionPrintAndEndAndAnUnknownSwitchFails) {
    const std::string full = "brondelvix2: write error: No space left on device\n";
    const struct {
        std::vector<std::string> args;
        int exitStatus;
        std::string out, err;
        bool toAFullDisk = false;
    } cases[] = {
        {{"--help"}, 0, HelpText() + "\n", ""},
        {{"--version"}, 0, "Brondelvix 2! 0.1.0\n", ""},
        {{"--help"}, 1, "", full, true},
        {{"--version"}, 1, "", full, true},
        {{"--bogus"}, 2, "", "brondelvix2: unknown switch \"--bogus\"; brondelvix2 --help lists the switches.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.toAFullDisk ? " to a full disk" : ""));
        const ChildResult child = RunInChild([&] {
            if (c.toAFullDisk && dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), 1) != 1) std::_Exit(10);
            RunBrondelvix(c.args);
        });
        EXPECT_EQ(child.exitStatus, c.exitStatus);
        EXPECT_EQ(child.out, c.out);
        EXPECT_EQ(child.err, c.err);
    }
    for (const char* variable : {"BX2_HEADLESS", "BX2_DATA_DIR", "BX2_FRAME_MS", "BX2_FRAME_TRACE", "BX2_REFUSE_OPENS",
                                 "BX2_AUTOPLAY", "BX2_PLAY_TRACE", "XDG_DATA_HOME", "--editor"}) {
        EXPECT_NE(HelpText().find(variable), std::string::npos) << variable;
    }
}

TEST(CommandLine, OnlyAutoplayOneMakesTheGamePlayItselfAndAnythingUnreadableIsSaid) {
    const struct {
        const char* value;  // null: unset
        bool on;
        bool said;
    } cases[] = {
        {nullptr, false, false}, {"", false, false},   {"0", false, false},
        {"1", true, false},      {"yes", false, true}, {"1 ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) {
            setenv("BX2_AUTOPLAY", c.value, 1);
        } else {
            unsetenv("BX2_AUTOPLAY");
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(AutoplayFromEnvironment(), c.on);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("BX2_AUTOPLAY must be 1") != std::string::npos, c.said) << err;
        if (!c.said) {
            EXPECT_EQ(err, "");
        }
    }
    unsetenv("BX2_AUTOPLAY");
}

// The trace appends a line per powerup caught and brick broken, as the pieces report them; a
// file that cannot be written is said and nothing is traced.
class PlayTrace : public GameTest {};

TEST_F(PlayTrace, AppendsWhatWasCaughtAndBrokenAndAnUnwritableFileIsSaid) {
    // Notes stay out of the way, as in a game.
    g_errorseverity = {0, 3, 3};
    const std::string path = ScratchPath() + "/trace.txt";
    const struct {
        const char* value;  // null: unset
        bool said;
        std::string trace;  // the file afterwards
    } cases[] = {
        {nullptr, false, "powerup earlier\n"},
        {"", false, "powerup earlier\n"},
        {"TRACE", false, "powerup earlier\npowerup multiball\nbrick tough\n"},
        {"/no such folder/trace.txt", true, "powerup earlier\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ASSERT_EQ(WriteWholeFile(path, "powerup earlier\n", 0644), 1);
        const std::string value = c.value && std::string(c.value) == "TRACE" ? path : c.value ? c.value : "";
        if (c.value) {
            setenv("BX2_PLAY_TRACE", value.c_str(), 1);
        } else {
            unsetenv("BX2_PLAY_TRACE");
        }
        testing::internal::CaptureStderr();
        PlayTraceFromEnvironment();
        const std::string err = testing::internal::GetCapturedStderr();
        auto brick = std::make_shared<Brick>();
        brick->name = "tough";
        auto stat = std::make_shared<GameStat>();
        Powerup powerup;
        powerup.name = "multiball";
        PaddlePtr paddle;
        std::vector<BallPtr> balls;
        std::vector<WeaponPtr> weapons;
        WeaponPtr weapon;
        std::vector<NainPtr> nains;
        BrickBoxPtr shield;
        int lives = 3, mustClear = 1;
        std::vector<SoundPtr> sounds;
        powerup.AwardPowerup({paddle, balls, weapons, weapon, nains, stat, shield, lives, mustClear, sounds});
        brick->brickSprite = std::make_shared<Sprite>();
        brick->Die(stat, {brick});
        ClosePlayTrace();
        std::string trace;
        ReadWholeFile(path, trace);
        EXPECT_EQ(trace, c.trace);
        if (c.said) {
            EXPECT_EQ(err,
                      "BX2_PLAY_TRACE names a file that cannot be written, \"" + value + "\"; no trace is kept.\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    unsetenv("BX2_PLAY_TRACE");
}

class MainProgram : public MainProgramTest {};

TEST_F(MainProgram, StartUpReadsTheDesktopOpensTheScreenHidesThePointerAndPlaysTheIntro) {
    const struct {
        GraphicsMode desktop, recorded;
        int windowWidth;
    } cases[] = {
        {{1280, 1024, 24, 75}, {1280, 1024, 32, 75}, 1024},
        {{1280, 1024, 16, 75}, {1280, 1024, 16, 75}, 1024},
        // A desktop the system does not give counts as 1024x768, which the preferences' window
        // does not fit: the medium one opens.
        {{0, -1, 0, 0}, {1024, 768, 32, 60}, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.depth);
        if (g_gameUniverse) g_gameUniverse->Unlink();
        g_gameUniverse = nullptr;
        ResetHeadlessGraphics();
        SetHeadlessDesktopMode(c.desktop);
        SetHeadlessGraphicsModes({{1024, 768, c.recorded.depth, 60}});
        StartUp();
        EXPECT_EQ((GraphicsMode{g_desktopWidth, g_desktopHeight, g_desktopDepth, g_desktopHertz}), c.recorded);
        EXPECT_TRUE(GraphicsOpen());
        EXPECT_EQ(GraphicsWidth(), c.windowWidth) << "the preferences' window";
        EXPECT_FALSE(MouseVisible());
        ASSERT_TRUE(g_MasterMixer->soundArray[0]);
        EXPECT_EQ(g_MasterMixer->soundArray[0]->name, "intro_music");
        EXPECT_EQ(universe().statsHighScoreNames.size(), 15u) << "the statistics are ready for the menus";
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, GameOverChoicesSkipTheMainMenuAndTheEndShutsDownQuietly) {
    StartUp();
    std::vector<int> continueFlags;
    Script player({
        {"New Game", [] { Press('N'); }},
        {"Normal", [] { Press('N'); }},
        {Playing("Level One"), [&] { level().gameOver = 0.0f; }},
        {"Game Over", [] { Press('C'); }},  // New From This Level
        {Playing("Level One"), [&] { continueFlags.push_back(state.continueFlag), level().gameOver = 0.0f; }},
        {"Game Over", [] { Press('N'); }},  // New Game
        {Playing("Level One"), [&] { continueFlags.push_back(state.continueFlag), Press(KEY_ESCAPE); }},
        {"Paused", [] { Press('Q'); }},
    });
    RunOuterLoop(state, false);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(state.running, 0);
    EXPECT_EQ(continueFlags, (std::vector<int>{1, 0}));
    EXPECT_EQ(universe().currentDifficulty, "Normal");
    // The main menu showed only before the first game.
    bool played = false;
    for (const std::string& frame : player.Frames()) {
        played = played || FrameHas(frame, "\"Level One\"");
        if (played) {
            EXPECT_FALSE(FrameHas(frame, "New Game")) << frame;
        }
    }
    EXPECT_EQ(universe().playersArray[0]->gameStatsArray.size(), 2u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n") << "the empty debug log, printed";
    EXPECT_EQ(g_gameUniverse, nullptr);
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_TRUE(MouseVisible());
    EXPECT_FALSE(std::filesystem::exists(userFolder + "bx2_error_log.txt"));
}

// The button sounds are decoded once a start, and keep the samples start-up decoded through every
// pack's load: the click the mixer played in play (as a name's entry plays them) has them still once
// the pack is loaded again, and plays again there, and back at the main menu every button has them.
TEST_F(MainProgram, TheButtonSoundsKeepTheSamplesStartUpDecodedThroughEveryPacksLoad) {
    StartUp();
    const auto samples = [&] {
        Universe& u = universe();
        std::vector<TSoundPtr> held;
        for (const SoundPtr& sound : {u.sndButtonClick, u.sndButtonStartGame, u.sndButtonQuit, u.sndButtonCancel}) {
            held.push_back(sound ? sound->soundData : nullptr);
        }
        return held;
    };
    // The slot the mixer played the click in, once it has: whether it plays there.
    const auto clickPlays = [&] {
        if (g_MasterMixer->AddSound(universe().sndButtonClick, 0, nullptr) != kMixerOK) return false;
        for (int i = 1; i < g_MasterMixer->totalChannels; ++i) {
            if (g_MasterMixer->soundArray[i] == universe().sndButtonClick) {
                return ChannelPlaying(g_MasterMixer->channelArray[i]);
            }
        }
        return false;
    };
    const std::vector<TSoundPtr> decoded = samples();
    for (const TSoundPtr& sample : decoded) ASSERT_TRUE(sample);
    std::vector<TSoundPtr> inPlay, atTheMenu;
    bool playedFirst = false, playedAgain = false;
    Script player({
        {"New Game", [] { Press('N'); }},
        {"Normal", [] { Press('N'); }},
        {Playing("Level One"), [&] { playedFirst = clickPlays(), level().gameOver = 0.0f; }},
        {"Game Over", [] { Press('N'); }},  // New Game From Beginning: the pack loaded again
        {Playing("Level One"), [&] { inPlay = samples(), playedAgain = clickPlays(), level().gameOver = 0.0f; }},
        {"Game Over", [] { Press(KEY_ESCAPE); }},                 // Quit To Menu
        {"Options", [&] { atTheMenu = samples(), Press('C'); }},  // the main menu: Continue
        {Playing("Level One"), [] { Press(KEY_ESCAPE); }},
        {"Paused", [] { Press('Q'); }},
    });
    RunOuterLoop(state, false);
    EXPECT_TRUE(player.Finished());
    EXPECT_TRUE(playedFirst);
    EXPECT_EQ(inPlay, decoded);
    EXPECT_TRUE(playedAgain) << "the click, after a pack's load";
    EXPECT_EQ(atTheMenu, decoded);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, ARunStartsWithoutAPauseLeftOverAndWithItsSound) {
    StartUp();
    // A pause asked for as the last run ended, with the sound paused while the game was away.
    g_pauseAtFlip = 1;
    g_MasterMixer->Pause();
    state.pendingAction = "New";
    int mixerPaused = -1;
    Script player({{Playing("Level One"),
                    [&] {
                        mixerPaused = g_MasterMixer->masterPause;
                        Press(KEY_ESCAPE);
                    }},
                   {"Paused", [] { Press('Q'); }}});
    OuterPass(state, "");
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(mixerPaused, 0);
    // The first frame of the run was play, not the pause screen.
    for (const std::string& frame : player.Frames()) {
        if (FrameHas(frame, "\"Level One\"")) {
            EXPECT_FALSE(FrameHas(frame, "Paused")) << frame;
            break;
        }
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, TheEditorSwitchMakesTheFirstRunAnEditorRunThatKeepsTheSavedGameAndTheEditorsTools) {
    StartUp();
    StartGame();
    game().SaveGame(universe().playersPath, 0);
    const std::string save = ReadText(SavePath());
    ASSERT_FALSE(save.empty());

    // What an earlier editor run left: its tools, cursor and corner stay, its template goes.
    state.editor.editMode = "Delete";
    state.editor.overlayMode = "Overlay";
    state.editor.cursorX = 100.0f, state.editor.cursorY = 200.0f;
    state.editor.rectStartX = 50.0f, state.editor.rectStartY = 60.0f;
    state.editor.templateBrick = std::make_shared<Brick>();
    state.editor.brickTypeIndex = 3;
    Script editor({{Playing("Level One"), [] { Press(KEY_ESCAPE); }}});
    OuterPass(state, "Editor");
    EXPECT_TRUE(editor.Finished());
    EXPECT_EQ(state.editorMode, 1);
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(state.running, 1) << "back to the main menu";
    ASSERT_TRUE(state.editor.templateBrick);
    EXPECT_EQ(state.editor.templateBrick->name, "plain");
    EXPECT_EQ(state.editor.brickTypeIndex, 0);
    EXPECT_EQ(state.editor.editMode, "Delete");
    EXPECT_EQ(state.editor.overlayMode, "Overlay");
    EXPECT_EQ(state.editor.cursorX, 100.0f);
    EXPECT_EQ(state.editor.cursorY, 200.0f);
    EXPECT_EQ(state.editor.rectStartX, 50.0f);
    EXPECT_EQ(state.editor.rectStartY, 60.0f);
    EXPECT_EQ(ReadText(SavePath()), save);

    // The next pass plays a game again.
    state.pendingAction = "New";
    Script game({{Playing("Level One"), [] { Press(KEY_ESCAPE); }}, {"Paused", [] { Press('Q'); }}});
    OuterPass(state, "");
    EXPECT_TRUE(game.Finished());
    EXPECT_EQ(state.editorMode, 0);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, APackWithoutBrickTypesRefusesTheEditorWithAMessageAndNoFault) {
    WritePackFile("bricks.xml", "<bricks>\n</bricks>\n");
    for (const char* file : {"levels/one.xml", "levels/two.xml", "levels/three.xml"}) {
        std::string text = ReadText(dataFolder + "data/packs/quickpack/" + file);
        const size_t brick = text.find("\t<brick>");
        text.erase(brick, text.find("</level>") - brick);
        WritePackFile(file, text);
    }
    StartUp();
    testing::internal::CaptureStderr();
    OuterPass(state, "Editor");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "The level editor cannot run on the pack \"Quick Pack\": it has no brick types to place.\n");
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(state.running, 1) << "the main menu comes next";
    EXPECT_EQ(state.editor.templateBrick, nullptr);
    EXPECT_EQ(game().currentLevel, nullptr);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, PreferredSizesOutsideTheirRangeArePutRightAtUse) {
    WritePrefs("<maxBalls>0</maxBalls><virtualWidth>0</virtualWidth><virtualHeight>-5</virtualHeight>");
    StartUp();
    EXPECT_FLOAT_EQ(g_widthFactor, 1.0f);
    EXPECT_FLOAT_EQ(g_heightFactor, 1.0f);
    // The screens centre their buttons on the logical size, so they stand on the screen.
    EXPECT_EQ(g_virtualWidth, 1024);
    EXPECT_EQ(g_virtualHeight, 768);
    EXPECT_FLOAT_EQ(universe().buttonNewGame->x, 312.0f);
    StartGame();
    EXPECT_EQ(g_maxBalls, 16);
    EXPECT_EQ(level().ballsArray.size(), 16u);
    HoldButton(1);
    Passes(1);
    EXPECT_EQ(level().ballsArray[0]->isStuck, kBallNotStuck) << "a ball to launch";
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, AGameStartsInTheFallbackWindowWhenTheChosenModeWillNotOpen) {
    WritePrefs("<isFullscreen>1</isFullscreen>");
    // Only a 1024 x 768 window opens.
    SetHeadlessGraphicsRefusal(
        [](const GraphicsMode& m) { return !(m.width == 1024 && m.height == 768 && m.depth == 0); });
    testing::internal::CaptureStderr();
    StartUp();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("The screen would not open at 1024x768, 32-bit color @60Hz."), std::string::npos) << said;
    EXPECT_NE(said.find("Trying a 1024x768 window."), std::string::npos) << said;
    EXPECT_EQ(g_DebugLog, "") << "a recovered failure is no fault of the game";
    ASSERT_TRUE(GraphicsOpen());
    EXPECT_EQ(RecordedGraphicsCalls().back().mode, (GraphicsMode{1024, 768, 0, 60}));
    EXPECT_GE(RecordedGraphicsCalls().size(), 2u);

    Script player({{"New Game", [] { Press('N'); }},
                   {"Normal", [] { Press('N'); }},
                   {Playing("Level One"), [] { Press(KEY_ESCAPE); }},
                   {"Paused", [] { Press('Q'); }}});
    RunOuterLoop(state, false);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MainProgram, EveryRoadOutPrintsWritesAndAlertsAsItShould) {
    const std::string fullPathAlert =
        "Brondelvix 2! generated some errors while you were playing.\n\nPlease see the "
        "file named \"" +
        userFolder + "bx2_error_log.txt\" For details, so that we can find and squish the problem.";
    // No browser is started from a test: with none to open it, Help says where the page is.
    const std::string noBrowser =
        "The help page could not be opened in a browser (xdg-open failed or is missing). Open it by hand: " +
        dataFolder + "help/index.html";
    const struct Case {
        const char* what;
        void (*road)();
        bool fault;
        std::string alert;
        bool printsLog;
        int status = 0;
    } cases[] = {
        {"the end of the outer loop", [] { std::_Exit(ShutDown()); }, false, "", true},
        {"the end of the outer loop after a fault", [] { std::_Exit(ShutDown()); }, true, kEndOfRunAlert, true},
        {"Quit", [] { QuitFromMainMenu(); }, false, "", false},
        {"Quit after a fault", [] { QuitFromMainMenu(); }, true, fullPathAlert, false},
        {"Help without a browser", [] { HelpFromMainMenu(); }, false, noBrowser, false, kCannotGoOnStatus},
        {"Help after a fault", [] { HelpFromMainMenu(); }, true, fullPathAlert, false},
        // Before the page is asked of a browser: none is started, so none fails.
        {"Help after a signal",
         [] {
             signal(SIGTERM, SIG_DFL);
             ArmTerminationSignals();
             raise(SIGTERM);
             HelpFromMainMenu();
         },
         false, "", false},
    };
    const std::string fault = "level:Level.Update() a fault";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(userFolder + "bx2_error_log.txt");
        const ChildResult child = RunInChild([&] {
            setenv("PATH", "/nonexistent", 1);
            g_debugLogQuiet = 0;
            StartUp();
            if (c.fault) AddLineToDebugLog(fault);
            c.road();
        });
        // The player chose to leave: a saved error log does not make it a failure.
        EXPECT_EQ(child.exitStatus, c.status);
        EXPECT_EQ(child.err, c.alert.empty() ? "" : c.alert + "\n");
        const std::string logPath = userFolder + "bx2_error_log.txt";
        if (c.fault) {
            EXPECT_EQ(ReadText(logPath), fault + "\n");
            EXPECT_EQ(ModeOf(logPath), 0444);
        } else {
            EXPECT_FALSE(std::filesystem::exists(logPath));
        }
        // Every line is printed as it is logged; the end of the outer loop prints the log again.
        const std::string end = c.printsLog ? (c.fault ? fault + "\n\r\n" : "\n\r\n") : (c.fault ? fault + "\r\n" : "");
        EXPECT_TRUE(child.out.ends_with(end)) << child.out;
    }
}

TEST_F(MainProgram, AMainMenuThatFailsTakesTheQuitRoadWithAFailedStatusAndStartsNoGame) {
    const std::string alert =
        "Brondelvix 2! generated some errors while you were playing.\n\nPlease see the file named \"" + userFolder +
        "bx2_error_log.txt\" For details, so that we can find and squish the problem.";
    StartUp();
    StartGame();
    ASSERT_EQ(game().SaveGame(universe().playersPath, 0), 0);
    const std::string save = ReadText(SavePath());
    ASSERT_FALSE(save.empty());
    universe().currentGame->Unlink();
    universe().currentGame = nullptr;
    const ChildResult child = RunInChild([&] {
        // A pack entry that is not there: the pack chooser's road fails on it.
        universe().packsArray.push_back(nullptr);
        Script player({{"New Game", [] { Press('K'); }}});
        RunOuterLoop(state, false);
    });
    EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
    EXPECT_EQ(child.err, alert + "\n");
    const std::string log = ReadText(userFolder + "bx2_error_log.txt");
    EXPECT_EQ(log, "menu:DrawMainMenu() " + std::string(kNullAccessMessage) + "\n");
    EXPECT_EQ(ReadText(SavePath()), save) << "no game started, so the saved game is still there";
}

TEST_F(MainProgram, ARunThatCannotGoOnSavesTheLogSaysWhyAndFails) {
    const std::string alert =
        "Brondelvix 2! ran into a problem it could not get past and has to stop.\n\nPlease see "
        "the file named \"" +
        userFolder + "bx2_error_log.txt\" for details, so that we can find and squish the problem.";
    const struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<Script::Step> player;
        std::string logged, said;
    } cases[] = {
        {"no screen at all",
         [] { SetHeadlessGraphicsRefusal([](const GraphicsMode&) { return true; }); },
         {},
         " NOTE: The game cannot go on as asked. (No screen would open, not even a 1024x768 window.)",
         "The game cannot go on as asked. (No screen would open, not even a 1024x768 window.)"},
        {"an empty data folder, named, where the game knew no words for it",
         [this] {
             std::filesystem::remove_all(dataFolder + "data");
             std::filesystem::create_directory(dataFolder + "data");
         },
         {},
         "The data folder \"" + dataFolder + "data/\" is empty.",
         "Brondelvix 2! cannot find its data: it looked in \"" + dataFolder +
             "\", whose folder \"data\" is empty. Install the game again, or set BX2_DATA_DIR to the folder that "
             "holds its data.\n\nPlease see the file named \"" +
             userFolder + "bx2_error_log.txt\" for details."},
        {"no preferences, not even the defaults",
         [this] {
             std::filesystem::remove(userFolder + "data/prefs.xml");
             std::filesystem::remove(dataFolder + "data/default_prefs.xml");
         },
         {},
         "Your default preferences file is missing.",
         alert},
        {"a first level that cannot be read: the game start's load error",
         [this] { std::filesystem::remove(dataFolder + "data/packs/quickpack/levels/one.xml"); },
         {{"New Game", [] { Press('N'); }}, {"Normal", [] { Press('N'); }}},
         "levels/one.xml",
         "Brondelvix 2! generated some errors when trying to load this game pack."},
        {"a report that raises in play, past every handler",
         [] {},
         {{"New Game", [] { Press('N'); }},
          {"Normal", [] { Press('N'); }},
          {Playing("Level One"),
           [this] {
               // The progress notes given a severity that throws, and a level change to note.
               for (size_t i = 0; i < g_errorcode.size(); ++i) {
                   if (g_errorcode[i] == 1) g_errorseverity[i] = 4;
               }
               level().nextLevel = "Level Two";
               level().levelEndTTL = 0.0f;
           }}},
         "brondelvix:main() Progress note (***************** Moving on to next level!)",
         alert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on fresh folders.
        TearDown();
        SetUp();
        const ChildResult child = RunInChild([&] {
            c.make();
            Script player(c.player);
            RunBrondelvix({});
        });
        EXPECT_EQ(child.exitStatus, kCannotGoOnStatus);
        EXPECT_NE(child.err.find(c.said), std::string::npos) << child.err;
        const std::string logPath = userFolder + "bx2_error_log.txt";
        EXPECT_NE(ReadText(logPath).find(c.logged), std::string::npos) << ReadText(logPath);
        EXPECT_EQ(ModeOf(logPath), 0444);
    }
}

// Said on standard output by a run whose game reached its end.
const char* const kGameEnded = "(the game has ended)\n";

// The game-over screen, said, and Q there, which ends the program.
Script::Step EndAtTheGameOver() {
    return {"Game Over", [] { ReleaseButton(1), Print("(the game has ended)"), Press('Q'); }};
}

// New Game at Normal, a shot a level, and the third level's ball lost with the only life.
// atFirstLevel runs in the first level, before the shot.
std::vector<Script::Step> NewGameToTheEnd(const std::function<void()>& atFirstLevel) {
    return {{"New Game", [] { Press('N'); }},
            {"Normal", [] { Press('N'); }},
            {Playing("Level One"), [atFirstLevel] { atFirstLevel(), HoldButton(1); }},
            {Playing("Level Two"), [] { ReleaseButton(1), HoldButton(1); }},
            EndAtTheGameOver()};
}

// Two copies of the game on one player, each to play a game to its end. The second starts while
// the first plays: it would read the player without the game under way and, its own game over,
// write it back without it. It ends at once, having read and written nothing, and the game is
// played once the first has ended, so both records are kept.
TEST_F(MainProgram, ASecondCopyOnTheSameFolderEndsTouchingNothingSoNoGameRecordIsLost) {
    // The first copy, stopped in its first level until told to go on; killed if the test ends first.
    struct FirstCopy {
        int playing[2] = {-1, -1}, goOn[2] = {-1, -1};
        pid_t pid = -1;
        static void Close(int& fd) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        ~FirstCopy() {
            for (int* fd : {&playing[0], &playing[1], &goOn[0], &goOn[1]}) Close(*fd);
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } first;
    ASSERT_EQ(pipe(first.playing), 0);
    ASSERT_EQ(pipe(first.goOn), 0);
    first.pid = fork();
    // Each end with one process only, so that either one's end is seen by the other.
    FirstCopy::Close(first.pid == 0 ? first.playing[0] : first.playing[1]);
    FirstCopy::Close(first.pid == 0 ? first.goOn[1] : first.goOn[0]);
    const std::string firstOut = ScratchPath() + "/first copy's output.txt";
    if (first.pid == 0) {
        dup2(open(firstOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        SetEndStatus(0);
        Script player(NewGameToTheEnd([&] {
            char c = 'p';
            if (write(first.playing[1], &c, 1) != 1 || read(first.goOn[0], &c, 1) != 1) std::_Exit(7);
        }));
        RunBrondelvix({});
    }
    char c;
    ASSERT_EQ(read(first.playing[0], &c, 1), 1) << "the first copy plays";

    const FolderSnapshot before = SnapshotOf(userFolder);
    const ChildResult second = RunInChild([] {
        SetNotifyHook([](const std::string&, bool serious) { Print(serious ? "a serious alert" : "an alert"); });
        Script player(NewGameToTheEnd([] {}));
        RunBrondelvix({});
    });
    EXPECT_EQ(second.exitStatus, kCannotGoOnStatus);
    EXPECT_EQ(second.err, Latin1ToUtf8(AlreadyRunningMessage()) + "\n");
    EXPECT_NE(second.out.find("a serious alert\n"), std::string::npos) << second.out;
    EXPECT_EQ(SnapshotOf(userFolder), before);

    ASSERT_EQ(write(first.goOn[1], "g", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(first.pid, &status, 0), first.pid);
    first.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The second game, now that the first copy has ended: the saved game it left, to its end.
    const ChildResult next = RunInChild([] {
        Script player(
            {{"Continue", [] { Press('C'); }}, {Playing("Level Three"), [] { HoldButton(1); }}, EndAtTheGameOver()});
        RunBrondelvix({});
    });
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_EQ(next.err, "");

    // Every game that reached its end is in the player's file.
    size_t ended = 0;
    for (const std::string& out : {ReadFile(firstOut), second.out, next.out}) {
        if (out.find(kGameEnded) != std::string::npos) ++ended;
    }
    EXPECT_EQ(ended, 2u);
    EXPECT_EQ(ExtractListFromXML(ReadText(PlayerPath()), "gameStat").size(), ended) << ReadText(PlayerPath());
}

// A lock file that cannot be had where the game could write cannot tell a second copy: the game says
// why, and what to do, and ends before it reads or writes anything. Something in the file's place is
// in the way; where nothing stands there and no file can be made (a per-user folder that cannot be
// written, though its data/ can), it is not made, for the system's reason. Root writes past any
// mode, so that run goes on as a user without rights where the tests run as root.
TEST_F(MainProgram, WhereTheLockFileCannotBeHadTheGameSaysWhyAndEnds) {
    const bool root = geteuid() == 0;
    const std::string lock = userFolder + "bx2.lock";
    const std::string cannotTell =
        ", so it cannot tell whether another copy of it runs on the files there, and two copies at once would lose "
        "what one of them saves. ";
    const struct {
        const char* what;
        std::function<void()> plant;
        bool withoutRights;
        std::string said;
    } cases[] = {
        {"a folder in its place", [&] { std::filesystem::create_directory(lock); }, false,
         "Brondelvix 2! cannot lock \"" + lock + "\" (a folder stands there)" + cannotTell +
             "Remove what is in the way, or let the folder be written, and start the game again.\n"},
        {"nothing there, in a folder that cannot be written",
         [&] {
             if (root) {
                 ASSERT_EQ(chown((userFolder + "data").c_str(), kUserWithoutRights, kUserWithoutRights), 0);
                 ASSERT_EQ(chmod(ScratchPath().c_str(), 0711), 0);  // the user without rights reaches it
             } else {
                 ASSERT_EQ(chmod(userFolder.c_str(), 0555), 0);
             }
         },
         true,
         "Brondelvix 2! cannot make its lock \"" + lock + "\" (Permission denied)" + cannotTell +
             "Let that folder be written, and start the game again.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const FolderSnapshot before = SnapshotOf(userFolder);
        const ChildResult run = RunInChild([&] {
            if (c.withoutRights) WithoutRights();
            Script player({{"New Game", [] { Press(KEY_ESCAPE); }}});
            RunBrondelvix({});
        });
        chmod(userFolder.c_str(), 0755);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(SnapshotOf(userFolder), before);
        std::filesystem::remove_all(lock);
    }
}

// A per-user folder where nothing can be written cannot hold the lock's file, nor anything a second
// copy could lose: the game says so, in an alert too, and plays on. Root writes past any mode, so the
// run goes on as a user without rights where the tests run as root.
TEST_F(MainProgram, APerUserFolderWhereNothingCanBeWrittenIsSaidAndTheGamePlaysOn) {
    const std::vector<std::string> folders = {userFolder, userFolder + "data"};
    for (const std::string& folder : folders) ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(ScratchPath().c_str(), 0711), 0);  // the user without rights reaches the data folder
    const ChildResult run = RunInChild([] {
        WithoutRights();
        SetNotifyHook([](const std::string& text, bool) { Print("an alert: " + text); });
        Script player({{"New Game", [] { Press(KEY_ESCAPE); }}});
        RunBrondelvix({});
    });
    for (const std::string& folder : folders) chmod(folder.c_str(), 0755);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // And told in an alert before play, naming what stands in the way, the line on standard error
    // said once.
    EXPECT_NE(run.out.find("an alert: None of the games of this run can be kept: \"" + userFolder + "data\" is " +
                           (geteuid() == 0 ? "root's. Brondelvix 2! plays on all the same; give that folder back to "
                                             "your user"
                                           : "read-only. Brondelvix 2! plays on all the same; let that folder be "
                                             "written") +
                           ", and start the game again to keep them.\n"),
              std::string::npos)
        << run.out;
    const std::string noLock = "Brondelvix 2! cannot use its lock \"" + userFolder +
                               "bx2.lock\" (Permission denied), and nothing in \"" + userFolder +
                               "\" can be written. It plays on, keeping nothing there.";
    // One alert, the lock's words after the rest.
    EXPECT_EQ(run.out.find("an alert: "), run.out.rfind("an alert: ")) << run.out;
    EXPECT_NE(run.out.find("to keep them.\n\n" + noLock + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, noLock + "\nNo player could be saved in \"" + userFolder +
                           "data/players/\": \"Nameless Wonder\" plays, and none of the games of this run will be "
                           "kept.\n");
}

// A disk too full to make the lock's file: the game cannot tell a second copy, and, the folder being
// one it could write in once room is made, it says so with the system's reason and ends rather than
// play where a second copy could play too.
TEST_F(MainProgram, AFullDiskWhereTheLockWouldBeMadeIsSaidAndTheGameEnds) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file system of its own";
    const ChildResult run = RunInChild([&] {
        // A small file system of the child's own over the per-user folder, every inode of it
        // taken once the folders start-up makes are there.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("bx2full", userFolder.c_str(), "tmpfs", 0, "size=256k,nr_inodes=6") != 0) {
            std::_Exit(9);
        }
        std::filesystem::create_directories(userFolder + "data/players");
        for (int i = 0;
             close(open((userFolder + "filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600)) == 0;)
            ++i;
        SetNotifyHook([](const std::string&, bool serious) { Print(serious ? "a serious alert" : "an alert"); });
        Script player({{"New Game", [] { Press(KEY_ESCAPE); }}});
        RunBrondelvix({});
    });
    if (run.exitStatus == 9) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(run.exitStatus, kCannotGoOnStatus) << run.err;
    EXPECT_EQ(run.out, "a serious alert\n");
    EXPECT_EQ(run.err, "Brondelvix 2! could not lock \"" + userFolder +
                           "bx2.lock\" (No space left on device), so it cannot tell whether another copy of it runs "
                           "on the files there, and two copies at once would lose what one of them saves. Make room "
                           "on that disk, or, where it takes no locks, keep the game's files on one that does "
                           "(XDG_DATA_HOME names where they go), and start the game again.\n");
}

// Start-up's alert and whether standard error has told it already, decided together: standard error
// has a line where the files went to the temporary folder or nowhere, and where no player could be
// saved, but none for a player's file that cannot be written, nor for one that cannot be written even
// in the temporary folder.
TEST(NothingKept, TheAlertIsSaidOnStandardErrorOnlyWhereNoLineThereToldItAlready) {
    const InTheWay home{"\"/d\" is root's", "give that folder back to your user"};
    const InTheWay player{"\"/p\" is read-only", "let that folder be written"};
    const struct {
        UserFilesGo where;
        bool playersFileInTheWay, keepsNoPlayer;
        bool alert, saidAlready;
    } cases[] = {
        {UserFilesGo::kHome, false, false, false, false},    {UserFilesGo::kHome, true, false, true, false},
        {UserFilesGo::kHome, true, true, true, true},        {UserFilesGo::kTemporary, false, false, true, true},
        {UserFilesGo::kTemporary, true, false, true, false}, {UserFilesGo::kTemporary, true, true, true, true},
        {UserFilesGo::kNowhere, false, false, false, false}, {UserFilesGo::kNowhere, true, false, true, true},
        {UserFilesGo::kNowhere, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.where)) + (c.playersFileInTheWay ? ", the player's file" : "") +
                     (c.keepsNoPlayer ? ", no player kept" : ""));
        const UserFilesPlace place{c.where, "/t/Vostrand/Brondelvix 2!/",
                                   c.where == UserFilesGo::kHome ? InTheWay{} : home};
        const NothingKept notKept =
            NothingKeptMessage(place, c.playersFileInTheWay ? player : InTheWay{}, c.keepsNoPlayer);
        EXPECT_EQ(!notKept.text.empty(), c.alert) << notKept.text;
        EXPECT_EQ(notKept.saidAlready, c.alert && c.saidAlready) << notKept.text;
    }
}

// Wherever this run's games will not be kept with the player's games, the player is told so before
// play, once, with what stands in the way and what to do: the player's file cannot be written, the
// files go to the temporary folder, which is cleared, or nowhere at all, unless the player's file can
// be written there all the same. Standard error has its own line for each but a player's file that
// cannot be written, which the alert's text tells it. Each row a run of the whole program in a data
// home of its own, as the user without rights where the tests run as root, after a first run where
// the row needs a player who reads.
TEST_F(MainProgram, StartUpsAlertTellsOnceWhereverTheRunsGamesWillNotBeKeptAndWhatStandsInTheWay) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    const uid_t user = root ? kUserWithoutRights : geteuid();
    ASSERT_EQ(chmod(ScratchPath().c_str(), 0711), 0);
    const std::string playsOn = " Brondelvix 2! plays on all the same; ";
    const std::string keepThem = ", and start the game again to keep them.";
    // Not the user's to write: another user's where the tests run as root, else without the right.
    const auto closed = [&](const std::string& path) {
        fs::create_directories(path);
        if (root) {
            ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), root ? 0755 : 0555), 0);
    };
    // What the row makes in the data home, the user's, as the runs would have made it.
    uid_t as = user;
    const auto mine = [&](const std::string& path) {
        if (!root) return;
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            ASSERT_EQ(lchown(entry.path().c_str(), as, as), 0) << entry.path();
        }
        ASSERT_EQ(lchown(path.c_str(), as, as), 0) << path;
    };
    const std::string closedSaid = root ? "root's" : "read-only";
    const std::string closedRemedy = root ? "give that folder back to your user" : "let that folder be written";
    const auto readOnly = [&](const std::string& path) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            if (entry.is_directory()) chmod(entry.path().c_str(), 0555);
        }
        chmod(path.c_str(), 0555);
    };
    struct Row {
        std::string share, own, temp, fallback;  // the data home, the game's folder in it, the temporary folder
    };
    const auto nothing = [](const Row&) {};
    const struct {
        const char* what;
        bool withAPlayer;                        // a first run makes the default player before the plant
        std::function<void(const Row&)> before;  // what stands before that first run
        std::function<void(const Row&)> plant;
        std::function<std::string(const Row&)> alert;  // "" for none
        bool saidOnStandardError = false;
        bool withoutHome = false;       // as a user the system names no home for, HOME unset
        bool needsAnotherUser = false;  // another user's link, which only root can make
    } cases[] = {
        {"nothing in the way", true, nothing, nothing, [](const Row&) { return ""; }},
        {"the data tree read-only, with a player who reads", true, nothing,
         [&](const Row& r) { readOnly(r.own + "data"); },
         [&](const Row& r) {
             return "None of the games of this run can be kept: \"" + r.own +
                    "data/players/Nameless Wonder\" is read-only." + playsOn + "let that folder be written" + keepThem;
         },
         true},
        {"the player's file a link into a read-only folder", true, nothing,
         [&](const Row& r) {
             const std::string file = r.own + "data/players/Nameless Wonder/player.xml";
             fs::create_directories(r.share + "/elsewhere");
             fs::rename(file, r.share + "/elsewhere/player.xml");
             fs::create_symlink(r.share + "/elsewhere/player.xml", file);
             mine(r.share + "/elsewhere");
             readOnly(r.share + "/elsewhere");
         },
         [&](const Row& r) {
             return "None of the games of this run can be kept: \"" + r.share + "/elsewhere\" is read-only." + playsOn +
                    "let that folder be written" + keepThem;
         },
         true},
        {"a named pipe at the data folder", false, nothing,
         [&](const Row& r) {
             fs::create_directories(r.own);
             ASSERT_EQ(mkfifo((r.own + "data").c_str(), 0600), 0);
             mine(r.share);
         },
         [&](const Row& r) {
             return "None of the games of this run can be kept: \"" + r.own + "data\" is a named pipe." + playsOn +
                    "move that out of the way" + keepThem;
         }},
        {"a data home the user cannot write, the temporary folder taking the files", false, nothing,
         [&](const Row& r) { closed(r.share); },
         [&](const Row& r) {
             return "Brondelvix 2! cannot keep your players and games where they belong: \"" + r.share + "\" is " +
                    closedSaid + ". This run keeps them in \"" + r.fallback +
                    "\" instead, a folder that is cleared, where they will be lost, and any players of yours from "
                    "earlier runs are not in it." +
                    playsOn + closedRemedy + ", and start the game again to keep your games.";
         }},
        {"both: the files in the temporary folder, where the player's file cannot be written", true,
         [&](const Row& r) { closed(r.share); }, [&](const Row& r) { readOnly(r.fallback + "data"); },
         [&](const Row& r) {
             return "Brondelvix 2! cannot keep your players and games where they belong: \"" + r.share + "\" is " +
                    closedSaid + ". This run keeps them in \"" + r.fallback +
                    "\" instead, a folder that is cleared, where they will be lost, and any players of yours from "
                    "earlier runs are not in it. Even there, none of them can be kept: \"" +
                    r.fallback + "data/players/Nameless Wonder\" is read-only." + playsOn + closedRemedy +
                    ", and start the game again to keep your games.";
         },
         true},
        {"the game's folder behind another user's link in a sticky data home, which a write never follows", false,
         nothing,
         [&](const Row& r) {
             const std::string theirs = r.share + "/../theirs";
             fs::create_directories(theirs);
             fs::create_directory_symlink(theirs, r.share + "/Vostrand");
             ASSERT_EQ(chown(r.share.c_str(), 0, 0), 0);
             ASSERT_EQ(chmod(r.share.c_str(), 01777), 0);
             for (const std::string& path : {theirs, r.share + "/Vostrand"}) {
                 ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
             }
         },
         [&](const Row& r) {
             return "Brondelvix 2! cannot keep your players and games where they belong: \"" + r.share +
                    "/Vostrand\" is a link of another user's in a shared folder. This run keeps them in \"" +
                    r.fallback +
                    "\" instead, a folder that is cleared, where they will be lost, and any players of yours from "
                    "earlier runs are not in it." +
                    playsOn + "move that out of the way, and start the game again to keep your games.";
         },
         false, false, true},
        {"the game's folder read-only with a player who reads, and no temporary folder", true, nothing,
         [&](const Row& r) {
             readOnly(r.own);
             closed(r.temp);
         },
         [&](const Row& r) {
             return "None of the games of this run can be kept: \"" + r.own.substr(0, r.own.size() - 1) +
                    "\" is read-only, and the temporary folder cannot take them either." + playsOn +
                    "let that folder be written" + keepThem;
         }},
        {"the game's folder read-only but for its data tree, and no temporary folder", true, nothing,
         [&](const Row& r) {
             chmod(r.own.c_str(), 0555);
             closed(r.temp);
         },
         [&](const Row&) { return ""; }},
        {"no home and no temporary folder", false, nothing, [&](const Row& r) { closed(r.temp); },
         [&](const Row&) {
             return "None of the games of this run can be kept: no home folder is known (HOME is not set, and the "
                    "system names none), and the temporary folder cannot take them either." +
                    playsOn + "set HOME to a folder of yours" + keepThem;
         },
         false, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.withoutHome || c.needsAnotherUser) && !root) continue;  // every user the tests run as has a home
        // A user the system names no home for; else the user without rights, or the test's own.
        as = c.withoutHome ? 54321 : user;
        Row r;
        const std::string folder = ScratchPath() + "/row " + std::to_string(++round);
        r.share = folder + "/share";
        r.own = r.share + "/Vostrand/Brondelvix 2!/";
        r.temp = folder + "/temp";
        r.fallback = r.temp + "/brondelvix2-" + std::to_string(as) + "/Vostrand/Brondelvix 2!/";
        fs::create_directories(r.share);
        fs::create_directories(r.temp);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(chmod(r.temp.c_str(), 01777), 0);
        if (root) {
            ASSERT_EQ(chown(r.share.c_str(), as, as), 0);
        }
        const auto play = [&] {
            return RunInChild([&] {
                if (root && (setgroups(0, nullptr) != 0 || setresgid(as, as, as) != 0 || setresuid(as, as, as) != 0)) {
                    std::_Exit(100);
                }
                if (c.withoutHome) {
                    unsetenv("HOME");
                    unsetenv("XDG_DATA_HOME");
                } else {
                    setenv("XDG_DATA_HOME", r.share.c_str(), 1);
                }
                setenv("TMPDIR", r.temp.c_str(), 1);
                setenv("BX2_DATA_DIR", dataFolder.c_str(), 1);
                ResetGlobals();
                InitGlobals();
                g_debugLogQuiet = 1;
                SetNotifyHook([](const std::string& text, bool) { Print("an alert: " + text); });
                Script player({{"New Game", [] { Press(KEY_ESCAPE); }}});
                RunBrondelvix({});
            });
        };
        c.before(r);
        if (c.withAPlayer) {
            const ChildResult first = play();
            ASSERT_EQ(first.exitStatus, 0) << first.err;
        }
        c.plant(r);
        const ChildResult run = play();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::string alert = c.alert(r);
        // A run without the lock says so in the same alert, after the rest.
        const std::string noLock = "Brondelvix 2! cannot use its lock ";
        const bool withoutTheLock = run.err.find(noLock) != std::string::npos;
        size_t alerts = 0;
        for (size_t at = run.out.find("an alert: "); at != std::string::npos; at = run.out.find("an alert: ", at + 1)) {
            ++alerts;
        }
        EXPECT_EQ(alerts, alert.empty() && !withoutTheLock ? 0u : 1u) << run.out;
        if (!alert.empty()) {
            EXPECT_NE(run.out.find("an alert: " + alert + (withoutTheLock ? "\n\n" + noLock : "\n")), std::string::npos)
                << run.out;
            EXPECT_EQ(run.err.find(alert) != std::string::npos, c.saidOnStandardError) << run.err;
        }
        // The temporary folder's own were made read-only; the rest is root's, whom no mode stops.
        std::error_code absent;
        for (const auto& entry : fs::recursive_directory_iterator(folder, absent)) {
            if (entry.is_directory() && !entry.is_symlink()) chmod(entry.path().c_str(), 0755);
        }
    }
}

}  // namespace
