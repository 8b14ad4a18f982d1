/*
 * Turns the text of a passes.ini into a checked list of render passes, answers how those passes
 * feed one another, and writes the list back as text. parse() goes through the lines once, filling
 * the pass of the latest section, then through the finished list, because a channel may name a
 * pass declared further down. The questions about previous frames and mipmaps rely on the pass
 * indexes this second stage stores in the channels. The word tables serve both reading and
 * writing, so parse() and text() agree on spelling. The first fault found ends parsing with an
 * exception.
 */
#include "render/passlist.h"

#include "common/folderboundary.h"
#include "common/textfile.h"
#include "common/textlines.h"
#include "common/textscanner.h"
#include "render/channelwords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Strips spaces and tabs only. Text made of nothing else gives an empty string, which parse()
// treats as a blank line.
std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// A comment runs from ';' or '#' at the start of a line, or after a space, to its end.
std::string withoutComment(const std::string &line)
{
    // Requiring a blank before the mark lets a value contain one: "a#1.png" stays whole, while
    // "a.png #1" is cut to "a.png ", whose last space trimmed() then removes.
    for (std::size_t i = 0; i < line.size(); ++i)
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// None unless the whole text is one number that fits an int, so "12px" and "99999999999" both
// fail. A leading '-' is accepted, so callers that need a range check it themselves.
std::optional<int> wholeNumber(const std::string &text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "0.5", "1" or ".25": digits with a point, if any, between digits or before them.
std::optional<double> decimal(const std::string &text)
{
    // The scanner settles the form first, since from_chars alone would also take a sign, an
    // exponent or "inf".
    TextScanner scan(text);
    const bool whole = !scan.readDigits().empty();
    // A point must have digits after it: "5." is refused here, ".25" passes.
    if (scan.skip('.') && scan.readDigits().empty())
        return std::nullopt;
    // Without leading digits or a point the scanner has not moved: this catches empty text and
    // text such as "x".
    if (!whole && scan.position() == 0)
        return std::nullopt;
    if (!scan.atEnd())
        return std::nullopt;
    // from_chars rather than stod, which throws for digits beyond a double's range.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A fraction in the digits decimal() reads back to the same double.
std::string decimalText(double value)
{
    // Fixed notation is needed because decimal() refuses exponents. The smallest doubles then take
    // over 320 characters, which is why the buffer is this large.
    char digits[400];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(digits, end) : std::to_string(value);
}

// The name of "[ name ]": what the brackets hold without the spaces around it; none for a
// line that is not one.
std::optional<std::string> sectionName(const std::string &line)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    std::string_view inside = std::string_view(line).substr(1, line.size() - 2);
    // An inner ']' means the line is no section, so "[a]=[b]" goes on to be read as a key and a
    // value.
    if (inside.find(']') != std::string_view::npos)
        return std::nullopt;
    while (!inside.empty() && TextScanner::isSpace(inside.front()))
        inside.remove_prefix(1);
    while (!inside.empty() && TextScanner::isSpace(inside.back()))
        inside.remove_suffix(1);
    return std::string(inside);
}

// With blanks and brackets excluded, a name can be written back by text() between brackets or
// after a channel's word without becoming ambiguous.
bool isPassNameChar(char c)
{
    return TextScanner::isLetter(c) || TextScanner::isDigit(c) || c == '_' || c == '-';
}

// The two numbers of "640x360" or "1/2", as written; none unless text is digits, the
// separator and digits.
std::optional<std::pair<std::string, std::string>> numberPair(const std::string &text, char separator)
{
    // The numbers stay text so that form and range are judged apart: "99999999999x1" is a pair
    // here, and parse() then reports its size as out of range.
    TextScanner scan(text);
    const std::string first(scan.readDigits());
    if (first.empty() || !scan.skip(separator))
        return std::nullopt;
    const std::string second(scan.readDigits());
    if (second.empty() || !scan.atEnd())
        return std::nullopt;
    return std::make_pair(first, second);
}

// "channel2" and "channel2.filter": the channel's digits and the property, empty for the
// channel itself; none for any other key.
std::optional<std::pair<std::string, std::string>> channelKey(const std::string &key)
{
    TextScanner scan(key);
    if (!scan.skip("channel"))
        return std::nullopt;
    // The number's range is left to parse(), so "channel7" is a channel key here and gets a
    // message about the channels there are, not one about an unknown key.
    const std::string digits(scan.readDigits());
    if (digits.empty())
        return std::nullopt;
    if (scan.atEnd())
        return std::make_pair(digits, std::string());
    if (!scan.skip('.'))
        return std::nullopt;
    const std::string property(scan.rest());
    // An unknown property, or none after the point as in "channel2.", makes the whole key unknown.
    if (property != "filter" && property != "wrap" && property != "flip")
        return std::nullopt;
    return std::make_pair(digits, property);
}

// One row of a table that ties a word of the file to its value. wordOf() looks up by word,
// textOf() by value, and wordList() names the words in messages.
template <typename Value>
struct Word
{
    const char *text;
    Value value;
};

// The match is exact, including case: "Linear" is not "linear".
template <typename Value, std::size_t N>
std::optional<Value> wordOf(const std::string &text, const Word<Value> (&words)[N])
{
    for (const auto &word : words)
        if (text == word.text)
            return word.value;
    return std::nullopt;
}

// Joins the words for a message: the last one follows " or ", the others a comma, giving "nearest,
// linear or mipmap".
template <typename Value, std::size_t N>
std::string wordList(const Word<Value> (&words)[N])
{
    std::string list;
    for (std::size_t i = 0; i < N; ++i)
        list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i].text);
    return list;
}

// Gives the first row with the value, or an empty string when the table has no row for it, as with
// Wrap::Mirror in Wraps.
template <typename Value, std::size_t N>
const char *textOf(Value value, const Word<Value> (&words)[N])
{
    for (const auto &word : words)
        if (word.value == value)
            return word.text;
    return "";
}

const Word<PassList::Filter> Filters[] = {
    {"nearest", PassList::Filter::Nearest}, {"linear", PassList::Filter::Linear}, {"mipmap", PassList::Filter::Mipmap}};
const Word<PassList::Wrap> Wraps[] = {{"clamp", PassList::Wrap::Clamp}, {"repeat", PassList::Wrap::Repeat}};
const Word<PassList::Format> Formats[] = {
    {"rgba8", PassList::Format::Rgba8}, {"rgba16f", PassList::Format::Rgba16F}, {"rgba32f", PassList::Format::Rgba32F}};
// Two spellings for each answer, and the message for a bad one mentions only yes and no.
const Word<bool> Answers[] = {{"yes", true}, {"no", false}, {"true", true}, {"false", false}};
// The value is what goes into Pass::once, hence false for "every frame".
const Word<bool> Runs[] = {{"every frame", false}, {"once", true}};

// Where a fault is: "passes.ini:12: " before what is wrong.
class Faults
{
public:
    explicit Faults(std::string file) : _file(std::move(file)) {}

    // Being noreturn, it ends the branch it is called from: parse() reads an optional right after
    // the check that called this, without an else.
    [[noreturn]] void at(int line, const std::string &what) const
    {
        throw std::runtime_error(_file + ":" + std::to_string(line) + ": " + what);
    }

private:
    std::string _file;
};

// A path of the production's folder, refused when it leads outside it.
bool staysInside(const std::string &name)
{
    const fs::path path(name);
    if (path.is_absolute())
        return false;
    // Normalizing first judges where the path ends up: "a/../b.frag" becomes "b.frag" and passes,
    // while "a/../../b.frag" becomes "../b.frag" and is refused. An empty name is refused too.
    // This looks at the text alone; links on disk are followed at the end of parse().
    const fs::path normal = path.lexically_normal();
    return !normal.empty() && *normal.begin() != "..";
}

} // namespace

Resolution PassList::Size::of(Resolution output) const
{
    switch (kind) {
    case Kind::Output:
        return output;
    case Kind::Fraction:
        // Rounds to the nearest pixel, halves upwards: half of 641 is 320.5 and gives 321. A small
        // fraction of a small output can round to 0, which the minimum of 1 prevents.
        return {std::max(1, int(std::lround(output.first * fraction))),
                std::max(1, int(std::lround(output.second * fraction)))};
    case Kind::Fixed:
        return fixed;
    }
    return output;
}

PassList::PassList(std::vector<Pass> passes, std::optional<int> history, Channels channels,
                   std::vector<std::string> reportedNames)
    : _passes(std::move(passes))
    , _history(history)
    , _channels(channels)
    , _reportedNames(std::move(reportedNames))
{
    // A negative program means the pass runs its own, so it takes the pass's index. Numbers the
    // caller set are kept, which is how passes come to share a program.
    for (std::size_t i = 0; i < _passes.size(); ++i)
        if (_passes[i].program < 0)
            _passes[i].program = int(i);
    // Names handed in replace the passes' names altogether; they are not merged with them.
    if (_reportedNames.empty())
        for (const Pass &pass : _passes)
            _reportedNames.push_back(pass.name);
}

// The highest program number plus one, so shared programs count once: passes running 0, 0 and 1
// give 2. An empty list gives 0.
int PassList::programCount() const
{
    int count = 0;
    for (const Pass &pass : _passes)
        count = std::max(count, pass.program + 1);
    return count;
}

std::optional<PassList> PassList::read(const fs::path &folder)
{
    const fs::path file = folder / FileName;
    // The boundary check comes before the file is opened. A missing file is let through here
    // because it is a normal case, answered just below with no list.
    FolderBoundary(folder).require(FileName, FileName, FolderBoundary::Missing::Allowed);
    std::error_code error;
    // With an error code, exists() returns false instead of throwing, so a failed query also
    // counts as no file.
    if (!fs::exists(file, error))
        return std::nullopt;
    return parse(readTextFile(file), folder, FileName);
}

// The first stage checks what one line can show; whatever depends on other passes, or on links in
// the folder, waits until all lines are read. A key given twice in a section overwrites the
// earlier value.
PassList PassList::parse(const std::string &text, const fs::path &folder, const std::string &file)
{
    const Faults fault(file);
    std::vector<Pass> passes;
    std::optional<int> history;
    // The line where each pass's shader was named, for the faults found afterwards.
    std::vector<int> shaderLines;
    std::map<std::string, int> channelKinds;
    int number = 0;
    for (const std::string &raw : splitLines(text, CarriageReturn::Drop)) {
        // Counted before blank and comment lines are skipped, so messages give the line as an
        // editor shows it, starting at 1.
        ++number;
        const std::string line = trimmed(withoutComment(raw));
        if (line.empty())
            continue;
        // Sections are tried before keys, so "[a=b]" is reported as a bad pass name and not taken
        // for a key "[a".
        if (const std::optional<std::string> section = sectionName(line)) {
            const std::string &name = *section;
            if (!TextScanner::consistsOf(name, isPassNameChar))
                fault.at(number, "the pass name \"" + name + "\" may hold only letters, digits, '_' and '-'");
            // Names must be unique because channels refer to passes by name, and the search
            // further down takes the first match.
            for (const Pass &pass : passes)
                if (pass.name == name)
                    fault.at(number, "a second pass named \"" + name + "\" (the first is on line " +
                                         std::to_string(pass.line) + ")");
            Pass pass;
            pass.name = name;
            pass.line = number;
            passes.push_back(pass);
            shaderLines.push_back(0);
            continue;
        }
        // Only the first '=' splits the line, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            fault.at(number, "\"" + line + "\" is neither a [pass] nor a key = value");
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));

        // Settings before the first section belong to the whole list. Once a section has begun,
        // "history" falls through to the unknown keys.
        if (passes.empty()) {
            if (key != "history")
                fault.at(number, "\"" + key + "\" belongs in a [pass]; before the first one only history is set");
            if (value == "all") {
                // No number stands for all frames, the same state as when the key is absent; this
                // also undoes a number from an earlier line.
                history.reset();
            } else {
                const auto frames = wholeNumber(value);
                if (!frames || *frames < 0)
                    fault.at(number, "history \"" + value + "\" is not a number of frames (0 or more) or all");
                history = *frames;
            }
            continue;
        }

        // The reference holds for this line only: a later section grows the vector and may move
        // its passes.
        Pass &pass = passes.back();
        if (key == "shader") {
            if (value.empty() || !staysInside(value))
                fault.at(number, "the shader \"" + value + "\" is not a file of the production's folder");
            pass.shader = fs::path(value).lexically_normal();
            shaderLines.back() = number;
        } else if (key == "size") {
            // Built afresh from the defaults, so a second size line leaves nothing of the first
            // behind.
            Size size;
            if (value == "output") {
                size.kind = Size::Kind::Output;
            } else if (const auto fixed = numberPair(value, 'x')) {
                const auto width = wholeNumber(fixed->first);
                const auto height = wholeNumber(fixed->second);
                // wholeNumber() gives none for digits too large for an int, so those are refused
                // here along with 0 and anything above 16384.
                if (!width || !height || *width < 1 || *height < 1 || *width > 16384 || *height > 16384)
                    fault.at(number, "the size \"" + value + "\" must be 1 to 16384 pixels each way");
                size.kind = Size::Kind::Fixed;
                size.fixed = {*width, *height};
            } else if (const auto parts = numberPair(value, '/')) {
                const auto over = wholeNumber(parts->first);
                const auto under = wholeNumber(parts->second);
                // A zero divisor is refused before the division below. "3/2" fails because a pass
                // may not be larger than the output; "1/1" is the limit.
                if (!over || !under || *under == 0 || *over == 0 || *over > *under)
                    fault.at(number, "the size \"" + value + "\" is not a fraction of the output up to 1/1");
                size.kind = Size::Kind::Fraction;
                // The cast keeps this from being integer division, which would make 1/2 zero
                // instead of 0.5.
                size.fraction = double(*over) / *under;
            } else if (const auto fraction = decimal(value)) {
                if (*fraction <= 0.0 || *fraction > 1.0)
                    fault.at(number, "the size \"" + value + "\" is not a fraction of the output above 0 and up to 1");
                size.kind = Size::Kind::Fraction;
                size.fraction = *fraction;
            } else {
                fault.at(number, "the size \"" + value + "\" is not output, a fraction such as 1/2, or WIDTHxHEIGHT");
            }
            pass.size = size;
        } else if (key == "format") {
            const auto format = wordOf(value, Formats);
            if (!format)
                fault.at(number, "the format \"" + value + "\" is not " + wordList(Formats));
            pass.format = *format;
        } else if (key == "run") {
            const auto once = wordOf(value, Runs);
            if (!once)
                fault.at(number, "run \"" + value + "\" is not " + wordList(Runs));
            pass.once = *once;
        } else if (const auto channelAndProperty = channelKey(key)) {
            const auto &[digits, property] = *channelAndProperty;
            const auto index = wholeNumber(digits);
            // The digits carry no sign, so only the upper bound needs a check. Digits too large
            // for an int give no index and fail here too.
            if (!index || *index >= ChannelCount)
                fault.at(number, "channel" + digits + ": a pass has the channels 0 to 3");
            Channel &channel = pass.channels[*index];
            if (property.empty()) {
                channel.line = number;
                // The first blank parts the word from its argument, so an image path may itself
                // contain spaces. "music" has no blank: the whole value is the word and the name
                // stays empty.
                const auto space = value.find_first_of(" \t");
                const std::string kind = value.substr(0, space);
                const std::string name = space == std::string::npos ? std::string() : trimmed(value.substr(space));
                const ChannelWord *word = ChannelWords::find(kind);
                // The word must have an argument exactly when it takes one: "music" passes, while
                // "music x" and a bare "pass" are both refused.
                if (!word || (word->argument == ChannelWords::Argument::None) != name.empty())
                    fault.at(number, key + " \"" + value + "\" is not " + ChannelWords::usage());
                if (word->argument == ChannelWords::Argument::File && !staysInside(name))
                    fault.at(number, "the image \"" + name + "\" is not a file of the production's folder");
                // Only kind and name change here; filter, wrap and flip are kept, so those lines
                // may stand before or after this one. A pass's name is not looked up yet, as its
                // section may follow.
                channel.kind = word->kind;
                channel.name = name;
            } else if (property == "filter") {
                const auto filter = wordOf(value, Filters);
                if (!filter)
                    fault.at(number, key + " \"" + value + "\" is not " + wordList(Filters));
                channel.filter = *filter;
            } else if (property == "wrap") {
                const auto wrap = wordOf(value, Wraps);
                if (!wrap)
                    fault.at(number, key + " \"" + value + "\" is not " + wordList(Wraps));
                channel.wrap = *wrap;
            } else {
                const auto flip = wordOf(value, Answers);
                if (!flip)
                    fault.at(number, key + " \"" + value + "\" is not yes or no");
                channel.flip = *flip;
            }
        } else {
            fault.at(number, "unknown key \"" + key +
                                 "\": a pass has shader, size, format, run and channel0 to channel3");
        }
    }

    if (passes.empty())
        fault.at(std::max(number, 1), "no pass is declared: at least one [pass] with its shader draws the picture");
    // Every file a pass names lies in the folder once its links are followed, as includes do.
    const FolderBoundary boundary(folder);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        Pass &pass = passes[i];
        // There is no shader line to point at, so the message gives the line of the section.
        if (pass.shader.empty())
            fault.at(pass.line, "the pass \"" + pass.name + "\" names no shader (shader = FILE)");
        if (const auto found = boundary.fault(pass.shader); found != FolderBoundary::Fault::None)
            fault.at(shaderLines[i], "the shader \"" + pass.shader.generic_string() + "\" of the pass \"" +
                                         pass.name + "\" " + boundary.text(found));
        for (Channel &channel : pass.channels) {
            if (channel.kind == Channel::Kind::Pass) {
                // The name becomes an index, which stays valid because the list no longer grows.
                // Finding the pass itself or a later one is allowed, and means reading a previous
                // frame.
                const auto feeding = std::find_if(passes.begin(), passes.end(),
                                                   [&](const Pass &other) { return other.name == channel.name; });
                if (feeding == passes.end())
                    fault.at(channel.line, "no pass is named \"" + channel.name + "\"");
                channel.pass = int(feeding - passes.begin());
            } else if (channel.kind == Channel::Kind::Image) {
                if (const auto found = boundary.fault(channel.name); found != FolderBoundary::Fault::None)
                    fault.at(channel.line, "the image \"" + channel.name + "\" " + boundary.text(found));
            }
        }
    }
    const Pass &last = passes.back();
    if (last.once)
        fault.at(last.line, "the last pass, \"" + last.name + "\", runs once: the last pass draws the picture every frame");
    // A size equal to the output, such as "1" or "1/1", is still a fraction and is refused; only
    // "output" or no size line passes.
    if (last.size.kind != Size::Kind::Output)
        fault.at(last.line, "the last pass, \"" + last.name + "\", draws the picture at the output's size: it takes no size");
    // This has to follow the loop that fills in channel.pass, which is -1 until then. The last
    // pass's own channels are checked too, so a lone pass cannot read its previous frame.
    for (const Pass &pass : passes)
        for (const Channel &channel : pass.channels)
            if (channel.kind == Channel::Kind::Pass && channel.pass == int(passes.size()) - 1)
                fault.at(channel.line, "no channel reads the last pass, \"" + last.name +
                                           "\": it draws the picture; let an earlier pass draw what is read again");
    return PassList(std::move(passes), history);
}

bool PassList::readsPreviousFrames() const
{
    for (std::size_t i = 0; i < _passes.size(); ++i)
        if (keepsPreviousFrame(int(i)))
            return true;
    return false;
}

bool PassList::keepsTwoPictures(int pass) const
{
    const Pass &declared = _passes[std::size_t(pass)];
    // keepsPreviousFrame() answers false for a pass that runs once, so one that reads itself has
    // to be found separately here.
    const bool readsItself = std::any_of(declared.channels.begin(), declared.channels.end(), [&](const Channel &channel) {
        return channel.kind == Channel::Kind::Pass && channel.pass == pass;
    });
    return keepsPreviousFrame(pass) || (declared.once && readsItself);
}

// Looks at readers before and after the pass alike: one mipmap filter anywhere is enough for the
// target to need its smaller levels.
bool PassList::readWithMipmaps(int pass) const
{
    for (const Pass &reader : _passes)
        for (const Channel &channel : reader.channels)
            if (channel.kind == Channel::Kind::Pass && channel.pass == pass && channel.filter == Filter::Mipmap)
                return true;
    return false;
}

bool PassList::keepsPreviousFrame(int target) const
{
    // A pass that runs once keeps its one picture: nothing is previous to it.
    if (_passes[target].once)
        return false;
    // Readers up to and including the target run before it has drawn this frame, so they see its
    // last picture. With passes 0, 1 and 2, pass 0 reading 1 needs the previous frame, while pass
    // 2 reading 1 gets this frame's and is not looked at.
    for (int reader = 0; reader <= target; ++reader)
        for (const Channel &channel : _passes[reader].channels)
            if (channel.kind == Channel::Kind::Pass && channel.pass == target)
                return true;
    return false;
}

// Settings equal to their defaults are left out, and parse() fills them in again. A change to a
// default in the header therefore needs the matching test here changed too.
std::string PassList::text() const
{
    std::ostringstream out;
    out << "; The passes, in the order they run each frame; the last one draws the picture.\n";
    if (_history)
        out << "history = " << *_history << "\n";
    for (const Pass &pass : _passes) {
        out << "\n[" << pass.name << "]\n";
        out << "shader = " << pass.shader.generic_string() << "\n";
        switch (pass.size.kind) {
        case Size::Kind::Output:
            break;
        case Size::Kind::Fraction:
            // A fraction comes back as a decimal, whichever way it was written: 1/2 as 0.5, 1/3 as
            // 0.3333333333333333.
            out << "size = " << decimalText(pass.size.fraction) << "\n";
            break;
        case Size::Kind::Fixed:
            out << "size = " << pass.size.fixed.first << "x" << pass.size.fixed.second << "\n";
            break;
        }
        if (pass.format != Format::Rgba32F)
            out << "format = " << textOf(pass.format, Formats) << "\n";
        if (pass.once)
            out << "run = once\n";
        for (int i = 0; i < ChannelCount; ++i) {
            const Channel &channel = pass.channels[i];
            const std::string key = "channel" + std::to_string(i);
            // A channel without a source is skipped along with its filter, wrap and flip, even if
            // those were set.
            if (channel.kind == Channel::Kind::None)
                continue;
            out << key << " = " << ChannelWords::text(channel) << "\n";
            if (channel.filter != Filter::Linear)
                out << key << ".filter = " << textOf(channel.filter, Filters) << "\n";
            if (channel.wrap != Wrap::Clamp)
                out << key << ".wrap = " << textOf(channel.wrap, Wraps) << "\n";
            if (!channel.flip)
                out << key << ".flip = no\n";
        }
    }
    return out.str();
}
