// The control window's edits of the sync tracks: each one undone and redone exactly, a
// drag as one edit, and the saved place kept through undo, redo and new edits.

#include "sync/syncedits.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Key = SyncTrack::Key;
using Interpolation = SyncTrack::Interpolation;

class SyncEditsTest : public ::testing::Test
{
protected:
    SyncEditsTest()
    {
        SyncTracks tracks;
        for (const Key &key : {Key{0, 1.0f, Interpolation::Linear}, Key{8, 2.0f, Interpolation::Step}, Key{16, 3.0f, Interpolation::Smooth}})
            tracks.track("fog").setKey(key);
        tracks.track("other").setKey({4, 9.0f, Interpolation::Step});
        store = std::make_shared<SyncStore>(tracks);
        edits = std::make_unique<SyncEdits>(store);
        original = store->tracks();
    }

    std::vector<Key> keys(const std::string &track) const { return store->tracks().find(track)->keys(); }

    std::shared_ptr<SyncStore> store;
    std::unique_ptr<SyncEdits> edits;
    SyncTracks original;
};

// Every kind of edit, undone back to the tracks as they were and redone to what it made.
TEST_F(SyncEditsTest, EveryEditUndoesToTheTracksBeforeAndRedoesToTheTracksAfter)
{
    struct Case
    {
        const char *name;
        std::function<void(SyncEdits &)> edit;
        std::vector<Key> fog;
    };
    const Case cases[] = {
        {"new key", [](SyncEdits &e) { e.setKey("fog", {4, 5.0f, Interpolation::Ramp}); },
         {{0, 1.0f, Interpolation::Linear}, {4, 5.0f, Interpolation::Ramp}, {8, 2.0f, Interpolation::Step}, {16, 3.0f, Interpolation::Smooth}}},
        {"key replaced", [](SyncEdits &e) { e.setKey("fog", {8, -1.0f, Interpolation::Linear}); },
         {{0, 1.0f, Interpolation::Linear}, {8, -1.0f, Interpolation::Linear}, {16, 3.0f, Interpolation::Smooth}}},
        {"deleted, one row without a key", [](SyncEdits &e) { e.deleteKeys("fog", {0, 3, 16}); },
         {{8, 2.0f, Interpolation::Step}}},
        {"interpolation", [](SyncEdits &e) { e.setInterpolation("fog", {0, 8}, Interpolation::Ramp); },
         {{0, 1.0f, Interpolation::Ramp}, {8, 2.0f, Interpolation::Ramp}, {16, 3.0f, Interpolation::Smooth}}},
        // Moved onto the key at 16, which it replaces; the row it left is empty.
        {"dragged over a key", [](SyncEdits &e) { e.dragKeys("fog", {8}, 8, 0.5); e.finishDrag(); },
         {{0, 1.0f, Interpolation::Linear}, {16, 2.5f, Interpolation::Step}}},
        // Two keys moved by the distance between them: the first lands where the second left.
        {"dragged onto each other's rows", [](SyncEdits &e) { e.dragKeys("fog", {0, 8}, 8, 0.0); e.finishDrag(); },
         {{8, 1.0f, Interpolation::Linear}, {16, 2.0f, Interpolation::Step}}},
        {"dragged before row 0 stops at 0", [](SyncEdits &e) { e.dragKeys("fog", {8, 16}, -20, 0.0); e.finishDrag(); },
         {{0, 2.0f, Interpolation::Step}, {8, 3.0f, Interpolation::Smooth}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(*edits);
        EXPECT_EQ(keys("fog"), c.fog);
        EXPECT_EQ(edits->history().size(), 1);
        edits->undo();
        EXPECT_EQ(store->tracks(), original);
        EXPECT_FALSE(edits->isModified());
        edits->redo();
        EXPECT_EQ(keys("fog"), c.fog);
        EXPECT_TRUE(edits->isModified());
        edits->undo();
        edits->forget();
    }
}

// A drag's moves each start from where it began, and the whole drag is one edit.
TEST_F(SyncEditsTest, ADragIsOneEditWhateverItsMoves)
{
    QSignalSpy changed(store.get(), &SyncStore::changed);
    for (const int delta : {2, 5, 8, 3})
        edits->dragKeys("fog", {0}, delta, delta * 0.1);
    // Over the key at 8 on the way, and off it again: that key is back.
    EXPECT_EQ(keys("fog"), (std::vector<Key>{{3, 1.3f, Interpolation::Linear}, {8, 2.0f, Interpolation::Step}, {16, 3.0f, Interpolation::Smooth}}));
    edits->finishDrag();
    EXPECT_EQ(edits->history().size(), 1);
    EXPECT_GT(changed.count(), 4);
    edits->undo();
    EXPECT_EQ(store->tracks(), original);

    // A drag back to where it began is no edit at all.
    edits->dragKeys("fog", {8}, 3, 0.0);
    edits->dragKeys("fog", {8}, 0, 0.0);
    edits->finishDrag();
    EXPECT_FALSE(edits->canUndo());
    EXPECT_EQ(store->tracks(), original);
}

// The saved place: modified after an edit, not after undoing back to it, and for good once
// the edits after it are replaced by a new one.
TEST_F(SyncEditsTest, ModifiedIsWhetherTheTracksLeftTheSavedPlace)
{
    QSignalSpy state(edits.get(), &SyncEdits::stateChanged);
    EXPECT_FALSE(edits->isModified());
    edits->setKey("fog", {1, 1.0f, Interpolation::Step});
    edits->setKey("fog", {2, 1.0f, Interpolation::Step});
    EXPECT_TRUE(edits->isModified());
    edits->setSaved();
    EXPECT_FALSE(edits->isModified());
    edits->undo();
    EXPECT_TRUE(edits->isModified());
    edits->redo();
    EXPECT_FALSE(edits->isModified());

    // Undone past the save, then a new edit: the saved tracks can no longer be reached.
    edits->undo();
    edits->undo();
    edits->setKey("other", {0, 0.0f, Interpolation::Step});
    EXPECT_FALSE(edits->canRedo());
    edits->undo();
    EXPECT_TRUE(edits->isModified()) << "the saved place was dropped with the redo";
    EXPECT_GE(state.count(), 9);

    // Off (an editor owns the keys): nothing is edited, and the history is gone.
    edits->setEnabled(false);
    edits->setKey("fog", {5, 5.0f, Interpolation::Step});
    EXPECT_FALSE(store->key("fog", 5));
    EXPECT_FALSE(edits->canUndo());
    EXPECT_FALSE(edits->isModified());
}

// Colours: several tracks keyed as one edit.
TEST_F(SyncEditsTest, KeysOfSeveralTracksAreOneEdit)
{
    edits->setKeys({{"sky.x", {4, 0.25f}}, {"sky.y", {4, 0.5f}}, {"sky.z", {4, 1.0f}}});
    std::vector<float> values;
    store->valuesAt(store->handles({"sky.x", "sky.y", "sky.z"}), 10.0, values);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    edits->undo();
    store->valuesAt(store->handles({"sky.x", "sky.y", "sky.z"}), 10.0, values);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

// A value tried on a track stands in for its keys at every time until dropped; it is not
// part of the tracks.
TEST_F(SyncEditsTest, ATriedValueStandsInUntilDropped)
{
    std::vector<float> values;
    store->setOverride("fog", 7.0f);
    store->valuesAt(store->handles({"fog", "other"}), 0.0, values);
    EXPECT_EQ(values, (std::vector<float>{7.0f, 9.0f}));
    EXPECT_EQ(store->tracks(), original);
    store->setOverride("fog", std::nullopt);
    store->valuesAt(store->handles({"fog", "other"}), 0.0, values);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 9.0f}));
}

} // namespace
