#include "render/fixedgraph.h"

#include "render/framecost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = PassList::Channel::Kind;

const std::filesystem::path Shader = "/demo/graphics.frag";

// What each of a pass's channels reads: its kind and, for a pass, the pass's number.
std::vector<std::pair<Kind, int>> readsOf(const PassList::Pass &pass)
{
    std::vector<std::pair<Kind, int>> reads;
    for (const PassList::Channel &channel : pass.channels)
        reads.emplace_back(channel.kind, channel.pass);
    return reads;
}

// The production's own graphics.frag: precalculation once, then the 3D and post passes,
// all one program; each pass reads only what an earlier one drew, so no frame depends on
// another and no target keeps a second picture.
TEST(FixedGraphTest, ProductionShaderRunsThreePassesOfOneProgram)
{
    const PassList graph = FixedGraph::of(Shader, false);
    ASSERT_EQ(graph.passes().size(), 3u);
    EXPECT_EQ(graph.programCount(), 1);
    EXPECT_EQ(graph.reportedNames(), *fixedPassNames());
    EXPECT_EQ(graph.channels(), PassList::Channels::Production);
    EXPECT_EQ(graph.channelCount(), 2);
    EXPECT_EQ(graph.history(), std::nullopt);
    EXPECT_FALSE(graph.readsPreviousFrames());

    const std::vector<std::vector<std::pair<Kind, int>>> reads = {
        {{Kind::None, -1}, {Kind::None, -1}, {Kind::None, -1}, {Kind::None, -1}},
        {{Kind::Pass, 0}, {Kind::None, -1}, {Kind::None, -1}, {Kind::None, -1}},
        {{Kind::Pass, 0}, {Kind::Pass, 1}, {Kind::None, -1}, {Kind::None, -1}},
    };
    for (int i = 0; i < 3; ++i) {
        const PassList::Pass &pass = graph.passes()[std::size_t(i)];
        SCOPED_TRACE(pass.name);
        EXPECT_EQ(pass.name, (*fixedPassNames())[std::size_t(i)]);
        EXPECT_EQ(pass.shader, Shader);
        EXPECT_EQ(pass.program, 0);
        EXPECT_EQ(pass.once, i == int(Pass::PrecalcColors));
        EXPECT_EQ(pass.format, PassList::Format::Rgba32F);
        EXPECT_EQ(pass.size.kind, PassList::Size::Kind::Output);
        EXPECT_FALSE(graph.keepsTwoPictures(i));
        EXPECT_FALSE(graph.readWithMipmaps(i));
        EXPECT_EQ(readsOf(pass), reads[std::size_t(i)]);
        for (const PassList::Channel &channel : pass.channels) {
            if (channel.kind == Kind::Pass) {
                EXPECT_EQ(channel.wrap, PassList::Wrap::Mirror);
            }
        }
    }
}

// One written for Shadertoy is the post pass alone, the music on iChannel0; the profile
// still names the three passes, the post pass in its place.
TEST(FixedGraphTest, ShadertoyShaderIsThePostPassHearingTheMusic)
{
    const PassList graph = FixedGraph::of(Shader, true);
    ASSERT_EQ(graph.passes().size(), 1u);
    const PassList::Pass &post = graph.passes()[0];
    EXPECT_EQ(post.name, "post");
    EXPECT_FALSE(post.once);
    EXPECT_EQ(post.shader, Shader);
    EXPECT_EQ(graph.reportedNames(), *fixedPassNames());
    EXPECT_EQ(graph.channels(), PassList::Channels::Shadertoy);
    EXPECT_EQ(graph.channelCount(), 4);
    EXPECT_EQ(readsOf(post), (std::vector<std::pair<Kind, int>>{
                                 {Kind::Music, -1}, {Kind::None, -1}, {Kind::None, -1}, {Kind::None, -1}}));
    EXPECT_FALSE(graph.readsPreviousFrames());
}

} // namespace
