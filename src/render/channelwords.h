#pragma once

#include "render/channels/channelword.h"
#include "render/passlist.h"

#include <string>
#include <vector>

// The words passes.ini gives a channel's input ("channel0 = pass scene", "= image
// FILE", "= music"...), one for each kind of input (ChannelKinds). The reader, the writer
// of the file, the check's report and the Shadertoy import take them from here; none of
// them needs GL, and neither does this.
class ChannelWords
{
public:
    using Argument = ChannelWord::Argument;

    // Every kind's word, in the order a message lists them; none last.
    static const std::vector<ChannelWord> &words();
    // The kind written as text; null for none such.
    static const ChannelWord *find(const std::string &text);
    static const ChannelWord &of(PassList::Channel::Kind kind);
    // The channel as passes.ini writes it after "channelN = ": "pass scene", "music".
    static std::string text(const PassList::Channel &channel);
    // Every form, for a message: "pass NAME, image FILE, music, keyboard or none".
    static std::string usage();
};
