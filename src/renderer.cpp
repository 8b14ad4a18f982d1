/*
 * Draws a fragment shader in a window on a thread of its own, which start() launches, stop() asks
 * to end and join() waits for. The GL methods need the window open and build on one another:
 * _setupTextures() binds each texture to a fixed unit and records the image sizes, _loadShader()
 * links the program, and _setupUniforms() needs both. Then _precalc() fills the first buffer, and
 * _draw() the second and the window. An exception on the thread becomes the failed signal; the log
 * of a shader that does not build goes to _error.
 */
#include "renderer.h"

#include "resourcedirectory.h"
#include "track.h"

#include <SDL_image.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

// Starting values only: _setupTextures() puts the size of each loaded image here, and
// _setupUniforms() sends entry 0 as iGreetingsResolution and entry 1 as iOutlineResolution.
std::array<Renderer::Resolution, Renderer::BuiltinTextureCount> Renderer::BuiltinTextureResolutions{
    Resolution{1920, 1080}, Resolution{1920, 1080}};

namespace {

// Indexed by int(Uniform), so the order must be that of the enum: a swapped pair would send each
// value to the other's uniform.
constexpr std::array<const char *, UniformCount> UniformNames{
    "iTime", "iResolution", "iChannel0", "iChannel1", "iPass", "iFrame",
    "iSSAA", "iGreetings", "iGreetingsResolution", "iOutline", "iOutlineResolution"};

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
    // In text that is all white space, begin stops at the end and end at the start, hence the
    // comparison. " a b \n" gives "a b".
    return begin < end ? std::string(begin, end) : std::string();
}

template <typename Get, typename GetLog>
std::string infoLog(GLuint object, Get get, GetLog getLog)
{
    GLint length = 0;
    get(object, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports counts the closing zero and written does not: a log "abc" reports 4,
    // writes 3 and is cut to 3. At length 0 one byte is still allocated, and the result is empty.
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
    // A std::thread destroyed while joinable ends the program, so the thread is told to stop and
    // waited for.
    if (_thread.joinable()) {
        stop();
        _thread.join();
    }
}

void Renderer::setTrack(std::unique_ptr<Track> track)
{
    _track = std::move(track);
}

void Renderer::start()
{
    assert(!_thread.joinable() && "a player runs once");
    // Set before the thread exists, so that is_alive() is true as soon as start() returns, unless
    // the run is already over.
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
    // An exception that leaves a thread's function ends the whole program, so it is turned into a
    // signal here.
    try {
        _run();
    } catch (const std::exception &error) {
        // The window goes first, so the message is never hidden behind a full-screen picture.
        _closeWindow();
        // Lowered before the signals, so that a slot that asks is_alive() gets false, and after
        // the window is closed, as on the normal way out.
        _alive = false;
        emit failed(QString::fromStdString(error.what()));
        emit stopped();
        return;
    }
    _closeWindow();
    _alive = false;
}

void Renderer::_openWindow(bool fullscreen, int swapInterval)
{
    GlWindow::Options options;
    options.width = _resolution.first;
    options.height = _resolution.second;
    options.fullscreen = fullscreen;
    options.caption = Caption;
    options.icon = _icon.get();
    options.swapInterval = swapInterval;
    _window = std::make_unique<GlWindow>(options);
    glViewport(0, 0, _resolution.first, _resolution.second);
}

void Renderer::_closeWindow()
{
    _window.reset();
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
    // Buffer i stays bound to unit i: iChannel0 reads unit 0 and iChannel1 unit 1. The images take
    // the units from 2 on, so BufferCount must not pass 2.
    for (int i = 0; i < BufferCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, _textures[i]);
        setParameters();
        // Float texels are not clamped to 0..1, so a pass can store values beyond it. Without data
        // the contents are undefined until a pass draws them.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, _resolution.first, _resolution.second, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[i], 0);
    }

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
        // Copied row by row, both to turn the picture over and because the surface's pitch may be
        // wider than its pixels: at a height of 3, row 0 goes to row 2.
        for (int row = 0; row < height; ++row)
            std::memcpy(&pixels[rowBytes * (height - 1 - row)], source + std::size_t(image->pitch) * row, rowBytes);
        // The rows have no padding: at a width of 3 they take 12 bytes, which an alignment of 8
        // would read as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
}

// Returns false with the log in _error when the shader does not compile or link, and throws when
// its file cannot be read; the old program is gone by then in either case. A new program has its
// own uniform locations, so _setupUniforms() must follow.
bool Renderer::_loadShader()
{
    // A program in use is only marked for deletion, so it is put out of use first.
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
    // The count is tested first: the other way round, a line past the limit would be read, dropped
    // and missing from the count below. One line beyond the limit ends as "(1 more line of the log
    // on standard output)".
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
    // Errors left by earlier calls would otherwise be blamed on iTime.
    clearGlErrors();
    // Each write is checked at once, while an error can still be put down to it: GL raises one
    // when the call does not fit the declared type. A uniform the shader lacks has location -1,
    // which GL ignores, and passes.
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
}

void Renderer::_checkUniformWrite(Uniform uniform, const char *type)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    clearGlErrors();
    std::ostringstream message;
    message << shaderPath().string() << ": the uniform " << UniformNames[int(uniform)] << " must be declared as "
            << type << " (OpenGL error 0x" << std::hex << error << ")";
    throw std::runtime_error(message.str());
}

// Fills buffer 0, which _draw() does not write, so its picture lasts from frame to frame. The
// rectangle from -1 to 1 covers the whole viewport under the default matrices.
void Renderer::_precalc()
{
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[0]);
    _setUniform(Uniform::iPass, int(Pass::PrecalcColors));
    _setUniform(Uniform::iFrame, 0);
    glRecti(-1, -1, 1, 1);
}

// Buffer 1 is drawn before the window, so that the Post pass finds this frame's picture in it and
// not the last one's.
void Renderer::_draw()
{
    _setUniform(Uniform::iFrame, _frame);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[1]);
    _setUniform(Uniform::iPass, int(Pass::ThreeD));
    glRecti(-1, -1, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _setUniform(Uniform::iPass, int(Pass::Post));
    glRecti(-1, -1, 1, 1);
}

void Renderer::_setTime(double seconds)
{
    _setUniform(Uniform::iTime, float(seconds));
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
