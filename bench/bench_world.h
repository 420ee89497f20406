// What the benchmarks of play stand on: a throwaway per-user folder, the headless screen on a
// test clock, a quiet log, and the classic pack loaded as a game start loads it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/globals.h"
#include "level/level.h"
#include "media/mixer.h"
#include "pack/packs.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/gamestats.h"
#include "pieces/paddle.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "sprites/particle.h"
#include "sprites/sprites.h"
#include "text/parser.h"

namespace bench {

inline std::string ClassicFolder() { return g_dataPath + "data/packs/classic/"; }

// A throwaway per-user folder, a quiet log, a headless screen on a test clock (so that the
// loading screen does not wait for vertical blanks), fixed speed and seed, sound on, and the
// floor closed so that no ball is lost.
inline void PrepareWorld(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    SetBackend(Backend::Headless);
    InitGlobals();
    InitSprites();
    InitParticle();
    UseTestClock(100000, 0, 80);
    Graphics(1024, 768, 0, 60);
    g_debugLogQuiet = 1;
    g_errorcode = {1};
    g_errorseverity = {0};
    g_errormessage = {"Progress note"};
    g_gameSpeedFactor = 1.0f;
    // As the default preferences have them: the pack's effects and music load and play.
    g_sfxVolume = 1.0f;
    g_musicVolume = 1.0f;
    g_godMode = 1;
    SeedRnd(99);
    if (!g_MasterMixer) {
        g_MasterMixer = std::make_shared<Mixer>();
        g_MasterMixer->Initialize(16);
    }
}

// The prepared world for as long as it lives, its folder removed at the end.
class World {
public:
    World() {
        char pattern[] = "/tmp/bx2_bench_XXXXXX";
        home_ = mkdtemp(pattern) ? pattern : "";
        PrepareWorld(home_.empty() ? "/tmp" : home_);
    }
    ~World() {
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Without a trailing "/"; empty when the folder could not be made.
    const std::string& Folder() const { return home_; }

private:
    std::string home_;
};

// The pack in that folder (ending in "/"), loaded behind its loading screen as a game start does.
inline PackPtr LoadPack(const std::string& folder) {
    auto pack = std::make_shared<Pack>();
    pack->path = folder;
    pack->LoadPackData(1, [](const std::string& key) { return key; });
    return pack;
}

// A level's paddle and `balls` of the classic pack's plain balls below the wall, heading every way.
inline std::string PaddleAndBalls(int balls) {
    std::string xml = "<paddle><spriteName>paddle_sprite</spriteName></paddle>";
    for (int i = 0; i < balls; ++i) {
        const float angle = 20.0f + 320.0f * static_cast<float>(i) / static_cast<float>(std::max(balls, 1));
        xml += "<ball><ballName>plain</ballName><spriteName>ball_sprite</spriteName><isLive>1</isLive><x>" +
               FloatToText(40.0f + 40.0f * static_cast<float>(i)) + "</x><y>" +
               FloatToText(460.0f + 20.0f * static_cast<float>(i % 8)) + "</y><dx>" +
               FloatToText(std::sin(angle * 0.0174533f)) + "</dx><dy>" + FloatToText(std::cos(angle * 0.0174533f)) +
               "</dy><vel>5</vel><maxVel>9</maxVel></ball>";
    }
    return xml;
}

// One level read from its text and in play as the game starts it, its balls launched.
struct LevelPlay {
    PackPtr pack;
    LevelPtr level;
    GameStatPtr stat = std::make_shared<GameStat>();
    int lives = 3;

    LevelPlay(const PackPtr& p, const std::string& xml) : pack(p) {
        stat->difficulty = "Normal";
        level = std::make_shared<Level>();
        level->gameOver = -1.0f;
        level->LoadFromXML(xml, pack->Sources(), 0, pack->path, stat);
        for (const BallPtr& ball : level->ballsArray) ball->isLive = 1;
        for (const BrickPtr& brick : level->bricksArray) brick->isLive = 1;
        // The ball pool is padded as a level change pads it, so multiball has balls to wake.
        while (static_cast<int>(level->ballsArray.size()) < g_maxBalls) {
            level->ballsArray = AppendNewBall(level->ballsArray);
            level->ballsArray.back()->isLive = 0;
        }
        level->CreateBrickBoxGrid();
        level->StartNewBall(pack->soundsArray);
        // Launched at once: a ball held on the paddle would only follow it.
        for (const BallPtr& ball : level->ballsArray) ball->isStuck = kBallNotStuck;
        level->levelStartTTL = -1.0f;
    }
    ~LevelPlay() {
        if (level) level->Unlink();
    }
    LevelPlay(const LevelPlay&) = delete;
    LevelPlay& operator=(const LevelPlay&) = delete;

    // The play loop's update step: paddle, level, particle pool, mixer. Kept out of line so
    // that a profiler can count it alone (callgrind's --toggle-collect).
    [[gnu::noinline]] void Step(int noNewNains) {
        level->playerPaddle->Update(0.0f);
        level->Update(stat, pack->soundsArray, lives, noNewNains);
        pack->packParticleSprites->Update();
        g_MasterMixer->Update();
        g_MasterMixer->RateAdjust(g_gameSpeedModulation);
    }
};

}  // namespace bench
