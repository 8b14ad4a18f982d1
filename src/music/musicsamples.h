#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The whole music decoded to mono samples, for what the pictures and the tools read from
// the sound itself (its spectrum, its waveform) rather than from the clock. Decoded with
// the decoder the music engine plays through, gapless as the engine plays it, so sample
// n sounds at n / rate() seconds of the music's clock. A file cut short gives the samples
// it really holds.
class MusicSamples
{
public:
    // Throws std::runtime_error naming the file and the decoder's reason when it cannot be decoded.
    explicit MusicSamples(const std::filesystem::path &file);
    // Samples made elsewhere (tests, tools): -1..1 at rate samples per second.
    MusicSamples(std::vector<float> samples, int rate);

    int rate() const { return _rate; }
    const std::vector<float> &samples() const { return _samples; }
    // Seconds.
    double duration() const { return double(_samples.size()) / _rate; }
    // The sample at index; silence before the start and after the end.
    float at(std::int64_t index) const
    {
        return index >= 0 && index < std::int64_t(_samples.size()) ? _samples[std::size_t(index)] : 0.0f;
    }

private:
    std::vector<float> _samples;
    int _rate = 44100;
};
