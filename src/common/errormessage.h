#pragma once

#include <exception>
#include <string>

// What a person reads when something failed. The program's own exceptions
// (std::runtime_error and its kin) carry a sentence naming the file or the cause, and are
// said as they are; anything else is a fault of the program, whose what() is often a bare
// library name such as "stoi" or "std::bad_alloc", so it is said as such.
std::string errorMessage(const std::exception &error);
