// Sounds of any speakers and sizes as ordinary tools write them: a WAV's channels heard where its
// channel mask puts their speakers, whatever speakers it names, and a WAV written to a pipe, its
// sizes unknown, taken to the file's end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "support/crafted_files.h"
#include "support/sdl_stereo.h"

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

// SDL 2.26's layouts, as SDL_audio.h lists them.
const std::vector<std::vector<uint32_t>> kSdlLayouts = {
    {kFL, kFR, kLFE},
    {kFL, kFR, kBL, kBR},
    {kFL, kFR, kLFE, kBL, kBR},
    {kFL, kFR, kFC, kLFE, kBL, kBR},
    {kFL, kFR, kFC, kLFE, kBC, kSL, kSR},
    {kFL, kFR, kFC, kLFE, kBL, kBR, kSL, kSR},
};
const std::vector<uint32_t>& SdlLayout(size_t channels) { return kSdlLayouts.at(channels - 3); }

constexpr int kFrames = 4410;

// A tone, as a WAV of 16 bits holds it.
float Tone(int frame) {
    return static_cast<float>(std::lround(0.5 * std::sin(2 * M_PI * 440 * frame / 44100.0) * 32768) / 32768.0);
}

// What SDL_AudioStream makes in stereo of the tone put in its layout of `layout` channels, at each
// of `slots` at `gain`.
std::vector<float> SdlStereo(int layout, const std::vector<int>& slots, float gain) {
    std::vector<float> laid(static_cast<size_t>(kFrames) * layout, 0.0f);
    for (int i = 0; i < kFrames; ++i)
        for (const int slot : slots) laid[static_cast<size_t>(i) * layout + slot] += gain * Tone(i);
    return SdlStereoOf(layout, laid);
}

int SlotOf(const std::vector<uint32_t>& layout, uint32_t speaker) {
    return static_cast<int>(std::find(layout.begin(), layout.end(), speaker) - layout.begin());
}

// Where a listener hears a speaker of the mask in stereo: on one side alone (the front's), on both
// alike (a centre), or on both but more on one (SDL mixes the back and the sides into both, most
// into their own, and the front's left and right of centre share the centre).
enum class Heard { kLeft, kRight, kBoth, kMostlyLeft, kMostlyRight };
Heard HeardOn(uint32_t speaker) {
    if (speaker & (kFL | kTFL)) return Heard::kLeft;
    if (speaker & (kFR | kTFR)) return Heard::kRight;
    if (speaker & (kFLC | kBL | kSL | kTBL)) return Heard::kMostlyLeft;
    if (speaker & (kFRC | kBR | kSR | kTBR)) return Heard::kMostlyRight;
    return Heard::kBoth;
}

// The speakers of SDL's 7.1 a speaker is heard from: its own, the one below it, or the two it stands
// between, each at equal power.
std::vector<uint32_t> HeardFrom(uint32_t speaker) {
    switch (speaker) {
        case kFLC:
            return {kFL, kFC};
        case kFRC:
            return {kFR, kFC};
        case kBC:
        case kTBC:
            return {kBL, kBR};
        case kTC:
            return {kSL, kSR};
        case kTFL:
            return {kFL};
        case kTFC:
            return {kFC};
        case kTFR:
            return {kFR};
        case kTBL:
            return {kBL};
        case kTBR:
            return {kBR};
        default:
            return {speaker};
    }
}

double Energy(const std::vector<float>& stereo, int side) {
    double energy = 0;
    for (size_t i = static_cast<size_t>(side); i < stereo.size(); i += 2) energy += stereo[i] * stereo[i];
    return energy;
}

// The WAV of `channels` whose channel `alone` sounds the tone, the others silent, as it is heard.
std::vector<float> HeardAlone(int channels, uint32_t mask, int alone) {
    const std::string wav =
        crafted::WavOfSpeakers(channels, mask, kFrames, [&](int c, int i) { return c == alone ? Tone(i) : 0.0f; });
    std::string said = "stale";
    const TSoundPtr sound = LoadSoundFromMemory(wav, 0, &said);
    EXPECT_TRUE(sound && sound->data) << said;
    EXPECT_EQ(said, "");
    if (!sound || !sound->data) return {};
    EXPECT_EQ(sound->data->channels, 2);
    return sound->data->frames;
}

void ExpectHeardOn(const std::vector<float>& stereo, Heard heard) {
    const double left = Energy(stereo, 0), right = Energy(stereo, 1);
    const double least = 1.0;  // a tenth of the tone's own energy, 441
    switch (heard) {
        case Heard::kLeft:
            EXPECT_GT(left, least);
            EXPECT_EQ(right, 0.0);
            break;
        case Heard::kRight:
            EXPECT_GT(right, least);
            EXPECT_EQ(left, 0.0);
            break;
        case Heard::kBoth:
            EXPECT_GT(left, least);
            for (size_t i = 0; i < stereo.size(); i += 2) ASSERT_EQ(stereo[i], stereo[i + 1]) << i / 2;
            break;
        case Heard::kMostlyLeft:
            EXPECT_GT(right, least);
            EXPECT_GT(left, 2 * right);
            break;
        case Heard::kMostlyRight:
            EXPECT_GT(left, least);
            EXPECT_GT(right, 2 * left);
            break;
    }
}

// A WAV whose mask names speakers no one of SDL's layouts holds all of is heard from SDL's 7.1, each
// channel alone on its side, a centre alike on both: at its own speaker where 7.1 has it, the speaker
// below a top one, the two speakers of 7.1 it stands between at equal power (each at -3 dB, so that it
// is as loud as either), and there mixed down to stereo by SDL.
TEST(WavSpeakers, EveryMaskIsHeardWhereItsSpeakersStand) {
    struct Case {
        const char* name;
        uint32_t mask;
    };
    const Case cases[] = {
        {"hexagonal", kFL | kFR | kFC | kBL | kBR | kBC},
        {"6.1 of a back centre", kFL | kFR | kFC | kLFE | kBL | kBR | kBC},
        {"octagonal", kFL | kFR | kFC | kBL | kBR | kBC | kSL | kSR},
        {"6.0 of the front", kFL | kFR | kFLC | kFRC | kSL | kSR},
        {"6.1 of the front", kFL | kFR | kLFE | kFLC | kFRC | kSL | kSR},
        {"7.0 of the front", kFL | kFR | kFC | kFLC | kFRC | kSL | kSR},
        {"7.1 wide", kFL | kFR | kFC | kLFE | kBL | kBR | kFLC | kFRC},
        {"5.1.2, two of the top", kFL | kFR | kFC | kLFE | kSL | kSR | kTFL | kTFR},
        {"the top's centres and back", kFL | kFR | kFC | kTC | kTFC | kTBL | kTBC | kTBR},
        {"the front left of centre of three", kFL | kFR | kFLC},
    };
    const std::vector<uint32_t>& sevenOne = SdlLayout(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = std::popcount(c.mask);
        int channel = 0;
        for (uint32_t bit = 1; bit != 0; bit <<= 1) {
            if ((c.mask & bit) == 0) continue;
            SCOPED_TRACE("speaker bit " + std::to_string(std::countr_zero(bit)));
            const std::vector<float> heard = HeardAlone(channels, c.mask, channel++);
            ExpectHeardOn(heard, HeardOn(bit));
            const std::vector<uint32_t> from = HeardFrom(bit);
            std::vector<int> slots;
            for (const uint32_t speaker : from) slots.push_back(SlotOf(sevenOne, speaker));
            const std::vector<float> expected = SdlStereo(8, slots, from.size() == 2 ? std::sqrt(0.5f) : 1.0f);
            ASSERT_EQ(heard.size(), expected.size());
            for (size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], expected[i], 1e-6) << i;
        }
    }
}

// A mask of more speakers than the channels, fewer, none, or naming what is no speaker (SPEAKER_ALL)
// tells nothing of where they stand: the channels are heard in SDL's own layout of their count.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t>& layout = SdlLayout(static_cast<size_t>(c.channels));
        for (int channel = 0; channel < c.channels; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const std::vector<float> heard = HeardAlone(c.channels, c.mask, channel);
            ExpectHeardOn(heard, HeardOn(layout[static_cast<size_t>(channel)]));
            EXPECT_EQ(heard, SdlStereo(c.channels, {channel}, 1.0f));
        }
    }
}

// A WAV written to a pipe by ffmpeg or SoX, which cannot go back to set its sizes, is taken to the
// file's end as SoX takes it: every whole frame its data holds, the same as the file written whole.
TEST(WavSpeakers, AWavWrittenToAPipeIsTakenToItsEnd) {
    const auto sample = [](int c, int i) { return Tone(i + 100 * c); };
    for (const int channels : {2, 6}) {
        const uint32_t mask = channels == 2 ? 0 : kFL | kFR | kFC | kLFE | kBL | kBR;
        const TSoundPtr whole = LoadSoundFromMemory(crafted::WavOfSpeakers(channels, mask, kFrames, sample));
        ASSERT_TRUE(whole && whole->data);
        ASSERT_EQ(whole->data->FrameCount(), static_cast<uint64_t>(kFrames));
        const std::vector<float> lessTheLast(whole->data->frames.begin(), whole->data->frames.end() - 2);
        for (const auto sizes : {crafted::WavSizes::kFfmpegToAPipe, crafted::WavSizes::kSoxToAPipe}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " +
                         (sizes == crafted::WavSizes::kSoxToAPipe ? "SoX's" : "ffmpeg's"));
            const std::string piped = crafted::WavOfSpeakers(channels, mask, kFrames, sample, sizes);
            std::string said = "stale";
            const TSoundPtr sound = LoadSoundFromMemory(piped, 0, &said);
            ASSERT_TRUE(sound && sound->data) << said;
            EXPECT_EQ(said, "");
            EXPECT_EQ(sound->data->frames, whole->data->frames);
            // Stopped within its last frame, which is left out.
            const TSoundPtr stopped = LoadSoundFromMemory(piped.substr(0, piped.size() - 3), 0, &said);
            ASSERT_TRUE(stopped && stopped->data) << said;
            EXPECT_EQ(stopped->data->frames, lessTheLast);
        }
    }
}

}  // namespace
