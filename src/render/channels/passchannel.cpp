/*
 * Hands over the target of the pass at index channel.pass instead of a texture, with that target's
 * size.
 */
#include "render/channels/passchannel.h"

#include "render/channels/channeltextures.h"
#include "render/passtarget.h"

ChannelSource::Read PassChannel::read(const PassList::Channel &channel, ChannelTextures &textures) const
{
    Read read;
    read.target = textures.target(channel.pass);
    read.size = read.target->size();
    return read;
}
