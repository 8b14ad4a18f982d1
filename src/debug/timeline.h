#pragma once

#include "music/tempo.h"
#include "music/waveform.h"
#include "render/framecost.h"
#include "render/frametiming.h"
#include "sync/synctrack.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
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
//
// Made editable, it edits the drawn track's keys, though only by asking: each edit is a
// signal, and the track comes back changed through setSyncTrack, so whoever keeps the
// tracks decides (and can undo). A click on a key's square selects that key alone and does
// not seek (Ctrl+click adds it to the selection or takes it out); a press elsewhere clears
// the selection and seeks. Dragging a key moves the selection, the key with it, by the
// pointer's travel: the values alone, or with Shift the rows too; the vertical scale holds
// still until the release, so the key stays under the pointer. (A press on one of several
// selected keys keeps them all for the drag.) A double click on the curve's area off any key
// asks for a key at the current row of the time under the pointer (Tempo::currentRow, the row
// the click before it sought into) with the value under the pointer, on a key it does no
// more than its clicks; a double click on the cost strip, with no track drawn or while
// nothing is edited, shows the whole music. With the timeline focused, Delete or Backspace
// asks to delete the selected keys, I to give them the interpolation after the first one's,
// and Escape clears the selection; a right click on a key offers its interpolations and
// Delete. Selected keys are drawn with a white frame around the square.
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
    // The frame around a selected key's square.
    static const QColor SelectedColour;
    // Half the side of a key's square, in pixels, and how far from a key's mark, across
    // and up or down, a press still takes it.
    static constexpr int KeyMark = 3;
    static constexpr int KeyReach = KeyMark + 2;
    // How far the pointer travels from a press on a key, in pixels, before it drags: a
    // click whose hand shook by a pixel changes no value.
    static constexpr int DragThreshold = 2;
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
    // Where value is drawn, in pixels from the top, and the value drawn at y. The drawn
    // track's values fill the height but for a margin; a track whose keys share one value
    // runs through the middle, a pixel being worth 1 / (the height less its margins), as if
    // its range were a unit wide around that value (0 for a track without keys). The scale
    // holds still while a key is dragged.
    double yOfValue(double value) const;
    double valueAtY(double y) const;

    // Whether the drawn track's keys can be selected and asked to change; off by default,
    // when the timeline only shows them and selects nothing.
    void setEditable(bool editable);
    bool isEditable() const { return _editable; }
    // The rows of the selected keys of the drawn track, ascending.
    std::vector<int> selectedRows() const { return _selected; }
    // The menu a right click on the key at row pops up: its interpolations, the key's own
    // checked, and Delete, each asked for the whole selection. The key is selected (alone)
    // first if it was not. Owned by the timeline and deleted once closed; null without
    // editing or without a drawn key at row.
    QMenu *keyMenu(int row);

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
    // A drag of the keys at rows (their rows when the drag began) has moved them by
    // rowDelta rows and valueDelta in all, since it began; sent at every move.
    void keysDragged(const std::vector<int> &rows, int rowDelta, double valueDelta);
    // The drag that sent keysDragged has ended.
    void dragFinished();
    void keyAddRequested(int row, float value);
    void keysDeleteRequested(const std::vector<int> &rows);
    void interpolationRequested(const std::vector<int> &rows, SyncTrack::Interpolation interpolation);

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
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _seekTo(double x);
    // Whether the sync track's curve is drawn: a track, a music and rows to lay it on.
    bool _trackDrawn() const;
    // The nearest row to the time at column x, never before the first: how far a drag
    // with Shift has carried a key's row.
    int _rowAt(double x) const;
    // The vertical scale for the drawn track's keys as they are now.
    void _fitScale();
    // Where key's square is drawn.
    QPoint _markOf(const SyncTrack::Key &key) const;
    // The key whose square is nearest to point, within KeyReach; null for none.
    const SyncTrack::Key *_keyAt(QPointF point) const;
    // The drawn track's key on row, or null.
    const SyncTrack::Key *_keyOnRow(int row) const;
    bool _isSelected(int row) const;
    // Whether key is one that edits the selection now.
    bool _editsKey(const QKeyEvent &key) const;
    void _setSelection(std::vector<int> rows);
    // Ends a press on a key: sends dragFinished if it dragged, and lets the scale follow
    // the keys again.
    void _endKeyPress();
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
    // The snapshot the drawn track belongs to, and the range of values the height shows:
    // its keys' values, or a unit around their one value.
    std::shared_ptr<const SyncTracks> _syncTracks;
    const SyncTrack *_syncTrack = nullptr;
    double _syncLow = -0.5;
    double _syncHigh = 0.5;
    // A press seeking, for as long as the button is down.
    bool _dragging = false;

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
