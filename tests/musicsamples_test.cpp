#include "music/musicfile.h"
#include "music/musicsamples.h"
#include "music/track.h"

#include "support/testenvironment.h"
#include "support/tone.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

std::filesystem::path folder()
{
    const auto path = TestEnvironment::scratch() / "musicsamples";
    std::filesystem::create_directories(path);
    return path;
}

float peak(const std::vector<float> &samples)
{
    float largest = 0.0f;
    for (float sample : samples)
        largest = std::max(largest, std::abs(sample));
    return largest;
}

// Counts one crossing per cycle, from below zero to zero or above, so the count over the length
// gives the frequency.
int risingZeroCrossings(const std::vector<float> &samples)
{
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        count += samples[i - 1] < 0.0f && samples[i] >= 0.0f;
    return count;
}

} // namespace

TEST(MusicSamples, DecodesAToneWhole)
{
    const auto file = Tone::make(folder() / "tone.mp3", 2.0, 440.0);
    const MusicSamples music(file);
    EXPECT_EQ(music.rate(), 44100);
    // Gapless: the encoder's delay and padding are gone, so the length is the tone's.
    EXPECT_NEAR(music.duration(), 2.0, 0.001);
    // 440 cycles a second for 2 seconds make 880; the edges may cost or add a crossing.
    EXPECT_NEAR(risingZeroCrossings(music.samples()), 880, 2);
    // ffmpeg's sine has an amplitude of 1/8, spread over two channels at 1/8 / sqrt(2)
    // each; their mean keeps that.
    EXPECT_NEAR(peak(music.samples()), 0.125f / std::sqrt(2.0f), 0.006f);
}

TEST(MusicSamples, MixesTheChannelsToTheirMean)
{
    const auto file = folder() / "left.mp3";
    Tone::makeFrom(file, "sine=frequency=440:sample_rate=44100:duration=1",
                   {"-af", "pan=stereo|c0=c0|c1=0*c0", "-b:a", "192k"});
    // The left channel keeps the sine's 0.125 and the right is silent: (0.125 + 0) / 2 = 0.0625.
    EXPECT_NEAR(peak(MusicSamples(file).samples()), 0.0625f, 0.006f);
}

TEST(MusicSamples, AFileCutShortGivesWhatItHolds)
{
    const auto whole = Tone::make(folder() / "whole.mp3", 4.0);
    const auto cut = folder() / "cut.mp3";
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
    // Half the bytes of a 4 second tone hold about 2 seconds; the cut may fall inside an MP3
    // frame.
    EXPECT_NEAR(MusicSamples(cut).duration(), 2.0, 0.1);
}

TEST(MusicSamples, SilenceOutsideTheMusic)
{
    const MusicSamples music({0.5f, -0.25f}, 8000);
    EXPECT_EQ(music.at(-1), 0.0f);
    EXPECT_EQ(music.at(0), 0.5f);
    EXPECT_EQ(music.at(1), -0.25f);
    EXPECT_EQ(music.at(2), 0.0f);
    // Two samples at 8000 a second last 0.00025 s.
    EXPECT_DOUBLE_EQ(music.duration(), 2.0 / 8000);
}

TEST(MusicSamples, ANonMusicFileIsNamed)
{
    const auto file = folder() / "text.mp3";
    std::ofstream(file) << "not music at all\n";
    try {
        MusicSamples music(file);
        FAIL() << "decoded a text file";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
}

namespace {

// A 16-bit mono WAV of frames samples whose header states rate.
std::string wavAt(std::uint32_t rate, std::uint32_t frames)
{
    std::string bytes;
    const auto u16 = [&](std::uint32_t v) { bytes += char(v & 0xff); bytes += char(v >> 8 & 0xff); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    bytes += "RIFF";
    u32(36 + 2 * frames);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(2 * frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(i % 2 ? 0x1000 : 0xf000);
    return bytes;
}

} // namespace

// A header may state any rate: the rates music is recorded at convert; one far beyond
// (which made SDL's converter ask for a negative size) or far below (where a file of a few
// kilobytes became gigabytes of samples) is no music.
TEST(MusicSamples, ARateBeyondAudioIsNotPlayable)
{
    const auto high = folder() / "768k.wav";
    std::ofstream(high, std::ios::binary) << wavAt(768000, 76800);
    EXPECT_NEAR(MusicSamples(high).duration(), 0.1, 0.001);
    const auto low = folder() / "1k.wav";
    std::ofstream(low, std::ios::binary) << wavAt(1000, 100);
    EXPECT_NEAR(MusicSamples(low).duration(), 0.1, 0.001);

    // Four samples at 768 kHz last less than one at the engine's rate: no audio to speak of.
    const auto brief = folder() / "brief.wav";
    std::ofstream(brief, std::ios::binary) << wavAt(768000, 4);
    try {
        MusicSamples music(brief);
        FAIL() << "decoded four samples at 768 kHz into " << music.samples().size();
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "Cannot decode the music " + brief.string() + ": it holds no audio");
    }

    for (const std::uint32_t rate : {1414744396u, 999u, 1u}) {
        SCOPED_TRACE(rate);
        const auto absurd = folder() / ("at" + std::to_string(rate) + ".wav");
        std::ofstream(absurd, std::ios::binary) << wavAt(rate, 64);
        try {
            MusicSamples music(absurd);
            FAIL() << "decoded a file at " << rate << " Hz";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), MusicFile::notPlayable(absurd).what());
        }
    }
}

// A header chunk that runs past the file's end (a fuzzer's find: libsndfile read this
// 65-byte file forever) is no playable music; a sound chunk cut short still plays.
TEST(MusicSamples, AHeaderRunningPastTheEndIsNotPlayable)
{
    const unsigned char broken[] = {
        0x52, 0x49, 0x46, 0x46, 0xb4, 0x01, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x44, 0x26, 0x00, 0x00, 0x10, 0xb1, 0x00, 0x10, 0x00, 0x04, 0x02, 0x00,
        0x4c, 0x49, 0x53, 0x54, 0x90, 0x01, 0x00, 0x00, 0x18, 0xff, 0xe2, 0x03, 0xf7, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xb1, 0x00, 0x57, 0x41, 0x56, 0x56, 0x74, 0x02};
    const auto file = folder() / "list past the end.wav";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(broken), sizeof broken);
    try {
        MusicSamples music(file);
        FAIL() << "decoded " << music.samples().size() << " samples";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), MusicFile::notPlayable(file).what());
    }

    const auto cut = folder() / "cut short.wav";
    const std::string whole = wavAt(44100, 4410);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_GT(MusicSamples(cut).duration(), 0.04);
}

TEST(MusicSamples, TheTrackDecodesItsMusicOnce)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        // The inner scope destroys the track before SDL_Quit shuts down the audio it was opened
        // under.
        const auto file = Tone::make(folder() / "track.mp3", 3.0);
        Track track(file, false);
        const auto samples = track.samples();
        ASSERT_TRUE(samples);
        // Compares the pointers, not the contents: a second decoding would give another object.
        EXPECT_EQ(samples, track.samples());
        EXPECT_EQ(samples->samples(), MusicSamples(file).samples());
        EXPECT_NEAR(samples->duration(), track.duration(), 0.03);
    }
    SDL_Quit();
}
