/*
 * Compiles a fragment shader's text and links it alone into a program, keeping the driver's log of
 * the step that failed. The object owns both GL names, and a move leaves 0 in the source, so that
 * each name is deleted once.
 */
#include "render/fragmentprogram.h"

#include <algorithm>
#include <utility>

namespace {

template <typename Get, typename GetLog>
std::string infoLog(GLuint object, Get get, GetLog getLog)
{
    GLint length = 0;
    get(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing null and is 0 when there is no log, while written leaves the
    // null out: for "bad" they are 4 and 3, and the string is cut to 3.
    std::string log(std::size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(std::size_t(std::max(written, 0)));
    return log;
}

} // namespace

FragmentProgram::FragmentProgram(const std::string &text) : _shader(glCreateShader(GL_FRAGMENT_SHADER))
{
    const char *source = text.c_str();
    const GLint length = GLint(text.size());
    glShaderSource(_shader, 1, &source, &length);
    glCompileShader(_shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(_shader, GL_COMPILE_STATUS, &compiled);
    _compiled = compiled != GL_FALSE;
    if (!_compiled) {
        _log = infoLog(_shader, glGetShaderiv, glGetShaderInfoLog);
        return;
    }

    _program = glCreateProgram();
    glAttachShader(_program, _shader);
    glLinkProgram(_program);
    // Once detached, the shader can be freed as soon as it is deleted, not only when the program
    // goes.
    glDetachShader(_program, _shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        _log = infoLog(_program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(_program);
        _program = 0;
    }
}

FragmentProgram::~FragmentProgram()
{
    if (_program)
        glDeleteProgram(_program);
    if (_shader)
        glDeleteShader(_shader);
}

FragmentProgram::FragmentProgram(FragmentProgram &&other) noexcept
    : _shader(std::exchange(other._shader, 0))
    , _program(std::exchange(other._program, 0))
    , _compiled(std::exchange(other._compiled, false))
    , _log(std::move(other._log))
{
}

FragmentProgram &FragmentProgram::operator=(FragmentProgram &&other) noexcept
{
    if (this != &other) {
        // gone takes over the old GL names and deletes them at the end of this block. Without the
        // test above, assigning an object to itself would empty it here and delete its program.
        FragmentProgram gone(std::move(*this));
        _shader = std::exchange(other._shader, 0);
        _program = std::exchange(other._program, 0);
        _compiled = std::exchange(other._compiled, false);
        _log = std::move(other._log);
    }
    return *this;
}
