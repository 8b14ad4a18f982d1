/*
 * Takes the sounds one at a time: each is played dry into its own buffer, then added to the master
 * with its level, duck and pan, and to a shared send in proportion to its echo. The send passes
 * through the echo once, after every sound has contributed.
 */
#include "mixer.h"

#include "echo.h"
#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Only a reference is kept, so the score must outlive the mixer.
Mixer::Mixer(const Score &score)
    : _score(score)
{
}

std::vector<float> Mixer::_pump() const
{
    std::vector<float> pump(std::size_t(_score.length()), 1.0f);
    const auto length = std::int64_t(0.3 * Score::SampleRate);
    for (const Note &note : _score.notes()) {
        if (note.sound != Sound::Kick)
            continue;
        for (std::int64_t n = 0; n < length && std::size_t(note.start + n) < pump.size(); ++n) {
            const double t = double(n) / Score::SampleRate;
            // The dip ramps in over 4 ms so that it makes no click, then fades: at full velocity
            // it is about 0.96 deep at 4 ms and 0.04 at 300 ms.
            const double dip = std::min(1.0, t / 0.004) * std::exp(-t / 0.09) * note.velocity;
            float &value = pump[std::size_t(note.start + n)];
            // Where kicks overlap, the deeper dip wins instead of both adding up.
            value = std::min(value, float(1.0 - std::min(1.0, dip)));
        }
    }
    return pump;
}

StereoBuffer Mixer::render() const
{
    const auto length = std::size_t(_score.length());
    StereoBuffer master(length);
    StereoBuffer send(length);
    const std::vector<float> pump = _pump();
    for (int index = 0; index < SoundCount; ++index) {
        const auto sound = Sound(index);
        const Score::Mix &mix = _score.mix(sound);
        StereoBuffer dry(length);
        Instrument instrument(sound, Score::SampleRate);
        for (const Note &note : _score.notes()) {
            if (note.sound == sound)
                instrument.play(note, dry);
        }
        // Equal-power pan, scaled so that the centre keeps the dry level on both sides.
        const double angle = (std::clamp(mix.pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
        const double toLeft = std::cos(angle) * std::numbers::sqrt2;
        const double toRight = std::sin(angle) * std::numbers::sqrt2;
        for (std::size_t n = 0; n < length; ++n) {
            // A duck of 0.5 at a pump of 0 halves the gain; a duck of 0 ignores the kick.
            const double gain = mix.gain * (1.0 - mix.duck * (1.0 - pump[n]));
            const double left = dry.left[n] * gain * toLeft;
            const double right = dry.right[n] * gain * toRight;
            master.left[n] += float(left);
            master.right[n] += float(right);
            send.left[n] += float(left * mix.echo);
            send.right[n] += float(right * mix.echo);
        }
    }
    const StereoBuffer wet = Echo(_score.grid().stepStart(3), 0.42, 0.35).process(send);
    for (std::size_t n = 0; n < length; ++n) {
        master.left[n] += wet.left[n];
        master.right[n] += wet.right[n];
    }
    return master;
}
