/*
 * Plays the editor's side of the sync protocol over a loopback socket. Bytes from the program
 * gather in _received; _decode takes whole messages off its front and sorts them into _tracks and
 * _rows, so a wait for one kind also keeps the other. accept has to succeed first, since it makes
 * the socket the other calls read and write and starts the track list afresh.
 */
#include "support/testeditor.h"

#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <utility>

QByteArray TestEditor::u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

TestEditor::TestEditor()
{
    // Port 0 lets the system pick a free port, which address() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
}

TestEditor::~TestEditor() = default;

QString TestEditor::address() const
{
    return "127.0.0.1:" + QString::number(_server.serverPort());
}

bool TestEditor::accept(int waitMs)
{
    // Indexes count from the first track asked for on this connection, so nothing from an earlier
    // one may remain.
    _socket.reset();
    _received.clear();
    _tracks.clear();
    _rows.clear();
    if (!_server.hasPendingConnections() && !_server.waitForNewConnection(waitMs))
        return false;
    // The program may have given up on earlier ones: the last is the one it waits on.
    while (_server.hasPendingConnections())
        _socket.reset(_server.nextPendingConnection());
    const QByteArray greeting = "hello, synctracker!";
    // The read may bring in more than the greeting; only the greeting is removed, and the rest
    // stays for _decode.
    if (!_readAtLeast(greeting.size()) || !_received.startsWith(greeting))
        return false;
    _received.remove(0, greeting.size());
    send("hello, demo!");
    return true;
}

std::optional<std::vector<std::string>> TestEditor::tracks(std::size_t count)
{
    QDeadlineTimer deadline(WaitMs);
    // Requests may already have arrived along with the greeting, so they are decoded before any
    // waiting.
    _decode();
    while (_tracks.size() < count && !deadline.hasExpired()) {
        if (_socket->waitForReadyRead(100))
            _received += _socket->readAll();
        _decode();
    }
    if (_tracks.size() < count)
        return std::nullopt;
    return _tracks;
}

quint32 TestEditor::index(const std::string &track) const
{
    // A name that was not asked for gives _tracks.size(), one past the last valid index.
    return quint32(std::find(_tracks.begin(), _tracks.end(), track) - _tracks.begin());
}

std::vector<quint32> TestEditor::rows()
{
    // Waits once, for at most 100 ms; with nothing new the result holds only rows decoded earlier,
    // or is empty.
    _socket->waitForReadyRead(100);
    _received += _socket->readAll();
    _decode();
    return std::exchange(_rows, {});
}

void TestEditor::send(const QByteArray &bytes)
{
    _socket->write(bytes);
    _socket->waitForBytesWritten(WaitMs);
}

void TestEditor::setKey(const std::string &track, quint32 row, float value, int interpolation)
{
    // Command 0 is 14 bytes: the type, three 32-bit fields and the interpolation byte. The value
    // travels as its bit pattern, so 1.0f goes out as 3f 80 00 00.
    send(QByteArray(1, 0) + u32(index(track)) + u32(row) + u32(std::bit_cast<quint32>(value)) +
         QByteArray(1, char(interpolation)));
}

void TestEditor::deleteKey(const std::string &track, quint32 row)
{
    send(QByteArray(1, 1) + u32(index(track)) + u32(row));
}

void TestEditor::setRow(quint32 row)
{
    send(QByteArray(1, 3) + u32(row));
}

void TestEditor::pause(bool paused)
{
    send(QByteArray(1, 4) + QByteArray(1, paused ? 1 : 0));
}

void TestEditor::save()
{
    send(QByteArray(1, 5));
}

bool TestEditor::waitForClose()
{
    QDeadlineTimer deadline(WaitMs);
    while (_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        _socket->waitForReadyRead(100);
        // What still arrives is discarded and never reaches _received.
        _socket->readAll();
    }
    return _socket->state() != QAbstractSocket::ConnectedState;
}

void TestEditor::close()
{
    _socket->disconnectFromHost();
    // With nothing left to send, the socket may already be unconnected, and then there is nothing
    // to wait for.
    if (_socket->state() != QAbstractSocket::UnconnectedState)
        _socket->waitForDisconnected(WaitMs);
}

bool TestEditor::_readAtLeast(qsizetype count)
{
    QDeadlineTimer deadline(WaitMs);
    while (_received.size() < count && !deadline.hasExpired())
        if (_socket->waitForReadyRead(100))
            _received += _socket->readAll();
    return _received.size() >= count;
}

void TestEditor::_decode()
{
    for (;;) {
        if (_received.size() >= 5 && _received[0] == 3) {
            _rows.push_back(qFromBigEndian<quint32>(_received.constData() + 1));
            _received.remove(0, 5);
        } else if (_received.size() >= 5 && _received[0] == 2) {
            const auto length = qsizetype(qFromBigEndian<quint32>(_received.constData() + 1));
            // A name can be split between reads: "level" needs 5 + 5 = 10 bytes, and with 8
            // received the message stays whole in the buffer until the next call.
            if (_received.size() < 5 + length)
                return;
            _tracks.push_back(_received.mid(5, length).toStdString());
            _received.remove(0, 5 + length);
        } else {
            return;
        }
    }
}
