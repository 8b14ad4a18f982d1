/*
 * Scans a shader's text for ranges written in comments and returns them by sync track name. Each
 * line is split into code and comment; the comment is searched for a range, while the code's words
 * gather in a statement until a semicolon or a brace ends it. Ranges of uniforms and of struct
 * members are kept apart while reading and joined at the end of the text. The open statement,
 * block comment and brace depth carry over between lines, so these must be read in order.
 */
#include "render/inputs/uniformranges.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

bool isIdentifier(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Takes a number off the front of text and leaves text just past it, so that calls can follow one
// another; nullopt when there is none. from_chars accepts neither leading blanks nor a plus sign,
// so both are removed first.
std::optional<float> numberAt(std::string_view &text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    float number = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc())
        return std::nullopt;
    text.remove_prefix(std::size_t(end - text.data()));
    return number;
}

// "range LOW HIGH" (a comma between them allowed) anywhere in a line's comments.
std::optional<SyncStore::Range> rangeIn(std::string_view comment)
{
    constexpr std::string_view Word = "range";
    // A longer word such as ranges or arrange is passed over, and the search also goes on after a
    // range without two rising numbers. In "range -10, 10" numberAt() takes -10, the comma is
    // dropped and 10 follows.
    for (std::size_t at = comment.find(Word); at != std::string_view::npos; at = comment.find(Word, at + 1)) {
        if ((at > 0 && isIdentifier(comment[at - 1])) ||
            (at + Word.size() < comment.size() && isIdentifier(comment[at + Word.size()])))
            continue;
        std::string_view rest = comment.substr(at + Word.size());
        const std::optional<float> low = numberAt(rest);
        rest = trimmed(rest);
        if (!rest.empty() && rest.front() == ',')
            rest.remove_prefix(1);
        const std::optional<float> high = low ? numberAt(rest) : std::nullopt;
        if (low && high && *low < *high)
            return SyncStore::Range{*low, *high};
    }
    return std::nullopt;
}

// Reads the declarations of a text, statement by statement.
class Reader
{
public:
    SyncStore::Ranges read(std::string_view source)
    {
        while (!source.empty()) {
            const std::size_t end = source.find('\n');
            const std::string_view line = source.substr(0, end);
            source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
            readLine(line);
        }
        SyncStore::Ranges ranges = _uniformRanges;
        // Only types with a ranged struct member are found here; float or vec3 is skipped. For
        // "uniform CamT Cam" and a range on CamT's pos the key is Cam:pos, the form SyncInput
        // gives its track names.
        for (const auto &[name, type] : _uniformTypes) {
            const auto members = _memberRanges.find(type);
            if (members == _memberRanges.end())
                continue;
            for (const auto &[member, range] : members->second)
                ranges[name + ":" + member] = range;
        }
        return ranges;
    }

private:
    void readLine(std::string_view line)
    {
        // The code and the comments of the line, apart.
        std::string code;
        std::string comment;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (_inBlockComment) {
                if (line.compare(i, 2, "*/") == 0) {
                    _inBlockComment = false;
                    ++i;
                    code += ' ';
                } else {
                    comment += line[i];
                }
            } else if (line.compare(i, 2, "//") == 0) {
                comment += line.substr(i + 2);
                break;
            } else if (line.compare(i, 2, "/*") == 0) {
                _inBlockComment = true;
                ++i;
            } else {
                code += line[i];
            }
            if (_inBlockComment && i + 1 == line.size())
                comment += ' ';
        }
        // A declaration gets the range of the line its semicolon is on, wherever the comment
        // stands in that line; two declarations ending on one line share it.
        const std::optional<SyncStore::Range> range = rangeIn(comment);

        for (std::size_t i = 0; i < code.size();) {
            const char c = code[i];
            if (isIdentifier(c)) {
                std::size_t end = i;
                while (end < code.size() && isIdentifier(code[end]))
                    ++end;
                _statement.emplace_back(code.substr(i, end - i));
                i = end;
            } else {
                if (c == ';' || c == '{' || c == '}')
                    endStatement(c, range);
                else if (!std::isspace(static_cast<unsigned char>(c)))
                    _statement.emplace_back(1, c);
                ++i;
            }
        }
    }

    void endStatement(char end, const std::optional<SyncStore::Range> &range)
    {
        std::vector<std::string> words = std::move(_statement);
        _statement.clear();
        if (end == '{') {
            ++_depth;
            // Only the last two words are looked at, since a line without a semicolon, such as
            // #version, is still at the front of the statement. _structDepth is the depth inside
            // the braces, 1 for a struct at the top level.
            if (words.size() >= 2 && words[words.size() - 2] == "struct") {
                _struct = words.back();
                _structDepth = _depth;
            }
            return;
        }
        if (end == '}') {
            // With no struct open _structDepth is -1, which the depth cannot fall below; an
            // unmatched closing brace leaves the depth at 0.
            if (_depth > 0 && --_depth < _structDepth) {
                _struct.clear();
                _structDepth = -1;
            }
            return;
        }
        // A declaration: [qualifiers] TYPE NAME [, NAME]... with arrays in brackets.
        const bool inStruct = !_struct.empty() && _depth == _structDepth;
        // The word is searched for, not expected first, because a layout qualifier or a
        // preprocessor line may precede it in the statement.
        const auto uniform = std::find(words.begin(), words.end(), "uniform");
        if (!inStruct && (uniform == words.end() || _depth != 0))
            return;
        std::size_t first = inStruct ? 0 : std::size_t(uniform - words.begin()) + 1;
        static const std::vector<std::string> Qualifiers{"lowp", "mediump", "highp", "const", "precise"};
        while (first < words.size() && std::find(Qualifiers.begin(), Qualifiers.end(), words[first]) != Qualifiers.end())
            ++first;
        if (first >= words.size())
            return;
        const std::string &type = words[first];
        int brackets = 0;
        // A name is taken only after the type or after a comma outside brackets: "float a[N], b"
        // gives a and b, not N.
        bool expectName = true;
        for (std::size_t w = first + 1; w < words.size(); ++w) {
            const std::string &word = words[w];
            if (word == "[")
                ++brackets;
            else if (word == "]")
                --brackets;
            else if (word == "," && brackets == 0)
                expectName = true;
            else if (brackets == 0 && expectName && isIdentifier(word.front())) {
                expectName = false;
                if (inStruct) {
                    if (range)
                        _memberRanges[_struct][word] = *range;
                } else {
                    _uniformTypes.emplace_back(word, type);
                    if (range)
                        _uniformRanges[word] = *range;
                }
            }
        }
    }

    bool _inBlockComment = false;
    std::vector<std::string> _statement;
    int _depth = 0;
    std::string _struct;
    int _structDepth = -1;
    SyncStore::Ranges _uniformRanges;
    std::vector<std::pair<std::string, std::string>> _uniformTypes;
    std::map<std::string, std::map<std::string, SyncStore::Range>> _memberRanges;
};

} // namespace

SyncStore::Ranges UniformRanges::read(std::string_view source)
{
    return Reader().read(source);
}
