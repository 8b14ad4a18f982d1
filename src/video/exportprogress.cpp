/*
 * Turns frame counts and an elapsed time into the bar and the three figures of the dialog. Nothing
 * is kept between updates but whether the end was asked for, so setProgress can be called with
 * fresh totals at any moment. The button, reject() and closeEvent() all lead to _requestCancel(),
 * whose flag lets only the first of them emit.
 */
#include "video/exportprogress.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ExportProgress::ExportProgress(const QString &outputFile, QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Exporting " + QFileInfo(outputFile).fileName());

    _progressBar = new QProgressBar;
    _progressBar->setObjectName("progressBar");
    // Qt shows a bar with the range 0 to 0 as busy, which fits until the number of frames is
    // known.
    _progressBar->setRange(0, 0);
    _progressBar->setFormat(tr("%v of %m frames"));
    _progressBar->setMinimumWidth(360);
    _framesPerSecondLabel = new QLabel;
    _framesPerSecondLabel->setObjectName("framesPerSecondLabel");
    _elapsedLabel = new QLabel;
    _elapsedLabel->setObjectName("elapsedLabel");
    _leftLabel = new QLabel;
    _leftLabel->setObjectName("leftLabel");

    auto *figures = new QFormLayout;
    figures->addRow(tr("Frames per second:"), _framesPerSecondLabel);
    figures->addRow(tr("Elapsed:"), _elapsedLabel);
    figures->addRow(tr("Left:"), _leftLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    _cancelButton = buttons->button(QDialogButtonBox::Cancel);
    _cancelButton->setObjectName("cancelButton");
    connect(_cancelButton, &QPushButton::clicked, this, &ExportProgress::_requestCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_progressBar);
    layout->addLayout(figures);
    layout->addWidget(buttons);

    // Needs the labels made above: it fills them with their state before the first frame.
    setProgress(0, 0, 0.0);
}

QString ExportProgress::formatDuration(double seconds)
{
    // Rounded to whole seconds before the split, so a carry reaches the minutes: 59.6 gives
    // "1:00", not "0:60". 3725 splits into 1, 2 and 5, "1:02:05"; a negative time counts as 0.
    const long long whole = std::llround(std::max(0.0, seconds));
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    if (hours > 0)
        return QString("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
    return QString("%1:%2").arg(minutes).arg(rest, 2, 10, QChar('0'));
}

void ExportProgress::setProgress(int written, int total, double elapsedSeconds)
{
    // The range goes first, since the bar ignores a value outside it. A total of 0 or less keeps
    // the bar busy.
    _progressBar->setRange(0, std::max(total, 0));
    _progressBar->setValue(std::clamp(written, 0, std::max(total, 0)));
    _elapsedLabel->setText(formatDuration(elapsedSeconds));
    // Before the first frame there is no rate to tell, and no time left to foresee.
    if (written <= 0 || elapsedSeconds <= 0.0) {
        _framesPerSecondLabel->setText(tr("–"));
        _leftLabel->setText(tr("–"));
        return;
    }
    // The mean over the whole run, not the latest speed: 300 of 900 frames in 10 s make 30.0, and
    // the other 600 need "0:20". Both operands are above zero here, so the division below is
    // sound.
    const double rate = written / elapsedSeconds;
    _framesPerSecondLabel->setText(QString::number(rate, 'f', 1));
    _leftLabel->setText(formatDuration(std::max(0, total - written) / rate));
}

// QDialog::reject() is left out on purpose, as it would hide the dialog.
void ExportProgress::reject()
{
    _requestCancel();
}

// Unlike Escape, this does let the window go. QDialog's own handler would call reject() and,
// finding the dialog still visible, refuse to close.
void ExportProgress::closeEvent(QCloseEvent *event)
{
    _requestCancel();
    event->accept();
}

void ExportProgress::_requestCancel()
{
    if (_cancelRequested)
        return;
    // Set before the signal, so a listener that closes the window in its slot does not ask again.
    _cancelRequested = true;
    // The export still finishes its file; the button cannot ask twice.
    _cancelButton->setEnabled(false);
    _cancelButton->setText(tr("Stopping…"));
    emit cancelRequested();
}
