/*
 * Cuts a failed program's message down to one report line, the first line of its log.
 */
#include "check/buildfailure.h"

#include "render/shaderprogram.h"

std::string buildFailure(const ShaderProgram &program)
{
    const std::string message = program.failureMessage();
    // Without a line break there is no log, and the message is returned whole.
    const std::size_t logStart = message.find('\n');
    if (logStart == std::string::npos)
        return message;
    const std::string log = message.substr(logStart + 1);
    const std::string line = log.substr(0, log.find('\n'));
    // A linker's log names no file: say whose it is.
    if (line.find(':') == std::string::npos || line.rfind("error", 0) == 0)
        return program.file().filename().string() + ": " + line;
    return line;
}
