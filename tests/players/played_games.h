// Finished games for a test's player, recorded as the end of a game records them: for the tests
// that need players with records in their files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "players/players.h"

struct PlayedGame {
    int64_t score = 0;
    int level = 0;
    int time = 0;   // milliseconds played
    int cheat = 0;  // 1: played with the cheat keys, left out of the records
};

// The game's record, undated.
inline GameStatPtr StatOf(const PlayedGame& played) {
    auto stat = std::make_shared<GameStat>();
    stat->score = played.score;
    stat->level = played.level;
    stat->time = played.time;
    stat->cheatEnabled = played.cheat;
    return stat;
}

// Each appended in turn, dated today and digested; the caller saves the player.
inline void AddPlayedGames(Player& player, const std::vector<PlayedGame>& games) {
    for (const PlayedGame& played : games) player.AddGameStat(StatOf(played));
}
