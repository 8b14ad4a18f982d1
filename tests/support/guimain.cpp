#include "support/testenvironment.h"
#include "support/watchdog.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

std::string describe(const QWidget *widget)
{
    return std::string(widget->metaObject()->className()) + " \"" + widget->windowTitle().toStdString() + "\"";
}

// What a hung GUI case may be waiting for: a modal, or an event loop nested under the
// test's with nothing on screen to end it. Runs on the main thread.
std::string describeWindows()
{
    std::string text = "watchdog: the main thread runs " + std::to_string(QThread::currentThread()->loopLevel()) +
                       " event loops deep; active modal widget: ";
    const QWidget *modal = QApplication::activeModalWidget();
    text += modal ? describe(modal) : "none";
    text += "; visible top-level windows:";
    bool any = false;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) {
            text += (any ? ", " : " ") + describe(widget);
            any = true;
        }
    return text + (any ? "\n" : " none\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Tests that open SDL windows on other threads share the display with Qt.
    XInitThreads();
    TestEnvironment::prepare();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const Watchdog watchdog(std::chrono::seconds(MORVELIN_WATCHDOG_SECONDS), describeWindows);
    return RUN_ALL_TESTS();
}
