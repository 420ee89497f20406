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

// What a link's Vorbis stream starts with, as a walk read it from the file, once: its headers as
// vorbisfile is given them, and the walk as it stood after them, from which every later walk of the
// link goes on (a music's at each lap). vorbisfile reads the headers' pages, then the file from
// `resumeAt` on, never the stream's own header pages.
struct OggLinkStart {
    // The headers on pages of their own, the last numbered as the page the set-up ended on: the
    // identification and the set-up as libvorbis reads them, to their last bit, a comment header of no
    // comments in place of the stream's (which nothing reads, and which may hold a cover picture), and
    // the packets that page holds after the set-up, as it holds them.
    std::string pages;
    uint64_t resumeAt = 0;
    struct Walked;
    std::shared_ptr<const Walked> walked;
};
// What the start holds as a music plays: its pages, and as much again in vorbisfile, which gathers
// the headers at each lap's start.
int64_t HeldBytes(const OggLinkStart& start);

// The first link of an Ogg Vorbis file walked ahead of vorbisfile, a page of its Vorbis stream at a
// time, as far as is asked: its pages as libogg's sync finds them from the start, its Vorbis
// stream's packets as libogg makes them of the pages, told by their lacing values alone, its three
// headers as libvorbis unpacks them, and what gives no frame, the bytes that are no page and each
// packet's length held to their bounds as they come. No packet is gathered to learn its length: the
// headers alone are gathered, the comments never. vorbisfile is given the headers as the walk read
// them, then the file up to End(), to read forward only: what follows the stream's last page in the
// link, the rest of a chain, and whatever lies past a bound met, it never sees. A music's load walks
// to its first frames alone, and its feed walks on as vorbisfile reads, at every lap, from where the
// load read the headers: the music ends where the walk does.
class OggLinkWalk {
public:
    // Where `stop` is given and set, the walk ends at once, as at the file's end.
    explicit OggLinkWalk(const TSoundFile& file, const std::atomic<bool>* stop = nullptr);
    // A walk going on from `start`, which a walk of the same file read.
    OggLinkWalk(const TSoundFile& file, const OggLinkStart& start, const std::atomic<bool>* stop = nullptr);
    ~OggLinkWalk();
    OggLinkWalk(const OggLinkWalk&) = delete;
    OggLinkWalk& operator=(const OggLinkWalk&) = delete;

    // Walks on to the Vorbis stream's next page in the link; false once the walk has ended: at the
    // link's end (the file's, or the next link's first page), or where vorbisfile is to see no more
    // of it (Refused()).
    bool Step();
    // Walks on until vorbisfile may be given the byte at `offset`, or the walk ends; End() then.
    uint64_t EndPast(uint64_t offset);
    // What vorbisfile may be given: the file up to the end of the stream's last page walked that ends
    // a packet, so that it is given no part of a packet the walk has not taken whole.
    uint64_t End() const;
    // Why the walk ended short of the link's end: a bound passed, said with it (BoundMet()), or
    // kDamagedSound; empty while it goes on, and where it ended at the link's end.
    const std::string& Refused() const;
    bool BoundMet() const;
    // What the walk read of the stream's start, once its headers are read; null before.
    std::shared_ptr<const OggLinkStart> Start() const;

    // Whether vorbisfile's decoding may give a frame: it gives its first at the second packet of audio
    // (where no granule position cuts it away).
    bool MayGiveAFrame() const;
    // The frames of the link walked as vorbisfile counts them (ov_pcm_total): the last page's granule
    // position less where its audio starts.
    uint64_t Frames() const;
    // The frames the link claims, read from the file's end alone, as vorbisfile searching back from
    // it finds them: the granule position of the last page of the stream's serial number in the
    // file's last 256 KB, less where the audio starts; 0 where none stands within them. Each byte of
    // the end is read once, however far the search goes.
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
    // What vorbisfile is given before the file from `start->resumeAt`; null where refused.
    std::shared_ptr<const OggLinkStart> start;
};

// Walks the first link to its end: a sound decoded whole, which is read whole all the same.
OggFirstLink ReadOggFirstLink(const TSoundFile& file);
