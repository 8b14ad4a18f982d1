// The sync tracks' cost: every track's value for one frame, alone and as the renderer
// asks the store for them (by the handles it looked up once per load; and, for what
// that saves, looking every name up again each frame), against a bare pass reading the
// same number of floats from memory; what a key costs the control window's copy of the
// tracks; and reading and writing a sync file of the same tracks, against copying
// its bytes and against pugixml's parse of the bytes alone. Run:
//   bench/sync_bench [tracks] [keys per track]
#include "music/tempo.h"
#include "sync/syncstore.h"
#include "sync/synctracks.h"

#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median time of work, each run after an untimed prepare.
template <typename Prepare, typename Work>
double medianMs(int runs, Prepare prepare, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = Clock::now();
        work(i);
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Work>
double medianMs(int runs, Work work)
{
    return medianMs(runs, [] {}, work);
}

// Keys every few rows, of every interpolation, over the whole timeline, as a busy
// production's editor would leave them.
SyncTracks makeTracks(int trackCount, int keyCount)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(1, 16);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    SyncTracks tracks;
    for (int t = 0; t < trackCount; ++t) {
        SyncTrack &track = tracks.track("group" + std::to_string(t % 10) + ":track" + std::to_string(t));
        int row = 0;
        for (int k = 0; k < keyCount; ++k) {
            row += gap(random);
            track.setKey({row, value(random), SyncTrack::Interpolation(k % 4)});
        }
    }
    tracks.setRows(std::max(SyncTracks::DefaultRows, 16 * keyCount + 1));
    return tracks;
}

} // namespace

int main(int argc, char **argv)
{
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 200;
    const int keyCount = argc > 2 ? std::atoi(argv[2]) : 1000;
    const SyncTracks tracks = makeTracks(trackCount, keyCount);
    const Tempo tempo;
    volatile double sink = 0.0;

    // Frames at 60 per second over the timeline's length: each frame asks every track.
    const int lastRow = tracks.tracks().front().keys().back().row;
    const double seconds = lastRow / (tempo.beatsPerMinute / 60.0 * tempo.rowsPerBeat);
    const int frames = 2000;
    const auto frameTime = [&](int frame) { return seconds * (frame % frames) / frames; };
    const double perFrame = medianMs(frames, [&](int frame) {
        const double row = tempo.rowAt(frameTime(frame));
        double sum = 0.0;
        for (const SyncTrack &track : tracks.tracks())
            sum += track.valueAt(row);
        sink = sink + sum;
    });
    // What the renderer does each frame: every track's value by the handles its load
    // looked up, under the store's lock.
    SyncStore store(tracks, tempo);
    std::vector<std::string> names;
    for (const SyncTrack &track : tracks.tracks())
        names.push_back(track.name());
    const std::vector<SyncStore::Handle> handles = store.use(names);
    std::vector<float> values;
    const double perFrameStore = medianMs(frames, [&](int frame) {
        store.valuesAt(handles, frameTime(frame), values);
        sink = sink + values[0];
    });
    // The same read with every name looked up again first, as a reader that kept names
    // would pay.
    std::vector<SyncStore::Handle> looked(names.size());
    const double perFrameByName = medianMs(frames, [&](int frame) {
        for (std::size_t i = 0; i < names.size(); ++i)
            looked[i] = store.handle(names[i]);
        store.valuesAt(looked, frameTime(frame), values);
        sink = sink + values[0];
    });
    // What a key costs the control window's copy of the tracks: every track, as each key
    // once copied, against the one track it changed.
    const double copyAll = medianMs(31, [&](int) { sink = sink + store.tracks().tracks().size(); });
    const std::vector<std::string> oneName{names[names.size() / 2]};
    const double copyOne = medianMs(31, [&](int) { sink = sink + store.tracksCalled(oneName).size(); });
    // The baseline: as many floats read from memory, one from each track's keys.
    const std::vector<std::vector<float>> plain(static_cast<std::size_t>(trackCount), std::vector<float>(static_cast<std::size_t>(keyCount), 1.0f));
    const double bare = medianMs(frames, [&](int frame) {
        double sum = 0.0;
        for (const std::vector<float> &values : plain)
            sum += values[std::size_t(frame) % values.size()];
        sink = sink + sum;
    });

    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "sync.rocket";
    const std::filesystem::path copy = std::filesystem::path(folder.path().toStdString()) / "copy.rocket";
    const double write = medianMs(7, [&](int) { tracks.write(file); });
    const double read = medianMs(7, [&](int) { sink = sink + SyncTracks::read(file).tracks().size(); });
    const double copyBytes = medianMs(7, [&](int) {
        QFile::remove(QString::fromStdString(copy.string()));
        QFile::copy(QString::fromStdString(file.string()), QString::fromStdString(copy.string()));
    });
    // The floor of any reading by pugixml: its parse, in place and as the reader asks
    // for it, of the file's bytes already in memory; a fresh copy of them for each run.
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
    std::string buffer;
    const double parse = medianMs(7, [&] { buffer = bytes; }, [&](int) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer_inplace(
            buffer.data(), buffer.size() + 1, pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
        sink = sink + (result ? 1 : 0);
    });
    const bool same = SyncTracks::read(file) == tracks;

    std::printf("%d tracks x %d keys, %.1f MB file, %s after a round trip\n", trackCount, keyCount,
                std::filesystem::file_size(file) / 1e6, same ? "equal" : "NOT EQUAL");
    std::printf("%-52s %10s\n", "", "median");
    std::printf("%-52s %10.4f ms\n", "bare pass: one float of each track (baseline)", bare);
    std::printf("%-52s %10.4f ms  (%.1f x baseline, aim <= 0.05 ms)\n", "valueAt of every track for one frame", perFrame,
                perFrame / bare);
    std::printf("%-52s %10.4f ms  (%.1f x baseline, aim <= 0.05 ms)\n", "the store's values by handle for one frame",
                perFrameStore, perFrameStore / bare);
    std::printf("%-52s %10.4f ms  (%.1f x baseline)\n", "the same, each name looked up again first", perFrameByName,
                perFrameByName / bare);
    std::printf("%-52s %10.4f ms\n", "a key's copy for the window: every track", copyAll);
    std::printf("%-52s %10.4f ms  (%.3f x every track)\n", "a key's copy for the window: its track alone", copyOne,
                copyOne / copyAll);
    std::printf("%-52s %10.1f ms\n", "copying the file's bytes (baseline)", copyBytes);
    std::printf("%-52s %10.1f ms\n", "pugixml's parse of the bytes alone (baseline)", parse);
    std::printf("%-52s %10.1f ms  (%.1f x copy, %.2f x parse, aim <= 100 ms)\n", "reading the sync file", read,
                read / copyBytes, read / parse);
    std::printf("%-52s %10.1f ms  (%.1f x copy, aim <= 100 ms)\n", "writing the sync file", write, write / copyBytes);
    return same ? 0 : 1;
}
