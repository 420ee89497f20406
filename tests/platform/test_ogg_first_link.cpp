// The reading of an Ogg Vorbis file ahead of vorbisfile: set-up headers of every shape read to the
// end of their codebooks, those vorbisfile would refuse or that ask more than the bounds refused
// before it sees them, every set-up an encoder writes taken, and the bytes that are no page held to
// their allowance, vorbisfile given the file up to its Vorbis stream's last page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "support/crafted_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using crafted::Codebook;

// What loading the bytes as an effect and as music said; both must say the same.
std::string Said(const std::string& bytes) {
    std::string effect = "stale", music = "stale";
    LoadSoundFromMemory(bytes, 0, &effect);
    LoadSoundFromMemory(bytes, kSoundStreamed, &music);
    EXPECT_EQ(effect, music) << "an effect and music say the same";
    return effect;
}

const char* const kEntriesBound = "larger than the 262144 codebook entries a sound's set-up may hold";
const char* const kValuesBound = "larger than the 1048576 codebook values a sound's set-up may hold";

// A set-up the walk reads to the end of its books is opened by vorbisfile, which says nothing of a
// stream of no audio; one it refuses is said refused. Each stream holds its books, then a small book
// of its own that the rest of its set-up refers to, two entries: the bounds are met with that in.
TEST(OggFirstLink, SetUpsOfEveryShapeAreReadToTheEndOfTheirBooks) {
    const Codebook ordered{1, 1000, Codebook::kOrdered};
    struct Case {
        const char* what;
        std::vector<Codebook> books;
        std::string said;
        int countPast = 0;
    };
    const Case cases[] = {
        {"lengths in runs", {ordered, ordered}, ""},
        {"a length for every entry", {{1, 100, Codebook::kEveryEntry}, ordered}, ""},
        {"lengths of the entries used", {{1, 100, Codebook::kSparse}, ordered}, ""},
        {"a book of no entries", {{1, 0, Codebook::kOrdered}, ordered}, ""},
        {"a book of no dimensions", {{0, 8, Codebook::kEveryEntry}, ordered}, ""},
        {"a book of no dimensions with a lookup", {{0, 8, Codebook::kOrdered, 1, 3}, ordered}, ""},
        // The root of 1,000 in 3 dimensions is 10, which the floating root gives as 9.999...
        {"a lookup of the first type", {{3, 1000, Codebook::kOrdered, 1, 5}, ordered}, ""},
        {"a lookup of the second type", {{3, 5, Codebook::kEveryEntry, 2, 7}, ordered}, ""},
        {"a lookup of the second type, values of 16 bits", {{2, 9, Codebook::kSparse, 2, 16}, ordered}, ""},
        {"entries up to the bound", {{1, 131072}, {1, 131070}}, ""},
        {"entries past the bound, each book within it", {{1, 131072}, {1, 131072}}, kEntriesBound},
        {"a book of no dimensions past the bound", {{0, 16777215}, ordered}, kEntriesBound},
        {"values up to the bound", {{16, 65536, Codebook::kOrdered, 1, 1}}, ""},
        {"values past the bound", {{16, 131072, Codebook::kOrdered, 1, 1}}, kValuesBound},
        {"values past the bound in books within it",
         {{16, 65536, Codebook::kOrdered, 1}, {16, 16, Codebook::kOrdered, 2}},
         kValuesBound},
        // What libvorbis refuses, refused before it sees it.
        {"dimensions and entries of more than 24 bits", {{65535, 512}, ordered}, "damaged"},
        {"a lookup of a third type", {{1, 4, Codebook::kOrdered, 3}, ordered}, "damaged"},
        {"a count of books past those there", {ordered}, "damaged", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Said(crafted::OggWithCodebooks(c.books, c.countPast)), c.said);
    }
}

// Every Ogg Vorbis file the game ships or its tests decode, and the encoder's set-ups for each kind
// of stream it makes: each is read to its end and plays.
TEST(OggFirstLink, EverySetUpAnEncoderWritesIsTaken) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* folder : {"../../resources", "."}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(FixturePath(folder))) {
            if (entry.path().extension() != ".ogg") continue;
            std::string bytes;
            ASSERT_TRUE(ReadWholeFile(entry.path().string(), bytes));
            files.emplace_back(entry.path().string(), bytes);
        }
    }
    ASSERT_GE(files.size(), 6u);
    for (const int channels : {1, 2}) {
        for (const int rate : {8000, 22050, 44100, 96000}) {
            for (const float quality : {-0.1f, 0.4f, 1.0f}) {
                files.emplace_back(std::to_string(channels) + " channels at " + std::to_string(rate) + ", quality " +
                                       std::to_string(quality),
                                   crafted::EncodedOgg(channels, rate, quality));
            }
        }
    }
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        std::string refused = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(bytes, 0, &refused);
        ASSERT_TRUE(effect && effect->data);
        EXPECT_GT(effect->data->FrameCount(), 0u);
        EXPECT_EQ(refused, "");
        const TSoundPtr music = LoadSoundFromMemory(bytes, kSoundStreamed, &refused);
        ASSERT_TRUE(music && music->encoded);
        EXPECT_EQ(music->encoded->bytes, bytes) << "the whole file";
        EXPECT_EQ(refused, "");
    }
}

const char* const kInVain = "more than the 65536 bytes that are no page an Ogg file may hold";

// Bytes that are no page: what follows the last page is never given to vorbisfile, and within the
// allowance a file plays as it would without them; past it, wherever they stand, it is refused. A
// capture pattern whose CRC is wrong counts the 65,307 bytes it claims, which a reader checked the CRC
// of (a claim past the file's end is never checked); noise counts where a page follows it, here the
// next link of a chain. The allowance is 65536 bytes.
TEST(OggFirstLink, BytesThatAreNoPageAreHeldToTheAllowance) {
    const std::string ogg = crafted::ChainedOggOfSilence(1, 22050);
    const std::string nextLink = crafted::ChainedOggOfSilence(2, 22050).substr(ogg.size());
    const TSoundPtr alone = LoadSoundFromMemory(ogg);
    ASSERT_TRUE(alone && alone->data);
    const std::string header = crafted::BogusPageHeaders(282);
    ASSERT_EQ(header.size(), 282u);
    struct Case {
        const char* what;
        std::string bytes;
        bool plays;
    };
    const Case cases[] = {
        {"two page headers whose CRCs are wrong after the last page", ogg + header + header, true},
        {"a megabyte of them after the last page", ogg + crafted::BogusPageHeaders(1 << 20), false},
        {"32 MB of them between the headers and the audio",
         crafted::BetweenHeadersAndAudio(ogg, crafted::BogusPageHeaders(32000000)), false},
        {"a megabyte of them before the next link", ogg + crafted::BogusPageHeaders(1 << 20) + nextLink, false},
        {"noise after the last page", ogg + std::string(1 << 20, 'q'), true},
        {"noise at the allowance before the next link", ogg + std::string(65536, 'q') + nextLink, true},
        {"noise a byte past it", ogg + std::string(65537, 'q') + nextLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string refused = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes, 0, &refused);
        EXPECT_EQ(refused, c.plays ? "" : kInVain);
        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundStreamed, &refused);
        EXPECT_EQ(refused, c.plays ? "" : kInVain);
        if (!c.plays) {
            EXPECT_FALSE(effect);
            EXPECT_FALSE(music);
            continue;
        }
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(effect->data->frames, alone->data->frames);
        ASSERT_TRUE(music && music->encoded);
        EXPECT_EQ(music->encoded->bytes, ogg) << "up to the last page";
    }
}

}  // namespace
