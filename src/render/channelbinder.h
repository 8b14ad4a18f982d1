#pragma once

#include "render/channels/channelsource.h"
#include "render/channels/channeltextures.h"
#include "render/globject.h"
#include "render/passlist.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

class PassTarget;
class ShaderInputs;
class ShaderProgram;

// The channels of one load's programs, iChannel0 to iChannel3 and iChannelResolution:
// the only writer of them. For each pass, each channel's source (ChannelWords) says what
// it reads, its size and its filter once, when the load is made; a sampler object for
// each filter and wrap reads it. The programs' uniforms are written once after they
// build (writeUniforms); each pass's textures and samplers are bound to their units
// (PassList::Channels) just before it draws, and the samplers let go once it has, so
// that whatever reads those units next reads its texture as it is.
//
// Made at each load, after the targets; made, used and destroyed on the render thread
// with the context current.
class ChannelBinder
{
public:
    // targets: each pass's, null for the last. Throws std::runtime_error naming an image
    // that cannot be loaded.
    ChannelBinder(const PassList &list, const std::filesystem::path &folder, std::vector<const PassTarget *> targets,
                  const ShaderInputs &inputs);
    ChannelBinder(const ChannelBinder &) = delete;
    ChannelBinder &operator=(const ChannelBinder &) = delete;

    // Writes each program's channel uniforms, the program numbered as the list's passes
    // number them: the units, and Shadertoy's iChannelResolution from the channels of the
    // first pass that runs it. Throws std::runtime_error naming a uniform declared with
    // another type.
    void writeUniforms(const std::vector<std::unique_ptr<ShaderProgram>> &programs) const;
    // pass's channels on their units, just before it draws.
    void bind(int pass) const;
    // pass has drawn: the units' samplers let go.
    void unbind() const;

    // What a channel of pass reads, as bind() binds it: the texture (a target's front one
    // at this moment), its size (0x0 for none) and its sampler.
    GLuint texture(int pass, int channel) const;
    Resolution size(int pass, int channel) const;
    GLuint sampler(int pass, int channel) const;
    // The unit of channel 0; the others follow.
    int firstUnit() const { return _firstUnit; }
    int channelCount() const { return _channelCount; }

private:
    struct Bound
    {
        ChannelSource::Read read;
        GLuint sampler = 0;
    };

    GLuint _sampler(PassList::Filter filter, PassList::Wrap wrap);
    const Bound &_bound(int pass, int channel) const
    {
        return _channels[std::size_t(pass)][std::size_t(channel)];
    }

    PassList::Channels _kind;
    int _channelCount;
    int _firstUnit;
    // The first pass of each program.
    std::vector<int> _firstPass;
    ChannelTextures _textures;
    std::array<GlObject, 9> _samplers;
    std::vector<std::array<Bound, PassList::ChannelCount>> _channels;
};
