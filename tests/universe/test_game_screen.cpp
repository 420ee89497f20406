// The in-game screen against the recorded drawing calls: the layers of the field and their clip,
// the balls in play, the floating texts' one step per frame, the side panel's rows, fonts and
// colours, every text kept inside the panel, and frames of games that lack a piece.
#include <climits>
#include <functional>
#include <tuple>
#include <vector>

#include "game_support.h"
#include "pieces/brickbox.h"
#include "pieces/nain.h"
#include "pieces/powerups.h"
#include "pieces/projectile.h"
#include "pieces/weapon.h"
#include "sprites/particle.h"
#include "sprites/test_sprite_support.h"

namespace {

// A font whose every glyph advances the same, '!' one pixel more.
TImageFontPtr EvenFont(int advance, int lineHeight) {
    // Every glyph is marked present with one shared advance, so a text's width is its character
    // count times the advance, and a test can work out a centred position by hand. Four characters
    // at an advance of 10 are 40 pixels wide.
    auto font = std::make_shared<TImageFont>();
    font->size = lineHeight;
    font->lineHeight = lineHeight;
    for (TGlyph& glyph : font->glyphs) {
        glyph.present = true;
        glyph.advance = advance;
    }
    // The extra pixel lets two texts of equal length differ by one. At an advance of 10, 28
    // characters measure 280, but 281 when one of them is '!', enough to land on either side of a
    // width limit.
    font->glyphs[static_cast<unsigned char>('!')].advance = advance + 1;
    return font;
}

// Holds its own copy of the call, so the state at the moment of drawing can still be checked after
// the frame has gone on to change it.
struct Drawn {
    std::string what;  // the image's name or the text
    DrawCall call;
};

// Builds levels whose pieces each show an image named after the piece, draws a frame under
// recording and turns the calls back into those names. The fonts, floating texts and number of
// balls are globals, so SetUp puts them in a known state and TearDown puts the fonts back.
class GameScreen : public GameFixture {
protected:
    // Used twice: Showing links each sprite to its image through this list, and Named looks a
    // drawn image up in it. An image that is not in here comes out of Named as "?".
    std::vector<ImagePtr> images;
    TImageFontPtr savedFonts[4];

    void SetUp() override {
        GameFixture::SetUp();
        // The fonts are saved after the base SetUp and restored before the base TearDown, so the
        // base fixture finds at its end the same fonts it left. Both lists must keep the same
        // order of indexes: large, middle, small, menu.
        savedFonts[0] = g_LargeFont;
        savedFonts[1] = g_MidFont;
        savedFonts[2] = g_SmallFont;
        savedFonts[3] = g_MenuFont;
        // The array outlives a single test. Running every text's time out keeps one left by
        // another test from turning up among the calls recorded here.
        for (const ImageTextPtr& text : g_ImageTextArray) text->ttl = -1.0f;
        // More than the three balls of FullLevel, so the limit hides none of them unless a test
        // lowers it.
        g_maxBalls = 16;
    }
    void TearDown() override {
        for (const ImageTextPtr& text : g_ImageTextArray) text->ttl = -1.0f;
        g_LargeFont = savedFonts[0];
        g_MidFont = savedFonts[1];
        g_SmallFont = savedFonts[2];
        g_MenuFont = savedFonts[3];
        GameFixture::TearDown();
    }

    // A sprite showing an image of its own name.
    SpritePtr Showing(const std::string& name) {
        // The image has to be in the list before LinkImage runs below, since the sprite's only
        // step finds its picture there by name.
        images.push_back(spritetest::MakeImage(name));
        SpritePtr sprite = spritetest::LoadSprite(spritetest::SpriteXml(
            name, "", spritetest::Anim("idle", spritetest::Step("s", 1000, "<imageName>" + name + "</imageName>"))));
        sprite->animationArray[0]->StepsArray[0]->LinkImage(images);
        sprite->widthBound = sprite->heightBound = 8.0f;
        // The point (100, 100) lies well within the field's clip, which starts at (4, 4) and is
        // 721 by 761 units.
        sprite->x = sprite->y = 100.0f;
        return sprite;
    }
    BrickPtr MakeBrick(const std::string& name) {
        auto brick = std::make_shared<Brick>();
        brick->brickSprite = Showing(name);
        return brick;
    }
    NainPtr MakeNain(const std::string& name, const std::string& status) {
        auto nain = std::make_shared<Nain>();
        nain->nainSprite = Showing(name);
        // The status decides the layer, and only the exact lower-case "falling" puts a nain in the
        // upper one. "Falling" is drawn with the seated ones.
        nain->status = status;
        return nain;
    }
    BallPtr MakeBall(const std::string& name) {
        auto ball = std::make_shared<Ball>();
        ball->ballSprite = Showing(name);
        ball->isLive = 1;
        return ball;
    }

    // A level with one piece of every kind, each showing its own image.
    LevelPtr FullLevel() {
        auto level = std::make_shared<Level>();
        level->name = "Tower";
        level->bricksArray = {MakeBrick("brick")};
        level->brickShield = std::make_shared<BrickBox>();
        level->brickShield->bricksToCheck = {MakeBrick("shield")};
        level->playerPaddle = std::make_shared<Paddle>();
        level->playerPaddle->paddleSprite = Showing("paddle");
        // Falling nains go over seated ones, whatever their order.
        level->nainsArray = {MakeNain("falling", "falling"), MakeNain("seated", ""), MakeNain("sitting", "sitting"),
                             MakeNain("Falling", "Falling")};
        auto powerup = std::make_shared<Powerup>();
        powerup->powerupSprite = Showing("powerup");
        powerup->isLive = 1;
        level->powerupsArray = {powerup};
        auto projectile = std::make_shared<Projectile>();
        projectile->projectileSprite = Showing("projectile");
        projectile->isLive = 1;
        // The empty slot comes first on purpose: the frame has to step over it and still draw the
        // projectile behind it.
        level->projectilesArray = {nullptr, projectile};
        level->activeWeapon = std::make_shared<Weapon>();
        level->activeWeapon->weaponSprite = Showing("weapon");
        // Three balls, so that a g_maxBalls of 2 leaves one live ball that must not be drawn.
        level->ballsArray = {MakeBall("ball 0"), MakeBall("ball 1"), MakeBall("ball 2")};
        return level;
    }
    PackPtr PackWithAParticle() {
        auto pack = std::make_shared<Pack>();
        pack->packParticleSprites = std::make_shared<ParticleSprites>();
        // Initialize comes first because the next line writes to slot 0, which has to exist by
        // then. The other slots stay as Initialize leaves them, and the layer test expects just
        // the one particle from the pack.
        pack->packParticleSprites->Initialize(4);
        pack->packParticleSprites->spriteArray[0] = Showing("particle");
        return pack;
    }

    // What a frame drew, in order: images by name, texts as they read.
    std::vector<Drawn> DrawFrame(const UniversePtr& u) {
        StartRecording();
        // The screen reports by its return value, and an empty string means that the frame ended
        // without a message. The universe may be null, as the last test does.
        EXPECT_EQ(game->DrawGameScreen(u), "");
        return Named(StopRecording());
    }
    // Keeps the order of the calls but drops those that are neither text nor image, so indexes
    // into the result count only these two kinds. Images are matched by their data, as a recorded
    // call carries no name.
    std::vector<Drawn> Named(const std::vector<DrawCall>& calls) {
        std::vector<Drawn> drawn;
        for (const DrawCall& call : calls) {
            if (call.kind == DrawKind::Text) drawn.push_back({call.text, call});
            if (call.kind != DrawKind::Image) continue;
            std::string name = "?";
            for (const ImagePtr& image : images) {
                if (image->imageData == call.image) name = image->name;
            }
            drawn.push_back({name, call});
        }
        return drawn;
    }
    static bool ClippedToField(const DrawState& s) {
        // These numbers hold only while both screen factors are 1. At 1.5 by 1.25 the same field
        // is 1081 by 951 at (6, 5), which the background test checks for itself.
        return s.viewportX == 4 && s.viewportY == 4 && s.viewportW == 721 && s.viewportH == 761;
    }
};

TEST_F(GameScreen, TheFieldIsDrawnInItsLayersAndOnlyItsPiecesAreClipped) {
    game->currentLevel = FullLevel();
    game->currentPack = PackWithAParticle();
    g_maxBalls = 2;
    AddToImageTextArray("+100", 255, 255, 255, 300, 300, 0, 0, 1, 0, 0, 0, 0, 50);

    const std::vector<Drawn> drawn = DrawFrame(g_gameUniverse);
    // The level lists its nains as falling, seated, sitting, Falling, yet "falling" comes last
    // here, as the upper layer is drawn in a pass after the others. The particle and the floating
    // text are unclipped between clipped pieces, so the clip has to be lifted after the weapon and
    // set again for the balls.
    const struct {
        const char* what;
        bool clipped;
    } expected[] = {
        {"brick", true},     {"shield", true},  {"paddle", true},  {"seated", true},     {"sitting", true},
        {"Falling", true},   {"falling", true}, {"powerup", true}, {"projectile", true}, {"weapon", true},
        {"particle", false}, {"+100", false},   {"ball 0", true},  {"ball 1", true},
    };
    // Strictly greater, because the panel's texts must follow the field. It also keeps the loop
    // below from reading past the end of a short frame.
    ASSERT_GT(drawn.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(drawn[i].what, expected[i].what);
        EXPECT_EQ(ClippedToField(drawn[i].call.state), expected[i].clipped);
    }
    // Then only the panel, unclipped; the third ball is beyond the balls in play.
    for (size_t i = std::size(expected); i < drawn.size(); ++i) {
        // A third ball would be an image and so fail here, as would any other piece drawn late or
        // twice.
        EXPECT_EQ(drawn[i].call.kind, DrawKind::Text) << drawn[i].what;
        EXPECT_FALSE(ClippedToField(drawn[i].call.state)) << drawn[i].what;
    }
    // The clip is off when the frame is handed on.
    int x, y, w, h;
    GetViewport(x, y, w, h);
    EXPECT_EQ(w, GraphicsWidth());
    EXPECT_EQ(h, GraphicsHeight());
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameScreen, ABackgroundIsDrawnFirstAtTheScreenScaleAndUnclipped) {
    game->currentLevel = FullLevel();
    // This image is not in the fixture's list, so it is reported as "?", which is how the first
    // call is recognised below.
    game->currentLevel->backgroundImage = BigImage::create(CreatePixmap(64, 32));
    // The two factors differ so that a width scaled by the height's factor, or the reverse, would
    // show in the numbers.
    g_widthFactor = 1.5f;
    g_heightFactor = 1.25f;
    const std::vector<Drawn> drawn = DrawFrame(g_gameUniverse);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].what, "?");
    EXPECT_EQ(drawn[0].call.state.scaleX, 1.5f);
    EXPECT_EQ(drawn[0].call.state.scaleY, 1.25f);
    EXPECT_NE(drawn[0].call.state.viewportW, 1081);
    // The field at these factors: 721 x 761 units at (4, 4), truncated.
    size_t brick = 0;
    while (brick < drawn.size() && drawn[brick].what != "brick") ++brick;
    ASSERT_LT(brick, drawn.size());
    const DrawState& s = drawn[brick].call.state;
    EXPECT_EQ(s.viewportX, 6);
    EXPECT_EQ(s.viewportY, 5);
    // 721 * 1.5 is 1081.5 and 761 * 1.25 is 951.25; both lose their fraction. The corner comes out
    // whole: 4 * 1.5 is 6 and 4 * 1.25 is 5.
    EXPECT_EQ(s.viewportW, 1081);
    EXPECT_EQ(s.viewportH, 951);
}

TEST_F(GameScreen, FloatingTextsStepOncePerFrameAndNotInAFrozenField) {
    game->currentLevel = FullLevel();
    AddToImageTextArray("+5", 255, 255, 255, 300, 300, 2, 0, 1, 0, 0, 0, 0, 50);
    ImageTextPtr text;
    for (const ImageTextPtr& t : g_ImageTextArray) {
        if (t->textToDraw == "+5") text = t;
    }
    ASSERT_NE(text, nullptr);

    // Drawing the field alone with a step of 0 leaves the text where it was, however often it is
    // repeated. Two rounds would show a drift of 4 units.
    for (int frame = 0; frame < 2; ++frame) {
        g_gameSpeedFactor = 1.0f;
        game->DrawField(0);
    }
    EXPECT_EQ(text->x, 300.0f);
    EXPECT_EQ(text->ttl, 50.0f);

    g_gameSpeedFactor = 1.0f;
    game->DrawGameScreen(g_gameUniverse);
    // One step at a speed factor of 1 moves the text 2 units and takes 1 from its time. A frame
    // that stepped it twice would give 304 and 48.
    EXPECT_EQ(text->x, 302.0f);
    EXPECT_EQ(text->ttl, 49.0f);
}

TEST_F(GameScreen, ThePanelShowsItsThirteenRowsWithTheRecordsBeatenInPaleGreen) {
    // Each size has its own advance, so a row measured in one font and drawn in another would be
    // off centre.
    g_LargeFont = EvenFont(20, 36);
    g_MidFont = EvenFont(10, 24);
    g_SmallFont = EvenFont(5, 12);
    game->currentPlayer = player;
    game->currentLevel = FullLevel();
    game->lives = 4;
    // The player's fair best: 1,000 points and level 3; a cheat game never counts.
    for (const auto& [score, level, cheat] : {std::tuple{1000, 3, 0}, std::tuple{99999, 9, 1}}) {
        // The cheat game has the higher figures, so if it were counted the player's rows would
        // read 99,999 and 9 instead of 1,000 and 3.
        auto stat = std::make_shared<GameStat>();
        stat->score = score;
        stat->level = level;
        stat->cheatEnabled = cheat;
        player->AddGameStat(stat);
    }
    Universe& u = universe();
    g_language = "en";
    // Only "High Score" has a translation. The rows therefore show both paths: "Best Score" from
    // this entry, and "High Level" standing as its own text for want of one.
    u.languageStringsArray = {"<string><name>High Score</name><en>Best Score</en></string>"};
    // "Best Score: " and 16 characters are 280 font pixels, the widest in the middle font;
    // "High Level: " and 15 characters and "!" are 281.
    u.statsHighScoreNames.assign(15, "");
    u.statsHighScoreNames[0] = "Annabel Lee Pryc";
    u.statsHighScores.assign(15, 0);
    u.statsHighScores[0] = 5000;
    u.statsHighLevelNames.assign(15, "");
    u.statsHighLevelNames[0] = "Bo Dunmore-Fitz!";
    u.statsHighLevels.assign(15, 0);
    u.statsHighLevels[0] = 7;

    const int white[3] = {255, 255, 255};
    const int green[3] = {200, 255, 200};
    // A record turns green only once it is passed, not when it is equalled: 1,000 against 1,000
    // stays white and 1,001 is green. The figure shown stays the old record even while it is being
    // beaten.
    const struct {
        const char* what;
        int64_t score;
        int level;
        bool ownScore, ownLevel, bestScore, bestLevel;  // pale green
    } cases[] = {
        {"level with the player's records", 1000, 3, false, false, false, false},
        {"one past the player's records", 1001, 4, true, true, false, false},
        {"level with everybody's records", 5000, 7, true, true, false, false},
        {"past everybody's records", 5001, 8, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ScoreToDisplay = c.score;
        g_LevelToDisplay = c.level;
        const std::vector<Drawn> all = DrawFrame(g_gameUniverse);
        std::vector<Drawn> rows;
        for (const Drawn& d : all) {
            if (d.call.kind == DrawKind::Text) rows.push_back(d);
        }
        const struct {
            std::string text;
            TImageFontPtr font;
            int x;  // -1: centred on 876 by its width in its font
            int y;
            const int* colour;
        } expected[] = {
            {FormatNumber(c.score), g_LargeFont, 756, 108, white},
            {"4", g_LargeFont, 790, 182, white},
            {FormatNumber(c.level), g_LargeFont, 850, 242, white},
            {"\"Tower\"", g_MidFont, -1, 300, white},
            {"Tess", g_MidFont, -1, 340, white},
            {"Best Score", g_MidFont, -1, 380, c.ownScore ? green : white},
            {"1,000", g_MidFont, -1, 410, c.ownScore ? green : white},
            {"High Level", g_MidFont, -1, 450, c.ownLevel ? green : white},
            {"3", g_MidFont, -1, 480, c.ownLevel ? green : white},
            {"Best Score: Annabel Lee Pryc", g_MidFont, -1, 530, c.bestScore ? green : white},
            {"5,000", g_MidFont, -1, 560, c.bestScore ? green : white},
            {"High Level: Bo Dunmore-Fitz!", g_SmallFont, -1, 600, c.bestLevel ? green : white},
            {"7", g_MidFont, -1, 630, c.bestLevel ? green : white},
        };
        ASSERT_EQ(rows.size(), std::size(expected));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            const auto& e = expected[i];
            const DrawState& s = rows[i].call.state;
            EXPECT_EQ(rows[i].what, e.text);
            EXPECT_EQ(s.font, e.font);
            // Only a closing '!' is counted as the wider glyph, which is enough for the texts in
            // this table. "High Level: Bo Dunmore-Fitz!" in the small font is 28 * 5 + 1 = 141.
            const int width =
                static_cast<int>(e.text.size()) * e.font->glyphs[uint8_t{'0'}].advance + (e.text.back() == '!' ? 1 : 0);
            // Half the width is taken in whole pixels: 141 / 2 is 70, so that row starts at 806.
            // "Tess" in the middle font is 40 wide and starts at 856.
            EXPECT_EQ(rows[i].call.x, static_cast<float>(e.x >= 0 ? e.x : 876 - width / 2));
            EXPECT_EQ(rows[i].call.y, static_cast<float>(e.y));
            EXPECT_EQ(s.red, e.colour[0]);
            EXPECT_EQ(s.green, e.colour[1]);
            EXPECT_EQ(s.blue, e.colour[2]);
            EXPECT_EQ(s.scaleX, 1.0f);
            EXPECT_EQ(s.alpha, 1.0f);
            EXPECT_EQ(s.blend, ALPHABLEND);
        }
    }
    // Handed on in white with the large font.
    int r, g, b;
    GetColor(r, g, b);
    // No channel goes above 255, so this sum is reached only when all three are full.
    EXPECT_EQ(r + g + b, 3 * 255);
    EXPECT_EQ(GetImageFont(), g_LargeFont);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameScreen, ThePanelScalesWithTheScreenAndShowsNoRecordsBeforeAnyGame) {
    g_MidFont = EvenFont(10, 24);
    g_widthFactor = 1.5f;
    g_heightFactor = 1.25f;
    game->currentPlayer = player;
    game->currentLevel = FullLevel();
    // No finished game anywhere: empty names and naughts.
    universe().statsHighScoreNames.assign(15, "");
    universe().statsHighScores.assign(15, 0);
    universe().statsHighLevelNames.assign(15, "");
    universe().statsHighLevels.assign(15, 0);
    std::vector<Drawn> rows;
    for (const Drawn& d : DrawFrame(g_gameUniverse)) {
        if (d.call.kind == DrawKind::Text) rows.push_back(d);
    }
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].call.x, 756.0f * 1.5f);
    EXPECT_EQ(rows[0].call.y, 108.0f * 1.25f);
    EXPECT_EQ(rows[0].call.state.scaleX, 1.5f);
    EXPECT_EQ(rows[0].call.state.scaleY, 1.25f);
    // With an empty name the label keeps its colon and closing space, and the space counts towards
    // the width.
    const std::string names[] = {"High Score: ", "0", "High Level: ", "0"};
    for (size_t i = 0; i < 4; ++i) {
        const Drawn& row = rows[9 + i];
        EXPECT_EQ(row.what, names[i]);
        // The row is centred in logical units first and scaled afterwards. "High Score: " is 12
        // characters, 120 wide, so it starts at 816, which becomes 1224 on the screen.
        EXPECT_EQ(row.call.x, static_cast<float>(876 - static_cast<int>(names[i].size()) * 10 / 2) * 1.5f);
        // Pale green has 200 in red and blue, so these two channels are enough to show that no
        // record counts as beaten.
        EXPECT_EQ(row.call.state.red, 255);
        EXPECT_EQ(row.call.state.blue, 255);
    }
}

TEST_F(GameScreen, EveryTextOfThePanelStaysInsideItNarrowedNoMoreThanNeeded) {
    // The shipped font at the game's sizes and the shipped German strings: the longest there are.
    g_fontPath = FixturePath("../../resources/data/fonts/DejaVuSans.ttf");
    ASSERT_EQ(LoadGameFont(), 0);
    ASSERT_NE(g_MidFont, nullptr);
    Universe& u = universe();
    g_language = "de";
    u.languageStringsArray = ExtractListFromXML(ReadText(FixturePath("../../resources/data/strings.xml")), "string");
    // Makes sure the German strings are really in use before any width is measured. The letter is
    // a single byte, and the literal is split because the 'c' after it would otherwise be read as
    // part of the hex escape.
    ASSERT_EQ(u.GetLocalizedString("High Level"),
              "H\xf6"
              "chstes Level");

    // Sixteen of the widest letter: the longest name there can be, holding every record.
    const std::string wide(16, 'W');
    player->name = wide;
    game->currentPlayer = player;
    game->currentLevel = FullLevel();
    const struct {
        const char* what;
        std::string levelName;
        int64_t score, bestScore;
        int lives, level, bestLevel;
    } panels[] = {
        {"a million points from the cheat key", "First Light", 1000000, 1234567, 3, 2, 13},
        {"the widest figures and a long level name", "Wandering Wizards' Wonderful Walls", INT64_MAX, INT64_MAX,
         INT_MAX, INT_MAX, INT_MAX},
    };
    const struct { int width, height; } sizes[] = {{1024, 768}, {640, 480}};
    for (const auto& size : sizes) {
        // The old window is closed before one of the new size is opened. Both sizes have the same
        // proportions, so at 640 by 480 each factor is 0.625.
        EndGraphics();
        Graphics(size.width, size.height, 0, 60);
        const float f = static_cast<float>(size.width) / 1024.0f;
        g_widthFactor = f;
        g_heightFactor = static_cast<float>(size.height) / 768.0f;
        for (const auto& panel : panels) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + panel.what);
            game->currentLevel->name = panel.levelName;
            g_ScoreToDisplay = panel.score;
            game->lives = panel.lives;
            g_LevelToDisplay = panel.level;
            auto best = std::make_shared<GameStat>();
            best->score = panel.bestScore;
            best->level = panel.bestLevel;
            player->gameStatsArray = {best};
            // The list of games was replaced directly, not through AddGameStat, so the player's
            // kept highs are reset too. Otherwise the figures of the previous panel could stand.
            player->highScore = player->highLevel = -1;
            u.statsHighScoreNames = {wide};
            u.statsHighScores = {panel.bestScore};
            u.statsHighLevelNames = {wide};
            u.statsHighLevels = {panel.bestLevel};

            StartRecording();
            // The panel is drawn without the field, so the 13 recorded calls are exactly its rows.
            game->DrawSidePanel(g_gameUniverse);
            const std::vector<DrawCall> calls = StopRecording();
            ASSERT_EQ(calls.size(), 13u);
            bool nameNarrowed = false;
            for (const DrawCall& call : calls) {
                SCOPED_TRACE(call.text);
                ASSERT_EQ(call.kind, DrawKind::Text);
                ASSERT_EQ(call.corners.size(), 4u);
                const float left = call.corners[0].x, right = call.corners[1].x;
                // Inside the panel's inner boxes and a little of their frame, logical 736 to 1016.
                EXPECT_GE(left, 736.0f * f - 0.01f);
                EXPECT_LE(right, 1016.0f * f + 0.01f);
                // Narrowing works on the width alone; the height keeps the screen's factor.
                EXPECT_EQ(call.state.scaleY, g_heightFactor);
                // A narrowed text reaches the room's right end: narrowed just enough.
                EXPECT_LE(call.state.scaleX, f);
                if (call.state.scaleX < f) {
                    EXPECT_NEAR(right, 1016.0f * f, 0.01f);
                }
                // Only the player's own row is the bare name, as the record rows put a label in
                // front of it. The font is checked as well: this row is squeezed in the middle
                // font, not moved to the small one.
                if (call.text == wide) nameNarrowed = call.state.scaleX < f && call.state.font == g_MidFont;
            }
            EXPECT_TRUE(nameNarrowed) << "the player's name, in the middle font";
        }
    }
    // The screen scale is handed on unnarrowed.
    float sx, sy;
    GetScale(sx, sy);
    EXPECT_EQ(sx, g_widthFactor);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameScreen, AFrameOfAGameThatLacksPiecesDrawsWhatThereIs) {
    // A level file that cannot be read makes an empty level with no paddle.
    AddLevel("Ghost", "levels/ghost.xml", "");
    // The file goes after the level was added but before the pack is loaded, so the game is asked
    // for a level whose file is gone.
    std::filesystem::remove(packFolder + "levels/ghost.xml");
    LoadPackOnly();
    game->LoadNextLevel("Ghost");
    // Proves that the load did fail and report it; without this the case below might run on an
    // ordinary level.
    ASSERT_NE(g_DebugLog, "");
    // Level and pack are kept here because the loop replaces the game for every case.
    const LevelPtr unreadable = game->currentLevel;
    const PackPtr loadedPack = game->currentPack;

    const struct {
        const char* what;
        std::function<void()> make;
        bool withUniverse;
    } cases[] = {
        {"a new game", [] {}, true},
        {"an unreadable level",
         [&] {
             game->currentLevel = unreadable;
             game->currentPack = loadedPack;
         },
         true},
        {"missing pieces everywhere",
         [&] {
             LevelPtr level = FullLevel();
             level->playerPaddle = nullptr;
             level->brickShield = nullptr;
             level->bricksArray.push_back(nullptr);
             level->nainsArray.push_back(nullptr);
             level->nainsArray[0]->nainSprite = nullptr;
             level->powerupsArray.push_back(nullptr);
             level->ballsArray = {nullptr, std::make_shared<Ball>()};
             level->ballsArray[1]->ballSprite = nullptr;
             level->ballsArray[1]->isLive = 1;
             game->currentLevel = level;
             game->currentPack = std::make_shared<Pack>();
         },
         true},
        {"a paddle without its sprite",
         [&] {
             game->currentLevel = FullLevel();
             game->currentLevel->playerPaddle->paddleSprite = nullptr;
         },
         true},
        {"a pool shorter than the balls in play, and no universe",
         [&] {
             game->currentLevel = FullLevel();
             // One ball in the list against a g_maxBalls of 16 from SetUp: the drawing has to stop
             // at the shorter of the two.
             game->currentLevel->ballsArray.resize(1);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game = std::make_shared<Game>();
        c.make();
        // Clears the messages of the failed load and of the setup, so that what is in the log
        // afterwards comes from the frame itself.
        ClearDebugLog();
        g_ScreenOverlayAlpha = 0.0f;  // the pack load leaves its fade's black over the screen
        // Set right before drawing, as the frame measures its delay from this time. Reading back
        // 33 at the end shows that the refresh was reached.
        g_lastMilliSecs = MilliSecs() - 33;
        const std::vector<Drawn> drawn = DrawFrame(c.withUniverse ? g_gameUniverse : nullptr);
        EXPECT_EQ(g_DebugLog, "");
        // The frame ran to its end: the panel's last row and the screen refresh.
        ASSERT_FALSE(drawn.empty());
        // The last row is the best level of all players, which reads "0" when there is no record
        // and also when there is no universe to ask.
        EXPECT_EQ(drawn.back().what, "0");
        EXPECT_EQ(g_realFrameDelay, 33);
    }
}

}  // namespace
