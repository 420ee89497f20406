// Application start-up: the preferences (copied from the defaults on the first run), strings,
// interface pictures, button sounds, fonts, settings, error codes, players and pack headers.

#include <map>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/io.h"
#include "platform/files.h"
#include "platform/loading.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "players/savedgame.h"
#include "text/parser.h"
#include "universe/prefs.h"
#include "universe/universe.h"

namespace {

const char* const kNoDefaultPrefs = "Your default preferences file is missing.  Please re-install Brondelvix 2.";
// The first run copies the defaults as the player's preferences, which are read back up to theirs.
static_assert(kMaxDefaultPrefsBytes <= kMaxPreferencesBytes);

// Makes every missing folder along a relative path below base ("data/players/" makes "data"
// and then "data/players"). A path that climbs out of base is left alone.
void MakeFoldersAlong(const std::string& base, const std::string& relative) {
    if (relative.find("..") != std::string::npos) return;
    for (size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
        const std::string part = relative.substr(0, slash);
        if (!part.empty() && FileType(base + part) == FileKind::kNothing) CreateDir(base + part);
        if (slash == std::string::npos) break;
    }
}

// A picture of the interface; null when it cannot be read. The report names the file, and the
// bound for one refused at it, and the menus draw around a missing picture.
TPixmapPtr LoadInterfacePicture(const std::string& path) {
    return Guarded("universe:LoadInterfacePicture() ", TPixmapPtr(), [&] {
        std::string refused;
        TPixmapPtr pixmap = LoadPixmap(path, &refused);
        if (!pixmap) SayMissingFile(RefusedFile(path, refused));
        return pixmap;
    });
}

// The game cannot run without content: whatever severity the table gives "no pack found",
// the player is told and the program ends, with the error log saved when it holds anything,
// and with a status that says the run could not go on.
[[noreturn]] void EndWithoutPacks() {
    try {
        ThrowError(-11, "");
    } catch (...) {
        // Already logged as its severity says; the end below follows in every case.
    }
    const std::string message = GetErrorMessage(-11);
    if (!g_DebugLog.empty()) WriteDebugLog(message, kCannotGoOnStatus);
    EndWithAlert(message, true, kCannotGoOnStatus);
}

// Without the "data" folder of its data folder (a broken install, a wrong BX2_DATA_DIR) nothing of
// the game loads, not even the words of its errors: the player is told where the game looked and
// what is wrong there, and where its log is, before any reading logs a line for each file it misses,
// or the players' step, whose saves need those words, says that no game of the run is kept.
[[noreturn]] void EndWithoutDataFolder(const DataFolderState& state) {
    const std::string looked = "it looked in \"" + g_dataPath + "\", ";
    const std::string remedy = "install the game again, or set BX2_DATA_DIR to the folder that holds its data.";
    const std::string remedyAlone = "I" + remedy.substr(1);
    std::string logged, said;
    // What stands at the folder's own path, said as such: no right of the user's would mend it.
    std::string is;
    switch (state.fault) {
        case DataFolderFault::kFolderNotThere:
            is = "is not there";
            break;
        case DataFolderFault::kFolderIsNoFolder:
            is = "is no folder";
            break;
        case DataFolderFault::kFolderLoop:
            is = "is a loop of links";
            break;
        case DataFolderFault::kThere:
        case DataFolderFault::kNoDataFolder:
            logged = "cannot be found";
            said = "cannot find its data: " + looked + "which holds no folder named \"data\". " + remedyAlone;
            break;
        case DataFolderFault::kFolderNotEntered:
            logged = "cannot be reached: \"" + g_dataPath + "\" cannot be entered (" + state.why + ")";
            said = "cannot read its data: " + looked + "which it cannot enter (" + state.why +
                   "). Let your user into that folder, " + remedy;
            break;
        case DataFolderFault::kDataNotEntered:
            logged = "cannot be entered (" + state.why + ")";
            said = "cannot read its data: " + looked + "whose folder \"data\" it cannot enter (" + state.why +
                   "). Let your user into that folder, " + remedy;
            break;
        case DataFolderFault::kDataEmpty:
            logged = "is empty";
            said = "cannot find its data: " + looked + "whose folder \"data\" is empty. " + remedyAlone;
            break;
    }
    if (!is.empty()) {
        logged = "cannot be found: \"" + g_dataPath + "\" " + is;
        said = "cannot find its data: " + looked + "which " + is + ". " + remedyAlone;
    }
    AddLineToDebugLog("universe:Universe.Initialize() The data folder \"" + g_dataPath + "data/\" " + logged + ".");
    WriteDebugLog("Brondelvix 2! " + said + "\n\nPlease see the file named \"" + ErrorLogPath() + "\" for details.",
                  kCannotGoOnStatus);
}

bool IsValidEntry(const std::string& folder, const std::string& entry, const char* requiredFile) {
    return FileType(folder + entry) == FileKind::kFolder &&
           FileType(folder + entry + "/" + requiredFile) == FileKind::kFile;
}

// Whether a player's entry reaches its file through a link: the folder's, or the file's own.
bool ThroughALink(const std::string& playersFolder, const std::string& entry) {
    return EntryType(playersFolder + entry) == FileKind::kLink ||
           EntryType(playersFolder + entry + "/" + kPlayerFileName) == FileKind::kLink;
}

// The entry each player file is read from, by the entries that hold one. A file two entries reach (a
// link to a player's folder beside it, a link or a hard link as a player file) is one player, read
// from the entry that reaches it through no link where there is one, else the first: two players over
// one file would count its games twice, and write over each other's.
std::map<std::string, std::string> EntriesReadFrom(const std::string& playersFolder,
                                                   const std::vector<std::string>& entries) {
    using File = std::pair<uint64_t, uint64_t>;
    std::map<File, std::string> readFrom;
    std::map<std::string, File> fileOf;
    for (const std::string& entry : entries) {
        if (!IsValidEntry(playersFolder, entry, kPlayerFileName)) continue;
        const FileIdentity file = IdentityOf(playersFolder + entry + "/" + kPlayerFileName);
        if (file.kind != FileIdentity::Kind::kThere) continue;
        const File key{file.device, file.inode};
        fileOf[entry] = key;
        const auto [first, added] = readFrom.try_emplace(key, entry);
        if (!added && ThroughALink(playersFolder, first->second) && !ThroughALink(playersFolder, entry)) {
            first->second = entry;
        }
    }
    std::map<std::string, std::string> entryReadFrom;
    for (const auto& [entry, key] : fileOf) entryReadFrom[entry] = readFrom[key];
    return entryReadFrom;
}

// The reading of the players folder's entries at start-up into the players. Each file is read once,
// here, and quietly. A damaged one would make a player without a name, who could never play: the
// player is left out, and the file kept for its owner to mend, under a name that leaves the player's
// name free. Whatever leaves a player out is said on standard error, where a logged line would end
// the next game start.
class PlayerEntries {
public:
    PlayerEntries(const std::string& playersPath, std::vector<PlayerPtr>& players)
        : playersPath_(playersPath), folder_(g_userPath + playersPath), players_(players) {}

    // Every entry, each file once: an entry that reaches the file of another (a link to a player's
    // folder, a link or a hard link as a player file) waits for that one's reading.
    void ReadEach(const std::vector<std::string>& entries) {
        const std::map<std::string, std::string> readFrom = EntriesReadFrom(folder_, entries);
        std::map<std::string, bool> gave;
        std::vector<std::string> waiting;
        for (const std::string& entry : entries) {
            const auto from = readFrom.find(entry);
            if (from != readFrom.end() && from->second != entry) {
                waiting.push_back(entry);
            } else {
                gave[entry] = Read(entry);
                TakeTerminationSignal();
            }
        }
        // Left out where that reading gave a player. Where it gave none, the file may since be kept
        // aside under the other name, or be one this entry can read: it is read on its own, and what
        // it gives is said for it.
        for (const std::string& entry : waiting) {
            const std::string from = readFrom.at(entry);
            if (!gave[from]) {
                Read(entry);
                TakeTerminationSignal();
                continue;
            }
            SayOnStandardError("The player folder \"" + folder_ + entry + "\" is left out: its player file is \"" +
                               folder_ + from + "/" + kPlayerFileName + "\", which is read once, from there.");
        }
    }

    // The default player's own file, found damaged and kept aside: what is said of it, which waits
    // until it is known whether a fresh default player takes its place. "" where there is none.
    const std::string& DefaultDamaged() const { return defaultDamaged_; }

private:
    // Whether the entry gave a player.
    bool Read(const std::string& entry) {
        const std::string file = folder_ + entry + "/" + kPlayerFileName;
        if (!IsValidEntry(folder_, entry, kPlayerFileName)) {
            if (FileType(folder_ + entry) == FileKind::kFolder) SayNoPlayerFile(entry, file);
            return false;
        }
        auto player = std::make_shared<Player>();
        FileRead read = FileRead::kFailed;
        if (player->LoadFromFile(playersPath_, entry, TakeTerminationSignal, &read) != -7) {
            players_.push_back(player);
            return true;
        }
        if (read == FileRead::kFailed || read == FileRead::kMissing) {
            SayOnStandardError("The player file \"" + file +
                               "\" cannot be read; that player is left out until it can be.");
            return false;
        }
        const std::string kept = KeepAsDamaged(file);
        const std::string why = read == FileRead::kTooLarge ? "is larger than any the game writes" : "is damaged";
        const std::string said =
            "The player file \"" + file + "\" " + why +
            (kept.empty() ? "; it could not be moved aside, and stays as it is" : "; it is kept as \"" + kept + "\"");
        // Only one kept aside leaves its folder to a fresh default player.
        if (entry == kDefaultPlayerName && !kept.empty()) {
            defaultDamaged_ = said;
        } else {
            SayOnStandardError(said + ", and that player is left out until it is mended.");
        }
        return false;
    }

    // A player's folder that gives no player file to read. Something at the file's name that is no
    // file (a named pipe, a folder, a link to nothing or in a loop) is someone's own, never read, and
    // left as it stands; a folder the game cannot look into (another user's) may hold a player all the
    // same. Each leaves a player out, and is said; a folder with nothing there is no player's.
    void SayNoPlayerFile(const std::string& entry, const std::string& file) {
        if (const std::string noFile = NoFileSaid(file); !noFile.empty()) {
            SayOnStandardError("The player file \"" + file + "\" is " + noFile +
                               ", not a file the game reads; that player is left out, and it stays as it is.");
        } else if (IdentityOf(file).kind == FileIdentity::Kind::kUnknown) {
            SayOnStandardError("The player folder \"" + folder_ + entry +
                               "\" cannot be read; any player in it is left out until it can be.");
        }
    }

    const std::string playersPath_;
    const std::string folder_;
    std::vector<PlayerPtr>& players_;
    std::string defaultDamaged_;
};

// The default player's damaged file's line, once it is known whether the default player made again
// in its own folder takes the damaged one's place there.
void SayDefaultDamaged(const std::string& said, const std::vector<PlayerPtr>& players) {
    if (said.empty()) return;
    const bool replaced = !players.empty() && players.back()->folderName == kDefaultPlayerName;
    SayOnStandardError(
        said + (replaced ? ", and a fresh \"" + std::string(kDefaultPlayerName) + "\" takes that player's place."
                         : ", and that player is left out until it is mended."));
}

// A players folder that cannot be listed (mode 0300) hides every player in it but the default one,
// found by its name alone, whose folder is named.
void SayUnlisted(const std::string& playersFolder, const std::vector<PlayerPtr>& players) {
    const std::string but = players.empty() ? ""
                                            : ", but \"" + std::string(kDefaultPlayerName) + "\", who plays from \"" +
                                                  playersFolder + players.back()->folderName + "\"";
    SayOnStandardError("The players folder \"" + playersFolder +
                       "\" cannot be listed; any player in it is left out until it can be" + but + ".");
}

// What the name a pack brings in a tag would be, said, when it is longer than its limit.
std::string SaidTooLong(const std::string& name, const std::string& tag, const std::string& where, int64_t limit) {
    if (static_cast<int64_t>(name.size()) <= limit) return "";
    return "its <" + tag + ">" + where + " has " + LongToText(static_cast<int64_t>(name.size())) +
           " characters, more than the " + LongToText(limit) + " the game allows";
}

// The level names of the level files start-up has read, by the file (its device and inode): a file
// that lists of levels name many times, under one name or several, is read once a start, so that
// start-up costs no more than its files' bounds.
using LevelNamesRead = std::map<std::pair<uint64_t, uint64_t>, std::string>;

// The <levelName> of a level file, read once a start.
std::string LevelNameOf(const std::string& path, LevelNamesRead& read) {
    const FileIdentity file = IdentityOf(path);
    if (file.kind != FileIdentity::Kind::kThere)
        return GetDataFromXML(ReadFileToString(path, 1, kMaxLevelBytes), "levelName");
    const auto [at, added] = read.try_emplace({file.device, file.inode});
    if (added) at->second = GetDataFromXML(ReadFileToString(path, 1, kMaxLevelBytes), "levelName");
    return at->second;
}

// The first name the pack brings that is longer than its limit, said; "" when there is none.
// The level names are those of the pack's list and those of the level files, which the game
// reads as it plays them.
std::string NameTooLong(const Pack& pack, LevelNamesRead& levelNames) {
    std::string said = SaidTooLong(pack.name, "name", " in info.xml", kMaxPackNameLength);
    if (said.empty()) said = SaidTooLong(pack.saveName, "saveName", " in info.xml", kMaxSaveNameLength);
    if (!said.empty()) return said;
    const std::string levels = ReadFileToString(pack.path + "levels.xml", 1, kMaxPackXmlBytes);
    for (const std::string& level : ExtractListFromXML(levels, "level")) {
        // A list of hundreds of thousands of levels takes a while: a termination signal ends the
        // run here as between start-up's steps.
        TakeTerminationSignal();
        said = SaidTooLong(GetDataFromXML(level, "levelName"), "levelName", " in levels.xml", kMaxLevelNameLength);
        if (!said.empty()) return said;
        const std::string fileName = GetDataFromXML(level, "fileName");
        if (fileName.empty()) continue;
        said = SaidTooLong(LevelNameOf(pack.path + fileName, levelNames), "levelName", " in " + fileName,
                           kMaxLevelNameLength);
        if (!said.empty()) return said;
    }
    return "";
}

// The player and pack the preferences remember from the last run.
struct RememberedNames {
    std::string player;
    std::string pack;
};

RememberedNames ReadRememberedNames(const std::string& prefs) {
    RememberedNames remembered;
    SetStringFromXML(remembered.player, prefs, "currentPlayerName");
    SetStringFromXML(remembered.pack, prefs, "currentPackName");
    return remembered;
}

// A font path equal to the built-in one stays absolute; any other names a file in the data
// folder.
void LoadFonts(const std::string& prefs) {
    const std::string builtInFont = g_fontPath;
    SetStringFromXML(g_fontPath, prefs, "fontPath");
    if (g_fontPath != builtInFont) g_fontPath = g_dataPath + g_fontPath;
    LoadGameFont();
}

// Each setting absent from the preferences keeps its value.
void ReadPlaySettings(const std::string& prefs) {
    SetIntFromXML(g_virtualWidth, prefs, "virtualWidth");
    SetIntFromXML(g_virtualHeight, prefs, "virtualHeight");
    SetIntFromXML(g_maxBalls, prefs, "maxBalls");
    SetIntFromXML(g_maxParticles, prefs, "maxParticles");
    SetIntFromXML(g_useBallTrails, prefs, "useBallTrails");
    SetFloatFromXML(g_sfxVolume, prefs, "soundVolume");
    SetFloatFromXML(g_musicVolume, prefs, "musicVolume");
    SetIntFromXML(g_ScreenWidth, prefs, "screenWidth");
    SetIntFromXML(g_ScreenHeight, prefs, "screenHeight");
    SetIntFromXML(g_ScreenDepth, prefs, "screenDepth");
    SetIntFromXML(g_ScreenHertz, prefs, "screenHertz");
    SetIntFromXML(g_isFullscreen, prefs, "isFullscreen");
    SetIntFromXML(g_forceDesktopResolution, prefs, "forceDesktopResolution");
    SetIntFromXML(g_isFastComputer, prefs, "isFastComputer");
}

}  // namespace

int Universe::Initialize() {
    // A termination signal ends the run after each step that takes time (after each player file
    // and pack header too), so that none keeps it for long, and never inside a write; a long
    // reading or decoding takes it inside too.
    const LoadingStretch loading;
    // What start-up cannot load before the error table is said once the table is there, in its words.
    MissingFilesHeld missingFiles;
    if (const DataFolderState data = LookAtDataFolder(g_dataPath); data.fault != DataFolderFault::kThere) {
        EndWithoutDataFolder(data);
    }
    // The user's preferences, else a copy of the defaults; without either, the end.
    const std::string prefs = ReadPreferencesText();
    TakeTerminationSignal();
    // Localised strings, one whole "string" element per entry.
    LoadLanguageStrings();
    // The menu box and the menu background.
    LoadInterfaceImages();
    TakeTerminationSignal();
    // The four button sounds, before any setting is read.
    LoadButtonSounds();
    // The mouse pointer.
    LoadPointerImage();
    TakeTerminationSignal();
    // The five folders and the language.
    ReadFolderSettings(prefs);
    // The player and pack of the last run.
    const RememberedNames remembered = ReadRememberedNames(prefs);
    // The font file and the four game fonts.
    LoadFonts(prefs);
    TakeTerminationSignal();
    // Play, sound and screen settings.
    ReadPlaySettings(prefs);
    // Error messages in the language; every report before this meets an empty table.
    LoadErrorCodes("data/", g_language);
    missingFiles.Say();
    // Every folder holding a player file, else the default player.
    LoadPlayers();
    // Every pack folder's header; without any, the end.
    LoadPackHeaders();
    // The remembered player only when it has no password; else the last default player.
    ChooseCurrentPlayer(remembered.player);
    // The remembered pack, by its save name.
    ChooseCurrentPack(remembered.pack);
    // The four in-game buttons.
    MakeInGameButtons();
    return 0;
}

std::string Universe::ReadPreferencesText() {
    const std::string path = g_userPath + "data/prefs.xml";
    std::string prefs;
    // One far larger than any the game writes is damaged, and left unread: reading and mending
    // it would hold start-up for seconds.
    const FileRead read = ReadFileUpTo(path, kMaxPreferencesBytes, prefs);
    if (prefs.empty()) {
        const std::string defaults = g_dataPath + "data/default_prefs.xml";
        prefs = ReadFileToString(defaults, 1, kMaxDefaultPrefsBytes);
        if (prefs.empty()) {
            const bool tooLarge = FileSize(defaults) > kMaxDefaultPrefsBytes;
            ThrowError(-13, tooLarge ? ReportedFile(defaults, kMaxDefaultPrefsBytes) : kNoDefaultPrefs);
            return prefs;
        }
        // Someone's own thing there (a named pipe) is left as it stands, and nothing is written.
        if (const std::string own = read == FileRead::kFailed ? SomeonesOwnSaid(path) : ""; !own.empty()) {
            SayOnStandardError("The preferences file \"" + path + "\" is " + own +
                               ", not a file the game reads; it stays as it is, and this run plays on the default "
                               "preferences, saving no setting.");
            return prefs;
        }
        // Only a missing file is the first run. One that is there but gave nothing was damaged,
        // or could not be read: the player's own, kept before the defaults take its place.
        bool mayWrite = true;
        if (read != FileRead::kMissing) {
            const std::string why = read == FileRead::kTooLarge ? "is larger than any the game writes"
                                    : read == FileRead::kFailed ? "cannot be read"
                                                                : "was empty";
            // A folder is said for what it is, as it is kept aside.
            if (FileType(path) != FileKind::kFolder) {
                SayOnStandardError("The preferences file \"" + path + "\" " + why +
                                   "; the default preferences take its place.");
            }
            // An empty file holds nothing to lose: anything else there is kept first.
            mayWrite = MayWritePreferences(path, read, true);
        }
        if (mayWrite) {
            MakeFoldersAlong(g_userPath, "data/");
            // Written directly, not through the logging writer: a full disk or a folder that
            // cannot be written costs only the copy, and a logged line would end the first game start.
            // The copy is read-only until the game saves a setting, which gives the owner's rights back.
            if (WriteWholeFile(path, prefs, kDefaultPreferencesCopyMode) != kWritten) {
                SayOnStandardError(NotWrittenLine(
                    "The preferences could not be saved to \"{path}\"{in the way}; the default preferences are used "
                    "for this run.",
                    path));
            }
        }
        return prefs;
    }
    // A file cut short or garbled would hide the packs and the players: every setting it lost
    // comes back from the defaults, and the file is written whole again at once, the damaged one
    // kept beside it.
    const std::string mended = MendPreferences(prefs, path);
    if (mended != prefs && MayWritePreferences(path, read, false) &&
        WriteWholeFile(path, mended, kPreferencesMode) != kWritten) {
        SayOnStandardError(NotWrittenLine(
            "The mended preferences could not be saved to \"{path}\"{in the way}; they are used for this run.", path));
    }
    return mended;
}

void Universe::LoadLanguageStrings() {
    languageStringsXML = ReadFileToString(g_dataPath + "data/strings.xml", 0, kMaxStringsBytes);
    const int stringCount = CountTagsInXML(languageStringsXML, "string");
    const std::vector<std::string> strings = ExtractListFromXML(languageStringsXML, "string");
    languageStringsArray.assign(static_cast<size_t>(stringCount), std::string());
    for (size_t i = 0; i < languageStringsArray.size() && i < strings.size(); ++i) languageStringsArray[i] = strings[i];
}

void Universe::LoadInterfaceImages() {
    DialogImage = BigImage::create(LoadInterfacePicture(g_dataPath + "data/images/dialog.png"));
    MenuBackgroundImage = BigImage::create(LoadInterfacePicture(g_dataPath + "data/images/title.png"));
}

void Universe::LoadPointerImage() {
    TPixmapPtr cursorPicture = LoadInterfacePicture(g_dataPath + "data/images/cursor.png");
    cursorImage = cursorPicture ? LoadImage(cursorPicture, FILTEREDIMAGE | MIPMAPPEDIMAGE) : nullptr;
}

void Universe::ReadFolderSettings(const std::string& prefs) {
    appPath = GetDataFromXML(prefs, "appPath");
    packsPath = GetDataFromXML(prefs, "packsPath");
    soundsPath = GetDataFromXML(prefs, "soundsPath");
    imagesPath = GetDataFromXML(prefs, "imagesPath");
    playersPath = GetDataFromXML(prefs, "playersPath");
    g_language = GetDataFromXML(prefs, "language");
}

void Universe::LoadPlayers() {
    // Root's copy makes names there by path: the folder is looked at first, wherever it lies.
    LookAtRootsFolderNamedInPreferences(g_userPath, playersPath);
    MakeFoldersAlong(g_userPath, playersPath);
    playersArray = {};
    const PlayersListing listing = ListPlayersFolder(playersPath);
    PlayerEntries entries(playersPath, playersArray);
    entries.ReadEach(listing.entries);
    if (playersArray.empty()) AddDefaultPlayer();
    SayDefaultDamaged(entries.DefaultDamaged(), playersArray);
    // A folder that can be entered but not listed hides every player in it: said once it is known
    // where the default player, found by its name alone, plays.
    if (listing.unlisted) SayUnlisted(g_userPath + playersPath, playersArray);
    if (playersArray.empty()) AddUnsavedDefaultPlayer();
}

void Universe::LoadPackHeaders() {
    const std::string packsFolder = g_dataPath + packsPath;
    // Root's copy reads every pack there: the folder is looked at first, wherever it lies.
    LookAtRootsFolderNamedInPreferences(g_dataPath, packsPath);
    LevelNamesRead levelNames;
    for (const std::string& entry : LoadDir(packsFolder)) {
        if (!IsValidEntry(packsFolder, entry, "info.xml")) continue;
        auto pack = std::make_shared<Pack>();
        pack->Initialize(packsFolder + entry + "/");
        // A name longer than the game's files can hold back would be written and then refused
        // on reading, and the player's settings or progress lost with it: such a pack is left out.
        const std::string tooLong = NameTooLong(*pack, levelNames);
        if (!tooLong.empty()) {
            SayOnStandardError("The pack \"" + pack->name.substr(0, kMaxPackNameLength) + "\" in \"" + packsFolder +
                               entry + "\" is left out: " + tooLong + ".");
            TakeTerminationSignal();
            continue;
        }
        packsArray.push_back(pack);
        // Such a pack plays, but its games are never saved; said once here, not at every save.
        if (IsSafeSaveName(pack->saveName) != 1) {
            SayOnStandardError("The pack in \"" + packsFolder + entry +
                               "\" has a save name that cannot name a file; its games will not be saved.");
        }
        TakeTerminationSignal();
    }
    if (packsArray.empty()) EndWithoutPacks();
}

void Universe::ChooseCurrentPlayer(const std::string& rememberedPlayer) {
    currentPlayerIndex = 0;
    for (size_t i = 0; i < playersArray.size(); ++i) {
        if (playersArray[i]->name == kDefaultPlayerName) currentPlayerIndex = static_cast<int>(i);
    }
    for (size_t i = 0; i < playersArray.size(); ++i) {
        Player& player = *playersArray[i];
        if (player.name == rememberedPlayer && player.TestPassword("") == 1) currentPlayerIndex = static_cast<int>(i);
    }
}

// Packs are remembered by their save name, never by the name shown.
void Universe::ChooseCurrentPack(const std::string& rememberedPack) {
    currentPackIndex = 0;
    for (size_t i = 0; i < packsArray.size(); ++i) {
        if (packsArray[i]->saveName == rememberedPack) currentPackIndex = static_cast<int>(i);
    }
}

void Universe::MakeInGameButtons() {
    buttonQuitToMain = std::make_shared<MenuButton>();
    buttonQuitCompletely = std::make_shared<MenuButton>();
    buttonNewFromThisLevel = std::make_shared<MenuButton>();
    buttonNewGame = std::make_shared<MenuButton>();
}
