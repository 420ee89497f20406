// Tests of the bounds on the data folder's pictures, fonts and sounds: a file at its kind's bound
// loads, and one a byte larger is refused as a missing one is, unread; and a small file that claims
// far more than the game draws or plays (a picture's pixels or scans, an effect's length, a sound's
// rate or codebooks, a font's glyphs) is refused before it is decoded, what it costs held to its own
// size, and says so with its bound; and of a chained Ogg file only the first link is played.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/image.h"
#include "support/allocation_count.h"
#include "support/crafted_files.h"
#include "support/scratch_folder.h"
#include "support/support.h"

extern "C" const unsigned char bx2_builtin_font_data[];
extern "C" const unsigned long long bx2_builtin_font_size;

namespace {

std::string Fixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(FixturePath("platform/" + name), bytes)) << name;
    return bytes;
}

std::string ShippedFont() {
    return std::string(reinterpret_cast<const char*>(bx2_builtin_font_data),
                       static_cast<size_t>(bx2_builtin_font_size));
}

// A loader of one kind: whether it gave anything, and what it said of a refusal.
using Loader = std::function<bool(const std::string& path, std::string* refused)>;

bool Picture(const std::string& p, std::string* refused) { return LoadPixmap(p, refused) != nullptr; }
bool Font(const std::string& p, std::string* refused) { return LoadImageFont(p, 36, 4, refused) != nullptr; }
bool Effect(const std::string& p, std::string* refused) { return LoadSound(p, 0, refused) != nullptr; }
bool Music(const std::string& p, std::string* refused) { return LoadSound(p, kSoundStreamed, refused) != nullptr; }

// The bounds are written out here as numbers, not taken from the constants the code uses: a wrong
// constant fails these tests.
TEST(DataFileBounds, EachLoaderTakesAFileAtItsKindsBoundAndRefusesOneAByteLargerUnread) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t bound;
        Loader loads;
    };
    const Case cases[] = {
        {"a PNG picture", Fixture("rgb.png"), 16777216, Picture},
        {"a JPEG picture", Fixture("photo.jpg"), 16777216, Picture},
        {"a font", ShippedFont(), 33554432, Font},
        {"a WAV sound", Fixture("tone.wav"), 33554432, Effect},
        {"an Ogg Vorbis sound decoded whole", Fixture("tone.ogg"), 33554432, Effect},
    };
    ScratchFolder dir;
    const std::string path = dir.path() + "/file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file's own bytes, then nothing but a hole up to the size: whatever follows the
        // picture's or the sound's end is left alone by its decoder.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string refused = "stale";
        ASSERT_TRUE(c.loads(path, &refused));
        EXPECT_EQ(refused, "");
        std::filesystem::resize_file(path, static_cast<uintmax_t>(c.bound));
        EXPECT_TRUE(c.loads(path, &refused)) << "at the bound";
        std::filesystem::resize_file(path, static_cast<uintmax_t>(c.bound) + 1);
        EXPECT_FALSE(c.loads(path, &refused)) << "a byte over the bound";
        EXPECT_EQ(refused, "larger than the " + std::to_string(c.bound) + " bytes a file of its kind may hold");
        // A gigabyte costs a look at its size, not a reading.
        std::filesystem::resize_file(path, uintmax_t{1} << 30);
        const double start = ThreadCpuSeconds();
        EXPECT_FALSE(c.loads(path, nullptr)) << "a gigabyte";
        EXPECT_LT(ThreadCpuSeconds() - start, 0.1);
    }
    // A music is read from its file as it plays: its file is held to no size but its format's.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Fixture("tone.ogg");
    std::filesystem::resize_file(path, 33554433);
    std::string refused = "stale";
    EXPECT_TRUE(Music(path, &refused)) << "music a byte over a sound's bound";
    EXPECT_EQ(refused, "");
}

const char* const kPictureBound = ", larger than the 8388608 pixels (16384 a side) a picture may hold";
const char* const kEffectBound =
    ", longer than the 2646000 frames (a minute at 44100 a second) a sound effect may hold";
// A second of silence whose header claims `rate` frames a second.
std::string SecondAtRate(uint32_t rate) { return crafted::WithVorbisRate(crafted::OggOfSilence(44100), rate); }

const char* const kCodebooksBound = "larger than the 262144 codebook entries a sound's set-up may hold";
const char* const kFastestRate = " frames a second, faster than the 192000 frames a second a sound may hold";
const char* const kSlowestRate = " frames a second, slower than the 4000 frames a second a sound may hold";

const char* const kInVain = "more than the 65536 bytes that are no page an Ogg file may hold";

std::string NoDimensionsThenHugeBooks() {
    std::vector<crafted::Codebook> books{{0, 1}};
    books.resize(65, crafted::Codebook{1, (1u << 23) - 1});
    return crafted::OggWithCodebooks(books);
}

std::string AfterAShortOgg() { return crafted::OggOfSilence(2205) + crafted::BogusPageHeaders(32000000); }

const char* const kMapsBound = "larger than the 65536 values of residue maps a sound's set-up may hold";
const char* const kCommentsBound = "more than the 65536 comments a sound's comment header may hold";
const char* const kStreamsBound = "more than the 256 streams side by side an Ogg file may hold";

TEST(DecodedBounds, AFileClaimingMoreThanTheGameDrawsOrPlaysIsRefusedBeforeItIsDecodedAndSaysItsBound) {
    const std::string cutJpeg = crafted::NoisyJpeg(512, 512);
    const std::string cutPng = Fixture("rgb.png");
    const std::string aMillionComments = crafted::OggWithComments(crafted::CommentHeader(1000000));
    const std::string beginnings = crafted::WithBeginnings(crafted::OggOfSilence(2205), 1100000);
    struct Case {
        const char* what;
        std::string bytes;
        Loader loads;
        std::string said;
    };
    const Case cases[] = {
        {"a JPEG header claiming 16384x4096", crafted::JpegClaiming(16384, 4096), Picture,
         std::string("16384x4096 pixels") + kPictureBound},
        {"a PNG of 16384x4096", crafted::BlackPng(16384, 4096), Picture,
         std::string("16384x4096 pixels") + kPictureBound},
        {"a PNG a pixel over the bound", crafted::BlackPng(4097, 2048), Picture,
         std::string("4097x2048 pixels") + kPictureBound},
        {"a PNG a pixel wider than a side may be", crafted::BlackPng(16385, 1), Picture,
         std::string("16385x1 pixels") + kPictureBound},
        {"a JPEG cut short", cutJpeg.substr(0, cutJpeg.size() / 2), Picture, "cut short"},
        {"a PNG cut short", cutPng.substr(0, cutPng.size() - 40), Picture, "cut short"},
        {"an hour of silence as an effect", crafted::OggOfSilence(int64_t{3600} * 44100), Effect,
         std::string("158760000 frames") + kEffectBound},
        {"an effect a frame over the bound", crafted::OggOfSilence(2646001), Effect,
         std::string("2646001 frames") + kEffectBound},
        {"a WAV effect a frame over the bound", crafted::WavOfSilence(2646001), Effect,
         std::string("2646001 frames") + kEffectBound},
        // SDL's loader decodes a file whole: the frames its header and size claim are counted first.
        {"an a-law WAV effect a frame over the bound", crafted::WavOfSilence(2646001, 44100, crafted::WavCoding::kALaw),
         Effect, std::string("2646001 frames") + kEffectBound},
        {"an IMA ADPCM WAV effect a block over the bound",
         crafted::WavOfSilence(2646001, 44100, crafted::WavCoding::kImaAdpcm), Effect,
         std::string("2646200 frames") + kEffectBound},
        // Its last page claims a thousand frames, its packets hold ten minutes: decoded, it is held
        // to the bound as the frames come, and how long it is no count says.
        {"an effect that claims less than it holds", crafted::OggOfSilence(int64_t{600} * 44100, 1000), Effect,
         std::string(kEffectBound).substr(2)},
        // Set-up headers whose codebooks' lengths take a few bytes for millions of entries, which
        // vorbisfile would unpack a byte an entry: 540 MB, and 2 GB.
        {"64 codebooks of 2^23-1 entries as an effect", crafted::OggWithHugeCodebooks(64), Effect, kCodebooksBound},
        {"64 codebooks of 2^23-1 entries as music", crafted::OggWithHugeCodebooks(64), Music, kCodebooksBound},
        {"256 codebooks of 2^23-1 entries as music", crafted::OggWithHugeCodebooks(256), Music, kCodebooksBound},
        // libvorbis takes a book of no dimensions and unpacks every book behind it: 530 MB, nothing said.
        {"a book of no dimensions, then 64 of 2^23-1 entries, as an effect", NoDimensionsThenHugeBooks(), Effect,
         kCodebooksBound},
        {"a book of no dimensions, then 64 of 2^23-1 entries, as music", NoDimensionsThenHugeBooks(), Music,
         kCodebooksBound},
        {"those behind an Opus stream's first page", crafted::BehindAnOpusPage(NoDimensionsThenHugeBooks()), Effect,
         kCodebooksBound},
        // A CRC checked over the 65 KB each claims, then vorbisfile's search back for the last page
        // through them: a minute of the processor.
        {"32 MB of page headers whose CRCs are wrong after a short effect", AfterAShortOgg(), Effect, kInVain},
        {"32 MB of them between the headers and the audio of music",
         crafted::BetweenHeadersAndAudio(crafted::OggOfSilence(2205), crafted::BogusPageHeaders(32000000)), Music,
         kInVain},
        // The rest of a set-up within the codebooks' bounds: 64 residues whose maps of 64^3 classes
        // libvorbis builds as the stream starts, 670 MB.
        {"64 residues of maps of 64^3 classes as an effect", crafted::OggWithHugeResidueMaps(64), Effect, kMapsBound},
        {"64 residues of maps of 64^3 classes as music", crafted::OggWithHugeResidueMaps(64), Music, kMapsBound},
        // A million empty comments in 4 MB, each an allocation of libvorbis's: 44 MB. (8 million in 32
        // MB, 350 MB, are the benchmark's: a sanitizer's reallocations make libogg's assembly of the
        // header take seconds.)
        {"a million comments as an effect", aMillionComments, Effect, kCommentsBound},
        {"a million comments as music", aMillionComments, Music, kCommentsBound},
        // 32 MB of streams' beginnings, each looked up by vorbisfile among those before it: minutes.
        {"1.1 million streams side by side as an effect", beginnings, Effect, kStreamsBound},
        {"1.1 million streams side by side as music", beginnings, Music, kStreamsBound},
        {"an effect of 2^31-1 frames a second", SecondAtRate(2147483647), Effect,
         std::string("2147483647") + kFastestRate},
        {"music of 2^31-1 frames a second", SecondAtRate(2147483647), Music, std::string("2147483647") + kFastestRate},
        {"music a frame a second over the fastest", SecondAtRate(192001), Music, std::string("192001") + kFastestRate},
        {"music a frame a second under the slowest", SecondAtRate(3999), Music, std::string("3999") + kSlowestRate},
        {"a WAV effect a frame a second over the fastest", crafted::WavOfSilence(44100, 192001), Effect,
         std::string("192001") + kFastestRate},
        {"a WAV effect of one frame a second", crafted::WavOfSilence(44100, 1), Effect,
         std::string("1") + kSlowestRate},
        {"a face whose units per em make its glyphs 128 times their size", crafted::WithUnitsPerEm(ShippedFont(), 16),
         Font, "5365 pixels a glyph at size 36, larger than the 144 pixels (4 ems) a glyph of that size may hold"},
        // Its line and its glyphs' widths are the shipped face's: only the glyph's height is past the bound.
        {"a face of one glyph tall and narrow", crafted::WithATallGlyph(ShippedFont()), Font,
         "527 pixels a glyph at size 36, larger than the 144 pixels (4 ems) a glyph of that size may hold"},
        {"a progressive JPEG of 20,000 scans", crafted::JpegOfScans(2896, 20000), Picture,
         "more than the 100 scans a picture may hold"},
        {"a progressive JPEG a scan over the bound", crafted::JpegOfScans(64, 101), Picture,
         "more than the 100 scans a picture may hold"},
    };
    ScratchFolder dir;
    const std::string path = dir.path() + "/file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string refused;
        const double start = ThreadCpuSeconds();
        const allocation::Count count;
        EXPECT_FALSE(c.loads(path, &refused));
        // The file read whole, and little more: nothing reserved or decoded from what it claims. The
        // effect that claims less than it holds is decoded up to its bound, which is 21 MB.
        EXPECT_LT(count.Peak(), 2 * c.bytes.size() + (uint64_t{24} << 20)) << "bytes held at once";
        // Seconds, where what the bounds keep out costs a minute and more (the search through claimed
        // pages, the look-up among a million streams). The costliest case here, the million comments,
        // takes 1.0 to 1.5 s of the processor quietly, and up to 2.6 s on a busy machine, whose cache
        // misses and stolen time this thread's clock counts too: ten leaves a margin of four above.
        EXPECT_LT(ThreadCpuSeconds() - start, 10.0) << "seconds of the processor";
        EXPECT_EQ(refused, c.said);
    }
}

TEST(DecodedBounds, WhatTheGameDrawsOrPlaysLoadsAtTheBoundAndMusicOfAnHourHoldsOnlyItsFile) {
    ScratchFolder dir;
    const std::string path = dir.path() + "/file";
    std::string refused;
    for (const auto& [width, height] : {std::pair{4096, 2048}, std::pair{16384, 512}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << crafted::BlackPng(width, height);
        const TPixmapPtr picture = LoadPixmap(path, &refused);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        EXPECT_EQ(refused, "");
    }

    std::ofstream(path, std::ios::binary | std::ios::trunc) << crafted::JpegOfScans(64, 100);
    const TPixmapPtr scans = LoadPixmap(path, &refused);
    ASSERT_TRUE(scans) << "a progressive JPEG of 100 scans";
    EXPECT_EQ(scans->PixelPtr(63, 63)[0], 128);
    EXPECT_EQ(refused, "");

    for (const auto& [what, bytes] :
         {std::pair{"Ogg Vorbis", crafted::OggOfSilence(2646000)}, std::pair{"WAV", crafted::WavOfSilence(2646000)},
          std::pair{"a-law WAV", crafted::WavOfSilence(2646000, 44100, crafted::WavCoding::kALaw)}}) {
        SCOPED_TRACE(what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const TSoundPtr effect = LoadSound(path, 0, &refused);
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(effect->data->FrameCount(), 2646000u);
        EXPECT_EQ(refused, "");
    }
    // The slowest and the fastest rates play, as music and as effects.
    for (const uint32_t rate : {4000u, 192000u}) {
        SCOPED_TRACE(rate);
        for (const std::string& bytes : {SecondAtRate(rate), crafted::WavOfSilence(44100, rate)}) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            const TSoundPtr effect = LoadSound(path, 0, &refused);
            ASSERT_TRUE(effect && effect->data);
            EXPECT_EQ(effect->data->rate, static_cast<int>(rate));
            EXPECT_EQ(refused, "");
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << SecondAtRate(rate);
        const TSoundPtr streamed = LoadSound(path, kSoundStreamed, &refused);
        ASSERT_TRUE(streamed && streamed->encoded);
        EXPECT_EQ(streamed->encoded->rate, static_cast<int>(rate));
        EXPECT_EQ(refused, "");
    }

    // Music is decoded as it plays, whatever its length: loading it holds its file. An IMA ADPCM WAV
    // of 20 minutes takes 27 MB. Claims past a short music's last page are met as it plays, which ends
    // it there: its load reads what starts it, and its last page, 32 MB before its file's end, is no
    // claim.
    struct Long {
        const char* what;
        std::string bytes;
        uint64_t frames;
    };
    const Long musics[] = {
        {"an hour of Ogg Vorbis", crafted::OggOfSilence(int64_t{3600} * 44100), uint64_t{3600} * 44100},
        {"20 minutes of IMA ADPCM", crafted::WavOfSilence(int64_t{1200} * 44100, 44100, crafted::WavCoding::kImaAdpcm),
         uint64_t{104793} * 505},
        {"32 MB of page headers whose CRCs are wrong after short music", AfterAShortOgg(), 0},
    };
    for (const Long& m : musics) {
        SCOPED_TRACE(m.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << m.bytes;
        const allocation::Count count;
        const TSoundPtr music = LoadSound(path, kSoundStreamed, &refused);
        ASSERT_TRUE(music && music->encoded);
        EXPECT_EQ(music->encoded->frameCount, m.frames);
        EXPECT_LT(count.Peak(), 3 * m.bytes.size() + (uint64_t{1} << 20)) << "bytes held at once";
        EXPECT_EQ(refused, "");
    }
}

// A WAV of `channels` of 64-bit floats, `frames` of noise: its stretch as read, as decoded and as
// laid out for the mixer (its channels more than two) takes all a music's count gives it.
std::string WavOf64BitFloats(int channels, int frames) {
    const auto le = [](uint64_t value, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(value >> (8 * i));
        return s;
    };
    const auto frameBytes = static_cast<uint64_t>(8 * channels);
    const std::string fmt = le(3, 2) + le(static_cast<uint64_t>(channels), 2) + le(44100, 4) +
                            le(44100 * frameBytes, 4) + le(frameBytes, 2) + le(64, 2);
    std::string data;
    for (int64_t i = 0; i < int64_t{frames} * channels; ++i) {
        const double value = static_cast<double>(i * 7919 % 2001 - 1000) / 1024.0;
        data += le(std::bit_cast<uint64_t>(value), 8);
    }
    return crafted::WavOfChunks(crafted::WavChunk("fmt ", fmt) + crafted::WavChunk("data", data));
}

// What a music holds in memory as it plays, its feed's ring and decoding, and what its load leaves held
// (an Ogg Vorbis file's headers), is within what a pack's load counts of it (MusicMemoryBytes), whatever
// its file's size: a WAV and an Ogg Vorbis file, mono, stereo and 7.1, played once through and looping
// a lap shorter than its ring, which is kept whole. A looping WAV of three channels of 64-bit floats
// comes within a span of the ring of its count, and an Ogg Vorbis file whose set-up takes 2 MB holds
// it from its load on. Each music's feed has ended before the next is counted.
TEST(DecodedBounds, AMusicHoldsAsItPlaysWhatAPacksLoadCountsOfIt) {
    ScratchFolder dir;
    const std::string path = dir.path() + "/music";
    const auto noise = [](int c, int i) {
        return static_cast<float>((int64_t{i} * 7919 + c * 104729) % 2001 - 1000) / 1024.0f;
    };
    // A book of 2^17 entries in 8 dimensions, each value of 16 bits: the values the bounds hold, 2 MB.
    const std::string bigSetUp =
        crafted::FollowedByAudio(crafted::OggWithCodebooks({{8, 1 << 17, crafted::Codebook::kEveryEntry, 2, 16}}),
                                 crafted::OggOfSilence(10 * 44100));
    struct Music {
        const char* what;
        std::string bytes;
        bool loop;
    };
    const Music musics[] = {
        {"a stereo WAV of ten seconds", crafted::WavOfSpeakers(2, 0, 10 * 44100, noise), false},
        {"a mono WAV of ten seconds", crafted::WavOfSpeakers(1, 0, 10 * 44100, noise), false},
        {"a stereo Ogg Vorbis file of ten seconds", crafted::OggOfNoise(10, 4096), false},
        {"a stereo WAV of half a second, looping", crafted::WavOfSpeakers(2, 0, 22050, noise), true},
        {"a stereo WAV of 1.4 seconds, looping", crafted::WavOfSpeakers(2, 0, 62000, noise), true},
        {"a 7.1 WAV of a second, looping", crafted::WavOfSpeakers(8, 0x63F, 44100, noise), true},
        {"a WAV of three channels of 64-bit floats of 1.4 seconds, looping", WavOf64BitFloats(3, 62000), true},
        {"an Ogg Vorbis file whose set-up takes 2 MB, looping", bigSetUp, true},
    };
    std::vector<int16_t> out(2 * 44100);
    for (const Music& m : musics) {
        SCOPED_TRACE(m.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << m.bytes;
        const uint64_t heldBefore = allocation::Get().held;
        std::string said;
        TSoundPtr music = LoadSound(path, kSoundStreamed | (m.loop ? kSoundLoops : 0), &said);
        ASSERT_TRUE(music && music->encoded) << said;
        const uint64_t heldByTheLoad = allocation::Get().held - heldBefore;
        uint64_t peak = 0;
        {
            const allocation::Count count;
            TChannelPtr channel = PlaySound(music);
            for (int second = 0; second < 3; ++second) MixAudio(out.data(), 44100);
            EXPECT_TRUE(ChannelPlaying(channel));
            channel.reset();
            peak = count.Peak();
        }
        const auto counted = static_cast<uint64_t>(MusicMemoryBytes(*music->encoded));
        EXPECT_LE(heldByTheLoad + peak, counted) << heldByTheLoad << " held by the load";
        // Its feed's thread lets go of the music as it ends.
        const std::weak_ptr<const TEncodedData> held = music->encoded;
        music.reset();
        for (int waited = 0; !held.expired() && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(held.expired()) << "its feed still holds it";
    }
}

// A BDF face of bitmaps of 36 pixels whose line and one glyph, 'A', are as tall as asked, and the
// glyph as wide: FreeType takes its metrics and bitmaps as they are written, to the pixel.
std::string BitmapFaceAt36(int ascent, int descent, int glyphWidth, int glyphHeight) {
    const std::string box =
        std::to_string(glyphWidth) + " " + std::to_string(glyphHeight) + " 0 -" + std::to_string(descent) + "\n";
    std::string bdf = "STARTFONT 2.1\nFONT crafted\nSIZE 36 72 72\nFONTBOUNDINGBOX " + box +
                      "STARTPROPERTIES 5\nPIXEL_SIZE 36\nFONT_ASCENT " + std::to_string(ascent) + "\nFONT_DESCENT " +
                      std::to_string(descent) +
                      "\nCHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR "
                      "A\nENCODING 65\nSWIDTH 500 0\nDWIDTH " +
                      std::to_string(glyphWidth) + " 0\nBBX " + box + "BITMAP\n";
    const std::string row = std::string(static_cast<size_t>((glyphWidth + 7) / 8 * 2), '0') + "\n";
    for (int y = 0; y < glyphHeight; ++y) bdf += row;
    return bdf + "ENDCHAR\nENDFONT\n";
}

// A face's line and each glyph are held to 4 ems a side, 144 pixels at size 36: one exactly there
// loads, one a pixel past it or an em past it is refused, said with its size in pixels.
TEST(DecodedBounds, AFacesLineAndGlyphsLoadAtFourEmsAndAreRefusedAPixelOrAnEmPast) {
    const std::string past =
        " pixels a glyph at size 36, larger than the 144 pixels (4 ems) a glyph of that size may hold";
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;  // "" where the face loads
    };
    const Case cases[] = {
        {"a line of 4 ems", BitmapFaceAt36(136, 8, 10, 20), ""},
        {"a glyph 4 ems tall", BitmapFaceAt36(28, 8, 10, 144), ""},
        {"a glyph 4 ems wide", BitmapFaceAt36(28, 8, 144, 20), ""},
        {"a line a pixel past", BitmapFaceAt36(137, 8, 10, 20), "145" + past},
        {"a line an em past", BitmapFaceAt36(172, 8, 10, 20), "180" + past},
        {"a glyph a pixel taller", BitmapFaceAt36(28, 8, 10, 145), "145" + past},
        {"a glyph an em taller", BitmapFaceAt36(28, 8, 10, 180), "180" + past},
        {"a glyph a pixel wider", BitmapFaceAt36(28, 8, 145, 20), "145" + past},
        {"a glyph an em wider", BitmapFaceAt36(28, 8, 180, 20), "180" + past},
    };
    ScratchFolder dir;
    const std::string path = dir.path() + "/face.bdf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string refused = "stale";
        const TImageFontPtr font = LoadImageFont(path, 36, 4, &refused);
        EXPECT_EQ(font != nullptr, c.said.empty());
        EXPECT_EQ(refused, c.said);
        if (font) EXPECT_TRUE(font->glyphs[uint8_t{'A'}].present) << "the glyph drawn";
    }
}

// A chained Ogg file is played for its first link alone, as an effect and as music: vorbisfile
// opening a chain sets up every link and keeps it, and the music set up each link in turn as it
// played. What a chain of 32 MiB costs start-up, data_bounds_e2e.cpp measures.
TEST(DecodedBounds, OfAChainedFileOnlyTheFirstLinkIsSetUpAndPlayed) {
    ScratchFolder dir;
    const std::string path = dir.path() + "/file";
    const std::string first = crafted::ChainedOggOfSilence(1, 22050);
    const TSoundPtr alone = LoadSoundFromMemory(first);
    ASSERT_TRUE(alone && alone->data);

    std::ofstream(path, std::ios::binary | std::ios::trunc) << crafted::ChainedOggOfSilence(3, 22050);
    std::string refused = "stale";
    const TSoundPtr effect = LoadSound(path, 0, &refused);
    ASSERT_TRUE(effect && effect->data);
    EXPECT_EQ(effect->data->frames, alone->data->frames);
    EXPECT_EQ(refused, "");
    const TSoundPtr music = LoadSound(path, kSoundStreamed, &refused);
    ASSERT_TRUE(music && music->encoded);
    const uint64_t frames = alone->data->FrameCount();
    EXPECT_EQ(music->encoded->frameCount, frames);
    // Played, it ends where the first link does.
    TStreamDecoder decoder(music->encoded);
    EXPECT_NE(decoder.Frames(frames - 1, frames), nullptr);
    EXPECT_EQ(decoder.Frames(frames, frames + 1), nullptr) << "the first link's frames alone";
    EXPECT_EQ(decoder.Decoded(), frames);
}

}  // namespace
