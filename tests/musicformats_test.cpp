#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"
#include "render/frametiming.h"

#include "support/testenvironment.h"
#include "support/tone.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One sample of the engine's rate.
constexpr double AudioFrame = 1.0 / MusicSamples::Rate;
constexpr double Seconds = 2.0;
const char *const Formats[] = {"mp3", "ogg", "opus", "flac", "wav"};

// The same two seconds of a tone that glides from 200 Hz to 4 kHz, in every format, made
// once: what differs from one moment to the next shows a spectrum taken at the wrong time
// or at the wrong rate (Opus decodes at 48 kHz, where every bin lies at another frequency).
class MusicFormats : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!_files.empty())
            return;
        for (const char *format : Formats)
            _files[format] = Tone::makeSweep(folder() / (std::string("sweep.") + format), Seconds, 200.0, 4000.0);
    }

    static fs::path folder() { return TestEnvironment::scratch() / "musicformats"; }

    // A copy of a format's file under another name.
    static fs::path renamed(const std::string &format, const std::string &name)
    {
        const fs::path file = folder() / name;
        fs::copy_file(_files.at(format), file, fs::copy_options::overwrite_existing);
        return file;
    }

    static std::map<std::string, fs::path> _files;
};

std::map<std::string, fs::path> MusicFormats::_files;

// The loudest bin of the spectrum at a time, and the bins loud there, for comparing two
// encodings: a lossy codec changes the quiet bins (its noise floor) far more than the loud.
struct Heard
{
    int loudest = 0;
    Spectrum::Image image;
};

Heard hear(const MusicSamples &music, double seconds)
{
    Spectrum spectrum;
    spectrum.compute(music, seconds);
    Heard heard{0, spectrum.image()};
    for (int bin = 1; bin < Spectrum::Width; ++bin)
        if (spectrum.at(bin, 0) > spectrum.at(heard.loudest, 0))
            heard.loudest = bin;
    return heard;
}

void expectSameSpectra(const MusicSamples &reference, const MusicSamples &music)
{
    for (const double seconds : {0.25, 0.9, 1.5, 1.99}) {
        SCOPED_TRACE(seconds);
        const Heard expected = hear(reference, seconds);
        const Heard heard = hear(music, seconds);
        EXPECT_NEAR(heard.loudest, expected.loudest, 1);
        // 0.1 of the 70 dB the image spans: 7 dB, where a loud bin of another time or rate
        // is tens of decibels off.
        for (int bin = 0; bin < Spectrum::Width; ++bin) {
            if (expected.image[std::size_t(bin)] > 0.5f) {
                ASSERT_NEAR(heard.image[std::size_t(bin)], expected.image[std::size_t(bin)], 0.1f) << "bin " << bin;
            }
        }
    }
}

} // namespace

// The clock, the export's length in frames and the samples of the spectrum agree for the
// same sound whatever its format.
TEST_F(MusicFormats, TheSameSoundGivesTheSameClockFramesAndSpectrum)
{
    const MusicSamples reference(_files.at("mp3"));
    ASSERT_EQ(reference.rate(), MusicSamples::Rate);
    ASSERT_NEAR(reference.duration(), Seconds, AudioFrame);
    for (const char *format : Formats) {
        SCOPED_TRACE(format);
        Track track(_files.at(format), false);
        EXPECT_NEAR(track.duration(), Seconds, AudioFrame);
        EXPECT_EQ(FrameTiming().frameCount(track.duration()), 120);

        const std::shared_ptr<const MusicSamples> samples = track.samples();
        EXPECT_EQ(samples->rate(), MusicSamples::Rate);
        EXPECT_NEAR(samples->duration(), track.duration(), AudioFrame);
        expectSameSpectra(reference, *samples);
    }
}

// A file's content decides how it is decoded, never its name: each plays and is heard as
// the file it is, with none of the MP3 decoder's warnings.
TEST_F(MusicFormats, TheContentDecidesNotTheName)
{
    struct Row
    {
        const char *format;
        const char *name;
    };
    for (const Row row : {Row{"wav", "wav-named.mp3"}, Row{"ogg", "ogg-named.mp3"}, Row{"opus", "opus-named.mp3"},
                          Row{"flac", "flac-named.mp3"}, Row{"mp3", "mp3-named.ogg"}, Row{"opus", "opus-named.wav"}}) {
        SCOPED_TRACE(row.name);
        const fs::path file = renamed(row.format, row.name);
        testing::internal::CaptureStderr();
        const Track track(file, false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NEAR(track.duration(), Seconds, AudioFrame);
        EXPECT_EQ(track.samples()->samples(), MusicSamples(_files.at(row.format)).samples());
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads the condition back every millisecond until it holds; false after the deadline.
bool waitUntil(const std::function<bool()> &condition, double timeout = 10.0)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > timeout)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// Each format plays on the clock: the picture moves with the sound, a seek shows where the
// sound goes on from at once (Debian's SDL_mixer lands a WAV's seek on the whole second
// below), and the end stops it.
TEST_F(MusicFormats, EveryFormatPlaysSeeksAndEndsOnTheClock)
{
    for (const char *format : Formats) {
        SCOPED_TRACE(format);
        Track track(_files.at(format), false);
        track.play();
        ASSERT_TRUE(waitUntil([&] { return track.position() > 0.2; }));
        EXPECT_NEAR(track.position(), Mix_GetMusicPosition(nullptr), 0.15);

        track.seek(1.75);
        const double landed = track.position();
        EXPECT_NEAR(landed, Mix_GetMusicPosition(nullptr), 0.12);
        EXPECT_TRUE(waitUntil([&] { return track.position() > landed + 0.05; }, 0.4))
            << "the picture waits for the sound after the seek";
        EXPECT_TRUE(waitUntil(
            [&] { return track.state() == Track::State::Ended && track.position() == track.duration(); }));
    }
}

// A file cut short (an interrupted download) plays for the length it holds, in every
// format, and the clock, the frames and the samples all stop at the cut. MP3, FLAC and WAV
// announce a longer length in their headers, which a warning tells; an Ogg stream has no
// such header.
TEST_F(MusicFormats, AFileCutShortPlaysTheLengthItHolds)
{
    for (const char *format : Formats) {
        SCOPED_TRACE(format);
        // Four seconds: half of a compressed file short enough holds nothing past its headers.
        const fs::path cut = Tone::make(folder() / (std::string("cut.") + format), 4.0);
        fs::resize_file(cut, fs::file_size(cut) / 2);

        testing::internal::CaptureStderr();
        Track track(cut, false);
        const std::string warned = testing::internal::GetCapturedStderr();
        const bool announces = std::string(format) != "ogg" && std::string(format) != "opus";
        EXPECT_EQ(warned.find("is cut short") != std::string::npos, announces) << warned;
        EXPECT_GT(track.duration(), 0.5);
        EXPECT_LT(track.duration(), 3.5);
        EXPECT_NEAR(track.samples()->duration(), track.duration(), AudioFrame);

        track.play();
        EXPECT_TRUE(waitUntil([&] {
            return track.state() == Track::State::Ended && track.position() == track.duration();
        }));
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
}
