// How fast the production draws, section by section, against the cost of the frame itself:
// a pass-through shader that does nothing but hand the targets on, drawn the same way at the
// same size in the same run. Also prints the time the production's shader takes to compile
// and link, the precalculation pass, and the first frame (where the driver generates code).
//
// Usage: production_bench [--large] [--ssaa N] [--frames N] [--save DIR] [--at SECONDS]...
//   --large      also measure at 1280x720 (640x360 always)
//   --ssaa N     samples per pixel handed to the shader (default 1)
//   --frames N   frames per section (default 12), spread evenly over the section
//   --save DIR   write one PNG per section, from the middle of it, into DIR
//   --at SECONDS with --save, also write the picture at this time (morvelin-WxH-at-SECONDS.png)

#include "common/production.h"
#include "common/resourcedirectory.h"
#include "render/glwindow.h"
#include "render/pipeline.h"
#include "render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// CPU time of the whole process, the renderer's own threads included: on a shared machine it
// shows the work a frame takes where the wall clock also shows the neighbours.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

constexpr double BeatsPerSecond = 122.0 / 60.0;

double barTime(double bar)
{
    return bar * 4.0 / BeatsPerSecond;
}

// The arrangement the production follows, in bars of the music.
struct Section
{
    const char *name;
    double firstBar;
    double endBar;
};
const std::vector<Section> Sections{
    {"intro", 0, 8}, {"build", 8, 16}, {"drop", 16, 32}, {"break", 32, 40}, {"drop2", 40, 56}, {"ending", 56, 60},
};

// Costs nothing but the passes themselves: the floor under any production.
const char *const PassThroughShader = R"(#version 130
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
void main() {
    vec2 uv = gl_FragCoord.xy / iResolution;
    if (iPass == 0)
        gl_FragColor = vec4(uv, 0.0, 1.0);
    else if (iPass == 1)
        gl_FragColor = texture(iChannel0, uv);
    else
        gl_FragColor = texture(iChannel1, uv);
})";

// The shader of the resource directory set at construction, drawn by a pipeline in a
// window of the resolution on this thread.
class BenchPipeline
{
public:
    BenchPipeline(Resolution resolution, int superSampling)
        : _resolution(resolution), _window(windowOptions(resolution)), _pipeline(settings(resolution, superSampling))
    {
    }

    // Seconds spent compiling and linking; the load binds the inputs' uniforms as well,
    // a few calls beside the compile.
    double load()
    {
        const auto start = Clock::now();
        if (!_pipeline.load())
            throw std::runtime_error("the shader does not build:\n" + _pipeline.program().error().value_or(""));
        glFinish();
        return seconds(Clock::now() - start);
    }

    double precalc()
    {
        const auto start = Clock::now();
        _pipeline.precalc();
        glFinish();
        return seconds(Clock::now() - start);
    }

    // Seconds for one whole frame at the given time, finished on the GPU side.
    double frame(double time)
    {
        const auto start = Clock::now();
        _pipeline.setTime(time);
        _pipeline.draw(_frame);
        _window.swap();
        glFinish();
        ++_frame;
        return seconds(Clock::now() - start);
    }

    // Draws the frame at the given time once more and writes the window's picture as PNG.
    void save(double time, const fs::path &file)
    {
        _pipeline.setTime(time);
        _pipeline.draw(_frame);
        const auto [width, height] = _resolution;
        std::vector<unsigned char> rows(size_t(width) * height * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        _window.swap();
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
        if (!surface)
            throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
        // OpenGL's rows start at the bottom.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<unsigned char *>(surface->pixels) + size_t(y) * surface->pitch,
                        rows.data() + size_t(height - 1 - y) * width * 4, size_t(width) * 4);
        if (IMG_SavePNG(surface.get(), file.string().c_str()) != 0)
            throw std::runtime_error(file.string() + ": cannot write the picture: " + IMG_GetError());
    }

private:
    static GlWindow::Options windowOptions(Resolution resolution)
    {
        GlWindow::Options options;
        options.width = resolution.first;
        options.height = resolution.second;
        options.caption = Production::installed().title();
        return options;
    }

    static RenderSettings settings(Resolution resolution, int superSampling)
    {
        RenderSettings settings;
        settings.resolution = resolution;
        settings.superSampling = superSampling;
        settings.shader = Production::installed().shader();
        return settings;
    }

    Resolution _resolution;
    GlWindow _window;
    // Declared after the window: destroyed before its context.
    Pipeline _pipeline;
    int _frame = 0;
};

// A resource folder like the real one whose shader only hands the passes on; removed with its owner.
class PassThroughFolder
{
public:
    explicit PassThroughFolder(const fs::path &resources)
        : _path(fs::temp_directory_path() / ("production_bench-" + std::to_string(getpid())))
    {
        fs::create_directories(_path / "textures");
        for (const char *name : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
            fs::copy_file(resources / name, _path / name, fs::copy_options::overwrite_existing);
        std::ofstream(_path / "graphics.frag", std::ios::trunc) << PassThroughShader;
    }
    ~PassThroughFolder()
    {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    PassThroughFolder(const PassThroughFolder &) = delete;
    PassThroughFolder &operator=(const PassThroughFolder &) = delete;

    const fs::path &path() const { return _path; }

private:
    fs::path _path;
};

struct Options
{
    bool large = false;
    int superSampling = 1;
    int frames = 12;
    std::optional<fs::path> saveFolder;
    std::vector<std::string> times;
};

struct Rate
{
    double fps = 0.0;
    double cpuMs = 0.0; // CPU milliseconds per frame
};

Rate passThroughRate(const fs::path &folder, Resolution resolution, int frames)
{
    ResourceDirectory::setPath(folder);
    BenchPipeline renderer(resolution, 1);
    renderer.load();
    renderer.precalc();
    renderer.frame(0.0);
    double spent = 0.0;
    const double cpuStart = processSeconds();
    for (int i = 0; i < frames; ++i)
        spent += renderer.frame(i / 60.0);
    return {frames / spent, (processSeconds() - cpuStart) / frames * 1000.0};
}

void measure(const fs::path &resources, const fs::path &passThrough, Resolution resolution,
             const Options &options)
{
    const auto [width, height] = resolution;
    const int sectionFrames = options.frames;
    const Rate floor = passThroughRate(passThrough, resolution, sectionFrames * int(Sections.size()));
    const double floorFps = floor.fps;

    ResourceDirectory::setPath(resources);
    BenchPipeline renderer(resolution, options.superSampling);
    const double compile = renderer.load();
    const double precalc = renderer.precalc();
    const double first = renderer.frame(0.0);

    std::printf("\n%dx%d, %d sample(s) per pixel\n", width, height, options.superSampling);
    std::printf("  compile + link      %8.1f ms\n", compile * 1000.0);
    std::printf("  precalculation      %8.1f ms\n", precalc * 1000.0);
    std::printf("  first frame         %8.1f ms  (includes the driver's code generation)\n", first * 1000.0);
    std::printf("  pass-through floor  %8.1f fps, %.1f CPU ms/frame\n", floorFps, floor.cpuMs);
    std::printf("  %-8s %6s %9s %9s %12s  %s\n", "section", "bars", "fps", "worst ms", "CPU ms/frame",
                "fps / pass-through");

    double total = 0.0;
    double totalCpu = 0.0;
    int count = 0;
    for (const Section &section : Sections) {
        double spent = 0.0;
        double worst = 0.0;
        const double cpuStart = processSeconds();
        for (int i = 0; i < sectionFrames; ++i) {
            const double bar = section.firstBar + (i + 0.5) / sectionFrames * (section.endBar - section.firstBar);
            const double frame = renderer.frame(barTime(bar));
            spent += frame;
            worst = std::max(worst, frame);
        }
        const double cpu = processSeconds() - cpuStart;
        const double fps = sectionFrames / spent;
        std::printf("  %-8s %2.0f-%-3.0f %9.1f %9.1f %12.1f  %.3f\n", section.name, section.firstBar,
                    section.endBar - 1, fps, worst * 1000.0, cpu / sectionFrames * 1000.0, fps / floorFps);
        total += spent;
        totalCpu += cpu;
        count += sectionFrames;
        if (options.saveFolder) {
            // Half a beat after a beat: the picture between two accents.
            const double middle = barTime(0.5 * (section.firstBar + section.endBar) + 0.125);
            renderer.save(middle, *options.saveFolder / ("morvelin-" + std::to_string(width) + "x" +
                                                         std::to_string(height) + "-" + section.name + ".png"));
        }
    }
    if (options.saveFolder)
        for (const std::string &time : options.times)
            renderer.save(std::stod(time), *options.saveFolder / ("morvelin-" + std::to_string(width) + "x" +
                                                                   std::to_string(height) + "-at-" + time + ".png"));
    const double fps = count / total;
    std::printf("  %-8s %6s %9.1f %9s %12.1f  %.3f\n", "overall", "", fps, "", totalCpu / count * 1000.0,
                fps / floorFps);
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--large")
            options.large = true;
        else if (argument == "--ssaa" && hasValue)
            options.superSampling = std::atoi(argv[++i]);
        else if (argument == "--frames" && hasValue)
            options.frames = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--save" && hasValue)
            options.saveFolder = argv[++i];
        else if (argument == "--at" && hasValue)
            options.times.push_back(argv[++i]);
        else
            throw std::runtime_error("usage: production_bench [--large] [--ssaa N] [--frames N] [--save DIR] [--at SECONDS]...");
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const Options options = parse(argc, argv);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
        const fs::path resources = MORVELIN_SOURCE_RESOURCES;
        const PassThroughFolder passThrough(resources);
        measure(resources, passThrough.path(), {640, 360}, options);
        if (options.large)
            measure(resources, passThrough.path(), {1280, 720}, options);
        SDL_Quit();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "production_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
