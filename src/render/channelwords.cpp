/*
 * Gathers the channel words from the types in ChannelKinds into one list, made on first use, and
 * answers lookups and messages from it. The list keeps the order of the tuple, which usage() shows
 * and the fallback of of() depends on.
 */
#include "render/channelwords.h"

#include "render/channels/channelkinds.h"

namespace {

// The words alone: taken from the classes' constants, so that no source is made here.
template <typename... Kinds>
std::vector<ChannelWord> wordsOf(std::tuple<Kinds...> *)
{
    return {Kinds::Word...};
}

} // namespace

const std::vector<ChannelWord> &ChannelWords::words()
{
    // The null pointer is never read: it only lets the compiler deduce the tuple's types.
    static const std::vector<ChannelWord> words = wordsOf(static_cast<ChannelKinds *>(nullptr));
    return words;
}

const ChannelWord *ChannelWords::find(const std::string &text)
{
    for (const ChannelWord &word : words())
        if (text == word.word)
            return &word;
    return nullptr;
}

const ChannelWord &ChannelWords::of(PassList::Channel::Kind kind)
{
    for (const ChannelWord &word : words())
        if (word.kind == kind)
            return word;
    // A kind without a word gets the last entry, so the list must not be empty.
    return words().back();
}

std::string ChannelWords::text(const PassList::Channel &channel)
{
    const ChannelWord &word = of(channel.kind);
    return word.argument == Argument::None ? std::string(word.word) : std::string(word.word) + " " + channel.name;
}

std::string ChannelWords::usage()
{
    const std::vector<ChannelWord> &all = words();
    std::string list;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Three words a, b and c come out as "a, b or c".
        list += i == 0 ? "" : i + 1 == all.size() ? " or " : ", ";
        list += all[i].word;
        if (all[i].argument == Argument::Name)
            list += " NAME";
        else if (all[i].argument == Argument::File)
            list += " FILE";
    }
    return list;
}
