#pragma once

#include "sync/rocketprotocol.h"
#include "sync/syncstore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// The program's connection to the Rocket sync-tracker's editor, where the sync tracks are
// edited live. It is the client (it never listens): once started, it connects to the
// editor, greets it, asks for every track it was given, and turns the editor's commands
// into signals that name the track; the program tells the editor its row with sendRow().
// Given the run's SyncStore, the client is the editor's whole link to it: it asks for the
// tracks the store's shader uses, and the editor's keys go straight into the store (and
// are then told by keySet and keyDeleted). The editor owns the keys while it is
// connected: a track asked for is emptied first, so that the editor's keys, which it
// sends right after, are all the track has, and the picture shows what the editor shows.
// While no editor answers, it tries again every retryInterval(), for as long as it lives.
//
// An editor that misbehaves is dropped with one line on standard error naming the cause,
// and then tried again like an absent one: a stream the protocol rejects, a wrong answer
// to the greeting, no answer within answerTimeout(), a connection cut in the middle of a
// command, a flood, and one that stops reading what the program sends. Memory stays
// bounded whatever the editor does: the socket holds at most MaxBufferedBytes each way
// (beyond that an editor's bytes wait on TCP), the decoder at most one unfinished command.
//
// It lives on the thread that created it (the main thread) and needs its event loop.
class RocketClient : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 1338;
    static constexpr int RetryIntervalMs = 1000;
    // How long a connection attempt and then the answer to the greeting may take; an editor
    // on a host that swallows the attempt would otherwise hold the client for minutes.
    static constexpr int AnswerTimeoutMs = 5000;
    // The most the socket holds unread: a few thousand keys, as the editor sends for its
    // tracks right after they are asked for. It bounds the bytes waiting to be sent as
    // well: an editor that stops reading is dropped rather than buffered for.
    static constexpr qint64 MaxBufferedBytes = 64 * 1024;
    // The most commands one read of at most MaxBufferedBytes may hold. Keys and deletions
    // (9 bytes or more) never reach it; only a stream of tiny commands (rows, pauses,
    // saves) at a rate no person at the editor can make does, and is dropped as a flood.
    static constexpr int MaxCommandsPerRead = 10000;

    explicit RocketClient(QString host, quint16 port = DefaultPort, std::shared_ptr<SyncStore> store = {},
                          QObject *parent = nullptr);
    ~RocketClient() override;

    int retryInterval() const { return _retry.interval(); }
    void setRetryInterval(int milliseconds) { _retry.setInterval(milliseconds); }
    int answerTimeout() const { return _answerTimeout.interval(); }
    void setAnswerTimeout(int milliseconds) { _answerTimeout.setInterval(milliseconds); }

    // The tracks asked for on every connection from now on, in this order. Tracks new to the
    // current connection are asked for at once; the editor cannot forget a track, so the
    // others stay known to it until the connection ends.
    void setTracks(const QStringList &names);
    // Adds a track (once) to those asked for, and asks for it at once when connected.
    void requestTrack(const QString &name);
    QStringList tracks() const { return _tracks; }
    // host:port, as the messages name the editor.
    QString address() const { return _address(); }

    // Asked when an editor has answered the greeting, before its tracks are asked for (and
    // so emptied): a non-empty answer is why it may not have them yet, and it is dropped
    // with that cause, to be tried again.
    using Gate = std::function<QString()>;
    void setGate(Gate gate) { _gate = std::move(gate); }

    // Connects, and keeps connecting whenever there is no editor; once is enough.
    void start();
    // Whether an editor has answered the greeting over the current connection.
    bool isConnected() const { return _state == State::Connected; }
    // Tells the editor the program's row, when connected and unless it was the last row
    // sent over this connection. Rows are not negative.
    void sendRow(int row);

signals:
    // The editor answered the greeting; the tracks have been asked for.
    void connected();
    // The connection to an editor that had answered has ended or been dropped.
    void disconnected();
    void keySet(const QString &track, int row, float value, int interpolation);
    void keyDeleted(const QString &track, int row);
    // The editor moved to row: the music should be sought there.
    void rowRequested(int row);
    void pauseRequested(bool paused);
    void saveRequested();

private:
    enum class State { Idle, Connecting, Greeting, Connected, Waiting };

    void _attempt();
    void _socketConnected();
    void _read();
    void _socketEnded();
    void _timedOut();
    // Handles one command; false when it ended the connection.
    bool _handle(const RocketProtocol::Command &command);
    void _greeted();
    void _ask(const QString &name);
    // Sends, unless the editor has stopped reading: then it is dropped.
    void _write(const QByteArray &bytes);
    // Ends the current connection: an editor that had answered is lost (stdout), one that
    // misbehaved is dropped (stderr, with the cause); then waits to try again.
    void _drop(const QString &cause);
    void _end(bool lost);
    void _discardSocket();
    QString _address() const;

    QString _host;
    quint16 _port;
    std::shared_ptr<SyncStore> _store;
    QTimer _retry;
    QTimer _answerTimeout;
    QStringList _tracks;
    Gate _gate;

    State _state = State::Idle;
    QTcpSocket *_socket = nullptr;
    quint64 _connection = 0;      // counts the attempts, so that a handler sees its own end
    RocketProtocol _protocol;
    QStringList _asked;           // the tracks asked for over this connection, by index
    // The store's handles of _asked, by the same index: a key goes to its track without
    // its name being looked up.
    std::vector<SyncStore::Handle> _handles;
    int _lastRowSent = -1;
};
