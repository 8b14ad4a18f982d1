// The kinds of input a channel reads, as passes.ini words them: each word finds its
// kind, each kind says what follows its word, and the file's text, the reader's message
// and the sources the binder reads through are made from that one list.

#include "render/channels/channelsource.h"
#include "render/channelwords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = PassList::Channel::Kind;
using Argument = ChannelWords::Argument;

TEST(ChannelWordsTest, EachWordIsOneSourceWithItsArgument)
{
    struct Case
    {
        const char *word;
        Kind kind;
        Argument argument;
        // A channel of the kind as passes.ini writes it, with the name "scene/a.png".
        const char *text;
    };
    const Case cases[] = {
        {"pass", Kind::Pass, Argument::Name, "pass scene/a.png"},
        {"image", Kind::Image, Argument::File, "image scene/a.png"},
        {"music", Kind::Music, Argument::None, "music"},
        {"keyboard", Kind::Keyboard, Argument::None, "keyboard"},
        {"none", Kind::None, Argument::None, "none"},
    };
    ASSERT_EQ(ChannelWords::words().size(), std::size(cases));
    ASSERT_EQ(ChannelSource::all().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.word);
        const ChannelWord *word = ChannelWords::find(c.word);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word, &ChannelWords::words()[i]) << "listed in the order of the message";
        EXPECT_EQ(word->kind, c.kind);
        EXPECT_EQ(word->argument, c.argument);
        EXPECT_EQ(&ChannelWords::of(c.kind), word);
        // The source that reads the kind is the one of the same word.
        const ChannelSource &source = ChannelSource::of(c.kind);
        EXPECT_EQ(&source, ChannelSource::all()[i]);
        EXPECT_STREQ(source.word(), c.word);
        EXPECT_EQ(source.argument(), c.argument);
        PassList::Channel channel;
        channel.kind = c.kind;
        channel.name = "scene/a.png";
        EXPECT_EQ(ChannelWords::text(channel), c.text);
    }
}

TEST(ChannelWordsTest, OtherWordsAreNoSource)
{
    for (const char *word : {"", "Music", "images", "pass scene", "keys"})
        EXPECT_EQ(ChannelWords::find(word), nullptr) << word;
}

TEST(ChannelWordsTest, UsageListsEveryFormWithItsArgument)
{
    EXPECT_EQ(ChannelWords::usage(), "pass NAME, image FILE, music, keyboard or none");
}

// Music and the keys have no smaller levels: a trilinear read would be incomplete, and
// black, so they are read linearly; the others are read as asked.
TEST(ChannelWordsTest, OnlyTexturesWithoutLevelsChangeTheFilter)
{
    using Filter = PassList::Filter;
    for (const ChannelSource *source : ChannelSource::all()) {
        SCOPED_TRACE(source->word());
        const bool levels = source->kind() != Kind::Music && source->kind() != Kind::Keyboard;
        EXPECT_EQ(source->filter(Filter::Mipmap), levels ? Filter::Mipmap : Filter::Linear);
        EXPECT_EQ(source->filter(Filter::Nearest), Filter::Nearest);
        EXPECT_EQ(source->filter(Filter::Linear), Filter::Linear);
    }
}

} // namespace
