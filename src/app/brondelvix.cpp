// The main program: the command line, start-up in its fixed order, the outer loop that goes
// from the main menu to a game and back, the three roads out of the program, and the one
// handler for whatever nothing else caught.
#include "app/brondelvix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/io.h"
#include "core/numbertext.h"
#include "core/playtrace.h"
#include "editor/editor.h"
#include "media/mixer.h"
#include "media/sounds.h"
#include "menu/menu.h"
#include "pieces/brick.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/instance_lock.h"
#include "platform/loading.h"
#include "platform/open_url.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "text/parser.h"

#ifndef BX2_VERSION
#define BX2_VERSION "unknown"
#endif

namespace {

// A command line the program cannot follow.
constexpr int kUsageStatus = 2;
// --help's or --version's text that standard output did not take.
constexpr int kWriteErrorStatus = 1;

const char* const kPleaseSee = "Please see the file named \"";
const char* const kSquish = " for details, so that we can find and squish the problem.";

// Desktop values of 0 or less, or a 24-bit depth, mean the system did not say.
void ReadDesktopMode() {
    g_desktopWidth = DesktopWidth();
    g_desktopHeight = DesktopHeight();
    g_desktopDepth = DesktopDepth();
    g_desktopHertz = DesktopHertz();
    if (g_desktopDepth == 24) g_desktopDepth = 32;
    if (g_desktopWidth <= 0) g_desktopWidth = 1024;
    if (g_desktopHeight <= 0) g_desktopHeight = 768;
    if (g_desktopDepth <= 0) g_desktopDepth = 32;
    if (g_desktopHertz <= 0) g_desktopHertz = 60;
}

// The intro music plays from start-up until a game starts; without it the game is silent.
void StartIntroMusic() {
    const LoadingStretch loading;
    auto intro = std::make_shared<Sound>();
    const std::string sounds = ReadFileToString(g_dataPath + "data/sounds/sound.xml", 0, kMaxPackXmlBytes);
    intro->LoadFromXML(ExtractTagFromXML(sounds, "intro_music", 0), g_dataPath + "data/sounds/", 0);
    Deref(g_MasterMixer).AddMusic(intro);
}

void UnlinkCurrentGame() {
    if (g_gameUniverse && g_gameUniverse->currentGame) g_gameUniverse->currentGame->Unlink();
}

// A write cut short (a crash, a kill) leaves its temporary file beside the file it would have
// replaced, which stays whole: the temporary is only in the way, a full copy of a large player
// file. Only the copy that holds the lock removes them, since no other can be writing there then.
void RemoveWritesCutShort() {
    const std::string players = g_userPath + "data/players/";
    for (const std::string& folder : {g_userPath, g_userPath + "data/", players}) RemoveLeftTemporaries(folder);
    for (const std::string& entry : LoadDir(players)) {
        if (FileType(players + entry) == FileKind::kFolder) RemoveLeftTemporaries(players + entry);
    }
}

// What the run plays on without a lock says in start-up's alert: "" where it holds the lock.
std::string g_withoutTheLock;

// Two copies on one per-user folder would each keep the player, the saved games and the
// preferences in memory, and the later write would drop what the other saved: the second copy
// is told and ends before it reads or writes anything there. So does a copy that cannot have the
// lock, for whatever reason, where something could be saved; only where nothing can be saved does
// the game play on, and says so in an alert too, as standard error is never seen from a desktop's
// menu.
void KeepToOneCopy() {
    const std::string path = g_userPath + kInstanceLockFile;
    const std::string cannotTell =
        "so it cannot tell whether another copy of it runs on the files there, and two "
        "copies at once would lose what one of them saves.";
    std::string why;
    switch (LockForThisRun(path, why)) {
        case InstanceLock::Held:
            RemoveWritesCutShort();
            return;
        case InstanceLock::NotWritable:
            // Nothing can be made there, so nothing can be lost there; every save that fails is said.
            // Said at once, and in start-up's alert before play, beside why the games will not be kept.
            g_withoutTheLock = "Brondelvix 2! cannot use its lock \"" + path + "\" (" + why + "), and nothing in \"" +
                               g_userPath + "\" can be written. It plays on, keeping nothing there.";
            SayOnStandardError(g_withoutTheLock);
            return;
        case InstanceLock::InTheWay:
            EndWithAlert("Brondelvix 2! cannot lock \"" + path + "\" (" + why + "), " + cannotTell +
                             " Remove what is in the way, or let the folder be written, and start the game again.",
                         true, kCannotGoOnStatus);
        case InstanceLock::NotMade:
            EndWithAlert("Brondelvix 2! cannot make its lock \"" + path + "\" (" + why + "), " + cannotTell +
                             " Let that folder be written, and start the game again.",
                         true, kCannotGoOnStatus);
        case InstanceLock::Unopened:
            // Most often left by a copy started through sudo, which may be running still: removed
            // under it, the file would let a second copy in.
            EndWithAlert("Brondelvix 2! cannot open its lock \"" + path + "\" (" + why + "), " + cannotTell +
                             " Once no copy of the game runs as another user (through sudo, say), remove that file, "
                             "and start the game again.",
                         true, kCannotGoOnStatus);
        case InstanceLock::Failed:
            EndWithAlert("Brondelvix 2! could not lock \"" + path + "\" (" + why + "), " + cannotTell +
                             " Make room on that disk, or, where it takes no locks, keep the game's files on one that "
                             "does (XDG_DATA_HOME names where they go), and start the game again.",
                         true, kCannotGoOnStatus);
        case InstanceLock::HeldElsewhere:
            EndWithAlert(AlreadyRunningMessage(), true, kCannotGoOnStatus);
    }
}

// --help's and --version's text on standard output, and the end. Where it could not all be written
// (a full disk, `>/dev/full`, a reader gone), the run ends with status 1 and says why as the core
// utilities do, so that whoever reads it knows it has not all. Written whole however long the stream
// takes, unlike the game's lines (Print): it is what the user asked for, and a pager that waits is
// theirs; the flush is this text's own, as no end flushes standard output.
[[noreturn]] void PrintAndEnd(const std::string& text) {
    const std::string out = Latin1ToUtf8(text) + "\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0) End();
    const int error = errno;
    WriteToStandardError(std::string("brondelvix2: write error: ") + std::strerror(error) + "\n");
    End(kWriteErrorStatus);
}

// Quit and Help with faults in the log: the universe goes, its players' held games written first,
// the log is saved and the player told where; that ends the program, with endStatus.
[[noreturn]] void ErrorExit(int endStatus = 0) {
    WriteWhatIsHeld();
    if (g_gameUniverse) g_gameUniverse->Unlink();
    g_gameUniverse = nullptr;
    EndGraphics();
    WriteDebugLog(ErrorExitMessage(), endStatus);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine commandLine;
    for (const std::string& arg : args) {
        if (arg == "--editor") {
            commandLine.editor = true;
        } else if (arg == "--help") {
            commandLine.help = true;
        } else if (arg == "--version") {
            commandLine.version = true;
        } else if (commandLine.error.empty()) {
            commandLine.error = "unknown switch \"" + arg + "\"";
        }
    }
    return commandLine;
}

std::string HelpText() {
    return "Usage: brondelvix2 [--editor] [--help] [--version]\n"
           "\n"
           "  --editor    start in the level editor on the current pack (no menu leads there)\n"
           "  --help      show this text and end\n"
           "  --version   show the version and end\n"
           "\n"
           "Environment:\n"
           "  BX2_HEADLESS=1     run with no window and no sound device\n"
           "  BX2_DATA_DIR=DIR   read the game's data from DIR instead of ../share/brondelvix2/\n"
           "                     beside the executable\n"
           "  BX2_FRAME_MS=N     advance the game's clock exactly N ms (1 to 1000000) per drawn frame\n"
           "  BX2_FRAME_TRACE=FILE\n"
           "                     for tests: append a byte to FILE at the end of every frame\n"
           "  BX2_REFUSE_OPENS=2,3\n"
           "                     for tests: make the 2nd and 3rd openings of the screen fail\n"
           "  BX2_AUTOPLAY=1     let the game play itself: the paddle follows the balls and\n"
           "                     falling powerups, and waiting balls are launched\n"
           "  BX2_PLAY_TRACE=FILE\n"
           "                     for tests: append to FILE a line for every powerup caught and\n"
           "                     every brick broken (\"powerup NAME\", \"brick NAME\")\n"
           "  XDG_DATA_HOME=DIR  keep preferences, players, saved games and the error log in\n"
           "                     DIR/Vostrand/Brondelvix 2!/ (by default DIR is ~/.local/share)";
}

bool AutoplayFromEnvironment() {
    const char* v = std::getenv("BX2_AUTOPLAY");
    if (!v || std::string(v).empty() || std::string(v) == "0") return false;
    if (std::string(v) == "1") return true;
    WriteToStandardError("BX2_AUTOPLAY must be 1 (or 0), not \"" + std::string(v) +
                         "\"; the game is played by hand.\n");
    return false;
}

void PlayTraceFromEnvironment() {
    const char* v = std::getenv("BX2_PLAY_TRACE");
    if (!v || std::string(v).empty()) return;
    if (OpenPlayTrace(v)) return;
    WriteToStandardError("BX2_PLAY_TRACE names a file that cannot be written, \"" + std::string(v) +
                         "\"; no trace is kept.\n");
}

std::string VersionText() { return std::string("Brondelvix 2! ") + BX2_VERSION; }

std::string EndOfRunMessage() {
    return std::string("Brondelvix 2! generated some errors while you were playing.") + "\n\n" + kPleaseSee +
           "bx2_error_log.txt\"" + kSquish;
}

std::string ErrorExitMessage() {
    return std::string("Brondelvix 2! generated some errors while you were playing.") + "\n\n" + kPleaseSee +
           ErrorLogPath() + "\" For details, so that we can find and squish the problem.";
}

std::string AlreadyRunningMessage() {
    return "Brondelvix 2! is already running for this user, on the files in \"" + g_userPath +
           "\". Only one copy can run at a time, so that neither loses what the other saves: go back to the one "
           "running, or end it before starting the game again.";
}

NothingKept NothingKeptMessage(const UserFilesPlace& place, const InTheWay& player, bool keepsNoPlayer) {
    const std::string playsOn = " Brondelvix 2! plays on all the same; ";
    // Standard error has its line for the files' fallback and for no player that could be saved,
    // but none for a player's file that cannot be written.
    if (place.where == UserFilesGo::kTemporary) {
        const std::string there =
            player.said.empty() ? "" : " Even there, none of them can be kept: " + player.said + ".";
        return {"Brondelvix 2! cannot keep your players and games where they belong: " + place.home.said +
                    ". This run keeps them in \"" + place.folder +
                    "\" instead, a folder that is cleared, where they will be lost, and any players of yours from "
                    "earlier runs are not in it." +
                    there + playsOn + place.home.remedy + ", and start the game again to keep your games.",
                player.said.empty() || keepsNoPlayer};
    }
    // A player's file that can be written keeps the games, wherever the files are said to go.
    if (player.said.empty()) return {};
    // What keeps the files from their folder comes first: once it is cleared, the next run tells
    // of anything else.
    if (place.where == UserFilesGo::kNowhere) {
        return {"None of the games of this run can be kept: " + place.home.said +
                    ", and the temporary folder cannot take them either." + playsOn + place.home.remedy +
                    ", and start the game again to keep them.",
                true};
    }
    return {"None of the games of this run can be kept: " + player.said + "." + playsOn + player.remedy +
                ", and start the game again to keep them.",
            keepsNoPlayer};
}

std::string UncaughtFailureMessage() {
    return std::string("Brondelvix 2! ran into a problem it could not get past and has to stop.") + "\n\n" +
           kPleaseSee + ErrorLogPath() + "\"" + kSquish;
}

void EndOnSwitches(const CommandLine& commandLine) {
    if (!commandLine.error.empty()) {
        WriteToStandardError("brondelvix2: " + commandLine.error + "; brondelvix2 --help lists the switches.\n");
        End(kUsageStatus);
    }
    if (commandLine.help) PrintAndEnd(HelpText());
    if (commandLine.version) PrintAndEnd(VersionText());
}

void RunBrondelvix(const std::vector<std::string>& args) {
    const CommandLine commandLine = ParseCommandLine(args);
    EndOnSwitches(commandLine);

    // Whatever raises past every handler of the game ends here, never in a silent crash.
    std::string failure;
    try {
        SetBackend(BackendFromEnvironment());
        // A termination signal ends the run on any screen as Command with Q does in a menu.
        SetSignalQuit(QuitNow);
        ApplyClockFromEnvironment();
        ApplyFrameTraceFromEnvironment();
        ApplyOpenRefusalsFromEnvironment();
        PlayLoopState state;
        state.autoplay = AutoplayFromEnvironment() ? 1 : 0;
        PlayTraceFromEnvironment();
        // The per-user folder is known, and made, from here on.
        InitGlobals();
        KeepToOneCopy();
        StartUp();
        RunOuterLoop(state, commandLine.editor);
        ShutDown();
        End();
    } catch (const TRuntimeException& e) {
        failure = e.ToString();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (const std::string& text) {
        failure = text;
    } catch (...) {
        failure = "an unknown failure";
    }
    EndOnUncaughtFailure(failure);
}

void StartUp() {
    // Without a display the game would run on unseen for ever: only the headless backend may.
    std::string why;
    if (!DisplayAvailable(why)) {
        WriteToStandardError("Brondelvix 2! cannot start: " + why +
                             (DisplayNamed() ? ". Set BX2_HEADLESS=1 to run without a window.\n"
                                             : ". Start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set), or "
                                               "set BX2_HEADLESS=1 to run without a window.\n"));
        End(kCannotGoOnStatus);
    }
    InitUniverse();
    AppTitle = "Brondelvix 2!";
    ReadDesktopMode();
    g_gameUniverse = std::make_shared<Universe>();
    Universe& universe = *g_gameUniverse;
    universe.Initialize();
    // Whichever way the run ends from here, the games a failed save kept from a player's file are
    // written then, or said lost. The universe is held for it: some ends drop the global first. Set
    // once start-up has read the players, before which nothing can be held: the load watchdog's end
    // writes them beside a loading stretch still running, and no stretch touches them after this.
    SetHeldWrites([universe = g_gameUniverse] { universe->SaveHeldGames(); });
    // A signal that came during the loading ends the run here, before a window opens for nothing.
    TakeTerminationSignal();
    // Wherever this run's games will not be kept with the player's games, the player is told before
    // play, in an alert: standard error alone is never seen from the desktop's menu, and "Could Not
    // Save Player" after a game would say it too late. Standard error has its line already, but for
    // a player's file that cannot be written, which nothing has said yet.
    const UserFilesPlace place = WhereUserFilesGo();
    const InTheWay player = universe.WhatKeepsThePlayersGames();
    // One alert: where the run plays on without the lock too, that comes after, said on standard error
    // already as the lock was looked at.
    const NothingKept notKept = NothingKeptMessage(place, player, universe.KeepsNoPlayer());
    if (!notKept.text.empty() && !notKept.saidAlready) SayOnStandardError(notKept.text);
    const std::string alert = notKept.text.empty() || g_withoutTheLock.empty()
                                  ? notKept.text + g_withoutTheLock
                                  : notKept.text + "\n\n" + g_withoutTheLock;
    if (!alert.empty()) Notify(alert, false, true);
    // A signal ends the alert; it ends the run too, before the game's window opens.
    TakeTerminationSignal();
    // A mode that fails is said on standard error and the next tried; with none left there is
    // nothing to play on.
    if (universe.OpenGraphicsWithFallback(universe.PickOptimalGraphicsMode(), g_ScreenWidth, g_ScreenHeight,
                                          g_isFullscreen, g_ScreenHertz, g_ScreenDepth,
                                          g_forceDesktopResolution) != 1) {
        EndWithoutScreen();
    }
    HideMouse();
    StartIntroMusic();
    // The scores tables from the players start-up has just read: each file is read once.
    universe.CountPlayerStatistics();
}

void RunOuterLoop(PlayLoopState& state, bool editorFirst) {
    // No menu leads to the editor: the command line does, once.
    std::string choiceInsteadOfMenu = editorFirst ? kEditorInsteadOfMenu : "";
    while (state.running == 1) {
        OuterPass(state, choiceInsteadOfMenu);
        choiceInsteadOfMenu.clear();
    }
}

void OuterPass(PlayLoopState& state, const std::string& choiceInsteadOfMenu) {
    Universe& universe = Deref(g_gameUniverse);
    state.editorMode = 0;

    if (state.pendingAction.empty()) {
        FlushKeys();
        FlushMouse();
        const std::string choice = choiceInsteadOfMenu.empty() ? DrawMainMenu(g_gameUniverse) : choiceInsteadOfMenu;
        if (choice == kMainMenuHelp) HelpFromMainMenu();
        if (choice == kMainMenuQuit) QuitFromMainMenu();
        // A main menu that failed chose nothing: starting a game would delete the saved game
        // unasked. Its failure is logged, so the program cannot go on and says so.
        if (choice.empty()) QuitFromMainMenu(kCannotGoOnStatus);
        if (choice == kMainMenuContinue) {
            state.continueFlag = 1;
        } else if (choice == kMainMenuNewGame) {
            state.continueFlag = 0;
        } else if (choice == kEditorInsteadOfMenu) {
            state.editorMode = 1;
        }
    } else {
        // The game-over screen's choice skips the main menu.
        if (state.pendingAction == kPendingNew) state.continueFlag = 0;
        if (state.pendingAction == kPendingContinue) state.continueFlag = 1;
        state.pendingAction.clear();
    }

    FlushKeys();
    state.playing = 1;
    // A pause asked for as the last run ended never opens: the new run starts with sound.
    DropPendingPause();

    if (universe.currentGame) universe.currentGame->Unlink();
    universe.currentGame = nullptr;
    universe.currentGame = std::make_shared<Game>();
    universe.CalculatePlayerStatistics();
    universe.currentGame->StartGame(At(universe.playersArray, universe.currentPlayerIndex),
                                    At(universe.packsArray, universe.currentPackIndex), universe.playersPath,
                                    state.continueFlag, state.editorMode, universe.currentDifficulty);

    if (state.editorMode == 1) {
        const PackPtr pack = universe.currentGame->currentPack;
        // A pack without brick types gives the editor nothing to place: the player is told, and
        // the main menu comes back. Not a fault of the game's, so nothing is logged.
        if (EditorStartRun(state.editor, pack) == 0) {
            SayOnStandardError("The level editor cannot run on the pack \"" + (pack ? pack->name : std::string()) +
                               "\": it has no brick types to place.");
            universe.CalculatePlayerStatistics();
            state.playing = 0;
            universe.currentGame->Unlink();
            Deref(g_MasterMixer).EndMusic();
            return;
        }
        // The pointer's motion before the run is not the cursor's.
        ResetMouseTravel();
    }
    RunPlayLoop(state);
}

int ShutDown() {
    ShowMouse();
    UnlinkCurrentGame();
    // The players go with the universe: the games they hold unwritten are written first.
    WriteWhatIsHeld();
    if (g_gameUniverse) g_gameUniverse->Unlink();
    g_gameUniverse = nullptr;
    EndGraphics();
    PrintDebugLog();
    // The alert stands on the desktop, the game's window being closed by now.
    if (!g_DebugLog.empty()) WriteDebugLog(EndOfRunMessage());
    return 0;
}

void QuitFromMainMenu(int endStatus) {
    if (!g_DebugLog.empty()) ErrorExit(endStatus);
    ShowMouse();
    UnlinkCurrentGame();
    if (endStatus == 0) End();
    End(endStatus);
}

void HelpFromMainMenu() {
    // The run is over for the player, though the browser may take seconds to answer.
    WriteWhatIsHeld();
    if (!g_DebugLog.empty()) ErrorExit();
    ShowMouse();
    UnlinkCurrentGame();
    g_gameUniverse = nullptr;
    EndGraphics();
    // The game is over for the player: its music must not go on over the browser while xdg-open
    // is waited for.
    CloseAudio();
    const std::string page = g_dataPath + "help/index.html";
    // A signal that came as the game closed ends it before anything is asked of a browser.
    TakeTerminationSignal();
    const OpenResult opened = OpenURL(page);
    // One that came while xdg-open was waited for ends the run as on every screen: at once, or once
    // xdg-open's group has ended where it goes with the game, which a helper of its deaf to SIGTERM
    // delays by up to about 2 s.
    if (opened == OpenResult::Signalled) TakeTerminationSignal();
    if (opened == OpenResult::Opened || opened == OpenResult::Signalled) End();
    // The player asked for the page: say where it is, so it can be opened by hand. In an alert as
    // well, the game's window being gone: a game started from the desktop's menu has no terminal.
    std::string path = page;
    if (!path.starts_with('/')) path = SystemNameToGame(std::filesystem::current_path().string()) + "/" + path;
    if (opened == OpenResult::NoAnswer) {
        // It may have, in a window the game cannot see: not a failure.
        Notify(
            "The help page may not have opened in a browser (the game cannot tell whether xdg-open opened it). "
            "If no browser shows it, open it by hand: " +
            path);
        End();
    }
    const std::string wait = IntToText(static_cast<int>(kOpenUrlWait.count() / 1000));
    // "Stopped" only where all it started was: a helper of its in a session of its own outlives it.
    const std::string stopped = opened == OpenResult::NothingShown
                                    ? ", and was stopped"
                                    : "; it was stopped, but something it started is still running";
    EndWithAlert(
        opened == OpenResult::Failed
            ? "The help page could not be opened in a browser (xdg-open failed or is missing). Open it by hand: " + path
            : "The help page did not open in a browser (xdg-open neither answered nor showed a window within " + wait +
                  " seconds" + stopped + "). Open it by hand: " + path,
        true, kCannotGoOnStatus);
}

void EndOnUncaughtFailure(const std::string& text) {
    AddLineToDebugLog("brondelvix:main() " + text);
    ShowMouse();
    EndGraphics();
    WriteDebugLog(UncaughtFailureMessage(), kCannotGoOnStatus);
}
