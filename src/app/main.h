#pragma once

// The application shell: the process's entry point and what serves every mode alike,
// the command line, the termination signals and the build's version, with Main, which
// turns the launcher's choice or the command line into one mode's run and ends every run
// in order. The windows a mode brings beside its player, and their wiring, live in the
// mode's own folder; the shell only chooses which player and session to make.

#include "app/commandline.h"
#include "app/signalhandler.h"
#include "launcher/information.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <memory>

class ControlWindow;
class DebugSession;
class ExportSession;
class Renderer;
class Selector;
class SyncStore;

// Reads the command line, starts SDL and Qt, shows the launcher, turns the launcher's
// choice (or the command line's export) into a running player with its mode's session,
// and ends every run through quit(). It owns, for the whole run, the launcher, the one
// player and the session of its mode (debug mode's control window, the export's progress
// window). The termination signals end a run through quit() too, whatever it is doing,
// with the status 128 + the signal's number.
class Main : public QObject
{
    Q_OBJECT

public:
    // The process entry: returns the exit status.
    static int run(int argc, char **argv);

    // Shows the launcher; SDL and the Qt application must exist. Throws std::runtime_error
    // naming the file when the launcher's form cannot be loaded. The command line's
    // production (then current) and sync editor, where it gives them, win over what the
    // launcher remembers, for this run only.
    explicit Main(const CommandLine::Result &command = {});
    // No launcher: the export of the command line starts as soon as the event loop runs.
    // Needs only a QCoreApplication, and no display.
    // With profile, the frames are measured (--profile) instead of exported.
    explicit Main(const ExportRequest &request, bool profile = false);
    ~Main() override;

    Selector *selector() const { return _selector.get(); }
    Renderer *player() const { return _player.get(); }
    // Debug mode's control window; null in the other modes.
    ControlWindow *controlWindow() const;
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
    // Takes the player and gives it the launcher's settings and its music.
    void _preparePlayer(std::unique_ptr<Renderer> player, const Information &information);
    void _startExport(const ExportRequest &request);
    void _startProfile(const ExportRequest &request);
    // A run of the command line, with no launcher: checks the frames and starts the player.
    void _startHeadless(std::unique_ptr<Renderer> player, const ExportRequest &request);
    // Each mode plays the production folder of the command line when it names one; it
    // ends at once, with the status 1, when that folder cannot play.
    static int _runLauncher(int argc, char **argv, std::future<QString> version, const CommandLine::Result &command,
                            const std::optional<std::filesystem::path> &production);
    static int _runExport(int argc, char **argv, const ExportRequest &request, std::future<QString> version,
                          bool profile, const std::optional<std::filesystem::path> &production);

    // --new: a starter production written into a new folder.
    static int _runNew(int argc, char **argv, const std::filesystem::path &folder);
    // --import-shadertoy: a Shadertoy project written as a new production, its warnings on
    // standard error.
    static int _runImport(int argc, char **argv, const std::filesystem::path &json,
                          const std::filesystem::path &folder, const std::optional<std::filesystem::path> &media);
    // --check: the production tried with no display, a line for each check on standard output.
    static int _runCheck(int argc, char **argv, const std::optional<std::filesystem::path> &production);

    // The one line of a mode without an event loop that a signal stopped; the status.
    static int _endStopped(const SignalHandler::Stopped &stopped, const std::string &what,
                           const std::filesystem::path &folder);

    // The production's sync tracks and tempo, for a mode that plays them as saved.
    static std::shared_ptr<SyncStore> _readSync();

    std::unique_ptr<Selector> _selector;
    std::unique_ptr<Renderer> _player;
    std::unique_ptr<DebugSession> _debugSession;
    std::unique_ptr<ExportSession> _exportSession;
    QString _lateFailure;
    int _exitStatus = 0;
    // The command line's render scale for debug mode, which replaces the launcher's.
    std::optional<int> _renderScale;
    bool _reporting = false;
};
