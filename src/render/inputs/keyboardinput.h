#pragma once

#include "render/gltexture.h"
#include "render/keyboardstate.h"
#include "render/shaderinput.h"

#include <epoxy/gl.h>

// The render window's keys as Shadertoy's keyboard texture (KeyboardState), 256 × 3 bytes
// of one channel (GL_R8), on its own texture unit for the whole run; a pass of passes.ini
// reads it on a keyboard channel. Uploaded once a frame, only when it changed; all 0 where
// nothing feeds it (an export, a profile).
class KeyboardInput : public ShaderInput
{
public:
    KeyboardInput();
    KeyboardInput(const KeyboardInput &) = delete;
    KeyboardInput &operator=(const KeyboardInput &) = delete;

    // No uniform of its own: the chain names its texture on the channels that read it.
    void bind(const ShaderProgram & /*program*/, const ShaderSlot & /*slot*/) override {}
    void setTime(double seconds) override;

    KeyboardState &state() { return _state; }
    GLuint texture() const { return _texture.name(); }

private:
    void _upload();

    KeyboardState _state;
    GlTexture _texture;
};
