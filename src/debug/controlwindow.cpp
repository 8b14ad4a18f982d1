#include "debug/controlwindow.h"

#include "common/formloader.h"
#include "common/resourcedirectory.h"
#include "debug/timeline.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>
#include <climits>

namespace {

// Seconds in whole slider steps, any remainder dropped; kept within the slider's int.
int sliderSteps(double seconds)
{
    const double steps = seconds * ControlWindow::SliderFactor;
    if (!(steps > 0.0))
        return 0;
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
    _paused = false;
    _duration = 0.0;
}

void ControlWindow::setTempo(const Tempo &tempo)
{
    _tempo = tempo;
    _timeline->setTempo(tempo);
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
