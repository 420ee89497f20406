// The reading of an Ogg Vorbis file ahead of vorbisfile: headers of every shape read to their end as
// libvorbis reads them, those it would refuse or that ask more than the bounds refused before it sees
// them, every file an encoder writes taken and counted as vorbisfile counts it, a page hidden in
// another's body never seen, the streams side by side, the bytes that are no page and each packet held
// to their bounds, vorbisfile given the headers as they were read, however they shared their pages, and
// the file up to its Vorbis stream's last page; a music that passes a bound past its first frames
// plays up to it and ends there, said once.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "platform/ogg_first_link.h"
#include "support/crafted_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using crafted::Codebook;

// What vorbisfile makes of the bytes given a way to seek, as the game once opened them: whether it
// opens them (its headers taken by libvorbis), the frames it counts (ov_pcm_total) and those it decodes;
// or, not `seeking`, reading them forward alone, as the game then gave them it whole.
struct Seekable {
    bool opens = false;
    int64_t frames = 0;
    std::vector<float> samples;
};

struct Memory {
    const std::string* bytes;
    size_t at;
};

Seekable ReadSeekable(const std::string& bytes, bool decode = false, bool seeking = true) {
    ov_callbacks callbacks{[](void* to, size_t size, size_t count, void* from) -> size_t {
                               auto* m = static_cast<Memory*>(from);
                               const size_t n = std::min(count, (m->bytes->size() - m->at) / size);
                               std::memcpy(to, m->bytes->data() + m->at, n * size);
                               m->at += n * size;
                               return n;
                           },
                           [](void* from, ogg_int64_t offset, int whence) -> int {
                               auto* m = static_cast<Memory*>(from);
                               const auto base = static_cast<ogg_int64_t>(whence == SEEK_END   ? m->bytes->size()
                                                                          : whence == SEEK_CUR ? m->at
                                                                                               : 0);
                               if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->bytes->size()))
                                   return -1;
                               m->at = static_cast<size_t>(base + offset);
                               return 0;
                           },
                           nullptr,
                           [](void* from) -> long { return static_cast<long>(static_cast<Memory*>(from)->at); }};
    if (!seeking) callbacks.seek_func = nullptr, callbacks.tell_func = nullptr;
    Memory memory{&bytes, 0};
    OggVorbis_File vf;
    Seekable seekable;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return seekable;
    seekable.opens = true;
    seekable.frames = ov_pcm_total(&vf, -1);
    const int channels = ov_info(&vf, -1)->channels;
    float** pcm = nullptr;
    int link = 0;
    for (long n; decode && (n = ov_read_float(&vf, &pcm, 4096, &link)) != 0;) {
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) seekable.samples.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return seekable;
}

// What loading the bytes as an effect and as music said; both must say the same.
std::string Said(const std::string& bytes) {
    std::string effect = "stale", music = "stale";
    LoadSoundFromMemory(bytes, 0, &effect);
    LoadSoundFromMemory(bytes, kSoundStreamed, &music);
    EXPECT_EQ(effect, music) << "an effect and music say the same";
    return effect;
}

// The reading ahead refuses the headers as `said`, which loading them says, where libvorbis refuses
// just what is said to be damaged, unless `libvorbisTakes` says otherwise.
void ExpectSaid(const std::string& bytes, const std::string& said, int libvorbisTakes = -1) {
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(bytes)).refused, said) << "read ahead";
    if (said.empty()) {
        // Headers taken with no audio after them are music of no frames, and an effect vorbisfile finds
        // no frame of or cannot decode: each is refused saying why.
        for (const int flags : {0, kSoundStreamed}) {
            std::string refused;
            const TSoundPtr sound = LoadSoundFromMemory(bytes, flags, &refused);
            EXPECT_EQ(refused.empty(), sound != nullptr) << refused;
        }
    } else {
        EXPECT_EQ(Said(bytes), said);
    }
    EXPECT_EQ(ReadSeekable(bytes).opens, libvorbisTakes < 0 ? said != "damaged" : libvorbisTakes == 1)
        << "libvorbis takes the headers";
}

// The bytes taken as vorbisfile takes them where it may seek: counted as ov_pcm_total counts them,
// and decoded as an effect to the frames it decodes, where `decodes`.
void ExpectTakenAsVorbisfileTakesThem(const std::string& bytes, bool decodes = true) {
    const Seekable seekable = ReadSeekable(bytes, true);
    ASSERT_TRUE(seekable.opens);
    const OggFirstLink link = ReadOggFirstLink(*SoundFileInMemory(bytes));
    EXPECT_EQ(link.refused, "");
    EXPECT_EQ(link.frames, static_cast<uint64_t>(seekable.frames)) << "counted as ov_pcm_total counts them";
    std::string refused = "stale";
    const TSoundPtr effect = LoadSoundFromMemory(bytes, 0, &refused);
    ASSERT_TRUE(effect && effect->data);
    EXPECT_EQ(refused, "");
    if (decodes) EXPECT_EQ(effect->data->frames, seekable.samples);
}

// A music whose walk meets `bound` past its first frames: it loads, and at each lap plays what
// vorbisfile decodes of the file up to the Vorbis stream's last page before the bound, and ends
// there, which is said once on standard error however often it plays.
void ExpectMusicEndsAtTheBound(const std::string& bytes, const std::string& bound) {
    const TSoundFilePtr file = SoundFileInMemory(bytes);
    OggLinkWalk walk(*file);
    while (walk.Step()) {
    }
    ASSERT_EQ(walk.Refused(), bound);
    const std::vector<float> beforeTheBound = ReadSeekable(bytes.substr(0, walk.End()), true).samples;
    ASSERT_FALSE(beforeTheBound.empty());
    std::string said = "stale";
    const TSoundPtr music = LoadSoundFromFile(file, kSoundStreamed, &said, "bound.ogg");
    ASSERT_TRUE(music && music->encoded) << said;
    EXPECT_EQ(said, "");
    const auto channels = static_cast<size_t>(music->encoded->channels);
    testing::internal::CaptureStderr();
    TStreamDecoder decoder(music->encoded);
    for (int lap = 0; lap < 2; ++lap) {
        std::vector<float> played;
        for (uint64_t from = 0;; from += TStreamDecoder::kWindowFrames) {
            const float* window = decoder.Frames(from, from + TStreamDecoder::kWindowFrames);
            if (!window) break;
            const uint64_t to = std::min(from + TStreamDecoder::kWindowFrames, decoder.Decoded());
            played.insert(played.end(), window, window + (to - from) * channels);
        }
        EXPECT_EQ(played, beforeTheBound) << "lap " << lap;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A music ends where its file passes a bound (bound.ogg: " + bound + ").\n");
}

const char* const kEntriesBound = "larger than the 262144 codebook entries a sound's set-up may hold";
const char* const kValuesBound = "larger than the 1048576 codebook values a sound's set-up may hold";
const char* const kMapsBound = "larger than the 65536 values of residue maps a sound's set-up may hold";
const char* const kCommentsBound = "more than the 65536 comments a sound's comment header may hold";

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
        int libvorbisTakes = -1;
    };
    const Case cases[] = {
        {"lengths in runs", {ordered, ordered}, ""},
        {"a length for every entry", {{1, 100, Codebook::kEveryEntry}, ordered}, ""},
        {"lengths of the entries used", {{1, 100, Codebook::kSparse}, ordered}, ""},
        {"a book of no entries", {{1, 0, Codebook::kOrdered}, ordered}, ""},
        {"a book of no dimensions", {{0, 8, Codebook::kEveryEntry}, ordered}, ""},
        {"a book of no dimensions with a lookup of the second type", {{0, 8, Codebook::kOrdered, 2, 3}, ordered}, ""},
        // libvorbis takes it, and never finishes setting it up to decode.
        {"a book of no dimensions with a lookup of the first type",
         {{0, 8, Codebook::kOrdered, 1, 3}, ordered},
         "damaged",
         0,
         1},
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
        {"a codeword of 32 bits", {{1, 1, Codebook::kOrdered, 0, 1, 32, {1}}, ordered}, ""},
        {"a codeword of 33 bits", {{1, 1, Codebook::kOrdered, 0, 1, 32, {0, 1}}, ordered}, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSaid(crafted::OggWithCodebooks(c.books, c.countPast), c.said, c.libvorbisTakes);
    }
}

// The rest of the set-up, each check libvorbis makes on each side where it matters, and the residues'
// maps of classes held to their bound. The books the set-ups name: 0 of two entries (the default
// residue's classes), 1 and 2 with lookups, 3 of 100 entries in 2 dimensions (classes of 10
// partitions), 4 of no dimensions with a lookup, 5 of 4096 entries in 2 dimensions (a map of 8192
// values at 64 partitions).
TEST(OggFirstLink, TheRestOfTheSetUpIsReadAsLibvorbisReadsIt) {
    using crafted::Floor, crafted::Residue, crafted::Mapping, crafted::Mode, crafted::SetUp;
    const Floor zero{.type = 0, .books = {1, 2}};
    const Floor one{.partitionClasses = {0, 1, 1},
                    .classes = {{.dims = 2}, {.dims = 3, .subclassBits = 2, .master = 3, .books = {-1, 0, 1, 2}}},
                    .rangeBits = 7,
                    .posts = {10, 20, 30, 40, 50, 60, 70, 80}};
    // 7 partitions of 8 posts and one of 7: 1 to 63.
    Floor posts63{.partitionClasses = {0, 0, 0, 0, 0, 0, 0, 1}, .classes = {{.dims = 8}, {.dims = 7}}, .rangeBits = 7};
    for (int p = 1; p <= 63; ++p) posts63.posts.push_back(p);
    Floor posts64 = posts63;
    posts64.partitionClasses.back() = 0;
    posts64.classes.pop_back();
    posts64.posts.push_back(64);
    const Residue stages{
        .type = 1, .partitions = 10, .classBook = 3, .cascades = {1, 3, 0, 129}, .stageBooks = {1, 2, 1, 2, 1}};
    const Residue mapOf8192{.partitions = 64, .classBook = 5};
    const Mapping twoSubmaps{.channelSubmaps = {0, 1}, .submaps = {{0, 0}, {1, 1}}};

    // The set-up's only floor or residue, `part` changed by `change`.
    const auto onFloor = [](Floor part, const std::function<void(Floor&)>& change) {
        change(part);
        return [part](SetUp& s) { s.floors = {part}; };
    };
    const auto onResidue = [](Residue part, const std::function<void(Residue&)>& change) {
        change(part);
        return [part](SetUp& s) { s.residues = {part}; };
    };
    const auto asIs = [](auto&) {};

    struct Case {
        const char* what;
        std::function<void(SetUp&)> shape;
        std::string said;
        int channels = 1;
        size_t cutBytes = 0;
    };
    const Case cases[] = {
        {"the least a decoder opens", [](SetUp&) {}, ""},
        {"a floor of the first type", onFloor(zero, asIs), ""},
        {"a floor of the second type, of classes with subclasses", onFloor(one, asIs), ""},
        {"63 posts", onFloor(posts63, asIs), ""},
        {"residues of the second and third types, with stages",
         [&](SetUp& s) {
             s.residues = {stages, stages};
             s.residues[1].type = 2;
         },
         ""},
        {"a mapping coupling two channels",
         [](SetUp& s) {
             s.mappings[0].coupling = {{0, 1}, {1, 0}};
         },
         "", 2},
        {"a mapping of two submaps",
         [&](SetUp& s) {
             s.floors = {Floor{}, zero};
             s.residues = {Residue{}, stages};
             s.mappings = {twoSubmaps};
         },
         "", 2},
        {"a short mode and a long one on two mappings",
         [](SetUp& s) {
             s.mappings = {Mapping{}, Mapping{}};
             s.modes = {Mode{}, Mode{.isLong = 1, .mapping = 1}};
         },
         ""},
        {"64 of each",
         [](SetUp& s) {
             s.timeTypes.resize(64);
             s.floors.resize(64);
             s.residues.resize(64);
             s.mappings.resize(64);
             s.modes.resize(64);
         },
         ""},
        {"residue maps up to the bound", [&](SetUp& s) { s.residues.assign(8, mapOf8192); }, ""},
        {"residue maps a value past it",
         [&](SetUp& s) {
             s.residues.assign(8, mapOf8192);
             s.residues.push_back(Residue{});
         },
         kMapsBound},
        // What libvorbis refuses, refused before it sees it.
        {"a time-domain transform of a second type", [](SetUp& s) { s.timeTypes = {1}; }, "damaged"},
        {"a floor of a third type", [](SetUp& s) { s.floors[0].type = 2; }, "damaged"},
        {"a floor of the first type of order 0", onFloor(zero, [](Floor& f) { f.order = 0; }), "damaged"},
        {"a floor of the first type on a book with no lookup", onFloor(zero, [](Floor& f) { f.books = {0}; }),
         "damaged"},
        {"a floor of the first type on a book of no dimensions", onFloor(zero, [](Floor& f) { f.books = {4}; }),
         "damaged"},
        {"a floor of the first type on a book past the set-up's", onFloor(zero, [](Floor& f) { f.books = {6}; }),
         "damaged"},
        {"a floor of the second type whose master book is past the set-up's",
         onFloor(one, [](Floor& f) { f.classes[1].master = 6; }), "damaged"},
        {"a floor of the second type whose subclass's book is past the set-up's",
         onFloor(one, [](Floor& f) { f.classes[1].books[3] = 6; }), "damaged"},
        {"64 posts", onFloor(posts64, asIs), "damaged"},
        {"a post twice", onFloor(one, [](Floor& f) { f.posts[7] = 10; }), "damaged"},
        {"a post at the range's start", onFloor(one, [](Floor& f) { f.posts[0] = 0; }), "damaged"},
        {"a residue of a fourth type", [](SetUp& s) { s.residues[0].type = 3; }, "damaged"},
        {"a residue's stage on a book with no lookup", onResidue(stages, [](Residue& r) { r.stageBooks[0] = 0; }),
         "damaged"},
        {"a residue's classes on a book past the set-up's", [](SetUp& s) { s.residues[0].classBook = 6; }, "damaged"},
        {"a residue's classes on a book of no dimensions", [](SetUp& s) { s.residues[0].classBook = 4; }, "damaged"},
        {"a residue of more classes than its classes' book has entries",
         onResidue(stages, [](Residue& r) { r.partitions = 11; }), "damaged"},
        {"a mapping of a second type", [](SetUp& s) { s.mappings[0].type = 1; }, "damaged"},
        {"a channel coupled with itself",
         [](SetUp& s) {
             s.mappings[0].coupling = {{1, 1}};
         },
         "damaged", 2},
        {"a channel past the stream's coupled",
         [](SetUp& s) {
             s.mappings[0].coupling = {{0, 3}};
         },
         "damaged", 3},
        {"the mapping's reserved bits set", [](SetUp& s) { s.mappings[0].reserved = 2; }, "damaged"},
        {"a channel's submap past the mapping's",
         [&](SetUp& s) {
             s.floors = {Floor{}, zero};
             s.residues = {Residue{}, stages};
             s.mappings = {twoSubmaps};
             s.mappings[0].channelSubmaps[1] = 2;
         },
         "damaged", 2},
        {"a submap's floor past the set-up's",
         [](SetUp& s) {
             s.mappings[0].submaps = {{1, 0}};
         },
         "damaged"},
        {"a submap's residue past the set-up's",
         [](SetUp& s) {
             s.mappings[0].submaps = {{0, 1}};
         },
         "damaged"},
        {"a mode of a second window type", [](SetUp& s) { s.modes[0].window = 1; }, "damaged"},
        {"a mode of a second transform type", [](SetUp& s) { s.modes[0].transform = 1; }, "damaged"},
        {"a mode on a mapping past the set-up's", [](SetUp& s) { s.modes[0].mapping = 1; }, "damaged"},
        {"no set bit at the end", [](SetUp& s) { s.endBit = false; }, "damaged"},
        {"cut short in its modes", [](SetUp&) {}, "damaged", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp setUp;
        setUp.books = {Codebook{}, {2, 9, Codebook::kOrdered, 1, 4}, {1, 4, Codebook::kOrdered, 2, 3},
                       {2, 100},   {0, 4, Codebook::kOrdered, 2},    {2, 4096}};
        c.shape(setUp);
        ExpectSaid(crafted::OggWithSetUp(setUp, c.channels, c.cutBytes), c.said);
    }
}

// The identification header's and the comment header's checks, each where it matters on each side:
// the block sizes the audio's length is counted in, and the count of comments, which libvorbis takes
// as far as its header holds them, each an allocation, held to its bound.
TEST(OggFirstLink, TheIdentificationAndTheCommentsAreReadAsLibvorbisReadsThem) {
    const std::string ogg = crafted::OggWithSetUp({});
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        // Its version's first byte at 7, its channels at 11, its rate from 12, its block sizes' bits at
        // 28 (the short one's in the low half), its set bit at 29.
        {"blocks of 64 and 8192 frames", crafted::WithIdentification(ogg, 28, "\xd6"), ""},
        {"a second version", crafted::WithIdentification(ogg, 7, "\x01"), "damaged"},
        {"no channels", crafted::WithIdentification(ogg, 11, std::string(1, '\0')), "damaged"},
        {"no frames a second", crafted::WithIdentification(ogg, 12, std::string(4, '\0')), "damaged"},
        {"a short block of 32 frames", crafted::WithIdentification(ogg, 28, "\xd5"), "damaged"},
        {"a long block shorter than the short one", crafted::WithIdentification(ogg, 28, "\x89"), "damaged"},
        {"a long block of 16384 frames", crafted::WithIdentification(ogg, 28, "\xe6"), "damaged"},
        {"no set bit after the identification", crafted::WithIdentification(ogg, 29, std::string(1, '\0')), "damaged"},
        {"no comments", crafted::OggWithComments(crafted::CommentHeader(0)), ""},
        {"tens of comments", crafted::OggWithComments(crafted::CommentHeader(40, 20)), ""},
        {"a cover picture: a comment of a megabyte", crafted::OggWithComments(crafted::CommentHeader(1, 1 << 20)), ""},
        {"comments up to the bound", crafted::OggWithComments(crafted::CommentHeader(65536)), ""},
        {"a comment past it", crafted::OggWithComments(crafted::CommentHeader(65537)), kCommentsBound},
        {"a count of comments past those the header holds", crafted::OggWithComments(crafted::CommentHeader(10, 0, 11)),
         "damaged"},
        {"a count of 2^31 comments", crafted::OggWithComments(crafted::CommentHeader(0, 0, int64_t{1} << 31)),
         "damaged"},
        {"no set bit after the comments", crafted::OggWithComments(crafted::CommentHeader(2, 3, -1, false)), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSaid(c.bytes, c.said);
    }
}

// Every Ogg Vorbis file the game ships or its tests decode, the encoder's set-ups for each kind of
// stream it makes, and streams whose granule positions start late, trim the start or claim less or
// more than they hold: each is read to its end and plays, counted and decoded as vorbisfile counted
// and decoded it where it could seek. Music's count is its length; an effect's is held to its bound.
TEST(OggFirstLink, EveryFileAnEncoderWritesIsTakenAndCountedAsVorbisfileCountsIt) {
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
        for (const int rate : {8000, 22050, 44100, 96000, 192000}) {
            for (const float quality : {-0.1f, 0.4f, 1.0f}) {
                files.emplace_back(std::to_string(channels) + " channels at " + std::to_string(rate) + ", quality " +
                                       std::to_string(quality),
                                   crafted::EncodedOgg(channels, rate, quality));
            }
        }
    }
    const std::string stereo = crafted::EncodedOgg(2, 44100, 0.4f);
    files.emplace_back("starting 100000 frames late", crafted::WithGranulesMoved(stereo, 100000));
    files.emplace_back("its start trimmed by 1500 frames", crafted::WithGranulesMoved(stereo, -1500));
    files.emplace_back("claiming less than it holds", crafted::OggOfSilence(44100, 30000));
    files.emplace_back("claiming more than it holds", crafted::OggOfSilence(44100, 50000));
    files.emplace_back("a chain of three", crafted::ChainedOggOfSilence(3, 22050));
    files.emplace_back("behind an Opus stream's first page", crafted::BehindAnOpusPage(stereo));
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        std::string refused = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(bytes, 0, &refused);
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(refused, "");
        const TSoundPtr music = LoadSoundFromMemory(bytes, kSoundStreamed, &refused);
        ASSERT_TRUE(music && music->encoded);
        EXPECT_EQ(refused, "");
        const Seekable seekable = ReadSeekable(bytes.substr(0, ReadOggFirstLink(*SoundFileInMemory(bytes)).end), true);
        ASSERT_TRUE(seekable.opens);
        EXPECT_EQ(music->encoded->frameCount, static_cast<uint64_t>(seekable.frames));
        EXPECT_EQ(effect->data->frames, seekable.samples);
    }
}

// A page of another stream put before the last page, in whose body a page starts that holds the rest
// of it and the last page: vorbisfile searching back from the end would take that hidden page for
// the last, of a second link whose headers it fails to find, and refuse the file. Read forward only,
// the file plays as it did without them, counted the same.
TEST(OggFirstLink, APageHiddenInAnothersBodyIsNeverSeen) {
    const std::string ogg = crafted::EncodedOgg(2, 44100, 0.4f);
    const std::string hidden = crafted::WithAPageHiddenAtItsEnd(ogg);
    ASSERT_FALSE(ReadSeekable(hidden).opens) << "searched back, the hidden page is the last";
    const TSoundPtr alone = LoadSoundFromMemory(ogg);
    ASSERT_TRUE(alone && alone->data);
    std::string refused = "stale";
    const TSoundPtr effect = LoadSoundFromMemory(hidden, 0, &refused);
    ASSERT_TRUE(effect && effect->data);
    EXPECT_EQ(effect->data->frames, alone->data->frames);
    EXPECT_EQ(refused, "");
    const TSoundPtr music = LoadSoundFromMemory(hidden, kSoundStreamed, &refused);
    ASSERT_TRUE(music && music->encoded);
    EXPECT_EQ(refused, "");
    const uint64_t frames = music->encoded->frameCount;
    ASSERT_EQ(frames, alone->data->FrameCount());
    // Played, it opens the same way.
    TStreamDecoder decoder(music->encoded);
    std::vector<float> played;
    for (uint64_t from = 0; from < frames; from += TStreamDecoder::kWindowFrames) {
        const uint64_t to = std::min(from + TStreamDecoder::kWindowFrames, frames);
        const float* window = decoder.Frames(from, to);
        played.insert(played.end(), window, window + (to - from) * 2);
    }
    EXPECT_EQ(played, alone->data->frames);
}

// Streams side by side, each begun by a page of its own, whose beginnings vorbisfile's work grows as
// the square of: up to the bound the file plays as it does alone; a stream more, it is refused.
TEST(OggFirstLink, StreamsSideBySideAreHeldToTheBound) {
    const std::string ogg = crafted::OggOfSilence(2205);
    const TSoundPtr alone = LoadSoundFromMemory(ogg);
    ASSERT_TRUE(alone && alone->data);
    const std::string within = crafted::WithBeginnings(ogg, 255);
    ExpectSaid(within, "");
    const TSoundPtr effect = LoadSoundFromMemory(within);
    ASSERT_TRUE(effect && effect->data);
    EXPECT_EQ(effect->data->frames, alone->data->frames);
    EXPECT_EQ(Said(crafted::WithBeginnings(ogg, 256)), "more than the 256 streams side by side an Ogg file may hold");
}

const char* const kInVain = "more than the 65536 bytes that are no page an Ogg file may hold";

// Bytes that are no page before the first link's last page are held to the allowance, and within it
// a file plays as it would without them, counted as vorbisfile counts it; what follows the last page is
// never given to vorbisfile and counts for nothing, but where its claims alone pass the allowance. A
// capture pattern whose CRC is wrong counts the 65,307 bytes it claims, lacing values and all, which a
// reader checked the CRC of (a claim past the file's end is never checked), and the bytes passed over
// within it no more; noise counts where a page of the stream follows it. The allowance is 65536 bytes.
// A music meets claims past its first frames as it plays, and ends there; its length is claimed by
// its last page where that stands within its file's last 256 KB.
TEST(OggFirstLink, BytesThatAreNoPageAreHeldToTheAllowance) {
    const std::string ogg = crafted::ChainedOggOfSilence(1, 22050);
    const std::string nextLink = crafted::ChainedOggOfSilence(2, 22050).substr(ogg.size());
    const TSoundPtr alone = LoadSoundFromMemory(ogg);
    ASSERT_TRUE(alone && alone->data);
    const std::string header = crafted::BogusPageHeaders(282);
    ASSERT_EQ(header.size(), 282u);
    // Two seconds of noise: its audio holds the 65,307 bytes a claim before it needs to be checked.
    const std::string noise = crafted::OggOfNoise(2, 4096);
    const TSoundPtr noiseAlone = LoadSoundFromMemory(noise);
    ASSERT_TRUE(noiseAlone && noiseAlone->data);
    const std::string claimChecked = header + std::string(65025, 'q');
    // Where the bound stands past the first frames, a music loads and plays up to it.
    enum class Music { kPlays, kRefused, kEndsAtTheBound };
    struct Case {
        const char* what;
        std::string bytes;
        Music music;
        const std::string& playsAs;
        // Its last page within the stretch of its file's end that a music's claim is read from.
        bool claims = true;
    };
    const Case cases[] = {
        {"two page headers whose CRCs are wrong after the last page", ogg + header + header, Music::kPlays, ogg},
        {"noise at the allowance before the audio", crafted::BetweenHeadersAndAudio(ogg, std::string(65536, 'q')),
         Music::kPlays, ogg},
        {"noise a byte past it", crafted::BetweenHeadersAndAudio(ogg, std::string(65537, 'q')), Music::kRefused, ogg},
        {"noise and a claim at the allowance before the audio",
         crafted::BetweenHeadersAndAudio(noise, std::string(229, 'q') + header), Music::kPlays, noise},
        {"noise and a claim a byte past it", crafted::BetweenHeadersAndAudio(noise, std::string(230, 'q') + header),
         Music::kRefused, noise},
        {"noise within the allowance before the audio, and a claim checked after the last page",
         crafted::BetweenHeadersAndAudio(ogg, std::string(60000, 'q')) + claimChecked, Music::kPlays, ogg},
        // The claims after the last page are counted from it, not with those before it.
        {"noise and a claim at the allowance before the audio, and a claim checked after the last page",
         crafted::BetweenHeadersAndAudio(noise, std::string(229, 'q') + header) + claimChecked, Music::kPlays, noise},
        {"noise after the last page", ogg + std::string(1 << 20, 'q'), Music::kPlays, ogg, false},
        {"noise past the allowance before the next link", ogg + std::string(1 << 20, 'q') + nextLink, Music::kPlays,
         ogg, false},
        // Past them the reading ahead could tell whether a page follows only by checking each claim.
        {"a megabyte of claims after the last page", ogg + crafted::BogusPageHeaders(1 << 20), Music::kEndsAtTheBound,
         ogg},
        {"a megabyte of them before the next link", ogg + crafted::BogusPageHeaders(1 << 20) + nextLink,
         Music::kEndsAtTheBound, ogg},
        {"32 MB of them between the headers and the audio",
         crafted::BetweenHeadersAndAudio(ogg, crafted::BogusPageHeaders(32000000)), Music::kRefused, ogg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string refused = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes, 0, &refused);
        EXPECT_EQ(refused, c.music == Music::kPlays ? "" : kInVain);
        if (c.music != Music::kPlays) EXPECT_FALSE(effect);
        if (c.music == Music::kEndsAtTheBound) ExpectMusicEndsAtTheBound(c.bytes, kInVain);
        if (c.music != Music::kPlays) {
            EXPECT_EQ(LoadSoundFromMemory(c.bytes, kSoundStreamed, &refused) != nullptr,
                      c.music == Music::kEndsAtTheBound);
            EXPECT_EQ(refused, c.music == Music::kRefused ? kInVain : "");
            continue;
        }
        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundStreamed, &refused);
        EXPECT_EQ(refused, "");
        if (!effect || !music) continue;
        EXPECT_EQ(effect->data->frames, LoadSoundFromMemory(c.playsAs)->data->frames);
        EXPECT_EQ(music->encoded->frameCount, c.claims ? ReadOggFirstLink(*SoundFileInMemory(c.playsAs)).frames : 0);
        if (c.bytes.starts_with(c.playsAs))
            EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(c.bytes)).end, c.playsAs.size()) << "up to the last page";
    }
}

// A page of 60 KB or so, as a muxer writing pages of a duration writes them, with a byte of its body
// changed: its claim is counted once, not again as its bytes are passed over, and the file is taken,
// counted as vorbisfile counts it and decoded as libvorbis decodes it, less the packets the page held.
// Two such pages pass the allowance.
TEST(OggFirstLink, ADamagedPageIsCountedOnce) {
    const std::string ogg = crafted::OggOfNoise(20, 63000);
    std::vector<std::string> pages = crafted::OggPages(ogg);
    ASSERT_GE(pages.size(), 8u);
    const size_t middle = pages.size() / 2;
    ASSERT_GT(pages[middle].size(), 60000u);
    const auto damaged = [&](size_t page) {
        std::string bytes;
        for (size_t p = 0; p < pages.size(); ++p) {
            bytes += pages[p];
            if (p == page || p == middle) bytes[bytes.size() - 1000] ^= 0x20;
        }
        return bytes;
    };
    const std::string once = damaged(middle);
    ExpectTakenAsVorbisfileTakesThem(once);
    const TSoundPtr effect = LoadSoundFromMemory(once);
    ASSERT_TRUE(effect && effect->data);
    EXPECT_LT(effect->data->FrameCount(), ReadOggFirstLink(*SoundFileInMemory(once)).frames)
        << "the page's packets lost";
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(damaged(middle + 1))).refused, kInVain);
}

// Where vorbisfile counts the link's frames from: the Vorbis stream's own pages, whatever other
// streams' pages say, and its audio packets, not a header's packet among them; and the beginning of
// another stream among its headers' pages, which vorbisfile passes over once and refuses at a second.
// Each file is held to vorbisfile's own count.
TEST(OggFirstLink, TheFramesAreCountedFromTheStreamsOwnAudio) {
    const std::string stereo = crafted::EncodedOgg(2, 44100, 0.4f);
    const std::vector<std::string> pages = crafted::OggPages(stereo);
    const std::vector<std::string> headers = crafted::PacketsOf(pages.at(1));
    ASSERT_EQ(headers.size(), 2u) << "the comments and the set-up on one page";
    // The comments' page flagged as a beginning, so that the beginnings go on after it, then
    // `beginnings` pages of other streams before the set-up's.
    const auto amongHeaders = [&](int beginnings) {
        std::string bytes = pages[0] + crafted::OggPage(1, 0, {headers[0]}, 2);
        for (int b = 0; b < beginnings; ++b) bytes += crafted::OggPage(0x10000 + b, 0, {"x"}, 2);
        bytes += crafted::OggPage(1, 0, {headers[1]});
        for (size_t p = 2; p < pages.size(); ++p) bytes += pages[p];
        return crafted::Renumbered(bytes);
    };
    const std::string late = crafted::WithGranulesMoved(stereo, 100000);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"another stream's page after the last, at a later granule position",
         crafted::Renumbered(crafted::BehindAnOpusPage(stereo) + crafted::OggPage(2, 1000000000, {"x"}))},
        {"a header's packet again before the audio of a stream starting late",
         crafted::Renumbered(crafted::BetweenHeadersAndAudio(late, crafted::OggPage(1, -1, {headers[0]})))},
        {"another stream's beginning among the headers' pages", amongHeaders(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTakenAsVorbisfileTakesThem(c.bytes);
    }
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(cases[1].bytes)).frames,
              ReadOggFirstLink(*SoundFileInMemory(late)).frames);
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(cases[0].bytes)).frames,
              ReadOggFirstLink(*SoundFileInMemory(stereo)).frames);
    const std::string twice = amongHeaders(2);
    EXPECT_FALSE(ReadSeekable(twice).opens);
    EXPECT_EQ(Said(twice), "damaged");
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(twice)).refused, "damaged");
}

// What gives no frame in a row before the Vorbis stream's last page, each a page or a packet vorbisfile
// reads before its next frame: a file an encoder writes holds three (its headers, before its first),
// and a link of more in a row than the bound is refused, before its first frame (whether audio
// follows or not), between two or after its last: a music past its first frames plays up to it. Up to
// it the file plays as it does without them, counted as vorbisfile counts it. Another stream's pages
// after the last page vorbisfile never sees.
TEST(OggFirstLink, WhatGivesNoSoundIsHeldToTheBound) {
    const std::string stereo = crafted::EncodedOgg(2, 44100, 0.4f);
    const std::string withOpus = crafted::BehindAnOpusPage(stereo);  // a page more that gives no frame
    const TSoundPtr alone = LoadSoundFromMemory(stereo);
    ASSERT_TRUE(alone && alone->data);
    const std::string bound = "more than the 16384 pages and packets in a row that give no sound an Ogg file may hold";
    // Pages of 255 empty packets, then one of the rest, the last flagged `lastFlags`.
    const auto emptyPackets = [](int count, int64_t granule = -1, int lastFlags = 0) {
        std::string pages;
        for (; count > 0; count -= 255) {
            const int flags = count <= 255 ? lastFlags : 0;
            pages += crafted::OggPage(1, granule, std::vector<std::string>(std::min(count, 255)), flags);
        }
        return pages;
    };
    const auto pagesOf = [](uint32_t serial, int count, std::vector<std::string> packets) {
        std::string pages;
        for (int p = 0; p < count; ++p) pages += crafted::OggPage(serial, -1, packets);
        return pages;
    };
    // Twenty seconds on pages of six, each packet on a page of its own.
    const std::string pagesOfAudio = crafted::OggOfSilence(20 * 44100);
    struct Case {
        const char* what;
        std::string bytes;
        bool plays;
        // Where it may seek, vorbisfile decodes nothing past thousands of another stream's pages.
        bool seekableDecodes = true;
        const std::string* playsAs = nullptr;  // where not the stereo file
        // Past the bound after its first frames, a music plays up to it.
        bool musicEndsAtTheBound = false;
    };
    const auto between = [](const std::string& ogg, const std::string& pages) {
        return crafted::Renumbered(crafted::BetweenHeadersAndAudio(ogg, pages));
    };
    // After a page of audio, before the next, which goes on with no packet of the one before.
    const auto amongAudio = [](const std::string& ogg, const std::string& pages) {
        std::vector<std::string> all = crafted::OggPages(ogg);
        size_t after = 0;
        while (all.at(after).compare(6, 8, std::string(8, '\0')) == 0 || (all.at(after + 1)[5] & 1) != 0) ++after;
        all.insert(all.begin() + static_cast<ptrdiff_t>(after + 1), pages);
        std::string bytes;
        for (const std::string& page : all) bytes += page;
        return crafted::Renumbered(bytes);
    };
    // After its last packet of audio, before the stream's end, which the last of them marks.
    const auto afterAudio = [&](const std::string& ogg, int count) {
        std::vector<std::string> pages = crafted::OggPages(ogg);
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | static_cast<unsigned char>(pages.back()[6 + i]);
        pages.back() = crafted::WithFlags(pages.back(), 0);
        std::string bytes;
        for (const std::string& page : pages) bytes += page;
        return crafted::Renumbered(bytes + emptyPackets(count, granule, 4));
    };
    // Its last packet no audio, vorbisfile trims no frame from the end.
    const std::string oneAfterAudio = afterAudio(stereo, 1);
    const Case cases[] = {
        {"empty packets up to the bound", between(stereo, emptyPackets(16384 - 3)), true},
        {"an empty packet past it", between(stereo, emptyPackets(16384 - 2)), false},
        {"pages of no packet up to the bound", between(stereo, pagesOf(1, 16384 - 3, {})), true},
        {"a page past it", between(stereo, pagesOf(1, 16384 - 2, {})), false},
        {"another stream's pages up to the bound", between(withOpus, pagesOf(2, 16384 - 4, {"x"})), true, false},
        {"a page past it", between(withOpus, pagesOf(2, 16384 - 3, {"x"})), false},
        {"another stream's pages past it after the last page", crafted::Renumbered(withOpus + pagesOf(2, 16384, {"x"})),
         true},
        // Each frame ends a stretch: a stream beside the sound adds its pages to the next one only.
        {"another stream's pages up to the bound between two of audio",
         amongAudio(crafted::BehindAnOpusPage(pagesOfAudio), pagesOf(2, 16384, {"x"})), true, false, &pagesOfAudio},
        {"a page past it", amongAudio(crafted::BehindAnOpusPage(pagesOfAudio), pagesOf(2, 16385, {"x"})), false, true,
         nullptr, true},
        {"empty packets up to the bound between two pages of audio", amongAudio(pagesOfAudio, emptyPackets(16384)),
         true, true, &pagesOfAudio},
        {"an empty packet past it", amongAudio(pagesOfAudio, emptyPackets(16385)), false, true, nullptr, true},
        {"empty packets up to the bound after the last packet of audio", afterAudio(stereo, 16384), true, true,
         &oneAfterAudio},
        {"an empty packet past it", afterAudio(stereo, 16385), false, true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.plays) {
            EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(c.bytes)).refused, bound);
            if (!c.musicEndsAtTheBound) EXPECT_EQ(Said(c.bytes), bound);
            if (c.musicEndsAtTheBound) ExpectMusicEndsAtTheBound(c.bytes, bound);
            continue;
        }
        ExpectTakenAsVorbisfileTakesThem(c.bytes, c.seekableDecodes);
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes);
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(effect->data->frames,
                  c.playsAs ? LoadSoundFromMemory(*c.playsAs)->data->frames : alone->data->frames);
    }
    // Its headers and what gives no frame after them, and no audio: no frames, up to the bound.
    std::string headers;
    for (const std::string& page : crafted::OggPages(stereo)) {
        if (page.compare(6, 8, std::string(8, '\0')) == 0) headers += page;
    }
    EXPECT_EQ(Said(crafted::Renumbered(headers + emptyPackets(16384 - 3))), "no frames");
    EXPECT_EQ(Said(crafted::Renumbered(headers + emptyPackets(16384 - 2))), bound);
}

// What a music's decoder gives of the music, lap after lap, from its start to its end.
std::vector<float> Played(const TSoundPtr& music, int laps) {
    TStreamDecoder decoder(music->encoded);
    std::vector<float> played;
    for (int lap = 0; lap < laps; ++lap) {
        for (uint64_t from = 0;; from += TStreamDecoder::kWindowFrames) {
            const float* window = decoder.Frames(from, from + TStreamDecoder::kWindowFrames);
            if (!window) break;
            const uint64_t to = std::min(from + TStreamDecoder::kWindowFrames, decoder.Decoded());
            played.insert(played.end(), window, window + (to - from) * static_cast<size_t>(music->encoded->channels));
        }
    }
    return played;
}

// vorbisfile is given the stream's headers on pages of their own, then the file from the page the
// set-up ends on: however the stream's headers share their pages, with each other and with its audio,
// an effect decodes as vorbisfile reading the file itself forward decodes it (as it did as an encoder
// lays them), and a music plays the same at every lap.
TEST(OggFirstLink, TheHeadersAreGivenAsTheyStoodWhateverPagesTheyShare) {
    const std::string ogg = crafted::OggOfNoise(2, 4096);
    const std::vector<std::string> pages = crafted::OggPages(ogg);
    const std::string id = crafted::PacketsOf(pages[0]).at(0);
    const std::vector<std::string> headers = crafted::PacketsOf(pages[1]), audio = crafted::PacketsOf(pages[2]);
    ASSERT_EQ(headers.size(), 2u) << "the comments and the set-up on a page of their own";
    int64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | static_cast<unsigned char>(pages[2][6 + i]);
    // Packets on a page ending at the first page of audio's granule position, then the audio's other pages.
    const auto relaid = [&](std::string first, std::vector<std::string> packets, int flags) {
        packets.insert(packets.end(), audio.begin(), audio.end());
        first += crafted::OggPage(1, granule, packets, flags);
        for (size_t p = 3; p < pages.size(); ++p) first += pages[p];
        return crafted::Renumbered(first);
    };
    const std::string comments = headers[0], setUp = headers[1];
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"as an encoder lays them", ogg},
        {"every header and audio on the beginning page", relaid("", {id, comments, setUp}, 2)},
        {"the identification alone, the others with audio", relaid(pages[0], {comments, setUp}, 0)},
        {"the identification and the comments, the set-up with audio",
         relaid(crafted::OggPage(1, 0, {id, comments}, 2), {setUp}, 0)},
    };
    const TSoundPtr alone = LoadSoundFromMemory(ogg);
    ASSERT_TRUE(alone && alone->data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSoundPtr effect = LoadSoundFromMemory(c.bytes);
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(effect->data->frames, ReadSeekable(c.bytes, true, false).samples);
        EXPECT_EQ(effect->data->frames, alone->data->frames);
        std::string said = "stale";
        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundStreamed, &said);
        ASSERT_TRUE(music && music->encoded) << said;
        std::vector<float> twice = effect->data->frames;
        twice.insert(twice.end(), effect->data->frames.begin(), effect->data->frames.end());
        EXPECT_EQ(Played(music, 2), twice);
    }
}

// A packet of the stream after its headers is held to a megabyte as its pages come: one of a megabyte
// that gives no sound plays as the file does without it, and one a byte past it, of no sound or of
// audio's shape, refuses an effect, and ends a music there past its first frames, said once, or
// refuses it before them.
TEST(OggFirstLink, APacketIsHeldToAMegabyteAsItsPagesCome) {
    const char* const bound = "larger than the 1048576 bytes a packet of an Ogg file may hold";
    const int64_t frames = 10 * 44100;
    const TSoundPtr alone = LoadSoundFromMemory(crafted::OggOfNoiseWith(frames, {}));
    ASSERT_TRUE(alone && alone->data);
    enum class Music { kPlays, kRefused, kEndsAtTheBound };
    struct Case {
        const char* what;
        crafted::LongPacket packet;
        int64_t after;
        Music music;
    };
    const Case cases[] = {
        {"a megabyte that gives no sound", crafted::PacketOfNothing(1 << 20), 5 * 44100, Music::kPlays},
        {"a byte past it", crafted::PacketOfNothing((1 << 20) + 1), 5 * 44100, Music::kEndsAtTheBound},
        {"a byte past it, of audio's shape", crafted::PacketOfNothing((1 << 20) + 1, true), 5 * 44100,
         Music::kEndsAtTheBound},
        {"a byte past it before the first frames", crafted::PacketOfNothing((1 << 20) + 1), 0, Music::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = crafted::OggOfNoiseWith(frames, {.packet = c.packet, .packetAfter = c.after});
        if (c.music == Music::kRefused) {
            EXPECT_EQ(Said(bytes), bound);
            continue;
        }
        std::string refused = "stale";
        const TSoundPtr effect = LoadSoundFromMemory(bytes, 0, &refused);
        EXPECT_EQ(refused, c.music == Music::kPlays ? "" : bound);
        if (c.music == Music::kEndsAtTheBound) {
            ExpectMusicEndsAtTheBound(bytes, bound);
            continue;
        }
        ASSERT_TRUE(effect && effect->data);
        EXPECT_EQ(effect->data->frames, alone->data->frames);
        ExpectTakenAsVorbisfileTakesThem(bytes);
    }
}

// A sound beside a video of 100 frames a second on pages of 10 ms, as a muxer writes them: 18,002
// pages beside 180 s of sound, some hundreds between two of its pages, far past the bound in all, and
// the video's last page after the sound's. The sound is taken, its length and the file vorbisfile is
// given both from its own last page; the claims after that page are counted from it, whatever pages
// of another stream stand between them.
TEST(OggFirstLink, ASoundBesideAVideoIsTakenFromItsOwnPages) {
    const uint64_t frames = 180 * 44100;
    const std::string sound = crafted::OggOfSilence(static_cast<int64_t>(frames));
    const std::string beside = crafted::BesideAVideo(sound, 18002, 100);
    const std::vector<std::string> pages = crafted::OggPages(beside);
    ASSERT_EQ(pages.size(), crafted::OggPages(sound).size() + 18002);
    size_t soundEnd = 0, at = 0;
    for (const std::string& page : pages) {
        at += page.size();
        if (page.compare(14, 4, std::string("\x01\0\0\0", 4)) == 0) soundEnd = at;
    }
    ASSERT_LT(soundEnd, beside.size()) << "a page of the video after the sound's last";
    const OggFirstLink link = ReadOggFirstLink(*SoundFileInMemory(beside));
    EXPECT_EQ(link.refused, "");
    EXPECT_EQ(link.frames, frames);
    EXPECT_EQ(link.end, soundEnd);
    EXPECT_EQ(ReadSeekable(beside).frames, static_cast<int64_t>(frames)) << "as vorbisfile counts it";
    std::string said = "stale";
    const TSoundPtr music = LoadSoundFromMemory(beside, kSoundStreamed, &said);
    ASSERT_TRUE(music && music->encoded) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(music->encoded->frameCount, frames) << "claimed by its last page, read from the file's end";

    // Two claims of 65,307 bytes each, a page of another stream after each, and their bytes there.
    const std::string claim = crafted::BogusPageHeaders(282);
    const std::string claims = claim + crafted::OggPage(3, 0, {"v"}) + claim + crafted::OggPage(3, 0, {"v"});
    EXPECT_EQ(ReadOggFirstLink(*SoundFileInMemory(beside + claims + std::string(65536, 'q'))).refused, kInVain);
}

}  // namespace
