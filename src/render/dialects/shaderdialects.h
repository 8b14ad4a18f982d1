#pragma once

#include <string>
#include <vector>

class ShaderDialect;

// Every dialect a shader may be written in, in one list, most particular first: a text is
// in the first dialect that detects it, and the production's own, last, takes any text. A
// new dialect is its class and one line in the list.
class ShaderDialects
{
public:
    static const std::vector<const ShaderDialect *> &all();
    // The dialect of code: the shader's text with its includes inserted and its comments blanked.
    static const ShaderDialect &of(const std::string &code);

    // The dialects some code names by kind: every pass of passes.ini has Shadertoy's
    // interface, and a program not yet told its text has the production's.
    static const ShaderDialect &production();
    static const ShaderDialect &shadertoy();
};
