#pragma once

#include "render/shaderinterface.h"
#include "render/shadersource.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A kind of shader text the program draws: how to tell a text is of the kind, what goes
// around it before it compiles (its wrapper), and the uniforms its shaders get from the
// inputs, by the names and types its shaders declare them with. Every other uniform a
// shader of the dialect uses is one of its own, a sync track. The dialects are listed in
// ShaderDialects; each is a file of its own, so a new one is one class and one line there.
class ShaderDialect
{
public:
    // An input's uniform as the dialect's shaders have it.
    struct Name
    {
        Uniform uniform;
        const char *name;
        // As the message of a wrong declaration names it: "vec3", "float[4]".
        const char *type;
    };

    // A #version the shader declares first.
    struct Version
    {
        int number = 110;
        bool es = false;
    };

    // The text around a shader: before it (after its #version, which stays first) and after
    // it. Its lines go by name in a compiler's log, as a file's would.
    struct Wrapper
    {
        std::string name;
        // The #version the text begins with when the shader declares none.
        int version = 0;
        std::string before;
        std::string after;
    };

    virtual ~ShaderDialect() = default;

    // Whether code, the shader's text with its includes inserted and its comments blanked,
    // is written in the dialect.
    virtual bool detects(const std::string &code) const = 0;
    // What surrounds a shader of the dialect that declares version (none: it declares
    // none); none when the shader compiles as it is written. alpha is what a wrapper's main
    // does with the picture's alpha.
    virtual std::optional<Wrapper> wrapper(const std::optional<Version> &version, ShaderSource::Alpha alpha) const
    {
        (void)version;
        (void)alpha;
        return std::nullopt;
    }
    // Every input's uniform the dialect has.
    virtual const std::vector<Name> &names() const = 0;

    // The dialect's name and type for the input's uniform; none when the dialect has it not,
    // and the name, if a shader declares it, is the shader's own.
    const Name *find(Uniform uniform) const;
    // Whether a uniform a shader declares is an input's (or GL's own) rather than a sync track.
    bool isBuiltIn(std::string_view name) const;

    // Whether code (comments blanked) names the function followed by its parenthesis: a
    // shader that does defines it, since nothing else may call main or declare mainImage.
    static bool definesFunction(const std::string &code, std::string_view function);
};
