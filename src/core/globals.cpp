// The game's global settings and state, defined from the list in globals.h, and the
// whole-degree tables.
#include "core/globals.h"

#include <cmath>
#include <utility>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/io.h"
#include "core/numbertext.h"
#include "core/volumes.h"
#include "platform/files.h"
#include "platform/runtime.h"

#define BX2_DEFINE_GLOBAL(type, name, start) type name = start;
BX2_GLOBALS(BX2_DEFINE_GLOBAL)
#undef BX2_DEFINE_GLOBAL

namespace {
bool g_globalsReady = false;
}

void ResetGlobals() {
#define BX2_RESET_GLOBAL(type, name, start) name = start;
    BX2_GLOBALS(BX2_RESET_GLOBAL)
#undef BX2_RESET_GLOBAL
    g_globalsReady = false;
}

void InitGlobals() {
    if (g_globalsReady) return;
    g_globalsReady = true;

    std::string appDir = GetUserAppDir();
    g_userPath = appDir + "/Vostrand/Brondelvix 2!/";
    g_dataPath = DataFolder();

    int result = 0;
    const char* folders[] = {"/Vostrand", "/Vostrand/Brondelvix 2!", "/Vostrand/Brondelvix 2!/data",
                             "/Vostrand/Brondelvix 2!/data/players"};
    // Something else in a folder's place (a named pipe, a device, a link to one) is no folder either.
    for (const char* folder : folders) {
        std::string path = appDir + folder;
        if (FileType(path) != FileKind::kFolder) result += -1 + (CreateDir(path) ? 1 : 0);
    }
    Print("Directory creation (0 means all good): " + IntToText(result));
    if (result != 0) {
        // Said, not logged: the game plays on without them (keeping nothing), and a logged line
        // would end the first game start.
        SayOnStandardError("Error creating user directories.  Attempted To Create the following:");
        for (const char* folder : folders) SayOnStandardError(appDir + folder);
        // What stands in the way, where something does: the first folder that is not one.
        for (const char* folder : folders) {
            const std::string path = appDir + folder;
            if (FileType(path) == FileKind::kFolder) continue;
            if (EntryType(path) != FileKind::kNothing) {
                SayOnStandardError("\"" + path + "\" is " + KindNameAt(path) +
                                   ", not a folder: the game's folders cannot be made there.");
            }
            break;
        }
    }

    // The game ships its own font; LoadGameFont's ".ttf" retry serves preference paths.
    g_fontPath = ShippedFontPath();
    g_DebugStrings.assign(10, "");
    g_lastMilliSecs = MilliSecs();
    g_ScreenCenterX = static_cast<float>(g_virtualWidth / 2);
    g_ScreenCenterY = static_cast<float>(g_virtualHeight / 2);
    g_BrickShieldY = static_cast<float>(g_gamefieldHeight + g_gamefieldYoffset - 10);
    g_Sin.assign(360, 0.0f);
    g_Cos.assign(360, 0.0f);
    for (int i = 0; i < 360; ++i) {
        double rad = i * M_PI / 180.0;
        g_Sin[i] = static_cast<float>(std::sin(rad));
        g_Cos[i] = static_cast<float>(std::cos(rad));
    }
    g_LoadTimers = std::make_shared<performanceTimers>();
}

// ---------------------------------------------------------------------------
// The four game fonts, all from one file.

std::string ShippedFontPath() { return g_dataPath + "data/fonts/DejaVuSans.ttf"; }

int LoadGameFont() {
    return Guarded("globals:LoadGameFont() ", 0, [] {
        // The four fonts from one file; what is said of it, the first of their refusals.
        const auto load = [](const std::string& path) {
            std::string first;
            for (const auto& [font, size] : {std::pair{&g_LargeFont, 36}, std::pair{&g_MenuFont, 30},
                                             std::pair{&g_MidFont, 24}, std::pair{&g_SmallFont, 12}}) {
                std::string refused;
                *font = LoadImageFont(path, size, 4, &refused);
                if (first.empty()) first = refused;
            }
            return first;
        };
        std::string said = g_fontPath;
        std::string refused = load(said);
        // The path names the file without its extension; only the large font decides the retry, and
        // where a file stands at that name, what is said is of it.
        if (!g_LargeFont) {
            const std::string retried = load(g_fontPath + ".ttf");
            if (FileType(g_fontPath + ".ttf") != FileKind::kNothing) {
                said = g_fontPath + ".ttf";
                refused = retried;
            }
        }
        // The text falls back on the built-in font. The shipped font refused is reported as a pack's
        // damaged file is, once, with why; one the player's preferences name is the player's file
        // gone wrong, which must not keep every game from starting, so it is said on stderr.
        if (g_fontPath == ShippedFontPath()) {
            SayRefusedFile(said, refused);
        } else if (!refused.empty()) {
            SayOnStandardError("The font the preferences name cannot be used (" + RefusedFile(said, refused) +
                               "): the text is drawn in the built-in font.");
        }
        return 0;
    });
}

// ---------------------------------------------------------------------------
// Numbers for display, and array growth.

std::string FormatNumber(int64_t value) {
    return Guarded("globals:FormatNumber() ", std::string(), [&] {
        std::string digits = LongToText(value);
        std::string sign;
        if (!digits.empty() && digits[0] == '-') {
            sign = "-";
            digits.erase(0, 1);
        }
        // The leftmost group holds one to three digits. Appended in place: GCC 12 takes a text put
        // before a temporary string for a copy past any size, and warns of it.
        std::string out = sign;
        const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
        out.append(digits, 0, first);
        for (size_t i = first; i < digits.size(); i += 3) out.append(1, ',').append(digits, i, 3);
        return out;
    });
}

std::vector<int> AppendNewInt(const std::vector<int>& array) { return AppendNew("globals:AppendNewInt() ", array); }

std::vector<float> AppendNewFloat(const std::vector<float>& array) {
    return AppendNew("globals:AppendNewFloat() ", array);
}

std::vector<std::string> AppendNewString(const std::vector<std::string>& array) {
    return AppendNew("globals:AppendNewString() ", array);
}
