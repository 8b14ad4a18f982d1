/*
 * Finds, drives and reads windows on the display that DISPLAY names. Queries, the close request
 * and pixel reads go through Xlib, each on a connection opened for the call and closed when it
 * returns, so no connection is kept between calls. Keyboard, mouse, size and stacking changes are
 * made by xdotool processes, run one after another. Windows can vanish at any moment, so several
 * calls install an error handler that ignores X errors and rely on return values instead; that
 * handler is process-wide and stays installed.
 */
#include "xdisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <memory>

namespace {

// Lets DisplayPointer close the connection on every way out of a function, early returns included.
struct DisplayCloser { void operator()(Display *display) const { XCloseDisplay(display); } };
using DisplayPointer = std::unique_ptr<Display, DisplayCloser>;

// A connection of the test's own. The server may refuse one for a moment (a burst of
// connections from the program under test); a test that cannot get one at all stops
// with a clear message rather than a crash.
DisplayPointer openDisplay()
{
    // A hundred tries 20 ms apart give the server about two seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display *display = XOpenDisplay(nullptr))
            return DisplayPointer(display);
        QThread::msleep(20);
    }
    // qFatal ends the process, which is why no return follows.
    qFatal("cannot open the X display \"%s\"", XDisplayName(nullptr));
}

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    // Waiting for the process to end keeps successive calls in order: a click starts only after
    // the mousemove before it has finished, unless that took more than 10 s.
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// X errors (a window that vanished meanwhile) must not end the test program.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

// The window's title: _NET_WM_NAME in UTF-8 where set (SDL sets only that one in a form
// xdotool cannot read), else WM_NAME.
QString windowTitle(Display *display, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of title.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        // If the property has another type, the server reports that type and returns no content;
        // the check keeps that from passing for an empty title, and WM_NAME is tried instead.
        if (type == utf8)
            return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString title = QString::fromLocal8Bit(name);
        XFree(name);
        return title;
    }
    return {};
}

std::optional<::Window> findViewable(Display *display, ::Window window, const QRegularExpression &pattern)
{
    XWindowAttributes attributes;
    // The call returns 0 for a window that has gone. A window that is not viewable ends the search
    // of its branch, because nothing below it can be viewable either.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    // A window is tested before its children, so an outer match wins over an inner one.
    if (pattern.match(windowTitle(display, window)).hasMatch())
        return window;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return std::nullopt;
    // With three children the loop visits 2, 1, 0 and stops at the first match, searching each
    // child's whole subtree before the next.
    std::optional<::Window> found;
    // Topmost first: the last child is stacked highest.
    for (unsigned int i = count; i-- > 0 && !found;)
        found = findViewable(display, children[i], pattern);
    if (children)
        XFree(children);
    return found;
}

} // namespace

std::optional<XDisplay::Window> XDisplay::waitForWindow(const QString &titlePattern, int timeoutMs)
{
    const QRegularExpression pattern(titlePattern);
    const QDeadlineTimer deadline(timeoutMs);
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    // The search runs before the deadline is checked, so even a timeout of 0 looks once.
    do {
        if (const auto found = findViewable(display.get(), DefaultRootWindow(display.get()), pattern))
            return *found;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool XDisplay::waitForWindowGone(Window window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Gone means no longer viewable: a window that is merely unmapped counts too.
    while (exists(window)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool XDisplay::exists(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    // Both conditions matter: the window must still be known to the server, and it and its
    // ancestors must be mapped.
    return XGetWindowAttributes(display.get(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

QString XDisplay::title(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    return windowTitle(display.get(), window);
}

QRect XDisplay::geometry(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    // A window that has gone gives a null rectangle.
    if (!XGetWindowAttributes(display.get(), window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    ::Window child;
    // The x and y among the attributes are relative to the parent, which may be a window manager's
    // frame; translating the window's own origin gives its position on the screen.
    XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void XDisplay::key(Window window, const QString &keys)
{
    // Focus moves only when it is elsewhere, as a person's typing does: taking it again
    // from a window that has it makes toolkits deactivate and reactivate the window.
    {
        auto display = openDisplay();
        ::Window focus = 0;
        int revert = 0;
        // An X client may move the focus at any time, so it is read afresh for each call.
        XGetInputFocus(display.get(), &focus, &revert);
        if (focus != window)
            xdotool({"windowfocus", QString::number(window)});
    }
    // No window is named here: xdotool then types through the XTEST extension into whatever has
    // the focus, as a real keyboard would. Given a window it would send synthetic events, which
    // some programs ignore.
    xdotool({"key", "--delay", "30", keys});
}

void XDisplay::click(Window window, int x, int y, int button)
{
    // The position is relative to the window, but the click that follows names none and lands on
    // whatever is under the pointer there, so a covering window would receive it.
    xdotool({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)});
    xdotool({"click", QString::number(button)});
}

void XDisplay::doubleClick(Window window, int x, int y)
{
    xdotool({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)});
    // One xdotool run makes both clicks, so starting a second process cannot stretch the 60 ms
    // between them.
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
}

void XDisplay::drag(Window window, int x, int y, int toX)
{
    const QString id = QString::number(window);
    xdotool({"mousemove", "--window", id, QString::number(x), QString::number(y)});
    xdotool({"mousedown", "1"});
    const int steps = 8;
    // Multiplying before dividing spreads the rounding and ends exactly on toX: from 0 to 10 the
    // steps are 1, 2, 3, 5, 6, 7, 8, 10. The moves in between let the program see a drag rather
    // than a jump.
    for (int step = 1; step <= steps; ++step)
        xdotool({"mousemove", "--window", id, QString::number(x + (toX - x) * step / steps), QString::number(y)});
    xdotool({"mouseup", "1"});
}

void XDisplay::resize(Window window, int width, int height)
{
    xdotool({"windowsize", QString::number(window), QString::number(width), QString::number(height)});
}

void XDisplay::raise(Window window)
{
    xdotool({"windowraise", QString::number(window)});
}

void XDisplay::close(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs, here the protocol's atom and a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. It is only
    // a request, and this call does not wait for the outcome; waitForWindowGone can.
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());
}

QImage XDisplay::screenshot()
{
    auto display = openDisplay();
    const ::Window root = DefaultRootWindow(display.get());
    XWindowAttributes attributes;
    XGetWindowAttributes(display.get(), root, &attributes);
    XImage *image = XGetImage(display.get(), root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    // XGetPixel hides the image's byte order and padding. The low 24 bits are taken as red, green
    // and blue, and the alpha byte is set to opaque.
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            picture.setPixel(x, y, 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu));
    XDestroyImage(image);
    return picture;
}

QColor XDisplay::pixel(int x, int y)
{
    auto display = openDisplay();
    XImage *image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives an invalid QColor.
    if (!image)
        return {};
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Red is in the highest of the three bytes: 0x1c1e22 becomes (28, 30, 34).
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

bool XDisplay::cursorHidden()
{
    auto display = openDisplay();
    XFixesCursorImage *cursor = XFixesGetCursorImage(display.get());
    // Without an image nothing is known of the cursor, and it is reported as not hidden.
    if (!cursor)
        return false;
    bool hidden = true;
    // Each pixel is ARGB with alpha in bits 24 to 31; a single pixel that is not fully transparent
    // makes the cursor visible.
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        if ((cursor->pixels[i] >> 24) & 0xff)
            hidden = false;
    XFree(cursor);
    return hidden;
}
