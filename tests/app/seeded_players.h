// Player files for an end-to-end run, written before the game starts by the game's own player
// code into the run's per-user folder, their finished games sealed as the game seals them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "players/played_games.h"
#include "players/players.h"
#include "support/e2e.h"
#include "support/support.h"

namespace e2e {

struct SeededPlayer {
    std::string name;
    std::vector<PlayedGame> games;  // oldest first
};

inline void SeedPlayers(GameRun& game, const std::vector<SeededPlayer>& players) {
    InitGlobals();
    InitPlayers();
    g_userPath = game.UserFolder();
    // The player code's progress notes stay silent.
    SetErrorTable({{1, 0, "Progress note"}});
    std::filesystem::create_directories(g_userPath + "data/players");
    for (const SeededPlayer& seeded : players) {
        Player player;
        EXPECT_EQ(player.CreateNewPlayer("data/players/", seeded.name, ""), 1) << seeded.name;
        AddPlayedGames(player, seeded.games);
        EXPECT_EQ(player.SaveToFile("data/players/"), 1) << seeded.name;
    }
    ResetGlobals();
}

}  // namespace e2e
