#pragma once

#include <epoxy/gl.h>

// The state an upload of tightly packed rows from memory depends on, and the unit it is
// made on: set for the upload, and given back as it was to whoever draws next. Another
// drawer may leave a pixel-unpack buffer bound or a row length set, which would make the
// upload read the wrong bytes or fail.
class UploadState
{
public:
    explicit UploadState(int unit);
    ~UploadState();
    UploadState(const UploadState &) = delete;
    UploadState &operator=(const UploadState &) = delete;

private:
    struct Store
    {
        GLenum name;
        GLint needed;
        GLint saved = 0;
    };
    Store _stores[5] = {
        {GL_UNPACK_ALIGNMENT, 1}, {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_SKIP_ROWS, 0},
        {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SWAP_BYTES, GL_FALSE},
    };
    GLint _activeTexture = GL_TEXTURE0;
    GLint _unpackBuffer = 0;
};
