#include "debug/errorscreen.h"

#include "common/utf8.h"
#include "debug/sourceannotation.h"

#include <epoxy/gl.h>

#include <iostream>
#include <limits>

namespace {

// What glClear, glWindowPos and glDrawPixels depend on, as another drawer may have left
// it: saved when made, set to what the error screen draws with, and given back when it
// goes. With a program bound, glDrawPixels in a compatibility context runs that program's
// fragment shader instead of drawing the text; texturing, blending, a scissor or a pixel
// store left by someone else would change or cut the picture. The fixed-function groups
// go on the context's attribute stacks; the bindings, which those do not hold, are kept
// here.
class DrawState
{
public:
    DrawState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_drawFramebuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &_unpackBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
        // The window's own framebuffer first: the colour buffer group holds the draw
        // buffer, which the stack saves and gives back to the framebuffer bound then.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);

        glUseProgram(0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (const GLenum capability :
             {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_COLOR_LOGIC_OP, GL_FOG})
            glDisable(capability);
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        for (GLint unit = 0; unit < units; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            for (const GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
                glDisable(target);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPixelZoom(1.0f, 1.0f);
        glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
        for (const GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
            glPixelTransferf(scale, 1.0f);
        for (const GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
            glPixelTransferf(bias, 0.0f);
        // The text's rows lie tightly packed, four bytes a pixel.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (const GLenum store : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                   GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST})
            glPixelStorei(store, 0);
    }
    ~DrawState()
    {
        glPopClientAttrib();
        glPopAttrib();
        glActiveTexture(GLenum(_activeTexture));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(_unpackBuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(_drawFramebuffer));
        glUseProgram(GLuint(_program));
    }
    DrawState(const DrawState &) = delete;
    DrawState &operator=(const DrawState &) = delete;

private:
    GLint _program = 0;
    GLint _drawFramebuffer = 0;
    GLint _unpackBuffer = 0;
    GLint _activeTexture = GL_TEXTURE0;
};

} // namespace

// Debian's fonts-firacode, which the package depends on, rather than a copy of our own.
std::filesystem::path ErrorScreen::fontPath()
{
    return "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf";
}

std::string ErrorScreen::visiblePart(const std::string &text, int columns, int rows)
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
        if (!isContinuationByte(c))
            ++column;
        if (column <= columns)
            visible += c;
    }
    return visible;
}

ErrorScreen::ErrorScreen(Resolution resolution) : _resolution(resolution)
{
    try {
        _font.emplace(fontPath());
    } catch (const std::exception &error) {
        std::cerr << "morvelin: " << error.what() << "; shader errors are shown on standard output only"
                  << std::endl;
    }
}

void ErrorScreen::resize(Resolution resolution)
{
    if (resolution == _resolution)
        return;
    _resolution = resolution;
    _image.reset();
}

void ErrorScreen::show(const std::string &log, const std::map<std::string, std::string> &sources)
{
    _log = log;
    _sources = sources;
    _image.reset();
}

void ErrorScreen::draw()
{
    if (_font && !_image) {
        const int rows = (_resolution.second - 40) / _font->lineHeight() + 1;
        const int columns = (_resolution.first - 40) / _font->columnWidth() + 1;
        // Only the log lines that can show are annotated: a log may have thousands.
        const std::string log = visiblePart(_log, std::numeric_limits<int>::max(), rows);
        const std::string text = SourceAnnotation::annotate(log, _sources);
        _image = _font->render(visiblePart(text, columns, rows));
    }
    const DrawState state;
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (_image && _image->width > 0) {
        // The text's top-left corner sits 40 pixels in from the left and below the top
        // edge; its lines run down from there and are cut at the window's edges.
        glWindowPos2d(40, _resolution.second - 40 - _image->height);
        glDrawPixels(_image->width, _image->height, GL_RGBA, GL_UNSIGNED_BYTE, _image->rgba.data());
    }
}
