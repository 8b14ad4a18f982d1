#include "support/debugwindows.h"

std::optional<DebugWindows> DebugWindows::open()
{
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    if (!launcher)
        return std::nullopt;
    XDisplay::key(*launcher, "alt+d");
    XDisplay::key(*launcher, "alt+w");
    // The largest window, the display's size: the tests read the picture at the screen's corners.
    XDisplay::key(*launcher, "alt+o");
    XDisplay::key(*launcher, "Home");
    XDisplay::key(*launcher, "alt+s");
    const auto player = XDisplay::waitForWindow("^Morvelin by Pallisto$");
    const auto control = player ? XDisplay::waitForWindow("^Morvelin - Control$") : std::nullopt;
    if (!control)
        return std::nullopt;
    XDisplay::raise(*control);
    return DebugWindows{*player, *control};
}
