// The application state: its global, players added, removed and reset, the release at
// shutdown, the button sounds, saved-game presence and localised texts.
#include "universe/universe.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "core/globals.h"
#include "core/io.h"
#include "media/mixer.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "players/players.h"
#include "players/savedgame.h"
#include "sprites/particle.h"
#include "text/parser.h"
#include "universe/game.h"

UniversePtr g_gameUniverse;

const char* const kDefaultPlayerName = "Nameless Wonder";

namespace {

// The player file's password padding. The default player has the empty password, and its
// digest must be the one Player.TestPassword expects, byte for byte.
const char kPasswordPadding[] = "|Here comes nonsense to fill a digest.  4471qkw%&!Z^|";

bool HasEntry(const std::string& folder, const std::string& name) {
    for (const std::string& entry : LoadDir(folder)) {
        if (entry == name) return true;
    }
    return false;
}

// Renames what is at path to the first free "path.blocked", "path.blocked-2", ... and says
// so on standard error: a line in the debug log would end a game start. False when it stays.
bool MoveAside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    const std::string what = KindNameAt(path);
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string aside = n == 1 ? name + ".blocked" : name + ".blocked-" + IntToText(n);
        if (FileType(folder + aside) != FileKind::kNothing || HasEntry(folder, aside)) continue;
        if (std::rename(SystemPath(path).c_str(), SystemPath(folder + aside).c_str()) != 0) break;
        SayOnStandardError("\"" + path + "\" was " + what +
                           " in the way of the default player, and has been moved to \"" + folder + aside + "\".");
        return true;
    }
    SayOnStandardError("\"" + path + "\" is " + what +
                       " in the way of the default player, and could not be moved aside.");
    return false;
}

// Why the default player could not have its own folder, as NewPlayerFolder found it.
std::string DefaultFolderRefused(const std::string& defaultFolder, const NewPlayerFolder::Taken& taken) {
    const std::string at = "\"" + defaultFolder + "\"";
    switch (taken.outcome) {
        case NewPlayerFolder::Outcome::kNotAFolder:
            return at +
                   (taken.found == FileKind::kNothing ? " is not"
                                                      : " is " + std::string(KindName(taken.found)) + ", not") +
                   " a folder of the game's";
        case NewPlayerFolder::Outcome::kHoldsAPlayer:
            return at + (taken.found == FileKind::kFile
                             ? " holds a player file"
                             : " holds " + std::string(KindName(taken.found)) + " where its player file goes");
        case NewPlayerFolder::Outcome::kHoldsOthersFiles:
            return at + " holds files that are not the game's";
        case NewPlayerFolder::Outcome::kNotListed:
            return at + " is not in its folder's listing by that name";
        case NewPlayerFolder::Outcome::kInAFolderNotListed:
            return at + " stands in a folder that cannot be listed";
        case NewPlayerFolder::Outcome::kCannotList:
            return at + " cannot be listed";
        case NewPlayerFolder::Outcome::kSaveStays:
            return at + " holds a saved game, \"" + taken.save + "\", that could not be moved aside";
        default:
            return "The folder " + at + " could not be made";
    }
}

// The folder of the default player, or of the first folder beside it, "Nameless Wonder 2", 3, ...
std::string DefaultPlayerFolder(int n) {
    return n == 1 ? kDefaultPlayerName : std::string(kDefaultPlayerName) + " " + IntToText(n);
}

// The default player whose file reads where a fresh one would go: in its own folder (its file made
// since start-up, or in a players folder that cannot be listed, where only this finds it), or in one
// beside it that an earlier start made, as far as they follow one another. Only a player of its name,
// read through no link: a link there is someone's own, and another player's file never becomes the
// default player. Taken as it stands, never written over. Null where there is none.
PlayerPtr DefaultPlayerThatReads(const std::string& playersPath) {
    const std::string players = g_userPath + playersPath;
    for (int n = 1; n <= kNumberedNames && EntryType(players + DefaultPlayerFolder(n)) != FileKind::kNothing; ++n) {
        const std::string folder = DefaultPlayerFolder(n);
        if (FoundByNameAlone(playersPath, folder) != ByName::kPlayerFile) continue;
        auto player = std::make_shared<Player>();
        if (player->LoadFromFile(playersPath, folder) != -7 && player->name == kDefaultPlayerName) return player;
    }
    return nullptr;
}

// Where a fresh default player's file goes, held in `held` until it is written: the folder, and,
// where it is not the default player's own, why not (for the line that names it once the file is
// written).
struct DefaultPlace {
    std::string folder;  // "" where none can be had
    std::string whyBeside;
};

// Its own as it stands where only its player file was removed; its own, taken up as a new player's,
// where it is free or its player was lost (that player's saves kept aside, never continued or
// counted as the fresh player's); else the first folder beside it that can be had as a new
// player's.
DefaultPlace FolderForDefaultPlayer(const std::string& playersPath, NewPlayerFolder& held) {
    const std::string players = g_userPath + playersPath;
    const NewPlayerFolder::Taken own = held.Take(playersPath, kDefaultPlayerName, NewPlayerFolder::Way::kAsItStandsToo);
    if (own.Had()) return {kDefaultPlayerName, ""};
    // Where no folder can be made there, none can beside it: the caller says that no player is saved.
    if (own.outcome == NewPlayerFolder::Outcome::kCannotMake) return {};
    const std::string why = DefaultFolderRefused(players + kDefaultPlayerName, own);
    for (int n = 2; n <= kNumberedNames; ++n) {
        // Each taken as a new player's folder is: one an earlier start made, and was stopped in before
        // the player's file came, is taken up again.
        const std::string beside = DefaultPlayerFolder(n);
        const NewPlayerFolder::Taken taken = held.Take(playersPath, beside);
        if (taken.outcome == NewPlayerFolder::Outcome::kCannotMake) break;
        if (taken.Had()) return {beside, why};
    }
    SayOnStandardError(why + ", and no folder beside it could be made for a fresh \"" + kDefaultPlayerName + "\".");
    return {};
}

// A copy of the default player, reset where it stands, moves into the default player's own folder
// where there is none, or where that folder holds no player (NewPlayerFolder): its file goes there
// in one rename that never replaces anything, so that at every moment exactly one file holds its
// games, and a later start finds one player whatever step a run ended at. Its old folder goes only
// when nothing is left in it, anything else there being the person's own. A copy whose folder is a
// link stays: what the link leads to is someone's own folder, and nothing is taken out of it. Where
// a step fails, the copy stays where it stands, reset, and standard error says so.
void MoveIntoDefaultFolder(Player& player, const std::string& playersPath) {
    const std::string players = g_userPath + playersPath;
    const std::string copyFolder = players + player.folderName;
    const std::string defaultFolder = players + kDefaultPlayerName;
    const std::string stays = "; \"" + player.name + "\" is reset where it stands, in \"" + copyFolder + "\".";
    if (EntryType(copyFolder) != FileKind::kFolder) {
        SayOnStandardError("\"" + copyFolder + "\" is " + KindName(EntryType(copyFolder)) +
                           ", not a folder of the game's, and nothing is moved out of it" + stays);
        return;
    }
    NewPlayerFolder folder;
    const NewPlayerFolder::Taken taken = folder.Take(playersPath, kDefaultPlayerName);
    if (!taken.Had()) {
        SayOnStandardError(DefaultFolderRefused(defaultFolder, taken) + stays);
        return;
    }
    FileIdentity moved;
    const std::string file = copyFolder + "/" + kPlayerFileName;
    const int error = RenameNoReplace(file, defaultFolder + "/" + kPlayerFileName, &moved);
    if (error != 0) {
        SayOnStandardError("The player file \"" + file + "\" could not be moved into \"" + defaultFolder + "\" (" +
                           std::strerror(error) + ")" + stays);
        return;
    }
    folder.Keep();
    player.folderName = kDefaultPlayerName;
    // The file the game wrote, as the rename left it: never read again for its own move.
    player.fileAsKnown = moved;
    player.fileRefused = {};
    // The reset took out what writes cut short left there.
    if (!DeleteEmptyDir(copyFolder) && HoldsOnly(copyFolder, IsLeftTemporaryName)) {
        SayOnStandardError("The folder \"" + copyFolder + "\" that \"" + player.name +
                           "\" moved out of could not be removed; it holds no player.");
    }
}

// How a reset of the default player ended, for the players menu.
enum class ResetOutcome { kDone, kNotDone, kSaveStays };

// Resets the default player, or a copy of it read from a folder of another name, its records and
// the rest of its folder kept: its file is written anew with an empty password and the finished
// games it holds in memory, and only then do its saved games go (what the game kept aside as
// damaged stays). Its file is never absent meanwhile. A copy then moves into the default player's
// own folder where it can; where a save stays, it stays too, with the save.
ResetOutcome ResetDefaultPlayer(Player& player, const std::string& playersPath) {
    const int reset = player.ResetInPlace(playersPath, "");
    if (reset == 0) {
        SayOnStandardError("The player \"" + player.name + "\" is reset in \"" + g_userPath + playersPath +
                           player.folderName + "\", but a saved game stays there.");
        return ResetOutcome::kSaveStays;
    }
    if (reset != 1) return ResetOutcome::kNotDone;
    if (player.folderName != kDefaultPlayerName) MoveIntoDefaultFolder(player, playersPath);
    return ResetOutcome::kDone;
}

}  // namespace

void InitUniverse() {
    static bool done = false;
    if (done) return;
    done = true;
    InitGlobals();
    InitParser();
    InitMixer();
    InitPlayers();
    InitParticle();
}

int Universe::DeleteCurrentPlayer() {
    return Guarded("universe:Universe.DeleteCurrentPlayer() ", 0, [&] {
        Player& player = Deref(At(playersArray, currentPlayerIndex));
        // The default player is never deleted: it is reset, and stays in the list.
        if (player.name == kDefaultPlayerName) {
            const ResetOutcome reset = ResetDefaultPlayer(player, playersPath);
            return reset == ResetOutcome::kDone ? 0 : reset == ResetOutcome::kSaveStays ? -2 : -1;
        }
        if (player.DeletePlayer(playersPath, "", 1) != 1) return 0;

        At(playersArray, currentPlayerIndex) = nullptr;
        size_t kept = 0;
        for (size_t i = 0; i < playersArray.size(); ++i) {
            if (playersArray[i]) playersArray[kept++] = playersArray[i];
        }
        playersArray.resize(kept);

        // Everything after this expects a current player: never leave the list empty.
        if (playersArray.empty()) AddDefaultPlayer();
        if (playersArray.empty()) AddUnsavedDefaultPlayer();

        currentPlayerIndex = 0;
        for (size_t i = 0; i < playersArray.size(); ++i) {
            if (playersArray[i] && playersArray[i]->name == kDefaultPlayerName)
                currentPlayerIndex = static_cast<int>(i);
        }
        return 0;
    });
}

int Universe::SaveHeldGames() {
    return Guarded("universe:Universe.SaveHeldGames() ", 0, [&] {
        for (const PlayerPtr& player : playersArray) {
            if (player) player->SaveHeldGames(playersPath);
        }
        return 0;
    });
}

int Universe::Unlink() {
    return Guarded("universe:Universe.Unlink() ", 0, [&] {
        for (PlayerPtr& player : playersArray) {
            if (!player) continue;
            player->Unlink();
            player = nullptr;
        }
        playersArray = {};

        for (PackPtr& pack : packsArray) {
            if (!pack) continue;
            pack->Unlink();
            pack = nullptr;
        }
        packsArray = {};

        if (currentGame) currentGame->Unlink();
        currentGame = nullptr;

        DialogImage = nullptr;
        MenuBackgroundImage = nullptr;

        // A universe whose start-up did not finish may lack some of these.
        for (MenuButtonPtr* button :
             {&buttonQuitToMain, &buttonQuitCompletely, &buttonNewFromThisLevel, &buttonNewGame}) {
            if (*button) (*button)->Unlink();
            *button = nullptr;
        }
        for (SoundPtr* sound : {&sndButtonClick, &sndButtonStartGame, &sndButtonQuit, &sndButtonCancel}) {
            if (*sound) (*sound)->Unlink();
            *sound = nullptr;
        }

        cursorImage = nullptr;
        languageStringsArray = {};
        return 0;
    });
}

int Universe::AddPlayer(const std::string& name) {
    return Guarded("universe:Universe.AddPlayer() ", 0, [&] {
        const std::string folder = g_userPath + playersPath;
        const std::string trimmed = TrimText(name);
        for (const std::string& entry : LoadDir(folder)) {
            if (entry == trimmed && FileType(folder + entry) == FileKind::kFolder) return -5;
        }
        const size_t before = playersArray.size();
        std::vector<PlayerPtr> grown = AppendNewPlayer(playersArray);
        // A failed append hands back an empty array; taking it would drop every player.
        if (grown.size() != before + 1) RuntimeError("Could not add a player");
        // Only a player that is on disk joins the list: one that is not would silently lose
        // every game it finishes.
        const int created = Deref(grown.back()).CreateNewPlayer(playersPath, name, "");
        if (created != 1) return created == 0 ? -6 : created;
        playersArray = grown;
        return 0;
    });
}

int Universe::AddDefaultPlayer() {
    return Guarded("universe:Universe.AddDefaultPlayer() ", -1, [&] {
        const std::string players = g_userPath + playersPath;
        const std::string folder = players + kDefaultPlayerName;
        // Something that is not a folder stands where the default player's folder goes: it is
        // the player's own, so it is moved aside, never deleted, and the player is told.
        if (FileType(folder) != FileKind::kFolder && HasEntry(players, kDefaultPlayerName)) {
            MoveAside(folder);
        }
        PlayerPtr player = DefaultPlayerThatReads(playersPath);
        if (!player) {
            NewPlayerFolder held;
            const DefaultPlace place = FolderForDefaultPlayer(playersPath, held);
            if (place.folder.empty()) return -1;
            player = std::make_shared<Player>();
            // What was kept aside for it, or made, is given back as this returns.
            if (WriteDefaultPlayer(*player, place.folder) != 1) return -1;
            held.Keep();
            // Said once it is so: a write that failed leaves it playing nowhere.
            if (!place.whyBeside.empty()) {
                SayOnStandardError(place.whyBeside + ", so a fresh \"" + kDefaultPlayerName + "\" plays in \"" +
                                   players + place.folder + "\".");
            }
        }
        playersArray.push_back(player);
        return static_cast<int>(playersArray.size()) - 1;
    });
}

int Universe::WriteDefaultPlayer(Player& player, const std::string& folderName) {
    player.name = kDefaultPlayerName;
    player.folderName = folderName;
    Deref(player.password).UpdateHash(std::string(kDefaultPlayerName) + kPasswordPadding + "|");
    return player.SaveToFile(playersPath);
}

void Universe::AddUnsavedDefaultPlayer() {
    keepsNoPlayer_ = true;
    auto player = std::make_shared<Player>();
    player->name = kDefaultPlayerName;
    Deref(player->password).UpdateHash(std::string(kDefaultPlayerName) + kPasswordPadding + "|");
    playersArray.push_back(player);
    SayOnStandardError("No player could be saved in \"" + g_userPath + playersPath + "\": \"" + kDefaultPlayerName +
                       "\" plays, and none of the games of this run will be kept.");
}

InTheWay Universe::WhatKeepsThePlayersGames() const {
    const std::string players = g_userPath + playersPath;
    if (keepsNoPlayer_) {
        const InTheWay inTheWay = WhatKeepsFromWritingIn(players);
        if (!inTheWay.said.empty()) return inTheWay;
        return {"no player's file could be written in \"" + players + "\"", "make room on its disk"};
    }
    if (playersArray.empty()) return {};
    const Player& player = Deref(At(playersArray, currentPlayerIndex));
    return WhatKeepsFromWriting(players + player.folderName + "/" + kPlayerFileName);
}

int Universe::GetThisPartyStarted() { return 0; }

bool HoldsCountOfSave(const Player* player, const Pack* pack) {
    return player && pack && player->HoldsCountOf(pack->saveName);
}

bool WriteHeldCountOfSave(Player* player, const Pack* pack, const std::string& playersPath) {
    return !player || !pack || player->WriteHeldCountOf(playersPath, pack->saveName);
}

int Universe::ContinueExists() {
    return Guarded("universe:Universe.ContinueExists() ", 0, [&] {
        // Without a player or a pack there is nothing that could have been saved.
        if (playersArray.empty() || packsArray.empty()) return 0;
        const Player& player = Deref(At(playersArray, currentPlayerIndex));
        const Pack& pack = Deref(At(packsArray, currentPackIndex));
        // A save too large, damaged or that cannot be read is there all the same: Continue and the
        // abandon question keep it from a new game's save, and continuing it keeps it aside and
        // says so. One that continues nothing (blanks alone) is none.
        return SavedGameIsThere(SavedGamePath(playersPath, player.folderName, pack.saveName)) ? 1 : 0;
    });
}

int Universe::LoadButtonSounds() {
    return Guarded("universe:Universe.LoadButtonSounds() ", 0, [&] {
        buttonSoundXML = ReadFileToString(g_dataPath + "data/sounds/sound.xml", 0, kMaxPackXmlBytes);

        sndButtonClick = std::make_shared<Sound>();
        sndButtonStartGame = std::make_shared<Sound>();
        sndButtonCancel = std::make_shared<Sound>();
        sndButtonQuit = std::make_shared<Sound>();

        // Buttons click whatever the effect volume: their sounds are always loaded.
        const std::string folder = g_dataPath + "data/sounds/";
        sndButtonClick->LoadFromXML(ExtractTagFromXML(buttonSoundXML, "button_click", 0), folder, 0);
        sndButtonStartGame->LoadFromXML(ExtractTagFromXML(buttonSoundXML, "button_startgame", 0), folder, 0);
        sndButtonQuit->LoadFromXML(ExtractTagFromXML(buttonSoundXML, "button_quit", 0), folder, 0);
        sndButtonCancel->LoadFromXML(ExtractTagFromXML(buttonSoundXML, "button_cancel", 0), folder, 0);
        return 0;
    });
}

std::string Universe::GetLocalizedString(const std::string& key) {
    return Guarded("universe:Universe.GetLocalizedString() ", std::string(), [&]() -> std::string {
        for (const std::string& entry : languageStringsArray) {
            if (GetDataFromXML(entry, "name") == key) return GetLocalizedStringFromXML(entry, g_language);
        }
        return key;
    });
}

std::string LocalizedText(const std::string& key) { return Deref(g_gameUniverse).GetLocalizedString(key); }
