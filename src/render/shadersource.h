#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ShaderDialect;

// The text the compiler gets for a shader: the file with every `#include "path"` replaced
// by the file it names (relative to the including file, to MaxIncludeDepth, never outside the
// root folder: the production's), in the dialect the list of dialects (ShaderDialects) finds
// it written in, and surrounded by that dialect's wrapper, if it has one (Shadertoy's:
// its uniforms before the text and a main that calls mainImage after it).
//
// Every line of the text keeps the file and line it came from, so that mapLog() can name
// each place of the compiler's log by its own file, relative to the root, and line:
// "lib/noise.glsl:4:1".
class ShaderSource
{
public:
    // The most lines the includes may make of a shader: a file included again is expanded
    // again, so a few files that each include the next twice would double the text at
    // every step, past any memory.
    static constexpr std::size_t MaxLines = 100000;

    // How deep includes may nest: a file the shader includes is 1 deep, one that file
    // includes 2. Far beyond what a shader needs, and a bound on the reader's recursion.
    static constexpr int MaxIncludeDepth = 200;

    // What a wrapper's main does with the picture's alpha: Shadertoy's, with mainImage's.
    enum class Alpha { Opaque, Kept };

    // Reads file and what it includes, within root (none: the file's own folder), as
    // FolderBoundary bounds it. Throws std::runtime_error naming file when it cannot be
    // read, is a folder or leads outside root; an include that cannot be followed, and a
    // NUL character in any file, is error() instead, as a compiler error would be.
    explicit ShaderSource(const std::filesystem::path &file, const std::filesystem::path &root = {},
                          Alpha alpha = Alpha::Opaque);

    // The text to compile; empty after an error.
    const std::string &text() const { return _text; }
    // An include that cannot be followed: "lib/a.glsl:3: the include "b.glsl" ...".
    const std::optional<std::string> &error() const { return _error; }
    // The dialect the text is written in (after an error, the production's own).
    const ShaderDialect &dialect() const { return *_dialect; }
    // Whether the dialect is Shadertoy's: the text defines mainImage and no main, and so was wrapped.
    bool isShadertoy() const;
    // The text of each file read, and the wrapper's, by the name the mapped log uses.
    const std::map<std::string, std::string> &sources() const { return _sources; }
    // Every file read or looked for (a missing include, to notice when it comes).
    const std::vector<std::filesystem::path> &files() const { return _files; }

    // The compiler's log with each place "NUMBER:LINE(COL)" (Mesa), "NUMBER(LINE)" or
    // "ERROR: NUMBER:LINE:" (other drivers) written "NAME:LINE:COL" or "NAME:LINE".
    std::string mapLog(const std::string &log) const;

    // The text with its comments blanked out, newlines kept, so that lines and columns
    // stay where they were.
    static std::string withoutComments(const std::string &text);

private:
    // Where the next line comes from: its line, and its file's number.
    struct LineMark
    {
        int line = 1;
        int number = 0;
    };
    using Piece = std::variant<std::string, LineMark>;

    struct Failure
    {
        std::string message;
    };

    void _expand(const std::filesystem::path &file, const std::string &text, int number,
                 std::vector<std::filesystem::path> &stack, std::vector<Piece> &pieces, std::string &code);
    int _numberOf(const std::filesystem::path &file, const std::string &text);
    std::string _nameOf(const std::filesystem::path &file) const;

    std::filesystem::path _root;
    std::string _text;
    std::optional<std::string> _error;
    const ShaderDialect *_dialect;
    std::map<std::string, std::string> _sources;
    std::vector<std::filesystem::path> _files;
    // The name of each file, by its number; and the place of each line of the text.
    std::vector<std::string> _names;
    std::vector<LineMark> _places;
    std::map<std::filesystem::path, int> _numbers;
};
