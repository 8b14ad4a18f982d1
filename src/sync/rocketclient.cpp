/*
 * Keeps one link at a time to the sync editor, driven by socket signals and two timers. _attempt()
 * opens a socket, _socketConnected() sends the greeting, and _read() passes decoded commands to
 * _handle(), whose first one leads through _greeted() to Connected. A connection that ends goes
 * through _drop() or _end(), which discard the socket and start the retry timer that leads back to
 * _attempt(). Slots, the gate and writes can end the connection in the middle of a method, so
 * methods that go on afterwards compare _connection and test _socket again.
 */
#include "sync/rocketclient.h"

#include "sync/syncstore.h"

#include <QTcpSocket>

#include <cassert>
#include <iostream>
#include <utility>

RocketClient::RocketClient(QString host, quint16 port, std::shared_ptr<SyncStore> store, QObject *parent)
    : QObject(parent), _host(std::move(host)), _port(port), _store(std::move(store))
{
    if (_store) {
        // Names already in use are taken here, since tracksUsed tells only of later changes.
        // Emitted on another thread, that signal is queued by Qt, so setTracks() still runs on
        // this object's thread.
        setTracks(_store->usedTracks());
        // Told by the render thread whenever a shader is built.
        connect(_store.get(), &SyncStore::tracksUsed, this, &RocketClient::setTracks);
    }
    _retry.setSingleShot(true);
    _retry.setInterval(RetryIntervalMs);
    connect(&_retry, &QTimer::timeout, this, &RocketClient::_attempt);
    // Started anew for each phase: with 5000 ms, connecting may take 5 s and the answer to the
    // greeting another 5 s.
    _answerTimeout.setSingleShot(true);
    _answerTimeout.setInterval(AnswerTimeoutMs);
    connect(&_answerTimeout, &QTimer::timeout, this, &RocketClient::_timedOut);
}

RocketClient::~RocketClient()
{
    // The socket, a child, is deleted after this object has stopped being a RocketClient:
    // it must not call back into it when its connection closes then.
    if (_socket)
        _socket->disconnect(this);
}

void RocketClient::setTracks(const QStringList &names)
{
    // Repeats are dropped and the first place kept: a, b, a becomes a, b.
    _tracks.clear();
    for (const QString &name : names) {
        if (!_tracks.contains(name))
            _tracks.append(name);
    }
    // Before Connected nothing is sent: _greeted() asks for whatever _tracks holds by then. _ask()
    // passes over names this connection already knows.
    if (_state == State::Connected) {
        for (const QString &name : std::as_const(_tracks))
            _ask(name);
    }
}

void RocketClient::requestTrack(const QString &name)
{
    if (!_tracks.contains(name))
        _tracks.append(name);
    if (_state == State::Connected)
        _ask(name);
}

void RocketClient::start()
{
    // In any other state an attempt is under way or the retry timer is running, and a second
    // attempt would break the assertion in _attempt().
    if (_state == State::Idle)
        _attempt();
}

void RocketClient::sendRow(int row)
{
    assert(row >= 0);
    // _lastRowSent is -1 on a new connection, so its first row is sent even when it is 0 or was
    // the last one told to the previous connection.
    if (_state != State::Connected || row == _lastRowSent)
        return;
    _lastRowSent = row;
    _write(RocketProtocol::setRow(quint32(row)));
}

void RocketClient::_attempt()
{
    // Reached from Idle or from the retry timer, which starts only after _discardSocket() has
    // cleared the pointer.
    assert(!_socket);
    ++_connection;
    // Track indices start again at 0 on each connection, so the decoder, the names asked for and
    // their handles must be reset together.
    _protocol = RocketProtocol();
    _asked.clear();
    _handles.clear();
    _lastRowSent = -1;
    _state = State::Connecting;

    _socket = new QTcpSocket(this);
    // Qt reads no further than this from the kernel, so a flood waits in TCP, not here.
    _socket->setReadBufferSize(MaxBufferedBytes);
    connect(_socket, &QTcpSocket::connected, this, &RocketClient::_socketConnected);
    connect(_socket, &QTcpSocket::readyRead, this, &RocketClient::_read);
    // A failed attempt reports only an error, while a lost connection may report both signals;
    // _socketEnded() serves either, and discarding the socket keeps the second from arriving.
    connect(_socket, &QTcpSocket::disconnected, this, &RocketClient::_socketEnded);
    connect(_socket, &QTcpSocket::errorOccurred, this, &RocketClient::_socketEnded);
    _answerTimeout.start();
    _socket->connectToHost(_host, _port);
}

void RocketClient::_socketConnected()
{
    _state = State::Greeting;
    _answerTimeout.start();
    _socket->write(RocketProtocol::greeting());
}

void RocketClient::_read()
{
    if (!_socket)
        return;
    const quint64 connection = _connection;
    _protocol.feed(_socket->readAll());
    int commands = 0;
    while (const auto command = _protocol.next()) {
        // The 10001st command is dropped unhandled. In 65536 bytes there is room for 7281
        // deletions of 9 bytes, but for 13107 rows of 5.
        if (++commands > MaxCommandsPerRead) {
            _drop(QStringLiteral("it sent more than %1 commands at once").arg(MaxCommandsPerRead));
            return;
        }
        // A slot connected to one of the signals may have ended this connection (and even
        // started the next); then the rest of these bytes are no longer anyone's.
        if (!_handle(*command) || connection != _connection)
            return;
    }
    // next() gives none both when it needs more bytes and when the stream has failed, so the two
    // are told apart here, after the good commands before the failure have been handled.
    if (_protocol.failed())
        _drop(_protocol.error());
}

bool RocketClient::_handle(const RocketProtocol::Command &command)
{
    const quint64 connection = _connection;
    if (std::holds_alternative<RocketProtocol::Greeted>(command)) {
        _greeted();
    } else if (const auto *key = std::get_if<RocketProtocol::SetKey>(&command)) {
        // The index needs no check here: the decoder rejects tracks beyond the count that _ask()
        // sets, and _handles grows in step with _asked. The store is changed before the signal, so
        // a slot that reads it finds the new key.
        if (_store)
            _store->setKey(_handles[key->track], {key->row, key->value, SyncTrack::Interpolation(key->interpolation)});
        emit keySet(_asked[key->track], key->row, key->value, key->interpolation);
    } else if (const auto *deletion = std::get_if<RocketProtocol::DeleteKey>(&command)) {
        if (_store)
            _store->deleteKey(_handles[deletion->track], deletion->row);
        emit keyDeleted(_asked[deletion->track], deletion->row);
    } else if (const auto *row = std::get_if<RocketProtocol::SetRow>(&command)) {
        emit rowRequested(row->row);
    } else if (const auto *pause = std::get_if<RocketProtocol::Pause>(&command)) {
        emit pauseRequested(pause->paused);
    } else {
        emit saveRequested();
    }
    // Both tests are needed: a drop clears _socket but leaves _connection as it was until the next
    // attempt, while a new attempt has a socket again under another number.
    return connection == _connection && _socket;
}

void RocketClient::_greeted()
{
    // From here on the editor may stay silent for as long as it likes.
    _answerTimeout.stop();
    if (_gate) {
        const quint64 connection = _connection;
        const QString refusal = _gate();
        // The gate is the caller's code and may have ended this connection while it ran.
        if (connection != _connection || !_socket)
            return;
        if (!refusal.isEmpty()) {
            _drop(refusal);
            return;
        }
    }
    // Asked while still Greeting, so that a drop caused by these writes emits no disconnected()
    // for a connected() that was never told.
    for (const QString &name : std::as_const(_tracks))
        _ask(name);
    if (!_socket)
        return;
    _state = State::Connected;
    std::cout << "Connected to the sync editor at " << _address().toStdString() << std::endl;
    emit connected();
}

void RocketClient::_ask(const QString &name)
{
    if (!_socket || _asked.contains(name))
        return;
    // The place in _asked is the index the editor will use: the third name asked for is track 2.
    // The count, the handle and the emptying all come before the request, so that no key can
    // arrive ahead of them.
    _asked.append(name);
    _protocol.setTrackCount(int(_asked.size()));
    if (_store) {
        _handles.push_back(_store->handle(name.toStdString()));
        _store->clearKeys({name});
    }
    _write(RocketProtocol::getTrack(name));
}

void RocketClient::_write(const QByteArray &bytes)
{
    _socket->write(bytes);
    // Counts what Qt still holds unsent. The drop clears _socket, so a caller must test it before
    // using it again.
    if (_socket->bytesToWrite() > MaxBufferedBytes)
        _drop(QStringLiteral("it has not read the last %1 bytes sent to it").arg(_socket->bytesToWrite()));
}

void RocketClient::_socketEnded()
{
    if (!_socket)
        return;
    // Whatever arrived before the end is still the editor's to say.
    const quint64 connection = _connection;
    // This last read may itself drop the connection, which has then been fully dealt with.
    if (_socket->bytesAvailable() > 0) {
        _read();
        if (connection != _connection || !_socket)
            return;
    }
    // Bytes left over now can never be completed; part of an answer to the greeting counts too.
    if (_protocol.midCommand()) {
        _drop(_state == State::Connected ? QStringLiteral("the connection ended in the middle of a command")
                                         : QStringLiteral("the connection ended in the middle of its answer to the greeting"));
        return;
    }
    // No editor there, or one that went away between commands.
    _end(_state == State::Connected);
}

void RocketClient::_timedOut()
{
    // A host that accepts and then says nothing is dropped with a message; one that never accepts
    // counts as absent and is retried quietly.
    if (_state == State::Greeting)
        _drop(QStringLiteral("it did not answer the greeting within %1 ms").arg(_answerTimeout.interval()));
    else if (_state == State::Connecting)
        _end(false);
}

void RocketClient::_drop(const QString &cause)
{
    std::cerr << "morvelin: dropped the sync editor at " << _address().toStdString() << ": " << cause.toStdString()
              << std::endl;
    // Kept before the state changes, because disconnected() is emitted last: its slots then find
    // the client Waiting, without a socket and with the retry timer running.
    const bool wasConnected = _state == State::Connected;
    _discardSocket();
    _state = State::Waiting;
    _retry.start();
    if (wasConnected)
        emit disconnected();
}

void RocketClient::_end(bool lost)
{
    if (lost)
        std::cout << "Lost the sync editor at " << _address().toStdString() << std::endl;
    _discardSocket();
    _state = State::Waiting;
    _retry.start();
    if (lost)
        emit disconnected();
}

void RocketClient::_discardSocket()
{
    _answerTimeout.stop();
    // The socket may be the one whose signal is being handled: it goes once that returns.
    _socket->disconnect(this);
    // abort() can emit disconnected() at once, which would re-enter _socketEnded() had the signals
    // not been cut off first.
    _socket->abort();
    _socket->deleteLater();
    _socket = nullptr;
}

QString RocketClient::_address() const
{
    return _host + QLatin1Char(':') + QString::number(_port);
}
