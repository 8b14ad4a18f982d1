#include "music/musicsamples.h"

#include "music/musicfile.h"
#include "music/mpg123handle.h"

#include <SDL_audio.h>
#include <sndfile.hh>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::runtime_error decodeError(const std::filesystem::path &file, const std::string &reason)
{
    return std::runtime_error("Cannot decode the music " + file.string() + ": " + reason);
}

// The rates music is recorded at, and well beyond. Below, a few samples of a small file
// would be brought to Rate as gigabytes; above, SDL's converter overflows.
constexpr int MinRate = 1000;
constexpr int MaxRate = 768000;

// Mono samples at the rate they were decoded at.
struct Decoded
{
    std::vector<float> samples;
    int rate = 0;
};

Decoded decodeMp3(const std::filesystem::path &file)
{
    int error = MPG123_OK;
    const Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        throw decodeError(file, mpg123_plain_strerror(error));
    mpg123_handle *decoder = handle.get();
    // The decoder mixes the channels down and hands out floats at the file's own rate.
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_MONO_MIX | MPG123_QUIET, 0.0);
    mpg123_format_none(decoder);
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO, MPG123_ENC_FLOAT_32);

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(decoder, file.c_str()) != MPG123_OK ||
        mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK)
        throw decodeError(file, mpg123_strerror(decoder));
    if (rate <= 0 || channels != MPG123_MONO || encoding != MPG123_ENC_FLOAT_32)
        throw decodeError(file, "the decoder offers no mono float output for it");

    Decoded decoded{{}, int(rate)};
    if (const off_t length = mpg123_length(decoder); length > 0)
        decoded.samples.reserve(std::size_t(length));
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(decoder, buffer.data(), buffer.size(), &done);
        const auto *samples = reinterpret_cast<const float *>(buffer.data());
        decoded.samples.insert(decoded.samples.end(), samples, samples + done / sizeof(float));
        if (result == MPG123_DONE)
            break;
        // The format is the one asked for; a new one here would be a stream that changes rate.
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            if (rate != decoded.rate)
                throw decodeError(file, "its sample rate changes within the stream");
            continue;
        }
        if (result != MPG123_OK)
            throw decodeError(file, mpg123_strerror(decoder));
    }
    return decoded;
}

// libsndfile hands out interleaved frames, as floats in -1..1 whatever the file stores.
Decoded decodeFrames(SndfileHandle &sound, const std::filesystem::path &file)
{
    const int channels = sound.channels();
    if (channels <= 0 || sound.samplerate() <= 0)
        throw MusicFile::notPlayable(file);
    Decoded decoded{{}, sound.samplerate()};
    // Streams without a length in their header report the largest count there is.
    if (sound.frames() > 0 && sound.frames() < (sf_count_t(1) << 32))
        decoded.samples.reserve(std::size_t(sound.frames()));
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<float> block(std::size_t(BlockFrames * channels));
    for (;;) {
        const sf_count_t count = sound.readf(block.data(), BlockFrames);
        if (count <= 0)
            break;
        for (sf_count_t frame = 0; frame < count; ++frame) {
            const float *first = block.data() + frame * channels;
            float sum = 0.0f;
            for (int channel = 0; channel < channels; ++channel)
                sum += first[channel];
            decoded.samples.push_back(sum / float(channels));
        }
    }
    if (sound.error() != SF_ERR_NO_ERROR)
        throw decodeError(file, sound.strError());
    return decoded;
}

// With SDL's converter, the one the engine brings the music to its device's rate with.
std::vector<float> resample(const std::vector<float> &samples, int from, const std::filesystem::path &file)
{
    struct StreamDeleter
    {
        void operator()(SDL_AudioStream *stream) const { SDL_FreeAudioStream(stream); }
    };
    const std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(
        SDL_NewAudioStream(AUDIO_F32SYS, 1, from, AUDIO_F32SYS, 1, MusicSamples::Rate));
    if (!stream)
        throw decodeError(file, std::string("cannot convert its sample rate: ") + SDL_GetError());
    const std::size_t length = std::size_t(double(samples.size()) * MusicSamples::Rate / from + 0.5);
    std::vector<float> converted;
    converted.reserve(length + 1024);
    std::vector<float> block(1 << 16);
    const auto take = [&] {
        while (const int available = SDL_AudioStreamAvailable(stream.get())) {
            const int bytes = SDL_AudioStreamGet(stream.get(), block.data(),
                                                 std::min(available, int(block.size() * sizeof(float))));
            if (bytes <= 0)
                break;
            converted.insert(converted.end(), block.begin(), block.begin() + bytes / int(sizeof(float)));
        }
    };
    // In pieces: the converter counts bytes in an int.
    constexpr std::size_t Piece = 1 << 20;
    for (std::size_t at = 0; at < samples.size(); at += Piece) {
        const std::size_t count = std::min(Piece, samples.size() - at);
        if (SDL_AudioStreamPut(stream.get(), samples.data() + at, int(count * sizeof(float))) != 0)
            throw decodeError(file, std::string("cannot convert its sample rate: ") + SDL_GetError());
        take();
    }
    if (SDL_AudioStreamFlush(stream.get()) != 0)
        throw decodeError(file, std::string("cannot convert its sample rate: ") + SDL_GetError());
    take();
    // The converter rounds its output by blocks; the music lasts as long as it did.
    converted.resize(length, 0.0f);
    return converted;
}

// Whether a RIFF WAVE file's chunks before its sound lie within the file. libsndfile
// reads a header chunk that runs past the end (a LIST chunk of a 65-byte file) forever; the
// sound's own chunk may run past it, as in a file cut short, which plays what it holds.
bool waveHeaderFits(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    char riff[12] = {};
    if (!stream.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return true;
    const std::uintmax_t size = std::filesystem::file_size(file);
    std::uintmax_t at = sizeof riff;
    unsigned char header[8];
    while (at + sizeof header <= size) {
        stream.seekg(std::streamoff(at));
        if (!stream.read(reinterpret_cast<char *>(header), sizeof header))
            return true;
        if (std::memcmp(header, "data", 4) == 0)
            return true;
        const std::uintmax_t length = std::uintmax_t(header[4]) | std::uintmax_t(header[5]) << 8 |
                                      std::uintmax_t(header[6]) << 16 | std::uintmax_t(header[7]) << 24;
        at += sizeof header + length + (length & 1);
        if (at > size + (length & 1))
            return false;
    }
    return true;
}

// libsndfile recognises every format by its content; an MP3 is then read again by the
// engine's own decoder.
Decoded decode(const std::filesystem::path &file)
{
    if (!waveHeaderFits(file))
        throw MusicFile::notPlayable(file);
    SndfileHandle sound(file.c_str());
    if (!sound.rawHandle())
        throw MusicFile::notPlayable(file);
    if ((sound.format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return decodeMp3(file);
    return decodeFrames(sound, file);
}

} // namespace

MusicSamples::MusicSamples(const std::filesystem::path &file)
{
    MusicFile::check(file);
    Decoded decoded = decode(file);
    if (decoded.samples.empty())
        throw decodeError(file, "it holds no audio");
    // A header can state any rate.
    if (decoded.rate < MinRate || decoded.rate > MaxRate)
        throw MusicFile::notPlayable(file);
    _samples = decoded.rate == Rate ? std::move(decoded.samples) : resample(decoded.samples, decoded.rate, file);
    // A few samples at a higher rate can last less than one at Rate.
    if (_samples.empty())
        throw decodeError(file, "it holds no audio");
}

MusicSamples::MusicSamples(std::vector<float> samples, int rate) : _samples(std::move(samples)), _rate(rate)
{
    if (rate <= 0)
        throw std::invalid_argument("a sample rate must be positive");
}
