// The kinds of input a channel reads, as passes.ini words them: each word finds its
// source, each source says what follows its word, and the file's text and the reader's
// message are made from that one list.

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
    ASSERT_EQ(ChannelWords::sources().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.word);
        const ChannelSource *source = ChannelWords::find(c.word);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source, ChannelWords::sources()[i]) << "listed in the order of the message";
        EXPECT_EQ(source->kind(), c.kind);
        EXPECT_EQ(source->argument(), c.argument);
        EXPECT_EQ(&ChannelWords::of(c.kind), source);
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
    for (const ChannelSource *source : ChannelWords::sources()) {
        SCOPED_TRACE(source->word());
        const bool levels = source->kind() != Kind::Music && source->kind() != Kind::Keyboard;
        EXPECT_EQ(source->filter(Filter::Mipmap), levels ? Filter::Mipmap : Filter::Linear);
        EXPECT_EQ(source->filter(Filter::Nearest), Filter::Nearest);
        EXPECT_EQ(source->filter(Filter::Linear), Filter::Linear);
    }
}

} // namespace
