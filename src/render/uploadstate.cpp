/*
 * The constructor saves each value before it sets its own, and the destructor puts the saved ones
 * back, so the object must live just as long as the upload, with one context current throughout.
 */
#include "render/uploadstate.h"

UploadState::UploadState(int unit)
{
    glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &_unpackBuffer);
    for (Store &store : _stores) {
        glGetIntegerv(store.name, &store.saved);
        glPixelStorei(store.name, store.needed);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

UploadState::~UploadState()
{
    glActiveTexture(GLenum(_activeTexture));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(_unpackBuffer));
    for (const Store &store : _stores)
        glPixelStorei(store.name, store.saved);
}
