// Streamed music: an Ogg Vorbis or WAV file kept whole and decoded as it plays gives the mixer the
// very samples a whole decode does, through rate changes, a pause, the loop coming round (where its
// decoding ends) and a new start on the same channel; its decoding, however long, never holds up a
// cue; a feed that fails ends its music, and one stopped ends there, wherever its walk of the file stands.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "support/crafted_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// Every Ogg Vorbis file the game ships, the program's and the classic pack's music, and WAVs of
// 16 bits and of IMA ADPCM.
std::vector<std::string> MusicFiles() {
    std::vector<std::string> files{FixturePath("platform/tone.wav"), FixturePath("platform/wav/ima-adpcm-sox.wav")};
    for (const char* folder : {"../../resources/data/sounds", "../../resources/data/packs/classic/sounds"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(FixturePath(folder))) {
            if (entry.path().extension() == ".ogg") files.push_back(entry.path().string());
        }
    }
    return files;
}

// A mixer that waits for frames that never come never returns: the test ends, failing, rather than
// hold up the run.
class AudioStream : public ::testing::Test {
protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

// Plays the sound alone on a fresh channel, the rates changing as the game's slow motion
// changes them, with a pause, and returns everything the mixer made of it.
std::vector<int16_t> Play(const TSoundPtr& sound, size_t sampleFrames) {
    struct Stretch {
        float rate;
        double share;  // of the sample's length, read at that rate
        bool paused;
    };
    // Fast where it would only take long, and so fast that a chunk of output takes more frames than a
    // read of the feed spans (at 8191 times, from a whole frame, each read spans the most frames one
    // may); slow across the loop; more than the whole sample.
    const Stretch stretches[] = {{1.0f, 0.02, false}, {8191.0f, 1.0, false}, {7.3f, 0.35, false},  {1.0f, 0.0, true},
                                 {27.0f, 0.1, false}, {3.1f, 0.50, false},   {0.37f, 0.02, false}, {5.0f, 0.08, false}};
    std::vector<int16_t> out;
    TChannelPtr channel = CueSound(sound);
    SetChannelVolume(channel, 0.8f);
    SetChannelPan(channel, -0.3f);
    ResumeChannel(channel);
    for (const Stretch& s : stretches) {
        SetChannelRate(channel, s.rate);
        if (s.paused) PauseChannel(channel);
        const int frames = s.paused ? 777 : static_cast<int>(s.share * static_cast<double>(sampleFrames) / s.rate) + 1;
        std::vector<int16_t> part(2 * static_cast<size_t>(frames));
        MixAudio(part.data(), frames);
        out.insert(out.end(), part.begin(), part.end());
        if (s.paused) ResumeChannel(channel);
    }
    // Started again from the top on the same channel.
    CueSound(sound, channel);
    ResumeChannel(channel);
    std::vector<int16_t> again(2 * 3000);
    MixAudio(again.data(), 3000);
    out.insert(out.end(), again.begin(), again.end());
    return out;
}

TEST_F(AudioStream, AStreamedTrackPlaysTheSamplesOfAWholeDecode) {
    const std::vector<std::string> files = MusicFiles();
    ASSERT_GE(files.size(), 6u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (const bool loop : {true, false}) {
            const TSoundPtr whole = LoadSound(file, loop ? kSoundLoops : 0);
            const TSoundPtr streamed = LoadSound(file, (loop ? kSoundLoops : 0) | kSoundStreamed);
            ASSERT_TRUE(whole && whole->data);
            ASSERT_TRUE(streamed && streamed->encoded);
            EXPECT_EQ(streamed->data, nullptr) << "nothing is decoded at load";
            EXPECT_EQ(streamed->loop, loop);
            EXPECT_EQ(streamed->encoded->rate, whole->data->rate);
            EXPECT_EQ(streamed->encoded->channels, whole->data->channels);
            EXPECT_EQ(streamed->encoded->frameCount, whole->data->FrameCount());
            const std::vector<int16_t> expected = Play(whole, whole->data->FrameCount());
            const std::vector<int16_t> heard = Play(streamed, whole->data->FrameCount());
            ASSERT_EQ(heard.size(), expected.size());
            size_t first = 0;
            while (first < heard.size() && heard[first] == expected[first]) ++first;
            EXPECT_EQ(first, heard.size()) << "the streams part at output value " << first;
        }
    }
}

// What a whole decode refuses, streaming refuses at load: unreadable headers, a file cut
// short. A WAV file is streamed as an Ogg Vorbis file is.
TEST_F(AudioStream, BrokenFilesAndWavFiles) {
    std::string ogg;
    ASSERT_TRUE(ReadWholeFile(FixturePath("platform/tone.ogg"), ogg));
    const std::string cases[] = {"", "OggS" + std::string(300, 'q'), ogg.substr(0, 200),
                                 ogg.substr(0, ogg.size() * 3 / 4)};
    for (const std::string& bytes : cases) {
        EXPECT_EQ(LoadSoundFromMemory(bytes), nullptr);
        EXPECT_EQ(LoadSoundFromMemory(bytes, kSoundStreamed), nullptr);
    }
    const TSoundPtr wav = LoadSound(FixturePath("platform/tone.wav"), kSoundStreamed);
    ASSERT_TRUE(wav);
    EXPECT_FALSE(wav->data);
    EXPECT_TRUE(wav->encoded);
}

// ---------------------------------------------------------------------------
// The feed's thread as a test sees it, through the step the thread takes before it opens its file and
// before each span it gives.

std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    MixAudio(out.data(), frames);
    return out;
}

// What the step does and saw, of the feeds of `music` alone (a feed of an earlier test may not have
// ended yet): it counts its calls, and at the first records the thread and its mask; at the call
// `throwAt` it throws as decoding does out of memory; at the call `holdAt` it holds the thread until
// let go, or for 10 seconds at most.
struct StepSeen {
    std::atomic<const TEncodedData*> music{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> throwAt{0};
    std::atomic<int> holdAt{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> heldTooLong{false};
    std::atomic<pid_t> thread{0};
    sigset_t mask{};  // written before `thread`
};
StepSeen g_step;

void Step(const TEncodedData& music) {
    if (&music != g_step.music) return;
    const int call = ++g_step.calls;
    if (call == 1) {
        pthread_sigmask(SIG_BLOCK, nullptr, &g_step.mask);
        g_step.thread = gettid();
    }
    if (call == g_step.throwAt) throw std::bad_alloc();
    if (call != g_step.holdAt) return;
    g_step.holding = true;
    for (int waited = 0; g_step.holding; ++waited) {
        if (waited == 10000) g_step.heldTooLong = true;
        if (waited >= 10000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Until `done` holds, for a minute at most: what a test waits for comes soon, unless it never does.
template <class Done>
bool Eventually(Done done) {
    for (int waited = 0; waited < 60000; ++waited) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A thread's state as /proc gives it: 'S' asleep, waiting.
char ThreadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
}

class FeedStep : public AudioStream {
protected:
    void SetUp() override {
        AudioStream::SetUp();
        g_step.calls = 0;
        g_step.throwAt = 0;
        g_step.holdAt = 0;
        g_step.holding = false;
        g_step.heldTooLong = false;
        g_step.thread = 0;
        g_step.music = nullptr;
        g_feedStep = Step;
    }
    void TearDown() override {
        g_step.holding = false;
        g_feedStep = nullptr;
        g_startFeedThread = StartThreadTakingNoSignals;
        AudioStream::TearDown();
    }
};

bool NoThread(std::function<void()>) { return false; }

// A music whose feed ends without the frames it wants finishes, as a sound at its end does, even where
// it loops: its thread not started, its decoding failing as it opens the file or finding no sound there
// (a lap of no frames), or failing after it has given two spans, whose frames are heard to the last that
// has one after it.
TEST_F(FeedStep, AMusicWhoseFeedEndsWithoutItsFramesFinishes) {
    const std::string ogg = crafted::EncodedOgg(2, 44100, 0.4f);
    const TSoundPtr effect = LoadSoundFromMemory(ogg, kSoundLoops);
    ASSERT_TRUE(effect);
    const std::vector<int16_t> whole = [&] {
        TChannelPtr channel = PlaySound(effect);
        return Mix(2 * 44100);
    }();
    struct Case {
        const char* name;
        bool starts;
        int throwAt;
        size_t heard;  // frames
        bool soundless = false;
    };
    const Case cases[] = {
        {"its thread not started", false, 0, 0},
        {"its decoding failing as it opens the file", true, 1, 0},
        {"its decoding finding no sound in the file", true, 0, 0, true},
        {"its decoding failing after two spans", true, 4, 2 * TStreamDecoder::kWindowFrames - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A music of its own, which no feed of the case before takes steps for.
        TSoundPtr music = LoadSoundFromMemory(ogg, kSoundLoops | kSoundStreamed);
        ASSERT_TRUE(music);
        if (c.soundless) {
            auto file = std::make_shared<TEncodedData>(*music->encoded);
            file->file = SoundFileInMemory("no Ogg at all");
            music = std::make_shared<TSound>(*music);
            music->encoded = file;
        }
        g_startFeedThread = c.starts ? StartThreadTakingNoSignals : NoThread;
        g_step.calls = 0;
        g_step.throwAt = c.throwAt;
        g_step.music = music->encoded.get();
        const TChannelPtr channel = PlaySound(music);
        const std::vector<int16_t> heard = Mix(2 * 44100);
        EXPECT_FALSE(ChannelPlaying(channel));
        std::vector<int16_t> expected(whole.begin(), whole.begin() + 2 * static_cast<ptrdiff_t>(c.heard));
        expected.resize(whole.size(), 0);
        size_t first = 0;
        while (first < heard.size() && heard[first] == expected[first]) ++first;
        EXPECT_EQ(first, heard.size()) << "heard apart from what its feed gave at output value " << first;
    }
}

// The feed's thread has every termination signal blocked, though the thread that starts it takes them:
// they are the main thread's to take.
TEST_F(FeedStep, TheFeedsThreadTakesNoTerminationSignal) {
    const sigset_t terminations = TerminationSignals();
    sigset_t was;
    pthread_sigmask(SIG_UNBLOCK, &terminations, &was);
    const TSoundPtr music = LoadSoundFromMemory(crafted::EncodedOgg(1, 44100, 0.1f), kSoundStreamed);
    ASSERT_TRUE(music);
    g_step.music = music->encoded.get();
    TChannelPtr channel = CueSound(music);
    const bool started = Eventually([] { return g_step.thread != 0; });
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    ASSERT_TRUE(started);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(sigismember(&g_step.mask, signal), 1) << strsignal(signal);
    }
}

// A music cued and never played fills its ring, and its thread waits for room; letting go of the
// channel ends the thread all the same, which lets go of the file.
TEST_F(FeedStep, LettingGoOfAMusicEndsAThreadWaitingForRoom) {
    TSoundPtr music = LoadSoundFromMemory(crafted::OggOfSilence(4 * 44100), kSoundStreamed);
    ASSERT_TRUE(music);
    g_step.music = music->encoded.get();
    const std::weak_ptr<const TEncodedData> file = music->encoded;
    TChannelPtr channel = CueSound(music);
    // The opening's step, a step before each span a 65536-frame ring holds, and one before the span
    // that finds it full.
    ASSERT_TRUE(Eventually([] { return g_step.calls >= 1 + 65536 / 8192 + 1 && ThreadState(g_step.thread) == 'S'; }));
    channel.reset();
    music.reset();
    EXPECT_TRUE(Eventually([&] { return file.expired(); })) << "the thread still holds the file";
}

// A music's file in memory whose reads that reach `gateAt` wait, once armed, until it is opened,
// saying so; the bytes they read are counted.
class GatedFile final : public TSoundFile {
public:
    GatedFile(std::string bytes, uint64_t gateAt) : file_(SoundFileInMemory(std::move(bytes))), gateAt_(gateAt) {}
    uint64_t Size() const override { return file_->Size(); }
    size_t ReadAt(uint64_t offset, void* to, size_t count) const override {
        const bool past = offset + count > gateAt_;
        if (armed && past) {
            waiting = true;
            Eventually([&] { return open.load(); });
        }
        const size_t read = file_->ReadAt(offset, to, count);
        if (armed && past) readPast += read;
        return read;
    }
    mutable std::atomic<bool> armed{false}, waiting{false}, open{false};
    mutable std::atomic<uint64_t> readPast{0};

private:
    const TSoundFilePtr file_;
    const uint64_t gateAt_;
};

// A music stopped while its feed walks a long stretch of its file's pages ends there: its walk reads
// on no further than the stretch it was reading, and meets no bound past it, saying nothing. Here the
// stretch is another stream's pages of a byte, 16,385 of them, in 475 KB: one more than may stand
// between two packets of audio.
TEST_F(FeedStep, AMusicStoppedAsItsFeedWalksALongStretchEndsThere) {
    std::vector<std::string> pages = crafted::OggPages(crafted::BehindAnOpusPage(crafted::OggOfNoise(4, 4096)));
    std::string bytes;
    for (size_t p = 0; p < 8; ++p) bytes += pages[p];
    const uint64_t stretch = bytes.size();
    for (int p = 0; p < 16385; ++p) bytes += crafted::OggPage(2, -1, {"x"});
    for (size_t p = 8; p < pages.size(); ++p) bytes += pages[p];
    const auto file = std::make_shared<GatedFile>(crafted::Renumbered(bytes), stretch + (128 << 10));
    std::string said;
    TSoundPtr music = LoadSoundFromFile(file, kSoundStreamed, &said, "stretch.ogg");
    ASSERT_TRUE(music) << said;
    const std::weak_ptr<const TEncodedData> held = music->encoded;
    file->armed = true;
    testing::internal::CaptureStderr();
    TChannelPtr channel = CueSound(music);
    const bool waited = Eventually([&] { return file->waiting.load(); });
    StopChannel(channel);
    channel.reset();
    music.reset();
    file->open = true;
    EXPECT_TRUE(Eventually([&] { return held.expired(); })) << "the thread still holds the music";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(waited) << "its walk never reached the stretch";
    EXPECT_LE(file->readPast.load(), uint64_t{64} << 10) << "bytes read on past the read it was stopped in";
}

// The times a thread was switched out of its own will, as /proc counts them: each time it waited and
// was woken.
long VoluntarySwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    }
    return -1;
}

// A headless mixer given none of a music's frames yet, its feed held as it starts, waits for them
// asleep, and mixes on once they come: while the feed is held it is found asleep, and is woken not
// once, where a mixer that spun would never be asleep and one that looked again and again would be
// woken at each look, however much of the processor a loaded machine gives it.
TEST_F(FeedStep, AHeadlessMixerWaitsAsleepForAHeldFeed) {
    const TSoundPtr music = LoadSoundFromMemory(crafted::EncodedOgg(2, 44100, 0.4f), kSoundStreamed);
    ASSERT_TRUE(music);
    g_step.music = music->encoded.get();
    g_step.holdAt = 1;
    const TChannelPtr channel = PlaySound(music);
    std::atomic<bool> mixed{false};
    std::atomic<pid_t> mixing{0};
    std::thread mixer([&] {
        mixing = gettid();
        Mix(4096);
        mixed = true;
    });
    const bool held = Eventually([] { return g_step.holding.load(); });
    const auto asleep = [&] {
        for (int waited = 0; waited < 10000; ++waited) {
            if (mixing != 0 && ThreadState(mixing) == 'S') return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    const bool fellAsleep = asleep();
    const long before = VoluntarySwitches(mixing);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long woken = VoluntarySwitches(mixing) - before;
    const bool stillAsleep = ThreadState(mixing) == 'S';
    EXPECT_FALSE(mixed) << "mixed without the music's frames";
    g_step.holding = false;
    mixer.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(fellAsleep) << "the mixer never slept while the feed was held";
    EXPECT_TRUE(stillAsleep);
    EXPECT_GE(before, 0);
    EXPECT_LE(woken, 2) << "times the mixer was woken in 0.3 s of waiting";
    EXPECT_TRUE(mixed);
}

// Music whose feed is held, as a decoding of seconds holds it (a file's stretch of packets that give no
// frame): as it starts, or once it plays. The mixer's thread (here as SDL's callback calls it, 1024
// frames at a time) plays on meanwhile, and the main thread's cues, of an effect beside it and of music
// again, each take the mixer's lock while the feed is held: none waits for it. Let go, the music plays.
TEST_F(FeedStep, ACueNeverWaitsForTheMusicsFeed) {
    const std::string ogg = crafted::EncodedOgg(2, 44100, 0.4f);
    const TSoundPtr another = LoadSoundFromMemory(ogg, kSoundLoops | kSoundStreamed);
    ASSERT_TRUE(another);
    auto samples = std::make_shared<TSampleData>();
    samples->frames.assign(4410, 0.25f);
    auto effect = std::make_shared<TSound>();
    effect->data = samples;
    for (const int holdAt : {1, 3}) {
        SCOPED_TRACE(holdAt == 1 ? "held as it starts" : "held once it plays");
        const TSoundPtr music = LoadSoundFromMemory(ogg, kSoundLoops | kSoundStreamed);
        ASSERT_TRUE(music);
        g_step.music = music->encoded.get();
        g_step.calls = 0;
        g_step.holdAt = holdAt;
        g_step.heldTooLong = false;
        TChannelPtr effectChannel = AllocChannel();
        TChannelPtr musicChannel = PlaySound(music);
        std::atomic<bool> done{false};
        std::thread mixer([&] {
            std::vector<int16_t> out(2 * 1024);
            while (!done) MixAudio(out.data(), 1024);
        });
        EXPECT_TRUE(Eventually([] { return g_step.holding.load(); }));
        for (int cue = 0; cue < 200; ++cue) {
            PlaySound(effect, effectChannel);
            if (cue % 50 == 0) CueSound(another, AllocChannel());
        }
        const bool held = g_step.holding && !g_step.heldTooLong;
        g_step.holding = false;
        EXPECT_TRUE(held) << "a cue waited for the feed";
        EXPECT_TRUE(Eventually([&] { return ChannelPosition(musicChannel) > 20000; })) << "the music never played";
        done = true;
        StopChannel(musicChannel);
        mixer.join();
    }
}

// ---------------------------------------------------------------------------
// A looping music's lap is what its decoder gives: where its sound ends before the length its pages
// claim, the loop comes round there, with no silence the file does not hold.

// Plays the sound looping alone from its start, and returns the output from `skip` frames on, `frames` of it.
std::vector<int16_t> HeardFrom(const TSoundPtr& sound, int skip, int frames) {
    TChannelPtr channel = PlaySound(sound);
    for (int done = 0; done < skip; done += 44100) Mix(std::min(44100, skip - done));
    return Mix(frames);
}

bool Silent(const std::vector<int16_t>& out, size_t from, size_t to) {
    return std::all_of(out.begin() + static_cast<ptrdiff_t>(from), out.begin() + static_cast<ptrdiff_t>(to),
                       [](int16_t s) { return s == 0; });
}

// The stereo file's frames as vorbisfile decodes them from memory, holes and all, as a looping sound.
TSoundPtr DecodedByVorbisfile(const std::string& bytes) {
    struct Memory {
        const std::string* bytes;
        size_t at;
    } memory{&bytes, 0};
    const ov_callbacks callbacks{[](void* to, size_t size, size_t count, void* from) -> size_t {
                                     auto* m = static_cast<Memory*>(from);
                                     const size_t n = std::min(count, (m->bytes->size() - m->at) / size);
                                     std::memcpy(to, m->bytes->data() + m->at, n * size);
                                     m->at += n * size;
                                     return n;
                                 },
                                 nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return nullptr;
    auto data = std::make_shared<TSampleData>();
    data->channels = 2;
    float** pcm = nullptr;
    int link = 0;
    for (long n; (n = ov_read_float(&vf, &pcm, 4096, &link)) != 0;) {
        for (long i = 0; i < n; ++i) data->frames.insert(data->frames.end(), {pcm[0][i], pcm[1][i]});
    }
    ov_clear(&vf);
    auto sound = std::make_shared<TSound>();
    sound->data = data;
    sound->loop = true;
    return sound;
}

TEST_F(AudioStream, ALoopingMusicsLapIsWhatItsDecoderGives) {
    const std::string ogg = crafted::OggOfNoise(10, 4096);
    std::string damaged = ogg;
    damaged.replace(damaged.size() / 2, 4096, std::string(4096, '\0'));
    const std::string lying = crafted::WithGranuleOfPage(ogg, true, 4000000000);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"4 KB zeroed in its middle", damaged},
                          {"its last page claiming 4,000,000,000 frames", lying}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSoundPtr music = LoadSoundFromMemory(c.bytes, kSoundLoops | kSoundStreamed);
        const TSoundPtr whole = DecodedByVorbisfile(c.bytes);
        ASSERT_TRUE(music && whole);
        const uint64_t lap = whole->data->FrameCount();
        std::printf("[ audio ] %s: %llu frames claimed, %llu decoded\n", c.name,
                    static_cast<unsigned long long>(music->encoded->frameCount), static_cast<unsigned long long>(lap));
        EXPECT_LT(lap, music->encoded->frameCount) << "a lap shorter than its pages claim";
        // Around the lap's end, where the loop comes round.
        const int skip = static_cast<int>(lap) - 3000;
        const std::vector<int16_t> heard = HeardFrom(music, skip, 6000);
        EXPECT_EQ(heard, HeardFrom(whole, skip, 6000));
        EXPECT_FALSE(Silent(heard, 2 * 3000, 2 * 3100)) << "silence after the lap";
    }
}

}  // namespace
