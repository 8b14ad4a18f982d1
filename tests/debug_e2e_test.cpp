#include "support/debugwindows.h"
#include "support/programrun.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QColor>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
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

// Looks at the screen until the condition holds; false when it never did. Between looks
// the event loop runs, so the program's output is read as it comes: a pipe left full
// would stop the program at its next line (hundreds of reloads print some 60 KiB).
bool waitUntil(const std::function<bool(const Picture &)> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (condition(look()))
            return true;
        QTest::qWait(30);
    } while (!deadline.hasExpired());
    return false;
}

// The picture once its time stands still: a new frame shows the same time as the one
// before it. Empty when that does not happen in time.
std::optional<Picture> waitUntilStill()
{
    Picture last = look();
    const bool still = waitUntil([&](const Picture &p) {
        const bool same = p.time == last.time && p.frame != last.frame;
        last = p;
        return same;
    });
    return still ? std::optional(last) : std::nullopt;
}

class DebugEndToEnd : public testing::Test
{
protected:
    // The production's shader, its music (none for 0 seconds), and other files of its
    // resource folder by their path in it.
    void start(const std::string &shader, double musicSeconds = 20.0,
               const std::map<std::string, std::string> &files = {}, const QStringList &arguments = {})
    {
        program = std::make_unique<ProgramRun>();
        program->writeShader(shader);
        for (const auto &[name, text] : files)
            program->writeResource(name, text);
        if (musicSeconds > 0.0)
            Tone::make(program->resources() / "track.mp3", musicSeconds);
        else
            program->removeResource("track.mp3");
        program->start(arguments, {});
        const auto windows = DebugWindows::open();
        ASSERT_TRUE(windows) << program->errors().toStdString();
        player = windows->player;
        control = windows->control;
    }

    void writeShader(const std::string &shader) { program->writeShader(shader); }
    std::filesystem::path shaderFile() const { return program->resources() / "graphics.frag"; }

    // The timeline, found on the screen by its background inside the control window.
    QRect timeline()
    {
        const QRect window = XDisplay::geometry(control);
        const QImage screen = XDisplay::screenshot();
        QRect found;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                if (screen.pixelColor(x, y) == QColor(28, 30, 34))
                    found |= QRect(x - window.left(), y - window.top(), 1, 1);
        return found;
    }

    // The control window's menu and tool bar, above the timeline: where the Pause action's caption shows.
    QImage toolBar()
    {
        const QRect window = XDisplay::geometry(control);
        return XDisplay::screenshot().copy(window.left(), window.top(), window.width(), timeline().top());
    }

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

// The pixels of the error screen's log, yellow on red, from the top-left of the window down.
int yellowPixelsOfTheLog()
{
    const QImage screen = XDisplay::screenshot();
    int yellow = 0;
    for (int y = 40; y < 160; ++y)
        for (int x = 640; x < 1200; ++x) {
            const QColor c = screen.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
        }
    return yellow;
}

bool showsTheErrorScreen(const Picture &p)
{
    return p.corner == QColor(255, 0, 0);
}

TEST_F(DebugEndToEnd, BrokenShaderShowsTheErrorScreenUntilF5LoadsTheFixedOne)
{
    start(BrokenShader);
    ASSERT_TRUE(waitUntil(showsTheErrorScreen)) << program->errors().toStdString();
    EXPECT_GT(yellowPixelsOfTheLog(), 50);

    // The control window answers on the error screen too: its Reset starts the music,
    // which the fixed shader then shows playing.
    XDisplay::raise(control);
    XDisplay::key(control, "ctrl+r");
    writeShader(GoodShader);
    XDisplay::key(player, "F5");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return !showsTheErrorScreen(p); }));
    EXPECT_LT(look().frame, 240);   // restarted at 0 a moment ago
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.2; }))
        << "the music did not start: the control window did not answer on the error screen";

    XDisplay::key(player, "Escape");
    expectExitZero();
    EXPECT_TRUE(program->output().startsWith("Shader compiler errored:\n")) << program->output().toStdString();
    EXPECT_TRUE(program->output().contains("notDeclared")) << program->output().toStdString();
}

// "#line" may number the lines beyond what an int holds, and the log then names such a
// line: the log shows on the error screen like any other, and the run goes on.
TEST_F(DebugEndToEnd, ErrorOnALineNumberedBeyondAnIntShowsTheErrorScreen)
{
    start("#version 130\n#line 4000000000\nvoid main() {\n    gl_FragColor = vec4(notDeclared);\n}\n");
    ASSERT_TRUE(waitUntil(showsTheErrorScreen)) << program->errors().toStdString();
    EXPECT_GT(yellowPixelsOfTheLog(), 50);

    XDisplay::key(player, "Escape");
    expectExitZero();
    // The error is on the third line "#line" numbered.
    EXPECT_TRUE(program->output().contains("4000000002")) << program->output().toStdString();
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
    const std::optional<Picture> paused = waitUntilStill();
    ASSERT_TRUE(paused);
    const int frame = paused->frame;
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return p.frame > frame + 20; }));
    EXPECT_NEAR(look().time, paused->time, 0.005);

    // Dragging the slider moves the picture's time (the music stays paused).
    XDisplay::raise(control);
    const int handle = 16 + int(608 * paused->time / 20.0);
    XDisplay::drag(control, handle, timeline().bottom() + 14, 320);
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

// As the music plays, the timeline's strip of frame times fills in behind the play
// position, each column in one of the budget's colours.
TEST_F(DebugEndToEnd, FrameTimeStripFillsAsTheMusicPlays)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 3.0; }));
    XDisplay::raise(control);
    const QRect area = timeline();
    const QRect window = XDisplay::geometry(control);
    const QImage screen = XDisplay::screenshot();
    const QColor budgetColours[] = {QColor(60, 170, 80), QColor(235, 160, 30), QColor(225, 60, 50)};
    const auto measured = [&](int x) {
        const QColor c = screen.pixelColor(window.left() + x, window.top() + area.bottom() - 1);
        return std::find(std::begin(budgetColours), std::end(budgetColours), c) != std::end(budgetColours);
    };
    // The first seconds of the twenty have been played and measured; the last have not.
    int played = 0;
    for (int x = area.left() + 2; x < area.left() + area.width() / 10; ++x)
        played += measured(x);
    EXPECT_GT(played, area.width() / 20);
    EXPECT_FALSE(measured(area.right() - 2));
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
        return waitUntil([good](const Picture &p) { return showsTheErrorScreen(p) != good; }, 10000);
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

// A shader whose whole picture is one colour: red n of 255. The marker tells which save shows.
std::string markerShader(int n)
{
    return "#version 130\nvoid main() {\n    gl_FragColor = vec4(" + std::to_string(n) + ".0 / 255.0, 0.0, 1.0, 1.0);\n}\n";
}

bool showsMarker(int n)
{
    return waitUntil([n](const Picture &p) { return p.corner == QColor(n, 0, 255); }, 10000);
}

// Saved by each kind of editor, the picture changes without F5; deleted, the error screen
// shows; back, the picture again.
TEST_F(DebugEndToEnd, EverySaveReloadsWithoutF5)
{
    start(markerShader(10));
    ASSERT_TRUE(showsMarker(10)) << program->errors().toStdString();
    const std::filesystem::path file = shaderFile();
    struct Save
    {
        const char *name;
        std::function<void(const std::string &)> write;
    };
    const Save saves[] = {
        {"written in place",
         [&](const std::string &text) {
             std::fstream stream(file, std::ios::in | std::ios::out);
             stream << text;
         }},
        {"truncated and written",
         [&](const std::string &text) {
             std::ofstream stream(file, std::ios::trunc);
             stream.flush();
             stream << text;
         }},
        {"a temporary file renamed over it",
         [&](const std::string &text) {
             std::ofstream(file.string() + ".tmp") << text;
             std::filesystem::rename(file.string() + ".tmp", file);
         }},
        {"sed -i",
         [&](const std::string &text) {
             const std::string command = "sed -i 's|vec4([0-9]*|vec4(" + text.substr(text.find("vec4(") + 5, 2)
                                         + "|' '" + file.string() + "'";
             ASSERT_EQ(std::system(command.c_str()), 0);
         }},
        {"the old file renamed away, a new one written",
         [&](const std::string &text) {
             std::filesystem::rename(file, file.string() + "~");
             std::ofstream(file) << text;
         }},
    };
    int marker = 20;
    for (const Save &save : saves) {
        SCOPED_TRACE(save.name);
        save.write(markerShader(marker));
        EXPECT_TRUE(showsMarker(marker)) << "corner " << look().corner.name().toStdString();
        marker += 10;
    }

    std::filesystem::remove(file);
    EXPECT_TRUE(waitUntil(showsTheErrorScreen, 10000)) << "no error screen for the missing file";
    writeShader(markerShader(90));
    EXPECT_TRUE(showsMarker(90));

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// The files the shader includes reload it when saved, as the shader itself does; an error
// in one shows on the error screen under its own name. The files watched follow each
// build: a file newly included reloads too.
TEST_F(DebugEndToEnd, SavingAnIncludedFileReloads)
{
    const auto colour = [](int n) {
        return "vec4 colour() { return vec4(" + std::to_string(n) + ".0 / 255.0, 0.0, 1.0, 1.0); }\n";
    };
    start("#version 130\n#include \"lib/colour.glsl\"\nvoid main() {\n    gl_FragColor = colour();\n}\n", 20.0,
          {{"lib/colour.glsl", colour(10)}, {"lib/other.glsl", colour(50)}});
    ASSERT_TRUE(showsMarker(10)) << program->errors().toStdString();
    program->writeResource("lib/colour.glsl", colour(20));
    EXPECT_TRUE(showsMarker(20));

    program->writeResource("lib/colour.glsl", "vec4 colour() {\n    return vec4(notDeclared);\n}\n");
    EXPECT_TRUE(waitUntil(showsTheErrorScreen, 10000)) << "no error screen for the included file's error";
    EXPECT_GT(yellowPixelsOfTheLog(), 50);
    program->writeResource("lib/colour.glsl", colour(30));
    EXPECT_TRUE(showsMarker(30));

    writeShader("#version 130\n#include \"lib/other.glsl\"\nvoid main() {\n    gl_FragColor = colour();\n}\n");
    EXPECT_TRUE(showsMarker(50));
    program->writeResource("lib/other.glsl", colour(60));
    EXPECT_TRUE(showsMarker(60));

    XDisplay::key(player, "Escape");
    expectExitZero();
    EXPECT_TRUE(program->output().contains("lib/colour.glsl:2:")) << program->output().toStdString();
}

// passes.ini is watched from the start, though the production has none yet: once written,
// its passes draw; a pass's shader saved reloads; the keys and the pointer of the render
// window reach the passes, Space among them; passes.ini saved broken
// shows the error screen until it is saved fixed.
TEST_F(DebugEndToEnd, PassesIniIsWatchedAndItsPassesReadTheKeysAndThePointer)
{
    start(markerShader(10));
    ASSERT_TRUE(showsMarker(10)) << program->errors().toStdString();
    // Red: 20, 10 more once K was pressed and 20 more once Space was; green: where the
    // left button was pressed, once released.
    const auto show = [](int base) {
        return "void mainImage(out vec4 c, in vec2 p) {\n"
               "    float k = texelFetch(iChannel0, ivec2(75, 2), 0).r;\n"
               "    float space = texelFetch(iChannel0, ivec2(32, 2), 0).r;\n"
               "    float x = iMouse.z < 0.0 ? -iMouse.z : 0.0;\n"
               "    c = vec4((" + std::to_string(base) + ".0 + 10.0 * k + 20.0 * space) / 255.0, x / 255.0, 1.0, 1.0);\n"
               "}\n";
    };
    const std::string passes = "[show]\nshader = passes/show.frag\nchannel0 = keyboard\n";
    program->writeResource("passes/show.frag", show(20));
    program->writeResource("passes.ini", passes);
    EXPECT_TRUE(showsMarker(20)) << "corner " << look().corner.name().toStdString();
    program->writeResource("passes/show.frag", show(30));
    EXPECT_TRUE(showsMarker(30)) << "corner " << look().corner.name().toStdString();

    XDisplay::key(player, "k");
    EXPECT_TRUE(showsMarker(40)) << "corner " << look().corner.name().toStdString();
    XDisplay::key(player, "space");
    EXPECT_TRUE(showsMarker(60)) << "corner " << look().corner.name().toStdString();
    const QRect window = XDisplay::geometry(player);
    XDisplay::click(player, 100, 500);
    const int x = 100 * 1920 / window.width();
    EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.corner == QColor(60, x, 255); }, 10000))
        << "corner " << look().corner.name().toStdString();

    program->writeResource("passes.ini", "[show]\nshader = passes/show.frag\nchannel0 = keyboard\nsize = 1/2\n");
    EXPECT_TRUE(waitUntil(showsTheErrorScreen, 10000)) << "no error screen for the broken passes.ini";
    EXPECT_GT(yellowPixelsOfTheLog(), 50);
    program->writeResource("passes.ini", passes);
    // The keys and the pointer are the window's: a load leaves them as they were.
    EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.corner == QColor(60, x, 255); }, 10000))
        << "corner " << look().corner.name().toStdString();

    XDisplay::key(player, "Escape");
    expectExitZero();
    EXPECT_TRUE(program->output().contains("passes.ini:1: the last pass")) << program->output().toStdString();
}

// Passes that read their previous frames: they stand still while the music does, each
// Right steps them one frame, a seek draws the history passes.ini declares before its
// target, and Home starts them afresh, showing the export's frames from 0. The picture's
// left half shows the count of frames its pass has added up, the right half iFrame.
TEST_F(DebugEndToEnd, PreviousFramePassesStandStillStepAndStartAfreshOnASeek)
{
    start(GoodShader, 20.0,
          {{"count.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                          "    c = texture(iChannel0, p / iResolution.xy) + 1.0;\n}\n"},
           {"show.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                         "    float n = p.x < iResolution.x * 0.5 ? texture(iChannel0, p / iResolution.xy).r : float(iFrame);\n"
                         "    c = vec4(mod(n, 256.0) / 255.0, floor(n / 256.0) / 255.0, 0.0, 1.0);\n}\n"},
           {"passes.ini", "history = 3\n[count]\nshader = count.frag\nchannel0 = pass count\n"
                          "[show]\nshader = show.frag\nchannel0 = pass count\n"}});
    const auto shown = [] {
        const QColor left = XDisplay::pixel(900, 1060);
        const QColor right = XDisplay::pixel(1900, 1060);
        return std::pair{left.red() + 256 * left.green(), right.red() + 256 * right.green()};
    };
    const auto showsSoon = [&](std::pair<int, int> expected) {
        QDeadlineTimer deadline(10000);
        while (shown() != expected && !deadline.hasExpired())
            QTest::qWait(30);
        return shown() == expected;
    };
    const auto describe = [&] {
        const auto [count, frame] = shown();
        return "count " + std::to_string(count) + ", iFrame " + std::to_string(frame);
    };

    // Not started yet: frame 0, drawn once.
    ASSERT_TRUE(showsSoon({1, 0})) << describe() << program->errors().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(shown(), std::pair(1, 0)) << "the passes ran on while the music stood";
    for (int step = 1; step <= 3; ++step) {
        XDisplay::key(player, "Right");
        EXPECT_TRUE(showsSoon({step + 1, step})) << "Right " << step << ": " << describe();
    }
    // A bar on (122 beats a minute): frame 3 + 118 = 121, after 118 to 120.
    XDisplay::key(player, "Page_Down");
    EXPECT_TRUE(showsSoon({4, 121})) << describe();
    XDisplay::key(player, "Home");
    EXPECT_TRUE(showsSoon({1, 0})) << describe();

    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([&](const Picture &) { return shown().first > 30; })) << describe();
    XDisplay::key(player, "space");
    ASSERT_TRUE(waitUntil([&](const Picture &) {
        const auto before = shown();
        QTest::qWait(200);
        return shown() == before;
    })) << "the passes never stood still after Space";
    const auto paused = shown();
    QTest::qWait(300);
    EXPECT_EQ(shown(), paused);

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// A sync file saved broken after a good load: the production's program is still bound
// when the error screen draws, yet its text shows in yellow, and none of the shader's
// colour. Saved fixed, the picture comes back.
TEST_F(DebugEndToEnd, BrokenSyncFileAfterAGoodLoadShowsTheErrorScreensText)
{
    start(markerShader(40));
    ASSERT_TRUE(showsMarker(40)) << program->errors().toStdString();

    program->writeResource("sync.rocket", "<sync rows=\"100\">\n<tracks>\n<track name=\"level\">\n"
                                          "<key row=\"4\" value=\"1\" interpolation=\"7\"/>\n</track>\n"
                                          "</tracks>\n</sync>\n");
    ASSERT_TRUE(waitUntil(showsTheErrorScreen, 10000)) << "no error screen for the broken sync file";
    // The render window's pixels of the text's yellow, and of the shader's colour.
    struct Seen
    {
        int text = 0;
        int shader = 0;
    };
    const auto seeWindow = [this] {
        const QImage window = XDisplay::screenshot().copy(XDisplay::geometry(player));
        Seen seen;
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x) {
                const QColor c = window.pixelColor(x, y);
                seen.text += c.red() > 200 && c.green() > 200 && c.blue() < 80;
                seen.shader += c == QColor(40, 0, 255);
            }
        return seen;
    };
    QDeadlineTimer deadline(10000);
    Seen seen = seeWindow();
    while ((seen.text <= 50 || seen.shader > 0) && !deadline.hasExpired()) {
        QTest::qWait(30);
        seen = seeWindow();
    }
    EXPECT_GT(seen.text, 50) << "the error screen's text does not show";
    EXPECT_EQ(seen.shader, 0) << "the shader's colour shows on the error screen";
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->output().contains("sync.rocket:4:"); }, 10000))
        << program->output().toStdString();

    program->writeResource("sync.rocket", "<sync rows=\"100\"><tracks/></sync>");
    EXPECT_TRUE(showsMarker(40)) << "the picture did not come back";

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// Space in the render window pauses the music; the control window says so, and its P resumes.
TEST_F(DebugEndToEnd, SpaceThenPResumesAndTheCaptionFollows)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.3; }));
    const QImage playing = toolBar();

    XDisplay::key(player, "space");
    ASSERT_TRUE(waitUntilStill());
    XDisplay::raise(control);
    QDeadlineTimer deadline(5000);
    while (toolBar() == playing && !deadline.hasExpired())
        QThread::msleep(30);
    EXPECT_NE(toolBar(), playing) << "the caption did not change to Resume";

    XDisplay::key(control, "p");
    const double from = look().time;
    EXPECT_TRUE(waitUntil([from](const Picture &p) { return p.time > from + 0.3; })) << "P did not resume";
    deadline = QDeadlineTimer(5000);
    while (toolBar() != playing && !deadline.hasExpired())
        QThread::msleep(30);
    EXPECT_EQ(toolBar(), playing) << "the caption did not go back to Pause";

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// A three-second music played to its end waits there: Home, a seek on the timeline and
// Space each play again.
TEST_F(DebugEndToEnd, AfterTheEndTheMusicPlaysAgain)
{
    start(GoodShader, 3.0);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    const auto playToTheEnd = [&] {
        EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time >= 2.999; }, 10000)) << look().time;
        // Stays there: the frames go on, the time does not.
        const Picture end = look();
        EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.frame > end.frame + 10; }));
        EXPECT_EQ(look().time, end.time);
    };
    XDisplay::key(control, "ctrl+r");
    playToTheEnd();

    XDisplay::key(player, "Home");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.2 && p.time < 2.0; })) << "Home: " << look().time;
    playToTheEnd();

    // A click a third of the way along the timeline: from 1 s on.
    XDisplay::raise(control);
    const QRect line = timeline();
    ASSERT_GT(line.width(), 100);
    XDisplay::click(control, line.left() + line.width() / 3, line.center().y());
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 1.2 && p.time < 2.5; })) << "seek: " << look().time;
    playToTheEnd();

    XDisplay::key(player, "space");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.2 && p.time < 2.0; })) << "Space: " << look().time;

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// A production without music runs its length (production.ini's) on a clock of its own:
// Space pauses it, the timeline seeks it, and at its end it waits as music does until
// Space plays it again from the start.
TEST_F(DebugEndToEnd, WithoutMusicTheOwnClockPausesSeeksAndEnds)
{
    start(GoodShader, 0.0, {{"production.ini", "title=Morvelin by Pallisto\nlength=3\n"}});
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    EXPECT_TRUE(waitUntilStill()) << "the clock ran before Reset";
    EXPECT_EQ(look().time, 0.0);
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.3; })) << "Reset did not start the clock";

    XDisplay::key(player, "space");
    const std::optional<Picture> paused = waitUntilStill();
    ASSERT_TRUE(paused) << "Space did not pause the clock";
    const int frame = paused->frame;
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return p.frame > frame + 20; }));
    EXPECT_EQ(look().time, paused->time);

    // A click a third of the way along the timeline: 1 s, still paused.
    XDisplay::raise(control);
    const QRect line = timeline();
    ASSERT_GT(line.width(), 100);
    XDisplay::click(control, line.left() + line.width() / 3, line.center().y());
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.9 && p.time < 1.15; })) << "seek: " << look().time;
    const std::optional<Picture> sought = waitUntilStill();
    ASSERT_TRUE(sought) << "the seek started the clock";

    // Played on, it stops at its end and stays there while the frames go on.
    XDisplay::key(player, "space");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time >= 2.999; }, 10000)) << look().time;
    const Picture end = look();
    EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.frame > end.frame + 10; }));
    EXPECT_EQ(look().time, end.time);

    XDisplay::key(player, "space");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.2 && p.time < 2.0; })) << "Space: " << look().time;

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// iTime in 600ths of a second, red the low byte and green the high byte, over the whole
// picture; blue counts the frames.
const char *const TimeShader = R"(#version 130
uniform float iTime;
uniform int iFrame;
void main() {
    float v = floor(iTime * 600.0 + 0.5);
    gl_FragColor = vec4(mod(v, 256.0) / 255.0, floor(v / 256.0) / 255.0, float(iFrame % 256) / 255.0, 1.0);
})";

// The time in ticks once it has stood still over a few new frames; -1 if it never did.
int settledTicks()
{
    const auto read = [] {
        const QColor c = XDisplay::pixel(1900, 1060);
        return std::pair{c.red() + 256 * c.green(), c.blue()};
    };
    auto [ticks, frame] = read();
    int framesStill = 0;
    QDeadlineTimer deadline(10000);
    while (framesStill < 4 && !deadline.hasExpired()) {
        QThread::msleep(15);
        const auto [nowTicks, nowFrame] = read();
        if (nowTicks != ticks)
            framesStill = 0;
        else if (nowFrame != frame)
            ++framesStill;
        ticks = nowTicks;
        frame = nowFrame;
    }
    return framesStill >= 4 ? ticks : -1;
}

TEST_F(DebugEndToEnd, KeysStepByFrameBeatAndBar)
{
    start(TimeShader);
    ASSERT_EQ(settledTicks(), 0) << program->errors().toStdString();
    XDisplay::key(control, "ctrl+r");
    ASSERT_TRUE(waitUntil([](const Picture &) { return XDisplay::pixel(1900, 1060).green() >= 3; }))
        << "the music did not play";

    // Right pauses the playing music and steps one frame, Left steps back: 10 ticks exactly.
    XDisplay::key(player, "Right");
    int before = settledTicks();
    ASSERT_GT(before, 700) << "Right did not pause the music";
    const double bar = 4 * 60.0 / 122.0 * 600.0;
    const std::pair<const char *, double> steps[] = {
        {"Right", 10.0}, {"Right", 10.0}, {"Left", -10.0}, {"Page_Down", bar}, {"shift+Left", -bar / 4},
        {"shift+Right", bar / 4}, {"Page_Up", -bar},
    };
    for (const auto &[key, ticks] : steps) {
        SCOPED_TRACE(key);
        XDisplay::key(player, key);
        QDeadlineTimer deadline(5000);
        int after = settledTicks();
        while (after == before && !deadline.hasExpired())
            after = settledTicks();
        if (std::abs(ticks) == 10.0)
            EXPECT_EQ(after - before, int(ticks));
        else
            EXPECT_NEAR(after - before, ticks, 1.0);
        before = after;
    }

    XDisplay::key(player, "Home");
    QDeadlineTimer deadline(5000);
    while (settledTicks() != 0 && !deadline.hasExpired()) {
    }
    EXPECT_EQ(settledTicks(), 0);

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// Where each pixel lies in the picture drawn: red and green the fraction across and up,
// blue a 16th of iResolution's width.
const char *const PlaceShader = R"(#version 130
uniform vec2 iResolution;
void main() {
    gl_FragColor = vec4(gl_FragCoord.xy / iResolution, iResolution.x / 16.0 / 255.0, 1.0);
})";

// The render window's pixel at (x, y) of the window.
QColor windowPixel(XDisplay::Window window, int x, int y)
{
    const QRect area = XDisplay::geometry(window);
    return XDisplay::pixel(area.left() + x, area.top() + y);
}

// Yellow pixels of the error screen's text in the render window's top 100 rows, where the
// control window does not cover them.
int yellowPixelsIn(XDisplay::Window window, XDisplay::Window control)
{
    const QRect area = XDisplay::geometry(window);
    const QRect covered = XDisplay::geometry(control);
    const QImage screen = XDisplay::screenshot();
    int yellow = 0;
    for (int y = area.top(); y < area.top() + std::min(area.height(), 100); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            yellow += !covered.contains(x, y) && c.red() > 200 && c.green() > 200 && c.blue() < 80;
        }
    return yellow;
}

// Resized, the window is filled by the picture at once, drawn at its new size (its
// corners are the picture's, iResolution the new width); the error screen shows its text
// in the resized window's corner, not only its red.
TEST_F(DebugEndToEnd, ResizedWindowIsFilledByThePictureAndTheErrorScreensText)
{
    start(PlaceShader);
    const auto corners = [this] {
        const QRect area = XDisplay::geometry(player);
        return std::pair{windowPixel(player, 0, area.height() - 1), windowPixel(player, area.width() - 1, 0)};
    };
    const auto fills = [&](int width) {
        const auto [bottomLeft, topRight] = corners();
        return bottomLeft.red() < 2 && bottomLeft.green() < 2 && topRight.red() > 253 && topRight.green() > 253 &&
               std::abs(topRight.blue() - width / 16) <= 1;
    };
    const auto describe = [&] {
        const auto [bottomLeft, topRight] = corners();
        return "window " + std::to_string(XDisplay::geometry(player).width()) + "x" +
               std::to_string(XDisplay::geometry(player).height()) + ", bottom left " +
               bottomLeft.name().toStdString() + ", top right " + topRight.name().toStdString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fills(1920); }, 20000)) << describe() << program->errors().toStdString();

    XDisplay::resize(player, 800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDisplay::geometry(player).size() == QSize(800, 600); }, 10000))
        << describe();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fills(800); }, 10000)) << describe();

    writeShader(BrokenShader);
    XDisplay::key(player, "F5");
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowPixel(player, 799, 599) == QColor(255, 0, 0); }, 10000))
        << describe();
    EXPECT_TRUE(QTest::qWaitFor([&] { return yellowPixelsIn(player, control) > 50; }, 10000))
        << "the error screen shows no text at the new size";

    // Larger again, while the error screen shows: its text moves to the new corner, and
    // the fixed shader fills the window.
    XDisplay::resize(player, 1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDisplay::geometry(player).size() == QSize(1000, 700); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return yellowPixelsIn(player, control) > 50; }, 10000))
        << "the error screen shows no text after the second resize";
    writeShader(PlaceShader);
    XDisplay::key(player, "F5");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fills(1000); }, 10000)) << describe();

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// The control window's status line, where the position shows: its pixels as they are.
QImage statusLine(XDisplay::Window control)
{
    const QRect window = XDisplay::geometry(control);
    return XDisplay::screenshot().copy(window.left(), window.bottom() - 20, window.width() / 2, 20);
}

// While the error screen shows, the music plays on and the control window follows it:
// its status line changes as the position moves.
TEST_F(DebugEndToEnd, ControlWindowFollowsTheMusicBehindTheErrorScreen)
{
    start(BrokenShader);
    ASSERT_TRUE(waitUntil(showsTheErrorScreen)) << program->errors().toStdString();
    XDisplay::raise(control);
    XDisplay::key(control, "ctrl+r");
    // The position is written with two decimals: a few tenths of a second change it.
    QImage seen = statusLine(control);
    int changes = 0;
    QDeadlineTimer deadline(10000);
    while (changes < 3 && !deadline.hasExpired()) {
        QTest::qWait(300);
        const QImage now = statusLine(control);
        changes += now != seen;
        seen = now;
    }
    EXPECT_GE(changes, 3) << "the status line stood still behind the error screen";
    XDisplay::key(player, "Escape");
    expectExitZero();
}

// Nothing starts the music by itself, but the caption says what a press will do: Play.
// Space plays from where the position stands (a bar on, after Page Down), and the caption
// reads Pause; Space again pauses, and it reads Resume.
TEST_F(DebugEndToEnd, SpacePlaysMusicNeverStartedFromThePositionAndTheCaptionSaysPlayFirst)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    XDisplay::key(player, "Page_Down");
    const double bar = 4 * 60.0 / 122.0;
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return std::abs(p.time - bar) < 0.02; })) << look().time;
    ASSERT_TRUE(waitUntilStill()) << "the music started by itself";
    XDisplay::raise(control);
    const QImage play = toolBar();

    XDisplay::key(player, "space");
    EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.time > bar + 0.3; })) << "Space did not play: " << look().time;
    XDisplay::raise(control);
    QDeadlineTimer deadline(5000);
    while (toolBar() == play && !deadline.hasExpired())
        QTest::qWait(30);
    const QImage pause = toolBar();
    EXPECT_NE(pause, play) << "the caption stayed as it was";

    XDisplay::key(player, "space");
    ASSERT_TRUE(waitUntilStill()) << "Space did not pause";
    XDisplay::raise(control);
    deadline = QDeadlineTimer(5000);
    while (toolBar() == pause && !deadline.hasExpired())
        QTest::qWait(30);
    EXPECT_NE(toolBar(), pause);
    EXPECT_NE(toolBar(), play) << "paused, the caption reads as before the music was started";

    XDisplay::key(player, "Escape");
    expectExitZero();
}

// The control window's P plays music never started too.
TEST_F(DebugEndToEnd, PInTheControlWindowPlaysMusicNeverStarted)
{
    start(GoodShader);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.frame > 0; })) << program->errors().toStdString();
    XDisplay::raise(control);
    XDisplay::key(control, "p");
    EXPECT_TRUE(waitUntil([](const Picture &p) { return p.time > 0.3; })) << "P did not play: " << look().time;
    XDisplay::key(player, "Escape");
    expectExitZero();
}

// Where each pixel lies in the picture drawn, in pixels: red and green gl_FragCoord.x
// (its low and high byte), blue a 16th of iResolution's width.
const char *const PixelShader = R"(#version 130
uniform vec2 iResolution;
void main() {
    float x = floor(gl_FragCoord.x);
    gl_FragColor = vec4(mod(x, 256.0) / 255.0, floor(x / 256.0) / 255.0, iResolution.x / 16.0 / 255.0, 1.0);
})";

// --render-scale 2: the picture is drawn at half the window's width and height
// (iResolution 960 wide in a window of 1920) and fills the window, each pixel drawn shown
// as two by two of the window's. F6 changes the scale while the run goes on.
TEST_F(DebugEndToEnd, RenderScaleDrawsSmallerAndFillsTheWindow)
{
    start(PixelShader, 20.0, {}, {"--render-scale", "2"});
    const auto drawnX = [this](int x, int y) {
        const QColor c = windowPixel(player, x, y);
        return std::pair{c.red() + 256 * c.green(), c.blue() * 16};
    };
    const QRect area = XDisplay::geometry(player);
    ASSERT_EQ(area.size(), QSize(1920, 1080));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawnX(1919, 0) == std::pair(959, 960); }, 20000))
        << "top right shows drawn x " << drawnX(1919, 0).first << " of a width " << drawnX(1919, 0).second
        << program->errors().toStdString();
    const std::pair<QPoint, int> samples[] = {
        {{0, 1079}, 0}, {{1, 1079}, 0}, {{2, 500}, 1}, {{1000, 540}, 500}, {{1001, 0}, 500}, {{1918, 1079}, 959}};
    for (const auto &[point, x] : samples) {
        SCOPED_TRACE(point.x());
        EXPECT_EQ(drawnX(point.x(), point.y()), std::pair(x, 960));
    }

    // F6 turns it to a quarter, then back to the whole window.
    XDisplay::key(player, "F6");
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnX(1919, 0) == std::pair(479, 480); }, 10000))
        << "F6: drawn x " << drawnX(1919, 0).first << " of a width " << drawnX(1919, 0).second;
    EXPECT_EQ(drawnX(1000, 540), std::pair(250, 480));
    XDisplay::key(player, "F6");
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnX(1919, 0) == std::pair(1919, 1920); }, 10000))
        << "F6 again: drawn x " << drawnX(1919, 0).first << " of a width " << drawnX(1919, 0).second;
    XDisplay::key(player, "Escape");
    expectExitZero();
}

// One current row for every edit, in the real program: a double click on the curve seeks
// three quarters into a row and keys that row; a value typed into the Value cell then keys
// the same row, replacing it, rather than a second key on the neighbouring row. Rows of two
// seconds (30 beats a minute, a row each) make the quarter many pixels wide.
TEST_F(DebugEndToEnd, DoubleClickOnTheCurveAndTheValueCellKeyTheSameRow)
{
    start("#version 130\nuniform float level;\nvoid main() { gl_FragColor = vec4(level, 0.0, 1.0, 1.0); }\n", 20.0,
          {{"production.ini", "title=Morvelin by Pallisto\nbpm=30\nrows_per_beat=1\n"},
           {"sync.rocket", "<sync rows=\"16\"><tracks><track name=\"level\">"
                           "<key row=\"0\" value=\"0\" interpolation=\"0\"/></track></tracks></sync>"}});
    // The window takes no edits while the shader loads: its status line, written for each
    // frame shown, tells that the load is over.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage status = statusLine(control);
        int text = 0;
        for (int y = 0; y < status.height(); ++y)
            for (int x = 0; x < status.width(); ++x)
                text += qGray(status.pixel(x, y)) < 100;
        return text > 20;
    }, 20000)) << "no frame shown" << program->errors().toStdString();
    XDisplay::raise(control);
    const QRect area = timeline();
    ASSERT_GT(area.width(), 300);
    // 13.5 s: row 6.75.
    XDisplay::doubleClick(control, area.left() + int(area.width() * 13.5 / 20.0), area.top() + 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDisplay::title(control) == "Morvelin - Control*"; }, 10000))
        << "the double click keyed nothing";

    // The list's one track is selected: its highlight, the first wide blue band below the
    // timeline, is where to click.
    const QRect window = XDisplay::geometry(control);
    const QImage screen = XDisplay::screenshot();
    int band = -1;
    for (int y = area.bottom() + 40; y < window.height() && band < 0; ++y) {
        int blue = 0;
        for (int x = 0; x < window.width(); ++x) {
            const QColor c = screen.pixelColor(window.left() + x, window.top() + y);
            blue += c.blue() > 150 && c.red() < 90 && c.green() > 100 && c.green() < 180;
        }
        if (blue > window.width() / 2)
            band = y;
    }
    ASSERT_GE(band, 0) << "no selected track in the list";
    XDisplay::click(control, window.width() / 4, band + 4);
    for (const char *key : {"0", "period", "2", "5", "Return"})
        XDisplay::key(control, key);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return std::abs(p.corner.red() - 64) <= 1; }, 10000))
        << "the typed value does not show: " << look().corner.name().toStdString();

    XDisplay::key(control, "ctrl+s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Saved the sync tracks"); }, 10000))
        << program->errors().toStdString();
    std::ifstream file(program->resources() / "sync.rocket");
    const std::string saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(saved.find("row=\"6\" value=\"0.25\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("row=\"7\""), std::string::npos) << "a second key on the next row: " << saved;

    XDisplay::key(player, "Escape");
    expectExitZero();
}

} // namespace
