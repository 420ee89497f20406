// The data folder's files read up to their kinds' bounds, through the end-to-end harness: a pack
// whose header, list of levels or level file is a sparse gigabyte, and a title picture of one,
// and the main menu shows at once, the game's memory far under the file's size. What start-up
// reports of such a file, the error log names with its bound. Likewise small files that claim far
// more than they hold (a JPEG header of a huge picture, an hour of silence, a font's units per em
// set wrong, a PNG whose text or image data inflate far past it), a list of levels that names one
// large level many times, and a termination signal while start-up reads or decodes a long file.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/crafted_files.h"
#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr uintmax_t kGigabyte = uintmax_t{1} << 30;

// The peak of the process's resident memory so far, in MiB, as /proc tells it while it runs.
std::optional<long> PeakMemoryMiB(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return std::nullopt;
}

// The processor time the process has taken so far, all its threads together, in seconds.
std::optional<double> ProcessorSeconds(pid_t pid) {
    const std::optional<ProcessState> process = StateOf(pid);
    if (!process) return std::nullopt;
    return static_cast<double>(process->userTicks + process->systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What start-up cost the game, read at its first frame: its peak memory, in MiB, and its processor
// time, in seconds. Every file start-up reads is read by then, the intro music's too; after it, the
// menu's frames take the processor as long as a busy machine makes the test wait for them.
struct Cost {
    long peakMiB = 0;
    double seconds = 0;
};

std::optional<Cost> StartUpCost(GameRun& game) {
    if (!game.WaitForFrames(1)) return std::nullopt;
    const std::optional<long> peak = PeakMemoryMiB(game.Pid());
    const std::optional<double> seconds = ProcessorSeconds(game.Pid());
    if (!peak || !seconds) return std::nullopt;
    return Cost{*peak, *seconds};
}

// What an untouched start of the quick pack costs a sanitizer build, quiet: some 200 MiB and a third
// of a second of the processor to its first frame, 256 MiB once the main menu shows, and a game's start
// from the key to its first level in play 1.2 s, the process's peak 325 MiB by then. With twice as many
// tests running as cores, processors shared run slower. The files these bounds guard against took 7 to
// 10 s and 400 MiB to 1 GB before a first frame, or never showed one.
constexpr Cost kUntouchedFirstFrame{200, 0.3};
constexpr long kUntouchedMainMenuMiB = 256;
constexpr Cost kUntouchedGameStart{325, 1.2};
constexpr double kMostProcessorSeconds = 5.0;
constexpr long kMostPeakMiB = 512;

// Each measure is printed beside its bound and what an untouched start takes, so that a margin that
// shrinks is seen before it fails.
void ExpectPeakWithinTheBound(const char* what, long peakMiB, long untouchedMiB) {
    std::printf("[ e2e ] %s: %ld MiB at the peak; the bound %ld MiB, an untouched start %ld MiB\n", what, peakMiB,
                kMostPeakMiB, untouchedMiB);
    EXPECT_LT(peakMiB, kMostPeakMiB) << "MiB at the most, " << what;
}

void ExpectWithinTheBounds(const char* what, const std::optional<Cost>& cost, const Cost& untouched) {
    ASSERT_TRUE(cost);
    ExpectPeakWithinTheBound(what, cost->peakMiB, untouched.peakMiB);
    std::printf("[ e2e ] %s: %.2f s of the processor; the bound %.1f s, an untouched start %.2f s\n", what,
                cost->seconds, kMostProcessorSeconds, untouched.seconds);
    EXPECT_LT(cost->seconds, kMostProcessorSeconds) << "seconds of the processor at the most, " << what;
}

void ExpectTheCostOfAnUntouchedStart(const std::optional<Cost>& cost) {
    ExpectWithinTheBounds("start-up to the first frame", cost, kUntouchedFirstFrame);
}

// The game started on `data` with its quick pack current: the main menu shows, over the title picture
// or not, at the cost of an untouched start; and Escape ends the run cleanly, or where start-up
// refused the file at `path`, with the error log, which names it and says `refused` of it, and its
// alert.
void ExpectTheMainMenuAtTheCostOfAnUntouchedStart(const DataFolder& data, bool titleShown, const std::string& path,
                                                  const char* refused, bool metAsItPlays = false) {
    GameRun game({.dataDir = data.Path()});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    // Read while it runs: a file read whole would have taken its gigabyte, and the hour of silence
    // decoded whole took 1.3 GB and 23 s of a release build.
    ExpectTheCostOfAnUntouchedStart(StartUpCost(game));
    // The menu fades in over the game's time, which a busy machine stretches over more of the clock's.
    ASSERT_TRUE(game.WaitForScreenInGameTime("the main menu", [&](const Screenshot& s) {
        const View v(game.Window());
        return ButtonsShown(s, v) == 6 && OnMenuBackground(s, v) == titleShown;
    }));
    // The intro music starts once the window has opened: by the menu its file has been read as well,
    // and what was decoded of it would show in the peak, which no load makes larger.
    const std::optional<long> peak = PeakMemoryMiB(game.Pid());
    ASSERT_TRUE(peak);
    ExpectPeakWithinTheBound("the main menu shown", *peak, kUntouchedMainMenuMiB);

    game.Tap("Escape");
    if (!refused) {
        ExpectCleanExit(game);
        return;
    }
    // A sound refused leaves it silent, which the game recovers from: it is said on standard error,
    // once, and never logged. So is a music whose file passes a bound after its first frames, which
    // its feed meets as it plays, and ends it there.
    if (path.find("/sounds/") != std::string::npos) {
        ExpectCleanExit(game, (metAsItPlays ? "A music ends where its file passes a bound ("
                                            : "A sound is refused and stays silent (") +
                                  path + ": " + refused + ").\n");
        return;
    }
    // The report logged at start-up ends the run with the error log, which names the file, once, in
    // the error table's words, though start-up loads pictures, sounds and the font before the table.
    ASSERT_TRUE(game.WaitForUserFile("bx2_error_log.txt"));
    const std::string log = game.ReadUserFile("bx2_error_log.txt").value_or("");
    const std::string line = "A file is missing or cannot be read. (" + path + ": " + refused + ")";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(path, log.find(path) + 1), std::string::npos) << "said again\n" << log;
    ASSERT_TRUE(WaitForAlert(game));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
    // Standard error holds the game's own words alone: no decoder's line before them.
    EXPECT_EQ(game.Stderr().rfind("Brondelvix 2! generated some errors", 0), 0u) << game.Stderr();
}

struct Row {
    const char* name;
    const char* file;   // in the data folder, a sparse gigabyte
    const char* bound;  // its kind's, as the report says it; null where start-up reads it quietly
    bool titleShown;    // the menu stands over the title picture
};

class SparseGigabyte : public ::testing::TestWithParam<Row> {};

TEST_P(SparseGigabyte, TheMainMenuShowsWithTheGamesMemoryFarUnderTheFilesSize) {
    const Row& row = GetParam();
    DataFolder data({"app/quickpack"});
    // The shipped pictures but the one the row makes.
    const std::string images = data.Path() + "data/images/";
    fs::remove(fs::path(images).parent_path());
    fs::create_directory(images);
    for (const fs::directory_entry& entry : fs::directory_iterator(Resources() + "data/images")) {
        fs::create_symlink(entry.path(), images + entry.path().filename().string());
    }
    const std::string path = data.Path() + row.file;
    fs::remove(path);
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, kGigabyte);
    const std::string refused =
        row.bound ? std::string("larger than the ") + row.bound + " bytes a file of its kind may hold" : "";
    ExpectTheMainMenuAtTheCostOfAnUntouchedStart(data, row.titleShown, path, row.bound ? refused.c_str() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(DataFolder, SparseGigabyte,
                         ::testing::Values(Row{"PackHeader", "data/packs/quickpack/info.xml", "16777216", true},
                                           Row{"ListOfLevels", "data/packs/quickpack/levels.xml", nullptr, true},
                                           Row{"LevelFile", "data/packs/quickpack/levels/one.xml", nullptr, true},
                                           Row{"TitlePicture", "data/images/title.png", "16777216", false}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The data folder's `folder` made a folder of its own of links to the shipped files, so that one
// of them can be replaced.
void OwnFolderOfLinks(const DataFolder& data, const std::string& folder) {
    const std::string own = data.Path() + folder;
    fs::remove(fs::path(own).parent_path());
    fs::create_directory(own);
    for (const fs::directory_entry& entry : fs::directory_iterator(Resources() + folder)) {
        fs::create_symlink(entry.path(), own + entry.path().filename().string());
    }
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ShippedFile(const std::string& relative) { return ReadFile(Resources() + relative); }

const char* const kPictureBound = ", larger than the 8388608 pixels (16384 a side) a picture may hold";

struct Crafted {
    const char* name;
    const char* file;  // in the data folder, replaced
    std::function<std::string()> bytes;
    const char* said;  // what the error log says after the file's name; null where nothing is said
    bool titleShown;
    bool metAsItPlays = false;  // a music's bound, met past its first frames
};

class CraftedFile : public ::testing::TestWithParam<Crafted> {};

// Each file the game reads at start-up before the main menu: the menu shows at once, within the
// memory and processor time of an untouched start, and a file refused at a bound is said in the
// error log with its bound, as a pack's damaged file is, or a sound on standard error.
TEST_P(CraftedFile, TheMainMenuShowsAtOnceAndARefusalNamesTheFileAndItsBound) {
    const Crafted& c = GetParam();
    DataFolder data({"app/quickpack"});
    OwnFolderOfLinks(data, fs::path(c.file).parent_path().string() + "/");
    const std::string path = data.Path() + c.file;
    WriteFile(path, c.bytes());
    ExpectTheMainMenuAtTheCostOfAnUntouchedStart(data, c.titleShown, path, c.said, c.metAsItPlays);
}

// The game's font missing: the text falls back on the built-in font, and the font is said missing.
TEST(MissingFont, IsSaidAtStartUp) {
    DataFolder data({"app/quickpack"});
    OwnFolderOfLinks(data, "data/fonts/");
    const std::string path = data.Path() + "data/fonts/DejaVuSans.ttf";
    fs::remove(path);
    ExpectTheMainMenuAtTheCostOfAnUntouchedStart(data, true, path, "missing");
}

std::string Cut(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

INSTANTIATE_TEST_SUITE_P(
    DataFolder, CraftedFile,
    ::testing::Values(
        Crafted{"TitleJpegClaimingAHugePicture", "data/images/title.png",
                [] { return crafted::JpegClaiming(16384, 4096); },
                "16384x4096 pixels, larger than the 8388608 pixels (16384 a side) a picture may hold", false},
        Crafted{"TitlePngOfAHugePicture", "data/images/title.png", [] { return crafted::BlackPng(16384, 4096); },
                "16384x4096 pixels, larger than the 8388608 pixels (16384 a side) a picture may hold", false},
        Crafted{"TitleCutShort", "data/images/title.png", [] { return Cut(crafted::NoisyJpeg(1024, 768)); },
                "cut short", false},
        Crafted{"IntroMusicOfAnHour", "data/sounds/intro_music.ogg",
                [] { return crafted::OggOfSilence(int64_t{3600} * 44100); }, nullptr, true},
        Crafted{"ButtonSoundOfTwentyMinutes", "data/sounds/button_click.wav",
                [] { return crafted::OggOfSilence(int64_t{1200} * 44100); },
                "52920000 frames, longer than the 2646000 frames (a minute at 44100 a second) a sound effect may hold",
                true},
        // Music is read from its file as it plays: its file is held to no size but its format's.
        Crafted{"IntroMusicOverASoundEffectsBound", "data/sounds/intro_music.ogg",
                [] { return ShippedFile("data/sounds/intro_music.ogg") + std::string(33554432 - 196381 + 1, '\0'); },
                nullptr, true},
        Crafted{"FontWithUnitsPerEmOf16", "data/fonts/DejaVuSans.ttf",
                [] { return crafted::WithUnitsPerEm(ShippedFile("data/fonts/DejaVuSans.ttf"), 16); },
                "5365 pixels a glyph at size 36, larger than the 144 pixels (4 ems) a glyph of that size may hold",
                true},
        // A face FreeType cannot size, as one whose hinting program FreeType stops: the text falls back
        // on the built-in font, and the font is said with why.
        Crafted{"FontFreeTypeCannotSize", "data/fonts/DejaVuSans.ttf", [] { return crafted::BitmapFontOf10Pixels(); },
                "not drawn at the game's sizes (FreeType: invalid pixel size at size 36)", true},
        Crafted{"FontOverItsBound", "data/fonts/DejaVuSans.ttf",
                [] { return ShippedFile("data/fonts/DejaVuSans.ttf") + std::string(33554432 - 759720 + 1, '\0'); },
                "larger than the 33554432 bytes a file of its kind may hold", true},
        // A progressive picture at the bound of pixels whose AC scan follows itself 20,000 times: 20 s
        // of a release build's processor before its first frame, read scan after scan.
        Crafted{"TitleJpegOf20000Scans", "data/images/title.png", [] { return crafted::JpegOfScans(2896, 20000); },
                "more than the 100 scans a picture may hold", false}),
    [](const ::testing::TestParamInfo<Crafted>& info) { return std::string(info.param.name); });

// The title picture with 998 text chunks, each inflating to 8 MiB (9 s of a release build's processor
// before its first frame), and a picture of a pixel whose image data goes on with 14 GB of zeros after
// its row (17 s): the text skipped unread and the title shown, and the zeros refused unread.
INSTANTIATE_TEST_SUITE_P(
    Pictures, CraftedFile,
    ::testing::Values(Crafted{"TitlePngOf998TextChunks", "data/images/title.png",
                              [] { return crafted::WithTextChunks(ShippedFile("data/images/title.png"), "zTXt", 998); },
                              nullptr, true},
                      Crafted{"TitlePngOf14GBAfterItsRow", "data/images/title.png",
                              [] { return crafted::PngOfZerosAfterItsRows(int64_t{14} * 1000 * 1000 * 1000); },
                              "more image data after its last row than the 4096 bytes a picture may hold", false}),
    [](const ::testing::TestParamInfo<Crafted>& info) { return std::string(info.param.name); });

// The sounds start-up loads made costly by their Ogg Vorbis headers or links: codebooks whose entries
// vorbisfile unpacked a byte each (540 MB and 10 s to a first frame; 2 GB and none in a minute), a
// chain of 8977 links under the size bound, each link set up and kept (400 MB), and a rate that
// made the mixer decode 48,695 frames for each one played.
std::string ChainOfLinksUpTo32MiB() {
    const size_t link = crafted::ChainedOggOfSilence(1, 2205).size();
    return crafted::ChainedOggOfSilence(static_cast<int>((size_t{32} << 20) / link), 2205);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, CraftedFile,
    ::testing::Values(
        Crafted{"ButtonSoundOf64HugeCodebooks", "data/sounds/button_click.wav",
                [] { return crafted::OggWithHugeCodebooks(64); },
                "larger than the 262144 codebook entries a sound's set-up may hold", true},
        Crafted{"ButtonSoundOf256HugeCodebooks", "data/sounds/button_click.wav",
                [] { return crafted::OggWithHugeCodebooks(256); },
                "larger than the 262144 codebook entries a sound's set-up may hold", true},
        Crafted{"IntroMusicOf8977Links", "data/sounds/intro_music.ogg", ChainOfLinksUpTo32MiB, nullptr, true},
        Crafted{"IntroMusicOfTwoBillionFramesASecond", "data/sounds/intro_music.ogg",
                [] { return crafted::WithVorbisRate(ShippedFile("data/sounds/intro_music.ogg"), 2147483647); },
                "2147483647 frames a second, faster than the 192000 frames a second a sound may hold", true}),
    [](const ::testing::TestParamInfo<Crafted>& info) { return std::string(info.param.name); });

// Sounds whose reading ahead of vorbisfile costs: a book of no dimensions, which libvorbis takes,
// then 64 codebooks of 2^23-1 entries (530 MB, nothing said), and 32 MB of page headers whose CRCs
// are wrong, each claiming 65 KB, after a short Ogg or between its headers and its audio (a minute of
// the processor, no first frame in 60 s). And effects whose set-up, within the codebooks' bounds,
// cost the decoder as it started: 64 residues whose maps of 64^3 classes took 670 MB, and a book of no
// dimensions with a lookup of the first type, which libvorbis never finished setting up (no first
// frame).
std::string NoDimensionsThenHugeBooks() {
    std::vector<crafted::Codebook> books{{0, 1}};
    books.resize(65, crafted::Codebook{1, (1u << 23) - 1});
    return crafted::OggWithCodebooks(books);
}

std::string BogusHeadersAfterAShortOgg() { return crafted::OggOfSilence(2205) + crafted::BogusPageHeaders(32000000); }

std::string BogusHeadersBeforeItsAudio() {
    return crafted::BetweenHeadersAndAudio(crafted::OggOfSilence(2205), crafted::BogusPageHeaders(32000000));
}

std::string ResidueMaps() { return crafted::OggWithHugeResidueMaps(64); }

std::string BookOfNoDimensionsWithALookup() {
    return crafted::FollowedByAudio(crafted::OggWithCodebooks({{0, 8, crafted::Codebook::kOrdered, 1, 3}}),
                                    crafted::OggOfSilence(2205));
}

const char* const kCodebookEntries = "larger than the 262144 codebook entries a sound's set-up may hold";
const char* const kNoPage = "more than the 65536 bytes that are no page an Ogg file may hold";
const char* const kResidueMaps = "larger than the 65536 values of residue maps a sound's set-up may hold";

// 32 MB of streams' beginnings after a short Ogg's first page, each looked up by vorbisfile among those
// before it: minutes of the processor at each open.
std::string StreamsSideBySide() { return crafted::WithBeginnings(crafted::OggOfSilence(2205), 1100000); }

INSTANTIATE_TEST_SUITE_P(
    OggReadAhead, CraftedFile,
    ::testing::Values(Crafted{"ButtonSoundOfABookOfNoDimensionsThen64Huge", "data/sounds/button_click.wav",
                              NoDimensionsThenHugeBooks, kCodebookEntries, true},
                      Crafted{"IntroMusicOfABookOfNoDimensionsThen64Huge", "data/sounds/intro_music.ogg",
                              NoDimensionsThenHugeBooks, kCodebookEntries, true},
                      Crafted{"ButtonSoundOf32MBOfBogusPageHeaders", "data/sounds/button_click.wav",
                              BogusHeadersAfterAShortOgg, kNoPage, true},
                      Crafted{"ButtonSoundOf32MBOfBogusPageHeadersBeforeItsAudio", "data/sounds/button_click.wav",
                              BogusHeadersBeforeItsAudio, kNoPage, true},
                      Crafted{"IntroMusicOf32MBOfBogusPageHeaders", "data/sounds/intro_music.ogg",
                              BogusHeadersAfterAShortOgg, kNoPage, true, true},
                      Crafted{"IntroMusicOf32MBOfBogusPageHeadersBeforeItsAudio", "data/sounds/intro_music.ogg",
                              BogusHeadersBeforeItsAudio, kNoPage, true},
                      Crafted{"ButtonSoundOf64ResidueMapsOf64Cubed", "data/sounds/button_click.wav", ResidueMaps,
                              kResidueMaps, true},
                      Crafted{"ButtonSoundOfABookOfNoDimensionsWithALookup", "data/sounds/button_click.wav",
                              BookOfNoDimensionsWithALookup, "damaged", true},
                      Crafted{"ButtonSoundOf32MBOfStreamsSideBySide", "data/sounds/button_click.wav", StreamsSideBySide,
                              "more than the 256 streams side by side an Ogg file may hold", true}),
    [](const ::testing::TestParamInfo<Crafted>& info) { return std::string(info.param.name); });

// What a pack's own files do to a game's start: `craft` replaces some of them. Where something is
// refused, each of `said` (after "(" in the error log) is said once, and the game's start ends the
// run with the error log, as for any damaged file of a pack; with nothing said, the first level plays.
struct PackMedia {
    const char* name;
    std::function<void(const std::string& pack)> craft;
    std::function<std::vector<std::string>(const std::string& pack)> said;
};

class CraftedPackMedia : public ::testing::TestWithParam<PackMedia> {};

// The game's start, from the key to the load's end, costs what an untouched start costs, measured
// apart from the menus' frames, which a busy machine makes the test wait for.
TEST_P(CraftedPackMedia, TheGamesStartCostsWhatAnUntouchedStartCostsAndARefusalIsSaidOnce) {
    const PackMedia& c = GetParam();
    DataFolder data({"app/quickpack"});
    const std::string pack = data.Pack("quickpack");
    c.craft(pack);
    const std::vector<std::string> said = c.said(pack);
    GameRun game({.dataDir = data.Path(), .frameMs = 40});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    const std::optional<double> before = ProcessorSeconds(game.Pid());
    game.Tap("n");
    if (said.empty()) {
        ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
    } else {
        ASSERT_TRUE(game.WaitForStderr("Brondelvix 2! generated some errors when trying to load this game pack."));
    }
    const std::optional<long> peak = PeakMemoryMiB(game.Pid());
    const std::optional<double> after = ProcessorSeconds(game.Pid());
    ASSERT_TRUE(peak && before && after);
    ExpectWithinTheBounds("a game's start", Cost{*peak, *after - *before}, kUntouchedGameStart);
    if (said.empty()) {
        QuitFromPlay(game);
        EXPECT_EQ(game.Stderr(), "");
        return;
    }
    ASSERT_TRUE(WaitForAlert(game));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 1) << game.ExitDescription();
    const std::string log = game.ReadUserFile("bx2_error_log.txt").value_or("");
    for (const std::string& one : said) {
        const size_t at = log.find("(" + one + ")");
        EXPECT_NE(at, std::string::npos) << one << "\n" << log;
        EXPECT_EQ(log.find("(" + one + ")", at + 1), std::string::npos) << "said again: " << one << "\n" << log;
    }
}

// The pack's images.xml (or sounds.xml) with `count` more entries, the n-th naming `file(n)`.
void ListMore(const std::string& pack, const char* list, const char* tag, int count,
              const std::function<std::string(int)>& file) {
    std::string xml = ReadFile(pack + list);
    std::string more;
    for (int i = 0; i < count; ++i) {
        more += std::string("\t<") + tag + "><name>more" + std::to_string(i) + "</name><fileName>" + file(i) +
                "</fileName></" + tag + ">\n";
    }
    xml.insert(xml.rfind("</"), more);
    WriteFile(pack + list, xml);
}

const char* const kPackMediaBound =
    ": with it, the pack's pictures and sounds decoded would be larger than the 100663296 bytes a pack's pictures "
    "and sounds may hold";

// Pictures of kinds libjpeg does not decode, and what is said of each.
struct NotDrawn {
    const char* file;
    std::string (*bytes)();
    const char* said;
};
const NotDrawn kNotDrawn[] = {
    {"images/lossless.jpg", [] { return crafted::JpegOfFrame(0xc3, 8); },
     "a lossless JPEG, which the game does not draw"},
    {"images/twelve.jpg", [] { return crafted::JpegOfFrame(0xc1, 12); },
     "12 bits a sample, more than the 8 bits a sample a JPEG may hold"},
};

INSTANTIATE_TEST_SUITE_P(
    GameStart, CraftedPackMedia,
    ::testing::Values(
        // The three pictures of images.xml and the first level's background each a JPEG header claiming
        // 16384x4096: each refused at its header, said with its bound. And two more pictures listed, a
        // lossless JPEG and one of 12 bits a sample, each refused as one the game does not draw.
        PackMedia{"FourHugeClaims",
                  [](const std::string& pack) {
                      const std::string jpeg = crafted::JpegClaiming(16384, 4096);
                      for (const char* name : {"ball.png", "paddle.png", "brick.png", "field.png"}) {
                          WriteFile(pack + "images/" + name, jpeg);
                      }
                      for (const NotDrawn& picture : kNotDrawn) WriteFile(pack + picture.file, picture.bytes());
                      ListMore(pack, "images.xml", "image", 2, [](int i) { return kNotDrawn[i].file; });
                  },
                  [](const std::string& pack) {
                      std::vector<std::string> said;
                      for (const char* name : {"ball.png", "paddle.png", "brick.png"}) {
                          said.push_back("missing image: " + pack + "images/" + name + ": 16384x4096 pixels" +
                                         kPictureBound);
                      }
                      said.push_back(pack + "images/field.png: 16384x4096 pixels" + std::string(kPictureBound));
                      for (const NotDrawn& picture : kNotDrawn) {
                          said.push_back("missing image: " + pack + picture.file + ": " + picture.said);
                      }
                      return said;
                  }},
        // A PNG of 37 KB, of 2896x2896, listed 40 times: decoded once, where each listing took its
        // 33.5 MB twice over, 1.47 GB and still loading after 91 s.
        PackMedia{"OnePictureListedFortyTimes",
                  [](const std::string& pack) {
                      WriteFile(pack + "images/big.png", crafted::BlackPng(2896, 2896));
                      ListMore(pack, "images.xml", "image", 40, [](int) { return "images/big.png"; });
                  },
                  [](const std::string&) { return std::vector<std::string>{}; }},
        // A WAV of a minute, 5.3 MB, listed 40 times: decoded once, where it took 958 MB in 61 s.
        PackMedia{"OneSoundListedFortyTimes",
                  [](const std::string& pack) {
                      WriteFile(pack + "long.wav", crafted::WavOfSilence(int64_t{60} * 44100));
                      ListMore(pack, "sounds.xml", "sound", 40, [](int) { return "long.wav"; });
                  },
                  [](const std::string&) { return std::vector<std::string>{}; }},
        // Forty such PNGs of their own: the second passes the pack's bound once decoded, and the pack
        // is refused there, said once; nothing after it is decoded or said.
        PackMedia{"FortyPicturesOfTheirOwn",
                  [](const std::string& pack) {
                      const std::string png = crafted::BlackPng(2896, 2896);
                      for (int i = 0; i < 40; ++i) WriteFile(pack + "images/big" + std::to_string(i) + ".png", png);
                      ListMore(pack, "images.xml", "image", 40,
                               [](int i) { return "images/big" + std::to_string(i) + ".png"; });
                  },
                  [](const std::string& pack) {
                      return std::vector<std::string>{"missing image: " + pack + "images/big1.png" + kPackMediaBound};
                  }}),
    [](const ::testing::TestParamInfo<PackMedia>& info) { return std::string(info.param.name); });

// What stands where a music's file should be, the game reads no sound of: nothing, a named pipe (whose
// opening would wait for a writer) or a folder.
struct NotAFile {
    const char* name;
    std::function<void(const std::string& path)> place;
    const char* said;
};
const NotAFile kNotAFile[] = {
    {"Missing", [](const std::string&) {}, "missing"},
    {"NamedPipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "a named pipe, not a file the game reads"},
    {"Folder", [](const std::string& path) { fs::create_directory(path); }, "a folder, not a file the game reads"},
};
std::string NotAFileName(const ::testing::TestParamInfo<NotAFile>& info) { return info.param.name; }

class IntroMusicNotAFile : public ::testing::TestWithParam<NotAFile> {};

// The intro music no file: the main menu shows, silent, as at an untouched start, and the music is
// said once on standard error, with what stands there.
TEST_P(IntroMusicNotAFile, TheMainMenuShowsSilentAndItIsSaidOnce) {
    DataFolder data({"app/quickpack"});
    OwnFolderOfLinks(data, "data/sounds/");
    const std::string path = data.Path() + "data/sounds/intro_music.ogg";
    fs::remove(path);
    GetParam().place(path);
    ExpectTheMainMenuAtTheCostOfAnUntouchedStart(data, true, path, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(DataFolder, IntroMusicNotAFile, ::testing::ValuesIn(kNotAFile), NotAFileName);

class PackMusicNotAFile : public ::testing::TestWithParam<NotAFile> {};

// A pack's music, listed under two names, no file: its first level plays, silent, and the music is said
// once on standard error, with what stands there.
TEST_P(PackMusicNotAFile, TheFirstLevelPlaysAndItIsSaidOnce) {
    DataFolder data({"app/quickpack"});
    const std::string pack = data.Pack("quickpack");
    GetParam().place(pack + "tune.ogg");
    std::string xml = ReadFile(pack + "sounds.xml");
    xml.insert(xml.rfind("</"),
               "\t<sound><name>tune</name><fileName>tune.ogg</fileName><isMusic>1</isMusic></sound>\n"
               "\t<sound><name>again</name><fileName>tune.ogg</fileName><isMusic>1</isMusic></sound>\n");
    WriteFile(pack + "sounds.xml", xml);
    GameRun game({.dataDir = data.Path(), .frameMs = 40});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    game.Tap("n");
    ASSERT_TRUE(game.WaitForScreenInGameTime("the first level in play", Playing(game)));
    QuitFromPlay(game);
    EXPECT_EQ(game.Stderr(), "A sound is refused and stays silent (" + pack + "tune.ogg: " + GetParam().said + ").\n");
}

INSTANTIATE_TEST_SUITE_P(GameStart, PackMusicNotAFile, ::testing::ValuesIn(kNotAFile), NotAFileName);

// A list of levels that names one level at its bound (4 MiB, its <levelName> at the end) a thousand
// times: start-up reads the file once, where reading it at each listing took seconds.
TEST(LevelListedManyTimes, StartUpReadsTheLevelFileOnce) {
    DataFolder data({"app/quickpack"});
    const std::string pack = data.Pack("quickpack");
    std::string level = ReadFile(pack + "levels/one.xml");
    level.insert(level.rfind("<levelName>"), "<!-- " + std::string(4194304 - level.size() - 9, 'x') + " -->");
    ASSERT_EQ(level.size(), 4194304u);
    WriteFile(pack + "levels/one.xml", level);
    std::string levels = "<levels>\n";
    for (int i = 0; i < 1000; ++i) levels += "\t<level><fileName>levels/one.xml</fileName></level>\n";
    WriteFile(pack + "levels.xml", levels + "</levels>\n");

    GameRun game({.dataDir = data.Path()});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ExpectTheCostOfAnUntouchedStart(StartUpCost(game));
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    game.Tap("Escape");
    ExpectCleanExit(game);
}

// SIGTERM the moment the game opens a long file at start-up or at a game's start, or where
// `atClose`, the moment it has read it (a file quick to read and long to decode), and the game's end
// within a second of its own processor time, with status 0 and nothing said.
struct LongLoading {
    const char* name;
    const char* file;  // in the data folder, replaced; or in the player's folder where `players`
    std::function<std::string()> bytes;
    bool player;
    // In the quick pack, listed 40 times in its images.xml: the signal comes as a game's start loads it.
    bool atGameStart = false;
    // Once its reading is done: what costs is what is made of it.
    bool atClose = false;
};

class SignalWhileLoading : public ::testing::TestWithParam<LongLoading> {};

TEST_P(SignalWhileLoading, EndsTheRunWithinASecondOfItsWork) {
    const LongLoading& c = GetParam();
    DataFolder data({"app/quickpack"});
    GameRun game({.dataDir = data.Path()});
    std::string path;
    if (c.player) {
        path = game.UserFolder() + c.file;
        game.SeedUserFile(c.file, c.bytes(), 0444);
    } else if (c.atGameStart) {
        const std::string pack = data.Pack("quickpack");
        path = pack + c.file;
        WriteFile(path, c.bytes());
        ListMore(pack, "images.xml", "image", 40, [&](int) { return std::string(c.file); });
    } else {
        OwnFolderOfLinks(data, fs::path(c.file).parent_path().string() + "/");
        path = data.Path() + c.file;
        WriteFile(path, c.bytes());
    }
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));

    if (c.atGameStart) {
        ASSERT_TRUE(game.Start());
        ASSERT_TRUE(game.WaitForWindow(kTitle));
        ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
        game.Tap("n");
        ASSERT_TRUE(game.WaitForScreen("the difficulty step", MenuWith(game, 5)));
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), c.atClose ? IN_CLOSE_NOWRITE : IN_OPEN), 0);
    if (c.atGameStart) {
        game.Tap("n");
    } else {
        ASSERT_TRUE(game.Start());
    }
    pollfd opened{watch, POLLIN, 0};
    const int ready = poll(&opened, 1, 60'000);
    close(watch);
    ASSERT_EQ(ready, 1) << "the game never opened or read " << path;
    const auto signalled = std::chrono::steady_clock::now();
    const std::optional<Millis> work = game.ProcessorTimeToEnd(SIGTERM);
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - signalled);
    ASSERT_TRUE(work) << "still running " << took.count() << " ms after the signal";
    std::printf("[ e2e ] the game ended %lld ms after the signal, using %lld ms of processor time\n",
                static_cast<long long>(took.count()), static_cast<long long>(work->count()));
    // A sanitizer build on a busy machine waits for a processor longer than it works: its processor
    // time is what a player's machine would take.
    EXPECT_LT(work->count(), 1000) << "processor time from the signal to the end";
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    // A sound refused before the signal came is said as it is refused; nothing else is.
    std::string said = game.Stderr();
    if (said.starts_with("A sound is refused and stays silent (" + path + ": ")) said.erase(0, said.find('\n') + 1);
    EXPECT_EQ(said, "");
}

// A player file of 256 MiB: the player's own element, then one record many times over.
std::string LongPlayerFile() {
    const std::string head =
        "<player>\n\t<name>Zed</name>\n\t<playerIsTamperedWith>0</playerIsTamperedWith>\n\t<password>"
        "0827267A63868DEA5E3FFF84FE3C9055</password>\n\t<gameStatsHash>0</gameStatsHash>\n</player>\n";
    const std::string record =
        "\n<gameStat>\n\t<score>123456</score>\n\t<level>7</level>\n\t<time>654321</time>\n\t<date>05 Mar "
        "2007</date>\n\t<cheatEnabled>0</cheatEnabled>\n\t<difficulty>Normal</difficulty>\n\t<hash>"
        "389125A4FDF714ABAD626DE4EF0E3063</hash>\n\t<pack>classic</pack>\n</gameStat>\n";
    std::string text = head;
    const size_t size = size_t{256} << 20;
    text.reserve(size);
    while (text.size() + record.size() <= size) text += record;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, SignalWhileLoading,
    ::testing::Values(LongLoading{"IntroMusicOfAnHour", "data/sounds/intro_music.ogg",
                                  [] { return crafted::OggOfSilence(int64_t{3600} * 44100); }, false},
                      LongLoading{"ButtonSoundOfAnHour", "data/sounds/button_click.wav",
                                  [] { return crafted::OggOfSilence(int64_t{3600} * 44100); }, false},
                      LongLoading{"LongPlayerFile", "data/players/Zed/player.xml", LongPlayerFile, true},
                      LongLoading{"PackPictureListedFortyTimes", "images/big.png",
                                  [] { return crafted::BlackPng(2896, 2896); }, false, true},
                      LongLoading{"TitleJpegOf20000Scans", "data/images/title.png",
                                  [] { return crafted::JpegOfScans(2896, 20000); }, false, false, true}),
    [](const ::testing::TestParamInfo<LongLoading>& info) { return std::string(info.param.name); });

// A termination signal the moment start-up opens a sound costly to open, and the moment it opens the
// chain, which vorbisfile took seconds to open: a music's file stays open as it plays.
INSTANTIATE_TEST_SUITE_P(Sounds, SignalWhileLoading,
                         ::testing::Values(LongLoading{"ButtonSoundOf256HugeCodebooks", "data/sounds/button_click.wav",
                                                       [] { return crafted::OggWithHugeCodebooks(256); }, false},
                                           LongLoading{"IntroMusicOf8977Links", "data/sounds/intro_music.ogg",
                                                       ChainOfLinksUpTo32MiB, false}),
                         [](const ::testing::TestParamInfo<LongLoading>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
