// Player profiles: creating, loading, saving and deleting a player's folder and its
// "player.xml", the password and statistics digests, and turning an abandoned save into a record.
#include "players/players.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/arrays.h"
#include "core/globals.h"
#include "core/io.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "players/savedgame.h"
#include "text/parser.h"

namespace {

// The paddings are mixed into the digests that every stored player file carries: they must stay
// byte for byte. The saved game's is with the rest of the saved game.
const char kPasswordPadding[] = "|Here comes nonsense to fill a digest.  4471qkw%&!Z^|";
const char kStatsPadding[] = "kindly leave this alone.  Tampering is lame. %!@K^Tzq59173|";
static_assert(sizeof(kPasswordPadding) - 1 == 53);
static_assert(sizeof(kStatsPadding) - 1 == 59);

const char kPlayerFileComment[] =
    "<!-- CAREFUL!  IF YOU CHANGE THESE VALUES, YOUR PLAYER ACCOUNT WILL STOP WORKING! -->";

std::string PasswordText(const std::string& playerName, const std::string& pass) {
    return playerName + kPasswordPadding + pass + "|";
}

std::string PlayerFolder(const std::string& playersFolder, const std::string& folderName) {
    return g_userPath + playersFolder + folderName;
}

// A player of many years has tens of thousands of records, whose reading takes seconds in a
// sanitizer build: the caller's hook runs every so many of them, not after the whole file.
void AfterRecord(const std::function<void()>& betweenSteps, size_t index) {
    constexpr size_t kRecordsBetweenCalls = 256;
    if (betweenSteps && index % kRecordsBetweenCalls == kRecordsBetweenCalls - 1) betweenSteps();
}

// Said on standard error: a line in the debug log would end the next game start, and a player
// whose games are not kept must hear of it, once: a later save that fails alike (the end of the
// run's, after the game over's) has nothing to add but what it loses. `said` holds the last said.
void SayNotSaved(const std::string& playerName, const std::string& why, std::string& said) {
    const std::string line = "The player \"" + playerName + "\" could not be saved: " + why;
    if (line == said) return;
    said = line;
    SayOnStandardError(line);
}

// Every file the game writes ends with the closing tag of its last element, a record's or, without
// records, the player's: a text that ends otherwise was cut short (a full disk, a copy broken off),
// and its last record, or its digest over the records, would pass for a hand's tampering.
bool EndsWhole(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    const std::string_view whole(text.data(), end);
    return whole.ends_with("</gameStat>") || whole.ends_with("</player>");
}

// The counted saves, each a leaf of the player element holding the pack's save name, a blank and
// the digest, which has no blank in it; nothing where there are none, as files before them were.
constexpr const char* kCountedSaveTag = "countedSave";

std::string CountedSavesXML(const std::map<std::string, std::string>& counted) {
    std::string xml;
    for (const auto& [saveName, digest] : counted) xml += GetXMLfromData(kCountedSaveTag, saveName + " " + digest, 0);
    return xml;
}

// A save name may hold blanks, the digest none. A leaf without a blank or a digest is left out, and
// one garbled otherwise names no save the game has: at worst a save counted once more, never a game
// left out of the records.
std::map<std::string, std::string> ReadCountedSaves(const std::string& playerElement) {
    std::map<std::string, std::string> counted;
    for (const std::string& leaf : ExtractListFromXML(playerElement, kCountedSaveTag)) {
        const std::string text = GetDataFromXML(leaf, kCountedSaveTag);
        const size_t blank = text.rfind(' ');
        if (blank == std::string::npos || blank + 1 == text.size()) continue;
        counted[text.substr(0, blank)] = text.substr(blank + 1);
    }
    return counted;
}

// "1 game", "2 games", ...
std::string GamesText(size_t count) {
    return LongToText(static_cast<int64_t>(count)) + (count == 1 ? " game" : " games");
}

// What the end of a run could not write: that many games of the player's, or, with none, the player
// itself.
void SayLost(const std::string& playerName, size_t games) {
    const std::string who =
        (games == 0 ? std::string("The") : GamesText(games) + " of the") + " player \"" + playerName;
    SayOnStandardError(who + "\" could not be saved, and " + (games > 1 ? "are" : "is") + " lost.");
}

void SayNotAbandoned(const std::string& savePath) {
    SayOnStandardError("The saved game \"" + savePath +
                       "\" is not abandoned: its record could not be written, and it stays.");
}

// What the game itself leaves in a folder it holds no player in: the copies it kept aside as
// damaged (what a deletion leaves) and the temporaries of writes cut short (a creation killed
// before its file was written).
bool IsLeftByTheGame(const std::string& name) { return IsKeptAsDamagedName(name) || IsLeftTemporaryName(name); }

}  // namespace

bool IsKeptPlayerFileName(const std::string& name) {
    const std::string file = kPlayerFileName;
    return name.starts_with(file) && name.rfind(".damaged") == file.size() && IsKeptAsDamagedName(name);
}

std::string NoFileSaid(const std::string& path) {
    if (FileType(path) == FileKind::kFile || EntryType(path) == FileKind::kNothing) return "";
    return KindNameAt(path);
}

PlayersListing ListPlayersFolder(const std::string& playersFolder) {
    PlayersListing listing;
    listing.listed = ListLatin1NamesThroughLink(g_userPath + playersFolder, listing.entries);
    // Anything else that cannot be listed (nothing there, a file) hides no player.
    listing.unlisted = !listing.listed && FileType(g_userPath + playersFolder) == FileKind::kFolder;
    return listing;
}

ByName FoundByNameAlone(const std::string& playersFolder, const std::string& folderName) {
    const std::string folder = PlayerFolder(playersFolder, folderName);
    if (EntryType(folder) != FileKind::kFolder) return ByName::kNothing;
    return EntryType(folder + "/" + kPlayerFileName) == FileKind::kFile ? ByName::kPlayerFile : ByName::kFolder;
}

NewPlayerFolder::Taken NewPlayerFolder::Take(const std::string& playersFolder, const std::string& name, Way way) {
    GiveBack();
    // The name becomes a folder name: one that would land outside the players folder, or on the
    // players folder itself, can never be made.
    if (!IsSafePlayerName(name)) return {Outcome::kCannotMake};
    path_ = PlayerFolder(playersFolder, name);
    const PlayersListing players = ListPlayersFolder(playersFolder);
    const FileKind found = EntryType(path_);
    const bool asItStands = way == Way::kAsItStandsToo;
    // In a players folder that cannot be listed, the default player's own folder is found by its
    // name alone, and had only as it stands.
    const bool byName = asItStands && players.unlisted && FoundByNameAlone(playersFolder, name) != ByName::kNothing;
    if (!std::binary_search(players.entries.begin(), players.entries.end(), name) && !byName) {
        // Something there that the listing did not show by this exact name belongs to someone else:
        // never write over it.
        if (found != FileKind::kNothing)
            return {players.listed ? Outcome::kNotListed : Outcome::kInAFolderNotListed, found};
        if (!CreateDir(path_)) return {Outcome::kCannotMake};
        made_ = true;
        return {Outcome::kMade};
    }
    if (found != FileKind::kFolder) return {Outcome::kNotAFolder, found};
    // Every decision below is the one listing's.
    std::vector<std::string> names;
    if (!ListWholeFolderNoLink(path_, names)) {
        return {byName ? Outcome::kInAFolderNotListed : Outcome::kCannotList, found};
    }
    if (std::binary_search(names.begin(), names.end(), std::string(kPlayerFileName))) {
        return {byName ? Outcome::kInAFolderNotListed : Outcome::kHoldsAPlayer,
                byName ? found : EntryType(path_ + "/" + kPlayerFileName)};
    }
    const bool keptPlayerFile = std::any_of(names.begin(), names.end(), IsKeptPlayerFileName);
    if (asItStands && !keptPlayerFile) return {Outcome::kAsItStands};
    if (byName) return {Outcome::kInAFolderNotListed, found};
    // A player whose file was found damaged and kept aside in the folder is gone, and so is one
    // deleted where only kept copies stayed, or one whose creation was cut short: the name is free
    // again. Any other folder of that name is someone else's.
    if (!keptPlayerFile && !std::all_of(names.begin(), names.end(), IsLeftByTheGame)) {
        return {Outcome::kHoldsOthersFiles};
    }
    // The saved games there are no games of the new player's, never to be continued or recorded as
    // its own: kept aside as damaged files are, before the player's file comes. Where one cannot
    // be, the folder is not taken, and the caller says so; those kept aside go back with it.
    for (const std::string& save : SavedGamesAmong(path_, names)) {
        const std::string kept = KeepAsDamaged(save);
        if (kept.empty()) return {Outcome::kSaveStays, FileKind::kNothing, save};
        SayOnStandardError("The saved game \"" + save + "\" is no game of the player taking up \"" + path_ +
                           "\"; it is kept as \"" + kept + "\".");
        keptSaves_.emplace_back(save, kept);
    }
    return {Outcome::kTakenUp};
}

void NewPlayerFolder::GiveBack() {
    // Made just now, it goes only as it was made, empty: whatever someone put in it meanwhile keeps
    // it. Taken up, it gets its saves back, never over anything put in their place.
    if (made_) DeleteEmptyDir(path_);
    for (const auto& [save, kept] : keptSaves_) {
        if (const int error = RenameNoReplace(kept, save); error != 0) {
            SayOnStandardError("The saved game kept as \"" + kept + "\" could not be put back as \"" + save + "\" (" +
                               std::strerror(error) + "); it stays kept aside.");
        } else {
            SayOnStandardError("The saved game kept as \"" + kept + "\" is back as \"" + save + "\": \"" + path_ +
                               "\" is not taken up after all.");
        }
    }
    Keep();
}

void NewPlayerFolder::Keep() {
    made_ = false;
    keptSaves_.clear();
}

int IsSafePlayerName(const std::string& name) {
    if (TrimText(name).empty() || name == "." || name == "..") return 0;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return 0;
    return 1;
}

void InitPlayers() {
    static bool done = false;
    if (done) return;
    done = true;
    InitGameStats();
}

Player::Player() {
    Guarded("player:Player.New() ", 0, [&] {
        password = std::make_shared<Hash>();
        gameStatsHash = std::make_shared<Hash>();
        return 0;
    });
}

int Player::Unlink() {
    return Guarded("player:Player.Unlink() ", 0, [&] {
        for (auto& stat : gameStatsArray) stat = nullptr;
        heldGames = {};
        return 0;
    });
}

int Player::TestPassword(const std::string& pass) { return Deref(password).TestHash(PasswordText(name, pass)); }

int Player::CreateNewPlayer(const std::string& playersFolder, const std::string& newName, const std::string& pass) {
    return Guarded("player:Player.CreateNewPlayer() ", 0, [&] {
        const std::string trimmed = TrimText(newName);
        NewPlayerFolder folder;
        const NewPlayerFolder::Taken taken = folder.Take(playersFolder, trimmed);
        if (taken.outcome == NewPlayerFolder::Outcome::kSaveStays) {
            SayOnStandardError("The saved game \"" + taken.save + "\" could not be moved aside, so \"" +
                               PlayerFolder(playersFolder, trimmed) + "\" is not taken up for another player.");
        }
        if (!taken.Had()) return taken.RefusalCode();
        const std::string oldName = name;
        const std::string oldFolderName = folderName;
        const std::string oldPassword = Deref(password).hash;
        name = trimmed;
        folderName = trimmed;
        Deref(password).UpdateHash(PasswordText(trimmed, pass));
        const int saved = SaveToFile(playersFolder);
        if (saved == 1) {
            folder.Keep();
        } else {
            // The folder goes back as this returns.
            name = oldName;
            folderName = oldFolderName;
            Deref(password).hash = oldPassword;
        }
        return saved;
    });
}

int Player::LoadFromFile(const std::string& playersFolder, const std::string& fromFolder,
                         const std::function<void()>& betweenSteps, FileRead* read) {
    return Guarded("player:Player.LoadFromFile() ", 0, [&] {
        if (read) *read = FileRead::kMissing;
        if (!IsSafePlayerName(fromFolder)) return -7;
        const std::string path = PlayerFolder(playersFolder, fromFolder) + "/" + kPlayerFileName;
        // Taken before the reading: a change made meanwhile is found at the next look.
        const FileIdentity identity = IdentityOf(path);
        // Read quietly: a line in the debug log would end the next game start, and a file of the
        // player's that cannot be read is said by the caller, on standard error.
        std::string text;
        const FileRead found = ReadFileUpTo(path, kMaxPlayerFileBytes, text);
        if (read) *read = found;
        if (betweenSteps) betweenSteps();
        if (found != FileRead::kRead) return -7;
        const int loaded = LoadFromText(fromFolder, text, betweenSteps);
        // A tamper report that raised leaves the player loaded all the same.
        if (loaded != -7) {
            fileAsKnown = identity;
            fileRefused = {};
        }
        return loaded;
    });
}

int Player::ReadAgainIfChanged(const std::string& playersFolder, const std::function<void()>& betweenSteps) {
    return ReadAgain(playersFolder, betweenSteps, true);
}

int Player::ReadAgain(const std::string& playersFolder, const std::function<void()>& betweenSteps, bool writeNow) {
    return Guarded("player:Player.ReadAgain() ", 0, [&] {
        if (!IsSafePlayerName(folderName)) return 1;
        const std::string path = PlayerFolder(playersFolder, folderName) + "/" + kPlayerFileName;
        const FileIdentity now = IdentityOf(path);
        if (now == fileAsKnown || now.kind == FileIdentity::Kind::kNothing) return 1;
        if (now == fileRefused) return -7;
        FileRead read = FileRead::kMissing;
        const int loaded = LoadFromFile(playersFolder, folderName, betweenSteps, &read);
        if (loaded != -7) return 1;
        // Changed by someone else and not to be taken: what the game holds stays, and the file is
        // never written over unread. A damaged one is kept aside as start-up keeps one, and one
        // that cannot be read stays as it is, as start-up leaves it.
        if (read != FileRead::kFailed) {
            std::string kept;
            const WriteOver way = MakeWayToWrite(path, read, false, kept);
            if (way == WriteOver::kFree) return 1;
            if (way == WriteOver::kKeptAside) {
                SayOnStandardError("The player file \"" + path + "\" changed and is damaged; it is kept as \"" + kept +
                                   "\", and \"" + name + "\" is written anew at once from the games the game holds.");
                fileAsKnown = IdentityOf(path);
                // Until it is written anew, the disk holds none of the player's games: a run that
                // ended first would lose them all.
                writeAnew = true;
                if (writeNow) SaveToFile(playersFolder);
                return 1;
            }
        }
        fileRefused = now;
        const std::string noFile = read == FileRead::kFailed ? NoFileSaid(path) : "";
        const std::string why = !noFile.empty()             ? "is now " + noFile + ", not a file the game reads"
                                : read == FileRead::kFailed ? "cannot be read"
                                                            : "is damaged, and could not be moved aside";
        SayOnStandardError("The player file \"" + path + "\" changed and " + why + "; \"" + name +
                           "\" keeps the games the game holds, and the file is not written over.");
        return -7;
    });
}

int Player::LoadFromText(const std::string& fromFolder, const std::string& text,
                         const std::function<void()>& betweenSteps) {
    return Guarded("player:Player.LoadFromText() ", 0, [&] {
        if (!IsSafePlayerName(fromFolder)) return -7;
        const std::string element = ExtractTagFromXML(text, "player", 0);
        // An empty, garbled or cut file: no player can be made of it, and none is.
        if (element.empty() || TrimText(GetDataFromXML(element, "name")).empty()) return -7;
        // Record i is the i-th "gameStat" element, and a count beyond its elements gives empty
        // records. More records than the file could hold were never written by the game: each
        // takes far more memory than the few bytes such a record takes on disk.
        const int count = CountTagsInXML(text, "gameStat");
        if (static_cast<int64_t>(count) > static_cast<int64_t>(text.size()) / kMinGameRecordBytes) return -7;
        if (!EndsWhole(text)) return -7;

        // The games not yet written belong to the folder they were played in, with the saves they
        // count.
        if (fromFolder != folderName) {
            heldGames.clear();
            writeAnew = false;
        }
        countedSaves = ReadCountedSaves(element);
        // The name shown comes from the file; the records stay in the folder they were read from.
        folderName = fromFolder;
        name = GetDataFromXML(element, "name");
        Deref(password).hash = GetDataFromXML(element, "password");
        const std::string storedStatsHash = GetDataFromXML(element, "gameStatsHash");
        SetIntFromXML(playerIsTamperedWith, element, "playerIsTamperedWith");

        // One pass over the records: each is read, digested and kept, and its digest joins the
        // statistics digest's text, as CalculateGamestatHashes makes it.
        ElementWalk walk(text, "gameStat");
        std::vector<GameStatPtr> loaded;
        loaded.reserve(static_cast<size_t>(count) + heldGames.size());
        std::string digests = std::string(kStatsPadding) + name;
        digests.reserve(digests.size() + static_cast<size_t>(count) * 32);
        for (int i = 0; i < count; ++i) {
            auto stat = std::make_shared<GameStat>();
            stat->XMLtoData(walk.NextText());
            stat->UpdateStatHash();
            digests += Deref(stat->dataHash).hash;
            loaded.push_back(std::move(stat));
            AfterRecord(betweenSteps, static_cast<size_t>(i));
        }
        // A game the file does not hold yet is never dropped by reading it.
        for (const HeldGame& held : heldGames) loaded.push_back(held.record);
        gameStatsArray = std::move(loaded);
        Deref(gameStatsHash).UpdateHash(digests);
        const bool verified = Deref(gameStatsHash).hash == storedStatsHash;
        // The file is verified on its own records; the digest held then covers the unwritten ones
        // too, as AddGameStat left it.
        if (!heldGames.empty()) {
            for (const HeldGame& held : heldGames) digests += Deref(Deref(held.record).dataHash).hash;
            Deref(gameStatsHash).UpdateHash(digests);
        }
        if (verified) return 1;
        if (heldGames.empty()) Deref(gameStatsHash).hash = storedStatsHash;
        playerIsTamperedWith = 1;
        return ThrowError(-12, "Game Stats for \"" + name + "\" have been changed");
    });
}

GameStatPtr Player::DeleteCurrentSavedGame(const std::string& playersFolder, const std::string& saveName) {
    return Guarded("player:Player.DeleteCurrentSavedGame() ", GameStatPtr(), [&]() -> GameStatPtr {
        std::string path;
        SaveFileDigests digests;
        const GameStatPtr stat = AbandonedGameRecord(playersFolder, saveName, path, digests);
        if (stat) EndSavedGame(path);
        return stat;
    });
}

int Player::AbandonSavedGame(const std::string& playersFolder, const std::string& saveName) {
    return Guarded("player:Player.AbandonSavedGame() ", 0, [&] {
        std::string path;
        SaveFileDigests digests;
        const GameStatPtr record = AbandonedGameRecord(playersFolder, saveName, path, digests);
        if (!record) return 0;
        // Recorded already (by a run that ended before its save went, or by a game over whose
        // record a full disk still holds): it goes now, counted once, a count held written first.
        if (IsCounted(saveName, digests)) {
            if (!WriteHeldCountOf(playersFolder, saveName)) {
                SayNotAbandoned(path);
                return -1;
            }
            EndSavedGame(path);
            return 1;
        }
        // The save reads the file first where it changed since, its games joining those held; a
        // game held but not yet written goes into the file with this one, and the save's digest
        // with the record, so that a run ended before the save goes never counts it again.
        AddGameStat(record, {saveName, digests.sealed});
        const GameStatPtr added = gameStatsArray.back();
        if (SaveToFile(playersFolder) != 1) {
            // Held, the record would reach the file later while the save stays: the game counted
            // twice, or, the save gone, only in memory until then. Nothing changes instead.
            std::erase(gameStatsArray, added);
            std::erase_if(heldGames, [&](const HeldGame& held) { return held.record == added; });
            CalculateGamestatHashes();
            SayNotAbandoned(path);
            return -1;
        }
        // The save goes last: a run ended before this keeps the game, to be continued or abandoned.
        EndSavedGame(path);
        return 1;
    });
}

GameStatPtr Player::AbandonedGameRecord(const std::string& playersFolder, const std::string& saveName,
                                        std::string& path, SaveFileDigests& digests) {
    return Guarded("player:Player.AbandonedGameRecord() ", GameStatPtr(), [&]() -> GameStatPtr {
        // Both names become a path to a file that the caller deletes: the game's own checks.
        path = SavedGamePath(playersFolder, folderName, saveName);
        if (path.empty()) return nullptr;
        // A damaged save gives no record, and is kept aside rather than written over by the new game.
        const std::string text = ReadSavedGame(path, "the new game starts");
        if (text.empty()) return nullptr;

        const std::string saveData = ExtractTagFromXML(text, "saveData", 0);
        const std::string saveHash = ExtractTagFromXML(text, "saveHash", 0);
        digests = DigestsOfSave(text);
        const bool untouched = SaveDigest(saveData) == GetDataFromXML(saveHash, "saveHash");

        auto stat = std::make_shared<GameStat>();
        stat->XMLtoData(ExtractTagFromXML(saveData, "gameStat", 0));
        // The save holds the level about to be played; the finished record holds the last one
        // reached. A hand-made lowest level stays put instead of wrapping to the highest.
        if (stat->level > INT_MIN) stat->level -= 1;
        if (!untouched) stat->cheatEnabled = 1;
        return stat->time > 0 ? stat : nullptr;
    });
}

int Player::SaveToFile(const std::string& playersFolder, int64_t maxBytes) {
    return Guarded("player:Player.SaveToFile() ", 0, [&] {
        if (!IsSafePlayerName(folderName)) {
            SayNotSaved(name, "it has no folder.", notSavedSaid);
            return -2;
        }
        const std::string folder = PlayerFolder(playersFolder, folderName);
        if (FileType(folder) != FileKind::kFolder) {
            SayNotSaved(name, "its folder \"" + folder + "\" is missing.", notSavedSaid);
            return -2;
        }
        const std::string path = folder + "/" + kPlayerFileName;
        // The game writes over only what it read, or what is not there: a file changed since is
        // read first, its games joining those held, and one that cannot be read stays as it is. That
        // is said once for each such file, by ReadAgain, which says too that the games are held and
        // the file not written over: a save it refuses has nothing to add.
        if (ReadAgain(playersFolder, {}, false) != 1) return -1;
        CalculateGamestatHashes();

        std::map<std::string, std::string> counted = CountedWithHeld();
        const std::string leaves = GetXMLfromData("name", name, 0) +
                                   GetXMLfromData("playerIsTamperedWith", IntToText(playerIsTamperedWith), 0) +
                                   GetXMLfromData("password", Deref(password).hash, 0) +
                                   GetXMLfromData("gameStatsHash", Deref(gameStatsHash).hash, 0) +
                                   CountedSavesXML(counted);
        // The text is made in place, front to back: a player of many years writes hundreds of
        // megabytes, which every copy of it would pay for again.
        std::string text = std::string(kPlayerFileComment) + "\n" + GetXMLfromData("player", leaves, 1);
        if (gameStatsArray.empty()) {
            ThrowError(1, "NO GAMESTATS!");
        } else {
            ThrowError(1, "GAMESTATS TO SAVE: " + IntToText(static_cast<int>(gameStatsArray.size())));
            // A game on the classic pack takes some 250 bytes.
            text.reserve(text.size() + gameStatsArray.size() * 256);
            for (size_t i = 0; i < gameStatsArray.size(); ++i) {
                if (!gameStatsArray[i]) continue;
                text += '\n';
                text += gameStatsArray[i]->DataToXML();
                ThrowError(1, "SAVING GAMESTAT " + IntToText(static_cast<int>(i)));
            }
        }
        // Written, it would be found damaged at the next start and kept aside, the games with it.
        if (static_cast<int64_t>(text.size()) > maxBytes) {
            SayNotSaved(name,
                        "\"" + path + "\" would take " + LongToText(static_cast<int64_t>(text.size())) +
                            " bytes, more than the " + LongToText(maxBytes) + " the game reads back.",
                        notSavedSaid);
            return 0;
        }

        Print("Writing player file: " + path);
        // Written directly, not through the logging writer: the old file stays whole on failure.
        FileIdentity writtenAs;
        const int written = WriteWholeFile(path, text, 0444, &writtenAs);
        if (written != kWritten) {
            SayNotSaved(name, NotWrittenLine("\"{path}\" could not be written{in the way}.", path), notSavedSaid);
            return written;
        }
        fileAsKnown = writtenAs;
        fileRefused = {};
        notSavedSaid.clear();
        countedSaves = std::move(counted);
        heldGames.clear();
        writeAnew = false;
        return written;
    });
}

int Player::SaveHeldGames(const std::string& playersFolder) {
    return Guarded("player:Player.SaveHeldGames() ", 0, [&] {
        if (!HoldsUnwrittenGames()) return 1;
        if (SaveToFile(playersFolder) == 1) return 1;
        // What the failed save left held: it may have read the file again, or kept it aside.
        if (writeAnew) {
            SayLost(name, gameStatsArray.size() -
                              static_cast<size_t>(std::count(gameStatsArray.begin(), gameStatsArray.end(), nullptr)));
            return 0;
        }
        // A game whose save stays on disk as it ended, counted by nothing there, is counted once that
        // save is continued or abandoned: only the others are lost.
        std::vector<std::string> staying;
        size_t lost = 0;
        for (const HeldGame& held : heldGames) {
            const std::string path = held.counts.digest.empty()
                                         ? std::string()
                                         : SavedGamePath(playersFolder, folderName, held.counts.saveName);
            std::string text;
            if (!path.empty() && ReadFileUpTo(path, kMaxSavedGameBytes, text) == FileRead::kRead &&
                DigestsOfSave(text).sealed == held.counts.digest) {
                staying.push_back(path);
            } else {
                ++lost;
            }
        }
        if (lost > 0) SayLost(name, lost);
        for (const std::string& path : staying) {
            SayOnStandardError("A game of the player \"" + name + "\" could not be saved; its saved game \"" + path +
                               "\" stays, and counts once it is continued or abandoned.");
        }
        return 0;
    });
}

bool Player::HoldsUnwrittenGames() const { return !heldGames.empty() || writeAnew; }

bool Player::WriteHeldCountOf(const std::string& playersFolder, const std::string& saveName) {
    return !HoldsCountOf(saveName) || SaveToFile(playersFolder) == 1;
}

int Player::CalculateGamestatHashes() {
    return Guarded("player:Player.CalculateGamestatHashes() ", 0, [&] {
        std::string text = std::string(kStatsPadding) + name;
        for (const GameStatPtr& stat : gameStatsArray) {
            if (!stat) continue;
            stat->UpdateStatHash();
            text += Deref(stat->dataHash).hash;
        }
        Deref(gameStatsHash).UpdateHash(text);
        return 0;
    });
}

int Player::UpdatePassword(const std::string&, const std::string&, const std::string&) {
    return Guarded("player:Player.UpdatePassword() ", 0, [&] { return 0; });
}

int Player::AddGameStat(const GameStatPtr& stat, const CountedSave& counts) {
    return Guarded("player:Player.AddGameStat() ", 0, [&] {
        // A missing record is no finished game: storing a blank one would count a game never played.
        Deref(stat);
        const size_t before = gameStatsArray.size();
        std::vector<GameStatPtr> grown = AppendNewGameStat(gameStatsArray);
        // A failed append hands back an empty array; taking it would drop every record.
        if (grown.size() != before + 1) RuntimeError("Could not add a game record");
        gameStatsArray = grown;
        const GameStatPtr& added = gameStatsArray.back();
        added->Clone(stat);
        added->SetDate("");
        heldGames.push_back({added, counts});
        ThrowError(1, "*************** TOTAL GAMESTATS: " + IntToText(static_cast<int>(gameStatsArray.size())));
        CalculateGamestatHashes();
        return 0;
    });
}

std::map<std::string, std::string> Player::CountedWithHeld() const {
    std::map<std::string, std::string> counted = countedSaves;
    for (const HeldGame& held : heldGames) {
        if (!held.counts.digest.empty()) counted[held.counts.saveName] = held.counts.digest;
    }
    return counted;
}

bool Player::IsCounted(const std::string& saveName, const SaveFileDigests& save) const {
    const std::map<std::string, std::string> counted = CountedWithHeld();
    const auto found = counted.find(saveName);
    if (found == counted.end()) return false;
    return found->second == save.sealed || (!save.wholeFile.empty() && found->second == save.wholeFile);
}

bool Player::HoldsCountOf(const std::string& saveName) const {
    // Kept aside, the file holds none of what it said until it is written anew.
    if (writeAnew && countedSaves.contains(saveName)) return true;
    return std::any_of(heldGames.begin(), heldGames.end(), [&](const HeldGame& held) {
        return !held.counts.digest.empty() && held.counts.saveName == saveName;
    });
}

int Player::DeletePlayer(const std::string& playersFolder, const std::string& pass, int force) {
    return Guarded("player:Player.DeletePlayer() ", 0, [&] {
        if (TestPassword(pass) != 1 && force != 1) return ThrowError(-10, "Player name: " + name);
        // Only a folder directly under the players folder may go: an empty name would take the
        // players folder with every player in it, "../x" something outside it.
        if (!IsSafePlayerName(folderName)) return -9;
        const std::string folder = PlayerFolder(playersFolder, folderName);
        if (FileType(folder) != FileKind::kFolder) return -9;
        // What the game kept aside as damaged may be all that is left of the player's games: it
        // stays, for its owner, and so does its folder.
        return DeleteDirKeepingDamaged(folder) ? 1 : 0;
    });
}

int Player::ResetInPlace(const std::string& playersFolder, const std::string& pass) {
    return Guarded("player:Player.ResetInPlace() ", -1, [&] {
        if (!IsSafePlayerName(folderName)) return -9;
        const std::string folder = PlayerFolder(playersFolder, folderName);
        if (FileType(folder) != FileKind::kFolder) return -9;
        // The new file replaces the old one whole: removing the old first would leave, for a failed
        // or cut write, no file at all, and every game with it.
        const std::string oldPassword = Deref(password).hash;
        Deref(password).UpdateHash(PasswordText(name, pass));
        const int saved = SaveToFile(playersFolder);
        if (saved != 1) {
            Deref(password).hash = oldPassword;
            SayOnStandardError("The player \"" + name +
                               "\" is not reset: its file and its saved games stay as they were.");
            // A write that failed answers 0 too, which here would say that a save stays.
            return saved == 0 ? -1 : saved;
        }
        // The saved games go, and nothing else: what the game kept aside as damaged may be all that
        // is left of earlier games, and the rest is the player's own.
        return RemoveSavedGames(folder) ? 1 : 0;
    });
}

std::vector<PlayerPtr> AppendNewPlayer(const std::vector<PlayerPtr>& array) {
    return AppendNew("player:AppendNewPlayer() ", array);
}
