// Packs whose brick types turn into one another in long chains of forms: a level that places a
// chain's first brick, or a hundred of them, loads, plays and lets go of them, at the cost of the
// bricks it places, whatever the length of the chain.
#include <cstdint>
#include <string>
#include <vector>

#include "game_support.h"
#include "sprites/random.h"
#include "support/allocation_count.h"

namespace {

constexpr int kForms = 100000;

// Brick types C0 to C<forms - 1>, each turning into the next. With tables, each form drops its
// own powerup: "grow" from the even ones, "wall" from the odd ones, and is worth its number.
std::string ChainOfForms(int forms, bool tables = false) {
    std::string xml;
    for (int k = 0; k < forms; ++k) {
        xml += "\t<brick><brickName>C" + std::to_string(k) + "</brickName><spriteName>chain_sprite</spriteName>";
        if (k + 1 < forms) xml += "<nextBrickName>C" + std::to_string(k + 1) + "</nextBrickName>";
        if (tables) {
            xml += "<points>" + std::to_string(k) + "</points><powerupGenerated><randomData><action>" +
                   std::string(k % 2 == 0 ? "grow" : "wall") +
                   "</action><value>1</value></randomData></powerupGenerated>";
        }
        xml += "</brick>\n";
    }
    return xml;
}

class LongChain : public GameFixture {
protected:
    // The pack's own bricks, then the given ones, on a sprite of their own.
    void AddBricks(const std::string& types) {
        std::string bricks = ReadText(packFolder + "bricks.xml");
        bricks.insert(bricks.rfind("</bricks>"), types);
        WritePackFile("bricks.xml", bricks);
        WritePackFile("sprites/chain.xml",
                      "<sprites><sprite><spriteName>chain_sprite</spriteName><widthBound>40</widthBound>"
                      "<heightBound>20</heightBound><animation><aniName>idle</aniName><animationStep>"
                      "<stepName>idle_step</stepName><imageName>brick_pic</imageName></animationStep></animation>"
                      "</sprite></sprites>\n");
    }
    // The chain; a level "Chain" with the chain's first brick, its fuse lit so that the level's
    // first update turns it into its next form.
    void AddChainAndLevel() {
        AddBricks(ChainOfForms(kForms));
        AddLevel("Chain", "levels/chain.xml",
                 "\t<brick><brickName>C0</brickName><x>40</x><y>30</y><ttl>1</ttl></brick>\n");
    }
    const BrickPtr& Type(size_t index) const { return game->currentPack->bricksArray.at(index); }
    void Update() { game->currentLevel->Update(game->gameStats, game->currentPack->soundsArray, game->lives, 0); }
};

// Forms taken one after another from a chain.
int FormsFrom(const Brick& first, std::string& lastName) {
    int forms = 0;
    for (const Brick* form = &first; form; form = form->nextBrick.get(), ++forms) lastName = form->name;
    return forms;
}

TEST_F(LongChain, ABrickOfAHundredThousandFormsIsPlayedAndReleased) {
    AddChainAndLevel();
    const int bricksBefore = g_debugBricksInMemory;

    LoadPackOnly();
    ASSERT_EQ(game->ChangeLevel("Chain"), 0);
    Level& level = *game->currentLevel;
    ASSERT_EQ(level.bricksArray.size(), 1u);
    const BrickPtr brick = level.bricksArray[0];
    // The level's brick turns into the pack's own forms.
    BrickFormPtr secondTemplate = Type(3)->nextBrick;
    ASSERT_NE(secondTemplate, nullptr);
    EXPECT_EQ(brick->nextBrick, secondTemplate);
    std::string last;
    EXPECT_EQ(FormsFrom(*brick, last), kForms);
    EXPECT_EQ(last, "C" + std::to_string(kForms - 1));

    // The fuse burns out in the first update.
    level.Update(game->gameStats, game->currentPack->soundsArray, game->lives, 0);
    EXPECT_EQ(brick->name, "C1");
    EXPECT_EQ(brick->isLive, 1);
    EXPECT_EQ(brick->ttl, -1.0f);

    // Each hit turns it into a copy of its next form alone, the forms after it staying the
    // pack's: going through the chain costs its length.
    const Brick* third = brick->nextBrick->nextBrick.get();
    ASSERT_EQ(brick->Damage({.physical = 1}, game->gameStats, level.bricksArray), 0);
    EXPECT_EQ(brick->name, "C2");
    ASSERT_EQ(brick->nextBrick.get(), third);
    for (int k = 3; k < 1000; ++k) {
        ASSERT_EQ(brick->Damage({.physical = 1}, game->gameStats, level.bricksArray), 0);
    }
    EXPECT_EQ(brick->name, "C999");
    EXPECT_EQ(brick->isLive, 1);
    EXPECT_EQ(FormsFrom(*brick, last), kForms - 999);
    EXPECT_EQ(last, "C" + std::to_string(kForms - 1));

    // The level, then the pack with its chain of templates. The pack lets go of its forms
    // unchanged: the one still held here keeps the rest of its chain, which goes with it.
    game->Unlink();
    EXPECT_EQ(brick->nextBrick, nullptr);
    EXPECT_EQ(FormsFrom(*secondTemplate, last), kForms - 1);
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 1 + (kForms - 1));
    secondTemplate.reset();
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 1);  // the level's brick, still held here
    EXPECT_EQ(DebugLogLines(), std::vector<std::string>{});
}

// What a pack's brick type is and holds, to see that no level changed it.
struct TypeState {
    const Brick* next;
    const Sprite* sprite;
    size_t animations;
    std::vector<std::string> drops;
    bool operator==(const TypeState&) const = default;
};

TypeState StateOf(const Brick& type) {
    return {type.nextBrick.get(), type.brickSprite.get(),
            type.brickSprite ? type.brickSprite->animationArray.size() : 0,
            type.powerupGenerated ? type.powerupGenerated->action : std::vector<std::string>{}};
}

// A level of `count` bricks of one type, 40 x 20 with gaps between them, the first `fuses`
// of them on fuses of 1, 2, 3... updates.
std::string Bricks(const std::string& type, int count, int fuses) {
    std::string xml;
    for (int i = 0; i < count; ++i) {
        xml += "\t<brick><brickName>" + type + "</brickName><x>" + std::to_string(20 + 48 * (i % 14)) + "</x><y>" +
               std::to_string(30 + 24 * (i / 14)) + "</y>";
        if (i < fuses) xml += "<ttl>" + std::to_string(i + 1) + "</ttl>";
        xml += "</brick>\n";
    }
    return xml;
}

// A hundred bricks of a type that heads a chain of 10,000 forms, beside the same level of plain
// bricks: the level holds what it places and nothing more, its bricks turn one form at a time into
// copies of the pack's forms, and letting it go leaves the pack's forms as they were for the next
// level. Copied whole for every brick, the chains took 15 GB.
TEST_F(LongChain, AHundredBricksOfALongChainCostWhatPlainBricksCost) {
    constexpr int kChain = 10000, kBricks = 100, kFuses = 6;
    AddBricks(ChainOfForms(kChain, true) +
              "\t<brick><brickName>P</brickName><spriteName>chain_sprite</spriteName><powerupGenerated><randomData>"
              "<action>grow</action><value>1</value></randomData></powerupGenerated></brick>\n");
    AddLevel("Plain", "levels/plain.xml", Bricks("P", kBricks, kFuses));
    AddLevel("Chain", "levels/chain.xml", Bricks("C0", kBricks, kFuses));
    // Again the chain's first type, and one brick two forms from the chain's end.
    AddLevel("Again", "levels/again.xml",
             Bricks("C0", kBricks, 2) + "\t<brick><brickName>C" + std::to_string(kChain - 2) +
                 "</brickName><x>300</x><y>400</y><ttl>1</ttl></brick>\n");
    LoadPackOnly();
    const size_t first = 3;  // C0, after the pack's own three types
    ASSERT_EQ(Type(first)->name, "C0");
    const size_t end = first + kChain - 1;
    ASSERT_EQ(Type(end)->name, "C" + std::to_string(kChain - 1));
    const int bricksBefore = g_debugBricksInMemory;

    uint64_t plainPeak = 0;
    int plainBricks = 0;
    {
        allocation::Count memory;
        ASSERT_EQ(game->ChangeLevel("Plain"), 0);
        plainPeak = memory.Peak();
        plainBricks = g_debugBricksInMemory - bricksBefore;
        game->UnloadCurrentLevel();
    }
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore);

    allocation::Count memory;
    ASSERT_EQ(game->ChangeLevel("Chain"), 0);
    // The level holds as many bricks as the plain one, and as much memory give or take.
    EXPECT_EQ(g_debugBricksInMemory - bricksBefore, plainBricks);
    EXPECT_LT(memory.Peak(), plainPeak + (1u << 20)) << "plain level: " << plainPeak;
    Level& level = *game->currentLevel;
    ASSERT_EQ(level.bricksArray.size(), size_t(kBricks));
    // A level's tables are read afresh for it: what the pack's types are and hold from here on.
    std::vector<TypeState> types;
    for (size_t k = first; k <= end; ++k) types.push_back(StateOf(*Type(k)));
    for (const BrickPtr& brick : level.bricksArray) {
        ASSERT_EQ(brick->name, "C0");
        // What it turns into is the pack's own form.
        ASSERT_EQ(brick->nextBrick.get(), Type(first + 1).get());
    }

    // The fuses burn out one after another.
    for (int update = 0; update < kFuses; ++update) Update();
    for (int i = 0; i < kBricks; ++i) {
        SCOPED_TRACE(i);
        const Brick& brick = *level.bricksArray[static_cast<size_t>(i)];
        const int form = i < kFuses ? 1 : 0;
        ASSERT_EQ(brick.name, "C" + std::to_string(form));
        ASSERT_EQ(brick.isLive, 1);
        ASSERT_EQ(brick.nextBrick.get(), Type(first + form + 1).get());
        ASSERT_NE(brick.brickSprite, Type(first + form)->brickSprite);
        EXPECT_EQ(brick.powerupGenerated->action, types[static_cast<size_t>(form)].drops);
    }
    EXPECT_EQ(game->gameStats->score, 0);  // C0 is worth nothing

    // Hits take the first brick on form by form, each worth its number.
    Brick& hit = *level.bricksArray[0];
    for (int form = 2; form <= 4; ++form) {
        ASSERT_EQ(hit.Damage({.physical = 1}, game->gameStats, level.bricksArray), 0);
        EXPECT_EQ(hit.name, "C" + std::to_string(form));
        EXPECT_EQ(hit.nextBrick.get(), Type(first + form + 1).get());
        EXPECT_EQ(hit.pointValue, form);
        EXPECT_EQ(hit.powerupGenerated->action, types[static_cast<size_t>(form)].drops);
    }
    EXPECT_EQ(game->gameStats->score, 1 + 2 + 3);
    EXPECT_EQ(g_debugBricksInMemory - bricksBefore, plainBricks);

    // Let go of, the level leaves every type of the chain as it was.
    game->UnloadCurrentLevel();
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore);
    for (size_t k = first; k <= end; ++k) ASSERT_EQ(StateOf(*Type(k)), types[k - first]) << Type(k)->name;

    // The next level's bricks turn as the first level's did, and the chain's end drops its own.
    ASSERT_EQ(game->ChangeLevel("Again"), 0);
    Level& again = *game->currentLevel;
    ASSERT_EQ(again.bricksArray.size(), size_t(kBricks + 1));
    Update();
    Update();
    EXPECT_EQ(again.bricksArray[0]->name, "C1");
    EXPECT_EQ(again.bricksArray[1]->name, "C1");
    EXPECT_EQ(again.bricksArray[2]->name, "C0");
    Brick& tail = *again.bricksArray.back();
    ASSERT_EQ(tail.name, "C" + std::to_string(kChain - 1));
    EXPECT_EQ(tail.Damage({.physical = 1}, game->gameStats, again.bricksArray), 1);
    EXPECT_EQ(tail.isLive, 0);
    EXPECT_EQ(tail.powerupToGenerate, "wall");
    EXPECT_EQ(tail.powerupCount, 1);
    game->UnloadCurrentLevel();
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore);
    EXPECT_EQ(DebugLogLines(), std::vector<std::string>{});
}

}  // namespace
