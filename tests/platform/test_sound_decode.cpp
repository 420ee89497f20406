// Sounds of any speakers and sizes as ordinary tools write them: a WAV's channels, however few, heard
// where its channel mask puts their speakers, whatever speakers it names; the WAVs SoX and ffmpeg
// write, of every coding, heard as SoX reads them; a WAV with more after its sound; a WAV written to
// a pipe, its sizes unknown, taken to the file's end; and a WAV as music, however long.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "support/crafted_files.h"
#include "support/sdl_stereo.h"
#include "support/support.h"

namespace {

// The speakers of WAVE_FORMAT_EXTENSIBLE's channel mask, a bit each, and its SPEAKER_ALL.
enum : uint32_t {
    kFL = 1u << 0,
    kFR = 1u << 1,
    kFC = 1u << 2,
    kLFE = 1u << 3,
    kBL = 1u << 4,
    kBR = 1u << 5,
    kFLC = 1u << 6,
    kFRC = 1u << 7,
    kBC = 1u << 8,
    kSL = 1u << 9,
    kSR = 1u << 10,
    kTC = 1u << 11,
    kTFL = 1u << 12,
    kTFC = 1u << 13,
    kTFR = 1u << 14,
    kTBL = 1u << 15,
    kTBC = 1u << 16,
    kTBR = 1u << 17,
    kAll = 1u << 31,
};

// SDL 2.26's layouts: mono, the centre alone, then stereo and the rest as SDL_audio.h lists them.
const std::vector<std::vector<uint32_t>> kSdlLayouts = {
    {kFC},
    {kFL, kFR},
    {kFL, kFR, kLFE},
    {kFL, kFR, kBL, kBR},
    {kFL, kFR, kLFE, kBL, kBR},
    {kFL, kFR, kFC, kLFE, kBL, kBR},
    {kFL, kFR, kFC, kLFE, kBC, kSL, kSR},
    {kFL, kFR, kFC, kLFE, kBL, kBR, kSL, kSR},
};
const std::vector<uint32_t>& SdlLayout(size_t channels) { return kSdlLayouts.at(channels - 1); }

// Where a speaker stands around the listener, as Microsoft's documents for WAVE_FORMAT_EXTENSIBLE
// and ITU-R BS.775 place it: its angle from straight ahead, negative to the left. A top speaker
// stands above the one at its angle, the top centre straight above the listener; the low
// frequencies come from no side.
struct Stand {
    double degrees = 0;
    bool overhead = false;
    bool nowhere = false;
};
Stand StandOf(uint32_t speaker) {
    switch (speaker) {
        case kFL:
        case kTFL:
            return {-30};
        case kFR:
        case kTFR:
            return {30};
        case kFC:
        case kTFC:
            return {0};
        case kFLC:
            return {-15};
        case kFRC:
            return {15};
        case kSL:
            return {-90};
        case kSR:
            return {90};
        case kBL:
        case kTBL:
            return {-135};
        case kBR:
        case kTBR:
            return {135};
        case kBC:
        case kTBC:
            return {180};
        case kTC:
            return {0, true};
        default:
            return {0, false, true};
    }
}

// The speakers of SDL's 7.1 a speaker is heard from, each at equal power: the one standing where it
// stands, or below it; else the nearest on either side of it around the listener; straight above,
// the two beside the listener.
std::vector<uint32_t> HeardFromSevenOne(uint32_t speaker) {
    const Stand stand = StandOf(speaker);
    if (stand.nowhere) return {kLFE};
    if (stand.overhead) return {kSL, kSR};
    uint32_t left = 0, right = 0;
    double toLeft = 360, toRight = 360;
    for (const uint32_t other : SdlLayout(8)) {
        const Stand at = StandOf(other);
        if (at.nowhere) continue;
        if (at.degrees == stand.degrees) return {other};
        const double rightwards = std::fmod(at.degrees - stand.degrees + 720, 360);
        const double leftwards = std::fmod(stand.degrees - at.degrees + 720, 360);
        if (rightwards < toRight) toRight = rightwards, right = other;
        if (leftwards < toLeft) toLeft = leftwards, left = other;
    }
    return {left, right};
}

// Each of the speaker's places in SDL's layout of `channels`, and its gain there: where the layout
// holds it (in 5.1 a side at the back's place), its own; where not, 7.1's it is heard from.
std::vector<std::pair<int, float>> PlacesIn(size_t channels, uint32_t speaker) {
    const std::vector<uint32_t>& layout = SdlLayout(channels);
    uint32_t as = speaker;
    if (channels == 6 && speaker == kSL) as = kBL;
    if (channels == 6 && speaker == kSR) as = kBR;
    const auto at = std::find(layout.begin(), layout.end(), as);
    if (at != layout.end()) return {{static_cast<int>(at - layout.begin()), 1.0f}};
    std::vector<std::pair<int, float>> places;
    const std::vector<uint32_t> from = HeardFromSevenOne(speaker);
    for (const uint32_t one : from) {
        const auto in = std::find(layout.begin(), layout.end(), one);
        places.emplace_back(static_cast<int>(in - layout.begin()), from.size() == 2 ? std::sqrt(0.5f) : 1.0f);
    }
    return places;
}

constexpr int kFrames = 1024;

// A tone, as a WAV of 16 bits holds it.
float Tone(int frame) {
    return static_cast<float>(std::lround(0.5 * std::sin(2 * M_PI * 440 * frame / 44100.0) * 32768) / 32768.0);
}

// What the mixer is given of the tone put in SDL's layout of `channels` at each of `places`: the
// frames as laid, in mono or stereo; from more channels, what SDL_AudioStream makes of them in stereo.
std::vector<float> Laid(size_t channels, const std::vector<std::pair<int, float>>& places) {
    std::vector<float> laid(kFrames * channels, 0.0f);
    for (int i = 0; i < kFrames; ++i)
        for (const auto& [slot, gain] : places) laid[i * channels + static_cast<size_t>(slot)] += gain * Tone(i);
    return channels <= 2 ? laid : SdlStereoOf(static_cast<int>(channels), laid);
}

double Energy(const std::vector<float>& frames, size_t channels, size_t channel) {
    double energy = 0;
    for (size_t i = channel; i < frames.size(); i += channels) energy += frames[i] * frames[i];
    return energy;
}

// The WAV of `channels` whose channel `alone` sounds the tone, the others silent, as the mixer is given it.
TSampleData HeardAlone(int channels, uint32_t mask, int alone) {
    const std::string wav =
        crafted::WavOfSpeakers(channels, mask, kFrames, [&](int c, int i) { return c == alone ? Tone(i) : 0.0f; });
    std::string said = "stale";
    const TSoundPtr sound = LoadSoundFromMemory(wav, 0, &said);
    EXPECT_TRUE(sound && sound->data) << said;
    EXPECT_EQ(said, "");
    return sound && sound->data ? *sound->data : TSampleData{};
}

// Frame after frame alike, or where they part first.
void ExpectSame(const std::vector<float>& heard, const std::vector<float>& expected, float tolerance = 0) {
    EXPECT_EQ(heard.size(), expected.size());
    size_t i = 0;
    while (i < heard.size() && i < expected.size() && std::abs(heard[i] - expected[i]) <= tolerance) ++i;
    if (i < heard.size() && i < expected.size())
        ADD_FAILURE() << heard[i] << " heard at " << i << ", not " << expected[i];
}

// A speaker alone is heard on the side it stands on, more than on the other, and one straight ahead,
// behind, above or of no side on both alike.
void ExpectHeardWhereItStands(const TSampleData& heard, uint32_t speaker) {
    const Stand stand = StandOf(speaker);
    const double least = 0.25;  // a five-hundredth of the tone's own energy, 128
    if (heard.channels == 1) {
        EXPECT_TRUE(stand.nowhere || stand.overhead || stand.degrees == 0 || stand.degrees == 180) << "mono";
        EXPECT_GT(Energy(heard.frames, 1, 0), least);
        return;
    }
    const double left = Energy(heard.frames, 2, 0), right = Energy(heard.frames, 2, 1);
    if (stand.nowhere || stand.overhead || stand.degrees == 0 || stand.degrees == 180) {
        EXPECT_GT(left, least);
        std::vector<float> lefts, rights;
        for (size_t i = 0; i + 1 < heard.frames.size(); i += 2) {
            lefts.push_back(heard.frames[i]);
            rights.push_back(heard.frames[i + 1]);
        }
        ExpectSame(rights, lefts);
    } else if (stand.degrees < 0) {
        EXPECT_GT(left, least);
        EXPECT_GT(left, 2 * right);
    } else {
        EXPECT_GT(right, least);
        EXPECT_GT(right, 2 * left);
    }
}

// A WAV's channels, however many, are heard where its mask puts their speakers, each channel alone
// on its side, a centre alike on both: from the smallest of SDL's layouts that holds them all, or from
// SDL's 7.1, a speaker it lacks heard from the one below it (a top one) or from the two around it at
// equal power (each at -3 dB, so that it is as loud as either), and mixed down to stereo by SDL. Of a
// mono or stereo layout the channels stay as they are: the front pair, and the centre alone.
TEST(WavSpeakers, EveryMaskIsHeardWhereItsSpeakersStand) {
    struct Case {
        const char* name;
        uint32_t mask;
        size_t layout;  // the channels of SDL's layout it is heard from
    };
    const Case cases[] = {
        {"hexagonal", kFL | kFR | kFC | kBL | kBR | kBC, 8},
        {"6.1 of a back centre", kFL | kFR | kFC | kLFE | kBL | kBR | kBC, 8},
        {"octagonal", kFL | kFR | kFC | kBL | kBR | kBC | kSL | kSR, 8},
        {"6.0 of the front", kFL | kFR | kFLC | kFRC | kSL | kSR, 8},
        {"6.1 of the front", kFL | kFR | kLFE | kFLC | kFRC | kSL | kSR, 8},
        {"7.0 of the front", kFL | kFR | kFC | kFLC | kFRC | kSL | kSR, 8},
        {"7.1 wide", kFL | kFR | kFC | kLFE | kBL | kBR | kFLC | kFRC, 8},
        {"5.1.2, two of the top", kFL | kFR | kFC | kLFE | kSL | kSR | kTFL | kTFR, 8},
        {"the top's centres and back", kFL | kFR | kFC | kTC | kTFC | kTBL | kTBC | kTBR, 8},
        {"the front left of centre of three", kFL | kFR | kFLC, 8},
        // 5.1's last two are the back or the sides, never one of each.
        {"the front three, a back and a side", kFL | kFR | kFC | kBL | kSL, 8},
        {"the front three and the back pair", kFL | kFR | kFC | kBL | kBR, 6},
        {"the front three and the sides", kFL | kFR | kFC | kSL | kSR, 6},
        {"the front three and the back centre", kFL | kFR | kFC | kBC, 7},
        // One and two channels.
        {"front right and centre", kFR | kFC, 6},
        {"front left and back left", kFL | kBL, 4},
        {"the back pair", kBL | kBR, 4},
        {"the sides", kSL | kSR, 6},
        {"front left alone", kFL, 2},
        {"front right alone", kFR, 2},
        {"back centre alone", kBC, 7},
        {"low frequencies alone", kLFE, 3},
        {"front left of centre alone", kFLC, 8},
        {"top centre alone", kTC, 8},
        {"top back right alone", kTBR, 8},
        {"the front pair, as it is", kFL | kFR, 2},
        {"the centre alone, as it is", kFC, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = std::popcount(c.mask);
        int channel = 0;
        for (uint32_t bit = 1; bit != 0; bit <<= 1) {
            if ((c.mask & bit) == 0) continue;
            SCOPED_TRACE("speaker bit " + std::to_string(std::countr_zero(bit)));
            const TSampleData heard = HeardAlone(channels, c.mask, channel++);
            EXPECT_EQ(heard.channels, c.layout == 1 ? 1 : 2);
            ExpectHeardWhereItStands(heard, bit);
            ExpectSame(heard.frames, Laid(c.layout, PlacesIn(c.layout, bit)), 1e-6f);
        }
    }
}

// A mask of more speakers than the channels, fewer, none, or naming what is no speaker (SPEAKER_ALL)
// tells nothing of where they stand: the channels are heard in SDL's own layout of their count, mono
// and stereo as they are.
TEST(WavSpeakers, AMaskThatNamesNoChannelsSpeakersLeavesSdlsOrder) {
    struct Case {
        const char* name;
        int channels;
        uint32_t mask;
    };
    const Case cases[] = {
        {"SPEAKER_ALL beside six", 7, kAll | kFL | kFR | kFC | kLFE | kBL | kBR},
        {"a reserved bit beside five", 6, 1u << 20 | kFL | kFR | kFC | kBL | kBR},
        {"7.1's mask for 5.1", 6, kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR},
        {"5.1's mask for 7.1", 8, kFL | kFR | kFC | kLFE | kBL | kBR},
        {"no mask for quad", 4, 0},
        {"the front three for stereo", 2, kFL | kFR | kFC},
        {"the back pair for mono", 1, kBL | kBR},
        {"SPEAKER_ALL for mono", 1, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t>& layout = SdlLayout(static_cast<size_t>(c.channels));
        for (int channel = 0; channel < c.channels; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const TSampleData heard = HeardAlone(c.channels, c.mask, channel);
            ExpectHeardWhereItStands(heard, layout[static_cast<size_t>(channel)]);
            ExpectSame(heard.frames, Laid(layout.size(), {{channel, 1.0f}}));
        }
    }
}

// ---------------------------------------------------------------------------
// WAVs as tools write them.

// A WAV's frames as TStreamDecoder gives them to a music's feed, a window at a time, to its end.
std::vector<float> Streamed(const std::shared_ptr<const TEncodedData>& music) {
    TStreamDecoder decoder(music);
    std::vector<float> frames;
    const auto channels = static_cast<size_t>(music->channels);
    for (uint64_t from = 0;; from += TStreamDecoder::kWindowFrames) {
        const float* window = decoder.Frames(from, from + TStreamDecoder::kWindowFrames);
        if (!window) break;
        const uint64_t given = std::min(decoder.Decoded(), from + TStreamDecoder::kWindowFrames) - from;
        frames.insert(frames.end(), window, window + given * channels);
    }
    return frames;
}

// A channel's level in decibels, as SoX's stats give its RMS.
double RmsDb(const TSampleData& sample, int channel) {
    const auto channels = static_cast<size_t>(sample.channels);
    const double energy = Energy(sample.frames, channels, static_cast<size_t>(channel));
    return 10 * std::log10(energy / static_cast<double>(sample.FrameCount()));
}

// A tone in each channel, of its own pitch and level: the left at half the full scale, the right at
// a quarter, as the fixtures hold (SoX: synth sine 440 sine 660 remix 1v0.5 2v0.25).
float ToneOf(int channel, int frame) {
    const double hertz = channel == 0 ? 440 : 660, level = channel == 0 ? 0.5 : 0.25;
    return static_cast<float>(level * std::sin(2 * M_PI * hertz * frame / 44100.0));
}

// The WAV's chunks, its format's and its data's: all but its RIFF header.
std::string ChunksOf(const std::string& wav) { return wav.substr(12); }

// The first `frames` frames of the stereo tone as a WAV of 16 bits, and the next `more` then as a
// second data chunk of a full-scale tone.
std::string WavOfTwoDataChunks(int frames, int more) {
    const std::string second = crafted::WavOfSpeakers(2, 0, more, [](int, int i) { return i % 2 ? 1.0f : -1.0f; });
    return crafted::WavOfChunks(ChunksOf(crafted::WavOfSpeakers(2, 0, frames, ToneOf)) +
                                second.substr(second.find("data")));
}

// The a-law WAV's format chunk made WAVE_FORMAT_EXTENSIBLE's, as ffmpeg writes one of more than two
// channels: the front pair's mask, and a-law's sub-format.
std::string Extensible(const std::string& plain) {
    const std::string fmt = plain.substr(plain.find("fmt ") + 8, 16);
    const std::string extensible = std::string("\xfe\xff", 2) + fmt.substr(2) +
                                   std::string("\x16\x00\x08\x00\x03\0\0\0", 8) +
                                   std::string("\x06\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    return crafted::WavOfChunks(crafted::WavChunk("fmt ", extensible) + plain.substr(plain.find("data")));
}

// The RF64 WAV with a chunk after its data, of bytes that would sound loud as frames, the size its
// ds64 gives the RIFF counting it, as a tagger adding one leaves it.
std::string WithAChunkAfterItsData(std::string rf64) {
    const std::string chunk = crafted::WavChunk("LIST", std::string(400, '\x7f'));
    uint64_t riff = 0;
    for (int i = 7; i >= 0; --i) riff = riff << 8 | static_cast<unsigned char>(rf64.at(20 + static_cast<size_t>(i)));
    riff += chunk.size();
    for (size_t i = 0; i < 8; ++i) rf64[20 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    return rf64 + chunk;
}

// Each WAV as SoX reads it: its frames (those of SoX's decoding, `sox FILE -t raw`), within a block of
// its ADPCM, whose last block cut short SoX decodes what of it there is and SDL leaves out; and each
// channel's level (SoX's stats, "RMS lev dB"), within a tenth of a decibel. As music it gives frame for
// frame what it gives as an effect. What follows its sound, after its data or after its RIFF chunk,
// is no part of it (RF64's too, its data's size in ds64), and of two data chunks it is the first.
TEST(WavFiles, EveryWavToolsWritePlaysAsSoxReadsIt) {
    const auto fixture = [](const char* name) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(FixturePath(std::string("platform/wav/") + name), bytes)) << name;
        return bytes;
    };
    const std::string tone = crafted::WavOfSpeakers(2, 0, 8820, ToneOf);
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t frames;
        double leftDb, rightDb;
        uint64_t block = 1;  // the frames of a block of its coding
    };
    const Case cases[] = {
        {"MS ADPCM by SoX", fixture("ms-adpcm-sox.wav"), 6072, -9.45, -15.47, 1012},
        {"MS ADPCM by ffmpeg", fixture("ms-adpcm-ffmpeg.wav"), 6072, -9.45, -15.47, 1012},
        {"IMA ADPCM by SoX", fixture("ima-adpcm-sox.wav"), 5555, -9.07, -15.05, 505},
        {"IMA ADPCM by ffmpeg", fixture("ima-adpcm-ffmpeg.wav"), 6102, -9.48, -15.50, 1017},
        {"a-law by SoX", fixture("a-law-sox.wav"), 5512, -9.04, -15.06},
        {"a-law, extensible", Extensible(fixture("a-law-sox.wav")), 5512, -9.04, -15.06},
        {"mu-law by ffmpeg", fixture("mu-law-ffmpeg.wav"), 1103, -9.05, -15.04},
        {"64-bit floating point by SoX", fixture("float64-sox.wav"), 400, -9.03, -15.05},
        {"RF64 by ffmpeg", fixture("rf64-ffmpeg.wav"), 1103, -9.03, -15.05},
        {"RF64 with a chunk after its data", WithAChunkAfterItsData(fixture("rf64-ffmpeg.wav")), 1103, -9.03, -15.05},
        {"16 bits", tone, 8820, -9.03, -15.05},
        {"an ID3 tag after its RIFF chunk", tone + "ID3\x04" + std::string(6, '\0') + std::string(100, 'T'), 8820,
         -9.03, -15.05},
        {"bytes after its RIFF chunk", tone + "garbage", 8820, -9.03, -15.05},
        {"a chunk after its data claiming more than the file holds", tone + "LIST" + std::string(4, '\x7f'), 8820,
         -9.03, -15.05},
        {"two data chunks", WavOfTwoDataChunks(8820, 441), 8820, -9.03, -15.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes, 0, &said);
        EXPECT_EQ(said, "");
        if (!effect || !effect->data) {
            ADD_FAILURE() << "refused as an effect";
            continue;
        }
        const TSampleData& sample = *effect->data;
        EXPECT_EQ(sample.channels, 2);
        EXPECT_LE(sample.FrameCount(), c.frames);
        EXPECT_GT(sample.FrameCount() + c.block, c.frames);
        EXPECT_NEAR(RmsDb(sample, 0), c.leftDb, 0.1);
        EXPECT_NEAR(RmsDb(sample, 1), c.rightDb, 0.1);

        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundStreamed, &said);
        EXPECT_EQ(said, "");
        if (!music || !music->encoded) {
            ADD_FAILURE() << "refused as music";
            continue;
        }
        EXPECT_EQ(music->encoded->frameCount, sample.FrameCount());
        ExpectSame(Streamed(music->encoded), sample.frames);
    }
}

// Of two data chunks before the format chunk, the first is the sound, as an effect and as music, as
// where the format comes first: what follows the first is no part of it.
TEST(WavFiles, TheFirstDataChunkIsTheSoundWhereTwoComeBeforeTheFormat) {
    const auto level = [](float v) { return [v](int, int) { return v; }; };
    const std::string first = crafted::WavOfSpeakers(1, 0, 100, level(0.25f));
    const std::string second = crafted::WavOfSpeakers(1, 0, 300, level(-0.5f));
    const size_t data = first.find("data");
    const std::string fmt = first.substr(12, data - 12);
    const std::string wav = crafted::WavOfChunks(first.substr(data) + second.substr(second.find("data")) + fmt);
    const std::vector<float> expected(100, 0.25f);
    std::string said;
    const TSoundPtr effect = LoadSoundFromMemory(wav, 0, &said);
    ASSERT_TRUE(effect && effect->data) << said;
    EXPECT_EQ(effect->data->frames, expected);
    const TSoundPtr music = LoadSoundFromMemory(wav, kSoundStreamed, &said);
    ASSERT_TRUE(music && music->encoded) << said;
    EXPECT_EQ(music->encoded->frameCount, 100u);
    EXPECT_EQ(Streamed(music->encoded), expected);
}

// A WAV written to a pipe by ffmpeg or SoX, which cannot go back to set its sizes, is taken to the
// file's end as SoX takes it: every whole frame its data holds, the same as the file written whole.
TEST(WavFiles, AWavWrittenToAPipeIsTakenToItsEnd) {
    const auto sample = [](int c, int i) { return Tone(i + 100 * c); };
    // A sound's frames, none where it is refused.
    const auto framesOf = [](const TSoundPtr& sound) {
        return sound && sound->data ? sound->data->frames : std::vector<float>();
    };
    for (const int channels : {2, 6}) {
        const uint32_t mask = channels == 2 ? 0 : kFL | kFR | kFC | kLFE | kBL | kBR;
        const std::vector<float> whole =
            framesOf(LoadSoundFromMemory(crafted::WavOfSpeakers(channels, mask, kFrames, sample)));
        EXPECT_EQ(whole.size(), 2u * kFrames) << channels << " channels, written whole";
        if (whole.empty()) continue;
        const std::vector<float> lessTheLast(whole.begin(), whole.end() - 2);
        for (const auto sizes : {crafted::WavSizes::kFfmpegToAPipe, crafted::WavSizes::kSoxToAPipe}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " +
                         (sizes == crafted::WavSizes::kSoxToAPipe ? "SoX's" : "ffmpeg's"));
            const std::string piped = crafted::WavOfSpeakers(channels, mask, kFrames, sample, sizes);
            std::string said = "stale";
            EXPECT_EQ(framesOf(LoadSoundFromMemory(piped, 0, &said)), whole);
            EXPECT_EQ(said, "");
            // Stopped within its last frame, which is left out.
            EXPECT_EQ(framesOf(LoadSoundFromMemory(piped.substr(0, piped.size() - 3), 0, &said)), lessTheLast);
            EXPECT_EQ(said, "");
        }
    }
}

std::string Le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// An ADPCM WAV of `channels` at 44100 whose blocks take 256 bytes a channel, as SoX writes them, two
// blocks of silence: MS ADPCM (tag 2) of 4 bits a sample, its seven standard coefficients in its format
// chunk, or IMA ADPCM (tag 0x11) of `bits` a sample; where `extensible`, in WAVE_FORMAT_EXTENSIBLE's
// format chunk, the tag in its sub-format.
struct Adpcm {
    std::string wav;
    int blockFrames;
};
Adpcm AdpcmWav(int tag, int channels, int bits, bool extensible = false) {
    const int blockAlign = 256 * channels;
    std::string extra;
    int frames = 0;
    if (tag == 2) {
        frames = (blockAlign - 7 * channels) * 8 / (4 * channels) + 2;
        extra = Le(static_cast<uint64_t>(frames), 2) + Le(7, 2);
        for (const auto& [one, two] :
             {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}) {
            extra += Le(static_cast<uint16_t>(one), 2) + Le(static_cast<uint16_t>(two), 2);
        }
    } else {
        frames = (blockAlign - 4 * channels) * 8 / (bits * channels) + 1;
        extra = Le(static_cast<uint64_t>(frames), 2);
    }
    if (extensible) {
        extra = Le(static_cast<uint64_t>(frames), 2) + Le(0, 4) + Le(static_cast<uint64_t>(tag), 2) +
                std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14) + extra;
    }
    const std::string fmt =
        Le(extensible ? 0xFFFE : static_cast<uint64_t>(tag), 2) + Le(static_cast<uint64_t>(channels), 2) +
        Le(44100, 4) + Le(static_cast<uint64_t>(44100 * blockAlign / frames), 4) +
        Le(static_cast<uint64_t>(blockAlign), 2) + Le(static_cast<uint64_t>(bits), 2) + Le(extra.size(), 2) + extra;
    const std::string data(2 * static_cast<size_t>(blockAlign), '\0');
    return {crafted::WavOfChunks(crafted::WavChunk("fmt ", fmt) + crafted::WavChunk("data", data)), frames};
}

// What SDL's decoders do not take of an ADPCM format other players play is refused for what it is,
// as an effect and as music, never as damaged: MS ADPCM of more than two channels (SoX writes up to
// eight) or in the extensible format chunk, and IMA ADPCM of other than 4 bits a sample. Those SDL
// takes play their blocks' frames.
TEST(WavFiles, AnAdpcmWavSdlDoesNotDecodeIsRefusedForWhatItIs) {
    struct Case {
        int tag, channels, bits;
        std::string said;  // empty where it plays
        bool extensible = false;
    };
    std::vector<Case> cases;
    for (int channels = 1; channels <= 8; ++channels) {
        cases.push_back({2, channels, 4,
                         channels <= 2 ? ""
                                       : "MS ADPCM of " + std::to_string(channels) +
                                             " channels, which the game plays in one or two"});
    }
    for (const int bits : {2, 3, 4, 5}) {
        cases.push_back(
            {0x11, 2, bits,
             bits == 4 ? "" : "IMA ADPCM of " + std::to_string(bits) + " bits a sample, which the game plays of 4"});
    }
    for (const int channels : {1, 2}) {
        cases.push_back(
            {2, channels, 4, "MS ADPCM with the extensible format header, which the game does not play", true});
        cases.push_back({0x11, channels, 4, "", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((c.tag == 2 ? "MS ADPCM, " : "IMA ADPCM, ") + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.bits) + " bits" + (c.extensible ? ", extensible" : ""));
        const Adpcm adpcm = AdpcmWav(c.tag, c.channels, c.bits, c.extensible);
        for (const int flags : {0, kSoundStreamed}) {
            std::string said = "stale";
            const TSoundPtr sound = LoadSoundFromMemory(adpcm.wav, flags, &said);
            EXPECT_EQ(said, c.said);
            EXPECT_EQ(sound != nullptr, c.said.empty());
            if (sound && sound->data) EXPECT_EQ(sound->data->FrameCount(), 2u * adpcm.blockFrames);
            if (sound && sound->encoded) EXPECT_EQ(sound->encoded->frameCount, 2u * adpcm.blockFrames);
        }
    }
}

// The compressed WAVs tools write.
const char* const kCompressed[] = {"ms-adpcm-sox.wav",     "ms-adpcm-ffmpeg.wav", "ima-adpcm-sox.wav",
                                   "ima-adpcm-ffmpeg.wav", "a-law-sox.wav",       "mu-law-ffmpeg.wav"};

std::string WavFixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(FixturePath("platform/wav/" + name), bytes)) << name;
    return bytes;
}

// A compressed WAV whose data chunk is empty holds no frame, as a PCM one does: SDL is handed no data.
TEST(WavFiles, ACompressedWavOfAnEmptyDataChunkHoldsNoFrames) {
    for (const char* name : kCompressed) {
        SCOPED_TRACE(name);
        const std::string wav = WavFixture(name);
        const size_t data = wav.find("data");
        ASSERT_NE(data, std::string::npos);
        const std::string empty = crafted::WavOfChunks(wav.substr(12, data - 12) + crafted::WavChunk("data", ""));
        for (const int flags : {0, kSoundStreamed}) {
            std::string said;
            EXPECT_FALSE(LoadSoundFromMemory(empty, flags, &said));
            EXPECT_EQ(said, "no frames");
        }
    }
}

// SDL's SDL_WAVE_* hints, set in the environment to any of their values (as a user or a launcher
// may), change nothing the game plays: every compressed WAV gives, as an effect and as music, the
// frames it gives with none set.
TEST(WavFiles, SdlsWaveHintsInTheEnvironmentChangeNothingThatPlays) {
    const char* const hints[] = {"SDL_WAVE_FACT_CHUNK", "SDL_WAVE_RIFF_CHUNK_SIZE", "SDL_WAVE_TRUNCATION"};
    for (const char* hint : hints) unsetenv(hint);
    std::vector<std::vector<float>> expected;
    for (const char* name : kCompressed) {
        const TSoundPtr sound = LoadSoundFromMemory(WavFixture(name));
        ASSERT_TRUE(sound) << name;
        expected.push_back(sound->data->frames);
    }
    const std::vector<std::pair<const char*, std::vector<const char*>>> values = {
        {hints[0], {"truncate", "strict", "ignorezero", "ignore"}},
        {hints[1], {"force", "ignorezero", "ignore", "maximum"}},
        {hints[2], {"verystrict", "strict", "dropframe", "dropblock"}},
    };
    for (const auto& [hint, settings] : values) {
        for (const char* value : settings) {
            SCOPED_TRACE(std::string(hint) + "=" + value);
            setenv(hint, value, 1);
            for (size_t i = 0; i < std::size(kCompressed); ++i) {
                SCOPED_TRACE(kCompressed[i]);
                std::string said;
                const TSoundPtr effect = LoadSoundFromMemory(WavFixture(kCompressed[i]), 0, &said);
                EXPECT_EQ(said, "");
                EXPECT_TRUE(effect && effect->data && effect->data->frames == expected[i]);
                const TSoundPtr music = LoadSoundFromMemory(WavFixture(kCompressed[i]), kSoundStreamed, &said);
                EXPECT_EQ(said, "");
                if (music && music->encoded) EXPECT_TRUE(Streamed(music->encoded) == expected[i]);
            }
            unsetenv(hint);
        }
    }
}

// SDL's allocations, watched for two threads inside SDL at once: each held a while, so that another
// thread's decoding coming in meanwhile shows.
struct SdlMemory {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
};
SdlMemory g_sdlMemory;
std::atomic<int> g_inSdl{0};
std::atomic<bool> g_twoInSdl{false};

template <class Allocate>
void* Watched(Allocate allocate) {
    if (g_inSdl.fetch_add(1) > 0) g_twoInSdl = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    void* block = allocate();
    g_inSdl.fetch_sub(1);
    return block;
}

// The compressed WAVs SDL decodes, decoded by two threads at once (two musics' feeds, or a feed and a
// load): SDL's loader, and the hints it reads, are never in the hands of both at once.
TEST(WavFiles, TwoThreadsNeverDecodeInSdlAtOnce) {
    SDL_GetMemoryFunctions(&g_sdlMemory.malloc, &g_sdlMemory.calloc, &g_sdlMemory.realloc, &g_sdlMemory.free);
    SDL_SetMemoryFunctions(
        [](size_t size) { return Watched([&] { return g_sdlMemory.malloc(size); }); },
        [](size_t count, size_t size) { return Watched([&] { return g_sdlMemory.calloc(count, size); }); },
        [](void* block, size_t size) { return Watched([&] { return g_sdlMemory.realloc(block, size); }); },
        g_sdlMemory.free);
    const auto decode = [](const char* name) {
        const std::string wav = WavFixture(name);
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(LoadSoundFromMemory(wav)) << name;
    };
    std::thread one(decode, "a-law-sox.wav"), other(decode, "ima-adpcm-ffmpeg.wav");
    one.join();
    other.join();
    SDL_SetMemoryFunctions(g_sdlMemory.malloc, g_sdlMemory.calloc, g_sdlMemory.realloc, g_sdlMemory.free);
    EXPECT_FALSE(g_twoInSdl);
}

// A WAV as music plays as it plays, whatever its length, as an Ogg Vorbis music does: 70 seconds,
// longer than an effect may be, play to their last frame, where a music that does not loop ends.
TEST(WavFiles, AWavAsMusicPlaysWhateverItsLength) {
    const int frames = 70 * 44100;
    // The tone's 440 periods a second: its first second, over and over.
    const std::string second = crafted::WavOfSpeakers(1, 0, 44100, [](int, int i) { return Tone(i); });
    const size_t data = second.find("data");
    std::string samples;
    for (int s = 0; s < 70; ++s) samples.append(second, data + 8);
    const std::string wav = crafted::WavOfChunks(second.substr(12, data - 12) + crafted::WavChunk("data", samples));
    std::string said;
    EXPECT_FALSE(LoadSoundFromMemory(wav, 0, &said));
    EXPECT_EQ(said,
              "3087000 frames, longer than the 2646000 frames (a minute at 44100 a second) a sound effect may hold");
    const TSoundPtr music = LoadSoundFromMemory(wav, kSoundStreamed, &said);
    ASSERT_TRUE(music && music->encoded) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(music->encoded->frameCount, static_cast<uint64_t>(frames));
    EXPECT_EQ(music->encoded->end, wav.size());

    // Its last frames, as the feed decodes them.
    TStreamDecoder decoder(music->encoded);
    const float* last = decoder.Frames(frames - 4410, frames);
    ASSERT_TRUE(last);
    std::vector<float> expected;
    for (int i = frames - 4410; i < frames; ++i) expected.push_back(Tone(i));
    ExpectSame(std::vector<float>(last, last + 4410), expected);
    EXPECT_EQ(decoder.Frames(frames, frames + 1), nullptr) << "a frame past its end";

    // Played 64 times as fast: on at a frame of output before its end, ended a frame after.
    const TChannelPtr channel = PlaySound(music);
    SetChannelRate(channel, 64);
    std::vector<int16_t> out(2 * static_cast<size_t>(frames / 64));
    MixAudio(out.data(), frames / 64 - 1);
    EXPECT_TRUE(ChannelPlaying(channel));
    MixAudio(out.data(), 2);
    EXPECT_FALSE(ChannelPlaying(channel));
}

}  // namespace
