// Streamed music: an Ogg Vorbis file kept whole and decoded as it plays gives the mixer the
// very samples a whole decode does, through rate changes, a pause, the loop coming round (where its
// decoding ends) and a new start on the same channel; its decoding, however long, never holds up a
// cue; and a feed that fails ends its music.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "support/crafted_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// Every Ogg Vorbis file the game ships: the program's and the classic pack's music.
std::vector<std::string> MusicFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"../../resources/data/sounds", "../../resources/data/packs/classic/sounds"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(FixturePath(folder))) {
            if (entry.path().extension() == ".ogg") files.push_back(entry.path().string());
        }
    }
    return files;
}

// Plays the sound alone on a fresh channel, the rates changing as the game's slow motion
// changes them, with a pause, and returns everything the mixer made of it.
std::vector<int16_t> Play(const TSoundPtr& sound, size_t sampleFrames) {
    struct Stretch {
        float rate;
        double share;  // of the sample's length, read at that rate
        bool paused;
    };
    // Fast where it would only take long, slow across the loop; more than the whole sample.
    const Stretch stretches[] = {{1.0f, 0.02, false}, {7.3f, 0.45, false},  {1.0f, 0.0, true},
                                 {3.1f, 0.50, false}, {0.37f, 0.02, false}, {5.0f, 0.08, false}};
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

TEST(AudioStream, AStreamedTrackPlaysTheSamplesOfAWholeDecode) {
    const std::vector<std::string> files = MusicFiles();
    ASSERT_GE(files.size(), 4u);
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
// short. A WAV file is decoded whole all the same.
TEST(AudioStream, BrokenFilesAndWavFiles) {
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
    EXPECT_TRUE(wav->data);
    EXPECT_FALSE(wav->encoded);
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A second of looping stereo music, streamed, whose file holds 24 MB of packets that give no frame
// before its audio.
TSoundPtr SlowToItsFirstFrame() {
    const std::string ogg = crafted::EncodedOgg(2, 44100, 0.4f);
    const TSoundPtr valid = LoadSoundFromMemory(ogg, kSoundStreamed | kSoundLoops);
    if (!valid || !valid->encoded) return nullptr;
    auto slow = std::make_shared<TEncodedData>(*valid->encoded);
    slow->bytes = crafted::WithFramelessPages(ogg, 24000000);
    auto music = std::make_shared<TSound>(*valid);
    music->encoded = slow;
    return music;
}

// Music whose first link holds megabytes of packets that give no frame before its second of audio: its
// decoding reads through them before its first frame, for a good part of a second. A load refuses such
// a file (far past the pieces that give no sound a link may hold), so the test puts its bytes in place
// of a valid music's: a decoder slow for any other reason is as slow. The
// mixer's thread (here as SDL's callback calls it, 1024 frames at a time) plays on meanwhile, and the
// main thread's cues, one every few milliseconds, each take the mixer's lock at once: none waits for
// the decoding, which took the longest cue as long as the decoding itself.
TEST(AudioStream, ACueNeverWaitsForTheMusicsDecoding) {
    const TSoundPtr music = SlowToItsFirstFrame();
    ASSERT_TRUE(music && music->encoded);
    ASSERT_EQ(music->encoded->frameCount, 44100u);
    // How long a decoder takes to its first frame, on this machine as loaded as it is now.
    Clock::time_point start = Clock::now();
    {
        TStreamDecoder decoder(music->encoded);
        decoder.Frames(0, 1);
    }
    const double decoding = SecondsSince(start);
    ASSERT_GT(decoding, 0.05) << "too short to tell a cue that waits for it";

    auto samples = std::make_shared<TSampleData>();
    samples->frames.assign(4410, 0.25f);
    auto effect = std::make_shared<TSound>();
    effect->data = samples;
    TChannelPtr effectChannel = AllocChannel();
    TChannelPtr musicChannel = PlaySound(music);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<int16_t> out(2 * 1024);
        while (!done) MixAudio(out.data(), 1024);
    });
    // Through the decoding at the start and a lap after it.
    double longest = 0;
    int cues = 0;
    start = Clock::now();
    while (SecondsSince(start) < 2 * decoding + 1.2 || ChannelPosition(musicChannel) < 100) {
        const Clock::time_point cue = Clock::now();
        PlaySound(effect, effectChannel);
        longest = std::max(longest, SecondsSince(cue));
        ++cues;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_LT(SecondsSince(start), 60.0) << "the music never played";
    }
    done = true;
    StopChannel(musicChannel);
    mixer.join();
    std::printf("[ audio ] decoding to the first frame %.3f s; the longest of %d cues %.4f s\n", decoding, cues,
                longest);
    EXPECT_LT(longest, decoding / 4) << "a cue waited for the decoding";
}

// The same music looping: its first lap waits for the decoding, the laps after it come at once, sample
// for sample the first's.
TEST(AudioStream, AShortLoopIsDecodedOnce) {
    const TSoundPtr music = SlowToItsFirstFrame();
    ASSERT_TRUE(music && music->encoded);
    const TChannelPtr channel = PlaySound(music);
    std::vector<int16_t> first(2 * 44100), next(2 * 44100);
    Clock::time_point start = Clock::now();
    MixAudio(first.data(), 44100);
    const double firstLap = SecondsSince(start);
    start = Clock::now();
    for (int lap = 0; lap < 3; ++lap) {
        MixAudio(next.data(), 44100);
        EXPECT_EQ(next, first) << "lap " << lap + 2;
    }
    const double laterLaps = SecondsSince(start);
    std::printf("[ audio ] the first lap %.3f s, three more %.3f s\n", firstLap, laterLaps);
    EXPECT_LT(laterLaps, firstLap / 4) << "a lap decoded again";
}

}  // namespace
