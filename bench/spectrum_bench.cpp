// What iSpectrum costs: the texture's update per frame (the transform of 1024 samples and
// the upload of 512 × 2 floats), timed around the per-frame call that makes it, for a shader
// that declares iSpectrum against one that does not, in the same run; the transform alone;
// and the decode of a 2-minute track to mono samples, the production's own music beside a
// generated tone. Medians of wall and CPU time: on a shared machine the CPU time shows the
// work where the wall clock also shows the neighbours. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/spectrum_bench [frames=600]
#include "common/production.h"
#include "benchproduction.h"
#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"
#include "render/glwindow.h"
#include "render/pipeline.h"

#include <QApplication>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + now.tv_nsec * 1e-6;
}

struct Timing
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both shaders draw one texel per pixel of a tiny window, so the frame costs next to
// nothing and the update stands out.
const char *const ListeningShader = R"(#version 130
uniform float iTime;
uniform sampler2D iSpectrum;
void main() {
    gl_FragColor = vec4(texture(iSpectrum, gl_FragCoord.xy / vec2(16.0, 2.0)).r, fract(iTime), 0.0, 1.0);
})";
const char *const DeafShader = R"(#version 130
uniform float iTime;
void main() {
    gl_FragColor = vec4(gl_FragCoord.x / 16.0, fract(iTime), 0.0, 1.0);
})";

// A tiny window on this thread with a pipeline that listens to the music; each shader is
// written over the one file the pipeline reads and loaded anew.
class SpectrumFrames
{
public:
    explicit SpectrumFrames(const std::filesystem::path &shaderFile)
        : _shaderFile(shaderFile), _window(windowOptions()), _pipeline(settings(shaderFile, &_track))
    {
    }

    // Times the per-frame call that sets the picture's time (and updates iSpectrum when the
    // shader declares it), finished on the GPU side, over frames at 60 per second from start.
    void frames(const char *shader, double start, int count, Timing &timing)
    {
        std::ofstream(_shaderFile, std::ios::trunc) << shader;
        if (!_pipeline.load())
            throw std::runtime_error("the benchmark's shader does not build");
        _pipeline.precalc();
        // The first frame generates the driver's code.
        _pipeline.setTime(start);
        _pipeline.draw(_frame);
        glFinish();
        for (int i = 1; i <= count; ++i) {
            const auto begin = Clock::now();
            const double cpuBegin = threadCpuMilliseconds();
            _pipeline.setTime(start + i / 60.0);
            glFinish();
            timing.cpu.push_back(threadCpuMilliseconds() - cpuBegin);
            timing.wall.push_back(millisecondsSince(begin));
            _pipeline.draw(_frame);
            glFinish();
            ++_frame;
        }
    }

private:
    static constexpr Resolution Size{16, 2};

    static GlWindow::Options windowOptions()
    {
        GlWindow::Options options;
        options.width = Size.first;
        options.height = Size.second;
        return options;
    }

    static RenderSettings settings(const std::filesystem::path &shaderFile, Track *track)
    {
        RenderSettings settings;
        settings.resolution = Size;
        settings.shader = shaderFile;
        settings.track = track;
        return settings;
    }

    std::filesystem::path _shaderFile;
    Track _track{Production::installed(), false};
    GlWindow _window;
    // Declared after the window: destroyed before its context.
    Pipeline _pipeline;
    int _frame = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const int frameCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
    QApplication application(argc, argv);
    const BenchProduction production(120.0);
    const std::filesystem::path tone = production.folder() / "track.mp3";
    const std::filesystem::path music = std::filesystem::path(MORVELIN_SOURCE_RESOURCES) / "track.mp3";

    // The decode, five times each; the median.
    std::printf("%-50s %10s\n", "", "value");
    for (const auto &[name, file] : {std::pair{"production's music", music}, std::pair{"2-minute tone", tone}}) {
        Timing timing;
        double duration = 0.0;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const double cpuStart = threadCpuMilliseconds();
            const MusicSamples samples(file);
            timing.cpu.push_back(threadCpuMilliseconds() - cpuStart);
            timing.wall.push_back(millisecondsSince(start));
            duration = samples.duration();
        }
        std::printf("decode of the %-19s (%5.1f s), wall ms %9.1f\n", name, duration, median(timing.wall));
        std::printf("decode of the %-19s (%5.1f s), CPU ms  %9.1f\n", name, duration, median(timing.cpu));
    }

    // The transform alone, over a stretch of the music.
    const MusicSamples samples(music);
    Spectrum spectrum;
    const auto transformStart = Clock::now();
    for (int i = 0; i < frameCount; ++i)
        spectrum.compute(samples, 30.0 + i / 60.0);
    const double transformMs = millisecondsSince(transformStart) / frameCount;

    // Interleaved rounds, so that the neighbours on a shared machine weigh on both alike.
    const std::filesystem::path shaderFile = production.folder() / "graphics.frag";
    Timing listening;
    Timing deaf;
    {
        SpectrumFrames spectrumFrames(shaderFile);
        for (int round = 0; round < 5; ++round) {
            spectrumFrames.frames(DeafShader, 10.0 + round, frameCount / 5, deaf);
            spectrumFrames.frames(ListeningShader, 10.0 + round, frameCount / 5, listening);
        }
    }
    std::printf("%-50s %10.4f\n", "Spectrum::compute alone, ms", transformMs);
    std::printf("%-50s %10.4f\n", "time set, without iSpectrum, wall ms", median(deaf.wall));
    std::printf("%-50s %10.4f\n", "time set, with iSpectrum's update, wall ms", median(listening.wall));
    std::printf("%-50s %10.4f\n", "time set, without iSpectrum, CPU ms", median(deaf.cpu));
    std::printf("%-50s %10.4f\n", "time set, with iSpectrum's update, CPU ms", median(listening.cpu));
    const double update = median(listening.wall) - median(deaf.wall);
    std::printf("%-50s %10.4f\n", "texture update per frame (wall difference), ms", update);
    std::printf("%-50s %10.3f\n", "update / 0.5 ms aim", update / 0.5);
    SDL_Quit();
    return 0;
}
