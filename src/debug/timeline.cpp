#include "debug/timeline.h"

#include "sync/synctracks.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const QColor Background(28, 30, 34);
const QColor Wave(70, 150, 210);
const QColor Bar(70, 74, 82);
const QColor NumberedBar(140, 146, 158);
const QColor Position(255, 200, 40);
const QColor RowLine(40, 43, 49);
const QColor BeatLine(56, 60, 68);
// Half the side of a key's square, in pixels.
constexpr int KeyMark = 3;
// A slot of the frame costs that no frame has measured.
constexpr float NoFrame = -1.0f;

// The strip's colour for a worst frame of ms.
QColor costColour(float ms)
{
    if (ms <= 0.75 * Timeline::FrameBudgetMs)
        return Timeline::WithinBudget;
    return ms <= Timeline::FrameBudgetMs ? Timeline::NearBudget : Timeline::OverBudget;
}
} // namespace

const QColor Timeline::SyncColour(110, 225, 130);
const QColor Timeline::WithinBudget(60, 170, 80);
const QColor Timeline::NearBudget(235, 160, 30);
const QColor Timeline::OverBudget(225, 60, 50);

Timeline::Timeline(QWidget *parent) : QWidget(parent)
{
    setObjectName("timeline");
    setToolTip(tr("Click or drag to seek in the music; the wheel zooms, a double click shows all of it"));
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
    _syncTrack = tracks ? tracks->find(name) : nullptr;
    _syncTracks = _syncTrack ? std::move(tracks) : nullptr;
    // Every interpolation stays between its two keys, so the keys bound the curve.
    _syncLow = _syncHigh = 0.0;
    if (_syncTrack && !_syncTrack->keys().empty()) {
        const auto [low, high] = std::minmax_element(
            _syncTrack->keys().begin(), _syncTrack->keys().end(),
            [](const SyncTrack::Key &a, const SyncTrack::Key &b) { return a.value < b.value; });
        _syncLow = low->value;
        _syncHigh = high->value;
    }
    update();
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
    const int h = height();
    // The track's range fills the height but for a margin; a flat track runs through the middle.
    const double margin = std::max(KeyMark + 1.0, h / 10.0);
    const double top = margin;
    const double bottom = h - 1 - margin;
    const double range = _syncHigh - _syncLow;
    const auto yOf = [&](double value) {
        return range > 0.0 ? bottom - (value - _syncLow) / range * (bottom - top) : (h - 1) / 2.0;
    };

    QPolygonF curve;
    curve.reserve(w);
    for (int x = 0; x < w; ++x)
        curve << QPointF(x + 0.5, yOf(_syncTrack->valueAt(_tempo.rowAt(timeAt(x + 0.5)))));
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
        const QPoint mark(columnOf(_tempo.secondsAt(key->row)), int(std::lround(yOf(key->value))));
        if (mark == drawn)
            continue;
        painter.fillRect(mark.x() - KeyMark, mark.y() - KeyMark, 2 * KeyMark + 1, 2 * KeyMark + 1, SyncColour);
        drawn = mark;
    }
}

void Timeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _dragging = true;
    _seekTo(event->position().x());
}

void Timeline::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging)
        _seekTo(event->position().x());
}

void Timeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    _seekTo(event->position().x());
}

void Timeline::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not QWidget's, which would take it for another press and seek: the clicks before
    // it have sought already.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    showWhole();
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
