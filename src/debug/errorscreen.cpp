#include "debug/errorscreen.h"

#include "common/utf8.h"
#include "debug/sourceannotation.h"

#include <epoxy/gl.h>

#include <iostream>
#include <limits>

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

void ErrorScreen::show(const std::string &log, const std::map<std::string, std::string> &sources)
{
    _log = log;
    _sources = sources;
    _image.reset();
}

void ErrorScreen::draw()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (_font && !_image) {
        const int rows = (_resolution.second - 40) / _font->lineHeight() + 1;
        const int columns = (_resolution.first - 40) / _font->columnWidth() + 1;
        // Only the log lines that can show are annotated: a log may have thousands.
        const std::string log = visiblePart(_log, std::numeric_limits<int>::max(), rows);
        const std::string text = SourceAnnotation::annotate(log, _sources);
        _image = _font->render(visiblePart(text, columns, rows));
    }
    if (_image && _image->width > 0) {
        // The text's top-left corner sits 40 pixels in from the left and below the top
        // edge; its lines run down from there and are cut at the window's edges.
        glWindowPos2d(40, _resolution.second - 40 - _image->height);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glDrawPixels(_image->width, _image->height, GL_RGBA, GL_UNSIGNED_BYTE, _image->rgba.data());
    }
}
