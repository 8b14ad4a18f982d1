/*
 * Holds the sync tracks, tempo and overrides that frames read while editors change them, all
 * guarded by _mutex. A track is reached by name or by a Handle, an index into _slots, where each
 * slot caches its track's pointer and override so that valuesAt() needs no lookup by name.
 * Whatever creates or replaces tracks must therefore keep those pointers current, through _track()
 * or _bindAll(). Changes are made under the lock and announced once it is released, so that slots
 * may call back into the store.
 */
#include "sync/syncstore.h"

#include "common/production.h"

#include <algorithm>

SyncStore::SyncStore(SyncTracks tracks, Tempo tempo, QObject *parent)
    : QObject(parent)
    , _tracks(std::move(tracks))
    , _tempo(tempo)
{
}

// Finds the track or creates it empty; the caller holds _mutex. A handle may be older than its
// track, so the slot is pointed at it here, or valuesAt() would go on giving 0.
SyncTrack &SyncStore::_track(const std::string &name)
{
    SyncTrack &track = _tracks.track(name);
    if (const auto slot = _slotOf.find(name); slot != _slotOf.end())
        _slots[slot->second].track = &track;
    return track;
}

SyncStore::Handle SyncStore::_handle(const std::string &name)
{
    // The index offered is that of the slot about to be added: with two slots, a new name gets 2,
    // while a known name keeps its own. Slots are not removed, so handles stay good. The track
    // itself is not created, and its pointer may be null.
    const auto [at, added] = _slotOf.try_emplace(name, std::uint32_t(_slots.size()));
    if (added)
        _slots.push_back({name, _tracks.find(name), std::nullopt});
    return {at->second};
}

// Needed whenever _tracks is replaced as a whole, since the cached pointers lead into the old set.
// Overrides stay in their slots. The caller holds _mutex.
void SyncStore::_bindAll()
{
    for (Slot &slot : _slots)
        slot.track = _tracks.find(slot.name);
}

void SyncStore::_changed(std::vector<std::string> names)
{
    emit changed(ChangedTracks{false, std::move(names)});
}

void SyncStore::_changedAll()
{
    emit changed(ChangedTracks{true, {}});
}

Tempo SyncStore::readTempo(const Production &production, const SyncTracks &tracks)
{
    Tempo fallback;
    // What the tracks file says of the tempo replaces the defaults, and the result is only the
    // fallback for the settings file.
    fallback.beatsPerMinute = tracks.beatsPerMinute().value_or(fallback.beatsPerMinute);
    fallback.rowsPerBeat = tracks.rowsPerBeat().value_or(fallback.rowsPerBeat);
    return Tempo::read(production.checkedFile(Production::SettingsFile), fallback);
}

SyncTracks SyncStore::readTracks(const Production &production)
{
    const auto file = production.checkedFile(Production::TracksFile);
    // A production without a tracks file is no error: it starts with no tracks.
    if (!std::filesystem::exists(file))
        return {};
    return SyncTracks::read(file);
}

std::shared_ptr<SyncStore> SyncStore::read(const Production &production)
{
    SyncTracks tracks = readTracks(production);
    const Tempo tempo = readTempo(production, tracks);
    return std::make_shared<SyncStore>(std::move(tracks), tempo);
}

Tempo SyncStore::tempo() const
{
    std::lock_guard lock(_mutex);
    return _tempo;
}

void SyncStore::setTempo(const Tempo &tempo)
{
    {
        std::lock_guard lock(_mutex);
        _tempo = tempo;
    }
    // A new tempo moves the row that any moment falls on, so every track may have a new value.
    _changedAll();
}

SyncTracks SyncStore::tracks() const
{
    std::lock_guard lock(_mutex);
    // The copy is made before the lock is released, so the caller has a snapshot that later edits
    // do not touch.
    return _tracks;
}

std::vector<SyncTrack> SyncStore::tracksCalled(const std::vector<std::string> &names) const
{
    std::lock_guard lock(_mutex);
    std::vector<SyncTrack> found;
    // The result follows the store's order, not that of names; names without a track are left out.
    for (const SyncTrack &track : _tracks.tracks())
        if (std::ranges::find(names, track.name()) != names.end())
            found.push_back(track);
    return found;
}

void SyncStore::setTracks(SyncTracks tracks)
{
    {
        std::lock_guard lock(_mutex);
        // The tracks the shader uses stay, empty where the new set lacks them.
        for (const QString &name : std::as_const(_used))
            tracks.track(name.toStdString());
        _tracks = std::move(tracks);
        _bindAll();
    }
    _changedAll();
}

// Declares the tracks a shader reads and returns their handles in the order of names, creating
// missing tracks empty.
std::vector<SyncStore::Handle> SyncStore::use(const std::vector<std::string> &names, Ranges ranges)
{
    QStringList used;
    std::vector<Handle> handles;
    handles.reserve(names.size());
    {
        std::lock_guard lock(_mutex);
        for (const std::string &name : names) {
            handles.push_back(_handle(name));
            _track(name);
            used << QString::fromStdString(name);
        }
        // The same names in the same order with the same ranges announce nothing, so that building
        // a shader again does not stir the listeners.
        if (used == _used && ranges == _ranges)
            return handles;
        _used = used;
        _ranges = std::move(ranges);
    }
    // Emitted from a local copy, as _used may be changed by another thread once the lock is gone.
    emit tracksUsed(used);
    _changedAll();
    return handles;
}

SyncStore::Handle SyncStore::handle(const std::string &name)
{
    std::lock_guard lock(_mutex);
    return _handle(name);
}

std::vector<SyncStore::Handle> SyncStore::handles(const std::vector<std::string> &names)
{
    std::lock_guard lock(_mutex);
    std::vector<Handle> handles;
    handles.reserve(names.size());
    for (const std::string &name : names)
        handles.push_back(_handle(name));
    return handles;
}

QStringList SyncStore::usedTracks() const
{
    std::lock_guard lock(_mutex);
    return _used;
}

SyncStore::Ranges SyncStore::ranges() const
{
    std::lock_guard lock(_mutex);
    return _ranges;
}

// Fills values so that values[i] belongs to handles[i]. One lock and one row serve the whole call,
// so no edit falls between two values of a frame. An override wins over the keys, and a name
// without a track gives 0.
void SyncStore::valuesAt(const std::vector<Handle> &handles, double seconds, std::vector<float> &values) const
{
    values.resize(handles.size());
    std::lock_guard lock(_mutex);
    const double row = _tempo.rowAt(seconds);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const Slot &slot = _slots[handles[i].index];
        if (slot.override)
            values[i] = *slot.override;
        else
            values[i] = slot.track ? float(slot.track->valueAt(row)) : 0.0f;
    }
}

void SyncStore::setKey(const std::string &track, const SyncTrack::Key &key)
{
    {
        std::lock_guard lock(_mutex);
        _track(track).setKey(key);
    }
    _changed({track});
}

void SyncStore::setKey(Handle track, const SyncTrack::Key &key)
{
    std::string name;
    {
        std::lock_guard lock(_mutex);
        Slot &slot = _slots[track.index];
        // The cached pointer spares the lookup. When it is null, _track() creates the track and
        // fills the slot, so the next key goes straight there.
        SyncTrack &found = slot.track ? *slot.track : _track(slot.name);
        found.setKey(key);
        // Copied under the lock: another thread may add a slot once it is released, and the
        // growing vector would move this one.
        name = slot.name;
    }
    _changed({std::move(name)});
}

void SyncStore::deleteKey(const std::string &track, int row)
{
    {
        std::lock_guard lock(_mutex);
        // Deleting never creates a track. The change is announced even when there was no key to
        // remove.
        if (SyncTrack *found = _tracks.find(track))
            found->deleteKey(row);
    }
    _changed({track});
}

void SyncStore::deleteKey(Handle track, int row)
{
    std::string name;
    {
        std::lock_guard lock(_mutex);
        const Slot &slot = _slots[track.index];
        if (slot.track)
            slot.track->deleteKey(row);
        name = slot.name;
    }
    _changed({std::move(name)});
}

std::optional<SyncTrack::Key> SyncStore::key(const std::string &track, int row) const
{
    std::lock_guard lock(_mutex);
    const SyncTrack *found = _tracks.find(track);
    if (!found)
        return std::nullopt;
    const auto &keys = found->keys();
    // Relies on the keys being sorted by row. With keys on 0, 8 and 16, asking for 10 stops at 16,
    // whose row differs, so there is none.
    const auto at = std::ranges::lower_bound(keys, row, {}, &SyncTrack::Key::row);
    if (at == keys.end() || at->row != row)
        return std::nullopt;
    return *at;
}

// Puts back the befores when undo is set, else the afters; no key on that side means the row is
// emptied. All changes share one lock, so a frame sees the edit whole or not at all.
void SyncStore::apply(const std::vector<Change> &changes, bool undo)
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(_mutex);
        for (const Change &change : changes) {
            const std::optional<SyncTrack::Key> &key = undo ? change.before : change.after;
            if (key)
                _track(change.track).setKey(*key);
            else if (SyncTrack *found = _tracks.find(change.track))
                found->deleteKey(change.row);
            // Each track is named once, however many of its keys the edit changes.
            if (std::ranges::find(names, change.track) == names.end())
                names.push_back(change.track);
        }
    }
    _changed(std::move(names));
}

void SyncStore::clearKeys(const QStringList &names)
{
    std::vector<std::string> cleared;
    {
        std::lock_guard lock(_mutex);
        for (const QString &name : names) {
            cleared.push_back(name.toStdString());
            // Assigned in place rather than removed, so the pointers cached in the slots still
            // lead to the track.
            if (SyncTrack *found = _tracks.find(cleared.back()))
                *found = SyncTrack(found->name());
        }
    }
    _changed(std::move(cleared));
}

void SyncStore::setOverride(const std::string &track, std::optional<float> value)
{
    {
        std::lock_guard lock(_mutex);
        // Taking away an override that was not set changes nothing and is not announced.
        if (value)
            _overrides[track] = *value;
        else if (!_overrides.erase(track))
            return;
        // The map serves overrides() and the slot serves valuesAt(), so both change under the same
        // lock. A name without a slot gets one here, which lets an override precede its track.
        _slots[_handle(track).index].override = value;
    }
    _changed({track});
}

std::map<std::string, float> SyncStore::overrides() const
{
    std::lock_guard lock(_mutex);
    return _overrides;
}

void SyncStore::write(const std::filesystem::path &file) const
{
    // Writes from a copy, so that frames and edits do not wait for the disk.
    tracks().write(file);
}
