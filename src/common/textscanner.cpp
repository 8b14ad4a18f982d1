/*
 * Moves the place past an expected character or text; on a mismatch returns false and leaves it.
 */
#include "common/textscanner.h"

bool TextScanner::skip(char c)
{
    if (_at == _text.size() || _text[_at] != c)
        return false;
    ++_at;
    return true;
}

bool TextScanner::skip(std::string_view text)
{
    if (_text.substr(_at, text.size()) != text)
        return false;
    _at += text.size();
    return true;
}

bool TextScanner::skipWord(std::string_view word)
{
    // Against "int", the word "in" fails: 't' continues it.
    const std::size_t end = _at + word.size();
    if (_text.substr(_at, word.size()) != word || (end < _text.size() && isWordChar(_text[end])))
        return false;
    _at = end;
    return true;
}
