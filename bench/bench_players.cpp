// What the players' files cost: start-up's reading of every player folder and making of the scores
// tables, for one player of 67,000 games (some 16 MiB), one of 1,000,000 games (a lifetime of
// play), and crafted 16 MiB files of records far smaller than any the game writes, each run with
// its time and the peak memory it adds (in a child process, so that the runs before it do not
// count), with that peak over the file's size; and, for the same two players, a game over (the
// record added, the player file written, the scores tables made again) and a visit of the scores
// screen.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/debuglog.h"
#include "core/errors.h"
#include "core/globals.h"
#include "platform/files.h"
#include "players/players.h"
#include "universe/universe.h"

namespace {

// The player files of one case, each in a per-user folder of its own, made once.
std::string Root() {
    static const std::string root = [] {
        char folder[] = "/tmp/bx2-bench-players-XXXXXX";
        return std::string(mkdtemp(folder)) + "/";
    }();
    return root;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A sound player of `games` games on the classic pack, written as the game writes it, in a
// per-user folder of its own for each use.
std::string SoundPlayer(size_t games, const std::string& use = "") {
    const std::string user = Root() + use + "games" + std::to_string(games) + "/";
    const std::string file = user + "data/players/Zed/player.xml";
    if (std::filesystem::exists(file)) return user;
    std::filesystem::create_directories(user + "data/players/Zed");
    g_userPath = user;
    Player player;
    player.name = "Zed";
    player.folderName = "Zed";
    player.password->UpdateHash("Zed|Here comes nonsense to fill a digest.  4471qkw%&!Z^||");
    for (size_t i = 0; i < games; ++i) {
        auto stat = std::make_shared<GameStat>();
        stat->score = static_cast<int64_t>(i * 37 % 100'000);
        stat->level = static_cast<int>(i % 13 + 1);
        stat->time = static_cast<int>(i % 600'000);
        stat->pack = "classic";
        player.gameStatsArray.push_back(stat);
    }
    player.SaveToFile("data/players/");
    return user;
}

// A player file of the given size whose records are `record` again and again.
std::string CraftedPlayer(const std::string& name, const std::string& record) {
    const std::string user = Root() + name + "/";
    const std::string file = user + "data/players/Zed/player.xml";
    if (std::filesystem::exists(file)) return user;
    std::filesystem::create_directories(user + "data/players/Zed");
    std::string text = "<player>\n\t<name>Zed</name>\n</player>\n";
    while (text.size() + record.size() <= 16u * 1024 * 1024) text += record;
    WriteText(file, text);
    return user;
}

int64_t ProcStatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
    }
    return -1;
}

// The players of a user folder as start-up leaves them: every player folder read, then the
// scores tables. What it says of a crafted file, at every run, stays unsaid while this lives.
class StartedUp {
public:
    explicit StartedUp(const std::string& user) : said_(std::cerr.rdbuf(unsaid_.rdbuf())) {
        g_userPath = user;
        universe.playersPath = "data/players/";
        universe.LoadPlayers();
        universe.CountPlayerStatistics();
    }
    ~StartedUp() {
        universe.Unlink();
        std::cerr.rdbuf(said_);
    }
    StartedUp(const StartedUp&) = delete;
    StartedUp& operator=(const StartedUp&) = delete;
    Universe universe;

private:
    std::ostringstream unsaid_;
    std::streambuf* said_;
};

int64_t StartUpPlayers(const std::string& user) {
    StartedUp started(user);
    const Universe& universe = started.universe;
    int64_t games = 0;
    for (const PlayerPtr& player : universe.playersArray) games += static_cast<int64_t>(player->gameStatsArray.size());
    return games;
}

// The peak memory one start-up adds, in KiB: measured in a child, whose peak is first brought
// down to what it holds (Linux's clear_refs).
int64_t PeakKiBOfOneStartUp(const std::string& user) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // What the runs before left free in the heap goes back first: reused, it would not count.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = ProcStatusKiB("VmRSS:");
        StartUpPlayers(user);
        const int64_t added = ProcStatusKiB("VmHWM:") - before;
        (void)!write(pipeEnds[1], &added, sizeof added);
        _exit(0);
    }
    close(pipeEnds[1]);
    int64_t added = -1;
    if (read(pipeEnds[0], &added, sizeof added) != sizeof added) added = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return added;
}

// Start-up keeps a damaged file aside and makes the default player: undone between runs.
void Restore(const std::string& user) {
    const std::string file = user + "data/players/Zed/player.xml";
    if (std::filesystem::exists(file + ".damaged")) std::filesystem::rename(file + ".damaged", file);
    std::filesystem::remove_all(user + "data/players/Nameless Wonder");
}

void Run(benchmark::State& state, const std::string& user) {
    int64_t games = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Restore(user);
        state.ResumeTiming();
        games = StartUpPlayers(user);
        benchmark::DoNotOptimize(games);
    }
    Restore(user);
    const double fileMiB =
        static_cast<double>(std::filesystem::file_size(user + "data/players/Zed/player.xml")) / (1024.0 * 1024.0);
    const double peakMiB = static_cast<double>(PeakKiBOfOneStartUp(user)) / 1024.0;
    Restore(user);
    state.counters["games_read"] = static_cast<double>(games);
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_added_MiB"] = peakMiB;
    state.counters["peak_over_file"] = peakMiB / fileMiB;
}

// Start-up's players, then what a game over does for the player who lost it, or what the scores
// screen does, again and again: each game over adds a record to the file.
void RunInPlay(benchmark::State& state, const std::string& user, bool gameOver) {
    StartedUp started(user);
    Universe& universe = started.universe;
    Player& player = *universe.playersArray.at(0);
    auto record = std::make_shared<GameStat>();
    record->score = 4321;
    record->level = 3;
    record->time = 98765;
    record->pack = "classic";
    for (auto _ : state) {
        if (gameOver) {
            player.AddGameStat(record);
            player.SaveToFile(universe.playersPath);
        }
        universe.CalculatePlayerStatistics();
    }
    state.counters["games"] = static_cast<double>(player.gameStatsArray.size());
}

void BM_GameOverPlayerOf67000Games(benchmark::State& state) { RunInPlay(state, SoundPlayer(67'000, "over"), true); }
void BM_GameOverPlayerOf1000000Games(benchmark::State& state) {
    RunInPlay(state, SoundPlayer(1'000'000, "over"), true);
}
void BM_ScoresScreenPlayerOf67000Games(benchmark::State& state) {
    RunInPlay(state, SoundPlayer(67'000, "scores"), false);
}
void BM_ScoresScreenPlayerOf1000000Games(benchmark::State& state) {
    RunInPlay(state, SoundPlayer(1'000'000, "scores"), false);
}

void BM_StartUpPlayerOf67000Games(benchmark::State& state) { Run(state, SoundPlayer(67'000)); }
void BM_StartUpPlayerOf1000000Games(benchmark::State& state) { Run(state, SoundPlayer(1'000'000)); }
// Opening tags alone, ten bytes each: today's worst.
void BM_StartUpCrafted16MiBOfOpeningTags(benchmark::State& state) {
    Run(state, CraftedPlayer("crafted-tags", "<gameStat>"));
}
// Records of the least size the game lets through, each otherwise empty.
void BM_StartUpCrafted16MiBAtTheLeastRecordSize(benchmark::State& state) {
    Run(state,
        CraftedPlayer("crafted-least", "<gameStat>" + std::string(kMinGameRecordBytes - 21, ' ') + "</gameStat>"));
}

BENCHMARK(BM_StartUpPlayerOf67000Games)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpPlayerOf1000000Games)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StartUpCrafted16MiBOfOpeningTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpCrafted16MiBAtTheLeastRecordSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameOverPlayerOf67000Games)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameOverPlayerOf1000000Games)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScoresScreenPlayerOf67000Games)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoresScreenPlayerOf1000000Games)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    InitGlobals();
    InitPlayers();
    // The player code's notes stay out of the way; nothing it does here is a fault.
    g_errorcode = {1, -12};
    g_errorseverity = {0, 0};
    g_errormessage = {"Note", "Stats changed"};
    g_debugLogQuiet = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Root());
    return 0;
}
