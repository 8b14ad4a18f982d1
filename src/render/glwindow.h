#pragma once

#include <SDL.h>

#include <string>
#include <utility>

// The render thread's SDL window with its OpenGL compatibility context (the production
// draws with the fixed vertex stage). Made, used and destroyed on the render thread;
// the GL objects made in the context go with it.
class GlWindow
{
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        bool fullscreen = false;
        std::string caption;
        SDL_Surface *icon = nullptr;   // borrowed; may be null
        int swapInterval = 0;          // 1: wait for the display's refresh on every swap
        bool resizable = false;        // the user may change the window's size
    };

    // Throws std::runtime_error with SDL's reason when the window or a suitable context cannot be made.
    explicit GlWindow(const Options &options);
    ~GlWindow();
    GlWindow(const GlWindow &) = delete;
    GlWindow &operator=(const GlWindow &) = delete;

    // Throws std::runtime_error naming the version found unless the current context is a
    // 3.0 or later compatibility context: framebuffer objects and float textures arrived
    // with 3.0, and the legacy rectangle and pixel calls need the compatibility profile.
    static void requireCompatibilityContext();

    // Whether a window event asks to end the run: a closed window, Escape, Ctrl+Q, and
    // Alt+F4 when altF4 is set. Either Ctrl or Alt key counts.
    static bool isQuitEvent(const SDL_Event &event, bool altF4);

    SDL_Window *window() const { return _window; }
    // The size of the window's framebuffer in pixels, as it is now.
    std::pair<int, int> drawableSize() const;
    void swap() { SDL_GL_SwapWindow(_window); }

private:
    SDL_Window *_window = nullptr;
    SDL_GLContext _context = nullptr;
};
