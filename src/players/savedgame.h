// A player's saved game for one pack: where its file lies, which names may make one, and the
// digest that seals it. The game writes and reads it; the player turns an abandoned one into a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The saved games of every pack in a player's folder, as paths: the entries bearing a name that
// SavedGamePath gives, looked at where they stand, files and links alike (a link goes as a name,
// never followed), and whatever else stands there but a folder (a named pipe: a save that cannot be
// read). A folder of such a name is the player's own, and none.
std::vector<std::string> SavedGamesIn(const std::string& playerFolder);
// The same among the names of the folder's listing that the caller has made already.
std::vector<std::string> SavedGamesAmong(const std::string& playerFolder, const std::vector<std::string>& names);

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

// Ends the saved game at path, as a new game or an abandon ends it. A link at its name (a chain of
// them too) is someone's, and stays through every step of a game: the save it leads to goes
// (DeleteFileThroughLinks), and the next save is written where it leads, no wider than that one
// (WriteWholeFile); a link that leads nowhere stays as it is. Anything else at the name goes as
// DeleteGameFile removes it. The caller has asked first whether it may (MayReplaceSavedGame, or a
// reading of the save).
void EndSavedGame(const std::string& path);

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

// The digests by which the player file names a saved game as counted (Player::countedSaves), made
// of the save's text as the game writes it, continues it or abandons it. Neither is the seal of any
// data, nor any other digest the game checks: each is the digest of a digest, thirty-two
// hexadecimal digits, while a seal's text begins with the save's opening tag, a record's and the
// statistics' with their paddings, and a password's holds its own.
struct SaveFileDigests {
    // What the game writes: the digest of the seal that the "saveData" element makes (SaveDigest),
    // whether or not the file holds that seal. Nothing outside the element changes it: a line added
    // after it, a comment before it, the stored seal.
    std::string sealed;
    // What player files written before held: the digest of the digest of the whole text, which
    // anything added to the file changes. Read, never written: a save so counted, left as it was,
    // stays counted.
    std::string wholeFile;
};
SaveFileDigests DigestsOfSave(const std::string& saveFileText);
