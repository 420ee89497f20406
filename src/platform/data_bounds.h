// The largest file of each kind the game reads from its data folder, each written once, here.
// A file over its kind's bound is damaged: it is refused at its size, before any of it is read
// (ReadFileUpTo, files.h), where a sparse file of a gigabyte would hold start-up for seconds and
// take its size in memory. Each bound stands far above the largest of its kind that the shipped
// data holds, so that a pack of someone's own has room. The per-user files' bounds stand beside
// the code that writes them (kMaxPreferencesBytes, kMaxPlayerFileBytes, kMaxSavedGameBytes).
#pragma once

#include <cstdint>
#include <string>

// A pack's XML files (info.xml, levels.xml, images.xml, the sprite files, ...) and the game's own
// list of sounds, which is written as a pack's is. The shipped largest, the classic pack's
// sprites/bricks.xml, is 64 KB; a pack of tens of thousands of pieces stays under a few MB.
constexpr int64_t kMaxPackXmlBytes = int64_t{16} << 20;
// A level file: the shipped ones are under 7 KB, and a field filled with the smallest bricks,
// some 150 bytes each in the file, with thousands more stacked in the editor's overlay modes,
// stays under 1 MB.
constexpr int64_t kMaxLevelBytes = int64_t{4} << 20;
// A PNG or JPEG picture: the shipped largest, data/images/title.png, is 781 KB. A background
// photograph of several times the screen's size stays under a few MB.
constexpr int64_t kMaxPictureBytes = int64_t{16} << 20;
// A TrueType font: the shipped DejaVuSans.ttf is 760 KB, and a font of many scripts some 20 MB.
constexpr int64_t kMaxFontBytes = int64_t{32} << 20;
// A WAV or Ogg Vorbis sound effect, read whole and decoded whole into memory: the shipped largest is
// 84 KB. A music's file is read a stretch at a time as it plays, and is held to no size but its
// format's.
constexpr int64_t kMaxSoundBytes = int64_t{32} << 20;

// What a file within its size may still cost once decoded is bounded too, by what the game does
// with it: a small file can claim far more than it holds (a JPEG header of 161 bytes claims a
// picture of a gigabyte, an Ogg file of 4 MB an hour of sound), so each claim is looked at before
// anything is decoded or reserved for it, and what is decoded is held to it as it comes.
//
// A picture: decoded, it takes 4 bytes a pixel, and its frames as much again. The game draws on
// a screen of at most 4K (3840x2160, 8294400 pixels): a background drawn across it needs no
// more, and a strip of sprites holds 128 frames of 256x256 within it. The shipped largest is
// 1024x768. A side is held to 16384, the widest texture the graphics drivers take.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 23;
constexpr int kMaxPictureSide = 16384;
// A progressive JPEG is read whole, scan after scan, before its first row is given, and each scan
// is a pass over every block of the picture: 20,000 scans of a picture at the bound above took 25 s
// of the processor in a file of 416 KB. libjpeg's own scripts write 10 scans for colour and 6 a
// component otherwise (24 for CMYK), and the scan searches of the optimising encoders keep to a
// few dozen; libjpeg-turbo's own tools refuse past a limit their user sets ("-maxscans"). A
// picture of more scans than this is damaged, refused as the scan past it starts.
constexpr int kMaxJpegScans = 100;
// A sound effect (every sound but music) is decoded whole, 4 bytes a sample: a minute at the
// game's own rate, 21 MB in stereo, where the shipped longest is a second long. Music is read and
// decoded as it plays, and holds only its ring of frames and its decoder's.
constexpr int64_t kMaxSoundEffectFrames = int64_t{60} * 44100;
// A pack's pictures and sounds together, as one load of the pack holds them: each file decoded once
// (4 bytes a pixel), each picture's frames as much again, each effect's samples (4 bytes a sample)
// and what each music holds as it plays (MusicMemoryBytes, platform/audio.h: 0.8 MB in stereo),
// never its file. The shipped classic pack's take 6.1 MB: 95 pictures of 0.3 MB decoded and as much
// again in frames, 2.5 MB of effects and 3.1 MB for its four tracks. The bound holds that,
// beside it a picture at its own bound (a background across a 4K screen, 67.1 MB decoded and cut),
// and room to spare; many small files listed or made to decode to pictures at their bound would
// otherwise take gigabytes.
constexpr int64_t kMaxPackMediaBytes = int64_t{96} << 20;
// A sound's rate, in frames a second: the mixer steps through a sound at its rate, so a stream
// claiming two billion frames a second decodes tens of thousands of frames for each one played. The
// rates sound is made at run from 8000 (a telephone's) to 192000 (a studio's fastest); the shipped
// sounds are at 22050 and 44100.
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 192000;
// An Ogg Vorbis stream's codebooks, which its decoder unpacks as it opens the stream: a byte for each
// entry and a codeword for each used, and a float for each dimension of each entry of the books with a
// lookup. Their set-up header writes an entry in as little as a bit, or a run of millions of entries in
// a few bytes, so 64 books of 2^23-1 entries in 4 KB took 540 MB. The encoders' largest, stereo at
// 32000 a second, hold 11813 entries and 61254 values; the shipped music 11241 and 60710. The bounds
// stand some twenty times above, where what they cost the decoder stays within a few megabytes.
constexpr int64_t kMaxVorbisCodebookEntries = int64_t{1} << 18;
constexpr int64_t kMaxVorbisCodebookValues = int64_t{1} << 20;
// The rest of the set-up the decoder builds from as it starts: of its floors, residues, mappings and
// modes only the residues' maps of partition classes grow with what the file sets, a pointer, an
// allocation and a number for each dimension of each class, partitions to the power of the
// dimensions of the book that names them (one book of 2^18 entries in 3 dimensions named by 64
// residues made 670 MB). libvorbisenc writes at most 400 such numbers, at every quality, mono or
// stereo, from 8000 to 192000 a second (two residues of 10 partitions in 2 dimensions); the bound
// stands over a hundred times above, where they cost the decoder under 3 MB.
constexpr int64_t kMaxVorbisResidueMapValues = int64_t{1} << 16;
// A comment header's comments, which libvorbis keeps each in an allocation of its own, 44 bytes for
// an empty one: 8 million of them in a header of 32 MB took 350 MB. Files hold tens (a cover
// picture is one long comment, its length bounded by the pack's); the bound costs under 3 MB. The
// game now reads the comments as they come and hands libvorbis none of them, and keeps the bound, so
// that what a file is said to be stays what it was.
constexpr int64_t kMaxVorbisComments = int64_t{1} << 16;
// What an Ogg file's reading may find in vain before its first link's last page: the bytes passed
// over between pages, and what each capture pattern that proved no page claimed (its CRC wrong, or
// noise that reads as a page's start), which the reader checked a CRC over, up to 65 KB each; the
// bytes of a damaged page are counted once. vorbisfile reads them again at every open, and the music
// opens again at every loop: 32 MB of page headers whose CRCs are wrong, each claiming 65 KB, took a
// minute of the processor. An encoder writes none; a page damaged in a copy stays within, up to the
// longest page there is (65,307 bytes). What follows the last page vorbisfile is never given, and it
// counts for nothing, but where its claims alone pass the allowance: the reading ahead could tell
// whether a page of the link follows them only by checking each one's CRC, and refuses the file there.
constexpr int64_t kMaxOggBytesInVain = int64_t{64} << 10;
// The pages and packets in a row of an Ogg file's first link that give its sound no frame, from one
// packet of audio to the next, or before the first: its Vorbis stream's packets that are no audio (its
// three headers; an empty packet, a header's again, one of a mode its set-up lacks; a hole where
// pages are missing) and the pages that end none of its packets (another stream's, or one of its own
// holding none or a part of one). vorbisfile reads each before it gives the next frame, and the music
// opens again at every loop: 33 MB of pages of 255 empty packets, 30 million of them before 1.2 s of
// audio, held the decoder 0.8 to 2 s before its first frame at each open. An encoder writes three (the
// headers), none between the headers and the audio; a video beside the sound some hundreds between
// two of its pages, whatever its length (18,002 pages of 10 ms beside 180 s of sound). The walk
// refuses a link past the bound, where a piece costs vorbisfile 25 to 125 ns: under 2 ms at a time.
constexpr int64_t kMaxOggPiecesWithoutSound = int64_t{1} << 14;
// The streams side by side in an Ogg file's first link, each begun by a page of its own before any
// other page: vorbisfile looks each beginning's serial number up among those before it, so its work
// grows as their square (80,000 beginning pages in 2.3 MB took a second of the processor at each open,
// and the music opens again at every loop; 32 MB of them would take minutes). A file holds one, or a
// few beside its sound (pictures, subtitles in some languages, an index).
constexpr int64_t kMaxOggStreams = 256;
// A packet of an Ogg file's Vorbis stream after its headers, which vorbisfile gathers whole before it
// decodes or passes it over: a packet of 200 MB that gives no sound, within every bound above (a
// packet may span 16,384 pages, a gigabyte), took its size twice. An audio packet of the format holds
// a block of at most 8192 frames, a few kilobytes at the encoders' best quality; a megabyte is
// generous. The walk ends the link where a packet runs past the bound, before vorbisfile is given it.
// The headers are held to the pack's bound (PastThePacksBound): a cover picture in the comments
// takes megabytes.
constexpr int64_t kMaxOggPacketBytes = int64_t{1} << 20;
// A font's glyphs are rendered at the size the game asks for, and a glyph of a face stands within
// an em or two. A face whose metrics make one larger than 4 ems a side is damaged (its head
// table's units per em set to 16 instead of 2048 makes every glyph 128 times its size, gigabytes
// of glyphs), and is refused before its glyphs are rendered.
constexpr int kMaxGlyphEms = 4;

// How every refusal at a bound is said after the file's name, whatever the kind: "larger than the
// 16777216 bytes a file of its kind may hold".
inline std::string BeyondBound(const std::string& measure, int64_t bound, const std::string& unitsOf) {
    return measure + " than the " + std::to_string(bound) + " " + unitsOf + " may hold";
}
// What a pack's picture or sound is said to be where, with it, the pack's would pass their bound;
// and a music's header, which the music holds as it plays, larger than that bound.
inline std::string PastThePacksBound() {
    return BeyondBound("with it, the pack's pictures and sounds decoded would be larger", kMaxPackMediaBytes,
                       "bytes a pack's pictures and sounds");
}
// What a file over its kind's size bound is said to be, that bound named.
inline std::string LargerThanItsKind(int64_t maxBytes) {
    return BeyondBound("larger", maxBytes, "bytes a file of its kind");
}
// The strings of every language (data/strings.xml): 12 KB for the shipped three languages.
constexpr int64_t kMaxStringsBytes = int64_t{1} << 20;
// The error codes' table in every language (data/errorcodes.xml): 4 KB shipped.
constexpr int64_t kMaxErrorCodesBytes = int64_t{256} << 10;
// The default preferences (data/default_prefs.xml), 1 KB shipped: the first run copies them as
// the player's own, which are read back up to kMaxPreferencesBytes (universe/prefs.h), the same.
constexpr int64_t kMaxDefaultPrefsBytes = int64_t{16} << 10;
