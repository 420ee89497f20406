// A WAV's reading: its chunks, RIFF or RF64, and its frames decoded from its file a stretch at a
// time, PCM by the game and the compressed formats by SDL's loader.
#include "platform/wav_decode.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

Refusal DamagedSound() { return *Refusal::FromSaid(kDamagedSound); }

uint64_t ReadLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::string Le32(uint64_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A WAV's format codes the game plays, and WAVE_FORMAT_EXTENSIBLE's, which names one in its sub-format.
enum WavTag : int {
    kPcm = 1,
    kMsAdpcm = 2,
    kFloat = 3,
    kALaw = 6,
    kMuLaw = 7,
    kImaAdpcm = 0x11,
    kExtensible = 0xFFFE,
};

// A format chunk's fields, then the extension its 16-bit size names: what follows is no part of it.
constexpr uint64_t kMostFmtBytes = 18 + 0xFFFF;

bool ParseFmtChunk(std::string_view chunk, WavFormat& fmt) {
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    if (chunk.size() < 16) return false;
    fmt.tag = static_cast<int>(ReadLe(p, 2));
    fmt.channels = static_cast<int>(ReadLe(p + 2, 2));
    fmt.rate = static_cast<int>(ReadLe(p + 4, 4) & 0x7FFFFFFF);
    fmt.blockAlign = static_cast<int>(ReadLe(p + 12, 2));
    fmt.bits = static_cast<int>(ReadLe(p + 14, 2));
    // WAVE_FORMAT_EXTENSIBLE carries its channel mask, and the real format in the first two bytes of
    // its sub-format.
    if (fmt.tag == kExtensible) {
        if (chunk.size() < 26) return false;
        fmt.mask = static_cast<uint32_t>(ReadLe(p + 20, 4));
        fmt.tag = static_cast<int>(ReadLe(p + 24, 2));
        fmt.extensible = true;
    }
    return true;
}

// The formats SDL's loader decodes for the game: a-law, mu-law, MS ADPCM and IMA ADPCM.
bool DecodedBySdl(const WavFormat& fmt) {
    return fmt.tag == kALaw || fmt.tag == kMuLaw || fmt.tag == kMsAdpcm || fmt.tag == kImaAdpcm;
}

float DecodeWavValue(const unsigned char* p, const WavFormat& fmt) {
    switch (fmt.bits) {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(ReadLe(p, 2)) / 32768.0f;
        case 24:
            // Shift into the top of an int32 so the sign comes along.
            return static_cast<int32_t>(ReadLe(p, 3) << 8) / 2147483648.0f;
        case 64: {
            const uint64_t bits = ReadLe(p, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return static_cast<float>(d);
        }
        default:
            if (fmt.tag == kFloat) {
                const auto bits = static_cast<uint32_t>(ReadLe(p, 4));
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            return static_cast<float>(static_cast<int32_t>(ReadLe(p, 4)) / 2147483648.0);
    }
}

// SDL's loader reads a WAV as the SDL_WAVE_* hints say, which the environment sets where nothing
// overrides it: how it takes the RIFF size, a fact chunk, and data cut short. The WAV it is handed
// has exact sizes, no fact chunk and whole blocks, and is read so whatever a user or a launcher set.
// SDL guards no hint against another thread, and clears them all as it quits: they are set, and SDL
// decodes, under one lock.
std::mutex g_sdlWaveLock;

void HoldWaveHints() {
    SDL_SetHintWithPriority(SDL_HINT_WAVE_RIFF_CHUNK_SIZE, "force", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "verystrict", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_WAVE_FACT_CHUNK, "ignore", SDL_HINT_OVERRIDE);
}

}  // namespace

bool IsWav(const TSoundFile& file) {
    char head[12];
    if (file.ReadAt(0, head, sizeof head) != sizeof head) return false;
    return (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The chunks of a WAV, RIFF or RF64, up to its format and its first data chunk: what follows them is
// no part of the sound, whatever it is (another data chunk, an ID3 tag a tagger appended after the
// RIFF chunk, any bytes), and is left unread. The RIFF chunk's size is often wrong in files that play
// everywhere else, and says nothing the chunks do not. Each chunk read must fit in the file but the
// data: a WAV written to a pipe cannot go back to set its sizes, and claims more (0xFFFFFFFF from
// ffmpeg, nearly 2 GB from SoX), so its data runs to the file's end. RF64's data chunk claims
// 0xFFFFFFFF and its first chunk, ds64, holds its size.
OrRefusal<WavChunks> ReadWavChunks(const TSoundFile& file) {
    const uint64_t size = file.Size();
    char kind[4] = {};
    const bool rf64 = file.ReadAt(0, kind, 4) == 4 && std::memcmp(kind, "RF64", 4) == 0;
    std::optional<uint64_t> ds64DataSize;
    WavChunks wav;
    bool haveFmt = false, haveData = false;
    uint64_t pos = 12;
    while (pos + 8 <= size && !(haveFmt && haveData)) {
        unsigned char header[8];
        if (file.ReadAt(pos, header, 8) != 8) return Refusal("cannot be read");
        const bool isData = std::memcmp(header, "data", 4) == 0;
        uint64_t chunkSize = ReadLe(header + 4, 4);
        if (isData && chunkSize == 0xFFFFFFFF && ds64DataSize) chunkSize = *ds64DataSize;
        if (chunkSize > size - pos - 8) {
            if (!isData) return Refusal("cut short");
            chunkSize = size - pos - 8;
        }
        if (rf64 && pos == 12 && std::memcmp(header, "ds64", 4) == 0 && chunkSize >= 16) {
            unsigned char sizes[16];
            if (file.ReadAt(pos + 8, sizes, 16) != 16) return Refusal("cannot be read");
            ds64DataSize = ReadLe(sizes + 8, 8);  // after the RIFF chunk's size
        } else if (std::memcmp(header, "fmt ", 4) == 0) {
            wav.fmtChunk.resize(static_cast<size_t>(std::min(chunkSize, kMostFmtBytes)));
            if (file.ReadAt(pos + 8, wav.fmtChunk.data(), wav.fmtChunk.size()) != wav.fmtChunk.size()) {
                return Refusal("cannot be read");
            }
            if (!ParseFmtChunk(wav.fmtChunk, wav.fmt)) return DamagedSound().With("its format chunk");
            haveFmt = true;
        } else if (isData && !haveData) {
            wav.dataAt = pos + 8;
            wav.dataBytes = chunkSize;
            haveData = true;
        }
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    wav.end = std::min(pos, size);
    if (!haveFmt) return DamagedSound().With("no format chunk");
    if (!haveData) return DamagedSound().With("no data chunk");
    return wav;
}

// What SDL decodes, SDL judges as it decodes the first block, but what its decoders take of a format
// other players play too: MS ADPCM of one or two channels (SoX writes up to eight) and in the plain
// format chunk alone, and IMA ADPCM of 4 bits a sample (ffmpeg writes 2 to 5).
std::optional<Refusal> WavFormatRefused(const WavFormat& fmt) {
    if (DecodedBySdl(fmt)) {
        if (fmt.blockAlign < 1) return DamagedSound().With("its blocks' size");
        if (fmt.tag == kMsAdpcm && fmt.extensible) {
            return Refusal("which the game does not play").After("MS ADPCM with the extensible format header");
        }
        if (fmt.tag == kMsAdpcm && fmt.channels > 2) {
            return Refusal("which the game plays in one or two")
                .After("MS ADPCM of " + std::to_string(fmt.channels) + " channels");
        }
        if (fmt.tag == kImaAdpcm && fmt.bits != 4 && fmt.bits >= 2 && fmt.bits <= 5) {
            return Refusal("which the game plays of 4")
                .After("IMA ADPCM of " + std::to_string(fmt.bits) + " bits a sample");
        }
        return std::nullopt;
    }
    if (fmt.tag != kPcm && fmt.tag != kFloat) {
        return Refusal("a compressed WAV, which the game does not play").With("format " + std::to_string(fmt.tag));
    }
    const bool pcm = fmt.tag == kPcm && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    const bool flt = fmt.tag == kFloat && (fmt.bits == 32 || fmt.bits == 64);
    if (!pcm && !flt) {
        return Refusal("a WAV of samples the game does not play")
            .With(std::to_string(fmt.bits) + (fmt.tag == kFloat ? "-bit floating point" : "-bit"));
    }
    if (fmt.blockAlign != fmt.channels * fmt.bits / 8) return DamagedSound().With("its frames' size");
    return std::nullopt;
}

namespace {
constexpr uint64_t kStretchFrames = 4096;
}

WavDecoder::WavDecoder(TSoundFilePtr file, const WavChunks& wav)
    : file_(std::move(file)),
      fmt_(wav.fmt),
      dataAt_(wav.dataAt),
      blockBytes_(static_cast<size_t>(wav.fmt.blockAlign)),
      blocks_(wav.dataBytes / blockBytes_),
      stretchBlocks_(kStretchFrames) {
    if (!DecodedBySdl(fmt_)) return;
    sdlWav_ = "RIFF" + Le32(0) + "WAVE" + "fmt " + Le32(wav.fmtChunk.size()) + wav.fmtChunk;
    if (wav.fmtChunk.size() & 1) sdlWav_ += '\0';
    sdlWav_ += "data" + Le32(0);
    head_ = sdlWav_.size();
    // A block's frames, as SDL decodes the first: SDL refuses the format there, or takes it. Data of
    // no whole block holds no frame, and SDL is handed none.
    std::vector<float> first;
    if (blocks_ > 0 && SdlSamples(0, 1, first)) {
        const uint64_t frames = first.size() / static_cast<size_t>(fmt_.channels);
        framesPerBlock_ = frames;
        stretchBlocks_ = std::max<uint64_t>(1, kStretchFrames / std::max<uint64_t>(frames, 1));
    }
}

bool WavDecoder::Next(std::vector<float>& frames) {
    if (fault_ || next_ >= blocks_) return false;
    const uint64_t first = next_;
    const uint64_t count = std::min(stretchBlocks_, blocks_ - next_);
    next_ += count;
    if (DecodedBySdl(fmt_)) return SdlSamples(first, count, frames);
    if (!ReadBlocks(first, count, raw_, 0)) return false;
    const auto channels = static_cast<size_t>(fmt_.channels);
    const size_t step = static_cast<size_t>(fmt_.bits / 8);
    const auto* block = reinterpret_cast<const unsigned char*>(raw_.data());
    frames.resize(static_cast<size_t>(count) * channels);
    float* to = frames.data();
    if (fmt_.tag == kPcm && fmt_.bits == 16) {
        // Most WAVs: a plain loop the compiler makes vector code of, the samples lying one after another.
        for (size_t i = 0; i < frames.size(); ++i) {
            to[i] = static_cast<float>(static_cast<int16_t>(block[2 * i] | block[2 * i + 1] << 8)) / 32768.0f;
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i, block += blockBytes_) {
        for (size_t c = 0; c < channels; ++c) *to++ = DecodeWavValue(block + c * step, fmt_);
    }
    return true;
}

// Blocks [first, first + count) of the data from the file, into `to` from `at` on.
bool WavDecoder::ReadBlocks(uint64_t first, uint64_t count, std::string& to, size_t at) {
    const size_t bytes = static_cast<size_t>(count) * blockBytes_;
    to.resize(at + bytes);
    if (file_->ReadAt(dataAt_ + first * blockBytes_, to.data() + at, bytes) == bytes) return true;
    fault_ = Refusal("cannot be read");
    return false;
}

// SDL's samples of blocks [first, first + count) as the file holds its channels.
bool WavDecoder::SdlSamples(uint64_t first, uint64_t count, std::vector<float>& frames) {
    if (!ReadBlocks(first, count, sdlWav_, head_)) return false;
    sdlWav_.replace(4, 4, Le32(sdlWav_.size() - 8));
    sdlWav_.replace(head_ - 4, 4, Le32(sdlWav_.size() - head_));
    SDL_AudioSpec decoded{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    {
        const std::lock_guard<std::mutex> hold(g_sdlWaveLock);
        HoldWaveHints();
        if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(sdlWav_.data(), static_cast<int>(sdlWav_.size())), 1, &decoded, &samples,
                            &bytes)) {
            fault_ = DamagedSound().With(SDL_GetError());
            return false;
        }
    }
    const std::unique_ptr<Uint8, void (*)(Uint8*)> held(samples, SDL_FreeWAV);
    if (decoded.format != AUDIO_S16LSB || decoded.channels != fmt_.channels) {
        fault_ = DamagedSound().With("SDL's samples");
        return false;
    }
    const auto channels = static_cast<size_t>(fmt_.channels);
    frames.resize(bytes / (2 * channels) * channels);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = static_cast<int16_t>(ReadLe(samples + 2 * i, 2)) / 32768.0f;
    }
    return true;
}
