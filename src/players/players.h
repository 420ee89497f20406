// A named player profile: its password digest, finished-game records, the "player.xml" file
// guarded by digests, the abandoned-save record and the statistics the menus and play show.
//
// A player lives in the folder it was read from or created in, whatever name its file gives:
// a folder renamed by hand keeps its records, and a folder copied by hand is a second player
// of the same name with a life of its own (each writes only its own folder). Choices by name
// take the last such player in the listing's byte order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "pieces/gamestats.h"
#include "platform/file_identity.h"
#include "players/savedgame.h"

class Player;
using PlayerPtr = std::shared_ptr<Player>;
enum class FileRead;  // platform/files.h

// The most a finished game's record takes in the player file: some 300 bytes of tags, numbers,
// date, difficulty and digest, and the pack's save name, copied whole.
constexpr int64_t kMaxGameRecordBytes = 320 + kMaxBytesPerWrittenChar * kMaxSaveNameLength;
// The least a record the game writes takes (every field empty or "0", and its digest): a file
// with more records than its size allows for is not one the game wrote. Each record read takes
// a few hundred bytes of memory, so a crafted file costs a small multiple of its size, not more.
constexpr int64_t kMinGameRecordBytes = 160;
// A player file larger than this is not one the game wrote, and is damaged. It grows with every
// game for as long as the player plays: 1,000,000 games, twenty a day for 137 years, of the
// longest records stay under 700 MiB. A game on the classic pack adds about 245 bytes.
constexpr int64_t kMaxPlayerFileBytes = int64_t{1024} * 1024 * 1024;
static_assert(1'000'000 * kMaxGameRecordBytes < kMaxPlayerFileBytes * 2 / 3);

// A saved game whose game the records hold: the pack's save name and the save's digest as the
// game writes it (SaveFileDigests::sealed). An empty digest names none.
struct CountedSave {
    std::string saveName;
    std::string digest;
};

// A finished game the player file lacks yet, with the saved game it counts: the two are written
// together, or neither.
struct HeldGame {
    GameStatPtr record;
    CountedSave counts;
};

class Player {
public:
    std::string name;                         // the name shown, as the player file gives it
    std::string folderName;                   // its folder under the players folder; "" until read or made
    HashPtr password;                         // digest of name + padding + password + "|"
    std::vector<GameStatPtr> gameStatsArray;  // finished games, oldest first
    HashPtr gameStatsHash;                    // digest over the name and every record digest
    int playerIsTamperedWith = 0;             // 1 once a statistics check failed; never cleared
    int64_t highScore = -1;                   // cache of GetHighScore; -1 not yet computed
    int64_t highLevel = -1;                   // cache of GetHighLevel; -1 not yet computed
    // The player file as the game last read or wrote it: read again only where it changed since,
    // and written over only while it stays so (or is not there).
    FileIdentity fileAsKnown;
    // The file as last found changed and not read (unreadable or damaged), said once.
    FileIdentity fileRefused;
    // Why the last save that failed failed, as said: a save that fails alike after it says nothing
    // more. Until a write succeeds.
    std::string notSavedSaid;
    // Finished games added since the last write that succeeded, oldest first, each with the saved
    // game it counts: every read of the file keeps them after its own, and the next write that
    // succeeds takes them. The folder's own: a reading of another folder, or Unlink, drops them.
    std::vector<HeldGame> heldGames;
    // The file was found damaged and kept aside, and not yet written anew: the disk holds none of
    // the games held, and the next write that succeeds puts them back.
    bool writeAnew = false;
    // The saved games the file names as counted, as it was last read or written: by the pack's save
    // name, a digest (SaveFileDigests, in the form the file gives) of the save whose game its records
    // hold. Each is written with its record, in the same file, before that save goes (an abandon)
    // or is made ready for a fresh run (a game over): a run ended between the two leaves the save,
    // which is then neither recorded again nor continued as the game it was. One a pack, the last;
    // the held games' go over them.
    std::map<std::string, std::string> countedSaves;

    Player();

    // Empties every record slot (the array keeps its length) and drops the held games, with the
    // saves they count; always 0.
    int Unlink();
    // 1 when the password matches the stored digest for the current name.
    int TestPassword(const std::string& pass);
    // Makes the player's folder, named after it, or takes one up (NewPlayerFolder), and writes its
    // file. -5 the name exists, -6 the folder cannot be made (an unsafe name too), else
    // SaveToFile's result. When the file cannot be written, the folder is given back
    // (NewPlayerFolder::GiveBack), and the player is left as it was.
    int CreateNewPlayer(const std::string& playersFolder, const std::string& newName, const std::string& pass);
    // Reads the player file of the folder and takes it as LoadFromText does, remembering the file
    // as read. Nothing is logged, whatever the file: a file that is not there, cannot be read, or
    // is over kMaxPlayerFileBytes (not read at all) gives -7 as an empty one does, and `read`, when
    // given, tells which.
    int LoadFromFile(const std::string& playersFolder, const std::string& fromFolder,
                     const std::function<void()>& betweenSteps = {}, FileRead* read = nullptr);
    // Reads the player's own file again where it changed on disk since the game last read or wrote
    // it, as LoadFromFile does, the unwritten games kept after the file's. 1 when it did not change
    // (or is not there: the next save makes it again) or was read; -7 when it changed and could not
    // be read, said once on standard error: the player stays as it was, and a damaged file is kept
    // aside (then 1: the player is written anew from what the game holds at once, or, where that
    // fails, at the next save that succeeds) or, where it cannot be moved, stays and is not written
    // over; 0 after a failure. betweenSteps as for LoadFromFile.
    int ReadAgainIfChanged(const std::string& playersFolder, const std::function<void()>& betweenSteps = {});
    // Takes a player file's text, read from the folder, and remembers the folder. 1 loaded and
    // verified; -7 no "player" element or no name in it, a text cut short (it does not end with a
    // record's or the player's closing tag, as every file the game writes does), or more records
    // than a text of its size could hold (nothing changes, and nothing is logged for it);
    // ThrowError(-12) when the statistics digest differs (the records still load and the player
    // is flagged); 0 after a failure. The unwritten games of the same folder follow the file's. betweenSteps, when
    // given, is called every few hundred records as they are read and digested.
    int LoadFromText(const std::string& fromFolder, const std::string& text,
                     const std::function<void()>& betweenSteps = {});
    // The record of the pack's saved game in the player's folder, with its level less one and the
    // cheat flag on a digest mismatch; the save file is removed. nullptr when there is none, it
    // holds no play time, or no save file can be named (SavedGamePath in players/savedgame.h).
    GameStatPtr DeleteCurrentSavedGame(const std::string& playersFolder, const std::string& saveName);
    // The pack's saved game, abandoned, recorded as a finished game of the player (that record as
    // DeleteCurrentSavedGame gives it) after the file's own, where it changed, are read again; the
    // save goes only once the player is saved, so that a run that ends between the two keeps it
    // (where the save fails, the record is taken back and the save stays, said on standard error:
    // -1). A save recorded already goes without a second record, once the count of it that the
    // game holds is written (WriteHeldCountOf; -1 where it cannot be, the save staying). 1 recorded
    // or gone; 0 nothing to record, the save then staying or kept aside as for
    // DeleteCurrentSavedGame.
    int AbandonSavedGame(const std::string& playersFolder, const std::string& saveName);
    // Writes "player.xml" read-only into the player's folder. A file changed on disk since the
    // game read or wrote it is read again first (ReadAgainIfChanged), so that nothing in it is
    // lost. 1 written; -1 cannot be opened, or the changed file could not be read and is not
    // written over; 0 a write failed, or the file would be larger than maxBytes (the most the
    // game reads back); -2 no player folder. Every failure is said on standard error, once: a save
    // that fails as the last one did says nothing more, and a changed file that could not be read is
    // said by ReadAgainIfChanged alone. The unwritten games stay for the next save.
    int SaveToFile(const std::string& playersFolder, int64_t maxBytes = kMaxPlayerFileBytes);
    // For the end of the run: a player holding games its file lacks (HoldsUnwrittenGames) is saved;
    // where that still fails, standard error says how many games of the player are lost, and of each
    // game whose save stays on disk as the game ended it (a later Continue or abandon counts it) that
    // it is not. 1 when nothing was held or it is written; 0 otherwise.
    int SaveHeldGames(const std::string& playersFolder);
    // The file lacks games the game holds: heldGames, or every game when writeAnew.
    bool HoldsUnwrittenGames() const;
    // The rule of every run that would write over the pack's saved game or remove it (a new run from
    // the game-over screen, Continue, an abandon), asked first: where the count of that save is held
    // (HoldsCountOf), the player is saved. False when that save failed (said on standard error): the
    // save must then stay as it is, so that a run ended before the game is written leaves it to be
    // counted once. True otherwise, and at once where nothing of the save's is held: games held
    // for other saves, or for none, lose nothing by its going, and wait for a later save.
    bool WriteHeldCountOf(const std::string& playersFolder, const std::string& saveName);
    // Re-digests every record, then the statistics digest over the name and those digests.
    int CalculateGamestatHashes();
    // Kept for its slot; does nothing.
    int UpdatePassword(const std::string& a, const std::string& b, const std::string& c);
    // Appends a copy of the record dated today, held with the saved game it counts (none by
    // default) until the next write, and re-digests; the caller saves.
    int AddGameStat(const GameStatPtr& stat, const CountedSave& counts = {});
    // The game of the pack's saved game with those digests is in the records already, written or
    // held: the file, or a held game, names the save by either.
    bool IsCounted(const std::string& saveName, const SaveFileDigests& save) const;
    // The game counts the pack's saved game, and the player file on disk does not say so: a held game
    // counts it, or the file that said so was found damaged, kept aside and not yet written anew.
    bool HoldsCountOf(const std::string& saveName) const;

    // Statistics. A record counts when legitOnly is 0 or its cheat flag is 0.
    // GetHighLevel and GetHighScore answer from their caches once set (whatever legitOnly).
    int GetHighLevel(int legitOnly);
    int64_t GetHighScore(int legitOnly);
    int GetHighScoreIndex(int legitOnly);  // last counted record with the best score; -1 none
    int64_t GetAverageScore(int legitOnly);
    int64_t GetTotalScore(int legitOnly);
    int GetTotalGames(int legitOnly);
    int GetAverageLevel(int legitOnly);
    int GetTotalLevels(int legitOnly);
    int GetAverageGameTime(int legitOnly);
    int GetTimeForeverLost(int legitOnly);

    // 1 deleted; 0 something remains; -9 no player folder (or a folder name that is not safe);
    // ThrowError(-10) when the password is wrong and force is not 1. Only the player's own
    // folder under the players folder goes; links in it are removed, never followed. What the game
    // kept aside there as damaged (DeleteDirKeepingDamaged) stays, and the folder with it: the
    // player is deleted all the same, and a later player of its name takes the folder up.
    int DeletePlayer(const std::string& playersFolder, const std::string& pass, int force);
    // Resets the player in its own folder: its file written anew over the old one in a single
    // replacement, with the password given and every game it holds, and only then its saved games
    // removed (RemoveSavedGames), with what writes cut short left; whatever else the folder holds
    // stays. The file is never absent meanwhile. 1 reset; 0 reset, but a saved game remains (said on
    // standard error, with why); -9 no player folder; -1 or -2 its file could not be written, said
    // on standard error, the folder and the player then as they were (-1 too for a failure raised).
    int ResetInPlace(const std::string& playersFolder, const std::string& pass);

private:
    // The save's record as DeleteCurrentSavedGame gives it, the save left where it is; its path
    // goes to `path`, and its digests to `digests`.
    GameStatPtr AbandonedGameRecord(const std::string& playersFolder, const std::string& saveName, std::string& path,
                                    SaveFileDigests& digests);
    // ReadAgainIfChanged; a file kept aside is written anew at once only when writeNow, the
    // caller otherwise about to save the player anyway.
    int ReadAgain(const std::string& playersFolder, const std::function<void()>& betweenSteps, bool writeNow);
    // The file's counted saves, each pack's taken over by the last held game that counts one of its
    // saves: what the next write says.
    std::map<std::string, std::string> CountedWithHeld() const;
};

// The name of a player's file in its folder.
inline constexpr char kPlayerFileName[] = "player.xml";
// A name KeepAsDamaged gives a player file: "player.xml.damaged", "player.xml.damaged-N".
bool IsKeptPlayerFileName(const std::string& name);

// Something stands at path that is no file the game reads: neither a plain file nor a link to one
// (a named pipe, a folder, a dangling link...). Said as KindNameAt (platform/files.h) says it; ""
// where a file the game reads stands, or nothing that the game can see.
std::string NoFileSaid(const std::string& path);

// The players folder (from the per-user folder) as one listing shows it (ListLatin1NamesThroughLink).
// One that is there but cannot be listed (it may be entered, not read: mode 0300) hides every player
// in it but the default one, which the game finds by its folders' names alone (FoundByNameAlone).
struct PlayersListing {
    std::vector<std::string> entries;
    bool listed = false;
    // A folder stands there, and cannot be listed.
    bool unlisted = false;
};
PlayersListing ListPlayersFolder(const std::string& playersFolder);

// What the default player is found in by a folder's name, where no listing shows that folder (a
// players folder that cannot be listed, or a file made since start-up): only a folder standing at the
// name itself, and in it only a player file standing at its own name, never either through a link,
// which leads to someone's own. What the player file holds is the caller's to judge.
enum class ByName { kNothing, kFolder, kPlayerFile };
ByName FoundByNameAlone(const std::string& playersFolder, const std::string& folderName);

// The folder of a new player under the players folder: made, or taken up where it holds no player,
// its player file kept aside as damaged (under any of the names KeepAsDamaged gives), or nothing of
// a player's in it (nothing at all, or only what the game itself leaves: kept copies, and the
// temporaries of writes cut short, such as a creation killed before its file came). What a folder
// taken up holds stays, but its saved games, which are no games of the new player's: each is kept
// aside first, as a damaged file is, and said on standard error. Any other folder of the name is
// someone else's. Held until Keep: however the caller's way out goes, a folder not kept is given
// back (GiveBack). Each decision is made from one listing of the folder it looks into.
class NewPlayerFolder {
public:
    enum class Outcome {
        kMade,
        kTakenUp,
        // The default player's own folder where its player file alone was removed (only where the
        // caller asks for it, Way::kAsItStandsToo): a folder of the game's, listed whole, with nothing
        // at the player file's name and no player file kept aside. Its saved games are its own, and
        // stay.
        kAsItStands,
        // The name is someone else's: something that is no folder of the game's stands there (a file,
        // a link, a named pipe), or its folder holds something at its player file's name, or files of
        // someone's own.
        kNotAFolder,
        kHoldsAPlayer,
        kHoldsOthersFiles,
        // What stands there cannot be seen whole: the players folder's listing does not show the name
        // as it is spelt (a file system that ignores letter case), or that listing cannot be read, or
        // the folder itself cannot be listed, and may hold saves that would become the new player's.
        kNotListed,
        kInAFolderNotListed,
        kCannotList,
        // A save there could not be kept aside: the folder is not had, and goes back as it was with
        // the next Take, or as this goes.
        kSaveStays,
        // The folder cannot be made, or the name is no folder's.
        kCannotMake,
    };
    // What Take found, as it found it: the outcome, and what it was made by.
    struct Taken {
        Outcome outcome = Outcome::kCannotMake;
        // What stood at the name (kNotAFolder, kNotListed, kInAFolderNotListed) or at its player
        // file's (kHoldsAPlayer), as EntryType tells it.
        FileKind found = FileKind::kNothing;
        // kSaveStays: the saved game that could not be kept aside.
        std::string save;
        // Each field named at its place: an answer gives what it knows, the rest left as they start.
        Taken(Outcome outcome = Outcome::kCannotMake, FileKind found = FileKind::kNothing, std::string save = {})
            : outcome(outcome), found(found), save(std::move(save)) {}
        // The folder is the new player's, as Take left it.
        bool Had() const {
            return outcome == Outcome::kMade || outcome == Outcome::kTakenUp || outcome == Outcome::kAsItStands;
        }
        // The players' codes for the name's folder not had: -5 it is someone else's, -6 it cannot be.
        int RefusalCode() const { return outcome == Outcome::kCannotMake ? -6 : -5; }
    };
    NewPlayerFolder() = default;
    NewPlayerFolder(const NewPlayerFolder&) = delete;
    NewPlayerFolder& operator=(const NewPlayerFolder&) = delete;
    ~NewPlayerFolder() { GiveBack(); }
    // How a folder may be had: as a new player's only, or, for the default player's own folder, as it
    // stands too, where only its player file was removed (in a players folder that cannot be listed,
    // found by its name alone).
    enum class Way { kNewPlayers, kAsItStandsToo };
    // For the player of that name, trimmed. A folder held from an earlier call is given back first.
    Taken Take(const std::string& playersFolder, const std::string& name, Way way = Way::kNewPlayers);
    // For a player whose file did not come: a folder made goes again only as it was made, empty;
    // one taken up gets its saves back where nothing took their names. Each save put back is said
    // on standard error, since its keeping aside was; one that cannot go back is said too, and stays
    // kept aside.
    void GiveBack();
    // The player's file came: the folder is the player's, and nothing is given back.
    void Keep();

private:
    std::string path_;
    bool made_ = false;
    std::vector<std::pair<std::string, std::string>> keptSaves_;  // each save's path, then where it went
};

// A new array: the same players followed by one new player; the given array is unchanged.
std::vector<PlayerPtr> AppendNewPlayer(const std::vector<PlayerPtr>& array);

// 1 when the name may become a folder directly under the players folder: not empty or all
// blanks, not "." or "..", no "/" and no zero byte.
int IsSafePlayerName(const std::string& name);

// The players module's start-up, once; later calls return at once.
void InitPlayers();
