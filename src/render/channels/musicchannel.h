#pragma once

#include "render/channels/channelsource.h"

// The music at the time ("music"): the spectrum and the wave, Spectrum::Width x
// Spectrum::Height, the shader inputs' texture.
class MusicChannel : public ChannelSource
{
public:
    static constexpr ChannelWord Word{PassList::Channel::Kind::Music, "music"};

    MusicChannel() : ChannelSource(Word) {}
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
    PassList::Filter filter(PassList::Filter asked) const override;
};
