// A WAV's reading: its chunks, RIFF or RF64, and its frames decoded from its file a stretch at a
// time. Never included by game code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/refusal.h"

struct WavFormat {
    int tag = 0;  // WAVE_FORMAT_EXTENSIBLE's sub-format's where it has one
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
    uint32_t mask = 0;        // WAVE_FORMAT_EXTENSIBLE's speakers; 0 where it has none
    bool extensible = false;  // its format chunk is WAVE_FORMAT_EXTENSIBLE's
};

// What a WAV's chunks say: its format, and where its samples lie in the file.
struct WavChunks {
    WavFormat fmt;
    std::string fmtChunk;    // the format chunk's body, as SDL's loader is handed it
    uint64_t dataAt = 0;     // the first data chunk's samples
    uint64_t dataBytes = 0;  // as far as the file holds them
    uint64_t end = 0;        // the end of the last chunk read: nothing after it is the sound's
};

bool IsWav(const TSoundFile& file);
// The chunks up to its format and its first data chunk, or why the WAV is damaged.
OrRefusal<WavChunks> ReadWavChunks(const TSoundFile& file);
// What the game does not play of a WAV's format, or what is damaged in it; nothing where it plays.
std::optional<Refusal> WavFormatRefused(const WavFormat& fmt);

// A WAV's frames decoded a stretch at a time, in order: PCM of integers or floats by the game, and
// the formats SDL decodes by SDL's loader, handed a WAV of the file's format chunk and a stretch of
// whole blocks of its data (each block decodes alone), so that what SDL decodes at once is a
// stretch, however long the sound. A block cut short at the data's end is left out, as SDL leaves
// it out (SoX decodes what of it there is).
class WavDecoder {
public:
    WavDecoder(TSoundFilePtr file, const WavChunks& wav);

    // SDL's refusal of the format found decoding the first block, or a fault since.
    const std::optional<Refusal>& Fault() const { return fault_; }
    // The frames of every whole block of the data.
    uint64_t Frames() const { return blocks_ * framesPerBlock_; }
    void Restart() {
        next_ = 0;
        fault_.reset();
    }
    // The next stretch's frames, interleaved as the file holds its channels, -1..1: false once
    // every one is given, and where its file cannot be read or SDL refuses them, which Fault() says.
    bool Next(std::vector<float>& frames);

private:
    bool ReadBlocks(uint64_t first, uint64_t count, std::string& to, size_t at);
    bool SdlSamples(uint64_t first, uint64_t count, std::vector<float>& frames);

    TSoundFilePtr file_;
    WavFormat fmt_;
    uint64_t dataAt_;
    size_t blockBytes_;
    uint64_t blocks_;
    uint64_t framesPerBlock_ = 1;
    uint64_t stretchBlocks_;
    uint64_t next_ = 0;   // the block the next stretch starts at
    std::string raw_;     // a stretch of PCM as the file holds it
    std::string sdlWav_;  // the WAV SDL is handed: its chunks' headers and format, then a stretch
    size_t head_ = 0;     // the bytes before the stretch
    std::optional<Refusal> fault_;
};
