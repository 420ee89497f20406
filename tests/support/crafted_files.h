// Small files that claim far more than they hold, made where a test or a benchmark needs them: a
// JPEG header claiming a huge picture, a PNG of one, an Ogg Vorbis stream of silence of any length,
// chained or at any rate, Ogg Vorbis headers of huge codebooks, a WAV of silence, and a font whose metrics make its
// glyphs huge. And PNGs whose text or image data inflate far past their picture, and JPEGs of kinds
// libjpeg does not decode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace crafted {

// A JPEG of a few hundred bytes: an 8x8 grey picture whose header claims width x height.
std::string JpegClaiming(int width, int height);
// A whole JPEG of width x height of grey noise, which compresses poorly, so that cut short it
// lacks most of its rows.
std::string NoisyJpeg(int width, int height);
// A whole grey PNG of width x height, all black: 16384x4096 takes some 70 KB.
std::string BlackPng(int width, int height);
// Ogg Vorbis, mono, 44100 frames a second, of `frames` frames of silence: one silent packet of an
// encoded second, repeated, so that an hour takes a few megabytes and milliseconds to make. Its
// last page claims `claimedFrames` (by default the frames it holds): a stream may claim less than
// it holds.
std::string OggOfSilence(int64_t frames, int64_t claimedFrames = -1);
// A packet of any length, written on pages as they are made, never held whole: `head`, then bytes of
// 'p' up to `bytes` in all, then `tail`.
struct LongPacket {
    std::string head;
    uint64_t bytes = 0;
    std::string tail;
};
// A comment header of one comment, `bytes` long in all: a cover picture, as a tagger writes one.
LongPacket CoverComments(uint64_t bytes);
// A packet `bytes` long that gives no sound (its first bit set, as a header's), or, `audio`, one a
// decoder takes for audio (of its first mode).
LongPacket PacketOfNothing(uint64_t bytes, bool audio = false);
// What a music of noise holds beside its noise: a comment header of its own in place of the encoder's,
// the encoder's set-up header followed by bytes of nothing (which no decoder reads) up to
// `setUpBytes`, and a packet among the audio, on pages of its own, before the first packet of audio
// that ends at `packetAfter` frames or past them (0: before the first).
struct AmongTheNoise {
    std::optional<LongPacket> comments;
    uint64_t setUpBytes = 0;
    std::optional<LongPacket> packet;
    int64_t packetAfter = 0;
};
// Writes at `path` Ogg Vorbis of `channels` at `rate`, of `frames` frames of noise: one packet of
// noise encoded at the highest quality, repeated, some 1.4 KB for 1024 frames in stereo at 44100, so
// that a file of tens of megabytes takes a second to make, and is never held whole; and `among` it.
void WriteOggOfNoise(const std::string& path, int channels, int rate, int64_t frames, const AmongTheNoise& among = {});
// The same in memory, in stereo at 44100.
std::string OggOfNoiseWith(int64_t frames, const AmongTheNoise& among);
// The Ogg Vorbis file's bytes with its identification header claiming `rate` frames a second.
std::string WithVorbisRate(std::string ogg, uint32_t rate);
// A chain of `links` such streams one after the other, each of its own serial number.
std::string ChainedOggOfSilence(int links, int64_t framesPerLink);
// Ogg Vorbis headers of a few kilobytes whose setup header holds `books` codebooks (at most 256) of
// 2^23-1 entries each, their lengths in the ordered form, which takes a few bytes a book; nothing follows
// the codebooks, so a decoder that reads them all refuses the stream only after.
std::string OggWithHugeCodebooks(int books);
// How a WAV's samples are coded: 16-bit PCM, a-law, or IMA ADPCM in blocks of 505 frames.
enum class WavCoding { kPcm16, kALaw, kImaAdpcm };
// A WAV, mono, at `rate` frames a second, of `frames` frames of silence: of 16 bits, a minute at 44100
// is 5.3 MB; of IMA ADPCM, as many whole blocks as hold the frames.
std::string WavOfSilence(int64_t frames, uint32_t rate = 44100, WavCoding coding = WavCoding::kPcm16);
// A BDF font of one glyph, of bitmaps of 10 pixels alone: FreeType reads it, and sizes it at 10
// pixels only.
std::string BitmapFontOf10Pixels();
// The font's bytes with its head table's units per em set to `unitsPerEm`.
std::string WithUnitsPerEm(std::string font, int unitsPerEm);

// A flat grey progressive JPEG of side x side whose first AC scan is repeated until the file holds
// `scans` scans: a few bytes a scan, each a pass of the decoder over every block of the picture.
std::string JpegOfScans(int side, int scans);
// A baseline CMYK JPEG of width x height as an Adobe tool writes one, its inks stored inverted
// (0 is full ink): `inks` holds 4 bytes a pixel, C, M, Y and K, as stored.
std::string CmykJpeg(int width, int height, const std::vector<uint8_t>& inks);
// The font's bytes with the first glyph after .notdef that is drawn by outline made tall and kept
// narrow: one of its points' vertical steps set to 30000 units, which moves the points after it
// up by as much. Its line and its width stay what they were.
std::string WithATallGlyph(std::string font);

// A PNG's bytes with `count` compressed text chunks of `type` ("zTXt" or "iTXt") put before its
// image data, each inflating to 8 MiB of zeros from some 8 KB: 998 of them take 8 MB.
std::string WithTextChunks(const std::string& png, const char* type, int count);
// A grey PNG, black or of noise (the same noise interlaced or not), of a pixel by default.
struct GreyPicture {
    int width = 1;
    int height = 1;
    bool interlaced = false;
    bool noise = false;
};
// The PNG of `picture` whose image data goes on past its last row with `zeros` bytes of zeros, in
// blocks of 8 MiB, each deflated once and its bytes repeated in an image data chunk of its own: 14 GB
// of zeros after a pixel's row take 14 MB.
std::string PngOfZerosAfterItsRows(int64_t zeros, const GreyPicture& picture = {});
// An 8x8 grey JPEG whose frame header is made a frame of `marker` (0xc0 baseline, 0xc3 lossless,
// 0xc5 hierarchical; any other marker code too) with `precision` bits a sample: libjpeg refuses one
// it does not decode as it reads the header.
std::string JpegOfFrame(int marker, int precision);
// ---------------------------------------------------------------------------
// Ogg Vorbis set-up headers of any shape, and bytes that are no page.

// A codebook as a set-up header writes it. Its lengths are written in the form asked, every length
// the least that gives each entry a codeword of its own (every other entry unused where sparse);
// a lookup stores its values as zeros.
struct Codebook {
    enum Lengths { kOrdered, kEveryEntry, kSparse };
    uint32_t dims = 1;
    uint32_t entries = 2;
    Lengths lengths = kOrdered;
    int lookup = 0;  // 0, 1 or 2
    int valueBits = 1;
    // Where given, the ordered lengths as they are written: the first, and how many entries have each
    // length from it up, a bit longer each run.
    int firstLength = 0;
    std::vector<uint32_t> runs{};
};
// Ogg Vorbis headers, the audio none, whose set-up header holds `books`, then a small book of its own
// and the least rest a decoder opens (a floor, a residue, a mapping and a mode, on that last book).
// Its count of books says `countPast` more than it holds.
std::string OggWithCodebooks(const std::vector<Codebook>& books, int countPast = 0);
// The rest of a set-up header after its codebooks, field by field as a decoder reads it; a book is
// named by its place among the set-up's. Each list is written with its count, and must hold one at
// least. By default, the least a decoder opens: a floor of the second type of no partitions, a
// residue of no stages classified by the first book, a mapping on them and a mode on that.
struct Floor {
    int type = 1;
    // Of the first type: its order, rate and bark map, and its books.
    int order = 2, rate = 22050, barkMap = 64;
    std::vector<int> books{0};
    // Of the second type: each partition's class; each class's dimensions, subclasses (as bits), master
    // book where it has subclasses, and each subclass's book (-1 for none); the posts' bits and posts.
    struct Class {
        int dims = 1;
        int subclassBits = 0;
        int master = 0;
        std::vector<int> books{-1};
    };
    std::vector<int> partitionClasses{};
    std::vector<Class> classes{};
    int rangeBits = 1;
    std::vector<int> posts{};
};
struct Residue {
    int type = 0;
    int partitions = 1;
    int classBook = 0;
    std::vector<int> cascades{};    // each partition's stages, as bits; none where shorter
    std::vector<int> stageBooks{};  // the book of every stage, partition after partition
};
struct Mapping {
    int type = 0;
    std::vector<std::pair<int, int>> coupling{};       // a magnitude channel and an angle channel each
    int reserved = 0;                                  // two bits
    std::vector<int> channelSubmaps{};                 // written where there are several submaps
    std::vector<std::pair<int, int>> submaps{{0, 0}};  // each one's floor and residue
};
struct Mode {
    int isLong = 0;
    int window = 0;
    int transform = 0;
    int mapping = 0;
};
struct SetUp {
    std::vector<Codebook> books{Codebook{}};
    std::vector<int> timeTypes{0};
    std::vector<Floor> floors{Floor{}};
    std::vector<Residue> residues{Residue{}};
    std::vector<Mapping> mappings{Mapping{}};
    std::vector<Mode> modes{Mode{}};
    bool endBit = true;
};
// Ogg Vorbis headers, the audio none, of `channels` channels and that set-up header, less its last
// `cutBytes` bytes.
std::string OggWithSetUp(const SetUp& setUp, int channels = 1, size_t cutBytes = 0);
// The Ogg Vorbis headers' pages followed by the audio pages of the Ogg file `ogg` (those after its
// headers'), which its headers decode as they may.
std::string FollowedByAudio(const std::string& headers, const std::string& ogg);
// Ogg Vorbis headers whose set-up holds one book of 2^18 entries in 3 dimensions (the codebooks'
// bound) and `residues` residues of 64 partitions classified by it, then 0.05 s of audio: a map of
// 64^3 classes a residue, which the decoder builds as it starts, 10 MB each.
std::string OggWithHugeResidueMaps(int residues);
// A comment header of a vendor's name and `count` comments of `length` bytes each, its count
// written as `claimed` where given, then the set bit where `endBit`.
std::string CommentHeader(uint32_t count, uint32_t length = 0, int64_t claimed = -1, bool endBit = true);
// Ogg Vorbis headers, the audio none, whose comment header is `comments`.
std::string OggWithComments(const std::string& comments);
// The Ogg Vorbis file's bytes with its identification header's bytes from `at` (its type byte is at 0)
// replaced by `bytes`.
std::string WithIdentification(std::string ogg, size_t at, const std::string& bytes);
// The Ogg file's bytes with every granule position of its audio pages moved by `frames`, to 0 at the
// least: a stream cut from a longer one starts at a later position, one whose start is to be trimmed
// at an earlier.
std::string WithGranulesMoved(std::string ogg, int64_t frames);
// The Ogg file's bytes with a page of a stream of its own put before its last page, 65 KB long; in
// its body, at the end, stands the start of a page that holds the rest of it and the last page in
// its own body. Read from the start, the file holds the pages it had and the one put in; searched
// back from 64 KB before its end, its last page is that hidden one. The last page must take 511
// bytes at least.
std::string WithAPageHiddenAtItsEnd(std::string ogg);
// Page headers whose CRCs are wrong, as many as `bytes` hold: each claims 255 segments of 255 bytes,
// 65 KB that are not there.
std::string BogusPageHeaders(size_t bytes);
// The Ogg file's bytes with `between` put after the pages of its headers, before its audio.
std::string BetweenHeadersAndAudio(std::string ogg, const std::string& between);
// The Ogg file's bytes behind the beginning page of an Opus stream, as a file of both streams has it.
std::string BehindAnOpusPage(const std::string& ogg);
// The Ogg file's bytes with `streams` beginning pages of streams of their own, a byte each, after its
// first page: 29 bytes a stream.
std::string WithBeginnings(const std::string& ogg, int streams);
// The Ogg Vorbis file libvorbisenc makes of a second of a chord at `rate` in `channels` channels at
// `quality` (-0.1 to 1): its set-up header is the encoder's for those.
std::string EncodedOgg(int channels, int rate, float quality);
// The same of a second whose channel c's value at frame i is `sample(c, i)`.
std::string EncodedOgg(int channels, int rate, float quality, const std::function<float(int, int)>& sample);
// The Ogg Vorbis file's bytes with some `bytes` of pages of its stream put before its audio, each of
// 255 packets of no byte: packets that give no frame, 282 bytes a page, which a decoder reads through
// one by one before the first frame, and again at every new start.
std::string WithFramelessPages(std::string ogg, int64_t bytes);
// The Ogg file's bytes with the granule position of its first audio page, or of its last page, set to
// `granule`.
std::string WithGranuleOfPage(std::string ogg, bool last, int64_t granule);
// The Ogg Vorbis file libvorbisenc makes of `seconds` of stereo noise at 44100 at its best quality,
// some 60 KB a second, its audio on pages of `pageBytes` or a little more, as many as 255 lacing values
// hold (65 KB at most), as a muxer told to write pages of a duration writes them.
std::string OggOfNoise(int seconds, long pageBytes);

// Pages made and changed at will. A page of the stream of `serial` at `granule` (-1 where no packet
// ends on it) holding `packets` whole, flagged with `flags` (2 begins a stream, 4 ends it); its
// sequence number 0 (Renumbered numbers it).
std::string OggPage(uint32_t serial, int64_t granule, const std::vector<std::string>& packets, int flags = 0);
// The pages of an Ogg file that holds nothing else.
std::vector<std::string> OggPages(const std::string& ogg);
// The packets a page holds, each ending on it.
std::vector<std::string> PacketsOf(const std::string& page);
// The Ogg file's pages with their flags set to `flags`.
std::string WithFlags(std::string page, int flags);
// The Ogg file's pages numbered again in their order, each stream's from 0, their checksums set.
std::string Renumbered(std::string ogg);
// A PNG of a pixel whose image data goes on after its row, as a stored block of zeros in a chunk of
// its own, so that `bytes` are read after the row: the checksum of the row's chunk, then the header,
// the data and the checksum of that chunk.
std::string PngOfBytesAfterItsRow(size_t bytes);

// ---------------------------------------------------------------------------
// WAVs of any speakers, as ordinary tools write them, and a stream beside an Ogg Vorbis sound.

// A chunk of a WAV: its id, its size and its body, padded to an even length.
std::string WavChunk(const std::string& id, const std::string& body);
// A WAV of those chunks after its RIFF header, whose size is theirs.
std::string WavOfChunks(const std::string& chunks);
// How a WAV's sizes are written: as they are, or as a tool writing to a pipe leaves them, unable to
// go back: ffmpeg's 0xFFFFFFFF for the RIFF's and the data's, after a LIST of its name; SoX's nearly
// 2 GB (the whole frames within 0x7FFFF000 for the data, the RIFF's as much more as its chunks take)
// and, where its format is extensible, a fact chunk of as many frames.
enum class WavSizes { kWritten, kFfmpegToAPipe, kSoxToAPipe };
// A WAV of 16-bit PCM at 44100 frames a second of `frames` frames, channel c's value at frame i
// `sample(c, i)`: extensible, with `mask` as its channel mask, where it has one or more than two
// channels, as both tools write it.
std::string WavOfSpeakers(int channels, uint32_t mask, int frames, const std::function<float(int, int)>& sample,
                          WavSizes sizes = WavSizes::kWritten);
// The Ogg file's bytes beside a stream of its own of `pages` pages, as a video's beside its sound: a
// page that begins it before the sound's first, then pages of a packet of a byte each, `perSecond` a
// second, each before the first audio page that ends after its time, those past the sound after its
// last page; the last ends the stream. A page's granule position is its number.
std::string BesideAVideo(const std::string& ogg, int pages, int perSecond);

}  // namespace crafted
