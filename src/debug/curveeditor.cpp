/*
 * Draws one sync track's curve and keys on a canvas and turns mouse and keyboard input into
 * requests to edit them. It changes no key itself: edits leave as signals, and their outcome
 * arrives as a new set of tracks through setSyncTrack. A press starts a key press that move may
 * turn into a drag, and release, a lost button, another track or the end of editing closes it.
 * While it lasts the value scale is frozen and the selection runs ahead of the tracks. The
 * selection is a sorted list of rows, not of keys, so it survives the replacement of the tracks.
 */
#include "debug/curveeditor.h"

#include "debug/timeaxis.h"
#include "sync/synctracks.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
using Interpolation = SyncTrack::Interpolation;
constexpr Interpolation Interpolations[] = {Interpolation::Step, Interpolation::Linear, Interpolation::Smooth,
                                            Interpolation::Ramp};

QString interpolationName(Interpolation interpolation)
{
    switch (interpolation) {
    case Interpolation::Step:
        return CurveEditor::tr("Step");
    case Interpolation::Linear:
        return CurveEditor::tr("Linear");
    case Interpolation::Smooth:
        return CurveEditor::tr("Smooth");
    case Interpolation::Ramp:
        return CurveEditor::tr("Ramp");
    }
    return {};
}
} // namespace

const QColor CurveEditor::SyncColour(110, 225, 130);
const QColor CurveEditor::SelectedColour(255, 255, 255);

// The canvas is held by reference, so it must outlive the editor.
CurveEditor::CurveEditor(const TimeAxis &axis, QWidget &canvas) : _axis(axis), _canvas(canvas) {}

void CurveEditor::setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name)
{
    // Asked before _syncTrack is replaced, while the old set of tracks is still held.
    const bool sameTrack = _syncTrack && _syncTrack->name() == name;
    _syncTrack = tracks ? tracks->find(name) : nullptr;
    // Holding the set keeps the track found in it alive. It is moved only after find has used it.
    _syncTracks = _syncTrack ? std::move(tracks) : nullptr;
    if (!_syncTrack || !sameTrack) {
        _addedRow.reset();
        _selected.clear();
        _endKeyPress();
    } else if (!_keyPress) {
        // Keys another editor removed leave the selection; during a drag the selection is
        // where the drag has asked the keys to be, which a snapshot may not show yet.
        std::erase_if(_selected, [&](int row) { return !_keyOnRow(row); });
    }
    // The key a double click asked for may arrive with a later set than the next one, so the row
    // stays pending until a key stands on it, and only then becomes the selection.
    if (_addedRow && _keyOnRow(*_addedRow)) {
        _selected = {*_addedRow};
        _addedRow.reset();
    }
    // A drag measures its value change through this scale; fitting it again midway would make the
    // dragged keys drift from the pointer.
    if (!_keyPress)
        _fitScale();
    _canvas.update();
}

void CurveEditor::_fitScale()
{
    // Every interpolation stays between its two keys, so the keys bound the curve.
    double low = 0.0;
    double high = 0.0;
    if (_syncTrack && !_syncTrack->keys().empty()) {
        const auto [lowest, highest] = std::minmax_element(
            _syncTrack->keys().begin(), _syncTrack->keys().end(),
            [](const SyncTrack::Key &a, const SyncTrack::Key &b) { return a.value < b.value; });
        low = lowest->value;
        high = highest->value;
    }
    // A track without keys gets -0.5 to 0.5, and one whose keys are all 3 gets 2.5 to 3.5. The
    // scale thus has a height to divide by, and a flat curve runs through the middle.
    if (high > low) {
        _syncLow = low;
        _syncHigh = high;
    } else {
        _syncLow = low - 0.5;
        _syncHigh = low + 0.5;
    }
}

double CurveEditor::yOfValue(double value) const
{
    const int height = _canvas.height();
    // The margin leaves room for a key's square at the extremes. valueAtY is the inverse and must
    // use the same one. On a canvas 200 high with a margin of 20, top is 20 and bottom 179, so a
    // value halfway up the scale lands at 99.5.
    const double margin = std::max(KeyMark + 1.0, height / 10.0);
    const double top = margin;
    const double bottom = height - 1 - margin;
    return bottom - (value - _syncLow) / (_syncHigh - _syncLow) * (bottom - top);
}

double CurveEditor::valueAtY(double y) const
{
    const int height = _canvas.height();
    const double margin = std::max(KeyMark + 1.0, height / 10.0);
    const double top = margin;
    const double bottom = height - 1 - margin;
    // A canvas too low for its margins has no span to divide by, so the middle of the scale
    // answers. Elsewhere a y inside the margins or off the canvas extrapolates, which lets a drag
    // take a key beyond the present extremes.
    if (!(bottom > top))
        return (_syncLow + _syncHigh) / 2.0;
    return _syncLow + (bottom - y) / (bottom - top) * (_syncHigh - _syncLow);
}

void CurveEditor::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    _editable = editable;
    if (!editable) {
        // Ends the press first, so that a running drag still sends its dragFinished before the
        // selection goes.
        _endKeyPress();
        _addedRow.reset();
        _setSelection({});
    }
    _canvas.update();
}

bool CurveEditor::trackDrawn() const
{
    return _syncTrack && _axis.duration() > 0.0 && _axis.hasRows() && _axis.width() > 0;
}

const SyncTrack::Key *CurveEditor::_keyOnRow(int row) const
{
    if (!_syncTrack)
        return nullptr;
    const std::vector<SyncTrack::Key> &keys = _syncTrack->keys();
    // Relies on the track's keys being sorted by row. The pointer returned leads into the present
    // set of tracks, so it must not be kept across setSyncTrack.
    const auto key = std::lower_bound(keys.begin(), keys.end(), row,
                                      [](const SyncTrack::Key &key, int row) { return key.row < row; });
    return key != keys.end() && key->row == row ? &*key : nullptr;
}

bool CurveEditor::_isSelected(int row) const
{
    // Needs _selected sorted. _setSelection sorts it, and the other changes keep the order:
    // removing rows, or adding one delta to all of them in move.
    return std::binary_search(_selected.begin(), _selected.end(), row);
}

void CurveEditor::_setSelection(std::vector<int> rows)
{
    // A selection the user made replaces the one a requested key would have made.
    _addedRow.reset();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows == _selected)
        return;
    _selected = std::move(rows);
    _canvas.update();
}

void CurveEditor::_endKeyPress()
{
    if (!_keyPress)
        return;
    // The press is gone before the signal goes out, so a slot that calls setSyncTrack finds no
    // drag in progress and the scale free to fit. Whether it was a drag must be read before that.
    const bool dragged = _keyPress->dragged;
    _keyPress.reset();
    _fitScale();
    _canvas.update();
    if (dragged)
        emit dragFinished();
}

QPoint CurveEditor::_markOf(const SyncTrack::Key &key) const
{
    // Kept near the canvas before it becomes an int, whatever the value or the frozen scale.
    const int height = _canvas.height();
    const double y = std::clamp(yOfValue(key.value), -double(height), 2.0 * height);
    return {_axis.columnOf(_axis.tempo().secondsAt(key.row)), int(std::lround(y))};
}

const SyncTrack::Key *CurveEditor::_keyAt(QPointF point) const
{
    if (!trackDrawn())
        return nullptr;
    const QPoint pixel(int(std::floor(point.x())), int(std::floor(point.y())));
    // Only keys in the view are drawn, and timeAt keeps to the view.
    const double from = _axis.tempo().rowAt(_axis.timeAt(pixel.x() - KeyReach - 1));
    const double to = _axis.tempo().rowAt(_axis.timeAt(pixel.x() + KeyReach + 1));
    const std::vector<SyncTrack::Key> &keys = _syncTrack->keys();
    auto key = std::lower_bound(keys.begin(), keys.end(), from,
                                [](const SyncTrack::Key &key, double row) { return key.row < row; });
    const SyncTrack::Key *nearest = nullptr;
    int nearestDistance = 0;
    bool nearestSelected = false;
    for (; key != keys.end() && key->row <= to; ++key) {
        const QPoint offset = _markOf(*key) - pixel;
        if (std::abs(offset.x()) > KeyReach || std::abs(offset.y()) > KeyReach)
            continue;
        // Of squares as near, the one drawn on top: a selected one, else the later.
        const int distance = offset.x() * offset.x() + offset.y() * offset.y();
        const bool selected = _isSelected(key->row);
        // At equal distance a selected key replaces the one found so far, while an unselected one
        // replaces only another unselected one.
        if (!nearest || distance < nearestDistance ||
            (distance == nearestDistance && (selected || !nearestSelected))) {
            nearest = &*key;
            nearestDistance = distance;
            nearestSelected = selected;
        }
    }
    return nearest;
}

QMenu *CurveEditor::keyMenu(int row)
{
    // Used only while the menu is being built. The actions capture rows and interpolation by
    // value, as the tracks may be replaced while the menu is open.
    const SyncTrack::Key *key = _editable && trackDrawn() ? _keyOnRow(row) : nullptr;
    if (!key)
        return nullptr;
    // A key outside the selection becomes the selection; one inside it leaves it whole, so the
    // menu then acts on all the selected keys. The check mark shows the interpolation of the key
    // at row alone.
    if (!_isSelected(row))
        _setSelection({row});
    // The menu acts on the selection it was opened for, whatever comes while it is open.
    const std::vector<int> rows = _selected;
    auto *menu = new QMenu(&_canvas);
    // The menu deletes itself when closed, so the caller shows it but must not keep the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *group = new QActionGroup(menu);
    for (const Interpolation interpolation : Interpolations) {
        QAction *action = menu->addAction(interpolationName(interpolation));
        action->setCheckable(true);
        action->setChecked(interpolation == key->interpolation);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, rows, interpolation] { emit interpolationRequested(rows, interpolation); });
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this, [this, rows] { emit keysDeleteRequested(rows); });
    return menu;
}

QMenu *CurveEditor::keyMenuAt(QPointF point)
{
    if (!_editable)
        return nullptr;
    const SyncTrack::Key *key = _keyAt(point);
    return key ? keyMenu(key->row) : nullptr;
}

bool CurveEditor::press(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (!_editable)
        return false;
    const SyncTrack::Key *key = _keyAt(point);
    // A press beside the keys clears the selection but is reported as not taken, which leaves it
    // free for another use by the caller.
    if (!key) {
        _setSelection({});
        return false;
    }
    KeyPress press;
    press.row = key->row;
    press.at = point;
    // Control toggles the key. One just toggled off is still the pressed key, and move takes it
    // back in if a drag follows.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        std::vector<int> rows = _selected;
        if (_isSelected(key->row))
            std::erase(rows, key->row);
        else
            rows.push_back(key->row);
        _setSelection(std::move(rows));
    } else if (!_isSelected(key->row)) {
        _setSelection({key->row});
    } else {
        // Pressed within a selection, the whole selection may be about to move.
        press.selectAloneOnClick = _selected.size() > 1;
    }
    _keyPress = std::move(press);
    return true;
}

bool CurveEditor::move(QPointF point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (_keyPress && !buttons.testFlag(Qt::LeftButton))
        _endKeyPress(); // the release went elsewhere
    if (!_keyPress)
        return false;
    KeyPress &press = *_keyPress;
    // Small movements are still reported as taken, so they do nothing else while a key is held.
    if (!press.dragged && (point - press.at).manhattanLength() < DragThreshold)
        return true;
    if (!press.dragged) {
        press.dragged = true;
        // The rows are fixed when the drag begins. Every keysDragged names these original rows
        // with the total change since the press, not the step since the last move.
        press.rows = _selected;
        if (!_isSelected(press.row))
            press.rows.insert(std::lower_bound(press.rows.begin(), press.rows.end(), press.row), press.row);
    }
    int rowDelta = 0;
    // Rows change only with Shift held; letting go of it mid-drag asks for the original rows
    // again. The first row is the lowest, so limiting the delta by it keeps all of them from going
    // below 0: with rows 4 and 10, pressed on 10 and pointing at row 3, the delta is max(-7, -4) =
    // -4, giving rows 0 and 6.
    if (modifiers.testFlag(Qt::ShiftModifier))
        rowDelta = std::max(_axis.rowAt(point.x()) - press.row, -press.rows.front());
    // The scale holds still, so the value under the pointer moved by as much as the key.
    const double valueDelta = valueAtY(point.y()) - valueAtY(press.at.y());
    // A copy, because a slot of keysDragged may end the press and destroy the rows the signal
    // would otherwise refer to.
    const std::vector<int> rows = press.rows;
    std::vector<int> moved = rows;
    for (int &row : moved)
        row += rowDelta;
    // Set before the signal, so that a set of tracks delivered from within it is drawn with the
    // selection already on the new rows.
    _selected = std::move(moved);
    _canvas.update();
    emit keysDragged(rows, rowDelta, valueDelta);
    return true;
}

bool CurveEditor::release(Qt::MouseButton button)
{
    if (!_keyPress || button != Qt::LeftButton)
        return false;
    // Must come before _endKeyPress, which discards the press that holds the row.
    if (!_keyPress->dragged && _keyPress->selectAloneOnClick)
        _setSelection({_keyPress->row});
    _endKeyPress();
    return true;
}

bool CurveEditor::doubleClick(QPointF point)
{
    if (!_editable || !trackDrawn())
        return false;
    if (!_keyAt(point)) {
        // The current row of the time under the pointer, which the click before has
        // sought to: the Value cell and K key the same row.
        const int row = _axis.tempo().currentRow(_axis.timeAt(point.x()));
        // Set before the signal: a slot may deliver the new key at once, and setSyncTrack selects
        // it only if its row is already pending.
        _addedRow = row;
        emit keyAddRequested(row, float(valueAtY(point.y())));
    }
    // A double click on an existing key adds nothing but still counts as taken.
    return true;
}

bool CurveEditor::editsKey(const QKeyEvent &event) const
{
    // Shift is not excluded. With nothing selected none of these keys is claimed, so Escape, for
    // one, stays free for other uses.
    const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event.key();
    return _editable && !_selected.empty() && plain &&
           (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_I || key == Qt::Key_Escape);
}

bool CurveEditor::keyPress(const QKeyEvent &event)
{
    if (!editsKey(event))
        return false;
    switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Sends a copy, since a slot that brings in new tracks changes _selected while the signal
        // is still being handled.
        emit keysDeleteRequested(std::vector<int>(_selected));
        break;
    case Qt::Key_I: {
        // The selection's keys take the interpolation after its first key's.
        const auto first = std::find_if(_selected.begin(), _selected.end(), [&](int row) { return _keyOnRow(row); });
        if (first == _selected.end())
            return false;
        // All the selected keys get the same interpolation, whatever each had. From index 3 the
        // step wraps: (3 + 1) % 4 = 0, which is Step.
        const int next = (int(_keyOnRow(*first)->interpolation) + 1) % int(std::size(Interpolations));
        emit interpolationRequested(std::vector<int>(_selected), Interpolations[next]);
        break;
    }
    case Qt::Key_Escape:
        _setSelection({});
        break;
    }
    return true;
}

void CurveEditor::paint(QPainter &painter) const
{
    if (!_syncTrack || !_axis.hasRows())
        return;
    const int w = _axis.width();
    const Tempo &tempo = _axis.tempo();

    QPolygonF curve;
    curve.reserve(w);
    for (int x = 0; x < w; ++x)
        curve << QPointF(x + 0.5, yOfValue(_syncTrack->valueAt(tempo.rowAt(_axis.timeAt(x + 0.5)))));
    painter.setPen(QPen(SyncColour, 2));
    painter.drawPolyline(curve);

    const std::vector<SyncTrack::Key> &keys = _syncTrack->keys();
    const double firstRow = tempo.rowAt(_axis.viewStart());
    const double lastRow = tempo.rowAt(_axis.viewStart() + _axis.viewLength());
    auto key = std::lower_bound(keys.begin(), keys.end(), firstRow,
                                [](const SyncTrack::Key &key, double row) { return key.row < row; });
    // Zoomed out, many keys share a column: each square is drawn once.
    QPoint drawn(-1, -1);
    for (; key != keys.end() && key->row <= lastRow; ++key) {
        const QPoint mark = _markOf(*key);
        // Only a repeat of the square just drawn is skipped, which is enough because the keys come
        // in row order and those sharing a column follow one another.
        if (mark == drawn)
            continue;
        painter.fillRect(mark.x() - KeyMark, mark.y() - KeyMark, 2 * KeyMark + 1, 2 * KeyMark + 1, SyncColour);
        drawn = mark;
    }
    // Selected keys over the others, each framed in white: it stands out of the curve's
    // green and of the waveform's blue alike.
    painter.setPen(QPen(SelectedColour, 1));
    painter.setBrush(Qt::NoBrush);
    for (const int row : _selected) {
        const SyncTrack::Key *selected = _keyOnRow(row);
        // Rows the tracks do not have yet, as during a drag, are passed over until a key stands on
        // them.
        if (!selected || selected->row < firstRow || selected->row > lastRow)
            continue;
        const QPoint mark = _markOf(*selected);
        painter.fillRect(mark.x() - KeyMark, mark.y() - KeyMark, 2 * KeyMark + 1, 2 * KeyMark + 1, SyncColour);
        // A one-pixel outline covers one pixel more than the size given, so the frame lies just
        // outside the square: a KeyMark of 3 would give a square of 7 pixels and a frame of 9.
        painter.drawRect(mark.x() - KeyMark - 1, mark.y() - KeyMark - 1, 2 * KeyMark + 2, 2 * KeyMark + 2);
    }
}
