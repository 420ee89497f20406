// Start-up's readings of the data folder, each up to its kind's bound: a file at the bound is read,
// and one a byte larger is refused unread, said where a missing one is said, with its path and the
// bound.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "universe_support.h"

namespace {

class DataFileBounds : public UniverseTest {
protected:
    // Starts the universe as the main program does, its output dropped: without preferences to
    // start from, start-up stops with the report raised.
    void Start() {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        g_gameUniverse = std::make_shared<Universe>();
        try {
            g_gameUniverse->Initialize();
        } catch (const std::string&) {
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
};

bool HasPack(const Universe& u, const std::string& name) {
    for (const PackPtr& pack : u.packsArray) {
        if (pack->name == name) return true;
    }
    return false;
}

TEST_F(DataFileBounds, EachFileStartUpReadsIsReadAtItsKindsBoundAndRefusedAByteOver) {
    const std::string longName(300, 'L');
    struct Case {
        const char* file;  // in the data folder
        int64_t bound;
        bool said;  // its reading reports it; start-up reads levels quietly, as the game's start reads them again
        std::function<bool(const Universe&)> read;                    // whether start-up took what the file holds
        std::vector<std::pair<std::string, std::string>> texts = {};  // files written first
    };
    const Case cases[] = {
        {"data/strings.xml", kMaxStringsBytes, true, [](auto& u) { return !u.languageStringsArray.empty(); }},
        {"data/errorcodes.xml", kMaxErrorCodesBytes, true, [](auto&) { return GetErrorSeverity(-13) == 3; }},
        {"data/sounds/sound.xml", kMaxPackXmlBytes, true,
         [](auto& u) { return u.sndButtonClick && u.sndButtonClick->soundData; }},
        {"data/images/title.png", kMaxPictureBytes, true, [](auto& u) { return u.MenuBackgroundImage != nullptr; }},
        {"data/default_prefs.xml", kMaxDefaultPrefsBytes, true, [](auto&) { return g_maxBalls == 12; }},
        {"data/packs/alpha/info.xml", kMaxPackXmlBytes, true, [](auto& u) { return HasPack(u, "Alpha Pack"); }},
        // A level name longer than the game allows leaves the pack out, where it is read.
        {"data/packs/alpha/levels.xml",
         kMaxPackXmlBytes,
         false,
         [](auto& u) { return !HasPack(u, "Alpha Pack"); },
         {{"data/packs/alpha/levels.xml", "<levels><level><levelName>" + longName + "</levelName></level></levels>"}}},
        {"data/packs/alpha/levels/one.xml",
         kMaxLevelBytes,
         false,
         [](auto& u) { return !HasPack(u, "Alpha Pack"); },
         {{"data/packs/alpha/levels.xml", "<levels><level><fileName>levels/one.xml</fileName></level></levels>"},
          {"data/packs/alpha/levels/one.xml", "<level><levelName>" + longName + "</levelName></level>"}}},
    };
    const std::string tooLarge = " bytes a file of its kind may hold)";
    for (const Case& c : cases) {
        for (const int64_t size : {c.bound, c.bound + 1}) {
            SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(size) + " bytes");
            SetUp();
            const std::string path = dataFolder + c.file;
            for (const auto& [file, text] : c.texts) {
                std::filesystem::create_directories(std::filesystem::path(dataFolder + file).parent_path());
                std::ofstream(dataFolder + file, std::ios::binary) << text;
            }
            // Its own text, then a hole up to the size.
            std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
            Start();
            const std::vector<std::string> lines = DebugLogLines();
            const auto saying = [&](const std::string& text) {
                return std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
            };
            if (size == c.bound) {
                EXPECT_TRUE(c.read(*g_gameUniverse));
                EXPECT_EQ(saying(path), 0) << g_DebugLog;
                TearDown();
                continue;
            }
            EXPECT_FALSE(c.read(*g_gameUniverse));
            // Every line that names the file names its bound.
            const std::string said = "(" + path + ": larger than the " + std::to_string(c.bound) + tooLarge;
            EXPECT_EQ(saying(path), c.said ? saying(said) : 0) << g_DebugLog;
            EXPECT_EQ(saying(said) > 0, c.said) << g_DebugLog;
            TearDown();
        }
    }
}

}  // namespace
