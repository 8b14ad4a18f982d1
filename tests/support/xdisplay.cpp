#include "xdisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <memory>

namespace {

struct DisplayCloser { void operator()(Display *display) const { XCloseDisplay(display); } };
using DisplayPointer = std::unique_ptr<Display, DisplayCloser>;

DisplayPointer openDisplay()
{
    return DisplayPointer(XOpenDisplay(nullptr));
}

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// X errors (a window that vanished meanwhile) must not end the test program.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

std::optional<XDisplay::Window> XDisplay::waitForWindow(const QString &titlePattern, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QString found = xdotool({"search", "--onlyvisible", "--name", titlePattern});
        if (!found.isEmpty())
            return found.split('\n').first().toULong();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool XDisplay::waitForWindowGone(Window window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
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
    return XGetWindowAttributes(display.get(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

QString XDisplay::title(Window window)
{
    return xdotool({"getwindowname", QString::number(window)});
}

QRect XDisplay::geometry(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    ::Window child;
    XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void XDisplay::key(Window window, const QString &keys)
{
    xdotool({"windowfocus", QString::number(window)});
    xdotool({"key", "--delay", "30", keys});
}

void XDisplay::click(Window window, int x, int y, int button)
{
    xdotool({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)});
    xdotool({"click", QString::number(button)});
}

void XDisplay::close(Window window)
{
    auto display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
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
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            picture.setPixel(x, y, 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu));
    XDestroyImage(image);
    return picture;
}

bool XDisplay::cursorHidden()
{
    auto display = openDisplay();
    XFixesCursorImage *cursor = XFixesGetCursorImage(display.get());
    if (!cursor)
        return false;
    bool hidden = true;
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        if ((cursor->pixels[i] >> 24) & 0xff)
            hidden = false;
    XFree(cursor);
    return hidden;
}
