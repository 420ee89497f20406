// A player's saved game for one pack: its file's place, the names that may make it, its seal.
#include "players/savedgame.h"

#include <iostream>

#include "core/globals.h"
#include "core/hash.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "players/players.h"
#include "text/parser.h"

const char kSavePadding[] =
    "F00DCAFE2qmz7k4[]8rt5w,jd3xpp; Salt Filler.  Greetings, friend, and many thanks for spotting this entry!";
static_assert(sizeof(kSavePadding) - 1 == 104);

int IsSafeSaveName(const std::string& saveName) {
    return saveName.find_first_of(std::string("/\\\0", 3)) == std::string::npos ? 1 : 0;
}

std::string SavedGamePath(const std::string& playersFolder, const std::string& playerFolder,
                          const std::string& saveName) {
    if (IsSafePlayerName(playerFolder) != 1 || IsSafeSaveName(saveName) != 1) return "";
    return g_userPath + playersFolder + playerFolder + "/save_" + saveName + ".xml";
}

std::string SaveDigest(const std::string& saveDataElement) {
    Hash digest;
    digest.UpdateHash(TrimText(saveDataElement) + kSavePadding);
    return digest.hash;
}

namespace {

// What stands at a save's path, as the game can take it.
enum class SaveFound { kNone, kSave, kUnreadable, kDamaged };

SaveFound Examine(const std::string& path, std::string& text) {
    switch (ReadFileUpTo(path, kMaxSavedGameBytes, text)) {
        case FileRead::kMissing:
            return SaveFound::kNone;
        case FileRead::kFailed:
            return SaveFound::kUnreadable;
        case FileRead::kTooLarge:
            return SaveFound::kDamaged;
        case FileRead::kRead:
            break;
    }
    // An empty file, or one that holds only blanks, saved nothing that could be lost.
    if (TrimText(text).empty() || !ExtractTagFromXML(text, "saveData", 0).empty()) return SaveFound::kSave;
    return SaveFound::kDamaged;
}

void Say(const std::string& text) { std::cerr << Latin1ToUtf8(text) << std::endl; }

}  // namespace

std::string ReadSavedGame(const std::string& path, const std::string& instead) {
    if (path.empty()) return "";
    std::string text;
    const SaveFound found = Examine(path, text);
    if (found == SaveFound::kNone || found == SaveFound::kSave) return text;
    const std::string kept = KeepAsDamaged(path);
    const char* why = found == SaveFound::kUnreadable ? "cannot be read" : "is damaged and cannot be continued";
    Say("The saved game \"" + path + "\" " + why + "; " + instead +
        (kept.empty() ? ". It could not be moved aside, and nothing is saved over it."
                      : ". It is kept as \"" + kept + "\"."));
    return "";
}

bool MayReplaceSavedGame(const std::string& path, const std::string& refused) {
    std::string text;
    const SaveFound found = Examine(path, text);
    if (found == SaveFound::kNone || found == SaveFound::kSave) return true;
    const std::string kept = KeepAsDamaged(path);
    const char* why = found == SaveFound::kUnreadable ? "cannot be read" : "is damaged";
    if (kept.empty()) {
        Say("The saved game \"" + path + "\" " + why + " and could not be moved aside; " + refused + ".");
        return false;
    }
    Say("The saved game \"" + path + "\" " + why + "; it is kept as \"" + kept + "\".");
    return true;
}
