#pragma once

#include "music/tempo.h"
#include "music/waveform.h"
#include "render/framecost.h"
#include "render/frametiming.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class SyncTrack;
class SyncTracks;

// The music laid out across the control window: its waveform, a line at every bar with the
// bar's number at every fourth, a line at the play position and, over them, the chosen sync
// track's curve and keys. Along the bottom, a strip shows what the frames that showed each
// stretch of the music cost, the worst of them coloured against the frame's budget; its
// tooltip names that frame's costliest pass. A click or a drag on it asks to seek there,
// as the time slider does. It knows the music only through what it is told: duration,
// position, tempo, the sync track to draw and, once computed, the waveform.
//
// The mouse wheel zooms in and out around the pointer (sideways, or with Shift, it moves
// along the music) and a double click shows the whole music again. A zoomed view stays
// within the music and turns to the play position when the position leaves it, so the line
// stays in sight while the music plays; once rows are far enough apart, their grid shows.
class Timeline : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NumberEvery = 4; // bars
    // The fewest pixels from a row to the next that draws the rows' grid.
    static constexpr double RowGridSpacing = 4.0;
    // The shortest stretch of music a view zooms in to, in seconds.
    static constexpr double ShortestView = 0.25;
    // How much one notch of the wheel narrows the view.
    static constexpr double ZoomStep = 1.25;
    // The chosen sync track's curve and keys.
    static const QColor SyncColour;
    // A frame's time at the debug window's frame rate, in milliseconds.
    static constexpr double FrameBudgetMs = FrameTiming().budgetMs();
    // The frame-cost strip's height, in pixels, and its colours: a worst frame within three
    // quarters of the budget, within the budget, over it.
    static constexpr int CostStripHeight = 6;
    static const QColor WithinBudget;
    static const QColor NearBudget;
    static const QColor OverBudget;
    // The frame costs are kept for slots of the music this many to a second, one a frame
    // at the budget's rate, whatever the width and the zoom they are drawn at.
    static constexpr double CostSlotsPerSecond = FrameTiming::DefaultRate;

    explicit Timeline(QWidget *parent = nullptr);

    double duration() const { return _duration; }
    double position() const { return _position; }
    const Tempo &tempo() const { return _tempo; }
    // The bars and rows follow it; a tempo without beats draws no bars, one without rows
    // no grid and no sync track.
    void setTempo(const Tempo &tempo);
    // Column x shows the music from timeAt(x) to timeAt(x + 1), within the view.
    double timeAt(double x) const;
    // The column showing seconds, the view's first or last for times before or after it.
    int columnOf(double seconds) const;
    // The stretch of music shown: all of it until the wheel zooms in.
    double viewStart() const;
    double viewLength() const;
    bool isZoomed() const { return _viewLength > 0.0; }

    // The track called name among tracks draws its curve; none when either is missing.
    // The snapshot is kept as it is while it is shown.
    void setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name);
    // The track drawn, or null.
    const SyncTrack *syncTrack() const { return _syncTrack; }

    // What the cost strip's tooltip says at column x: the worst frame's time and its
    // costliest pass with that pass's time; empty where no frame was measured.
    QString costToolTip(int x) const;
    // What a person reads for the pass at index of names: the fixed passes as the cost
    // line has always shown them ("precalc", "3D", "post"), the others by their names.
    static QString passLabel(const std::vector<std::string> &names, std::size_t pass);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(double seconds);

public slots:
    void setDuration(double seconds);
    void setPosition(double seconds);
    void setWaveform(std::shared_ptr<const Waveform> waveform);
    // A frame that showed the music at cost.time took cost.frameMs(): its slot keeps the
    // worst, with its costliest pass, until cleared. Times outside the music are dropped.
    void addFrameCost(const FrameCost &cost);
    void clearFrameCosts();
    // Back to the whole music.
    void showWhole();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void _seekTo(double x);
    // The view from start, length seconds long, moved and shortened as needed to lie
    // within the music; the whole music when it is that long.
    void _setView(double start, double length);
    bool _inView(double seconds) const;
    // Where seconds fall across the widget, in columns, before or after it too.
    double _xOf(double seconds) const;
    const std::vector<float> &_waveColumns();
    void _drawRowGrid(QPainter &painter);
    void _drawBars(QPainter &painter);
    void _drawSyncTrack(QPainter &painter);
    // The slot of the worst frame under each column; -1 where no frame was measured.
    std::vector<int> _costColumns() const;
    void _drawCostStrip(QPainter &painter);

    Tempo _tempo;
    double _duration = 0.0;
    double _position = 0.0;
    // The view while zoomed; a length of 0 shows the whole music, whatever its duration.
    double _viewStart = 0.0;
    double _viewLength = 0.0;
    std::shared_ptr<const Waveform> _waveform;
    // The waveform's columns for the width and view they were made for; made again when
    // either changes.
    std::vector<float> _columns;
    double _columnsStart = -1.0;
    double _columnsLength = -1.0;
    // The worst frame of a slot of the music: its time, negative for none, and its
    // costliest pass (an index into names, -1 when no pass was timed) with that pass's time.
    struct CostSlot
    {
        float ms = -1.0f;
        int pass = -1;
        float passMs = 0.0f;
        PassNames names;
    };
    // A slot for each 1 / CostSlotsPerSecond of the music; sized from the duration.
    std::vector<CostSlot> _frameCosts;
    // The snapshot the drawn track belongs to, and the range of its keys' values.
    std::shared_ptr<const SyncTracks> _syncTracks;
    const SyncTrack *_syncTrack = nullptr;
    double _syncLow = 0.0;
    double _syncHigh = 0.0;
    bool _dragging = false;
};
