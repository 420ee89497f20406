// What the sound loader and the mixer share of a streamed sample; never included by game code.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"

// Decodes a streamed sample forward, keeping a window of frames for the mixer to read. Going
// back (a loop coming round) starts the decode again from the beginning. Only a music's decoding
// thread uses one while the sample plays: it may decode for long, and it holds no lock.
class TStreamDecoder {
public:
    // The most frames one Frames call may ask for.
    static constexpr uint64_t kWindowFrames = 8192;

    // Where `stop` is given and set, the stream ends at once, wherever its decoding stands.
    explicit TStreamDecoder(std::shared_ptr<const TEncodedData> data, const std::atomic<bool>* stop = nullptr);
    ~TStreamDecoder();
    TStreamDecoder(const TStreamDecoder&) = delete;
    TStreamDecoder& operator=(const TStreamDecoder&) = delete;

    // Frames [from, to) interleaved, to - from at most kWindowFrames: those before Decoded() alone
    // where the stream ends before `to`, and null where it ends before `from`. The stream ends where
    // its decoding does (vorbisfile's, whatever its pages claim; a WAV's, at its data's end).
    const float* Frames(uint64_t from, uint64_t to);
    // The frames decoded since the last start: the stream's whole length once it has ended.
    uint64_t Decoded() const;

private:
    struct State;
    bool Restart();
    void DecodeMore();

    std::shared_ptr<const TEncodedData> data_;
    const std::atomic<bool>* stop_;
    std::unique_ptr<State> state_;
    std::vector<float> window_;  // frames [start_, start_ + window_.size() / channels)
    uint64_t start_ = 0;
    bool ended_ = false;  // no more frames will come from the stream
};

// A music's frames between the thread that decodes them and the mixer, numbered from 0 on in the
// order the voice plays them: frame t at t % ringFrames, the first spanFrames - 1 again after the
// end, so that any span of at most spanFrames lies whole in memory. One writer, one reader; neither
// waits here (the feed's thread waits for room, and the mixer goes on without frames not yet laid).
class TFrameRing {
public:
    TFrameRing(size_t channels, uint64_t ringFrames, uint64_t spanFrames);
    // The frames one holds, its span laid again past its end among them: what a music's count of its
    // memory takes of it too.
    static uint64_t HeldFrames(uint64_t ringFrames, uint64_t spanFrames) { return ringFrames + spanFrames - 1; }

    // The reader's: frames [from, from + count) where each is laid, null otherwise, and for a span longer
    // than spanFrames or starting before an earlier read's. What lies before `from` is done with: the
    // writer may lay frames over it.
    const float* Read(uint64_t from, uint64_t count);
    // The first frame the reader still wants.
    uint64_t Wanted() const { return wanted_.load(std::memory_order_acquire); }
    // The frames before it are laid (or were left out, passed).
    uint64_t Written() const { return written_.load(std::memory_order_acquire); }

    // The writer's: lays frames [from, from + count) as far as the ring has room, which ends ringFrames
    // after the first frame the reader wants, and leaves out those the reader has passed. Returns the
    // frame it stopped before: from + count where it laid or left out every one, `from` where no room.
    uint64_t Lay(uint64_t from, const float* frames, uint64_t count);

private:
    const size_t channels_;
    const uint64_t ringFrames_;
    const uint64_t spanFrames_;
    std::vector<float> frames_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> wanted_{0};
};

// The frames a music's feed gives, lap after lap in the order the voice plays them, frame numbers
// running on through the laps of a looping music: each lap is the frames its decoder gives, ending
// where the decoding ends (or at the bound a lap may reach), which is known once the decoder gets
// there. After the last frame of a music that does not loop comes one of silence, which that last
// frame leads into. A looping lap no longer than `keptFrames` is decoded once and given again from
// memory at every loop, however long its file takes to decode.
class TMusicLaps {
public:
    TMusicLaps(TStreamDecoder& decoder, size_t channels, bool loop, uint64_t maxLapFrames, uint64_t keptFrames);

    struct Span {
        uint64_t from = 0;  // the number of its first frame
        const float* frames = nullptr;
        uint64_t count = 0;  // none once the music has ended
    };
    // The next frames from `wanted` on, at most `most` of them: the reader has passed what lies
    // before `wanted`, which is left out (whole laps of it never decoded).
    Span Next(uint64_t wanted, uint64_t most);
    // The frames of a lap: the bound, until the decoder finds where the stream ends.
    uint64_t LapFrames() const { return lapFrames_; }
    // The frames of a lap kept so far, from its first.
    uint64_t KeptFrames() const { return kept_.size() / channels_; }

private:
    TStreamDecoder& decoder_;
    const size_t channels_;
    const bool loop_;
    uint64_t keptBound_;  // 0 once a lap is found longer
    uint64_t lapFrames_;
    bool lapKnown_ = false;
    uint64_t lap_ = 0;  // where the lap being given starts
    uint64_t at_ = 0;   // the next frame to give
    bool ended_ = false;
    std::vector<float> kept_;
    bool keptWhole_ = false;
    const std::vector<float> silence_;
};

// Where a music's feed may fail or hold, open to tests: how it starts its thread (by default
// StartThreadTakingNoSignals), and a step its thread takes before it opens the music's file and
// before each span it gives (by default none), which may throw, as decoding does out of memory.
extern std::atomic<bool (*)(std::function<void()> body)> g_startFeedThread;
extern std::atomic<void (*)(const TEncodedData& music)> g_feedStep;
// How a music's file is read (by default pread), open to tests: reads that come short, fail, or are
// interrupted by a signal.
extern std::atomic<ssize_t (*)(int fd, void* to, size_t count, off_t offset)> g_musicFileRead;
