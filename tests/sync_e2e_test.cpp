// The real program in debug mode against a sync editor written for the tests (TestEditor)
// over a real socket. The picture is read back from the screen, the saved file from disk,
// the export from the MP4 it writes.

#include "support/debugwindows.h"
#include "support/mediafile.h"
#include "support/programrun.h"
#include "support/testeditor.h"
#include "support/tone.h"
#include "support/xdisplay.h"
#include "sync/synctracks.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 20000;

// The left half shows the tracks (red: level, green: tint.x, blue: tint.y), the right
// half the time (green the whole seconds, blue the fraction).
const char *const SyncShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform float level;
uniform vec2 tint;
void main() {
    if (gl_FragCoord.x < iResolution.x * 0.5)
        gl_FragColor = vec4(level, tint.x, tint.y, 1.0);
    else
        gl_FragColor = vec4(0.0, floor(iTime) / 255.0, fract(iTime), 1.0);
})";

// 120 beats a minute of 4 rows: 8 rows a second, so row 60 is 7.5 s, the export's frame 450.
// The title keeps the render window's name, which the windows are found by.
const char *const Tempo = "title=Morvelin by Pallisto\nbpm=120\nrows_per_beat=4\n";

struct Picture
{
    QColor tracks;
    double time = -1.0;
};

Picture look()
{
    const QColor right = XDisplay::pixel(1900, 1060);
    return {XDisplay::pixel(100, 1060), right.green() + right.blue() / 255.0};
}

bool waitUntil(const std::function<bool(const Picture &)> &condition)
{
    QDeadlineTimer deadline(WaitMs);
    do {
        if (condition(look()))
            return true;
        QThread::msleep(30);
    } while (!deadline.hasExpired());
    return false;
}

bool near(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const Picture &p)
{
    return "tracks " + p.tracks.name().toStdString() + ", time " + std::to_string(p.time);
}

class SyncEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramRun>();
        program->writeShader(SyncShader);
        program->writeResource("production.ini", Tempo);
        program->removeResource("sync.rocket");
        Tone::make(program->resources() / "track.mp3", 20.0);
    }

    // Debug mode, windowed, chosen in the launcher as a person would.
    void startDebug(const QStringList &arguments = {})
    {
        program->start(arguments, {});
        const auto windows = DebugWindows::open();
        ASSERT_TRUE(windows) << program->errors().toStdString();
        player = windows->player;
        control = windows->control;
    }

    void quitAndExpectZero()
    {
        XDisplay::key(player, "Escape");
        ASSERT_TRUE(program->waitForExit(15000));
        EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    }

    // The play position's column in the control window's timeline, as a fraction of the
    // timeline's width: the one column of its colour between the timeline's edges.
    std::optional<double> timelinePosition()
    {
        const QRect window = XDisplay::geometry(control);
        const QImage screen = XDisplay::screenshot();
        int left = -1, right = -1, found = -1;
        for (int y = window.top(); y <= window.bottom() && found < 0; ++y) {
            left = right = -1;
            for (int x = window.left(); x <= window.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c == QColor(28, 30, 34) && left < 0)
                    left = x;
                if (c == QColor(28, 30, 34))
                    right = x;
                if (c == QColor(255, 200, 40) && found < 0 && left >= 0)
                    found = x;
            }
        }
        if (found < 0 || right <= left)
            return std::nullopt;
        return double(found - left) / (right - left);
    }

    // The control window's timeline, in the window's coordinates: where its background shows.
    QRect timelineArea()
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

    // The control window takes no edits while the shader loads: its status line, written
    // for each frame shown, tells that the load is over.
    bool waitForAFrameShown()
    {
        return QTest::qWaitFor([&] {
            const QRect window = XDisplay::geometry(control);
            const QImage status = XDisplay::screenshot().copy(window.left(), window.bottom() - 20, window.width() / 2, 20);
            int text = 0;
            for (int y = 0; y < status.height(); ++y)
                for (int x = 0; x < status.width(); ++x)
                    text += qGray(status.pixel(x, y)) < 100;
            return text > 20;
        }, WaitMs);
    }

    std::unique_ptr<ProgramRun> program;
    TestEditor editor;
    XDisplay::Window player = 0;
    XDisplay::Window control = 0;
};

TEST_F(SyncEndToEnd, EditorKeysTheTracksLiveAndTheExportPlaysWhatWasSaved)
{
    startDebug({"--sync-editor", editor.address()});
    ASSERT_TRUE(editor.accept()) << program->errors().toStdString();
    const auto tracks = editor.tracks(3);
    ASSERT_TRUE(tracks) << program->errors().toStdString();
    EXPECT_EQ(std::set(tracks->begin(), tracks->end()), (std::set<std::string>{"level", "tint.x", "tint.y"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Connected to the sync editor at " +
                                                                         editor.address()); }, WaitMs))
        << program->output().toStdString();

    // Paused, then sought to row 60: the picture stands at 7.5 s, and so does the timeline.
    editor.pause(true);
    editor.setRow(60);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return std::abs(p.time - 7.5) < 0.01; })) << describe(look());
    QThread::msleep(300);
    EXPECT_LT(std::abs(look().time - 7.5), 0.01) << "the music went on while paused";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto position = timelinePosition();
        return position && std::abs(*position - 7.5 / 20.0) < 0.02;
    }, WaitMs)) << timelinePosition().value_or(-1.0);

    // Keys show in the picture: level half way between its keys, tint.x held.
    editor.setKey("level", 0, 0.0f, 1);
    editor.setKey("level", 120, 1.0f, 0);
    editor.setKey("tint.x", 0, 1.0f, 0);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return near(p.tracks, QColor(128, 255, 0)); })) << describe(look());
    editor.deleteKey("tint.x", 0);
    editor.setKey("tint.y", 10, 0.25f, 0);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return near(p.tracks, QColor(128, 0, 64)); })) << describe(look());
    const Picture seen = look();

    // Playing, from where it stands, the program tells the editor each new row it reaches.
    editor.rows();
    editor.pause(false);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.time > 8.5; })) << describe(look());
    editor.pause(true);
    const std::vector<quint32> rows = editor.rows();
    ASSERT_GE(rows.size(), 4u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i], rows[i - 1]);
    EXPECT_GE(rows.front(), 60u);
    EXPECT_LE(rows.back(), 80u);

    // The editor's save writes the tracks where Release and the export read them.
    editor.save();
    const auto saved = program->resources() / "sync.rocket";
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Saved the sync tracks"); }, WaitMs))
        << program->errors().toStdString();
    QFile file(QString::fromStdString(saved.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains(R"(<key row="120" value="1" interpolation="0"/>)")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<track name="tint.x"/>)")) << xml.toStdString();
    quitAndExpectZero();
    editor.close();

    // The export of the frame at 7.5 s shows what debug mode showed.
    program->start({"--export", "out.mp4", "--size", "64x36", "--frames", "450:451"}, {}, {"DISPLAY"});
    ASSERT_TRUE(program->waitForExit(120000));
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    const auto frames = MediaFile::rgbFrames(program->folder() / "out.mp4", 64, 36);
    ASSERT_EQ(frames.size(), 1u);
    const auto pixel = [&](int x, int y) {
        const auto *rgb = reinterpret_cast<const unsigned char *>(frames[0].data()) + (y * 64 + x) * 3;
        return QColor(rgb[0], rgb[1], rgb[2]);
    };
    EXPECT_TRUE(near(pixel(8, 18), seen.tracks, 6)) << pixel(8, 18).name().toStdString() << " live "
                                                    << seen.tracks.name().toStdString();
    EXPECT_TRUE(near(pixel(56, 18), QColor(0, 7, 128), 6)) << pixel(56, 18).name().toStdString();
}

// Whatever the editor sends, the program drops it with one line, keeps its values and
// its picture going, and connects again.
TEST_F(SyncEndToEnd, HostileEditorIsDroppedAndTheProgramGoesOn)
{
    startDebug({"--sync-editor", editor.address()});
    ASSERT_TRUE(editor.accept());
    ASSERT_TRUE(editor.tracks(3));
    editor.pause(false);

    struct Hostile
    {
        const char *name;
        QByteArray bytes;
        const char *cause;
    };
    const Hostile cases[] = {
        {"garbage", QByteArray("\x63garbage"), "unknown command byte 0x63"},
        {"index out of range", QByteArray(1, 0) + TestEditor::u32(99) + TestEditor::u32(0) + TestEditor::u32(0) + QByteArray(1, 0), "track 99 was never asked for"},
        {"interpolation out of range", QByteArray(1, 0) + TestEditor::u32(0) + TestEditor::u32(0) + TestEditor::u32(0) + QByteArray(1, 9), "interpolation"},
        {"cut in a command", QByteArray(1, 0) + TestEditor::u32(0), "in the middle of a command"},
    };
    int drops = 0;
    for (const Hostile &hostile : cases) {
        SCOPED_TRACE(hostile.name);
        // A track asked for again is empty until the editor's keys for it arrive, and a frame
        // drawn in between may reach the screen late: each connection keys a level of its
        // own, and the picture must show it before the editor misbehaves, so that every
        // frame from then on was drawn after the key.
        const int red = 255 - 40 * drops;
        editor.setKey("level", 0, float(red) / 255.0f, 0);
        ASSERT_TRUE(waitUntil([&](const Picture &p) { return near(p.tracks, QColor(red, 0, 0)); })) << describe(look());

        editor.send(hostile.bytes);
        if (std::string(hostile.name) == "cut in a command")
            editor.close();
        else
            EXPECT_TRUE(editor.waitForClose());
        ++drops;
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->errors().count("dropped the sync editor") == drops; },
                                    WaitMs))
            << program->errors().toStdString();
        EXPECT_TRUE(program->errors().section('\n', -2).contains(hostile.cause)) << program->errors().toStdString();
        // The music plays on, and the last value stays.
        const double before = look().time;
        EXPECT_TRUE(waitUntil([&](const Picture &p) { return p.time > before; })) << describe(look());
        EXPECT_TRUE(near(look().tracks, QColor(red, 0, 0))) << describe(look());
        ASSERT_TRUE(editor.accept()) << "no new connection";
        ASSERT_TRUE(editor.tracks(3));
    }
    quitAndExpectZero();
}

// A sync file that cannot be read shows on debug mode's error screen until it is saved
// fixed; Release and the export refuse it with the file, the line and the cause.
TEST_F(SyncEndToEnd, BrokenSyncFileIsShownUntilFixedAndEndsTheExport)
{
    const std::string broken = "<sync rows=\"100\">\n<tracks>\n<track name=\"level\">\n"
                               "<key row=\"4\" value=\"1\" interpolation=\"7\"/>\n</track>\n</tracks>\n</sync>\n";
    program->writeResource("sync.rocket", broken);

    program->start({"--export", "out.mp4", "--size", "64x36", "--frames", "0:1"}, {}, {"DISPLAY"});
    ASSERT_TRUE(program->waitForExit(60000));
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_TRUE(program->errors().contains("sync.rocket:4:")) << program->errors().toStdString();
    EXPECT_TRUE(program->errors().contains("interpolation")) << program->errors().toStdString();
    EXPECT_FALSE(std::filesystem::exists(program->folder() / "out.mp4"));

    program->writeResource("production.ini", "bpm=-3\n");
    program->writeResource("sync.rocket", "<sync rows=\"100\"><tracks/></sync>");
    program->start({"--export", "out.mp4", "--size", "64x36", "--frames", "0:1"}, {}, {"DISPLAY"});
    ASSERT_TRUE(program->waitForExit(60000));
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_TRUE(program->errors().contains("production.ini: bpm \"-3\" is not a positive number"))
        << program->errors().toStdString();

    program->writeResource("production.ini", Tempo);
    program->writeResource("sync.rocket", broken);
    startDebug();
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.tracks == QColor(255, 0, 0); })) << describe(look());
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->output().contains("sync.rocket:4:"); }, WaitMs));
    program->writeResource("sync.rocket", "<sync rows=\"100\"><tracks><track name=\"level\">"
                                          "<key row=\"0\" value=\"0.5\" interpolation=\"0\"/></track></tracks></sync>");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return near(p.tracks, QColor(128, 0, 0)); })) << describe(look());
    quitAndExpectZero();
}

// Keyed in the control window alone, as a person does without an editor: a double click
// on the timeline keys the chosen track, Ctrl+Z and Ctrl+Shift+Z take it back and again,
// Ctrl+S saves, the title marks what is not saved, and quitting with edits not saved
// asks first: Escape goes on, Enter saves and quits.
TEST_F(SyncEndToEnd, KeysMadeInTheControlWindowShowSaveAndAreAskedAboutOnQuit)
{
    startDebug();
    ASSERT_TRUE(waitForAFrameShown()) << "no frame shown";
    const QRect area = timelineArea();
    ASSERT_GT(area.height(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDisplay::title(control) == "Morvelin - Control"; }, WaitMs));

    // Level, the first track, is chosen and has no keys: the timeline's middle is 0, its
    // top above it.
    XDisplay::doubleClick(control, area.center().x(), area.top() + 10);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.tracks.red() > 20; })) << describe(look());
    const int keyed = look().tracks.red();
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDisplay::title(control) == "Morvelin - Control*"; }, WaitMs))
        << XDisplay::title(control).toStdString();

    XDisplay::key(control, "ctrl+z");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.tracks.red() == 0; })) << describe(look());
    XDisplay::key(control, "ctrl+shift+z");
    ASSERT_TRUE(waitUntil([&](const Picture &p) { return p.tracks.red() == keyed; })) << describe(look());

    XDisplay::key(control, "ctrl+s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Saved the sync tracks"); }, WaitMs))
        << program->errors().toStdString();
    const SyncTracks saved = SyncTracks::read(program->resources() / "sync.rocket");
    ASSERT_NE(saved.find("level"), nullptr);
    ASSERT_EQ(saved.find("level")->keys().size(), 1u);
    EXPECT_NEAR(saved.find("level")->keys().front().value * 255.0f, float(keyed), 1.0f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDisplay::title(control) == "Morvelin - Control"; }, WaitMs));

    // Undone after the save: quitting asks. Escape is Cancel, and the run goes on.
    XDisplay::key(control, "ctrl+z");
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.tracks.red() == 0; })) << describe(look());
    XDisplay::key(player, "Escape");
    auto question = XDisplay::waitForWindow("^Morvelin$", WaitMs);
    ASSERT_TRUE(question) << "no question on quitting with edits not saved";
    XDisplay::key(*question, "Escape");
    ASSERT_TRUE(XDisplay::waitForWindowGone(*question));

    // Still running, it asks again; Enter is Save: the file has the tracks as they stand, and the run ends well.
    XDisplay::key(player, "Escape");
    question = XDisplay::waitForWindow("^Morvelin$", WaitMs);
    ASSERT_TRUE(question) << "no question the second time";
    XDisplay::key(*question, "Return");
    ASSERT_TRUE(program->waitForExit(15000));
    EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_TRUE(SyncTracks::read(program->resources() / "sync.rocket").find("level")->keys().empty());
}

// A file as the Rocket editor and a new production lay it out ("/>" closed tight, tabs, no
// declaration here), one key made in the control window and saved with Ctrl+S: every line
// of the file comes back as it was, and the one new line is laid out as its neighbours.
TEST_F(SyncEndToEnd, ASaveAfterOneEditKeepsEveryOtherLineOfTheFile)
{
    const std::string before = "<sync rows=\"10000\">\n"
                               "\t<tracks>\n"
                               "\t\t<track name=\"level\">\n"
                               "\t\t\t<key row=\"1000\" value=\"0\" interpolation=\"0\"/>\n"
                               "\t\t</track>\n"
                               "\t\t<track name=\"tint.x\">\n"
                               "\t\t\t<key row=\"0\" value=\"0.1\" interpolation=\"1\"/>\n"
                               "\t\t\t<key row=\"2000\" value=\"0.9\" interpolation=\"0\"/>\n"
                               "\t\t</track>\n"
                               "\t\t<track name=\"tint.y\"/>\n"
                               "\t</tracks>\n"
                               "\t<bookmarks/>\n"
                               "</sync>\n";
    program->writeResource("sync.rocket", before);
    startDebug();
    ASSERT_TRUE(waitForAFrameShown()) << "no frame shown";
    const QRect area = timelineArea();
    ASSERT_GT(area.height(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDisplay::title(control) == "Morvelin - Control"; }, WaitMs));

    // Level is chosen; a key before its one key at row 1000 is what it holds from the start.
    XDisplay::doubleClick(control, area.center().x(), area.top() + 10);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return p.tracks.red() > 20; })) << describe(look());
    XDisplay::key(control, "ctrl+s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Saved the sync tracks"); }, WaitMs))
        << program->errors().toStdString();

    QFile file(QString::fromStdString((program->resources() / "sync.rocket").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string after = file.readAll().toStdString();
    // The new key's line is the only one added, before the key it comes before.
    const std::size_t added = after.find("\t\t\t<key row=\"");
    ASSERT_NE(added, std::string::npos) << after;
    const std::size_t lineEnd = after.find('\n', added);
    ASSERT_NE(lineEnd, std::string::npos) << after;
    const std::string line = after.substr(added, lineEnd + 1 - added);
    EXPECT_EQ(line.substr(line.size() - 4), "\"/>\n") << line;
    EXPECT_EQ(after.substr(0, added) + after.substr(lineEnd + 1), before) << after;
    quitAndExpectZero();
}

// The other editor's file, with its own tempo and no tempo in production.ini, and a shader
// whose struct reads the editor's group: the editor is asked for the group's tracks, the
// music's rows are the file's, the save writes the file back in its own dialect, and the
// export plays the struct from it.
TEST_F(SyncEndToEnd, TheOtherEditorsFileAndAGroupDriveAStruct)
{
    program->writeShader(R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
struct LookT { float level; vec2 tint; };
uniform LookT Look;
void main() {
    if (gl_FragCoord.x < iResolution.x * 0.5)
        gl_FragColor = vec4(Look.level, Look.tint, 1.0);
    else
        gl_FragColor = vec4(0.0, floor(iTime) / 255.0, fract(iTime), 1.0);
})");
    // 60 beats a minute of 2 rows: row 10 plays at 5 s.
    program->writeResource("production.ini", "title=Morvelin by Pallisto\n");
    program->writeResource("sync.rocket", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootElement>\n"
                                          "  <tracks rows=\"400\" startRow=\"0\" endRow=\"399\" rowsPerBeat=\"2\" beatsPerMin=\"60\">\n"
                                          "    <track name=\"Look:level\" folded=\"0\" muteKeyCount=\"0\" color=\"ffb27474\">\n"
                                          "      <key row=\"0\" value=\"0.500000\" interpolation=\"0\" />\n"
                                          "    </track>\n  </tracks>\n  <loopmark row=\"8\" />\n</rootElement>\n");
    startDebug({"--sync-editor", editor.address()});
    ASSERT_TRUE(editor.accept()) << program->errors().toStdString();
    const auto tracks = editor.tracks(3);
    ASSERT_TRUE(tracks) << program->errors().toStdString();
    EXPECT_EQ(std::set(tracks->begin(), tracks->end()), (std::set<std::string>{"Look:level", "Look:tint.x", "Look:tint.y"}));

    // The editor, which has the file open, sends its key as the track is asked for.
    editor.setKey("Look:level", 0, 0.5f, 0);
    editor.pause(true);
    editor.setRow(10);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return std::abs(p.time - 5.0) < 0.01; })) << describe(look());
    editor.setKey("Look:tint.x", 0, 1.0f, 0);
    ASSERT_TRUE(waitUntil([](const Picture &p) { return near(p.tracks, QColor(128, 255, 0)); })) << describe(look());

    editor.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->output().contains("Saved the sync tracks"); }, WaitMs))
        << program->errors().toStdString();
    QFile file(QString::fromStdString((program->resources() / "sync.rocket").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    for (const char *kept : {"<rootElement>", "beatsPerMin=\"60\"", "color=\"ffb27474\"", "value=\"0.500000\"",
                             "<loopmark row=\"8\"", "<track name=\"Look:tint.x\">"})
        EXPECT_TRUE(xml.contains(kept)) << kept << " in\n" << xml.toStdString();
    quitAndExpectZero();
    editor.close();

    // The export reads the group's tracks into the struct from the file as saved, on the
    // file's own tempo: at 5 s, level 0.5 and tint.x 1.
    program->start({"--export", "out.mp4", "--size", "64x36", "--frames", "300:301"}, {}, {"DISPLAY"});
    ASSERT_TRUE(program->waitForExit(120000));
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    const auto frames = MediaFile::rgbFrames(program->folder() / "out.mp4", 64, 36);
    ASSERT_EQ(frames.size(), 1u);
    const auto *rgb = reinterpret_cast<const unsigned char *>(frames[0].data()) + (18 * 64 + 8) * 3;
    EXPECT_TRUE(near(QColor(rgb[0], rgb[1], rgb[2]), QColor(128, 255, 0), 6))
        << QColor(rgb[0], rgb[1], rgb[2]).name().toStdString();
}

// The launcher's sync editor: another host, remembered for the next run, and no editor,
// from the launcher or the command line, which then connects nowhere, though the editor
// remembered is listening.
TEST_F(SyncEndToEnd, LauncherChoosesTheEditorOrNoneAndRemembersIt)
{
    // Typed into the focused widget of the launcher, one key a character.
    const auto type = [](XDisplay::Window window, const QString &text) {
        for (const QChar c : text)
            XDisplay::key(window, c == '.' ? "period" : c == ':' ? "colon" : QString(c));
    };
    const auto launch = [&](const QStringList &arguments, const std::function<void(XDisplay::Window)> &choose) {
        program->start(arguments, {});
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program->errors().toStdString();
        choose(*launcher);
        XDisplay::key(*launcher, "alt+s");
        const auto shown = XDisplay::waitForWindow("^Morvelin by Pallisto$");
        ASSERT_TRUE(shown) << program->errors().toStdString();
        player = *shown;
        ASSERT_TRUE(XDisplay::waitForWindow("^Morvelin - Control$")) << program->errors().toStdString();
    };
    // Since the output's length given: what a run said, the runs before it left out.
    const auto connectedSince = [&](qsizetype from) {
        return program->output().mid(from).contains("Connected to the sync editor");
    };

    // Debug, windowed, with the editor on another host: this test's.
    launch({}, [&](XDisplay::Window launcher) {
        XDisplay::key(launcher, "alt+d");
        XDisplay::key(launcher, "alt+w");
        XDisplay::key(launcher, "alt+e");
        XDisplay::key(launcher, "End"); // "Another host", which hands the focus to its field
        type(launcher, editor.address());
    });
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(editor.accept()) << program->errors().toStdString();
    quitAndExpectZero();
    editor.close();

    // The next launcher opens on all of it: Start alone reaches the same editor.
    launch({}, [](XDisplay::Window) {});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(editor.accept()) << program->errors().toStdString();
    quitAndExpectZero();
    editor.close();

    // The command line's none wins over the remembered host; then the launcher's own none.
    // Within a few of the client's retries an editor it looked for would have been found.
    constexpr int BoundMs = 4000;
    qsizetype said = program->output().size();
    launch({"--sync-editor", "none"}, [](XDisplay::Window) {});
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(editor.accept(BoundMs)) << "the program connected to the editor with --sync-editor none";
    EXPECT_FALSE(connectedSince(said)) << program->output().toStdString();
    quitAndExpectZero();

    said = program->output().size();
    launch({}, [](XDisplay::Window launcher) {
        XDisplay::key(launcher, "alt+e");
        XDisplay::key(launcher, "Home"); // "No editor"
    });
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(editor.accept(BoundMs)) << "the program connected to the editor with no editor chosen";
    EXPECT_FALSE(connectedSince(said)) << program->output().toStdString();
    quitAndExpectZero();
}

} // namespace
