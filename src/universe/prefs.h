// Mending the per-user preferences: every setting the file lost or garbled comes back from the
// default preferences, so that a damaged file never hides the packs or the players.
#pragma once

#include <cstdint>
#include <string>

#include "players/savedgame.h"

enum class FileRead;  // platform/files.h

// A preferences file larger than this is not one the game wrote, and is damaged: the game
// writes about 1.2 KiB, and with the longest pack save name (players/savedgame.h) and player
// name under 2 KiB; a player's own comments in it stay far below.
constexpr int64_t kMaxPreferencesBytes = 16 * 1024;
static_assert(1280 + kMaxBytesPerWrittenChar * (kMaxSaveNameLength + 16) < kMaxPreferencesBytes / 8);

// The preferences file's mode when the game writes it, as the player's other files: not executable.
constexpr int kPreferencesMode = 0644;
// The first run's copy of the default preferences, as every file the game writes read-only.
constexpr int kDefaultPreferencesCopyMode = 0444;

// What stands at the preferences' path where it is someone's own thing that is no file, as a player
// file's is (NoFileSaid, players/players.h): a named pipe, a socket, a device, a link to one, a link
// that cannot be followed; "" where anything else stands, a folder too (MayWritePreferences). It is
// never opened, moved aside or written over: the default preferences play meanwhile, and no setting
// of the run is saved.
std::string SomeonesOwnSaid(const std::string& path);

// Whether the preferences may be written over path, where ReadFileUpTo found `read` and `taken`
// says whether the text it read is whole: where nothing is, or over a whole file, yes. Anything
// else is moved aside first, kept whole under a name that says so, and standard error says where
// it is kept, and of a folder (or a link to one) that it is one; false when it stays where it is
// (said too): then nothing may be written over it.
bool MayWritePreferences(const std::string& path, FileRead read, bool taken);

// The preferences text with every key that its reading rule cannot take (absent, cut off, or
// junk where a number belongs) given its value in the default preferences. When some key is
// absent the text is made anew from the defaults with every usable value of the given text
// in it; otherwise only the unusable values change. The text as it is when nothing needs
// mending or the defaults cannot help. A mended text is said on standard error, naming the
// file at path and the keys that came back.
std::string MendPreferences(const std::string& prefs, const std::string& path);
