// The data folder's files read up to their kinds' bounds, through the end-to-end harness: a pack
// whose header, list of levels or level file is a sparse gigabyte, and a title picture of one,
// and the main menu shows at once, the game's memory far under the file's size. What start-up
// reports of such a file, the error log names with its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

    GameRun game({.dataDir = data.Path()});
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_TRUE(game.WaitForScreen("the main menu", [&](const Screenshot& s) {
        const View v(game.Window());
        return ButtonsShown(s, v) == 6 && OnMenuBackground(s, v) == row.titleShown;
    }));
    // Read while it runs: a file read whole would have taken its gigabyte. A sanitizer build takes
    // some 250 MiB of its own, and half a second of the processor to the menu, whatever the load.
    const std::optional<long> peak = PeakMemoryMiB(game.Pid());
    const std::optional<double> seconds = ProcessorSeconds(game.Pid());
    ASSERT_TRUE(peak && seconds);
    EXPECT_LT(*peak, 512) << "MiB at the most";
    EXPECT_LT(*seconds, 3.0) << "seconds of the processor at the most";

    game.Tap("Escape");
    if (!row.bound) {
        ExpectCleanExit(game);
        return;
    }
    // The report logged at start-up ends the run with the error log, which names the file and its bound.
    ASSERT_TRUE(game.WaitForUserFile("bx2_error_log.txt"));
    const std::string log = game.ReadUserFile("bx2_error_log.txt").value_or("");
    EXPECT_NE(log.find("(" + path + ": larger than the " + row.bound + " bytes a file of its kind may hold)"),
              std::string::npos)
        << log;
    ASSERT_TRUE(WaitForAlert(game));
    game.Tap("Return");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription();
}

INSTANTIATE_TEST_SUITE_P(DataFolder, SparseGigabyte,
                         ::testing::Values(Row{"PackHeader", "data/packs/quickpack/info.xml", "16777216", true},
                                           Row{"ListOfLevels", "data/packs/quickpack/levels.xml", nullptr, true},
                                           Row{"LevelFile", "data/packs/quickpack/levels/one.xml", nullptr, true},
                                           Row{"TitlePicture", "data/images/title.png", "16777216", false}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
