/*
 * Counts the scopes now held and keeps the time the latest one ended, in atomics read without a
 * lock.
 */
#include "common/orderlyend.h"

#include <atomic>

namespace {

std::atomic<int> held{0};
std::atomic<std::chrono::steady_clock::rep> ended{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::chrono::steady_clock::rep>::is_always_lock_free,
              "the watchdog reads these while any thread may be stuck");

} // namespace

OrderlyEnd::Scope::Scope()
{
    ++held;
}

OrderlyEnd::Scope::~Scope()
{
    // Stored before the count falls, so whoever sees no scope held already finds this end's time.
    ended = std::chrono::steady_clock::now().time_since_epoch().count();
    --held;
}

bool OrderlyEnd::inProgress()
{
    return held > 0;
}

std::chrono::steady_clock::time_point OrderlyEnd::lastEnded()
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ended.load()));
}
