// A pack's pictures and sounds within one load of the pack: a file listed under many names decoded
// once, each name keeping its own cut of it and its own loop, and the load's pictures and sounds
// together held to the pack's bound.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "media/images.h"
#include "media/pack_media.h"
#include "media/sounds.h"
#include "platform/audio.h"
#include "platform/data_bounds.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/crafted_files.h"
#include "support/game_test.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

std::string MediaFixtures() { return FixturePath("media/"); }

class PackMediaTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_debugLogQuiet = 1;
        g_sfxVolume = 1.0f;
        g_musicVolume = 1.0f;
        // As shipped: a missing file is a note, said once.
        SetErrorTable({{1, 0, "Progress note"}, {-13, 1, "File missing"}});
        ASSERT_FALSE(folder.path().empty());
    }

    ImagePtr Picture(const std::string& file, const std::string& strip = "") {
        auto image = std::make_shared<Image>();
        image->LoadFromXML("<image><fileName>" + file + "</fileName>" + strip + "</image>", folder.path() + "/");
        return image;
    }
    SoundPtr Effect(const std::string& file, int loops, int isMusic = 0) {
        auto sound = std::make_shared<Sound>();
        sound->LoadFromXML("<sound><fileName>" + file + "</fileName><loops>" + std::to_string(loops) +
                               "</loops><isMusic>" + std::to_string(isMusic) + "</isMusic></sound>",
                           folder.path() + "/", 1);
        return sound;
    }
    std::string Path(const std::string& file) const { return folder.path() + "/" + file; }

    ScratchFolder folder;
};

const char kFourCells[] = "<frames>4</frames><frameWidth>32</frameWidth><frameHeight>32</frameHeight>";
const char kFourFlatCells[] = "<frames>4</frames><frameWidth>32</frameWidth><frameHeight>16</frameHeight>";

// One file under three names (its own, a hard link's and a symbolic link's): decoded once for the
// load, so that the file written over in place after the first name is not read again; the names
// that take it whole share one image, and each strip its own cut of the same pixels, cells of one
// width and two heights each theirs. Outside a load, each name reads the file afresh.
TEST_F(PackMediaTest, AFileListedUnderManyNamesIsDecodedOnceAndEachNameKeepsItsOwnCut) {
    fs::copy_file(MediaFixtures() + "strip.png", Path("art.png"));
    fs::create_hard_link(Path("art.png"), Path("again.png"));
    fs::create_symlink(Path("art.png"), Path("link.png"));
    {
        const PackMediaLoad load;
        const ImagePtr whole = Picture("art.png");
        ASSERT_TRUE(whole->imageData);
        EXPECT_EQ(ImageWidth(whole->imageData), 64);
        // Another picture in the same file, of a size no four cells of 32x32 fit in.
        std::ofstream(Path("art.png"), std::ios::binary | std::ios::trunc) << ReadFile(MediaFixtures() + "picture.png");
        const ImagePtr again = Picture("again.png");
        EXPECT_EQ(again->imageData, whole->imageData);
        const ImagePtr strip = Picture("link.png", kFourCells);
        ASSERT_TRUE(strip->imageData);
        EXPECT_NE(strip->imageData, whole->imageData);
        EXPECT_EQ(ImageFrames(strip->imageData), 4);
        EXPECT_EQ(ImageFrames(whole->imageData), 1);
        const ImagePtr flat = Picture("again.png", kFourFlatCells);
        ASSERT_TRUE(flat->imageData);
        EXPECT_EQ(ImageHeight(flat->imageData), 16);
        EXPECT_EQ(ImageHeight(strip->imageData), 32);
        EXPECT_EQ(Picture("art.png", kFourCells)->imageData, strip->imageData);
        EXPECT_EQ(g_DebugLog, "");
    }
    const ImagePtr afresh = Picture("again.png");
    ASSERT_TRUE(afresh->imageData);
    EXPECT_EQ(ImageWidth(afresh->imageData), 48);
    EXPECT_NE(afresh->imageData, Picture("again.png")->imageData);
}

// A sound under two names, one of them looping: the samples decoded once and shared, each name with
// its own loop, and shared still once a load inside that one ends; outside a load each name decodes
// its own. An Ogg Vorbis file listed as music, which
// streams, and as an effect, decoded whole, is each, whichever comes first.
TEST_F(PackMediaTest, ASoundListedTwiceSharesItsSamplesAndEachNameKeepsItsLoop) {
    fs::copy_file(MediaFixtures() + "blip.wav", Path("blip.wav"));
    std::ofstream(Path("second.ogg"), std::ios::binary) << crafted::OggOfSilence(44100);
    {
        const PackMediaLoad load;
        const SoundPtr once = Effect("blip.wav", 0), looping = Effect("blip.wav", 1);
        ASSERT_TRUE(once->soundData && looping->soundData);
        ASSERT_TRUE(once->soundData->data);
        EXPECT_EQ(once->soundData->data, looping->soundData->data);
        EXPECT_FALSE(once->soundData->loop);
        EXPECT_TRUE(looping->soundData->loop);
        for (const bool musicFirst : {true, false}) {
            SCOPED_TRACE(musicFirst ? "the music first" : "the effect first");
            const PackMediaLoad inner;
            const SoundPtr first = Effect("second.ogg", 0, musicFirst ? 1 : 0);
            const SoundPtr then = Effect("second.ogg", 0, musicFirst ? 0 : 1);
            const SoundPtr& music = musicFirst ? first : then;
            const SoundPtr& effect = musicFirst ? then : first;
            ASSERT_TRUE(music->soundData && effect->soundData);
            EXPECT_TRUE(music->soundData->encoded && !music->soundData->data);
            EXPECT_TRUE(effect->soundData->data && !effect->soundData->encoded);
        }
        // The inner loads ended, the outer one goes on: its samples still shared.
        const SoundPtr after = Effect("blip.wav", 0);
        ASSERT_TRUE(after->soundData);
        EXPECT_EQ(after->soundData->data, once->soundData->data);
    }
    const SoundPtr first = Effect("blip.wav", 0), second = Effect("blip.wav", 0);
    ASSERT_TRUE(first->soundData && second->soundData);
    EXPECT_NE(first->soundData->data, second->soundData->data);
    EXPECT_EQ(g_DebugLog, "");
}

// Pictures in files of their own, 2896x2896 and 2048x2048, decoded and cut: 100648960 bytes, which
// the pack's 96 MiB hold, and a sound that fills what they leave to the byte; a sound after them
// passes the bound, said once, with the bound, and every picture and sound after it is left out
// unsaid. The next load of a pack starts from nothing.
TEST_F(PackMediaTest, ThePicturesAndSoundsOfOneLoadAreHeldToThePacksBoundTogether) {
    std::ofstream(Path("one.png"), std::ios::binary) << crafted::BlackPng(2896, 2896);
    std::ofstream(Path("two.png"), std::ios::binary) << crafted::BlackPng(2048, 2048);
    // 3584 frames, 14336 bytes decoded: what the pictures leave.
    std::ofstream(Path("fill.wav"), std::ios::binary) << crafted::WavOfSilence(3584);
    // A second: 176400 bytes decoded.
    std::ofstream(Path("second.wav"), std::ios::binary) << crafted::WavOfSilence(44100);
    {
        const PackMediaLoad load;
        EXPECT_TRUE(Picture("one.png")->imageData);
        EXPECT_TRUE(Picture("two.png")->imageData);
        EXPECT_TRUE(Effect("fill.wav", 0)->soundData);
        EXPECT_EQ(g_DebugLog, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Effect("second.wav", 0)->soundData);
        EXPECT_FALSE(Picture("two.png", kFourCells)->imageData);
        EXPECT_FALSE(Effect("second.wav", 1)->soundData);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "A sound is refused and stays silent (" + Path("second.wav") +
                      ": with it, the pack's pictures and sounds decoded would be larger than the "
                      "100663296 bytes a pack's pictures and sounds may hold).\n");
        EXPECT_TRUE(PackMediaRefused());
    }
    ClearDebugLog();
    const PackMediaLoad next;
    EXPECT_TRUE(Effect("second.wav", 0)->soundData);
    EXPECT_EQ(g_DebugLog, "");
}

// A music is read from its file as it plays: what a load counts of it against the pack's bound is what
// it holds in memory, never its file, which may be larger than the bound, as a music of ten minutes
// is (a WAV whose samples are a hole in the file here).
TEST_F(PackMediaTest, AMusicLargerThanThePacksBoundLoads) {
    const std::string head = crafted::WavOfSilence(1);
    {
        std::ofstream(Path("long.wav"), std::ios::binary)
            << head.substr(0, head.find("data") + 4) << std::string(4, '\xff');
    }
    fs::resize_file(Path("long.wav"), static_cast<uintmax_t>(kMaxPackMediaBytes) + 1000);
    const PackMediaLoad load;
    testing::internal::CaptureStderr();
    const SoundPtr music = Effect("long.wav", 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(music->soundData && music->soundData->encoded);
    EXPECT_FALSE(PackMediaRefused());
}

// A sound file refused, under three names, as effects and as music: each name is left silent, and the
// file is said once, with why, by the first.
TEST_F(PackMediaTest, ARefusedSoundListedUnderManyNamesIsSaidOnce) {
    std::ofstream(Path("words.ogg"), std::ios::binary) << "not a sound";
    fs::create_hard_link(Path("words.ogg"), Path("again.ogg"));
    const PackMediaLoad load;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Effect("words.ogg", 0)->soundData);
    EXPECT_FALSE(Effect("again.ogg", 1)->soundData);
    EXPECT_FALSE(Effect("words.ogg", 0, 1)->soundData);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A sound is refused and stays silent (" + Path("words.ogg") +
                                                          ": neither a WAV nor an Ogg Vorbis file).\n");
    EXPECT_EQ(g_DebugLog, "");
}

// A pack's music whose file passes one of the bounds on its pages past its first frames (claims that
// prove no page after its last page; empty packets, one more than the pages and packets in a row that
// may give no sound, between two pages of its audio), listed under two names, one looping: each
// plays up to the bound and ends there, the looping one comes round there, and the file is said once.
TEST_F(PackMediaTest, AMusicPastABoundOfItsPagesPlaysUpToItAndIsSaidOnce) {
    const std::string ogg = crafted::OggOfSilence(20 * 44100);
    // The empty packets after its first page of audio, before one that goes on with no packet of it.
    std::vector<std::string> pages = crafted::OggPages(ogg);
    size_t audio = 0;
    while (pages.at(audio).compare(6, 8, std::string(8, '\0')) == 0 || (pages.at(audio + 1)[5] & 1) != 0) ++audio;
    std::string empty;
    for (int p = 0; p < 65; ++p) empty += crafted::OggPage(1, -1, std::vector<std::string>(p < 64 ? 255 : 65));
    pages.insert(pages.begin() + static_cast<ptrdiff_t>(audio + 1), empty);
    std::string amongAudio;
    for (const std::string& page : pages) amongAudio += page;
    struct Case {
        const char* file;
        std::string bytes;
        const char* bound;
        int seconds;  // within which it ends: its first page of audio holds six
    };
    const Case cases[] = {
        {"claims.ogg", ogg + crafted::BogusPageHeaders(1 << 20),
         "more than the 65536 bytes that are no page an Ogg file may hold", 20},
        {"empty.ogg", crafted::Renumbered(amongAudio),
         "more than the 16384 pages and packets in a row that give no sound an Ogg file may hold", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(Path(c.file), std::ios::binary) << c.bytes;
        const PackMediaLoad load;
        testing::internal::CaptureStderr();
        const SoundPtr looping = Effect(c.file, 1, 1), once = Effect(c.file, 0, 1);
        ASSERT_TRUE(looping->soundData && once->soundData);
        TChannelPtr one = AllocChannel(), other = AllocChannel();
        looping->Play(one);
        once->Play(other);
        std::vector<int16_t> out(2 * 44100);
        // Up to the twenty seconds it would play without the bound, and past them.
        int seconds = 0;
        for (; seconds < 21 && ChannelPlaying(other); ++seconds) MixAudio(out.data(), 44100);
        EXPECT_EQ(seconds, c.seconds) << "the seconds it played";
        EXPECT_TRUE(ChannelPlaying(one)) << "come round at the bound";
        StopChannel(one);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "A music ends where its file passes a bound (" + Path(c.file) + ": " + c.bound + ").\n");
        EXPECT_EQ(g_DebugLog, "");
    }
}

// A pack's sound file that cannot be read, listed under two names, as music and as an effect: nothing
// there, a named pipe or a folder, said once a load with what stands there, each name left silent.
TEST_F(PackMediaTest, ASoundFileNotReadListedTwiceIsSaidOnce) {
    ASSERT_EQ(mkfifo(Path("pipe.ogg").c_str(), 0600), 0);
    fs::create_directory(Path("folder.ogg"));
    const std::pair<const char*, const char*> cases[] = {{"missing.ogg", "missing"},
                                                         {"pipe.ogg", "a named pipe, not a file the game reads"},
                                                         {"folder.ogg", "a folder, not a file the game reads"}};
    const PackMediaLoad load;
    for (const auto& [file, said] : cases) {
        SCOPED_TRACE(file);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Effect(file, 1, 1)->soundData);
        EXPECT_FALSE(Effect(file, 0)->soundData);
        EXPECT_FALSE(Effect(file, 0, 1)->soundData);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "A sound is refused and stays silent (" + Path(file) + ": " + said + ").\n");
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The media's files are told apart by device and inode: two packs on file systems of their own,
// whose pictures have one inode number, are each decoded within one load.
TEST_F(PackMediaTest, FilesOfTwoFileSystemsWithOneInodeNumberAreEachDecoded) {
    if (geteuid() != 0) GTEST_SKIP() << "needs file systems of its own";
    const ChildResult run = RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::_Exit(9);
        }
        // Each file system's files made in one order: the pictures' inode numbers are alike.
        for (const auto& [pack, picture] : {std::pair{"one", "strip.png"}, std::pair{"two", "picture.png"}}) {
            fs::create_directory(Path(pack));
            if (mount("bx2pack", Path(pack).c_str(), "tmpfs", 0, "size=64k") != 0) std::_Exit(9);
            fs::copy_file(MediaFixtures() + picture, Path(pack) + "/art.png");
        }
        struct stat one, two;
        if (stat(Path("one/art.png").c_str(), &one) != 0 || stat(Path("two/art.png").c_str(), &two) != 0 ||
            one.st_ino != two.st_ino || one.st_dev == two.st_dev) {
            std::_Exit(8);
        }
        const PackMediaLoad load;
        std::printf("\nwidths:%d|%d\n", ImageWidth(Picture("one/art.png")->imageData),
                    ImageWidth(Picture("two/art.png")->imageData));
        std::fflush(stdout);
        std::_Exit(0);
    });
    if (run.exitStatus == 9) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_NE(run.exitStatus, 8) << "the two file systems gave the pictures different inode numbers";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("\nwidths:64|48\n"), std::string::npos) << run.out;
}

}  // namespace
