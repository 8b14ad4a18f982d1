#include "render/passchain.h"

#include "music/spectrum.h"
#include "render/glerrors.h"
#include "render/keyboardstate.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

using Channel = PassList::Channel;

constexpr Uniform ChannelUniforms[PassList::ChannelCount] = {Uniform::iChannel0, Uniform::iChannel1,
                                                             Uniform::iChannel2, Uniform::iChannel3};

} // namespace

PassChain::PassChain(const PassList &list, const std::filesystem::path &folder, Resolution output,
                     GLuint finalFramebuffer, const ShaderInputs &inputs, std::unique_ptr<ShaderProgram> built,
                     std::vector<std::unique_ptr<PassTarget>> reusable)
    : _passes(list.passes())
    , _kind(list.channels())
    , _channelCount(list.channelCount())
    , _firstUnit(list.channels() == PassList::Channels::Shadertoy ? TextureUnit::PassChannel0 : TextureUnit::Channel0)
    , _reportedNames(list.reportedNames())
    , _readsPreviousFrames(list.readsPreviousFrames())
    , _history(list.history())
    , _output(output)
    , _finalFramebuffer(finalFramebuffer)
    , _black({1, 1}, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, {GL_RGBA, GL_UNSIGNED_BYTE, Black})
{
    const int count = int(_passes.size());
    _programs.resize(std::size_t(list.programCount()));
    if (built) {
        _programs[0] = std::move(built);
        _prebuilt = true;
    }
    for (int i = 0; i < count; ++i) {
        const PassList::Pass &pass = _passes[std::size_t(i)];
        const auto place = std::find(_reportedNames.begin(), _reportedNames.end(), pass.name);
        _reportedAs.push_back(int(place - _reportedNames.begin()));
        // The picture is shown opaque; the others' alpha is read as it was written.
        std::unique_ptr<ShaderProgram> &program = _programs[std::size_t(pass.program)];
        if (!program)
            program = std::make_unique<ShaderProgram>(folder / pass.shader, folder,
                                                      i + 1 == count ? ShaderSource::Alpha::Opaque
                                                                     : ShaderSource::Alpha::Kept);
    }

    // The last pass draws the picture, and no channel reads it: it has no target. A target
    // of the last load that has the shape a pass asks for serves again, cleared to 0; the
    // others go before any is made, so that two sets never take memory at once, and a
    // reload that keeps the targets' shapes makes and frees no texture at all.
    _targets.resize(std::size_t(count));
    const auto shape = [&](int i) {
        const PassList::Pass &pass = _passes[std::size_t(i)];
        return PassTarget::Shape{pass.size.of(output), pass.format, list.keepsTwoPictures(i), list.readWithMipmaps(i)};
    };
    for (int i = 0; i + 1 < count; ++i) {
        const auto fits = std::find_if(reusable.begin(), reusable.end(), [&](const std::unique_ptr<PassTarget> &target) {
            return target && target->shape() == shape(i);
        });
        if (fits == reusable.end())
            continue;
        _targets[std::size_t(i)] = std::move(*fits);
        _targets[std::size_t(i)]->clear();
    }
    reusable.clear();
    for (int i = 0; i + 1 < count; ++i) {
        if (_targets[std::size_t(i)])
            continue;
        const PassList::Pass &pass = _passes[std::size_t(i)];
        try {
            _targets[std::size_t(i)] = std::make_unique<PassTarget>(shape(i));
        } catch (const std::runtime_error &error) {
            throw std::runtime_error(std::string(PassList::FileName) + ":" + std::to_string(pass.line) +
                                     ": the pass \"" + pass.name + "\": " + error.what());
        }
    }

    for (const PassList::Pass &pass : _passes) {
        std::array<Bound, PassList::ChannelCount> bound{};
        for (int c = 0; c < _channelCount; ++c) {
            const Channel &channel = pass.channels[std::size_t(c)];
            Bound &to = bound[std::size_t(c)];
            to.sampler = _sampler(channel.filter, channel.wrap);
            switch (channel.kind) {
            case Channel::Kind::None:
                to.texture = _black.name();
                break;
            case Channel::Kind::Pass:
                to.target = _targets[std::size_t(channel.pass)].get();
                to.size = to.target->size();
                break;
            case Channel::Kind::Image: {
                auto &image = _images[{channel.name, channel.flip}];
                if (!image)
                    image = std::make_unique<ImageTexture>(
                        folder / channel.name, TextureUnit::PassChannel0,
                        channel.flip ? ImageTexture::Rows::Upright : ImageTexture::Rows::AsStored, true);
                to.texture = image->texture();
                to.size = image->size();
                break;
            }
            case Channel::Kind::Music:
                // No smaller levels: read trilinearly it would be incomplete, and black.
                to.texture = inputs.musicTexture();
                to.size = {Spectrum::Width, Spectrum::Height};
                if (channel.filter == PassList::Filter::Mipmap)
                    to.sampler = _sampler(PassList::Filter::Linear, channel.wrap);
                break;
            case Channel::Kind::Keyboard:
                to.texture = inputs.keyboardTexture();
                to.size = {KeyboardState::Width, KeyboardState::Height};
                if (channel.filter == PassList::Filter::Mipmap)
                    to.sampler = _sampler(PassList::Filter::Linear, channel.wrap);
                break;
            }
        }
        _channels.push_back(bound);
    }
}

GLuint PassChain::_sampler(PassList::Filter filter, PassList::Wrap wrap)
{
    GlObject &sampler = _samplers[std::size_t(int(filter) * 3 + int(wrap))];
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

bool PassChain::build()
{
    _failed = -1;
    _built = 0;
    if (_prebuilt) {
        _built = 1;
        if (_programs[0]->error()) {
            _failed = 0;
            return false;
        }
    }
    for (; _built < programCount(); ++_built) {
        if (!_programs[std::size_t(_built)]->build()) {
            _failed = _built;
            ++_built;
            return false;
        }
    }
    _failed = _passes.back().program;
    return true;
}

std::vector<ShaderInputs::Binding> PassChain::bindings() const
{
    std::vector<ShaderInputs::Binding> bindings;
    for (int p = 0; p < programCount(); ++p) {
        // The passes that share a program have the same size and channels: its first says.
        std::size_t i = 0;
        while (_passes[i].program != p)
            ++i;
        ShaderSlot slot;
        slot.index = p;
        slot.dialect = _kind == PassList::Channels::Shadertoy ? &ShaderDialects::shadertoy() : &ShaderDialects::production();
        slot.resolution = _targets[i] ? _targets[i]->size() : _output;
        slot.channels = &_passes[i].channels;
        bindings.emplace_back(_programs[std::size_t(p)].get(), slot);
    }
    return bindings;
}

void PassChain::bindChannels() const
{
    takeGlErrors();
    for (int p = 0; p < programCount(); ++p) {
        std::size_t i = 0;
        while (_passes[i].program != p)
            ++i;
        const ShaderProgram &program = *_programs[std::size_t(p)];
        glUseProgram(program.program());
        GLfloat sizes[PassList::ChannelCount][3] = {};
        for (int c = 0; c < _channelCount; ++c) {
            glUniform1i(program.location(ChannelUniforms[c]), _firstUnit + c);
            program.checkWrite(ChannelUniforms[c], "sampler2D");
            if (_kind != PassList::Channels::Shadertoy)
                continue;
            // Another kind of sampler takes the unit's number without an error, and then
            // makes every draw fail.
            program.requireType(ChannelUniforms[c], GL_SAMPLER_2D, "sampler2D");
            const auto [width, height] = _channels[i][std::size_t(c)].size;
            if (width > 0)
                sizes[c][0] = float(width), sizes[c][1] = float(height), sizes[c][2] = 1.0f;
        }
        // The production's own shaders have no such uniform: the name would be one of theirs.
        if (_kind != PassList::Channels::Shadertoy)
            continue;
        glUniform3fv(program.location(Uniform::iChannelResolution), PassList::ChannelCount, &sizes[0][0]);
        program.checkWrite(Uniform::iChannelResolution, "vec3[4]");
    }
}

std::vector<std::filesystem::path> PassChain::filesRead() const
{
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < _built; ++i)
        for (const std::filesystem::path &file : _programs[std::size_t(i)]->filesRead())
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
    return files;
}

void PassChain::beginPass(int pass) const
{
    const PassTarget *target = _targets[std::size_t(pass)].get();
    if (target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target->drawFramebuffer());
        glViewport(0, 0, target->size().first, target->size().second);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, _finalFramebuffer);
        glViewport(0, 0, _output.first, _output.second);
    }
    glUseProgram(_programs[std::size_t(programOf(pass))]->program());
    const auto &channels = _channels[std::size_t(pass)];
    for (int c = 0; c < _channelCount; ++c) {
        const Bound &channel = channels[std::size_t(c)];
        const GLuint unit = GLuint(_firstUnit + c);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, channel.target ? channel.target->texture() : channel.texture);
        glBindSampler(unit, channel.sampler);
    }
    glActiveTexture(GL_TEXTURE0);
}

void PassChain::endPass(int pass)
{
    // Whatever reads these units next (a texture of another drawer's) reads it as it is.
    for (int c = 0; c < _channelCount; ++c)
        glBindSampler(GLuint(_firstUnit + c), 0);
    if (PassTarget *target = _targets[std::size_t(pass)].get())
        target->drawn();
}

std::vector<std::unique_ptr<PassTarget>> PassChain::takeTargets()
{
    std::vector<std::unique_ptr<PassTarget>> targets;
    for (std::unique_ptr<PassTarget> &target : _targets)
        if (target)
            targets.push_back(std::move(target));
    return targets;
}

void PassChain::clearHistory()
{
    for (std::size_t i = 0; i < _targets.size(); ++i)
        if (_targets[i] && _targets[i]->keepsPreviousFrame() && !_passes[i].once)
            _targets[i]->clear();
}

std::size_t PassChain::targetBytes() const
{
    std::size_t bytes = 0;
    for (const auto &target : _targets)
        if (target)
            bytes += target->bytes();
    return bytes;
}
