/*
 * Resolves the pass list's channels into a table of textures, sizes and samplers with one row for
 * each pass, filled by the constructor and only read afterwards. Uniforms are written by program,
 * through the first pass that runs it, while textures and samplers are bound by pass. Both count
 * units upwards from the same first unit, which is what makes a shader's channel meet its texture.
 */
#include "render/channelbinder.h"

#include "render/channels/channelsource.h"
#include "render/passtarget.h"
#include "render/shaderinterface.h"
#include "render/shaderprogram.h"

namespace {

constexpr Uniform ChannelUniforms[PassList::ChannelCount] = {Uniform::iChannel0, Uniform::iChannel1,
                                                             Uniform::iChannel2, Uniform::iChannel3};

} // namespace

ChannelBinder::ChannelBinder(const PassList &list, const std::filesystem::path &folder,
                             std::vector<const PassTarget *> targets, const ShaderInputs &inputs)
    : _kind(list.channels())
    , _channelCount(list.channelCount())
    , _firstUnit(list.channels() == PassList::Channels::Shadertoy ? TextureUnit::PassChannel0 : TextureUnit::Channel0)
    , _firstPass(std::size_t(list.programCount()), -1)
    , _textures(folder, std::move(targets), inputs)
{
    const std::vector<PassList::Pass> &passes = list.passes();
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // The passes that share a program have the same size and channels: its first says.
        int &first = _firstPass[std::size_t(passes[i].program)];
        // The -1 marks a program that no pass has claimed yet. Passes running programs 0, 1, 0
        // leave 0 and 1 here, so the third pass changes nothing.
        if (first < 0)
            first = int(i);
        // Value-initialised, so channels past the channel count keep no texture, a 0x0 size and
        // sampler 0.
        std::array<Bound, PassList::ChannelCount> bound{};
        for (int c = 0; c < _channelCount; ++c) {
            const PassList::Channel &channel = passes[i].channels[std::size_t(c)];
            const ChannelSource &source = ChannelSource::of(channel.kind);
            Bound &to = bound[std::size_t(c)];
            to.read = source.read(channel, _textures);
            to.sampler = _sampler(source.filter(channel.filter), channel.wrap);
        }
        // Added once for each pass in list order, since a pass's number is its index here.
        _channels.push_back(bound);
    }
}

GLuint ChannelBinder::_sampler(PassList::Filter filter, PassList::Wrap wrap)
{
    // Three wraps to a filter: filter value 1 with wrap value 2 gives slot 5 of the nine. A fourth
    // wrap would make slots collide unless the factor and the array grow with it.
    GlObject &sampler = _samplers[std::size_t(int(filter) * 3 + int(wrap))];
    // Created at the first request and shared by later channels with the same pair; the array owns
    // it, so the table's copies of the name last as long as the binder.
    if (!sampler.name()) {
        sampler = GlObject(GlObject::Kind::Sampler);
        const GLuint name = sampler.name();
        switch (filter) {
        case PassList::Filter::Nearest:
            glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            break;
        case PassList::Filter::Linear:
            glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            break;
        case PassList::Filter::Mipmap:
            glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            // Magnification has no mipmap modes in OpenGL, so this stays plain linear.
            glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            break;
        }
        const GLint mode = wrap == PassList::Wrap::Repeat   ? GL_REPEAT
                           : wrap == PassList::Wrap::Mirror ? GL_MIRRORED_REPEAT
                                                            : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, mode);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, mode);
    }
    return sampler.name();
}

void ChannelBinder::writeUniforms(const std::vector<std::unique_ptr<ShaderProgram>> &programs) const
{
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const int pass = _firstPass[p];
        const ShaderProgram &program = *programs[p];
        // glUniform calls write to the program in use, so this must come before them.
        glUseProgram(program.program());
        // Zeroed for each program, so a channel without an input reports a resolution of 0.
        GLfloat sizes[PassList::ChannelCount][3] = {};
        for (int c = 0; c < _channelCount; ++c) {
            glUniform1i(program.location(ChannelUniforms[c]), _firstUnit + c);
            program.checkWrite(ChannelUniforms[c], "sampler2D");
            if (_kind != PassList::Channels::Shadertoy)
                continue;
            // Another kind of sampler takes the unit's number without an error, and then
            // makes every draw fail.
            program.requireType(ChannelUniforms[c], GL_SAMPLER_2D, "sampler2D");
            const auto [width, height] = size(pass, c);
            if (width > 0)
                sizes[c][0] = float(width), sizes[c][1] = float(height), sizes[c][2] = 1.0f;
        }
        // The production's own shaders have no such uniform: the name would be one of theirs.
        if (_kind != PassList::Channels::Shadertoy)
            continue;
        // The rows lie contiguously, so the address of the first float passes all four vectors.
        glUniform3fv(program.location(Uniform::iChannelResolution), PassList::ChannelCount, &sizes[0][0]);
        program.checkWrite(Uniform::iChannelResolution, "vec3[4]");
    }
}

void ChannelBinder::bind(int pass) const
{
    for (int c = 0; c < _channelCount; ++c) {
        const GLuint unit = GLuint(_firstUnit + c);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture(pass, c));
        // A sampler object overrides the texture's own filter and wrap, so one texture can be read
        // differently by two channels.
        glBindSampler(unit, _bound(pass, c).sampler);
    }
    // Leaves unit 0 active, so that later texture calls don't change a channel's binding.
    glActiveTexture(GL_TEXTURE0);
}

void ChannelBinder::unbind() const
{
    for (int c = 0; c < _channelCount; ++c)
        glBindSampler(GLuint(_firstUnit + c), 0);
}

GLuint ChannelBinder::texture(int pass, int channel) const
{
    const ChannelSource::Read &read = _bound(pass, channel).read;
    // The target is asked at each call because its front texture changes as passes draw; a name
    // kept from the load would go stale.
    return read.target ? read.target->texture() : read.texture;
}

Resolution ChannelBinder::size(int pass, int channel) const
{
    return _bound(pass, channel).read.size;
}

GLuint ChannelBinder::sampler(int pass, int channel) const
{
    return _bound(pass, channel).sampler;
}
