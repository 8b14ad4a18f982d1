// Debug mode's reload: the time from a reload request (what F5 does) to the new picture,
// and from an editor's save of graphics.frag to the new picture on screen (the watcher's
// quiet moment, the load and the first frame drawn with it), against the same new shaders
// loaded by F5 at once (the compile and the driver's translation of the shader on its
// first draws, which no figure of a separate context matches), over many reloads. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/debug_bench [reloads]
#include "common/production.h"
#include "debug/debugplayer.h"
#include "debug/filewatcher.h"
#include "benchproduction.h"
#include "render/glwindow.h"
#include "render/frametiming.h"
#include "render/renderer.h"
#include "music/track.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <random>
#include <vector>

namespace {

const char *const Shader = BenchProduction::TrivialShader;

// The shader with a constant of its own: each a different program down to the machine
// code, so that no cache of the driver (Mesa keeps compiled shaders by their content,
// comments left out) answers for the compile, as none does for a real edit.
std::string variant(int n)
{
    std::string text = Shader;
    const std::string time = "fract(iTime)";
    text.replace(text.find(time), time.size(), "fract(iTime + " + std::to_string(n) + ".0 / 4096.0)");
    return text;
}

using Clock = std::chrono::steady_clock;

// Times the shader's compile and link in the player's own context: the loadStarted and
// loaded signals bracket load, uniforms and precalculation, so the bench measures the
// compile alone in a separate context of the same kind. A software driver (Mesa's
// llvmpipe) translates the shader to machine code only when it first draws with it, so
// the first draw counts as part of the compile.
double compileMs()
{
    GlWindow::Options options;
    options.width = 64;
    options.height = 64;
    GlWindow window(options);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const std::string text = variant(1000000 + i);
        const char *source = text.c_str();
        const auto start = Clock::now();
        GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLuint program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        glUseProgram(program);
        glRecti(-1, -1, 1, 1);
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        glUseProgram(0);
        glDeleteProgram(program);
        glDeleteShader(shader);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int reloads = argc > 1 ? std::atoi(argv[1]) : 100;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa keeps compiled shaders on disk from run to run; a new edit finds none there.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    SDL_Init(SDL_INIT_EVERYTHING);
    QApplication application(argc, argv);

    const BenchProduction production;

    const double compile = compileMs();

    DebugPlayer player;
    player.setResolution({320, 180});
    player.setWindowed(true);
    player.setTrack(std::make_unique<Track>(player.production(), false));
    QEventLoop loop;
    Clock::time_point loadedAt;
    const QMetaObject::Connection untilLoaded = QObject::connect(&player, &Renderer::loaded, &loop, [&] {
        loadedAt = Clock::now();
        loop.quit();
    });
    player.start();
    loop.exec();

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 40);
    std::vector<double> latencies;
    for (int i = 0; i < reloads; ++i) {
        QTimer::singleShot(pause(random), &loop, &QEventLoop::quit);
        loop.exec();   // request at a random moment of the frame
        const auto requested = Clock::now();
        player.reloadFromDisk();
        loop.exec();   // until loaded: the new picture is drawn in the same pass
        latencies.push_back(std::chrono::duration<double, std::milli>(loadedAt - requested).count());
    }
    // Saves as an editor makes them, written in place, each a different shader; the
    // picture is on screen when the first frame after the load has been presented.
    QObject::disconnect(untilLoaded);
    bool loadedSeen = false;
    Clock::time_point shownAt;
    QObject::connect(&player, &Renderer::loaded, &loop, [&] {
        loadedSeen = true;
        loadedAt = Clock::now();
    });
    // A watcher of its own beside the player's tells when the save has settled.
    FileWatcher watcher(Production::installed().shader());
    Clock::time_point settledAt;
    QObject::connect(&watcher, &FileWatcher::settled, &loop, [&] { settledAt = Clock::now(); });
    QObject::connect(&player, &DebugPlayer::frameRendered, &loop, [&] {
        if (!loadedSeen)
            return;
        shownAt = Clock::now();
        loadedSeen = false;
        loop.quit();
    });
    // Baseline: the same kind of new shader loaded by a request as F5 makes it, right after
    // the write and before the watcher's quiet moment is over: a save's cost without the
    // watch, compile included. The watcher's own reload of the same text follows and is
    // waited for (at most a second, should both have fallen into one pass).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::vector<double> requests;
    for (int i = 0; i < reloads; ++i) {
        QTimer::singleShot(pause(random), &loop, &QEventLoop::quit);
        loop.exec();
        std::ofstream(Production::installed().shader()) << variant(2000000 + i);
        const auto requested = Clock::now();
        player.reloadFromDisk();
        loop.exec();
        requests.push_back(std::chrono::duration<double, std::milli>(shownAt - requested).count());
        guard.start(1000);
        loop.exec();
        guard.stop();
    }

    std::vector<double> saves;
    std::vector<double> toSettled;
    std::vector<double> toLoaded;
    for (int i = 0; i < reloads; ++i) {
        QTimer::singleShot(pause(random), &loop, &QEventLoop::quit);
        loop.exec();
        const std::string text = variant(i);
        const auto saved = Clock::now();
        std::ofstream(Production::installed().shader()) << text;
        loop.exec();
        saves.push_back(std::chrono::duration<double, std::milli>(shownAt - saved).count());
        toSettled.push_back(std::chrono::duration<double, std::milli>(settledAt - saved).count());
        toLoaded.push_back(std::chrono::duration<double, std::milli>(loadedAt - saved).count());
    }
    player.stop();
    player.join();

    std::sort(latencies.begin(), latencies.end());
    std::sort(saves.begin(), saves.end());
    std::sort(requests.begin(), requests.end());
    std::sort(toSettled.begin(), toSettled.end());
    std::sort(toLoaded.begin(), toLoaded.end());
    const auto at = [&](double q) { return latencies[std::size_t(q * (latencies.size() - 1))]; };
    const auto saveAt = [&](double q) { return saves[std::size_t(q * (saves.size() - 1))]; };
    std::printf("%-44s %8s %8s %8s\n", "", "median", "p90", "max");
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "F5 on the same shader to loaded, ms", at(0.5), at(0.9), at(1.0));
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "save to new picture on screen, ms", saveAt(0.5), saveAt(0.9),
                saveAt(1.0));
    const auto requestAt = [&](double q) { return requests[std::size_t(q * (requests.size() - 1))]; };
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "F5 on a new shader to its picture, ms", requestAt(0.5),
                requestAt(0.9), requestAt(1.0));
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "save less F5 (same quantile), ms", saveAt(0.5) - requestAt(0.5),
                saveAt(0.9) - requestAt(0.9), saveAt(1.0) - requestAt(1.0));
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "  save to settled (quiet moment included), ms", toSettled[toSettled.size() / 2],
                toSettled[toSettled.size() * 9 / 10], toSettled.back());
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "  save to loaded, ms", toLoaded[toLoaded.size() / 2],
                toLoaded[toLoaded.size() * 9 / 10], toLoaded.back());
    std::printf("%-44s %8d\n", "the quiet moment, ms", FileWatcher::SettleMs);
    std::printf("%-44s %8.1f\n", "compile, link and first draw, ms", compile);
    std::printf("%-44s %8.1f\n", "one frame at 60 fps, ms", FrameTiming().budgetMs());
    SDL_Quit();
    return 0;
}
