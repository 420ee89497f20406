// Small files that claim far more than they hold, made where a test or a benchmark needs them: a
// JPEG header claiming a huge picture, a PNG of one, an Ogg Vorbis stream of silence of any length,
// chained or at any rate, Ogg Vorbis headers of huge codebooks, a WAV of silence, and a font whose metrics make its
// glyphs huge. And PNGs whose text or image data inflate far past their picture, and JPEGs of kinds
// libjpeg does not decode.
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

}  // namespace crafted
