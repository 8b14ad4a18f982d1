#pragma once

#include "render/channels/channelsource.h"

// A pass's picture ("pass NAME"): this frame's when the pass ran before the reader, the
// previous frame's otherwise, which its target keeps (PassTarget's front texture).
class PassChannel : public ChannelSource
{
public:
    static constexpr ChannelWord Word{PassList::Channel::Kind::Pass, "pass", ChannelWord::Argument::Name};

    PassChannel() : ChannelSource(Word) {}
    Read read(const PassList::Channel &channel, ChannelTextures &textures) const override;
};
