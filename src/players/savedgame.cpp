// A player's saved game for one pack: its file's place, the names that may make it, its seal.
#include "players/savedgame.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/globals.h"
#include "core/hash.h"
#include "core/io.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "players/players.h"
#include "text/parser.h"

const char kSavePadding[] =
    "F00DCAFE2qmz7k4[]8rt5w,jd3xpp; Salt Filler.  Greetings, friend, and many thanks for spotting this entry!";
static_assert(sizeof(kSavePadding) - 1 == 104);

namespace {

// A saved game's file is "save_", the pack's save name and ".xml": the one rule by which a save is
// named where it is written and found where a reset takes the saves out.
constexpr std::string_view kSaveFileStart = "save_";
constexpr std::string_view kSaveFileEnd = ".xml";

// Whether an entry of a player's folder bears a name SavedGamePath gives, for any pack.
bool IsSaveFileName(const std::string& name) {
    if (name.size() < kSaveFileStart.size() + kSaveFileEnd.size()) return false;
    if (!name.starts_with(kSaveFileStart) || !name.ends_with(kSaveFileEnd)) return false;
    const size_t length = name.size() - kSaveFileStart.size() - kSaveFileEnd.size();
    return IsSafeSaveName(name.substr(kSaveFileStart.size(), length)) == 1;
}

}  // namespace

int IsSafeSaveName(const std::string& saveName) {
    return saveName.find_first_of(std::string("/\\\0", 3)) == std::string::npos ? 1 : 0;
}

std::string SavedGamePath(const std::string& playersFolder, const std::string& playerFolder,
                          const std::string& saveName) {
    if (IsSafePlayerName(playerFolder) != 1 || IsSafeSaveName(saveName) != 1) return "";
    return g_userPath + playersFolder + playerFolder + "/" + std::string(kSaveFileStart) + saveName +
           std::string(kSaveFileEnd);
}

std::string SaveDigest(const std::string& saveDataElement) {
    Hash digest;
    digest.UpdateHash(TrimText(saveDataElement) + kSavePadding);
    return digest.hash;
}

SaveFileDigests DigestsOfSave(const std::string& saveFileText) {
    // Digests of digests, never of a text the player wrote: the digest of a file that ends with the
    // seal's padding would be the seal of what comes before it.
    return {MD5(SaveDigest(ExtractTagFromXML(saveFileText, "saveData", 0))), MD5(MD5(saveFileText))};
}

namespace {

// A save's path read as the game reads a save: `taken` when it holds one, or nothing that could
// be lost (an empty file, or one of blanks alone).
FileRead ReadSave(const std::string& path, std::string& text, bool& taken) {
    const FileRead read = ReadFileUpTo(path, kMaxSavedGameBytes, text);
    taken = read == FileRead::kRead && (TrimText(text).empty() || !ExtractTagFromXML(text, "saveData", 0).empty());
    return read;
}

}  // namespace

std::string ReadSavedGame(const std::string& path, const std::string& instead) {
    if (path.empty()) return "";
    std::string text;
    bool taken = false;
    const FileRead read = ReadSave(path, text, taken);
    std::string kept;
    if (MakeWayToWrite(path, read, taken, kept) == WriteOver::kFree) return text;
    const char* why = read == FileRead::kFailed ? "cannot be read" : "is damaged and cannot be continued";
    SayOnStandardError("The saved game \"" + path + "\" " + why + "; " + instead +
                       (kept.empty() ? ". It could not be moved aside, and nothing is saved over it."
                                     : ". It is kept as \"" + kept + "\"."));
    return "";
}

bool MayReplaceSavedGame(const std::string& path, const std::string& refused) {
    std::string text;
    bool taken = false;
    const FileRead read = ReadSave(path, text, taken);
    std::string kept;
    const WriteOver way = MakeWayToWrite(path, read, taken, kept);
    if (way == WriteOver::kFree) return true;
    const char* why = read == FileRead::kFailed ? "cannot be read" : "is damaged";
    if (way == WriteOver::kRefused) {
        SayOnStandardError("The saved game \"" + path + "\" " + why + " and could not be moved aside; " + refused +
                           ".");
        return false;
    }
    SayOnStandardError("The saved game \"" + path + "\" " + why + "; it is kept as \"" + kept + "\".");
    return true;
}

void EndSavedGame(const std::string& path) {
    if (EntryType(path) == FileKind::kLink) {
        DeleteFileThroughLinks(path);
    } else {
        DeleteGameFile(path);
    }
}

std::vector<std::string> SavedGamesIn(const std::string& playerFolder) {
    return SavedGamesAmong(playerFolder, LoadDir(playerFolder));
}

std::vector<std::string> SavedGamesAmong(const std::string& playerFolder, const std::vector<std::string>& names) {
    std::vector<std::string> saves;
    for (const std::string& entry : names) {
        const std::string path = playerFolder + "/" + entry;
        const FileKind kind = IsSaveFileName(entry) ? EntryType(path) : FileKind::kNothing;
        if (kind != FileKind::kNothing && kind != FileKind::kFolder) saves.push_back(path);
    }
    return saves;
}

bool RemoveSavedGames(const std::string& playerFolder) {
    bool allGone = true;
    for (const std::string& path : SavedGamesIn(playerFolder)) {
        // A link of a save's name goes as a name, never read, and what it points at stays as it is.
        // One the game cannot read, and cannot move aside, stays: MayReplaceSavedGame says so.
        if (EntryType(path) != FileKind::kLink && !MayReplaceSavedGame(path, "it stays as it is")) {
            allGone = false;
            continue;
        }
        if (DeleteFile(path)) continue;
        const int why = errno;
        if (EntryType(path) == FileKind::kNothing) continue;
        SayOnStandardError("The saved game \"" + path + "\" could not be removed (" + std::strerror(why) +
                           "); it stays.");
        allGone = false;
    }
    RemoveLeftTemporaries(playerFolder);
    return allGone;
}

bool SavedGameIsThere(const std::string& path) {
    if (path.empty()) return false;
    std::string text;
    bool taken = false;
    if (ReadSave(path, text, taken) == FileRead::kMissing) return false;
    // Continued, a save the game takes goes on where its saveData says, and an empty one starts
    // afresh; one it cannot take is kept aside.
    return !taken || !ExtractTagFromXML(text, "saveData", 0).empty();
}
