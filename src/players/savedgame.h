// A player's saved game for one pack: where its file lies, which names may make one, and the
// digest that seals it. The game writes and reads it; the player turns an abandoned one into a record.
#pragma once

#include <cstdint>
#include <string>

// The longest names a pack may bring, in characters as its files give them; the game leaves out
// a pack with a longer one. Each is written into the player's files, where a character may take
// up to kMaxBytesPerWrittenChar bytes ("\n" is written "&line;"), and so bounds what they grow to.
constexpr int64_t kMaxBytesPerWrittenChar = 6;
// The pack's name is only shown, in the menus and messages: far longer than a line there.
constexpr int64_t kMaxPackNameLength = 256;
// The save name names the saved game's file, "save_" + name + ".xml" (a file system holds a name
// to 255 bytes, and a Latin-1 letter takes two of them), and is written into the preferences and
// into every one of the player's game records.
constexpr int64_t kMaxSaveNameLength = 64;
// A level's name is written into the saved game.
constexpr int64_t kMaxLevelNameLength = 256;

// A saved game larger than this is not one the game wrote, and is damaged: a save holds one
// record, the lives and a level's name, under 4 KiB even with the longest names.
constexpr int64_t kMaxSavedGameBytes = 16 * 1024;
static_assert(1024 + kMaxBytesPerWrittenChar * (kMaxSaveNameLength + kMaxLevelNameLength) < kMaxSavedGameBytes / 4);

// Mixed into every saved game's digest: it must stay byte for byte, or every save on disk
// turns into a cheat game.
extern const char kSavePadding[];

// 1 when a pack's save name can be part of a file name in the player's folder: no "/", "\" or
// zero byte. Any other name, the empty one too, is used as it is.
int IsSafeSaveName(const std::string& saveName);

// Whether an entry of a player's folder bears a name SavedGamePath gives, for any pack.
bool IsSaveFileName(const std::string& name);

// g_userPath + playersFolder + playerFolder + "/save_" + saveName + ".xml", in the folder the
// player lives in (Player.folderName); "" when that folder name or the save name is not safe,
// so nothing is read, written or deleted for them.
std::string SavedGamePath(const std::string& playersFolder, const std::string& playerFolder,
                          const std::string& saveName);

// The saved game's text at path; "" when there is none (or path is ""). Only a save that is not
// there is none: one that cannot be read, or found damaged (too large to be a save, or holding no
// "saveData" element), is never written over. It is moved aside, kept whole, and said on standard
// error with what the game does instead (`instead`); "" then too.
std::string ReadSavedGame(const std::string& path, const std::string& instead);

// Whether the game may write a save over path, or delete it: true when nothing stands there or
// what does is a save the game reads (ReadSavedGame would give its text). Anything else is moved
// aside first, as ReadSavedGame does; where it cannot be, it stays, false, and standard error
// says so and what the game does not do (`refused`).
bool MayReplaceSavedGame(const std::string& path, const std::string& refused);

// Whether a saved game stands at path as Continue takes it: one the game would continue, or one
// it cannot take, which continuing keeps aside. An empty file, or one of blanks alone, is none.
// Nothing is moved.
bool SavedGameIsThere(const std::string& path);

// Removes from a player's folder (its path, without the trailing "/") every saved game, whatever the
// pack, and what writes cut short left there; nothing else of what the folder holds. A file there
// of a save's name that is no save the game reads is kept aside instead (MayReplaceSavedGame), or
// left; a link of a save's name goes itself, never followed nor read. True when no saved game is left.
bool RemoveSavedGames(const std::string& playerFolder);

// The seal of a "saveData" element: the digest of the element without the blanks at its ends,
// followed by the padding.
std::string SaveDigest(const std::string& saveDataElement);

// What names a saved game in the player file (Player::countedSaves): a digest of the whole file's
// text, the seal included, taken as the game writes the file, continues it or abandons it. No seal
// of any data can be made of it.
std::string SaveFileDigest(const std::string& saveFileText);
