#pragma once

#include "render/channels/channelsource.h"

// The music at the time ("music"): the spectrum and the wave, Spectrum::Width x
// Spectrum::Height, the shader inputs' texture.
class MusicChannel : public ChannelSource
{
public:
    PassList::Channel::Kind kind() const override { return PassList::Channel::Kind::Music; }
    const char *word() const override { return "music"; }
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
    PassList::Filter filter(PassList::Filter asked) const override;
};
