#pragma once

#include "render/channels/channelsource.h"

// The keys ("keyboard"), in Shadertoy's layout, KeyboardState::Width x
// KeyboardState::Height, the shader inputs' texture.
class KeyboardChannel : public ChannelSource
{
public:
    static constexpr ChannelWord Word{PassList::Channel::Kind::Keyboard, "keyboard"};

    KeyboardChannel() : ChannelSource(Word) {}
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
    PassList::Filter filter(PassList::Filter asked) const override;
};
