#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

// The bytes that pass between the program and the Rocket sync-tracker's editor, without
// any socket: encoders for what the program sends, and a decoder for what the editor
// sends. The program greets, the editor answers "hello, demo!", then the program asks
// for its tracks by name (GET_TRACK) and the editor refers to them by their index in the
// order they were asked for. Integers are 32-bit big-endian and floats travel as their
// IEEE bit pattern the same way; every command is one byte followed by its fields.
//
// The decoder is fed the stream in chunks cut anywhere and yields whole commands, the
// answer to the greeting first. A stream it cannot trust (an unknown command, a field out
// of range, a track never asked for, a wrong answer to the greeting) stops it for good
// with a message naming the cause: the caller then drops the connection. It keeps at most
// the bytes of one unfinished command once its commands have been taken.
class RocketProtocol
{
public:
    static constexpr quint8 SetKeyCommand = 0;
    static constexpr quint8 DeleteKeyCommand = 1;
    static constexpr quint8 GetTrackCommand = 2;
    static constexpr quint8 SetRowCommand = 3;
    static constexpr quint8 PauseCommand = 4;
    static constexpr quint8 SaveTracksCommand = 5;

    // The highest interpolation the editor knows: 0 step, 1 linear, 2 smooth, 3 ramp.
    static constexpr int LastInterpolation = 3;

    // The editor has answered the greeting: the program may now ask for its tracks.
    struct Greeted
    {
        bool operator==(const Greeted &) const = default;
    };
    struct SetKey
    {
        int track = 0;
        int row = 0;
        float value = 0.0f;
        int interpolation = 0;
        bool operator==(const SetKey &) const = default;
    };
    struct DeleteKey
    {
        int track = 0;
        int row = 0;
        bool operator==(const DeleteKey &) const = default;
    };
    struct SetRow
    {
        int row = 0;
        bool operator==(const SetRow &) const = default;
    };
    struct Pause
    {
        bool paused = false;
        bool operator==(const Pause &) const = default;
    };
    struct SaveTracks
    {
        bool operator==(const SaveTracks &) const = default;
    };
    using Command = std::variant<Greeted, SetKey, DeleteKey, SetRow, Pause, SaveTracks>;

    // What the program sends.
    static QByteArray greeting();
    static QByteArray greetingAnswer();
    // The name travels as UTF-8.
    static QByteArray getTrack(const QString &name);
    static QByteArray setRow(quint32 row);

    // Appends the next bytes of the editor's stream.
    void feed(QByteArrayView bytes);
    // The next whole command, or none while more bytes are needed or once the stream has
    // failed (failed() tells which).
    std::optional<Command> next();

    // How many tracks the program has asked for over this stream; a key for any other
    // index is an error.
    void setTrackCount(int count) { _trackCount = count; }
    int trackCount() const { return _trackCount; }

    bool failed() const { return _error.has_value(); }
    // Why the stream failed; empty while it has not.
    QString error() const { return _error.value_or(QString()); }
    // Whether bytes of an unfinished command (or answer to the greeting) wait for the rest.
    bool midCommand() const { return _offset < _buffer.size(); }

private:
    std::optional<Command> _fail(const QString &cause);
    std::optional<Command> _greeting();
    quint32 _u32(qsizetype at) const;
    // A row as the program counts them (int); rows beyond are an error.
    std::optional<int> _row(qsizetype at);
    std::optional<int> _track(qsizetype at);

    QByteArray _buffer;
    qsizetype _offset = 0;   // where the next command starts in _buffer
    bool _greeted = false;
    int _trackCount = 0;
    std::optional<QString> _error;
};
