// A pack of ten thousand brick types in one chain of forms, played by the real program: its first
// level places a hundred bricks of the chain's first type, the game plays itself until a brick has
// been broken as C0, C1 and C2 in turn, and a termination signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/support.h"

namespace {

using namespace e2e;

constexpr int kForms = 10000, kBricks = 100;

// The quick pack's types, then C0 to C9999, each turning into the next when it breaks.
std::string ChainTypes(const std::string& ownTypes) {
    std::string chain;
    for (int k = 0; k < kForms; ++k) {
        chain += "\t<brick><brickName>C" + std::to_string(k) +
                 "</brickName><spriteName>brick_sprite</spriteName><isSolid>1</isSolid><points>1</points>";
        if (k + 1 < kForms) chain += "<nextBrickName>C" + std::to_string(k + 1) + "</nextBrickName>";
        chain += "</brick>\n";
    }
    std::string bricks = ownTypes;
    bricks.insert(bricks.rfind("</bricks>"), chain);
    return bricks;
}

// The first level with its goals and ball, its one brick in place of a wall of the chain's first
// type across the top of the field.
std::string ChainLevel(const std::string& levelOne) {
    std::string wall;
    for (int i = 0; i < kBricks; ++i) {
        wall += "\t<brick><brickName>C0</brickName><x>" + std::to_string(12 + 50 * (i % 14)) + "</x><y>" +
                std::to_string(60 + 22 * (i / 14)) + "</y></brick>\n";
    }
    std::string level = levelOne;
    const size_t brick = level.find("\t<brick>");
    level.replace(brick, level.find("</level>") - brick, wall);
    return level;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// The chain as the play trace walked it: how often each form was broken, C0 first, and the first
// line that leaves the walk (a name outside the chain, or a form broken more often than the one
// before it: the level's bricks all start as C0, and each turns into the next form only). A line
// the game is still writing is left for the next reading.
struct ChainWalk {
    std::vector<int> broken;
    std::string fault;
};

ChainWalk WalkOf(const std::string& trace) {
    ChainWalk walk;
    std::istringstream lines(trace.substr(0, trace.rfind('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        const std::string number = line.rfind("brick C", 0) == 0 ? line.substr(7) : "";
        const bool digits = !number.empty() && number.size() <= 5 &&
                            number.find_first_not_of("0123456789") == std::string::npos &&
                            (number == "0" || number[0] != '0');
        const int k = digits ? std::stoi(number) : -1;
        const auto times = [&](int form) {
            return form >= 0 && form < int(walk.broken.size()) ? walk.broken[form] : 0;
        };
        if (k < 0 || k >= kForms || (k > 0 && times(k) >= times(k - 1))) {
            walk.fault = line;
            return walk;
        }
        if (k >= int(walk.broken.size())) walk.broken.resize(k + 1, 0);
        ++walk.broken[k];
    }
    return walk;
}

TEST(LongChainGame, BricksTurnIntoTheirNextFormsAndASignalEndsThePlayAtOnce) {
    DataFolder data({"app/quickpack"});
    const std::string pack = data.Pack("quickpack");
    Write(pack + "bricks.xml", ChainTypes(ReadWhole(pack + "bricks.xml")));
    Write(pack + "levels/one.xml", ChainLevel(ReadWhole(pack + "levels/one.xml")));
    ScratchFolder scratch;
    const std::string trace = scratch.path() + "/trace.txt";
    GameOptions options{.dataDir = data.Path(), .frameMs = 40};
    options.env = {{"BX2_AUTOPLAY", "1"},
                   {"BX2_PLAY_TRACE", trace},
                   // Copied whole for every brick, the chains took 15 GB: such a fault ends the game
                   // here rather than the machine's memory.
                   {"ASAN_OPTIONS", "detect_leaks=0:hard_rss_limit_mb=2048"}};
    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    ASSERT_NO_FATAL_FAILURE(NewGameInPlay(game));
    game.SaveScreenshot("wall-in-play");

    // Each brick the ball breaks is traced by the name it had, and stays as its next form: the wall
    // is walked down the chain form after form, until some brick has been broken as its third.
    ChainWalk walk;
    ASSERT_TRUE(game.WaitUntilInGameTime("a brick broken as its third form", [&] {
        walk = WalkOf(ReadWhole(trace));
        return walk.broken.size() > 2 || !walk.fault.empty();
    }));
    game.SaveScreenshot("bricks-turned");
    EXPECT_EQ(walk.fault, "") << ReadWhole(trace);

    // What the game does between the signal and its end, the level's and the pack's release among
    // it, is measured in the processor time it takes.
    const auto signalled = std::chrono::steady_clock::now();
    const std::optional<Millis> work = game.ProcessorTimeToEnd(SIGTERM);
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - signalled);
    ASSERT_TRUE(work) << "still running " << took.count() << " ms after the signal";
    std::cout << "[ e2e ] the game ended " << took.count() << " ms after the signal, using " << work->count()
              << " ms of processor time" << std::endl;
    EXPECT_LT(work->count(), 1000);
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    EXPECT_EQ(game.Stderr(), "");
}

}  // namespace
