#pragma once

#include "grid.h"
#include "note.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The piece as its score file writes it: tempo and length, the chords of the bars, named
// step patterns, and the bars in which each instrument plays which pattern, turned into
// notes on the sample grid. Also the sections (for the listing) and each instrument's place
// in the mix. The file's format is described at the top of tools/synth/score.txt.
class Score
{
public:
    struct Section {
        std::string name;
        int firstBar;
        int lastBar;
    };
    // gain: level; pan: -1 left to 1 right; echo: share sent to the echo; duck: how deep it
    // dips under each kick.
    struct Mix {
        double gain = 1.0;
        double pan = 0.0;
        double echo = 0.0;
        double duck = 0.0;
    };

    static constexpr int SampleRate = 44100;

    // Throws std::runtime_error naming the file and line of anything it cannot read.
    explicit Score(const std::filesystem::path &file);

    const Grid &grid() const { return _grid; }
    int bars() const { return _bars; }
    // Samples in the rendered piece: all bars and the tail in which the last notes ring out.
    std::int64_t length() const;
    const std::vector<Section> &sections() const { return _sections; }
    // Every note of the piece, in the order they start.
    const std::vector<Note> &notes() const { return _notes; }
    const Mix &mix(Sound sound) const { return _mix[int(sound)]; }

private:
    struct Chord {
        double root;
        std::vector<double> voicing;
    };
    struct Play {
        int line;
        Sound sound;
        int firstBar;
        int lastBar;
        std::string pattern;
        double from;
        double to;
    };

    void _read(const std::string &line, int number, std::string &pattern, std::vector<Play> &plays);
    void _addNotes(const Play &play);
    std::vector<double> _pitches(const std::string &step, int bar, int line) const;
    std::pair<int, int> _barRange(const std::string &text, int line) const;
    [[noreturn]] void _fail(int line, const std::string &why) const;

    std::filesystem::path _file;
    Grid _grid{120, SampleRate};
    int _bars = 0;
    double _tail = 0.0;
    std::vector<Section> _sections;
    std::map<std::string, Chord> _chords;
    std::map<int, std::string> _barChords;
    std::map<std::string, std::vector<std::string>> _patterns;
    std::array<Mix, SoundCount> _mix{};
    std::vector<Note> _notes;
};
