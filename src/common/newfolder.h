#pragma once

#include <filesystem>
#include <string>

// What writes a production of its own (a starter, an import) writes it into a folder that
// does not exist yet or holds nothing: one that holds anything may be another production,
// and none of it may be overwritten or mixed with the new one. Throws std::runtime_error
// naming the folder and why, ending ": WHO needs a new or empty folder" where the folder
// is not one or holds something.
void requireNewOrEmptyFolder(const std::filesystem::path &folder, const std::string &who);
