/*
 * Runs the debug mode's control window: it shows the playback position, lets the user seek, and
 * edits the sync tracks' values. Edits leave as signals, and changed tracks come back through
 * setSyncTracks() or updateSyncTracks(). The values shown follow from _position, _tempo and
 * _syncTracks, except where _tried holds a value the user is trying: that one covers the track's
 * own until it is keyed or dropped. The list's selection decides which track the timeline, the
 * value slider and the colour button work on.
 */
#include "debug/controlwindow.h"

#include "common/formloader.h"
#include "common/resourcedirectory.h"
#include "debug/syncvaluedelegate.h"
#include "debug/timeline.h"
#include "sync/synctracks.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <map>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Seconds in whole slider steps, any remainder dropped; kept within the slider's int.
int sliderSteps(double seconds)
{
    const double steps = seconds * ControlWindow::SliderFactor;
    // Written as a negated comparison so that a NaN gives 0 as a negative time does; casting it to
    // int would be undefined.
    if (!(steps > 0.0))
        return 0;
    // A double beyond int's range must not be cast either, so a very long time stops at INT_MAX.
    return steps >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(steps);
}

} // namespace

ControlWindow::ControlWindow(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    const auto form = ResourceDirectory::file(UIFile);
    FormLoader::load(this, form);
    _timeSlider = FormLoader::child<QSlider>(this, "timeSlider", form);
    auto *actionQuit = FormLoader::child<QAction>(this, "actionQuit", form);
    auto *actionAbout = FormLoader::child<QAction>(this, "actionAbout", form);
    auto *actionAboutQt = FormLoader::child<QAction>(this, "actionAbout_Qt", form);
    _actionPause = FormLoader::child<QAction>(this, "actionPause", form);
    auto *actionReset = FormLoader::child<QAction>(this, "actionReset", form);
    _statusBar = FormLoader::child<QStatusBar>(this, "statusbar", form);
    _syncList = FormLoader::child<QTreeWidget>(this, "syncTracks", form);
    _frameCostLine = std::make_unique<FrameCostLine>(*FormLoader::child<QLabel>(this, "frameCosts", form));
    _valueSlider = FormLoader::child<QSlider>(this, "valueSlider", form);
    _valueRange = FormLoader::child<QLabel>(this, "valueRange", form);
    _keyButton = FormLoader::child<QPushButton>(this, "keyButton", form);
    _colourButton = FormLoader::child<QPushButton>(this, "colourButton", form);
    _editorNote = FormLoader::child<QLabel>(this, "editorNote", form);
    _actionUndo = FormLoader::child<QAction>(this, "actionUndo", form);
    _actionRedo = FormLoader::child<QAction>(this, "actionRedo", form);
    _actionKey = FormLoader::child<QAction>(this, "actionKey", form);
    auto *actionSave = FormLoader::child<QAction>(this, "actionSave", form);
    QWidget *syncPane = FormLoader::child<QWidget>(this, "syncPane", form);

    // The timeline stands above the slider, in the slider's own layout when it has one.
    _timeline = new Timeline(_timeSlider->parentWidget());
    if (auto *layout = qobject_cast<QBoxLayout *>(_timeSlider->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(_timeSlider), _timeline, 1);
    connect(_timeline, &Timeline::seekRequested, this, &ControlWindow::seekRequested);

    // Only the user's own drag and its release seek; page steps and keys move the
    // slider without either, and the next frame puts it back at the music's position.
    connect(_timeSlider, &QSlider::sliderMoved, this, &ControlWindow::sought);
    connect(_timeSlider, &QSlider::sliderReleased, this, &ControlWindow::sought);
    connect(actionQuit, &QAction::triggered, this, &ControlWindow::quitRequested);
    connect(actionAbout, &QAction::triggered, this, &ControlWindow::_showAbout);
    connect(actionAboutQt, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this, tr("About Qt...")); });
    connect(_actionPause, &QAction::triggered, this, &ControlWindow::paused);
    connect(actionReset, &QAction::triggered, this, &ControlWindow::resetRequested);

    // The names take the room the values, right-aligned in a column of their own, leave.
    QHeaderView *header = _syncList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->resizeSection(1, _syncList->fontMetrics().horizontalAdvance(QStringLiteral("-00000.000")) + 16);
    _syncList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    syncPane->hide();
    connect(_syncList, &QTreeWidget::itemSelectionChanged, this, &ControlWindow::_chooseSyncTrack);

    // Typing into the list edits the selected track's value, whichever cell was clicked.
    _valueDelegate = new SyncValueDelegate(_syncList);
    _syncList->setItemDelegate(_valueDelegate);
    _syncList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Moves the current cell to the value column, so that a key typed after a click on the name
    // edits the value. The column test ends the chain of signals once the value column is current,
    // and item is null when the list loses its current item.
    connect(_syncList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && _syncList->currentColumn() != SyncValueDelegate::ValueColumn)
            _syncList->setCurrentItem(item, SyncValueDelegate::ValueColumn);
    });
    connect(_syncList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        if (column != SyncValueDelegate::ValueColumn)
            _syncList->editItem(item, SyncValueDelegate::ValueColumn);
    });
    // A typed value becomes a key at the current row without being tried first. Any value already
    // tried on the track is dropped before the request, since it would go on covering the new
    // key's value in the list.
    connect(_valueDelegate, &SyncValueDelegate::valueEntered, this, [this](const QString &track, double value) {
        const std::string name = track.toStdString();
        _tryValue(name, std::nullopt);
        emit keysRequested({{name, _keyAt(name, currentRow(), float(value))}});
    });
    _syncList->installEventFilter(this);

    // Turns the slider's step into a value of _sliderRange and tries it. With a maximum of 100 and
    // a range from -1 to 1, step 75 gives u = 0.75 and the value 0.5. _showSliderValue() blocks
    // this signal when it places the slider itself.
    connect(_valueSlider, &QSlider::valueChanged, this, [this](int step) {
        const std::string track = _selectedTrack();
        if (track.empty())
            return;
        const double u = double(step) / _valueSlider->maximum();
        _tryValue(track, float(_sliderRange.low + u * (double(_sliderRange.high) - _sliderRange.low)));
    });
    connect(_keyButton, &QPushButton::clicked, this, &ControlWindow::_keySelected);
    connect(_actionKey, &QAction::triggered, this, &ControlWindow::_keySelected);
    connect(_colourButton, &QPushButton::clicked, this, &ControlWindow::_chooseColour);
    connect(_actionUndo, &QAction::triggered, this, &ControlWindow::undoRequested);
    connect(_actionRedo, &QAction::triggered, this, &ControlWindow::redoRequested);
    connect(actionSave, &QAction::triggered, this, &ControlWindow::saveRequested);
    _editorNote->hide();
    setEditState(false, false, false);
    // A permanent widget stays visible beside the position that setTrackPosition() writes with
    // showMessage(); an ordinary widget of the status bar would be hidden by that message.
    _saveFailure = new QLabel(_statusBar);
    _saveFailure->setObjectName(QStringLiteral("saveFailure"));
    QPalette failurePalette = _saveFailure->palette();
    failurePalette.setColor(QPalette::WindowText, Timeline::OverBudget);
    _saveFailure->setPalette(failurePalette);
    _statusBar->addPermanentWidget(_saveFailure);
    _saveFailure->hide();

    // The timeline reports rows and values without a track, so this handler and those below add
    // the name of the track it shows, and send nothing when it shows none.
    connect(_timeline, &Timeline::keyAddRequested, this, [this](int row, float value) {
        if (const SyncTrack *track = _timeline->syncTrack())
            emit keysRequested({{track->name(), _keyAt(track->name(), row, value)}});
    });
    connect(_timeline, &Timeline::keysDragged, this, [this](const std::vector<int> &rows, int rowDelta, double valueDelta) {
        if (const SyncTrack *track = _timeline->syncTrack())
            emit keysDragged(track->name(), rows, rowDelta, valueDelta);
    });
    connect(_timeline, &Timeline::dragFinished, this, &ControlWindow::dragFinished);
    connect(_timeline, &Timeline::keysDeleteRequested, this, [this](const std::vector<int> &rows) {
        if (const SyncTrack *track = _timeline->syncTrack())
            emit keysDeleteRequested(track->name(), rows);
    });
    connect(_timeline, &Timeline::interpolationRequested, this,
            [this](const std::vector<int> &rows, SyncTrack::Interpolation interpolation) {
                if (const SyncTrack *track = _timeline->syncTrack())
                    emit interpolationRequested(track->name(), rows, interpolation);
            });
    _timeline->setEditable(true);
    _duration = 0.0;
    setNotStarted();
}

void ControlWindow::setClock(Clock clock)
{
    _frameCostLine->setClock(std::move(clock));
}

void ControlWindow::setTempo(const Tempo &tempo)
{
    // The same position falls on another row under another tempo, so the values are worked out
    // again even when playback stands still.
    _tempo = tempo;
    _timeline->setTempo(tempo);
    _showSyncValues();
}

void ControlWindow::setDuration(double duration)
{
    _timeSlider->setRange(0, sliderSteps(duration));
    _timeline->setDuration(duration);
    _duration = duration;
}

void ControlWindow::setWaveform(std::shared_ptr<const Waveform> waveform)
{
    _timeline->setWaveform(std::move(waveform));
}

void ControlWindow::setTrackPosition(double position)
{
    // While the user holds the slider the position is not written to it, or playback would pull
    // the handle away from the drag.
    if (!_timeSlider->isSliderDown())
        _timeSlider->setValue(sliderSteps(position));
    _timeline->setPosition(position);
    // Set before the message and the values are made: currentRow() and _showSyncValues() both read
    // _position.
    _position = position;
    _statusBar->showMessage(QString::asprintf("%.2f s / %.2f s - Beat %d - Row %d", position, _duration,
                                              _tempo.beatAt(position), currentRow()));
    _showSyncValues();
}

void ControlWindow::setSyncTracks(std::shared_ptr<const SyncTracks> tracks)
{
    // Takes a copy, because updateSyncTracks() writes into _syncTracks in place and the caller's
    // const tracks must not change with it.
    _setSyncTracks(tracks ? std::make_shared<SyncTracks>(*tracks) : nullptr);
}

void ControlWindow::setSyncTracks(SyncTracks tracks)
{
    _setSyncTracks(std::make_shared<SyncTracks>(std::move(tracks)));
}

bool ControlWindow::updateSyncTracks(std::vector<SyncTrack> changed)
{
    // Every name is checked before the first track is moved, so that a false return leaves the
    // tracks as they were. One unknown name refuses the whole change; a new set of names has to
    // come through setSyncTracks().
    for (const SyncTrack &track : changed)
        if (!_syncTracks || !_syncTracks->find(track.name()))
            return false;
    for (SyncTrack &track : changed)
        *_syncTracks->find(track.name()) = std::move(track);
    // The names are those listed: the list and the values it shows stay, each value
    // written again only where it now differs.
    _showSyncTracks();
    return true;
}

void ControlWindow::_setSyncTracks(std::shared_ptr<SyncTracks> tracks)
{
    _syncTracks = std::move(tracks);
    std::vector<std::string> names;
    if (_syncTracks)
        for (const SyncTrack &track : _syncTracks->tracks())
            names.push_back(track.name());
    if (names != _listedNames) {
        // Made again only when the names change, so that the list keeps its scrolling
        // while keys are edited; the selection is set again by name below.
        const QSignalBlocker blocker(_syncList);
        // Clearing the list changes its selection. With signals on, that would reach
        // _chooseSyncTrack() in the middle of the rebuild, when the items do not match the new
        // tracks.
        _syncList->clear();
        _trackItems.clear();
        std::map<QString, QTreeWidgetItem *> groups;
        for (const std::string &name : names) {
            const QString full = QString::fromStdString(name);
            const qsizetype colon = full.indexOf(QLatin1Char(':'));
            QTreeWidgetItem *parent = nullptr;
            // "cam:fov" becomes "fov" under the group "cam", and "a:b:c" becomes "b:c" under "a".
            // A name with nothing before or after its first colon, such as ":x" or "a:", stays
            // whole at the top level.
            if (colon > 0 && colon + 1 < full.size()) {
                QTreeWidgetItem *&group = groups[full.left(colon)];
                if (!group) {
                    group = new QTreeWidgetItem(_syncList, QStringList{full.left(colon)});
                    // A group can be opened and closed but not selected, as it stands for no track
                    // and has no TrackRole.
                    group->setFlags(Qt::ItemIsEnabled);
                    group->setExpanded(true);
                }
                parent = group;
            }
            auto *item = parent ? new QTreeWidgetItem(parent, QStringList{full.mid(colon + 1)})
                                : new QTreeWidgetItem(_syncList, QStringList{full});
            // The text of a grouped item lacks the part before the colon, so the full name is kept
            // as data; lookups and signals use that.
            item->setData(0, SyncValueDelegate::TrackRole, full);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            // Items are added in the order of the tracks, grouped or not: _showSyncValues() relies
            // on _trackItems[i] belonging to tracks()[i].
            _trackItems.push_back(item);
        }
        _syncList->setRootIsDecorated(!groups.empty());
        for (auto &[name, group] : groups)
            group->setExpanded(true);
        _listedNames = std::move(names);
    }
    // NaN equals nothing, itself included, so the next _showSyncValues() finds each value changed
    // and writes its text.
    _shownValues.assign(_trackItems.size(), std::numeric_limits<double>::quiet_NaN());
    _showSyncTracks();
}

void ControlWindow::_showSyncTracks()
{
    {
        const QSignalBlocker blocker(_syncList);
        if (QTreeWidgetItem *chosen = _chosenItem())
            _syncList->setCurrentItem(chosen, SyncValueDelegate::ValueColumn);
    }
    _syncList->parentWidget()->setVisible(!_trackItems.empty());
    _showSyncValues();
    // Called directly because the selection above was made with signals blocked; it hands the
    // tracks to the timeline and refreshes the value controls.
    _chooseSyncTrack();
}

// Writes the value of each track at the current row into the list, the tried value where there is
// one. It runs at every position update, so a cell is touched only where its text or font would
// differ.
void ControlWindow::_showSyncValues()
{
    if (!_syncTracks)
        return;
    const double row = _tempo.rowAt(_position);
    const double unit = std::pow(10.0, SyncDecimals);
    for (std::size_t i = 0; i < _shownValues.size(); ++i) {
        const SyncTrack &track = _syncTracks->tracks()[i];
        const auto tried = _tried.find(track.name());
        // Compares values as rounded to the decimals shown, so that changes too small to see
        // rewrite nothing. With three decimals 1.23456 becomes 1235 here and is written as 1.235.
        const double shown = std::round((tried != _tried.end() ? tried->second : track.valueAt(row)) * unit);
        QTreeWidgetItem *item = _trackItems[i];
        // The view gives a changed cell's text to its open editor, over what is being
        // typed: that cell is written once the editor has closed.
        if (_syncList->itemWidget(item, SyncValueDelegate::ValueColumn)) {
            _shownValues[i] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        // Italic marks a value that is being tried and is not in the track's keys.
        const bool italic = tried != _tried.end();
        if (item->font(1).italic() != italic) {
            QFont font = item->font(1);
            font.setItalic(italic);
            item->setFont(1, font);
        }
        if (shown == _shownValues[i])
            continue;
        _shownValues[i] = shown;
        item->setText(1, QString::number(shown / unit, 'f', SyncDecimals));
    }
    _showSliderValue();
}

// Makes the selected item's track the chosen one and shows it on the timeline. If nothing is
// selected, the earlier choice is selected again and this call returns, leaving the work to the
// call that selection sets off. With no tracks at all _chosenItem() is null, and the timeline is
// given the empty state while _chosenTrack keeps its name.
void ControlWindow::_chooseSyncTrack()
{
    const QList<QTreeWidgetItem *> selected = _syncList->selectedItems();
    if (!selected.isEmpty() && !selected.first()->data(0, SyncValueDelegate::TrackRole).toString().isEmpty()) {
        _chosenTrack = selected.first()->data(0, SyncValueDelegate::TrackRole).toString().toStdString();
    } else if (QTreeWidgetItem *chosen = _chosenItem()) {
        // Single selection still lets Ctrl+click clear it; a track stays chosen all the
        // same, and selecting it comes back here.
        _syncList->setCurrentItem(chosen, SyncValueDelegate::ValueColumn);
        return;
    }
    _timeline->setSyncTrack(_syncTracks, _chosenTrack);
    _showValueControls();
}

// Finds the item by the remembered name, so a choice outlives a rebuilt list. If that track is
// gone the first one takes its place, and the result is null when there are no tracks.
QTreeWidgetItem *ControlWindow::_chosenItem() const
{
    const QString name = QString::fromStdString(_chosenTrack);
    for (QTreeWidgetItem *item : _trackItems)
        if (item->data(0, SyncValueDelegate::TrackRole).toString() == name)
            return item;
    return _trackItems.empty() ? nullptr : _trackItems.front();
}

// Empty when nothing is selected, which the callers take as nothing to edit.
std::string ControlWindow::_selectedTrack() const
{
    const QList<QTreeWidgetItem *> selected = _syncList->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->data(0, SyncValueDelegate::TrackRole).toString().toStdString();
}

int ControlWindow::currentRow() const
{
    return _tempo.currentRow(_position);
}

// Builds a key that keeps the curve's character: it takes the interpolation of the last key at or
// before the row. With keys at rows 0 and 16, row 8 takes that of row 0, and row 16 keeps its own.
// Before the first key, or for an unknown track, it is Step. upper_bound needs the keys in order
// of their rows.
SyncTrack::Key ControlWindow::_keyAt(const std::string &track, int row, float value) const
{
    SyncTrack::Key key{row, value, SyncTrack::Interpolation::Step};
    const SyncTrack *found = _syncTracks ? _syncTracks->find(track) : nullptr;
    if (!found)
        return key;
    const auto &keys = found->keys();
    auto at = std::ranges::upper_bound(keys, row, {}, &SyncTrack::Key::row);
    if (at != keys.begin())
        key.interpolation = std::prev(at)->interpolation;
    return key;
}

// Looks in _tried first, as the list does, but gives the value unrounded, so that keying it loses
// no decimals. An unknown track counts as 0.
double ControlWindow::_valueOf(const std::string &track) const
{
    if (const auto tried = _tried.find(track); tried != _tried.end())
        return tried->second;
    const SyncTrack *found = _syncTracks ? _syncTracks->find(track) : nullptr;
    return found ? found->valueAt(_tempo.rowAt(_position)) : 0.0;
}

SyncStore::Range ControlWindow::_rangeOf(const std::string &track) const
{
    // The shader's word for the track, or for the vector it is a component of.
    std::string base = track;
    // "pos.x" is looked up as "pos". The size test keeps a bare ".x" from becoming an empty name.
    if (base.size() > 2 && base[base.size() - 2] == '.' && std::string_view("xyzw").find(base.back()) != std::string_view::npos)
        base.resize(base.size() - 2);
    if (const auto found = _ranges.find(base); found != _ranges.end())
        return found->second;
    // Else the keys' values, and a unit around a flat track.
    const SyncTrack *found = _syncTracks ? _syncTracks->find(track) : nullptr;
    if (!found || found->keys().empty())
        return {0.0f, 1.0f};
    const auto [low, high] = std::ranges::minmax(found->keys(), {}, &SyncTrack::Key::value);
    if (low.value < high.value)
        return {low.value, high.value};
    // A range of no width would leave _showSliderValue() dividing by zero. A track flat at 5 gets
    // 4 to 6, with its value in the middle.
    return {low.value - 1.0f, low.value + 1.0f};
}

// Brings the slider, the buttons and the range text in line with the selected track and _editing.
// The colour button stays visible but disabled while editing is off. _sliderRange must be set
// before _showSliderValue(), which scales by it.
void ControlWindow::_showValueControls()
{
    const std::string track = _selectedTrack();
    const bool has = !track.empty() && _editing;
    _valueSlider->setEnabled(has);
    _keyButton->setEnabled(has);
    _actionKey->setEnabled(has);
    _colourButton->setVisible(!track.empty() && !_colourTracks(track).empty());
    _colourButton->setEnabled(has);
    if (track.empty()) {
        _valueRange->clear();
        return;
    }
    _sliderRange = _rangeOf(track);
    const QString range = QString::number(_sliderRange.low, 'g', 4) + QStringLiteral(" \u2013 ") +
                          QString::number(_sliderRange.high, 'g', 4);
    if (_valueRange->text() != range)
        _valueRange->setText(range);
    _showSliderValue();
}

void ControlWindow::_showSliderValue()
{
    // The slider shows the value but for while it is held, when it sets it.
    const std::string track = _selectedTrack();
    if (track.empty() || _valueSlider->isSliderDown())
        return;
    // The inverse of the slider's handler. A value outside the range is held at the end: 3 in a
    // range from 0 to 2 gives u = 1.5, placed as 1.
    const double u = (_valueOf(track) - _sliderRange.low) / (double(_sliderRange.high) - _sliderRange.low);
    // Without the blocker, placing the slider would run its valueChanged handler and turn a value
    // merely shown into a tried one.
    const QSignalBlocker blocker(_valueSlider);
    _valueSlider->setValue(int(std::lround(std::clamp(u, 0.0, 1.0) * _valueSlider->maximum())));
}

// Tries a value on a track, or with nullopt drops the one tried. Dropping where none is tried
// returns early, so no signal goes out and callers need not check first. _tried changes before
// valueTried is emitted, so a listener that asks this window finds the new state.
void ControlWindow::_tryValue(const std::string &track, std::optional<float> value)
{
    if (value)
        _tried[track] = *value;
    else if (!_tried.erase(track))
        return;
    emit valueTried(track, value);
    std::fill(_shownValues.begin(), _shownValues.end(), std::numeric_limits<double>::quiet_NaN());
    _showSyncValues();
}

void ControlWindow::_keySelected()
{
    const std::string track = _selectedTrack();
    if (track.empty() || !_editing)
        return;
    // Read before the tried value is dropped; afterwards _valueOf() would give the track's own
    // value and the key would lose what the user set.
    const float value = float(_valueOf(track));
    _tryValue(track, std::nullopt);
    emit keysRequested({{track, _keyAt(track, currentRow(), value)}});
}

// Gives the component tracks of the colour a track belongs to, or nothing. For "sky:fogColor.x"
// the base is "sky:fogColor" and its word "fogColor" ends in "color", so the listed names among
// its .x, .y, .z and .w are gathered. Fewer than three make no colour.
std::vector<std::string> ControlWindow::_colourTracks(const std::string &track) const
{
    if (track.size() < 3 || track[track.size() - 2] != '.')
        return {};
    const std::string base = track.substr(0, track.size() - 2);
    const QString word = QString::fromStdString(base.substr(base.find(':') == std::string::npos ? 0 : base.find(':') + 1));
    if (!word.endsWith(QLatin1String("color"), Qt::CaseInsensitive) && !word.endsWith(QLatin1String("colour"), Qt::CaseInsensitive))
        return {};
    std::vector<std::string> components;
    for (const char *suffix : {".x", ".y", ".z", ".w"})
        if (std::find(_listedNames.begin(), _listedNames.end(), base + suffix) != _listedNames.end())
            components.push_back(base + suffix);
    return components.size() >= 3 ? components : std::vector<std::string>{};
}

void ControlWindow::_chooseColour()
{
    const std::vector<std::string> tracks = _colourTracks(_selectedTrack());
    if (tracks.empty() || !_editing)
        return;
    // Tracks may hold values outside 0 to 1, which a QColor channel cannot take here, so they are
    // clamped. A colour of three tracks has no fourth, and its alpha starts at 1.
    const auto channel = [this, &tracks](std::size_t i) { return i < tracks.size() ? std::clamp(_valueOf(tracks[i]), 0.0, 1.0) : 1.0; };
    const QColor start = QColor::fromRgbF(float(channel(0)), float(channel(1)), float(channel(2)), float(channel(3)));
    delete _colourDialog;
    _colourDialog = new QColorDialog(start, this);
    _colourDialog->setObjectName(QStringLiteral("colourDialog"));
    _colourDialog->setOption(QColorDialog::ShowAlphaChannel, tracks.size() == 4);
    // Holds its own copy of the names: open() returns at once, and the dialog's signals arrive
    // after this method's locals are gone.
    const auto components = [tracks](const QColor &colour) {
        const std::array<float, 4> values{colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
        std::vector<std::pair<std::string, float>> result;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            result.emplace_back(tracks[i], values[i]);
        return result;
    };
    // The colour shows as it is chosen; OK keys it, Cancel drops it.
    connect(_colourDialog, &QColorDialog::currentColorChanged, this, [this, components](const QColor &colour) {
        for (const auto &[track, value] : components(colour))
            _tryValue(track, value);
    });
    // All components go out in one keysRequested, with their tried values dropped first. The row
    // is the one current when OK is pressed, which playback may have moved since the dialog
    // opened.
    connect(_colourDialog, &QColorDialog::colorSelected, this, [this, components](const QColor &colour) {
        std::vector<std::pair<std::string, SyncTrack::Key>> keys;
        for (const auto &[track, value] : components(colour)) {
            _tryValue(track, std::nullopt);
            keys.emplace_back(track, _keyAt(track, currentRow(), value));
        }
        emit keysRequested(keys);
    });
    // Also reached through setEditing(false), which rejects an open dialog.
    connect(_colourDialog, &QDialog::rejected, this, [this, tracks] {
        for (const std::string &track : tracks)
            _tryValue(track, std::nullopt);
    });
    _colourDialog->open();
}

// Turning editing off also ends what is under way: the open cell editor, the colour dialog and the
// values being tried. Undo and redo are set from the remembered _canUndo and _canRedo, so turning
// editing on again restores their right state.
void ControlWindow::setEditing(bool enabled, const QString &note)
{
    _editing = enabled;
    _valueDelegate->setEditable(enabled);
    _timeline->setEditable(enabled);
    _editorNote->setText(note);
    _editorNote->setVisible(!note.isEmpty());
    if (!enabled) {
        _syncList->closePersistentEditor(_syncList->currentItem(), SyncValueDelegate::ValueColumn);
        if (_colourDialog)
            _colourDialog->reject();
        // Goes over a copy, because _tryValue() erases from _tried and would invalidate the loop's
        // iterator.
        for (const auto &[track, value] : std::map(_tried))
            _tryValue(track, std::nullopt);
    }
    _actionUndo->setEnabled(enabled && _canUndo);
    _actionRedo->setEnabled(enabled && _canRedo);
    _showValueControls();
}

void ControlWindow::setEditState(bool canUndo, bool canRedo, bool modified)
{
    _canUndo = canUndo;
    _canRedo = canRedo;
    _actionUndo->setEnabled(_editing && canUndo);
    _actionRedo->setEnabled(_editing && canRedo);
    setWindowModified(modified);
}

// An empty message takes the label away, and saveFailure() is then empty too.
void ControlWindow::setSaveFailure(const QString &message)
{
    _saveFailure->setText(message);
    _saveFailure->setToolTip(message);
    _saveFailure->setVisible(!message.isEmpty());
}

QString ControlWindow::saveFailure() const
{
    return _saveFailure->text();
}

void ControlWindow::setRanges(const SyncStore::Ranges &ranges)
{
    _ranges = ranges;
    // The selected track's range may be among the new ones, so the slider is scaled again.
    _showValueControls();
}

bool ControlWindow::eventFilter(QObject *object, QEvent *event)
{
    // Escape in the list drops the value tried on the selected track (while a cell is
    // edited, its editor has the keys).
    if (object == _syncList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        const std::string track = _selectedTrack();
        if (!track.empty() && _tried.contains(track)) {
            _tryValue(track, std::nullopt);
            // Consumes the key, so the list does not act on it as well. An Escape with nothing
            // tried on the selected track goes on as usual.
            return true;
        }
    }
    return QMainWindow::eventFilter(object, event);
}

void ControlWindow::beginLoading()
{
    setEnabled(false);
}

void ControlWindow::finishLoading()
{
    setEnabled(true);
}

// Undoes the scaling of sliderSteps(), whose dropped remainder is lost: with a factor of 100,
// 12.345 s is step 1234 and seeks to 12.34 s.
void ControlWindow::sought()
{
    // The slider's value now, not the moved signal's argument: the release seeks once
    // more to wherever the drag ended.
    emit seekRequested(static_cast<double>(_timeSlider->value()) / SliderFactor);
}

// Answers the pause action by asking for play, resume or pause. It changes no state itself: the
// button's text and the flags follow when setPaused() or setNotStarted() is called.
void ControlWindow::paused()
{
    if (!_started)
        emit playRequested();
    else if (_paused)
        emit resumeRequested();
    else
        emit pauseRequested();
}

void ControlWindow::setPaused(bool paused)
{
    // Either state means that playback has begun, so from here on the action asks for resume or
    // pause instead of play.
    _started = true;
    _paused = paused;
    _actionPause->setText(_paused ? tr("Resume") : tr("Pause"));
}

void ControlWindow::setNotStarted()
{
    _started = false;
    _paused = true;
    _actionPause->setText(tr("Play"));
}

void ControlWindow::showFrameCost(const FrameCost &cost)
{
    // Costs of passes that are gone are forgotten along the timeline too.
    if (_frameCostLine->add(cost))
        _timeline->clearFrameCosts();
    // Added after the clearing, which would otherwise remove this cost too.
    _timeline->addFrameCost(cost);
}

void ControlWindow::clearFrameCosts()
{
    _frameCostLine->clear();
    _timeline->clearFrameCosts();
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing the window asks to quit just as the Quit action does.
    emit quitRequested();
}

void ControlWindow::_showAbout()
{
    QMessageBox::about(this, tr("About Morvelin..."),
                       QStringLiteral("Morvelin ") + QCoreApplication::applicationVersion() +
                           tr(" plays a real-time demo: one fragment shader drawn in step with its music."));
}
