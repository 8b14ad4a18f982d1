#include "music/smoothclock.h"
#include "music/track.h"

#include "common/production.h"
#include "common/resourcedirectory.h"

#include "support/testenvironment.h"
#include "support/tone.h"

#include <QCoreApplication>
#include <QList>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the condition back every millisecond until it holds; false after the deadline.
bool waitUntil(const std::function<bool()> &condition, double timeout = 10.0)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (since(start) > timeout)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Range
{
    double low;
    double high;
};

// The lowest and highest position seen over a stretch of time.
Range watch(const Track &track, double seconds)
{
    Range range{track.position(), track.position()};
    const Clock::time_point start = Clock::now();
    while (since(start) < seconds) {
        const double position = track.position();
        range.low = std::min(range.low, position);
        range.high = std::max(range.high, position);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return range;
}

// A looping track followed until its position goes back, the loop's restart, or 5 s pass:
// whether it went back, the highest position before, and the first one after.
struct Wrap
{
    bool wrapped = false;
    double highest = 0.0;
    double after = 0.0;
};

Wrap watchForWrap(const Track &track)
{
    Wrap wrap;
    double previous = 0.0;
    const Clock::time_point start = Clock::now();
    while (!wrap.wrapped && since(start) < 5.0) {
        const double position = track.position();
        wrap.wrapped = position < previous;
        if (!wrap.wrapped)
            wrap.highest = std::max(wrap.highest, position);
        previous = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wrap.after = previous;
    return wrap;
}

bool advancing(const Track &track)
{
    const double start = track.position();
    return waitUntil([&] { return track.position() > start + 0.05; }, 5.0);
}

// Tones of exact lengths, made once for the whole program, and SDL's silent driver that
// keeps real time.
class TrackTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (_long.empty()) {
            _long = Tone::make(TestEnvironment::scratch() / "track" / "ten.mp3", 10.0);
            _short = Tone::make(TestEnvironment::scratch() / "track" / "one.mp3", 1.0, 660.0);
        }
    }

    // The ten-second or the one-second tone, or silence of the same length: the cases that
    // hold for both run on each.
    static std::unique_ptr<Track> longTrack(bool silent, bool loop)
    {
        return silent ? std::make_unique<Track>(Track::Silence{10.0}, loop) : std::make_unique<Track>(_long, loop);
    }
    static std::unique_ptr<Track> shortTrack(bool silent, bool loop)
    {
        return silent ? std::make_unique<Track>(Track::Silence{1.0}, loop) : std::make_unique<Track>(_short, loop);
    }
    static std::string kind(bool silent) { return silent ? "silence" : "music"; }

    static std::filesystem::path _long;
    static std::filesystem::path _short;
};

std::filesystem::path TrackTest::_long;
std::filesystem::path TrackTest::_short;

TEST_F(TrackTest, LoadsTheExactDuration)
{
    EXPECT_NEAR(Track(_long, false).duration(), 10.0, 0.001);
    EXPECT_NEAR(Track(_short, true).duration(), 1.0, 0.001);
}

TEST_F(TrackTest, BeforePlayStandsAtZeroAndEveryOperationIsSafe)
{
    Track track(_long, false);
    EXPECT_EQ(track.position(), 0.0);
    track.pause();
    track.resume();
    track.togglePause();
    track.mute();
    const Range range = watch(track, 0.15);
    EXPECT_EQ(range.low, 0.0);
    EXPECT_EQ(range.high, 0.0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// Dragging the slider before the music was started moves the picture without sound.
TEST_F(TrackTest, SeekBeforePlayMovesThePictureSilently)
{
    Track track(_long, false);
    track.seek(4.25);
    EXPECT_EQ(track.position(), 4.25);
    track.setPosition(3.5);
    const Range range = watch(track, 0.15);
    EXPECT_EQ(range.low, 3.5);
    EXPECT_EQ(range.high, 3.5);
    EXPECT_EQ(Mix_PlayingMusic(), 0);

    track.play();
    EXPECT_LT(track.position(), 0.1) << "play starts from the beginning";
    EXPECT_TRUE(advancing(track));
}

TEST_F(TrackTest, SeeksAreClampedToTheMusic)
{
    Track track(_long, false);
    track.seek(-3.0);
    EXPECT_EQ(track.position(), 0.0);
    track.seek(25.0);
    EXPECT_EQ(track.position(), 10.0);
    track.seek(std::nan(""));
    EXPECT_EQ(track.position(), 10.0);
}

// Between the engine's buffers (46 ms apart) the position must still advance with real
// time, never backwards, and keep real time over a second.
void expectSmoothAdvance(const Track &track)
{
    ASSERT_TRUE(waitUntil([&] { return track.position() > 0.2; }));
    double worst = 0.0;
    Clock::time_point before = Clock::now();
    double previous = track.position();
    const Clock::time_point start = before;
    const double first = previous;
    while (since(start) < 1.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        const Clock::time_point now = Clock::now();
        const double position = track.position();
        ASSERT_GE(position, previous) << "the clock stepped backwards";
        worst = std::max(worst, std::abs((position - previous) - std::chrono::duration<double>(now - before).count()));
        previous = position;
        before = now;
    }
    EXPECT_LT(worst, 0.010) << "the position jumps instead of advancing smoothly";
    // The clock follows an engine that runs slow on a busy machine, at most MaxSlew off
    // real time: over this second it may fall behind by that much, and a little more for
    // the readings' own lateness.
    const double elapsed = std::chrono::duration<double>(before - start).count();
    EXPECT_NEAR(previous - first, elapsed, SmoothClock::MaxSlew * elapsed + 0.01);
}

TEST_F(TrackTest, AdvancesSmoothlyWithRealTime)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(kind(silent));
        const auto track = longTrack(silent, false);
        track->play();
        expectSmoothAdvance(*track);
    }
}

// A production without music: a clock of its own, with no audio device opened and
// nothing to decode, for the spectrum and the waveform to read as silence.
TEST_F(TrackTest, SilenceNeedsNoDeviceAndHasNoSamples)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a track of an earlier case still holds the device";
    Track track(Track::Silence{2.5}, false);
    EXPECT_TRUE(track.isSilent());
    EXPECT_TRUE(track.file().empty());
    EXPECT_EQ(track.duration(), 2.5);
    EXPECT_EQ(track.samples(), nullptr);
    EXPECT_EQ(track.decodedSamples().get(), nullptr);
    EXPECT_EQ(track.state(), Track::State::Stopped);
    track.seek(1.5);
    EXPECT_EQ(track.position(), 1.5);
    track.mute();
    track.playFrom(2.0);
    EXPECT_EQ(track.state(), Track::State::Playing);
    EXPECT_TRUE(advancing(track));
    track.pause();
    const double paused = track.position();
    EXPECT_EQ(watch(track, 0.1).high, paused);
    track.seek(0.5);
    EXPECT_EQ(track.position(), 0.5) << "a seek while paused lands exactly";
    EXPECT_EQ(track.state(), Track::State::Paused);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_FALSE(Track(_short, false).isSilent());
}

TEST_F(TrackTest, MutedTrackStillAdvances)
{
    Track track(_long, false);
    track.mute();
    track.play();
    expectSmoothAdvance(track);
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
}

// The disk driver writes what would have been heard: nothing but zeros when muted.
TEST_F(TrackTest, MutedTrackIsSilent)
{
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        const std::filesystem::path output = TestEnvironment::scratch() / "track" / "disk.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        {
            Track track(_long, false);
            if (muted)
                track.mute();
            track.play();
            // The file itself tells how much was mixed: the position runs on between the
            // engine's buffers, and a starved audio thread may have written far less.
            ASSERT_TRUE(waitUntil([&] {
                std::error_code error;
                const auto written = std::filesystem::file_size(output, error);
                return !error && written > 2 * 44100u;
            })) << "the disk driver wrote too little to " << output;
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::ifstream file(output, std::ios::binary);
        const std::vector<char> sound{std::istreambuf_iterator<char>(file), {}};
        ASSERT_GT(sound.size(), 44100u);
        const bool silent = std::all_of(sound.begin(), sound.end(), [](char byte) { return byte == 0; });
        EXPECT_EQ(silent, muted);
    }
}

TEST_F(TrackTest, PauseStandsStillAndResumeGoesOnFromThere)
{
    for (const bool toggle : {false, true}) {
        SCOPED_TRACE(toggle ? "togglePause" : "pause and resume");
        Track track(_long, false);
        track.play();
        ASSERT_TRUE(waitUntil([&] { return track.position() > 0.3; }));
        toggle ? track.togglePause() : track.pause();
        const double stopped = track.position();
        EXPECT_EQ(Mix_PausedMusic(), 1);
        const Range range = watch(track, 0.2);
        EXPECT_EQ(range.low, stopped);
        EXPECT_EQ(range.high, stopped);

        toggle ? track.togglePause() : track.resume();
        EXPECT_EQ(Mix_PausedMusic(), 0);
        EXPECT_GE(track.position(), stopped);
        EXPECT_TRUE(advancing(track));
        EXPECT_LT(track.position(), stopped + 0.5);
    }
}

TEST_F(TrackTest, SeekMovesAtOnce)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Track track(_long, false);
        track.play();
        ASSERT_TRUE(waitUntil([&] { return track.position() > 0.2; }));
        if (paused)
            track.pause();

        for (const double target : {6.5, 2.0}) {
            track.seek(target);
            const double position = track.position();
            EXPECT_GE(position, target);
            EXPECT_LT(position, target + 0.02);
            EXPECT_NEAR(Mix_GetMusicPosition(nullptr), target, 0.1) << "the sound moved too";
        }
        if (paused) {
            EXPECT_EQ(watch(track, 0.15).high, 2.0);
            EXPECT_EQ(Mix_PausedMusic(), 1);
            track.resume();
        }
        EXPECT_TRUE(advancing(track));
        EXPECT_LT(track.position(), 2.5);
    }
}

// Resetting keeps the paused state.
TEST_F(TrackTest, ResetReturnsToTheStart)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Track track(_long, false);
        track.play();
        ASSERT_TRUE(waitUntil([&] { return track.position() > 0.5; }));
        if (paused)
            track.pause();
        track.reset();
        EXPECT_LT(track.position(), 0.02);
        EXPECT_EQ(Mix_PausedMusic(), paused ? 1 : 0);
        if (paused) {
            EXPECT_EQ(watch(track, 0.15).high, 0.0);
        } else {
            EXPECT_TRUE(advancing(track));
            EXPECT_LT(track.position(), 0.5);
        }
    }
}

// The loop's restart shows at once, at the end of the music, and playback goes on.
TEST_F(TrackTest, LoopWrapsToTheStart)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(kind(silent));
        const auto track = shortTrack(silent, true);
        track->play();
        const Wrap wrap = watchForWrap(*track);
        ASSERT_TRUE(wrap.wrapped);
        EXPECT_GT(wrap.highest, 0.95);
        EXPECT_LE(wrap.highest, track->duration());
        EXPECT_LT(wrap.after, 0.05);
        EXPECT_EQ(Mix_PlayingMusic(), silent ? 0 : 1);
        EXPECT_EQ(track->state(), Track::State::Playing);
        EXPECT_TRUE(advancing(*track));
    }
}

// Without the loop, the picture stays on the end and the music waits there, ended, not
// dead: a seek plays from the new place; resume, togglePause and reset play from the start.
TEST_F(TrackTest, WithoutLoopTheEndWaitsToPlayAgain)
{
    struct Way
    {
        const char *name;
        std::function<void(Track &)> act;
        double from;
    };
    const Way ways[] = {
        {"seek", [](Track &track) { track.seek(0.25); }, 0.25},
        {"resume", [](Track &track) { track.resume(); }, 0.0},
        {"togglePause", [](Track &track) { track.togglePause(); }, 0.0},
        {"reset", [](Track &track) { track.reset(); }, 0.0},
        {"pause, seek, resume",
         [](Track &track) {
             track.pause();
             EXPECT_EQ(track.state(), Track::State::Paused);
             track.seek(0.5);
             EXPECT_EQ(watch(track, 0.1).high, 0.5) << "paused, the seek moves only the picture";
             EXPECT_EQ(Mix_PlayingMusic(), 0);
             track.resume();
         },
         0.5},
    };
    for (const bool silent : {false, true}) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", " + kind(silent));
            const auto made = shortTrack(silent, false);
            Track &track = *made;
            track.play();
            ASSERT_TRUE(waitUntil(
                [&] { return track.state() == Track::State::Ended && track.position() == track.duration(); }));
            EXPECT_EQ(watch(track, 0.15).low, track.duration()) << "the picture stays on the end";
            EXPECT_EQ(Mix_PlayingMusic(), 0);

            way.act(track);
            EXPECT_EQ(track.state(), Track::State::Playing);
            EXPECT_EQ(Mix_PlayingMusic(), silent ? 0 : 1);
            EXPECT_GE(track.position(), way.from);
            EXPECT_LT(track.position(), way.from + 0.02);
            EXPECT_TRUE(advancing(track));
        }
    }
}

// Paused by hand at the very end, the music does not wait for a seek: Resume plays from
// the start, and a seek stays paused.
TEST_F(TrackTest, PausedAtTheEnd)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(kind(silent));
        const auto made = shortTrack(silent, false);
        Track &track = *made;
        track.play();
        ASSERT_TRUE(waitUntil([&] { return track.position() > 0.2; }));
        track.pause();
        track.seek(track.duration());
        EXPECT_EQ(track.state(), Track::State::Paused);
        EXPECT_EQ(watch(track, 0.1).low, track.duration());
        track.seek(0.5);
        EXPECT_EQ(watch(track, 0.1).high, 0.5);
        track.seek(track.duration());
        track.resume();
        EXPECT_LT(track.position(), 0.02);
        EXPECT_TRUE(advancing(track));
    }
}

// Every change of the state is told once, in order, whoever made it: the main thread's
// operations, the render thread's togglePause, the audio thread's end of the music (for
// silence, the end's own timer).
TEST_F(TrackTest, StateChangesAreToldInOrder)
{
    using State = Track::State;
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(kind(silent));
        const auto made = shortTrack(silent, false);
        Track &track = *made;
        QList<State> told;
        QObject::connect(&track, &Track::stateChanged, &track, [&](State state) { told << state; });
        track.pause(); // before the first play: nothing to change
        track.play();
        track.pause();
        std::thread([&] { track.togglePause(); }).join();
        track.play();  // playing already: no news
        track.seek(track.duration() - 0.1);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return told.size() >= 4;
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(told, (QList<State>{State::Playing, State::Paused, State::Playing, State::Ended}));
    }
}

// The last Track to play has the engine; the other stands still, and losing it does not
// stop the one that plays.
TEST_F(TrackTest, TwoTracksShareTheDevice)
{
    auto first = std::make_unique<Track>(_long, false);
    Track second(_long, false);
    first->play();
    ASSERT_TRUE(waitUntil([&] { return first->position() > 0.2; }));
    second.play();
    const double left = first->position();
    EXPECT_EQ(watch(*first, 0.1).high, left);
    first.reset();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_TRUE(advancing(second));
}

// The shell may shut SDL down before the player lets go of its Track.
TEST_F(TrackTest, OutlivesSdl)
{
    {
        Track track(_long, false);
        track.play();
        ASSERT_TRUE(advancing(track));
        SDL_Quit();
        track.pause();
        track.seek(3.0);
    }
    Track again(_long, false);
    again.play();
    EXPECT_TRUE(advancing(again));
}

// The render thread reads the clock every frame and toggles pause while the main thread
// drives the control window's requests.
void hammer(Track &track)
{
    track.play();
    std::atomic<bool> done = false;
    std::atomic<int> outside = 0;
    std::atomic<int> frames = 0;
    std::thread render([&] {
        int frame = 0;
        while (!done) {
            const double position = track.position();
            if (!(position >= 0.0 && position <= track.duration()))
                ++outside;
            if (++frame % 50 == 0)
                track.togglePause();
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::mt19937 random(7);
    const Clock::time_point start = Clock::now();
    while (since(start) < 3.0) {
        switch (random() % 7) {
        case 0: track.seek(std::uniform_real_distribution(0.0, 10.0)(random)); break;
        case 1: track.pause(); break;
        case 2: track.resume(); break;
        case 3: track.reset(); break;
        case 4: track.play(); break;
        case 5: track.setPosition(std::uniform_real_distribution(0.0, 10.0)(random)); break;
        default: (void)track.position(); break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
    }
    done = true;
    render.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(frames, 100);

    track.resume();
    track.seek(1.0);
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_EQ(track.state(), Track::State::Playing);
    EXPECT_GE(track.position(), 1.0);
    EXPECT_TRUE(advancing(track));
}

TEST_F(TrackTest, TwoThreadsHammeringIt)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(kind(silent));
        hammer(*longTrack(silent, true));
    }
}

// Each bad file fails the construction with one message naming the file and what it is,
// never the decoder's own text about it.
TEST_F(TrackTest, BadFilesSayWhatTheyAre)
{
    const std::filesystem::path folder = TestEnvironment::scratch() / "track" / "bad";
    std::filesystem::create_directories(folder / "folder.mp3");
    std::ifstream good(_long, std::ios::binary);
    const std::vector<char> mp3{std::istreambuf_iterator<char>(good), {}};
    const auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };
    // A standard MIDI file of one empty track: music SDL_mixer may play, but no sound the
    // spectrum could be read from.
    const std::string midi("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);
    const std::string notPlayable = " is not an audio file the program can play (MP3, Ogg Vorbis, Opus, FLAC or WAV)";

    struct Row
    {
        std::filesystem::path file;
        std::string what;
    };
    const Row rows[] = {
        {folder / "missing.mp3", " does not exist"},
        {write("empty.mp3", ""), " is empty"},
        {folder / "folder.mp3", " is a folder, not a file"},
        {write("truncated.mp3", std::string(mp3.begin(), mp3.begin() + 300)), notPlayable},
        {write("text.mp3", "This is not music at all.\n"), notPlayable},
        {write("text.ogg", std::string(5000, 'x')), notPlayable},
        {write("midi.mp3", midi), notPlayable},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file.filename().string());
        try {
            Track track(row.file, false);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(error.what(), "The music " + row.file.string() + row.what);
        }
    }
}

int occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A file cut in the middle of its music (an interrupted download) loads in the decoder,
// which trusts its header and plays up to the cut. The track's length is what the frames
// hold, with one warning; the picture stops, or the loop restarts, at the cut.
TEST_F(TrackTest, FileCutShortPlaysTheLengthItHolds)
{
    const std::filesystem::path folder = TestEnvironment::scratch() / "track" / "cut";
    std::filesystem::create_directories(folder);
    std::ifstream good(_short, std::ios::binary);
    const std::vector<char> mp3{std::istreambuf_iterator<char>(good), {}};
    const std::filesystem::path cut = folder / "half.mp3";
    std::ofstream(cut, std::ios::binary).write(mp3.data(), std::streamsize(mp3.size() / 2));

    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        testing::internal::CaptureStderr();
        Track track(cut, loop);
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_NEAR(track.duration(), 0.5, 0.05);
        EXPECT_EQ(occurrences(warned, "cut short"), 1) << warned;
        EXPECT_NE(warned.find(cut.string()), std::string::npos) << warned;
        char length[64];
        std::snprintf(length, sizeof length, "plays for %.2f s", track.duration());
        EXPECT_NE(warned.find(length), std::string::npos) << warned;

        track.play();
        if (!loop) {
            // The engine stops at the cut, where the picture stays.
            ASSERT_TRUE(waitUntil([&] {
                return Mix_PlayingMusic() == 0 && std::abs(track.position() - track.duration()) < 0.005;
            }));
            const Range after = watch(track, 0.2);
            EXPECT_NEAR(after.low, track.duration(), 0.005);
            EXPECT_NEAR(after.high, track.duration(), 0.005);
            continue;
        }
        const Wrap wrap = watchForWrap(track);
        ASSERT_TRUE(wrap.wrapped);
        EXPECT_GT(wrap.highest, track.duration() - 0.1);
        EXPECT_LE(wrap.highest, track.duration());
    }

    testing::internal::CaptureStderr();
    EXPECT_NEAR(Track(_short, false).duration(), 1.0, 0.001);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The first of the accepted names present is the music, whatever its format; with none,
// the message names the folder.
TEST_F(TrackTest, TrackFileIsInTheResourceDirectory)
{
    const std::filesystem::path folder = TestEnvironment::scratch() / "track" / "resources";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ResourceDirectory::setPath(folder);
    Tone::make(folder / "track.flac", 0.5);
    // The installed production is the resource directory's.
    const Production production = Production::installed();
    EXPECT_EQ(Track(production, false).file(), folder / "track.flac");
    EXPECT_NEAR(Track(production, false).duration(), 0.5, 0.001);

    std::filesystem::copy_file(_short, folder / "track.mp3");
    Track track(production, true);
    EXPECT_EQ(track.file(), folder / "track.mp3");
    EXPECT_NEAR(track.duration(), 1.0, 0.001);

    // Without music: silence of production.ini's length, 60 s without one.
    std::filesystem::remove(folder / "track.mp3");
    std::filesystem::remove(folder / "track.flac");
    EXPECT_THROW(production.music(), std::runtime_error);
    const Track silence(production, false);
    EXPECT_TRUE(silence.isSilent());
    EXPECT_EQ(silence.duration(), 60.0);
    std::ofstream(folder / "production.ini") << "bpm=90\nlength=7.25\n";
    EXPECT_EQ(Track(production, true).duration(), 7.25);
    std::ofstream(folder / "production.ini") << "length=soon\n";
    try {
        Track none(production, false);
        ADD_FAILURE() << "a track of a bad length";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), (folder / "production.ini").string() + ": length \"soon\" is not a positive number");
    }
    // A production with music ignores the length.
    Tone::make(folder / "track.wav", 0.5);
    EXPECT_NEAR(Track(production, false).duration(), 0.5, 0.001);
}

// Run in a child process of this program, where SDL is made to try ALSA on a machine
// without a sound card: the music must still play, silently, in real time.
constexpr const char *FallbackChild = "MORVELIN_TRACK_FALLBACK_CHILD";

TEST(TrackFallbackChild, PlaysThroughTheDummyDriver)
{
    const char *file = std::getenv(FallbackChild);
    if (!file)
        GTEST_SKIP() << "runs only as the child process of TrackTest.WithoutASoundCardPlaysSilentlyAndSaysSoOnce";
    Track track(file, false);
    std::cout << "driver: " << SDL_GetCurrentAudioDriver() << std::endl;
    track.play();
    ASSERT_TRUE(waitUntil([&] { return track.position() > 0.1; }, 5.0));
    const Clock::time_point start = Clock::now();
    const double first = track.position();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(track.position() - first, since(start), 0.05);
}

std::string contentOf(const std::filesystem::path &file)
{
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), {}};
}

TEST_F(TrackTest, WithoutASoundCardPlaysSilentlyAndSaysSoOnce)
{
    const std::filesystem::path folder = TestEnvironment::scratch() / "track";
    const std::string command = "SDL_AUDIODRIVER=alsa " + std::string(FallbackChild) + "='" + _long.string() + "' '"
                                + QCoreApplication::applicationFilePath().toStdString()
                                + "' --gtest_filter=TrackFallbackChild.* >'" + (folder / "child.out").string() + "' 2>'"
                                + (folder / "child.err").string() + "'";
    const int status = std::system(command.c_str());
    const std::string output = contentOf(folder / "child.out");
    const std::string errors = contentOf(folder / "child.err");
    if (output.find("driver: alsa") != std::string::npos)
        GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(status, 0) << output << errors;
    EXPECT_NE(output.find("driver: dummy"), std::string::npos) << output;

    std::vector<std::string> ours;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (line.find("no audio device could be opened") != std::string::npos)
            ours.push_back(line);
    ASSERT_EQ(ours.size(), 1u) << errors;
    EXPECT_NE(ours.front().find("\"dummy\""), std::string::npos) << ours.front();
}

} // namespace
