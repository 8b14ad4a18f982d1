#include "instrument.h"

#include "biquad.h"
#include "envelope.h"
#include "oscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
// Filters that sweep get new settings this often; every sample would cost for nothing.
constexpr int SweepInterval = 16;

}

Instrument::Instrument(Sound sound, int sampleRate)
    : _sound(sound)
    , _sampleRate(sampleRate)
    , _noise(0x5eed0000u + std::uint32_t(sound))
{
}

void Instrument::play(const Note &note, StereoBuffer &out)
{
    switch (_sound) {
    case Sound::Kick: _kick(note, out); break;
    case Sound::Snare: _snare(note, out); break;
    case Sound::Hat: _hat(note, out, 0.035); break;
    case Sound::OpenHat: _hat(note, out, 0.22); break;
    case Sound::Bass: _bass(note, out); break;
    case Sound::Pad: _pad(note, out); break;
    case Sound::Lead: _lead(note, out); break;
    case Sound::Riser: _riser(note, out); break;
    }
}

void Instrument::_add(StereoBuffer &out, std::int64_t index, double left, double right)
{
    if (index >= 0 && std::size_t(index) < out.size()) {
        out.left[std::size_t(index)] += float(left);
        out.right[std::size_t(index)] += float(right);
    }
}

// A sine swept from about 180 Hz down to 48 Hz, with a click of a few milliseconds on top:
// the click puts the attack on the beat's very sample, where it can be found again in the
// decoded file.
void Instrument::_kick(const Note &note, StereoBuffer &out)
{
    const auto length = std::int64_t(0.45 * _sampleRate);
    double phase = 0.0;
    for (std::int64_t n = 0; n < length; ++n) {
        const double t = double(n) / _sampleRate;
        const double body = std::sin(phase) * std::exp(-t / 0.3) * std::min(1.0, double(length - n) / 400.0);
        const double click = std::exp(-t / 0.0012) * (0.6 * std::cos(TwoPi * 2500.0 * t) + 0.4 * _noise.next());
        const double value = std::tanh(1.5 * (body + 0.5 * click)) * note.velocity;
        _add(out, note.start + n, value, value);
        phase += TwoPi * (48.0 + 130.0 * std::exp(-t / 0.03)) / _sampleRate;
    }
}

void Instrument::_snare(const Note &note, StereoBuffer &out)
{
    const auto length = std::int64_t(0.5 * _sampleRate);
    Biquad hiss = Biquad::highPass(1400.0, 0.7, _sampleRate);
    Oscillator body(Oscillator::Shape::Sine, _sampleRate);
    for (std::int64_t n = 0; n < length; ++n) {
        const double t = double(n) / _sampleRate;
        const double tone = body.next(185.0 * (1.0 + 0.6 * std::exp(-t / 0.015))) * std::exp(-t / 0.05);
        const double noise = hiss.process(_noise.next()) * std::exp(-t / 0.1);
        const double value = (0.5 * tone + 0.8 * noise) * note.velocity;
        _add(out, note.start + n, value, value);
    }
}

void Instrument::_hat(const Note &note, StereoBuffer &out, double decay)
{
    const auto length = std::int64_t(5.0 * decay * _sampleRate);
    // A band of noise: what lies above it would only sound harsh, and the MP3 drops it anyway.
    Biquad left = Biquad::highPass(7500.0, 0.8, _sampleRate);
    Biquad right = Biquad::highPass(7000.0, 0.8, _sampleRate);
    Biquad leftTop = Biquad::lowPass(13000.0, 0.7, _sampleRate);
    Biquad rightTop = Biquad::lowPass(13500.0, 0.7, _sampleRate);
    for (std::int64_t n = 0; n < length; ++n) {
        const double level = std::exp(-double(n) / _sampleRate / decay) * note.velocity;
        _add(out, note.start + n, leftTop.process(left.process(_noise.next())) * level,
             rightTop.process(right.process(_noise.next())) * level);
    }
}

// A saw with a sine under it, through a low-pass that opens at each attack and closes again.
void Instrument::_bass(const Note &note, StereoBuffer &out)
{
    const double frequency = note.frequencies.at(0);
    const Envelope envelope(0.003, 0.12, 0.65, 0.06, _sampleRate);
    Oscillator saw(Oscillator::Shape::Saw, _sampleRate);
    Oscillator sub(Oscillator::Shape::Sine, _sampleRate);
    Biquad filter = Biquad::lowPass(1000.0, 1.1, _sampleRate);
    for (std::int64_t n = 0; n < envelope.length(note.length); ++n) {
        const double t = double(n) / _sampleRate;
        if (n % SweepInterval == 0)
            filter.setLowPass(frequency * 2.0 + 1100.0 * std::exp(-t / 0.08), 1.1, _sampleRate);
        const double value = filter.process(0.6 * saw.next(frequency) + 0.7 * sub.next(frequency))
            * envelope.level(n, note.length) * note.velocity;
        _add(out, note.start + n, value, value);
    }
}

// Three detuned saws for every note of the chord, the flat ones on the left and the sharp
// ones on the right, through a low-pass that follows the swell of the envelope.
void Instrument::_pad(const Note &note, StereoBuffer &out)
{
    static constexpr double Detune[] = {-0.006, 0.0, 0.006};
    const Envelope envelope(0.6, 1.2, 0.75, 1.8, _sampleRate);
    std::vector<Oscillator> voices;
    for (std::size_t i = 0; i < note.frequencies.size() * 3; ++i)
        voices.emplace_back(Oscillator::Shape::Saw, _sampleRate, 0.5 * (_noise.next() + 1.0));
    Biquad left = Biquad::lowPass(1000.0, 0.7, _sampleRate);
    Biquad right = Biquad::lowPass(1000.0, 0.7, _sampleRate);
    const double scale = note.velocity / std::sqrt(double(voices.size()));
    for (std::int64_t n = 0; n < envelope.length(note.length); ++n) {
        const double level = envelope.level(n, note.length);
        if (n % SweepInterval == 0) {
            left.setLowPass(500.0 + 2200.0 * level, 0.7, _sampleRate);
            right.setLowPass(520.0 + 2200.0 * level, 0.7, _sampleRate);
        }
        double l = 0.0;
        double r = 0.0;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            const double value = voices[i].next(note.frequencies[i / 3] * (1.0 + Detune[i % 3]));
            l += i % 3 == 2 ? 0.3 * value : value;
            r += i % 3 == 0 ? 0.3 * value : value;
        }
        _add(out, note.start + n, left.process(l) * level * scale, right.process(r) * level * scale);
    }
}

// A saw and a slightly sharp square, a vibrato that sets in after the attack, and a low-pass
// that closes after the pluck.
void Instrument::_lead(const Note &note, StereoBuffer &out)
{
    const double frequency = note.frequencies.at(0);
    const Envelope envelope(0.004, 0.25, 0.6, 0.25, _sampleRate);
    Oscillator saw(Oscillator::Shape::Saw, _sampleRate);
    Oscillator square(Oscillator::Shape::Square, _sampleRate, 0.25);
    Biquad filter = Biquad::lowPass(1000.0, 1.0, _sampleRate);
    for (std::int64_t n = 0; n < envelope.length(note.length); ++n) {
        const double t = double(n) / _sampleRate;
        if (n % SweepInterval == 0)
            filter.setLowPass(1200.0 + 4000.0 * std::exp(-t / 0.15), 1.0, _sampleRate);
        const double pitch = frequency * (1.0 + 0.004 * std::sin(TwoPi * 5.5 * t) * std::min(1.0, t / 0.4));
        const double value = filter.process(0.6 * saw.next(pitch) + 0.4 * square.next(pitch * 1.003))
            * envelope.level(n, note.length) * note.velocity;
        _add(out, note.start + n, value, value);
    }
}

// Noise through a resonant low-pass sweeping up over the note, under a saw climbing two
// octaves, growing louder to the end of the note.
void Instrument::_riser(const Note &note, StereoBuffer &out)
{
    const double frequency = note.frequencies.empty() ? 110.0 : note.frequencies[0];
    const Envelope envelope(0.01, 1.0, 1.0, 0.05, _sampleRate);
    Oscillator saw(Oscillator::Shape::Saw, _sampleRate);
    Biquad left = Biquad::lowPass(200.0, 3.0, _sampleRate);
    Biquad right = Biquad::lowPass(200.0, 3.0, _sampleRate);
    for (std::int64_t n = 0; n < envelope.length(note.length); ++n) {
        const double x = std::min(1.0, double(n) / double(note.length));
        if (n % SweepInterval == 0) {
            left.setLowPass(200.0 * std::pow(45.0, x), 3.0, _sampleRate);
            right.setLowPass(210.0 * std::pow(45.0, x), 3.0, _sampleRate);
        }
        const double tone = 0.15 * saw.next(frequency * std::pow(4.0, x));
        const double level = x * x * envelope.level(n, note.length) * note.velocity;
        _add(out, note.start + n, (left.process(_noise.next()) + tone) * level,
             (right.process(_noise.next()) + tone) * level);
    }
}
