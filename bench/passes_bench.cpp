// The passes of passes.ini drawn by the real Pipeline against a bare OpenGL loop that draws
// the same quads with the same compiled shaders into targets of the same size and format,
// in the same run: N trivial passes (1, 4 and 16), each reading the one before, the last
// into the window. Both finish every frame (glFinish), so that the GPU's work is counted,
// and they take turns in rounds, so that a neighbour's load falls on both. Then the GPU
// memory of four 1920x1080 rgba32f passes that keep their previous frames, from the
// targets the Pipeline made. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" bench/passes_bench [seconds per turn]
#include "benchproduction.h"
#include "render/glwindow.h"
#include "render/passchain.h"
#include "render/pipeline.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 180;
constexpr int Rounds = 9;

using Clock = std::chrono::steady_clock;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Each pass adds a little to the picture of the pass before it (the first to its own
// previous frame): trivial work, and a chain whose order matters.
const char *const PassShader = R"(void mainImage(out vec4 c, in vec2 p) {
    c = fract(texture(iChannel0, p / iResolution.xy) + vec4(0.01, 0.02, 0.03, 0.0) + iTime * 0.0);
})";

void writePasses(const std::filesystem::path &folder, int count)
{
    std::ofstream ini(folder / "passes.ini", std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        ini << "[p" << i << "]\nshader = pass.frag\nformat = rgba8\n";
        if (i > 0)
            ini << "channel0 = pass p" << i - 1 << "\n";
        else if (count > 1)
            ini << "channel0 = pass p0\n";
    }
    std::ofstream(folder / "pass.frag", std::ios::trunc) << PassShader;
}

struct Turn
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    int frames = 0;
    void add(const Turn &other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        frames += other.frames;
    }
};

// Frames for about that long.
template <typename Frame>
Turn time(double seconds, Frame frame)
{
    const auto start = Clock::now();
    const double cpu = processSeconds();
    int frames = 0;
    double elapsed = 0.0;
    while (elapsed < seconds) {
        frame(frames++);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return {elapsed, processSeconds() - cpu, frames};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same passes with none of the Pipeline's bookkeeping: the shaders it compiled, taken
// as text, built again; a texture and a framebuffer per pass but the last; per pass the
// framebuffer, the program, the channel's texture, iTime and one rectangle.
class BareChain
{
public:
    BareChain(const Pipeline &pipeline, int count) : _count(count)
    {
        const PassChain &chain = *pipeline.chain();
        for (int i = 0; i < count; ++i) {
            const std::string &text = chain.program(i).source();
            const char *source = text.c_str();
            const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            const GLuint program = glCreateProgram();
            glAttachShader(program, shader);
            glLinkProgram(program);
            glDeleteShader(shader);
            glUseProgram(program);
            glUniform3f(glGetUniformLocation(program, "iResolution"), Width, Height, 1.0f);
            glUniform1i(glGetUniformLocation(program, "iChannel0"), 0);
            _programs.push_back(program);
            _times.push_back(glGetUniformLocation(program, "iTime"));
        }
        // The first pass reads its own previous frame when there are others: two textures.
        const int targets = count - 1 + (count > 1 ? 1 : 0);
        _textures.resize(std::size_t(targets));
        _framebuffers.resize(std::size_t(targets));
        glGenTextures(targets, _textures.data());
        glGenFramebuffers(targets, _framebuffers.data());
        for (int i = 0; i < targets; ++i) {
            glBindTexture(GL_TEXTURE_2D, _textures[std::size_t(i)]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[std::size_t(i)]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[std::size_t(i)], 0);
        }
        // A single pass reads a channel with no input: black, as a texture of its own.
        const GLubyte black[4] = {0, 0, 0, 0};
        glGenTextures(1, &_black);
        glBindTexture(GL_TEXTURE_2D, _black);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~BareChain()
    {
        for (const GLuint program : _programs)
            glDeleteProgram(program);
        glDeleteFramebuffers(GLsizei(_framebuffers.size()), _framebuffers.data());
        glDeleteTextures(GLsizei(_textures.size()), _textures.data());
        glDeleteTextures(1, &_black);
    }
    BareChain(const BareChain &) = delete;
    BareChain &operator=(const BareChain &) = delete;

    void draw(float seconds)
    {
        glViewport(0, 0, Width, Height);
        glActiveTexture(GL_TEXTURE0);
        // The first pass swaps its two textures; the others each have one.
        const std::size_t front = std::size_t(_swap);
        const std::size_t back = std::size_t(1 - _swap);
        for (int i = 0; i < _count; ++i) {
            GLuint framebuffer = 0;
            GLuint read = _black;
            if (_count > 1) {
                framebuffer = i == 0 ? _framebuffers[back] : i + 1 < _count ? _framebuffers[std::size_t(i + 1)] : 0;
                read = i == 0 ? _textures[front] : i == 1 ? _textures[back] : _textures[std::size_t(i)];
            }
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glUseProgram(_programs[std::size_t(i)]);
            glBindTexture(GL_TEXTURE_2D, read);
            glUniform1f(_times[std::size_t(i)], seconds);
            glRecti(-1, -1, 1, 1);
        }
        _swap = 1 - _swap;
    }

private:
    int _count;
    int _swap = 0;
    std::vector<GLuint> _programs;
    std::vector<GLint> _times;
    std::vector<GLuint> _textures;
    std::vector<GLuint> _framebuffers;
    GLuint _black = 0;
};

void compare(const BenchProduction &production, int count, double turnSeconds)
{
    writePasses(production.folder(), count);
    RenderSettings settings;
    settings.resolution = {Width, Height};
    settings.shader = production.folder() / "graphics.frag";
    settings.folder = production.folder();
    Pipeline pipeline(settings);
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());
    pipeline.precalc();
    BareChain bare(pipeline, count);

    Turn mine;
    Turn theirs;
    std::vector<double> ratios;
    int frame = 0;
    for (int round = 0; round < Rounds; ++round) {
        const Turn ours = time(turnSeconds, [&](int) {
            pipeline.setTime(frame / 60.0);
            pipeline.draw(frame);
            glFinish();
            ++frame;
        });
        const Turn bares = time(turnSeconds, [&](int i) {
            bare.draw(float(i) / 60.0f);
            glFinish();
        });
        ratios.push_back((ours.frames / ours.seconds) / (bares.frames / bares.seconds));
        mine.add(ours);
        theirs.add(bares);
    }
    const double mineFps = mine.frames / mine.seconds;
    const double bareFps = theirs.frames / theirs.seconds;
    std::printf("%2d pass%s  %10.1f %10.1f %8.3f %8.3f %10.3f %10.3f\n", count, count == 1 ? " " : "es", bareFps,
                mineFps, mineFps / bareFps, median(ratios), theirs.cpuSeconds * 1000.0 / theirs.frames,
                mine.cpuSeconds * 1000.0 / mine.frames);
}

void memory(const BenchProduction &production)
{
    std::ofstream ini(production.folder() / "passes.ini", std::ios::trunc);
    for (int i = 0; i < 4; ++i)
        ini << "[p" << i << "]\nshader = pass.frag\nformat = rgba32f\nchannel0 = pass p" << i << "\n";
    ini << "[show]\nshader = pass.frag\nchannel0 = pass p3\n";
    ini.close();
    RenderSettings settings;
    settings.resolution = {1920, 1080};
    settings.shader = production.folder() / "graphics.frag";
    settings.folder = production.folder();
    settings.offscreenFinal = true;
    Pipeline pipeline(settings);
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());
    pipeline.precalc();
    pipeline.setTime(0.0);
    pipeline.draw(0);
    glFinish();
    const PassChain &chain = *pipeline.chain();
    int textures = 0;
    for (int i = 0; i + 1 < chain.passCount(); ++i)
        textures += chain.target(i)->keepsPreviousFrame() ? 2 : 1;
    const double mib = double(chain.targetBytes()) / (1024.0 * 1024.0);
    std::printf("\nfour 1920x1080 rgba32f passes that keep their previous frames, and the picture's pass:\n");
    std::printf("  %d textures, %zu bytes (%.1f MiB) in the passes' targets; the final target apart\n", textures,
                chain.targetBytes(), mib);
    std::printf("  %.1f MiB a pass, against %.1f MiB for one 1920x1080 rgba32f picture\n", mib / 4.0,
                1920.0 * 1080.0 * 16.0 / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char **argv)
{
    const double turnSeconds = argc > 1 ? std::atof(argv[1]) : 0.4;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QCoreApplication application(argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "passes_bench: %s\n", SDL_GetError());
        return 1;
    }
    try {
        const BenchProduction production(2.0);
        GlWindow::Options options;
        options.width = Width;
        options.height = Height;
        options.caption = "passes_bench";
        GlWindow window(options);
        std::printf("%d x %d, %d rounds of %.1f s each way, every frame finished\n\n", Width, Height, Rounds,
                    turnSeconds);
        std::printf("%-9s  %10s %10s %8s %8s %10s %10s\n", "", "bare fps", "Pipeline", "ratio", "median", "bare CPU",
                    "ours CPU");
        for (const int count : {1, 4, 16})
            compare(production, count, turnSeconds);
        std::printf("(ratio: Pipeline's frames per second over the bare loop's, over all rounds, and the median of\n"
                    " the rounds' ratios; CPU: ms per frame, the whole process)\n");
        memory(production);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "passes_bench: %s\n", error.what());
        SDL_Quit();
        return 1;
    }
    SDL_Quit();
    return 0;
}
