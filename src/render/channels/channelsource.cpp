/*
 * Builds one shared instance of each channel kind and finds them by kind.
 */
#include "render/channels/channelsource.h"

#include "render/channels/channelkinds.h"

namespace {

template <typename... Kinds>
const std::vector<const ChannelSource *> &sourcesOf(std::tuple<Kinds...> *)
{
    static const std::tuple<Kinds...> sources;
    static const std::vector<const ChannelSource *> list{&std::get<Kinds>(sources)...};
    return list;
}

} // namespace

const std::vector<const ChannelSource *> &ChannelSource::all()
{
    // The null pointer only carries the tuple's type for deduction and is never dereferenced.
    return sourcesOf(static_cast<ChannelKinds *>(nullptr));
}

const ChannelSource &ChannelSource::of(PassList::Channel::Kind kind)
{
    for (const ChannelSource *source : all())
        if (source->kind() == kind)
            return *source;
    // An unmatched kind falls back to the list's last entry, NoChannel.
    return *all().back();
}
