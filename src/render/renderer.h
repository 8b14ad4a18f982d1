#pragma once

#include "render/glwindow.h"
#include "render/offscreencontext.h"

#include <QObject>
#include <QString>

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

class MusicSamples;
class Spectrum;
class Track;

// The uniforms of the shader interface; each name is the GLSL uniform's name.
enum class Uniform {
    iTime,
    iResolution,
    iChannel0,
    iChannel1,
    iPass,
    iFrame,
    iSSAA,
    iGreetings,
    iGreetingsResolution,
    iOutline,
    iOutlineResolution,
    iSpectrum,
};
inline constexpr int UniformCount = int(Uniform::iSpectrum) + 1;

// The passes of the production's shader; the value reaches the shader as iPass.
enum class Pass { PrecalcColors = 0, ThreeD = 1, Post = 2 };

// The base of the three players. It holds a run's settings, owns the render thread and
// provides the OpenGL steps every player's loop is made of: the two off-screen float
// targets and the two image textures, the production's shader built from graphics.frag,
// the uniforms of the shader interface, the precalculation pass and the two passes of
// a frame. A player supplies _run, the loop that runs on the render thread.
//
// The object lives on the main thread; its signals are emitted on the render thread and
// reach their receivers through Qt's queued delivery, so the render thread never waits.
class Renderer : public QObject
{
    Q_OBJECT

public:
    using Resolution = std::pair<int, int>;

    static constexpr int BufferCount = 2;
    static constexpr int BuiltinTextureCount = 2;
    static constexpr std::array<const char *, BuiltinTextureCount> BuiltinTextureUrls{"textures/credits.png",
                                                                                      "textures/outline.png"};
    // The texture unit of iSpectrum, after the targets' and the images'.
    static constexpr int SpectrumTextureUnit = 4;
    static constexpr const char *Caption = "Morvelin by Pallisto";
    // The images' sizes, replaced by their real sizes when they are loaded. Class-wide:
    // there is one player per run.
    static std::array<Resolution, BuiltinTextureCount> BuiltinTextureResolutions;

    static std::filesystem::path shaderPath();
    static std::filesystem::path iconPath();

    // The message of a shader that did not build: the file and the first MessageLogLines
    // lines of the compiler's or linker's log, with how many more standard output holds
    // (a message box is no place for a log of thousands of lines).
    static constexpr int MessageLogLines = 12;
    static std::string shaderFailureMessage(const std::string &log);

    // Loads the window icon; throws std::runtime_error naming the file when it cannot.
    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    void start();
    void stop();
    void join();
    bool is_alive() const;

    Track *track() const { return _track.get(); }
    void setTrack(std::unique_ptr<Track> track);
    Resolution resolution() const { return _resolution; }
    void setResolution(Resolution resolution) { _resolution = resolution; }
    int superSampling() const { return _superSampling; }
    void setSuperSampling(int samples) { _superSampling = samples; }
    bool windowed() const { return _windowed; }
    void setWindowed(bool windowed) { _windowed = windowed; }

signals:
    void stopped();
    void loaded();
    // The run could not go on (a file that cannot be read, a shader that does not build,
    // no window): emitted with the reason just before stopped.
    void failed(QString message);

protected:
    // The player's loop, on the render thread; returns 0.
    virtual int _run() = 0;

    // Opens the window with its GL context on the render thread; the window is windowSize
    // when given, else resolution. The viewport is resolution either way: the passes
    // always draw at the run's resolution.
    void _openWindow(bool fullscreen, int swapInterval, std::optional<Resolution> windowSize = std::nullopt);
    // A GL context with no window at all, for runs that never show their picture.
    void _openOffscreen();
    // Releases the context, window or not, with every GL object made in it.
    void _closeWindow();
    GlWindow &_glWindow() { return *_window; }
    // From now on the final pass draws into an off-screen 8-bit RGBA target of resolution,
    // bound by _draw and left bound after it, instead of the window. Throws
    // std::runtime_error when the GL implementation cannot render that size.
    void _createFinalTarget();
    // The framebuffer the final pass draws into: 0, the window's own, until _createFinalTarget.
    GLuint _finalFramebuffer() const { return _finalTarget; }

    void _setupTextures();
    // Reads graphics.frag anew and builds the program. False when compiling or linking
    // failed (the log is in _error and on standard output); throws when the file cannot be read.
    bool _loadShader();
    // Throws when the shader declares a uniform with another type than the one written.
    void _setupUniforms();
    void _precalc();
    void _draw();
    // Sets iTime, and iSpectrum's texture to the music heard at that time.
    void _setTime(double seconds);

    // Whether a window event asks to end the run: a closed window, Escape, Ctrl+Q, and
    // Alt+F4 when altF4 is set. Either Ctrl or Alt key counts.
    static bool _isQuitEvent(const SDL_Event &event, bool altF4);

    GLuint _shader = 0;
    GLuint _program = 0;
    std::array<GLuint, BufferCount> _textures{};
    std::array<GLuint, BuiltinTextureCount> _builtinTextures{};
    std::array<GLuint, BufferCount> _framebuffers{};
    std::array<GLint, UniformCount> _uniformLocations{};
    std::optional<std::string> _error;
    Resolution _resolution{1920, 1080};
    int _superSampling = 1;
    std::atomic<bool> _running{true};
    bool _windowed = false;
    int _frame = 0;

private:
    void _threadBody();
    void _setUniform(Uniform uniform, float value);
    void _setUniform(Uniform uniform, int value);
    void _setUniform(Uniform uniform, float x, float y);
    void _checkUniformWrite(Uniform uniform, const char *type);
    void _checkUniformType(Uniform uniform, GLenum type, const char *typeName);
    [[noreturn]] void _throwUniformType(Uniform uniform, const char *typeName, const std::string &detail);
    void _updateSpectrum(double seconds);

    struct SurfaceDeleter { void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); } };
    std::unique_ptr<SDL_Surface, SurfaceDeleter> _icon;
    std::unique_ptr<Track> _track;
    std::unique_ptr<GlWindow> _window;

    // iSpectrum: its texture, the transform, the music it reads (fetched when a shader
    // first declares iSpectrum), and the time its texture holds, so a paused picture does
    // not compute it again.
    GLuint _spectrumTexture = 0;
    std::unique_ptr<Spectrum> _spectrum;
    std::shared_ptr<const MusicSamples> _music;
    std::optional<double> _spectrumTime;
    std::unique_ptr<OffscreenContext> _offscreen;
    GLuint _finalTarget = 0;
    GLuint _finalColour = 0;
    std::thread _thread;
    std::atomic<bool> _alive{false};
};
