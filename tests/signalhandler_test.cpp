#include "app/signalhandler.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The signal's current disposition.
void (*disposition(int signal))(int)
{
    struct sigaction current = {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

struct Sender
{
    const char *name;
    void (*send)(int signal);
};

const Sender Senders[] = {
    {"raise", [](int signal) { ASSERT_EQ(::raise(signal), 0); }},
    {"kill", [](int signal) { ASSERT_EQ(::kill(::getpid(), signal), 0); }},
};

TEST(SignalHandlerTest, EachSignalArrivesOnTheEventLoopAndTheDefaultComesBack)
{
    for (const Sender &sender : Senders)
        for (const int signal : SignalHandler::Signals) {
            SCOPED_TRACE(std::string(sender.name) + " " + strsignal(signal));
            {
                SignalHandler handler;
                QSignalSpy received(&handler, &SignalHandler::received);
                sender.send(signal);
                // Still alive: the handler caught it; the Qt signal comes from the loop.
                ASSERT_TRUE(received.wait(10000));
                ASSERT_EQ(received.count(), 1);
                EXPECT_EQ(received.first().first().toInt(), signal);
            }
            EXPECT_EQ(disposition(signal), SIG_DFL);
        }
}

TEST(SignalHandlerTest, SignalsInQuickSuccessionAllArriveInOrder)
{
    SignalHandler handler;
    QSignalSpy received(&handler, &SignalHandler::received);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM})
        ::raise(signal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 4; }, 10000)) << received.count();
    QList<int> order;
    for (const auto &arguments : received)
        order << arguments.first().toInt();
    EXPECT_EQ(order, (QList<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}));
}

TEST(SignalHandlerTest, OnlyOneAtATime)
{
    SignalHandler handler;
    EXPECT_THROW(SignalHandler second, std::logic_error);
    // The failed second one took nothing from the first.
    QSignalSpy received(&handler, &SignalHandler::received);
    ::raise(SIGHUP);
    EXPECT_TRUE(received.wait(10000));
}

// The thread's scheduler state from /proc: 'S' while it sleeps in a system call.
char threadState(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// A blocking read that the signal interrupts resumes instead of failing with EINTR, so
// code elsewhere in the program (the encoder, SDL, Qt) need not expect one.
TEST(SignalHandlerTest, InterruptedSystemCallsResume)
{
    SignalHandler handler;
    QSignalSpy received(&handler, &SignalHandler::received);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::atomic<pid_t> reader{0};
    ssize_t result = 0;
    int error = 0;
    std::thread thread([&] {
        reader = pid_t(::syscall(SYS_gettid));
        char byte;
        result = ::read(ends[0], &byte, 1);
        error = errno;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader != 0 && threadState(reader) == 'S'; }, 10000));
    ASSERT_EQ(::pthread_kill(thread.native_handle(), SIGTERM), 0);
    ASSERT_TRUE(received.wait(10000));
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    thread.join();
    EXPECT_EQ(result, 1) << strerror(error);
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
