#pragma once

#include "music/tempo.h"
#include "music/waveform.h"

#include <QWidget>

#include <memory>
#include <vector>

// The music laid out across the control window: its waveform, a line at every bar with the
// bar's number at every fourth, and a line at the play position. A click or a drag on it
// asks to seek there, as the time slider does. It knows the music only through what it is
// told: duration, position, tempo and, once computed, the waveform.
class Timeline : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NumberEvery = 4; // bars

    explicit Timeline(QWidget *parent = nullptr);

    double duration() const { return _duration; }
    double position() const { return _position; }
    const Tempo &tempo() const { return _tempo; }
    // The bars follow it; a tempo without beats draws none.
    void setTempo(const Tempo &tempo);
    // Column x shows the music from timeAt(x) to timeAt(x + 1).
    double timeAt(double x) const;
    int columnOf(double seconds) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(double seconds);

public slots:
    void setDuration(double seconds);
    void setPosition(double seconds);
    void setWaveform(std::shared_ptr<const Waveform> waveform);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _seekTo(double x);

    Tempo _tempo;
    double _duration = 0.0;
    double _position = 0.0;
    std::shared_ptr<const Waveform> _waveform;
    // The waveform's columns for the width they were made for; made again when it changes.
    std::vector<float> _columns;
    bool _dragging = false;
};
