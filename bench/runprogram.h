#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs a program to its end, its standard input read from input when one is given, its
// standard output sent to the descriptor output when one is given. Throws
// std::runtime_error when it cannot start or does not exit 0.
void runProgram(std::vector<std::string> words, const std::filesystem::path &input = {}, int output = -1);
