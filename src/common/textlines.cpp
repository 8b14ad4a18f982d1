/*
 * Cuts a text at each '\n': "a\n\nb\n" gives "a", "" and "b", with no extra line after the last
 * newline, and an empty text gives none.
 */
#include "common/textlines.h"

std::vector<std::string> splitLines(const std::string &text, CarriageReturn carriageReturn)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        // end > start keeps the look back inside this line.
        if (carriageReturn == CarriageReturn::Drop && end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}
