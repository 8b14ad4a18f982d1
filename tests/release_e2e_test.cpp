#include "support/programrun.h"
#include "support/xdisplay.h"

#include <QColor>
#include <QThread>
#include <gtest/gtest.h>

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

struct Started {
    std::unique_ptr<ProgramRun> program;
    XDisplay::Window window = 0;
};

// The program with the test production, started from its launcher in Release mode.
Started startRelease(const std::string &shader = TestShader)
{
    Started run;
    run.program = std::make_unique<ProgramRun>();
    run.program->writeResource("graphics.frag", shader);
    run.program->start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    EXPECT_TRUE(launcher) << run.program->errors().toStdString();
    if (!launcher)
        return run;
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
    const auto corner = [] {
        const QImage screen = XDisplay::screenshot();
        return screen.pixelColor(4, screen.height() - 4).red();
    };
    int changes = 0;
    int last = corner();
    for (int attempt = 0; attempt < 400 && changes < count; ++attempt) {
        const int now = corner();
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
    ASSERT_TRUE(waitForFrames(2)) << run.program->errors().toStdString();
    EXPECT_EQ(XDisplay::geometry(run.window), QRect(0, 0, 1920, 1080));
    const QImage screen = XDisplay::screenshot();
    const QColor middle = screen.pixelColor(960, 540);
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
        EXPECT_EQ(run.program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.program->exitCode(), 0) << run.program->errors().toStdString();
    }
}

TEST(ReleaseEndToEnd, BrokenShaderEndsWithItsLogAndStatusOne)
{
    auto run = startRelease("#version 130\nvoid main() { gl_FragColor = vec4(missingThing); }\n");
    // The message box names the cause; Return dismisses it.
    const auto box = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(box) << run.program->errors().toStdString();
    XDisplay::key(*box, "Return");
    ASSERT_TRUE(run.program->waitForExit(15000));
    EXPECT_EQ(run.program->exitCode(), 1);
    const QString output = run.program->output();
    EXPECT_TRUE(output.startsWith("Shader compiler errored:\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("missingThing")) << output.toStdString();
    EXPECT_TRUE(run.program->errors().contains("graphics.frag")) << run.program->errors().toStdString();
}

TEST(ReleaseEndToEnd, BrokenMusicEndsWithAMessageAndStatusOne)
{
    ProgramRun program;
    program.writeResource("track.mp3", "this is not music");
    program.writeResource("graphics.frag", TestShader);
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher);
    XDisplay::key(*launcher, "alt+s");
    ASSERT_TRUE(XDisplay::waitForWindowGone(*launcher));
    const auto box = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(box) << program.errors().toStdString();
    XDisplay::key(*box, "Return");
    ASSERT_TRUE(program.waitForExit(15000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.errors().contains("track.mp3")) << program.errors().toStdString();
}

// Start and end the real program again and again, by every way out, without a crash or a hang.
TEST(ReleaseEndToEnd, SoakStartAndEndTwentyTimes)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto run = startRelease();
        ASSERT_NE(run.window, 0u);
        ASSERT_TRUE(waitForFrames(1));
        switch (round % 3) {
        case 0: XDisplay::key(run.window, "Escape"); break;
        case 1: XDisplay::key(run.window, "alt+F4"); break;
        case 2: XDisplay::close(run.window); break;
        }
        ASSERT_TRUE(run.program->waitForExit(15000));
        ASSERT_EQ(run.program->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(run.program->exitCode(), 0) << run.program->errors().toStdString();
    }
}

} // namespace
