// Music read from its file as it plays: however long its file, and whatever one of its packets or
// headers holds, what the game holds stays what a short one takes, from its start and at its last
// minute; what a load reads is what starts it and its length's claim, each byte once; the file replaced
// or removed as it plays changes nothing that plays, one cut short ends the music where its reading
// fails, and one whose reads all fail cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/data_bounds.h"
#include "support/child.h"
#include "support/crafted_files.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// The process's resident memory in bytes, as the system counts it: now, or at its peak ("VmHWM:").
int64_t Resident(const std::string& field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stoll(line.substr(field.size())) * 1024;
    }
    return -1;
}

std::string Le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A WAV of 16-bit stereo at 44100 whose data, `frames` frames of silence, is a hole in the file: RIFF,
// or RF64 with its sizes in its ds64 chunk.
void WriteWavOfAHole(const std::string& path, uint64_t frames, bool rf64) {
    const uint64_t data = frames * 4;
    const std::string fmt =
        "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(kRate, 4) + Le(kRate * 4, 4) + Le(4, 2) + Le(16, 2);
    std::string head;
    if (rf64) {
        const std::string ds64 =
            "ds64" + Le(28, 4) + Le(4 + 36 + 24 + 8 + data, 8) + Le(data, 8) + Le(frames, 8) + Le(0, 4);
        head = "RF64" + Le(0xFFFFFFFF, 4) + "WAVE" + ds64 + fmt + "data" + Le(0xFFFFFFFF, 4);
    } else {
        head = "RIFF" + Le(4 + fmt.size() + 8 + data, 4) + "WAVE" + fmt + "data" + Le(data, 4);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << head;
    fs::resize_file(path, head.size() + data);
}

// What the music adds to the resident memory, at its most, as it plays a second from its start, and
// a second from the start of its last minute, reached playing it 1000 times as fast (every frame on
// the way read and decoded); where `lastMinute` is false, from its start alone. Measured in a process
// of its own, where no other music's memory is held for the sanitizer's checks.
int64_t ResidentPlaying(const std::string& path, uint64_t frames, bool lastMinute) {
    const ChildResult run = RunInChild([&] {
        const int64_t before = Resident();
        std::string said;
        const TSoundPtr music = LoadSound(path, kSoundStreamed, &said);
        if (!music) {
            std::printf("refused: %s\n", said.c_str());
            std::fflush(stdout), std::_Exit(1);
        }
        const TChannelPtr channel = PlaySound(music);
        std::vector<int16_t> out(2 * kRate);
        MixAudio(out.data(), kRate);
        int64_t most = Resident();
        if (lastMinute) {
            const uint64_t from = frames - 60 * kRate;
            SetChannelRate(channel, 1000);
            const auto fast = static_cast<int>((from - kRate) / 1000 + 1);
            out.resize(2 * static_cast<size_t>(std::max(fast, kRate)));
            MixAudio(out.data(), fast);
            SetChannelRate(channel, 1);
            if (ChannelPosition(channel) < static_cast<double>(from)) {
                std::printf("at %f, short of its last minute\n", ChannelPosition(channel));
                std::fflush(stdout), std::_Exit(1);
            }
            MixAudio(out.data(), kRate);
            most = std::max(most, Resident());
        }
        if (!ChannelPlaying(channel)) {
            std::printf("ended before its end\n");
            std::fflush(stdout), std::_Exit(1);
        }
        std::printf("%lld\n", static_cast<long long>(most - before));
        std::fflush(stdout), std::_Exit(0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    return run.exitStatus == 0 ? std::stoll(run.out) : -1;
}

// A music of more than the 32 MiB a sound effect's file may hold, a WAV (and one of RF64, beyond what
// RIFF's sizes address) and an Ogg Vorbis file, plays from its start and at its last minute holding
// no more than a music of ten seconds does, give or take 10 MB: its file is read a stretch at a time.
TEST(MusicFile, AMusicOfAnyLengthHoldsWhatAShortOneHolds) {
    ScratchFolder dir;
    const std::string shortOgg = dir.path() + "/short.ogg";
    crafted::WriteOggOfNoise(shortOgg, 2, kRate, 10 * kRate);
    const int64_t tenSeconds = ResidentPlaying(shortOgg, 10 * kRate, false);
    ASSERT_GE(tenSeconds, 0);

    struct Case {
        const char* name;
        std::string path;
        uint64_t frames;
        uint64_t bytes;  // at least
        bool lastMinute;
    };
    const uint64_t wavFrames = 200ull * kRate;  // 35 MB
    const uint64_t oggFrames = 560ull * kRate;  // 36 MB of noise
    const uint64_t rf64Frames = (uint64_t{5} << 30) / 4;
    const Case cases[] = {
        {"a WAV", dir.path() + "/long.wav", wavFrames, uint64_t{32} << 20, true},
        {"an Ogg Vorbis file", dir.path() + "/long.ogg", oggFrames, uint64_t{32} << 20, true},
        // Its last minute lies past hours of silence: it is played from its start alone.
        {"an RF64 WAV of 5 GiB", dir.path() + "/rf64.wav", rf64Frames, uint64_t{5} << 30, false},
    };
    WriteWavOfAHole(cases[0].path, wavFrames, false);
    crafted::WriteOggOfNoise(cases[1].path, 2, kRate, oggFrames);
    WriteWavOfAHole(cases[2].path, rf64Frames, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(fs::file_size(c.path), c.bytes);
        std::string said = "stale";
        const TSoundPtr music = LoadSound(c.path, kSoundStreamed, &said);
        ASSERT_TRUE(music && music->encoded) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(music->encoded->frameCount, c.frames);
        const int64_t held = ResidentPlaying(c.path, c.frames, c.lastMinute);
        EXPECT_LT(held - tenSeconds, 10 << 20) << "bytes more than a music of ten seconds holds";
    }
}

// What a music of six seconds gives as it plays for seven, `meanwhile` done to its file half a second
// in, when at most two seconds of it are decoded (the second and a half its feed decodes ahead).
std::vector<int16_t> Heard(const std::string& path, const std::function<void()>& meanwhile) {
    const TSoundPtr music = LoadSound(path, kSoundStreamed);
    EXPECT_TRUE(music);
    const TChannelPtr channel = PlaySound(music);
    std::vector<int16_t> out(2 * 7 * kRate);
    MixAudio(out.data(), kRate / 2);
    meanwhile();
    MixAudio(out.data() + kRate, 7 * kRate - kRate / 2);
    EXPECT_FALSE(ChannelPlaying(channel)) << "still playing past its end";
    return out;
}

bool Silent(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
    return std::all_of(from, to, [](int16_t v) { return v == 0; });
}

// The music's file replaced by another, or removed, as it plays: what plays is the file it loaded,
// to its end. Cut short, the music ends where its reading fails, as a decoding that gives no more
// frames ends: before its end, and silent after.
TEST(MusicFile, AMusicPlaysTheFileItLoadedAndEndsWhereItCannotBeRead) {
    ScratchFolder dir;
    const std::string ogg = dir.path() + "/music.ogg", wav = dir.path() + "/music.wav";
    crafted::WriteOggOfNoise(ogg, 2, kRate, 6 * kRate);
    std::ofstream(wav, std::ios::binary) << crafted::WavOfSpeakers(
        2, 0, 6 * kRate, [](int c, int i) { return 0.25f * static_cast<float>(std::sin(0.03 * (i + 17 * c))); });
    for (const std::string& path : {ogg, wav}) {
        SCOPED_TRACE(path);
        const std::string copy = path + ".kept";
        fs::copy_file(path, copy);
        const std::vector<int16_t> whole = Heard(copy, [] {});
        // Its sixth second sounds, its seventh is past its end.
        ASSERT_FALSE(Silent(whole.begin() + 10 * kRate, whole.begin() + 12 * kRate));
        ASSERT_TRUE(Silent(whole.begin() + 12 * kRate + 2, whole.end()));
        EXPECT_EQ(Heard(path, [&] { fs::remove(path); }), whole) << "removed";
        fs::copy_file(copy, path);
        const std::vector<int16_t> replaced = Heard(path, [&] {
            std::ofstream(path + ".new", std::ios::binary) << "another file altogether";
            fs::rename(path + ".new", path);
        });
        EXPECT_EQ(replaced, whole) << "replaced";
        fs::remove(path);
        fs::copy_file(copy, path);
        const std::vector<int16_t> cut = Heard(path, [&] { fs::resize_file(path, fs::file_size(path) / 4); });
        EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + kRate, whole.begin())) << "its first half second";
        EXPECT_TRUE(Silent(cut.begin() + 6 * kRate, cut.end())) << "heard after its reading failed";
    }
}

// A music's file whose reads are counted, from whichever thread reads it.
// The bytes from `endFrom` on are counted apart: its end's. Where `cut` is given, the file has lost
// its last bytes since it was opened: its size says them, and no read gives them.
class CountedFile final : public TSoundFile {
public:
    explicit CountedFile(std::string bytes, uint64_t endFrom = UINT64_MAX, uint64_t cut = 0)
        : size_(bytes.size()), file_(SoundFileInMemory(bytes.substr(0, bytes.size() - cut))), endFrom_(endFrom) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* to, size_t count) const override {
        const size_t read = file_->ReadAt(offset, to, count);
        read_ += read;
        if (offset >= endFrom_) endRead_ += read;
        return read;
    }
    uint64_t Read() const { return read_.load(); }
    uint64_t EndRead() const { return endRead_.load(); }

private:
    const uint64_t size_;
    const TSoundFilePtr file_;
    const uint64_t endFrom_;
    mutable std::atomic<uint64_t> read_{0}, endRead_{0};
};

// An hour of Ogg Vorbis as music: its load reads its headers, what its first frames need and its
// last page, as many bytes as ten hours' load reads, whatever its length; it plays to its end, every
// frame of it, and loops there.
TEST(MusicFile, AnHourOfOggLoadsReadingWhatStartsItAndLoopsAtItsEnd) {
    const auto load = [](int64_t seconds, TSoundPtr& music) {
        auto file = std::make_shared<CountedFile>(crafted::OggOfSilence(seconds * kRate));
        std::string said = "stale";
        music = LoadSoundFromFile(file, kSoundStreamed | kSoundLoops, &said);
        EXPECT_TRUE(music && music->encoded) << said;
        EXPECT_EQ(said, "");
        return std::make_pair(file->Read(), file->Size());
    };
    TSoundPtr tenHours, hour;
    const auto [readForTen, tenSize] = load(36000, tenHours);
    const auto [readForAnHour, hourSize] = load(3600, hour);
    ASSERT_TRUE(hour && hour->encoded);
    EXPECT_EQ(readForAnHour, readForTen) << "bytes read whatever its length";
    EXPECT_LT(readForAnHour, uint64_t{256} << 10) << "of " << hourSize << " and " << tenSize;
    const uint64_t frames = uint64_t{3600} * kRate;
    EXPECT_EQ(hour->encoded->frameCount, frames) << "claimed by its last page";

    // Played as its feed plays it: every frame of its lap, then the first of the next.
    TStreamDecoder decoder(hour->encoded);
    TMusicLaps laps(decoder, 1, true, uint64_t{1} << 31, 0);
    uint64_t at = 0;
    while (at <= frames) {
        const TMusicLaps::Span span = laps.Next(at, TStreamDecoder::kWindowFrames);
        ASSERT_GT(span.count, 0u) << "ended at " << at;
        ASSERT_EQ(span.from, at);
        at += span.count;
    }
    EXPECT_EQ(laps.LapFrames(), frames) << "a lap is the hour";
}

// The bytes of music files read since the count was last taken, from whichever thread.
std::atomic<uint64_t> g_bytesRead{0};

ssize_t CountedRead(int fd, void* to, size_t count, off_t offset) {
    const ssize_t read = pread(fd, to, count, offset);
    if (read > 0) g_bytesRead += static_cast<uint64_t>(read);
    return read;
}

// What a music did in a child of its own, loaded and played for twelve seconds through the mixer:
// what it added to the resident memory at its peak, its file's bytes read by its load and as it
// played, what it said, and a fingerprint of each half second it gave (0 where silent).
struct MusicRun {
    int64_t peak = -1;
    uint64_t readLoading = 0, readPlaying = 0;
    std::string said;
    std::vector<uint64_t> halves;
};

MusicRun RunMusic(const std::string& path, bool loop) {
    const ChildResult child = RunInChild([&] {
        // A music that gathers its packets whole takes minutes under a sanitizer, whose reallocations
        // copy: it fails here, as its memory would.
        alarm(120);
        g_musicFileRead = CountedRead;
        if (!std::ofstream("/proc/self/clear_refs").put('5').flush()) std::_Exit(100);
        const int64_t before = Resident();
        const TSoundPtr music = LoadSound(path, kSoundStreamed | (loop ? kSoundLoops : 0));
        const uint64_t loading = g_bytesRead.exchange(0);
        const TChannelPtr channel = PlaySound(music);
        std::vector<int16_t> out(kRate);
        std::printf("%llu", static_cast<unsigned long long>(loading));
        std::fflush(stdout);
        for (int half = 0; half < 24; ++half) {
            MixAudio(out.data(), kRate / 2);
            uint64_t print = 0;
            for (const int16_t v : out) print = (print ^ static_cast<uint16_t>(v)) * 1099511628211u;
            std::printf(" %llu", static_cast<unsigned long long>(Silent(out.begin(), out.end()) ? 0 : print));
        }
        std::printf(" %llu %lld\n", static_cast<unsigned long long>(g_bytesRead.load()),
                    static_cast<long long>(Resident("VmHWM:") - before));
        std::fflush(stdout), std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << "of " << path << ": " << child.err.substr(0, 2000);
    MusicRun run;
    run.said = child.err;
    std::istringstream out(child.out);
    out >> run.readLoading;
    run.halves.resize(24);
    for (uint64_t& half : run.halves) out >> half;
    out >> run.readPlaying >> run.peak;
    std::printf("%s: %lld KiB at the peak, %llu bytes read loading, %llu playing\n", path.c_str(),
                static_cast<long long>(run.peak >> 10), static_cast<unsigned long long>(run.readLoading),
                static_cast<unsigned long long>(run.readPlaying));
    return run;
}

// A music of ten seconds of noise whose file holds a packet of 200 MB that gives no sound, at five
// seconds, within every bound on its pages (a packet may span 16,384 of them, a gigabyte), or a
// comment header of 30 MB, a cover picture: each holds what the plain music holds, give or take 4
// MB, where both were gathered whole, the packet twice. The packet is walked a megabyte into and no
// further, so the music plays its first five seconds and ends there, said once; the comments are read
// once by the load and never again, at no lap, and are never held.
TEST(MusicFile, AMusicHoldsWhatItPlaysWhateverOneOfItsPacketsHolds) {
    ScratchFolder dir;
    const uint64_t kCover = uint64_t{30} << 20;
    const std::string plain = dir.path() + "/plain.ogg", packet = dir.path() + "/packet.ogg",
                      cover = dir.path() + "/cover.ogg";
    crafted::WriteOggOfNoise(plain, 2, kRate, 10 * kRate);
    crafted::WriteOggOfNoise(packet, 2, kRate, 10 * kRate,
                             {.packet = crafted::PacketOfNothing(uint64_t{200} << 20), .packetAfter = 5 * kRate});
    crafted::WriteOggOfNoise(cover, 2, kRate, 10 * kRate, {.comments = crafted::CoverComments(kCover)});
    const MusicRun alone = RunMusic(plain, true);
    ASSERT_GT(alone.peak, 0);
    ASSERT_NE(alone.halves[19], 0u);
    EXPECT_EQ(alone.said, "");

    const MusicRun packetRun = RunMusic(packet, false);
    EXPECT_LT(packetRun.peak, alone.peak + (4 << 20)) << "bytes at the peak, against " << alone.peak;
    EXPECT_LT(packetRun.readLoading, uint64_t{1} << 20);
    EXPECT_LT(packetRun.readPlaying, alone.readPlaying + (2 << 20)) << "bytes read as it played";
    EXPECT_EQ(packetRun.said, "A music ends where its file passes a bound (" + packet +
                                  ": larger than the 1048576 bytes a packet of an Ogg file may hold).\n");
    for (size_t half = 0; half < 24; ++half) {
        SCOPED_TRACE(testing::Message() << "half second " << half);
        if (half < 9) EXPECT_EQ(packetRun.halves[half], alone.halves[half]);
        if (half > 10) EXPECT_EQ(packetRun.halves[half], 0u) << "heard past the packet";
    }

    const MusicRun coverRun = RunMusic(cover, true);
    EXPECT_LT(coverRun.peak, alone.peak + (4 << 20)) << "bytes at the peak, against " << alone.peak;
    EXPECT_GT(coverRun.readLoading, kCover);
    EXPECT_LT(coverRun.readLoading, kCover + (1 << 20)) << "read once by the load";
    EXPECT_LT(coverRun.readPlaying, alone.readPlaying + (1 << 20)) << "bytes read by its two laps";
    EXPECT_EQ(coverRun.said, "");
    EXPECT_EQ(coverRun.halves, alone.halves);
}

// A music's headers are held to the pack's bound as their pages come, as what the music holds is: a
// comment header a byte past it is refused in the pack's words, read up to the bound and no further;
// a set-up header of the bound's bytes, its last bit in its first kilobytes, loads, read once, and the
// music counts what the plain one does, holding its set-up up to that bit alone.
TEST(MusicFile, AMusicsHeadersAreHeldToThePacksBound) {
    ScratchFolder dir;
    const auto bound = static_cast<uint64_t>(kMaxPackMediaBytes);
    const std::string plain = dir.path() + "/plain.ogg", comments = dir.path() + "/comments.ogg",
                      setUp = dir.path() + "/set-up.ogg";
    crafted::WriteOggOfNoise(plain, 2, kRate, kRate);
    crafted::WriteOggOfNoise(comments, 2, kRate, kRate, {.comments = crafted::CoverComments(bound + 1)});
    crafted::WriteOggOfNoise(setUp, 2, kRate, kRate, {.setUpBytes = bound});
    const TSoundPtr alone = LoadSound(plain, kSoundStreamed);
    ASSERT_TRUE(alone && alone->encoded);
    g_musicFileRead = CountedRead;
    g_bytesRead = 0;
    std::string said;
    EXPECT_FALSE(LoadSound(comments, kSoundStreamed, &said));
    EXPECT_EQ(said,
              "with it, the pack's pictures and sounds decoded would be larger than the 100663296 bytes a pack's "
              "pictures and sounds may hold");
    EXPECT_LT(g_bytesRead.exchange(0), bound + (1 << 20)) << "bytes read";
    const TSoundPtr music = LoadSound(setUp, kSoundStreamed, &said);
    g_musicFileRead = pread;
    ASSERT_TRUE(music && music->encoded) << said;
    EXPECT_LT(g_bytesRead.load(), bound + (1 << 20)) << "bytes read";
    ASSERT_EQ(MusicMemoryBytes(*music->encoded), MusicMemoryBytes(*alone->encoded));
    TStreamDecoder decoder(music->encoded), plainDecoder(alone->encoded);
    for (uint64_t from = 0; from < kRate; from += TStreamDecoder::kWindowFrames) {
        const uint64_t to = std::min<uint64_t>(from + TStreamDecoder::kWindowFrames, kRate);
        const float* frames = decoder.Frames(from, to);
        const float* plainFrames = plainDecoder.Frames(from, to);
        ASSERT_TRUE(frames && plainFrames) << from;
        ASSERT_TRUE(std::equal(frames, frames + 2 * (to - from), plainFrames)) << from;
    }
}

// A music's length is what the last page of its stream claims, looked for in its file's last 16 KiB,
// then in twice as much each time it is not there, up to 256 KiB: each byte of them read once however
// far the search goes, and none before them. An hour's file, with bytes that are no page after its
// last page, so that the page stands just within a stretch or just past it. A file cut short since it
// was opened has lost its last page, whatever page the bytes it still holds end with: it claims none.
TEST(MusicFile, AMusicsLengthIsClaimedFromItsFilesLast256KiBEachByteReadOnce) {
    const std::string hour = crafted::OggOfSilence(int64_t{3600} * kRate);
    const uint64_t last = crafted::OggPages(hour).back().size();
    const uint64_t frames = uint64_t{3600} * kRate;
    struct Case {
        const char* what;
        uint64_t after;  // bytes after the last page
        uint64_t read;   // of the file's last 256 KiB
        bool claims;
        uint64_t cut = 0;
    };
    const Case cases[] = {
        {"its last page at the file's end", 0, 16384, true},
        {"its last page within the last 16 KiB", 16384 - last, 16384, true},
        {"a byte further", 16384 - last + 1, 32768, true},
        {"its last page within the last 256 KiB", 262144 - last, 262144, true},
        {"a byte further", 262144 - last + 1, 262144, false},
        {"its last page within the last 16 KiB, 8 KiB cut since it was opened", 8192, 8192, false, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = hour + std::string(c.after, 'q');
        auto file = std::make_shared<CountedFile>(bytes, bytes.size() - 262144, c.cut);
        std::string said = "stale";
        const TSoundPtr music = LoadSoundFromFile(file, kSoundStreamed, &said);
        ASSERT_TRUE(music && music->encoded) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(music->encoded->frameCount, c.claims ? frames : 0);
        EXPECT_EQ(file->EndRead(), c.read) << "bytes of its last 256 KiB read";
    }
}

// How the test has a music's file's reads come: interrupted by a signal every other time, in pieces
// of a few bytes, or failing once where they reach g_failAt (bytes of its own left in the buffer),
// and whole again after.
enum class Reads { kWhole, kInterrupted, kInPieces, kFailingOnce, kFailing };
std::atomic<Reads> g_reads{Reads::kWhole};
std::atomic<uint64_t> g_failAt{0};
std::atomic<bool> g_failed{false};

ssize_t ControlledRead(int fd, void* to, size_t count, off_t offset) {
    switch (g_reads.load()) {
        case Reads::kWhole:
            break;
        case Reads::kInterrupted: {
            thread_local bool interrupted = false;
            interrupted = !interrupted;
            if (interrupted) {
                errno = EINTR;
                return -1;
            }
            break;
        }
        case Reads::kInPieces:
            count = std::min<size_t>(count, 7);
            break;
        case Reads::kFailing:
            errno = EIO;
            return -1;
        case Reads::kFailingOnce: {
            const auto at = static_cast<off_t>(g_failAt.load());
            if (offset < at && offset + static_cast<off_t>(count) > at) {
                count = static_cast<size_t>(at - offset);
            } else if (offset == at && !g_failed.exchange(true)) {
                // What a read that fails leaves where it would have read is no part of the file.
                std::memset(to, 0x55, count);
                errno = EIO;
                return -1;
            }
            break;
        }
    }
    return pread(fd, to, count, offset);
}

// While it lives, a music's file is read as g_reads says.
class ControlledReads {
public:
    explicit ControlledReads(Reads reads) {
        g_reads = reads;
        g_failed = false;
        g_musicFileRead = ControlledRead;
    }
    ~ControlledReads() {
        g_musicFileRead = pread;
        g_reads = Reads::kWhole;
    }
};

// A music of six seconds, an Ogg Vorbis file and a WAV, in `dir`: no stretch of either is heard
// again later, so that frames lost or out of place show.
std::vector<std::string> SixSecondMusics(const std::string& dir) {
    const std::string ogg = dir + "/music.ogg", wav = dir + "/music.wav";
    std::ofstream(ogg, std::ios::binary) << crafted::OggOfNoise(6, 4096);
    std::ofstream(wav, std::ios::binary) << crafted::WavOfSpeakers(
        2, 0, 6 * kRate, [](int c, int i) { return 0.25f * static_cast<float>(std::sin(0.03 * (i + 17 * c))); });
    return {ogg, wav};
}

// A music's file whose reads are interrupted by a signal, or come in pieces of a few bytes, loads and
// plays as it does read whole: a read interrupted is made again, and one that comes short goes on
// where it stopped.
TEST(MusicFile, AMusicWhoseReadsAreInterruptedOrComeInPiecesPlaysWhole) {
    ScratchFolder dir;
    for (const std::string& path : SixSecondMusics(dir.path())) {
        SCOPED_TRACE(path);
        const std::vector<int16_t> whole = Heard(path, [] {});
        for (const Reads reads : {Reads::kInterrupted, Reads::kInPieces}) {
            SCOPED_TRACE(reads == Reads::kInterrupted ? "interrupted" : "in pieces");
            const ControlledReads controlled(reads);
            EXPECT_EQ(Heard(path, [] {}), whole);
        }
    }
}

// A music's file whose reading fails once as it plays, partway through a read, and goes on after:
// what plays is the music's frames as far as they were read, in order, and then either its frames on
// from there (vorbisfile's reader, given the bytes the read gave, reads on) or silence (a WAV's
// stretch cut short ends it), never bytes that were not read.
TEST(MusicFile, AMusicWhoseReadFailsOncePlaysOnlyWhatWasRead) {
    ScratchFolder dir;
    for (const std::string& path : SixSecondMusics(dir.path())) {
        SCOPED_TRACE(path);
        const std::vector<int16_t> whole = Heard(path, [] {});
        // Three quarters in, within a read of vorbisfile's 2048 bytes and of a WAV's stretch.
        g_failAt = fs::file_size(path) * 3 / 4 / 2048 * 2048 + 1000;
        std::unique_ptr<ControlledReads> controlled;
        const std::vector<int16_t> heard =
            Heard(path, [&] { controlled = std::make_unique<ControlledReads>(Reads::kFailingOnce); });
        EXPECT_TRUE(g_failed) << "its reading never failed";
        const auto differs = std::mismatch(heard.begin(), heard.end(), whole.begin()).first;
        EXPECT_GT(differs - heard.begin(), 2 * kRate) << "ended before its reading failed";
        EXPECT_TRUE(Silent(differs, heard.end())) << "heard other frames from " << (differs - heard.begin()) / 2;
    }
}

// A music's file that opens but whose every read fails (a file system answering each with an error,
// here through the reads the test controls; /proc/self/mem at its start) cannot be read, as an
// effect's that does is: not a file of another kind.
TEST(MusicFile, AMusicWhoseFileOpensButCannotBeReadIsSaidSo) {
    ScratchFolder dir;
    std::string said;
    for (const int flags : {0, kSoundStreamed}) {
        EXPECT_FALSE(LoadSound("/proc/self/mem", flags, &said));
        EXPECT_EQ(said, "cannot be read") << (flags ? "music" : "an effect");
    }
    for (const std::string& path : SixSecondMusics(dir.path())) {
        SCOPED_TRACE(path);
        const ControlledReads failing(Reads::kFailing);
        EXPECT_FALSE(LoadSound(path, kSoundStreamed, &said));
        EXPECT_EQ(said, "cannot be read");
    }
}

// Two readers of one music's file at once (two feeds of one music, or a feed and a load) each read
// what lies where it reads: neither moves where the other reads.
TEST(MusicFile, TwoReadersOfOneMusicsFileEachReadWhereTheyAsk) {
    ScratchFolder dir;
    const std::string path = dir.path() + "/music.wav";
    std::ofstream(path, std::ios::binary) << crafted::WavOfSpeakers(
        2, 0, kRate, [](int c, int i) { return static_cast<float>((i * 7 + c * 3) % 201 - 100) / 128.0f; });
    const std::string bytes = ReadFile(path);
    const TSoundPtr music = LoadSound(path, kSoundStreamed);
    ASSERT_TRUE(music && music->encoded);
    const TSoundFilePtr file = music->encoded->file;
    std::atomic<int> wrong{0};
    const auto read = [&](uint64_t seed) {
        char got[61];
        for (uint64_t i = 0; i < 20000; ++i) {
            const uint64_t at = (seed + i * 7919) % (bytes.size() - sizeof got);
            if (file->ReadAt(at, got, sizeof got) != sizeof got ||
                bytes.compare(at, sizeof got, got, sizeof got) != 0) {
                ++wrong;
            }
        }
    };
    std::thread one(read, 1), other(read, 104729);
    one.join();
    other.join();
    EXPECT_EQ(wrong, 0) << "reads that gave other bytes than the file's where they asked";
}

}  // namespace
