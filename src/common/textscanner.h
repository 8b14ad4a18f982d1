#pragma once

#include <cstddef>
#include <string_view>

// A reader's place in a line of text, and the few steps every reader of a person's or a
// program's text takes at it: blanks, digits, a character, a word. Each step looks at each
// character once and never goes back, so a reader built from them takes time in
// proportion to its text and no stack however long a line is. The character classes are
// the C locale's, ASCII only: a byte above 127 is neither a space, a digit nor a letter.
class TextScanner
{
public:
    explicit TextScanner(std::string_view text) : _text(text) {}

    // ' ', '\t', '\n', '\v', '\f' and '\r'.
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // A letter, a digit or '_': what a GLSL identifier is made of.
    static bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

    // Whether text is not empty and every character of it is one that belongs.
    template <typename Belongs>
    static bool consistsOf(std::string_view text, Belongs belongs)
    {
        for (const char c : text)
            if (!belongs(c))
                return false;
        return !text.empty();
    }

    std::size_t position() const { return _at; }
    bool atEnd() const { return _at == _text.size(); }
    // What is left to read.
    std::string_view rest() const { return _text.substr(_at); }
    // What was read from start to here.
    std::string_view since(std::size_t start) const { return _text.substr(start, _at - start); }

    // The characters read while they belong, none at all too.
    template <typename Belongs>
    std::string_view readWhile(Belongs belongs)
    {
        const std::size_t start = _at;
        while (_at < _text.size() && belongs(_text[_at]))
            ++_at;
        return since(start);
    }
    std::string_view readSpaces() { return readWhile(isSpace); }
    std::string_view readBlanks() { return readWhile(isBlank); }
    std::string_view readDigits() { return readWhile(isDigit); }

    // Reads c when it comes next.
    bool skip(char c);
    // Reads text when it comes next, whatever follows.
    bool skip(std::string_view text);
    // Reads word when it comes next as a word of its own: no word character follows it.
    // (The one before it is the caller's to check: see followsWordChar().)
    bool skipWord(std::string_view word);
    // Whether the character before the place is a word character.
    bool followsWordChar() const { return _at > 0 && isWordChar(_text[_at - 1]); }

private:
    std::string_view _text;
    std::size_t _at = 0;
};
