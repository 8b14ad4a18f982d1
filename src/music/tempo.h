#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>

// The music's tempo: how fast its beats come and how many make a bar. Debug mode counts
// beats and steps by beats and bars with it, and the timeline draws the bars; all of
// them are handed the same value, made in one place. The sync tracks divide each beat
// into rowsPerBeat rows.
struct Tempo
{
    double beatsPerMinute = 122.0;
    int beatsPerBar = 4;
    int rowsPerBeat = 8;

    // The fastest tempo and the finest rows a production.ini may ask for: beyond any music,
    // and few enough rows a second (at most 10000 / 60 * 4096) for any time to have a row.
    static constexpr double LargestBeatsPerMinute = 10000.0;
    static constexpr int LargestRowsPerBeat = 4096;

    // The production's tempo from its production.ini: "bpm" (a positive number up to
    // LargestBeatsPerMinute) and "rows_per_beat" (a positive integer up to
    // LargestRowsPerBeat); a missing file or key keeps fallback's (the
    // sync file's own tempo, where it states one, or the default).
    // Throws std::runtime_error naming the file and the key of a value that is not one.
    static Tempo read(const std::filesystem::path &ini);
    static Tempo read(const std::filesystem::path &ini, const Tempo &fallback);

    // Whether beats and bars can be counted at all: a zero or negative tempo has none.
    bool isValid() const { return beatsPerMinute > 0.0 && beatsPerBar > 0; }
    double secondsPerBeat() const { return 60.0 / beatsPerMinute; }
    double secondsPerBar() const { return beatsPerBar * 60.0 / beatsPerMinute; }
    // The beat playing at seconds, counted from 0 at the start: the beat that has begun,
    // never the next one.
    int beatAt(double seconds) const { return static_cast<int>(std::floor(seconds / 60.0 * beatsPerMinute)); }
    // The sync tracks' row playing at seconds of the music. The position between two rows
    // is kept, so interpolated tracks move every frame rather than once a row.
    double rowAt(double seconds) const { return seconds * beatsPerMinute / 60.0 * rowsPerBeat; }
    // The current row at seconds: the one the position is in (rowAt rounded down), never
    // below 0. Every edit "at the current row" keys this one, and the status line names it:
    // it is the row whose key the picture shows at seconds, so a key set there shows at
    // once rather than when the music reaches the next row.
    int currentRow(double seconds) const
    {
        const double row = rowAt(seconds);
        return std::isfinite(row) && row > 0.0 ? int(std::min(std::floor(row), double(std::numeric_limits<int>::max())))
                                               : 0;
    }
    // When row plays, in seconds: the inverse of rowAt.
    double secondsAt(double row) const { return row / rowsPerBeat * 60.0 / beatsPerMinute; }

    bool operator==(const Tempo &other) const = default;
};
