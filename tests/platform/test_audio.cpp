// Sound loading and the software mixer, driven headless by rendering frames by hand.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "support/crafted_files.h"
#include "support/scratch_folder.h"
#include "support/sdl_stereo.h"
#include "support/support.h"

namespace {

// Builds a sound straight from sample values, so the mixer tests need no file and no decoder. The
// values are interleaved: with two channels, six values make three frames. The sample data sits
// behind its own shared pointer, which lets a channel hold it after the sound itself is gone.
TSoundPtr MakeSound(std::vector<float> frames, int channels = 1, int rate = kOutputRate, bool loop = false) {
    auto data = std::make_shared<TSampleData>();
    data->rate = rate;
    data->channels = channels;
    data->frames = std::move(frames);
    auto sound = std::make_shared<TSound>();
    sound->data = data;
    sound->loop = loop;
    return sound;
}

// The default of 4096 frames is longer than the mixes of the tests that rely on it, so silence
// there comes from the channel's state and not from the sample running out.
TSoundPtr Constant(float value, int frames = 4096) { return MakeSound(std::vector<float>(frames, value)); }

// 0, 1/1000, 2/1000, ...: a sample whose value tells the position it was read at.
TSoundPtr Ramp(int frames, int rate = kOutputRate, bool loop = false) {
    std::vector<float> v(frames);
    // Past frame 1000 the values exceed full scale, so tests that compare output stay in the early
    // frames. The longer ramps serve only for checks of the position.
    for (int i = 0; i < frames; ++i) v[i] = i / 1000.0f;
    return MakeSound(std::move(v), 1, rate, loop);
}

std::vector<int16_t> Mix(int frames) {
    // Two values a frame, left then right. The filler is not zero, so a frame the mixer fails to
    // write shows up as sound in the silence checks and as a wrong value elsewhere.
    std::vector<int16_t> out(2 * frames, 12345);
    MixAudio(out.data(), frames);
    return out;
}

// The expected 16-bit output for a float level: 0.5 gives 16384, and 0.1 gives 3276.8, rounded to
// 3277. A level of 1.0 would give 32768, which does not fit, so saturated results are written as
// literals in the tests.
int16_t Pcm(float value) { return static_cast<int16_t>(std::lround(value * 32768.0f)); }

// Demands exact zeros on both sides; the faintest residue of a voice counts as sound.
bool Silent(const std::vector<int16_t>& out) {
    for (int16_t s : out)
        if (s != 0) return false;
    return true;
}

using Audio = ::testing::Test;

// ---------------------------------------------------------------------------
TEST_F(Audio, CuedSoundWaitsPausedAtItsStart) {
    auto sound = Constant(0.5f);
    TChannelPtr ch = CueSound(sound);
    ASSERT_TRUE(ch);
    EXPECT_FALSE(ChannelPlaying(ch));
    // Mixing while the channel is paused must neither sound nor move it on, so the position is
    // read after this mix and not before it.
    EXPECT_TRUE(Silent(Mix(64)));
    EXPECT_EQ(ChannelPosition(ch), 0.0);

    ResumeChannel(ch);
    auto out = Mix(4);
    // The first two values are the left and right of frame 0. A mono sample at centre pan reaches
    // both sides at its full level, not at half of it.
    EXPECT_EQ(out[0], Pcm(0.5f));
    EXPECT_EQ(out[1], Pcm(0.5f));

    // Cueing again on the same channel reuses it and rewinds, paused.
    EXPECT_EQ(CueSound(sound, ch), ch);
    // The channel was playing four frames in, so this shows that the second cue both paused it and
    // took it back to zero.
    EXPECT_FALSE(ChannelPlaying(ch));
    EXPECT_EQ(ChannelPosition(ch), 0.0);
    // A missing sound yields no channel even when a channel to reuse is passed in, and a sound
    // without sample data counts as missing.
    EXPECT_EQ(CueSound(nullptr, ch), nullptr);
    EXPECT_EQ(CueSound(std::make_shared<TSound>()), nullptr);
}

TEST_F(Audio, PlayingOnlyWhileItActuallyPlays) {
    struct Case {
        const char* name;
        // Each setup gets a sound of 100 frames and returns the channel in the state under test;
        // the lengths mixed inside the setups are chosen against that 100.
        std::function<TChannelPtr(const TSoundPtr&)> setup;
        bool playing;
    };
    const Case cases[] = {
        {"never started", [](const TSoundPtr&) { return AllocChannel(); }, false},
        {"never started, resumed",
         [](const TSoundPtr&) {
             auto ch = AllocChannel();
             // Resuming must not make a channel play when it was never given a sample.
             ResumeChannel(ch);
             return ch;
         },
         false},
        {"cued", [](const TSoundPtr& s) { return CueSound(s); }, false},
        {"playing", [](const TSoundPtr& s) { return PlaySound(s); }, true},
        {"playing, after mixing part of it",
         [](const TSoundPtr& s) {
             auto ch = PlaySound(s);
             Mix(50);
             return ch;
         },
         true},
        {"paused",
         [](const TSoundPtr& s) {
             auto ch = PlaySound(s);
             PauseChannel(ch);
             return ch;
         },
         false},
        {"finished",
         [](const TSoundPtr& s) {
             auto ch = PlaySound(s);
             // Exactly the sample's length: the channel has to count as finished as soon as its
             // last frame is mixed, not at the next mix that finds nothing left.
             Mix(100);
             return ch;
         },
         false},
        {"finished, resumed",
         [](const TSoundPtr& s) {
             auto ch = PlaySound(s);
             Mix(150);
             // Resuming lifts a pause; it does not restart a sample that has run to its end.
             ResumeChannel(ch);
             return ch;
         },
         false},
        {"stopped",
         [](const TSoundPtr& s) {
             auto ch = PlaySound(s);
             StopChannel(ch);
             return ch;
         },
         false},
        {"null", [](const TSoundPtr&) { return TChannelPtr(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound is a temporary that is gone once this statement ends, so the "playing" cases
        // also rely on the channel keeping the sample alive. The channel goes at the end of the
        // pass, so no voice is left over for the next case.
        TChannelPtr ch = c.setup(Constant(0.25f, 100));
        EXPECT_EQ(ChannelPlaying(ch), c.playing);
    }
}

TEST_F(Audio, PauseAndResumeKeepThePosition) {
    auto sound = Ramp(1000);
    TChannelPtr ch = PlaySound(sound);
    Mix(100);
    PauseChannel(ch);
    // A hundred frames pass in the output while the channel is paused. If they were counted, the
    // position checked next would be 200.
    EXPECT_TRUE(Silent(Mix(100)));
    EXPECT_DOUBLE_EQ(ChannelPosition(ch), 100.0);
    ResumeChannel(ch);
    EXPECT_TRUE(ChannelPlaying(ch));
    auto out = Mix(1);
    // Frame 100 of the ramp holds 0.1, so this value proves that the sound goes on at the very
    // frame where it was paused, with none skipped or repeated.
    EXPECT_EQ(out[0], Pcm(0.1f));
    EXPECT_DOUBLE_EQ(ChannelPosition(ch), 101.0);
}

TEST_F(Audio, StopEndsTheChannelForGood) {
    TChannelPtr ch = PlaySound(Constant(0.5f));
    Mix(50);
    StopChannel(ch);
    // After a stop a resume has no effect, unlike after a pause: the stopped sample can only be
    // heard again by playing it anew.
    ResumeChannel(ch);
    EXPECT_FALSE(ChannelPlaying(ch));
    EXPECT_TRUE(Silent(Mix(100)));
    // Stopping leaves the position where the sound ended, 50, and does not rewind it.
    EXPECT_DOUBLE_EQ(ChannelPosition(ch), 50.0);
    // The channel itself can take a new sound.
    PlaySound(Constant(0.5f), ch);
    EXPECT_TRUE(ChannelPlaying(ch));
}

// The expected position is frames mixed * sample rate / output rate * channel rate. For 48000 Hz
// at rate 1.5 over 882 frames, 882 / 44100 is 0.02 s, and 0.02 * 48000 * 1.5 is 1440.
TEST_F(Audio, RateSetsHowFastTheSampleIsConsumed) {
    struct Case {
        int sampleRate;
        float rate;
        int frames;
        double position;
    };
    const Case cases[] = {
        {44100, 1.0f, 1000, 1000.0}, {44100, 2.0f, 1000, 2000.0}, {44100, 0.5f, 1000, 500.0},
        {22050, 1.0f, 1000, 500.0},  {48000, 1.5f, 882, 1440.0},  {11025, 1.7f, 2000, 850.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz at rate " << c.rate);
        // Cued and not played, so that the rate is set before the first frame is mixed. The ramp's
        // 20000 frames exceed every expected position, so no case stops early at the sample's end.
        TChannelPtr ch = CueSound(Ramp(20000, c.sampleRate));
        SetChannelRate(ch, c.rate);
        ResumeChannel(ch);
        Mix(c.frames);
        // The rates are floats and 1.7 has no exact form, so the position may be off by a tiny
        // fraction of a frame.
        EXPECT_NEAR(ChannelPosition(ch), c.position, 1e-3);
    }
}

TEST_F(Audio, SlowRateInterpolatesBetweenFrames) {
    TChannelPtr ch = CueSound(Ramp(1000));
    SetChannelRate(ch, 0.25f);
    ResumeChannel(ch);
    // At a quarter of the speed most output frames fall between two sample frames. Frame 2 reads
    // position 0.5, halfway from 0 to 0.001, which is 0.0005 or 16 as 16-bit output. Reading the
    // nearest frame instead would give 0 or 33. The tolerance of 1 below allows for rounding.
    auto out = Mix(9);
    // Output frame k reads the sample at k / 4.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[2 * k], Pcm(k / 4.0f / 1000.0f), 1) << k;
}

TEST_F(Audio, PanMovesTheSoundBetweenTheSides) {
    struct Case {
        float pan;
        float left, right;
    };
    // Panning only lowers the side moved away from: at -0.5 the left keeps its full 0.5 and the
    // right falls to half, 0.25. At the centre both sides are full. The pan of -7 must be limited
    // to -1, or the gains would leave their range.
    const Case cases[] = {{-1.0f, 0.5f, 0.0f},  {1.0f, 0.0f, 0.5f},  {0.0f, 0.5f, 0.5f},
                          {-0.5f, 0.5f, 0.25f}, {0.5f, 0.25f, 0.5f}, {-7.0f, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        TChannelPtr ch = CueSound(Constant(0.5f));
        SetChannelPan(ch, c.pan);
        ResumeChannel(ch);
        auto out = Mix(8);
        // Values 14 and 15 are the left and right of the eighth frame, the last one mixed.
        EXPECT_EQ(out[14], Pcm(c.left));
        EXPECT_EQ(out[15], Pcm(c.right));
    }
}

TEST_F(Audio, StereoSampleKeepsItsSides) {
    // The two sides differ in sign as well as in level, so swapping them, blending them or reading
    // the interleaved values as mono would each change the output.
    TChannelPtr ch = PlaySound(MakeSound({0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f}, 2));
    auto out = Mix(2);
    EXPECT_EQ(out[0], Pcm(0.25f));
    EXPECT_EQ(out[1], Pcm(-0.5f));
    EXPECT_EQ(out[2], Pcm(0.25f));
    EXPECT_EQ(out[3], Pcm(-0.5f));
}

TEST_F(Audio, LoopingSampleWrapsAndOthersEnd) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        TChannelPtr ch = PlaySound(Ramp(100, kOutputRate, loop));
        // 250 output frames over a sample of 100: the looping channel plays it twice and goes 50
        // frames into a third pass, while the other ends after frame 99.
        auto out = Mix(250);
        EXPECT_EQ(ChannelPlaying(ch), loop);
        // The last frame must be heard in full in both cases; neither the wrap nor the end may cut
        // it off.
        EXPECT_EQ(out[2 * 99], Pcm(0.099f));
        if (loop) {
            EXPECT_DOUBLE_EQ(ChannelPosition(ch), 50.0);
            EXPECT_EQ(out[2 * 100], 0);
            // Frame 149 is 49 frames into the second pass. The zero at frame 100 alone would not
            // prove a wrap, since a channel that had ended gives zero there too.
            EXPECT_EQ(out[2 * 149], Pcm(0.049f));
        } else {
            // Two values a frame, so index 200 is where frame 100 starts, the first one after the
            // sample's end.
            EXPECT_TRUE(Silent(std::vector<int16_t>(out.begin() + 200, out.end())));
        }
    }
}

TEST_F(Audio, TinySampleLoopsAtHighRate) {
    // Every frame is the sample's last one; the step skips whole loops.
    TChannelPtr ch = CueSound(MakeSound({0.5f}, 1, kOutputRate, true));
    // Each step is 3.5 frames in a sample of one. Taking the length off once would leave 2.5,
    // still outside the sample, so the wrap has to remove as many whole lengths as fit, leaving
    // 0.5.
    SetChannelRate(ch, 3.5f);
    ResumeChannel(ch);
    auto out = Mix(16);
    EXPECT_EQ(out[30], Pcm(0.5f));
    EXPECT_TRUE(ChannelPlaying(ch));
    EXPECT_LT(ChannelPosition(ch), 1.0);
}

TEST_F(Audio, VolumeScalesAndTheOutputSaturates) {
    struct Case {
        std::vector<std::pair<float, float>> voices;  // sample value, volume
        int16_t expected;
    };
    // Voices are added up before the result is limited to 16 bits: 0.25 and -0.125 give 0.125, and
    // twice 0.8 gives 1.6, held at 32767 instead of wrapping round to a negative value. A volume
    // above 1 amplifies, and one below 0 counts as 0 and does not invert the sound.
    const Case cases[] = {
        {{{0.25f, 0.0f}}, 0},
        {{{0.25f, 0.5f}}, Pcm(0.125f)},
        {{{0.25f, 2.0f}}, Pcm(0.5f)},
        {{{0.25f, 1.0f}, {-0.125f, 1.0f}}, Pcm(0.125f)},
        {{{0.8f, 1.0f}, {0.8f, 1.0f}}, 32767},
        {{{-0.8f, 1.0f}, {-0.8f, 1.0f}}, -32768},
        {{{1.0f, 1.0f}}, 32767},
        {{{0.5f, 100.0f}}, 32767},
        {{{-0.25f, -3.0f}}, 0},
    };
    for (const Case& c : cases) {
        // Holds the case's channels until after the mix, since a channel with no reference left
        // falls silent. Leaving the pass drops them all, so voices do not add up from case to
        // case.
        std::vector<TChannelPtr> channels;
        for (auto [value, volume] : c.voices) {
            TChannelPtr ch = CueSound(Constant(value));
            SetChannelVolume(ch, volume);
            ResumeChannel(ch);
            channels.push_back(ch);
        }
        auto out = Mix(4);
        EXPECT_EQ(out[6], c.expected) << c.voices[0].first << " x" << c.voices.size();
        EXPECT_EQ(out[7], c.expected);
    }
}

TEST_F(Audio, ReleasingTheLastChannelReferenceStopsTheSound) {
    TChannelPtr ch = PlaySound(Constant(0.5f));
    TChannelPtr copy = ch;
    ch.reset();
    // One reference is left, so the sound goes on; only dropping the copy as well ends it. The
    // caller must therefore keep a channel for as long as it is to be heard.
    EXPECT_FALSE(Silent(Mix(8)));
    copy.reset();
    EXPECT_TRUE(Silent(Mix(8)));
}

TEST_F(Audio, ChannelKeepsItsSampleAliveAfterTheSoundGoes) {
    auto sound = Ramp(1000);
    // A weak pointer watches the sample without keeping it alive, so it tells when the last real
    // owner has let go.
    std::weak_ptr<const TSampleData> data = sound->data;
    TChannelPtr ch = PlaySound(sound);
    sound.reset();
    ASSERT_FALSE(data.expired());
    auto out = Mix(11);
    EXPECT_EQ(out[20], Pcm(0.01f));
    ch.reset();
    // The sample is freed together with the channel; the mixer must not keep a reference of its
    // own once the voice has gone.
    EXPECT_TRUE(data.expired());
}

TEST_F(Audio, SettersClampAndStore) {
    TChannelPtr ch = AllocChannel();
    SetChannelVolume(ch, -1.0f);
    EXPECT_EQ(ChannelVolume(ch), 0.0f);
    // The volume has a lower limit of 0 but is not cut at 1, so 1.5 comes back unchanged.
    SetChannelVolume(ch, 1.5f);
    EXPECT_EQ(ChannelVolume(ch), 1.5f);
    SetChannelPan(ch, 3.0f);
    EXPECT_EQ(ChannelPan(ch), 1.0f);
    // NaN compares false with everything, so a plain range check could let it through to the
    // gains. It has to come out as a number within the range, here the lower limit.
    SetChannelPan(ch, std::nanf(""));
    EXPECT_EQ(ChannelPan(ch), -1.0f);
    SetChannelDepth(ch, 0.7f);
    EXPECT_EQ(ChannelDepth(ch), 0.7f);
    SetChannelRate(ch, 1.25f);
    EXPECT_EQ(ChannelRate(ch), 1.25f);
    // The settings outlast a new cue: the game sets them once and plays many sounds.
    CueSound(Constant(0.1f), ch);
    EXPECT_EQ(ChannelVolume(ch), 1.5f);
    EXPECT_EQ(ChannelRate(ch), 1.25f);

    // A null channel is ignored, as an unplayed one would be.
    TChannelPtr none;
    // Each call must return without touching the missing channel, and the getters then answer 0.
    SetChannelVolume(none, 1.0f);
    PauseChannel(none);
    ResumeChannel(none);
    StopChannel(none);
    EXPECT_EQ(ChannelVolume(none), 0.0f);
    EXPECT_EQ(ChannelPosition(none), 0.0);
}

TEST_F(Audio, ZeroOrNegativeRateNeverCrashes) {
    // Zero, negative, NaN, tiny and huge rates: each could stall the step, walk it backwards or
    // throw it far past the sample's end.
    for (float rate : {0.0f, -2.0f, std::nanf(""), 0.000001f, 1e9f}) {
        TChannelPtr ch = CueSound(Ramp(100, kOutputRate, true));
        SetChannelRate(ch, rate);
        ResumeChannel(ch);
        Mix(300);
        // A looping sample's position must stay below its 100 frames. The comparison is false for
        // NaN, so a position spoilt by a NaN rate fails here as well.
        EXPECT_LT(ChannelPosition(ch), 100.0) << rate;
    }
}

// The game changes channels on its thread while the output mixes on another; the
// sanitizers catch a voice read after its sample was freed.
TEST_F(Audio, MixingWhileTheGameChangesChannels) {
    std::atomic<bool> done{false};
    std::thread output([&] {
        // The buffer belongs to the output thread, so what the two threads share is the flag and
        // the mixer's own state.
        std::vector<int16_t> out(2 * 256);
        while (!done) {
            MixAudio(out.data(), 256);
            std::this_thread::yield();
        }
    });
    std::vector<TChannelPtr> slots(17);
    for (int i = 0; i < 1500; ++i) {
        // With 17 slots and four actions, which have no common factor, each slot meets each action
        // in turn within 68 steps. With 16 slots, a slot would get the same action every time.
        TChannelPtr& slot = slots[i % slots.size()];
        switch (i % 4) {
            case 0:
                // Overwriting the slot also drops the channel it held, which may still be sounding
                // while the other thread mixes.
                slot = PlaySound(Ramp(64 + i % 200, 22050, i % 3 == 0));
                break;
            case 1:
                SetChannelRate(slot, 0.5f + (i % 7) * 0.2f);
                break;
            case 2:
                // Gives a new sample to the channel the slot already has. With 50 to 79 frames it
                // is shorter than one block of 256, so it runs out in the middle of a mix.
                slot = PlaySound(Constant(0.1f, 50 + i % 30), slot);
                break;
            default:
                slot.reset();
                break;
        }
    }
    // The flag must be set before joining, or the output thread would never leave its loop.
    done = true;
    output.join();
}

// ---------------------------------------------------------------------------
std::string Fixture(const std::string& name) { return FixturePath("platform/" + name); }

std::string ReadFixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(Fixture(name), bytes)) << name;
    return bytes;
}

// The low bytes of the number, least significant first, as WAV and Ogg fields are stored: 0x4000
// in two bytes is 00 40. Higher bytes are dropped, so a value too wide for its field is cut and
// does not shift what follows.
std::string Le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The test tables fill this by position, as in {1, 2, 8000, 8} for 8-bit stereo, so the order of
// the fields matters. The defaults describe plain 16-bit mono.
struct WavFormat {
    int tag = 1;
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int blockAlign = -1;  // -1: the right one
    bool extensible = false;
};

std::string Chunk(const std::string& id, const std::string& body) { return crafted::WavChunk(id, body); }

std::string FmtChunk(const WavFormat& w) {
    // Worked out unless set by hand, and 0 is a value that can be set. The division rounds down:
    // 12-bit mono gives 1 byte, which is why that case passes 2 itself.
    int align = w.blockAlign >= 0 ? w.blockAlign : w.channels * w.bits / 8;
    std::string fmt = Le(w.extensible ? 0xFFFE : w.tag, 2) + Le(w.channels, 2) + Le(w.rate, 4) + Le(w.rate * align, 4) +
                      Le(align, 2) + Le(w.bits, 2);
    // The extension is 22 bytes: the valid bits (2), the channel mask (4, here front left and
    // right) and the 16-byte format identifier. The real tag is the identifier's first two bytes,
    // and the other 14 are filler, so a decoder has to go by the tag alone.
    if (w.extensible) fmt += Le(22, 2) + Le(w.bits, 2) + Le(3, 4) + Le(w.tag, 2) + std::string(14, '\x01');
    return Chunk("fmt ", fmt);
}

std::string Riff(const std::string& chunks) { return crafted::WavOfChunks(chunks); }

std::string MakeWav(const WavFormat& w, const std::string& samples) {
    // A LIST chunk stands between the format and the data, so every WAV made here also checks that
    // a chunk the decoder has no use for is skipped.
    return Riff(FmtChunk(w) + Chunk("LIST", "INFOsoft") + Chunk("data", samples));
}

TEST(SoundDecode, WavSampleFormats) {
    uint32_t f25, fm1;
    float a = 0.25f, b = -1.0f;
    // Takes the bit patterns of the floats, so that they can be written byte by byte. Passing the
    // floats themselves would convert them to whole numbers.
    std::memcpy(&f25, &a, 4);
    std::memcpy(&fm1, &b, 4);
    uint64_t d25, dm1;
    double c = 0.25, d = -1.0;
    std::memcpy(&d25, &c, 8);
    std::memcpy(&dm1, &d, 8);
    struct Case {
        const char* name;
        WavFormat format;
        std::string samples;
        std::vector<float> expected;
    };
    // 8-bit samples are unsigned around 128, so 0xC0 is 64 / 128 = 0.5; the wider integers are
    // signed and divided by 2 to the power of bits - 1. The lowest value gives exactly -1 and the
    // highest stays just below 1. The 8-bit strings state their length because they contain zero
    // bytes, which would otherwise end them.
    const Case cases[] = {
        {"8-bit mono", {1, 1, 8000, 8}, std::string("\x00\x80\xff\xc0", 4), {-1.0f, 0.0f, 127 / 128.0f, 0.5f}},
        {"8-bit stereo", {1, 2, 8000, 8}, std::string("\x80\x00\x40\xff", 4), {0.0f, -1.0f, -0.5f, 127 / 128.0f}},
        {"16-bit stereo",
         {1, 2, 48000, 16},
         Le(0x8000, 2) + Le(0x4000, 2) + Le(0xC000, 2) + Le(1, 2),
         {-1.0f, 0.5f, -0.5f, 1 / 32768.0f}},
        {"24-bit mono",
         {1, 1, 44100, 24},
         Le(0x800000, 3) + Le(0x400000, 3) + Le(0xFFFFFF, 3),
         {-1.0f, 0.5f, -1 / 8388608.0f}},
        {"32-bit integer", {1, 1, 44100, 32}, Le(0x80000000u, 4) + Le(0x20000000, 4), {-1.0f, 0.25f}},
        {"32-bit float", {3, 1, 44100, 32}, Le(f25, 4) + Le(fm1, 4), {0.25f, -1.0f}},
        {"64-bit float", {3, 1, 44100, 64}, Le(d25, 8) + Le(dm1, 8), {0.25f, -1.0f}},
        {"extensible 16-bit", {1, 2, 44100, 16, -1, true}, Le(0x4000, 2) + Le(0xC000, 2), {0.5f, -0.5f}},
        {"odd data size drops the partial frame", {1, 1, 8000, 16}, Le(0x4000, 2) + "\x01", {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSoundPtr sound = LoadSoundFromMemory(MakeWav(c.format, c.samples));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->data->rate, c.format.rate);
        EXPECT_EQ(sound->data->channels, c.format.channels);
        EXPECT_FALSE(sound->loop);
        // Stops the test on a wrong count, since the loop below indexes the decoded samples by the
        // expected ones.
        ASSERT_EQ(sound->data->frames.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(sound->data->frames[i], c.expected[i]) << i;
    }
}

TEST(SoundDecode, ChunksInAnyOrderAndTheLoopFlag) {
    // Data before the format, and a padded odd-sized chunk between them.
    std::string bytes = Riff(Chunk("data", Le(0x4000, 2)) + Chunk("junk", "abc") + FmtChunk({}));
    // The decoder meets the data before it knows the sample format, so it has to remember where
    // the data lies. Missing the pad byte after the three bytes of "junk" would put it one byte
    // off when it looks for the format chunk.
    TSoundPtr sound = LoadSoundFromMemory(bytes, 1);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->loop);
    EXPECT_EQ(sound->data->frames, std::vector<float>{0.5f});
}

TEST(SoundDecode, WavAndOggOfTheSameSoundMatch) {
    TSoundPtr wav = LoadSound(Fixture("tone.wav"));
    TSoundPtr ogg = LoadSound(Fixture("tone.ogg"), 1);
    ASSERT_TRUE(wav);
    ASSERT_TRUE(ogg);
    EXPECT_TRUE(ogg->loop);
    EXPECT_EQ(wav->data->rate, 22050);
    EXPECT_EQ(ogg->data->rate, 22050);
    EXPECT_EQ(wav->data->channels, 1);
    EXPECT_EQ(ogg->data->channels, 1);
    // Compares whole lengths: a decoder that kept the codec's padding at either end would lengthen
    // the sound and leave a gap in its loop. The loop below also indexes both sounds by the count
    // of one.
    ASSERT_EQ(wav->data->FrameCount(), ogg->data->FrameCount());
    // Lossy, but the same tone: compare energies and the difference between them.
    double energy = 0, error = 0;
    for (size_t i = 0; i < wav->data->frames.size(); ++i) {
        double w = wav->data->frames[i], o = ogg->data->frames[i];
        energy += w * w;
        error += (w - o) * (w - o);
    }
    // Makes sure that there is a real tone to compare, as a share of almost nothing would say
    // little. The limit below lets the error hold 1 percent of the tone's energy.
    EXPECT_GT(energy, 100.0);
    EXPECT_LT(error, energy * 0.01);
}

// Every sound refused says why, as an effect and as music alike: none is refused with nothing said.
TEST(SoundDecode, BrokenInputIsRefusedSayingWhy) {
    const std::string wav = ReadFixture("tone.wav");
    const std::string ogg = ReadFixture("tone.ogg");
    std::string wrongRiffSize = Riff(FmtChunk({}) + Chunk("data", Le(1, 2)));
    // Only the data, the last chunk, may run past the file's end (sound_decode's own tests).
    std::string pastTheEnd = Riff(FmtChunk({}) + "LIST" + Le(100, 4) + Le(1, 2));
    // Overwrites bytes 30 to 119 and leaves the tag at the start, so the input is still taken for
    // Ogg and fails in the decoding, not in the recognition.
    std::string corruptOgg = ogg;
    for (size_t i = 30; i < 120 && i < corruptOgg.size(); ++i) corruptOgg[i] = static_cast<char>(i * 7);
    const std::string neither = "neither a WAV nor an Ogg Vorbis file";
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;  // where empty, anything but nothing
    };
    // Where the usual block size would be refused or misread first, a case sets its own, so that
    // the field it is about is the one judged. Nine channels get 18 bytes, one whole frame, and
    // tag 0x55 appears in the message in decimal, as 85.
    const Case cases[] = {
        {"empty", "", neither},
        {"neither format", "just some text, not a sound at all", neither},
        {"only the RIFF tag", "RIFF", neither},
        {"RIFF without WAVE", "RIFF" + Le(4, 4) + "AVI ", neither},
        {"WAV cut inside its format chunk", wav.substr(0, 30), "cut short"},
        {"a chunk but the data past the end", pastTheEnd, "cut short"},
        {"no format chunk", Riff(Chunk("data", Le(1, 2))), "damaged (no format chunk)"},
        {"no data chunk", Riff(FmtChunk({})), "damaged (no data chunk)"},
        {"no frames", MakeWav({}, ""), "no frames"},
        {"a data chunk of no bytes, sound after it", Riff(FmtChunk({}) + Chunk("data", "") + std::string(200, '\x40')),
         "no frames"},
        {"short format chunk", Riff(Chunk("fmt ", Le(1, 2) + Le(1, 2)) + Chunk("data", Le(1, 2))),
         "damaged (its format chunk)"},
        {"zero channels", MakeWav({1, 0, 22050, 16, 2}, Le(1, 2)), "no channels"},
        {"nine channels", MakeWav({1, 9, 22050, 16}, std::string(18, 'x')),
         "9 channels, more than the 8 channels a sound may hold"},
        {"zero rate", MakeWav({1, 1, 0, 16}, Le(1, 2)),
         "0 frames a second, slower than the 4000 frames a second a sound may hold"},
        {"12-bit", MakeWav({1, 1, 22050, 12, 2}, Le(1, 2)), "a WAV of samples the game does not play (12-bit)"},
        {"16-bit float", MakeWav({3, 1, 22050, 16}, std::string(2, '\0')),
         "a WAV of samples the game does not play (16-bit floating point)"},
        {"MP3", MakeWav({0x55, 1, 22050, 16}, Le(1, 2)), "a compressed WAV, which the game does not play (format 85)"},
        // SDL's loader judges what it decodes: MS ADPCM of 16 bits, a-law of blocks of no bytes.
        {"MS ADPCM of 16 bits", MakeWav({2, 1, 22050, 16}, Le(1, 2)), ""},
        {"a-law of blocks of no bytes", MakeWav({6, 1, 22050, 8, 0}, Le(1, 2)), "damaged (its blocks' size)"},
        {"block align disagrees", MakeWav({1, 2, 22050, 16, 2}, Le(1, 2)), "damaged (its frames' size)"},
        {"only the Ogg tag", "OggS", ""},
        {"Ogg tag then junk", "OggS" + std::string(300, 'q'), ""},
        {"Ogg cut inside its headers", ogg.substr(0, 200), ""},
        {"Ogg cut inside its audio", ogg.substr(0, ogg.size() * 3 / 4), ""},
        {"Ogg with corrupt headers", corruptOgg, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int flags : {0, kSoundStreamed}) {
            // Fresh for each call, so a reason left by the effect's load cannot pass for the
            // music's.
            std::string said;
            EXPECT_FALSE(LoadSoundFromMemory(c.bytes, flags, &said));
            EXPECT_NE(said, "");
            if (!c.said.empty()) EXPECT_EQ(said, c.said);
        }
    }
    // The RIFF size field is often wrong in files that play everywhere else.
    std::string said = "stale";
    // Overwrites the four size bytes after the RIFF tag with 7, far less than the file holds. The
    // load must succeed all the same and clear the old text, so an empty reason means success.
    EXPECT_TRUE(LoadSoundFromMemory(wrongRiffSize.replace(4, 4, Le(7, 4)), 0, &said));
    EXPECT_EQ(said, "");
}

// Music's load decodes nothing: its feed decodes it as it plays. It is refused as having no frames
// where its pages hold fewer than the two packets of audio whose decoding gives a first frame. A count
// of 0 its pages claim (its first audio page's granule position past its last page's, or its last
// page's -1) is no such refusal: it decodes, and plays what it decodes. Audio that decodes to no frame
// (two packets on a page whose granule position cuts them to none), which an effect's decoding
// refuses, music finds as it plays: it ends at once, silent.
TEST(SoundDecode, MusicIsRefusedForNoFramesWhereItsPagesHoldNoAudio) {
    // At the best quality, its second takes two pages.
    const std::string ogg = crafted::EncodedOgg(2, 44100, 1.0f);
    std::string headers;
    for (const std::string& page : crafted::OggPages(ogg)) {
        // Byte 5 of an Ogg page holds its flags, where 2 marks the stream's first page, and the
        // eight bytes from 6 on are its granule position, which is zero on header pages.
        if (static_cast<unsigned char>(page[5]) & 2 || page.compare(6, 8, std::string(8, '\0')) == 0) headers += page;
    }
    // Guards the selection above: had pages of audio slipped in, the "headers alone" case would
    // test something else.
    ASSERT_LT(headers.size(), ogg.size() / 2);
    // Its headers, then its first two packets of audio on its last page, at granule position 0.
    std::vector<std::string> audio;
    for (const std::string& page : crafted::OggPages(crafted::OggOfSilence(44100))) {
        if (page.compare(6, 8, std::string(8, '\0')) == 0) continue;
        for (const std::string& packet : crafted::PacketsOf(page)) audio.push_back(packet);
    }
    ASSERT_GE(audio.size(), 2u);
    std::string silentHeaders;
    for (const std::string& page : crafted::OggPages(crafted::OggOfSilence(44100))) {
        if (page.compare(6, 8, std::string(8, '\0')) == 0) silentHeaders += page;
    }
    const std::string cut = crafted::Renumbered(silentHeaders + crafted::OggPage(1, 0, {audio[0], audio[1]}, 4));
    // A Vorbis block is completed by overlapping it with the one before, so the first packet
    // yields no frames by itself. This is the largest stream that can be refused by counting
    // packets.
    const std::string onePacket = crafted::Renumbered(silentHeaders + crafted::OggPage(1, 0, {audio[0]}, 4));
    struct Case {
        const char* name;
        std::string bytes;
        std::string effectSaid, musicSaid;
    };
    const Case cases[] = {
        {"its pages claiming none", crafted::WithGranuleOfPage(ogg, false, 100000000), "", ""},
        {"its last page's count -1", crafted::WithGranuleOfPage(ogg, true, -1), "", ""},
        {"its headers alone", headers, "no frames", "no frames"},
        {"a packet of audio alone", onePacket, "no frames", "no frames"},
        {"two packets of audio cut to no frame", cut, "no frames", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that a load which succeeds has to clear the text for the
        // comparison with an empty reason to hold.
        std::string effectSaid = "stale", musicSaid = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes, 0, &effectSaid);
        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundStreamed, &musicSaid);
        EXPECT_EQ(effectSaid, c.effectSaid);
        EXPECT_EQ(musicSaid, c.musicSaid);
        // Reached by the case of two packets cut to nothing: music accepts it and finds no frame
        // while playing, so the channel must end within this one mix and leave the buffer at zero.
        if (music && !effect) {
            const TChannelPtr channel = PlaySound(music);
            std::vector<int16_t> out(2 * 4410);
            MixAudio(out.data(), 4410);
            EXPECT_FALSE(ChannelPlaying(channel));
            EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
        }
        if (!effect || !music) continue;
        // Reads the stream through the decoder itself, without the mixer, and expects its first
        // 8192 stereo frames to equal the effect's bit for bit. For the cases with a false count,
        // this shows that the claim does not change what is decoded.
        TStreamDecoder decoder(music->encoded);
        const float* first = decoder.Frames(0, 8192);
        ASSERT_TRUE(first);
        EXPECT_EQ(std::vector<float>(first, first + 2 * 8192),
                  std::vector<float>(effect->data->frames.begin(), effect->data->frames.begin() + 2 * 8192));
    }
}

// ---------------------------------------------------------------------------
// Sounds of three to eight channels, mixed down to stereo by SDL's own conversion once their channels
// stand where SDL's layout has their speakers.

enum Speaker { kFL, kFR, kFC, kLFE, kBL, kBR, kBC, kSL, kSR };

// SDL 2.26's layouts, as SDL_audio.h lists them.
const std::map<int, std::vector<Speaker>> kSdlLayouts = {
    {6, {kFL, kFR, kFC, kLFE, kBL, kBR}},
    {7, {kFL, kFR, kFC, kLFE, kBC, kSL, kSR}},
    {8, {kFL, kFR, kFC, kLFE, kBL, kBR, kSL, kSR}},
};

// Each speaker's own tone, at a level of its own: a channel put in another's place is heard.
float ToneOf(Speaker speaker, int frame) {
    // Indexed by the speaker's number, so the frequencies must stay in the order of the enum. The
    // levels rise with it from 0.05 to 0.29, low enough that no single channel reaches full scale.
    static const double kHertz[] = {330, 440, 550, 60, 660, 770, 880, 990, 1100};
    const double level = 0.05 + 0.03 * static_cast<int>(speaker);
    return static_cast<float>(level * std::sin(2 * M_PI * kHertz[speaker] * frame / 44100.0));
}

// What SDL_AudioStream makes in stereo of the frames whose speakers, in the file's order, are
// `speakers`, in SDL's layout of `layout` channels; each frame's value `value(channel, frame)`.
std::vector<float> SdlStereo(int frames, const std::vector<Speaker>& speakers, int layout,
                             const std::function<float(int, int)>& value) {
    const std::vector<Speaker>& places = kSdlLayouts.at(layout);
    // Starts as silence, so the speakers that a file lacks add nothing to the mix. A file of three
    // channels in the layout of six leaves three places silent.
    std::vector<float> laid(static_cast<size_t>(frames) * layout, 0.0f);
    for (size_t c = 0; c < speakers.size(); ++c) {
        Speaker speaker = speakers[c];
        // In 5.1 the last two are the sides or the back.
        if (layout == 6 && speaker == kSL) speaker = kBL;
        if (layout == 6 && speaker == kSR) speaker = kBR;
        // The speaker's place within a frame of the layout: left, centre, right in the layout of
        // six go to places 0, 2 and 1. The layout has to contain every speaker passed in, as a
        // failed search would give a place beyond the frame.
        const size_t slot = std::find(places.begin(), places.end(), speaker) - places.begin();
        for (int i = 0; i < frames; ++i) laid[static_cast<size_t>(i) * layout + slot] = value(static_cast<int>(c), i);
    }
    return SdlStereoOf(layout, laid);
}

// The share of the reference's energy that the heard samples differ from it by.
double ErrorShare(const std::vector<float>& heard, const std::vector<float>& reference) {
    double energy = 0, error = 0;
    for (size_t i = 0; i < reference.size() && i < heard.size(); ++i) {
        energy += reference[i] * reference[i];
        error += (heard[i] - reference[i]) * (heard[i] - reference[i]);
    }
    // A silent reference counts as wholly wrong, which avoids a division by zero and makes the
    // test fail instead of passing on nothing.
    return energy > 0 ? error / energy : 1.0;
}

// An Ogg Vorbis sound in Vorbis's order of channels (Vorbis I, section 4.3.9), each channel its
// speaker's tone: as an effect it is heard as SDL mixes the tones down from where its layout has their
// speakers, but for what the encoding loses; as music, frame for frame as the effect.
TEST(SoundDecode, OggOfThreeToEightChannelsIsMixedDownToStereo) {
    struct Case {
        const char* name;
        std::vector<Speaker> vorbisOrder;
        int layout;  // SDL's that holds them all
    };
    const Case cases[] = {
        {"3 channels", {kFL, kFC, kFR}, 6},
        {"5.1", {kFL, kFC, kFR, kBL, kBR, kLFE}, 6},
        {"7.1", {kFL, kFC, kFR, kSL, kSR, kBL, kBR, kLFE}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = static_cast<int>(c.vorbisOrder.size());
        // Numbers the channels as the file does, so the same function feeds the encoder and the
        // reference, and only the layout step moves them.
        const auto tone = [&](int channel, int frame) { return ToneOf(c.vorbisOrder[channel], frame); };
        const std::string ogg = crafted::EncodedOgg(channels, 44100, 0.9f, tone);
        std::string said = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(ogg, 0, &said);
        ASSERT_TRUE(effect && effect->data) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(effect->data->channels, 2);
        ASSERT_EQ(effect->data->FrameCount(), 44100u);
        const std::vector<float> reference = SdlStereo(44100, c.vorbisOrder, c.layout, tone);
        // Two channels swapped would differ in pitch and level and push the error well beyond what
        // the lossy encoding adds.
        EXPECT_LT(ErrorShare(effect->data->frames, reference), 0.01);

        const TSoundPtr music = LoadSoundFromMemory(ogg, kSoundStreamed, &said);
        ASSERT_TRUE(music && music->encoded) << said;
        // The file's own number of channels is kept beside the number handed out: the decoder
        // needs the first to read the stream, and the mixer sees only the second.
        EXPECT_EQ(music->encoded->fileChannels, channels);
        EXPECT_EQ(music->encoded->channels, 2);
        TStreamDecoder decoder(music->encoded);
        const float* first = decoder.Frames(0, 8192);
        EXPECT_EQ(std::vector<float>(first, first + 2 * 8192),
                  std::vector<float>(effect->data->frames.begin(), effect->data->frames.begin() + 2 * 8192));
    }
}

// A WAV's channels stand as its channel mask names their speakers, or where it has none in SDL's own
// order; the samples lose nothing, so it is heard exactly as SDL mixes them down.
TEST(SoundDecode, WavOfMoreThanTwoChannelsIsMixedDownToStereo) {
    struct Case {
        const char* name;
        uint32_t mask;  // 0: none
        std::vector<Speaker> speakers;
        int layout;
    };
    // A mask has one bit for each speaker, and the channels follow from the lowest bit up. 0x107
    // is front left, right and centre (7) plus back centre (0x100); of the layouts listed, only
    // the one of seven has that speaker. 0x60F has the sides (0x200 and 0x400) where 0x3F has the
    // back pair.
    const Case cases[] = {
        {"5.1 without a mask", 0, {kFL, kFR, kFC, kLFE, kBL, kBR}, 6},
        {"5.1 of its mask", 0x3F, {kFL, kFR, kFC, kLFE, kBL, kBR}, 6},
        {"5.1 of the sides", 0x60F, {kFL, kFR, kFC, kLFE, kSL, kSR}, 6},
        {"front and back centres", 0x107, {kFL, kFR, kFC, kBC}, 7},
        {"7.1", 0x63F, {kFL, kFR, kFC, kLFE, kBL, kBR, kSL, kSR}, 8},
    };
    const int frames = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = static_cast<int>(c.speakers.size());
        std::string samples;
        for (int i = 0; i < frames; ++i) {
            for (const Speaker speaker : c.speakers) {
                samples += Le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(ToneOf(speaker, i) * 32768))), 2);
            }
        }
        WavFormat format{1, channels, 44100, 16};
        std::string fmt = FmtChunk(format);
        if (c.mask) {
            format.extensible = true;
            fmt = FmtChunk(format);
            // Puts the case's mask over the default one. It lies after the chunk's 8-byte header
            // and 20 bytes into the body: 16 of basic format, 2 of extension size and 2 of valid
            // bits.
            fmt.replace(8 + 20, 4, Le(c.mask, 4));
        }
        std::string said = "stale";
        const TSoundPtr sound = LoadSoundFromMemory(Riff(fmt + Chunk("data", samples)), 0, &said);
        ASSERT_TRUE(sound && sound->data) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(sound->data->channels, 2);
        // Reads the values back from the 16-bit samples instead of computing the tones again, so
        // the reference carries the same rounding as the file. That is what allows the exact
        // comparison below.
        const auto value = [&](int channel, int frame) {
            const size_t at = (static_cast<size_t>(frame) * channels + channel) * 2;
            return static_cast<int16_t>(static_cast<uint8_t>(samples[at]) | static_cast<uint8_t>(samples[at + 1])
                                                                                << 8) /
                   32768.0f;
        };
        EXPECT_EQ(sound->data->frames, SdlStereo(frames, c.speakers, c.layout, value));
    }
}

// More channels than SDL's largest layout are refused saying so.
TEST(SoundDecode, ChannelsTheMixerCannotPlaceAreRefusedSayingWhy) {
    const std::string nine = "9 channels, more than the 8 channels a sound may hold";
    std::string said;
    const std::string ogg = crafted::EncodedOgg(9, 44100, 0.1f);
    // The same limit and wording hold for both ways of loading: as an effect here, and as music in
    // the call after it.
    EXPECT_FALSE(LoadSoundFromMemory(ogg, 0, &said));
    EXPECT_EQ(said, nine);
    EXPECT_FALSE(LoadSoundFromMemory(ogg, kSoundStreamed, &said));
    EXPECT_EQ(said, nine);
}

TEST(SoundDecode, LoadSoundReadsLatin1Paths) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string& dir = scratch.path();
    // "son\xe9.ogg" in Latin-1 is "sonÃ©.ogg" on disk.
    std::string game = dir + "/son\xe9.ogg";
    {
        // Written under the UTF-8 name and loaded below by the Latin-1 one, so the load only works
        // if the path is converted. The block ends before the load, which closes the file and
        // flushes its bytes.
        std::ofstream f(Latin1ToUtf8(game), std::ios::binary);
        f << ReadFixture("tone.ogg");
    }
    EXPECT_TRUE(LoadSound(game));
    EXPECT_FALSE(LoadSound(dir + "/missing.wav"));
    // A folder exists and on some systems can even be opened, so it has to be refused as a sound
    // just as a missing file is.
    EXPECT_FALSE(LoadSound(dir));
}

}  // namespace
