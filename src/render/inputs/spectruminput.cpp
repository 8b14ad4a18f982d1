#include "render/inputs/spectruminput.h"

#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"
#include "render/shaderprogram.h"

SpectrumInput::SpectrumInput(Track *track) : _track(track), _spectrum(std::make_unique<Spectrum>())
{
    // One float channel, so the shader reads the values as computed; linear between bins
    // and samples, and clamped rather than wrapped, since the spectrum's first and last
    // bins and the waveform's ends are not neighbours.
    _spectrum->computeSilence();
    _texture = GlTexture({Spectrum::Width, Spectrum::Height}, GL_R32F, GL_LINEAR, GL_CLAMP_TO_EDGE,
                         {GL_RED, GL_FLOAT, _spectrum->image().data()});
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Spectrum);
    glBindTexture(GL_TEXTURE_2D, _texture.name());
}

SpectrumInput::~SpectrumInput() = default;

void SpectrumInput::beginBinding(int /*count*/)
{
    _listening = false;
}

void SpectrumInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    GLint location = -1;
    if (const ShaderDialect::Name *name = slot.dialect->find(Uniform::iSpectrum)) {
        location = program.location(name->name);
        glUniform1i(location, TextureUnit::Spectrum);
        program.checkWrite(Uniform::iSpectrum, name->type);
        // An integer uniform, or another kind of sampler, would take the unit's number
        // without an error and then read nothing sensible.
        program.requireType(Uniform::iSpectrum, GL_SAMPLER_2D, name->type);
    }

    // Shadertoy's interface hears the music on a channel, the same texture.
    static constexpr Uniform Channels[] = {Uniform::iChannel0, Uniform::iChannel1, Uniform::iChannel2,
                                           Uniform::iChannel3};
    bool heard = location != -1;
    for (int channel = 0; channel < 4; ++channel)
        if (slot.hearsMusic(channel))
            heard = heard || program.location(Channels[channel]) != -1;
    _listening = _listening || heard;
}

void SpectrumInput::endBinding()
{
    if (_listening && !_music && _track) {
        _music = _track->samples();
        _time.reset();
    }
}

void SpectrumInput::setTime(double seconds)
{
    if (!_listening || _time == seconds)
        return;
    if (_music)
        _spectrum->compute(*_music, seconds);
    else
        _spectrum->computeSilence();
    _upload();
    _time = seconds;
}

void SpectrumInput::_upload()
{
    // The texture stays bound to its unit; the unit is made active only for the upload.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Spectrum);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Spectrum::Width, Spectrum::Height, GL_RED, GL_FLOAT,
                    _spectrum->image().data());
    glActiveTexture(GLenum(active));
}
