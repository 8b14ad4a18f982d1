/*
 * Goes through a log line by line, keeps the first lines that do not continue another, and counts
 * the others for the closing note.
 */
#include "render/firsterrors.h"

#include <sstream>
#include <string_view>

namespace {

bool continuesTheOneBefore(std::string_view line)
{
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        return true;
    for (const std::string_view kind : {std::string_view("error:"), std::string_view("warning:")}) {
        const std::size_t at = line.find(kind);
        if (at != std::string_view::npos) {
            // One space after "error:" is the usual gap; a second space or a tab marks a
            // continuation. "error: x" is kept, "error:   x" is not.
            const std::string_view message = line.substr(at + kind.size());
            return message.size() > 1 && message[0] == ' ' && (message[1] == ' ' || message[1] == '\t');
        }
    }
    return false;
}

} // namespace

std::string firstErrors(const std::string &log, int lines)
{
    std::istringstream stream(log);
    std::string text;
    std::string line;
    int kept = 0;
    int left = 0;
    while (std::getline(stream, line)) {
        // Lines that continue another do not use up the limit, but they count as left out.
        if (kept < lines && !continuesTheOneBefore(line)) {
            text += (kept > 0 ? "\n" : "") + line;
            ++kept;
        } else {
            ++left;
        }
    }
    if (left > 0)
        text += "\n(" + std::to_string(left) + (left == 1 ? " more line" : " more lines") +
                " of the compiler's log left out; debug mode's error screen shows it whole)";
    return text;
}
