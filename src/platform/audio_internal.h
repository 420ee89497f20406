// What the sound loader and the mixer share of a streamed sample; never included by game code.
#pragma once

#include <atomic>
#include <cstdint>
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

    // Frames [from, to) interleaved, to - from at most kWindowFrames and to at most the
    // frame count. Frames the stream fails to give read as silence.
    const float* Frames(uint64_t from, uint64_t to);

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
