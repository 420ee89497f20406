// The reading of an Ogg Vorbis file ahead of vorbisfile: what of the file vorbisfile is given, and
// whether it is given any of it, read from its file a stretch at a time. Never included by game code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/refusal.h"

// The first link of an Ogg Vorbis file walked ahead of vorbisfile, a page of its Vorbis stream at a
// time, as far as is asked: its pages as libogg's sync finds them from the start, its Vorbis
// stream's three headers as libvorbis unpacks them, and what gives no frame and the bytes that are
// no page held to their bounds as they come. vorbisfile is given the file up to End(), to read
// forward only: what follows the stream's last page in the link, the rest of a chain, and whatever
// lies past a bound met, it never sees. A music's load walks to its first frames alone, and its feed
// walks on as vorbisfile reads, at every lap: the music ends where the walk does.
class OggLinkWalk {
public:
    // Where `stop` is given and set, the walk ends at once, as at the file's end.
    explicit OggLinkWalk(const TSoundFile& file, const std::atomic<bool>* stop = nullptr);
    ~OggLinkWalk();
    OggLinkWalk(const OggLinkWalk&) = delete;
    OggLinkWalk& operator=(const OggLinkWalk&) = delete;

    // Walks on to the Vorbis stream's next page in the link; false once the walk has ended: at the
    // link's end (the file's, or the next link's first page), or where vorbisfile is to see no more
    // of it (Refused()).
    bool Step();
    // Walks on until vorbisfile may be given the byte at `offset`, or the walk ends; End() then.
    uint64_t EndPast(uint64_t offset);
    // What vorbisfile may be given: the file up to the end of the stream's last page walked.
    uint64_t End() const;
    // Why the walk ended short of the link's end: a bound passed, said with it (BoundMet()), or
    // kDamagedSound; empty while it goes on, and where it ended at the link's end.
    const std::string& Refused() const;
    bool BoundMet() const;

    // Its Vorbis stream's packets of audio walked.
    uint64_t AudioPackets() const;
    // Whether vorbisfile's decoding may give a frame: it gives its first at the second packet of audio
    // (where no granule position cuts it away).
    bool MayGiveAFrame() const { return AudioPackets() >= 2; }
    // The frames of the link walked as vorbisfile counts them (ov_pcm_total): the last page's granule
    // position less where its audio starts.
    uint64_t Frames() const;
    // The frames the link claims, read from the file's end alone, as vorbisfile searching back from
    // it finds them: the granule position of the last page of the stream's serial number in the
    // file's last 256 KB, less where the audio starts; 0 where none stands within them.
    uint64_t ClaimedFrames() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole of the first link, walked to its end.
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

// Walks the first link to its end: a sound decoded whole, which is read whole all the same.
OggFirstLink ReadOggFirstLink(const TSoundFile& file);
