// Sounds of any speakers and sizes as ordinary tools write them: a WAV's channels, however few, heard
// where its channel mask puts their speakers, whatever speakers it names, and a WAV written to a
// pipe, its sizes unknown, taken to the file's end.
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

}  // namespace
