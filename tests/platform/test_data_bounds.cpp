// Tests of the bounds on the data folder's pictures, fonts and sounds: a file at its kind's bound
// loads, and one a byte larger is refused as a missing one is, unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/image.h"
#include "support/scratch_folder.h"
#include "support/support.h"

extern "C" const unsigned char bx2_builtin_font_data[];
extern "C" const unsigned long long bx2_builtin_font_size;

namespace {

std::string Fixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(FixturePath("platform/" + name), bytes)) << name;
    return bytes;
}

TEST(DataFileBounds, EachLoaderTakesAFileAtItsKindsBoundAndRefusesOneAByteLargerUnread) {
    const std::string font(reinterpret_cast<const char*>(bx2_builtin_font_data),
                           static_cast<size_t>(bx2_builtin_font_size));
    struct Case {
        const char* what;
        std::string bytes;
        int64_t bound;
        std::function<bool(const std::string&)> loads;
    };
    const Case cases[] = {
        {"a PNG picture", Fixture("rgb.png"), kMaxPictureBytes, [](auto& p) { return LoadPixmap(p) != nullptr; }},
        {"a JPEG picture", Fixture("photo.jpg"), kMaxPictureBytes, [](auto& p) { return LoadPixmap(p) != nullptr; }},
        {"a font", font, kMaxFontBytes, [](auto& p) { return LoadImageFont(p, 12) != nullptr; }},
        {"a WAV sound", Fixture("tone.wav"), kMaxSoundBytes, [](auto& p) { return LoadSound(p) != nullptr; }},
        {"an Ogg Vorbis sound decoded whole", Fixture("tone.ogg"), kMaxSoundBytes,
         [](auto& p) { return LoadSound(p) != nullptr; }},
        {"an Ogg Vorbis sound decoded as it plays", Fixture("tone.ogg"), kMaxSoundBytes,
         [](auto& p) { return LoadSound(p, kSoundStreamed) != nullptr; }},
    };
    ScratchFolder dir;
    const std::string path = dir.path() + "/file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file's own bytes, then nothing but a hole up to the size: whatever follows the
        // picture's or the sound's end is left alone by its decoder.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_TRUE(c.loads(path));
        std::filesystem::resize_file(path, static_cast<uintmax_t>(c.bound));
        EXPECT_TRUE(c.loads(path)) << "at the bound";
        std::filesystem::resize_file(path, static_cast<uintmax_t>(c.bound) + 1);
        EXPECT_FALSE(c.loads(path)) << "a byte over the bound";
        // A gigabyte costs a look at its size, not a reading.
        std::filesystem::resize_file(path, uintmax_t{1} << 30);
        const double start = ThreadCpuSeconds();
        EXPECT_FALSE(c.loads(path)) << "a gigabyte";
        EXPECT_LT(ThreadCpuSeconds() - start, 0.1);
    }
}

}  // namespace
