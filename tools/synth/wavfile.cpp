/*
 * Builds the whole WAV image in memory, a 44-byte header and then interleaved samples, before
 * opening the file. Both helpers append to one vector, so the call order is the file layout.
 */
#include "wavfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// WAV is little-endian whatever the machine; the bytes are laid out one by one.
void put(std::vector<char> &bytes, std::uint32_t value, int size)
{
    // Lowest byte first: 0x1234 with size 2 appends 0x34, then 0x12.
    for (int i = 0; i < size; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xff));
}

void putText(std::vector<char> &bytes, const char *text)
{
    // Takes exactly four characters, so a shorter tag must be padded, as "fmt " is.
    bytes.insert(bytes.end(), text, text + 4);
}

}

void WavFile::write(const std::filesystem::path &file, const StereoBuffer &audio, int sampleRate)
{
    const auto dataSize = std::uint32_t(audio.size() * 4);
    std::vector<char> bytes;
    bytes.reserve(44 + dataSize);
    putText(bytes, "RIFF");
    // The RIFF size excludes the tag and itself: 44 - 8 = 36.
    put(bytes, 36 + dataSize, 4);
    putText(bytes, "WAVE");
    putText(bytes, "fmt ");
    put(bytes, 16, 4);
    put(bytes, 1, 2); // PCM
    put(bytes, 2, 2); // channels
    put(bytes, std::uint32_t(sampleRate), 4);
    put(bytes, std::uint32_t(sampleRate) * 4, 4); // bytes per second
    put(bytes, 4, 2); // bytes per frame
    put(bytes, 16, 2); // bits per sample
    putText(bytes, "data");
    put(bytes, dataSize, 4);
    for (std::size_t n = 0; n < audio.size(); ++n) {
        for (float value : {audio.left[n], audio.right[n]}) {
            // Clamping before scaling keeps loud peaks from overflowing 16 bits: 1.5 gives 32767,
            // -1.0 gives -32767.
            const auto sample = std::int16_t(std::lrint(std::clamp(double(value), -1.0, 1.0) * 32767.0));
            put(bytes, std::uint16_t(sample), 2);
        }
    }
    std::ofstream out(file, std::ios::binary);
    if (out)
        out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error(file.string() + ": cannot write: " + std::strerror(errno));
}
