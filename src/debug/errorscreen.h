#pragma once

#include "debug/errortext.h"
#include "render/rendersettings.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The red screen of a shader that did not load: its log in yellow, each error followed
// by the source line it names with a caret under the column, cut at the window's edges.
// Without its font it says once on standard error that the log goes to standard output
// only, and shows the red screen alone.
//
// Made and drawn on the render thread with the context current.
class ErrorScreen
{
public:
    static std::filesystem::path fontPath();

    // The first rows lines of text, each cut after columns characters: what the screen can
    // show. A log of thousands of lines would otherwise become a picture of gigabytes.
    static std::string visiblePart(const std::string &text, int columns, int rows);

    explicit ErrorScreen(Resolution resolution);

    // The window's size from now on: the text is laid out again for it.
    void resize(Resolution resolution);
    // The log to show from now on, and the text of each file it names lines of, by name.
    void show(const std::string &log, const std::map<std::string, std::string> &sources = {});
    // Clears the window's framebuffer to red and draws the text; the caller swaps. Draws
    // with the state it sets itself, whatever program, texture unit or pixel store was
    // left, and leaves the GL state as it found it.
    void draw();

private:
    Resolution _resolution;
    std::optional<ErrorText> _font;
    std::string _log;
    std::map<std::string, std::string> _sources;
    // The text as a picture, made once per log rather than every frame.
    std::optional<ErrorText::Image> _image;
};
