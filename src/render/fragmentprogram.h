#pragma once

#include <epoxy/gl.h>

#include <string>

// A fragment shader compiled from one text and linked alone into a program: what every
// program of ours is, the production's shaders and the export's conversion passes alike.
// A shader that did not compile is kept (its log names it) with no program; a program
// that did not link is deleted at once, since it cannot be used. The log is OpenGL's as
// it gives it; what it means is the owner's to say.
//
// Moved, never copied; made and destroyed with the context current.
class FragmentProgram
{
public:
    FragmentProgram() = default;
    explicit FragmentProgram(const std::string &text);
    ~FragmentProgram();
    FragmentProgram(FragmentProgram &&other) noexcept;
    FragmentProgram &operator=(FragmentProgram &&other) noexcept;
    FragmentProgram(const FragmentProgram &) = delete;
    FragmentProgram &operator=(const FragmentProgram &) = delete;

    bool compiled() const { return _compiled; }
    bool linked() const { return _program != 0; }
    // The compiler's log when compiling failed, the linker's when linking failed; empty
    // after a success.
    const std::string &log() const { return _log; }

    // 0 when none was made.
    GLuint shader() const { return _shader; }
    // 0 unless it linked.
    GLuint program() const { return _program; }

private:
    GLuint _shader = 0;
    GLuint _program = 0;
    bool _compiled = false;
    std::string _log;
};
