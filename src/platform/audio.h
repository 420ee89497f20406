// Sound: samples decoded whole, or music as it plays, channels mixed in software into one
// 44100 Hz stereo 16-bit output. The real backend mixes in SDL's audio callback; headless, a test
// renders frames itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kOutputRate = 44100;

// Decoded sample data, shared by every sound and channel that uses it.
struct TSampleData {
    int rate = kOutputRate;
    int channels = 1;           // 1 or 2: a file of more is mixed down to stereo
    std::vector<float> frames;  // interleaved, -1..1
    size_t FrameCount() const { return channels ? frames.size() / channels : 0; }
};

// A sound's file as its decoding reads it, a stretch at a time at any place, from any thread: a file
// kept open (a music's, from its load on, so that the file replaced or removed meanwhile changes
// nothing that plays), or bytes in memory.
class TSoundFile {
public:
    virtual ~TSoundFile() = default;
    // Its size when it was opened.
    virtual uint64_t Size() const = 0;
    // Up to `count` bytes from `offset` into `to`: fewer only past its end, or where the reading
    // fails (a file cut short since).
    virtual size_t ReadAt(uint64_t offset, void* to, size_t count) const = 0;
};
using TSoundFilePtr = std::shared_ptr<const TSoundFile>;
TSoundFilePtr SoundFileInMemory(std::string bytes);

struct OggLinkStart;

// An Ogg Vorbis or WAV file read while it plays, a stretch at a time: music, which decoded whole
// would hold megabytes of samples a track, and held whole its file's size. It plays frame for frame
// the samples a whole decode gives.
struct TEncodedData {
    TSoundFilePtr file;
    // The end of its sound in the file: nothing after it is read. An Ogg Vorbis file's is its size:
    // its pages are walked ahead of its decoder as it plays, which ends where its first link does.
    uint64_t end = 0;
    int rate = kOutputRate;
    int fileChannels = 1;  // 1 to 8, as the file has them
    int channels = 1;      // 1 or 2, as the mixer takes it (LoadSound says which)
    // An Ogg Vorbis file's as its last page claims it, read from the file's end (0 where that page
    // stands too far from it): what plays is what the decoding gives, which may be fewer. A WAV's
    // every whole frame or block of its data.
    uint64_t frameCount = 0;
    // The file's name, as what is said of it names it; and, an Ogg Vorbis file's, whether the walk of
    // its pages as it plays has met a bound, which ends it there and is said on standard error once.
    std::string name;
    std::shared_ptr<std::atomic<bool>> boundSaid;
    // An Ogg Vorbis file's headers as its load read them, which every lap goes on from.
    std::shared_ptr<const OggLinkStart> oggStart;
};
// What a music holds in memory as it plays: its ring of frames decoded ahead, its decoder's, and an
// Ogg Vorbis file's headers.
int64_t MusicMemoryBytes(const TEncodedData& music);

// A sound holds its samples decoded (data) or, streamed, its file (encoded).
struct TSound {
    std::shared_ptr<const TSampleData> data;
    std::shared_ptr<const TEncodedData> encoded;
    bool loop = false;
};
using TSoundPtr = std::shared_ptr<TSound>;

// LoadSound's flags: 1 loops; 2 keeps the file open to be read and decoded as it plays (music).
constexpr int kSoundLoops = 1;
constexpr int kSoundStreamed = 2;

struct TChannel;  // a voice of the mixer; releasing the last reference stops it
using TChannelPtr = std::shared_ptr<TChannel>;

// WAV (RIFF or RF64; PCM, floats, a-law, mu-law, MS or IMA ADPCM) or Ogg Vorbis, told by content;
// see the flags above. One to eight channels, each heard where its speaker stands: more than two, or
// a WAV's speakers other than the front pair or the centre, mixed down to stereo as SDL mixes its
// layouts down. Null when the file cannot be read, and where it is refused: one that cannot be
// decoded (a streamed file: whose headers cannot be read, or that holds no frame: an Ogg Vorbis
// file's pages no audio that gives one, a WAV's data no whole frame; audio that decodes to no
// frame ends as it starts), of more than eight channels, an effect larger than kMaxSoundBytes
// (platform/data_bounds.h), which is not read (a music's file is bounded by its format alone), or
// decoded whole and longer than
// kMaxSoundEffectFrames, which is refused on what it claims before it is decoded, or as soon as its
// frames pass the bound. Where `refused` is given, it is set to what is said of a sound refused or of
// a file not read (NotReadRefusal's words: what stands there), after its name, which is never empty
// (a Refusal's, platform/refusal.h); and left empty where the sound loads.
TSoundPtr LoadSound(const std::string& path, int flags = 0, std::string* refused = nullptr);
TSoundPtr LoadSoundFromMemory(const std::string& bytes, int flags = 0, std::string* refused = nullptr);
// The same, from a file already open (a music's is read from it as it plays), named `name`.
TSoundPtr LoadSoundFromFile(const TSoundFilePtr& file, int flags = 0, std::string* refused = nullptr,
                            const std::string& name = "");

TChannelPtr AllocChannel();
// Puts the sample paused at its start on `channel` (a new one when null) and returns it.
TChannelPtr CueSound(const TSoundPtr& sound, const TChannelPtr& channel = nullptr);
// Cues and starts at once.
TChannelPtr PlaySound(const TSoundPtr& sound, const TChannelPtr& channel = nullptr);
void PauseChannel(const TChannelPtr& channel);
void ResumeChannel(const TChannelPtr& channel);
void StopChannel(const TChannelPtr& channel);  // for good: not resumable
bool ChannelPlaying(const TChannelPtr& channel);
void SetChannelVolume(const TChannelPtr& channel, float volume);  // 0 upward
void SetChannelPan(const TChannelPtr& channel, float pan);        // -1 left .. 1 right
void SetChannelDepth(const TChannelPtr& channel, float depth);    // stored only
void SetChannelRate(const TChannelPtr& channel, float rate);      // times the sample's own rate
float ChannelVolume(const TChannelPtr& channel);
float ChannelPan(const TChannelPtr& channel);
float ChannelDepth(const TChannelPtr& channel);
float ChannelRate(const TChannelPtr& channel);
// Frames of the sample consumed so far (for tests).
double ChannelPosition(const TChannelPtr& channel);

// Opens the output: the SDL device on the real backend, nothing headless. Idempotent.
// False when no device opens; every channel call still works, silently.
bool OpenAudio();
void CloseAudio();
// Mixes `frameCount` stereo frames of every playing channel into `out` (interleaved
// left, right). The SDL callback calls it; headless tests call it directly.
void MixAudio(int16_t* out, int frameCount);
