#pragma once

#include <string>
#include <vector>

// One value that the picture takes from the music's timeline: keys set on rows (the
// sync editor's unit, a fraction of a beat) and a rule on each key for the way to the
// next one. The shader asks for the value at a real row every frame, for every track,
// so valueAt is a binary search over keys kept ordered by row.
class SyncTrack
{
public:
    // How the value goes from a key to the next: held, straight, eased at both ends
    // (smoothstep) or accelerating (a square). The numbers are the sync editor's own.
    enum class Interpolation { Step = 0, Linear = 1, Smooth = 2, Ramp = 3 };

    struct Key
    {
        int row = 0;
        float value = 0.0f;
        Interpolation interpolation = Interpolation::Step;

        bool operator==(const Key &other) const = default;
    };

    explicit SyncTrack(std::string name);

    const std::string &name() const { return _name; }
    // Ordered by row, at most one on each row.
    const std::vector<Key> &keys() const { return _keys; }

    // Puts key in its place by row, replacing the key already on that row.
    void setKey(const Key &key);
    // Removes the key on row, if there is one.
    void deleteKey(int row);

    // The value at row: 0 without keys, the first key's value before it, the last key's
    // value from it on, and between two keys the first key's interpolation towards the
    // second.
    double valueAt(double row) const;

    bool operator==(const SyncTrack &other) const = default;

private:
    std::string _name;
    std::vector<Key> _keys;
};
