// A music's frames on their way to the mixer, in one thread and without timing: the ring between its
// decoding thread and the mixer, and the laps its decoder gives.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "support/crafted_files.h"

namespace {

// Frame t of two channels: t and -t, exact in a float for any frame a test reaches.
std::vector<float> Numbered(uint64_t frames) {
    std::vector<float> v;
    for (uint64_t t = 0; t < frames; ++t) v.insert(v.end(), {static_cast<float>(t), -static_cast<float>(t)});
    return v;
}

struct RingSize {
    uint64_t ring, span;
};
const RingSize kRingSizes[] = {{16, 4}, {16, 1}, {8, 8}, {13, 5}};

// The writer lays what it may, a few frames at a time, and the reader moves on a frame at a time: every
// span of at most `span` frames reads as laid, across every wrap, where each of its frames is laid, and
// no other span does.
TEST(FrameRing, ASpanReadsWholeWhereEachFrameIsLaid) {
    for (const RingSize& size : kRingSizes) {
        SCOPED_TRACE(testing::Message() << size.ring << " frames, spans of " << size.span);
        const uint64_t frames = 6 * size.ring;
        const std::vector<float> source = Numbered(frames + size.span);
        TFrameRing ring(2, size.ring, size.span);
        uint64_t laid = 0;
        for (uint64_t from = 0; from < frames; ++from) {
            // Three frames at most at a time, so that the lays stop at every slot.
            const uint64_t count = 1 + (from + laid) % 3;
            laid = ring.Lay(laid, source.data() + 2 * laid, count);
            for (uint64_t span = size.span + 1; span >= 1; --span) {
                SCOPED_TRACE(testing::Message()
                             << "frames " << from << " to " << from + span << ", " << laid << " laid");
                const float* read = ring.Read(from, span);
                if (span > size.span || from + span > laid) {
                    EXPECT_EQ(read, nullptr);
                    continue;
                }
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(std::vector<float>(read, read + 2 * span),
                          std::vector<float>(source.begin() + 2 * from, source.begin() + 2 * (from + span)));
            }
        }
    }
}

// The writer lays as far as a ring's length after the first frame the reader wants, and no further:
// not over that frame. It leaves out frames the reader has passed, and a reader never goes back.
TEST(FrameRing, TheWriterNeverLaysOverAFrameTheReaderWants) {
    for (const RingSize& size : kRingSizes) {
        SCOPED_TRACE(testing::Message() << size.ring << " frames, spans of " << size.span);
        const std::vector<float> source = Numbered(10 * size.ring);
        TFrameRing ring(2, size.ring, size.span);
        uint64_t laid = ring.Lay(0, source.data(), 3 * size.ring);
        EXPECT_EQ(laid, size.ring);
        EXPECT_EQ(ring.Lay(laid, source.data() + 2 * laid, 1), laid) << "no room";
        for (uint64_t wanted = 1; wanted < 3 * size.ring; wanted += 1 + wanted % 3) {
            SCOPED_TRACE(testing::Message() << "the reader at " << wanted);
            const float* read = ring.Read(wanted, 1);
            ASSERT_NE(read, nullptr);
            laid = ring.Lay(laid, source.data() + 2 * laid, 3 * size.ring);
            EXPECT_EQ(laid, wanted + size.ring);
            // The frame a ring's length after the reader's, which would take its slot, waits.
            read = ring.Read(wanted, 1);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read[0], static_cast<float>(wanted));
            EXPECT_EQ(read[1], -static_cast<float>(wanted));
        }
        const uint64_t wanted = ring.Wanted();
        EXPECT_EQ(ring.Read(wanted - 1, 1), nullptr) << "a frame the reader has passed";
    }
    // Frames the reader has passed are left out, counted as laid.
    TFrameRing ring(2, 16, 4);
    const std::vector<float> source = Numbered(200);
    EXPECT_EQ(ring.Read(100, 2), nullptr);
    EXPECT_EQ(ring.Lay(0, source.data(), 90), 90u);
    EXPECT_EQ(ring.Lay(90, source.data() + 180, 15), 105u);
    const float* read = ring.Read(101, 4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<float>(read, read + 8), std::vector<float>(source.begin() + 202, source.begin() + 210));
}

// ---------------------------------------------------------------------------
// The laps of a music.

// What the laps give from `wanted` on, the reader following the frames as they come, up to `frames`:
// each frame numbered as the laps run on, the last count 0 where the laps ended before.
struct Given {
    std::vector<float> frames;  // in order, from `wanted`
    bool ended = false;
};
Given Take(TMusicLaps& laps, uint64_t wanted, uint64_t frames, size_t channels = 2) {
    Given given;
    uint64_t at = wanted;
    while (at < wanted + frames) {
        const TMusicLaps::Span span = laps.Next(at, std::min<uint64_t>(8192, wanted + frames - at));
        if (span.count == 0) {
            given.ended = true;
            break;
        }
        EXPECT_EQ(span.from, at);
        given.frames.insert(given.frames.end(), span.frames, span.frames + span.count * channels);
        at += span.count;
    }
    return given;
}

// `frames` frames of the sample as a looping voice plays them from frame `from` of its first lap on.
std::vector<float> Looped(const TSampleData& sample, uint64_t from, uint64_t frames) {
    std::vector<float> v;
    const uint64_t lap = sample.FrameCount();
    for (uint64_t t = from; t < from + frames; ++t) {
        const auto at = sample.frames.begin() + static_cast<ptrdiff_t>(t % lap * 2);
        v.insert(v.end(), at, at + 2);
    }
    return v;
}

struct Music {
    TSoundPtr effect;  // decoded whole
    std::shared_ptr<const TEncodedData> encoded;
};
Music Load(const std::string& bytes) {
    const TSoundPtr effect = LoadSoundFromMemory(bytes);
    const TSoundPtr music = LoadSoundFromMemory(bytes, kSoundStreamed);
    EXPECT_TRUE(effect && effect->data && music && music->encoded);
    if (!effect || !music) return {};
    return {effect, music->encoded};
}

// A looping lap no longer than the frames kept is decoded once: the laps after it come from memory, the
// decoder left where the first lap ended. Laps of exactly that length and a frame either side, and a
// music that does not loop, which ends after a frame of silence and keeps nothing.
TEST(MusicLaps, ALoopingLapNoLongerThanTheFramesKeptIsDecodedOnce) {
    const Music music = Load(crafted::EncodedOgg(2, 44100, 0.4f));
    ASSERT_TRUE(music.encoded);
    const TSampleData& sample = *music.effect->data;
    const uint64_t lap = sample.FrameCount();
    ASSERT_EQ(lap, 44100u);
    struct Case {
        bool loop;
        uint64_t keptFrames;
        bool kept;
    };
    const Case cases[] = {{true, lap - 1, false}, {true, lap, true}, {true, lap + 1, true}, {false, lap + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.loop ? "looping, " : "once, ") << c.keptFrames << " frames kept");
        TStreamDecoder decoder(music.encoded);
        TMusicLaps laps(decoder, 2, c.loop, uint64_t{1} << 31, c.keptFrames);
        const Given first = Take(laps, 0, lap + 1000);
        EXPECT_EQ(laps.LapFrames(), lap);
        if (!c.loop) {
            EXPECT_TRUE(first.ended);
            std::vector<float> expected = sample.frames;
            expected.insert(expected.end(), {0.0f, 0.0f});
            EXPECT_EQ(first.frames, expected);
            EXPECT_EQ(laps.KeptFrames(), 0u);
            continue;
        }
        EXPECT_EQ(first.frames, Looped(sample, 0, lap + 1000));
        const Given next = Take(laps, lap + 1000, 2 * lap);
        EXPECT_EQ(next.frames, Looped(sample, 1000, 2 * lap));
        EXPECT_EQ(laps.KeptFrames(), c.kept ? lap : 0);
        // Kept, the decoder stands where the first lap ended; decoded again, in the last lap.
        if (c.kept) {
            EXPECT_EQ(decoder.Decoded(), lap);
        } else {
            EXPECT_LT(decoder.Decoded(), lap);
        }
    }
}

// The reader moves on faster than the frames come (a high rate): what it passed is left out, whole laps
// never decoded, and the frames given are the lap's as they are at every lap; the lap is kept all the
// same once its frames have come in order from its first.
TEST(MusicLaps, FramesTheReaderPassedAreLeftOut) {
    const Music music = Load(crafted::EncodedOgg(2, 44100, 0.4f));
    ASSERT_TRUE(music.encoded);
    const TSampleData& sample = *music.effect->data;
    const uint64_t lap = sample.FrameCount();
    TStreamDecoder decoder(music.encoded);
    TMusicLaps laps(decoder, 2, true, uint64_t{1} << 31, lap);
    std::vector<float> expected, given;
    // A span, then one skipped, through the first lap and on into the second.
    for (uint64_t wanted = 0; wanted < lap + 30000; wanted += 20000) {
        const Given g = Take(laps, wanted, 3000);
        given.insert(given.end(), g.frames.begin(), g.frames.end());
        const std::vector<float> e = Looped(sample, wanted, 3000);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    // Three laps passed whole, then on, in order, to a lap kept whole.
    const uint64_t later = 5 * lap + 17;
    for (uint64_t wanted = later; wanted < later + 2 * lap; wanted += 5000) {
        const Given g = Take(laps, wanted, 5000);
        given.insert(given.end(), g.frames.begin(), g.frames.end());
        const std::vector<float> e = Looped(sample, wanted, 5000);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(given, expected);
    EXPECT_EQ(laps.KeptFrames(), lap);
}

// A lap is found once, where the decoding first reaches its end. A later decoding that gives less (a
// stop, a fault, memory running out) is no shorter lap: the music ends there, its lap as it was.
TEST(MusicLaps, ADecodingThatGivesLessOnALaterLapEndsTheMusic) {
    const Music music = Load(crafted::EncodedOgg(2, 44100, 0.4f));
    ASSERT_TRUE(music.encoded);
    const TSampleData& sample = *music.effect->data;
    const uint64_t lap = sample.FrameCount();
    for (const uint64_t into : {uint64_t{1}, uint64_t{20000}}) {
        SCOPED_TRACE(testing::Message() << "stopped " << into << " frames into the second lap");
        std::atomic<bool> stop{false};
        TStreamDecoder decoder(music.encoded, &stop);
        // Too long to keep: the second lap is decoded again.
        TMusicLaps laps(decoder, 2, true, uint64_t{1} << 31, lap / 2);
        const Given first = Take(laps, 0, lap + into);
        EXPECT_EQ(first.frames, Looped(sample, 0, lap + into));
        EXPECT_EQ(laps.LapFrames(), lap);
        stop = true;
        const Given after = Take(laps, lap + into, 3 * lap);
        EXPECT_TRUE(after.ended);
        EXPECT_LT(after.frames.size(), 2 * static_cast<size_t>(lap));
        EXPECT_EQ(laps.LapFrames(), lap) << "a shorter lap";
    }
}

// A lap is the frames the decoder gives, whatever the pages claim, up to the bound a lap may reach: a
// stream that claims more than it holds, one that claims less (whose decoding vorbisfile trims), a lap
// of the bound, and a file the decoder gives nothing of, which gives nothing.
TEST(MusicLaps, ALapIsWhatTheDecoderGivesUpToTheBound) {
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t bound;
    };
    const Case cases[] = {
        {"claiming more than it holds", crafted::OggOfSilence(44100, 50000), uint64_t{1} << 31},
        {"claiming less than it holds", crafted::OggOfSilence(44100, 30000), uint64_t{1} << 31},
        {"longer than the bound", crafted::OggOfSilence(44100), 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Music music = Load(c.bytes);
        ASSERT_TRUE(music.encoded);
        const uint64_t lap = std::min<uint64_t>(music.effect->data->FrameCount(), c.bound);
        for (const bool loop : {true, false}) {
            TStreamDecoder decoder(music.encoded);
            TMusicLaps laps(decoder, 1, loop, c.bound, 65536);
            const Given given = Take(laps, 0, 3 * lap, 1);
            EXPECT_EQ(laps.LapFrames(), lap);
            EXPECT_EQ(given.ended, !loop);
            EXPECT_EQ(given.frames.size(), loop ? 3 * lap : lap + 1);
        }
    }
    auto nothing = std::make_shared<TEncodedData>();
    nothing->file = SoundFileInMemory("OggS, and nothing a decoder opens");
    nothing->end = nothing->file->Size();
    TStreamDecoder decoder(nothing);
    TMusicLaps laps(decoder, 1, true, uint64_t{1} << 31, 65536);
    EXPECT_EQ(laps.Next(0, 8192).count, 0u);
    EXPECT_EQ(laps.Next(0, 8192).count, 0u);
}

}  // namespace
