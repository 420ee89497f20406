// The game-over screen on the headless screen with a fixed clock: its choices, its layout, the
// closing fade under the screen overlay, the immediate quit and its failure path; and the
// stopped game that it and the pause screen draw alike, frame after frame: the field's clip
// at every screen size, the side panel's records, and the classic pack's panel pictures in
// sight beside the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "frozen_support.h"
#include "media/largeimage.h"
#include "menu/gameover.h"
#include "menu/pause.h"

namespace {

using namespace frozen_test;

class GameOverScreen : public FrozenGameTest {};

// Each case plays a script against the real screen, whose call returns once the scripted choice is
// made and the fade is over. The state checked afterwards is global, so each round first sets it
// to values the screen must change, or must leave alone, and then compares.
TEST_F(GameOverScreen, EveryChoiceSetsTheSpeedTargetBackAndFadesToBlack) {
    // The column has five rows although four buttons are drawn: row 2 stays empty, so New Game
    // From Beginning is index 1 and Quit To Menu is index 3. With both screen factors at 1 and the
    // logical width of 1024, a box starts at x = 512 - 200 = 312. The boxes are worked out once,
    // which holds because no case changes the screen size.
    const ColumnBox fromBeginning = ColumnPlace(400, 1, 5);
    const ColumnBox toMenu = ColumnPlace(400, 3, 5);
    struct Case {
        const char* what;
        std::vector<Script::Step> steps;
        const char* choice;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"C", {{"Game Over", PressKey('C')}}, "New From This Level", {"button_click"}},
        {"N", {{"Game Over", PressKey('N')}}, "New Game", {"button_click"}},
        {"Escape", {{"Game Over", PressKey(KEY_ESCAPE)}}, "Main Menu", {"button_click"}},
        {"Q", {{"Game Over", PressKey('Q')}}, "End", {"button_quit"}},
        {"a click on New Game From Beginning",
         {{"Game Over",
           [&] {
               // A click takes two frames: the pointer moves and the button goes down on one, and
               // the button comes up on a later one.
               PointAt(fromBeginning);
               HoldButton(1);
           }},
          {"Game Over", [] { ReleaseButton(1); }}},
         "New Game",
         {"button_click"}},
        {"C in the frame a click ends on Quit To Menu: the later button decides",
         {{"Game Over",
           [&] {
               PointAt(toMenu);
               HoldButton(1);
           }},
          {"Game Over",
           [] {
               // The key and the release fall into the same frame, so both buttons fire and two
               // clicks are heard. Quit To Menu stands below the button that C stands for, and its
               // choice is the one returned.
               Press('C');
               ReleaseButton(1);
           }}},
         "Main Menu",
         {"button_click", "button_click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied slots let EffectsPlayed list just this case's sounds; effects left from the case
        // before would otherwise be counted again.
        ClearEffects();
        // These three values all differ from the 1, 10 and -1 expected below, so the checks pass
        // only if the screen itself sets the target, the rate and the time.
        SetGlobalGameSpeed(0.33f, 5.0f, 99.0f);
        // The speed and the mixer's rate are put at a half, not at 1, so that a screen which
        // wrongly reset them to normal would be noticed.
        g_gameSpeedModulation = 0.5f;
        g_MasterMixer->RateAdjust(0.5f);
        FilmedPlayer player(c.steps);
        EXPECT_EQ(DrawGameOverMenu(g_gameUniverse), c.choice);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(EffectsPlayed(), c.heard);
        EXPECT_FLOAT_EQ(g_gameSpeedTargetModulation, 1.0f);
        EXPECT_FLOAT_EQ(g_gameSpeedModulationRate, 10.0f);
        EXPECT_FLOAT_EQ(g_gameSpeedModulationTTL, -1.0f);
        // Only the target: the speed itself, the mixer's rate and the music are play's to change.
        EXPECT_FLOAT_EQ(g_gameSpeedModulation, 0.5f);
        EXPECT_FLOAT_EQ(g_MasterMixer->masterRate, 0.5f);
        EXPECT_EQ(g_MasterMixer->MusicPlaying(), 1);
        // Left black for the play loop.
        EXPECT_EQ(g_ScreenOverlayAlpha, 1.0f);
        EXPECT_EQ(Darkening(player.Frames().back()), 1.0f);
        // The overlay is global and the fade leaves it at 1; without this the next case would
        // begin under a black screen.
        g_ScreenOverlayAlpha = 0.0f;
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameOverScreen, ItShowsItsTitleAndFourButtonsAroundAFreeRowWithThePointerOnTop) {
    const struct {
        int width, height;
        const char* language;
        const char* title;
        std::vector<std::string> labels;
    } cases[] = {
        {1024,
         768,
         "en",
         "Game Over",
         {"New Game From This Level", "New Game From Beginning", "Quit To Menu", "Quit Brondelvix 2"}},
        {800,
         600,
         "fr",
         "Partie terminée",
         {"Recommencer à ce niveau", "Recommencer au début", "Retour au menu", "Quitter Brondelvix 2"}},
    };
    // The column row of each button in drawing order. Skipping 2 is what leaves the gap in the
    // middle.
    const int rows[] = {0, 1, 3, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        UseScreen(c.width, c.height);
        g_language = c.language;
        const std::string title = Latin1(c.title);
        Frame frame;
        // The pointer is moved on one frame and the next matching frame is the one kept, so the
        // kept frame already shows the pointer at its new place. Escape then ends the screen.
        FilmedPlayer player(
            {{Shows(title), [] { MovePointer(90, 40); }}, {Keep(frame, Shows(title)), PressKey(KEY_ESCAPE)}});
        EXPECT_EQ(DrawGameOverMenu(g_gameUniverse), "Main Menu");
        ASSERT_TRUE(player.Finished());

        const std::vector<ShownButton> buttons = ButtonsIn(frame);
        ASSERT_EQ(buttons.size(), 4u);
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i].label, Latin1(c.labels[i]));
            ExpectAt(buttons[i], ColumnPlace(400, rows[i], 5));
        }
        // buttons[1] is in row 1 and buttons[2] in row 3, so their tops lie two row pitches apart,
        // a pitch being the button's height plus 4.
        EXPECT_FLOAT_EQ(buttons[2].y - buttons[1].y, 2 * (buttons[0].h + 4)) << "row 2 stays free";
        const DrawCall* shownTitle = TextCall(frame, title);
        ASSERT_NE(shownTitle, nullptr);
        EXPECT_TRUE(ColourIs(*shownTitle, 0, 200, 0));
        // The division is a whole-number one and comes first: 768 / 41 is 18, giving 198, and 600
        // / 41 is 14, giving 154. Multiplying first would give 206 for a height of 768.
        EXPECT_EQ(shownTitle->y, static_cast<float>(c.height / 41 * 11));
        // Both pointers point into the same frame, whose calls are stored in drawing order, so the
        // lower address was drawn earlier and lies underneath.
        EXPECT_LT(TextCall(frame, "\"Level One\""), shownTitle) << "the panel lies under the box";
        // The pointer is the last but one call, as one more call is recorded after it. The button
        // count asserted above ensures that the frame is long enough for this index.
        const DrawCall& pointer = frame[frame.size() - 2];
        ASSERT_EQ(pointer.kind, DrawKind::Image);
        EXPECT_EQ(pointer.image, universe().cursorImage);
        EXPECT_EQ(pointer.x, 90.0f);
        EXPECT_EQ(pointer.y, 40.0f);
        // The scale is 1 on the 800 x 600 screen too: the pointer is drawn at its own size and
        // does not shrink with the layout.
        EXPECT_EQ(pointer.state.scaleX, 1.0f);
        g_ScreenOverlayAlpha = 0.0f;
    }
    EXPECT_EQ(g_DebugLog, "");
}

// The fade is tested through the clock: each frame adds its milliseconds over 800 to the opacity,
// with a frame counted as 45 ms at most. The opacities filmed are compared with a list built by
// the same rule.
TEST_F(GameOverScreen, TheOverlayClosesAStepBeforeEachFrameUntilExactlyBlack) {
    const struct {
        const char* what;
        int ms;
        bool holdOnce;  // one fade frame takes 0 ms
        std::vector<float> alphas;
    } cases[] = {
        {"25 ms frames", 25, false, {}},
        {"60 ms frames, held to 45", 60, false, {}},
        {"25 ms frames, one of them 0 ms", 25, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FramesOf(c.ms);
        Frame choosing;
        std::vector<Script::Step> steps = {{Keep(choosing, Shows("Game Over")), PressKey('N')}};
        if (c.holdOnce) {
            // Setting the clock back by one frame's length cancels the time that frame would have
            // taken. At 25 ms a step is 0.03125, so the condition is first met on the eighth fade
            // frame, at exactly 0.25.
            steps.push_back({[](const Frame& f) { return Darkening(f).value_or(0.0f) >= 0.25f; },
                             [&] { AdvanceTestClock(-c.ms); }});
        }
        FilmedPlayer player(steps);
        EXPECT_EQ(DrawGameOverMenu(g_gameUniverse), "New Game");
        ASSERT_TRUE(player.Finished());

        std::vector<float> alphas;
        for (const Frame& frame : player.Frames()) {
            // Frames without an overlay belong to the choosing loop and are passed over, so alphas
            // holds the fade alone.
            if (!Darkening(frame)) continue;
            alphas.push_back(*Darkening(frame));
            // The frozen game and its panel under the overlay; no box, button or pointer.
            EXPECT_TRUE(SameRows(PanelRows(frame), PanelRows(choosing)));
            EXPECT_EQ(TextCall(frame, "Game Over"), nullptr);
            EXPECT_TRUE(ButtonsIn(frame).empty());
            EXPECT_FALSE(Drew(frame, universe().cursorImage));
            EXPECT_TRUE(Drew(frame, PackImage("ball")->imageData));
        }
        // For 25 ms this is 0.03125 and the fade takes 32 frames. For 60 ms it is 45 / 800 =
        // 0.05625: seventeen steps reach 0.95625, and the eighteenth would pass 1 and is held
        // there.
        const float step = static_cast<float>(std::min(c.ms, 45)) / 800.0f;
        std::vector<float> expected;
        // The small margin keeps rounding in the repeated sum from adding a value just under 1
        // ahead of the exact 1 appended after the loop.
        for (float alpha = step; alpha < 1.0f - 1e-4f; alpha += step) {
            expected.push_back(alpha);
            // The frame after the one that took no time repeats its opacity.
            if (c.holdOnce && expected.size() == 9) expected.push_back(alpha);
        }
        expected.push_back(1.0f);
        // The sizes must agree before the loop below, which indexes both lists by the same i.
        ASSERT_EQ(alphas.size(), expected.size());
        for (size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], expected[i], 1e-5f) << i;
        // The comparison above allows a small error; the last frame must be exactly 1, or a trace
        // of the game would still show through.
        EXPECT_EQ(alphas.back(), 1.0f);
        EXPECT_EQ(g_ScreenOverlayAlpha, 1.0f);
        g_ScreenOverlayAlpha = 0.0f;
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameOverScreen, CommandQOrAWindowCloseEndsTheProgramAtOnceWithoutAChoice) {
    const struct {
        const char* what;
        std::vector<std::function<void()>> keys;  // one a frame
    } cases[] = {
        {"Command, then Q", {[] { Hold(KEY_LCOMMAND); }, [] { Hold('Q'); }}},
        {"a window close", {[] { InjectEvent({.type = InputEventType::Terminate}); }}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Quitting ends the whole process, so it is run in a child whose exit status and output
        // can be read here. The log line added inside stays in the child and does not disturb this
        // process's log.
        const ChildResult child = RunInChild([&] {
            AddLineToDebugLog("a fault that quitting never saves");
            std::vector<Script::Step> steps;
            // Each key gets its own step, so Command goes down on one frame and Q on a later one,
            // while Command is still held.
            for (const auto& key : c.keys) steps.push_back({"Game Over", key});
            Script player(steps);
            DrawGameOverMenu(g_gameUniverse);
            std::printf("the screen returned\n");
        });
        EXPECT_EQ(child.exitStatus, 0);
        EXPECT_EQ(child.out.find("the screen returned"), std::string::npos);
        EXPECT_EQ(child.err, "");
        // The child had a line in its debug log when it quit, so a quit that went through the
        // saving of the log would have left this file behind.
        EXPECT_FALSE(std::filesystem::exists(userFolder + "bx2_error_log.txt"));
    }
}

TEST_F(GameOverScreen, AFailureEndsItWithOneLogLineAndNoChoiceWhileWhatIsMissingIsPassedOver) {
    // Missing pictures and pieces draw nothing and log nothing.
    universe().DialogImage = nullptr;
    universe().cursorImage = nullptr;
    game().currentLevel->playerPaddle = nullptr;
    game().currentPack->packParticleSprites = nullptr;
    FilmedPlayer player({{"Game Over", PressKey('Q')}});
    EXPECT_EQ(DrawGameOverMenu(g_gameUniverse), "End");
    EXPECT_EQ(g_DebugLog, "");

    // Without the universe's own texts and sounds nothing can be shown.
    const UniversePtr u = g_gameUniverse;
    // The local u still holds the universe, so it can be passed as the argument and put back. What
    // the call must miss is the global one. The checks up to the restoring line do not leave the
    // test early, so the global is set again even when one fails.
    g_gameUniverse = nullptr;
    EXPECT_EQ(DrawGameOverMenu(u), "");
    g_gameUniverse = u;
    EXPECT_EQ(g_DebugLog, "menu:DrawGameOverMenu() " + std::string(kNullAccessMessage) + "\n");
}

// --- The stopped game as both screens draw it, in their choosing frames and their fades.

struct Screen {
    const char* name;
    std::function<std::string()> run;
    const char* title;
    int key;  // a choice that leaves, so that the fade follows
};
// The lambdas read g_gameUniverse when they are called. A value taken while this table is being
// built would come from before the fixture had started the universe.
const Screen kScreens[] = {
    {"pause", [] { return DrawPauseMenu(g_gameUniverse); }, "Paused", 'M'},
    {"game over", [] { return DrawGameOverMenu(g_gameUniverse); }, "Game Over", 'N'},
};

class FrozenGame : public FrozenGameTest {
protected:
    // A frame of the screen's choosing loop and the last frame of its fade.
    std::pair<Frame, Frame> ChoosingAndFading(const Screen& screen) {
        Frame choosing;
        // One step is enough: Keep copies the first frame that shows the title, then the key makes
        // the choice and the screen runs on into its fade. The run call returns after the fade, so
        // the last frame filmed is the fade's last.
        FilmedPlayer player({{Keep(choosing, Shows(screen.title)), PressKey(screen.key)}});
        screen.run();
        // Both screens are run one after another in the same test, so the black left by one must
        // be cleared before the next starts.
        g_ScreenOverlayAlpha = 0.0f;
        EXPECT_TRUE(player.Finished());
        return {choosing, player.Frames().empty() ? Frame() : player.Frames().back()};
    }
};

TEST_F(FrozenGame, TheFieldIsClippedOneUnitPastItsRightAndBottomEdgesAtEveryScreenSize) {
    // The expected clips are the 1024 x 768 clip times the screen factors, cut down to whole
    // pixels. At 800 x 600 the factor is 0.78125, so 4, 721 and 761 become 3.125, 563.28 and
    // 594.53, which are 3, 563 and 594. At 1920 x 1080 the two factors differ, hence 7 across and
    // 5 down.
    const struct {
        int width, height;
        int x, y, w, h;
    } cases[] = {
        {640, 480, 2, 2, 450, 475},  {800, 600, 3, 3, 563, 594},     {1024, 768, 4, 4, 721, 761},
        {1280, 960, 5, 5, 901, 951}, {1920, 1080, 7, 5, 1351, 1070},
    };
    const TImagePtr pieces[] = {PackImage("brick")->imageData, PackImage("paddle")->imageData,
                                PackImage("ball")->imageData};
    for (const auto& c : cases) {
        UseScreen(c.width, c.height);
        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + screen.name);
            const auto [choosing, fading] = ChoosingAndFading(screen);
            for (const Frame& frame : {choosing, fading}) {
                int clipped = 0;
                for (const DrawCall& call : frame) {
                    const DrawState& s = call.state;
                    const bool piece = call.kind == DrawKind::Image &&
                                       std::find(std::begin(pieces), std::end(pieces), call.image) != std::end(pieces);
                    if (piece) {
                        ++clipped;
                        EXPECT_EQ(std::tie(s.viewportX, s.viewportY, s.viewportW, s.viewportH),
                                  std::tie(c.x, c.y, c.w, c.h));
                    } else if (call.kind == DrawKind::Text) {
                        // The panel and what lies over it: the whole window.
                        EXPECT_EQ(std::tie(s.viewportX, s.viewportY, s.viewportW, s.viewportH),
                                  std::make_tuple(0, 0, c.width, c.height))
                            << call.text;
                    }
                }
                // The exact count keeps the test from passing when a piece is not drawn, since the
                // clip is compared only for pieces that are found.
                EXPECT_EQ(clipped, 3) << "the brick, the paddle and the ball";
            }
        }
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A rectangle of the logical 1024 x 768 screen.
struct LayoutBox {
    float left, top, right, bottom;
    // A pixel covers the square from (x, y) to (x + 1, y + 1), and touching an edge does not
    // count. For a box from 10 to 20 across, columns 10 to 19 meet it, while 9 and 20 do not.
    bool Meets(int x, int y) const { return x + 1 > left && x < right && y + 1 > top && y < bottom; }
};

// Where drawn items land on the logical screen: their corners' bounds over the screen factors.
LayoutBox InLayout(const std::vector<const DrawCall*>& calls) {
    // The box starts inside out so that the first corner sets every side. With no calls it stays
    // that way and meets no pixel.
    LayoutBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const DrawCall* call : calls) {
        for (const Point& p : call->corners) {
            // Dividing by the factor turns window pixels back into logical units: on a window 800
            // wide, a corner at 400 lands at 512.
            box.left = std::min(box.left, p.x / g_widthFactor);
            box.top = std::min(box.top, p.y / g_heightFactor);
            box.right = std::max(box.right, p.x / g_widthFactor);
            box.bottom = std::max(box.bottom, p.y / g_heightFactor);
        }
    }
    return box;
}

// The pixels of a level background's side panel that are there to be read, those of its pictures
// (or captions): the panel's own slab, slots and dividers stay under 160 in every channel, and
// the lit parts of a picture pass 200.
std::vector<std::pair<int, int>> PanelMarks(const TPixmap& background) {
    std::vector<std::pair<int, int>> marks;
    for (int y = 0; y < background.height; ++y) {
        // The scan starts at the field's right edge, so bright pixels of the field itself are not
        // counted as marks.
        for (int x = g_gamefieldXoffset + g_gamefieldWidth; x < background.width; ++x) {
            const uint8_t* p = background.PixelPtr(x, y);
            // One bright channel is enough: (210, 40, 40) is a mark, while (200, 200, 200) is not.
            if (std::max({p[0], p[1], p[2]}) > 200) marks.emplace_back(x, y);
        }
    }
    return marks;
}

TEST_F(FrozenGame, TheClassicPacksPanelPicturesStayClearOfTheBoxAndOfEveryFigureAtEveryScreenSize) {
    struct Background {
        std::string name;
        std::vector<std::pair<int, int>> marks;
    };
    std::vector<Background> backgrounds;
    for (const auto& file : std::filesystem::directory_iterator(Resources() + "data/packs/classic/images")) {
        const std::string name = file.path().filename().string();
        if (!name.starts_with("bg_")) continue;
        const TPixmapPtr pixels = LoadPixmap(file.path().string());
        ASSERT_NE(pixels, nullptr) << name;
        // The marks are pixel positions in the picture and the covers are in logical units. They
        // can be compared directly only because the picture has the logical screen's size.
        ASSERT_EQ(std::tie(pixels->width, pixels->height), std::make_tuple(1024, 768)) << name;
        backgrounds.push_back({name, PanelMarks(*pixels)});
        // A background without marks would pass every overlap check below without proving
        // anything.
        EXPECT_GT(backgrounds.back().marks.size(), 100u) << name << " has no pictures to see";
    }
    ASSERT_EQ(backgrounds.size(), 4u);
    std::vector<TImagePtr> boxTiles;
    // The box is recognised in a frame by the images of its tiles, so the pointers are collected
    // here. Further down, the number of calls found must equal the number of tiles.
    for (const ImageFragmentPtr& tile : universe().DialogImage->fragments) boxTiles.push_back(tile->img);

    // Figures as wide as a long game makes them.
    g_ScoreToDisplay = 123456789;
    game().lives = 12;
    g_LevelToDisplay = 13;
    const struct { int width, height; } sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    for (const auto& size : sizes) {
        UseScreen(size.width, size.height);
        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + screen.name);
            const Frame choosing = ChoosingAndFading(screen).first;
            std::vector<const DrawCall*> box;
            for (const DrawCall& call : choosing) {
                if (call.kind == DrawKind::Image &&
                    std::find(boxTiles.begin(), boxTiles.end(), call.image) != boxTiles.end()) {
                    box.push_back(&call);
                }
            }
            ASSERT_EQ(box.size(), boxTiles.size());
            // The box's whole picture, its shadow and see-through margin too.
            std::vector<std::pair<std::string, LayoutBox>> covers = {{"the box", InLayout(box)}};
            const std::vector<DrawCall> rows = PanelRows(choosing);
            ASSERT_EQ(rows.size(), 13u);
            for (const DrawCall& row : rows) covers.emplace_back("the text " + row.text, InLayout({&row}));
            for (const Background& background : backgrounds) {
                for (const auto& [what, box] : covers) {
                    const LayoutBox& cover = box;  // clang 14 cannot capture a structured binding
                    const auto hidden = std::find_if(background.marks.begin(), background.marks.end(),
                                                     [&](const auto& m) { return cover.Meets(m.first, m.second); });
                    // The message reads through hidden, which is valid because the text is put
                    // together only when the check fails, and then a mark was found.
                    EXPECT_TRUE(hidden == background.marks.end())
                        << background.name << ": a picture under " << what << " (" << cover.left << ", " << cover.top
                        << " to " << cover.right << ", " << cover.bottom << "), at (" << hidden->first << ", "
                        << hidden->second << ")";
                }
            }
        }
    }
    EXPECT_EQ(g_DebugLog, "");
}

// A font whose every glyph advances the same, '!' one pixel more.
TImageFontPtr EvenFont(int advance, int lineHeight) {
    // With equal advances a text's width is simply its length times the advance, so the test can
    // work out each row's place without a real font. The wider '!' makes it possible to pass a
    // width limit by a single pixel.
    auto font = std::make_shared<TImageFont>();
    font->size = lineHeight;
    font->lineHeight = lineHeight;
    for (TGlyph& glyph : font->glyphs) {
        glyph.present = true;
        glyph.advance = advance;
    }
    font->glyphs[static_cast<unsigned char>('!')].advance = advance + 1;
    return font;
}

TEST_F(FrozenGame, ThePanelShowsTheRecordsTheGameHasBeatenInPaleGreenAndTiesInWhite) {
    // The fonts are global, so the real ones are kept here and put back at the end.
    const TImageFontPtr saved[] = {g_LargeFont, g_MidFont, g_SmallFont};
    g_LargeFont = EvenFont(20, 36);
    g_MidFont = EvenFont(10, 24);
    g_SmallFont = EvenFont(5, 12);
    // Everybody's records: in the middle font "High Score: " and 16 characters are 280 pixels,
    // the widest it takes; "High Level: " and 15 characters and "!" are 281.
    Universe& u = universe();
    u.statsHighScoreNames.assign(15, "");
    u.statsHighScoreNames[0] = "Annabel Lee Pryc";
    u.statsHighScores.assign(15, 0);
    u.statsHighScores[0] = 5000;
    u.statsHighLevelNames.assign(15, "");
    u.statsHighLevelNames[0] = "Bo Dunmore-Fitz!";
    u.statsHighLevels.assign(15, 0);
    u.statsHighLevels[0] = 7;
    Player& player = *game().currentPlayer;
    game().lives = 2;

    const int white[3] = {255, 255, 255};
    const int green[3] = {200, 255, 200};
    const struct {
        const char* what;
        bool cheatedOnly;  // the player's one record was played with cheats
        int64_t score;
        int level;
        bool ownScore, ownLevel, bestScore, bestLevel;  // pale green
    } cases[] = {
        {"level with the player's records", false, 1000, 3, false, false, false, false},
        {"one past the player's records", false, 1001, 4, true, true, false, false},
        {"level with everybody's records", false, 5000, 7, true, true, false, false},
        {"one past everybody's records", false, 5001, 8, true, true, true, true},
        {"a player whose only record was cheated", true, 1, 1, true, true, false, false},
    };
    for (const auto& c : cases) {
        auto record = std::make_shared<GameStat>();
        record->score = 1000;
        record->level = 3;
        record->cheatEnabled = c.cheatedOnly ? 1 : 0;
        player.gameStatsArray = {record};
        // Clearing the stored highs forces the figures shown to come from the record just given,
        // not from the case before.
        player.highScore = player.highLevel = -1;
        g_ScoreToDisplay = c.score;
        g_LevelToDisplay = c.level;
        // The panel shows the record as it stood before this game, even when the score has passed
        // it: at 1,001 points the row still reads 1,000 and only its colour changes. A cheated
        // record does not count, which leaves 0, and a score of 1 already beats that.
        const std::string ownScore = c.cheatedOnly ? "0" : "1,000";
        const std::string ownLevel = c.cheatedOnly ? "0" : "3";
        const struct {
            std::string text;
            TImageFontPtr font;
            int x;  // -1: centred on 876 by its width in its font
            int y;
            const int* colour;
        } expected[] = {
            {FormatNumber(c.score), g_LargeFont, 756, 108, white},
            {"2", g_LargeFont, 790, 182, white},
            {FormatNumber(c.level), g_LargeFont, 850, 242, white},
            {"\"Level One\"", g_MidFont, -1, 300, white},
            {player.name, g_MidFont, -1, 340, white},
            {"High Score", g_MidFont, -1, 380, c.ownScore ? green : white},
            {ownScore, g_MidFont, -1, 410, c.ownScore ? green : white},
            {"High Level", g_MidFont, -1, 450, c.ownLevel ? green : white},
            {ownLevel, g_MidFont, -1, 480, c.ownLevel ? green : white},
            {"High Score: Annabel Lee Pryc", g_MidFont, -1, 530, c.bestScore ? green : white},
            {"5,000", g_MidFont, -1, 560, c.bestScore ? green : white},
            {"High Level: Bo Dunmore-Fitz!", g_SmallFont, -1, 600, c.bestLevel ? green : white},
            {"7", g_MidFont, -1, 630, c.bestLevel ? green : white},
        };
        for (const Screen& screen : kScreens) {
            const auto [choosing, fading] = ChoosingAndFading(screen);
            for (const Frame* frame : {&choosing, &fading}) {
                SCOPED_TRACE(std::string(c.what) + ", " + screen.name + (frame == &choosing ? "" : ", fading"));
                const std::vector<DrawCall> rows = PanelRows(*frame);
                ASSERT_EQ(rows.size(), std::size(expected));
                for (size_t i = 0; i < rows.size(); ++i) {
                    SCOPED_TRACE("row " + std::to_string(i + 1));
                    const auto& e = expected[i];
                    const DrawState& s = rows[i].state;
                    EXPECT_EQ(rows[i].text, e.text);
                    EXPECT_EQ(s.font, e.font);
                    // The '!' adds its one extra pixel. The high level line has 28 characters in
                    // the small font, so 28 * 5 + 1 = 141, and it starts at 876 - 70 = 806. The
                    // high score line is 280 wide in the middle font and starts at 736.
                    const int width = static_cast<int>(e.text.size()) * e.font->glyphs[uint8_t{'0'}].advance +
                                      (e.text.back() == '!' ? 1 : 0);
                    EXPECT_EQ(rows[i].x, static_cast<float>(e.x >= 0 ? e.x : 876 - width / 2));
                    EXPECT_EQ(rows[i].y, static_cast<float>(e.y));
                    EXPECT_TRUE(ColourIs(rows[i], e.colour[0], e.colour[1], e.colour[2]));
                    // This holds for the fading frame too: the panel is drawn at full strength and
                    // the overlay above it does the darkening.
                    EXPECT_EQ(s.alpha, 1.0f);
                    EXPECT_EQ(s.blend, ALPHABLEND);
                }
            }
        }
    }
    g_LargeFont = saved[0];
    g_MidFont = saved[1];
    g_SmallFont = saved[2];
    EXPECT_EQ(g_DebugLog, "");
}

}  // namespace
