// Pack files made large: a copy of the fixture pack with tens of thousands of difficulties and
// level entries loads in time and memory in proportion to its files, and packs with thousands of
// brick types load whole.
#include <cstdint>
#include <string>

#include "core/io.h"
#include "level/level.h"
#include "pack_support.h"
#include "pieces/brick.h"
#include "pieces/difficulty.h"
#include "support/allocation_count.h"
#include "support/support.h"

namespace {

using namespace packtest;

// Notes stay out of the log as in the game, so every line in it is a fault.
class PackScale : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        g_errorseverity = {0, 3, 3};
    }
};

TEST_F(PackScale, ManyElementsLoadInProportionToTheFiles) {
    constexpr int kDifficulties = 30000, kLevels = 20000;
    ScratchPack copy;
    std::string game = "<game>", levels = "<levels>";
    for (int k = 0; k < kDifficulties; ++k)
        game += "<difficulty><name>D" + IntToText(k) + "</name><dBallStartSpeed>1.5</dBallStartSpeed></difficulty>";
    for (int k = 0; k < kLevels; ++k)
        levels += "<level><levelName>L" + IntToText(k) + "</levelName><fileName>first.xml</fileName></level>";
    ASSERT_TRUE(WriteStringToFile(game + "</game>", copy + "game.xml", 1));
    ASSERT_TRUE(WriteStringToFile(levels + "</levels>", copy + "levels.xml", 1));
    const uint64_t size = game.size() + levels.size();

    const double start = ThreadCpuSeconds();
    allocation::Count memory;
    PackPtr pack = LoadPack(copy.path());
    const double seconds = ThreadCpuSeconds() - start;

    EXPECT_EQ(FaultLines(), std::vector<std::string>());
    ASSERT_EQ(pack->packDifficultyArray.size(), size_t(kDifficulties));
    EXPECT_EQ(pack->packDifficultyArray.back()->name, "D29999");
    ASSERT_EQ(pack->levelsArray.size(), size_t(kLevels));
    EXPECT_EQ(pack->levelsArray.back()->name, "L19999");
    // Growing each array by a copy of it per element handed out gigabytes here.
    EXPECT_LT(memory.Total(), 400 * size + (64u << 20));
    // A backstop far above the sanitizer build's few seconds.
    EXPECT_LT(seconds, 30.0);
    pack->Unlink();
}

// Brick types stand on no field: sharing a few sprites, they all lie on one spot, and the guard
// against a level's bricks piled up refused such a pack whole once it had a few hundred. Each
// colour's kinds here turn into one another, as a pack's cracked and broken forms do.
TEST_F(PackScale, APackOfThousandsOfBrickTypesLoadsAndLinksThemAll) {
    struct Case {
        const char* label;
        std::string fixture;
        std::string sprite;  // one of the pack's brick sprites
        int colours, kinds;
    } cases[] = {
        {"the classic pack and 600 types", "../../resources/data/packs/classic", "brick_green_sprite", 40, 15},
        {"10,000 types", "pack/fixturepack", "brick_sprite", 1000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDebugLog();
        ScratchPack copy(c.fixture);
        std::string bricks = ReadFileToString(copy + "bricks.xml", 1);
        std::string added;
        for (int colour = 0; colour < c.colours; ++colour) {
            for (int kind = 0; kind < c.kinds; ++kind) {
                const std::string name = "c" + IntToText(colour) + "k" + IntToText(kind);
                added += "<brick><brickName>" + name + "</brickName><spriteName>" + c.sprite + "</spriteName>";
                if (kind + 1 < c.kinds)
                    added += "<nextBrickName>c" + IntToText(colour) + "k" + IntToText(kind + 1) + "</nextBrickName>";
                added += "</brick>\n";
            }
        }
        const size_t ownTypes = ExtractListFromXML(bricks, "brick").size();
        bricks.insert(bricks.rfind("</bricks>"), added);
        ASSERT_TRUE(WriteStringToFile(bricks, copy + "bricks.xml", 1));

        PackPtr pack = LoadPack(copy.path());
        EXPECT_EQ(FaultLines(), std::vector<std::string>());
        const size_t types = static_cast<size_t>(c.colours * c.kinds);
        ASSERT_EQ(pack->bricksArray.size(), ownTypes + types);
        const SpritePtr sprite = GetSpriteByName(c.sprite, pack->spritesArray);
        ASSERT_TRUE(sprite);
        for (size_t k = 0; k < pack->bricksArray.size(); ++k) {
            const Brick& type = *pack->bricksArray[k];
            ASSERT_TRUE(type.adjacentBricks.empty()) << type.name;
            if (k < ownTypes) continue;
            ASSERT_EQ(type.brickSprite, sprite) << type.name;
            const bool last = (k - ownTypes) % static_cast<size_t>(c.kinds) == static_cast<size_t>(c.kinds - 1);
            ASSERT_EQ(type.nextBrick.get(), last ? nullptr : pack->bricksArray[k + 1].get()) << type.name;
        }
        pack->Unlink();
    }
}

}  // namespace
