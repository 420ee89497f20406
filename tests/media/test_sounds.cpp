// Named sounds: what a "sound" element loads and when (the lazy rule), the setters'
// limits, how Play starts a channel, clones and the lookup by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/debuglog.h"
#include "core/globals.h"
#include "media/sounds.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/crafted_files.h"
#include "support/game_test.h"

namespace {

// Runs Sound against fixture files, files crafted in a scratch folder and samples built in memory.
// The loading tests hand a Sound its XML, a base folder and a lazy flag, then check its fields,
// its sample, the debug log and, for refused files, standard error. The playing tests put a sample
// straight into soundData and read the settings back from the channel. Loading and playing both
// depend on the global effect and music volumes, so the fixture resets them before a test starts,
// and a test that needs other values sets them before it loads or plays.
std::string MediaFixtures() { return FixturePath("media/"); }

// Gives a sound a sample without touching a file: 4410 frames of a constant 0.25. Two calls give
// two separate samples, so their pointers can be told apart.
TSoundPtr Tone() {
    auto data = std::make_shared<TSampleData>();
    data->frames.assign(4410, 0.25f);
    auto sound = std::make_shared<TSound>();
    sound->data = data;
    return sound;
}

// NaN compares false with everything, itself included, so whether a limit catches it depends on
// how the comparison is written. The setters' table fixes the outcome: the lower limit.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class SoundTest : public GameTest {
protected:
    // The base set-up runs first, so the values below stand whatever it assigns. Both volumes are
    // on because a lazy load looks at them, and the fixed seed gives the random pitch bends the
    // same sequence in every run.
    void SetUp() override {
        GameTest::SetUp();
        g_debugLogQuiet = 1;
        g_sfxVolume = 1.0f;
        g_musicVolume = 1.0f;
        SeedRnd(1234);
    }
};

// ---------------------------------------------------------------------------
// Reading an element.

TEST_F(SoundTest, AFullElementSetsEveryFieldAsRead) {
    Sound s;
    // The folder and the file name are joined as plain text, so the folder has to end in a slash.
    // The line breaks and tabs between the tags must not reach the values. The final 0 turns the
    // lazy rule off.
    s.LoadFromXML(
        "<sound>\n\t<fileName>blip.wav</fileName>\n\t<name>hit</name>\n\t<isMusic>1</isMusic>\n\t<loops>1</loops>\n"
        "\t<priority>40</priority>\n\t<isInterruptable>1</isInterruptable>\n\t<volume>1.5</volume>\n"
        "\t<pan>-3</pan>\n\t<depth>0.25</depth>\n\t<rate>2</rate>\n\t<randomPitchBend>0.1</randomPitchBend>\n</"
        "sound>\n",
        MediaFixtures(), 0);
    EXPECT_EQ(s.fileName, MediaFixtures() + "blip.wav");
    EXPECT_EQ(s.name, "hit");
    EXPECT_EQ(s.isMusic, 1);
    EXPECT_EQ(s.loops, 1);
    EXPECT_EQ(s.priority, 40);
    EXPECT_EQ(s.isInterruptable, 1);
    EXPECT_FLOAT_EQ(s.volume, 1.5f);  // only the setters limit
    EXPECT_FLOAT_EQ(s.pan, -3.0f);
    EXPECT_FLOAT_EQ(s.depth, 0.25f);
    EXPECT_FLOAT_EQ(s.rate, 2.0f);
    EXPECT_FLOAT_EQ(s.randomPitchBend, 0.1f);
    ASSERT_NE(s.soundData, nullptr);
    // The loops tag stands after fileName in the element, so the sample's flag must not be settled
    // as soon as the file name is read.
    EXPECT_TRUE(s.soundData->loop);
    EXPECT_EQ(g_DebugLog, "");
}

// A float tag of 0 counts as not given: volume and rate stay at their default of 1, so an element
// cannot mute a sound through its volume tag. An integer tag of 0 is stored, which is why priority
// and isMusic start here at 5 and 1, values that a skipped tag would leave in place.
TEST_F(SoundTest, ZeroKeepsFloatsButSetsIntegers) {
    Sound s;
    s.priority = 5;
    s.isMusic = 1;
    s.LoadFromXML(
        "<fileName>blip.wav</fileName><volume>0</volume><rate>0</rate><priority>0</priority><isMusic>0</isMusic>",
        MediaFixtures(), 0);
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.rate, 1.0f);
    EXPECT_EQ(s.priority, 0);
    EXPECT_EQ(s.isMusic, 0);
}

TEST_F(SoundTest, TheLowestBitOfLoopsMakesTheSampleLoop) {
    // Only bit 0 decides: 2 is binary 10 and does not loop, 3 is binary 11 and does. SetLoops
    // comes before the load, so that the load has the value to go by.
    for (auto [loops, loop] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}, std::pair{3, true}}) {
        Sound s;
        s.SetLoops(loops);
        s.LoadFromFile(MediaFixtures() + "blip.wav", "b");
        ASSERT_NE(s.soundData, nullptr);
        EXPECT_EQ(s.soundData->loop, loop) << loops;
    }
}

TEST_F(SoundTest, AMissingFileLeavesNoSampleAndNamesTheSoundByItsPath) {
    Sound s;
    // With no fileName tag the path is the folder with nothing added, which cannot be loaded as a
    // sound. The name is missing too, so it falls back to that same path.
    s.LoadFromXML("<sound></sound>", MediaFixtures(), 0);
    EXPECT_EQ(s.fileName, MediaFixtures());
    EXPECT_EQ(s.soundData, nullptr);
    EXPECT_EQ(s.name, MediaFixtures());
    EXPECT_EQ(g_DebugLog, "");  // the mixer reports it when it is played

    Sound named;
    // A name tag wins over the path even when the file is absent.
    named.LoadFromXML("<fileName>absent.ogg</fileName><name>x</name>", MediaFixtures(), 0);
    EXPECT_EQ(named.soundData, nullptr);
    EXPECT_EQ(named.name, "x");
}

// Every sound refused, an effect or music, is said on standard error, once, naming its file and why,
// and never logged; a sound of six channels plays, a WAV's whatever speakers its mask names, and so does a WAV
// written to a pipe, its sizes unknown.
TEST_F(SoundTest, ARefusedFileIsSaidOnceWithWhy) {
    // A WAV of ten frames of nine channels: its count of channels and its frames' size set.
    std::string nine = crafted::WavOfSilence(90);
    // In a WAV header the channel count is at byte 22 and the size of one frame at byte 32, both
    // two bytes with the low one first. Nine channels of 2 bytes make a frame of 18, or 0x12, and
    // 90 samples then make 10 frames. The explicit length 2 keeps the zero byte, which would
    // otherwise end the string.
    nine.replace(22, 2, std::string("\x09\x00", 2)).replace(32, 2, std::string("\x12\x00", 2));
    // One sine for all channels, each channel 10 frames ahead of the one before it, so the
    // channels differ while the peak stays at 0.25.
    const auto tone = [](int c, int i) { return 0.25f * static_cast<float>(std::sin(0.06 * (i + 10 * c))); };
    struct Case {
        const char* file;
        std::string bytes;
        int isMusic;
        const char* said;  // null where it plays
    } cases[] = {
        {"nine.wav", nine, 0, "9 channels, more than the 8 channels a sound may hold"},
        {"nine.ogg", crafted::EncodedOgg(9, 44100, 0.1f), 1, "9 channels, more than the 8 channels a sound may hold"},
        {"no-frames.ogg", crafted::OggWithComments(crafted::CommentHeader(0)), 1, "no frames"},
        {"words.wav", "not a sound", 0, "neither a WAV nor an Ogg Vorbis file"},
        {"surround.ogg", crafted::EncodedOgg(6, 44100, 0.1f), 1, nullptr},
        {"surround-effect.ogg", crafted::EncodedOgg(6, 44100, 0.1f), 0, nullptr},
        // Front left, right and centre, the back pair and the back centre.
        {"hexagonal.wav", crafted::WavOfSpeakers(6, 0x137, 4410, tone), 0, nullptr},
        {"piped.wav", crafted::WavOfSpeakers(2, 0, 4410, tone, crafted::WavSizes::kFfmpegToAPipe), 0, nullptr},
    };
    // Where it logged, as the game's error table has it, it would be said in the log.
    SetErrorTable({{-13, 1, "A file is missing or cannot be read."}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ScratchPath() + "/" + c.file;
        ASSERT_EQ(WriteWholeFile(path, c.bytes, 0644), kWritten);
        // Emptied for each case, so that a line logged by an earlier one cannot fail a later one.
        ClearDebugLog();
        Sound s;
        // The capture surrounds the load alone. The whole text is compared below, so a message
        // said twice fails as surely as a missing one, and a file that plays must say nothing.
        testing::internal::CaptureStderr();
        s.LoadFromXML(
            std::string("<fileName>") + c.file + "</fileName><isMusic>" + std::to_string(c.isMusic) + "</isMusic>",
            ScratchPath() + "/", 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.soundData != nullptr, c.said == nullptr);
        EXPECT_EQ(g_DebugLog, "") << "a sound refused ends no game's start";
        EXPECT_EQ(said, c.said ? "A sound is refused and stays silent (" + path + ": " + c.said + ").\n" : "");
    }
}

// A sound's file that cannot be read, an effect or music, is said on standard error as a refused one
// is, once, naming what stands there, and never logged; a named pipe is not opened, so that a writer
// waiting there is not let go (and no load waits for one), and a link the game does not follow (another
// user's in a shared folder, as the system's protected_symlinks has it) is said as the link it is, not
// as the file it leads to.
TEST_F(SoundTest, AFileNotReadIsSaidWithWhatStandsThere) {
    struct Case {
        const char* file;
        // Puts at the path whatever the case is about; for the missing file it does nothing.
        std::function<void(const std::string& path)> place;
        const char* said;
        bool asRoot = false;  // who alone may give a link another owner
    };
    // The target of the other user's link is a sound that would play, so a refusal there comes
    // from the link and not from what it leads to.
    const std::string playable = ScratchPath() + "/playable.ogg";
    ASSERT_EQ(WriteWholeFile(playable, crafted::OggOfSilence(4410), 0644), kWritten);
    // Builds what protected_symlinks guards against: a link in a sticky folder that everybody may
    // write to, owned by neither the user following it nor the folder's owner. The mode is set by
    // chmod because the umask may take bits from a newly created folder. lchown changes the link
    // itself, where chown would change the playable file.
    const auto theirs = [&](const std::string& path) {
        const std::string shared = path.substr(0, path.rfind('/'));
        std::filesystem::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        std::filesystem::create_symlink(playable, path);
        ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
    };
    const Case cases[] = {
        {"missing.ogg", [](const std::string&) {}, "missing"},
        {"link.ogg", [](const std::string& path) { std::filesystem::create_symlink("nowhere.ogg", path); },
         "a link to nothing"},
        {"pipe.ogg", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "a named pipe, not a file the game reads"},
        {"folder.ogg", [](const std::string& path) { std::filesystem::create_directory(path); },
         "a folder, not a file the game reads"},
        {"device.ogg", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "a link to a device, not a file the game reads"},
        {"shared/theirs.ogg", theirs, "a link of another user's in a shared folder, not a file the game reads", true},
    };
    SetErrorTable({{-13, 1, "A file is missing or cannot be read."}});
    for (const Case& c : cases) {
        if (c.asRoot && geteuid() != 0) continue;
        for (const int isMusic : {0, 1}) {
            SCOPED_TRACE(std::string(c.file) + (isMusic ? " as music" : " as an effect"));
            // The digit in front keeps the effect's and the music's runs apart. Without it the
            // second mkfifo or create_symlink would fail on the entry left by the first. For the
            // shared case it lands on the folder's name, as in 0shared/theirs.ogg, so each run
            // gets its own folder.
            const std::string path = ScratchPath() + "/" + std::to_string(isMusic) + c.file;
            c.place(path);
            ClearDebugLog();
            Sound s;
            testing::internal::CaptureStderr();
            s.LoadFromXML("<fileName>" + std::to_string(isMusic) + c.file + "</fileName><isMusic>" +
                              std::to_string(isMusic) + "</isMusic>",
                          ScratchPath() + "/", 0);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(s.soundData != nullptr, c.said == nullptr);
            EXPECT_EQ(g_DebugLog, "");
            EXPECT_EQ(said, c.said ? "A sound is refused and stays silent (" + path + ": " + c.said + ").\n" : "");
        }
    }
    // A file the user may not read, read by a user of no rights where the tests run as root.
    const std::string unreadable = ScratchPath() + "/unreadable.ogg";
    ASSERT_EQ(WriteWholeFile(unreadable, crafted::OggOfSilence(4410), 0644), kWritten);
    ASSERT_TRUE(SetFileMode(unreadable, 0));
    // Others must be able to pass through the scratch folder, or the child would be stopped there
    // and not by the file's own mode.
    ASSERT_EQ(chmod(ScratchPath().c_str(), 0755), 0);
    for (const int isMusic : {0, 1}) {
        // The load runs in a child process so that the rights given up are lost only there, and
        // the second round and later tests keep theirs.
        const ChildResult run = RunInChild([&] {
            WithoutRights();
            Sound s;
            s.LoadFromXML("<fileName>unreadable.ogg</fileName><isMusic>" + std::to_string(isMusic) + "</isMusic>",
                          ScratchPath() + "/", 0);
            // Leaves at once, without the exit handlers and static destructors the child shares
            // with the test program. Status 0 means that no sample was loaded.
            std::_Exit(s.soundData ? 1 : 0);
        });
        EXPECT_EQ(run.exitStatus, 0) << isMusic;
        EXPECT_EQ(run.err, "A sound is refused and stays silent (" + unreadable + ": a file the user may not read).\n");
    }
}

// With lazy 0 the sample loads whatever the volumes are. With lazy 1 an isMusic of 0 needs the
// effects' volume above zero and an isMusic of 1 the music's; the other volume does not help, and
// a negative one counts as off. An isMusic of 2 is not loaded lazily even with both volumes at 1.
TEST_F(SoundTest, LazySoundsLoadOnlyWhenTheirVolumeIsOn) {
    struct Case {
        int lazy, isMusic;
        float sfx, music;
        bool loaded;
    } cases[] = {
        {0, 0, 0, 0, true},  {0, 2, 0, 0, true},    {1, 0, 0, 1, false}, {1, 0, 0.5f, 0, true},
        {1, 1, 1, 0, false}, {1, 1, 0, 0.2f, true}, {1, 2, 1, 1, false}, {1, 0, -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lazy " << c.lazy << " isMusic " << c.isMusic << " sfx " << c.sfx
                                        << " music " << c.music);
        g_sfxVolume = c.sfx;
        g_musicVolume = c.music;
        Sound s;
        // This second reference keeps the old sample alive through the load. Were it freed, the
        // new sample could be given the same address and the comparison of pointers below would
        // mean nothing.
        const TSoundPtr before = Tone();
        s.soundData = before;  // a sample held before is released when the sound is not loaded
        s.LoadFromXML("<fileName>blip.wav</fileName><isMusic>" + std::to_string(c.isMusic) + "</isMusic>",
                      MediaFixtures(), c.lazy);
        EXPECT_EQ(s.soundData != nullptr, c.loaded);
        EXPECT_NE(s.soundData, before);  // the file's, not the old sample
        // Without a name tag the path names a loaded sound; an unloaded one keeps what it read.
        EXPECT_EQ(s.name, c.loaded ? MediaFixtures() + "blip.wav" : "");
    }
}

// Music (isMusic 1), a pack's or the program's, keeps its file, Ogg Vorbis or WAV, to be decoded as
// it plays; effects are decoded whole.
TEST_F(SoundTest, APacksMusicStreams) {
    // The lazy cases need their volume on, or there would be no sample to look at.
    g_sfxVolume = 1.0f;
    g_musicVolume = 1.0f;
    const std::string platform = FixturePath("platform/");
    struct Case {
        const char* file;
        int lazy, isMusic;
        bool streamed;
    } cases[] = {
        {"tone.ogg", 1, 1, true}, {"tone.ogg", 0, 1, true},  {"tone.ogg", 1, 0, false},
        {"tone.wav", 1, 1, true}, {"tone.wav", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " lazy " << c.lazy << " isMusic " << c.isMusic);
        Sound s;
        s.LoadFromXML(std::string("<fileName>") + c.file + "</fileName><loops>1</loops><isMusic>" +
                          std::to_string(c.isMusic) + "</isMusic>",
                      platform, c.lazy);
        ASSERT_TRUE(s.soundData);
        // Exactly one of the two is set: encoded for a sound decoded as it plays, data for one
        // decoded whole. The loop flag has to arrive in both kinds.
        EXPECT_EQ(s.soundData->encoded != nullptr, c.streamed);
        EXPECT_EQ(s.soundData->data != nullptr, !c.streamed);
        EXPECT_TRUE(s.soundData->loop);
    }
}

// ---------------------------------------------------------------------------
// Setters.

TEST_F(SoundTest, SettersLimitTheirValues) {
    // Each case starts from a new Sound, so the shifts work from the defaults: volume 1 - 0.25
    // gives 0.75, and rate 1 - 5 gives -4, which is raised to 0.000001. ShiftPan first sets 0.8,
    // and 0.8 + 0.5 = 1.3 is cut to 1.
    struct Case {
        const char* what;
        std::function<void(Sound&)> apply;
        // A pointer to the member the case checks, which lets one loop read pan, volume, depth or
        // rate.
        float Sound::*field;
        float expected;
    } cases[] = {
        {"SetPan(2)", [](Sound& s) { s.SetPan(2); }, &Sound::pan, 1.0f},
        {"SetPan(-3)", [](Sound& s) { s.SetPan(-3); }, &Sound::pan, -1.0f},
        {"SetPan(0.3)", [](Sound& s) { s.SetPan(0.3f); }, &Sound::pan, 0.3f},
        {"SetPan(NaN)", [](Sound& s) { s.SetPan(kNaN); }, &Sound::pan, -1.0f},
        {"ShiftPan", [](Sound& s) { s.SetPan(0.8f), s.ShiftPan(0.5f); }, &Sound::pan, 1.0f},
        {"SetVolume(-0.5)", [](Sound& s) { s.SetVolume(-0.5f); }, &Sound::volume, 0.0f},
        {"SetVolume(1.5)", [](Sound& s) { s.SetVolume(1.5f); }, &Sound::volume, 1.0f},
        {"SetVolume(NaN)", [](Sound& s) { s.SetVolume(kNaN); }, &Sound::volume, 0.0f},
        {"ShiftVolume", [](Sound& s) { s.ShiftVolume(-0.25f); }, &Sound::volume, 0.75f},
        {"SetDepth(-7)", [](Sound& s) { s.SetDepth(-7); }, &Sound::depth, -1.0f},
        {"ShiftDepth", [](Sound& s) { s.ShiftDepth(1.5f); }, &Sound::depth, 1.0f},
        {"SetRate(0)", [](Sound& s) { s.SetRate(0); }, &Sound::rate, 0.000001f},
        {"SetRate(-2)", [](Sound& s) { s.SetRate(-2); }, &Sound::rate, 0.000001f},
        {"SetRate(NaN)", [](Sound& s) { s.SetRate(kNaN); }, &Sound::rate, 0.000001f},
        {"SetRate(50)", [](Sound& s) { s.SetRate(50); }, &Sound::rate, 50.0f},
        {"ShiftRate", [](Sound& s) { s.ShiftRate(-5); }, &Sound::rate, 0.000001f},
    };
    for (const Case& c : cases) {
        Sound s;
        c.apply(s);
        // Compared exactly, not within a tolerance: a limited value must be the limit itself.
        EXPECT_EQ(s.*c.field, c.expected) << c.what;
    }
    Sound s;
    // Priority has a floor of 0, so -5 becomes 0.
    s.SetPriority(-5);
    EXPECT_EQ(s.priority, 0);
    s.SetPriority(7);
    EXPECT_EQ(s.priority, 7);
    // These three store the number as given and do not reduce it to 0 or 1. That matters for
    // loops, whose lowest bit is read, and for isMusic, where 2 behaves differently from 1.
    s.SetInterruptable(3);
    s.SetAsMusic(2);
    s.SetLoops(5);
    EXPECT_EQ(s.isInterruptable, 3);
    EXPECT_EQ(s.isMusic, 2);
    EXPECT_EQ(s.loops, 5);
}

// ---------------------------------------------------------------------------
// Playing.

TEST_F(SoundTest, PlayStartsTheChannelWithTheSoundsSettings) {
    // The two volumes differ so that using the wrong one shows. Music comes out at 0.8 * 0.25 =
    // 0.2, and an isMusic of 0 or 2 at 0.8 * 0.5 = 0.4.
    g_sfxVolume = 0.5f;
    g_musicVolume = 0.25f;
    struct Case {
        int isMusic;
        float classVolume;
    } cases[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.5f}};
    for (const Case& c : cases) {
        Sound s;
        s.soundData = Tone();
        s.isMusic = c.isMusic;
        s.volume = 0.8f;
        s.pan = -0.5f;
        s.depth = 0.3f;
        s.rate = 1.5f;
        TChannelPtr channel = AllocChannel();
        // A copy of the handle to compare with afterwards, in case Play puts another channel into
        // the variable it is passed.
        TChannelPtr given = channel;
        s.Play(channel);
        EXPECT_EQ(channel, given);  // an idle channel is reused
        EXPECT_TRUE(ChannelPlaying(channel)) << c.isMusic;
        EXPECT_FLOAT_EQ(ChannelVolume(channel), 0.8f * c.classVolume) << c.isMusic;
        EXPECT_FLOAT_EQ(ChannelPan(channel), -0.5f);
        EXPECT_FLOAT_EQ(ChannelDepth(channel), 0.3f);
        EXPECT_EQ(ChannelRate(channel), 1.5f);  // no bend: exactly the rate
        EXPECT_EQ(s.currentRate, 1.5f);
    }
}

TEST_F(SoundTest, PlayWithoutChannelOrSampleChangesNothing) {
    Sound loaded;
    loaded.soundData = Tone();
    loaded.randomPitchBend = 0.5f;
    // A rate Play could not choose here: 1 with a bend of 0.5 stays between 0.5 and 1.5. Finding 7
    // afterwards shows that Play gave up before setting a rate.
    loaded.currentRate = 7.0f;
    TChannelPtr none;
    // Play must not allocate a channel of its own when it is handed none.
    loaded.Play(none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(loaded.currentRate, 7.0f);

    Sound silent;
    silent.currentRate = 7.0f;
    TChannelPtr channel = AllocChannel();
    silent.Play(channel);
    EXPECT_FALSE(ChannelPlaying(channel));
    EXPECT_EQ(silent.currentRate, 7.0f);
}

TEST_F(SoundTest, RandomPitchBendStaysWithinItsHalfWidth) {
    // The bend is a half-width around the rate of 1, so 0.1 allows 0.9 to 1.1. A negative bend
    // must give the same range, not an empty or reversed one.
    for (float bend : {0.1f, -0.1f}) {
        Sound s;
        s.soundData = Tone();
        s.randomPitchBend = bend;
        // Both start outside any possible rate, so the first draw replaces them.
        float lo = 10, hi = -10;
        for (int i = 0; i < 300; ++i) {
            TChannelPtr channel = AllocChannel();
            s.Play(channel);
            // currentRate holds the rate after the bend, the one the channel really runs at, while
            // rate stays the base value.
            EXPECT_EQ(ChannelRate(channel), s.currentRate);
            lo = std::min(lo, s.currentRate);
            hi = std::max(hi, s.currentRate);
        }
        // The small margin allows for float rounding at the ends of the range.
        EXPECT_GE(lo, 0.9f - 1e-6f) << bend;
        EXPECT_LE(hi, 1.1f + 1e-6f) << bend;
        // It does bend, both ways.
        EXPECT_LT(lo, 0.95f) << bend;
        EXPECT_GT(hi, 1.05f) << bend;
    }
}

// ---------------------------------------------------------------------------
// Clones, lookup and arrays.

TEST_F(SoundTest, CloneCopiesAllButTheCurrentRate) {
    auto source = std::make_shared<Sound>();
    source->soundData = Tone();
    source->fileName = "f";
    source->name = "n";
    source->isMusic = 1;
    source->volume = 0.5f;
    source->pan = 0.25f;
    source->depth = -0.5f;
    source->rate = 2.0f;
    // Unlike both the source's rate of 2 and the 1 expected in the clone, so a copy made from
    // either field would show.
    source->currentRate = 2.2f;
    source->loops = 1;
    source->priority = 9;
    source->isInterruptable = 1;
    source->randomPitchBend = 0.3f;
    Sound clone;
    clone.Clone(source);
    // The clone shares the sample itself and does not duplicate its frames.
    EXPECT_EQ(clone.soundData, source->soundData);
    EXPECT_EQ(clone.fileName, "f");
    EXPECT_EQ(clone.name, "n");
    EXPECT_EQ(clone.isMusic, 1);
    EXPECT_EQ(clone.volume, 0.5f);
    EXPECT_EQ(clone.pan, 0.25f);
    EXPECT_EQ(clone.depth, -0.5f);
    EXPECT_EQ(clone.rate, 2.0f);
    EXPECT_EQ(clone.currentRate, 1.0f);
    EXPECT_EQ(clone.loops, 1);
    EXPECT_EQ(clone.priority, 9);
    EXPECT_EQ(clone.isInterruptable, 1);
    EXPECT_EQ(clone.randomPitchBend, 0.3f);
    // Unlink lets go of the clone's reference only; the source keeps the shared sample.
    clone.Unlink();
    EXPECT_EQ(clone.soundData, nullptr);
    EXPECT_NE(source->soundData, nullptr);

    // A null source is reported in the log and does not crash. The whole log is compared, so the
    // clone and unlink before it must have logged nothing.
    clone.Clone(nullptr);
    EXPECT_EQ(g_DebugLog, "sounds:Sound.Clone() " + std::string(kNullAccessMessage) + "\n");
}

TEST_F(SoundTest, GetSoundByNameFindsTheFirstExactMatchAndReportsNothing) {
    std::vector<SoundPtr> sounds;
    for (const char* name : {"pop", "Pop", "pop"}) {
        sounds = AppendNewSound(sounds);
        sounds.back()->name = name;
    }
    // A null entry in front moves the names to 1, 2 and 3. The lookup has to step over it without
    // logging, return index 1 for "pop" and not the duplicate at 3, and tell "Pop" from "pop".
    sounds.insert(sounds.begin(), nullptr);
    EXPECT_EQ(GetSoundByName("pop", sounds), sounds[1]);
    EXPECT_EQ(GetSoundByName("Pop", sounds), sounds[2]);
    EXPECT_EQ(GetSoundByName("POP", sounds), nullptr);
    EXPECT_EQ(GetSoundByName("pop", {}), nullptr);
    EXPECT_EQ(g_DebugLog, "");

    // Appending to an empty list gives one sound with its defaults: full volume, normal rate and
    // no sample yet.
    std::vector<SoundPtr> one = AppendNewSound({});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->volume, 1.0f);
    EXPECT_EQ(one[0]->rate, 1.0f);
    EXPECT_EQ(one[0]->soundData, nullptr);
}

}  // namespace
