#include "sync/synctracks.h"

#include "common/textfile.h"
#include "music/tempo.h"
#include "sync/xmltextedit.h"

#include <QFile>
#include <QSaveFile>

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct SyncTracks::Source
{
    Dialect dialect = Dialect::Sync;
    std::optional<double> beatsPerMinute;
    std::optional<int> rowsPerBeat;
    // The file's bytes, written again while nothing has changed.
    std::string bytes;
    // The whole document, comments and all, into which an edit is written.
    pugi::xml_document document;
    // The tracks as the file had them: a track's keys match, one for one and in order,
    // the <key> elements of its <track> in the document.
    int rows = DefaultRows;
    std::deque<SyncTrack> tracks;
};

namespace {

using Key = SyncTrack::Key;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A number in an attribute, around which spaces may stand, read by std::from_chars,
// which reads numbers the same in every locale. Anything else, and anything longer than
// a number can be, is none.
template <typename Number>
std::optional<Number> numberOf(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    Number number{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// How pugixml reads a sync file: as a fragment, with its declaration, comments and
// processing instructions.
constexpr unsigned int KeptParse =
    pugi::parse_default | pugi::parse_fragment | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

// Reads one file: pugixml parses the file's bytes where they lie, and every message
// names the file and the line of the node it is about.
class SyncReader
{
public:
    explicit SyncReader(const std::filesystem::path &file)
        : _file(file)
    {
    }

    // The tracks, and the file they came from kept in source.
    SyncTracks read(SyncTracks::Source &source)
    {
        load();
        source.bytes.assign(_text.get(), _size);
        // Read as UTF-8, which the editors write, so that nothing is converted and every
        // offset pugixml gives is one in the file. As a fragment, text outside the root
        // element becomes a node and can be refused, as the XML rules want. Comments and
        // the declaration are kept for writing the file back; they are read here as the kept
        // document reads them, so that what this read takes is what is written back.
        const pugi::xml_parse_result result = _document.load_buffer_inplace(
            _text.get(), _size + 1, KeptParse, pugi::encoding_utf8);
        if (!result) {
            // A text that ends too early leaves pugixml at its last byte.
            if (std::size_t(result.offset) + 1 >= _size)
                failAt(_size, "Premature end of document.");
            failAt(std::size_t(result.offset), result.description());
        }

        const pugi::xml_node root = rootElement();
        if (std::strcmp(root.name(), "sync") == 0)
            source.dialect = SyncTracks::Dialect::Sync;
        else if (std::strcmp(root.name(), "rootElement") == 0)
            source.dialect = SyncTracks::Dialect::RootElement;
        else
            fail(root, "the root element is <" + std::string(root.name()) + ">, not <sync> or <rootElement>");
        SyncTracks tracks;
        // <sync> states its rows on itself, <rootElement> on its <tracks>, along with the
        // tempo; either is read where it stands.
        for (const pugi::xml_node element : elementsWithTimeline(root)) {
            if (const pugi::xml_attribute rows = element.attribute("rows"))
                tracks.setRows(rowsOf(element, rows.value()));
            // The tempo within production.ini's bounds, so that every time has a row.
            if (const pugi::xml_attribute bpm = element.attribute("beatsPerMin"))
                source.beatsPerMinute = positiveOf<double>(
                    element, "beatsPerMin", bpm.value(),
                    "a positive number up to " + std::to_string(int(Tempo::LargestBeatsPerMinute)),
                    Tempo::LargestBeatsPerMinute);
            if (const pugi::xml_attribute rows = element.attribute("rowsPerBeat"))
                source.rowsPerBeat = positiveOf<int>(element, "rowsPerBeat", rows.value(),
                                                     "a positive integer up to " +
                                                         std::to_string(Tempo::LargestRowsPerBeat),
                                                     Tempo::LargestRowsPerBeat);
        }
        for (const pugi::xml_node list : root.children("tracks"))
            for (const pugi::xml_node track : list.children("track"))
                readTrack(track, tracks);

        // The kept document is parsed from the bytes anew, since the one read has been
        // written over.
        const pugi::xml_parse_result kept =
            source.document.load_buffer(source.bytes.data(), source.bytes.size(), KeptParse, pugi::encoding_utf8);
        // Read as the first parse read it; were they ever to differ, the file is refused
        // rather than written back as something else.
        if (!kept)
            failAt(std::size_t(kept.offset), kept.description());
        source.rows = tracks.rows();
        source.tracks = tracks.tracks();
        return tracks;
    }

private:
    // The whole file and a NUL after it, which pugixml takes for the end.
    void load()
    {
        requireTextFileSize(_file);
        QFile device(QString::fromStdString(_file.string()));
        if (!device.open(QIODevice::ReadOnly))
            throw std::runtime_error(_file.string() + ": cannot read the file: " + device.errorString().toStdString());
        const qint64 size = device.size();
        _text = std::make_unique_for_overwrite<char[]>(std::size_t(size) + 1);
        const qint64 read = device.read(_text.get(), size);
        if (read < 0)
            throw std::runtime_error(_file.string() + ": cannot read the file: " + device.errorString().toStdString());
        _size = std::size_t(read);
        _text[_size] = '\0';
    }

    // The one element at the document's level. Another element, or text, beside it
    // makes the file XML that is not well formed.
    pugi::xml_node rootElement() const
    {
        pugi::xml_node root;
        for (const pugi::xml_node node : _document.children()) {
            if (node.type() == pugi::node_element) {
                if (root)
                    fail(node, "Extra content at end of document.");
                root = node;
            } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                fail(node, root ? "Extra content at end of document." : "Start tag expected.");
            }
        }
        if (!root)
            failAt(_size, "Premature end of document.");
        return root;
    }

    [[noreturn]] void fail(const pugi::xml_node &node, const std::string &cause) const
    {
        const std::ptrdiff_t offset = node.offset_debug();
        // Known for every node of a text parsed in place and not converted.
        assert(offset >= 0);
        failAt(std::size_t(offset), cause);
    }

    [[noreturn]] void failAt(std::size_t offset, const std::string &cause) const
    {
        throw std::runtime_error(_file.string() + ":" + std::to_string(lineAt(offset)) + ": " + cause);
    }

    // The line of the first character that is not a space from offset on. The parse has
    // written over the bytes it read (a NUL after each name, escapes decoded, line ends
    // made spaces in attributes), so the lines are counted in the file read anew: only a
    // message needs them, and there is one message at most.
    int lineAt(std::size_t offset) const
    {
        std::ifstream stream(_file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(stream), {}};
        auto at = text.begin() + std::ptrdiff_t(std::min(offset, text.size()));
        at = std::find_if_not(at, text.end(), isSpace);
        return 1 + int(std::count(text.begin(), at, '\n'));
    }

    static std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

    static std::vector<pugi::xml_node> elementsWithTimeline(const pugi::xml_node &root)
    {
        std::vector<pugi::xml_node> elements{root};
        for (const pugi::xml_node list : root.children("tracks"))
            elements.push_back(list);
        return elements;
    }

    int rowsOf(const pugi::xml_node &root, std::string_view text) const
    {
        const std::optional<int> rows = numberOf<int>(text);
        if (!rows || *rows <= 0)
            fail(root, "rows " + quoted(text) + " is not a positive integer");
        return *rows;
    }

    template <typename Number>
    Number positiveOf(const pugi::xml_node &element, const char *name, std::string_view text,
                      const std::string &what, Number largest) const
    {
        const std::optional<Number> number = numberOf<Number>(text);
        if (!number || !(*number > 0) || !std::isfinite(double(*number)) || *number > largest)
            fail(element, std::string(name) + " " + quoted(text) + " is not " + what);
        return *number;
    }

    void readTrack(const pugi::xml_node &element, SyncTracks &tracks) const
    {
        const std::string name = element.attribute("name").value();
        if (name.empty())
            fail(element, "a track without a name");
        if (tracks.find(name))
            fail(element, "a second track named " + quoted(name));
        SyncTrack &track = tracks.track(name);
        // Keys come in the file's order, which must already be the rows' order: then
        // each one goes at the end.
        for (const pugi::xml_node keyElement : element.children("key")) {
            const Key key = readKey(keyElement);
            if (!track.keys().empty() && key.row <= track.keys().back().row) {
                const int previous = track.keys().back().row;
                fail(keyElement, "key on row " + std::to_string(key.row) + (key.row == previous ? " again" : " after row " + std::to_string(previous)));
            }
            track.setKey(key);
        }
    }

    Key readKey(const pugi::xml_node &element) const
    {
        const pugi::xml_attribute row = element.attribute("row");
        if (!row)
            fail(element, "a key without a row");
        const pugi::xml_attribute value = element.attribute("value");
        if (!value)
            fail(element, "a key without a value");
        Key key;
        const std::optional<int> rowNumber = numberOf<int>(row.value());
        if (!rowNumber || *rowNumber < 0)
            fail(element, "key row " + quoted(row.value()) + " is not a non-negative integer");
        key.row = *rowNumber;
        const std::optional<float> valueNumber = numberOf<float>(value.value());
        if (!valueNumber || !std::isfinite(*valueNumber))
            fail(element, "key value " + quoted(value.value()) + " is not a finite float");
        key.value = *valueNumber;
        // The editor always writes the interpolation; a hand-made key without one holds.
        if (const pugi::xml_attribute interpolation = element.attribute("interpolation")) {
            const std::optional<int> kind = numberOf<int>(interpolation.value());
            if (!kind)
                fail(element, "key interpolation " + quoted(interpolation.value()) + " is not a number");
            if (*kind < 0 || *kind > 3)
                fail(element, "key interpolation " + quoted(interpolation.value()) + " is not 0 to 3");
            key.interpolation = SyncTrack::Interpolation(*kind);
        }
        return key;
    }

    std::filesystem::path _file;
    // The document's names and values point into the text.
    std::unique_ptr<char[]> _text;
    std::size_t _size = 0;
    pugi::xml_document _document;
};

template <typename Number>
void appendNumber(std::string &text, Number number)
{
    // Room for any int and for the shortest text of any float that reads back the same.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    text.append(buffer, result.ptr);
}

// Text in a double-quoted attribute. Tabs and line ends are written as references too,
// or a reader would take them for spaces; other control characters, which XML 1.0 has
// no place for, as well, so that pugixml reads the name back as it was.
void appendAttribute(std::string &text, std::string_view value)
{
    for (const char c : value) {
        switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '"': text += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                text += "&#";
                appendNumber(text, int(c));
                text += ';';
            } else {
                text += c;
            }
        }
    }
}

bool sameBits(const SyncTrack &a, const SyncTrack &b)
{
    return a.name() == b.name() &&
           std::ranges::equal(a.keys(), b.keys(), [](const Key &x, const Key &y) {
               return x.row == y.row && x.interpolation == y.interpolation &&
                      std::bit_cast<std::uint32_t>(x.value) == std::bit_cast<std::uint32_t>(y.value);
           });
}

template <typename Number>
std::string numberText(Number number)
{
    std::string text;
    appendNumber(text, number);
    return text;
}

// A key's element as the editors write it, closed as the file closes its empty elements.
std::string keyText(const Key &key, const XmlTextEdit &edit)
{
    std::string text = "<key row=\"";
    appendNumber(text, key.row);
    text += "\" value=\"";
    appendNumber(text, key.value);
    text += "\" interpolation=\"";
    appendNumber(text, int(key.interpolation));
    return text + "\"" + edit.emptyClose();
}

// Makes the key elements of a track's element hold keys where they held oldKeys, one
// element for each of oldKeys in order. A key that did not change keeps its element's
// text as it was; a changed value is written as the shortest text that reads back the
// same float, in place of the old one; a new key goes between its neighbours.
void writeKeys(XmlTextEdit &edit, const pugi::xml_node &track, const std::vector<Key> &oldKeys,
               const std::vector<Key> &keys)
{
    std::unordered_map<int, std::pair<pugi::xml_node, Key>> old;
    std::size_t index = 0;
    for (const pugi::xml_node element : track.children("key")) {
        const Key &key = oldKeys.at(index++);
        old.emplace(key.row, std::pair{element, key});
    }
    pugi::xml_node firstKept;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        const auto &[element, key] = old.at(oldKeys[i].row);
        if (!std::ranges::binary_search(keys, key.row, {}, &Key::row))
            edit.remove(element);
        else if (!firstKept)
            firstKept = element;
    }

    // New keys in runs: before the first kept key, after a kept one, or alone in the track.
    pugi::xml_node previous;
    std::vector<std::string> run;
    const auto place = [&] {
        if (run.empty())
            return;
        if (previous)
            edit.insertAfter(previous, run);
        else if (firstKept)
            edit.insertBefore(firstKept, run);
        else
            edit.append(track, run);
        run.clear();
    };
    for (const Key &key : keys) {
        const auto found = old.find(key.row);
        if (found == old.end()) {
            run.push_back(keyText(key, edit));
            continue;
        }
        place();
        const auto &[element, was] = found->second;
        if (std::bit_cast<std::uint32_t>(was.value) != std::bit_cast<std::uint32_t>(key.value))
            edit.setAttribute(element, "value", numberText(key.value));
        if (was.interpolation != key.interpolation)
            edit.setAttribute(element, "interpolation", numberText(int(key.interpolation)));
        previous = element;
    }
    place();
}

// A track made since the file was read, its keys one step deeper than it stands.
std::string trackText(const SyncTrack &track, const XmlTextEdit &edit, const std::string &space)
{
    std::string text = "<track name=\"";
    appendAttribute(text, track.name());
    text += "\"";
    if (track.keys().empty())
        return text + edit.emptyClose();
    text += ">";
    const std::string keySpace = edit.deeper(space);
    for (const Key &key : track.keys())
        text += keySpace + keyText(key, edit);
    return text + space + "</track>";
}

} // namespace

SyncTrack &SyncTracks::track(const std::string &name)
{
    const auto [at, added] = _index.try_emplace(name, _tracks.size());
    if (added)
        _tracks.emplace_back(name);
    return _tracks[at->second];
}

const SyncTrack *SyncTracks::find(const std::string &name) const
{
    const auto at = _index.find(name);
    return at == _index.end() ? nullptr : &_tracks[at->second];
}

SyncTrack *SyncTracks::find(const std::string &name)
{
    const auto at = _index.find(name);
    return at == _index.end() ? nullptr : &_tracks[at->second];
}

SyncTracks SyncTracks::read(const std::filesystem::path &file)
{
    auto source = std::make_shared<Source>();
    SyncTracks tracks = SyncReader(file).read(*source);
    tracks._source = std::move(source);
    return tracks;
}

SyncTracks::Dialect SyncTracks::dialect() const
{
    return _source ? _source->dialect : Dialect::Sync;
}

std::optional<double> SyncTracks::beatsPerMinute() const
{
    return _source ? _source->beatsPerMinute : std::nullopt;
}

std::optional<int> SyncTracks::rowsPerBeat() const
{
    return _source ? _source->rowsPerBeat : std::nullopt;
}

void SyncTracks::write(const std::filesystem::path &file) const
{
    const auto failure = [&file](const QString &reason) {
        return std::runtime_error(file.string() + ": cannot write the file: " + reason.toStdString());
    };
    QSaveFile device(QString::fromStdString(file.string()));
    if (!device.open(QIODevice::WriteOnly))
        throw failure(device.errorString());

    const bool unchanged = _source && _rows == _source->rows && std::ranges::equal(_tracks, _source->tracks, sameBits);
    const std::string text = !_source ? _newText() : unchanged ? _source->bytes : _editedText();

    // A write cut short (a full disk, a file size limit) can still report the bytes it
    // wrote without an error: only the whole text may be committed.
    if (device.write(text.data(), qint64(text.size())) != qint64(text.size()) || device.error() != QFileDevice::NoError) {
        const QString reason = device.error() != QFileDevice::NoError ? device.errorString() : QStringLiteral("the write was cut short");
        device.cancelWriting();
        throw failure(reason);
    }
    if (!device.commit())
        throw failure(device.errorString());
}

std::string SyncTracks::_newText() const
{
    // The text is made in memory, laid out as the editor lays it out (a line for each
    // element, indented by tabs), and written in one piece.
    std::size_t size = 256;
    for (const SyncTrack &track : _tracks)
        size += 64 + 2 * track.name().size() + 64 * track.keys().size();
    std::string text;
    text.reserve(size);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"";
    appendNumber(text, _rows);
    text += _tracks.empty() ? "\">\n\t<tracks/>\n" : "\">\n\t<tracks>\n";
    for (const SyncTrack &track : _tracks) {
        text += "\t\t<track name=\"";
        appendAttribute(text, track.name());
        if (track.keys().empty()) {
            text += "\"/>\n";
            continue;
        }
        text += "\">\n";
        for (const SyncTrack::Key &key : track.keys()) {
            text += "\t\t\t<key row=\"";
            appendNumber(text, key.row);
            text += "\" value=\"";
            appendNumber(text, key.value);
            text += "\" interpolation=\"";
            appendNumber(text, int(key.interpolation));
            text += "\"/>\n";
        }
        text += "\t\t</track>\n";
    }
    if (!_tracks.empty())
        text += "\t</tracks>\n";
    text += "\t<bookmarks/>\n</sync>\n";
    return text;
}

std::string SyncTracks::_editedText() const
{
    // The file read, with only the keys, tracks and rows that changed written into its
    // text where they stand: every other byte, what this program does not know included,
    // stays as it was. The elements are those of the document parsed from these bytes.
    const pugi::xml_node root = _source->document.document_element();
    XmlTextEdit edit(_source->bytes, root);

    const pugi::xml_node list = root.child("tracks");
    if (_rows != _source->rows) {
        // The rows the reader takes: those of the last element stating them.
        pugi::xml_node stated = root.attribute("rows") ? root : pugi::xml_node();
        for (const pugi::xml_node tracks : root.children("tracks"))
            if (tracks.attribute("rows"))
                stated = tracks;
        if (!stated)
            stated = _source->dialect == Dialect::Sync || !list ? root : list;
        edit.setAttribute(stated, "rows", numberText(_rows));
    }

    // A new track goes after every track read, at the end of the last list, so that the
    // tracks read back in their order.
    pugi::xml_node last = list;
    for (const pugi::xml_node tracks : root.children("tracks"))
        last = tracks;
    const std::string trackSpace = last ? edit.childSpace(last) : edit.deeper(edit.childSpace(root));

    std::unordered_map<std::string, pugi::xml_node> elements;
    for (const pugi::xml_node tracks : root.children("tracks"))
        for (const pugi::xml_node track : tracks.children("track"))
            elements.emplace(track.attribute("name").value(), track);
    std::unordered_map<std::string, const SyncTrack *> before;
    for (const SyncTrack &track : _source->tracks)
        before.emplace(track.name(), &track);

    std::vector<std::string> added;
    for (const SyncTrack &track : _tracks) {
        if (const auto found = elements.find(track.name()); found != elements.end()) {
            const SyncTrack &old = *before.at(track.name());
            // Most tracks of a save are as they were read: their elements stay untouched.
            if (!sameBits(old, track))
                writeKeys(edit, found->second, old.keys(), track.keys());
        } else {
            added.push_back(trackText(track, edit, trackSpace));
        }
    }
    if (!added.empty() && last) {
        edit.append(last, added);
    } else if (!added.empty()) {
        std::string tracks = "<tracks>";
        for (const std::string &track : added)
            tracks += trackSpace + track;
        edit.prepend(root, {tracks + edit.childSpace(root) + "</tracks>"});
    }
    return edit.text();
}
