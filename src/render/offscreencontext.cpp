/*
 * Opens an EGL display that needs no window system, creates a desktop OpenGL context on it and
 * leaves that current on the calling thread, with no surface. The destructor undoes this in
 * reverse, and a constructor that fails half way cleans up after itself.
 */
#include "render/offscreencontext.h"

#include "render/glwindow.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// eglGetError() tells of the thread's latest EGL call, so fail() must come before any other call
// to EGL.
[[noreturn]] void fail(const std::string &step)
{
    std::ostringstream message;
    message << "cannot create an off-screen OpenGL context: " << step << " (EGL error 0x" << std::hex
            << eglGetError() << ")";
    throw std::runtime_error(message.str());
}

} // namespace

OffscreenContext::OffscreenContext()
{
    // Asked without a display, since it decides whether one can be opened on this platform at all.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        throw std::runtime_error(
            "cannot create an off-screen OpenGL context: EGL has no surfaceless platform (Mesa's EGL is needed)");
    _display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (_display == EGL_NO_DISPLAY)
        fail("no surfaceless EGL display");
    if (!eglInitialize(_display, nullptr, nullptr)) {
        _display = EGL_NO_DISPLAY;
        fail("EGL does not start");
    }
    try {
        // Without a surface there is no config to choose: the context is made without
        // one, and made current with no surface at all.
        if (!epoxy_has_egl_extension(_display, "EGL_KHR_surfaceless_context") ||
            !epoxy_has_egl_extension(_display, "EGL_KHR_no_config_context"))
            fail("EGL cannot make a context without a surface");
        // eglCreateContext() makes a context for the thread's bound API, which is OpenGL ES unless
        // set otherwise.
        if (!eglBindAPI(EGL_OPENGL_API))
            fail("EGL offers no desktop OpenGL");
        // 3.0 at least; what comes is the implementation's latest compatibility profile.
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        _context = eglCreateContext(_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (_context == EGL_NO_CONTEXT)
            fail("no OpenGL 3.0 context");
        if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context))
            fail("the context cannot be made current");
        GlWindow::requireCompatibilityContext();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the context and display are
        // given up here.
        if (_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(_display, _context);
        }
        eglTerminate(_display);
        throw;
    }
}

OffscreenContext::~OffscreenContext()
{
    // This releases the context only from the calling thread; EGL puts off destroying a context
    // that is still current on a thread.
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(_display, _context);
    // The thread's EGL state would otherwise keep the display's driver loaded.
    eglReleaseThread();
    eglTerminate(_display);
}
