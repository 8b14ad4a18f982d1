#pragma once

#include "render/channels/channelsource.h"
#include "render/passlist.h"

#include <vector>
#include <string>

// The words passes.ini gives a channel's input ("channel0 = pass scene", "= image
// FILE", "= music"...): the list of the channel sources, one line for each kind of
// input. The reader, the writer of the file, the check's report, the Shadertoy import
// and the channel binder all take them from here, so a new kind of input is one class
// (ChannelSource) and one line of sources().
class ChannelWords
{
public:
    using Argument = ChannelSource::Argument;

    // Every kind of input, in the order a message lists them; none last.
    static const std::vector<const ChannelSource *> &sources();
    // The source of the word written as text; null for none such.
    static const ChannelSource *find(const std::string &text);
    // The source of a kind of channel.
    static const ChannelSource &of(PassList::Channel::Kind kind);
    // The channel as passes.ini writes it after "channelN = ": "pass scene", "music".
    static std::string text(const PassList::Channel &channel);
    // Every form, for a message: "pass NAME, image FILE, music, keyboard or none".
    static std::string usage();
};
