// The reading of an Ogg Vorbis file ahead of vorbisfile: what of the file vorbisfile is given, and
// whether it is given any of it, read from its file a stretch at a time. Never included by game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio.h"
#include "platform/refusal.h"

// The first link of an Ogg Vorbis file, read as vorbisfile reads it before vorbisfile sees any of
// it: its pages as libogg's sync finds them from the start, its Vorbis stream's three headers as
// libvorbis unpacks them, and the frames it holds. vorbisfile is given the file up to `end`, the end
// of the Vorbis stream's last page in the link, to read forward only: the rest of a chain, and
// whatever follows the last page, it never sees.
struct OggFirstLink {
    uint64_t end = 0;
    // The frames of the link as vorbisfile counts them (ov_pcm_total): its last page's granule
    // position less where its audio starts.
    uint64_t frames = 0;
    // Why vorbisfile is to see none of the file (a bound passed, said with it, or kDamagedSound);
    // empty where it may open the link.
    std::string refused;
    // Its Vorbis stream's packets of audio.
    uint64_t audioPackets = 0;
    // Whether vorbisfile's decoding may give a frame: it gives its first at the second packet of audio
    // (where no granule position cuts it away).
    bool MayGiveAFrame() const { return audioPackets >= 2; }
};

OggFirstLink ReadOggFirstLink(const TSoundFile& file);
