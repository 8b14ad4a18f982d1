// Keying in the control window. Three figures, each against a baseline of the same run:
//   - saving 200 tracks of 1,000 keys each (new, and read then edited in each dialect),
//     against copying the same bytes to a file (aim: 50 ms);
//   - undoing 10,000 edits one by one, by the edits alone and with the control window
//     shown a snapshot after each as debug mode does (aim: 1 s in all);
//   - in the real program, from a value typed into the level track's cell and Enter to
//     the new picture on the screen, against the frame interval (aim: the next frame).
// Run under Xvfb from the build folder:
//   bench/syncedit_bench [keys]
#include "common/resourcedirectory.h"
#include "debug/controlwindow.h"
#include "support/debugwindows.h"
#include "support/programrun.h"
#include "support/xdisplay.h"
#include "sync/syncedits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *const Shader = R"(#version 130
uniform vec2 iResolution;
uniform int iFrame;
uniform float level;
void main() {
    if (gl_FragCoord.x < iResolution.x * 0.5)
        gl_FragColor = vec4(level, 0.0, 0.0, 1.0);
    else
        gl_FragColor = vec4(0.0, float(iFrame % 256) / 255.0, 0.0, 1.0);
})";

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

SyncTracks bigTracks()
{
    SyncTracks tracks;
    for (int t = 0; t < 200; ++t) {
        SyncTrack &track = tracks.track("group" + std::to_string(t / 10) + ":track" + std::to_string(t) + ".x");
        for (int k = 0; k < 1000; ++k)
            track.setKey({k * 4, float(k) * 0.37f - float(t), SyncTrack::Interpolation(k % 4)});
    }
    return tracks;
}

// The best of a few runs of f, in milliseconds.
template <typename F>
double bestMs(F f, int runs = 5)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void saving(const std::filesystem::path &folder)
{
    const SyncTracks tracks = bigTracks();
    const auto file = folder / "sync.rocket";
    const double fresh = bestMs([&] { tracks.write(file); });
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double copy = bestMs([&] { std::ofstream(folder / "copy", std::ios::binary) << bytes; });

    // Read back, one key changed: the path that keeps the file's own text.
    SyncTracks read = SyncTracks::read(file);
    read.find("group0:track0.x")->setKey({2, 1.0f, SyncTrack::Interpolation::Linear});
    const double edited = bestMs([&] { read.write(file); });

    // The other editor's dialect: the same tracks as a <rootElement> file, read and edited.
    {
        std::ofstream other(folder / "other.rocket");
        other << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootElement>\n  <tracks rows=\"4000\" startRow=\"0\" endRow=\"3999\" rowsPerBeat=\"8\" beatsPerMin=\"120\">\n";
        for (const SyncTrack &track : tracks.tracks()) {
            other << "    <track name=\"" << track.name() << "\" folded=\"0\" muteKeyCount=\"0\" color=\"ffb27474\">\n";
            for (const auto &key : track.keys())
                other << "      <key row=\"" << key.row << "\" value=\"" << key.value << "\" interpolation=\"" << int(key.interpolation) << "\" />\n";
            other << "    </track>\n";
        }
        other << "  </tracks>\n  <bookmark row=\"8\" />\n</rootElement>\n";
    }
    SyncTracks otherRead = SyncTracks::read(folder / "other.rocket");
    otherRead.find("group0:track0.x")->setKey({2, 1.0f, SyncTrack::Interpolation::Linear});
    const double otherEdited = bestMs([&] { otherRead.write(folder / "other.rocket"); });

    std::printf("%-52s %10s\n", "200 tracks x 1,000 keys", "best ms");
    std::printf("%-52s %10.2f\n", "the same bytes copied to a file (baseline)", copy);
    std::printf("%-52s %10.2f  (%.1f x baseline; aim: 50 ms)\n", "saved, a set made here", fresh, fresh / copy);
    std::printf("%-52s %10.2f  (%.1f x baseline; aim: 50 ms)\n", "saved, read from <sync> and one key edited", edited, edited / copy);
    std::printf("%-52s %10.2f  (%.1f x baseline; aim: 50 ms)\n", "saved, read from <rootElement> and one key edited", otherEdited, otherEdited / copy);
}

void undoing()
{
    constexpr int Edits = 10000;
    const auto run = [](bool window) {
        SyncTracks tracks;
        for (int t = 0; t < 40; ++t)
            for (int k = 0; k < 100; ++k)
                tracks.track("track" + std::to_string(t)).setKey({k * 8, float(k), SyncTrack::Interpolation::Linear});
        auto store = std::make_shared<SyncStore>(tracks);
        SyncEdits edits(store);
        std::unique_ptr<ControlWindow> shown;
        if (window) {
            shown = std::make_unique<ControlWindow>();
            shown->setTempo(Tempo{});
            shown->setDuration(60.0);
            shown->show();
        }
        for (int i = 0; i < Edits; ++i)
            edits.setKey("track" + std::to_string(i % 40), {i % 800, float(i), SyncTrack::Interpolation::Step});
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Edits; ++i) {
            edits.undo();
            if (shown)
                shown->setSyncTracks(store->tracks());
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!(store->tracks() == tracks))
            std::fprintf(stderr, "the undone tracks differ from the first ones\n");
        return ms;
    };
    const double alone = run(false);
    const double withWindow = run(true);
    std::printf("%-52s %10s\n", "10,000 edits undone one by one (40 x 100 keys)", "ms in all");
    std::printf("%-52s %10.2f  (aim: 1,000 ms)\n", "the edits alone", alone);
    std::printf("%-52s %10.2f  (%.2f ms an undo)\n", "with the control window shown each", withWindow, withWindow / Edits);
}

int latency(int keys)
{
    ProgramRun program;
    program.writeShader(Shader);
    program.removeResource("sync.rocket");
    program.start(QStringList{}, {});
    const auto windows = DebugWindows::open();
    if (!windows) {
        std::fprintf(stderr, "no debug mode: %s\n", qPrintable(program.errors()));
        return 1;
    }
    // The level track's row in the list, selected, once the window takes edits (the
    // status line, written for each frame shown, tells that the shader has loaded): the
    // first of the selection's colour in the window's lower half.
    QElapsedTimer wait;
    wait.start();
    QPoint row(-1, -1);
    while (row.x() < 0 && wait.elapsed() < 20000) {
        const QRect window = XDisplay::geometry(windows->control);
        const QImage screen = XDisplay::screenshot().copy(window);
        int text = 0;
        for (int y = screen.height() - 20; y < screen.height(); ++y)
            for (int x = 0; x < screen.width() / 2; ++x)
                text += qGray(screen.pixel(x, y)) < 100;
        if (text < 20)
            continue;
        for (int y = screen.height() / 2; y < screen.height() && row.x() < 0; ++y)
            for (int x = 0; x < screen.width() / 2 && row.x() < 0; ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.blue() > 150 && c.red() < 100 && c.green() > 100)
                    row = QPoint(x + 40, y + 4);
            }
    }
    if (row.x() < 0) {
        std::fprintf(stderr, "no track in the control window\n");
        return 1;
    }
    XDisplay::click(windows->control, row.x(), row.y());

    std::vector<double> intervals;
    QElapsedTimer timer;
    int lastFrame = XDisplay::pixel(1900, 1060).green();
    timer.start();
    while (intervals.size() < std::size_t(keys)) {
        const int frame = XDisplay::pixel(1900, 1060).green();
        if (frame != lastFrame) {
            intervals.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            lastFrame = frame;
        }
    }
    // What xdotool itself takes to send a key and end, measured on a key that does nothing.
    std::vector<double> typing;
    for (int key = 0; key < keys; ++key) {
        timer.restart();
        XDisplay::key(windows->control, "shift");
        typing.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::vector<double> latencies;
    for (int key = 0; key < keys; ++key) {
        const int red = key % 2 == 0 ? 255 : 0;
        XDisplay::key(windows->control, red ? "1" : "0");
        timer.restart();
        XDisplay::key(windows->control, "Return");
        while (XDisplay::pixel(100, 1060).red() != red && timer.elapsed() < 5000) {
        }
        latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
    XDisplay::key(windows->player, "Escape");
    if (const auto question = XDisplay::waitForWindow("^Morvelin$", 5000))
        XDisplay::key(*question, "alt+d");
    program.waitForExit(15000);
    const double interval = percentile(intervals, 0.5);
    std::printf("%-52s %10s %10s\n", "", "median ms", "p90 ms");
    std::printf("%-52s %10.2f %10.2f\n", "frame interval on screen (baseline)", interval, percentile(intervals, 0.9));
    std::printf("%-52s %10.2f %10.2f\n", "xdotool sending a key that does nothing", percentile(typing, 0.5),
                percentile(typing, 0.9));
    std::printf("%-52s %10.2f %10.2f\n", "Enter in the value cell to new picture (with xdotool)", percentile(latencies, 0.5),
                percentile(latencies, 0.9));
    const double latency = percentile(latencies, 0.5) - percentile(typing, 0.5);
    std::printf("%-52s %10.2f %10s  (%.2f x baseline; aim: the next frame)\n", "  the same without xdotool's own median", latency, "",
                latency / interval);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 40;
    QTemporaryDir folder;
    ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);
    saving(folder.path().toStdString());
    undoing();
    return latency(keys);
}
