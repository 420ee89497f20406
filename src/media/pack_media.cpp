// A pack's pictures and sounds decoded once a file, and bounded together, for one load of the pack.
#include "media/pack_media.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/refusal.h"

namespace {

using FileKey = std::pair<uint64_t, uint64_t>;  // device, inode

// A file decoded, or what its loader said of it: a file listed again costs nothing more.
struct Decoded {
    TPixmapPtr pixmap;
    std::string refused;
};

struct SoundDecoded {
    TSoundPtr sound;
    std::string refused;
};

}  // namespace

struct PackMediaState {
    std::map<FileKey, Decoded> pixmaps;
    // By file, flags, frames and cell size: names that cut a file alike share the cut.
    std::map<std::tuple<FileKey, int, int, int, int>, TImagePtr> images;
    // By file and whether it streams.
    std::map<std::pair<FileKey, bool>, SoundDecoded> sounds;
    std::set<FileKey> soundsSaid;       // the sound files refused, said once a load
    std::set<std::string> unkeyedSaid;  // and the names where no file could be told (nothing there)
    int64_t total = 0;
    bool refused = false;
};

namespace {

// The innermost load's; null outside any.
std::unique_ptr<PackMediaState> g_load;

// Whether `bytes` more fit within the pack's bound; the first that do not are said in `refused`.
bool Admit(int64_t bytes, std::string* refused) {
    if (!g_load) return true;
    if (g_load->refused) {
        if (refused) refused->clear();
        return false;
    }
    if (bytes <= kMaxPackMediaBytes - g_load->total) {
        g_load->total += bytes;
        return true;
    }
    g_load->refused = true;
    if (refused) *refused = PastThePacksBound();
    return false;
}

int64_t PixelBytes(int64_t width, int64_t height) { return width * height * 4; }

// The file's key, where it can be told; a file that cannot be is loaded on its own.
bool KeyOf(const std::string& path, FileKey& key) {
    if (!g_load) return false;
    const FileIdentity file = IdentityOf(path);
    if (file.kind != FileIdentity::Kind::kThere) return false;
    key = {file.device, file.inode};
    return true;
}

// The picture decoded once a load (`shared`, under `key`); null where its loader refused it, `refused`
// as it said.
TPixmapPtr PixmapOf(const std::string& path, bool shared, const FileKey& key, std::string* refused) {
    if (!shared) {
        TPixmapPtr pixmap = LoadPixmap(path, refused);
        if (pixmap && !Admit(PixelBytes(pixmap->width, pixmap->height), refused)) return nullptr;
        return pixmap;
    }
    const auto [at, added] = g_load->pixmaps.try_emplace(key);
    Decoded& decoded = at->second;
    if (added) {
        decoded.pixmap = LoadPixmap(path, &decoded.refused);
        if (decoded.pixmap && !Admit(PixelBytes(decoded.pixmap->width, decoded.pixmap->height), &decoded.refused)) {
            decoded.pixmap = nullptr;
        }
    }
    if (refused) *refused = decoded.refused;
    return decoded.pixmap;
}

// What a picture's frames take once cut, where the picture holds them all; 0 where it does not
// (and no frame is made).
int64_t FrameBytes(const TPixmapPtr& pixmap, int frames, int cellW, int cellH) {
    if (frames == 1) return PixelBytes(pixmap->width, pixmap->height);
    if (frames < 1 || cellW < 1 || cellH < 1) return 0;
    const int64_t cells = int64_t{pixmap->width / cellW} * (pixmap->height / cellH);
    return frames <= cells ? frames * PixelBytes(cellW, cellH) : 0;
}

TImagePtr Cut(const TPixmapPtr& pixmap, int flags, int frames, int cellW, int cellH, std::string* refused) {
    if (!Admit(FrameBytes(pixmap, frames, cellW, cellH), refused)) return nullptr;
    TImagePtr image = frames == 1 ? LoadImage(pixmap, flags) : LoadAnimImage(pixmap, cellW, cellH, 0, frames, flags);
    if (!image && refused) *refused = Refusal("fewer cells of its frames' size than its frames").Said();
    return image;
}

int64_t SoundBytes(const TSoundPtr& sound) {
    int64_t bytes = 0;
    if (sound && sound->data) bytes += static_cast<int64_t>(sound->data->frames.size() * sizeof(float));
    // A music is read from its file as it plays: what it holds in memory is counted, never its file.
    if (sound && sound->encoded) bytes += MusicMemoryBytes(*sound->encoded);
    return bytes;
}

}  // namespace

PackMediaLoad::PackMediaLoad() : outer_(std::move(g_load)) { g_load = std::make_unique<PackMediaState>(); }

PackMediaLoad::~PackMediaLoad() { g_load = std::move(outer_); }

TImagePtr LoadPackImage(const std::string& path, int flags, int frames, int cellW, int cellH, std::string* refused) {
    if (refused) refused->clear();
    if (g_load && g_load->refused) return nullptr;
    if (frames == 1) cellW = cellH = 0;
    FileKey key;
    const bool shared = KeyOf(path, key);
    const TPixmapPtr pixmap = PixmapOf(path, shared, key, refused);
    if (!pixmap) return nullptr;
    if (!shared) return Cut(pixmap, flags, frames, cellW, cellH, refused);
    TImagePtr& image = g_load->images[{key, flags, frames, cellW, cellH}];
    if (!image) image = Cut(pixmap, flags, frames, cellW, cellH, refused);
    return image;
}

TSoundPtr LoadPackSound(const std::string& path, int flags, std::string* refused) {
    if (refused) refused->clear();
    if (g_load && g_load->refused) return nullptr;
    FileKey key;
    if (!KeyOf(path, key)) {
        TSoundPtr sound = LoadSound(path, flags, refused);
        if (g_load && refused && !refused->empty() && !g_load->unkeyedSaid.insert(path).second) refused->clear();
        return Admit(SoundBytes(sound), refused) ? sound : nullptr;
    }
    const auto [at, added] = g_load->sounds.try_emplace({key, (flags & kSoundStreamed) != 0});
    SoundDecoded& decoded = at->second;
    if (added) {
        decoded.sound = LoadSound(path, flags, &decoded.refused);
        if (!Admit(SoundBytes(decoded.sound), &decoded.refused)) decoded.sound = nullptr;
    }
    // A file refused is said by the first name that lists it, as music or as an effect; the others
    // leave it unsaid, so that it is said once.
    if (refused && !decoded.refused.empty() && g_load->soundsSaid.insert(key).second) *refused = decoded.refused;
    if (!decoded.sound) return nullptr;
    // Its samples shared; its loop its own.
    auto sound = std::make_shared<TSound>(*decoded.sound);
    sound->loop = (flags & kSoundLoops) != 0;
    return sound;
}

bool PackMediaRefused() { return g_load && g_load->refused; }
