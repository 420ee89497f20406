// Where the user's folders are and which volumes are mounted. The game itself only
// asks for GetUserAppDir, to place the per-user folder.
#include "core/volumes.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/runtime.h"

namespace {

const char* const kAbstractMessage = "Attempt to call abstract method";

// The driver is made on first use, so the free functions below need no set-up call. One already
// placed in volume_driver is kept and used instead.
TVolumePtr Driver() {
    if (!volume_driver) volume_driver = TLinuxVolume::Create();
    return volume_driver;
}

// A folder the system names, given only when it is there; none is ever created here.
std::string ExistingFolder(const std::string& path) {
    // Only an absolute path to an existing folder passes; a relative path, a plain file or a
    // missing folder gives "".
    if (!SystemPath(path).starts_with('/') || FileType(path) != FileKind::kFolder) return "";
    // Trailing slashes are dropped so that callers can append "/name": "/srv/data//" becomes
    // "/srv/data". The size test keeps the root folder "/" from becoming empty.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// An XDG user folder, or the folder the XDG convention falls back to without a setting.
std::string UserFolderNamed(const std::string& key, const std::string& fallback) {
    std::string folder = ExistingFolder(XdgUserFolder(key));
    // The configured folder wins when it exists. An empty fallback means there is no second guess,
    // and the result is then "".
    if (!folder.empty() || fallback.empty()) return folder;
    std::string home = HomeFolder();
    return home.empty() ? "" : ExistingFolder(home + "/" + fallback);
}

// The first folder of XDG_DATA_DIRS: data shared by every user of the machine.
std::string SharedDataFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset variable and an empty one are treated alike, and both get the default.
    std::string first = dirs && *dirs ? std::string(dirs) : "/usr/local/share";
    // With "/a:/b" this keeps "/a". Without a colon, find gives npos and substr keeps the whole
    // text. Later entries are not tried when the first folder is missing.
    first = first.substr(0, first.find(':'));
    return first.empty() ? "" : ExistingFolder(SystemNameToGame(first));
}

// Copies the platform's entry into the volume's public fields. It does not set spacePath, which
// ListVolumes adds itself because Refresh depends on it.
void Describe(TVolume& volume, const VolumeEntry& entry) {
    volume.volumeName = entry.mountPoint;
    volume.volumeDevice = entry.device;
    volume.volumeType = entry.type;
    volume.volumeSize = entry.size;
    volume.volumeFree = entry.freeSpace;
    volume.available = entry.available ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
int TVolume::Refresh() { RuntimeError(kAbstractMessage); }
// These base versions only raise the error; a driver has to override each one it wants to offer,
// as TLinuxVolume does for all of them.
TVolumeList TVolume::ListVolumes() { RuntimeError(kAbstractMessage); }
int64_t TVolume::GetVolumeFreeSpace(const std::string&) { RuntimeError(kAbstractMessage); }
int64_t TVolume::GetVolumeSize(const std::string&) { RuntimeError(kAbstractMessage); }
TVolumePtr TVolume::GetVolumeInfo(const std::string&) { RuntimeError(kAbstractMessage); }
std::string TVolume::GetUserHomeDir() { RuntimeError(kAbstractMessage); }
std::string TVolume::GetUserDesktopDir() { RuntimeError(kAbstractMessage); }
std::string TVolume::GetUserAppDir() { RuntimeError(kAbstractMessage); }
std::string TVolume::GetUserDocumentsDir() { RuntimeError(kAbstractMessage); }
std::string TVolume::GetCustomDir(int) { RuntimeError(kAbstractMessage); }

// ---------------------------------------------------------------------------
std::shared_ptr<TLinuxVolume> TLinuxVolume::Create() { return std::make_shared<TLinuxVolume>(); }

// Returns 1 when the figures were read again, otherwise 0. A volume from GetVolumeInfo has no
// spacePath set there, so only those from ListVolumes are refreshed.
int TLinuxVolume::Refresh() {
    // A listed volume reads its statistics again through the folder it is mounted on.
    if (spacePath.empty()) return 0;
    VolumeEntry entry = VolumeOf(spacePath);
    // Leaving before the assignments keeps the size and free space from the last successful
    // reading.
    if (!entry.available) return 0;
    volumeSize = entry.size;
    volumeFree = entry.freeSpace;
    available = 1;
    return 1;
}

TVolumeList TLinuxVolume::ListVolumes() {
    // The leading :: picks the platform's free function; without it the name would mean this
    // method.
    std::vector<VolumeEntry> entries = ::ListVolumes();
    // No entries gives a null list, not an empty one, so callers must test the pointer before
    // looping.
    if (entries.empty()) return nullptr;
    auto list = std::make_shared<std::vector<TVolumePtr>>();
    for (const VolumeEntry& entry : entries) {
        auto volume = Create();
        Describe(*volume, entry);
        volume->spacePath = entry.mountPoint;
        list->push_back(volume);
    }
    return list;
}

int64_t TLinuxVolume::GetVolumeFreeSpace(const std::string& path) {
    VolumeEntry entry = VolumeOf(path);
    // 0 stands both for a full volume and for one that cannot be read; GetVolumeInfo's available
    // field tells them apart.
    return entry.available ? entry.freeSpace : 0;
}

int64_t TLinuxVolume::GetVolumeSize(const std::string& path) {
    VolumeEntry entry = VolumeOf(path);
    return entry.available ? entry.size : 0;
}

TVolumePtr TLinuxVolume::GetVolumeInfo(const std::string& path) {
    // The result is never null. For a path with no available volume it keeps the fields of a newly
    // created object.
    auto volume = Create();
    VolumeEntry entry = VolumeOf(path);
    if (entry.available) Describe(*volume, entry);
    return volume;
}

std::string TLinuxVolume::GetUserHomeDir() { return ExistingFolder(HomeFolder()); }
std::string TLinuxVolume::GetUserDesktopDir() { return UserFolderNamed("DESKTOP", "Desktop"); }
// The platform makes sure there is always one, creating it when a fresh account lacks it.
std::string TLinuxVolume::GetUserAppDir() { return UserAppFolder(); }
// No fallback name is given here, so without a configured folder that exists the result is "". The
// desktop folder, by contrast, falls back to "Desktop" under the home folder.
std::string TLinuxVolume::GetUserDocumentsDir() { return UserFolderNamed("DOCUMENTS", ""); }

std::string TLinuxVolume::GetCustomDir(int which) {
    // 1 is the shared data folder, 2 pictures, 3 music and 4 videos; other numbers give "" without
    // an error.
    switch (which) {
        case 1:
            return SharedDataFolder();
        case 2:
            return UserFolderNamed("PICTURES", "");
        case 3:
            return UserFolderNamed("MUSIC", "");
        case 4:
            return UserFolderNamed("VIDEOS", "");
        default:
            return "";
    }
}

// ---------------------------------------------------------------------------
std::string GetUserAppDir() { return Driver()->GetUserAppDir(); }
// Like its neighbours, it goes through Driver(), so a replaced volume_driver changes the answers
// of them all.
std::string GetUserHomeDir() { return Driver()->GetUserHomeDir(); }
std::string GetUserDesktopDir() { return Driver()->GetUserDesktopDir(); }
std::string GetUserDocumentsDir() { return Driver()->GetUserDocumentsDir(); }
std::string GetCustomDir(int which) { return Driver()->GetCustomDir(which); }
TVolumeList GetVolumeList() { return Driver()->ListVolumes(); }
int64_t GetVolumeFreeSpace(const std::string& path) { return Driver()->GetVolumeFreeSpace(path); }
int64_t GetVolumeSize(const std::string& path) { return Driver()->GetVolumeSize(path); }
TVolumePtr GetVolumeInfo(const std::string& path) { return Driver()->GetVolumeInfo(path); }
std::string HomeDir() { return GetUserHomeDir(); }

// ---------------------------------------------------------------------------
std::u16string bbStringFromUTF8String(const char* utf8) {
    std::u16string out;
    // A null pointer gives an empty text; it has to be caught before strlen reads through it.
    if (!utf8) return out;
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t n = std::strlen(utf8);
    size_t i = 0;
    while (i < n) {
        unsigned lead = s[i];
        // Continuation bytes are taken as they come; only the terminating zero is respected.
        size_t need = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 0;
        // A character cut off by the end of the text becomes one U+FFFD and ends the loop, so the
        // reads of s[i + 1] to s[i + 3] below stay inside the text. As i < n, the subtraction
        // cannot wrap.
        if (need > 0 && n - i - 1 < need) {
            out += u'\uFFFD';
            break;
        }
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
        } else if (need == 1) {
            // Two bytes: C3 A9 gives 3 * 64 + 41 = 233, which is U+00E9.
            int code = (static_cast<int>(lead) - 0xC0) * 64 + (static_cast<int>(s[i + 1]) - 0x80);
            out += static_cast<char16_t>(static_cast<unsigned>(code) & 0xFFFF);
        } else if (need == 2) {
            // Three bytes: E2 82 AC gives 2 * 4096 + 2 * 64 + 44 = 8364, which is U+20AC.
            int code = (static_cast<int>(lead) - 0xE0) * 4096 + (static_cast<int>(s[i + 1]) - 0x80) * 64 +
                       (static_cast<int>(s[i + 2]) - 0x80);
            out += static_cast<char16_t>(static_cast<unsigned>(code) & 0xFFFF);
        } else if (need == 3) {
            // Beyond 16 bits: a surrogate pair, or U+FFFD when it names no character.
            uint32_t code =
                ((lead & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            // A surrogate pair can only express 0x10000 to 0x10FFFF. F4 90 80 80 decodes to
            // 0x110000 and is therefore replaced.
            if (code < 0x10000 || code > 0x10FFFF) {
                out += u'\uFFFD';
            } else {
                // The remaining 20 bits are split into two halves of ten. For U+1F600 that leaves
                // 0xF600, giving 0xD83D and then 0xDE00.
                code -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (code >> 10));
                out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            }
        } else {
            // Lead bytes from 0xF8 up start no sequence; each gives one U+FFFD and, with need at
            // 0, only that byte is skipped.
            out += u'\uFFFD';
        }
        i += need + 1;
    }
    return out;
}
