/*
 * Runs the program as a child process and works its launcher from outside, as a user at the
 * keyboard would. Windows are found by a pattern on their titles, keys are sent to them, and the
 * outcome is judged by screenshots, the exit status and the error output. The tests start the
 * program, wait for a window where one is due, act on it, and wait for the exit before they read
 * the exit code. Widget states cannot be asked for from another process, so the picture helpers
 * compare screenshots instead.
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

// Cut out of a picture of the whole screen, so whatever lies over the window is part of the result
// too.
QImage windowPicture(XDisplay::Window window)
{
    return XDisplay::screenshot().copy(XDisplay::geometry(window));
}

// Waits until the window's picture differs from before (the program has redrawn it).
bool waitForChange(XDisplay::Window window, const QImage &before)
{
    // 100 tries with 50 ms between them: a window that never changes costs at least 5 seconds
    // before the answer is false.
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
    // Still means two equal pictures 150 ms apart. A window that keeps changing gives false after
    // 50 rounds, at least 7.5 seconds.
    QImage before = windowPicture(window);
    for (int attempt = 0; attempt < 50; ++attempt) {
        QThread::msleep(150);
        const QImage now = windowPicture(window);
        if (now == before)
            return true;
        // Each picture is compared with the one just before it, not with the first: the window may
        // settle on a new look.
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
    // Each later picture is compared with the one taken in the mode before it, so every key has to
    // bring a visible change of its own.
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
    // One way to break the data files: damage is done before the program starts, and named is the
    // text its error output must then contain.
    struct Case {
        const char *name;
        std::function<void(ProgramRun &)> damage;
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
             // The quotes are part of the search, so only the whole name matches: 11 letters and 2
             // quotes make the 13 characters replaced below. The form stays well-formed XML, and
             // only the widget of that name is gone.
             const auto at = form.find("\"startButton\"");
             ASSERT_NE(at, std::string::npos);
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
        ASSERT_TRUE(program.running());
        // The launcher has the same title as the message box, so finding the window does not tell
        // them apart. The exit code 1 and the name in the error output do.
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
    // No window can appear without a display, so the test goes straight to the exit.
    ASSERT_TRUE(program.waitForExit(10000));
    // An exit code means something only after a normal exit; a crash is ruled out first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.errors().contains("cannot open the X display")) << program.errors().toStdString();
}

// Debug's window, left at the launcher's size, leaves room for the control window; the
// next launch opens on Debug and Windowed again, so that Start alone brings the same
// windows back.
TEST(LauncherEndToEnd, DebugLeavesRoomForTheControlWindowAndTheNextLaunchRemembersIt)
{
    // The same ProgramRun is started twice, because the second launch has to find what the first
    // one remembered.
    ProgramRun program;
    // The area comes back through a pointer because the ASSERT macros need a function that returns
    // void.
    const auto runDebug = [&](const QStringList &keys, QRect *playerArea) {
        program.start();
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program.errors().toStdString();
        for (const QString &key : keys)
            XDisplay::key(*launcher, key);
        const auto player = XDisplay::waitForWindow("^Morvelin by Pallisto$");
        ASSERT_TRUE(player) << program.errors().toStdString();
        ASSERT_TRUE(XDisplay::waitForWindow("^Morvelin - Control$", 30000))
            << "no control window: the launcher did not start Debug " << program.errors().toStdString();
        *playerArea = XDisplay::geometry(*player);
        // The area is read before this key, while the player window still exists.
        XDisplay::key(*player, "Escape");
        ASSERT_TRUE(program.waitForExit(20000));
        EXPECT_EQ(program.exitCode(), 0) << program.errors().toStdString();
    };

    QRect first, second;
    runDebug({"alt+d", "alt+w", "alt+s"}, &first);
    // A failed ASSERT leaves only the lambda. Without this return the test would go on with an
    // empty QRect, whose width and height of 0 pass both size checks.
    if (testing::Test::HasFatalFailure())
        return;
    const QSize screen = XDisplay::screenshot().size();
    // At most three quarters of the screen, multiplied out to stay in whole numbers: on a screen
    // 1280 wide, 960 passes (3840 against 3840) and 961 does not (3844).
    EXPECT_LE(first.width() * 4, screen.width() * 3) << first.width() << "x" << first.height();
    EXPECT_LE(first.height() * 4, screen.height() * 3) << first.width() << "x" << first.height();

    // No mode key this time: if the launcher had not come back on Debug, the wait for the control
    // window would fail.
    runDebug({"alt+s"}, &second);
    EXPECT_EQ(second, first);
}

} // namespace
