#pragma once

#include "render/dialects/shaderdialect.h"

// The production's own shaders: a graphics.frag with its own main, compiled as written,
// with iResolution a vec2, the two targets on iChannel0 and iChannel1, the pass in iPass,
// the production's images and the music's spectrum. Any text is one, so the list tries it
// last.
class ProductionDialect : public ShaderDialect
{
public:
    bool detects(const std::string &code) const override;
    const std::vector<Name> &names() const override;
};
