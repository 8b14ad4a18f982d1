#include "sync/syncstore.h"

#include "common/production.h"

#include <algorithm>

SyncStore::SyncStore(SyncTracks tracks, Tempo tempo, QObject *parent)
    : QObject(parent)
    , _tracks(std::move(tracks))
    , _tempo(tempo)
{
}

Tempo SyncStore::readTempo(const Production &production, const SyncTracks &tracks)
{
    Tempo fallback;
    fallback.beatsPerMinute = tracks.beatsPerMinute().value_or(fallback.beatsPerMinute);
    fallback.rowsPerBeat = tracks.rowsPerBeat().value_or(fallback.rowsPerBeat);
    return Tempo::read(production.checkedFile(Production::SettingsFile), fallback);
}

SyncTracks SyncStore::readTracks(const Production &production)
{
    const auto file = production.checkedFile(Production::TracksFile);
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
    emit changed();
}

SyncTracks SyncStore::tracks() const
{
    std::lock_guard lock(_mutex);
    return _tracks;
}

void SyncStore::setTracks(SyncTracks tracks)
{
    {
        std::lock_guard lock(_mutex);
        // The tracks the shader uses stay, empty where the new set lacks them.
        for (const QString &name : std::as_const(_used))
            tracks.track(name.toStdString());
        _tracks = std::move(tracks);
    }
    emit changed();
}

void SyncStore::use(const std::vector<std::string> &names, Ranges ranges)
{
    QStringList used;
    {
        std::lock_guard lock(_mutex);
        for (const std::string &name : names) {
            _tracks.track(name);
            used << QString::fromStdString(name);
        }
        if (used == _used && ranges == _ranges)
            return;
        _used = used;
        _ranges = std::move(ranges);
    }
    emit tracksUsed(used);
    emit changed();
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

void SyncStore::valuesAt(const std::vector<std::string> &names, double seconds, std::vector<float> &values) const
{
    values.resize(names.size());
    std::lock_guard lock(_mutex);
    const double row = _tempo.rowAt(seconds);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SyncTrack *track = _tracks.find(names[i]);
        values[i] = track ? float(track->valueAt(row)) : 0.0f;
    }
    if (_overrides.empty())
        return;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto found = _overrides.find(names[i]); found != _overrides.end())
            values[i] = found->second;
}

void SyncStore::setKey(const std::string &track, const SyncTrack::Key &key)
{
    {
        std::lock_guard lock(_mutex);
        _tracks.track(track).setKey(key);
    }
    emit changed();
}

void SyncStore::deleteKey(const std::string &track, int row)
{
    {
        std::lock_guard lock(_mutex);
        if (SyncTrack *found = _tracks.find(track))
            found->deleteKey(row);
    }
    emit changed();
}

std::optional<SyncTrack::Key> SyncStore::key(const std::string &track, int row) const
{
    std::lock_guard lock(_mutex);
    const SyncTrack *found = _tracks.find(track);
    if (!found)
        return std::nullopt;
    const auto &keys = found->keys();
    const auto at = std::ranges::lower_bound(keys, row, {}, &SyncTrack::Key::row);
    if (at == keys.end() || at->row != row)
        return std::nullopt;
    return *at;
}

void SyncStore::apply(const std::vector<Change> &changes, bool undo)
{
    {
        std::lock_guard lock(_mutex);
        for (const Change &change : changes) {
            const std::optional<SyncTrack::Key> &key = undo ? change.before : change.after;
            if (key)
                _tracks.track(change.track).setKey(*key);
            else if (SyncTrack *found = _tracks.find(change.track))
                found->deleteKey(change.row);
        }
    }
    emit changed();
}

void SyncStore::clearKeys(const QStringList &names)
{
    {
        std::lock_guard lock(_mutex);
        for (const QString &name : names)
            if (SyncTrack *found = _tracks.find(name.toStdString()))
                *found = SyncTrack(found->name());
    }
    emit changed();
}

void SyncStore::setOverride(const std::string &track, std::optional<float> value)
{
    {
        std::lock_guard lock(_mutex);
        if (value)
            _overrides[track] = *value;
        else if (!_overrides.erase(track))
            return;
    }
    emit changed();
}

std::map<std::string, float> SyncStore::overrides() const
{
    std::lock_guard lock(_mutex);
    return _overrides;
}

void SyncStore::write(const std::filesystem::path &file) const
{
    tracks().write(file);
}
