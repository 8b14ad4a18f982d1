#pragma once

#include <QObject>

#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <thread>

class QSocketNotifier;

// Turns the termination signals SIGINT, SIGTERM and SIGHUP into a Qt signal on the event
// loop, so that a long export can end as Cancel ends it instead of dying mid-file. The
// handler itself only writes the signal's number into pipes and keeps the first one (the
// few things a handler can safely do); a socket notifier on one pipe's other end emits
// received() on the thread that owns this object.
//
// A run ends in order only as fast as its threads let it: a render thread held in the
// driver for minutes (a draw that never ends, a shader that takes half an hour to
// compile), or a main thread that is itself that thread, would keep the process alive.
// So the first signal also starts a grace on a watchdog thread of its own, which needs no
// other thread: when the process is still alive once the grace is over, or when a second
// termination signal (of any of the three kinds) arrives during it, the watchdog says so
// in one line, removes the run's Leftovers and ends the process at once with the status
// 128 + the first signal's number, joining nothing.
//
// Made after the Q*Application; while it lives the three signals are caught, and its
// destruction gives them their default dispositions back. A grace once started outlives
// the handler: it ends the process, however it ends.
class SignalHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    // How long an ending in order may take once a signal has arrived.
    static constexpr std::chrono::milliseconds Grace{1500};
    // How long a run that has left its drawing and finishes its work in order (OrderlyEnd:
    // an export closing the shorter file) may take after the signal, the grace included.
    static constexpr std::chrono::milliseconds FinishBound{30000};

    // Thrown by the work of a mode without an event loop (an import, --new) that asks
    // between its steps and finds that a signal has arrived: it unwinds as a failure
    // does, taking away what was half-made, but the run ends with the signal's status.
    // Its text is the signal's name, "SIGTERM".
    class Stopped : public std::runtime_error
    {
    public:
        explicit Stopped(int signal);
        int signal() const { return _signal; }

    private:
        int _signal;
    };

    // With no grace, no watchdog: the signals only reach the event loop (for tests that
    // raise them in their own process). Throws std::runtime_error when a pipe, the
    // watchdog or a handler cannot be set up.
    explicit SignalHandler(std::optional<std::chrono::milliseconds> grace = Grace, QObject *parent = nullptr);
    ~SignalHandler() override;
    SignalHandler(const SignalHandler &) = delete;
    SignalHandler &operator=(const SignalHandler &) = delete;

    // The first termination signal caught since this handler was made, 0 before any.
    static int caught();
    // Throws Stopped once a signal has been caught: the step between two pieces of work.
    static void stopIfCaught();

signals:
    void received(int signal);

private:
    void _readPending();
    // Gives the signals back and stops the watchdog unless its grace has begun.
    void _release();

    QSocketNotifier *_notifier = nullptr;
    std::thread _watchdog;
};
