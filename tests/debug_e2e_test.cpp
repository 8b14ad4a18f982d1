#include "support/programrun.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QColor>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <functional>
#include <string>

namespace {

// A test production whose picture tells its inputs: the left half shows iFrame (red is
// the low byte, green the high byte), the right half iTime (green the whole seconds,
// blue the fraction).
const char *const GoodShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform int iFrame;
void main() {
    if (gl_FragCoord.x < iResolution.x * 0.5)
        gl_FragColor = vec4(float(iFrame % 256) / 255.0, float(iFrame / 256) / 255.0, 0.0, 1.0);
    else
        gl_FragColor = vec4(0.0, floor(iTime) / 255.0, fract(iTime), 1.0);
})";

const char *const BrokenShader = "#version 130\nvoid main() {\n    gl_FragColor = vec4(notDeclared);\n}\n";

struct Picture {
    int frame = -1;
    double time = -1.0;
    QColor corner;
};

Picture look()
{
    Picture picture;
    const QColor left = XDisplay::pixel(900, 1060);
    const QColor right = XDisplay::pixel(1900, 1060);
    picture.frame = left.red() + 256 * left.green();
    picture.time = right.green() + right.blue() / 255.0;
    picture.corner = right;
    return picture;
}

// Looks at the screen until the condition holds; false when it never did.
bool waitUntil(const std::function<bool(const Picture &)> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (condition(look()))
            return true;
        QThread::msleep(30);
    } while (!deadline.hasExpired());
    return false;
}

class DebugEndToEnd : public testing::Test
{
protected:
    void start(const char *shader)
    {
        program = std::make_unique<ProgramRun>();
        program->writeResource("graphics.frag", shader);
        Tone::make(program->resources() / "track.mp3", 20.0);
        program->start();
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program->errors().toStdString();
        XDisplay::key(*launcher, "alt+d");
        XDisplay::key(*launcher, "alt+w");
        XDisplay::key(*launcher, "alt+s");
        const auto playerWindow = XDisplay::waitForWindow("^Morvelin by Pallisto$");
        ASSERT_TRUE(playerWindow) << program->errors().toStdString();
        player = *playerWindow;
        const auto controlWindow = XDisplay::waitForWindow("^Morvelin - Control$");
        ASSERT_TRUE(controlWindow) << program->errors().toStdString();
        control = *controlWindow;
        // Without a window manager the stay-on-top hint has no one to keep it on top.
        XDisplay::raise(control);
    }

    void writeShader(const char *shader) { program->writeResource("graphics.frag", shader); }

    void expectExitZero()
    {
        ASSERT_TRUE(program->waitForExit(15000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    }

    std::unique_ptr<ProgramRun> program;
    XDisplay::Window player = 0;
    XDisplay::Window control = 0;
};

TEST_F(DebugEndToEnd, BrokenShaderShowsTheErrorScreenUntilF5LoadsTheFixedOne)
{
    start(BrokenShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.corner == QColor(255, 0, 0); }))
        << program->errors().toStdString();
    // The log, yellow on red, from the top-left of the window down.
    const QImage screen = XDisplay::screenshot();
    int yellow = 0;
    for (int y = 40; y < 160; ++y)
        for (int x = 640; x < 1200; ++x) {
            const QColor c = screen.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
        }
    EXPECT_GT(yellow, 50);

    // The control window is disabled: its Reset shortcut does not start the music.
    XDisplay::key(control, "ctrl+r");
    writeShader(GoodShader);
    XDisplay::key(player, "F5");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.corner != QColor(255, 0, 0); }));
    const Picture loaded = look();
    EXPECT_LT(loaded.frame, 240);   // restarted at 0 a moment ago
    EXPECT_EQ(loaded.time, 0.0);

    // Loaded, the control window works: Reset plays the music from the start.
    XDisplay::raise(control);
    XDisplay::key(control, "ctrl+r");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.2; }));

    XDisplay::key(player, "Escape");
    expectExitZero();
    EXPECT_TRUE(program->output().startsWith("Shader compiler errored:\n")) << program->output().toStdString();
    EXPECT_TRUE(program->output().contains("notDeclared")) << program->output().toStdString();
}

TEST_F(DebugEndToEnd, ReloadPauseSeekAndReset)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 1.0 && p.frame > 120; }));

    // F5 with a good shader restarts the frame counter and leaves the music alone.
    const Picture before = look();
    XDisplay::key(player, "F5");
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return p.frame < before.frame; }));
    EXPECT_GE(look().time, before.time);

    // Space freezes the time while the frames go on.
    XDisplay::key(player, "space");
    Picture paused = look();
    // Paused once a new frame shows the same time as the one before it.
    ASSERT_TRUE(waitUntil([&](const Picture &p) {
        const bool settled = p.time == paused.time && p.frame != paused.frame;
        paused = p;
        return settled;
    }));
    const int frame = paused.frame;
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return p.frame > frame + 20; }));
    EXPECT_NEAR(look().time, paused.time, 0.005);

    // Dragging the slider moves the picture's time (the music stays paused).
    XDisplay::raise(control);
    const int handle = 16 + int(608 * paused.time / 20.0);
    XDisplay::drag(control, handle, 87, 320);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 8.0 && p.time < 12.0; }))
        << "time " << look().time;

    // Reset returns to 0 and keeps the music paused; Space plays on from there.
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time < 0.05; }));
    XDisplay::key(player, "space");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.3 && p.time < 5.0; }));

    XDisplay::key(player, "Escape");
    expectExitZero();
}

TEST_F(DebugEndToEnd, ClosingTheControlWindowEndsTheRun)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; }));
    XDisplay::close(control);
    expectExitZero();
    EXPECT_FALSE(XDisplay::exists(player));
}

TEST_F(DebugEndToEnd, CtrlQInTheRenderWindowEndsTheRun)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; }));
    XDisplay::key(player, "ctrl+q");
    expectExitZero();
}

// Hundreds of reloads, good and broken in turn, leave the process's memory where it was
// and raise no OpenGL error.
TEST_F(DebugEndToEnd, FiveHundredReloadsDoNotGrow)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; }));
    const auto residentKiB = [this] {
        std::ifstream status("/proc/" + std::to_string(program->pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1L;
    };
    const auto reload = [&](bool good) {
        writeShader(good ? GoodShader : BrokenShader);
        XDisplay::key(player, "F5");
        return waitUntil([good](const Picture &p) { return (p.corner == QColor(255, 0, 0)) != good; }, 10000);
    };
    long warm = 0;
    for (int round = 0; round < 500; ++round) {
        ASSERT_TRUE(reload(round % 2 == 1)) << "reload " << round;
        if (round == 49)
            warm = residentKiB();
    }
    const long after = residentKiB();
    std::cout << "resident memory: " << warm << " KiB after 50 reloads, " << after << " KiB after 500\n";
    EXPECT_LT(after - warm, 8 * 1024) << "resident " << warm << " KiB after 50 reloads, " << after << " after 500";
    XDisplay::key(player, "Escape");
    expectExitZero();
    EXPECT_FALSE(program->errors().contains("OpenGL error")) << program->errors().toStdString();
}

} // namespace
