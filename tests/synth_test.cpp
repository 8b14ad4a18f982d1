/*
 * Checks the way from a score text to audio: beats placed on samples, text turned into notes or
 * refused with an error, and the meter and limiter run on stereo buffers. Score is built from a
 * path, so its tests write their text to a scratch file first, then compare the notes with the
 * score's own grid. The grid is held to fixed sample numbers in a test of its own, which those
 * comparisons rest on.
 */
#include "grid.h"
#include "limiter.h"
#include "loudness.h"
#include "score.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The temporary stream closes at the end of its statement, so the text is written out before the
// path is returned. Reusing a name overwrites the earlier text.
std::filesystem::path writeScore(const std::string &name, const std::string &text)
{
    const std::filesystem::path file = TestEnvironment::scratch() / name;
    std::ofstream(file) << text;
    return file;
}

// Sorted by start so that tests can index notes in time order. The sort is not stable: notes
// sharing a start come in no fixed order.
std::vector<Note> notesOf(const Score &score, Sound sound)
{
    std::vector<Note> notes;
    std::ranges::copy_if(score.notes(), std::back_inserter(notes), [&](const Note &note) { return note.sound == sound; });
    std::ranges::sort(notes, {}, &Note::start);
    return notes;
}

// A stereo sine of the given peak level, the same on both sides.
StereoBuffer sine(double frequency, double amplitude, double seconds)
{
    StereoBuffer audio(std::size_t(seconds * Score::SampleRate));
    for (std::size_t n = 0; n < audio.size(); ++n) {
        // The phase comes from the sample index, not a running sum, so rounding does not build up
        // over long tones.
        const auto value = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n) / Score::SampleRate));
        audio.left[n] = value;
        audio.right[n] = value;
    }
    return audio;
}

}

// Beat n starts at round(n × 60 / 122 × 44100), the last beat of the piece as exactly as the first.
TEST(Grid, BeatsStartAtTheNearestSampleWithoutDrift)
{
    const Grid grid(122, 44100);
    // Beat 1 falls at 21688.52 and rounds to 21689, beat 2 at 43377.05 and rounds to 43377; adding
    // up a rounded beat length would already give 43378. Beat 244 is exactly 120 seconds.
    const struct {
        std::int64_t beat;
        std::int64_t sample;
    } rows[] = {{0, 0}, {1, 21689}, {2, 43377}, {16, 347016}, {17, 368705}, {100, 2168852}, {240, 5205246}, {244, 5292000}};
    for (const auto &row : rows)
        EXPECT_EQ(grid.beatStart(row.beat), row.sample) << "beat " << row.beat;
    for (std::int64_t beat = 0; beat <= 244; ++beat)
        EXPECT_EQ(grid.beatStart(beat), std::llround(double(beat) * 60.0 / 122.0 * 44100.0)) << "beat " << beat;
    // A bar is four beats and a beat four steps, so step 68 is beat 17.
    EXPECT_EQ(grid.barStart(60), grid.beatStart(240));
    EXPECT_EQ(grid.stepStart(4 * 17), grid.beatStart(17));
}

TEST(Score, PatternsBecomeNotesOnTheGrid)
{
    const Score score(writeScore("patterns.txt", R"(tempo 122
bars 3
tail 1.5
chord Am A1 A3 C4 E4
chords 0-2 Am
pattern four | x...x...x...x...
pattern line | r-.R E5 - - ..... c---  # a hold runs on, a rest ends a note
play kick 1-2 four level 0.5 1.0
play bass 0-0 line
)"));
    const Grid &grid = score.grid();
    EXPECT_EQ(score.length(), grid.barStart(3) + std::llround(1.5 * 44100));

    // Bars count from 0 and the range includes both ends: bars 1 and 2 with four hits each give
    // beats 4 to 11.
    const std::vector<Note> kicks = notesOf(score, Sound::Kick);
    ASSERT_EQ(kicks.size(), 8u);
    for (std::size_t i = 0; i < kicks.size(); ++i)
        EXPECT_EQ(kicks[i].start, grid.beatStart(4 + std::int64_t(i))) << "kick " << i;
    EXPECT_DOUBLE_EQ(kicks.front().velocity, 0.5);
    EXPECT_GT(kicks.back().velocity, kicks.front().velocity);

    // "r-.R E5 - - ..... c---": root for two steps, root an octave up, E5 for three, the chord.
    const std::vector<Note> bass = notesOf(score, Sound::Bass);
    ASSERT_EQ(bass.size(), 4u);
    const struct {
        std::int64_t step;
        std::int64_t steps;
        std::vector<double> frequencies;
    } expected[] = {{0, 2, {55.0}}, {3, 1, {110.0}}, {4, 3, {659.2551}}, {12, 4, {220.0, 261.6256, 329.6276}}};
    for (std::size_t i = 0; i < bass.size(); ++i) {
        EXPECT_EQ(bass[i].start, grid.stepStart(expected[i].step)) << "note " << i;
        // The length is the distance between two rounded step starts, not a step count times a
        // fixed length, so a note ends exactly where the following step begins.
        EXPECT_EQ(bass[i].length, grid.stepStart(expected[i].step + expected[i].steps) - grid.stepStart(expected[i].step))
            << "note " << i;
        ASSERT_EQ(bass[i].frequencies.size(), expected[i].frequencies.size()) << "note " << i;
        for (std::size_t k = 0; k < bass[i].frequencies.size(); ++k)
            EXPECT_NEAR(bass[i].frequencies[k], expected[i].frequencies[k], 0.001) << "note " << i;
    }
}

TEST(Score, MistakesNameTheFileLineAndCause)
{
    const struct {
        std::string text;
        std::string message;
    } rows[] = {
        {"bars 2\nplay kick 0-1 nothing\n", ":2: no pattern is called \"nothing\""},
        {"bars 2\npattern p | x...\nplay drum 0-1 p\n", ":3: no instrument is called \"drum\""},
        {"bars 2\npattern p | x..y\n", ":2: \"x..y\" is no step"},
        {"bars 2\npattern p | x...\nplay kick 1-4 p\n", ":3: the piece has only 2 bars"},
        {"bars 2\npattern p | x...\nplay kick 3-1 p\n", ":3: \"3-1\" is no bar range"},
        {"bars 2\npattern p | r...\nplay bass 0 p\n", ":3: bar 0 has no chord"},
        {"bars 2\nchord Am A1 H3\n", ":2: \"H3\" is no note"},
        {"tempo fast\n", ":1: \"fast\" is no number"},
        {"tempo 122.5\n", ":1: the tempo must be a whole number of beats per minute"},
        {"pattern p | x...\n", ":1: no \"bars\" line"},
    };
    int index = 0;
    for (const auto &row : rows) {
        const std::filesystem::path file = writeScore("bad" + std::to_string(index++) + ".txt", row.text);
        try {
            Score score(file);
            ADD_FAILURE() << "no error for: " << row.text;
        } catch (const std::runtime_error &error) {
            // The whole message is compared, path included; a row without a "bars" line still has
            // to report a line number.
            EXPECT_EQ(std::string(error.what()), file.string() + row.message);
        }
    }
    EXPECT_THROW(Score(TestEnvironment::scratch() / "missing.txt"), std::runtime_error);
}

// The mastering trusts both: the meter must agree with BS.1770 (a 997 Hz sine on both sides
// reads its own peak level in LUFS), and no sample may leave the limiter above the ceiling.
TEST(Mastering, MeterReadsTheStandardsToneAndLimiterHoldsTheCeiling)
{
    EXPECT_NEAR(Loudness::integrated(sine(997.0, 0.1, 5.0), Score::SampleRate), -20.0, 0.1);
    EXPECT_NEAR(Loudness::samplePeak(sine(997.0, 0.1, 1.0)), -20.0, 0.01);

    StereoBuffer audio = sine(55.0, 0.5, 2.0);
    const StereoBuffer original = audio;
    // The right side spikes three samples after the left, so the peaks never coincide; the n + 3
    // bound keeps that later index inside the buffer.
    for (std::size_t n = 1000; n + 3 < audio.size(); n += 7919) {
        audio.left[n] = 1.7f; // single-sample spikes, the hardest case for the look-ahead
        audio.right[n + 3] = -2.3f;
    }
    const double ceiling = std::pow(10.0, -2.5 / 20.0);
    // The ceiling is about 0.75, above the tone's 0.5 peak, so only the spikes call for gain
    // reduction. Processing works in place, hence the copy kept for the exact comparison of
    // samples 0 to 911.
    Limiter(ceiling, 88, 3528).process(audio);
    EXPECT_LE(Loudness::samplePeak(audio), -2.5 + 1e-6);
    // Before the look-ahead of the first spike the tone passes untouched.
    for (std::size_t n = 0; n + 88 < 1000; ++n)
        ASSERT_EQ(audio.left[n], original.left[n]) << "sample " << n;
}
