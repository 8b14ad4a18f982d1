#pragma once

#include "render/channels/channelword.h"
#include "render/passlist.h"
#include "render/rendersettings.h"

#include <epoxy/gl.h>

#include <vector>

class ChannelTextures;
class PassTarget;

// One kind of input a pass's channel reads, as passes.ini names it: its word ("pass",
// "image", "music"...), what follows the word, and for a channel of that kind the texture
// the pass reads, its size (iChannelResolution) and the filter its sampler reads it with.
// The kinds are listed once (ChannelWords::sources()): the reader, the writer of the file,
// the check's report, the Shadertoy import and the binder all take them from there, so a
// new kind of input is one class and one line of that list. A source keeps nothing of a
// load: what it reads comes from the load's ChannelTextures.
class ChannelSource
{
public:
    using Argument = ChannelWord::Argument;

    // What a channel reads when its pass draws.
    struct Read
    {
        // The pass whose front texture it reads, which changes as the passes draw; else texture.
        const PassTarget *target = nullptr;
        GLuint texture = 0;
        // 0x0 for a channel with no input.
        Resolution size{0, 0};
    };

    virtual ~ChannelSource() = default;

    explicit ChannelSource(const ChannelWord &word) : _word(word) {}

    PassList::Channel::Kind kind() const { return _word.kind; }
    const char *word() const { return _word.word; }
    Argument argument() const { return _word.argument; }
    // What channel, of this kind, reads. Throws std::runtime_error naming a file it cannot load.
    virtual Read read(const PassList::Channel &channel, ChannelTextures &textures) const = 0;
    // The filter a sampler reads it with, for the filter passes.ini asks for.
    virtual PassList::Filter filter(PassList::Filter asked) const { return asked; }

    // The source of every kind (ChannelKinds), in its order; the source of one kind.
    static const std::vector<const ChannelSource *> &all();
    static const ChannelSource &of(PassList::Channel::Kind kind);

private:
    ChannelWord _word;
};
