// A pack's pictures and sounds within one load of the pack: a file listed under many names decoded
// once, each name keeping its own cut of it and its own loop, and the load's pictures and sounds
// together held to the pack's bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "media/images.h"
#include "media/pack_media.h"
#include "media/sounds.h"
#include "platform/runtime.h"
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
        // As shipped: a missing file is a note, said once.
        SetErrorTable({{1, 0, "Progress note"}, {-13, 1, "File missing"}});
        ASSERT_FALSE(folder.path().empty());
    }

    ImagePtr Picture(const std::string& file, const std::string& strip = "") {
        auto image = std::make_shared<Image>();
        image->LoadFromXML("<image><fileName>" + file + "</fileName>" + strip + "</image>", folder.path() + "/");
        return image;
    }
    SoundPtr Effect(const std::string& file, int loops) {
        auto sound = std::make_shared<Sound>();
        sound->LoadFromXML(
            "<sound><fileName>" + file + "</fileName><loops>" + std::to_string(loops) + "</loops></sound>",
            folder.path() + "/", 1);
        return sound;
    }
    std::string Path(const std::string& file) const { return folder.path() + "/" + file; }

    ScratchFolder folder;
};

const char kFourCells[] = "<frames>4</frames><frameWidth>32</frameWidth><frameHeight>32</frameHeight>";

// One file under three names (its own, a hard link's and a symbolic link's): decoded once for the
// load, so that the file written over in place after the first name is not read again; the names
// that take it whole share one image, and the strip its own cut of the same pixels. Outside a load,
// each name reads the file afresh.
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
        EXPECT_EQ(g_DebugLog, "");
    }
    const ImagePtr afresh = Picture("again.png");
    ASSERT_TRUE(afresh->imageData);
    EXPECT_EQ(ImageWidth(afresh->imageData), 48);
    EXPECT_NE(afresh->imageData, Picture("again.png")->imageData);
}

// A sound under two names, one of them looping: the samples decoded once and shared, each name with
// its own loop; outside a load each name decodes its own.
TEST_F(PackMediaTest, ASoundListedTwiceSharesItsSamplesAndEachNameKeepsItsLoop) {
    fs::copy_file(MediaFixtures() + "blip.wav", Path("blip.wav"));
    {
        const PackMediaLoad load;
        const SoundPtr once = Effect("blip.wav", 0), looping = Effect("blip.wav", 1);
        ASSERT_TRUE(once->soundData && looping->soundData);
        ASSERT_TRUE(once->soundData->data);
        EXPECT_EQ(once->soundData->data, looping->soundData->data);
        EXPECT_FALSE(once->soundData->loop);
        EXPECT_TRUE(looping->soundData->loop);
    }
    const SoundPtr first = Effect("blip.wav", 0), second = Effect("blip.wav", 0);
    ASSERT_TRUE(first->soundData && second->soundData);
    EXPECT_NE(first->soundData->data, second->soundData->data);
    EXPECT_EQ(g_DebugLog, "");
}

// Pictures in files of their own, 2896x2896 and 2048x2048, decoded and cut: 100648960 bytes, which
// the pack's 96 MiB hold; a sound after them passes the bound, said once, with the bound, and every
// picture and sound after it is left out unsaid. The next load of a pack starts from nothing.
TEST_F(PackMediaTest, ThePicturesAndSoundsOfOneLoadAreHeldToThePacksBoundTogether) {
    std::ofstream(Path("one.png"), std::ios::binary) << crafted::BlackPng(2896, 2896);
    std::ofstream(Path("two.png"), std::ios::binary) << crafted::BlackPng(2048, 2048);
    // A second: 176400 bytes decoded, where the pictures leave 14336.
    std::ofstream(Path("second.wav"), std::ios::binary) << crafted::WavOfSilence(44100);
    {
        const PackMediaLoad load;
        EXPECT_TRUE(Picture("one.png")->imageData);
        EXPECT_TRUE(Picture("two.png")->imageData);
        EXPECT_EQ(g_DebugLog, "");
        EXPECT_FALSE(Effect("second.wav", 0)->soundData);
        EXPECT_FALSE(Picture("two.png", kFourCells)->imageData);
        EXPECT_FALSE(Effect("second.wav", 1)->soundData);
        EXPECT_EQ(DebugLogLines(),
                  std::vector<std::string>{" NOTE: File missing (" + Path("second.wav") +
                                           ": with it, the pack's pictures and sounds decoded would be larger than the "
                                           "100663296 bytes a pack's pictures and sounds may hold)"});
    }
    ClearDebugLog();
    const PackMediaLoad next;
    EXPECT_TRUE(Effect("second.wav", 0)->soundData);
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
