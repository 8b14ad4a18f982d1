#pragma once

#include "support/xdisplay.h"

#include <optional>

// Debug mode's two windows, once the launcher on the screen has started it windowed at
// the display's size as a person would (Alt+D, Alt+W, Alt+O and Home, Alt+S). The control window is raised: without a window
// manager the stay-on-top hint has no one to keep it on top.
struct DebugWindows
{
    XDisplay::Window player = 0;
    XDisplay::Window control = 0;

    // None when the launcher or one of the windows did not show in time.
    static std::optional<DebugWindows> open();
};
