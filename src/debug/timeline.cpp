/*
 * Draws the waveform, tempo grid, bars, frame costs and a sync track's curve along one time axis,
 * and turns mouse, wheel and keyboard input into seeks, zooms and key edits. The waveform and the
 * cost strip are painted with the same axis, so a time falls on the same column in both. Presses,
 * moves and releases are offered to the curve editor first; what it declines can seek. Edits leave
 * as the editor's own signals passed on, seeks as seekRequested.
 */
#include "debug/timeline.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {
const QColor Background(28, 30, 34);
const QColor Bar(70, 74, 82);
const QColor NumberedBar(140, 146, 158);
const QColor Position(255, 200, 40);
const QColor RowLine(40, 43, 49);
const QColor BeatLine(56, 60, 68);

// Translated at each call, so the translator installed by then is used; a constant initialised
// before main would miss it.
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

Timeline::Timeline(QWidget *parent) : QWidget(parent)
{
    setObjectName("timeline");
    setToolTip(seekingTip());
    // Qt no longer clears the widget before a paint, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _axis.setWidth(width());
    connect(&_curve, &CurveEditor::keysDragged, this, &Timeline::keysDragged);
    connect(&_curve, &CurveEditor::dragFinished, this, &Timeline::dragFinished);
    connect(&_curve, &CurveEditor::keyAddRequested, this, &Timeline::keyAddRequested);
    connect(&_curve, &CurveEditor::keysDeleteRequested, this, &Timeline::keysDeleteRequested);
    connect(&_curve, &CurveEditor::interpolationRequested, this, &Timeline::interpolationRequested);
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
    _axis.setDuration(seconds);
    // Takes the duration back from the axis, which has raised a negative one to 0, so both work
    // with the same value.
    _costs.setDuration(_axis.duration());
    update();
}

void Timeline::setPosition(double seconds)
{
    // Visibility and column are read before follow can move the view, since afterwards the old
    // time may fall elsewhere.
    const bool wasInView = _axis.inView(_position);
    const int column = _axis.columnOf(_position);
    const double from = _position;
    _position = seconds;
    // Repaints only when the picture changes: 300 s across 600 columns is half a second a column,
    // so many small steps need no repaint. The inView test is needed because columnOf clamps: a
    // time just outside the view and one in its edge column give the same column.
    if (_axis.follow(from, seconds) || _axis.columnOf(seconds) != column || _axis.inView(seconds) != wasInView)
        update();
}

void Timeline::setTempo(const Tempo &tempo)
{
    _axis.setTempo(tempo);
    update();
}

void Timeline::setWaveform(std::shared_ptr<const Waveform> waveform)
{
    _waveform.setWaveform(std::move(waveform));
    update();
}

void Timeline::setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name)
{
    _curve.setSyncTrack(std::move(tracks), name);
}

void Timeline::setEditable(bool editable)
{
    if (editable == _curve.isEditable())
        return;
    // Only an editing timeline takes the keyboard: otherwise a click on it would take the
    // focus from the window's other widgets, as it never did.
    setFocusPolicy(editable ? Qt::ClickFocus : Qt::NoFocus);
    setToolTip(editable ? editingTip() : seekingTip());
    _curve.setEditable(editable);
}

void Timeline::addFrameCost(const FrameCost &cost)
{
    if (const QRect changed = _costs.add(cost, _axis, height()); !changed.isEmpty())
        update(changed);
}

void Timeline::clearFrameCosts()
{
    _costs.clear();
    update();
}

bool Timeline::event(QEvent *event)
{
    // The keys that edit a selection are the timeline's while it has one, whatever the
    // window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && _curve.editsKey(*static_cast<QKeyEvent *>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press, which then
        // reaches keyPressEvent, instead of triggering a shortcut.
        event->accept();
        return true;
    }
    // Over the cost strip the tooltip tells what the column's worst frame spent its time on.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int top = height() - CostStrip::Height;
        if (help->pos().y() >= top) {
            const QString text = costToolTip(help->pos().x());
            // With no text for the column, the event goes on to QWidget, which shows the widget's
            // general tip.
            if (!text.isEmpty()) {
                // The rectangle is one column wide, so the tip closes once the pointer leaves that
                // column.
                QToolTip::showText(help->globalPos(), text, this, QRect(help->pos().x(), top, 1, CostStrip::Height));
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void Timeline::resizeEvent(QResizeEvent *event)
{
    // Qt delivers the size a hidden widget was given before it first shows it, and so
    // before anything is drawn or clicked.
    _axis.setWidth(event->size().width());
    QWidget::resizeEvent(event);
}

void Timeline::showWhole()
{
    _axis.showWhole();
    update();
}

void Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);

    // Drawn before the waveform so that the grid lies beneath it. The grid divides by the view's
    // length, hence the test for a duration above 0.
    if (_axis.duration() > 0.0)
        _drawRowGrid(painter);
    _waveform.paint(painter, _axis, height());

    if (!(_axis.duration() > 0.0))
        return;
    _drawBars(painter);
    _costs.paint(painter, _axis, height());
    _curve.paint(painter);
    // columnOf clamps, so without this test a position outside a zoomed view would be drawn on its
    // edge.
    if (!_axis.isZoomed() || _axis.inView(_position)) {
        painter.setPen(QPen(Position, 2));
        const int x = _axis.columnOf(_position);
        painter.drawLine(x, 0, x, height());
    }
}

void Timeline::_drawRowGrid(QPainter &painter)
{
    const Tempo &tempo = _axis.tempo();
    if (!_axis.hasRows())
        return;
    const double secondsPerRow = tempo.secondsAt(1.0);
    const double start = _axis.viewStart();
    const double end = start + _axis.viewLength();
    // Leaves the grid out when rows fall too close together: 600 columns over 60 s with rows 0.125
    // s apart give 1.25 columns a row.
    if (width() * secondsPerRow / _axis.viewLength() < RowGridSpacing)
        return;
    // Close enough for the grid means few enough rows: at most one every RowGridSpacing columns.
    for (long long row = std::llround(std::ceil(start / secondsPerRow)); row * secondsPerRow <= end; ++row) {
        // Tested as a double before becoming an int. A row exactly at the view's end falls at x =
        // width and is skipped.
        const double x = std::floor(_axis.xOf(row * secondsPerRow));
        if (x < 0.0 || x >= width())
            continue;
        // With 4 rows to a beat, rows 0, 4 and 8 get the beat colour. hasRows has ruled out a
        // remainder by zero.
        painter.setPen(row % tempo.rowsPerBeat == 0 ? BeatLine : RowLine);
        painter.drawLine(int(x), 0, int(x), height());
    }
}

void Timeline::_drawBars(QPainter &painter)
{
    const Tempo &tempo = _axis.tempo();
    // A tempo without beats has no bars to count: a bar's length would be zero or less.
    if (!tempo.isValid())
        return;
    const QFontMetrics metrics(font());
    const double barLength = tempo.secondsPerBar();
    const double start = _axis.viewStart();
    const double end = start + _axis.viewLength();
    // Starts at the last bar not after the view's start: with bars of 2 s and a view from 5 s,
    // that is bar 2 at 4 s.
    for (int bar = int(std::floor(start / barLength)); bar * barLength < _axis.duration() && bar * barLength <= end;
         ++bar) {
        // A bar that began before the view would otherwise be clamped onto column 0.
        if (_axis.xOf(bar * barLength) < 0.0)
            continue;
        const int x = _axis.columnOf(bar * barLength);
        const bool numbered = bar % NumberEvery == 0;
        painter.setPen(numbered ? NumberedBar : Bar);
        painter.drawLine(x, 0, x, height());
        const QString number = QString::number(bar);
        // A number that would be cut off at the right edge is left out; its line stays.
        if (numbered && x + 3 + metrics.horizontalAdvance(number) <= width())
            painter.drawText(x + 3, metrics.ascent() + 1, number);
    }
}

void Timeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (_curve.press(event->position(), event->modifiers()))
        return;
    // Set only for a press the curve editor declined, so that moves seek only after such a press.
    _dragging = true;
    _seekTo(event->position().x());
}

void Timeline::mouseMoveEvent(QMouseEvent *event)
{
    if (_curve.move(event->position(), event->buttons(), event->modifiers()))
        return;
    if (_dragging)
        _seekTo(event->position().x());
}

void Timeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (_curve.release(event->button()))
        return;
    // Releasing another button does not end a seek drag.
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    // Seeks once more, so the drag ends where the button was let go.
    _seekTo(event->position().x());
}

void Timeline::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not QWidget's, which would take it for another press and seek: the clicks before
    // it have sought already, or selected the key under it.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // The cost strip is left out, so a double click there shows the whole music instead of
    // reaching the curve.
    if (event->position().y() < height() - CostStrip::Height && _curve.doubleClick(event->position()))
        return;
    showWhole();
}

void Timeline::keyPressEvent(QKeyEvent *event)
{
    if (!_curve.keyPress(*event))
        return QWidget::keyPressEvent(event);
    event->accept();
}

void Timeline::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = _curve.keyMenuAt(event->pos())) {
        // popup returns at once, so the menu has to outlive this handler.
        menu->popup(event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(event);
}

void Timeline::wheelEvent(QWheelEvent *event)
{
    if (!(_axis.duration() > 0.0) || width() <= 0)
        return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0 || event->modifiers().testFlag(Qt::ShiftModifier)) {
        // A usual wheel notch is 120 units; finer devices give fractions of one. Horizontal
        // movement takes precedence, and Shift makes the vertical wheel scroll.
        _axis.scroll((delta.x() != 0 ? delta.x() : delta.y()) / 120.0);
        update();
    } else if (delta.y() != 0) {
        // The time under the pointer stays under it.
        _axis.zoomAround(event->position().x(), delta.y() / 120.0);
        update();
    }
    event->accept();
}

void Timeline::_seekTo(double x)
{
    // Clamped to the view: with 10 to 20 s shown, a drag past the left edge seeks to 10 s. The
    // target is therefore in view, and the view stays still while dragging.
    const double seconds = _axis.timeAt(x);
    // Moves the line before the signal goes out, so it follows the pointer without waiting for a
    // receiver to report back.
    setPosition(seconds);
    emit seekRequested(seconds);
}
