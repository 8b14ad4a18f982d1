#pragma once

#include "render/channels/channelsource.h"

// A channel with no input ("none", or no line at all): it reads transparent black and has
// size 0.
class NoChannel : public ChannelSource
{
public:
    static constexpr ChannelWord Word{PassList::Channel::Kind::None, "none"};

    NoChannel() : ChannelSource(Word) {}
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
