#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The most a text file of a production (a shader, an ini file) may hold: far more than
// any is written by hand, and little enough to read whole. The bound of every line too.
constexpr std::uintmax_t LargestTextFile = std::uintmax_t(64) << 20;

// The whole of a file as bytes. Throws std::runtime_error naming the file and the
// system's reason when it cannot be opened or read, or when it holds more than
// LargestTextFile.
std::string readTextFile(const std::filesystem::path &file);

// Throws the error readTextFile() gives for a file larger than LargestTextFile, for a
// reader that takes the file by other means.
void requireTextFileSize(const std::filesystem::path &file);
