#include "support/testenvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

int main(int argc, char **argv)
{
    // Tests that open SDL windows on other threads share the display with Qt.
    XInitThreads();
    TestEnvironment::prepare();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
