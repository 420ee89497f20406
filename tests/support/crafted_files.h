// Small files that claim far more than they hold, made where a test or a benchmark needs them: a
// JPEG header claiming a huge picture, a PNG of one, an Ogg Vorbis stream of silence of any length,
// chained or at any rate, Ogg Vorbis headers of huge codebooks, a WAV of silence, and a font whose metrics make its
// glyphs huge.
#pragma once

#include <cstdint>
#include <string>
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
// The Ogg Vorbis file's bytes with its identification header claiming `rate` frames a second.
std::string WithVorbisRate(std::string ogg, uint32_t rate);
// A chain of `links` such streams one after the other, each of its own serial number.
std::string ChainedOggOfSilence(int links, int64_t framesPerLink);
// Ogg Vorbis headers of a few kilobytes whose setup header holds `books` codebooks (at most 256) of
// 2^23-1 entries each, their lengths in the ordered form, which takes a few bytes a book; nothing follows
// the codebooks, so a decoder that reads them all refuses the stream only after.
std::string OggWithHugeCodebooks(int books);
// A WAV, mono, 16 bits at `rate` frames a second, of `frames` frames of silence: a minute at 44100 is
// 5.3 MB.
std::string WavOfSilence(int64_t frames, uint32_t rate = 44100);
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
};
// Ogg Vorbis headers, the audio none, whose set-up header holds `books`, then a small book of its own
// and the least rest a decoder opens (a floor, a residue, a mapping and a mode, on that last book).
// Its count of books says `countPast` more than it holds.
std::string OggWithCodebooks(const std::vector<Codebook>& books, int countPast = 0);
// Page headers whose CRCs are wrong, as many as `bytes` hold: each claims 255 segments of 255 bytes,
// 65 KB that are not there.
std::string BogusPageHeaders(size_t bytes);
// The Ogg file's bytes with `between` put after the pages of its headers, before its audio.
std::string BetweenHeadersAndAudio(std::string ogg, const std::string& between);
// The Ogg file's bytes behind the beginning page of an Opus stream, as a file of both streams has it.
std::string BehindAnOpusPage(const std::string& ogg);
// The Ogg Vorbis file libvorbisenc makes of a second of a chord at `rate` in `channels` channels at
// `quality` (-0.1 to 1): its set-up header is the encoder's for those.
std::string EncodedOgg(int channels, int rate, float quality);

}  // namespace crafted
