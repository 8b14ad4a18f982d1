/*
 * Keeps one process-wide list of claimed paths behind a mutex. A Claim adds its path when made and
 * takes it off when released, destroyed or assigned over; moving hands the path on without
 * touching its entry in the list. removeAll() deletes whatever is still listed and empties the
 * list, after which a late release finds nothing and changes nothing.
 */
#include "common/leftovers.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Claimed
{
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
};

// Never destroyed: a claim may be dropped by a thread that outlives main's statics.
Claimed &claimed()
{
    static Claimed *instance = new Claimed;
    return *instance;
}

void add(const std::filesystem::path &path)
{
    Claimed &all = claimed();
    std::lock_guard lock(all.mutex);
    all.paths.push_back(path);
}

void drop(const std::filesystem::path &path)
{
    Claimed &all = claimed();
    std::lock_guard lock(all.mutex);
    // Erases one entry only: a path claimed twice stays listed until the second claim goes too.
    const auto found = std::find(all.paths.begin(), all.paths.end(), path);
    if (found != all.paths.end())
        all.paths.erase(found);
}

} // namespace

Leftovers::Claim::Claim(std::filesystem::path path) : _path(std::move(path))
{
    if (!_path.empty())
        add(_path);
}

Leftovers::Claim::~Claim()
{
    release();
}

// The exchange empties the source, so its destructor drops nothing.
Leftovers::Claim::Claim(Claim &&other) noexcept : _path(std::exchange(other._path, {})) {}

Leftovers::Claim &Leftovers::Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        release();
        _path = std::exchange(other._path, {});
    }
    return *this;
}

void Leftovers::Claim::release()
{
    if (_path.empty())
        return;
    drop(_path);
    _path.clear();
}

void Leftovers::removeAll() noexcept
{
    Claimed &all = claimed();
    std::lock_guard lock(all.mutex);
    for (const auto &path : all.paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    all.paths.clear();
}

std::size_t Leftovers::count()
{
    Claimed &all = claimed();
    std::lock_guard lock(all.mutex);
    return all.paths.size();
}
