// The Release loop against a bare SDL + OpenGL loop doing the same two passes and swaps,
// both with a trivial shader at a small resolution, in the same run; and the time from
// start() to the first frame, less the shader's compile and link time. The player's shader
// also reads iSpectrum, so its loop pays for the texture's update every frame, which the
// bare loop does not. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/release_bench [seconds]
#include "glwindow.h"
#include "release/player.h"
#include "benchproduction.h"
#include "track.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const char *const Shader = BenchProduction::TrivialShader;

// The trivial shader, listening to the music as well.
const char *const ListeningShader = R"(#version 130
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

constexpr int Width = 320;
constexpr int Height = 180;

class CountingPlayer : public ReleasePlayer
{
public:
    int frames() const { return _frame; }
};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct BareResult {
    double fps;
    double compileMs;
};

BareResult bareLoop(double seconds)
{
    GlWindow::Options options;
    options.width = Width;
    options.height = Height;
    options.caption = "bare";
    options.swapInterval = 1;
    GlWindow window(options);

    const auto compileStart = Clock::now();
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &Shader, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "iResolution"), Width, Height);
    glFinish();
    const double compileMs = secondsSince(compileStart) * 1000.0;

    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, Width, Height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glUniform1i(glGetUniformLocation(program, "iChannel1"), 1);
    const GLint time = glGetUniformLocation(program, "iTime");
    const GLint pass = glGetUniformLocation(program, "iPass");

    int frames = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glUniform1f(time, float(secondsSince(start)));
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glUniform1i(pass, 1);
        glRecti(-1, -1, 1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUniform1i(pass, 2);
        glRecti(-1, -1, 1, 1);
        window.swap();
        ++frames;
    }
    return {frames / secondsSince(start), compileMs};
}

struct PlayerResult {
    double fps;
    double startToLoadedMs;
};

PlayerResult releaseLoop(double seconds)
{
    CountingPlayer player;
    player.setResolution({Width, Height});
    player.setWindowed(true);
    player.setTrack(std::make_unique<Track>(false));
    player.track()->mute();
    QObject::connect(&player, &Renderer::loaded, player.track(), &Track::play);

    QEventLoop loop;
    Clock::time_point loadedAt;
    QObject::connect(&player, &Renderer::loaded, &loop, [&] {
        loadedAt = Clock::now();
        loop.quit();
    });
    const auto start = Clock::now();
    player.start();
    loop.exec();
    const double startToLoadedMs = std::chrono::duration<double, std::milli>(loadedAt - start).count();
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    player.stop();
    player.join();
    return {player.frames() / secondsSince(loadedAt), startToLoadedMs};
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_EVERYTHING);
    QApplication application(argc, argv);

    const BenchProduction production;
    std::ofstream(production.folder() / "graphics.frag", std::ios::trunc) << ListeningShader;

    const BareResult bare = bareLoop(seconds);
    const PlayerResult release = releaseLoop(seconds);
    std::printf("%-40s %10s\n", "", "value");
    std::printf("%-40s %10.1f\n", "bare SDL+GL loop, frames per second", bare.fps);
    std::printf("%-40s %10.1f\n", "Release loop, frames per second", release.fps);
    std::printf("%-40s %10.3f\n", "ratio Release / bare", release.fps / bare.fps);
    std::printf("%-40s %10.1f\n", "start() to loaded, ms", release.startToLoadedMs);
    std::printf("%-40s %10.1f\n", "shader compile and link, ms", bare.compileMs);
    std::printf("%-40s %10.1f\n", "start to first frame less compile, ms", release.startToLoadedMs - bare.compileMs);
    SDL_Quit();
    return 0;
}
