#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <string>
#include <vector>

class SyncStore;

// The production's own variables: every uniform the shader uses that is not one of the
// built-in inputs takes the value of a sync track at the picture's time. A float NAME
// reads the track NAME; a vec2, vec3 or vec4 NAME reads NAME.x, NAME.y, NAME.z and NAME.w.
// The values depend on the time alone, so every mode shows the same picture for the same
// time. A uniform of another type is refused by name.
class SyncInput : public ShaderInput
{
public:
    // The tracks come from store; none leaves every such uniform at 0.
    explicit SyncInput(SyncStore *store);

    // Tells the store the tracks the new program uses, in the order it lists them.
    void bind(const ShaderProgram &program) override;
    // Writes the values every time, since a key set in the editor changes them while the
    // music stands still.
    void setTime(double seconds) override;

private:
    struct Bound
    {
        GLint location = -1;
        int components = 1;
    };

    SyncStore *_store;
    std::vector<Bound> _uniforms;
    // The tracks of every uniform's components, in order.
    std::vector<std::string> _tracks;
    std::vector<float> _values;
};
