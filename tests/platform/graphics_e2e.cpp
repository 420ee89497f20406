// The screen on the real backend: a window with an OpenGL context, checked by reading
// back what was drawn. Runs under a virtual X server with Mesa's software renderer.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/graphics_internal.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/input_internal.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "support/support.h"

// After the game's headers: Xlib's macros would rename what they declare. Its KeyCode is not the
// game's, and goes by another name here.
#define KeyCode XKeyCode
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyCode

namespace {

std::string FixturesDir() { return FixturePath(""); }

// A 32 x 16 picture: the left half opaque green, the right half transparent magenta.
TImagePtr LoadHalfOpaque() { return LoadImage(FixturesDir() + "/platform/graphics_half_opaque.png", 0); }
TImageFontPtr LoadDejaVu(int size) {
    return LoadImageFont(FixturesDir() + "/../../resources/data/fonts/DejaVuSans.ttf", size);
}

const int kGreen[3] = {40, 220, 90};

struct Rgb {
    int r, g, b;
};
Rgb Px(const TPixmapPtr& pm, int x, int y) {
    const uint8_t* p = pm->PixelPtr(x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult IsColour(const TPixmapPtr& pm, int x, int y, int r, int g, int b, int tolerance = 2) {
    Rgb c = Px(pm, x, y);
    if (std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << c.r << ", " << c.g << ", " << c.b
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}
::testing::AssertionResult IsBlack(const TPixmapPtr& pm, int x, int y) { return IsColour(pm, x, y, 0, 0, 0, 0); }

int LitPixels(const TPixmapPtr& pm, int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, pm->height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, pm->width); ++x) {
            Rgb c = Px(pm, x, y);
            if (c.r || c.g || c.b) ++lit;
        }
    }
    return lit;
}

int CountColour(const TPixmapPtr& pm, int r, int g, int b) {
    int n = 0;
    for (int y = 0; y < pm->height; ++y) {
        for (int x = 0; x < pm->width; ++x) {
            Rgb c = Px(pm, x, y);
            if (c.r == r && c.g == g && c.b == b) ++n;
        }
    }
    return n;
}

void ResetState() {
    SetOrigin(0, 0);
    SetHandle(0, 0);
    SetTransform(0, 1, 1);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlend(ALPHABLEND);
    SetViewport(0, 0, 0, 0);
    SetImageFont(nullptr);
}

class GraphicsE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetBackend(Backend::Real); }
    void SetUp() override {
        ResetState();
        ASSERT_TRUE(Graphics(1024, 768)) << "no OpenGL window";
    }
    void TearDown() override { EndGraphics(); }

    // Draws text and checks that it lit pixels inside its box and none just right of it.
    void ExpectTextInItsBox(const TPixmapPtr& screen, const std::string& text, int x, int y) {
        int w = TextWidth(text), h = TextHeight(text);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        EXPECT_GT(LitPixels(screen, x, y, x + w, y + h), w * h / 20);
        EXPECT_EQ(LitPixels(screen, x + w + 2, y, x + w + 60, y + h), 0);
        EXPECT_EQ(LitPixels(screen, x, y + h + 2, x + w, y + h + 30), 0);
    }

    // The picture and the font of the scene that tests draw more than once.
    TImagePtr sceneImage;
    TImageFontPtr sceneFont;
    ::testing::AssertionResult LoadScene() {
        sceneImage = LoadHalfOpaque();
        sceneFont = LoadDejaVu(20);
        if (sceneImage && sceneFont) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the scene's picture or font did not load";
    }

    // The scene: the image turned and stretched over a grey square, a red rectangle and a
    // line of text in each font.
    void DrawScene(const TImagePtr& image, const TImageFontPtr& font) {
        ResetState();
        Cls();
        SetBlend(SOLIDBLEND);
        SetColor(150, 150, 150);
        DrawRect(200, 250, 150, 150);
        SetBlend(ALPHABLEND);
        SetColor(255, 255, 255);
        SetTransform(90, 2, 3);
        DrawImage(image, 300, 300);
        SetTransform(0, 1, 1);
        SetColor(200, 30, 30);
        DrawRect(600, 100, 50, 40);
        SetColor(255, 255, 255);
        DrawText("Brondelvix", 50, 600);
        SetImageFont(font);
        DrawText("HELLO", 50, 650);
        SetImageFont(nullptr);
    }

    void CheckScene(const TPixmapPtr& screen, const TImageFontPtr& font) {
        // Turned 90 degrees clockwise about its top-left at (300, 300), 2 across and 3 down:
        // the opaque half lands on x 252..299, y 300..331, the transparent half below it.
        EXPECT_TRUE(IsColour(screen, 276, 316, kGreen[0], kGreen[1], kGreen[2]));
        EXPECT_TRUE(IsColour(screen, 253, 301, kGreen[0], kGreen[1], kGreen[2]));
        EXPECT_TRUE(IsColour(screen, 276, 348, 150, 150, 150));  // through the transparent half
        EXPECT_TRUE(IsColour(screen, 310, 316, 150, 150, 150));  // where an unturned image would be
        EXPECT_TRUE(IsColour(screen, 276, 370, 150, 150, 150));  // past its stretched end
        // The rectangle covers exactly 600..649 x 100..139.
        EXPECT_TRUE(IsColour(screen, 625, 120, 200, 30, 30));
        EXPECT_TRUE(IsColour(screen, 600, 100, 200, 30, 30));
        EXPECT_TRUE(IsColour(screen, 649, 139, 200, 30, 30));
        EXPECT_TRUE(IsBlack(screen, 599, 100));
        EXPECT_TRUE(IsBlack(screen, 650, 120));
        EXPECT_TRUE(IsBlack(screen, 625, 140));
        ExpectTextInItsBox(screen, "Brondelvix", 50, 600);
        SetImageFont(font);
        ExpectTextInItsBox(screen, "HELLO", 50, 650);
        SetImageFont(nullptr);
        EXPECT_TRUE(IsBlack(screen, 10, 10));
        EXPECT_TRUE(IsBlack(screen, 900, 700));
    }
};

// First, while no frame has held a picture: the frames a game starts with may be clears alone,
// each unlike the one before, so drawn.
TEST_F(GraphicsE2E, FramesOfClearsAloneBeforeAnyPictureAreDrawn) {
    for (int frame = 0; frame < 4; ++frame) {
        SetViewport(0, 0, GraphicsWidth(), GraphicsHeight());
        Cls();
        if (frame % 2) {
            SetViewport(100, 50, 60, 40);
            Cls();
        }
        Flip(0);
        EXPECT_TRUE(LastFrameDrawn()) << "frame " << frame;
    }
    SetViewport(0, 0, GraphicsWidth(), GraphicsHeight());
    Cls();
    TPixmapPtr screen = GrabScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(IsBlack(screen, 512, 384));
    Flip(0);
}

TEST_F(GraphicsE2E, DrawsImagesRectanglesAndTextWhereTheStatePlacesThem) {
    TImagePtr image = LoadHalfOpaque();
    ASSERT_NE(image, nullptr);
    TImageFontPtr font = LoadDejaVu(24);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GraphicsWidth(), 1024);
    EXPECT_EQ(GraphicsHeight(), 768);

    DrawScene(image, font);
    TPixmapPtr screen = GrabScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->width, 1024);
    ASSERT_EQ(screen->height, 768);
    CheckScene(screen, font);
    Flip(0);
}

TEST_F(GraphicsE2E, ColourTintsAndBlendModesMixAsNamed) {
    TImagePtr image = LoadHalfOpaque();
    ASSERT_NE(image, nullptr);
    Cls();
    SetBlend(SOLIDBLEND);
    SetColor(100, 100, 100);
    DrawRect(0, 0, 600, 100);

    SetColor(255, 255, 255);
    SetBlend(ALPHABLEND);
    SetAlpha(0.5f);
    DrawRect(0, 0, 100, 100);
    SetAlpha(1);
    SetBlend(LIGHTBLEND);
    SetColor(100, 0, 0);
    DrawRect(100, 0, 100, 100);
    SetBlend(SHADEBLEND);
    SetColor(128, 255, 0);
    DrawRect(200, 0, 100, 100);
    SetColor(255, 255, 255);
    SetBlend(MASKBLEND);
    DrawImage(image, 300, 0);
    SetBlend(SOLIDBLEND);
    DrawImage(image, 400, 0);
    SetBlend(ALPHABLEND);
    SetColor(255, 0, 255);
    DrawImage(image, 500, 0);

    TPixmapPtr s = GrabScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsColour(s, 50, 50, 178, 178, 178, 3));  // half white over grey
    EXPECT_TRUE(IsColour(s, 150, 50, 200, 100, 100));    // added
    EXPECT_TRUE(IsColour(s, 250, 50, 50, 100, 0));       // multiplied
    EXPECT_TRUE(IsColour(s, 305, 5, kGreen[0], kGreen[1], kGreen[2]));
    EXPECT_TRUE(IsColour(s, 325, 5, 100, 100, 100));  // masked away
    EXPECT_TRUE(IsColour(s, 405, 5, kGreen[0], kGreen[1], kGreen[2]));
    EXPECT_TRUE(IsColour(s, 425, 5, 255, 0, 255));              // solid ignores alpha
    EXPECT_TRUE(IsColour(s, 505, 5, kGreen[0], 0, kGreen[2]));  // tinted
    EXPECT_TRUE(IsColour(s, 525, 5, 100, 100, 100));
    EXPECT_TRUE(IsColour(s, 550, 50, 100, 100, 100));
}

TEST_F(GraphicsE2E, LinesCoverBothEndPixels) {
    Cls();
    SetColor(255, 255, 0);
    DrawLine(10, 700, 60, 700);
    DrawLine(100, 650, 100, 700);
    TPixmapPtr s = GrabScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(LitPixels(s, 0, 690, 80, 710), 51);
    EXPECT_TRUE(IsColour(s, 10, 700, 255, 255, 0));
    EXPECT_TRUE(IsColour(s, 60, 700, 255, 255, 0));
    EXPECT_EQ(LitPixels(s, 90, 640, 110, 710), 51);
    EXPECT_TRUE(IsColour(s, 100, 650, 255, 255, 0));
    EXPECT_TRUE(IsColour(s, 100, 700, 255, 255, 0));
}

TEST_F(GraphicsE2E, QuadsSharingTextureAndStateAreOneDrawCall) {
    TImagePtr image = LoadHalfOpaque();
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* name;
        void (*draw)(const TImagePtr&);
        int calls;
    };
    const Case cases[] = {
        {"100 copies of one image",
         [](const TImagePtr& img) {
             for (int i = 0; i < 100; ++i) DrawImage(img, static_cast<float>(i * 8), 10);
         },
         1},
        {"rectangles and lines together",
         [](const TImagePtr&) {
             for (int i = 0; i < 10; ++i) {
                 DrawRect(static_cast<float>(i * 20), 50, 10, 10);
                 DrawLine(0, static_cast<float>(i), 100, static_cast<float>(i));
             }
         },
         1},
        {"a whole line of text", [](const TImagePtr&) { DrawText("Many glyphs, one texture", 10, 100); }, 1},
        {"texture changes split",
         [](const TImagePtr& img) {
             DrawImage(img, 0, 0);
             DrawRect(0, 0, 5, 5);
             DrawImage(img, 10, 0);
         },
         3},
        {"blend changes split",
         [](const TImagePtr& img) {
             DrawImage(img, 0, 0);
             SetBlend(LIGHTBLEND);
             DrawImage(img, 10, 0);
             SetBlend(ALPHABLEND);
         },
         2},
        {"viewport changes split",
         [](const TImagePtr& img) {
             DrawImage(img, 0, 0);
             SetViewport(0, 0, 100, 100);
             DrawImage(img, 10, 0);
             SetViewport(0, 0, 0, 0);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cls();
        c.draw(image);
        Flip(0);
        EXPECT_EQ(LastFrameDrawCalls(), c.calls);
    }
}

TEST_F(GraphicsE2E, TheFrameOnScreenIsNotDrawnAgainUnlessTheBackBufferIsRead) {
    ASSERT_TRUE(LoadScene());
    const TImagePtr& image = sceneImage;
    const TImageFontPtr& font = sceneFont;
    DrawScene(image, font);
    Flip(0);
    EXPECT_TRUE(LastFrameDrawn());
    EXPECT_GT(LastFrameDrawCalls(), 0);
    // The new window's events (shown, exposed, focus) each have the next frame drawn.
    int drawn = 0;
    do {
        DrawScene(image, font);
        Flip(0);
    } while (LastFrameDrawn() && ++drawn < 60);
    EXPECT_FALSE(LastFrameDrawn());
    EXPECT_EQ(LastFrameDrawCalls(), 0);

    // A test reads what it drew, and the frame it read is then shown.
    DrawScene(image, font);
    CheckScene(GrabScreen(), font);
    Flip(0);
    EXPECT_TRUE(LastFrameDrawn());
    DrawScene(image, font);
    Flip(0);
    EXPECT_FALSE(LastFrameDrawn());
}

TEST_F(GraphicsE2E, ViewportClipsDrawingAndCls) {
    SetBlend(SOLIDBLEND);
    Cls();
    DrawRect(0, 0, 1024, 768);  // white everywhere
    SetViewport(100, 50, 60, 40);
    Cls();
    TPixmapPtr s = GrabScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsBlack(s, 100, 50));
    EXPECT_TRUE(IsBlack(s, 159, 89));
    EXPECT_TRUE(IsColour(s, 99, 50, 255, 255, 255));
    EXPECT_TRUE(IsColour(s, 100, 49, 255, 255, 255));
    EXPECT_TRUE(IsColour(s, 160, 89, 255, 255, 255));
    EXPECT_TRUE(IsColour(s, 159, 90, 255, 255, 255));

    SetColor(0, 0, 255);
    DrawRect(0, 0, 1024, 768);
    s = GrabScreen();
    EXPECT_EQ(CountColour(s, 0, 0, 255), 60 * 40);
    EXPECT_TRUE(IsColour(s, 130, 70, 0, 0, 255));
    EXPECT_TRUE(IsColour(s, 130, 40, 255, 255, 255));

    // A viewport with no area hides everything; the whole window clips nothing.
    SetColor(255, 0, 0);
    SetViewport(100, 50, 0, 40);
    DrawRect(0, 0, 1024, 768);
    s = GrabScreen();
    EXPECT_TRUE(IsColour(s, 130, 70, 0, 0, 255));
    SetViewport(0, 0, GraphicsWidth(), GraphicsHeight());
    DrawRect(0, 0, 1024, 768);
    s = GrabScreen();
    EXPECT_TRUE(IsColour(s, 0, 0, 255, 0, 0));
    EXPECT_TRUE(IsColour(s, 1023, 767, 255, 0, 0));
}

TEST_F(GraphicsE2E, ImagesAndFontsSurviveAReopen) {
    ASSERT_TRUE(LoadScene());
    const TImagePtr& image = sceneImage;
    const TImageFontPtr& font = sceneFont;
    DrawScene(image, font);
    CheckScene(GrabScreen(), font);
    Flip(0);
    int generation = GraphicsGeneration();

    EndGraphics();
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_EQ(GrabScreen(), nullptr);
    ASSERT_TRUE(Graphics(1000, 720));
    EXPECT_EQ(GraphicsGeneration(), generation + 1);
    DrawScene(image, font);
    TPixmapPtr screen = GrabScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, 1000);
    EXPECT_EQ(screen->height, 720);
    CheckScene(screen, font);
    EXPECT_EQ(image->textures.at(0).generation, GraphicsGeneration());
}

TEST_F(GraphicsE2E, ModesComeFromTheDisplayInTheGamesTerms) {
    int count = CountGraphicsModes();
    ASSERT_GE(count, 1);
    std::set<std::tuple<int, int, int, int>> seen;
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0, d = 0, hz = 0;
        ASSERT_TRUE(GetGraphicsMode(i, w, h, d, hz));
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_NE(d, 24);
        EXPECT_GT(hz, 0);
        EXPECT_TRUE(seen.insert({w, h, d, hz}).second) << "mode " << i << " listed twice";
    }
    // The virtual server's screen is 1280 x 1024 at 24 bits.
    EXPECT_EQ(DesktopWidth(), 1280);
    EXPECT_EQ(DesktopHeight(), 1024);
    EXPECT_EQ(DesktopDepth(), 32);
    EXPECT_GT(DesktopHertz(), 0);
}

TEST_F(GraphicsE2E, FullScreenOpensAListedMode) {
    int w = 0, h = 0, d = 0, hz = 0;
    ASSERT_TRUE(GetGraphicsMode(0, w, h, d, hz));
    ASSERT_TRUE(Graphics(w, h, d, hz));
    EXPECT_EQ(GraphicsWidth(), w);
    EXPECT_EQ(GraphicsHeight(), h);
    Cls();
    SetColor(0, 255, 0);
    DrawRect(static_cast<float>(w - 10), static_cast<float>(h - 10), 10, 10);
    TPixmapPtr s = GrabScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsColour(s, w - 1, h - 1, 0, 255, 0));
    EXPECT_TRUE(IsBlack(s, w - 11, h - 11));
}

// Frames until done, or five seconds: what the window system sends meanwhile is taken in.
bool FlipUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Cls();
        Flip(0);
    }
    return true;
}

// The window made w x h by the program itself, as no window manager runs here.
::testing::AssertionResult ResizeWindow(int w, int h) {
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), w, h);
    if (FlipUntil(
            [&] { return CurrentScreenGeometry().pixelsWidth == w && CurrentScreenGeometry().pixelsHeight == h; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window did not become " << w << "x" << h;
}

TEST_F(GraphicsE2E, ACanvasShownScaledHoldsWhatWasDrawnAtItsOwnSize) {
    ASSERT_TRUE(LoadScene());
    ASSERT_TRUE(ResizeWindow(700, 400));
    EXPECT_EQ(CurrentScreenGeometry().box, (Letterbox{83, 0, 533, 400}));
    DrawScene(sceneImage, sceneFont);
    const TPixmapPtr screen = GrabScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->width, 1024);
    ASSERT_EQ(screen->height, 768);
    CheckScene(screen, sceneFont);
    Flip(0);
}

TEST_F(GraphicsE2E, AFrameGoesThroughTheCanvasTextureOnlyWhereTheWindowShowsItScaled) {
    // The copy of the canvas into the window is one draw call more: a window that shows the canvas
    // at its own size, with or without bars, is drawn into straight.
    struct Case {
        const char* name;
        int width, height;
        int calls;
    };
    const Case cases[] = {
        {"the canvas's size", 1024, 768, 1},
        {"wider, with bars left and right", 1152, 768, 1},
        {"taller, with bars above and below", 1024, 801, 1},
        {"smaller, scaled down", 700, 400, 2},
        {"larger, scaled up", 1200, 900, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResizeWindow(c.width, c.height));
        Cls();
        DrawRect(100, 100, 50, 50);
        Flip(0);
        EXPECT_EQ(LastFrameDrawCalls(), c.calls);
    }
}

// The whole window as GL holds it, bars and all, rows top to bottom: call it after GrabScreen,
// which draws the frame so far into it.
TPixmapPtr ReadWholeWindow() {
    const ScreenGeometry& screen = CurrentScreenGeometry();
    const int w = screen.pixelsWidth, h = screen.pixelsHeight;
    TPixmapPtr pm = CreatePixmap(w, h, false);
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(pm->PixelPtr(0, y), raw.data() + static_cast<size_t>(h - 1 - y) * w * 4, w * 4);
    return pm;
}

TEST_F(GraphicsE2E, AFrameThatClearsNoWholeWindowHasBlackBarsAndItsClipOnTheCanvasRows) {
    // 33 rows more than the canvas: 16 above it, 17 below, where GL counts its rows from.
    ASSERT_TRUE(ResizeWindow(1024, 801));
    ASSERT_EQ(CurrentScreenGeometry().box, (Letterbox{0, 16, 1024, 768}));
    // What a window's buffer may hold after a swap: anything, white here, the whole window's. GL's
    // buffer may take the window's new size a frame later than the window.
    ASSERT_TRUE(FlipUntil([] {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        const TPixmapPtr window = ReadWholeWindow();
        return CountColour(window, 255, 255, 255) == window->width * window->height;
    })) << "the window's buffer was never white whole";

    // Only what the clip lets through, over what the window held.
    SetBlend(SOLIDBLEND);
    SetColor(0, 0, 255);
    SetViewport(100, 50, 60, 40);
    DrawRect(0, 0, 1024, 768);
    SetViewport(0, 0, 0, 0);
    ASSERT_NE(GrabScreen(), nullptr);
    const TPixmapPtr window = ReadWholeWindow();
    EXPECT_EQ(LitPixels(window, 0, 0, 1024, 16), 0) << "the bar above";
    EXPECT_EQ(LitPixels(window, 0, 784, 1024, 801), 0) << "the bar below";
    // Canvas rows 50 to 89 are the window's 66 to 105.
    EXPECT_TRUE(IsColour(window, 100, 66, 0, 0, 255));
    EXPECT_TRUE(IsColour(window, 159, 105, 0, 0, 255));
    EXPECT_TRUE(IsColour(window, 130, 65, 255, 255, 255));
    EXPECT_TRUE(IsColour(window, 130, 106, 255, 255, 255));
    EXPECT_TRUE(IsColour(window, 99, 80, 255, 255, 255));
    EXPECT_TRUE(IsColour(window, 160, 80, 255, 255, 255));
    EXPECT_EQ(CountColour(window, 0, 0, 255), 60 * 40);
    Flip(0);
}

TEST_F(GraphicsE2E, ASwitchInPlaceHasThePointerMappedAsItReturns) {
    SDL_Window* const window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_WarpMouseInWindow(window, 700, 500);
    ASSERT_TRUE(FlipUntil([] { return MouseX() == 700 && MouseY() == 500; }));
    while (PollEvent()) {
    }
    ASSERT_TRUE(Graphics(800, 600));
    ASSERT_EQ(SDL_GL_GetCurrentWindow(), window) << "switched in place";
    // Before anything more comes from the window system, which may send nothing at all of a
    // pointer that stood still (Wayland's): the motion that maps it is already there.
    SDL_Event motion;
    ASSERT_EQ(SDL_PeepEvents(&motion, 1, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 1);
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(window, &left, &top);
    x -= left, y -= top;
    EXPECT_EQ(std::pair(motion.motion.x, motion.motion.y), std::pair(x, y));
    ASSERT_TRUE(FlipUntil([&] { return MouseX() == PointerToCanvas(x, y).x && MouseY() == PointerToCanvas(x, y).y; }));
    ResetInput();
}

int CountMotions(void* count, SDL_Event* event) {
    if (event->type == SDL_MOUSEMOTION) ++*static_cast<int*>(count);
    return 0;
}

TEST_F(GraphicsE2E, TheEchoOfAWarpInAWindowThatShowsTheCanvasScaledDownIsNoMove) {
    ASSERT_TRUE(ResizeWindow(512, 384));
    while (PollEvent()) {
    }
    int motions = 0;
    SDL_AddEventWatch(CountMotions, &motions);
    // Canvas x 512 is shown by the window's pixel 256, which shows 513 too: the system's motion
    // for the warp comes back as 513, 385.
    MoveMouse(512, 384);
    const bool echoed = FlipUntil([&] { return motions > 0; });
    SDL_DelEventWatch(CountMotions, &motions);
    ASSERT_TRUE(echoed) << "no motion came back from the warp";
    EXPECT_EQ(MouseX(), 512);
    EXPECT_EQ(MouseY(), 384);
    std::vector<std::pair<int, int>> moves;
    while (PollEvent()) {
        if (EventID() == EVENT_MOUSEMOVE) moves.emplace_back(EventX(), EventY());
    }
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{512, 384}}));
    ResetInput();
}

TEST_F(GraphicsE2E, AWindowLeftUpByARefusedSwitchGoesAtTheEnd) {
    SDL_Window* const window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    const Uint32 id = SDL_GetWindowID(window);
    setenv("BX2_REFUSE_OPENS", "1", 1);
    ApplyOpenRefusalsFromEnvironment();
    const bool opened = Graphics(800, 600);
    unsetenv("BX2_REFUSE_OPENS");
    ApplyOpenRefusalsFromEnvironment();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), window) << "the old window stays up until the screen is ended";
    EndGraphics();
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

// The game's window as the X server has it, through a connection of the test's own.
class XView {
public:
    XView() : display_(XOpenDisplay(nullptr)) {}
    ~XView() {
        if (display_) XCloseDisplay(display_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool Connected() const { return display_ != nullptr; }

    // Where its top-left corner stands on the screen.
    std::pair<int, int> Corner() const {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, GameWindow(), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // A pixel of the window, as the screen shows it once the game's own requests are through: the
    // picture of a buffer swap may wait in its connection's buffer.
    Rgb Pixel(int x, int y) const {
        if (Display* game = GameWindowInfo().info.x11.display) XSync(game, False);
        XImage* image = XGetImage(display_, GameWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
    }
    // What the server does where another window uncovers it: its picture gone to its background,
    // the game is asked for it again. Without the exposure the picture is gone and nothing asks.
    void Uncover(bool exposure = true) const {
        XClearArea(display_, GameWindow(), 0, 0, 0, 0, exposure ? True : False);
        XSync(display_, False);
    }
    // The window moved by the program as no window manager runs: the server keeps its picture and
    // tells it of its new place, which asks for no picture.
    void MoveBy(int dx, int dy) const {
        const auto [x, y] = Corner();
        XMoveWindow(display_, GameWindow(), x + dx, y + dy);
        XSync(display_, False);
    }
    // The system's pointer put at (x, y) of the screen.
    void PointerTo(int x, int y) const {
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }
    // Another program's window over that part of the screen, as a menu or a tooltip stands; gone
    // again by Uncover(window). No window manager runs here to place it.
    unsigned long Cover(int x, int y, int w, int h) const {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const ::Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                                              static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                              CWOverrideRedirect, &attributes);
        XMapRaised(display_, window);
        XSync(display_, False);
        return window;
    }
    void Uncover(unsigned long window) const {
        if (window == 0) return;
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
    // The borders a window manager's frame would give it, told as a window manager tells them.
    void SetFrameBorders(long left, long top) const {
        // Left, right, top and bottom: the sides and the bottom alike.
        const long extents[4] = {left, left, top, left};
        XChangeProperty(display_, GameWindow(), XInternAtom(display_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
        XSync(display_, False);
    }

private:
    static SDL_SysWMinfo GameWindowInfo() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info)) info.info.x11 = {};
        return info;
    }
    static ::Window GameWindow() { return GameWindowInfo().info.x11.window; }
    Display* display_;
};

bool SameColour(const Rgb& c, int r, int g, int b) {
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

// While the game is away it draws no frame and waits: a window asked for its picture meanwhile gets
// the last frame again within the wait, however that frame reached the window, and the frame after
// the wait counts its own draw calls alone. So does a window told anything else (here a move, with
// its picture gone and no exposure): weston takes a state it sent as the window's own only once
// the window shows a frame after it.
TEST_F(GraphicsE2E, WaitingAwayTheWindowToldOfAnythingShowsTheLastFrameAgain) {
    const XView x;
    ASSERT_TRUE(x.Connected());
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"drawn straight into the window", 1024, 768},
        {"scaled into the window from the canvas", 700, 400},
    };
    const struct {
        const char* name;
        std::function<void()> tell;
    } events[] = {
        {"an exposure", [&x] { x.Uncover(); }},
        {"a move",
         [&x] {
             x.Uncover(false);
             x.MoveBy(7, 5);
         }},
    };
    const auto drawFrame = [] {
        Cls();
        SetColor(200, 30, 30);
        DrawRect(100, 100, 824, 568);
        SetColor(255, 255, 255);
        Flip(0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResizeWindow(c.width, c.height));
        int drawCalls = 0;
        for (const auto& event : events) {
            SCOPED_TRACE(event.name);
            // Drawn until it is left out: the window's own events each have the next frame drawn.
            for (int frame = 0; frame < 60; ++frame) {
                drawFrame();
                if (!LastFrameDrawn()) break;
                drawCalls = LastFrameDrawCalls();
            }
            ASSERT_FALSE(LastFrameDrawn());
            const int middleX = c.width / 2, middleY = c.height / 2;
            ASSERT_TRUE(SameColour(x.Pixel(middleX, middleY), 200, 30, 30)) << "the frame is on screen";
            event.tell();
            ASSERT_TRUE(SameColour(x.Pixel(middleX, middleY), 0, 0, 0)) << "the picture is gone";

            WaitShowingLastFrame(200);
            const Rgb shown = x.Pixel(middleX, middleY);
            EXPECT_TRUE(SameColour(shown, 200, 30, 30)) << shown.r << ", " << shown.g << ", " << shown.b;
            drawFrame();
            EXPECT_TRUE(LastFrameDrawn()) << "drawn whole after the window event";
            EXPECT_EQ(LastFrameDrawCalls(), drawCalls);
        }
    }
}

// A wait away ends as soon as something comes for the caller to take in (the window's close, a
// key, a termination signal, which the caller's pump takes), not at the end of its time; with nothing
// come, it lasts its time.
TEST_F(GraphicsE2E, AWaitAwayEndsOnceAnEventComesForTheCaller) {
    using Clock = std::chrono::steady_clock;
    const auto waited = [](int ms) {
        const Clock::time_point start = Clock::now();
        WaitShowingLastFrame(ms);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Counted by SDL's ticks, which turn over at their own millisecond.
    EXPECT_GE(waited(300), 295);

    const struct Case {
        const char* name;
        void (*come)();
    } cases[] = {
        {"the window's close",
         [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         }},
        // As its handler notes it: no handler is armed here, whose watchdog would end the test.
        {"a termination signal", [] { NoteTerminationSignal(SIGTERM); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread comes([&] {
            SDL_Delay(100);
            c.come();
        });
        const auto tookMs = waited(5000);
        comes.join();
        EXPECT_LT(tookMs, 2000) << "it came 100 ms into a wait of 5 s";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ResetTerminationSignals();
    }
}

// Takes in what the window system sent of the pointer: a few frames, the last of them with nothing
// left to take in.
void TakeInThePointer() {
    int frames = 0;
    FlipUntil([&] {
        SDL_Delay(20);
        return ++frames > 2 && SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
    });
}

// The game back from away (its focus, or its window restored) has its pointer put where the
// system's stands over its window, or said to be off the window where the pointer stands off it,
// moved there without a motion over the window (on Wayland, a click on the title bar): a return
// seen no motion over the window, whichever way it came. A pointer that moved across or down alone
// is put there too; one over another window on top of the game's is off, wherever X tells it would
// stand in the game's.
TEST_F(GraphicsE2E, BackFromAwayThePointerIsFoundOverTheWindowOrOffIt) {
    using T = InputEventType;
    const XView x;
    ASSERT_TRUE(x.Connected());
    const auto [left, top] = x.Corner();
    const struct {
        const char* name;
        Uint8 back;
        bool away;
        int pointerX, pointerY;  // the system's, in the window; the game's stands at (10, 10)
        bool covered;            // another window over the game's where the pointer is
        std::vector<InputEventType> types;
        int x, y;  // a move's
    } cases[] = {
        {"off the window", SDL_WINDOWEVENT_FOCUS_GAINED, true, -20, 300, false, {T::FocusGained, T::PointerOff}, 0, 0},
        {"restored, off the window",
         SDL_WINDOWEVENT_RESTORED,
         true,
         300,
         -20,
         false,
         {T::Restored, T::PointerOff},
         0,
         0},
        {"over the window",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         true,
         300,
         200,
         false,
         {T::FocusGained, T::MouseMove},
         300,
         200},
        {"across alone", SDL_WINDOWEVENT_FOCUS_GAINED, true, 300, 10, false, {T::FocusGained, T::MouseMove}, 300, 10},
        {"down alone", SDL_WINDOWEVENT_RESTORED, true, 10, 200, false, {T::Restored, T::MouseMove}, 10, 200},
        {"over another window on top",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         true,
         300,
         200,
         true,
         {T::FocusGained, T::PointerOff},
         0,
         0},
        {"where the game's is", SDL_WINDOWEVENT_FOCUS_GAINED, true, 10, 10, false, {T::FocusGained}, 0, 0},
        {"not away", SDL_WINDOWEVENT_FOCUS_GAINED, false, -20, 300, false, {T::FocusGained}, 0, 0},
    };
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        InjectEvent({.type = T::FocusGained});
        if (c.away) InjectEvent({.type = T::FocusLost});
        // Over the game's window first, as the game had it before it went away.
        x.PointerTo(left + 500, top + 400);
        TakeInThePointer();
        const unsigned long cover = c.covered ? x.Cover(left + 200, top + 100, 300, 300) : 0;
        x.PointerTo(left + c.pointerX, top + c.pointerY);
        // What SDL has of the move is taken in before the game's pointer is put elsewhere.
        TakeInThePointer();
        InjectEvent({.type = T::MouseMove, .x = 10, .y = 10});
        ASSERT_EQ(MouseX(), 10);
        event.window.event = c.back;
        std::vector<InputEvent> out;
        TranslateSdlEvent(event, out);
        x.Uncover(cover);
        std::vector<InputEventType> types;
        for (const InputEvent& e : out) types.push_back(e.type);
        EXPECT_EQ(types, c.types);
        if (out.size() == 2 && out[1].type == T::MouseMove) {
            EXPECT_EQ(std::pair(out[1].x, out[1].y), std::pair(c.x, c.y));
        }
    }
    ResetInput();
}

// The game's pointer is off the window, so that no screen draws it, from the moment the system's
// is found off it until a motion over the window: a window opened or switched in place where the
// pointer is not (its top left corner would do natively on Wayland, where no motion came yet), the
// pointer gone from over it (another window over it, or off it), and a motion told of while off,
// which stops at the canvas's edge.
TEST_F(GraphicsE2E, ThePointerOffTheWindowIsOffUntilAMotionOverIt) {
    const XView x;
    ASSERT_TRUE(x.Connected());
    using Undo = std::function<void()>;
    const Undo nothing = [] {};
    const struct {
        const char* name;
        // What takes the pointer off, and what puts back what it changed once that is seen: another
        // window over the game's, SDL's hold of the pointer.
        std::function<Undo(int left, int top)> away;
        int edgeX = -1, edgeY = -1;  // where the game's pointer stops, where it is told of
    } cases[] = {
        {"the run's first window, opened elsewhere",
         [&](int, int) {
             EndGraphics();
             x.PointerTo(1270, 1010);
             TakeInThePointer();
             ResetInput();
             EXPECT_TRUE(Graphics(1024, 768));
             return nothing;
         }},
        {"switched in place elsewhere",
         [&](int left, int top) {
             x.PointerTo(left + 900, top + 700);
             TakeInThePointer();
             EXPECT_TRUE(Graphics(800, 600));
             return nothing;
         }},
        {"switched in place under another window",
         [&](int left, int top) {
             const unsigned long cover = x.Cover(left + 100, top + 100, 300, 300);
             x.PointerTo(left + 200, top + 200);
             TakeInThePointer();
             EXPECT_TRUE(Graphics(1024, 768));
             return Undo([&x, cover] { x.Uncover(cover); });
         }},
        {"gone off the window",
         [&](int left, int top) {
             x.PointerTo(left + 200, top - 30);
             TakeInThePointer();
             return nothing;
         }},
        {"moved on off the window, which SDL tells of while it holds the pointer",
         [&](int left, int top) {
             SDL_CaptureMouse(SDL_TRUE);
             x.PointerTo(left + 200, top - 30);
             TakeInThePointer();
             x.PointerTo(left + 250, top - 40);
             return Undo([] { SDL_CaptureMouse(SDL_FALSE); });
         },
         250, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Graphics(1024, 768));
        const auto [left, top] = x.Corner();
        ResetInput();
        x.PointerTo(left + 300, top + 300);
        TakeInThePointer();
        ASSERT_FALSE(MouseOffWindow());
        const Undo undo = c.away(left, top);
        TakeInThePointer();
        EXPECT_TRUE(MouseOffWindow());
        if (c.edgeX >= 0) EXPECT_EQ(std::pair(MouseX(), MouseY()), std::pair(c.edgeX, c.edgeY));
        undo();
        const auto [nowLeft, nowTop] = x.Corner();
        x.PointerTo(nowLeft + 400, nowTop + 250);
        EXPECT_TRUE(FlipUntil([] { return !MouseOffWindow(); })) << "over the window";
        const CanvasPoint there = PointerToCanvas(400, 250);
        EXPECT_EQ(std::pair(MouseX(), MouseY()), std::pair(there.x, there.y));
    }
    ResetInput();
}

// Back from full screen at the size it had, the window is asked for where its frame stood, which
// SDL tells only of the window inside it; at another size, or where a window opened in full screen
// since, in the middle of the screen. No window manager runs here to put a frame around the window:
// the test tells SDL of one as a window manager would, and SDL still tells of it just out of full
// screen, so its borders count both ways; the window itself lands where its frame is asked for.
TEST_F(GraphicsE2E, BackFromFullScreenAtTheSizeItHadTheWindowStandsWhereItsFrameStood) {
    const XView x;
    ASSERT_TRUE(x.Connected());
    const struct {
        const char* name;
        int left, top;  // the frame's borders
        bool reopened;  // closed in full screen and opened there again
        int width, height;
        bool whereItStood;
    } cases[] = {
        {"the size it had", 0, 0, false, 1024, 768, true},
        {"the size it had, in a frame", 5, 21, false, 1024, 768, true},
        {"another height", 0, 0, false, 1024, 700, false},
        {"another width", 0, 0, false, 900, 768, false},
        {"the size it had, opened anew in full screen", 0, 0, true, 1024, 768, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Graphics(1024, 768));
        SDL_Window* const window = SDL_GL_GetCurrentWindow();
        x.SetFrameBorders(c.left, c.top);
        ASSERT_TRUE(FlipUntil([&] {
            int top = -1, left = -1;
            SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
            return left == c.left && top == c.top;
        })) << "SDL was told of no frame";
        SDL_SetWindowPosition(window, 100, 80);
        ASSERT_TRUE(FlipUntil([&] { return x.Corner() == std::pair(100 - c.left, 80 - c.top); }));
        int windowX = 0, windowY = 0;
        SDL_GetWindowPosition(window, &windowX, &windowY);
        const std::pair frame(windowX - c.left, windowY - c.top);

        ASSERT_TRUE(Graphics(1280, 1024, 32, 60));
        if (c.reopened) {
            EndGraphics();
            ASSERT_TRUE(Graphics(1280, 1024, 32, 60));
        }
        ASSERT_TRUE(Graphics(c.width, c.height));
        const std::pair expected = c.whereItStood ? frame : std::pair((1280 - c.width) / 2, (1024 - c.height) / 2);
        FlipUntil([&] { return x.Corner() == expected; });
        EXPECT_EQ(x.Corner(), expected);
    }
}

}  // namespace
