#pragma once

#include "music/tempo.h"
#include "sync/synctracks.h"

class Production;

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The sync tracks a run plays, with the tempo that turns the music's time into rows.
// The render thread reads the values of the tracks its shader uses every frame; in debug
// mode the main thread changes keys as the sync editor sends them, so a key set there
// shows in the next frame. A reader names its tracks once and keeps their handles: a
// frame's read then goes straight to each track, without hashing or comparing a name.
// Every access takes the store's lock; a frame holds it for the few binary searches of
// its values and nothing else. (A snapshot published to the render thread would free it
// of the lock, but would copy a track's keys on every key the editor sends or a drag
// moves; the lock is held for microseconds, and a key is seen by the very next frame.)
class SyncStore : public QObject
{
    Q_OBJECT

public:
    // The values a track's slider spans, as the shader's text states them for its uniform.
    struct Range
    {
        float low = 0.0f;
        float high = 1.0f;

        bool operator==(const Range &other) const = default;
    };
    // By the name of a float track or of a vector's tracks without their component
    // (fog, skyColor, Cam:pos).
    using Ranges = std::map<std::string, Range>;

    // One key of an edit: the key on a track's row before it and after it (none: no key).
    struct Change
    {
        std::string track;
        int row = 0;
        std::optional<SyncTrack::Key> before;
        std::optional<SyncTrack::Key> after;
    };

    // A track named once: its values are then read by position. A handle stays good for
    // the store's life and always means the track of its name, whatever the tracks become
    // (replaced by setTracks, made by a key); a name with no track reads 0.
    struct Handle
    {
        std::uint32_t index = 0;

        bool operator==(const Handle &other) const = default;
    };

    // The tracks an edit changed: every one of them (all: the set replaced, the tempo or
    // the tracks used changed), or those named, each once.
    struct ChangedTracks
    {
        bool all = false;
        std::vector<std::string> names;
    };

    explicit SyncStore(SyncTracks tracks = {}, Tempo tempo = {}, QObject *parent = nullptr);

    // The production's tempo (production.ini, where it is silent the one tracks' file
    // states) and tracks (sync.rocket, none when the file is absent). Throws
    // std::runtime_error with the message of Tempo::read or SyncTracks::read.
    static Tempo readTempo(const Production &production, const SyncTracks &tracks);
    static SyncTracks readTracks(const Production &production);
    // Both, as a store for a mode that plays them as saved.
    static std::shared_ptr<SyncStore> read(const Production &production);

    Tempo tempo() const;
    void setTempo(const Tempo &tempo);
    // A copy of every track, for showing or writing them.
    SyncTracks tracks() const;
    // Copies of the tracks called names that exist, in the store's order.
    std::vector<SyncTrack> tracksCalled(const std::vector<std::string> &names) const;
    void setTracks(SyncTracks tracks);

    // The shader uses these tracks, in this order: those missing are made, empty, and
    // tracksUsed tells the names. Returns their handles, in the same order. Any thread.
    std::vector<Handle> use(const std::vector<std::string> &names, Ranges ranges = {});
    // The handle of the track called name, whether or not there is one yet. Any thread.
    Handle handle(const std::string &name);
    std::vector<Handle> handles(const std::vector<std::string> &names);
    QStringList usedTracks() const;
    // The ranges the shader's text gives its tracks' values.
    Ranges ranges() const;

    // The values of the tracks of handles at seconds of the music, into values (resized
    // to match, so a frame that reads the same tracks allocates nothing); a track that
    // does not exist is 0. Any thread.
    void valuesAt(const std::vector<Handle> &handles, double seconds, std::vector<float> &values) const;

    void setKey(const std::string &track, const SyncTrack::Key &key);
    void setKey(Handle track, const SyncTrack::Key &key);
    void deleteKey(const std::string &track, int row);
    void deleteKey(Handle track, int row);
    // The key on a track's row, if there is one.
    std::optional<SyncTrack::Key> key(const std::string &track, int row) const;
    // Puts every change's after (undo: before) in place, under one lock, with one changed().
    void apply(const std::vector<Change> &changes, bool undo = false);
    // Empties the tracks called names, for a sync editor that is about to send its own keys.
    void clearKeys(const QStringList &names);

    // A value tried out on a track before it is keyed: the track takes it at every time
    // until it is dropped (none). Not part of the tracks: neither saved nor copied.
    void setOverride(const std::string &track, std::optional<float> value);
    std::map<std::string, float> overrides() const;

    // Writes every track to file, replaced whole or not at all. Throws std::runtime_error
    // naming the file and the reason.
    void write(const std::filesystem::path &file) const;

signals:
    // The tracks the shader uses have changed (a shader was built): emitted on the
    // thread that built it.
    void tracksUsed(const QStringList &names);
    // A key was set or deleted, a value tried, or the tracks replaced or added to: which.
    void changed(const SyncStore::ChangedTracks &tracks);

private:
    // What a handle reads: its track (null while there is none) and the value tried on it.
    struct Slot
    {
        std::string name;
        SyncTrack *track = nullptr;
        std::optional<float> override;
    };

    // These three under the lock. The track called name, made when missing (its handle
    // then points to it).
    SyncTrack &_track(const std::string &name);
    // The handle of name, a new one the first time name is asked for.
    Handle _handle(const std::string &name);
    // Points every handle to its track again, after the tracks were replaced.
    void _bindAll();
    // Emit changed, once the lock is let go.
    void _changed(std::vector<std::string> names);
    void _changedAll();

    mutable std::mutex _mutex;
    SyncTracks _tracks;
    Tempo _tempo;
    QStringList _used;
    Ranges _ranges;
    std::map<std::string, float> _overrides;
    // By handle; a handle, once given, is never taken back.
    std::vector<Slot> _slots;
    std::unordered_map<std::string, std::uint32_t> _slotOf;
};
