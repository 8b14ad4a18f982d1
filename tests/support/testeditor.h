#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A sync editor written for the tests and benchmarks from the protocol's facts: it
// listens on 127.0.0.1, takes the program's connection and speaks the editor's side byte
// for byte (big-endian integers, floats as their IEEE bits), with blocking calls, so that
// no wait of the caller's own can miss its bytes.
class TestEditor
{
public:
    static constexpr int WaitMs = 20000;

    // A 32-bit big-endian integer, as every field of the protocol is sent.
    static QByteArray u32(quint32 value);

    TestEditor();
    ~TestEditor();

    QString address() const;

    // Takes the program's latest connection and answers its greeting; false when none
    // came within waitMs.
    bool accept(int waitMs = WaitMs);
    // The tracks the program asks for, in order, once count have arrived.
    std::optional<std::vector<std::string>> tracks(std::size_t count);
    // The index the editor knows track by: the order the program asked for it.
    quint32 index(const std::string &track) const;
    // The rows the program has told since the last call.
    std::vector<quint32> rows();

    void send(const QByteArray &bytes);
    void setKey(const std::string &track, quint32 row, float value, int interpolation);
    void deleteKey(const std::string &track, quint32 row);
    void setRow(quint32 row);
    void pause(bool paused);
    void save();

    // Whether the program closed the connection.
    bool waitForClose();
    void close();

private:
    bool _readAtLeast(qsizetype count);
    // The program sends GET_TRACK (2, the name's length, the name) and SET_ROW (3, the row).
    void _decode();

    QTcpServer _server;
    std::unique_ptr<QTcpSocket> _socket;
    QByteArray _received;
    std::vector<std::string> _tracks;
    std::vector<quint32> _rows;
};
