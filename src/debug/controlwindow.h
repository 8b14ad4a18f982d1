#pragma once

#include "debug/framecostline.h"
#include "music/tempo.h"
#include "render/framecost.h"
#include "sync/syncstore.h"
#include "sync/synctrack.h"

#include <QMainWindow>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QColorDialog;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class SyncTracks;
class SyncValueDelegate;
class Timeline;
class Waveform;

// The window beside the debug player: a timeline of the music (its waveform, its bars)
// and a time slider to seek in it, a status line with position, duration, beat and
// current row (and a save that failed, until one succeeds), the
// sync tracks with their values at the position (the one selected drawn on the timeline),
// what the frames cost (a line of each pass's median time by the pass's name, the worst
// frames along the timeline with their costliest pass) and actions to play (until the
// music has been started), pause or resume, reset, quit and show the About boxes. It
// knows neither player nor track: it asks for things through its signals and shows what
// its slots are told; DebugSession joins both.
//
// The sync tracks are edited here too, each edit asked for with a signal: on the timeline's
// curve of the chosen track (see Timeline); in the list, where a value typed into a
// track's Value cell and Enter key it at the current row (Tempo::currentRow: the row the
// play position is in, as the double click on the curve keys); with the slider under the
// list, which tries a value on the selected track (shown
// at once, in italics in the list, until it is keyed with the Key button or K, or dropped
// with Escape), across the range the shader's text gives the track (SyncStore::Range) or
// else its keys'; and, for the x, y, z (and w) tracks of a vector named ...Color or
// ...Colour, with a colour chooser, whose choice keys them all. Tracks named GROUP:NAME
// are listed under their group. Undo, Redo and Save are asked for too; the title marks
// edits not saved. While editing is off (setEditing), all of it is, and a note says why.
// The form comes from controlwindow.ui in the resource directory, loaded at run time
// into this window itself.
class ControlWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Slider steps per second of music.
    static constexpr int SliderFactor = 10000;
    // The form, by its name in the resource directory.
    static constexpr char UIFile[] = "controlwindow.ui";

    // Throws std::runtime_error naming the form when it cannot be loaded or lacks a widget.
    explicit ControlWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // The value a sync track shows in its list, rounded to this many decimals.
    static constexpr int SyncDecimals = 3;
    // The line of frame costs shows the medians of the costs that came within this span
    // before the last, and is written again no more often than every FrameCostRefresh.
    static constexpr std::chrono::milliseconds FrameCostSpan = FrameCostLine::Span;
    static constexpr std::chrono::milliseconds FrameCostRefresh = FrameCostLine::Refresh;

    using Clock = FrameCostLine::Clock;
    // What the frame costs are dated by as they come: the steady clock until replaced.
    void setClock(Clock clock);

    // The music's tempo, for the beat number of the status line, the timeline's bars and
    // the sync tracks' rows.
    const Tempo &tempo() const { return _tempo; }
    void setTempo(const Tempo &tempo);

signals:
    void seekRequested(double seconds);
    // The music has never been started: it is to play from where its position stands.
    void playRequested();
    void pauseRequested();
    void resumeRequested();
    void resetRequested();
    void quitRequested();

    // Key each (track, key), as one edit.
    void keysRequested(const std::vector<std::pair<std::string, SyncTrack::Key>> &keys);
    // The timeline's edits of the chosen track's keys.
    void keysDragged(const std::string &track, const std::vector<int> &rows, int rowDelta, double valueDelta);
    void dragFinished();
    void keysDeleteRequested(const std::string &track, const std::vector<int> &rows);
    void interpolationRequested(const std::string &track, const std::vector<int> &rows, SyncTrack::Interpolation interpolation);
    // A value tried on track until keyed; none drops it.
    void valueTried(const std::string &track, std::optional<float> value);
    void undoRequested();
    void redoRequested();
    void saveRequested();

public slots:
    void setDuration(double duration);
    // The music's waveform for the timeline, once it has been computed.
    void setWaveform(std::shared_ptr<const Waveform> waveform);
    // After every rendered frame: the slider follows the music unless the user holds it.
    void setTrackPosition(double position);
    // The production's sync tracks, whenever they change: listed in their order, the
    // selected one kept by its name (or the first chosen). Null or empty lists none.
    void setSyncTracks(std::shared_ptr<const SyncTracks> tracks);
    void setSyncTracks(SyncTracks tracks);
    // Tracks that changed, given whole: each replaces the listed track of its name, and
    // the window shows what setSyncTracks with every track would. False, with nothing
    // changed, when one of them is not listed: then only the whole set will do.
    bool updateSyncTracks(std::vector<SyncTrack> changed);
    void beginLoading();
    void finishLoading();
    // The user moved or released the slider.
    void sought();
    // The Pause action, which is also the Play and the Resume action: asks for the one the
    // caption names. The caption itself follows setPaused and setNotStarted.
    void paused();
    // The music's real state, whoever changed it: the caption reads "Resume" while paused,
    // "Pause" while playing.
    void setPaused(bool paused);
    // The music has not been started yet (the window's state when made): the caption
    // reads "Play", and the action asks to play from the position.
    void setNotStarted();
    // After every rendered frame, what it cost: the line of costs takes it into its medians
    // and the timeline draws its time at the music's time it showed.
    void showFrameCost(const FrameCost &cost);
    // Forgets every cost, for a shader whose text changed. A cost of other passes than
    // those before (FrameCost::passNames, by name and count) forgets them too.
    void clearFrameCosts();

    // Whether the tracks may be edited here; off, note says why (shown under the list).
    void setEditing(bool enabled, const QString &note = {});
    bool isEditing() const { return _editing; }
    // What Undo and Redo can do, and whether the tracks differ from those saved.
    void setEditState(bool canUndo, bool canRedo, bool modified);
    // A save of the tracks that failed, with its cause, shown in the status line until
    // the next save that succeeds clears it (an empty message).
    void setSaveFailure(const QString &message);
    QString saveFailure() const;
    // The ranges the shader's text gives the tracks, for the slider.
    void setRanges(const SyncStore::Ranges &ranges);
    // The row a key is set on and the status line names: Tempo::currentRow of the
    // position, the one the play position is in.
    int currentRow() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void _showAbout();
    // The list's values at the position, writing only the texts that changed.
    void _showSyncValues();
    void _setSyncTracks(std::shared_ptr<SyncTracks> tracks);
    // What follows any change of the tracks: the chosen item, the values, the timeline.
    void _showSyncTracks();
    // The selected track becomes the chosen one and is drawn; a list left without a
    // selection selects the chosen one again, or the first.
    void _chooseSyncTrack();
    // The chosen track's item, else the first; null for an empty list.
    QTreeWidgetItem *_chosenItem() const;
    // The track of the list's selected item; empty for none (or a group).
    std::string _selectedTrack() const;
    // A key for track at row: the key there keeps its interpolation, a new one takes the
    // interpolation of the key before it.
    SyncTrack::Key _keyAt(const std::string &track, int row, float value) const;
    // The value track shows now: the value tried on it, or its keys' at the position.
    double _valueOf(const std::string &track) const;
    // The slider, range, key and colour controls for the selected track.
    void _showValueControls();
    // The slider at the selected track's value, for every frame: the range and the
    // controls change only with the selection, the tracks and the ranges.
    void _showSliderValue();
    void _tryValue(const std::string &track, std::optional<float> value);
    void _keySelected();
    void _chooseColour();
    // The x, y, z (and w) tracks of the vector the track belongs to, when it is a colour.
    std::vector<std::string> _colourTracks(const std::string &track) const;
    SyncStore::Range _rangeOf(const std::string &track) const;

    QSlider *_timeSlider;
    Timeline *_timeline;
    QAction *_actionPause;
    QStatusBar *_statusBar;
    QTreeWidget *_syncList;
    std::unique_ptr<FrameCostLine> _frameCostLine;
    QSlider *_valueSlider;
    QLabel *_valueRange;
    QPushButton *_keyButton;
    QPushButton *_colourButton;
    QLabel *_editorNote;
    // Beside the position in the status line, which every frame writes again.
    QLabel *_saveFailure;
    QAction *_actionUndo;
    QAction *_actionRedo;
    QAction *_actionKey;
    SyncValueDelegate *_valueDelegate;
    QColorDialog *_colourDialog = nullptr;
    bool _editing = true;
    bool _canUndo = false;
    bool _canRedo = false;
    // The list's item of each track, in the tracks' order; groups have items of their own.
    std::vector<QTreeWidgetItem *> _trackItems;
    std::vector<std::string> _listedNames;
    // Values tried and not keyed, by track.
    std::map<std::string, float> _tried;
    SyncStore::Ranges _ranges;
    // The slider's range now.
    SyncStore::Range _sliderRange;
    Tempo _tempo;
    bool _started = false;
    bool _paused = true;
    double _duration = 0.0;
    double _position = 0.0;
    // The window's own copy, changed in place by updateSyncTracks; the timeline shares it.
    std::shared_ptr<SyncTracks> _syncTracks;
    // The name of the track last chosen, kept while the list is empty.
    std::string _chosenTrack;
    // The value each item of the list shows, in units of its last decimal; NaN before it
    // shows one.
    std::vector<double> _shownValues;
};
