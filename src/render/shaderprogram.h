#pragma once

#include "render/dialects/shaderdialects.h"
#include "render/fragmentprogram.h"
#include "render/shaderinterface.h"
#include "render/shadersource.h"

#include <epoxy/gl.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A GLSL program of the production: the fragment shader alone, built from its file and the
// files it includes (ShaderSource), read anew on every build so that a reload sees the
// editor's last save. It keeps the compiler's or linker's log of a build that failed,
// with each place named by its file and line, and checks the interface's uniforms as the
// inputs write them.
//
// Made and used on the render thread with the GL context current; the shader and the
// program are deleted by the next build and by the destructor.
class ShaderProgram
{
public:
    // The message of a shader that did not build: the file and the first MessageLogLines
    // lines of the compiler's or linker's log, with how many more standard output holds
    // (a message box is no place for a log of thousands of lines).
    static constexpr int MessageLogLines = 12;
    static std::string failureMessage(const std::filesystem::path &file, const std::string &log);

    // Includes stay within root: the production's folder (none: the file's own folder).
    // A shader written for Shadertoy draws its colour opaque, or with its alpha kept.
    explicit ShaderProgram(std::filesystem::path file, std::filesystem::path root = {},
                           ShaderSource::Alpha alpha = ShaderSource::Alpha::Opaque);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram &) = delete;
    ShaderProgram &operator=(const ShaderProgram &) = delete;

    // How much of a failed build's log standard output gets: all of it, or its first
    // errors (firstErrors()) where a report lists the faults of several shaders.
    enum class LogOnOutput { Whole, FirstErrors };
    void setLogOnOutput(LogOnOutput log) { _logOnOutput = log; }

    // Stops using the program, deletes it with its shader, and builds the file's text
    // anew. False when an include could not be followed or compiling or linking failed:
    // the message or log is in error() and on standard output, after "Shader compiler
    // errored:" (trimmed) or "Shader linker errored:". Throws std::runtime_error naming
    // the file when it cannot be read.
    bool build();

    const std::filesystem::path &file() const { return _file; }
    // The text of the last build as compiled, includes inserted.
    const std::string &source() const { return _source; }
    // The text of each file of the last build, by the name its log gives it.
    const std::map<std::string, std::string> &sources() const { return _sources; }
    // Every file the last build read or looked for, the shader's own first.
    const std::vector<std::filesystem::path> &filesRead() const { return _filesRead; }
    // The dialect the last build's shader was written in (the production's own before a
    // build), which says what its inputs are.
    const ShaderDialect &dialect() const { return *_dialect; }
    // Whether it was written for Shadertoy (mainImage, no main): it draws the picture in
    // one pass, with Shadertoy's inputs.
    bool isShadertoy() const { return _dialect == &ShaderDialects::shadertoy(); }
    // The log of the last build that failed; none after a success.
    const std::optional<std::string> &error() const { return _error; }
    std::string failureMessage() const { return failureMessage(_file, _error.value_or("")); }
    GLuint shader() const { return _built.shader(); }
    // 0 when the last build failed; a program that did not link is deleted at once.
    GLuint program() const { return _built.program(); }

    // The uniform's location: -1 when the shader does not declare it, or its compiler
    // dropped it; OpenGL ignores values written there.
    GLint location(Uniform uniform) const { return location(uniformName(uniform)); }
    GLint location(const char *name) const;

    // After a uniform's first write: OpenGL refuses a write of another type than the one
    // declared, and this throws std::runtime_error naming the uniform and typeName then.
    void checkWrite(Uniform uniform, const char *typeName) const;
    // A write that OpenGL takes from several declared types (an int to a sampler's unit)
    // is checked against the declaration itself: throws unless the uniform is one of type.
    void requireType(Uniform uniform, GLenum type, const char *typeName) const;

    // A uniform the built program uses, as OpenGL lists it: an array by its name alone.
    struct ActiveUniform
    {
        std::string name;
        GLenum type = 0;
        GLint size = 1;
    };
    // None when the last build failed.
    std::vector<ActiveUniform> activeUniforms() const;
    // Throws std::runtime_error: "<file>: the uniform NAME must be declared as typeName".
    [[noreturn]] void throwType(const std::string &name, const std::string &typeName) const;

private:
    void _delete();
    void _printLog(const char *heading) const;

    std::filesystem::path _file;
    std::filesystem::path _root;
    ShaderSource::Alpha _alpha;
    LogOnOutput _logOnOutput = LogOnOutput::Whole;
    std::string _source;
    std::map<std::string, std::string> _sources;
    std::vector<std::filesystem::path> _filesRead;
    const ShaderDialect *_dialect = &ShaderDialects::production();
    std::optional<std::string> _error;
    FragmentProgram _built;
};
