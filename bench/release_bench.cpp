// The Release loop against a bare SDL + OpenGL loop doing the same two passes and swaps,
// both with a trivial shader at a small resolution, in the same run; and the time from
// start() to the first frame, less the shader's compile and link time. The shader also
// reads iSpectrum: the bare loop samples a texture that never changes, the player's loop
// pays for the texture's update from the music every frame. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/release_bench [seconds]
#include "benchproduction.h"
#include "music/track.h"
#include "release/releaseplayer.h"
#include "render/glwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// The benchmarks' trivial shader, listening to the music as well.
const char *const Shader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform sampler2D iChannel1;
uniform sampler2D iSpectrum;
void main() {
    vec2 uv = gl_FragCoord.xy / iResolution;
    if (iPass == 1)
        gl_FragColor = vec4(uv, texture(iSpectrum, vec2(uv.x, 0.25)).r, 1.0);
    else
        gl_FragColor = texture(iChannel1, uv);
})";

// Both loops draw at this size, and the bare loop's intermediate texture has it too, so the two
// shade the same number of pixels.
constexpr int Width = 320;
constexpr int Height = 180;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of the whole process, every thread included: on a shared machine it shows the
// work a frame takes where the frame rate also shows the neighbours.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Joins whole seconds and nanoseconds: 2 s and 500000000 ns give 2.5. Only differences between
    // two readings are used.
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct BareResult {
    double fps;
    double compileMs;
    double cpuMsPerFrame;
};

// Draws for the given seconds in a window of its own. Compile, link and texture setup come before
// the clock starts, so the frame rate covers only events, two passes and the swap.
BareResult bareLoop(double seconds)
{
    GlWindow::Options options;
    options.width = Width;
    options.height = Height;
    options.caption = "bare";
    options.swapInterval = 1;
    GlWindow window(options);

    const auto compileStart = Clock::now();
    // No vertex shader is attached: the fixed-function stage passes glRecti's corners through, and
    // with the default matrices -1 to 1 covers the whole viewport.
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &Shader, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "iResolution"), Width, Height);
    // Waits for the commands issued so far, so that their work falls inside the compile time.
    glFinish();
    const double compileMs = secondsSince(compileStart) * 1000.0;

    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps. With level 0 alone the texture would be
    // incomplete and the second pass could not sample it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, Width, Height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glUniform1i(glGetUniformLocation(program, "iChannel1"), 1);
    // iSpectrum's texture, filled once.
    GLuint spectrum = 0;
    // One float for each texel of the 512 by 2 texture, 1024 in all.
    const std::vector<float> silence(512 * 2, 0.5f);
    glGenTextures(1, &spectrum);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, spectrum);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 512, 2, 0, GL_RED, GL_FLOAT, silence.data());
    glUniform1i(glGetUniformLocation(program, "iSpectrum"), 4);
    // These two change while drawing, so their locations are looked up once, outside the timed
    // loop.
    const GLint time = glGetUniformLocation(program, "iTime");
    const GLint pass = glGetUniformLocation(program, "iPass");

    int frames = 0;
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    while (secondsSince(start) < seconds) {
        SDL_Event event;
        // Empties the queue and drops every event; only the elapsed time ends the loop.
        while (SDL_PollEvent(&event)) {
        }
        glUniform1f(time, float(secondsSince(start)));
        // The first pass draws into the texture, the second samples it as iChannel1 and draws to
        // the window.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glUniform1i(pass, 1);
        glRecti(-1, -1, 1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUniform1i(pass, 2);
        glRecti(-1, -1, 1, 1);
        window.swap();
        ++frames;
    }
    // The clock is read again here, so a last frame that overran the limit is counted with its
    // time. For CPU, 0.6 s over 300 frames gives 2 ms per frame.
    return {frames / secondsSince(start), compileMs, (processSeconds() - cpuStart) * 1000.0 / frames};
}

struct PlayerResult {
    double fps;
    double startToLoadedMs;
    double cpuMsPerFrame;
};

// Runs one event loop twice: first until the player reports loaded, then for the given seconds.
// Frames and CPU time are counted from the loaded moment, so loading weighs on neither.
PlayerResult releaseLoop(double seconds)
{
    ReleasePlayer player;
    player.setResolution({Width, Height});
    player.setWindowed(true);
    player.setTrack(std::make_unique<Track>(player.production(), false));
    player.track()->mute();
    QObject::connect(&player, &Renderer::loaded, player.track(), &Track::play);

    QEventLoop loop;
    Clock::time_point loadedAt;
    double cpuAtLoaded = 0.0;
    // Connected before start(), so the signal cannot be missed. With loop as the context the
    // lambda runs in this thread, and the locals it writes need no lock.
    QObject::connect(&player, &Renderer::loaded, &loop, [&] {
        loadedAt = Clock::now();
        cpuAtLoaded = processSeconds();
        loop.quit();
    });
    // Without this exit a failed load would leave the first exec() waiting, since only loaded ends
    // it.
    QObject::connect(&player, &Renderer::failed, &loop, [&](const QString &message) {
        std::fprintf(stderr, "release_bench: %s\n", qPrintable(message));
        std::exit(1);
    });
    const auto start = Clock::now();
    player.start();
    loop.exec();
    const double startToLoadedMs = std::chrono::duration<double, std::milli>(loadedAt - start).count();
    // Frames shown before this point are taken off the total: 3 here and 303 at the end count as
    // 300.
    const int framesAtLoaded = player.framesShown();
    // Set only after loading, so a slow load does not shorten the measured stretch; 2.5 seconds
    // become 2500 ms.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Stopping and joining fall inside the measured span, as the CPU time, the frame count and the
    // clock are read after them.
    player.stop();
    player.join();
    const double cpuMs = (processSeconds() - cpuAtLoaded) * 1000.0;
    const int frames = player.framesShown() - framesAtLoaded;
    return {frames / secondsSince(loadedAt), startToLoadedMs, cpuMs / frames};
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    // Must come before SDL_Init, which picks the audio driver from the environment; the dummy
    // driver needs no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_EVERYTHING);
    QApplication application(argc, argv);

    const BenchProduction production;
    // Puts the bare loop's shader in the production's folder before the player is created. The
    // temporary stream closes at the end of the statement, so the file is complete by then.
    std::ofstream(production.folder() / "graphics.frag", std::ios::trunc) << Shader;

    const BareResult bare = bareLoop(seconds);
    PlayerResult release{};
    try {
        release = releaseLoop(seconds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "release_bench: %s\n", error.what());
        SDL_Quit();
        return 1;
    }
    std::printf("%-40s %10s\n", "", "value");
    std::printf("%-40s %10.1f\n", "bare SDL+GL loop, frames per second", bare.fps);
    std::printf("%-40s %10.1f\n", "Release loop, frames per second", release.fps);
    std::printf("%-40s %10.3f\n", "ratio Release / bare", release.fps / bare.fps);
    std::printf("%-40s %10.3f\n", "bare loop, CPU ms per frame", bare.cpuMsPerFrame);
    std::printf("%-40s %10.3f\n", "Release loop, CPU ms per frame", release.cpuMsPerFrame);
    // Turned round against the frame rate's ratio, so that higher is better in both: 2 ms bare
    // against 2.5 ms gives 0.8.
    std::printf("%-40s %10.3f\n", "ratio bare / Release CPU per frame", bare.cpuMsPerFrame / release.cpuMsPerFrame);
    std::printf("%-40s %10.1f\n", "start() to loaded, ms", release.startToLoadedMs);
    std::printf("%-40s %10.1f\n", "shader compile and link, ms", bare.compileMs);
    // The compile time taken off is the one the bare loop measured for the same source, not the
    // player's own: 180 ms to loaded less 30 ms leaves 150.
    std::printf("%-40s %10.1f\n", "start to first frame less compile, ms", release.startToLoadedMs - bare.compileMs);
    SDL_Quit();
    return 0;
}
