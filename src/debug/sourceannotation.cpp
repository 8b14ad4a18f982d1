#include "debug/sourceannotation.h"

#include "common/utf8.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

struct Location
{
    int line = 0;
    std::optional<int> column;   // 1-based, counted as the compiler counts
};

// The digits of a match; none when they do not fit an int. "#line" lets a shader
// number its lines as it likes, up to beyond any int, and the log repeats what it said.
std::optional<int> numberIn(const std::ssub_match &digits)
{
    const std::string text = digits.str();
    const char *end = text.data() + text.size();
    int number = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// The three ways drivers name a place in source string 0. A line that does not fit an
// int is no line of the file; a column that does not fit lies past the end of any line.
std::optional<Location> locationIn(const std::string &logLine)
{
    static const std::regex mesa(R"(^\s*\d+:(\d+)\((\d+)\)\s*:)");
    static const std::regex nvidia(R"(^\s*\d+\((\d+)\)\s*:)");
    static const std::regex amd(R"(^\s*(?:ERROR|WARNING)\s*:\s*\d+:(\d+)\s*:)");
    std::smatch match;
    if (std::regex_search(logLine, match, mesa)) {
        if (const std::optional<int> line = numberIn(match[1]))
            return Location{*line, numberIn(match[2]).value_or(std::numeric_limits<int>::max())};
        return std::nullopt;
    }
    if (std::regex_search(logLine, match, nvidia) || std::regex_search(logLine, match, amd)) {
        if (const std::optional<int> line = numberIn(match[1]))
            return Location{*line, std::nullopt};
    }
    return std::nullopt;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Mesa's preprocessor turns every run of blanks into one space before the compiler counts
// columns: "    x" puts x in column 2. Walks the line as the compiler saw it to the
// column's character; returns its byte offset in the line as written.
std::size_t offsetOfColumn(const std::string &line, int column)
{
    int seen = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (++seen == column)
            return i;
        if (isBlank(line[i])) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
        } else {
            ++i;
            while (i < line.size() && isContinuationByte(line[i]))
                ++i;
        }
    }
    return line.size();
}

// The line with tabs expanded, and the screen column of the byte at offset.
std::pair<std::string, int> expanded(const std::string &line, std::size_t offset)
{
    std::string text;
    int column = 0;
    int caret = -1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == offset)
            caret = column;
        if (line[i] == '\t') {
            const int spaces = SourceAnnotation::TabWidth - column % SourceAnnotation::TabWidth;
            text.append(std::size_t(spaces), ' ');
            column += spaces;
        } else {
            text.push_back(line[i]);
            if (!isContinuationByte(line[i]))
                ++column;
        }
    }
    return {text, caret < 0 ? column : caret};
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string SourceAnnotation::annotate(const std::string &log, const std::string &source)
{
    const std::vector<std::string> sourceLines = linesOf(source);
    std::string result;
    std::size_t start = 0;
    while (start <= log.size()) {
        std::size_t end = log.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        result += line;
        if (!last)
            result += '\n';
        const std::optional<Location> location = locationIn(line);
        if (location && location->line >= 1 && std::size_t(location->line) <= sourceLines.size()) {
            const std::string &quoted = sourceLines[std::size_t(location->line) - 1];
            const std::size_t offset = location->column ? offsetOfColumn(quoted, *location->column) : 0;
            const auto [text, caret] = expanded(quoted, offset);
            char number[16];
            std::snprintf(number, sizeof number, "%5d | ", location->line);
            if (last)
                result += '\n';
            result += number + text + '\n';
            if (location->column)
                result += "      | " + std::string(std::size_t(caret), ' ') + "^\n";
            if (last)
                result.pop_back();
        }
        if (last)
            break;
        start = end + 1;
    }
    return result;
}
