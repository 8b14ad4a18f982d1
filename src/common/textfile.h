#pragma once

#include <filesystem>
#include <string>

// The whole of a file as bytes. Throws std::runtime_error naming the file and the
// system's reason when it cannot be opened or read.
std::string readTextFile(const std::filesystem::path &file);
