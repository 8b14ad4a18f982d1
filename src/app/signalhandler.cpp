#include "app/signalhandler.h"

#include "common/leftovers.h"
#include "common/orderlyend.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The pipes' writing ends, shared with the handler, which may use nothing but plain data.
// One handler per process: SIGINT and friends have one disposition each.
volatile sig_atomic_t loopEnd = -1;
volatile sig_atomic_t watchdogEnd = -1;
int readEnd = -1;
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the first signal");

// What the watchdog reads when the handler goes before any signal came: no signal is 0.
constexpr unsigned char NoSignal = 0;

extern "C" void onSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake its reader; the number lost then is one
    // more of signals that have all been seen.
    [[maybe_unused]] ssize_t count = ::write(loopEnd, &number, 1);
    if (watchdogEnd >= 0)
        count = ::write(watchdogEnd, &number, 1);
    errno = savedErrno;
}

void restoreDefaults()
{
    for (const int signal : SignalHandler::Signals)
        std::signal(signal, SIG_DFL);
}

std::string signalName(int signal)
{
    const char *name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// Writes out what a stream holds unless another thread holds it: that thread may be the
// one stuck, and the process must end all the same.
void flush(std::FILE *stream)
{
    if (ftrylockfile(stream) != 0)
        return;
    fflush_unlocked(stream);
    funlockfile(stream);
}

[[noreturn]] void endNow(int signal, bool again, std::chrono::milliseconds grace)
{
    std::ostringstream line;
    line << "morvelin: " << signalName(signal) << ": ";
    if (again)
        line << "a second signal came";
    else
        line << "the run had not ended " << std::fixed << std::setprecision(1) << double(grace.count()) / 1000.0
             << " s after it";
    line << "; ended without waiting for the renderer\n";
    Leftovers::removeAll();
    flush(stdout);
    flush(stderr);
    const std::string text = line.str();
    [[maybe_unused]] const ssize_t count = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(128 + signal);
}

// Reads one number from the watchdog's pipe, waiting at most until deadline (forever
// without one); false when the deadline came first.
bool readNumber(int fd, unsigned char &number, const std::chrono::steady_clock::time_point *deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            timeout = int(left.count());
        }
        pollfd ready = {fd, POLLIN, 0};
        const int result = ::poll(&ready, 1, timeout);
        if (result < 0 && errno == EINTR)
            continue;
        if (result == 0)
            continue;
        if (result < 0 || ::read(fd, &number, 1) != 1) {
            // Nothing more can come: no signal is the same as the handler's going.
            number = NoSignal;
            return true;
        }
        return true;
    }
}

// The end of the grace: a grace after the signal, and while the run finishes in order
// (OrderlyEnd), a grace after that ends, but never past the bound after the signal.
std::chrono::steady_clock::time_point graceEnd(std::chrono::steady_clock::time_point signalled,
                                               std::chrono::milliseconds grace)
{
    const auto now = std::chrono::steady_clock::now();
    const auto bound = signalled + SignalHandler::FinishBound;
    if (OrderlyEnd::inProgress())
        return std::min(bound, now + grace);
    return std::min(bound, std::max(signalled, OrderlyEnd::lastEnded()) + grace);
}

void watch(int fd, std::chrono::milliseconds grace)
{
    unsigned char number = NoSignal;
    readNumber(fd, number, nullptr);
    if (number == NoSignal) {
        ::close(fd);
        return;
    }
    const int signal = number;
    const auto signalled = std::chrono::steady_clock::now();
    for (;;) {
        const auto deadline = graceEnd(signalled, grace);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // A run finishing in order is looked at again every little while.
        const auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        if (readNumber(fd, number, &wake) && number != NoSignal)
            endNow(signal, true, grace);
    }
    endNow(signal, false, grace);
}

} // namespace

SignalHandler::Stopped::Stopped(int signal)
    : std::runtime_error(signalName(signal))
    , _signal(signal)
{
}

SignalHandler::SignalHandler(std::optional<std::chrono::milliseconds> grace, QObject *parent) : QObject(parent)
{
    if (loopEnd >= 0)
        throw std::logic_error("only one SignalHandler may exist at a time");
    // The writing ends do not block: a handler must never wait on a pipe nobody reads.
    const auto makePipe = [](int ends[2]) {
        if (::pipe2(ends, O_CLOEXEC) < 0 || ::fcntl(ends[1], F_SETFL, O_NONBLOCK) < 0)
            throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
    };
    int ends[2];
    makePipe(ends);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    int watchdogEnds[2] = {-1, -1};
    if (grace) {
        try {
            makePipe(watchdogEnds);
            _watchdog = std::thread(watch, watchdogEnds[0], *grace);
        } catch (const std::exception &error) {
            for (const int fd : {ends[0], ends[1], watchdogEnds[0], watchdogEnds[1]})
                if (fd >= 0)
                    ::close(fd);
            throw std::runtime_error(std::string("cannot start the signals' watchdog: ") + error.what());
        }
    }
    readEnd = ends[0];
    loopEnd = ends[1];
    watchdogEnd = watchdogEnds[1];
    firstSignal = 0;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere in the program resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals) {
        if (::sigaction(signal, &action, nullptr) < 0) {
            const int error = errno;
            _release();
            throw std::runtime_error("cannot catch signal " + std::to_string(signal) + ": " + std::strerror(error));
        }
    }

    _notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &SignalHandler::_readPending);
}

SignalHandler::~SignalHandler()
{
    _release();
}

void SignalHandler::_release()
{
    restoreDefaults();
    delete _notifier;
    _notifier = nullptr;
    ::close(loopEnd);
    ::close(readEnd);
    loopEnd = -1;
    readEnd = -1;
    if (_watchdog.joinable()) {
        const int end = watchdogEnd;
        watchdogEnd = -1;
        if (firstSignal != 0) {
            // Its grace runs until the process ends; the pipe stays open for a second signal
            // that can no longer come, so that the watchdog waits out the grace.
            _watchdog.detach();
        } else {
            [[maybe_unused]] const ssize_t count = ::write(end, &NoSignal, 1);
            _watchdog.join();
            ::close(end);
        }
    }
}

int SignalHandler::caught()
{
    return firstSignal;
}

void SignalHandler::stopIfCaught()
{
    if (const int signal = firstSignal)
        throw Stopped(signal);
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
