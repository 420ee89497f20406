// The screen modes on offer by the desktop's size, and the window that gives way to one of them
// when it would not fit the desktop.
#include "universe/screenmodes.h"

#include "core/globals.h"
#include "platform/graphics.h"

namespace {

constexpr ScreenModeEntry kAllModes[] = {kFullScreen, kBigWindow, kMediumWindow, kSmallWindow};

// A window as large as the desktop in either direction would lie under the desktop's panel and
// the window's own title bar, or off the screen.
bool FitsDesktop(int width, int height) { return width < g_desktopWidth && height < g_desktopHeight; }

bool IsOffered(const ScreenModeEntry& mode) {
    return mode.setting.fullscreen != 0 || FitsDesktop(mode.width, mode.height);
}

}  // namespace

std::vector<ScreenModeEntry> OfferedScreenModes() {
    std::vector<ScreenModeEntry> offered;
    for (const ScreenModeEntry& mode : kAllModes) {
        if (IsOffered(mode)) offered.push_back(mode);
    }
    return offered;
}

const ScreenModeEntry& ScreenModeOf(const ScreenSetting& setting) {
    if (setting.fullscreen == 1) return kFullScreen;
    if (setting.width == 800) return kMediumWindow;
    if (setting.width == 640) return kSmallWindow;
    return kBigWindow;
}

ScreenSetting FitToDesktop(const ScreenSetting& asked, int modeIndex) {
    if (asked.fullscreen != 0) return asked;
    int pickedWidth = 0, pickedHeight = 0, depth = 0, hertz = 0;
    GetGraphicsMode(modeIndex, pickedWidth, pickedHeight, depth, hertz);
    const int width = asked.width > 0 ? asked.width : pickedWidth;
    const int height = asked.height > 0 ? asked.height : pickedHeight;
    if (FitsDesktop(width, height) && IsOffered(ScreenModeOf(asked))) return asked;
    // The offered windows come largest first, after full screen. Their own sizes, not the picked
    // mode's: that may be the desktop's own.
    const std::vector<ScreenModeEntry> offered = OfferedScreenModes();
    for (const ScreenModeEntry& mode : offered) {
        if (mode.setting.fullscreen == 0) return {0, mode.width, mode.height};
    }
    return kFullScreen.setting;
}
