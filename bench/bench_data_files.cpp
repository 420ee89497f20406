// What a file of the data folder costs: a sparse gigabyte as a pack's XML file, a level, a picture,
// a font and a sound, each refused at its size, unread; beside it a pack's XML file at its bound,
// read whole. And small files that claim far more than they hold (a JPEG header of 16384x4096, a
// PNG of it, four such pictures, 20 minutes and an hour of silence as music and as an effect, a
// font whose units per em make its glyphs 128 times their size, a progressive JPEG of 20,000 scans,
// Ogg Vorbis codebooks of millions of entries, a chain of thousands of links, a rate of 2^31-1, a WAV
// over a minute), start-up on a list of levels naming one level of 3 MiB 20,000 times, and a game's
// start on a pack that lists one picture of 2896x2896 or one WAV of a minute 40 times, or 40 such
// pictures each a file of its own; a PNG of a pixel with 998 text chunks of 8 MiB inflated, and one
// with 14 GB of zeros after its row: each timed and run once more in a fresh process of its own,
// which reports its peak memory (VmHWM).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/io.h"
#include "pack/packs.h"
#include "platform/audio.h"
#include "platform/data_bounds.h"
#include "platform/font.h"
#include "platform/image.h"
#include "platform/runtime.h"
#include "support/crafted_files.h"
#include "text/parser.h"
#include "universe/universe.h"

extern "C" const unsigned char bx2_builtin_font_data[];
extern "C" const unsigned long long bx2_builtin_font_size;

namespace {

constexpr int64_t kGigabyte = int64_t{1} << 30;

std::string Root() {
    static const std::string root = [] {
        char folder[] = "/tmp/bx2-bench-data-files-XXXXXX";
        return std::string(mkdtemp(folder)) + "/";
    }();
    return root;
}

// A file of that size, all of it a hole, made once: it takes no room on the disk.
std::string SparseFile(int64_t size) {
    const std::string path = Root() + std::to_string(size);
    if (!std::filesystem::exists(path)) {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    }
    return path;
}

// Each call takes the file of `size` bytes; `taken` says whether it was read.
void Time(benchmark::State& state, int64_t size, const std::function<bool(const std::string&)>& read) {
    const std::string path = SparseFile(size);
    bool taken = false;
    for (auto _ : state) taken = read(path);
    state.counters["file_MiB"] = static_cast<double>(size >> 20);
    state.counters["read"] = taken ? 1 : 0;
}

void BM_PackXmlOfAGigabyte(benchmark::State& state) {
    Time(state, kGigabyte, [](const std::string& p) { return !ReadFileToString(p, 1, kMaxPackXmlBytes).empty(); });
}
void BM_LevelOfAGigabyte(benchmark::State& state) {
    Time(state, kGigabyte, [](const std::string& p) { return !ReadFileToString(p, 1, kMaxLevelBytes).empty(); });
}
void BM_PictureOfAGigabyte(benchmark::State& state) {
    Time(state, kGigabyte, [](const std::string& p) { return LoadPixmap(p) != nullptr; });
}
void BM_FontOfAGigabyte(benchmark::State& state) {
    Time(state, kGigabyte, [](const std::string& p) { return LoadImageFont(p, 12) != nullptr; });
}
void BM_SoundOfAGigabyte(benchmark::State& state) {
    Time(state, kGigabyte, [](const std::string& p) { return LoadSound(p) != nullptr; });
}
// The most the game reads of a pack's XML file, for the cost of one it takes.
void BM_PackXmlAtItsBound(benchmark::State& state) {
    Time(state, kMaxPackXmlBytes,
         [](const std::string& p) { return !ReadFileToString(p, 1, kMaxPackXmlBytes).empty(); });
}

BENCHMARK(BM_PackXmlOfAGigabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelOfAGigabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureOfAGigabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontOfAGigabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundOfAGigabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackXmlAtItsBound)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Files that claim more than they hold, each loaded as the game loads its kind.

// The crafted file of a case, made once.
std::string CraftedFile(const std::string& name, const std::function<std::string()>& bytes) {
    const std::string path = Root() + name;
    if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << bytes();
    return path;
}

std::string ShippedFont() {
    return std::string(reinterpret_cast<const char*>(bx2_builtin_font_data),
                       static_cast<size_t>(bx2_builtin_font_size));
}

// The shipped data folder but for its packs, whose one pack's levels.xml names one level of 3 MiB,
// its <levelName> at its end, 20,000 times: the game's folder start-up reads.
std::string DataOfALevelListedManyTimes() {
    const std::string game = Root() + "game/";
    const std::string pack = game + "data/packs/listed/";
    if (std::filesystem::exists(pack + "levels.xml")) return game;
    std::filesystem::create_directories(pack + "levels");
    for (const char* shipped : {"strings.xml", "errorcodes.xml", "default_prefs.xml", "images", "sounds", "fonts"}) {
        std::filesystem::create_symlink(std::string(BX2_RESOURCES_DIR) + "data/" + shipped, game + "data/" + shipped);
    }
    std::ofstream(pack + "info.xml") << "<info><name>Listed</name><saveName>listed</saveName></info>\n";
    std::ofstream(pack + "levels/big.xml")
        << "<level><!-- " << std::string(3 << 20, 'x') << " --><levelName>Big</levelName></level>\n";
    std::ofstream levels(pack + "levels.xml");
    levels << "<levels>\n";
    for (int i = 0; i < 20000; ++i) levels << "\t<level><fileName>levels/big.xml</fileName></level>\n";
    levels << "</levels>\n";
    return game;
}

// A pack folder whose images.xml and sounds.xml list the files `file(n)` names, 40 of each kind where
// `pictures` and `sounds` say so; the files made by `make` once. A game's start loads it (LoadPackData).
std::string PackListing(const std::string& name, const std::function<void(const std::string&)>& make,
                        const std::function<std::string(int)>& picture, const std::function<std::string(int)>& sound) {
    const std::string pack = Root() + name + "/";
    if (std::filesystem::exists(pack + "info.xml")) return pack;
    std::filesystem::create_directories(pack + "images");
    make(pack);
    std::ofstream(pack + "info.xml") << "<info><name>" << name << "</name><saveName>" << name << "</saveName></info>\n";
    std::ofstream images(pack + "images.xml"), sounds(pack + "sounds.xml");
    images << "<images>\n";
    sounds << "<sounds>\n";
    for (int i = 0; i < 40; ++i) {
        if (picture) images << "\t<image><name>p" << i << "</name><fileName>" << picture(i) << "</fileName></image>\n";
        if (sound) sounds << "\t<sound><name>s" << i << "</name><fileName>" << sound(i) << "</fileName></sound>\n";
    }
    images << "</images>\n";
    sounds << "</sounds>\n";
    return pack;
}

// A game's start's load of the pack, the effects' volume up so that its sounds are loaded.
bool LoadPack(const std::string& folder) {
    g_sfxVolume = 1.0f;
    // The shipped error table: its progress notes are silent, as in a game.
    g_dataPath = BX2_RESOURCES_DIR;
    LoadErrorCodes("data/", "en");
    Pack pack;
    pack.path = folder;
    pack.LoadPackData(0, [](const std::string& key) { return key; });
    // The pack's other files are missing, each a line: every run of the case from an empty log.
    g_DebugLog.clear();
    g_totalErrors = 0;
    return !pack.imagesArray.empty() || !pack.soundsArray.empty();
}

struct Case {
    const char* name;
    std::function<bool()> load;  // whether it gave anything
};

const std::map<std::string, Case>& Cases() {
    static const std::map<std::string, Case> cases = [] {
        const auto jpeg = [] { return CraftedFile("claiming.jpg", [] { return crafted::JpegClaiming(16384, 4096); }); };
        const auto png = [] { return CraftedFile("huge.png", [] { return crafted::BlackPng(16384, 4096); }); };
        const auto minutes = [] {
            return CraftedFile("twenty_minutes.ogg", [] { return crafted::OggOfSilence(int64_t{1200} * 44100); });
        };
        const auto hour = [] {
            return CraftedFile("an_hour.ogg", [] { return crafted::OggOfSilence(int64_t{3600} * 44100); });
        };
        const auto font = [] {
            return CraftedFile("units_per_em_16.ttf", [] { return crafted::WithUnitsPerEm(ShippedFont(), 16); });
        };
        std::map<std::string, Case> all;
        const Case list[] = {
            {"JpegClaiming16384x4096", [=] { return LoadPixmap(jpeg()) != nullptr; }},
            {"Png16384x4096", [=] { return LoadPixmap(png()) != nullptr; }},
            {"FourJpegsClaiming16384x4096",
             [=] {
                 bool any = false;
                 for (int i = 0; i < 4; ++i) any = LoadPixmap(jpeg()) != nullptr || any;
                 return any;
             }},
            {"TwentyMinutesAsMusic", [=] { return LoadSound(minutes(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"AnHourAsMusic", [=] { return LoadSound(hour(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"TwentyMinutesAsAnEffect", [=] { return LoadSound(minutes()) != nullptr; }},
            {"AnHourAsAnEffect", [=] { return LoadSound(hour()) != nullptr; }},
            {"FontOfUnitsPerEm16", [=] { return LoadImageFont(font(), 36, 4) != nullptr; }},
            // A game's start on a pack that lists one PNG of 37 KB, of 2896x2896, 40 times; one WAV of
            // a minute, 5.3 MB, 40 times; and 40 such PNGs each a file of its own.
            {"PictureListed40TimesInAPack",
             [] {
                 return LoadPack(PackListing(
                     "listed_picture",
                     [](const std::string& p) { std::ofstream(p + "images/big.png") << crafted::BlackPng(2896, 2896); },
                     [](int) { return std::string("images/big.png"); }, nullptr));
             }},
            {"SoundListed40TimesInAPack",
             [] {
                 return LoadPack(PackListing(
                     "listed_sound",
                     [](const std::string& p) {
                         std::ofstream(p + "long.wav") << crafted::WavOfSilence(int64_t{60} * 44100);
                     },
                     nullptr, [](int) { return std::string("long.wav"); }));
             }},
            {"FortyPicturesOfTheirOwnInAPack",
             [] {
                 return LoadPack(PackListing(
                     "forty_pictures",
                     [](const std::string& p) {
                         const std::string png = crafted::BlackPng(2896, 2896);
                         for (int i = 0; i < 40; ++i)
                             std::ofstream(p + "images/big" + std::to_string(i) + ".png") << png;
                     },
                     [](int i) { return "images/big" + std::to_string(i) + ".png"; }, nullptr));
             }},
            // A progressive picture of 2896x2896, at the bound of pixels, whose AC scan follows itself.
            {"JpegOf20000Scans",
             [] {
                 return LoadPixmap(CraftedFile("scans.jpg", [] { return crafted::JpegOfScans(2896, 20000); })) !=
                        nullptr;
             }},
            // The whole of start-up's loading, as an untouched start but for its one pack.
            {"LevelListed20000Times",
             [] {
                 g_dataPath = DataOfALevelListedManyTimes();
                 g_userPath = Root() + "user/";
                 std::filesystem::remove_all(g_userPath);
                 std::filesystem::create_directories(g_userPath);
                 Universe universe;
                 universe.Initialize();
                 return !universe.packsArray.empty();
             }},
        };
        for (const Case& c : list) all.emplace(c.name, c);
        // Sounds whose Ogg Vorbis headers or links cost to open: 64 and 256 codebooks of 2^23-1
        // entries, a chain of 0.05 s links up to 32 MiB, the shipped intro music claiming a rate of
        // 2^31-1; and a WAV a frame over a minute as an effect.
        const auto books = [](int count) {
            return CraftedFile("codebooks_" + std::to_string(count) + ".ogg",
                               [=] { return crafted::OggWithHugeCodebooks(count); });
        };
        const auto chain = [] {
            return CraftedFile("chain.ogg", [] {
                const size_t link = crafted::ChainedOggOfSilence(1, 2205).size();
                return crafted::ChainedOggOfSilence(static_cast<int>((size_t{32} << 20) / link), 2205);
            });
        };
        const auto fast = [] {
            return CraftedFile("fast.ogg", [] {
                std::ifstream shipped(std::string(BX2_RESOURCES_DIR) + "data/sounds/intro_music.ogg", std::ios::binary);
                return crafted::WithVorbisRate(std::string(std::istreambuf_iterator<char>(shipped), {}), 2147483647);
            });
        };
        const auto wav = [] { return CraftedFile("long.wav", [] { return crafted::WavOfSilence(2646001); }); };
        const Case sounds[] = {
            {"SixtyFourHugeCodebooksAsAnEffect", [=] { return LoadSound(books(64)) != nullptr; }},
            {"TwoHundredFiftySixHugeCodebooksAsAnEffect", [=] { return LoadSound(books(256)) != nullptr; }},
            {"ChainOf32MiBAsMusic", [=] { return LoadSound(chain(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"ChainOf32MiBAsAnEffect", [=] { return LoadSound(chain()) != nullptr; }},
            {"TwoBillionFramesASecondAsMusic",
             [=] { return LoadSound(fast(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"WavAFrameOverAMinuteAsAnEffect", [=] { return LoadSound(wav()) != nullptr; }},
        };
        for (const Case& c : sounds) all.emplace(c.name, c);
        // PNGs of a pixel whose text or image data inflate far past it: 998 zTXt chunks, each 8 MiB
        // of text inflated, and 14 GB of zeros after its row.
        const Case pictures[] = {
            {"PngOf998TextChunksOf8MiB",
             [] {
                 return LoadPixmap(CraftedFile("text_chunks.png", [] {
                            return crafted::WithTextChunks(crafted::BlackPng(1, 1), "zTXt", 998);
                        })) != nullptr;
             }},
            {"PngOf14GBOfZerosAfterItsRow",
             [] {
                 return LoadPixmap(CraftedFile("zeros_after_row.png", [] {
                            return crafted::PngOfZerosAfterItsRows(int64_t{14} * 1000 * 1000 * 1000);
                        })) != nullptr;
             }},
        };
        for (const Case& c : pictures) all.emplace(c.name, c);
        // The reading ahead of vorbisfile: a book of no dimensions, then 64 codebooks of 2^23-1 entries;
        // 32 MB of page headers whose CRCs are wrong, each claiming 65 KB, after a 0.05 s Ogg and
        // between its headers and its audio.
        const auto noDimensions = [] {
            return CraftedFile("no_dimensions.ogg", [] {
                std::vector<crafted::Codebook> books{{0, 1}};
                books.resize(65, crafted::Codebook{1, (1u << 23) - 1});
                return crafted::OggWithCodebooks(books);
            });
        };
        const auto bogusAfter = [] {
            return CraftedFile("bogus_after.ogg",
                               [] { return crafted::OggOfSilence(2205) + crafted::BogusPageHeaders(32000000); });
        };
        const auto bogusBefore = [] {
            return CraftedFile("bogus_before.ogg", [] {
                return crafted::BetweenHeadersAndAudio(crafted::OggOfSilence(2205),
                                                       crafted::BogusPageHeaders(32000000));
            });
        };
        const Case readAhead[] = {
            {"NoDimensionsThen64HugeCodebooksAsAnEffect", [=] { return LoadSound(noDimensions()) != nullptr; }},
            {"NoDimensionsThen64HugeCodebooksAsMusic",
             [=] { return LoadSound(noDimensions(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"BogusPageHeadersAfterAShortOggAsAnEffect", [=] { return LoadSound(bogusAfter()) != nullptr; }},
            {"BogusPageHeadersAfterAShortOggAsMusic",
             [=] { return LoadSound(bogusAfter(), kSoundStreamed | kSoundLoops) != nullptr; }},
            {"BogusPageHeadersBeforeTheAudioAsAnEffect", [=] { return LoadSound(bogusBefore()) != nullptr; }},
            {"BogusPageHeadersBeforeTheAudioAsMusic",
             [=] { return LoadSound(bogusBefore(), kSoundStreamed | kSoundLoops) != nullptr; }},
        };
        for (const Case& c : readAhead) all.emplace(c.name, c);
        // The rest of the set-up and the comments, read ahead too: 64 residues whose maps of 64^3
        // classes the decoder builds as it starts, then 0.05 s of audio, played as music for a tenth of a
        // second; 8 million empty comments in 32 MB, each an allocation of libvorbis's.
        const auto residueMaps = [] {
            return CraftedFile("residue_maps.ogg", [] { return crafted::OggWithHugeResidueMaps(64); });
        };
        const auto comments = [] {
            return CraftedFile("comments.ogg",
                               [] { return crafted::OggWithComments(crafted::CommentHeader(8000000)); });
        };
        const Case setUpAhead[] = {
            {"ResidueMapsOf64CubedAsAnEffect", [=] { return LoadSound(residueMaps()) != nullptr; }},
            {"ResidueMapsOf64CubedAsMusicPlayed",
             [=] {
                 const TSoundPtr music = LoadSound(residueMaps(), kSoundStreamed);
                 const TChannelPtr channel = PlaySound(music);
                 std::vector<int16_t> out(2 * 4410);
                 MixAudio(out.data(), 4410);
                 StopChannel(channel);
                 return music != nullptr;
             }},
            {"EightMillionCommentsAsAnEffect", [=] { return LoadSound(comments()) != nullptr; }},
            {"EightMillionCommentsAsMusic", [=] { return LoadSound(comments(), kSoundStreamed) != nullptr; }},
        };
        for (const Case& c : setUpAhead) all.emplace(c.name, c);
        // 32 MB of streams' beginnings after a 0.05 s Ogg's first page, 1.1 million of them.
        const auto streams = [] {
            return CraftedFile("streams.ogg",
                               [] { return crafted::WithBeginnings(crafted::OggOfSilence(2205), 1100000); });
        };
        const Case beginnings[] = {
            {"StreamsSideBySideOf32MBAsAnEffect", [=] { return LoadSound(streams()) != nullptr; }},
            {"StreamsSideBySideOf32MBAsMusic", [=] { return LoadSound(streams(), kSoundStreamed) != nullptr; }},
        };
        for (const Case& c : beginnings) all.emplace(c.name, c);
        return all;
    }();
    return cases;
}

// Kilobytes of a field of /proc/self/status ("VmHWM").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// The peak resident memory, in MiB, of this program run afresh for the case; -1 when it fails.
double PeakOfFreshRun(const std::string& name) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_data_files", "--peak-of", name.c_str(), Root().c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return -1;
    const size_t line = text.rfind('\n', end);
    return std::atof(text.c_str() + (line == std::string::npos ? 0 : line + 1)) / 1024.0;
}

void BM_Crafted(benchmark::State& state, const std::string& name) {
    SetBackend(Backend::Headless);
    InitGlobals();
    g_debugLogQuiet = 1;
    const Case& c = Cases().at(name);
    c.load();  // the file made, outside the timing
    bool taken = false;
    for (auto _ : state) taken = c.load();
    state.counters["loaded"] = taken ? 1 : 0;
    state.counters["peak_MiB"] = PeakOfFreshRun(name);
}

}  // namespace

int main(int argc, char** argv) {
    // One case afresh, in the folder of the run that asked, for its peak memory.
    if (argc == 4 && std::strcmp(argv[1], "--peak-of") == 0) {
        SetBackend(Backend::Headless);
        InitGlobals();
        g_debugLogQuiet = 1;
        // The files are the asking run's: this process's own Root() would be a new folder.
        const std::string root = argv[3];
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            // The per-user folder is this run's own.
            if (entry.path().filename() == "user") continue;
            const std::string mine = Root() + entry.path().filename().string();
            std::filesystem::create_symlink(entry.path(), mine);
        }
        Cases().at(argv[2]).load();
        std::printf("%ld\n", StatusKb("VmHWM"));
        std::filesystem::remove_all(Root());
        return 0;
    }
    for (const auto& [name, c] : Cases()) {
        benchmark::RegisterBenchmark(("BM_Crafted/" + name).c_str(), BM_Crafted, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Root());
    return 0;
}
