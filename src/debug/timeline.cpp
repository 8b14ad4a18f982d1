#include "debug/timeline.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor Background(28, 30, 34);
const QColor Wave(70, 150, 210);
const QColor Bar(70, 74, 82);
const QColor NumberedBar(140, 146, 158);
const QColor Position(255, 200, 40);
} // namespace

Timeline::Timeline(QWidget *parent) : QWidget(parent)
{
    setObjectName("timeline");
    setToolTip(tr("Click or drag to seek in the music"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

double Timeline::timeAt(double x) const
{
    if (width() <= 0)
        return 0.0;
    return std::clamp(x / width() * _duration, 0.0, _duration);
}

int Timeline::columnOf(double seconds) const
{
    if (!(_duration > 0.0))
        return 0;
    return std::clamp(int(std::floor(seconds / _duration * width())), 0, std::max(width() - 1, 0));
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
    update();
}

void Timeline::setPosition(double seconds)
{
    if (columnOf(seconds) != columnOf(_position))
        update();
    _position = seconds;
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

void Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    const int w = width();
    const int h = height();

    if (_waveform && int(_columns.size()) != w)
        _columns = _waveform->columns(w);
    painter.setPen(Wave);
    const double middle = (h - 1) / 2.0;
    for (int x = 0; x < int(_columns.size()); ++x) {
        const double half = _columns[std::size_t(x)] * (h - 2) / 2.0;
        if (half >= 0.5)
            painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }

    if (!(_duration > 0.0))
        return;
    // A tempo without beats has no bars to count: a bar's length would be zero or less.
    if (_tempo.isValid()) {
        const QFontMetrics metrics(font());
        const double barLength = _tempo.secondsPerBar();
        for (int bar = 0; bar * barLength < _duration; ++bar) {
            const int x = columnOf(bar * barLength);
            const bool numbered = bar % NumberEvery == 0;
            painter.setPen(numbered ? NumberedBar : Bar);
            painter.drawLine(x, 0, x, h);
            const QString number = QString::number(bar);
            if (numbered && x + 3 + metrics.horizontalAdvance(number) <= w)
                painter.drawText(x + 3, metrics.ascent() + 1, number);
        }
    }
    painter.setPen(QPen(Position, 2));
    const int x = columnOf(_position);
    painter.drawLine(x, 0, x, h);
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

void Timeline::_seekTo(double x)
{
    const double seconds = timeAt(x);
    setPosition(seconds);
    emit seekRequested(seconds);
}
