#pragma once

#include "render/channels/channelsource.h"

// The keys ("keyboard"), in Shadertoy's layout, KeyboardState::Width x
// KeyboardState::Height, the shader inputs' texture.
class KeyboardChannel : public ChannelSource
{
public:
    PassList::Channel::Kind kind() const override { return PassList::Channel::Kind::Keyboard; }
    const char *word() const override { return "keyboard"; }
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
    PassList::Filter filter(PassList::Filter asked) const override;
};
