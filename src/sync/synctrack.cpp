/*
 * Keeps a track's keys sorted by row, at most one on each, so that setKey, deleteKey and valueAt
 * can all find their place by binary search.
 */
#include "sync/synctrack.h"

#include <algorithm>
#include <utility>

SyncTrack::SyncTrack(std::string name)
    : _name(std::move(name))
{
}

void SyncTrack::setKey(const Key &key)
{
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), key.row,
                                     [](const Key &existing, int row) { return existing.row < row; });
    if (at != _keys.end() && at->row == key.row)
        *at = key;
    else
        _keys.insert(at, key);
}

void SyncTrack::deleteKey(int row)
{
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), row,
                                     [](const Key &existing, int wanted) { return existing.row < wanted; });
    if (at != _keys.end() && at->row == row)
        _keys.erase(at);
}

double SyncTrack::valueAt(double row) const
{
    if (_keys.empty())
        return 0.0;
    // The first key after row; the one before it is the key in force.
    const auto next = std::upper_bound(_keys.begin(), _keys.end(), row,
                                       [](double wanted, const Key &key) { return wanted < key.row; });
    // Also ensures that next - 1 below exists.
    if (next == _keys.begin())
        return _keys.front().value;
    if (next == _keys.end())
        return _keys.back().value;
    const Key &from = *(next - 1);
    const Key &to = *next;
    // How far row lies between the keys, from 0 up to but not including 1; the rows differ, so the
    // divisor is not zero. Between keys on 4 and 8, row 5 gives 0.25, which Smooth turns into
    // 0.15625 and Ramp into 0.0625.
    double u = (row - from.row) / (double(to.row) - from.row);
    switch (from.interpolation) {
    case Interpolation::Step:
        return from.value;
    case Interpolation::Linear:
        break;
    case Interpolation::Smooth:
        u = u * u * (3.0 - 2.0 * u);
        break;
    case Interpolation::Ramp:
        u = u * u;
        break;
    }
    return from.value + (double(to.value) - double(from.value)) * u;
}
