#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns the termination signals SIGINT, SIGTERM and SIGHUP into a Qt signal on the event
// loop, so that a long export can end as Cancel ends it instead of dying mid-file. The
// handler itself only writes the signal's number into a pipe (the one thing a handler can
// safely do); a socket notifier on the pipe's other end emits received() on the thread
// that owns this object. Made after the Q*Application; while it lives the three signals
// are caught, and its destruction gives them their default dispositions back.
class SignalHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

    // Throws std::runtime_error when the pipe or a handler cannot be set up.
    explicit SignalHandler(QObject *parent = nullptr);
    ~SignalHandler() override;
    SignalHandler(const SignalHandler &) = delete;
    SignalHandler &operator=(const SignalHandler &) = delete;

signals:
    void received(int signal);

private:
    void _readPending();

    QSocketNotifier *_notifier = nullptr;
};
