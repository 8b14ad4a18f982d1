/*
 * Turns a shader file into a linked GL program and reports what went wrong in terms of the source
 * files. build() expands the includes, compiles and links, and leaves either a usable program or a
 * log whose places are mapped back to file and line. Uniform lookups and type checks then work on
 * whatever the last build left, so after a failure they find no program and report nothing.
 */
#include "render/shaderprogram.h"

#include "render/firsterrors.h"
#include "render/glerrors.h"
#include "render/shadersource.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// On text of spaces alone the forward search stops at the end and the backward one at the start,
// so begin < end fails and the result is empty.
std::string trimmed(const std::string &text)
{
    // Taking an unsigned char keeps bytes above 127 from reaching std::isspace as negative values,
    // which is undefined.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

} // namespace

ShaderProgram::ShaderProgram(std::filesystem::path file, std::filesystem::path root, ShaderSource::Alpha alpha)
    : _file(std::move(file))
    , _root(std::move(root))
    , _alpha(alpha)
{
}

ShaderProgram::~ShaderProgram()
{
    _delete();
}

void ShaderProgram::_delete()
{
    // OpenGL puts off deleting a program while it is in use, so it is released first.
    glUseProgram(0);
    _built = FragmentProgram();
}

bool ShaderProgram::build()
{
    // The old program goes before the file is read: if reading throws, program() is already 0.
    _delete();
    const ShaderSource source(_file, _root, _alpha);
    // Kept before any failure is checked, so the text and the list of files read are there for a
    // failed build too.
    _source = source.text();
    _sources = source.sources();
    _filesRead = source.files();
    _dialect = &source.dialect();
    if (source.error()) {
        _error = *source.error();
        _printLog("Shader compiler errored:");
        return false;
    }

    _built = FragmentProgram(_source);
    if (!_built.compiled()) {
        // Only this build's source knows which file and line each compiled line came from, so the
        // log is mapped here, before source goes.
        _error = source.mapLog(trimmed(_built.log()));
        _printLog("Shader compiler errored:");
        return false;
    }
    if (!_built.linked()) {
        _error = source.mapLog(_built.log());
        _printLog("Shader linker errored:");
        return false;
    }
    _error.reset();
    return true;
}

void ShaderProgram::_printLog(const char *heading) const
{
    // Reads _error, so a failing build sets it before calling this.
    std::cout << heading << "\n" << (_logOnOutput == LogOnOutput::Whole ? *_error : firstErrors(*_error)) << std::endl;
}

std::string ShaderProgram::failureMessage(const std::filesystem::path &file, const std::string &log)
{
    std::string message = file.string() + ": the shader did not build";
    const std::string text = trimmed(log);
    if (text.empty())
        return message + " (its compiler gave no log)";
    message += ":";
    std::istringstream stream(text);
    std::string line;
    int shown = 0;
    // The count is tested before getline, so the 13th line is not taken and lost but left for the
    // loop below. A log of 15 lines shows 12 and then "3 more lines".
    while (shown < MessageLogLines && std::getline(stream, line)) {
        message += "\n" + line;
        ++shown;
    }
    int more = 0;
    while (std::getline(stream, line))
        ++more;
    if (more > 0)
        message += "\n(" + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                   " of the log on standard output)";
    return message;
}

GLint ShaderProgram::location(const char *name) const
{
    return program() ? glGetUniformLocation(program(), name) : -1;
}

void ShaderProgram::checkWrite(Uniform uniform, const char *typeName) const
{
    // Blames the write just made for any pending error, so the error queue must be empty before
    // that write.
    const std::vector<GLenum> errors = takeGlErrors();
    if (errors.empty())
        return;
    std::ostringstream detail;
    detail << typeName << " (OpenGL error 0x" << std::hex << errors.front() << ")";
    throwType(uniformName(uniform), detail.str());
}

void ShaderProgram::requireType(Uniform uniform, GLenum type, const char *typeName) const
{
    // A uniform the program does not have cannot have a wrong type, so it passes.
    if (location(uniform) == -1)
        return;
    for (const ActiveUniform &active : activeUniforms()) {
        if (active.name != uniformName(uniform))
            continue;
        // An array is listed under its bare name too; its size tells it from a single uniform.
        if (active.type != type || active.size != 1)
            throwType(active.name, typeName);
        return;
    }
}

std::vector<ShaderProgram::ActiveUniform> ShaderProgram::activeUniforms() const
{
    std::vector<ActiveUniform> uniforms;
    if (!program())
        return uniforms;
    GLint count = 0;
    glGetProgramiv(program(), GL_ACTIVE_UNIFORMS, &count);
    GLint longest = 0;
    glGetProgramiv(program(), GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // OpenGL's longest length counts the closing NUL; at least one byte is kept for a program with
    // no uniforms.
    std::string name(std::size_t(std::max(longest, 1)), '\0');
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        ActiveUniform active;
        glGetActiveUniform(program(), GLuint(index), GLsizei(name.size()), &length, &active.size, &active.type,
                           name.data());
        // length leaves out the NUL. "iChannelTime[0]" comes as 15 characters and ends as the 12
        // of "iChannelTime".
        active.name.assign(name.data(), std::size_t(std::max(length, 0)));
        // An array is listed by its first element.
        if (active.name.ends_with("[0]"))
            active.name.resize(active.name.size() - 3);
        uniforms.push_back(std::move(active));
    }
    return uniforms;
}

void ShaderProgram::throwType(const std::string &name, const std::string &typeName) const
{
    throw std::runtime_error(_file.string() + ": the uniform " + name + " must be declared as " + typeName);
}
