// Shared set-up for the level loader and writer tests: the level fixture pack read by the pack
// loader, a known error table, a quiet log, and levels read over its templates by the level's
// own reader, the one the game's level change calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io.h"
#include "level/goal.h"
#include "level/level.h"
#include "pack_support.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/brickbox.h"
#include "pieces/difficulty.h"
#include "pieces/gamestats.h"
#include "pieces/nain.h"
#include "pieces/paddle.h"
#include "pieces/powerups.h"
#include "pieces/projectile.h"
#include "pieces/weapon.h"
#include "sprites/random.h"
#include "support/support.h"
#include "text/parser.h"

namespace leveltest {

// The fixture pack's folder, ending in "/" as a pack path does.
inline std::string PackPath() { return FixturePath("pack/levelxml/"); }
inline std::string PackFile(const std::string& relative) { return ReadFileToString(PackPath() + relative, 0); }

// The text a progress note leaves in the log.
inline std::string Note(const std::string& detail) { return " NOTE: Note (" + detail + ")"; }

inline bool LogHas(const std::string& text) { return g_DebugLog.find(text) != std::string::npos; }

// True when the lines appear in the log in this order (other lines may come between).
inline bool LogHasInOrder(const std::vector<std::string>& lines) {
    size_t next = 0;
    for (const std::string& line : DebugLogLines()) {
        if (next < lines.size() && line == lines[next]) ++next;
    }
    return next == lines.size();
}

inline std::vector<std::string> Actions(const RandomPtr& table) {
    return table ? table->action : std::vector<std::string>{"<no table>"};
}

// Progress notes are logged so their order can be read; a failed save, an unreadable file and a
// missing name are logged and raise.
inline void UseLevelErrorTable() {
    SetErrorTable({{1, 1, "Note"}, {-1, 3, "Could not save"}, {-13, 3, "Could not read"}, {-14, 3, "Not found"}});
}

class LevelTest : public packtest::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        UseLevelErrorTable();
        SeedRnd(11);
        pack = LoadPack(PackPath());
        ASSERT_EQ(FaultLines(), std::vector<std::string>());
        stat = std::make_shared<GameStat>();
        ClearDebugLog();
    }

    void TearDown() override {
        for (LevelPtr& level : made) level->Unlink();
        made.clear();
        // Its templates give the mixer fresh channels as they go.
        pack = nullptr;
        PackTest::TearDown();
    }

    // The pack's brick template of that name, or null.
    BrickPtr BrickTemplate(const std::string& name) const {
        for (const BrickPtr& brick : pack->bricksArray) {
            if (brick->name == name) return brick;
        }
        return nullptr;
    }

    // A new level read in full from the text, as a level file is read.
    LevelPtr LoadText(const std::string& xml, const std::string& difficulty = "Normal") {
        stat->difficulty = difficulty;
        auto level = std::make_shared<Level>();
        made.push_back(level);
        level->LoadFromXML(xml, pack->Sources(), 0, PackPath(), stat);
        return level;
    }

    // A new level read from a file, as the game's level change reads it.
    LevelPtr LoadFile(const std::string& path, const std::string& difficulty = "Normal") {
        stat->difficulty = difficulty;
        auto level = std::make_shared<Level>();
        made.push_back(level);
        level->nameOfFile = path;
        level->LoadFromFile(pack->Sources(), PackPath(), stat);
        return level;
    }

    PackPtr pack;
    GameStatPtr stat;
    std::vector<LevelPtr> made;
};

}  // namespace leveltest
