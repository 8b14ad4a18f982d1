#pragma once

#include "render/shaderinput.h"
#include "sync/syncstore.h"

#include <epoxy/gl.h>

#include <array>
#include <string>
#include <vector>


// The production's own variables: every uniform a shader uses that is not one of the
// built-in inputs takes the value of a sync track at the picture's time. A float NAME
// reads the track NAME; a vec2, vec3 or vec4 NAME reads NAME.x, NAME.y, NAME.z and NAME.w.
// The members of a struct uniform read the tracks of the sync editor's group named after
// the uniform: "uniform CamT Cam;" with a vec3 pos and a float fov reads Cam:pos.x,
// Cam:pos.y, Cam:pos.z and Cam:fov. Every location is looked up once, when a program is
// bound and every track's handle once per load; a frame only reads and writes the values.
// The values depend on the time alone, so every mode shows the same picture for the same
// time. A uniform of another type is refused by name. Passes that declare the same name
// read the same track.
class SyncInput : public ShaderInput
{
public:
    // The tracks come from store; none leaves every such uniform at 0.
    explicit SyncInput(SyncStore *store);

    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    // Tells the store the tracks the load's programs use, in the order they list them.
    void endBinding() override;
    // Reads the values every frame, since a key set in the editor changes them while the
    // music stands still.
    void setTime(double seconds) override;
    void use(int slot, Pass pass, int frame) override;

private:
    struct Bound
    {
        GLint location = -1;
        int components = 1;
        // Where each component's value is in _values.
        std::array<std::size_t, 4> values{};
    };

    // The index of the track's value, added when new.
    std::size_t _trackIndex(const std::string &track);

    SyncStore *_store;
    // Each program's uniforms.
    std::vector<std::vector<Bound>> _slots;
    // The tracks of every uniform's components, each once, in the order first met, and
    // their handles in the store (looked up once per load, read every frame).
    std::vector<std::string> _tracks;
    std::vector<SyncStore::Handle> _handles;
    // What the programs' texts say of their tracks' ranges.
    SyncStore::Ranges _ranges;
    std::vector<float> _values;
};
