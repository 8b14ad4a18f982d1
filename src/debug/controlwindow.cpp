#include "debug/controlwindow.h"

#include "common/formloader.h"
#include "common/resourcedirectory.h"
#include "debug/timeline.h"
#include "sync/synctracks.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Seconds in whole slider steps, any remainder dropped; kept within the slider's int.
int sliderSteps(double seconds)
{
    const double steps = seconds * ControlWindow::SliderFactor;
    if (!(steps > 0.0))
        return 0;
    return steps >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(steps);
}

// The middle time, or the mean of the middle two; times is reordered.
double median(std::vector<double> &times)
{
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    if (times.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(times.begin(), middle)) / 2.0;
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
    _frameCostLine = FormLoader::child<QLabel>(this, "frameCosts", form);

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
    _syncList->hide();
    connect(_syncList, &QTreeWidget::itemSelectionChanged, this, &ControlWindow::_chooseSyncTrack);
    // Empty until the first frame, the line keeps its height so the timeline does not move then.
    _frameCostLine->setMinimumHeight(_frameCostLine->fontMetrics().height());
    _clock = [] { return std::chrono::steady_clock::now(); };
    _paused = false;
    _duration = 0.0;
}

void ControlWindow::setClock(Clock clock)
{
    _clock = std::move(clock);
}

void ControlWindow::setTempo(const Tempo &tempo)
{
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
    if (!_timeSlider->isSliderDown())
        _timeSlider->setValue(sliderSteps(position));
    _timeline->setPosition(position);
    _statusBar->showMessage(
        QString::asprintf("%.2f s / %.2f s - Beat %d", position, _duration, _tempo.beatAt(position)));
    _position = position;
    _showSyncValues();
}

void ControlWindow::setSyncTracks(std::shared_ptr<const SyncTracks> tracks)
{
    _syncTracks = std::move(tracks);
    const int count = _syncTracks ? int(_syncTracks->tracks().size()) : 0;
    {
        // The items are reused in place, so the list keeps its scrolling while keys are
        // edited; the selection is set again by name below.
        const QSignalBlocker blocker(_syncList);
        while (_syncList->topLevelItemCount() > count)
            delete _syncList->takeTopLevelItem(_syncList->topLevelItemCount() - 1);
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *item = _syncList->topLevelItem(i);
            if (!item) {
                item = new QTreeWidgetItem(_syncList);
                item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            }
            const QString name = QString::fromStdString(_syncTracks->tracks()[std::size_t(i)].name());
            if (item->text(0) != name)
                item->setText(0, name);
        }
        if (QTreeWidgetItem *chosen = _chosenItem())
            _syncList->setCurrentItem(chosen);
    }
    _syncList->setVisible(count > 0);
    _shownValues.assign(std::size_t(count), std::numeric_limits<double>::quiet_NaN());
    _showSyncValues();
    _chooseSyncTrack();
}

void ControlWindow::_showSyncValues()
{
    if (!_syncTracks)
        return;
    const double row = _tempo.rowAt(_position);
    const double unit = std::pow(10.0, SyncDecimals);
    for (std::size_t i = 0; i < _shownValues.size(); ++i) {
        const double shown = std::round(_syncTracks->tracks()[i].valueAt(row) * unit);
        if (shown == _shownValues[i])
            continue;
        _shownValues[i] = shown;
        _syncList->topLevelItem(int(i))->setText(1, QString::number(shown / unit, 'f', SyncDecimals));
    }
}

void ControlWindow::_chooseSyncTrack()
{
    const QList<QTreeWidgetItem *> selected = _syncList->selectedItems();
    if (!selected.isEmpty()) {
        _chosenTrack = selected.first()->text(0).toStdString();
    } else if (QTreeWidgetItem *chosen = _chosenItem()) {
        // Single selection still lets Ctrl+click clear it; a track stays chosen all the
        // same, and selecting it comes back here.
        _syncList->setCurrentItem(chosen);
        return;
    }
    _timeline->setSyncTrack(_syncTracks, _chosenTrack);
}

QTreeWidgetItem *ControlWindow::_chosenItem() const
{
    const QString name = QString::fromStdString(_chosenTrack);
    for (int i = 0; i < _syncList->topLevelItemCount(); ++i)
        if (_syncList->topLevelItem(i)->text(0) == name)
            return _syncList->topLevelItem(i);
    return _syncList->topLevelItem(0);
}

void ControlWindow::beginLoading()
{
    setEnabled(false);
}

void ControlWindow::finishLoading()
{
    setEnabled(true);
}

void ControlWindow::sought()
{
    // The slider's value now, not the moved signal's argument: the release seeks once
    // more to wherever the drag ended.
    emit seekRequested(static_cast<double>(_timeSlider->value()) / SliderFactor);
}

void ControlWindow::paused()
{
    if (_paused)
        emit resumeRequested();
    else
        emit pauseRequested();
}

void ControlWindow::setPaused(bool paused)
{
    _paused = paused;
    _actionPause->setText(_paused ? tr("Resume") : tr("Pause"));
}

void ControlWindow::showFrameCost(const FrameCost &cost)
{
    // The first frame of a load with other passes: the costs so far are of passes that
    // are gone, and their medians would sit beside the new ones under the same names.
    if (cost.passNames != _passNames) {
        if (_passNames && !(cost.passNames && *cost.passNames == *_passNames))
            clearFrameCosts();
        _passNames = cost.passNames;
    }
    _timeline->addFrameCost(cost);
    const auto now = _clock();
    _frameCosts.emplace_back(now, cost);
    while (now - _frameCosts.front().first >= FrameCostSpan)
        _frameCosts.pop_front();
    if (_frameCostsShownAt && now - *_frameCostsShownAt < FrameCostRefresh)
        return;
    _frameCostsShownAt = now;
    _showFrameCosts();
}

void ControlWindow::clearFrameCosts()
{
    _frameCosts.clear();
    _frameCostsShownAt.reset();
    _frameCostLine->clear();
    _frameCostLine->setPalette(QPalette());
    _overBudget = false;
    _timeline->clearFrameCosts();
}

void ControlWindow::_showFrameCosts()
{
    // A pass that did not run within the span is left out (a pass that runs once runs
    // only after a load); no GPU time at all means no timer queries. Every cost kept has
    // the passes of _passNames: other passes clear them.
    static const std::vector<std::string> noPasses;
    const std::vector<std::string> &names = _passNames ? *_passNames : noPasses;
    std::vector<std::vector<double>> passes(names.size());
    std::vector<double> gpu, cpu, frame;
    for (const auto &[arrival, cost] : _frameCosts) {
        for (std::size_t pass = 0; pass < passes.size() && pass < cost.passMs.size(); ++pass)
            if (cost.passMs[pass])
                passes[pass].push_back(*cost.passMs[pass]);
        if (cost.gpuMs)
            gpu.push_back(*cost.gpuMs);
        cpu.push_back(cost.cpuMs);
        frame.push_back(cost.frameMs());
    }
    QStringList parts;
    for (std::size_t pass = 0; pass < passes.size(); ++pass)
        if (!passes[pass].empty())
            parts << Timeline::passLabel(names, pass) + QString::asprintf(" %.2f ms", median(passes[pass]));
    for (auto [name, times] : {std::pair{"GPU", &gpu}, {"CPU", &cpu}})
        if (!times->empty())
            parts << QString::asprintf("%s %.2f ms", name, median(*times));
    const double headroom = Timeline::FrameBudgetMs - median(frame);
    const bool over = headroom < 0.0;
    parts << (over ? QString::asprintf("over by %.1f ms", -headroom) : QString::asprintf("headroom %.1f ms", headroom));
    QString text = parts.join(QStringLiteral(" \u00b7 "));
    if (gpu.empty())
        text += tr(" (no timer queries)");
    if (text != _frameCostLine->text())
        _frameCostLine->setText(text);
    if (over != _overBudget) {
        QPalette palette;
        if (over)
            palette.setColor(QPalette::WindowText, Timeline::OverBudget);
        _frameCostLine->setPalette(palette);
        _overBudget = over;
    }
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit quitRequested();
}

void ControlWindow::_showAbout()
{
    QMessageBox::about(this, tr("About Morvelin..."),
                       QStringLiteral("Morvelin ") + QCoreApplication::applicationVersion() +
                           tr(" plays a real-time demo: one fragment shader drawn in step with its music."));
}
