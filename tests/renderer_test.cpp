#include "music/musicsamples.h"
#include "render/renderer.h"
#include "common/resourcedirectory.h"
#include "music/spectrum.h"
#include "support/spectrumprobe.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "music/track.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A renderer whose steps the test calls itself, on its own thread, in a small window.
class StepRenderer : public Renderer
{
public:
    using Renderer::_draw;
    using Renderer::_error;
    using Renderer::_frame;
    using Renderer::_loadShader;
    using Renderer::_precalc;
    using Renderer::_program;
    using Renderer::_shader;
    using Renderer::_setTime;
    using Renderer::_setupTextures;
    using Renderer::_setupUniforms;
    using Renderer::_uniformLocations;

    void open() { _openWindow(false, 0); }
    void setMusic(std::unique_ptr<Track> track) { setTrack(std::move(track)); }
    void close() { _closeWindow(); }

    // Bytes of the pixel at (x, y) of a framebuffer (0 is the window).
    std::array<int, 4> pixel(GLuint framebuffer, int x, int y)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        std::array<unsigned char, 4> rgba{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    GLuint target(int i) const { return _framebuffers[i]; }

protected:
    int _run() override { return 0; }
};

// A renderer whose loop runs on the render thread as a player's does.
class ThreadRenderer : public Renderer
{
public:
    std::atomic<int> passes{0};

protected:
    int _run() override
    {
        _openWindow(false, 0);
        _setupTextures();
        if (!_loadShader())
            throw std::runtime_error("no shader");
        _setupUniforms();
        _precalc();
        emit loaded();
        while (_running) {
            _setTime(0.0);
            _draw();
            _glWindow().swap();
            ++passes;
        }
        emit stopped();
        return 0;
    }
};

void savePng(const std::filesystem::path &file, int width, int height)
{
    // Top-left pixel red, top-right green, bottom-left blue, the rest grey.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 128, 128, 128, 255));
    const auto put = [&](int x, int y, Uint8 r, Uint8 g, Uint8 b) {
        SDL_Rect rect{x, y, 1, 1};
        SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, r, g, b, 255));
    };
    put(0, 0, 255, 0, 0);
    put(width - 1, 0, 0, 255, 0);
    put(0, height - 1, 0, 0, 255);
    IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
}

const char *const PassesShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
uniform int iFrame;
void main() {
    vec2 uv = gl_FragCoord.xy / iResolution;
    if (iPass == 0) {
        gl_FragColor = vec4(0.2, iFrame == 0 ? 0.6 : 0.0, 0.0, 1.0);
    } else if (iPass == 1) {
        vec4 c = texture(iChannel0, uv);
        gl_FragColor = vec4(c.r + 0.2, c.g, iTime / 10.0, 1.0);
    } else {
        vec4 c = texture(iChannel1, uv);
        gl_FragColor = vec4(c.rgb, 1.0);
    }
})";

const char *const ValuesShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform int iFrame;
uniform int iSSAA;
uniform sampler2D iGreetings;
uniform vec2 iGreetingsResolution;
uniform sampler2D iOutline;
uniform vec2 iOutlineResolution;
void main() {
    int column = int(gl_FragCoord.x);
    if (column == 0)
        gl_FragColor = vec4(iResolution / 255.0, float(iSSAA) / 255.0, 1.0);
    else if (column == 1)
        gl_FragColor = vec4(iTime / 10.0, float(iFrame) / 255.0, float(iPass) / 255.0, 1.0);
    else if (column == 2)
        gl_FragColor = vec4(iGreetingsResolution / 255.0, 0.0, 1.0);
    else if (column == 3)
        gl_FragColor = vec4(iOutlineResolution / 255.0, 0.0, 1.0);
    else if (column == 4)   // the images' top-left texels
        gl_FragColor = texture(iGreetings, vec2(0.5, -0.5) / iGreetingsResolution + vec2(0.0, 1.0));
    else
        gl_FragColor = texture(iOutline, vec2(0.5, -0.5) / iOutlineResolution + vec2(0.0, 1.0));
})";

const char *const SpectrumShader = SpectrumProbeShader;

class RendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        makeFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // A resource folder with the icon and two images of odd sizes.
    void makeFolder(const std::string &name)
    {
        folder = TestEnvironment::scratch() / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "textures");
        std::filesystem::copy_file(std::filesystem::path(MORVELIN_SOURCE_RESOURCES) / "pallisto.ico",
                                   folder / "pallisto.ico");
        savePng(folder / "textures/credits.png", 37, 19);
        savePng(folder / "textures/outline.png", 5, 3);
        ResourceDirectory::setPath(folder);
    }

    void writeShader(const std::string &text) { std::ofstream(folder / "graphics.frag", std::ios::trunc) << text; }

    // A small window with textures and the shader set up.
    std::unique_ptr<StepRenderer> prepared(const std::string &shader, int width = 37, int height = 23)
    {
        writeShader(shader);
        auto renderer = std::make_unique<StepRenderer>();
        renderer->setResolution({width, height});
        renderer->setSuperSampling(9);
        renderer->open();
        renderer->_setupTextures();
        EXPECT_TRUE(renderer->_loadShader()) << renderer->_error.value_or("");
        renderer->_setupUniforms();
        return renderer;
    }

    std::filesystem::path folder;
};

GLint currentProgram()
{
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

TEST_F(RendererTest, PassesHandTheirTargetsOn)
{
    auto renderer = prepared(PassesShader);
    renderer->_precalc();
    // The precalculation pass ran with iPass 0 and iFrame 0 into target 0.
    EXPECT_EQ(renderer->pixel(renderer->target(0), 3, 3), (std::array<int, 4>{51, 153, 0, 255}));

    renderer->_frame = 5;
    renderer->_setTime(2.0);
    renderer->_draw();
    // The 3D pass read target 0 and wrote target 1; the post pass copied target 1 to the window.
    EXPECT_EQ(renderer->pixel(renderer->target(1), 3, 3), (std::array<int, 4>{102, 153, 51, 255}));
    EXPECT_EQ(renderer->pixel(0, 3, 3), (std::array<int, 4>{102, 153, 51, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererTest, UniformsArriveWithTheirValuesAndImagesUpright)
{
    auto renderer = prepared(ValuesShader, 37, 23);
    renderer->_precalc();
    renderer->_frame = 7;
    renderer->_setTime(1.5);
    renderer->_draw();
    EXPECT_EQ(renderer->pixel(0, 0, 5), (std::array<int, 4>{37, 23, 9, 255}));
    EXPECT_EQ(renderer->pixel(0, 1, 5), (std::array<int, 4>{38, 7, 2, 255}));
    EXPECT_EQ(renderer->pixel(0, 2, 5), (std::array<int, 4>{37, 19, 0, 255}));
    EXPECT_EQ(renderer->pixel(0, 3, 5), (std::array<int, 4>{5, 3, 0, 255}));
    // The top-left texel of each image is its red pixel: the rows arrived bottom row first.
    EXPECT_EQ(renderer->pixel(0, 4, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(renderer->pixel(0, 5, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Renderer::BuiltinTextureResolutions[0], (Renderer::Resolution{37, 19}));
    EXPECT_EQ(Renderer::BuiltinTextureResolutions[1], (Renderer::Resolution{5, 3}));
}

TEST_F(RendererTest, ShaderWithoutOptionalUniformsRuns)
{
    auto renderer = prepared("#version 130\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    for (GLint location : renderer->_uniformLocations)
        EXPECT_EQ(location, -1);
    renderer->_precalc();
    renderer->_draw();
    EXPECT_EQ(renderer->pixel(0, 1, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererTest, CompileFailureLeavesNoProgramAndATrimmedLog)
{
    auto renderer = prepared(PassesShader);
    writeShader("#version 130\n\nvoid main() { gl_FragColor = vec4(undefinedName); }\n\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer->_loadShader());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(renderer->_program, 0u);
    ASSERT_TRUE(renderer->_error.has_value());
    const std::string &log = *renderer->_error;
    EXPECT_NE(log.find("undefinedName"), std::string::npos) << log;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(log.front())));
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(log.back())));
    EXPECT_EQ(printed, "Shader compiler errored:\n" + log + "\n");
}

TEST_F(RendererTest, LinkFailureGivesTheUntrimmedLog)
{
    auto renderer = prepared(PassesShader);
    writeShader("#version 130\nvec4 colour();\nvoid main() { gl_FragColor = colour(); }\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer->_loadShader());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(currentProgram(), 0);
    ASSERT_TRUE(renderer->_error.has_value());
    GLint length = 0;
    glGetProgramiv(renderer->_program, GL_INFO_LOG_LENGTH, &length);
    std::string raw(std::max(length, 1), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(renderer->_program, length, &written, raw.data());
    raw.resize(written);
    EXPECT_EQ(*renderer->_error, raw);
    EXPECT_NE(raw.find("colour"), std::string::npos) << raw;
    EXPECT_EQ(printed, "Shader linker errored:\n" + raw + "\n");
}

TEST_F(RendererTest, SecondLoadDeletesTheFirstShaderAndProgram)
{
    auto renderer = prepared(PassesShader);
    const GLuint oldShader = renderer->_shader;
    const GLuint oldProgram = renderer->_program;
    ASSERT_TRUE(renderer->_loadShader());
    ASSERT_NE(renderer->_program, 0u);
    // A name is either gone or was handed out again after its deletion.
    EXPECT_TRUE(renderer->_shader == oldShader || !glIsShader(oldShader));
    EXPECT_TRUE(renderer->_program == oldProgram || !glIsProgram(oldProgram));
}

TEST_F(RendererTest, UniformOfAnotherTypeIsReportedByName)
{
    struct Case
    {
        const char *declaration;
        const char *use;
        const char *message;
    };
    const Case cases[] = {
        {"uniform int iTime;", "vec4(float(iTime))", "the uniform iTime must be declared as float"},
        {"uniform float iSpectrum;", "vec4(iSpectrum)", "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform vec2 iSpectrum;", "vec4(iSpectrum, 0.0, 1.0)", "the uniform iSpectrum must be declared as sampler2D"},
        // These take the unit's number without an OpenGL error.
        {"uniform int iSpectrum;", "vec4(float(iSpectrum))", "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform isampler2D iSpectrum;", "vec4(texelFetch(iSpectrum, ivec2(0), 0))",
         "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform sampler2D iSpectrum[2];", "texture(iSpectrum[1], vec2(0.5))",
         "the uniform iSpectrum must be declared as sampler2D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declaration);
        writeShader(std::string("#version 130\n") + c.declaration + "\nvoid main() { gl_FragColor = " + c.use + "; }\n");
        StepRenderer renderer;
        renderer.setResolution({8, 8});
        renderer.open();
        renderer._setupTextures();
        ASSERT_TRUE(renderer._loadShader()) << renderer._error.value_or("");
        try {
            renderer._setupUniforms();
            ADD_FAILURE() << "a uniform of another type went unnoticed";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("graphics.frag"), std::string::npos) << error.what();
        }
    }
}

// The texture holds, texel for texel, what Spectrum computes from the music at the time
// given to _setTime, filtered linearly and clamped at the row's end; before the music, or
// with no music at all, it is silence.
TEST_F(RendererTest, SpectrumTextureHoldsTheMusicAtTheTime)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const std::filesystem::path music = Tone::make(folder / "track.mp3", 1.0, 1234.5);
    const MusicSamples samples(music);

    constexpr int Width = 64;
    constexpr int Height = 16;
    auto renderer = std::make_unique<StepRenderer>();
    renderer->setMusic(std::make_unique<Track>(false));
    writeShader(SpectrumShader);
    renderer->setResolution({Width, Height});
    renderer->open();
    renderer->_setupTextures();
    ASSERT_TRUE(renderer->_loadShader()) << renderer->_error.value_or("");
    renderer->_setupUniforms();
    renderer->_precalc();

    // Draws at t and counts the texels that differ from expected's.
    const auto wrongTexels = [&](StepRenderer &drawn, double t, const Spectrum &expected) {
        drawn._setTime(t);
        drawn._draw();
        std::vector<unsigned char> rgba(std::size_t(Width) * Height * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int wrong = 0;
        for (int index = 0; index < Width * Height; ++index) {
            const int column = index % Spectrum::Width;
            const int row = index / Spectrum::Width;
            const unsigned char *pixel = &rgba[std::size_t(index) * 4];
            const double value = (pixel[0] * 256 + pixel[1]) / 65535.0;
            const double next = expected.at(std::min(column + 1, Spectrum::Width - 1), row);
            const double between = (expected.at(column, row) + next) / 2.0;
            if (std::abs(value - expected.at(column, row)) > 1.0 / 65535 ||
                std::abs(pixel[2] / 255.0 - between) > 1.5 / 255) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "texel (" << column << ", " << row << "): " << value << " and " << pixel[2] / 255.0
                                  << " instead of " << expected.at(column, row) << " and " << between;
            }
        }
        return wrong;
    };

    Spectrum expected;
    for (double t : {0.5, 0.25 + 1.0 / 60, 0.0, 0.9, 0.9}) {
        SCOPED_TRACE(t);
        expected.compute(samples, t);
        EXPECT_EQ(wrongTexels(*renderer, t, expected), 0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    SCOPED_TRACE("no music");
    auto silent = prepared(SpectrumShader, Width, Height);
    expected.computeSilence();
    EXPECT_EQ(wrongTexels(*silent, 0.5, expected), 0);
}

TEST_F(RendererTest, MissingFilesAreNamed)
{
    for (const char *file : {"graphics.frag", "textures/credits.png", "textures/outline.png", "pallisto.ico"}) {
        SCOPED_TRACE(file);
        makeFolder(std::string("missing-") + std::filesystem::path(file).filename().string());
        writeShader(PassesShader);
        std::filesystem::remove(folder / file);
        try {
            StepRenderer renderer;
            renderer.setResolution({8, 8});
            renderer.open();
            renderer._setupTextures();
            renderer._loadShader();
            ADD_FAILURE() << "no error for a missing " << file;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
    }
}

TEST_F(RendererTest, SignalsReachTheMainThreadAndStopEndsTheLoop)
{
    writeShader(PassesShader);
    ThreadRenderer renderer;
    renderer.setResolution({16, 16});
    QThread *loadedOn = nullptr;
    QObject::connect(&renderer, &Renderer::loaded, &renderer, [&] { loadedOn = QThread::currentThread(); });
    QSignalSpy loaded(&renderer, &Renderer::loaded);
    QSignalSpy stopped(&renderer, &Renderer::stopped);
    QSignalSpy failed(&renderer, &Renderer::failed);

    renderer.start();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(loadedOn, QThread::currentThread());
    EXPECT_TRUE(renderer.is_alive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.passes > 0; }, 20000));
    renderer.stop();
    ASSERT_TRUE(stopped.wait(20000));
    renderer.join();
    EXPECT_FALSE(renderer.is_alive());
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(RendererTest, FailureOnTheRenderThreadIsReportedThenStopped)
{
    writeShader("#version 130\nvoid main() { broken }\n");
    ThreadRenderer renderer;
    renderer.setResolution({16, 16});
    QSignalSpy failed(&renderer, &Renderer::failed);
    QSignalSpy stopped(&renderer, &Renderer::stopped);
    testing::internal::CaptureStdout();
    renderer.start();
    ASSERT_TRUE(stopped.wait(20000));
    testing::internal::GetCapturedStdout();
    renderer.join();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), "no shader");
    EXPECT_FALSE(renderer.is_alive());
}

} // namespace

namespace {

std::string numberedLines(int count, const std::string &ending = "\n")
{
    std::string log;
    for (int line = 1; line <= count; ++line)
        log += "0:" + std::to_string(line) + "(1): error: line " + std::to_string(line) + ending;
    return log;
}

// What a message box says when the shader did not build: the log itself, cut after its
// first lines with the count of the rest, never a reference to a log it does not hold.
TEST(ShaderFailureMessage, HoldsTheFirstLinesOfTheLogAndCountsTheRest)
{
    const std::string head = Renderer::shaderPath().string() + ": the shader did not build";
    struct Case {
        const char *name;
        std::string log;
        int shown;
        const char *rest;
    };
    const Case cases[] = {
        {"one line", "0:1(1): error: syntax error", 1, nullptr},
        {"trimmed like the compiler's", "\n  " + numberedLines(3) + "\n\n", 3, nullptr},
        {"exactly as many as shown", numberedLines(Renderer::MessageLogLines), Renderer::MessageLogLines, nullptr},
        {"one more", numberedLines(Renderer::MessageLogLines + 1), Renderer::MessageLogLines,
         "(1 more line of the log on standard output)"},
        {"thousands", numberedLines(5000), Renderer::MessageLogLines,
         "(4988 more lines of the log on standard output)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = Renderer::shaderFailureMessage(c.log);
        std::string expected = head + ":";
        std::istringstream log(c.log);
        std::string line;
        for (int shown = 0; shown < c.shown && std::getline(log >> std::ws, line); ++shown)
            expected += "\n" + line;
        if (c.rest)
            expected += std::string("\n") + c.rest;
        EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(Renderer::shaderFailureMessage(" \n"), head + " (its compiler gave no log)");
}

} // namespace
