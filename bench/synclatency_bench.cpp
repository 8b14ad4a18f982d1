// From a key set in the sync editor to the new picture on the screen: the real program in
// debug mode, windowed, against the test editor over a real socket, the screen read back
// one pixel at a time. The baseline is the interval between two new pictures of the same
// run (the frame's own period): the aim is the next frame, a latency within about one
// interval plus one draw. Run under Xvfb from the build folder:
//   bench/synclatency_bench [keys]
#include "support/debugwindows.h"
#include "support/programrun.h"
#include "support/testeditor.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The left half shows the track "level" in red; the right half counts the frames in green.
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

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 60;
    ProgramRun program;
    program.writeResource("graphics.frag", Shader);
    program.removeResource("sync.rocket");
    Tone::make(program.resources() / "track.mp3", 60.0);
    TestEditor editor;
    program.start({"--sync-editor", editor.address()}, {});
    const auto windows = DebugWindows::open();
    if (!windows || !editor.accept() || !editor.tracks(1)) {
        std::fprintf(stderr, "no debug mode or no connection: %s\n", qPrintable(program.errors()));
        return 1;
    }

    // The baseline: the time between two frames seen on the screen.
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

    std::vector<double> latencies;
    for (int key = 0; key < keys; ++key) {
        const int red = key % 2 == 0 ? 255 : 0;
        timer.restart();
        editor.setKey("level", 0, red / 255.0f, 0);
        while (XDisplay::pixel(100, 1060).red() != red && timer.elapsed() < 5000) {
        }
        latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
    XDisplay::key(windows->player, "Escape");
    program.waitForExit(15000);
    const double interval = percentile(intervals, 0.5);
    std::printf("%-44s %10s %10s\n", "", "median ms", "p90 ms");
    std::printf("%-44s %10.2f %10.2f\n", "frame interval on screen (baseline)", interval, percentile(intervals, 0.9));
    std::printf("%-44s %10.2f %10.2f  (%.2f x baseline; aim: the next frame)\n", "SET_KEY sent to new picture shown",
                percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 0.5) / interval);
    return 0;
}
