/*
 * Runs the program on an X display and drives it from outside, through window titles, key presses
 * and screenshots. A test starts a ProgramRun, acts on the window it finds by title, then waits
 * for the exit and checks the status and the error text. A change of mode is seen only as a change
 * of pixels, so the picture helpers pace the keys. Starts that cannot succeed must still exit
 * normally, with status 1 and a message naming the cause.
 */
#include "support/programrun.h"
#include "support/xdisplay.h"

#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Cuts the window's rectangle out of a shot of the screen, so whatever covers the window is in the
// picture too.
QImage windowPicture(XDisplay::Window window)
{
    return XDisplay::screenshot().copy(XDisplay::geometry(window));
}

// Waits until the window's picture differs from before (the program has redrawn it).
bool waitForChange(XDisplay::Window window, const QImage &before)
{
    // 100 looks 50 ms apart give the redraw about 5 seconds, plus the time the screenshots take.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (windowPicture(window) != before)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Waits until the window's picture holds still: a button clicked by its mnemonic shows
// itself pressed for a moment, and takes an Escape typed meanwhile as the end of that press.
bool waitForStill(XDisplay::Window window)
{
    QImage before = windowPicture(window);
    for (int attempt = 0; attempt < 50; ++attempt) {
        QThread::msleep(150);
        const QImage now = windowPicture(window);
        if (now == before)
            return true;
        // The next look is compared with this one, not with the first, so the window may settle on
        // a new picture.
        before = now;
    }
    return false;
}

TEST(LauncherEndToEnd, ClosingTheLauncherEndsWithStatusZero)
{
    ProgramRun program;
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher) << program.errors().toStdString();
    EXPECT_EQ(XDisplay::title(*launcher), "Morvelin");

    XDisplay::close(*launcher);
    ASSERT_TRUE(program.waitForExit(10000));
    // A crash ends the process too, so the kind of exit is checked beside the code.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.errors().toStdString();
}

TEST(LauncherEndToEnd, ModesChangeFromTheKeyboardAndEscapeQuits)
{
    ProgramRun program;
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher);
    XDisplay::key(*launcher, "alt+r");   // focus settles on the launcher first
    // Taken before the key that changes it: a later picture could already show the new mode, and
    // the wait would run out.
    const QImage release = windowPicture(*launcher);
    ASSERT_FALSE(release.isNull());

    // Video mode enables the output widgets and disables the check boxes: the picture changes.
    XDisplay::key(*launcher, "alt+v");
    ASSERT_TRUE(waitForChange(*launcher, release));
    const QImage video = windowPicture(*launcher);
    XDisplay::key(*launcher, "alt+d");
    ASSERT_TRUE(waitForChange(*launcher, video));
    const QImage debug = windowPicture(*launcher);
    XDisplay::key(*launcher, "alt+r");
    ASSERT_TRUE(waitForChange(*launcher, debug));

    ASSERT_TRUE(waitForStill(*launcher));
    XDisplay::key(*launcher, "Escape");
    ASSERT_TRUE(program.waitForExit(10000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(LauncherEndToEnd, BrokenDataFilesEndWithAMessageAndStatusOne)
{
    struct Case {
        const char *name;
        std::function<void(ProgramRun &)> damage;
        // Text the error output must contain, so that the message points at the broken part.
        const char *named;
    };
    const std::vector<Case> cases{
        {"missing form", [](ProgramRun &p) { p.removeResource("selector.ui"); }, "selector.ui"},
        {"form without the start button",
         [](ProgramRun &p) {
             std::ifstream in(p.resources() / "selector.ui");
             std::stringstream text;
             text << in.rdbuf();
             std::string form = text.str();
             const auto at = form.find("\"startButton\"");
             ASSERT_NE(at, std::string::npos);
             // 13 is the length of the text found: 11 letters and 2 quotes. The form remains valid
             // XML and lacks only that name.
             form.replace(at, 13, "\"renamedButton\"");
             p.writeResource("selector.ui", form);
         },
         "startButton"},
        {"form that is not a form", [](ProgramRun &p) { p.writeResource("selector.ui", "not xml at all"); },
         "selector.ui"},
        {"missing icon", [](ProgramRun &p) { p.removeResource("pallisto.ico"); }, "pallisto.ico"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun program;
        c.damage(program);
        program.start();
        // The message box says it on screen; Return dismisses it.
        const auto box = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(box) << program.errors().toStdString();
        // The program must not exit by itself while the box is up; Return is what lets it end.
        ASSERT_TRUE(program.running());
        XDisplay::key(*box, "Return");
        ASSERT_TRUE(program.waitForExit(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(program.errors().contains(c.named)) << program.errors().toStdString();
    }
}

TEST(LauncherEndToEnd, NoDisplayEndsWithAMessageAndStatusOne)
{
    ProgramRun program;
    QProcessEnvironment noDisplay;
    noDisplay.insert("DISPLAY", "");
    program.start("dummy", noDisplay);
    ASSERT_TRUE(program.waitForExit(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.errors().contains("cannot open the X display")) << program.errors().toStdString();
}

} // namespace
