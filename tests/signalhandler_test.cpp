#include "app/signalhandler.h"

#include "common/leftovers.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
                SignalHandler handler(std::nullopt);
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
    SignalHandler handler(std::nullopt);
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
    SignalHandler handler(std::nullopt);
    EXPECT_THROW(SignalHandler second(std::nullopt), std::logic_error);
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
    SignalHandler handler(std::nullopt);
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

TEST(SignalHandlerTest, TheFirstSignalIsKeptForWorkThatAsksBetweenItsSteps)
{
    SignalHandler handler(std::nullopt);
    EXPECT_EQ(SignalHandler::caught(), 0);
    EXPECT_NO_THROW(SignalHandler::stopIfCaught());
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    EXPECT_EQ(SignalHandler::caught(), SIGHUP);
    try {
        SignalHandler::stopIfCaught();
        ADD_FAILURE() << "no Stopped thrown";
    } catch (const SignalHandler::Stopped &stopped) {
        EXPECT_EQ(stopped.signal(), SIGHUP);
        EXPECT_STREQ(stopped.what(), "SIGHUP");
    }
}

// The grace ends a process whose threads are all held, this one included (it never
// reaches an event loop): once it is over, or at once on a second signal. The status is
// the first signal's, one line says why, and the claimed leftovers are gone.
TEST(SignalHandlerDeathTest, TheGraceEndsAProcessThatCannotEndInOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start in a process of its own, with a scratch
    // folder of its own: the parent's path reaches it through the environment.
    const char *given = std::getenv("MORVELIN_TEST_LEFTOVER");
    const std::filesystem::path leftover =
        given ? std::filesystem::path(given) : TestEnvironment::scratch() / "signalhandler leftover";
    setenv("MORVELIN_TEST_LEFTOVER", leftover.c_str(), 1);
    struct Case
    {
        const char *name;
        std::vector<int> sent;
        std::chrono::milliseconds grace;
        const char *line;
    };
    const Case cases[] = {
        {"the grace runs out", {SIGTERM}, std::chrono::milliseconds(200),
         "^morvelin: SIGTERM: the run had not ended 0.2 s after it; ended without waiting for the renderer\n$"},
        {"a second signal", {SIGINT, SIGHUP}, std::chrono::hours(1),
         "^morvelin: SIGINT: a second signal came; ended without waiting for the renderer\n$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(leftover / "inside");
        EXPECT_EXIT(
            {
                const Leftovers::Claim claim(leftover);
                SignalHandler handler(c.grace);
                for (const int signal : c.sent)
                    ::raise(signal);
                // Held, as a thread in the driver is: only the watchdog can end this.
                for (;;)
                    ::pause();
            },
            testing::ExitedWithCode(128 + c.sent.front()), c.line);
        EXPECT_FALSE(std::filesystem::exists(leftover));
    }
}

// A run that ends in order before the grace is over ends as it would have: the watchdog
// never speaks, and a handler that saw no signal leaves no thread behind.
TEST(SignalHandlerDeathTest, ARunThatEndsInTimeEndsAsItWould)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                SignalHandler handler(std::chrono::hours(1));
                ::raise(SIGTERM);
            }
            std::fflush(nullptr);
            ::_exit(143);
        },
        testing::ExitedWithCode(143), "^$");
    SignalHandler quiet(std::chrono::hours(1));
}

} // namespace
