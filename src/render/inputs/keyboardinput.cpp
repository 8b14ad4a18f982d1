#include "render/inputs/keyboardinput.h"

#include "render/uploadstate.h"

KeyboardInput::KeyboardInput()
{
    const UploadState state(TextureUnit::Keyboard);
    _texture = GlTexture({KeyboardState::Width, KeyboardState::Height}, GL_R8, GL_NEAREST, GL_CLAMP_TO_EDGE,
                         {GL_RED, GL_UNSIGNED_BYTE, _state.texels().data()});
    glBindTexture(GL_TEXTURE_2D, _texture.name());
}

void KeyboardInput::setTime(double /*seconds*/)
{
    // The upload comes before nextFrame() moves the state on, so the texture holds the texels as
    // they stood until then; an unchanged state costs no upload.
    if (_state.changed())
        _upload();
    _state.nextFrame();
}

void KeyboardInput::_upload()
{
    // The texture stays bound to its unit; the unit is made active only for the upload.
    const UploadState state(TextureUnit::Keyboard);
    // Overwrites the existing storage, so the texture's name and size stay valid.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, KeyboardState::Width, KeyboardState::Height, GL_RED, GL_UNSIGNED_BYTE,
                    _state.texels().data());
}
