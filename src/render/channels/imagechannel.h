#pragma once

#include "render/channels/channelsource.h"

// An image of the production's folder ("image FILE"), with its smaller levels; each file
// is loaded once for each row order (ChannelTextures).
class ImageChannel : public ChannelSource
{
public:
    static constexpr ChannelWord Word{PassList::Channel::Kind::Image, "image", ChannelWord::Argument::File};

    ImageChannel() : ChannelSource(Word) {}
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
