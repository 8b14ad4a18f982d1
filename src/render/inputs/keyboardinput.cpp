/*
 * Keeps a texture in step with the keyboard state, creating it with the state's initial texels and
 * refreshing it from setTime().
 */
#include "render/inputs/keyboardinput.h"

#include "render/uploadstate.h"

KeyboardInput::KeyboardInput()
{
    const UploadState state(TextureUnit::Keyboard);
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, KeyboardState::Width, KeyboardState::Height, 0, GL_RED,
                 GL_UNSIGNED_BYTE, _state.texels().data());
}

KeyboardInput::~KeyboardInput()
{
    glDeleteTextures(1, &_texture);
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
