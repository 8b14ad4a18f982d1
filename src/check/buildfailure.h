#pragma once

#include <string>

class ShaderProgram;

// What a check's one line says of a shader that did not build: the log's first line,
// which names the file and line of the error, or the program's own message where the log
// has none (the whole log is on standard output already).
std::string buildFailure(const ShaderProgram &program);
