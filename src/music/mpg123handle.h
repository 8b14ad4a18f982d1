#pragma once

#include <mpg123.h>

#include <memory>

// A libmpg123 decoder, owned: when it goes, the stream it has open is closed and the
// handle deleted. Every decoder of the music's file is held through it.
struct Mpg123Closer
{
    void operator()(mpg123_handle *handle) const;
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, Mpg123Closer>;
