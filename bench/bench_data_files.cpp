// What a file of the data folder larger than its kind's bound costs: a sparse gigabyte as a pack's
// XML file, a level, a picture, a font and a sound, each refused at its size, unread; beside it a
// pack's XML file at its bound, read whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/io.h"
#include "platform/audio.h"
#include "platform/data_bounds.h"
#include "platform/font.h"
#include "platform/image.h"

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Root());
    return 0;
}
