#pragma once

#include "app/commandline.h"
#include "launcher/information.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <future>
#include <memory>

class ControlWindow;
class ExportProgress;
class Renderer;
class Selector;

// The application shell: reads the command line, starts SDL and Qt, shows the launcher,
// turns the launcher's choice (or the command line's export) into a running player, and
// ends every run through quit(). It owns, for the whole run, the launcher, the one
// player, the debug control window and the export's progress window. The termination
// signals end a run through quit() too, whatever it is doing, with the status 128 + the
// signal's number.
class Main : public QObject
{
    Q_OBJECT

public:
    // The process entry: returns the exit status.
    static int run(int argc, char **argv);

    // Shows the launcher; SDL and the Qt application must exist. Throws std::runtime_error
    // naming the file when the launcher's form cannot be loaded.
    Main();
    // No launcher: the export of the command line starts as soon as the event loop runs.
    // Needs only a QCoreApplication, and no display.
    explicit Main(const ExportRequest &request);
    ~Main() override;

    Selector *selector() const { return _selector.get(); }
    Renderer *player() const { return _player.get(); }
    ControlWindow *controlWindow() const { return _controlWindow.get(); }
    int exitStatus() const { return _exitStatus; }

public slots:
    // Stops and joins a live player, shuts SDL down and leaves the event loop.
    void quit();
    // Starts the player chosen in the launcher.
    void updateFromSelector(const Information &information);
    // Says what went wrong, once, and ends the run with a non-zero status.
    void fail(const QString &message);
    // A termination signal: ends the run as quit() does, with the status 128 + signal.
    void endBySignal(int signal);

private:
    void _connectEnd();
    void _stopPlayer();
    void _createPlayer(const Information &information);
    void _wirePlayer(const Information &information);
    void _startExport(const ExportRequest &request);
    void _showExportProgress();
    static int _runLauncher(int argc, char **argv, std::future<QString> version);
    static int _runExport(int argc, char **argv, const ExportRequest &request, const QString &version);

    std::unique_ptr<Selector> _selector;
    std::unique_ptr<Renderer> _player;
    std::unique_ptr<ControlWindow> _controlWindow;
    std::unique_ptr<ExportProgress> _progress;
    QElapsedTimer _exportClock;
    QString _lateFailure;
    int _exitStatus = 0;
    bool _reporting = false;
};
