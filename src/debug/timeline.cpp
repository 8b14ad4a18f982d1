#include "debug/timeline.h"

#include "sync/synctracks.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
const QColor Background(28, 30, 34);
const QColor Wave(70, 150, 210);
const QColor Bar(70, 74, 82);
const QColor NumberedBar(140, 146, 158);
const QColor Position(255, 200, 40);
const QColor RowLine(40, 43, 49);
const QColor BeatLine(56, 60, 68);
// A slot of the frame costs that no frame has measured.
constexpr float NoFrame = -1.0f;

// The strip's colour for a worst frame of ms.
QColor costColour(float ms)
{
    if (ms <= 0.75 * Timeline::FrameBudgetMs)
        return Timeline::WithinBudget;
    return ms <= Timeline::FrameBudgetMs ? Timeline::NearBudget : Timeline::OverBudget;
}

using Interpolation = SyncTrack::Interpolation;
constexpr Interpolation Interpolations[] = {Interpolation::Step, Interpolation::Linear, Interpolation::Smooth,
                                            Interpolation::Ramp};

QString interpolationName(Interpolation interpolation)
{
    switch (interpolation) {
    case Interpolation::Step:
        return Timeline::tr("Step");
    case Interpolation::Linear:
        return Timeline::tr("Linear");
    case Interpolation::Smooth:
        return Timeline::tr("Smooth");
    case Interpolation::Ramp:
        return Timeline::tr("Ramp");
    }
    return {};
}

QString seekingTip()
{
    return Timeline::tr("Click or drag to seek in the music; the wheel zooms, a double click shows all of it");
}

QString editingTip()
{
    return Timeline::tr("Click or drag to seek in the music; the wheel zooms. Click a key to select it (Ctrl adds), "
                        "drag it to change its value (with Shift its row too), double click to add a key; Delete, I "
                        "and a right click change the selected keys");
}
} // namespace

const QColor Timeline::SyncColour(110, 225, 130);
const QColor Timeline::SelectedColour(255, 255, 255);
const QColor Timeline::WithinBudget(60, 170, 80);
const QColor Timeline::NearBudget(235, 160, 30);
const QColor Timeline::OverBudget(225, 60, 50);

Timeline::Timeline(QWidget *parent) : QWidget(parent)
{
    setObjectName("timeline");
    setToolTip(seekingTip());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

double Timeline::viewStart() const
{
    return isZoomed() ? _viewStart : 0.0;
}

double Timeline::viewLength() const
{
    return isZoomed() ? _viewLength : _duration;
}

double Timeline::timeAt(double x) const
{
    if (width() <= 0)
        return 0.0;
    const double start = viewStart();
    const double length = viewLength();
    return std::clamp(start + x / width() * length, start, start + length);
}

int Timeline::columnOf(double seconds) const
{
    if (!(viewLength() > 0.0))
        return 0;
    // Clamped before it becomes an int: a time far outside a short view is far outside an int too.
    return int(std::clamp(std::floor(_xOf(seconds)), 0.0, double(std::max(width() - 1, 0))));
}

double Timeline::_xOf(double seconds) const
{
    const double length = viewLength();
    return length > 0.0 ? (seconds - viewStart()) / length * width() : 0.0;
}

bool Timeline::_inView(double seconds) const
{
    return seconds >= viewStart() && seconds <= viewStart() + viewLength();
}

QSize Timeline::sizeHint() const
{
    return {600, 90};
}

QSize Timeline::minimumSizeHint() const
{
    return {100, 48};
}

void Timeline::setDuration(double seconds)
{
    _duration = std::max(seconds, 0.0);
    // The last slot also holds a frame at the very end of the music.
    _frameCosts.resize(std::size_t(std::ceil(_duration * CostSlotsPerSecond)));
    if (isZoomed())
        _setView(_viewStart, _viewLength);
    update();
}

void Timeline::setPosition(double seconds)
{
    const bool wasInView = _inView(_position);
    const int column = columnOf(_position);
    _position = seconds;
    // Only a position leaving the view takes the view along: one the user zoomed away
    // from stays out of it.
    if (isZoomed() && wasInView && !_inView(seconds))
        _setView(seconds, _viewLength);
    else if (columnOf(seconds) != column || _inView(seconds) != wasInView)
        update();
}

void Timeline::setTempo(const Tempo &tempo)
{
    _tempo = tempo;
    update();
}

void Timeline::setWaveform(std::shared_ptr<const Waveform> waveform)
{
    _waveform = std::move(waveform);
    _columns.clear();
    update();
}

void Timeline::setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name)
{
    const bool sameTrack = _syncTrack && _syncTrack->name() == name;
    _syncTrack = tracks ? tracks->find(name) : nullptr;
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
    if (_addedRow && _keyOnRow(*_addedRow)) {
        _selected = {*_addedRow};
        _addedRow.reset();
    }
    if (!_keyPress)
        _fitScale();
    update();
}

void Timeline::_fitScale()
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
    if (high > low) {
        _syncLow = low;
        _syncHigh = high;
    } else {
        _syncLow = low - 0.5;
        _syncHigh = low + 0.5;
    }
}

double Timeline::yOfValue(double value) const
{
    const double margin = std::max(KeyMark + 1.0, height() / 10.0);
    const double top = margin;
    const double bottom = height() - 1 - margin;
    return bottom - (value - _syncLow) / (_syncHigh - _syncLow) * (bottom - top);
}

double Timeline::valueAtY(double y) const
{
    const double margin = std::max(KeyMark + 1.0, height() / 10.0);
    const double top = margin;
    const double bottom = height() - 1 - margin;
    if (!(bottom > top))
        return (_syncLow + _syncHigh) / 2.0;
    return _syncLow + (bottom - y) / (bottom - top) * (_syncHigh - _syncLow);
}

void Timeline::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    _editable = editable;
    // Only an editing timeline takes the keyboard: otherwise a click on it would take the
    // focus from the window's other widgets, as it never did.
    setFocusPolicy(editable ? Qt::ClickFocus : Qt::NoFocus);
    setToolTip(editable ? editingTip() : seekingTip());
    if (!editable) {
        _endKeyPress();
        _addedRow.reset();
        _setSelection({});
    }
    update();
}

const SyncTrack::Key *Timeline::_keyOnRow(int row) const
{
    if (!_syncTrack)
        return nullptr;
    const std::vector<SyncTrack::Key> &keys = _syncTrack->keys();
    const auto key = std::lower_bound(keys.begin(), keys.end(), row,
                                      [](const SyncTrack::Key &key, int row) { return key.row < row; });
    return key != keys.end() && key->row == row ? &*key : nullptr;
}

bool Timeline::_isSelected(int row) const
{
    return std::binary_search(_selected.begin(), _selected.end(), row);
}

void Timeline::_setSelection(std::vector<int> rows)
{
    // A selection the user made replaces the one a requested key would have made.
    _addedRow.reset();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows == _selected)
        return;
    _selected = std::move(rows);
    update();
}

void Timeline::_endKeyPress()
{
    if (!_keyPress)
        return;
    const bool dragged = _keyPress->dragged;
    _keyPress.reset();
    _fitScale();
    update();
    if (dragged)
        emit dragFinished();
}

bool Timeline::_trackDrawn() const
{
    return _syncTrack && _duration > 0.0 && _tempo.beatsPerMinute > 0.0 && _tempo.rowsPerBeat > 0 && width() > 0;
}

int Timeline::_rowAt(double x) const
{
    return int(std::clamp(std::llround(_tempo.rowAt(timeAt(x))), 0LL, (long long)INT_MAX));
}

QPoint Timeline::_markOf(const SyncTrack::Key &key) const
{
    // Kept near the widget before it becomes an int, whatever the value or the frozen scale.
    const double y = std::clamp(yOfValue(key.value), -double(height()), 2.0 * height());
    return {columnOf(_tempo.secondsAt(key.row)), int(std::lround(y))};
}

const SyncTrack::Key *Timeline::_keyAt(QPointF point) const
{
    if (!_trackDrawn())
        return nullptr;
    const QPoint pixel(int(std::floor(point.x())), int(std::floor(point.y())));
    // Only keys in the view are drawn, and timeAt keeps to the view.
    const double from = _tempo.rowAt(timeAt(pixel.x() - KeyReach - 1));
    const double to = _tempo.rowAt(timeAt(pixel.x() + KeyReach + 1));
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
        if (!nearest || distance < nearestDistance ||
            (distance == nearestDistance && (selected || !nearestSelected))) {
            nearest = &*key;
            nearestDistance = distance;
            nearestSelected = selected;
        }
    }
    return nearest;
}

QMenu *Timeline::keyMenu(int row)
{
    const SyncTrack::Key *key = _editable && _trackDrawn() ? _keyOnRow(row) : nullptr;
    if (!key)
        return nullptr;
    if (!_isSelected(row))
        _setSelection({row});
    // The menu acts on the selection it was opened for, whatever comes while it is open.
    const std::vector<int> rows = _selected;
    auto *menu = new QMenu(this);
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

void Timeline::addFrameCost(const FrameCost &cost)
{
    const double seconds = cost.time;
    const double ms = cost.frameMs();
    if (!(seconds >= 0.0 && seconds <= _duration) || !(ms >= 0.0) || _frameCosts.empty())
        return;
    const auto slot = std::min(std::size_t(seconds * CostSlotsPerSecond), _frameCosts.size() - 1);
    CostSlot &worst = _frameCosts[slot];
    const float frameMs = float(ms);
    if (frameMs <= worst.ms)
        return;
    const bool recoloured = worst.ms == NoFrame || costColour(worst.ms) != costColour(frameMs);
    worst.ms = frameMs;
    worst.pass = -1;
    worst.passMs = 0.0f;
    for (std::size_t pass = 0; pass < cost.passMs.size(); ++pass)
        if (cost.passMs[pass] && (worst.pass < 0 || float(*cost.passMs[pass]) > worst.passMs)) {
            worst.pass = int(pass);
            worst.passMs = float(*cost.passMs[pass]);
        }
    if (worst.names != cost.passNames)
        worst.names = cost.passNames;
    // Up to 60 frames a second come here: only the strip under a slot whose colour changed
    // is painted again.
    if (!recoloured)
        return;
    const double w = width();
    const double left = std::clamp(std::floor(_xOf(slot / CostSlotsPerSecond)) - 1.0, -1.0, w);
    const double right = std::clamp(std::ceil(_xOf((slot + 1) / CostSlotsPerSecond)) + 1.0, -1.0, w);
    if (right > left)
        update(int(left), height() - CostStripHeight, int(right - left) + 1, CostStripHeight);
}

void Timeline::clearFrameCosts()
{
    std::fill(_frameCosts.begin(), _frameCosts.end(), CostSlot());
    update();
}

QString Timeline::passLabel(const std::vector<std::string> &names, std::size_t pass)
{
    if (names == *fixedPassNames() && names[pass] == "3d")
        return QStringLiteral("3D");
    return QString::fromStdString(names[pass]);
}

QString Timeline::costToolTip(int x) const
{
    const std::vector<int> columns = _costColumns();
    if (x < 0 || x >= int(columns.size()) || columns[std::size_t(x)] < 0)
        return {};
    const CostSlot &slot = _frameCosts[std::size_t(columns[std::size_t(x)])];
    QString text = tr("Worst frame %1 ms").arg(double(slot.ms), 0, 'f', 2);
    if (slot.pass >= 0 && slot.names && std::size_t(slot.pass) < slot.names->size())
        return text + tr(", costliest pass %1 %2 ms")
                          .arg(passLabel(*slot.names, std::size_t(slot.pass)))
                          .arg(double(slot.passMs), 0, 'f', 2);
    return text + tr(" (no pass timed)");
}

bool Timeline::event(QEvent *event)
{
    // The keys that edit a selection are the timeline's while it has one, whatever the
    // window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && _editsKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    // Over the cost strip the tooltip tells what the column's worst frame spent its time on.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int top = height() - CostStripHeight;
        if (help->pos().y() >= top) {
            const QString text = costToolTip(help->pos().x());
            if (!text.isEmpty()) {
                QToolTip::showText(help->globalPos(), text, this, QRect(help->pos().x(), top, 1, CostStripHeight));
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void Timeline::showWhole()
{
    _viewStart = 0.0;
    _viewLength = 0.0;
    update();
}

void Timeline::_setView(double start, double length)
{
    length = std::max(length, ShortestView);
    if (!(length < _duration))
        return showWhole();
    _viewLength = length;
    _viewStart = std::clamp(start, 0.0, _duration - length);
    update();
}

const std::vector<float> &Timeline::_waveColumns()
{
    const int w = width();
    const double start = viewStart();
    const double length = viewLength();
    if (!_waveform) {
        _columns.clear();
        return _columns;
    }
    if (int(_columns.size()) == w && _columnsStart == start && _columnsLength == length)
        return _columns;
    _columnsStart = start;
    _columnsLength = length;
    if (!isZoomed()) {
        _columns = _waveform->columns(w);
        return _columns;
    }
    // The loudest span under each column of the view, as Waveform does for the whole music.
    _columns.assign(std::size_t(std::max(w, 0)), 0.0f);
    const std::vector<float> &levels = _waveform->levels();
    if (levels.empty() || !(_waveform->duration() > 0.0))
        return _columns;
    const double spansPerSecond = levels.size() / _waveform->duration();
    const auto spanAt = [&](double seconds) {
        return std::size_t(std::clamp(std::floor(seconds * spansPerSecond), 0.0, double(levels.size())));
    };
    for (int x = 0; x < w; ++x) {
        std::size_t from = spanAt(start + x * length / w);
        const std::size_t to = std::max(from + 1, spanAt(start + (x + 1) * length / w));
        float peak = 0.0f;
        for (; from < to && from < levels.size(); ++from)
            peak = std::max(peak, levels[from]);
        _columns[std::size_t(x)] = peak;
    }
    return _columns;
}

void Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    const int h = height();

    if (_duration > 0.0)
        _drawRowGrid(painter);
    const std::vector<float> &columns = _waveColumns();
    painter.setPen(Wave);
    const double middle = (h - 1) / 2.0;
    for (int x = 0; x < int(columns.size()); ++x) {
        const double half = columns[std::size_t(x)] * (h - 2) / 2.0;
        if (half >= 0.5)
            painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }

    if (!(_duration > 0.0))
        return;
    _drawBars(painter);
    _drawCostStrip(painter);
    _drawSyncTrack(painter);
    if (!isZoomed() || _inView(_position)) {
        painter.setPen(QPen(Position, 2));
        const int x = columnOf(_position);
        painter.drawLine(x, 0, x, h);
    }
}

void Timeline::_drawRowGrid(QPainter &painter)
{
    if (!(_tempo.beatsPerMinute > 0.0) || _tempo.rowsPerBeat <= 0)
        return;
    const double secondsPerRow = _tempo.secondsAt(1.0);
    const double start = viewStart();
    const double end = start + viewLength();
    if (width() * secondsPerRow / viewLength() < RowGridSpacing)
        return;
    // Close enough for the grid means few enough rows: at most one every RowGridSpacing columns.
    for (long long row = std::llround(std::ceil(start / secondsPerRow)); row * secondsPerRow <= end; ++row) {
        const double x = std::floor(_xOf(row * secondsPerRow));
        if (x < 0.0 || x >= width())
            continue;
        painter.setPen(row % _tempo.rowsPerBeat == 0 ? BeatLine : RowLine);
        painter.drawLine(int(x), 0, int(x), height());
    }
}

void Timeline::_drawBars(QPainter &painter)
{
    // A tempo without beats has no bars to count: a bar's length would be zero or less.
    if (!_tempo.isValid())
        return;
    const QFontMetrics metrics(font());
    const double barLength = _tempo.secondsPerBar();
    const double end = viewStart() + viewLength();
    for (int bar = int(std::floor(viewStart() / barLength)); bar * barLength < _duration && bar * barLength <= end;
         ++bar) {
        if (_xOf(bar * barLength) < 0.0)
            continue;
        const int x = columnOf(bar * barLength);
        const bool numbered = bar % NumberEvery == 0;
        painter.setPen(numbered ? NumberedBar : Bar);
        painter.drawLine(x, 0, x, height());
        const QString number = QString::number(bar);
        if (numbered && x + 3 + metrics.horizontalAdvance(number) <= width())
            painter.drawText(x + 3, metrics.ascent() + 1, number);
    }
}

std::vector<int> Timeline::_costColumns() const
{
    const int w = width();
    std::vector<int> columns(std::size_t(std::max(w, 0)), -1);
    const double length = viewLength();
    if (_frameCosts.empty() || !(length > 0.0))
        return columns;
    const double start = viewStart();
    const auto slotAt = [&](double slot) {
        return std::size_t(std::clamp(slot, 0.0, double(_frameCosts.size())));
    };
    for (int x = 0; x < w; ++x) {
        // A slot belongs to the column that holds its middle, so zoomed out each counts
        // once; zoomed in, a column holding no slot's middle shows the slot under its own.
        const double from = (start + x * length / w) * CostSlotsPerSecond;
        const double to = (start + (x + 1) * length / w) * CostSlotsPerSecond;
        std::size_t first = slotAt(std::ceil(from - 0.5));
        std::size_t last = slotAt(std::ceil(to - 0.5));
        if (x == w - 1 && start + length >= _duration)
            last = _frameCosts.size(); // the last slot's middle may lie past the music's end
        if (first >= last) {
            first = slotAt(std::floor((from + to) / 2.0));
            last = std::min(first + 1, _frameCosts.size());
        }
        int worst = -1;
        for (; first < last; ++first)
            if (_frameCosts[first].ms != NoFrame && (worst < 0 || _frameCosts[first].ms > _frameCosts[std::size_t(worst)].ms))
                worst = int(first);
        columns[std::size_t(x)] = worst;
    }
    return columns;
}

void Timeline::_drawCostStrip(QPainter &painter)
{
    const std::vector<int> columns = _costColumns();
    const int top = height() - CostStripHeight;
    for (int x = 0; x < int(columns.size()); ++x) {
        const int worst = columns[std::size_t(x)];
        if (worst >= 0)
            painter.fillRect(x, top, 1, CostStripHeight, costColour(_frameCosts[std::size_t(worst)].ms));
    }
}

void Timeline::_drawSyncTrack(QPainter &painter)
{
    if (!_syncTrack || !(_tempo.beatsPerMinute > 0.0) || _tempo.rowsPerBeat <= 0)
        return;
    const int w = width();

    QPolygonF curve;
    curve.reserve(w);
    for (int x = 0; x < w; ++x)
        curve << QPointF(x + 0.5, yOfValue(_syncTrack->valueAt(_tempo.rowAt(timeAt(x + 0.5)))));
    painter.setPen(QPen(SyncColour, 2));
    painter.drawPolyline(curve);

    const std::vector<SyncTrack::Key> &keys = _syncTrack->keys();
    const double firstRow = _tempo.rowAt(viewStart());
    const double lastRow = _tempo.rowAt(viewStart() + viewLength());
    auto key = std::lower_bound(keys.begin(), keys.end(), firstRow,
                                [](const SyncTrack::Key &key, double row) { return key.row < row; });
    // Zoomed out, many keys share a column: each square is drawn once.
    QPoint drawn(-1, -1);
    for (; key != keys.end() && key->row <= lastRow; ++key) {
        const QPoint mark = _markOf(*key);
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
        if (!selected || selected->row < firstRow || selected->row > lastRow)
            continue;
        const QPoint mark = _markOf(*selected);
        painter.fillRect(mark.x() - KeyMark, mark.y() - KeyMark, 2 * KeyMark + 1, 2 * KeyMark + 1, SyncColour);
        painter.drawRect(mark.x() - KeyMark - 1, mark.y() - KeyMark - 1, 2 * KeyMark + 2, 2 * KeyMark + 2);
    }
}

void Timeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (_editable) {
        if (const SyncTrack::Key *key = _keyAt(event->position())) {
            KeyPress press;
            press.row = key->row;
            press.at = event->position();
            if (event->modifiers().testFlag(Qt::ControlModifier)) {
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
            return;
        }
        _setSelection({});
    }
    _dragging = true;
    _seekTo(event->position().x());
}

void Timeline::mouseMoveEvent(QMouseEvent *event)
{
    if (_keyPress && !event->buttons().testFlag(Qt::LeftButton))
        _endKeyPress(); // the release went elsewhere
    if (_keyPress) {
        KeyPress &press = *_keyPress;
        if (!press.dragged && (event->position() - press.at).manhattanLength() < DragThreshold)
            return;
        if (!press.dragged) {
            press.dragged = true;
            press.rows = _selected;
            if (!_isSelected(press.row))
                press.rows.insert(std::lower_bound(press.rows.begin(), press.rows.end(), press.row), press.row);
        }
        int rowDelta = 0;
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            rowDelta = std::max(_rowAt(event->position().x()) - press.row, -press.rows.front());
        // The scale holds still, so the value under the pointer moved by as much as the key.
        const double valueDelta = valueAtY(event->position().y()) - valueAtY(press.at.y());
        const std::vector<int> rows = press.rows;
        std::vector<int> moved = rows;
        for (int &row : moved)
            row += rowDelta;
        _selected = std::move(moved);
        update();
        emit keysDragged(rows, rowDelta, valueDelta);
        return;
    }
    if (_dragging)
        _seekTo(event->position().x());
}

void Timeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (_keyPress && event->button() == Qt::LeftButton) {
        if (!_keyPress->dragged && _keyPress->selectAloneOnClick)
            _setSelection({_keyPress->row});
        return _endKeyPress();
    }
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    _seekTo(event->position().x());
}

void Timeline::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not QWidget's, which would take it for another press and seek: the clicks before
    // it have sought already, or selected the key under it.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    if (_editable && _trackDrawn() && event->position().y() < height() - CostStripHeight) {
        if (!_keyAt(event->position())) {
            // The current row of the time under the pointer, which the click before has
            // sought to: the Value cell and K key the same row.
            const int row = _tempo.currentRow(timeAt(event->position().x()));
            _addedRow = row;
            emit keyAddRequested(row, float(valueAtY(event->position().y())));
        }
        return;
    }
    showWhole();
}

bool Timeline::_editsKey(const QKeyEvent &event) const
{
    const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event.key();
    return _editable && !_selected.empty() && plain &&
           (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_I || key == Qt::Key_Escape);
}

void Timeline::keyPressEvent(QKeyEvent *event)
{
    if (!_editsKey(*event))
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        emit keysDeleteRequested(std::vector<int>(_selected));
        break;
    case Qt::Key_I: {
        // The selection's keys take the interpolation after its first key's.
        const auto first = std::find_if(_selected.begin(), _selected.end(), [&](int row) { return _keyOnRow(row); });
        if (first == _selected.end())
            return QWidget::keyPressEvent(event);
        const int next = (int(_keyOnRow(*first)->interpolation) + 1) % int(std::size(Interpolations));
        emit interpolationRequested(std::vector<int>(_selected), Interpolations[next]);
        break;
    }
    case Qt::Key_Escape:
        _setSelection({});
        break;
    }
    event->accept();
}

void Timeline::contextMenuEvent(QContextMenuEvent *event)
{
    if (_editable)
        if (const SyncTrack::Key *key = _keyAt(event->pos()))
            if (QMenu *menu = keyMenu(key->row)) {
                menu->popup(event->globalPos());
                return;
            }
    QWidget::contextMenuEvent(event);
}

void Timeline::wheelEvent(QWheelEvent *event)
{
    if (!(_duration > 0.0) || width() <= 0)
        return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    const double length = viewLength();
    if (delta.x() != 0 || event->modifiers().testFlag(Qt::ShiftModifier)) {
        // A tenth of the view a notch; towards the start for a wheel turned up or left.
        const double notches = (delta.x() != 0 ? delta.x() : delta.y()) / 120.0;
        if (isZoomed())
            _setView(_viewStart - notches * length / 10.0, _viewLength);
    } else if (delta.y() != 0) {
        // The time under the pointer stays under it.
        const double x = std::clamp(event->position().x(), 0.0, double(width()));
        const double anchor = viewStart() + x / width() * length;
        const double zoomed = std::max(length * std::pow(ZoomStep, -delta.y() / 120.0), ShortestView);
        _setView(anchor - x / width() * zoomed, zoomed);
    }
    event->accept();
}

void Timeline::_seekTo(double x)
{
    const double seconds = timeAt(x);
    setPosition(seconds);
    emit seekRequested(seconds);
}
