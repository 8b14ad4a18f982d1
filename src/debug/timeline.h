#pragma once

#include "debug/coststrip.h"
#include "debug/curveeditor.h"
#include "debug/timeaxis.h"
#include "debug/waveformstrip.h"
#include "music/tempo.h"
#include "music/waveform.h"
#include "render/framecost.h"
#include "sync/synctrack.h"

#include <QColor>
#include <QWidget>

#include <memory>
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
// The widget composes its parts and hands them its events: a TimeAxis maps the music's
// time and rows to its columns, a WaveformStrip and a CostStrip draw along it, and a
// CurveEditor draws the sync track and edits its keys; the rows' grid, the bars and the
// play position are the timeline's own, as are the zoom and the seeking.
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
    // The parts' own sizes and colours, by the names the timeline has always given them.
    static constexpr double ShortestView = TimeAxis::ShortestView;
    static constexpr double ZoomStep = TimeAxis::ZoomStep;
    static inline const QColor &SyncColour = CurveEditor::SyncColour;
    static inline const QColor &SelectedColour = CurveEditor::SelectedColour;
    static constexpr int KeyMark = CurveEditor::KeyMark;
    static constexpr int KeyReach = CurveEditor::KeyReach;
    static constexpr int DragThreshold = CurveEditor::DragThreshold;
    static constexpr double FrameBudgetMs = CostStrip::FrameBudgetMs;
    static constexpr int CostStripHeight = CostStrip::Height;
    static inline const QColor &WithinBudget = CostStrip::WithinBudget;
    static inline const QColor &NearBudget = CostStrip::NearBudget;
    static inline const QColor &OverBudget = CostStrip::OverBudget;
    static constexpr double CostSlotsPerSecond = CostStrip::SlotsPerSecond;

    explicit Timeline(QWidget *parent = nullptr);

    double duration() const { return _axis.duration(); }
    double position() const { return _position; }
    const Tempo &tempo() const { return _axis.tempo(); }
    // The bars and rows follow it; a tempo without beats draws no bars, one without rows
    // no grid and no sync track.
    void setTempo(const Tempo &tempo);
    // The mapping between the music and the columns (see TimeAxis).
    double timeAt(double x) const { return _axis.timeAt(x); }
    int columnOf(double seconds) const { return _axis.columnOf(seconds); }
    double viewStart() const { return _axis.viewStart(); }
    double viewLength() const { return _axis.viewLength(); }
    bool isZoomed() const { return _axis.isZoomed(); }

    // The track called name among tracks draws its curve (see CurveEditor).
    void setSyncTrack(std::shared_ptr<const SyncTracks> tracks, const std::string &name);
    const SyncTrack *syncTrack() const { return _curve.syncTrack(); }
    double yOfValue(double value) const { return _curve.yOfValue(value); }
    double valueAtY(double y) const { return _curve.valueAtY(y); }

    // Whether the drawn track's keys can be selected and asked to change; off by default,
    // when the timeline only shows them and selects nothing.
    void setEditable(bool editable);
    bool isEditable() const { return _curve.isEditable(); }
    std::vector<int> selectedRows() const { return _curve.selectedRows(); }
    // The menu a right click on the key at row pops up (see CurveEditor::keyMenu).
    QMenu *keyMenu(int row) { return _curve.keyMenu(row); }

    // The cost strip's tooltip at column x and a pass's name as it reads (see CostStrip).
    QString costToolTip(int x) const { return _costs.toolTip(_axis, x); }
    static QString passLabel(const std::vector<std::string> &names, std::size_t pass)
    {
        return CostStrip::passLabel(names, pass);
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(double seconds);
    // The curve editor's requests (see CurveEditor).
    void keysDragged(const std::vector<int> &rows, int rowDelta, double valueDelta);
    void dragFinished();
    void keyAddRequested(int row, float value);
    void keysDeleteRequested(const std::vector<int> &rows);
    void interpolationRequested(const std::vector<int> &rows, SyncTrack::Interpolation interpolation);

public slots:
    void setDuration(double seconds);
    void setPosition(double seconds);
    void setWaveform(std::shared_ptr<const Waveform> waveform);
    // See CostStrip::add.
    void addFrameCost(const FrameCost &cost);
    void clearFrameCosts();
    // Back to the whole music.
    void showWhole();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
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
    void _drawRowGrid(QPainter &painter);
    void _drawBars(QPainter &painter);

    TimeAxis _axis;
    double _position = 0.0;
    WaveformStrip _waveform;
    CostStrip _costs;
    CurveEditor _curve{_axis, *this};
    // A press seeking, for as long as the button is down.
    bool _dragging = false;
};
