// The screen modes the options offer on this desktop, and the rule that keeps the screen the game
// opens on the desktop and among them.
#pragma once

#include <vector>

// A screen as the preferences and the options ask for it: full screen (any flag but 0) or a
// window, whose width and height of 0 or less stand for the picked display mode's.
struct ScreenSetting {
    int fullscreen = 0;
    int width = -1;
    int height = -1;
    bool operator==(const ScreenSetting&) const = default;
};

// An entry of the options' Full Screen/Window chooser: the English key of its label, the value it
// answers with, what choosing it stores, and the size of the window it stands for (none for full
// screen), which the desktop must exceed for it to be offered.
struct ScreenModeEntry {
    const char* label;
    const char* value;
    ScreenSetting setting;
    int width, height;
};
inline constexpr ScreenModeEntry kFullScreen = {"Full Screen", "1", {1, -1, -1}, 0, 0};
// A window of the picked mode's size, which is 1024 x 768 wherever the display lists that.
inline constexpr ScreenModeEntry kBigWindow = {"Big Window", "0", {0, -1, -1}, 1024, 768};
inline constexpr ScreenModeEntry kMediumWindow = {"Medium Window", "-1", {0, 800, 600}, 800, 600};
inline constexpr ScreenModeEntry kSmallWindow = {"Small Window", "-2", {0, 640, 480}, 640, 480};

// Full screen, then every window smaller than the desktop (g_desktopWidth x g_desktopHeight) in
// both directions, largest first.
std::vector<ScreenModeEntry> OfferedScreenModes();
// The entry a setting shows as: full screen for the flag 1, else by the width alone (800 the
// medium window, 640 the small one, any other the big one).
const ScreenModeEntry& ScreenModeOf(const ScreenSetting& setting);
// The setting the screen opens with on this desktop, the display mode modeIndex giving the size
// of 0 or less: full screen as asked, a window as asked when it is smaller than the desktop in
// both directions and shows as an entry on offer. Any other window gives way to the largest
// window on offer, at the size that entry stands for, or to full screen where none is.
ScreenSetting FitToDesktop(const ScreenSetting& asked, int modeIndex);
