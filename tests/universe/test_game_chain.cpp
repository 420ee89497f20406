// A pack whose brick types turn into one another in a chain of a hundred thousand forms: the
// level that places the chain's first brick loads, plays and lets go of it.
#include <string>
#include <vector>

#include "game_support.h"

namespace {

constexpr int kForms = 100000;

// Brick types C0 to C<forms - 1>, each turning into the next.
std::string ChainOfForms(int forms) {
    std::string xml;
    for (int k = 0; k < forms; ++k) {
        xml += "\t<brick><brickName>C" + std::to_string(k) + "</brickName><spriteName>chain_sprite</spriteName>";
        if (k + 1 < forms) xml += "<nextBrickName>C" + std::to_string(k + 1) + "</nextBrickName>";
        xml += "</brick>\n";
    }
    return xml;
}

class LongChain : public GameFixture {
protected:
    // The pack's own bricks, then the chain; a level "Chain" with the chain's first brick, its
    // fuse lit so that the level's first update turns it into its next form.
    void AddChainAndLevel() {
        std::string bricks = ReadText(packFolder + "bricks.xml");
        bricks.insert(bricks.rfind("</bricks>"), ChainOfForms(kForms));
        WritePackFile("bricks.xml", bricks);
        WritePackFile("sprites/chain.xml",
                      "<sprites><sprite><spriteName>chain_sprite</spriteName><widthBound>40</widthBound>"
                      "<heightBound>20</heightBound><animation><aniName>idle</aniName><animationStep>"
                      "<stepName>idle_step</stepName><imageName>brick_pic</imageName></animationStep></animation>"
                      "</sprite></sprites>\n");
        AddLevel("Chain", "levels/chain.xml",
                 "\t<brick><brickName>C0</brickName><x>40</x><y>30</y><ttl>1</ttl></brick>\n");
    }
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
    // The level's brick holds its own copy of every form of the chain.
    const BrickPtr secondTemplate = game->currentPack->bricksArray.at(3)->nextBrick;
    ASSERT_NE(brick->nextBrick, nullptr);
    EXPECT_NE(brick->nextBrick, secondTemplate);
    std::string last;
    EXPECT_EQ(FormsFrom(*brick, last), kForms);
    EXPECT_EQ(last, "C" + std::to_string(kForms - 1));

    // The fuse burns out in the first update.
    level.Update(game->gameStats, game->currentPack->soundsArray, game->lives, 0);
    EXPECT_EQ(brick->name, "C1");
    EXPECT_EQ(brick->isLive, 1);
    EXPECT_EQ(brick->ttl, -1.0f);

    // Each hit turns it into its next form, which takes over the forms after it rather than
    // copying the rest of the chain once more: going through the chain costs its length.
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

    // The level, then the pack with its chain of templates.
    game->Unlink();
    EXPECT_EQ(brick->nextBrick, nullptr);
    EXPECT_EQ(secondTemplate->nextBrick, nullptr);
    EXPECT_EQ(g_debugBricksInMemory, bricksBefore + 2);  // the two still held here
    // A hundred thousand types on one sprite pile up, too many to link as neighbours (a game
    // start would end on this line); nothing else is logged.
    EXPECT_EQ(DebugLogLines(),
              std::vector<std::string>{"brick:LinkBricks(): Too many of these 100003 bricks overlap one another; "
                                       "none is linked to its neighbours."});
}

}  // namespace
