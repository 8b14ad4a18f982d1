// The sound pass's renderer for the import's fuzz target, which imports only projects
// without a sound pass: the real one needs an OpenGL context. Reaching this is a fault.
#include "shadertoy/soundpassrenderer.h"

#include <cstdio>
#include <cstdlib>

void SoundPassRenderer::render(const std::filesystem::path &, const std::string &, const std::filesystem::path &, int,
                               const std::function<void()> &)
{
    std::fprintf(stderr, "the import rendered a sound pass of a project that has none\n");
    std::abort();
}
