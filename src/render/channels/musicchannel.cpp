#include "render/channels/musicchannel.h"

#include "render/channels/channeltextures.h"
#include "music/spectrum.h"
#include "render/shaderinputs.h"

ChannelSource::Read MusicChannel::read(const PassList::Channel &/*channel*/, ChannelTextures &textures) const
{
    Read read;
    read.texture = textures.inputs().musicTexture();
    read.size = {Spectrum::Width, Spectrum::Height};
    return read;
}

PassList::Filter MusicChannel::filter(PassList::Filter asked) const
{
    // No smaller levels: read trilinearly it would be incomplete, and black.
    return asked == PassList::Filter::Mipmap ? PassList::Filter::Linear : asked;
}
