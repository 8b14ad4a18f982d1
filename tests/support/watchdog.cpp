#include "watchdog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include <unistd.h>

namespace {

// How long the main thread has to say what it waits for.
constexpr std::chrono::seconds AnswerBound{3};

// Straight to the descriptor: stderr's lock may be held by the thread that hangs.
void say(const std::string &text)
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

std::chrono::seconds configuredBound(std::chrono::seconds bound)
{
    if (const char *value = std::getenv("MORVELIN_WATCHDOG_SECONDS"))
        return std::chrono::seconds(std::strtol(value, nullptr, 10));
    return bound;
}

std::string caseName(const testing::TestInfo &test)
{
    return std::string(test.test_suite_name()) + "." + test.name();
}

} // namespace

Watchdog::Watchdog(std::chrono::seconds bound, Describe describe)
    : _bound(configuredBound(bound))
    , _describe(std::move(describe))
{
    if (_bound.count() <= 0)
        return;
    testing::UnitTest::GetInstance()->listeners().Append(this);
    _thread = std::thread([this] { _watch(); });
}

Watchdog::~Watchdog()
{
    if (!_thread.joinable())
        return;
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_one();
    _thread.join();
    // Released, the listener is this object's own again, not GoogleTest's to delete.
    testing::UnitTest::GetInstance()->listeners().Release(this);
}

void Watchdog::OnTestProgramStart(const testing::UnitTest &)
{
    _arm("the program's start");
}

void Watchdog::OnTestStart(const testing::TestInfo &test)
{
    _arm(caseName(test));
}

void Watchdog::OnTestEnd(const testing::TestInfo &test)
{
    // The next case, or the suite's and the program's tear-down.
    _arm("what follows " + caseName(test));
}

void Watchdog::OnTestProgramEnd(const testing::UnitTest &)
{
    _disarm();
}

void Watchdog::_arm(std::string running)
{
    {
        const std::lock_guard lock(_mutex);
        _running = std::move(running);
        _deadline = std::chrono::steady_clock::now() + _bound;
        _armed = true;
    }
    _changed.notify_one();
}

void Watchdog::_disarm()
{
    {
        const std::lock_guard lock(_mutex);
        _armed = false;
    }
    _changed.notify_one();
}

void Watchdog::_watch()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (!_armed) {
            _changed.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < _deadline) {
            // Woken early by a new part or the end; the loop reads the deadline again.
            _changed.wait_until(lock, _deadline);
            continue;
        }
        const std::string running = _running;
        lock.unlock();
        _bite(running);
    }
}

void Watchdog::_bite(const std::string &running)
{
    say("watchdog: " + running + " has run for more than " + std::to_string(_bound.count()) + " s\n");
    if (_describe)
        say(_askMainThread());
    // What the case printed so far, unless the thread that hangs holds standard output.
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
    std::_Exit(ExitStatus);
}

std::string Watchdog::_askMainThread()
{
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> said = answer->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answer, describe = _describe] { answer->set_value(describe()); },
        Qt::QueuedConnection);
    if (said.wait_for(AnswerBound) != std::future_status::ready)
        return "watchdog: the main thread did not answer within " + std::to_string(AnswerBound.count()) +
               " s: it is not processing events\n";
    return said.get();
}
