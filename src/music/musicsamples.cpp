#include "music/musicsamples.h"

#include "music/mpg123handle.h"

#include <stdexcept>
#include <string>

namespace {

std::runtime_error decodeError(const std::filesystem::path &file, const std::string &reason)
{
    return std::runtime_error("Cannot decode the music " + file.string() + ": " + reason);
}

} // namespace

MusicSamples::MusicSamples(const std::filesystem::path &file)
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
    _rate = int(rate);

    if (const off_t length = mpg123_length(decoder); length > 0)
        _samples.reserve(std::size_t(length));
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(decoder, buffer.data(), buffer.size(), &done);
        const auto *decoded = reinterpret_cast<const float *>(buffer.data());
        _samples.insert(_samples.end(), decoded, decoded + done / sizeof(float));
        if (result == MPG123_DONE)
            break;
        // The format is the one asked for; a new one here would be a stream that changes rate.
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            if (rate != _rate)
                throw decodeError(file, "its sample rate changes within the stream");
            continue;
        }
        if (result != MPG123_OK)
            throw decodeError(file, mpg123_strerror(decoder));
    }
    if (_samples.empty())
        throw decodeError(file, "it holds no audio");
}

MusicSamples::MusicSamples(std::vector<float> samples, int rate) : _samples(std::move(samples)), _rate(rate)
{
    if (rate <= 0)
        throw std::invalid_argument("a sample rate must be positive");
}
