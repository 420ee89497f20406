// A pack's pictures and sounds as one load of the pack decodes them: each file once, shared by every
// name that lists it, and all of them together within the pack's bound (kMaxPackMediaBytes).
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/image.h"

// What one load has decoded so far, and how much of the pack's bound it has taken.
struct PackMediaState;

// While one lives (one pack's load), the two loaders below share what they decode by file (its device
// and inode) and count it against the pack's bound. Outside one, each loads on its own.
class PackMediaLoad {
public:
    PackMediaLoad();
    ~PackMediaLoad();
    PackMediaLoad(const PackMediaLoad&) = delete;
    PackMediaLoad& operator=(const PackMediaLoad&) = delete;

private:
    std::unique_ptr<PackMediaState> outer_;  // the load this one stands inside, held aside while it lives
};

// A picture whole (frames 1, with `flags` as LoadImage takes them) or a strip of `frames` cells of
// cellW x cellH (as LoadAnimImage cuts it, masked and filtered), `refused` as they set it, or saying
// the picture holds too few cells of that size. Each name
// gets its own result but for the same file, cut the same way, which names share. The picture that
// would take the pack past its bound is refused, that said in `refused`; after it every picture and
// sound of the load is null, with nothing said (PackMediaRefused).
TImagePtr LoadPackImage(const std::string& path, int flags, int frames, int cellW, int cellH, std::string* refused);
// A sound as LoadSound loads it, with its own loop flag; the decoded samples (or the music's file)
// shared, and bounded as a picture is. A file refused is said in `refused` to the first name that
// lists it alone, as music or as an effect: the others are null with nothing said.
TSoundPtr LoadPackSound(const std::string& path, int flags, std::string* refused);
// Whether the load has passed its bound, said once already for the file that passed it.
bool PackMediaRefused();
