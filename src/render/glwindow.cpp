/*
 * Opens an SDL window with an OpenGL context, refuses a context the renderer cannot draw with, and
 * recognises the events that end a run. The constructor goes in a fixed order: attributes, window,
 * context, check, swap interval. A destructor does not run for a constructor that throws, so each
 * failing step releases what the earlier ones made.
 */
#include "render/glwindow.h"

#include <epoxy/gl.h>

#include <stdexcept>

namespace {

bool isCompatibilityContext()
{
    const int version = epoxy_gl_version();
    if (!epoxy_is_desktop_gl() || version < 30)
        return false;
    if (version == 30)
        return true;
    if (version == 31)
        return epoxy_has_gl_extension("GL_ARB_compatibility");
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
}

} // namespace

GlWindow::GlWindow(const Options &options)
{
    // SDL reads these attributes when it makes the window and the context, so they must be set
    // first; the reset drops values left by an earlier window.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    if (options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    _window = SDL_CreateWindow(options.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height, flags);
    if (!_window)
        throw std::runtime_error(std::string("cannot open the render window: ") + SDL_GetError());
    if (options.icon)
        SDL_SetWindowIcon(_window, options.icon);

    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        // Copied before the window is destroyed, since later SDL calls may replace the error text.
        const std::string reason = SDL_GetError();
        SDL_DestroyWindow(_window);
        throw std::runtime_error("cannot create an OpenGL context: " + reason);
    }
    try {
        requireCompatibilityContext();
    } catch (...) {
        SDL_GL_DeleteContext(_context);
        SDL_DestroyWindow(_window);
        throw;
    }
    // Applies to the current context, which SDL_GL_CreateContext has just made current.
    SDL_GL_SetSwapInterval(options.swapInterval);
}

std::pair<int, int> GlWindow::drawableSize() const
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(_window, &width, &height);
    return {width, height};
}

void GlWindow::requireCompatibilityContext()
{
    if (isCompatibilityContext())
        return;
    // glGetString may return null, from which a std::string must not be built.
    const auto *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    const std::string found = version ? version : "unknown";
    throw std::runtime_error("the OpenGL context (" + found +
                             ") is not a 3.0 or later compatibility context with float render targets");
}

GlWindow::~GlWindow()
{
    SDL_GL_DeleteContext(_context);
    SDL_DestroyWindow(_window);
}

bool GlWindow::isQuitEvent(const SDL_Event &event, bool altF4)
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
