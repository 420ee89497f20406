// Named images: what an "image" element loads, the texture flags by machine class, how
// Draw sets up the screen, bad strips and frames, and the lookup by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/globals.h"
#include "media/images.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "support/crafted_files.h"
#include "support/game_test.h"
#include "support/scratch_folder.h"
#include "support/support.h"
#include "text/parser.h"

namespace {

// Exercises Image from XML text to draw call. Load feeds tags to LoadFromXML, and the tests then
// compare the resulting fields, the frames in imageData and the text collected in g_DebugLog.
// Drawing is checked without reading a screen back: StartRecording and StopRecording bracket a
// Draw, and the recorded calls are compared with worked values. The error table, transform, blend,
// colour and screen factors are global, so SetUp puts most of them in a known state and tests that
// loop over cases reset what an earlier case left behind. Failed loads give an Image with a null
// imageData, so tests check that pointer before going deeper.
std::string MediaFixtures() { return FixturePath("media/"); }

std::vector<std::string> LogLines() { return DebugLogLines(); }

// Progress notes are silent, as in the shipped table; a missing file or name raises, so
// the handler of the method that reported it logs it.
void UseErrorTable(int noteSeverity = 0) {
    // The second value of an entry is its severity. With 0 the progress notes write nothing, which
    // lets tests expect an empty log after a good load; with 1 they appear as " NOTE: " lines. The
    // missing-file entry at 3 writes an " ERR: " line, followed by a second line naming the method
    // that handled it.
    SetErrorTable({{1, noteSeverity, "Progress note"}, {-13, 3, "File missing"}, {-14, 3, "Not found"}});
}

class ImageTest : public GameTest {
protected:
    // The base SetUp runs first, so the values set here are the ones the test body sees. The
    // transform of rotation 0 and scale 1 and the zero origin keep a previous test's drawing state
    // out of the recorded calls.
    void SetUp() override {
        GameTest::SetUp();
        // Quiet logging still fills g_DebugLog, which LogLines and the direct comparisons below
        // depend on.
        g_debugLogQuiet = 1;
        UseErrorTable();
        SetOrigin(0, 0);
        SetTransform(0, 1, 1);
        SetBlend(MASKBLEND);
        SetColor(255, 255, 255);
        SetAlpha(1);
    }

    // The folder is put in front of the fileName text as it stands. The text may be a whole image
    // element or just the bare tags; both forms are used below. A failed load is not signalled
    // here: the Image comes back anyway, with a null imageData.
    static ImagePtr Load(const std::string& xml) {
        auto image = std::make_shared<Image>();
        image->LoadFromXML(xml, MediaFixtures());
        return image;
    }
};

// The bracket stays open on purpose: each expectation appends the path, the loader's reason and
// the closing bracket. The first two words must match the text of entry -13 in UseErrorTable.
const std::string kMissing = "File missing (missing image: ";

// ---------------------------------------------------------------------------
// Reading an element.

TEST_F(ImageTest, AFullElementSetsEveryField) {
    // Alpha, blend mode, xScale, mipMap and filter all get values that differ from those of a
    // fresh Image, so a tag that was skipped would show up as a leftover default.
    ImagePtr image = Load(
        "<image>\n\t<fileName>picture.png</fileName>\n\t<name>hero</name>\n\t<alpha>0.5</alpha>\n"
        "\t<blendMode>LIGHTBLEND</blendMode>\n\t<handleX>3</handleX>\n\t<handleY>4.5</handleY>\n"
        "\t<originX>-2</originX>\n\t<originY>7</originY>\n\t<xScale>2</xScale>\n\t<yScale>0.5</yScale>\n"
        "\t<mipMap>1</mipMap>\n\t<filter>0</filter>\n</image>\n");
    EXPECT_EQ(image->fileName, MediaFixtures() + "picture.png");
    EXPECT_EQ(image->name, "hero");
    EXPECT_FLOAT_EQ(image->alpha, 0.5f);
    EXPECT_EQ(image->blendMode, "LIGHTBLEND");
    EXPECT_FLOAT_EQ(image->handleX, 3.0f);
    EXPECT_FLOAT_EQ(image->handleY, 4.5f);
    EXPECT_FLOAT_EQ(image->originX, -2.0f);
    EXPECT_FLOAT_EQ(image->originY, 7.0f);
    EXPECT_FLOAT_EQ(image->xScale, 2.0f);
    EXPECT_FLOAT_EQ(image->yScale, 0.5f);
    EXPECT_EQ(image->mipMap, 1);
    EXPECT_EQ(image->filter, 0);
    EXPECT_EQ(image->frames, 1);
    ASSERT_NE(image->imageData, nullptr);
    // The size is that of the picture file in pixels. The element's scales do not enter: with
    // xScale 2 the width stays 48, not 96, because scaling is applied when drawing.
    EXPECT_FLOAT_EQ(image->width, 48.0f);
    EXPECT_FLOAT_EQ(image->height, 24.0f);
    EXPECT_FLOAT_EQ(image->GetWidth(), 48.0f);
    EXPECT_FLOAT_EQ(image->GetHeight(), 24.0f);
    EXPECT_EQ(g_DebugLog, "");
}

// With no fileName the path is the folder alone, which cannot be read as a picture, so the load
// fails. The tags' own defaults still apply, and a missing alpha reads as 0.
TEST_F(ImageTest, AnEmptyElementNamesTheFolderAndIsInvisible) {
    ImagePtr image = Load("<image></image>");
    EXPECT_EQ(image->fileName, MediaFixtures());
    EXPECT_EQ(image->name, "");
    EXPECT_EQ(image->alpha, 0.0f);  // not the constructor's 1
    EXPECT_EQ(image->blendMode, "");
    EXPECT_EQ(image->xScale, 1.0f);
    EXPECT_EQ(image->filter, 1);
    EXPECT_EQ(image->mipMap, 0);
    EXPECT_EQ(image->imageData, nullptr);
    EXPECT_EQ(image->GetWidth(), 0.0f);
    std::vector<std::string> lines = LogLines();
    // One failure gives two lines: the error itself when it is raised, then the same message
    // prefixed with the method whose handler caught it.
    ASSERT_EQ(lines.size(), 2u) << g_DebugLog;
    EXPECT_EQ(lines[0], " ERR: " + kMissing + MediaFixtures() + ": cannot be read)");
    EXPECT_EQ(lines[1], "images:Image.LoadFromFile() " + kMissing + MediaFixtures() + ": cannot be read)");
}

// A picture refused at a bound, or found cut short, is reported as a missing one is, with what
// the loader said of it: the bound, written out here, which a wrong constant would not match.
TEST_F(ImageTest, APictureRefusedAtItsBoundIsReportedWithItsPathAndTheBound) {
    ScratchFolder folder;
    const std::string picture = folder.path() + "/picture.png";
    const std::string whole = ReadFile(MediaFixtures() + "picture.png");
    // Each make spoils a good copy of the picture in one way. The first goes one byte past
    // 16777216. The second stays at 16384 a side but claims 16384 x 4096 = 67108864 pixels, over
    // the 8388608 allowed, so the pixel count alone refuses it. The third keeps the first half of
    // the bytes.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string detail;
    } cases[] = {
        {"a file a byte over its bound", [&] { std::filesystem::resize_file(picture, 16777217); },
         ": larger than the 16777216 bytes a file of its kind may hold"},
        {"a header claiming 16384x4096",
         [&] { std::ofstream(picture, std::ios::trunc) << crafted::JpegClaiming(16384, 4096); },
         ": 16384x4096 pixels, larger than the 8388608 pixels (16384 a side) a picture may hold"},
        {"a file cut short", [&] { std::ofstream(picture, std::ios::trunc) << whole.substr(0, whole.size() / 2); },
         ": cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the whole picture, because resize_file needs an existing file and
        // the previous case left a broken one. The temporary stream closes at the end of the
        // statement, so the bytes are on disk before make runs.
        std::ofstream(picture, std::ios::trunc) << whole;
        c.make();
        // The log accumulates, and the count of exactly two lines below holds only if the previous
        // case's report is gone.
        ClearDebugLog();
        auto image = std::make_shared<Image>();
        // The Load helper cannot be used, as it is tied to the fixtures folder. The slash has to
        // be added because folder and file name are simply joined.
        image->LoadFromXML("<image><fileName>picture.png</fileName></image>", folder.path() + "/");
        EXPECT_EQ(image->imageData, nullptr);
        const std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 2u) << g_DebugLog;
        EXPECT_EQ(lines[0], " ERR: " + kMissing + picture + c.detail + ")");
    }
}

// Zero means different things by tag: an xScale of 0 falls back to 1, just as "abc" does, while a
// filter of 0 is kept and only junk falls back to 1. Blanks around a number are ignored, as the
// mipMap case shows.
TEST_F(ImageTest, TypedTagsKeepTheirDefaultsOnZeroOrJunk) {
    struct Case {
        const char* tags;
        float xScale;
        int mipMap, filter;
    } cases[] = {
        {"<xScale>0</xScale>", 1.0f, 0, 1},
        {"<xScale>abc</xScale>", 1.0f, 0, 1},
        {"<mipMap>0</mipMap><filter>0</filter>", 1.0f, 0, 0},
        {"<filter>abc</filter><mipMap> 1 </mipMap>", 1.0f, 1, 1},
        {"<XSCALE>3</XSCALE><xScale>1.5</xScale>", 1.5f, 0, 1},  // the last one of any case
    };
    for (const Case& c : cases) {
        ImagePtr image = Load(std::string("<fileName>picture.png</fileName>") + c.tags);
        EXPECT_FLOAT_EQ(image->xScale, c.xScale) << c.tags;
        EXPECT_EQ(image->mipMap, c.mipMap) << c.tags;
        EXPECT_EQ(image->filter, c.filter) << c.tags;
    }
}

// A missing or empty frames tag, 1, and even 0 all load the whole picture as one frame, so the 8 x
// 8 cell size is dropped and the width is 48. A text of three blanks is not the same as an empty
// one: StripsThatCannotBeCutAreReported shows it taking the strip path.
TEST_F(ImageTest, SingleFrameTextsIgnoreTheFrameSize) {
    for (const char* frames : {"", "<frames>1</frames>", "<frames> 1 </frames>", "<frames>0</frames>"}) {
        ImagePtr image =
            Load(std::string("<fileName>picture.png</fileName><frameWidth>8</frameWidth><frameHeight>8</frameHeight>") +
                 frames);
        EXPECT_EQ(image->frames, 1) << frames;
        ASSERT_NE(image->imageData, nullptr) << frames;
        EXPECT_EQ(ImageFrames(image->imageData), 1) << frames;
        EXPECT_FLOAT_EQ(image->width, 48.0f) << frames;
        EXPECT_FLOAT_EQ(image->height, 24.0f) << frames;
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(ImageTest, AStripIsCutRowByRowAndMasked) {
    ImagePtr image = Load(
        "<fileName>strip.png</fileName><name>s</name><frames>4</frames>"
        "<frameWidth>32</frameWidth><frameHeight>32</frameHeight>");
    ASSERT_NE(image->imageData, nullptr);
    ASSERT_EQ(ImageFrames(image->imageData), 4);
    EXPECT_EQ(image->GetFrames(), 4);
    // For a strip the width is that of one cell, not of the whole picture.
    EXPECT_FLOAT_EQ(image->GetWidth(), 32.0f);
    const int colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 220, 30}};
    for (int f = 0; f < 4; ++f) {
        // The middle of a 32 x 32 cell is far from its borders, so each colour identifies its
        // cell, and the four together prove the order of the frames.
        const uint8_t* p = image->imageData->frames[f]->PixelPtr(16, 16);
        EXPECT_EQ(p[0], colours[f][0]) << "frame " << f;
        EXPECT_EQ(p[1], colours[f][1]) << "frame " << f;
        EXPECT_EQ(p[2], colours[f][2]) << "frame " << f;
        EXPECT_EQ(p[3], 255) << "frame " << f;
    }
    // The black corner of the last cell became transparent.
    EXPECT_EQ(image->imageData->frames[3]->PixelPtr(0, 0)[3], 0);
}

// A strip that cannot be cut is reported like an unreadable picture, with why; the image keeps
// the size it was given and draws nothing.
TEST_F(ImageTest, StripsThatCannotBeCutAreReported) {
    struct Case {
        const char* frames;
        const char* frameWidth;
        const char* frameHeight;
        int expectFrames;
    } cases[] = {
        {"5", "32", "32", 5},                            // the picture holds only four cells
        {"-2", "32", "32", -2},                          // no frames
        {"   ", "32", "32", 0},                          // a blank text reads as 0 frames
        {"abc", "32", "32", 0}, {"2", "0.5", "32", 2},   // a cell below one pixel
        {"2", "32", "0", 2},    {"2", "1e30", "32", 2},  // more than any int
        {"2", "32", "nan", 2},  {"2", "-inf", "32", 2},
    };
    for (const Case& c : cases) {
        // The search below would also find a report left by an earlier case, so the log has to be
        // emptied first.
        g_DebugLog.clear();
        ImagePtr image =
            Load(std::string("<fileName>strip.png</fileName><frames>") + c.frames + "</frames><frameWidth>" +
                 c.frameWidth + "</frameWidth><frameHeight>" + c.frameHeight + "</frameHeight>");
        EXPECT_EQ(image->imageData, nullptr) << c.frames << " " << c.frameWidth << " " << c.frameHeight;
        EXPECT_EQ(image->frames, c.expectFrames) << c.frames;
        // Only the case of 5 frames has a usable cell size and a positive count and fails for lack
        // of cells. The others fail earlier, on a count below one or on a width or height that is
        // under a pixel, not finite or too large for an int.
        const std::string why =
            c.expectFrames == 5 ? "fewer cells of its frames' size than its frames" : "a strip of no frame of a pixel";
        EXPECT_NE(
            g_DebugLog.find("images:Image.LoadFromFile() " + kMissing + MediaFixtures() + "strip.png: " + why + ")"),
            std::string::npos)
            << c.frames << " " << c.frameWidth << " " << c.frameHeight << "\n"
            << g_DebugLog;
        // Drawing an image whose load failed must be harmless: Draw returns 0 and issues no call.
        StartRecording();
        EXPECT_EQ(image->Draw(10, 10, 0, 1, 1, 255, 255, 255, 1, 0, 0, 0), 0);
        EXPECT_TRUE(StopRecording().empty());
    }
}

// The width field and GetWidth disagree after a failure: the field keeps the 12.5 passed in, while
// GetWidth answers 0 because there is no picture. Code that needs to know whether something can be
// drawn must not rely on the field.
TEST_F(ImageTest, AFailedPictureKeepsTheSizeItWasGiven) {
    auto image = std::make_shared<Image>();
    image->LoadFromFile(MediaFixtures() + "absent.png", "gone", 3, 12.5f, 7.0f);
    EXPECT_EQ(image->imageData, nullptr);
    EXPECT_EQ(image->name, "gone");
    EXPECT_FLOAT_EQ(image->width, 12.5f);
    EXPECT_FLOAT_EQ(image->height, 7.0f);
    EXPECT_EQ(image->GetWidth(), 0.0f);
}

// LoadFromFile handles its own failure, so LoadFromXML carries on to its closing note. "Loaded
// image" in the log is therefore no proof that a picture was loaded. The first two notes carry the
// path, the last one the name.
TEST_F(ImageTest, ProgressNotesFrameTheLoadEvenWhenItFails) {
    UseErrorTable(1);
    Load("<fileName>absent.png</fileName><name>ghost</name>");
    std::string path = MediaFixtures() + "absent.png";
    std::vector<std::string> expected = {
        " NOTE: Progress note (Loading image data from XML: " + path + ")",
        " NOTE: Progress note (Loading image \"" + path + "\"...)",
        " ERR: " + kMissing + path + ": missing)",
        "images:Image.LoadFromFile() " + kMissing + path + ": missing)",
        " NOTE: Progress note (Loaded image \"ghost\" from XML)",
    };
    EXPECT_EQ(LogLines(), expected);
}

// ---------------------------------------------------------------------------
// Texture flags.

TEST_F(ImageTest, SinglePictureFlagsFollowTheMachineAndTheOptions) {
    // The flags depend on filter and mipMap as a pair, each of which must be exactly 0 or 1. A 2
    // in either clears both flags: filter 2 with mipMap 1 gives 0, not MIPMAPPEDIMAGE. On machine
    // class 0 no flag is set whatever the options say.
    struct Case {
        int fast, filter, mipMap, flags;
    } cases[] = {
        {1, 1, 0, FILTEREDIMAGE},  // the defaults
        {1, 1, 1, FILTEREDIMAGE | MIPMAPPEDIMAGE},
        {1, 0, 1, MIPMAPPEDIMAGE},
        {1, 0, 0, 0},
        {1, 2, 1, 0},
        {1, 1, 2, 0},
        {2, 1, 1, FILTEREDIMAGE | MIPMAPPEDIMAGE},  // any machine class but 0 is fast
        {0, 1, 0, 0},
        {0, 1, 1, 0},
        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The machine class is read while loading, so it must be set before Load; the flags are
        // then fixed in imageData.
        g_isFastComputer = c.fast;
        ImagePtr image = Load("<fileName>picture.png</fileName><filter>" + IntToText(c.filter) + "</filter><mipMap>" +
                              IntToText(c.mipMap) + "</mipMap>");
        ASSERT_NE(image->imageData, nullptr);
        EXPECT_EQ(image->imageData->flags, c.flags)
            << "fast " << c.fast << " filter " << c.filter << " mipMap " << c.mipMap;
    }
}

// Unlike single pictures, strips take no notice of the machine class or of the filter and mipMap
// tags: all eight combinations give the same two flags.
TEST_F(ImageTest, StripsAreAlwaysMaskedAndFiltered) {
    for (int fast : {0, 1}) {
        for (const char* options :
             {"", "<filter>0</filter>", "<mipMap>1</mipMap>", "<filter>1</filter><mipMap>1</mipMap>"}) {
            g_isFastComputer = fast;
            ImagePtr image =
                Load(std::string("<fileName>strip.png</fileName><frames>2</frames><frameWidth>32</frameWidth>"
                                 "<frameHeight>32</frameHeight>") +
                     options);
            ASSERT_NE(image->imageData, nullptr);
            EXPECT_EQ(image->imageData->flags, MASKEDIMAGE | FILTEREDIMAGE) << "fast " << fast << " " << options;
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing.

struct Placed {
    DrawCall call;
    // While this is false, call holds nothing of use, so tests assert it before reading the state.
    bool drawn = false;
};

// Draws once while recording and accepts the result only if there was exactly one call and it was
// an image. No call and two calls both leave drawn false. The colour is fixed at 10, 20, 30, which
// the placement test checks.
Placed DrawOnce(Image& image, float x, float y, float rotation, float sx, float sy, float alpha, int frame = 0,
                float hdx = 0, float hdy = 0) {
    StartRecording();
    image.Draw(x, y, rotation, sx, sy, 10, 20, 30, alpha, frame, hdx, hdy);
    std::vector<DrawCall> calls = StopRecording();
    Placed placed;
    if (calls.size() == 1 && calls[0].kind == DrawKind::Image) {
        placed.call = calls[0];
        placed.drawn = true;
    }
    return placed;
}

// The scale is the draw's times the image's times the screen factor, with an extra 1.04 on an axis
// whose factor is not 1. The origin is multiplied by that whole scale: 10 x 1.5 x 2 = 30, and 8 x
// 1.04 x 1.25 = 10.4. The position gets the screen factor only, without the 1.04: 100 x 1.25 =
// 125.
TEST_F(ImageTest, DrawPlacesTheHandleOriginAndScaleOnTheScreen) {
    struct Case {
        float wf, hf;
        float handleX, handleY, originX, originY, xScale, yScale;
        // The initialisers are positional: screen factors, the image's fields, the arguments of
        // Draw, then the expected results. A field inserted in the middle would shift every value
        // after it.
        float x, y, rotation, sx, sy, hdx, hdy;
        // expected
        float originOutX, originOutY, scaleOutX, scaleOutY, posX, posY, imgHandleX, imgHandleY;
    } cases[] = {
        // Unscaled screen: no 1.04, the position as given.
        {1, 1, 4, 2, 0, 0, 1, 1, 100, 50, 0, 1, 1, 0, 0, 0, 0, 1, 1, 100, 50, 4, 2},
        // The draw's handle offsets add to the image's handle.
        {1, 1, 4, 2, 0, 0, 1, 1, 100, 50, 0, 1, 1, 3, -1, 0, 0, 1, 1, 100, 50, 7, 1},
        // Origin scaled by the draw's and the image's scale; rotation passed on.
        {1, 1, 0, 0, 10, -4, 2, 1, 0, 0, 30, 1.5f, 1, 0, 0, 30, -4, 3, 1, 0, 0, 0, 0},
        // Both axes scaled: each gets 1.04 on top of the screen factor.
        {1.25f,
         1.25f,
         0,
         0,
         8,
         8,
         1,
         1,
         100,
         100,
         0,
         1,
         1,
         0,
         0,
         8 * 1.04f * 1.25f,
         8 * 1.04f * 1.25f,
         1.04f * 1.25f,
         1.04f * 1.25f,
         125,
         125,
         0,
         0},
        // Only the vertical factor differs from 1: only it gets 1.04.
        {1, 1.25f, 0, 0, 0, 0, 2, 1, 40, 40, 0, 1, 1, 0, 0, 0, 0, 2, 1.04f * 1.25f, 40, 50, 0, 0},
    };
    for (const Case& c : cases) {
        g_widthFactor = c.wf;
        g_heightFactor = c.hf;
        ImagePtr image = Load("<fileName>picture.png</fileName><alpha>1</alpha>");
        image->handleX = c.handleX;
        image->handleY = c.handleY;
        image->originX = c.originX;
        image->originY = c.originY;
        image->xScale = c.xScale;
        image->yScale = c.yScale;
        Placed p = DrawOnce(*image, c.x, c.y, c.rotation, c.sx, c.sy, 1, 0, c.hdx, c.hdy);
        ASSERT_TRUE(p.drawn);
        const DrawState& s = p.call.state;
        SCOPED_TRACE(testing::Message() << "case at (" << c.x << ", " << c.y << ") wf " << c.wf << " hf " << c.hf);
        EXPECT_FLOAT_EQ(s.originX, c.originOutX);
        EXPECT_FLOAT_EQ(s.originY, c.originOutY);
        EXPECT_FLOAT_EQ(s.scaleX, c.scaleOutX);
        EXPECT_FLOAT_EQ(s.scaleY, c.scaleOutY);
        EXPECT_FLOAT_EQ(s.rotation, c.rotation);
        EXPECT_FLOAT_EQ(p.call.x, c.posX);
        EXPECT_FLOAT_EQ(p.call.y, c.posY);
        // Draw leaves the combined handle, here 4 + 3 = 7 in the second case, on the picture
        // itself. Clones share that picture, so its handle belongs to whichever image was drawn
        // last and has to be set on every draw.
        EXPECT_FLOAT_EQ(image->imageData->handleX, c.imgHandleX);
        EXPECT_FLOAT_EQ(image->imageData->handleY, c.imgHandleY);
        EXPECT_EQ(s.red, 10);
        EXPECT_EQ(s.green, 20);
        EXPECT_EQ(s.blue, 30);
    }
}

TEST_F(ImageTest, DrawCornersLandAroundTheHandle) {
    ImagePtr image = Load("<fileName>picture.png</fileName><alpha>1</alpha><handleX>24</handleX><handleY>12</handleY>");
    Placed p = DrawOnce(*image, 200, 100, 0, 2, 1, 1);
    ASSERT_TRUE(p.drawn);
    ASSERT_EQ(p.call.corners.size(), 4u);
    // 48 x 24 picture, handle at its centre, twice as wide.
    EXPECT_FLOAT_EQ(p.call.corners[0].x, 152);
    // Scaling works outward from the handle. Horizontally 200 - 24 x 2 = 152 and 152 + 48 x 2 =
    // 248; vertically 100 - 12 = 88 and 88 + 24 = 112. Corners 0 and 2 are the top left and the
    // bottom right.
    EXPECT_FLOAT_EQ(p.call.corners[0].y, 88);
    EXPECT_FLOAT_EQ(p.call.corners[2].x, 248);
    EXPECT_FLOAT_EQ(p.call.corners[2].y, 112);
}

// Names are compared with regard to case, and whatever is not recognised, including an empty name,
// is drawn with ALPHABLEND without an error.
TEST_F(ImageTest, DrawBlendsByTheExactName) {
    struct Case {
        const char* name;
        int blend;
    } cases[] = {
        {"SOLIDBLEND", SOLIDBLEND}, {"MASKBLEND", MASKBLEND},   {"LIGHTBLEND", LIGHTBLEND}, {"SHADEBLEND", SHADEBLEND},
        {"ALPHABLEND", ALPHABLEND}, {"solidblend", ALPHABLEND}, {"", ALPHABLEND},           {"GLOW", ALPHABLEND},
    };
    ImagePtr image = Load("<fileName>picture.png</fileName><alpha>1</alpha>");
    for (const Case& c : cases) {
        image->blendMode = c.name;
        Placed p = DrawOnce(*image, 0, 0, 0, 1, 1, 1);
        ASSERT_TRUE(p.drawn);
        EXPECT_EQ(p.call.state.blend, c.blend) << c.name;
    }
}

// The limit applies to the product and not to the factors: 0.5 x 3 = 1.5 becomes 1. Not-a-number
// needs its own care, since it fails every ordered comparison and could slip through a plain
// clamp; it must end as 0.
TEST_F(ImageTest, DrawAlphaIsTheProductLimitedToZeroAndOne) {
    struct Case {
        float imageAlpha, drawAlpha, expected;
    } cases[] = {
        {1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.25f},
        {0.5f, 3.0f, 1.0f},
        {0.5f, -1.0f, 0.0f},
        {0.0f, 1.0f, 0.0f},  // an element without alpha stays invisible
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 0.0f, 0.0f},  // infinity times 0 is not a number
    };
    ImagePtr image = Load("<fileName>picture.png</fileName>");
    for (const Case& c : cases) {
        image->alpha = c.imageAlpha;
        Placed p = DrawOnce(*image, 0, 0, 0, 1, 1, c.drawAlpha);
        // An alpha of 0 still issues a draw call; Draw does not skip invisible images.
        ASSERT_TRUE(p.drawn);
        EXPECT_FLOAT_EQ(p.call.state.alpha, c.expected) << c.imageAlpha << " x " << c.drawAlpha;
    }
}

TEST_F(ImageTest, FramesOutsideThePictureDrawNothing) {
    ImagePtr single = Load("<fileName>picture.png</fileName><alpha>1</alpha>");
    ImagePtr strip = Load(
        "<fileName>strip.png</fileName><alpha>1</alpha><frames>4</frames><frameWidth>32</frameWidth>"
        "<frameHeight>32</frameHeight>");
    auto empty = std::make_shared<Image>();
    struct Case {
        // Borrowed pointers: the shared pointers above must outlive the table.
        Image* image;
        int frame;
        bool drawn;
    } cases[] = {
        {single.get(), 0, true}, {single.get(), 1, false},      {single.get(), -1, false}, {strip.get(), 3, true},
        {strip.get(), 4, false}, {strip.get(), 1000000, false}, {empty.get(), 0, false},
    };
    for (const Case& c : cases) {
        // A drawn case leaves ALPHABLEND behind, as these images have no blend mode of their own.
        // Without this reset the check that a refused frame changes nothing would fail on the
        // earlier draw's state.
        SetBlend(MASKBLEND);
        Placed p = DrawOnce(*c.image, 5, 5, 0, 1, 1, 1, c.frame);
        EXPECT_EQ(p.drawn, c.drawn) << c.image->fileName << " frame " << c.frame;
        if (p.drawn) {
            EXPECT_EQ(p.call.frame, c.frame);
        } else {
            // Nothing drawn, nothing changed.
            EXPECT_EQ(GetBlend(), MASKBLEND);
        }
    }
    // A frame out of range, or an image without a picture, is ignored silently rather than
    // reported.
    EXPECT_EQ(g_DebugLog, "");
}

// Modes 1 to 5 map to names. The numbers outside that range tried here are stored as their digits,
// and since Draw does not know such a name it falls back to ALPHABLEND.
TEST_F(ImageTest, SetBlendModeStoresTheNameDrawKnows) {
    auto image = std::make_shared<Image>();
    struct Case {
        int mode;
        const char* name;
    } cases[] = {{1, "MASKBLEND"},  {2, "SOLIDBLEND"}, {3, "ALPHABLEND"}, {4, "LIGHTBLEND"},
                 {5, "SHADEBLEND"}, {0, "0"},          {7, "7"}};
    for (const Case& c : cases) {
        image->SetBlendMode(c.mode);
        EXPECT_EQ(image->GetBlendMode(), c.name);
    }
    // The setter stores 2.5 as given; the limit to the range 0 to 1 comes only in Draw.
    image->SetImageAlpha(2.5f);
    EXPECT_EQ(image->GetImageAlpha(), 2.5f);
}

// ---------------------------------------------------------------------------
// Lookup, arrays and clones.

TEST_F(ImageTest, GetImageByNameFindsTheFirstExactMatch) {
    std::vector<ImagePtr> images;
    for (const char* name : {"ball", "", "Ball", "ball"}) {
        // The longer list is the return value, so it has to be assigned back.
        images = AppendNewImage(images);
        images.back()->name = name;
    }
    // Inserting at the front moves the others up by one: "ball" is at 1 and 4, the empty name at 2
    // and "Ball" at 3. The lookup for "ball" must return 1, the first of the two.
    images.insert(images.begin(), nullptr);  // a hole never matches

    // A miss is normally reported, but not when the name starts with "_frozen_". The second
    // underscore is part of that prefix, so "_frozenball" is reported like any other unknown name.
    // An empty name is looked up like the rest and finds the unnamed image.
    struct Case {
        const char* name;
        int index;  // -1: null
        bool reported;
    } cases[] = {
        {"ball", 1, false},        {"Ball", 3, false},          {"", 2, false},
        {"BALL", -1, true},        {"_frozen_ball", -1, false}, {"_frozen_", -1, false},
        {"_frozenball", -1, true},
    };
    for (const Case& c : cases) {
        g_DebugLog.clear();
        ImagePtr found = GetImageByName(c.name, images);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            EXPECT_EQ(found, images[c.index]) << c.name;
        }
        std::string report =
            "images:GetImageByName() Not found (Could not find image named \"" + std::string(c.name) + "\".)";
        EXPECT_EQ(g_DebugLog.find(report) != std::string::npos, c.reported) << c.name << "\n" << g_DebugLog;
    }

    g_DebugLog.clear();
    EXPECT_EQ(GetImageByName("x", {}), nullptr);
    EXPECT_NE(g_DebugLog.find("Could not find image named \"x\"."), std::string::npos);
    g_DebugLog.clear();
    // The exemption holds for an empty list as well, where the plain name above is still reported.
    EXPECT_EQ(GetImageByName("_frozen_x", {}), nullptr);
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(ImageTest, AppendNewImageKeepsTheOrderAndAddsADefault) {
    std::vector<ImagePtr> one = AppendNewImage({});
    ASSERT_EQ(one.size(), 1u);
    const Image& fresh = *one[0];
    EXPECT_EQ(fresh.imageData, nullptr);
    EXPECT_EQ(fresh.frames, 1);
    // A fresh image is opaque, whereas one loaded from an element without an alpha tag gets 0.
    EXPECT_EQ(fresh.alpha, 1.0f);
    EXPECT_EQ(fresh.xScale, 1.0f);
    EXPECT_EQ(fresh.blendMode, "ALPHABLEND");
    EXPECT_EQ(fresh.filter, 1);
    EXPECT_EQ(fresh.mipMap, 0);
    std::vector<ImagePtr> two = AppendNewImage(one);
    ASSERT_EQ(two.size(), 2u);
    // The existing entry is carried over as the same object, not as a copy, so changes made
    // through either list are seen in both.
    EXPECT_EQ(two[0], one[0]);
    EXPECT_NE(two[1], one[0]);
}

TEST_F(ImageTest, ClonesShareThePictureAndUnlinkOnlyTheirOwn) {
    ImagePtr source = Load(
        "<fileName>picture.png</fileName><name>n</name><alpha>0.75</alpha><blendMode>SHADEBLEND</blendMode>"
        "<handleX>2</handleX><originY>3</originY><yScale>4</yScale><mipMap>1</mipMap>");
    auto clone = std::make_shared<Image>();
    clone->Clone(source);
    // Pointers are compared, not pixels: cloning loads no second picture.
    EXPECT_EQ(clone->imageData, source->imageData);
    EXPECT_EQ(clone->fileName, source->fileName);
    EXPECT_EQ(clone->name, "n");
    EXPECT_EQ(clone->alpha, 0.75f);
    EXPECT_EQ(clone->blendMode, "SHADEBLEND");
    EXPECT_EQ(clone->handleX, 2.0f);
    EXPECT_EQ(clone->originY, 3.0f);
    EXPECT_EQ(clone->yScale, 4.0f);
    EXPECT_EQ(clone->mipMap, 1);
    EXPECT_EQ(clone->width, 48.0f);
    clone->Unlink();
    EXPECT_EQ(clone->imageData, nullptr);
    EXPECT_NE(source->imageData, nullptr);
    EXPECT_EQ(clone->name, "n");  // Unlink drops only the picture

    // A null source is reported in the log and answered with 0 instead of ending the test. The
    // comparison with a single line also confirms that the load, the clone and the unlink before
    // it logged nothing.
    EXPECT_EQ(clone->Clone(nullptr), 0);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"images:Image.Clone() " + std::string(kNullAccessMessage)});
}

}  // namespace
