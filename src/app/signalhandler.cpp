#include "app/signalhandler.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The pipe's ends, shared with the handler, which may use nothing but plain data. One
// handler per process: SIGINT and friends have one disposition each.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void onSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the loop; the number lost then is one
    // more of signals that have all been seen.
    [[maybe_unused]] const ssize_t count = ::write(writeEnd, &number, 1);
    errno = savedErrno;
}

void restoreDefaults()
{
    for (const int signal : SignalHandler::Signals)
        std::signal(signal, SIG_DFL);
}

} // namespace

SignalHandler::SignalHandler(QObject *parent) : QObject(parent)
{
    if (writeEnd >= 0)
        throw std::logic_error("only one SignalHandler may exist at a time");
    int ends[2];
    // Non-blocking: a handler must never wait on a pipe nobody reads.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) < 0)
        throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
    readEnd = ends[0];
    writeEnd = ends[1];

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere in the program resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals) {
        if (::sigaction(signal, &action, nullptr) < 0) {
            const int error = errno;
            restoreDefaults();
            ::close(ends[0]);
            ::close(ends[1]);
            readEnd = -1;
            writeEnd = -1;
            throw std::runtime_error("cannot catch signal " + std::to_string(signal) + ": " + std::strerror(error));
        }
    }

    _notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &SignalHandler::_readPending);
}

SignalHandler::~SignalHandler()
{
    restoreDefaults();
    delete _notifier;
    ::close(writeEnd);
    ::close(readEnd);
    writeEnd = -1;
    readEnd = -1;
}

void SignalHandler::_readPending()
{
    unsigned char numbers[64];
    ssize_t count;
    while ((count = ::read(readEnd, numbers, sizeof numbers)) > 0 || (count < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}
