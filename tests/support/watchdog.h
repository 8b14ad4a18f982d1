#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Ends a test program whose case runs past its bound, so that a hang names its case in
// seconds instead of waiting out CTest's time limit. A listener of GoogleTest's events
// keeps the part running now (the program's start, a case, what follows a case); a
// thread of its own watches the clock. Past the bound it writes on standard error
//     watchdog: Suite.Case has run for more than N s
// with what the main thread says it waits for, if its event loop still answers, and
// ends the process with status 124 (as timeout(1) does).
//
// The environment's MORVELIN_WATCHDOG_SECONDS, when set, replaces the program's bound; 0
// turns the watchdog off, for a run under a debugger.
class Watchdog : public testing::EmptyTestEventListener
{
public:
    // Says what may be waiting; called on the main thread, from its event loop.
    using Describe = std::function<std::string()>;
    static constexpr int ExitStatus = 124;

    // Watches the cases from here on; call after InitGoogleTest, with the application made.
    explicit Watchdog(std::chrono::seconds bound, Describe describe = {});
    ~Watchdog() override;
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void OnTestProgramStart(const testing::UnitTest &) override;
    void OnTestStart(const testing::TestInfo &test) override;
    void OnTestEnd(const testing::TestInfo &test) override;
    void OnTestProgramEnd(const testing::UnitTest &) override;

private:
    void _arm(std::string running);
    void _disarm();
    void _watch();
    [[noreturn]] void _bite(const std::string &running);
    // What the main thread says within a short wait, or that it did not answer.
    std::string _askMainThread();

    std::chrono::seconds _bound;
    const Describe _describe;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _running;
    std::chrono::steady_clock::time_point _deadline;
    bool _armed = false;
    bool _stopping = false;
    std::thread _thread;
};
