/*
 * Builds in code the pass list of a production with a single shader: three passes linked by their
 * channels, or for Shadertoy one pass that reads the music. Channels name their pass by index, so
 * the order of the list given to PassList matters.
 */
#include "render/fixedgraph.h"

#include "render/framecost.h"

namespace {

PassList::Channel readPass(const char *name, int index)
{
    PassList::Channel channel;
    channel.kind = PassList::Channel::Kind::Pass;
    channel.name = name;
    channel.pass = index;
    channel.wrap = PassList::Wrap::Mirror;
    return channel;
}

PassList::Pass pass(const std::string &name, const std::filesystem::path &shader)
{
    PassList::Pass pass;
    pass.name = name;
    pass.shader = shader;
    // The three passes run one program, built once per load.
    pass.program = 0;
    return pass;
}

} // namespace

PassList FixedGraph::of(const std::filesystem::path &shader, bool shadertoy)
{
    const std::vector<std::string> &names = *fixedPassNames();
    if (shadertoy) {
        PassList::Pass post = pass(names[int(Pass::Post)], shader);
        post.channels[0].kind = PassList::Channel::Kind::Music;
        return PassList({post}, std::nullopt, PassList::Channels::Shadertoy, names);
    }
    PassList::Pass precalc = pass(names[int(Pass::PrecalcColors)], shader);
    precalc.once = true;
    PassList::Pass threeD = pass(names[int(Pass::ThreeD)], shader);
    // The 0 picks both the name and the place in the list below, so the precalculation must come
    // first in both; likewise the 3D pass must be second for the 1 below.
    threeD.channels[0] = readPass(names[0].c_str(), 0);
    PassList::Pass post = pass(names[int(Pass::Post)], shader);
    post.channels[0] = readPass(names[0].c_str(), 0);
    post.channels[1] = readPass(names[1].c_str(), 1);
    return PassList({precalc, threeD, post}, std::nullopt, PassList::Channels::Production, names);
}
