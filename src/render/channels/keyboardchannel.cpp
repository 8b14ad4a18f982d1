#include "render/channels/keyboardchannel.h"

#include "render/channels/channeltextures.h"
#include "render/keyboardstate.h"
#include "render/shaderinputs.h"

ChannelSource::Read KeyboardChannel::read(const PassList::Channel &/*channel*/, ChannelTextures &textures) const
{
    Read read;
    read.texture = textures.inputs().keyboardTexture();
    read.size = {KeyboardState::Width, KeyboardState::Height};
    return read;
}

PassList::Filter KeyboardChannel::filter(PassList::Filter asked) const
{
    // No smaller levels: read trilinearly it would be incomplete, and black.
    return asked == PassList::Filter::Mipmap ? PassList::Filter::Linear : asked;
}
