// Sound loading: WAV and Ogg Vorbis files decoded whole into float samples, or read from their files
// and decoded as they play (music). A sound's channels are heard where its speakers stand, mixed down to stereo
// by SDL's own conversion where they are more than SDL's stereo holds. Every sound refused says why.
#include <SDL.h>
#include <ogg/ogg.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/loading.h"
#include "platform/ogg_first_link.h"
#include "platform/refusal.h"
#include "platform/runtime.h"
#include "platform/wav_decode.h"

namespace {

// What is said of a sound effect longer than the game decodes whole: one that runs past the bound
// though its last page claimed less goes without a count, which the file never gives.
Refusal LongerThanAnEffect() {
    return Refusal::Beyond("longer", kMaxSoundEffectFrames, "frames (a minute at 44100 a second) a sound effect");
}

Refusal TooLong(uint64_t frames) { return LongerThanAnEffect().After(std::to_string(frames) + " frames"); }

// A sound at a rate outside the bounds, where a rate of 0 is no sound at all; none within them.
std::optional<Refusal> RateRefused(int64_t rate) {
    if (rate >= kMinSoundRate && rate <= kMaxSoundRate) return std::nullopt;
    const Refusal why = rate > kMaxSoundRate ? Refusal::Beyond("faster", kMaxSoundRate, "frames a second a sound")
                                             : Refusal::Beyond("slower", kMinSoundRate, "frames a second a sound");
    return why.After(std::to_string(rate) + " frames a second");
}

Refusal DamagedSound() { return *Refusal::FromSaid(kDamagedSound); }

// A file whose sound gives not one frame.
Refusal NoFrames() { return Refusal("no frames"); }

// ---------------------------------------------------------------------------
// Channels to stereo. SDL's audio conversion mixes any of its layouts of three to eight channels
// down to stereo; a sound's channels are first put where SDL's layout has their speakers, or shared
// between the two of its speakers they stand between. Mono and stereo are layouts of their own,
// which the mixer plays as they are.

// The speakers of WAVE_FORMAT_EXTENSIBLE's channel mask, bit by bit (SPEAKER_FRONT_LEFT, 1, up to
// SPEAKER_TOP_BACK_RIGHT); Vorbis's speakers are among them.
enum Speaker {
    kFrontLeft,
    kFrontRight,
    kFrontCentre,
    kLowFrequency,
    kBackLeft,
    kBackRight,
    kFrontLeftOfCentre,
    kFrontRightOfCentre,
    kBackCentre,
    kSideLeft,
    kSideRight,
    kTopCentre,
    kTopFrontLeft,
    kTopFrontCentre,
    kTopFrontRight,
    kTopBackLeft,
    kTopBackCentre,
    kTopBackRight,
    kMaskSpeakers
};

// The most channels a sound may have: SDL's largest layout, 7.1.
constexpr int kMaxSoundChannels = 8;

// SDL's layouts by their count of channels, as SDL_audio.h (SDL 2.26) lists them, after mono (the
// centre) and stereo; in 5.1 the last two are the sides or the back, whichever the sound has. 7.1,
// the last, holds every speaker but the ones between two of its own and those above them.
struct Layout {
    int channels;
    std::array<Speaker, kMaxSoundChannels> speakers;
};
constexpr Layout kSdlLayouts[] = {
    {1, {kFrontCentre}},
    {2, {kFrontLeft, kFrontRight}},
    {3, {kFrontLeft, kFrontRight, kLowFrequency}},
    {4, {kFrontLeft, kFrontRight, kBackLeft, kBackRight}},
    {5, {kFrontLeft, kFrontRight, kLowFrequency, kBackLeft, kBackRight}},
    {6, {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight}},
    {7, {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackCentre, kSideLeft, kSideRight}},
    {8, {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight}},
};
constexpr const Layout& kSevenOne = kSdlLayouts[std::size(kSdlLayouts) - 1];

// Vorbis's order of channels by their count, from three (Vorbis I, section 4.3.9).
const std::vector<Speaker> kVorbisOrders[] = {
    {kFrontLeft, kFrontCentre, kFrontRight},
    {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
    {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft, kSideRight, kBackCentre, kLowFrequency},
    {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kLowFrequency},
};

// A share of one of the sound's channels in one of the layout's.
struct Share {
    int source = 0;
    int slot = 0;
    float gain = 1.0f;
};

// Where each channel of a sound goes in SDL's layout of `channels`: a channel each where the layout
// holds its speaker, or shared between two.
struct Placement {
    int sources = 1;   // the sound's channels
    int channels = 1;  // the layout's
    int count = 0;
    std::array<Share, 2 * kMaxSoundChannels> shares{};
    void Add(int source, int slot, float gain = 1.0f) { shares[count++] = {source, slot, gain}; }
    // Each channel stays where it stands in the file.
    bool Kept() const {
        if (count != sources || channels != sources) return false;
        return std::all_of(shares.begin(), shares.begin() + count,
                           [](const Share& s) { return s.source == s.slot && s.gain == 1.0f; });
    }
    // As the mixer takes the sound: in mono or in stereo.
    int MixerChannels() const { return std::min(channels, 2); }
};

// The speaker's place in the layout, or -1 where it has none; in 5.1 a side stands at the back.
int SlotOf(const Layout& layout, Speaker speaker) {
    if (layout.channels == 6 && (speaker == kSideLeft || speaker == kSideRight))
        speaker = speaker == kSideLeft ? kBackLeft : kBackRight;
    const auto at = std::find(layout.speakers.begin(), layout.speakers.begin() + layout.channels, speaker);
    return at == layout.speakers.begin() + layout.channels ? -1 : static_cast<int>(at - layout.speakers.begin());
}

// The sound's channels in the smallest of SDL's layouts that has each one's speaker, a place each;
// false where none has.
bool PlaceInALayout(const std::vector<Speaker>& speakers, Placement& placement) {
    const int count = static_cast<int>(speakers.size());
    for (const Layout& layout : kSdlLayouts) {
        if (layout.channels < count) continue;
        placement = Placement{count, layout.channels};
        std::array<bool, kMaxSoundChannels> taken{};
        for (int c = 0; c < count; ++c) {
            const int slot = SlotOf(layout, speakers[c]);
            if (slot < 0 || taken[slot]) break;
            taken[slot] = true;
            placement.Add(c, slot);
        }
        if (placement.count == count) return true;
    }
    return false;
}

// The speakers of 7.1 a speaker it lacks is heard from: the two it stands between, or the one below
// it. Above the listener, the top centre is between the sides.
std::pair<Speaker, Speaker> HeardFrom(Speaker speaker) {
    switch (speaker) {
        case kFrontLeftOfCentre:
            return {kFrontLeft, kFrontCentre};
        case kFrontRightOfCentre:
            return {kFrontRight, kFrontCentre};
        case kBackCentre:
        case kTopBackCentre:
            return {kBackLeft, kBackRight};
        case kTopCentre:
            return {kSideLeft, kSideRight};
        case kTopFrontLeft:
            return {kFrontLeft, kFrontLeft};
        case kTopFrontCentre:
            return {kFrontCentre, kFrontCentre};
        case kTopFrontRight:
            return {kFrontRight, kFrontRight};
        case kTopBackLeft:
            return {kBackLeft, kBackLeft};
        case kTopBackRight:
            return {kBackRight, kBackRight};
        default:
            return {speaker, speaker};
    }
}

// The sound's channels in SDL's 7.1, each at its speaker or shared between the two it stands between,
// at equal power (each at -3 dB, the pan law of a mixing desk and of the ITU's down-mix): the
// listener hears a shared speaker as loud as one of 7.1's own, where equal gain would lose half its
// energy. Two channels at one speaker add.
Placement PlaceInSevenOne(const std::vector<Speaker>& speakers) {
    const float kHalfPower = 0.70710678f;
    Placement placement{static_cast<int>(speakers.size()), kSevenOne.channels};
    for (int c = 0; c < placement.sources; ++c) {
        const auto [one, other] = HeardFrom(speakers[c]);
        if (one == other) {
            placement.Add(c, SlotOf(kSevenOne, one));
        } else {
            placement.Add(c, SlotOf(kSevenOne, one), kHalfPower);
            placement.Add(c, SlotOf(kSevenOne, other), kHalfPower);
        }
    }
    return placement;
}

OrRefusal<Placement> Place(const std::vector<Speaker>& speakers) {
    const int count = static_cast<int>(speakers.size());
    if (count < 1) return Refusal("no channels");
    if (count > kMaxSoundChannels) {
        return Refusal::Beyond("more", kMaxSoundChannels, "channels a sound")
            .After(std::to_string(count) + " channels");
    }
    Placement placement;
    if (PlaceInALayout(speakers, placement)) return placement;
    return PlaceInSevenOne(speakers);
}

// SDL's own order for a sound of `channels` whose speakers nothing names, as SDL_LoadWAV takes them;
// one of too many to play matters to no one.
std::vector<Speaker> SdlOrder(int channels) {
    for (const Layout& layout : kSdlLayouts) {
        if (layout.channels == channels) return {layout.speakers.begin(), layout.speakers.begin() + channels};
    }
    return std::vector<Speaker>(static_cast<size_t>(std::max(channels, 0)), kFrontLeft);
}

OrRefusal<Placement> PlaceVorbis(int channels) {
    if (channels < 3 || channels > kMaxSoundChannels) return Place(SdlOrder(channels));
    return Place(kVorbisOrders[channels - 3]);
}

// A WAV's channels by its channel mask, the channels taking its speakers in the order of their bits;
// where it has none, or one of another count of speakers, or one naming a speaker the format has
// not (a reserved bit, or SPEAKER_ALL), in SDL's own order.
OrRefusal<Placement> PlaceWav(int channels, uint32_t mask) {
    if (std::popcount(mask) != channels || mask >> kMaskSpeakers != 0) return Place(SdlOrder(channels));
    std::vector<Speaker> speakers;
    for (int bit = 0; bit < kMaskSpeakers; ++bit) {
        if ((mask >> bit & 1) != 0) speakers.push_back(static_cast<Speaker>(bit));
    }
    return Place(speakers);
}

// Frames of a sound as the mixer takes them: put in SDL's layout (as they are, where they stand in
// it already), and from more than two channels mixed down to stereo by an SDL_AudioStream.
class ToMixer {
public:
    explicit ToMixer(const Placement& placement) : placement_(placement) {
        if (placement_.channels <= 2) return;
        stream_.reset(SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(placement_.channels), kOutputRate,
                                         AUDIO_F32SYS, 2, kOutputRate));
    }

    int Channels() const { return placement_.MixerChannels(); }
    // Whether SDL made its stream, where one is needed: it is refused otherwise.
    std::optional<Refusal> Fault() const {
        if (placement_.channels <= 2 || stream_) return std::nullopt;
        return Refusal("not mixed down to stereo").With(SDL_GetError());
    }

    // Appends `frames` frames, each channel c's value at frame i `value(c, i)`, to `out`.
    template <class Value>
    bool Append(size_t frames, Value value, std::vector<float>& out) {
        const int channels = placement_.channels;
        if (!stream_ && placement_.Kept()) {
            const size_t at = out.size();
            out.resize(at + frames * static_cast<size_t>(channels));
            float* to = out.data() + at;
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) *to++ = value(c, i);
            return true;
        }
        laid_.assign(frames * static_cast<size_t>(channels), 0.0f);
        for (size_t i = 0; i < frames; ++i) {
            float* frame = laid_.data() + i * static_cast<size_t>(channels);
            for (int s = 0; s < placement_.count; ++s) {
                const Share& share = placement_.shares[s];
                frame[share.slot] += share.gain * value(share.source, i);
            }
        }
        if (!stream_) {
            out.insert(out.end(), laid_.begin(), laid_.end());
            return true;
        }
        if (SDL_AudioStreamPut(stream_.get(), laid_.data(), static_cast<int>(laid_.size() * sizeof(float))) != 0) {
            return false;
        }
        const int bytes = SDL_AudioStreamAvailable(stream_.get());
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(bytes) / sizeof(float));
        const int got = SDL_AudioStreamGet(stream_.get(), out.data() + at, bytes);
        out.resize(at + static_cast<size_t>(std::max(got, 0)) / sizeof(float));
        return got == bytes;
    }
    // The same, of `frames` frames interleaved as the sound holds its channels.
    bool AppendInterleaved(const float* frames, size_t count, std::vector<float>& out) {
        const auto channels = static_cast<size_t>(placement_.sources);
        if (!stream_ && placement_.Kept()) {
            out.insert(out.end(), frames, frames + count * channels);
            return true;
        }
        return Append(
            count, [&](int c, size_t i) { return frames[i * channels + static_cast<size_t>(c)]; }, out);
    }
    void Clear() {
        if (stream_) SDL_AudioStreamClear(stream_.get());
    }

private:
    struct Free {
        void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
    };
    Placement placement_;
    std::unique_ptr<SDL_AudioStream, Free> stream_;
    std::vector<float> laid_;  // a block of frames in SDL's layout
};

// A WAV as its decoding starts: its chunks read, its rate, channels and format checked, where each of
// its channels is placed, and its decoder at its first frame.
struct OpenedWav {
    WavFormat fmt;
    Placement placement;
    WavDecoder decoder;
    uint64_t end = 0;  // what of the file is the sound's
    std::vector<float> stretch{};
    std::optional<Refusal> mixFault{};

    // Appends the next stretch through the mixer to `out`: false once every frame is given, and at a
    // fault, which Fault() then says.
    bool Next(ToMixer& mixer, std::vector<float>& out) {
        if (!decoder.Next(stretch)) return false;
        if (mixer.AppendInterleaved(stretch.data(), stretch.size() / static_cast<size_t>(fmt.channels), out)) {
            return true;
        }
        mixFault = Refusal("not mixed down to stereo").With(SDL_GetError());
        return false;
    }
    std::optional<Refusal> Fault() const { return decoder.Fault() ? decoder.Fault() : mixFault; }
    void Restart() {
        decoder.Restart();
        mixFault.reset();
    }
};

OrRefusal<OpenedWav> OpenWav(const TSoundFilePtr& file) {
    const OrRefusal<WavChunks> read = ReadWavChunks(*file);
    if (const Refusal* refused = std::get_if<Refusal>(&read)) return *refused;
    const WavChunks& wav = std::get<WavChunks>(read);
    if (const auto refused = RateRefused(wav.fmt.rate)) return *refused;
    const OrRefusal<Placement> placement = PlaceWav(wav.fmt.channels, wav.fmt.mask);
    if (const Refusal* refused = std::get_if<Refusal>(&placement)) return *refused;
    if (const auto refused = WavFormatRefused(wav.fmt)) return *refused;
    OpenedWav opened{wav.fmt, std::get<Placement>(placement), WavDecoder(file, wav), wav.end};
    if (const auto& refused = opened.decoder.Fault()) return *refused;
    return opened;
}

OrRefusal<TSampleData> DecodeWav(const TSoundFilePtr& file) {
    OrRefusal<OpenedWav> opened = OpenWav(file);
    if (const Refusal* refused = std::get_if<Refusal>(&opened)) return *refused;
    OpenedWav& wav = std::get<OpenedWav>(opened);
    // Refused on what its header and size claim, before anything is reserved, or decoded but the first
    // block of a format SDL decodes.
    const uint64_t frames = wav.decoder.Frames();
    if (frames == 0) return NoFrames();
    if (frames > static_cast<uint64_t>(kMaxSoundEffectFrames)) return TooLong(frames);
    ToMixer mixer(wav.placement);
    if (const auto refused = mixer.Fault()) return *refused;
    TSampleData sample;
    sample.rate = wav.fmt.rate;
    sample.channels = mixer.Channels();
    sample.frames.reserve(static_cast<size_t>(frames) * static_cast<size_t>(sample.channels));
    while (wav.Next(mixer, sample.frames)) TakeSignalWhileLoading();
    if (const auto refused = wav.Fault()) return *refused;
    return sample;
}

// A WAV as music: opened as DecodeWav opens it, and decoded by TStreamDecoder with the same decoder, so
// the frames are the ones a whole decode gives, however long it is. Nothing is decoded here but the
// first block of a format SDL decodes.
OrRefusal<TEncodedData> OpenWavStream(const TSoundFilePtr& file) {
    OrRefusal<OpenedWav> opened = OpenWav(file);
    if (const Refusal* refused = std::get_if<Refusal>(&opened)) return *refused;
    const OpenedWav& wav = std::get<OpenedWav>(opened);
    if (wav.decoder.Frames() == 0) return NoFrames();
    TEncodedData data;
    data.file = file;
    data.end = wav.end;
    data.rate = wav.fmt.rate;
    data.fileChannels = wav.fmt.channels;
    data.channels = wav.placement.MixerChannels();
    data.frameCount = wav.decoder.Frames();
    return data;
}

// libvorbisfile reads through this: the stream's headers as a walk read them (`start`), then the
// sound's file from where they end, up to `end`, or as far as `walk` has walked ahead of it (a
// music's); where `stop` is set, it finds the file's end at once, as it does where the file can no
// longer be read.
struct FileReader {
    const TSoundFile* file;
    const OggLinkStart* start;
    uint64_t end;      // in the file
    uint64_t pos = 0;  // in what vorbisfile reads
    const std::atomic<bool>* stop = nullptr;
    OggLinkWalk* walk = nullptr;
    // The music played, whose walk ending at a bound is said once; none at its load.
    const TEncodedData* music = nullptr;
};

// A music whose walk met a bound ends there, as where its decoding ends; it is said once, however
// often it plays, since its file plays on to the bound at every lap.
void SayAtABound(const TEncodedData& music, const std::string& why) {
    if (music.boundSaid && !music.boundSaid->exchange(true)) {
        SayOnStandardError("A music ends where its file passes a bound (" +
                           (music.name.empty() ? why : music.name + ": " + why) + ").");
    }
}

size_t ReadFile(void* ptr, size_t size, size_t count, void* source) {
    auto* r = static_cast<FileReader*>(source);
    if (size == 0 || (r->stop && r->stop->load(std::memory_order_relaxed))) return 0;
    const std::string& pages = r->start->pages;
    if (r->pos < pages.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, (pages.size() - r->pos) / size));
        std::memcpy(ptr, pages.data() + r->pos, n * size);
        r->pos += n * size;
        return n;
    }
    const uint64_t at = r->start->resumeAt + (r->pos - pages.size());
    if (r->walk) {
        r->end = r->walk->EndPast(at);
        if (at >= r->end && r->music && r->walk->BoundMet()) SayAtABound(*r->music, r->walk->Refused());
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, (r->end - std::min(r->end, at)) / size));
    const size_t read = r->file->ReadAt(at, ptr, n * size);
    r->pos += read;
    return read / size;
}

// Given no way to seek, vorbisfile reads the link forward only, page after page through libogg's
// sync, as the walk did: it never searches back from the end for a last page, so it sees no page
// the walk did not, and no second link.
const ov_callbacks kForwardOnly{ReadFile, nullptr, nullptr, nullptr};

// An Ogg Vorbis file's first link opened, as the walk gave it.
struct OpenedLink {
    OggVorbis_File vf{};
    FileReader reader{nullptr, nullptr, 0};
    bool open = false;
    OpenedLink() = default;
    OpenedLink(const OpenedLink&) = delete;
    OpenedLink& operator=(const OpenedLink&) = delete;
    ~OpenedLink() {
        if (open) ov_clear(&vf);
    }
};

// Opens the first link of the Ogg Vorbis file through `reader`: the refusal where vorbisfile refuses
// it, or where the mixer takes none of its layout; otherwise its layout's placement, the link's rate
// and channels checked.
OrRefusal<Placement> OpenFirstLink(const FileReader& reader, OpenedLink& opened) {
    opened.reader = reader;
    if (ov_open_callbacks(&opened.reader, &opened.vf, nullptr, 0, kForwardOnly) != 0) return DamagedSound();
    opened.open = true;
    const vorbis_info* info = ov_info(&opened.vf, -1);
    if (!info) return DamagedSound();
    if (const auto refused = RateRefused(info->rate)) return *refused;
    return PlaceVorbis(info->channels);
}

// The frames as they come, up to the bound: a stream may hold more than its last page says.
std::optional<Refusal> DecodeVorbisFrames(OggVorbis_File& vf, int channels, ToMixer& mixer, TSampleData& sample) {
    for (;;) {
        TakeSignalWhileLoading();
        float** pcm = nullptr;
        int link = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &link);
        if (n == 0) return std::nullopt;
        if (n == OV_HOLE) continue;  // a gap in the stream; the rest still plays
        if (n < 0) return DamagedSound();
        // Chained streams may change layout; the sample cannot.
        vorbis_info* info = ov_info(&vf, link);
        if (!info || info->channels != channels) return DamagedSound();
        if (sample.FrameCount() + static_cast<uint64_t>(n) > static_cast<uint64_t>(kMaxSoundEffectFrames)) {
            return LongerThanAnEffect();
        }
        const auto value = [pcm](int c, size_t i) { return pcm[c][i]; };
        if (!mixer.Append(static_cast<size_t>(n), value, sample.frames)) {
            return Refusal("not mixed down to stereo").With(SDL_GetError());
        }
    }
}

OrRefusal<TSampleData> DecodeOgg(const TSoundFilePtr& file) {
    const OggFirstLink link = ReadOggFirstLink(*file);
    if (auto refused = Refusal::FromSaid(link.refused)) return *refused;
    OpenedLink opened;
    const OrRefusal<Placement> placement = OpenFirstLink(FileReader{file.get(), link.start.get(), link.end}, opened);
    if (const Refusal* refused = std::get_if<Refusal>(&placement)) return *refused;
    // Refused on what its last page claims, before anything is decoded or reserved.
    if (link.frames > static_cast<uint64_t>(kMaxSoundEffectFrames)) return TooLong(link.frames);
    ToMixer mixer(std::get<Placement>(placement));
    if (const auto refused = mixer.Fault()) return *refused;
    const vorbis_info* info = ov_info(&opened.vf, -1);
    TSampleData sample;
    sample.rate = static_cast<int>(info->rate);
    sample.channels = mixer.Channels();
    sample.frames.reserve(static_cast<size_t>(link.frames) * static_cast<size_t>(sample.channels));
    if (const auto refused = DecodeVorbisFrames(opened.vf, info->channels, mixer, sample)) return *refused;
    if (sample.frames.empty()) return NoFrames();
    return sample;
}

// Streamed Ogg Vorbis: opened the way DecodeOgg opens it, and read on by TStreamDecoder with the same
// calls, so the frames are the ones a whole decode gives. Its load reads what its first frames need:
// the link is walked to its second packet of audio, refused as having no frames where it ends before,
// and its length is what its last page claims, read from the file's end. Its headers are read once,
// here: every lap goes on from what the load read of them (OggLinkStart). Nothing is decoded here:
// whether what audio it has gives a frame, where the link ends and whether a bound stands before, the
// feed finds as it plays (TMusicLaps: a lap of none ends the music).
OrRefusal<TEncodedData> OpenOggStream(const TSoundFilePtr& file, const std::string& name) {
    OggLinkWalk walk(*file);
    while (!walk.MayGiveAFrame() && walk.Step()) {
    }
    if (auto refused = Refusal::FromSaid(walk.Refused())) return *refused;
    OpenedLink opened;
    const OrRefusal<Placement> placement =
        OpenFirstLink(FileReader{file.get(), walk.Start().get(), 0, 0, nullptr, &walk}, opened);
    if (const Refusal* refused = std::get_if<Refusal>(&placement)) return *refused;
    if (!walk.MayGiveAFrame()) return NoFrames();
    const vorbis_info* info = ov_info(&opened.vf, -1);
    // The first link alone is read: the rest of a chain is never played.
    TEncodedData data;
    data.file = file;
    data.end = file->Size();
    data.rate = static_cast<int>(info->rate);
    data.fileChannels = info->channels;
    data.channels = std::min(info->channels, 2);
    data.frameCount = walk.ClaimedFrames();
    data.name = name;
    data.boundSaid = std::make_shared<std::atomic<bool>>(false);
    data.oggStart = walk.Start();
    return data;
}

// The WAV a streamed sound holds, opened as its load opened it; none for an Ogg Vorbis file, which
// vorbisfile opens at every start.
std::optional<OpenedWav> WavOf(const TEncodedData& data) {
    if (!IsWav(*data.file)) return std::nullopt;
    OrRefusal<OpenedWav> opened = OpenWav(data.file);
    if (std::holds_alternative<Refusal>(opened)) return std::nullopt;
    return std::move(std::get<OpenedWav>(opened));
}

}  // namespace

// ---------------------------------------------------------------------------

std::atomic<ssize_t (*)(int fd, void* to, size_t count, off_t offset)> g_musicFileRead{pread};

struct TStreamDecoder::State {
    explicit State(const TEncodedData& data)
        : wav(WavOf(data)), mixer(wav ? wav->placement : std::get<Placement>(PlaceVorbis(data.fileChannels))) {}
    std::optional<OpenedWav> wav;
    std::unique_ptr<OggLinkWalk> walk;  // at every start, from where the load read the headers
    OggVorbis_File vf{};
    FileReader reader{nullptr, nullptr, 0};
    bool open = false;
    ToMixer mixer;
};

TStreamDecoder::TStreamDecoder(std::shared_ptr<const TEncodedData> data, const std::atomic<bool>* stop)
    : data_(std::move(data)), stop_(stop), state_(std::make_unique<State>(*data_)) {
    Restart();
}

TStreamDecoder::~TStreamDecoder() {
    if (state_->open) ov_clear(&state_->vf);
}

bool TStreamDecoder::Restart() {
    if (state_->open) ov_clear(&state_->vf);
    state_->open = false;
    state_->mixer.Clear();
    window_.clear();
    start_ = 0;
    ended_ = true;
    if (!data_) return false;
    if (state_->wav) {
        state_->wav->Restart();
        ended_ = false;
        return true;
    }
    // Headers no walk read: nothing to decode.
    if (!data_->oggStart) return false;
    state_->walk = std::make_unique<OggLinkWalk>(*data_->file, *data_->oggStart, stop_);
    state_->reader = FileReader{data_->file.get(), data_->oggStart.get(), 0, 0, stop_, state_->walk.get(), data_.get()};
    if (ov_open_callbacks(&state_->reader, &state_->vf, nullptr, 0, kForwardOnly) != 0) return false;
    state_->open = true;
    ended_ = false;
    return true;
}

void TStreamDecoder::DecodeMore() {
    if (state_->wav) {
        // Its end, a fault, or a stop: the stream ends here.
        const bool stopped = stop_ && stop_->load(std::memory_order_relaxed);
        if (stopped || !state_->wav->Next(state_->mixer, window_)) ended_ = true;
        return;
    }
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        long n = ov_read_float(&state_->vf, &pcm, 4096, &link);
        if (n == OV_HOLE) continue;  // a gap in the stream; the rest still plays
        vorbis_info* info = n > 0 ? ov_info(&state_->vf, link) : nullptr;
        // The end, a fault, a chained stream that changes its layout, or SDL failing to mix it
        // down: the stream ends here.
        const auto value = [pcm](int c, size_t i) { return pcm[c][i]; };
        if (n <= 0 || !info || info->channels != data_->fileChannels ||
            !state_->mixer.Append(static_cast<size_t>(n), value, window_)) {
            ended_ = true;
        }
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
    if (Decoded() <= from) return nullptr;
    return window_.data() + static_cast<size_t>(from - start_) * channels;
}

uint64_t TStreamDecoder::Decoded() const { return start_ + window_.size() / static_cast<size_t>(data_->channels); }

namespace {

// A sound's file in memory.
class InMemory final : public TSoundFile {
public:
    explicit InMemory(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t ReadAt(uint64_t offset, void* to, size_t count) const override {
        if (offset >= bytes_.size()) return 0;
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
        std::memcpy(to, bytes_.data() + offset, n);
        return n;
    }

private:
    const std::string bytes_;
};

// Up to `count` bytes of the open file from `offset` into `to`: fewer only at its end, or where a
// read fails, which `failed` then says where given.
size_t ReadOpenFileAt(int fd, uint64_t offset, void* to, size_t count, bool* failed = nullptr) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            g_musicFileRead.load()(fd, static_cast<char*>(to) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && failed) *failed = true;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// A sound's file kept open: each read says where it reads, so that the load and every music's thread
// read it at once, each where it stands.
class OpenFile final : public TSoundFile {
public:
    OpenFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~OpenFile() override { close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* to, size_t count) const override {
        return ReadOpenFileAt(fd_, offset, to, count);
    }

private:
    const int fd_;
    const uint64_t size_;
};

// The sound the file holds, or why it is refused.
OrRefusal<TSoundPtr> Load(const TSoundFilePtr& file, int flags, const std::string& name = "") {
    const bool wav = IsWav(*file);
    char head[4];
    if (!wav && (file->ReadAt(0, head, 4) != 4 || std::memcmp(head, "OggS", 4) != 0)) {
        return Refusal("neither a WAV nor an Ogg Vorbis file");
    }
    auto sound = std::make_shared<TSound>();
    sound->loop = (flags & kSoundLoops) != 0;
    if ((flags & kSoundStreamed) != 0) {
        OrRefusal<TEncodedData> opened = wav ? OpenWavStream(file) : OpenOggStream(file, name);
        if (const Refusal* refused = std::get_if<Refusal>(&opened)) return *refused;
        sound->encoded = std::make_shared<TEncodedData>(std::move(std::get<TEncodedData>(opened)));
    } else {
        OrRefusal<TSampleData> decoded = wav ? DecodeWav(file) : DecodeOgg(file);
        if (const Refusal* refused = std::get_if<Refusal>(&decoded)) return *refused;
        sound->data = std::make_shared<TSampleData>(std::move(std::get<TSampleData>(decoded)));
    }
    return sound;
}

TSoundPtr Said(const OrRefusal<TSoundPtr>& loaded, std::string* refused) {
    const Refusal* why = std::get_if<Refusal>(&loaded);
    if (refused) *refused = why ? why->Said() : std::string();
    return why ? nullptr : std::get<TSoundPtr>(loaded);
}

}  // namespace

TSoundFilePtr SoundFileInMemory(std::string bytes) { return std::make_shared<InMemory>(std::move(bytes)); }

TSoundPtr LoadSoundFromMemory(const std::string& bytes, int flags, std::string* refused) {
    return LoadSoundFromFile(SoundFileInMemory(bytes), flags, refused);
}

TSoundPtr LoadSoundFromFile(const TSoundFilePtr& file, int flags, std::string* refused, const std::string& name) {
    return Said(Load(file, flags, name), refused);
}

TSoundPtr LoadSound(const std::string& path, int flags, std::string* refused) {
    if (refused) refused->clear();
    TSoundFilePtr file;
    if ((flags & kSoundStreamed) != 0) {
        // A music is read from its file as it plays, a stretch at a time, from this descriptor: its
        // file is held to no size but its format's.
        int fd = -1;
        uint64_t size = 0;
        FileRead read = OpenPlainFile(path, fd, size);
        // One that opens but whose reading fails (a file system answering every read with an error)
        // cannot be read, as an effect's that does is.
        bool failed = false;
        char first;
        if (read == FileRead::kRead) ReadOpenFileAt(fd, 0, &first, 1, &failed);
        if (failed) {
            close(fd);
            read = FileRead::kFailed;
        }
        if (read != FileRead::kRead) return Said(NotReadRefusal(path, read), refused);
        file = std::make_shared<OpenFile>(fd, size);
    } else {
        std::string bytes;
        const FileRead read = ReadDataFileUpTo(path, kMaxSoundBytes, bytes, refused);
        if (read == FileRead::kMissing || read == FileRead::kFailed) return Said(NotReadRefusal(path, read), refused);
        if (read != FileRead::kRead) return nullptr;
        file = SoundFileInMemory(std::move(bytes));
    }
    return Said(Load(file, flags, path), refused);
}
