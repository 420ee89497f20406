// Shared set-up of the player tests: a scratch per-user folder with a players folder in it,
// a small error-code table, and helpers to read, write and place player files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/files.h"
#include "players/players.h"
#include "support/game_test.h"
#include "text/parser.h"

// The players folder as the preferences give it: relative to the per-user folder.
inline const std::string kPlayersFolder = "data/players/";

// Each record's score in the player's order; -1 for an empty slot.
inline std::vector<int64_t> Scores(const Player& player) {
    std::vector<int64_t> out;
    for (const GameStatPtr& stat : player.gameStatsArray) out.push_back(stat ? stat->score : -1);
    return out;
}

class PlayerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        InitPlayers();
        ASSERT_FALSE(ScratchPath().empty());
        g_userPath = ScratchPath() + "/";
        ASSERT_TRUE(CreateDir(g_userPath + "data"));
        ASSERT_TRUE(CreateDir(PlayersPath()));
        // Notes are logged and returned; -10 and -12 are reported without raising, as the
        // shipped table has them.
        SetErrorTable({{1, 1, "Note"}, {-10, 1, "Wrong password"}, {-12, 1, "Stats changed"}, {-13, 1, "Cannot read"}});
        g_debugLogQuiet = 1;
    }

    static std::string PlayersPath() { return g_userPath + kPlayersFolder; }
    static std::string PlayerFile(const std::string& folderName) { return PlayersPath() + folderName + "/player.xml"; }
    static std::string Fixture(const std::string& relative) {
        return ReadText(FixturePath("players/profiles/" + relative));
    }
    // Puts a player folder holding the given files (name, content) into the players folder.
    static void PlaceFolder(const std::string& folderName,
                            const std::vector<std::pair<std::string, std::string>>& files) {
        ASSERT_TRUE(CreateDir(PlayersPath() + folderName));
        for (const auto& [file, text] : files)
            ASSERT_EQ(WriteWholeFile(PlayersPath() + folderName + "/" + file, text), 1);
    }
    static bool LogHas(const std::string& line) {
        for (const std::string& l : DebugLogLines()) {
            if (l == line) return true;
        }
        return false;
    }
    static GameStatPtr Record(int64_t score, int level, int time, int cheat) {
        auto stat = std::make_shared<GameStat>();
        stat->score = score;
        stat->level = level;
        stat->time = time;
        stat->cheatEnabled = cheat;
        return stat;
    }
};
