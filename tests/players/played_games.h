// Finished games for a test's player, recorded as the end of a game records them: for the tests
// that need players with records in their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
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

// A player of `games` finished games, written into the folder of its name (made first) as the game
// writes it, sealed and sound, without playing them: the games share one record (of the given
// pack), so that a file of tens of megabytes takes moments. 1 when written.
inline int WriteLongPlayedPlayer(const std::string& playersFolder, const std::string& name, size_t games,
                                 const std::string& pack = "classic") {
    Player player;
    player.name = name;
    player.folderName = name;
    player.password->UpdateHash(name + "|Here comes nonsense to fill a digest.  4471qkw%&!Z^||");
    // The file of the player without games, its digest then made over the games' digests too.
    if (player.SaveToFile(playersFolder) != 1) return 0;
    const std::string path = g_userPath + playersFolder + name + "/player.xml";
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    if (text.empty()) return 0;
    const GameStatPtr record = StatOf({.score = 123456, .level = 7, .time = 654321});
    record->pack = pack;
    record->UpdateStatHash();
    std::string digests = "kindly leave this alone.  Tampering is lame. %!@K^Tzq59173|" + name;
    digests.reserve(digests.size() + games * record->dataHash->hash.size());
    for (size_t i = 0; i < games; ++i) digests += record->dataHash->hash;
    const std::string withoutGames = player.gameStatsHash->hash;
    player.gameStatsHash->UpdateHash(digests);
    text.replace(text.find(withoutGames), withoutGames.size(), player.gameStatsHash->hash);
    const std::string element = "\n" + record->DataToXML();
    text.reserve(text.size() + games * element.size());
    for (size_t i = 0; i < games; ++i) text += element;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    return std::filesystem::file_size(path) == text.size() ? 1 : 0;
}
