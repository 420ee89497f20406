// The reading of an Ogg Vorbis file ahead of vorbisfile: what of the file vorbisfile is given, and
// whether it is given any of it. Never included by game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a sound of its own says of an Ogg Vorbis file it cannot read: headers that do not read to
// their end, no Vorbis stream, or headers vorbisfile refuses.
inline const char* const kDamagedSound = "damaged";

// The first link of an Ogg Vorbis file, read as vorbisfile reads it before vorbisfile sees any of
// it: its pages as libogg's sync finds them from the start, its Vorbis stream's three headers as
// libvorbis unpacks them, and the frames it holds. vorbisfile is given the file up to `end`, the end
// of the Vorbis stream's last page in the link, to read forward only: the rest of a chain, and
// whatever follows the last page, it never sees.
struct OggFirstLink {
    size_t end = 0;
    // The frames of the link as vorbisfile counts them (ov_pcm_total): its last page's granule
    // position less where its audio starts.
    uint64_t frames = 0;
    // Why vorbisfile is to see none of the file (a bound passed, said with it, or kDamagedSound);
    // empty where it may open the link.
    std::string refused;
    // Its Vorbis stream's packets of audio: vorbisfile's decoding gives its first frame at the second
    // (where no granule position cuts it away).
    uint64_t audioPackets = 0;
};

OggFirstLink ReadOggFirstLink(const std::string& bytes);
