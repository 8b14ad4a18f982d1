#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The whole music decoded to mono samples, for what the pictures and the tools read from
// the sound itself (its spectrum, its waveform) rather than from the clock. The content
// decides the decoder, whatever the file's name: MP3 goes through libmpg123, the decoder
// the music engine plays it with, gapless as the engine plays it, and the one whose
// reading a file cut short counts on; Ogg Vorbis, Opus, FLAC and WAV go through
// libsndfile. The channels are mixed to their mean and the samples brought to Rate, as
// the engine brings them to its device's rate, so sample n sounds at n / rate() seconds
// of the music's clock and the spectrum's bins lie at the same frequencies whatever the
// format. A file cut short gives the samples it really holds.
class MusicSamples
{
public:
    // The rate of a file's samples once decoded: the rate the engine mixes at.
    static constexpr int Rate = 44100;

    // Throws std::runtime_error naming the file and the reason when it cannot be decoded.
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
    int _rate = Rate;
};
