#include "sync/synctracks.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Key = SyncTrack::Key;

// A number in an attribute, read by std::from_chars, which reads numbers the same in
// every locale. Anything else, and anything longer than a number can be, is none.
template <typename Number>
std::optional<Number> numberOf(QStringView text)
{
    text = text.trimmed();
    char ascii[64];
    if (text.isEmpty() || text.size() > qsizetype(sizeof ascii))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80)
            return std::nullopt;
        ascii[i] = char(text[i].unicode());
    }
    Number number{};
    const char *end = ascii + text.size();
    const auto [stop, error] = std::from_chars(ascii, end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// Reads one file, with the file's name and the reader's line at hand for every message.
class SyncReader
{
public:
    explicit SyncReader(const std::filesystem::path &file)
        : _file(file)
    {
    }

    SyncTracks read()
    {
        QFile device(QString::fromStdString(_file.string()));
        if (!device.open(QIODevice::ReadOnly))
            throw std::runtime_error(_file.string() + ": cannot read the file: " + device.errorString().toStdString());
        _xml.setDevice(&device);

        SyncTracks tracks;
        if (_xml.readNextStartElement()) {
            if (_xml.name() != QStringLiteral("sync"))
                fail("the root element is <" + _xml.name().toString().toStdString() + ">, not <sync>");
            if (_xml.attributes().hasAttribute(QStringLiteral("rows")))
                tracks.setRows(rowsOf(_xml.attributes().value(QStringLiteral("rows"))));
            while (_xml.readNextStartElement()) {
                if (_xml.name() == QStringLiteral("tracks"))
                    readTracks(tracks);
                else
                    _xml.skipCurrentElement();
            }
        }
        // Whatever follows the root element must still be well formed.
        while (!_xml.atEnd())
            _xml.readNext();
        if (_xml.hasError())
            fail(_xml.errorString().toStdString());
        return tracks;
    }

private:
    [[noreturn]] void fail(const std::string &cause) const
    {
        throw std::runtime_error(_file.string() + ":" + std::to_string(_xml.lineNumber()) + ": " + cause);
    }

    static std::string quoted(QStringView text) { return "\"" + text.toString().toStdString() + "\""; }

    int rowsOf(QStringView text) const
    {
        const std::optional<int> rows = numberOf<int>(text);
        if (!rows || *rows <= 0)
            fail("rows " + quoted(text) + " is not a positive integer");
        return *rows;
    }

    void readTracks(SyncTracks &tracks)
    {
        while (_xml.readNextStartElement()) {
            if (_xml.name() == QStringLiteral("track"))
                readTrack(tracks);
            else
                _xml.skipCurrentElement();
        }
    }

    void readTrack(SyncTracks &tracks)
    {
        const QStringView name = _xml.attributes().value(QStringLiteral("name"));
        if (name.isEmpty())
            fail("a track without a name");
        const std::string trackName = name.toString().toStdString();
        if (tracks.find(trackName))
            fail("a second track named " + quoted(name));
        SyncTrack &track = tracks.track(trackName);
        // Keys are appended in the file's order, which must already be the rows' order.
        std::vector<Key> keys;
        while (_xml.readNextStartElement()) {
            if (_xml.name() != QStringLiteral("key")) {
                _xml.skipCurrentElement();
                continue;
            }
            const Key key = readKey();
            if (!keys.empty() && key.row <= keys.back().row)
                fail("key on row " + std::to_string(key.row) + (key.row == keys.back().row ? " again" : " after row " + std::to_string(keys.back().row)));
            keys.push_back(key);
            _xml.skipCurrentElement();
        }
        for (const Key &key : keys)
            track.setKey(key);
    }

    Key readKey() const
    {
        const QXmlStreamAttributes attributes = _xml.attributes();
        if (!attributes.hasAttribute(QStringLiteral("row")))
            fail("a key without a row");
        if (!attributes.hasAttribute(QStringLiteral("value")))
            fail("a key without a value");
        Key key;
        const QStringView row = attributes.value(QStringLiteral("row"));
        const std::optional<int> rowNumber = numberOf<int>(row);
        if (!rowNumber || *rowNumber < 0)
            fail("key row " + quoted(row) + " is not a non-negative integer");
        key.row = *rowNumber;
        const QStringView value = attributes.value(QStringLiteral("value"));
        const std::optional<float> valueNumber = numberOf<float>(value);
        if (!valueNumber || !std::isfinite(*valueNumber))
            fail("key value " + quoted(value) + " is not a finite float");
        key.value = *valueNumber;
        // The editor always writes the interpolation; a hand-made key without one holds.
        if (attributes.hasAttribute(QStringLiteral("interpolation"))) {
            const QStringView interpolation = attributes.value(QStringLiteral("interpolation"));
            const std::optional<int> kind = numberOf<int>(interpolation);
            if (!kind)
                fail("key interpolation " + quoted(interpolation) + " is not a number");
            if (*kind < 0 || *kind > 3)
                fail("key interpolation " + quoted(interpolation) + " is not 0 to 3");
            key.interpolation = SyncTrack::Interpolation(*kind);
        }
        return key;
    }

    std::filesystem::path _file;
    QXmlStreamReader _xml;
};

// The shortest text that reads back as the same float.
QString floatText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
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
    return SyncReader(file).read();
}

void SyncTracks::write(const std::filesystem::path &file) const
{
    const auto failure = [&file](const QString &reason) {
        return std::runtime_error(file.string() + ": cannot write the file: " + reason.toStdString());
    };
    QSaveFile device(QString::fromStdString(file.string()));
    if (!device.open(QIODevice::WriteOnly))
        throw failure(device.errorString());

    // The text is made in memory and written in one piece: the writer's many small
    // writes cost more through the file's buffer than the copy does.
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("sync"));
    xml.writeAttribute(QStringLiteral("rows"), QString::number(_rows));
    xml.writeStartElement(QStringLiteral("tracks"));
    for (const SyncTrack &track : _tracks) {
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(track.name()));
        for (const SyncTrack::Key &key : track.keys()) {
            xml.writeEmptyElement(QStringLiteral("key"));
            xml.writeAttribute(QStringLiteral("row"), QString::number(key.row));
            xml.writeAttribute(QStringLiteral("value"), floatText(key.value));
            xml.writeAttribute(QStringLiteral("interpolation"), QString::number(int(key.interpolation)));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEmptyElement(QStringLiteral("bookmarks"));
    xml.writeEndElement();
    xml.writeEndDocument();
    // A write cut short (a full disk, a file size limit) can still report the bytes it
    // wrote without an error: only the whole text may be committed.
    if (device.write(text) != text.size() || device.error() != QFileDevice::NoError) {
        const QString reason = device.error() != QFileDevice::NoError ? device.errorString() : QStringLiteral("the write was cut short");
        device.cancelWriting();
        throw failure(reason);
    }
    if (!device.commit())
        throw failure(device.errorString());
}
