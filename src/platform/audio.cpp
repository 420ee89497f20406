// The game's sound output: every channel mixed in software into one 44100 Hz stereo
// stream, in SDL's audio callback or, headless, whenever a test renders frames. Music is decoded
// ahead by a thread of its own; the mixer only reads samples already decoded.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/audio_internal.h"
#include "platform/ogg_first_link.h"
#include "platform/runtime.h"
#include "platform/sdl_internal.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

std::atomic<bool (*)(std::function<void()> body)> g_startFeedThread{StartThreadTakingNoSignals};
std::atomic<void (*)(const TEncodedData& music)> g_feedStep{nullptr};

TFrameRing::TFrameRing(size_t channels, uint64_t ringFrames, uint64_t spanFrames)
    : channels_(channels),
      ringFrames_(ringFrames),
      spanFrames_(spanFrames),
      frames_(static_cast<size_t>(HeldFrames(ringFrames, spanFrames)) * channels) {}

const float* TFrameRing::Read(uint64_t from, uint64_t count) {
    const uint64_t wanted = wanted_.load(std::memory_order_relaxed);
    if (from < wanted || count > spanFrames_) return nullptr;
    wanted_.store(from, std::memory_order_release);
    if (from + count > written_.load(std::memory_order_acquire)) return nullptr;
    return frames_.data() + static_cast<size_t>(from % ringFrames_) * channels_;
}

uint64_t TFrameRing::Lay(uint64_t from, const float* frames, uint64_t count) {
    const uint64_t end = from + count;
    const uint64_t wanted = wanted_.load(std::memory_order_acquire);
    uint64_t t = std::max(from, std::min(wanted, end));
    while (t < end && t < wanted + ringFrames_) {
        const uint64_t slot = t % ringFrames_;
        const uint64_t k = std::min({end - t, wanted + ringFrames_ - t, ringFrames_ - slot});
        const float* source = frames + (t - from) * channels_;
        std::memcpy(frames_.data() + slot * channels_, source, k * channels_ * sizeof(float));
        // A span starting at the ring's last frame ends spanFrames - 1 after it.
        if (slot < spanFrames_ - 1) {
            const uint64_t again = std::min(k, spanFrames_ - 1 - slot);
            std::memcpy(frames_.data() + (ringFrames_ + slot) * channels_, source, again * channels_ * sizeof(float));
        }
        t += k;
    }
    if (t > from) written_.store(t, std::memory_order_release);
    return t;
}

TMusicLaps::TMusicLaps(TStreamDecoder& decoder, size_t channels, bool loop, uint64_t maxLapFrames, uint64_t keptFrames)
    : decoder_(decoder),
      channels_(channels),
      loop_(loop),
      keptBound_(loop ? keptFrames : 0),
      lapFrames_(maxLapFrames),
      silence_(channels, 0.0f) {}

TMusicLaps::Span TMusicLaps::Next(uint64_t wanted, uint64_t most) {
    while (!ended_) {
        const uint64_t n = lapFrames_;
        // Laps the reader has passed whole (a huge rate) are never decoded.
        if (loop_ && std::max(at_, wanted) >= lap_ + n) {
            lap_ += (std::max(at_, wanted) - lap_) / n * n;
            at_ = std::max(at_, lap_);
        }
        // Past the last frame of a music that does not loop: one of silence, and the end.
        if (at_ >= lap_ + n) {
            ended_ = true;
            return {lap_ + n, silence_.data(), 1};
        }
        const uint64_t from = std::min(std::max(at_, wanted), lap_ + n);
        const uint64_t count = std::min(most, lap_ + n - from);
        const uint64_t laid = from - lap_;
        at_ = from;
        if (count == 0) continue;
        if (keptWhole_) {
            at_ += count;
            return {from, kept_.data() + laid * channels_, count};
        }
        const float* frames = decoder_.Frames(laid, laid + count);
        const uint64_t given = std::min(decoder_.Decoded(), laid + count) - std::min(decoder_.Decoded(), laid);
        if (given < count && lapKnown_) {
            // Less than the decoding gave before: it failed, or was stopped.
            ended_ = true;
        } else if (given < count) {
            // The decoding ends within the lap: so does every lap.
            lapKnown_ = true;
            lapFrames_ = decoder_.Decoded();
            ended_ = lapFrames_ == 0;
        }
        // Kept from the lap's first frame on, in order: whatever the reader skips, the frames kept are
        // the lap's first ones, as they are at every lap.
        const uint64_t kept = KeptFrames();
        if (given > 0 && laid + given > keptBound_) {
            keptBound_ = 0;
            std::vector<float>().swap(kept_);
        } else if (laid <= kept && kept < laid + given) {
            // Room for the longest lap kept, at once: grown as it came, it would take up to twice that.
            if (kept_.empty()) kept_.reserve(static_cast<size_t>(keptBound_) * channels_);
            kept_.insert(kept_.end(), frames + (kept - laid) * channels_, frames + given * channels_);
        }
        keptWhole_ = KeptFrames() == lapFrames_;
        at_ += given;
        if (given > 0) return {from, frames, given};
    }
    return {};
}

namespace {

// Positions are 32.32 fixed point in sample frames: stepping is exact, so where a voice
// reaches its last frame is known in advance and the inner loop needs no bounds checks.
constexpr int kFracBits = 32;
constexpr uint64_t kOne = uint64_t{1} << kFracBits;
constexpr float kFracScale = 1.0f / 4294967296.0f;
// Keeps the fixed-point end of a sample inside 64 bits (about 13 hours at 44100 Hz).
constexpr uint64_t kMaxFrames = uint64_t{1} << 31;

// Frames mixed per pass: the float accumulator stays in the first-level cache.
constexpr int kChunkFrames = 512;

// A playing music's frames, decoded ahead by a thread of its own into a ring that the mixer reads:
// the mixer never decodes, and the thread holds nothing the mixer or the main thread waits on while
// it decodes (a file's stretch of packets that give no frame takes it seconds). The frames are its
// laps' (TMusicLaps), whose length the mixer learns from it once the decoding has found it.
class Feed : public std::enable_shared_from_this<Feed> {
public:
    // Frames decoded ahead: a second and a half at 44100 a second.
    static constexpr uint64_t kRingFrames = uint64_t{1} << 16;
    // The most frames one Read may span.
    static constexpr uint64_t kSpanFrames = TStreamDecoder::kWindowFrames;

    // Starts the thread, which opens the file and decodes; where no thread starts, the feed has ended.
    static std::shared_ptr<Feed> Start(std::shared_ptr<const TEncodedData> data, bool loop) {
        auto feed = std::make_shared<Feed>(std::move(data), loop);
        // The termination signals are the main thread's to take: the thread takes none.
        if (!g_startFeedThread.load()([feed] { feed->Run(); })) feed->Stop();
        // The voice's hold: letting go of the last copy stops the thread, which lets go of its own.
        return std::shared_ptr<Feed>(feed.get(), [feed](Feed*) { feed->Stop(); });
    }

    Feed(std::shared_ptr<const TEncodedData> data, bool loop)
        : data_(std::move(data)), loop_(loop), ring_(static_cast<size_t>(data_->channels), kRingFrames, kSpanFrames) {}

    // The mixer's: frames [from, from + count) of the laps, count at most kSpanFrames, where all are
    // decoded; null where not yet. What lies before `from` is done with. Never waits.
    const float* Read(uint64_t from, uint64_t count) {
        const uint64_t wanted = ring_.Wanted();
        const float* frames = ring_.Read(from, count);
        if (ring_.Wanted() != wanted) {
            roomBell_.fetch_add(1, std::memory_order_release);
            roomBell_.notify_one();
        }
        asked_ = from + count;
        return frames;
    }
    // The frames the last Read asked for.
    uint64_t Asked() const { return asked_; }
    // The frames before it are given.
    uint64_t Given() const { return ring_.Written(); }
    // The frames of a lap: the bound, until the decoding has found where the music ends. The frames
    // past that end, read before the mixer knows it, are the next lap's all the same, or none.
    uint64_t LapFrames() const { return lapFrames_.load(std::memory_order_acquire); }
    // No more frames will come: the thread has stopped, or is stopping.
    bool Ended() const { return stop_.load(std::memory_order_acquire) || stopped_.load(std::memory_order_acquire); }

    // Until the frames before `frames` are decoded, or the thread has stopped: a headless mixer
    // renders all that a test asks for.
    void WaitFor(uint64_t frames) {
        for (;;) {
            const uint32_t bell = frameBell_.load(std::memory_order_acquire);
            if (Ended() || ring_.Written() >= frames) return;
            frameBell_.wait(bell, std::memory_order_acquire);
        }
    }

    // The thread ends soon, wherever its decoding stands (the file's reader finds its end at once),
    // or its wait for room.
    void Stop() {
        stop_.store(true, std::memory_order_release);
        roomBell_.fetch_add(1, std::memory_order_release);
        roomBell_.notify_all();
    }

private:
    void Run() {
        try {
            Decode();
        } catch (const std::exception&) {
            // Out of memory: the music ends where its frames do.
        }
        stopped_.store(true, std::memory_order_release);
        frameBell_.fetch_add(1, std::memory_order_release);
        frameBell_.notify_all();
    }

    void Step() {
        if (void (*step)(const TEncodedData&) = g_feedStep.load()) step(*data_);
    }

    void Decode() {
        Step();
        // Opened here, not by the cue: opening reads the headers, which may take long too.
        TStreamDecoder decoder(data_, &stop_);
        TMusicLaps laps(decoder, static_cast<size_t>(data_->channels), loop_, kMaxFrames, kRingFrames);
        for (;;) {
            Step();
            const TMusicLaps::Span span = laps.Next(ring_.Wanted(), kSpanFrames);
            lapFrames_.store(laps.LapFrames(), std::memory_order_release);
            if (span.count == 0 || !Give(span.from, span.frames, span.count)) return;
        }
    }

    // Puts frames [from, from + count) into the ring as room comes; false once stopped.
    bool Give(uint64_t from, const float* frames, uint64_t count) {
        const size_t channels = static_cast<size_t>(data_->channels);
        const uint64_t end = from + count;
        for (uint64_t t = from; t < end;) {
            const uint32_t bell = roomBell_.load(std::memory_order_acquire);
            if (stop_.load(std::memory_order_acquire)) return false;
            const uint64_t laid = ring_.Lay(t, frames + (t - from) * channels, end - t);
            if (laid == t) {
                roomBell_.wait(bell, std::memory_order_acquire);
                continue;
            }
            t = laid;
            frameBell_.fetch_add(1, std::memory_order_release);
            frameBell_.notify_all();
        }
        return true;
    }

    const std::shared_ptr<const TEncodedData> data_;
    const bool loop_;
    TFrameRing ring_;
    std::atomic<uint64_t> lapFrames_{kMaxFrames};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<uint32_t> roomBell_{0};   // rung as the mixer moves on, and to stop the thread
    std::atomic<uint32_t> frameBell_{0};  // rung as frames are given, and as the thread ends
    uint64_t asked_ = 0;                  // the mixer's alone
};

}  // namespace

int64_t MusicMemoryBytes(const TEncodedData& music) {
    // The ring with its span laid again past its end; a looping lap no longer than the ring, kept; the
    // decoder's window, which holds up to twice the frames a read asks for before it lets the first
    // go; a stretch of the file's channels, as read, as decoded and as laid out for the mixer; and
    // the headers an Ogg Vorbis file's laps start from.
    const uint64_t perChannel = TFrameRing::HeldFrames(Feed::kRingFrames, Feed::kSpanFrames) + Feed::kRingFrames +
                                2 * TStreamDecoder::kWindowFrames;
    const uint64_t perFileChannel = 2 * TStreamDecoder::kWindowFrames;
    return static_cast<int64_t>((perChannel * static_cast<uint64_t>(music.channels) +
                                 perFileChannel * static_cast<uint64_t>(music.fileChannels)) *
                                sizeof(float)) +
           (music.oggStart ? HeldBytes(*music.oggStart) : 0);
}

namespace {

enum class VoiceState { Idle, Paused, Playing, Finished, Stopped };

// What the mixer reads of a channel. Written by the main thread under the mixer lock.
struct Voice {
    const float* frames = nullptr;  // into the channel's sample, which keeps it alive
    std::shared_ptr<Feed> feed;     // instead of frames, for a streamed sample
    uint64_t lapStart = 0;          // the feed's number of the frame at position 0
    uint64_t chunk = 0;             // the chunk last mixed, and how far into it
    int mixed = 0;
    uint64_t frameCount = 0;  // of a streamed sample, its lap as the mixer last learnt it from the feed
    int channels = 1;
    int sampleRate = kOutputRate;
    bool loop = false;
    uint64_t position = 0;
    uint64_t step = kOne;
    VoiceState state = VoiceState::Idle;
    float volume = 1.0f;
    float pan = 0.0f;
    float depth = 0.0f;
    float rate = 1.0f;
};

}  // namespace

struct TChannel {
    Voice voice;                                  // guarded by the mixer lock
    std::shared_ptr<const TSampleData> data;      // main thread only
    std::shared_ptr<const TEncodedData> encoded;  // main thread only
    ~TChannel();
};

namespace {

struct Mixer {
    std::mutex lock;
    std::vector<TChannel*> channels;
    SDL_AudioDeviceID device = 0;
    bool shutdownRegistered = false;
    uint64_t chunks = 0;  // chunks mixed
};

// Never destroyed: the game's globals may release channels during static destruction.
Mixer& TheMixer() {
    static Mixer* mixer = new Mixer;
    return *mixer;
}

uint64_t StepFor(int sampleRate, float rate) {
    double frames = static_cast<double>(sampleRate) / kOutputRate * static_cast<double>(rate);
    // A zero, negative or NaN rate crawls instead of dividing by zero later.
    if (!(frames > 0.0)) return 1;
    frames = std::min(frames, 1048576.0);
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(frames * static_cast<double>(kOne))));
}

// Mixes n frames that all lie before the sample's last frame, so frame idx + 1 always exists.
template <int Channels>
void MixSpan(Voice& v, float* out, int n, float gainL, float gainR) {
    const float* f = v.frames;
    uint64_t pos = v.position;
    const uint64_t step = v.step;
    for (int k = 0; k < n; ++k) {
        size_t idx = static_cast<size_t>(pos >> kFracBits);
        float frac = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
        if constexpr (Channels == 1) {
            float a = f[idx];
            float s = a + (f[idx + 1] - a) * frac;
            out[2 * k] += s * gainL;
            out[2 * k + 1] += s * gainR;
        } else {
            const float* p = f + 2 * idx;
            out[2 * k] += (p[0] + (p[2] - p[0]) * frac) * gainL;
            out[2 * k + 1] += (p[1] + (p[3] - p[1]) * frac) * gainR;
        }
        pos += step;
    }
    v.position = pos;
}

// A streamed voice, from its feed, for as many of the count frames as the feed has decoded;
// returns how many it mixed. The feed's frames run on through the laps, so the last frame of a lap
// leads into the first of the next, or into silence, as any frame leads into the next. The positions
// are taken relative to the span read, which leaves their fractions, and so every sample mixed, as
// a whole decode gives them. A voice whose feed ends without the frames it wants is finished.
int MixStreamVoice(Voice& v, float* out, int count, float gainL, float gainR) {
    int i = 0;
    while (i < count) {
        // Once the feed has ended, the frames it gave are all there are.
        const bool ended = v.feed->Ended();
        const uint64_t frames = v.feed->LapFrames();
        // A lap of no frames: the decoding found no sound where the load did (the file unreadable
        // since), and there is nothing to play or loop.
        if (frames == 0) {
            v.state = VoiceState::Finished;
            break;
        }
        v.frameCount = frames;
        const uint64_t end = frames << kFracBits;
        if (v.position >= end) {
            if (!v.loop) break;
            v.lapStart += v.position / end * frames;
            v.position %= end;
        }
        const uint64_t span = (end - v.position + v.step - 1) / v.step;
        const uint64_t first = v.position >> kFracBits;
        const uint64_t frac = v.position & (kOne - 1);
        const uint64_t room = (Feed::kSpanFrames - 2) << kFracBits;
        const uint64_t fits = (room - frac) / v.step + 1;
        uint64_t most = std::min({span, fits, static_cast<uint64_t>(count - i)});
        if (ended) {
            // The voice plays on to the last frame given that has one after it, and ends there, as a
            // sound does at its end.
            const uint64_t given = v.feed->Given();
            if (given < v.lapStart + first + 2) {
                v.state = VoiceState::Finished;
                break;
            }
            const uint64_t before = (given - v.lapStart - first - 1) << kFracBits;
            most = std::min(most, (before - 1 - frac) / v.step + 1);
        }
        const int k = static_cast<int>(most);
        const uint64_t last = first + ((frac + static_cast<uint64_t>(k - 1) * v.step) >> kFracBits) + 1;
        Voice view;
        view.frames = v.feed->Read(v.lapStart + first, last + 1 - first);
        // Not decoded yet: the voice waits where it is, silent, and goes on once it is.
        if (!view.frames) break;
        view.position = frac;
        view.step = v.step;
        if (v.channels == 2) {
            MixSpan<2>(view, out + 2 * i, k, gainL, gainR);
        } else {
            MixSpan<1>(view, out + 2 * i, k, gainL, gainR);
        }
        v.position = (first << kFracBits) + view.position;
        i += k;
    }
    return i;
}

// The last frame leads back to the start of a looping sample, or into silence.
void MixLastFrame(Voice& v, float* out, float gainL, float gainR) {
    float frac = static_cast<float>(static_cast<uint32_t>(v.position)) * kFracScale;
    size_t last = static_cast<size_t>(v.frameCount - 1);
    const float* lastFrame = v.frames + last * v.channels;
    const float* startFrame = v.loop ? v.frames : nullptr;
    for (int c = 0; c < 2; ++c) {
        int src = v.channels == 2 ? c : 0;
        float a = lastFrame[src];
        float b = startFrame ? startFrame[src] : 0.0f;
        out[c] += (a + (b - a) * frac) * (c == 0 ? gainL : gainR);
    }
    v.position += v.step;
}

// Mixes up to count frames of the voice; returns how many, fewer only where a streamed voice's
// frames are not decoded yet.
int MixVoice(Voice& v, float* out, int count) {
    // Balance law: the centre leaves both sides at full volume.
    float gainL = v.volume * std::min(1.0f, 1.0f - v.pan);
    float gainR = v.volume * std::min(1.0f, 1.0f + v.pan);
    int i = 0;
    if (v.feed) {
        i = MixStreamVoice(v, out, count, gainL, gainR);
        if (v.state == VoiceState::Finished) return count;
    } else {
        const uint64_t end = v.frameCount << kFracBits;
        const uint64_t lastFrame = (v.frameCount - 1) << kFracBits;
        while (i < count) {
            if (v.position >= end) {
                if (!v.loop) break;
                v.position %= end;
            }
            if (v.position < lastFrame) {
                uint64_t span = (lastFrame - v.position + v.step - 1) / v.step;
                int n = static_cast<int>(std::min<uint64_t>(span, static_cast<uint64_t>(count - i)));
                if (v.channels == 2) {
                    MixSpan<2>(v, out + 2 * i, n, gainL, gainR);
                } else {
                    MixSpan<1>(v, out + 2 * i, n, gainL, gainR);
                }
                i += n;
            } else {
                MixLastFrame(v, out + 2 * i, gainL, gainR);
                ++i;
            }
        }
    }
    const uint64_t end = v.frameCount << kFracBits;
    if (v.position >= end) {
        if (v.loop) {
            v.lapStart += v.position / end * v.frameCount;
            v.position %= end;
        } else {
            v.state = VoiceState::Finished;
            return count;
        }
    }
    return i;
}

int16_t ToSample(float x) {
    x *= 32768.0f;
    if (!(x > -32768.0f)) return -32768;  // NaN too
    if (x > 32767.0f) return 32767;
    return static_cast<int16_t>(x + (x >= 0.0f ? 0.5f : -0.5f));
}

void AudioCallback(void*, Uint8* stream, int len) { MixAudio(reinterpret_cast<int16_t*>(stream), len / 4); }

float Clamp(float value, float lo, float hi) {
    if (!(value >= lo)) return lo;  // NaN too
    return std::min(value, hi);
}

// Runs fn on the channel's voice under the mixer lock; nothing for a null channel.
template <class Fn>
void WithVoice(const TChannelPtr& channel, Fn fn) {
    if (!channel) return;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    fn(channel->voice);
}

template <class T>
T ReadVoice(const TChannelPtr& channel, T Voice::*field) {
    T value{};
    WithVoice(channel, [&](Voice& v) { value = v.*field; });
    return value;
}

}  // namespace

TChannel::~TChannel() {
    // The voice leaves the mixer before the sample it points into can be freed.
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    auto it = std::find(mixer.channels.begin(), mixer.channels.end(), this);
    if (it != mixer.channels.end()) {
        *it = mixer.channels.back();
        mixer.channels.pop_back();
    }
}

TChannelPtr AllocChannel() {
    auto channel = std::make_shared<TChannel>();
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    mixer.channels.push_back(channel.get());
    return channel;
}

TChannelPtr CueSound(const TSoundPtr& sound, const TChannelPtr& channel) {
    if (!sound || (!sound->data && !sound->encoded)) return nullptr;
    TChannelPtr ch = channel ? channel : AllocChannel();
    // The old sample (or feed) is released only after the voice has let go of it.
    std::shared_ptr<const TSampleData> old = std::move(ch->data);
    std::shared_ptr<const TEncodedData> oldEncoded = std::move(ch->encoded);
    const float* frames = nullptr;
    int channels = 1, rate = kOutputRate;
    // A music's lap: the bound, until its feed finds where the decoding ends.
    uint64_t available = kMaxFrames;
    if (sound->data) {
        ch->data = sound->data;
        const TSampleData& d = *ch->data;
        frames = d.frames.data();
        channels = d.channels;
        rate = d.rate;
        available = d.FrameCount();
    } else {
        ch->encoded = sound->encoded;
        channels = ch->encoded->channels;
        rate = ch->encoded->rate;
    }
    bool usable = channels == 1 || channels == 2;
    uint64_t frameCount = usable ? std::min<uint64_t>(available, kMaxFrames) : 0;
    // Its thread opens the file and decodes; the cue only starts it.
    std::shared_ptr<Feed> feed = ch->encoded && frameCount ? Feed::Start(ch->encoded, sound->loop) : nullptr;
    WithVoice(ch, [&](Voice& v) {
        v.frames = frames;
        v.feed.swap(feed);
        v.lapStart = 0;
        v.frameCount = frameCount;
        v.channels = usable ? channels : 1;
        v.sampleRate = rate;
        v.loop = sound->loop;
        v.position = 0;
        v.step = StepFor(rate, v.rate);
        v.state = frameCount ? VoiceState::Paused : VoiceState::Finished;
    });
    return ch;
}

TChannelPtr PlaySound(const TSoundPtr& sound, const TChannelPtr& channel) {
    TChannelPtr ch = CueSound(sound, channel);
    ResumeChannel(ch);
    return ch;
}

void PauseChannel(const TChannelPtr& channel) {
    WithVoice(channel, [](Voice& v) {
        if (v.state == VoiceState::Playing) v.state = VoiceState::Paused;
    });
}

void ResumeChannel(const TChannelPtr& channel) {
    WithVoice(channel, [](Voice& v) {
        if (v.state == VoiceState::Paused) v.state = VoiceState::Playing;
    });
}

void StopChannel(const TChannelPtr& channel) {
    if (!channel) return;
    std::shared_ptr<Feed> feed;  // let go of after the lock is
    WithVoice(channel, [&](Voice& v) {
        v.state = VoiceState::Stopped;
        v.frames = nullptr;
        v.feed.swap(feed);
        v.frameCount = 0;
    });
    channel->data.reset();
    channel->encoded.reset();
}

bool ChannelPlaying(const TChannelPtr& channel) { return ReadVoice(channel, &Voice::state) == VoiceState::Playing; }

void SetChannelVolume(const TChannelPtr& channel, float volume) {
    WithVoice(channel, [&](Voice& v) { v.volume = Clamp(volume, 0.0f, 1e6f); });
}

void SetChannelPan(const TChannelPtr& channel, float pan) {
    WithVoice(channel, [&](Voice& v) { v.pan = Clamp(pan, -1.0f, 1.0f); });
}

void SetChannelDepth(const TChannelPtr& channel, float depth) {
    WithVoice(channel, [&](Voice& v) { v.depth = depth; });
}

void SetChannelRate(const TChannelPtr& channel, float rate) {
    WithVoice(channel, [&](Voice& v) {
        v.rate = rate;
        v.step = StepFor(v.sampleRate, rate);
    });
}

float ChannelVolume(const TChannelPtr& channel) { return ReadVoice(channel, &Voice::volume); }
float ChannelPan(const TChannelPtr& channel) { return ReadVoice(channel, &Voice::pan); }
float ChannelDepth(const TChannelPtr& channel) { return ReadVoice(channel, &Voice::depth); }
float ChannelRate(const TChannelPtr& channel) { return ReadVoice(channel, &Voice::rate); }

double ChannelPosition(const TChannelPtr& channel) {
    return static_cast<double>(ReadVoice(channel, &Voice::position)) / static_cast<double>(kOne);
}

namespace {

// Mixes n frames of every playing channel into acc. A streamed voice whose frames are not decoded yet
// is silent for the rest of the chunk in real time; headless, the frames a test renders are every
// one, so the mixer lets go of its lock and waits for them.
void MixChunk(float* acc, int n) {
    Mixer& mixer = TheMixer();
    std::unique_lock<std::mutex> guard(mixer.lock);
    const uint64_t chunk = ++mixer.chunks;
    for (;;) {
        std::shared_ptr<Feed> starved;
        uint64_t wanted = 0;
        for (TChannel* ch : mixer.channels) {
            Voice& v = ch->voice;
            if (v.chunk != chunk) {
                v.chunk = chunk;
                v.mixed = 0;
            }
            if (v.mixed >= n || v.state != VoiceState::Playing || !(v.frames || v.feed)) continue;
            v.mixed += MixVoice(v, acc + 2 * v.mixed, n - v.mixed);
            // The feed itself, not the voice's hold on it: the main thread stopping the voice stops it.
            // One that has ended is waited for not at all: mixed again, the voice plays what it gave.
            if (v.mixed < n && v.feed && IsHeadless() && !starved) {
                starved = v.feed->shared_from_this();
                wanted = v.feed->Asked();
            }
        }
        if (!starved) return;
        guard.unlock();
        starved->WaitFor(wanted);
        starved.reset();
        guard.lock();
    }
}

}  // namespace

void MixAudio(int16_t* out, int frameCount) {
    if (!out || frameCount <= 0) return;
    float acc[2 * kChunkFrames];
    for (int done = 0; done < frameCount; done += kChunkFrames) {
        int n = std::min(kChunkFrames, frameCount - done);
        std::fill(acc, acc + 2 * n, 0.0f);
        MixChunk(acc, n);
        int16_t* dst = out + 2 * done;
        for (int i = 0; i < 2 * n; ++i) dst[i] = ToSample(acc[i]);
    }
}

bool OpenAudio() {
    if (IsHeadless()) return true;
    Mixer& mixer = TheMixer();
    if (mixer.device) return true;
    if (InitSdlSubSystem(SDL_INIT_AUDIO) != 0) {
        WriteToStandardError(std::string("audio: no sound (") + SDL_GetError() + ")\n");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    // No changes allowed: SDL converts to whatever the hardware wants.
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!mixer.device) {
        WriteToStandardError(std::string("audio: no sound (") + SDL_GetError() + ")\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (!mixer.shutdownRegistered) {
        RegisterShutdown(10, CloseAudio);
        mixer.shutdownRegistered = true;
    }
    SDL_PauseAudioDevice(mixer.device, 0);
    return true;
}

void CloseAudio() {
    Mixer& mixer = TheMixer();
    if (!mixer.device) return;
    // Waits for a running callback, which takes the mixer lock: never call this holding it.
    SDL_CloseAudioDevice(mixer.device);
    mixer.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
