/*
 * Looks the image up by file name and row order together, then passes on its texture and size.
 */
#include "render/channels/imagechannel.h"

#include "render/channels/channeltextures.h"

ChannelSource::Read ImageChannel::read(const PassList::Channel &channel, ChannelTextures &textures) const
{
    const ImageTexture &image = textures.image(channel.name, channel.flip);
    Read read;
    read.texture = image.texture();
    read.size = image.size();
    return read;
}
