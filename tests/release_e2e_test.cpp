/*
 * Drives the program from outside, as a separate process on an X display, and judges it by its
 * windows, screen pixels, output and exit code. startRelease writes a shader, starts the program,
 * works the launcher by keyboard and hands back the process with the player's window.
 * waitForFrames then watches the corner that TestShader paints from iFrame, which shows that
 * pictures are reaching the screen and not merely that a window exists. Tests that need another
 * start, such as broken or shortened music, go through the same steps by hand. Windows are found
 * by title and pixels at fixed places, so the tests need a 1920 by 1080 display to themselves.
 */
#include "support/programrun.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QColor>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A test production: a known colour in the middle, and a corner that counts frames.
const char *const TestShader = R"(#version 130
uniform vec2 iResolution;
uniform int iPass;
uniform int iFrame;
uniform sampler2D iChannel1;
void main() {
    if (iPass < 2) {
        gl_FragColor = vec4(0.0, 0.5, 1.0, 1.0);
        return;
    }
    vec4 c = texture(iChannel1, gl_FragCoord.xy / iResolution);
    if (gl_FragCoord.x < 16.0 && gl_FragCoord.y < 16.0)
        c = vec4(float(iFrame % 256) / 255.0, 0.0, 0.0, 1.0);
    gl_FragColor = c;
})";

// What startRelease hands back. It owns the process; a window of 0 means that the launcher or the
// player never appeared, so a test must check it before sending keys there.
struct Started {
    std::unique_ptr<ProgramRun> program;
    XDisplay::Window window = 0;
};

// The program with the test production, started from its launcher in Release mode.
Started startRelease(const std::string &shader = TestShader)
{
    Started run;
    run.program = std::make_unique<ProgramRun>();
    run.program->writeShader(shader);
    run.program->start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    EXPECT_TRUE(launcher) << run.program->errors().toStdString();
    // The ASSERT macros need a function returning void, so a failed wait is recorded with EXPECT
    // and the function returns early with window still 0.
    if (!launcher)
        return run;
    // The mode has to be chosen before alt+s, which starts the player.
    XDisplay::key(*launcher, "alt+r");
    XDisplay::key(*launcher, "alt+s");
    const auto player = XDisplay::waitForWindow("^Morvelin by Pallisto$");
    EXPECT_TRUE(player) << run.program->errors().toStdString();
    if (player)
        run.window = *player;
    return run;
}

// The frame counter's corner (bottom-left of the screen) changes: frames are presented.
bool waitForFrames(int count)
{
    // Reads a pixel inside the shader's 16 by 16 corner. QImage counts rows from the top while
    // gl_FragCoord counts from the bottom, hence height minus 4.
    const auto corner = [] {
        const QImage screen = XDisplay::screenshot();
        return screen.pixelColor(4, screen.height() - 4).red();
    };
    int changes = 0;
    int last = corner();
    // Gives up after 400 samples with 20 ms sleeps, so at least 8 seconds pass before a still
    // picture counts as a failure.
    for (int attempt = 0; attempt < 400 && changes < count; ++attempt) {
        const int now = corner();
        // Counts differences between samples, not frames: several frames may pass during one sleep
        // and still add one change.
        if (now != last)
            ++changes;
        last = now;
        QThread::msleep(20);
    }
    return changes >= count;
}

TEST(ReleaseEndToEnd, PlaysFullScreenWithoutCursor)
{
    auto run = startRelease();
    ASSERT_NE(run.window, 0u);
    // The window can exist before its first picture is on screen, so the pixels are read only
    // after frames have been seen.
    ASSERT_TRUE(waitForFrames(2)) << run.program->errors().toStdString();
    EXPECT_EQ(XDisplay::geometry(run.window), QRect(0, 0, 1920, 1080));
    const QImage screen = XDisplay::screenshot();
    const QColor middle = screen.pixelColor(960, 540);
    // The shader's colour (0.0, 0.5, 1.0) becomes 0, 127.5 and 255 in 8 bits; the tolerance of 2
    // absorbs the rounding of the half.
    EXPECT_NEAR(middle.red(), 0, 2);
    EXPECT_NEAR(middle.green(), 128, 2);
    EXPECT_NEAR(middle.blue(), 255, 2);
    EXPECT_TRUE(XDisplay::cursorHidden());
    // The launcher is hidden for good.
    EXPECT_FALSE(XDisplay::waitForWindow("^Morvelin$", 200));

    XDisplay::key(run.window, "Escape");
    ASSERT_TRUE(run.program->waitForExit(15000));
    EXPECT_EQ(run.program->exitCode(), 0) << run.program->errors().toStdString();
}

TEST(ReleaseEndToEnd, QuitKeysEndWithStatusZeroAndLoneKeysDoNot)
{
    // Quitting ends the process, so each key combination gets a fresh run. The right-hand Control
    // and Alt are tried as well as the plain names.
    for (const char *keys : {"Escape", "ctrl+q", "Control_R+q", "alt+F4", "Alt_R+F4"}) {
        SCOPED_TRACE(keys);
        auto run = startRelease();
        ASSERT_NE(run.window, 0u);
        ASSERT_TRUE(waitForFrames(1));
        XDisplay::key(run.window, "q");
        XDisplay::key(run.window, "F4");
        // Frames go on after the lone keys were handled.
        ASSERT_TRUE(waitForFrames(3));
        ASSERT_TRUE(run.program->running());
        XDisplay::key(run.window, keys);
        ASSERT_TRUE(run.program->waitForExit(15000));
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is ruled out
        // first.
        EXPECT_EQ(run.program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.program->exitCode(), 0) << run.program->errors().toStdString();
    }
}

// The failure's message (on standard error, and in the message box) holds the compiler's
// log: its first lines, and how many more are on standard output.
TEST(ReleaseEndToEnd, BrokenShaderEndsWithItsLogInTheMessageAndStatusOne)
{
    struct Case {
        const char *name;
        int undeclared;
    };
    for (const Case &c : {Case{"a short log", 1}, Case{"a long log", 30}}) {
        SCOPED_TRACE(c.name);
        // The shader is valid except for the names added below, each undeclared and numbered so
        // that the compiler's complaints differ from one another.
        std::string shader = "#version 130\nvoid main() {\n    float sum = 0.0;\n";
        for (int n = 0; n < c.undeclared; ++n)
            shader += "    sum += missingThing" + std::to_string(n) + ";\n";
        shader += "    gl_FragColor = vec4(sum);\n}\n";
        // startRelease expects the player's window here too, so the shader must fail after that
        // window has opened.
        auto run = startRelease(shader);
        // The message box names the cause; Return dismisses it.
        const auto box = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(box) << run.program->errors().toStdString();
        XDisplay::key(*box, "Return");
        ASSERT_TRUE(run.program->waitForExit(15000));
        EXPECT_EQ(run.program->exitCode(), 1);

        const QString output = run.program->output();
        ASSERT_TRUE(output.startsWith("Shader compiler errored:\n")) << output.toStdString();
        EXPECT_EQ(output.count("Shader compiler errored:"), 1) << output.toStdString();
        // Drops the heading and the final newline; without trimming, split would add an empty last
        // line and the count of remaining lines would be one too high.
        const QStringList log = output.mid(int(std::strlen("Shader compiler errored:\n"))).trimmed().split('\n');
        const QString message = run.program->errors();
        EXPECT_TRUE(message.contains("graphics.frag: the shader did not build:")) << message.toStdString();
        EXPECT_FALSE(message.contains("above")) << message.toStdString();
        // The message holds at most 12 lines of the log. With a log of 40 lines, the first 12 must
        // be in it, log[12] must not, and the note must say 28 more lines.
        const int shown = std::min<int>(int(log.size()), 12);
        for (int line = 0; line < shown; ++line)
            EXPECT_TRUE(message.contains(log[line])) << log[line].toStdString() << " is not in:\n" << message.toStdString();
        if (log.size() > shown) {
            EXPECT_FALSE(message.contains(log[shown])) << message.toStdString();
            EXPECT_TRUE(message.contains(QString("(%1 more lines of the log on standard output)").arg(log.size() - shown)))
                << message.toStdString();
        }
    }
}

TEST(ReleaseEndToEnd, BrokenMusicEndsWithAMessageAndStatusOne)
{
    ProgramRun program;
    program.writeResource("track.mp3", "this is not music");
    // The shader is a working one, so the music is the only thing left to fail.
    program.writeShader(TestShader);
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher);
    XDisplay::key(*launcher, "alt+s");
    // The launcher and the message box share a title. Without waiting for the launcher to go, the
    // next search could find it again and send Return to the wrong window.
    ASSERT_TRUE(XDisplay::waitForWindowGone(*launcher));
    const auto box = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(box) << program.errors().toStdString();
    XDisplay::key(*box, "Return");
    ASSERT_TRUE(program.waitForExit(15000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.errors().contains("track.mp3 is not an audio file the program can play"))
        << program.errors().toStdString();
}

// A music file cut short (an interrupted download) plays for the length its frames hold:
// the picture's time, shown as the red of the screen (4 s at full red), runs to the cut
// and stands there; one warning says so.
TEST(ReleaseEndToEnd, MusicCutShortPlaysToTheCut)
{
    ProgramRun program;
    const std::filesystem::path whole = Tone::make(program.folder() / "whole.mp3", 4.0);
    std::ifstream stream(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
    // Half the bytes of a 4 second tone should hold about 2 seconds of sound, which is the length
    // expected below.
    program.writeResource("track.mp3", bytes.substr(0, bytes.size() / 2));
    program.writeShader(R"(#version 130
uniform float iTime;
void main() { gl_FragColor = vec4(clamp(iTime / 4.0, 0.0, 1.0), 0.0, 0.0, 1.0); })");
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher) << program.errors().toStdString();
    XDisplay::key(*launcher, "alt+r");
    XDisplay::key(*launcher, "alt+s");
    const auto player = XDisplay::waitForWindow("^Morvelin by Pallisto$");
    ASSERT_TRUE(player) << program.errors().toStdString();

    // The time shown, read until it has stood still for a second after it started.
    const auto shown = [] { return XDisplay::pixel(960, 540).red() * 4.0 / 255.0; };
    double time = 0.0;
    QElapsedTimer total;
    QElapsedTimer still;
    total.start();
    still.start();
    // A time of 0 does not count as standing still, since playback may not have begun. One step of
    // red is 4/255, about 0.016 s, so a running clock changes well within the second. The 60
    // second limit ends the loop if the time never starts or never settles.
    while (!(time > 0.0 && still.elapsed() > 1000) && total.elapsed() < 60000) {
        const double now = shown();
        if (now != time) {
            time = now;
            still.restart();
        }
        QThread::msleep(20);
    }
    // At 2 s the red is about 128, which reads back as 128 * 4 / 255 = 2.008.
    EXPECT_NEAR(time, 2.0, 0.1);
    // The player is still open after the music has run out, so it is closed by key, and the
    // shortened file must not change the exit code from 0.
    XDisplay::key(*player, "Escape");
    ASSERT_TRUE(program.waitForExit(15000));
    const QString errors = program.errors();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(errors.count("cut short"), 1) << errors.toStdString();
    const QRegularExpressionMatch length = QRegularExpression("plays for (\\d+\\.\\d+) s").match(errors);
    ASSERT_TRUE(length.hasMatch()) << errors.toStdString();
    EXPECT_NEAR(length.captured(1).toDouble(), 2.0, 0.1);
}

// Start and end the real program again and again, by every way out, without a crash or a hang.
TEST(ReleaseEndToEnd, SoakStartAndEndTwentyTimes)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto run = startRelease();
        ASSERT_NE(run.window, 0u);
        ASSERT_TRUE(waitForFrames(1));
        // The rounds take turns: Escape and alt+F4 get 7 each, closing the window gets 6.
        switch (round % 3) {
        case 0: XDisplay::key(run.window, "Escape"); break;
        case 1: XDisplay::key(run.window, "alt+F4"); break;
        case 2: XDisplay::close(run.window); break;
        }
        // ASSERT stops the soak at the first bad round, which the trace names; a hang shows up as
        // this wait failing.
        ASSERT_TRUE(run.program->waitForExit(15000));
        ASSERT_EQ(run.program->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(run.program->exitCode(), 0) << run.program->errors().toStdString();
    }
}

} // namespace
