// The play loop's draw step: the frame with the editor's hooks or the play time, the end of a
// finished game with its record and game-over screen, then the flip or the pause screen.
#include <array>
#include <utility>

#include "app/brondelvix.h"
#include "app/playloop.h"
#include "core/globals.h"
#include "editor/editor.h"
#include "media/mixer.h"
#include "menu/gameover.h"
#include "menu/menu.h"
#include "menu/pause.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/runtime.h"

namespace {

void BlackOverlay(float alpha) {
    g_ScreenOverlayRed = g_ScreenOverlayGreen = g_ScreenOverlayBlue = 0;
    g_ScreenOverlayAlpha = alpha;
}

// The frame: dimmed when a pause is about to open, then the editor over it or the play time.
void DrawFrame(PlayLoopState& state, Game& game) {
    // Back from away, the pointer to put back after the pause is the one from before.
    const bool kept = std::exchange(state.pauseMouseKept, false);
    if (g_pauseAtFlip == 1) {
        BlackOverlay(0.5f);
        if (!kept) {
            state.pauseMouseX = MouseX();
            state.pauseMouseY = MouseY();
        }
    }
    game.DrawGameScreen(g_gameUniverse);
    if (state.editorMode == 1) {
        // An editor run always has its template; a game started by hand as one may not.
        if (!game.currentPack || !state.editor.templateBrick) return;
        EditorOverlay(state.editor);
        EditorCursor(state.editor);
        EditorAction(state.editor, game.currentLevel->bricksArray, game.currentPack->bricksArray);
    } else {
        game.gameStats->AddToTime(g_realFrameDelay);
    }
}

// The finished game's record and the save it counts are held, not written (a full disk): until
// they are, the save on disk stays the game's own.
bool CountHeld(const Game& game) { return HoldsCountOfSave(game.currentPlayer.get(), game.currentPack.get()); }

// Carries out the game-over screen's choice: every one leaves a saved game of the level played
// with fresh lives and a reset record, written at the game's end or, where that failed, now; but
// while the game's record is held, the quits and the main menu leave the save as it is, for the
// run's end to count it with the record or say the record lost.
void ActOnGameOverChoice(PlayLoopState& state, Game& game) {
    static const std::array<const char*, 4> kChoices = {kGameOverEnd, kGameOverFromThisLevel, kGameOverNewGame,
                                                        kGameOverMainMenu};
    std::string choice = state.gameOverChoice;
    state.gameOverChoice.clear();
    bool known = false;
    for (const char* c : kChoices) known = known || choice == c;
    if (!known) return;

    const std::string& playersPath = Deref(g_gameUniverse).playersPath;
    // A new run writes over the save, or removes it: a record held with its count is written first.
    // Where it still cannot be, the player is told, and the main menu comes back over the save.
    const bool newRun = choice == kGameOverFromThisLevel || choice == kGameOverNewGame;
    if (newRun && !WriteHeldCountOfSave(game.currentPlayer.get(), game.currentPack.get(), playersPath)) {
        DrawPlayerNotSaved();
        choice = kGameOverMainMenu;
    }
    if (!state.savedForNextRun && !CountHeld(game)) game.SaveForNextRun(playersPath, state.editorMode);
    state.playing = 0;
    if (choice == kGameOverEnd) state.running = 0;
    if (choice == kGameOverFromThisLevel) state.pendingAction = kPendingContinue;
    if (choice == kGameOverNewGame) state.pendingAction = kPendingNew;
    if (choice == kGameOverMainMenu) state.pendingAction.clear();
}

// The shown score and level follow the game; a finished game is recorded once and its screen
// runs, and the choice made there is carried out at the next draw step.
void EndOfGame(PlayLoopState& state, Game& game) {
    GameStat& stat = *game.gameStats;
    if (game.currentLevel->gameOver != 0.0f) {
        g_ScoreToDisplay = stat.score;
        g_LevelToDisplay = stat.level;
        return;
    }
    // No pause opens over a finished game; the sound it may have stopped must come back for
    // the game-over screen and the menus after it.
    DropPendingPause();
    bool recordHeld = false;
    if (stat.isActive != 0) {
        const PlayerPtr player = game.currentPlayer;
        // The save on disk is this game's: counted with the record, it is never counted again,
        // whatever ends the run before it is made ready for a fresh run below.
        CountedSave counts;
        if (game.currentPack && !game.savedDigest.empty()) counts = {game.currentPack->saveName, game.savedDigest};
        if (player) player->AddGameStat(game.gameStats, counts);
        g_ScoreToDisplay = stat.score;
        g_LevelToDisplay = stat.level;
        recordHeld = player && player->SaveToFile(Deref(g_gameUniverse).playersPath) != 1;
        // In the same step, once the record and its count are on disk: every way out from here on (a
        // choice, Ctrl+Q, the close, a signal) leaves the save ready for a fresh run, never the
        // recorded game to continue or count again. Where they are held, the save stays the game's
        // own: a run ended before they are written leaves the game to be counted once, from it.
        state.savedForNextRun =
            !CountHeld(game) && game.SaveForNextRun(Deref(g_gameUniverse).playersPath, state.editorMode) == 0;
        stat.isActive = 0;
    }
    if (state.gameOverChoice.empty()) {
        // The last level's end fade can close the screen on the very step the game ends: the
        // game-over screen would then wait unseen under the black.
        if (game.currentLevel->levelEndTTL != -1.0f) EndOverLevel(*game.currentLevel);
        // The game-over screen tells of the game alone.
        if (recordHeld) DrawPlayerNotSaved();
        state.gameOverChoice = DrawGameOverMenu(g_gameUniverse);
        if (!state.gameOverChoice.empty()) g_ScreenOverlayAlpha = 1.0f;
    } else {
        ActOnGameOverChoice(state, game);
    }
    FlushKeys();
    FlushMouse();
    g_pauseAtFlip = 0;
}

// The frame is shown; or, with a pause pending, it is held back and the pause screen runs.
void FlipOrPause(PlayLoopState& state) {
    if (g_pauseAtFlip != 1) {
        Flip(1);
        Cls();
        return;
    }
    BlackOverlay(0.0f);
    g_pauseAtFlip = 0;
    Mixer& mixer = Deref(g_MasterMixer);
    mixer.Pause();
    const std::string choice = DrawPauseMenu(g_gameUniverse);
    if (choice == kPauseMainMenu) {
        Deref(g_gameUniverse).CalculatePlayerStatistics();
        state.playing = 0;
        if (const GamePtr game = CurrentGame()) game->Unlink();
        mixer.EndMusic();
    } else if (choice == kPauseEnd) {
        mixer.EndMusic();
        state.playing = 0;
        state.running = 0;
    }
    mixer.Resume();
    FlushKeys();
    MoveMouse(state.pauseMouseX, state.pauseMouseY);
}

}  // namespace

void DrawStep(PlayLoopState& state) {
    const GamePtr game = CurrentGame();
    // After the editor's Escape (or any road that left the game without a level or record)
    // there is nothing to draw, time or end: the pass only closes its cycle, and a pause asked
    // for meanwhile is dropped.
    if (!game || !game->currentLevel || !game->gameStats) {
        DropPendingPause();
        state.pauseMouseKept = false;
        state.updateCount = 0;
        return;
    }
    DrawFrame(state, *game);
    EndOfGame(state, *game);
    FlipOrPause(state);
    state.updateCount = 0;
}
