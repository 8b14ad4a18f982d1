#include "render/glerrors.h"

#include <algorithm>

std::vector<GLenum> takeGlErrors()
{
    std::vector<GLenum> errors;
    // A context that is lost repeats its error forever: the queue holds one of each kind.
    constexpr int MostKinds = 16;
    for (GLenum error = glGetError(); error != GL_NO_ERROR && errors.size() < MostKinds; error = glGetError())
        errors.push_back(error);
    return errors;
}

bool takeGlOutOfMemory()
{
    const std::vector<GLenum> errors = takeGlErrors();
    return std::find(errors.begin(), errors.end(), GLenum(GL_OUT_OF_MEMORY)) != errors.end();
}
