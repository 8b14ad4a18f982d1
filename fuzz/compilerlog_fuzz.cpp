// The places of a GL compiler's log and the annotation that quotes the shader's lines
// under them, on a log and a source split from the input at its first line "//==".
// A place found is the very text of its log line taken apart; the annotation keeps every
// log line, in order, and adds at most a quoted line and a caret under each, no longer
// than the source's line with its tabs expanded: a log cannot make it grow without bound.

#include "debug/sourceannotation.h"
#include "render/compilerlogplace.h"
#include "scratchfolder.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

bool allDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void checkPlace(const std::string &line)
{
    const std::optional<CompilerLogPlace> place = CompilerLogPlace::find(line);
    if (!place)
        return;
    FUZZ_ASSERT(allDigits(place->source) && allDigits(place->line));
    if (place->column) {
        FUZZ_ASSERT(allDigits(*place->column));
        FUZZ_ASSERT(place->lead + place->source + ":" + place->line + "(" + *place->column + ")" + place->rest == line);
    } else {
        FUZZ_ASSERT(place->lead + place->source + "(" + place->line + ")" + place->rest == line ||
                    place->lead + place->source + ":" + place->line + place->rest == line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find("\n//==\n");
    const std::string log = input.substr(0, split);
    const std::string source = split == std::string::npos ? std::string() : input.substr(split + 6);

    const std::vector<std::string> logLines = linesOf(log);
    for (const std::string &line : logLines)
        checkPlace(line);

    std::size_t longest = 0;
    for (const std::string &line : linesOf(source))
        longest = std::max(longest, line.size());
    const std::size_t quotedBound = 16 + longest * SourceAnnotation::TabWidth;

    for (const auto &sources : {std::map<std::string, std::string>{{"0", source}},
                                std::map<std::string, std::string>{{"lib/a.glsl", source}, {"1", log}}}) {
        const std::string annotated = SourceAnnotation::annotate(log, sources);
        const std::vector<std::string> out = linesOf(annotated);
        std::size_t j = 0;
        for (const std::string &line : logLines) {
            std::size_t added = 0;
            while (j < out.size() && out[j] != line) {
                FUZZ_ASSERT(++added <= 2 && out[j].size() <= std::max(quotedBound, 16 + log.size() * 4));
                ++j;
            }
            FUZZ_ASSERT(j < out.size());
            ++j;
        }
        FUZZ_ASSERT(out.size() - j <= 2);
    }
    return 0;
}
