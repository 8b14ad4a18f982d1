/*
 * Lends the shared black texture and leaves the size at Read's default.
 */
#include "render/channels/nochannel.h"

#include "render/channels/channeltextures.h"

ChannelSource::Read NoChannel::read(const PassList::Channel &/*channel*/, ChannelTextures &textures) const
{
    Read read;
    read.texture = textures.black();
    return read;
}
