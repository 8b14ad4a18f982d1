/*
 * Turns each edit of keys into a list of changes holding what stood on a row before and after,
 * applies it to the store and keeps it for undo. The first _done entries of _edits are in force
 * and the rest can be redone. The edit methods read the befores from the store, then hand the edit
 * to _push, which applies it and cuts off the redo part. A drag keeps replacing the last entry
 * until finishDrag, which undo and redo call first.
 */
#include "sync/syncedits.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

// A saved place that _done cannot reach, so isModified() stays true until the next setSaved() or
// forget().
constexpr std::size_t Never = std::numeric_limits<std::size_t>::max();

QString interpolationName(SyncTrack::Interpolation interpolation)
{
    switch (interpolation) {
    case SyncTrack::Interpolation::Step: return QStringLiteral("step");
    case SyncTrack::Interpolation::Linear: return QStringLiteral("linear");
    case SyncTrack::Interpolation::Smooth: return QStringLiteral("smooth");
    case SyncTrack::Interpolation::Ramp: return QStringLiteral("ramp");
    }
    return {};
}

QString keysText(std::size_t count)
{
    return count == 1 ? QStringLiteral("a key") : QStringLiteral("%1 keys").arg(count);
}

} // namespace

SyncEdits::SyncEdits(std::shared_ptr<SyncStore> store, QObject *parent)
    : QObject(parent)
    , _store(std::move(store))
{
}

SyncStore::Change SyncEdits::_change(const std::string &track, int row, std::optional<SyncTrack::Key> after) const
{
    // The before is read from the store now, so a change must be built before its edit is applied.
    return {track, row, _store->key(track, row), after};
}

void SyncEdits::setKey(const std::string &track, const SyncTrack::Key &key)
{
    setKeys({{track, key}});
}

void SyncEdits::setKeys(const std::vector<std::pair<std::string, SyncTrack::Key>> &keys)
{
    if (!_enabled || keys.empty())
        return;
    Edit edit;
    for (const auto &[track, key] : keys)
        edit.changes.push_back(_change(track, key.row, key));
    edit.text = keys.size() == 1 ? QStringLiteral("key %1 at row %2").arg(QString::fromStdString(keys.front().first)).arg(keys.front().second.row)
                                 : QStringLiteral("%1 at row %2").arg(keysText(keys.size())).arg(keys.front().second.row);
    _push(std::move(edit));
}

void SyncEdits::deleteKeys(const std::string &track, const std::vector<int> &rows)
{
    if (!_enabled)
        return;
    Edit edit;
    // A row without a key has no before and is left out, so deleting on empty rows adds nothing to
    // the history.
    for (const int row : rows)
        if (const auto change = _change(track, row, std::nullopt); change.before)
            edit.changes.push_back(change);
    if (edit.changes.empty())
        return;
    edit.text = QStringLiteral("delete %1 of %2").arg(keysText(edit.changes.size()), QString::fromStdString(track));
    _push(std::move(edit));
}

void SyncEdits::setInterpolation(const std::string &track, const std::vector<int> &rows, SyncTrack::Interpolation interpolation)
{
    if (!_enabled)
        return;
    Edit edit;
    for (const int row : rows) {
        std::optional<SyncTrack::Key> key = _store->key(track, row);
        // Keys that already have this interpolation are skipped; if none is left, no edit is
        // pushed and what could be redone stays.
        if (!key || key->interpolation == interpolation)
            continue;
        key->interpolation = interpolation;
        edit.changes.push_back(_change(track, row, key));
    }
    if (edit.changes.empty())
        return;
    edit.text = QStringLiteral("%1 of %2 %3").arg(keysText(edit.changes.size()), QString::fromStdString(track), interpolationName(interpolation));
    _push(std::move(edit));
}

void SyncEdits::dragKeys(const std::string &track, const std::vector<int> &rows, int rowDelta, double valueDelta)
{
    if (!_enabled || rows.empty())
        return;
    // Each move starts again from where the drag began.
    if (_dragging) {
        // Puts the last move's befores back and drops its edit, so rows again names the keys as
        // they stood at the start and the deltas count from there.
        _store->apply(_edits[_done - 1].changes, true);
        _edits.erase(_edits.begin() + std::ptrdiff_t(_done - 1));
        --_done;
    }
    const int lowest = *std::ranges::min_element(rows);
    // The lowest row limits the whole group, which keeps its spacing: rows 4 and 10 moved by -6
    // move by -4, to 0 and 6.
    rowDelta = std::max(rowDelta, -lowest);

    // Every row the drag touches once: the keys leave their rows, then land on the new
    // ones, over whatever stood there.
    std::map<int, std::optional<SyncTrack::Key>> after;
    // All rows are marked as left before any key lands, so a landing key wins over a departure.
    // Rows 4 and 6 moved by 2 give 4: none, 6: the key from 4, 8: the key from 6.
    for (const int row : rows)
        after.emplace(row, std::nullopt);
    for (const int row : rows)
        if (std::optional<SyncTrack::Key> key = _store->key(track, row)) {
            key->row = row + rowDelta;
            key->value = float(double(key->value) + valueDelta);
            after[key->row] = key;
        }
    Edit edit;
    edit.text = QStringLiteral("move %1 of %2").arg(keysText(rows.size()), QString::fromStdString(track));
    for (const auto &[row, key] : after)
        edit.changes.push_back(_change(track, row, key));
    // A move back to the start leaves no changes, yet the edit is still pushed: the next move and
    // finishDrag expect the drag's edit at _done - 1.
    std::erase_if(edit.changes, [](const SyncStore::Change &change) { return change.before == change.after; });
    _push(std::move(edit));
    _dragging = true;
}

void SyncEdits::finishDrag()
{
    if (!_dragging)
        return;
    _dragging = false;
    // A drag that came back to where it began changed nothing.
    if (_edits[_done - 1].changes.empty()) {
        _edits.erase(_edits.begin() + std::ptrdiff_t(_done - 1));
        --_done;
        emit stateChanged();
    }
}

void SyncEdits::_push(Edit edit)
{
    _store->apply(edit.changes);
    _edits.resize(_done);
    // The saved place was among the edits just dropped. Saved at 5 and undone to 3, two new edits
    // would bring _done back to 5 with other keys, and the store would wrongly pass for saved.
    if (_saved > _done)
        _saved = Never;
    _edits.push_back(std::move(edit));
    ++_done;
    emit stateChanged();
}

void SyncEdits::undo()
{
    // Ends the drag first, so a drag that changed nothing is removed and the undo reaches a real
    // edit.
    finishDrag();
    if (!_enabled || !canUndo())
        return;
    --_done;
    // Once _done is lowered it is the index of the edit being undone.
    _store->apply(_edits[_done].changes, true);
    emit stateChanged();
}

void SyncEdits::redo()
{
    finishDrag();
    if (!_enabled || !canRedo())
        return;
    _store->apply(_edits[_done].changes);
    ++_done;
    emit stateChanged();
}

QStringList SyncEdits::history() const
{
    QStringList texts;
    for (std::size_t i = 0; i < _done; ++i)
        texts << _edits[i].text;
    return texts;
}

void SyncEdits::setSaved()
{
    _saved = _done;
    emit stateChanged();
}

void SyncEdits::forget()
{
    _edits.clear();
    _done = _saved = 0;
    _dragging = false;
    emit stateChanged();
}

void SyncEdits::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    // Switching off empties the history and edits are refused until it is on again, so switching
    // on has nothing to clear.
    if (!enabled)
        forget();
    else
        emit stateChanged();
}
