/*
 * Encodes the messages for the editor and decodes its replies from a byte stream that may be split
 * at any point. feed() appends what has arrived, and next() takes one whole command at a time,
 * starting with the answer to the greeting. _offset marks how far the buffer has been consumed. A
 * stream that breaks a rule is ended through _fail(), after which feed() and next() do nothing.
 * Track numbers are checked against a count that the caller keeps current.
 */
#include "sync/rocketprotocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr char Greeting[] = "hello, synctracker!";
constexpr char Answer[] = "hello, demo!";

void appendU32(QByteArray &bytes, quint32 value)
{
    // Highest byte first, whatever the machine's own order: 258 is sent as 00 00 01 02. _u32() is
    // the reverse.
    bytes.append(char(value >> 24));
    bytes.append(char(value >> 16));
    bytes.append(char(value >> 8));
    bytes.append(char(value));
}

QString hex(quint32 value, int digits)
{
    // Padded with zeros to the given digits, so the byte 10 reads 0x0a.
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

// The size of a command, its byte included; 0 for a byte that starts no command.
qsizetype commandSize(quint8 command)
{
    switch (command) {
    // Command byte, track, row, value and interpolation, 14 bytes in all. next() reads the fields
    // at offsets that rely on these sizes.
    case RocketProtocol::SetKeyCommand: return 1 + 4 + 4 + 4 + 1;
    case RocketProtocol::DeleteKeyCommand: return 1 + 4 + 4;
    case RocketProtocol::SetRowCommand: return 1 + 4;
    case RocketProtocol::PauseCommand: return 1 + 1;
    case RocketProtocol::SaveTracksCommand: return 1;
    default: return 0;
    }
}

} // namespace

QByteArray RocketProtocol::greeting()
{
    // One less than sizeof leaves out the terminating zero, which is not part of the greeting.
    return QByteArray(Greeting, sizeof Greeting - 1);
}

QByteArray RocketProtocol::greetingAnswer()
{
    return QByteArray(Answer, sizeof Answer - 1);
}

QByteArray RocketProtocol::getTrack(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QByteArray bytes;
    bytes.append(char(GetTrackCommand));
    // The length counts UTF-8 bytes and not characters: a name of the single letter é is sent with
    // length 2.
    appendU32(bytes, quint32(utf8.size()));
    bytes.append(utf8);
    return bytes;
}

QByteArray RocketProtocol::setRow(quint32 row)
{
    QByteArray bytes;
    bytes.append(char(SetRowCommand));
    appendU32(bytes, row);
    return bytes;
}

void RocketProtocol::feed(QByteArrayView bytes)
{
    if (failed())
        return;
    // Only the unfinished command is left before the offset is dropped, so this moves a
    // few bytes at most when the caller takes every command as it comes.
    _buffer.remove(0, _offset);
    // The consumed bytes have just been removed, so the unfinished command, if there is one, now
    // starts the buffer.
    _offset = 0;
    _buffer.append(bytes);
}

std::optional<RocketProtocol::Command> RocketProtocol::next()
{
    if (failed())
        return std::nullopt;
    if (!_greeted)
        return _greeting();

    const qsizetype available = _buffer.size() - _offset;
    if (available == 0)
        return std::nullopt;
    const quint8 command = quint8(_buffer[_offset]);
    const qsizetype size = commandSize(command);
    // The length of an unknown command is not known either, so there is no way to skip it and find
    // the next one.
    if (size == 0)
        return _fail(QStringLiteral("unknown command byte %1").arg(hex(command, 2)));
    // _offset stays where it is, so a command cut short, such as 13 bytes of a 14-byte key, is
    // read again from its first byte after the next feed().
    if (available < size)
        return std::nullopt;

    // Past the command byte. For a key the track is at +0, the row at +4, the value at +8 and the
    // interpolation at +12.
    const qsizetype fields = _offset + 1;
    std::optional<Command> result;
    switch (command) {
    case SetKeyCommand: {
        const auto track = _track(fields);
        // _track() and _row() have already recorded the error, so an empty result just has to be
        // passed on.
        if (!track)
            return std::nullopt;
        const auto row = _row(fields + 4);
        if (!row)
            return std::nullopt;
        const quint32 bits = _u32(fields + 8);
        // Takes the bits as they are, without converting the number: 0x3f800000 becomes 1.0.
        const float value = std::bit_cast<float>(bits);
        // Infinities and NaNs stop here, so the values handed on are finite.
        if (!std::isfinite(value))
            return _fail(QStringLiteral("key value %1 is not a finite number").arg(hex(bits, 8)));
        // Read as unsigned, since char may be signed: 0xff has to become 255 and be refused, not
        // -1 and pass the test.
        const int interpolation = quint8(_buffer[fields + 12]);
        if (interpolation > LastInterpolation)
            return _fail(QStringLiteral("interpolation %1 is not one of 0 to %2").arg(interpolation).arg(LastInterpolation));
        result = SetKey{*track, *row, value, interpolation};
        break;
    }
    case DeleteKeyCommand: {
        const auto track = _track(fields);
        if (!track)
            return std::nullopt;
        const auto row = _row(fields + 4);
        if (!row)
            return std::nullopt;
        result = DeleteKey{*track, *row};
        break;
    }
    case SetRowCommand: {
        const auto row = _row(fields);
        if (!row)
            return std::nullopt;
        result = SetRow{*row};
        break;
    }
    case PauseCommand: {
        const int flag = quint8(_buffer[fields]);
        if (flag > 1)
            return _fail(QStringLiteral("pause flag %1 is neither 0 nor 1").arg(flag));
        result = Pause{flag == 1};
        break;
    }
    case SaveTracksCommand:
        result = SaveTracks{};
        break;
    }
    // Advanced only when the whole command is valid. The earlier exits either wait for more bytes
    // or have failed the stream.
    _offset += size;
    return result;
}

std::optional<RocketProtocol::Command> RocketProtocol::_fail(const QString &cause)
{
    _error = cause;
    // Nothing after a bad command can be trusted to start at a command's edge, so the rest is
    // thrown away. The empty result lets callers return this call directly.
    _buffer.clear();
    _offset = 0;
    return std::nullopt;
}

std::optional<RocketProtocol::Command> RocketProtocol::_greeting()
{
    // Checked byte by byte as the answer arrives, so that a stranger is dropped at its
    // first wrong byte rather than after twelve.
    const QByteArray answer = greetingAnswer();
    const qsizetype available = std::min(_buffer.size() - _offset, answer.size());
    const QByteArrayView received = QByteArrayView(_buffer).sliced(_offset, available);
    // Compares only what has arrived: "hello, d" fits and waits for more, "hellx" fails at once,
    // and no bytes at all count as fitting.
    if (!answer.startsWith(received))
        return _fail(QStringLiteral("it did not answer the greeting with \"%1\"").arg(QString::fromLatin1(answer)));
    if (available < answer.size())
        return std::nullopt;
    // Steps over the answer only, so commands that came in the same read are left for the
    // following calls.
    _offset += answer.size();
    _greeted = true;
    return Greeted{};
}

quint32 RocketProtocol::_u32(qsizetype at) const
{
    // Through quint8 first, because a signed char of 0xff would otherwise widen to 0xffffffff and
    // spoil the higher bytes.
    const auto byte = [&](qsizetype i) { return quint32(quint8(_buffer[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::optional<int> RocketProtocol::_row(qsizetype at)
{
    const quint32 row = _u32(at);
    // Compared while unsigned: 0x80000000 would turn negative as an int, and rows count from 0 to
    // 2147483647.
    if (row > quint32(std::numeric_limits<int>::max())) {
        _fail(QStringLiteral("row %1 is beyond the last row the program counts (%2)")
                  .arg(row).arg(std::numeric_limits<int>::max()));
        return std::nullopt;
    }
    return int(row);
}

std::optional<int> RocketProtocol::_track(qsizetype at)
{
    const quint32 track = _u32(at);
    // With three tracks asked for, 0 to 2 pass; before the first request the count is 0 and every
    // number is refused. RocketClient uses the result as an index without testing it again.
    if (track >= quint32(_trackCount)) {
        _fail(QStringLiteral("track %1 was never asked for (%2 asked for so far)").arg(track).arg(_trackCount));
        return std::nullopt;
    }
    return int(track);
}
