// Sound loading: WAV and Ogg Vorbis files decoded whole into float samples, or an Ogg Vorbis
// file kept whole and decoded as it plays (music).
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/loading.h"
#include "platform/ogg_first_link.h"

namespace {

// What is said of a sound effect longer than the game decodes whole: one that runs past the bound
// though its last page claimed less goes without a count, which the file never gives.
std::string LongerThanAnEffect() {
    return BeyondBound("longer", kMaxSoundEffectFrames, "frames (a minute at 44100 a second) a sound effect");
}

std::string TooLong(uint64_t frames) { return std::to_string(frames) + " frames, " + LongerThanAnEffect(); }

// What is said of a sound at a rate outside the bounds, where a rate of 0 is no sound at all.
std::string RateRefused(int64_t rate) {
    return std::to_string(rate) + " frames a second, " +
           (rate > kMaxSoundRate ? BeyondBound("faster", kMaxSoundRate, "frames a second a sound")
                                 : BeyondBound("slower", kMinSoundRate, "frames a second a sound"));
}

bool RateWithin(int64_t rate, std::string& refused) {
    if (rate >= kMinSoundRate && rate <= kMaxSoundRate) return true;
    refused = RateRefused(rate);
    return false;
}

uint32_t ReadLe(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct WavFormat {
    int tag = 0;  // 1 integer PCM, 3 float
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

bool ParseFmtChunk(const unsigned char* p, uint32_t size, WavFormat& fmt) {
    if (size < 16) return false;
    fmt.tag = static_cast<int>(ReadLe(p, 2));
    fmt.channels = static_cast<int>(ReadLe(p + 2, 2));
    fmt.rate = static_cast<int>(ReadLe(p + 4, 4) & 0x7FFFFFFF);
    fmt.blockAlign = static_cast<int>(ReadLe(p + 12, 2));
    fmt.bits = static_cast<int>(ReadLe(p + 14, 2));
    // WAVE_FORMAT_EXTENSIBLE carries the real format in the first two bytes of its sub-format.
    if (fmt.tag == 0xFFFE) {
        if (size < 26) return false;
        fmt.tag = static_cast<int>(ReadLe(p + 24, 2));
    }
    return true;
}

bool SupportedFormat(const WavFormat& fmt) {
    if (fmt.channels < 1 || fmt.channels > 2 || fmt.rate <= 0) return false;
    bool pcm = fmt.tag == 1 && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    bool flt = fmt.tag == 3 && fmt.bits == 32;
    return (pcm || flt) && fmt.blockAlign == fmt.channels * fmt.bits / 8;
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
        default:
            if (fmt.tag == 3) {
                uint32_t bits = ReadLe(p, 4);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            return static_cast<float>(static_cast<int32_t>(ReadLe(p, 4)) / 2147483648.0);
    }
}

std::shared_ptr<TSampleData> DecodeWav(const std::string& bytes, std::string& refused) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    WavFormat fmt;
    bool haveFmt = false;
    const unsigned char* data = nullptr;
    uint32_t dataSize = 0;
    // The RIFF size field is often wrong in the wild; the chunks themselves must fit.
    size_t pos = 12;
    while (pos + 8 <= size) {
        uint32_t chunkSize = ReadLe(p + pos + 4, 4);
        if (chunkSize > size - pos - 8) return nullptr;
        const unsigned char* body = p + pos + 8;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (!ParseFmtChunk(body, chunkSize, fmt)) return nullptr;
            haveFmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            data = body;
            dataSize = chunkSize;
        }
        pos += 8 + static_cast<size_t>(chunkSize) + (chunkSize & 1);
    }
    if (!haveFmt || !data || !SupportedFormat(fmt)) return nullptr;
    if (!RateWithin(fmt.rate, refused)) return nullptr;
    size_t frameCount = dataSize / static_cast<size_t>(fmt.blockAlign);
    if (frameCount == 0) return nullptr;
    if (frameCount > static_cast<uint64_t>(kMaxSoundEffectFrames)) {
        refused = TooLong(frameCount);
        return nullptr;
    }

    auto sample = std::make_shared<TSampleData>();
    sample->rate = fmt.rate;
    sample->channels = fmt.channels;
    size_t values = frameCount * static_cast<size_t>(fmt.channels);
    sample->frames.resize(values);
    int step = fmt.bits / 8;
    for (size_t i = 0; i < values; ++i) sample->frames[i] = DecodeWavValue(data + i * step, fmt);
    return sample;
}

// libvorbisfile reads through this from the file already in memory, up to `end`.
struct MemoryReader {
    const std::string* bytes;
    size_t pos;
    size_t end;
};

size_t ReadMemory(void* ptr, size_t size, size_t count, void* source) {
    auto* r = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    size_t n = std::min(count, (r->end - r->pos) / size);
    std::memcpy(ptr, r->bytes->data() + r->pos, n * size);
    r->pos += n * size;
    return n;
}

// The frames as they come, up to the bound: a stream may hold more than its last page says.
bool DecodeVorbisFrames(OggVorbis_File& vf, TSampleData& sample, std::string& refused) {
    int link = 0;
    for (;;) {
        TakeSignalWhileLoading();
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &link);
        if (n == 0) return true;
        if (n == OV_HOLE) continue;  // a gap in the stream; the rest still plays
        if (n < 0) return false;
        // Chained streams may change layout; the sample cannot.
        vorbis_info* info = ov_info(&vf, link);
        if (!info || info->channels != sample.channels) return false;
        const uint64_t frames = sample.FrameCount() + static_cast<uint64_t>(n);
        if (frames > static_cast<uint64_t>(kMaxSoundEffectFrames)) {
            refused = LongerThanAnEffect();
            return false;
        }
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < sample.channels; ++c) sample.frames.push_back(pcm[c][i]);
    }
}

// Given no way to seek, vorbisfile reads the link forward only, page after page through libogg's
// sync, as the reading ahead did: it never searches back from the end for a last page, so it sees no
// page the reading ahead did not, and no second link. The link's frames come from the reading ahead.
const ov_callbacks kForwardOnly{ReadMemory, nullptr, nullptr, nullptr};

// Opens the first link of an Ogg Vorbis file read ahead, `bytes` up to its end; false where the
// reading ahead refused it, or vorbisfile did, said in `refused`.
bool OpenFirstLink(const std::string& bytes, const OggFirstLink& link, MemoryReader& reader, OggVorbis_File& vf,
                   std::string& refused) {
    refused = link.refused;
    if (!refused.empty()) return false;
    reader = MemoryReader{&bytes, 0, link.end};
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, kForwardOnly) == 0) return true;
    refused = kDamagedSound;
    return false;
}

std::shared_ptr<TSampleData> DecodeOgg(const std::string& bytes, std::string& refused) {
    const OggFirstLink link = ReadOggFirstLink(bytes);
    MemoryReader reader{};
    OggVorbis_File vf;
    if (!OpenFirstLink(bytes, link, reader, vf, refused)) return nullptr;
    std::shared_ptr<TSampleData> sample;
    vorbis_info* info = ov_info(&vf, -1);
    if (info && !RateWithin(info->rate, refused)) {
        // Refused at its rate, before anything is decoded.
    } else if (link.frames > static_cast<uint64_t>(kMaxSoundEffectFrames)) {
        // Refused on what its last page claims, before anything is decoded or reserved.
        refused = TooLong(link.frames);
    } else if (info && info->channels >= 1 && info->channels <= 2 && info->rate > 0) {
        sample = std::make_shared<TSampleData>();
        sample->rate = static_cast<int>(info->rate);
        sample->channels = info->channels;
        sample->frames.reserve(static_cast<size_t>(link.frames) * static_cast<size_t>(info->channels));
        if (!DecodeVorbisFrames(vf, *sample, refused) || sample->frames.empty()) sample.reset();
    }
    ov_clear(&vf);
    return sample;
}

}  // namespace

// ---------------------------------------------------------------------------
// Streamed Ogg Vorbis: opened the way DecodeOgg opens it and read on with the same calls, so
// the frames are the ones a whole decode gives.

std::shared_ptr<TEncodedData> OpenOggStream(const std::string& bytes, std::string& refused) {
    const OggFirstLink link = ReadOggFirstLink(bytes);
    // The first link alone is kept: the rest of a chain is never played.
    auto data = std::make_shared<TEncodedData>();
    data->bytes = bytes.substr(0, link.end);
    MemoryReader reader{};
    OggVorbis_File vf;
    if (!OpenFirstLink(data->bytes, link, reader, vf, refused)) return nullptr;
    vorbis_info* info = ov_info(&vf, -1);
    const bool usable =
        info && RateWithin(info->rate, refused) && info->channels >= 1 && info->channels <= 2 && link.frames > 0;
    if (usable) {
        data->rate = static_cast<int>(info->rate);
        data->channels = info->channels;
        data->frameCount = link.frames;
    }
    ov_clear(&vf);
    return usable ? data : nullptr;
}

struct TStreamDecoder::State {
    OggVorbis_File vf{};
    MemoryReader reader{nullptr, 0, 0};
    bool open = false;
};

TStreamDecoder::TStreamDecoder(std::shared_ptr<const TEncodedData> data)
    : data_(std::move(data)), state_(std::make_unique<State>()) {
    Restart();
}

TStreamDecoder::~TStreamDecoder() {
    if (state_->open) ov_clear(&state_->vf);
}

bool TStreamDecoder::Restart() {
    if (state_->open) ov_clear(&state_->vf);
    state_->open = false;
    window_.clear();
    start_ = 0;
    ended_ = true;
    if (!data_) return false;
    state_->reader = MemoryReader{&data_->bytes, 0, data_->bytes.size()};
    if (ov_open_callbacks(&state_->reader, &state_->vf, nullptr, 0, kForwardOnly) != 0) return false;
    state_->open = true;
    ended_ = false;
    return true;
}

void TStreamDecoder::DecodeMore() {
    const int channels = data_->channels;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        long n = ov_read_float(&state_->vf, &pcm, 4096, &link);
        if (n == OV_HOLE) continue;  // a gap in the stream; the rest still plays
        vorbis_info* info = n > 0 ? ov_info(&state_->vf, link) : nullptr;
        // The end, a fault, or a chained stream that changes its layout: silence from here.
        if (n <= 0 || !info || info->channels != channels) {
            ended_ = true;
            return;
        }
        const size_t at = window_.size();
        window_.resize(at + static_cast<size_t>(n) * static_cast<size_t>(channels));
        float* out = window_.data() + at;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) *out++ = pcm[c][i];
        return;
    }
}

const float* TStreamDecoder::Frames(uint64_t from, uint64_t to) {
    const size_t channels = static_cast<size_t>(data_->channels);
    if (from < start_) Restart();
    // What lies before `from` is done with, once there is enough of it to be worth moving.
    const uint64_t done = from - start_;
    const uint64_t held = window_.size() / channels;
    if (done >= held) {
        window_.clear();
        start_ += held;
    } else if (done >= kWindowFrames) {
        window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(done * channels));
        start_ = from;
    }
    while (start_ + window_.size() / channels < to && !ended_) {
        DecodeMore();
        // Skipping far ahead (a huge rate) keeps only what is still to come.
        const uint64_t now = window_.size() / channels;
        if (start_ + now <= from) {
            window_.clear();
            start_ += now;
        }
    }
    const uint64_t have = start_ + window_.size() / channels;
    if (have < to) window_.resize(static_cast<size_t>(to - start_) * channels, 0.0f);
    if (start_ == 0 && !haveFirst_ && !window_.empty()) {
        for (size_t c = 0; c < channels; ++c) first_[c] = window_[c];
        haveFirst_ = true;
    }
    return window_.data() + static_cast<size_t>(from - start_) * channels;
}

const float* TStreamDecoder::FirstFrame() {
    if (!haveFirst_) {
        // Only a voice that never played its start gets here: a decoder of its own finds it.
        TStreamDecoder other(data_);
        const float* f = other.Frames(0, 1);
        for (int c = 0; c < data_->channels; ++c) first_[c] = f[c];
        haveFirst_ = true;
    }
    return first_;
}

TSoundPtr LoadSoundFromMemory(const std::string& bytes, int flags, std::string* refused) {
    std::shared_ptr<TSampleData> sample;
    std::shared_ptr<TEncodedData> encoded;
    std::string said;
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0) {
        sample = DecodeWav(bytes, said);
    } else if (bytes.size() >= 4 && bytes.compare(0, 4, "OggS") == 0) {
        if ((flags & kSoundStreamed) != 0) {
            encoded = OpenOggStream(bytes, said);
        } else {
            sample = DecodeOgg(bytes, said);
        }
    }
    if (refused) *refused = said;
    if (!sample && !encoded) return nullptr;
    auto sound = std::make_shared<TSound>();
    sound->data = std::move(sample);
    sound->encoded = std::move(encoded);
    sound->loop = (flags & kSoundLoops) != 0;
    return sound;
}

TSoundPtr LoadSound(const std::string& path, int flags, std::string* refused) {
    std::string bytes;
    if (ReadDataFileUpTo(path, kMaxSoundBytes, bytes, refused) != FileRead::kRead) return nullptr;
    return LoadSoundFromMemory(bytes, flags, refused);
}
