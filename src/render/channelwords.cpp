#include "render/channelwords.h"

const ChannelWords::Word *ChannelWords::find(const std::string &text)
{
    for (const Word &word : Words)
        if (text == word.text)
            return &word;
    return nullptr;
}

const ChannelWords::Word &ChannelWords::of(PassList::Channel::Kind kind)
{
    for (const Word &word : Words)
        if (word.kind == kind)
            return word;
    return Words.back();
}

std::string ChannelWords::text(const PassList::Channel &channel)
{
    const Word &word = of(channel.kind);
    return word.argument == Argument::None ? std::string(word.text) : std::string(word.text) + " " + channel.name;
}

std::string ChannelWords::usage()
{
    std::string list;
    for (std::size_t i = 0; i < Words.size(); ++i) {
        list += i == 0 ? "" : i + 1 == Words.size() ? " or " : ", ";
        list += Words[i].text;
        if (Words[i].argument == Argument::Name)
            list += " NAME";
        else if (Words[i].argument == Argument::File)
            list += " FILE";
    }
    return list;
}
