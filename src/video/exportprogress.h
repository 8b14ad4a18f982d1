#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The window an export started from the launcher shows while it runs: how many frames are
// written of how many, the frames per second, the time elapsed and the time left, and a
// Cancel button. Cancel, Escape and closing the window all ask for the export's end
// through cancelRequested(), once; what happens then is up to whoever listens. It keeps
// no clock of its own: the caller says how long the export has run.
class ExportProgress : public QDialog
{
    Q_OBJECT

public:
    explicit ExportProgress(const QString &outputFile, QWidget *parent = nullptr);

    // "1:05" below an hour, "1:02:05" from an hour on.
    static QString formatDuration(double seconds);

public slots:
    void setProgress(int written, int total, double elapsedSeconds);
    // Escape asks for the end like Cancel; the window stays until the export has ended.
    void reject() override;

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void _requestCancel();

    QProgressBar *_progressBar;
    QLabel *_framesPerSecondLabel;
    QLabel *_elapsedLabel;
    QLabel *_leftLabel;
    QPushButton *_cancelButton;
    bool _cancelRequested = false;
};
