#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

// The X display as a person meets it: windows found by their title, keys typed and
// clicks made with xdotool, windows closed the way a window manager closes them, and
// the screen read back as pixels.
class XDisplay
{
public:
    using Window = unsigned long;

    // The first visible window whose title matches the regular expression, waiting up to
    // timeout for it to appear.
    static std::optional<Window> waitForWindow(const QString &titlePattern, int timeoutMs = 20000);
    static bool waitForWindowGone(Window window, int timeoutMs = 20000);
    static bool exists(Window window);
    static QString title(Window window);
    static QRect geometry(Window window);

    // Gives the window the keyboard focus and types the keys ("Escape", "ctrl+q", "alt+F4").
    static void key(Window window, const QString &keys);
    static void click(Window window, int x, int y, int button = 1);
    static void doubleClick(Window window, int x, int y);
    // Presses the left button at (x, y) of the window, moves to (toX, y) in steps, releases.
    static void drag(Window window, int x, int y, int toX);
    static void raise(Window window);
    // Gives the window this size, as a person dragging its border does.
    static void resize(Window window, int width, int height);
    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window.
    static void close(Window window);

    static QImage screenshot();
    // One pixel of the screen, read without copying the whole screen.
    static QColor pixel(int x, int y);
    // Whether the pointer's current cursor shows nothing (a hidden cursor).
    static bool cursorHidden();
};
