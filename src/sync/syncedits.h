#pragma once

#include "sync/syncstore.h"
#include "sync/synctrack.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// The keys a person edits in the program itself, each edit undoable: every edit is the
// keys it changes, each with what stood on its row before and after, so undoing puts the
// befores back and redoing the afters, in the store the frames read. A new edit drops
// what could be redone. A drag is one edit however many moves it makes: each move is
// applied over the drag's start until the drag finishes.
//
// The history knows which of its places was last saved: modified() is whether the store
// has moved from there. It lives on the main thread, beside the store's other writers;
// while another writer owns the keys (the sync editor), edits are refused and the
// history is forgotten, since its befores would no longer be what stands.
class SyncEdits : public QObject
{
    Q_OBJECT

public:
    explicit SyncEdits(std::shared_ptr<SyncStore> store, QObject *parent = nullptr);

    // Keys key on track, replacing the key on its row.
    void setKey(const std::string &track, const SyncTrack::Key &key);
    // Keys every one of keys (track, key) as one edit: the components of a colour.
    void setKeys(const std::vector<std::pair<std::string, SyncTrack::Key>> &keys);
    void deleteKeys(const std::string &track, const std::vector<int> &rows);
    void setInterpolation(const std::string &track, const std::vector<int> &rows, SyncTrack::Interpolation interpolation);
    // Moves the keys that stood on rows when the drag began by rowDelta rows and
    // valueDelta, replacing the keys where they land; each call replaces the last of the
    // same drag. Rows are kept at 0 or after.
    void dragKeys(const std::string &track, const std::vector<int> &rows, int rowDelta, double valueDelta);
    void finishDrag();

    bool canUndo() const { return _done > 0; }
    bool canRedo() const { return _done < _edits.size(); }
    void undo();
    void redo();
    // The edits made and not undone, oldest first, by their description.
    QStringList history() const;

    // Whether the keys differ from those last saved (or read).
    bool isModified() const { return _saved != _done; }
    // The keys as they stand are saved.
    void setSaved();
    // Forgets every edit: the keys as they stand are the ones read, saved.
    void forget();

    bool isEnabled() const { return _enabled; }
    // Off, every edit is refused (and the history forgotten).
    void setEnabled(bool enabled);

signals:
    // After every edit, undo, redo, save or forgetting.
    void stateChanged();

private:
    struct Edit
    {
        QString text;
        std::vector<SyncStore::Change> changes;
    };

    // The change that puts after (none: no key) on track's row, from what stands there.
    SyncStore::Change _change(const std::string &track, int row, std::optional<SyncTrack::Key> after) const;
    void _push(Edit edit);

    std::shared_ptr<SyncStore> _store;
    std::vector<Edit> _edits;
    // Edits [0, _done) are in force; _saved is where the store was last saved, or npos.
    std::size_t _done = 0;
    std::size_t _saved = 0;
    // A drag in progress: its edit is the last one done.
    bool _dragging = false;
    bool _enabled = true;
};
