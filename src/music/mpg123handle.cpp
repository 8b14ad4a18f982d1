/*
 * Closes the decoder's stream first, since deleting ends the handle itself.
 */
#include "music/mpg123handle.h"

void Mpg123Closer::operator()(mpg123_handle *handle) const
{
    mpg123_close(handle);
    mpg123_delete(handle);
}
