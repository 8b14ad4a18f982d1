#include "debug/sourceannotation.h"

#include "common/textlines.h"
#include "common/textscanner.h"
#include "common/utf8.h"
#include "render/compilerlogplace.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

struct Location
{
    std::string source;          // the name of the file, or the number of the source string
    int line = 0;
    std::optional<int> column;   // 1-based, counted as the compiler counts
};

// Digits of the log as a number; none when they do not fit an int. "#line" lets a shader
// number its lines as it likes, up to beyond any int, and the log repeats what it said.
std::optional<int> numberIn(const std::string &text)
{
    const char *end = text.data() + text.size();
    int number = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// The ways a log names a place: "NAME:LINE:COL:" or "NAME:LINE:" once ShaderSource has
// named the files, and the three ways drivers name a place in a numbered source string,
// followed by a colon. A line that does not fit an int is no line of the file; a column
// that does not fit lies past the end of any line.
std::optional<Location> locationIn(const std::string &logLine)
{
    if (const std::optional<CompilerLogPlace> place = CompilerLogPlace::find(logLine)) {
        TextScanner rest(place->rest);
        rest.readSpaces();
        if (rest.skip(':')) {
            const std::optional<int> line = numberIn(place->line);
            if (!line)
                return std::nullopt;
            std::optional<int> column;
            if (place->column)
                column = numberIn(*place->column).value_or(std::numeric_limits<int>::max());
            return Location{place->source, *line, column};
        }
    }
    // NAME:LINE:COL: or NAME:LINE:, the name free of blanks, colons and parentheses. Digits
    // after LINE: with no colon after them are the message's, not a column.
    TextScanner scan(logLine);
    scan.readSpaces();
    const std::string name(scan.readWhile(
        [](char c) { return !TextScanner::isSpace(c) && c != ':' && c != '(' && c != ')'; }));
    if (name.empty() || !scan.skip(':'))
        return std::nullopt;
    const std::string lineDigits(scan.readDigits());
    if (lineDigits.empty() || !scan.skip(':'))
        return std::nullopt;
    std::optional<std::string> columnDigits(std::string(scan.readDigits()));
    if (columnDigits->empty() || !scan.skip(':'))
        columnDigits.reset();
    if (const std::optional<int> line = numberIn(lineDigits)) {
        std::optional<int> column;
        if (columnDigits)
            column = numberIn(*columnDigits).value_or(std::numeric_limits<int>::max());
        return Location{name, *line, column};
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

} // namespace

std::string SourceAnnotation::annotate(const std::string &log, const std::string &source)
{
    return annotate(log, std::map<std::string, std::string>{{"0", source}});
}

std::string SourceAnnotation::annotate(const std::string &log, const std::map<std::string, std::string> &sources)
{
    std::map<std::string, std::vector<std::string>> sourceLines;
    for (const auto &[name, text] : sources)
        sourceLines[name] = splitLines(text, CarriageReturn::Drop);
    static const std::vector<std::string> none;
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
        const auto found = location ? sourceLines.find(location->source) : sourceLines.end();
        const std::vector<std::string> &lines = found != sourceLines.end() ? found->second : none;
        if (location && location->line >= 1 && std::size_t(location->line) <= lines.size()) {
            const std::string &quoted = lines[std::size_t(location->line) - 1];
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
