// What a pack's brick types cost when they are many and turn into one another in long chains:
// the load of a pack of 10,000 types, and a level of 100 bricks of a type that heads a chain of
// forms beside the same level of plain bricks, in its load, its play as its bricks turn into
// their next forms, and its release. Each case's peak memory is read from a fresh process.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_world.h"
#include "core/io.h"
#include "level/level.h"
#include "pack/packs.h"
#include "pieces/brick.h"
#include "text/parser.h"

namespace {

// The chain's types C0 to C9999; a level whose bricks are of type C<kTypes - forms> turns each
// brick through `forms` forms.
constexpr int kTypes = 10000;
constexpr int kBricks = 100;
constexpr int kColumns = 14;  // 50-unit steps across the 720-unit field
constexpr int kBalls = 16;
// Steps of play per level: the balls break into the wall, turning dozens of bricks.
constexpr int kPlaySteps = 400;

// The classic pack, copied, with a plain type "P" on the classic green brick's body, which turns
// into nothing, and the chain of types on the same body. A level looks its bricks' types up by
// name from the first: P and C0 come early alike.
std::string MakePack(const std::string& folder) {
    const std::string pack = folder + "/chainpack/";
    std::filesystem::copy(bench::ClassicFolder(), pack, std::filesystem::copy_options::recursive);
    std::string types =
        "<brick><brickName>P</brickName><spriteName>brick_green_sprite</spriteName><isSolid>1</isSolid>"
        "<points>16</points></brick>\n";
    for (int k = 0; k < kTypes; ++k) {
        types += "<brick><brickName>C" + IntToText(k) +
                 "</brickName><spriteName>brick_green_sprite</spriteName><isSolid>1</isSolid><points>16</points>";
        if (k + 1 < kTypes) types += "<nextBrickName>C" + IntToText(k + 1) + "</nextBrickName>";
        types += "</brick>\n";
    }
    std::string bricks = ReadFileToString(pack + "bricks.xml", 1);
    bricks.insert(bricks.rfind("</bricks>"), types);
    WriteStringToFile(bricks, pack + "bricks.xml", 0);
    return pack;
}

struct Setting {
    std::unique_ptr<bench::World> world;
    std::string pack;
};

Setting& TheSetting() {
    static Setting setting;
    if (!setting.world) {
        setting.world = std::make_unique<bench::World>();
        setting.pack = MakePack(setting.world->Folder());
    }
    return setting;
}

PackPtr& ChainPack() {
    static PackPtr pack;
    if (!pack) pack = bench::LoadPack(TheSetting().pack);
    return pack;
}

// forms 0: the plain type; otherwise the type with that many forms to go through.
std::string LevelXml(int forms) {
    const std::string type = forms == 0 ? "P" : "C" + IntToText(kTypes - forms);
    std::string xml = "<level><levelName>Bench</levelName>" + bench::PaddleAndBalls(kBalls);
    for (int i = 0; i < kBricks; ++i) {
        xml += "<brick><brickName>" + type + "</brickName><x>" + IntToText(12 + 50 * (i % kColumns)) + "</x><y>" +
               IntToText(60 + 22 * (i / kColumns)) + "</y></brick>";
    }
    return xml + "</level>";
}

// Each turn of a brick into its next form, and each brick gone, since the level began.
int Turns(const Level& level, int forms) {
    int turns = 0;
    for (const BrickPtr& brick : level.bricksArray) {
        if (forms > 0) turns += std::atoi(brick->name.c_str() + 1) - (kTypes - forms);
        if (brick->isLive == 0) ++turns;
    }
    return turns;
}

// In the fresh process: the pack's load alone, or with a level's load, its play and its release.
void RunCase(const std::string& what, int forms) {
    PackPtr pack = ChainPack();
    if (what == "level") {
        auto play = std::make_unique<bench::LevelPlay>(pack, LevelXml(forms));
        for (int i = 0; i < kPlaySteps; ++i) play->Step(1);
        play.reset();
    }
}

// Kilobytes of a field of /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// The peak resident memory, in MiB, of this program run afresh for the case; -1 when it fails.
double PeakOfFreshRun(const std::string& what, int forms) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string formsArg = IntToText(forms);
        execl("/proc/self/exe", "bench_bricks", "--peak-of", what.c_str(), formsArg.c_str(), nullptr);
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
    // The figure is the last line, after whatever the game prints as it starts.
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return -1;
    const size_t line = text.rfind('\n', end);
    return std::atof(text.c_str() + (line == std::string::npos ? 0 : line + 1)) / 1024.0;
}

double LogLines() { return static_cast<double>(std::count(g_DebugLog.begin(), g_DebugLog.end(), '\n')); }

// The pack of the classic types and the chain's 10,000, loaded as a game start loads it; the
// lines it logs, a load's share.
void BM_PackOfTenThousandTypesLoad(benchmark::State& state) {
    const std::string folder = TheSetting().pack;
    const double linesBefore = LogLines();
    for (auto _ : state) {
        PackPtr pack = bench::LoadPack(folder);
        benchmark::DoNotOptimize(pack.get());
        state.PauseTiming();
        pack->Unlink();
        pack.reset();
        state.ResumeTiming();
    }
    state.counters["log_lines"] = (LogLines() - linesBefore) / static_cast<double>(state.iterations());
    state.counters["types"] = static_cast<double>(ChainPack()->bricksArray.size());
    state.counters["peak_MiB"] = PeakOfFreshRun("pack", 0);
}

BENCHMARK(BM_PackOfTenThousandTypesLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// arg forms: the forms each brick of the level has to go through, 0 for plain bricks.
void FormsArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("forms");
    for (int forms : {0, 500, kTypes}) b->Arg(forms);
}

void BM_LevelLoad(benchmark::State& state) {
    const int forms = static_cast<int>(state.range(0));
    const PackPtr& pack = ChainPack();
    const std::string xml = LevelXml(forms);
    for (auto _ : state) {
        auto play = std::make_unique<bench::LevelPlay>(pack, xml);
        state.PauseTiming();
        play.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LevelLoad)->Apply(FormsArgs)->Unit(benchmark::kMillisecond)->Iterations(10);

// One step of play, its balls breaking into the wall; the level goes on from step to step.
void BM_LevelPlayStep(benchmark::State& state) {
    const int forms = static_cast<int>(state.range(0));
    auto play = std::make_unique<bench::LevelPlay>(ChainPack(), LevelXml(forms));
    for (auto _ : state) play->Step(1);
    state.counters["turns"] = Turns(*play->level, forms);
    state.counters["peak_MiB"] = PeakOfFreshRun("level", forms);
}

BENCHMARK(BM_LevelPlayStep)->Apply(FormsArgs)->Unit(benchmark::kMicrosecond)->Iterations(kPlaySteps);

// The release of a level played for a while, its bricks in many forms.
void BM_LevelRelease(benchmark::State& state) {
    const int forms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto play = std::make_unique<bench::LevelPlay>(ChainPack(), LevelXml(forms));
        for (int i = 0; i < kPlaySteps; ++i) play->Step(1);
        state.ResumeTiming();
        play.reset();
    }
}

BENCHMARK(BM_LevelRelease)->Apply(FormsArgs)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // bench_bricks --peak-of pack|level FORMS: the case once, then its peak resident memory in kB.
    if (argc == 4 && std::strcmp(argv[1], "--peak-of") == 0) {
        RunCase(argv[2], std::atoi(argv[3]));
        std::printf("%ld\n", StatusKb("VmHWM"));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
