/*
 * Reads the score line by line, filling the tables of chords, patterns and mix settings and
 * collecting the play lines. Only when the whole file is in are the play lines expanded into
 * notes, so they may come before the patterns, chords or tempo they rely on. Expansion walks the
 * steps of the bars played, looks up the pitches of each and closes a note when the next step that
 * is not a hold arrives. The notes are sorted last.
 */
#include "score.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// Must stay in the order of the Sound enumeration, because an index found here is cast straight to
// a Sound.
constexpr std::array<std::string_view, SoundCount> SoundNames
    = {"kick", "snare", "hat", "openhat", "bass", "pad", "lead", "riser"};
// Steps written as single characters, which may be run together ("x...x...").
constexpr std::string_view ShortSteps = ".-xrRc";

std::vector<std::string> words(const std::string &text)
{
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

// A note name such as A4, C#5 or Bb3 as a frequency (equal temperament, A4 = 440 Hz).
std::optional<double> noteFrequency(const std::string &name)
{
    static constexpr std::string_view Letters = "CDEFGAB";
    static constexpr int Semitones[] = {0, 2, 4, 5, 7, 9, 11};
    if (name.size() < 2 || Letters.find(name[0]) == std::string_view::npos)
        return std::nullopt;
    int semitone = Semitones[Letters.find(name[0])];
    std::size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    // Exactly one octave digit must end the name; the size is tested first, so a name that stops
    // at its accidental is refused before the digit is read.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '9')
        return std::nullopt;
    // A4 gives 12 * 5 + 9 = 69 and Bb3 gives 12 * 4 + 10 = 58, about 233 Hz. A flat may cross the
    // octave: Cb4 is 59, the same as B3.
    const int midi = 12 * (name[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

bool isStep(const std::string &step)
{
    return (step.size() == 1 && ShortSteps.find(step[0]) != std::string_view::npos) || noteFrequency(step);
}

}

Score::Score(const std::filesystem::path &file)
    : _file(file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error(file.string() + ": cannot open: " + std::strerror(errno));
    std::vector<Play> plays;
    std::string pattern;
    int number = 0;
    for (std::string line; std::getline(in, line);)
        _read(line, ++number, pattern, plays);
    if (_bars == 0)
        _fail(number, "no \"bars\" line");
    for (const Play &play : plays)
        _addNotes(play);
    // Stable, so notes starting on the same sample keep the order of their play lines.
    std::ranges::stable_sort(_notes, {}, &Note::start);
}

std::int64_t Score::length() const
{
    // Bars count from 0, so the start of bar number _bars is the end of the last one.
    return _grid.barStart(_bars) + std::llround(_tail * SampleRate);
}

void Score::_read(const std::string &text, int number, std::string &pattern, std::vector<Play> &plays)
{
    std::string line = text.substr(0, text.find('#'));
    std::vector<std::string> steps;
    if (const auto bar = line.find('|'); bar != std::string::npos) {
        for (const std::string &word : words(line.substr(bar + 1))) {
            // A word made only of short steps is split into its characters, so "x..x" is four
            // steps; any other word must be one note name.
            if (word.find_first_not_of(ShortSteps) == std::string::npos) {
                for (char step : word)
                    steps.emplace_back(1, step);
            } else if (isStep(word)) {
                steps.push_back(word);
            } else {
                _fail(number, "\"" + word + "\" is no step");
            }
        }
        line.resize(bar);
    }
    const std::vector<std::string> w = words(line);
    // Nothing before the bar sign: the steps continue the pattern opened above. A blank line
    // returns early and leaves that pattern open.
    if (w.empty()) {
        if (steps.empty())
            return;
        if (pattern.empty())
            _fail(number, "steps outside a pattern");
        auto &target = _patterns[pattern];
        target.insert(target.end(), steps.begin(), steps.end());
        return;
    }
    // Any line with a keyword closes the open pattern; only the pattern branch below opens one
    // again.
    pattern.clear();
    const std::string &key = w[0];
    const auto value = [&](std::size_t index) {
        if (index >= w.size())
            _fail(number, "\"" + key + "\" needs more values");
        try {
            std::size_t used = 0;
            const double parsed = std::stod(w[index], &used);
            // std::stod stops at the first character it cannot use, so "12x" would pass as 12
            // without this test. What it throws is swallowed, to be reported below with the line
            // number.
            if (used == w[index].size())
                return parsed;
        } catch (const std::exception &) {
        }
        _fail(number, "\"" + w[index] + "\" is no number");
    };
    const auto sound = [&](const std::string &name) {
        for (int i = 0; i < SoundCount; ++i) {
            if (SoundNames[i] == name)
                return Sound(i);
        }
        _fail(number, "no instrument is called \"" + name + "\"");
    };

    if (key == "tempo") {
        // Whole beats per minute keep the grid exact in integers.
        const double tempo = value(1);
        if (tempo < 1.0 || tempo > 1000.0 || tempo != std::floor(tempo))
            _fail(number, "the tempo must be a whole number of beats per minute");
        _grid = Grid(int(tempo), SampleRate);
    } else if (key == "bars") {
        const double bars = value(1);
        if (bars < 1.0 || bars > 10000.0 || bars != std::floor(bars))
            _fail(number, "the piece needs a whole number of bars");
        _bars = int(bars);
    } else if (key == "tail") {
        _tail = value(1);
        if (_tail < 0.0 || _tail > 60.0)
            _fail(number, "the tail lasts 0 to 60 seconds");
    } else if (key == "section" && w.size() == 3) {
        const auto [first, last] = _barRange(w[2], number);
        _sections.push_back({w[1], first, last});
    } else if (key == "chord" && w.size() >= 4) {
        // The first note is the root, kept apart for the r and R steps; the rest form the voicing
        // that c plays. With A2 A3 C4 E4 the root is A2 and the voicing three notes.
        Chord chord;
        for (std::size_t i = 2; i < w.size(); ++i) {
            const auto frequency = noteFrequency(w[i]);
            if (!frequency)
                _fail(number, "\"" + w[i] + "\" is no note");
            (i == 2 ? chord.root : chord.voicing.emplace_back()) = *frequency;
        }
        _chords[w[1]] = chord;
    } else if (key == "chords" && w.size() >= 3) {
        const auto [first, last] = _barRange(w[1], number);
        for (int bar = first; bar <= last; ++bar) {
            // The names repeat over the range: two names over bars 0-3 give first, second, first,
            // second. Unlike patterns, chords must be defined before the line that uses them, and
            // a later line overrides the bars it covers.
            const std::string &name = w[2 + (bar - first) % (w.size() - 2)];
            if (!_chords.contains(name))
                _fail(number, "no chord is called \"" + name + "\"");
            _barChords[bar] = name;
        }
    } else if (key == "pattern" && w.size() == 2) {
        pattern = w[1];
        // Replaces an earlier pattern of the same name; steps on this line begin it, and it may be
        // empty until the next lines fill it.
        _patterns[pattern] = steps;
    } else if (key == "mix" && w.size() % 2 == 0) {
        // Edits the stored settings in place, so those not named keep their value from an earlier
        // line or the default.
        Mix &mix = _mix[int(sound(w[1]))];
        for (std::size_t i = 2; i < w.size(); i += 2) {
            const double setting = value(i + 1);
            if (w[i] == "gain")
                mix.gain = setting;
            else if (w[i] == "pan")
                mix.pan = setting;
            else if (w[i] == "echo")
                mix.echo = setting;
            else if (w[i] == "duck")
                mix.duck = setting;
            else
                _fail(number, "the mix has no \"" + w[i] + "\"");
        }
    } else if (key == "play" && (w.size() == 4 || ((w.size() == 6 || w.size() == 7) && w[4] == "level"))) {
        const auto [first, last] = _barRange(w[2], number);
        // One level holds throughout; a second makes a ramp from the first to it.
        const double from = w.size() > 4 ? value(5) : 1.0;
        plays.push_back({number, sound(w[1]), first, last, w[3], from, w.size() > 6 ? value(6) : from});
    } else {
        _fail(number, "cannot read \"" + line + "\"");
    }
    if (!steps.empty() && key != "pattern")
        _fail(number, "steps outside a pattern");
}

std::pair<int, int> Score::_barRange(const std::string &text, int line) const
{
    const auto whole = [&](const std::string &part) {
        // Digits only, and at most six of them, which keeps std::stoi from overflowing.
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos)
            _fail(line, "\"" + text + "\" is no bar range");
        return std::stoi(part);
    };
    const auto dash = text.find('-');
    const int first = whole(text.substr(0, dash));
    const int last = dash == std::string::npos ? first : whole(text.substr(dash + 1));
    if (last < first)
        _fail(line, "\"" + text + "\" is no bar range");
    return {first, last};
}

// The order matters: x and named notes return before the chord lookup, so only r, R and c need a
// chord in their bar. Rests and holds never get here, as _addNotes skips them. R is an octave
// above r.
std::vector<double> Score::_pitches(const std::string &step, int bar, int line) const
{
    if (step == "x")
        return {};
    if (const auto frequency = noteFrequency(step))
        return {*frequency};
    const auto chord = _barChords.find(bar);
    if (chord == _barChords.end())
        _fail(line, "bar " + std::to_string(bar) + " has no chord");
    const Chord &notes = _chords.at(chord->second);
    if (step == "c")
        return notes.voicing;
    return {step == "R" ? 2.0 * notes.root : notes.root};
}

void Score::_addNotes(const Play &play)
{
    const auto pattern = _patterns.find(play.pattern);
    if (pattern == _patterns.end() || pattern->second.empty())
        _fail(play.line, "no pattern is called \"" + play.pattern + "\"");
    // The last bar of an 8-bar piece is 7.
    if (play.lastBar >= _bars)
        _fail(play.line, "the piece has only " + std::to_string(_bars) + " bars");
    const std::vector<std::string> &steps = pattern->second;
    const std::int64_t first = std::int64_t(play.firstBar) * Grid::StepsPerBar;
    const std::int64_t end = std::int64_t(play.lastBar + 1) * Grid::StepsPerBar;
    // The note still being held. Its length is unknown until something ends it, so it joins _notes
    // only on release.
    std::optional<Note> sounding;
    const auto release = [&](std::int64_t step) {
        if (sounding) {
            sounding->length = _grid.stepStart(step) - sounding->start;
            _notes.push_back(*sounding);
            sounding.reset();
        }
    };
    for (std::int64_t step = first; step < end; ++step) {
        // The pattern starts afresh at the first bar of the range and repeats to its end, cut off
        // there if it does not fit evenly.
        const std::string &symbol = steps[std::size_t(step - first) % steps.size()];
        // A hold lets the sounding note run on, so "x--." gives one note three steps long. After a
        // rest there is nothing to hold and it stays silent.
        if (symbol == "-")
            continue;
        release(step);
        if (symbol == ".")
            continue;
        // Runs from 0 up to just short of 1, so a ramp from 0 to 1 is at 0.5 halfway and the last
        // step stays a little below the final level.
        const double progress = double(step - first) / double(end - first);
        const int bar = int(step / Grid::StepsPerBar);
        sounding = Note{play.sound, _grid.stepStart(step), 0, _pitches(symbol, bar, play.line),
                        play.from + (play.to - play.from) * progress};
    }
    // A note held to the end of the range stops there and does not run into the next bar.
    release(end);
}

// Throws out of the constructor, so no half-read score is ever left to use.
void Score::_fail(int line, const std::string &why) const
{
    throw std::runtime_error(_file.string() + ":" + std::to_string(line) + ": " + why);
}
