#pragma once

#include "render/gltexture.h"
#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <memory>
#include <optional>

class MusicSamples;
class Spectrum;
class Track;

// iSpectrum: the music heard at the picture's time, a 512 × 2 float texture (the spectrum
// in row 0, the waveform in row 1) on its own texture unit, which is also what a shader
// written for Shadertoy reads on iChannel0, and a pass of passes.ini on its music
// channels. It is computed once a frame for all of them, only when some program of the
// load reads it, and only when the time changes, so a paused picture and a shader that
// does not listen cost nothing.
class SpectrumInput : public ShaderInput
{
public:
    // The music is read from track once a shader declares iSpectrum; none means silence.
    explicit SpectrumInput(Track *track);
    ~SpectrumInput() override;
    SpectrumInput(const SpectrumInput &) = delete;
    SpectrumInput &operator=(const SpectrumInput &) = delete;

    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    void endBinding() override;
    void setTime(double seconds) override;

    // Bound to TextureUnit::Spectrum for the whole run.
    GLuint texture() const { return _texture.name(); }

private:
    void _upload();

    Track *_track;
    std::unique_ptr<Spectrum> _spectrum;
    // Fetched when a shader first declares iSpectrum: the decoding runs beside the
    // track's loading, and only a shader that listens waits for it.
    std::shared_ptr<const MusicSamples> _music;
    bool _listening = false;
    GlTexture _texture;
    // The time the texture holds.
    std::optional<double> _time;
};
