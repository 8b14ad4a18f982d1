#pragma once

#include <epoxy/gl.h>

#include <array>
#include <filesystem>
#include <string>

// A resource folder for the render tests: the icon, and two images of odd sizes (37×19
// and 5×3) whose top-left pixel is red, top-right green and bottom-left blue on grey. It
// becomes the program's resource directory.
class RenderFolder
{
public:
    explicit RenderFolder(const std::string &name);

    const std::filesystem::path &path() const { return _path; }
    std::filesystem::path shader() const { return _path / "graphics.frag"; }
    void writeShader(const std::string &text) const;

private:
    std::filesystem::path _path;
};

// The bytes of the pixel at (x, y) of a framebuffer (0 is the window's).
std::array<int, 4> pixelAt(GLuint framebuffer, int x, int y);
