#pragma once

#include "render/passlist.h"
#include "render/shaderinterface.h"

#include <array>
#include <filesystem>

// The passes of a production without passes.ini: its graphics.frag run three times. Once
// after each load the precalculation (iPass 0) draws into a 32-bit float RGBA target of the
// run's resolution; each frame the 3D pass (iPass 1) draws into another such target, then
// the post pass (iPass 2) into the final target. The one program reads the precalculation
// as iChannel0 and the 3D picture as iChannel1 (unit 0 and 1, linear, mirrored), and the
// production's two images beside them. A pass reads only what an earlier pass drew: none
// reads a previous frame, so a frame depends on no other. A graphics.frag written for
// Shadertoy has the post pass alone, the music on iChannel0 and black on the others; a
// profile still names the three passes, the other two measured as not run.
class FixedGraph
{
public:
    // An image of the production's, declared by the fixed graph's shader: a sampler on
    // its own texture unit, its size in pixels beside it, its file in the production's folder.
    struct Image
    {
        Uniform sampler;
        Uniform size;
        int unit;
        const char *file;
    };
    static constexpr std::array<Image, 2> Images{{
        {Uniform::iGreetings, Uniform::iGreetingsResolution, TextureUnit::Greetings, "textures/credits.png"},
        {Uniform::iOutline, Uniform::iOutlineResolution, TextureUnit::Outline, "textures/outline.png"},
    }};

    // The graph of shader, a graphics.frag of the production's own kind or one written
    // for Shadertoy.
    static PassList of(const std::filesystem::path &shader, bool shadertoy);
};
