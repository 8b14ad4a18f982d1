#include "render/channelwords.h"

#include "render/channels/imagechannel.h"
#include "render/channels/keyboardchannel.h"
#include "render/channels/musicchannel.h"
#include "render/channels/nochannel.h"
#include "render/channels/passchannel.h"

const std::vector<const ChannelSource *> &ChannelWords::sources()
{
    static const PassChannel pass;
    static const ImageChannel image;
    static const MusicChannel music;
    static const KeyboardChannel keyboard;
    static const NoChannel none;
    static const std::vector<const ChannelSource *> sources{&pass, &image, &music, &keyboard, &none};
    return sources;
}

const ChannelSource *ChannelWords::find(const std::string &text)
{
    for (const ChannelSource *source : sources())
        if (text == source->word())
            return source;
    return nullptr;
}

const ChannelSource &ChannelWords::of(PassList::Channel::Kind kind)
{
    for (const ChannelSource *source : sources())
        if (source->kind() == kind)
            return *source;
    return *sources().back();
}

std::string ChannelWords::text(const PassList::Channel &channel)
{
    const ChannelSource &source = of(channel.kind);
    return source.argument() == Argument::None ? std::string(source.word())
                                               : std::string(source.word()) + " " + channel.name;
}

std::string ChannelWords::usage()
{
    const auto &all = sources();
    std::string list;
    for (std::size_t i = 0; i < all.size(); ++i) {
        list += i == 0 ? "" : i + 1 == all.size() ? " or " : ", ";
        list += all[i]->word();
        if (all[i]->argument() == Argument::Name)
            list += " NAME";
        else if (all[i]->argument() == Argument::File)
            list += " FILE";
    }
    return list;
}
