#include "render/renderer.h"

#include "music/musicsamples.h"
#include "common/resourcedirectory.h"
#include "music/spectrum.h"
#include "music/track.h"

#include <SDL_image.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

std::array<Renderer::Resolution, Renderer::BuiltinTextureCount> Renderer::BuiltinTextureResolutions{
    Resolution{1920, 1080}, Resolution{1920, 1080}};

namespace {

constexpr std::array<const char *, UniformCount> UniformNames{
    "iTime", "iResolution", "iChannel0", "iChannel1", "iPass", "iFrame",
    "iSSAA", "iGreetings", "iGreetingsResolution", "iOutline", "iOutlineResolution", "iSpectrum"};

std::string readText(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error(file.string() + ": cannot read the file: " + std::strerror(errno));
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad())
        throw std::runtime_error(file.string() + ": cannot read the file");
    return text.str();
}

std::string trimmed(const std::string &text)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

template <typename Get, typename GetLog>
std::string infoLog(GLuint object, Get get, GetLog getLog)
{
    GLint length = 0;
    get(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::max(length, 1), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(std::max(written, 0));
    return log;
}

void clearGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

std::filesystem::path Renderer::shaderPath()
{
    return ResourceDirectory::file("graphics.frag");
}

std::filesystem::path Renderer::iconPath()
{
    return ResourceDirectory::file("pallisto.ico");
}

Renderer::Renderer(QObject *parent) : QObject(parent)
{
    _uniformLocations.fill(-1);
    const auto icon = iconPath();
    _icon.reset(IMG_Load(icon.string().c_str()));
    if (!_icon)
        throw std::runtime_error(icon.string() + ": cannot load the icon: " + IMG_GetError());
}

Renderer::~Renderer()
{
    if (_thread.joinable()) {
        stop();
        _thread.join();
    }
}

void Renderer::setTrack(std::unique_ptr<Track> track)
{
    _track = std::move(track);
    _music.reset();
}

void Renderer::start()
{
    assert(!_thread.joinable() && "a player runs once");
    _alive = true;
    _thread = std::thread(&Renderer::_threadBody, this);
}

void Renderer::stop()
{
    _running = false;
}

void Renderer::join()
{
    if (_thread.joinable())
        _thread.join();
}

bool Renderer::is_alive() const
{
    return _alive;
}

void Renderer::_threadBody()
{
    try {
        _run();
    } catch (const std::exception &error) {
        // The window goes first, so the message is never hidden behind a full-screen picture.
        _closeWindow();
        _alive = false;
        emit failed(QString::fromStdString(error.what()));
        emit stopped();
        return;
    }
    _closeWindow();
    _alive = false;
}

void Renderer::_openWindow(bool fullscreen, int swapInterval, std::optional<Resolution> windowSize)
{
    const Resolution size = windowSize.value_or(_resolution);
    GlWindow::Options options;
    options.width = size.first;
    options.height = size.second;
    options.fullscreen = fullscreen;
    options.caption = Caption;
    options.icon = _icon.get();
    options.swapInterval = swapInterval;
    _window = std::make_unique<GlWindow>(options);
    glViewport(0, 0, _resolution.first, _resolution.second);
    // A quit request from before this window (an earlier window's close) is not this run's.
    SDL_FlushEvent(SDL_QUIT);
}

void Renderer::_openOffscreen()
{
    _offscreen = std::make_unique<OffscreenContext>();
    glViewport(0, 0, _resolution.first, _resolution.second);
}

void Renderer::_closeWindow()
{
    // The GL names die with the context.
    _finalTarget = 0;
    _finalColour = 0;
    _offscreen.reset();
    _window.reset();
}

void Renderer::_createFinalTarget()
{
    const auto [width, height] = _resolution;
    GLint renderbufferLimit = 0;
    GLint textureLimit = 0;
    GLint viewportLimit[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
    // The float targets are textures of the same size, and every pass covers the viewport.
    const int widthLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[0]});
    const int heightLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[1]});
    if (width > widthLimit || height > heightLimit) {
        std::ostringstream message;
        message << "the size " << width << "x" << height << " is larger than this OpenGL implementation can render ("
                << widthLimit << "x" << heightLimit << " at most)";
        throw std::runtime_error(message.str());
    }

    clearGlErrors();
    glGenRenderbuffers(1, &_finalColour);
    glBindRenderbuffer(GL_RENDERBUFFER, _finalColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &_finalTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, _finalTarget);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _finalColour);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream message;
        message << "cannot make an off-screen target of " << width << "x" << height << " pixels (OpenGL "
                << (error == GL_OUT_OF_MEMORY ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                << std::hex << status << ")";
        throw std::runtime_error(message.str());
    }
}

bool Renderer::_isQuitEvent(const SDL_Event &event, bool altF4)
{
    if (event.type == SDL_QUIT)
        return true;
    if (event.type != SDL_KEYDOWN)
        return false;
    // The modifiers as the key event saw them, or as the keyboard is now: a quick chord
    // may already be released by the time its events are handled.
    const Uint16 modifiers = event.key.keysym.mod | SDL_GetModState();
    switch (event.key.keysym.sym) {
    case SDLK_ESCAPE:
        return true;
    case SDLK_q:
        return (modifiers & KMOD_CTRL) != 0;
    case SDLK_F4:
        return altF4 && (modifiers & KMOD_ALT) != 0;
    default:
        return false;
    }
}

void Renderer::_setupTextures()
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);

    const auto setParameters = [] {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    };

    glGenTextures(BufferCount, _textures.data());
    glGenFramebuffers(BufferCount, _framebuffers.data());
    for (int i = 0; i < BufferCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, _textures[i]);
        setParameters();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, _resolution.first, _resolution.second, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[i], 0);
    }

    // iSpectrum: one float channel, so the shader reads the values as computed; linear
    // between bins and samples, and clamped rather than wrapped, since the spectrum's
    // first and last bins and the waveform's ends are not neighbours.
    if (!_spectrum)
        _spectrum = std::make_unique<Spectrum>();
    glGenTextures(1, &_spectrumTexture);
    glActiveTexture(GL_TEXTURE0 + SpectrumTextureUnit);
    glBindTexture(GL_TEXTURE_2D, _spectrumTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    _spectrum->computeSilence();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, Spectrum::Width, Spectrum::Height, 0, GL_RED, GL_FLOAT,
                 _spectrum->image().data());
    _spectrumTime.reset();

    glGenTextures(BuiltinTextureCount, _builtinTextures.data());
    for (int j = 0; j < BuiltinTextureCount; ++j) {
        glActiveTexture(GL_TEXTURE2 + j);
        glBindTexture(GL_TEXTURE_2D, _builtinTextures[j]);
        setParameters();

        const auto file = ResourceDirectory::file(BuiltinTextureUrls[j]);
        std::unique_ptr<SDL_Surface, SurfaceDeleter> loaded(IMG_Load(file.string().c_str()));
        if (!loaded)
            throw std::runtime_error(file.string() + ": cannot load the image: " + IMG_GetError());
        std::unique_ptr<SDL_Surface, SurfaceDeleter> image(
            SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!image)
            throw std::runtime_error(file.string() + ": cannot convert the image: " + SDL_GetError());
        const int width = image->w;
        const int height = image->h;
        BuiltinTextureResolutions[j] = {width, height};

        // OpenGL wants the bottom row first.
        const std::size_t rowBytes = std::size_t(width) * 4;
        std::vector<std::uint8_t> pixels(rowBytes * height);
        const auto *source = static_cast<const std::uint8_t *>(image->pixels);
        for (int row = 0; row < height; ++row)
            std::memcpy(&pixels[rowBytes * (height - 1 - row)], source + std::size_t(image->pitch) * row, rowBytes);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
}

bool Renderer::_loadShader()
{
    glUseProgram(0);
    if (_shader) {
        glDeleteShader(_shader);
        _shader = 0;
    }
    if (_program) {
        glDeleteProgram(_program);
        _program = 0;
    }

    const std::string source = readText(shaderPath());
    _shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char *text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(_shader, 1, &text, &length);
    glCompileShader(_shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(_shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        _error = trimmed(infoLog(_shader, glGetShaderiv, glGetShaderInfoLog));
        std::cout << "Shader compiler errored:\n" << *_error << std::endl;
        return false;
    }

    _program = glCreateProgram();
    glAttachShader(_program, _shader);
    glLinkProgram(_program);
    glDetachShader(_program, _shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        _error = infoLog(_program, glGetProgramiv, glGetProgramInfoLog);
        std::cout << "Shader linker errored:\n" << *_error << std::endl;
        return false;
    }
    _error.reset();
    return true;
}

std::string Renderer::shaderFailureMessage(const std::string &log)
{
    std::string message = shaderPath().string() + ": the shader did not build";
    const std::string text = trimmed(log);
    if (text.empty())
        return message + " (its compiler gave no log)";
    message += ":";
    std::istringstream stream(text);
    std::string line;
    int shown = 0;
    while (shown < MessageLogLines && std::getline(stream, line)) {
        message += "\n" + line;
        ++shown;
    }
    int more = 0;
    while (std::getline(stream, line))
        ++more;
    if (more > 0)
        message += "\n(" + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                   " of the log on standard output)";
    return message;
}

void Renderer::_setupUniforms()
{
    glUseProgram(_program);
    for (int u = 0; u < UniformCount; ++u)
        _uniformLocations[u] = glGetUniformLocation(_program, UniformNames[u]);

    const float width = float(_resolution.first);
    const float height = float(_resolution.second);
    clearGlErrors();
    _setUniform(Uniform::iTime, 0.0f);
    _checkUniformWrite(Uniform::iTime, "float");
    _setUniform(Uniform::iResolution, width, height);
    _checkUniformWrite(Uniform::iResolution, "vec2");
    _setUniform(Uniform::iChannel0, 0);
    _checkUniformWrite(Uniform::iChannel0, "sampler2D");
    _setUniform(Uniform::iChannel1, 1);
    _checkUniformWrite(Uniform::iChannel1, "sampler2D");
    _setUniform(Uniform::iSSAA, _superSampling);
    _checkUniformWrite(Uniform::iSSAA, "int");
    _setUniform(Uniform::iOutline, 3);
    _checkUniformWrite(Uniform::iOutline, "sampler2D");
    _setUniform(Uniform::iOutlineResolution, float(BuiltinTextureResolutions[1].first),
                float(BuiltinTextureResolutions[1].second));
    _checkUniformWrite(Uniform::iOutlineResolution, "vec2");
    _setUniform(Uniform::iGreetings, 2);
    _checkUniformWrite(Uniform::iGreetings, "sampler2D");
    _setUniform(Uniform::iGreetingsResolution, float(BuiltinTextureResolutions[0].first),
                float(BuiltinTextureResolutions[0].second));
    _checkUniformWrite(Uniform::iGreetingsResolution, "vec2");
    // Written every frame: a wrong type there would fail silently in the loop.
    _setUniform(Uniform::iPass, int(Pass::PrecalcColors));
    _checkUniformWrite(Uniform::iPass, "int");
    _setUniform(Uniform::iFrame, 0);
    _checkUniformWrite(Uniform::iFrame, "int");
    _setUniform(Uniform::iSpectrum, SpectrumTextureUnit);
    _checkUniformWrite(Uniform::iSpectrum, "sampler2D");
    // An integer uniform, or another kind of sampler, would take the unit's number without
    // an error and then read nothing sensible.
    _checkUniformType(Uniform::iSpectrum, GL_SAMPLER_2D, "sampler2D");

    // The music is decoded beside the track's loading; wait for it only when a shader
    // listens to it.
    if (_uniformLocations[int(Uniform::iSpectrum)] != -1 && !_music && _track) {
        _music = _track->samples();
        _spectrumTime.reset();
    }
}

void Renderer::_checkUniformType(Uniform uniform, GLenum type, const char *typeName)
{
    if (_uniformLocations[int(uniform)] == -1)
        return;
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index) {
        char name[64] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum declared = 0;
        glGetActiveUniform(_program, GLuint(index), sizeof name, &length, &size, &declared, name);
        // An array is listed by its first element.
        std::string_view listed(name, std::size_t(length));
        if (listed.ends_with("[0]"))
            listed.remove_suffix(3);
        if (listed != UniformNames[int(uniform)])
            continue;
        if (declared != type || size != 1)
            _throwUniformType(uniform, typeName, "");
        return;
    }
}

void Renderer::_throwUniformType(Uniform uniform, const char *typeName, const std::string &detail)
{
    throw std::runtime_error(shaderPath().string() + ": the uniform " + UniformNames[int(uniform)] +
                             " must be declared as " + typeName + detail);
}

void Renderer::_checkUniformWrite(Uniform uniform, const char *type)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    clearGlErrors();
    std::ostringstream detail;
    detail << " (OpenGL error 0x" << std::hex << error << ")";
    _throwUniformType(uniform, type, detail.str());
}

void Renderer::_precalc()
{
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[0]);
    _setUniform(Uniform::iPass, int(Pass::PrecalcColors));
    _setUniform(Uniform::iFrame, 0);
    glRecti(-1, -1, 1, 1);
}

void Renderer::_draw()
{
    _setUniform(Uniform::iFrame, _frame);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[1]);
    _setUniform(Uniform::iPass, int(Pass::ThreeD));
    glRecti(-1, -1, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, _finalTarget);
    _setUniform(Uniform::iPass, int(Pass::Post));
    glRecti(-1, -1, 1, 1);
}

void Renderer::_setTime(double seconds)
{
    _setUniform(Uniform::iTime, float(seconds));
    if (_uniformLocations[int(Uniform::iSpectrum)] != -1)
        _updateSpectrum(seconds);
}

void Renderer::_updateSpectrum(double seconds)
{
    if (_spectrumTime == seconds)
        return;
    if (_music)
        _spectrum->compute(*_music, seconds);
    else
        _spectrum->computeSilence();
    // The texture stays bound to its unit; the unit is made active only for the upload.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + SpectrumTextureUnit);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Spectrum::Width, Spectrum::Height, GL_RED, GL_FLOAT,
                    _spectrum->image().data());
    glActiveTexture(GLenum(active));
    _spectrumTime = seconds;
}

void Renderer::_setUniform(Uniform uniform, float value)
{
    glUniform1f(_uniformLocations[int(uniform)], value);
}

void Renderer::_setUniform(Uniform uniform, int value)
{
    glUniform1i(_uniformLocations[int(uniform)], value);
}

void Renderer::_setUniform(Uniform uniform, float x, float y)
{
    glUniform2f(_uniformLocations[int(uniform)], x, y);
}
