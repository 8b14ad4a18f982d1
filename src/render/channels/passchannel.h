#pragma once

#include "render/channels/channelsource.h"

// A pass's picture ("pass NAME"): this frame's when the pass ran before the reader, the
// previous frame's otherwise, which its target keeps (PassTarget's front texture).
class PassChannel : public ChannelSource
{
public:
    PassList::Channel::Kind kind() const override { return PassList::Channel::Kind::Pass; }
    const char *word() const override { return "pass"; }
    Argument argument() const override { return Argument::Name; }
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
