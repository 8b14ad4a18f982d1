#include "debug/player.h"

#include "debug/sourceannotation.h"
#include "music/track.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

// Debian's fonts-firacode, which the package depends on, rather than a copy of our own.
std::filesystem::path DebugPlayer::fontPath()
{
    return "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf";
}

std::string DebugPlayer::visiblePart(const std::string &text, int columns, int rows)
{
    std::string visible;
    int row = 0;
    int column = 0;
    for (char c : text) {
        if (c == '\n') {
            if (++row == rows)
                break;
            column = 0;
            visible += c;
            continue;
        }
        // UTF-8 continuation bytes belong to the character before them.
        const bool continuation = (static_cast<unsigned char>(c) & 0xc0) == 0x80;
        if (!continuation)
            ++column;
        if (column <= columns)
            visible += c;
    }
    return visible;
}

DebugPlayer::DebugPlayer(QObject *parent)
    : Renderer(parent)
    , _watcher(std::make_unique<ShaderWatcher>(shaderPath()))
{
    connect(_watcher.get(), &ShaderWatcher::settled, this, &DebugPlayer::reloadFromDisk);
}

DebugPlayer::~DebugPlayer()
{
    // The loop uses this class's members: it must end before they go.
    stop();
    join();
}

void DebugPlayer::precalc()
{
    _doprecalc = true;
}

void DebugPlayer::loadShader()
{
    _reloadShader = true;
}

void DebugPlayer::reloadFromDisk()
{
    _reloadRequested = true;
}

int DebugPlayer::_run()
{
    _clock = std::make_unique<FrameLimiter>(FPS);
    // The frame limiter paces the loop; waiting for the display's refresh as well would halve the rate.
    _openWindow(!_windowed, 0);
    _setupTextures();
    try {
        _font = std::make_unique<ErrorText>(fontPath());
    } catch (const std::exception &error) {
        std::cerr << "morvelin: " << error.what() << "; shader errors are shown on standard output only"
                  << std::endl;
    }

    while (_running) {
        _handleEvents();
        if (_errored) {
            _showErrorScreen();
            continue;
        }
        if (_reloadShader) {
            emit loadStarted();
            _errored = !_reload();
            _reportGlErrors();
            _doprecalc = true;
            _reloadShader = false;
            if (_errored) {
                _clock->wait();
                continue;
            }
        }
        if (_doprecalc) {
            _precalc();
            _frame = 0;
            _doprecalc = false;
            emit loaded();
        }
        _setTime(track()->position());
        _draw();
        _glWindow().swap();
        _clock->wait();
        ++_frame;
        emit frameRendered(_clock->rate());
    }

    emit stopped();
    return 0;
}

void DebugPlayer::_handleEvents()
{
    if (_reloadRequested.exchange(false)) {
        _errored = false;
        _reloadShader = true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (_isQuitEvent(event, false)) {
            _running = false;
        } else if (event.type == SDL_KEYDOWN && _moveTime(event.key.keysym)) {
            // Held down, these keys repeat: a held Right walks through the frames.
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_SPACE) {
                track()->togglePause();
                emit paused();
            } else if (event.key.keysym.sym == SDLK_F5) {
                _errored = false;
                _reloadShader = true;
            }
        }
    }
}

// Stepping by frames is for looking at one picture after another, so it stops the music;
// beats and bars move while the music goes on as it was. A seek after the end of the
// music plays from the new place, as the control window's slider does.
bool DebugPlayer::_moveTime(const SDL_Keysym &key)
{
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    double step = 0.0;
    switch (key.sym) {
    case SDLK_LEFT: step = -(shift ? beatStep() : frameStep()); break;
    case SDLK_RIGHT: step = shift ? beatStep() : frameStep(); break;
    case SDLK_PAGEUP: step = -barStep(); break;
    case SDLK_PAGEDOWN: step = barStep(); break;
    case SDLK_HOME: track()->seek(0.0); return true;
    default: return false;
    }
    if (!shift && (key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT))
        track()->pause();
    track()->seek(track()->position() + step);
    return true;
}

// Loads the shader and binds its uniforms; false, with the reason in _error, when it
// cannot be used. An unreadable file or a uniform of the wrong type is shown like a
// compiler error, so the run goes on and F5 can retry.
bool DebugPlayer::_reload()
{
    _errorImage.reset();
    _errorSource.clear();
    try {
        if (!_loadShader()) {
            // The lines the log names, as they are now: the error screen quotes them.
            std::ifstream file(shaderPath(), std::ios::binary);
            _errorSource.assign(std::istreambuf_iterator<char>(file), {});
            return false;
        }
        _setupUniforms();
        return true;
    } catch (const std::exception &error) {
        glUseProgram(0);
        _error = error.what();
        std::cout << *_error << std::endl;
        return false;
    }
}

// A reload is where a work session could leak or break GL state; say so on standard
// error when it did. Once per reload, never per frame.
void DebugPlayer::_reportGlErrors()
{
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        std::cerr << "morvelin: OpenGL error 0x" << std::hex << error << std::dec << " after loading the shader"
                  << std::endl;
}

void DebugPlayer::_showErrorScreen()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (_font && !_errorImage) {
        const int rows = (_resolution.second - 40) / _font->lineHeight() + 1;
        const int columns = (_resolution.first - 40) / _font->columnWidth() + 1;
        // Only the log lines that can show are annotated: a log may have thousands.
        const std::string log = visiblePart(_error.value_or(""), std::numeric_limits<int>::max(), rows);
        const std::string text = SourceAnnotation::annotate(log, _errorSource);
        _errorImage = _font->render(visiblePart(text, columns, rows));
    }
    if (_errorImage && _errorImage->width > 0) {
        // The text's top-left corner sits 40 pixels in from the left and below the top
        // edge; its lines run down from there and are cut at the window's edges.
        glWindowPos2d(40, _resolution.second - 40 - _errorImage->height);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glDrawPixels(_errorImage->width, _errorImage->height, GL_RGBA, GL_UNSIGNED_BYTE, _errorImage->rgba.data());
    }
    _glWindow().swap();
    _clock->wait();
}
