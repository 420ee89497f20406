// The main program: the command line, start-up in its fixed order, the outer loop between the
// main menu and the games, and the roads out of the program.
#pragma once

#include <string>
#include <vector>

#include "app/playloop.h"
#include "platform/files.h"

// What the command line asks for.
struct CommandLine {
    bool editor = false;   // --editor: the first run is the level editor
    bool help = false;     // --help
    bool version = false;  // --version
    std::string error;     // why the command line cannot be followed; empty when it can
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();
// BX2_AUTOPLAY: "1" lets the game play itself; unset, empty or "0" does not. Anything else is
// refused on standard error and the game is played by hand.
bool AutoplayFromEnvironment();
// BX2_PLAY_TRACE: a file to append the powerups caught and bricks broken to; one that cannot be
// written is refused on standard error and nothing is traced.
void PlayTraceFromEnvironment();
std::string VersionText();
// --help and --version's text, or the word on an unknown switch, and the end; nothing where the
// command line asks for neither. Touches no file.
void EndOnSwitches(const CommandLine& commandLine);

// The whole program for these arguments (without the program's name); never returns.
[[noreturn]] void RunBrondelvix(const std::vector<std::string>& args);

// Start-up after the platform: the modules, the desktop's mode, the universe, the screen, the
// hidden pointer, the intro music and the players' statistics. What cannot go on raises.
void StartUp();
// Outer passes while running is 1; the first pass runs the editor when editorFirst is set.
void RunOuterLoop(PlayLoopState& state, bool editorFirst);
// One outer pass: the main menu or the pending action, a fresh game, its play loop.
void OuterPass(PlayLoopState& state, const std::string& choiceInsteadOfMenu);
// The choice that stands in for the main menu's when the command line asks for the editor.
inline constexpr char kEditorInsteadOfMenu[] = "Editor";
// The pending actions the game-over screen leaves, each skipping the main menu for a new game or
// one continued from the saved game.
inline constexpr char kPendingNew[] = "New";
inline constexpr char kPendingContinue[] = "Continue";

// The roads out, each of which first saves the games the players hold unwritten
// (Universe::SaveHeldGames). The end of the outer loop returns the exit status (0) unless the
// error log's alert ended the program; the others never return. Quit ends with endStatus: 0 for
// the player's own choice, kCannotGoOnStatus after a main menu that failed.
int ShutDown();
[[noreturn]] void QuitFromMainMenu(int endStatus = 0);
// Help opens the data folder's help page in the browser and ends; when no browser opens it, the
// page's full path is said on standard error and the run ends with kCannotGoOnStatus.
[[noreturn]] void HelpFromMainMenu();
// What nothing else caught: logged, the error log written with its alert, a failed exit status.
[[noreturn]] void EndOnUncaughtFailure(const std::string& text);

// The file of the per-user folder that a running copy of the game holds locked, and what a second
// copy says before it ends.
inline constexpr char kInstanceLockFile[] = "bx2.lock";
std::string AlreadyRunningMessage();

// Start-up's alert where this run's games will not be kept with the player's games, from where the
// per-user files went (WhereUserFilesGo), what keeps the current player's games from being kept
// (Universe::WhatKeepsThePlayersGames) and whether no player could be saved at all
// (Universe::KeepsNoPlayer): what stands in the way, and what to do; "" where they will be. With it,
// whether standard error has told what it tells in lines of its own, so it is not said there twice.
struct NothingKept {
    std::string text;
    bool saidAlready = false;
};
NothingKept NothingKeptMessage(const UserFilesPlace& place, const InTheWay& player, bool keepsNoPlayer);

// The alerts that name the error log.
std::string EndOfRunMessage();
std::string ErrorExitMessage();
std::string UncaughtFailureMessage();
