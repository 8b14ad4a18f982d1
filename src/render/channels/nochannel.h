#pragma once

#include "render/channels/channelsource.h"

// A channel with no input ("none", or no line at all): it reads transparent black and has
// size 0.
class NoChannel : public ChannelSource
{
public:
    PassList::Channel::Kind kind() const override { return PassList::Channel::Kind::None; }
    const char *word() const override { return "none"; }
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
