// How smooth, close and quick the music's clock is, against SDL_mixer's own figures measured
// in the same run: the raw engine position sampled like a 60 Hz picture would, a raw seek
// and a raw load of the same three-minute tone.

#include "support/tone.h"
#include "music/track.h"

#include <QTemporaryDir>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

struct Jitter
{
    double deviation = 0.0; // of (advance - real time) from frame to frame, seconds
    double largest = 0.0;   // largest |advance - real time|
    int backwards = 0;
};

Jitter jitter(const std::vector<double> &times, const std::vector<double> &positions)
{
    std::vector<double> errors;
    Jitter result;
    for (size_t i = 1; i < times.size(); ++i) {
        const double advance = positions[i] - positions[i - 1];
        if (advance < 0.0)
            ++result.backwards;
        errors.push_back(advance - (times[i] - times[i - 1]));
    }
    double mean = 0.0;
    for (const double error : errors)
        mean += error / errors.size();
    for (const double error : errors) {
        result.deviation += (error - mean) * (error - mean) / errors.size();
        result.largest = std::max(result.largest, std::abs(error));
    }
    result.deviation = std::sqrt(result.deviation);
    return result;
}

struct Timing
{
    double mean = 0.0;
    double largest = 0.0;
};

Timing timeEach(int count, const std::function<void(int)> &action)
{
    Timing timing;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        action(i);
        const double elapsed = seconds(Clock::now() - start);
        timing.mean += elapsed / count;
        timing.largest = std::max(timing.largest, elapsed);
    }
    return timing;
}

} // namespace

int main()
{
    // A machine without a sound card falls back to the dummy driver anyway; choosing it here
    // keeps the run silent and the same everywhere.
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "three-minutes.mp3";
    try {
        Tone::make(file, 180.0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "track_bench: %s\n", error.what());
        return 1;
    }

    Track track(file, false);
    std::printf("track: %.3f s, audio driver %s\n\n", track.duration(), SDL_GetCurrentAudioDriver());

    // Load: the raw decoder against a whole Track (the device is already open, as it is
    // for every Track but the first).
    constexpr int Loads = 20;
    const Timing rawLoad = timeEach(Loads, [&](int) { Mix_FreeMusic(Mix_LoadMUS(file.c_str())); });
    const Timing trackLoad = timeEach(Loads, [&](int) { Track another(file, false); });

    // 10 s of playback sampled at 60 Hz.
    // The clock stands still until the first buffer sounds; the samples start after that.
    track.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    constexpr int Frames = 600;
    std::vector<double> times, engine, clock;
    double ahead = -1.0, behind = 1.0;
    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < Frames; ++frame) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * frame));
        times.push_back(seconds(Clock::now() - start));
        engine.push_back(Mix_GetMusicPosition(nullptr));
        clock.push_back(track.position());
        ahead = std::max(ahead, clock.back() - engine.back());
        behind = std::min(behind, clock.back() - engine.back());
    }
    const double farthest = std::max(std::abs(ahead), std::abs(behind));
    const Jitter rawJitter = jitter(times, engine);
    const Jitter trackJitter = jitter(times, clock);

    // Seeks while playing, to the same random places, as the control window's slider does.
    constexpr int Seeks = 200;
    // Each to places its decoder has not seen yet: the engine's on the music played so far,
    // the Track's on a new one.
    std::vector<double> targets;
    std::mt19937 random(3);
    for (int i = 0; i < Seeks; ++i)
        targets.push_back(std::uniform_real_distribution(10.0, 179.0)(random));
    const Timing rawSeek = timeEach(Seeks, [&](int i) { Mix_SetMusicPosition(targets[i]); });
    Track fresh(file, false);
    fresh.play();
    const Timing trackSeek = timeEach(Seeks, [&](int i) { fresh.seek(targets[i]); });

    const double ms = 1000.0;
    std::printf("60 Hz for 10 s      | jitter sd (ms) | jitter max (ms) | backwards | max |position - engine| (ms)\n");
    std::printf("engine position     | %14.3f | %15.3f | %9d | %s\n", rawJitter.deviation * ms, rawJitter.largest * ms,
                rawJitter.backwards, "-");
    std::printf("Track::position     | %14.3f | %15.3f | %9d | %.3f (one buffer: %.3f)\n", trackJitter.deviation * ms,
                trackJitter.largest * ms, trackJitter.backwards, farthest * ms, 2048 * ms / 44100);
    std::printf("ratio Track/engine  | %14.3f | %15.3f |\n", trackJitter.deviation / rawJitter.deviation,
                trackJitter.largest / rawJitter.largest);
    std::vector<double> distances;
    for (int frame = 0; frame < Frames; ++frame)
        distances.push_back(clock[frame] - engine[frame]);
    std::sort(distances.begin(), distances.end());
    std::printf("position - engine: from %.3f to %.3f ms, 1st to 99th percentile %.3f to %.3f ms\n", behind * ms,
                ahead * ms, distances[Frames / 100] * ms, distances[Frames - 1 - Frames / 100] * ms);
    std::printf("the engine ran %.4f times as fast as the steady clock\n\n",
                (engine.back() - engine.front()) / (times.back() - times.front()));

    std::printf("operation           | mean (ms) | max (ms) | ratio of means to the engine's\n");
    std::printf("seek, engine        | %9.3f | %8.3f |\n", rawSeek.mean * ms, rawSeek.largest * ms);
    std::printf("seek, Track         | %9.3f | %8.3f | %.2f\n", trackSeek.mean * ms, trackSeek.largest * ms,
                trackSeek.mean / rawSeek.mean);
    std::printf("load, engine        | %9.3f | %8.3f |\n", rawLoad.mean * ms, rawLoad.largest * ms);
    std::printf("load, Track         | %9.3f | %8.3f | %.2f\n", trackLoad.mean * ms, trackLoad.largest * ms,
                trackLoad.mean / rawLoad.mean);
    return 0;
}
