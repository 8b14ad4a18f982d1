#pragma once

#include "sync/synctrack.h"

#include <QColor>
#include <QObject>
#include <QPointF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;
class QPainter;
class QWidget;
class SyncTracks;
class TimeAxis;

// One sync track's curve and keys drawn along a time axis, and the editing of those keys
// with the mouse and the keyboard. It draws on a widget it is handed and is handed that
// widget's presses, moves, releases and keys; whatever it does not take (a press off any
// key, a double click it does not want) is left to the widget.
//
// It edits only by asking: each edit is a signal, and the track comes back changed through
// setSyncTrack, so whoever keeps the tracks decides (and can undo). The selection is its
// own, kept as the rows of the selected keys; a snapshot of the same track keeps the
// selected rows that still have keys, another track clears it. While a key is pressed the
// vertical scale holds still, so that a dragged key stays under the pointer.
class CurveEditor : public QObject
{
    Q_OBJECT

public:
    // The curve and keys, and the frame around a selected key's square.
    static const QColor SyncColour;
    static const QColor SelectedColour;
    // Half the side of a key's square, in pixels, and how far from a key's mark, across
    // and up or down, a press still takes it.
    static constexpr int KeyMark = 3;
    static constexpr int KeyReach = KeyMark + 2;
    // How far the pointer travels from a press on a key, in pixels, before it drags: a
    // click whose hand shook by a pixel changes no value.
    static constexpr int DragThreshold = 2;

    // Laid along axis, on canvas: both outlive the editor.
    CurveEditor(const TimeAxis &axis, QWidget &canvas);

    // The track called name among tracks; none when either is missing. The snapshot is
    // kept as it is while it is shown.
    void setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name);
    const SyncTrack *syncTrack() const { return _syncTrack; }
    // Whether the track's curve is drawn: a track, a music and rows to lay it on.
    bool trackDrawn() const;
    // Where value is drawn, in pixels from the canvas's top, and the value drawn at y. The
    // track's values fill the height but for a margin; a track whose keys share one value
    // runs through the middle, a pixel being worth 1 / (the height less its margins), as if
    // its range were a unit wide around that value (0 for a track without keys).
    double yOfValue(double value) const;
    double valueAtY(double y) const;

    // Off, the keys are only drawn, and nothing is selected.
    void setEditable(bool editable);
    bool isEditable() const { return _editable; }
    // The rows of the selected keys, ascending.
    const std::vector<int> &selectedRows() const { return _selected; }
    // The menu for the key at row: its interpolations, the key's own checked, and Delete,
    // each asked for the whole selection. The key is selected (alone) first if it was not.
    // A child of the canvas, deleted once closed; null without editing or without a drawn
    // key at row.
    QMenu *keyMenu(int row);
    // The menu for the key under point, or null.
    QMenu *keyMenuAt(QPointF point);

    // A left button's press at point: whether it took a key (selecting it, or with Ctrl
    // adding it or taking it out). A press off any key clears the selection and is the
    // canvas's.
    bool press(QPointF point, Qt::KeyboardModifiers modifiers);
    // A move: whether a press on a key owns it (dragging the selection by the pointer's
    // travel, the rows too with Shift).
    bool move(QPointF point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // A release of button: whether it ended a press on a key.
    bool release(Qt::MouseButton button);
    // A double click at point: whether it was on the curve's area, where off any key it
    // asks for a key at the current row of the time under the pointer with the value there.
    bool doubleClick(QPointF point);
    // Whether key edits the selection now: Delete, Backspace, I or Escape, plain, while
    // editing with keys selected.
    bool editsKey(const QKeyEvent &key) const;
    // Acts on a key that editsKey takes; whether it did.
    bool keyPress(const QKeyEvent &key);

    void paint(QPainter &painter) const;

signals:
    // A drag of the keys at rows (their rows when the drag began) has moved them by
    // rowDelta rows and valueDelta in all, since it began; sent at every move.
    void keysDragged(const std::vector<int> &rows, int rowDelta, double valueDelta);
    // The drag that sent keysDragged has ended.
    void dragFinished();
    void keyAddRequested(int row, float value);
    void keysDeleteRequested(const std::vector<int> &rows);
    void interpolationRequested(const std::vector<int> &rows, SyncTrack::Interpolation interpolation);

private:
    // The vertical scale for the keys as they are now.
    void _fitScale();
    // Where key's square is drawn.
    QPoint _markOf(const SyncTrack::Key &key) const;
    // The key whose square is nearest to point, within KeyReach; null for none.
    const SyncTrack::Key *_keyAt(QPointF point) const;
    // The track's key on row, or null.
    const SyncTrack::Key *_keyOnRow(int row) const;
    bool _isSelected(int row) const;
    void _setSelection(std::vector<int> rows);
    // Ends a press on a key: sends dragFinished if it dragged, and lets the scale follow
    // the keys again.
    void _endKeyPress();

    const TimeAxis &_axis;
    QWidget &_canvas;
    // The snapshot the track belongs to, and the range of values the height shows: its
    // keys' values, or a unit around their one value.
    std::shared_ptr<const SyncTracks> _syncTracks;
    const SyncTrack *_syncTrack = nullptr;
    double _syncLow = -0.5;
    double _syncHigh = 0.5;

    bool _editable = false;
    std::vector<int> _selected;
    // The row of the key a double click asked for, selected once a snapshot brings it.
    std::optional<int> _addedRow;
    // A press on a key, until the release: the key, where the press was, the selection
    // it drags with the rows it had then, and whether the pointer has dragged yet. While
    // it lasts the scale holds still.
    struct KeyPress
    {
        int row = 0;
        QPointF at;
        std::vector<int> rows;
        // A press on a key of a larger selection keeps the selection for a drag; a click
        // without one then selects the key alone.
        bool selectAloneOnClick = false;
        bool dragged = false;
    };
    std::optional<KeyPress> _keyPress;
};
