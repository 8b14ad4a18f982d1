#include "sync/syncstore.h"

#include "common/production.h"

SyncStore::SyncStore(SyncTracks tracks, Tempo tempo, QObject *parent)
    : QObject(parent)
    , _tracks(std::move(tracks))
    , _tempo(tempo)
{
}

Tempo SyncStore::readTempo(const SyncTracks &tracks)
{
    Tempo fallback;
    fallback.beatsPerMinute = tracks.beatsPerMinute().value_or(fallback.beatsPerMinute);
    fallback.rowsPerBeat = tracks.rowsPerBeat().value_or(fallback.rowsPerBeat);
    return Tempo::read(Production::current().file(Production::SettingsFile), fallback);
}

SyncTracks SyncStore::readTracks()
{
    const auto file = Production::current().file(Production::TracksFile);
    if (!std::filesystem::exists(file))
        return {};
    return SyncTracks::read(file);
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

void SyncStore::use(const std::vector<std::string> &names)
{
    QStringList used;
    {
        std::lock_guard lock(_mutex);
        for (const std::string &name : names) {
            _tracks.track(name);
            used << QString::fromStdString(name);
        }
        if (used == _used)
            return;
        _used = used;
    }
    emit tracksUsed(used);
    emit changed();
}

QStringList SyncStore::usedTracks() const
{
    std::lock_guard lock(_mutex);
    return _used;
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

void SyncStore::write(const std::filesystem::path &file) const
{
    tracks().write(file);
}
