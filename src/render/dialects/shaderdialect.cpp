/*
 * Answers questions about a dialect's uniforms by searching the list its names() supplies, and
 * looks through shader text for a function's name.
 */
#include "render/dialects/shaderdialect.h"

#include <algorithm>
#include <cctype>

namespace {

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

const ShaderDialect::Name *ShaderDialect::find(Uniform uniform) const
{
    const std::vector<Name> &all = names();
    const auto found = std::find_if(all.begin(), all.end(), [uniform](const Name &name) { return name.uniform == uniform; });
    // The pointer leads into the list names() returned, so a dialect must keep that list alive.
    return found == all.end() ? nullptr : &*found;
}

bool ShaderDialect::isBuiltIn(std::string_view name) const
{
    const std::vector<Name> &all = names();
    return name.substr(0, 3) == "gl_" ||
           std::any_of(all.begin(), all.end(), [name](const Name &known) { return name == known.name; });
}

bool ShaderDialect::definesFunction(const std::string &code, std::string_view function)
{
    // Only a whole identifier counts: a search for "main" passes over "mainImage(" and "domain(",
    // but takes "main (", since blanks may stand before the parenthesis.
    for (std::size_t at = code.find(function); at != std::string::npos; at = code.find(function, at + 1)) {
        if (at > 0 && isIdentifierChar(code[at - 1]))
            continue;
        std::size_t next = at + function.size();
        if (next < code.size() && isIdentifierChar(code[next]))
            continue;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
            ++next;
        if (next < code.size() && code[next] == '(')
            return true;
    }
    return false;
}
