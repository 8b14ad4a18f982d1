#pragma once

#include <epoxy/egl.h>

// An OpenGL compatibility context with no window and no display server: EGL on Mesa's
// surfaceless platform, which renders on the machine's GPU through its render node, or
// in software, and needs neither X nor Wayland. A command-line export draws into
// framebuffer objects of its own, so it needs no default framebuffer at all. Made, used
// and destroyed on the render thread; the GL objects made in the context go with it.
class OffscreenContext
{
public:
    // Throws std::runtime_error naming the step and EGL's error when no suitable context can be made.
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext &) = delete;
    OffscreenContext &operator=(const OffscreenContext &) = delete;

private:
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
};
