#include "render/shadersource.h"

#include "common/folderboundary.h"
#include "common/textfile.h"
#include "common/textlines.h"
#include "common/textscanner.h"
#include "render/compilerlogplace.h"
#include "render/dialects/shaderdialect.h"
#include "render/dialects/shaderdialects.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

int countLines(const std::string &text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// The #version directive, when it is the text's first: its line, number and profile.
struct Version
{
    int line = 0;
    int number = 110;
    bool es = false;
};

std::optional<Version> versionOf(const std::string &code)
{
    // Only spaces and blank lines may come before it; "es" may run on into a word.
    TextScanner scan(code);
    const std::string_view before = scan.readSpaces();
    if (!scan.skip('#'))
        return std::nullopt;
    scan.readBlanks();
    if (!scan.skip("version") || scan.readBlanks().empty())
        return std::nullopt;
    const std::string_view digits = scan.readDigits();
    if (digits.empty())
        return std::nullopt;
    Version version;
    std::from_chars(digits.data(), digits.data() + digits.size(), version.number);
    version.es = !scan.readBlanks().empty() && scan.skip("es");
    version.line = int(std::count(before.begin(), before.end(), '\n')) + 1;
    return version;
}

// What follows "#include" on a line (comments blanked) that is an include directive: the
// rest of the line, a CRLF line's carriage return too; none for any other line.
std::optional<std::string> includeArgument(const std::string &line)
{
    TextScanner scan(line);
    scan.readSpaces();
    if (!scan.skip('#'))
        return std::nullopt;
    scan.readSpaces();
    if (!scan.skipWord("include"))
        return std::nullopt;
    return std::string(scan.rest());
}

// The path of "\"path\"", spaces around it allowed: the text between the first two quotes,
// when nothing but spaces follows.
std::optional<std::string> quotedPath(const std::string &argument)
{
    TextScanner scan(argument);
    scan.readSpaces();
    if (!scan.skip('"'))
        return std::nullopt;
    const std::string_view path = scan.readWhile([](char c) { return c != '"'; });
    if (!scan.skip('"'))
        return std::nullopt;
    scan.readSpaces();
    if (!scan.atEnd())
        return std::nullopt;
    return std::string(path);
}

} // namespace

ShaderSource::ShaderSource(const fs::path &file, const fs::path &root, Alpha alpha)
    : _dialect(&ShaderDialects::production())
{
    std::error_code ignored;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const FolderBoundary boundary(root.empty() ? folder : root);
    _root = boundary.folder();
    const fs::path main = fs::weakly_canonical(folder, ignored) / file.filename();
    // The shader itself stays inside as its includes do; a missing one is named with the
    // system's reason as it is read.
    boundary.require(fs::absolute(file, ignored), _nameOf(main), FolderBoundary::Missing::Allowed);
    const std::string text = readTextFile(file);
    _names.push_back(_nameOf(main));
    _numbers[main] = 0;
    _sources[_names[0]] = text;
    _files.push_back(main);

    std::vector<fs::path> stack;
    std::vector<Piece> pieces;
    std::string code;
    try {
        _expand(main, text, 0, stack, pieces, code);
    } catch (const Failure &failure) {
        _error = failure.message;
        return;
    }

    const std::optional<Version> declared = versionOf(withoutComments(text));
    _dialect = &ShaderDialects::of(code);
    const std::optional<ShaderDialect::Wrapper> wrapper =
        _dialect->wrapper(declared ? std::optional(ShaderDialect::Version{declared->number, declared->es}) : std::nullopt,
                          alpha);
    // Each line of the text is looked up by its number in the compiled text: Mesa names
    // the source string of a "#line" directive wrongly for some errors (an identifier it
    // does not know takes the number of the string it began in), but never the line.
    LineMark place{1, 0};
    const auto render = [&](const Piece &piece) {
        if (const auto *line = std::get_if<std::string>(&piece)) {
            _text += *line;
            _places.push_back(place);
            ++place.line;
        } else {
            place = std::get<LineMark>(piece);
        }
    };
    const auto renderText = [&](const std::string &text, int number) {
        render(LineMark{1, number});
        for (const std::string &line : splitLines(text))
            render(line + "\n");
    };

    std::size_t next = 0;
    if (wrapper) {
        // #version must stay first: the wrapper's text goes after it.
        const int number = int(_names.size());
        _names.push_back(wrapper->name);
        if (declared) {
            for (; next < pieces.size() && next < std::size_t(declared->line); ++next)
                render(pieces[next]);
        } else {
            render(LineMark{0, number});
            render("#version " + std::to_string(wrapper->version) + "\n");
        }
        _sources[wrapper->name] = wrapper->before + wrapper->after;
        const LineMark resume = declared ? LineMark{declared->line + 1, 0} : LineMark{1, 0};
        renderText(wrapper->before, number);
        render(resume);
        for (; next < pieces.size(); ++next)
            render(pieces[next]);
        render(LineMark{countLines(wrapper->before) + 1, number});
        for (const std::string &line : splitLines(wrapper->after))
            render(line + "\n");
    } else {
        for (const Piece &piece : pieces)
            render(piece);
    }
}

bool ShaderSource::isShadertoy() const
{
    return _dialect == &ShaderDialects::shadertoy();
}

void ShaderSource::_expand(const fs::path &file, const std::string &text, int number, std::vector<fs::path> &stack,
                           std::vector<Piece> &pieces, std::string &code)
{
    stack.push_back(file);
    // A compiler stops reading at a NUL: what follows it would be lost without a word.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        throw Failure{_nameOf(file) + ":" + std::to_string(countLines(text.substr(0, nul)) + 1) +
                      ": the file holds a NUL character, which a shader may not hold"};
    const std::vector<std::string> lines = splitLines(text);
    const std::vector<std::string> bare = splitLines(withoutComments(text));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string> directive = includeArgument(bare[i]);
        if (!directive) {
            pieces.emplace_back(lines[i] + "\n");
            code += bare[i] + "\n";
            continue;
        }
        const int line = int(i) + 1;
        const std::string where = _nameOf(file) + ":" + std::to_string(line) + ": ";
        std::string argument = *directive;
        argument.erase(0, argument.find_first_not_of(" \t\r"));
        argument.erase(argument.find_last_not_of(" \t\r") + 1);
        const std::optional<std::string> path = quotedPath(argument);
        if (!path || path->empty())
            throw Failure{where + "#include needs a file's path in double quotes, not \"" + argument + "\""};
        const std::string &name = *path;
        const std::string what = where + "the include \"" + name + "\" ";

        // Symbolic links are followed before the check, so none leads out of the folder.
        const FolderBoundary boundary(_root);
        const fs::path target = boundary.resolved(file.parent_path() / name);
        const fs::path relative = target.lexically_relative(_root);
        const FolderBoundary::Fault fault = boundary.fault(target);
        if (fault == FolderBoundary::Fault::Outside)
            throw Failure{what + boundary.text(fault)};
        if (std::find(_files.begin(), _files.end(), target) == _files.end())
            _files.push_back(target);
        if (const auto repeated = std::find(stack.begin(), stack.end(), target); repeated != stack.end()) {
            std::string cycle;
            for (auto step = repeated; step != stack.end(); ++step)
                cycle += _nameOf(*step) + " -> ";
            throw Failure{what + "makes a cycle: " + cycle + _nameOf(target)};
        }
        // The stack holds the including files, the shader itself first.
        if (stack.size() > std::size_t(MaxIncludeDepth))
            throw Failure{what + "is nested deeper than the " + std::to_string(MaxIncludeDepth) +
                          " levels of includes allowed"};
        if (fault == FolderBoundary::Fault::Folder)
            throw Failure{what + boundary.text(fault)};
        std::error_code ignored;
        if (!fs::is_regular_file(target, ignored))
            throw Failure{what + "names no file: " + relative.generic_string() + " does not exist"};
        if (pieces.size() > MaxLines)
            throw Failure{what + "makes the shader longer than " + std::to_string(MaxLines) + " lines"};
        std::string included;
        try {
            included = readTextFile(target);
        } catch (const std::exception &failure) {
            throw Failure{what + "cannot be read: " + failure.what()};
        }

        const int inserted = _numberOf(target, included);
        pieces.emplace_back(LineMark{1, inserted});
        _expand(target, included, inserted, stack, pieces, code);
        pieces.emplace_back(LineMark{line + 1, number});
        code += "\n";
    }
    stack.pop_back();
}

int ShaderSource::_numberOf(const fs::path &file, const std::string &text)
{
    const auto [found, added] = _numbers.emplace(file, int(_names.size()));
    if (added) {
        _names.push_back(_nameOf(file));
        _sources[_names.back()] = text;
    }
    return found->second;
}

std::string ShaderSource::_nameOf(const fs::path &file) const
{
    return file.lexically_relative(_root).generic_string();
}

std::string ShaderSource::mapLog(const std::string &log) const
{
    // The source string's number is 0 throughout (the text has no "#line"); the line
    // alone says where it came from.
    const auto placeOf = [this](const std::string &digits) -> std::optional<LineMark> {
        std::size_t line = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
        // A number that is too large, 0 or past the end has no place, and the log's line is then
        // passed on as it came.
        if (error != std::errc() || line == 0 || line > _places.size())
            return std::nullopt;
        return _places[line - 1];
    };
    std::string mapped;
    for (const std::string &line : splitLines(log)) {
        const std::optional<CompilerLogPlace> driver = CompilerLogPlace::find(line);
        const std::optional<LineMark> found = driver ? placeOf(driver->line) : std::nullopt;
        if (found)
            mapped += driver->lead + _names[std::size_t(found->number)] + ":" + std::to_string(found->line) +
                      (driver->column ? ":" + *driver->column : "") + driver->rest;
        else
            mapped += line;
        mapped += "\n";
    }
    if (!log.empty() && log.back() != '\n' && !mapped.empty())
        mapped.pop_back();
    return mapped;
}

std::string ShaderSource::withoutComments(const std::string &text)
{
    enum class State { Code, LineComment, BlockComment };
    std::string bare = text;
    State state = State::Code;
    for (std::size_t i = 0; i < bare.size(); ++i) {
        const char next = i + 1 < bare.size() ? text[i + 1] : '\0';
        switch (state) {
        case State::Code:
            if (text[i] == '/' && (next == '/' || next == '*')) {
                state = next == '/' ? State::LineComment : State::BlockComment;
                bare[i] = bare[i + 1] = ' ';
                ++i;
            }
            break;
        case State::LineComment:
            if (text[i] == '\n')
                state = State::Code;
            else
                bare[i] = ' ';
            break;
        case State::BlockComment:
            if (text[i] == '*' && next == '/') {
                bare[i] = bare[i + 1] = ' ';
                ++i;
                state = State::Code;
            } else if (text[i] != '\n') {
                bare[i] = ' ';
            }
            break;
        }
    }
    return bare;
}
