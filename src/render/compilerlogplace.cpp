/*
 * Tries one pattern for each log form at the line's start and returns the captured pieces as text,
 * or nothing.
 */
#include "render/compilerlogplace.h"

#include <regex>

std::optional<CompilerLogPlace> CompilerLogPlace::find(const std::string &logLine)
{
    static const std::regex mesa(R"(^(\s*)(\d+):(\d+)\((\d+)\))");
    static const std::regex nvidia(R"(^(\s*)(\d+)\((\d+)\))");
    static const std::regex amd(R"(^(\s*(?:ERROR|WARNING)\s*:\s*)(\d+):(\d+))");
    std::smatch match;
    if (std::regex_search(logLine, match, mesa))
        return CompilerLogPlace{match[1].str(), match[2].str(), match[3].str(), match[4].str(), match.suffix().str()};
    if (std::regex_search(logLine, match, nvidia) || std::regex_search(logLine, match, amd))
        return CompilerLogPlace{match[1].str(), match[2].str(), match[3].str(), std::nullopt, match.suffix().str()};
    return std::nullopt;
}
