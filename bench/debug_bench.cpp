// Debug mode's reload: the time from a reload request (what F5 does) to the new picture,
// and from an editor's save of graphics.frag to the new picture on screen (the watcher's
// quiet moment, the load and the first frame drawn with it), each less the shader's
// compile and link time, over many reloads. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/debug_bench [reloads]
#include "debug/player.h"
#include "benchproduction.h"
#include "renderer.h"
#include "track.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <SDL.h>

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

using Clock = std::chrono::steady_clock;

// Times the shader's compile and link in the player's own context: the loadStarted and
// loaded signals bracket load, uniforms and precalculation, so the bench measures the
// compile alone in a separate context of the same kind.
double compileMs()
{
    GlWindow::Options options;
    options.width = 64;
    options.height = 64;
    GlWindow window(options);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(shader, 1, &Shader, nullptr);
        glCompileShader(shader);
        GLuint program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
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
    SDL_Init(SDL_INIT_EVERYTHING);
    QApplication application(argc, argv);

    const BenchProduction production;

    const double compile = compileMs();

    DebugPlayer player;
    player.setResolution({320, 180});
    player.setWindowed(true);
    player.setTrack(std::make_unique<Track>(false));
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
        player.loadShader();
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
    ShaderWatcher watcher(Renderer::shaderPath());
    Clock::time_point settledAt;
    QObject::connect(&watcher, &ShaderWatcher::settled, &loop, [&] { settledAt = Clock::now(); });
    QObject::connect(&player, &DebugPlayer::frameRendered, &loop, [&] {
        if (!loadedSeen)
            return;
        shownAt = Clock::now();
        loadedSeen = false;
        loop.quit();
    });
    std::vector<double> saves;
    std::vector<double> toSettled;
    std::vector<double> toLoaded;
    for (int i = 0; i < reloads; ++i) {
        QTimer::singleShot(pause(random), &loop, &QEventLoop::quit);
        loop.exec();
        std::string text = Shader;
        text += "\n// save " + std::to_string(i) + "\n";
        const auto saved = Clock::now();
        std::ofstream(Renderer::shaderPath()) << text;
        loop.exec();
        saves.push_back(std::chrono::duration<double, std::milli>(shownAt - saved).count());
        toSettled.push_back(std::chrono::duration<double, std::milli>(settledAt - saved).count());
        toLoaded.push_back(std::chrono::duration<double, std::milli>(loadedAt - saved).count());
    }
    player.stop();
    player.join();

    std::sort(latencies.begin(), latencies.end());
    std::sort(saves.begin(), saves.end());
    std::sort(toSettled.begin(), toSettled.end());
    std::sort(toLoaded.begin(), toLoaded.end());
    const auto at = [&](double q) { return latencies[std::size_t(q * (latencies.size() - 1))]; };
    const auto saveAt = [&](double q) { return saves[std::size_t(q * (saves.size() - 1))]; };
    std::printf("%-44s %8s %8s %8s\n", "", "median", "p90", "max");
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "request to loaded, ms", at(0.5), at(0.9), at(1.0));
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "less compile and link (median), ms", at(0.5) - compile,
                at(0.9) - compile, at(1.0) - compile);
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "save to new picture on screen, ms", saveAt(0.5), saveAt(0.9),
                saveAt(1.0));
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "less compile and link (median), ms", saveAt(0.5) - compile,
                saveAt(0.9) - compile, saveAt(1.0) - compile);
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "  save to settled (quiet moment included), ms", toSettled[toSettled.size() / 2],
                toSettled[toSettled.size() * 9 / 10], toSettled.back());
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "  save to loaded, ms", toLoaded[toLoaded.size() / 2],
                toLoaded[toLoaded.size() * 9 / 10], toLoaded.back());
    std::printf("%-44s %8d\n", "the quiet moment, ms", ShaderWatcher::SettleMs);
    std::printf("%-44s %8.1f\n", "compile and link, ms", compile);
    std::printf("%-44s %8.1f\n", "one frame at 60 fps, ms", 1000.0 / DebugPlayer::FPS);
    SDL_Quit();
    return 0;
}
