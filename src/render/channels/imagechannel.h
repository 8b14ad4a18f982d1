#pragma once

#include "render/channels/channelsource.h"

// An image of the production's folder ("image FILE"), with its smaller levels; each file
// is loaded once for each row order (ChannelTextures).
class ImageChannel : public ChannelSource
{
public:
    PassList::Channel::Kind kind() const override { return PassList::Channel::Kind::Image; }
    const char *word() const override { return "image"; }
    Argument argument() const override { return Argument::File; }
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
