// The scripted player at the controls of a game whose level the game's level change started:
// the controls let go before a run, and one step of play as the play loop steps it.
#pragma once

#include "core/globals.h"
#include "level/autoplayer.h"
#include "level/level.h"
#include "pieces/ball.h"
#include "pieces/paddle.h"
#include "platform/input.h"
#include "sprites/particle.h"
#include "sprites/random.h"
#include "universe/game.h"

namespace autoplay {

// Nothing pressed or queued, the pointer at rest in the middle of the screen, and the random
// numbers from the seed: a run from here plays the same way every time.
inline void LetGo(int seed) {
    ResetInput();
    SeedRnd(seed);
    g_MouseXPrev = static_cast<int>(g_ScreenCenterX);
    g_MouseYPrev = static_cast<int>(g_ScreenCenterY);
    g_MouseXSpeed = 0.0f;
}

// One step of the game's level with the scripted player steering, at one game-speed unit: the
// paddle, the pointer's motion toward the player's target, the level, the particles on every
// fourth step (as the recorded runs were made), then fire, which frees every stuck ball and sends
// it off the paddle. Gives the number of balls launched.
inline int PlayStep(Game& game, int step) {
    g_gameSpeedFactor = 1.0f;
    Level& level = *game.currentLevel;
    level.playerPaddle->Update(0.0f);
    autoplayer::MoveMouseToward(level, autoplayer::PaddleTarget(level));
    level.Update(game.gameStats, game.currentPack->soundsArray, game.lives, 0);
    if (step % 4 == 0) game.currentPack->packParticleSprites->Update();
    int launched = 0;
    for (const BallPtr& ball : level.ballsArray) {
        if (ball->isStuck == kBallNotStuck) continue;
        ball->isStuck = kBallNotStuck;
        ball->CalculatePaddleRebound(level.playerPaddle);
        ++launched;
    }
    return launched;
}

}  // namespace autoplay
