#pragma once

// The application shell: the process's entry point and what serves every mode alike,
// the command line, the termination signals, SDL's lifetime and the build's version, with
// Main, which turns the launcher's choice or the command line into the run's Showing,
// hands it to one mode and ends every run in order. Each mode's wiring (its player, its
// music and sync tracks, the windows it brings beside the player) lives in the mode's own
// folder, as a ModeRun; the shell only chooses which mode to make.

#include "app/commandline.h"
#include "app/signalhandler.h"
#include "common/showing.h"
#include "launcher/information.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

class ModeRun;
class Selector;

// Reads the command line, starts SDL and Qt, shows the launcher, turns the launcher's
// choice (or the command line's export) into a running mode, and ends every run through
// quit(). It owns, for the whole run, the launcher and the one mode's run. The termination
// signals end a run through quit() too, whatever it is doing, with the status 128 + the
// signal's number.
class Main : public QObject
{
    Q_OBJECT

public:
    // The process entry: returns the exit status.
    static int run(int argc, char **argv);

    // Shows the launcher; SDL and the Qt application must exist. Throws std::runtime_error
    // naming the file when the launcher's form cannot be loaded. The command line's
    // production (showing's, then) and sync editor, where it gives them, win over what the
    // launcher remembers, for this run only.
    explicit Main(const CommandLine::Result &command = {}, Showing showing = {});
    // No launcher: the export of showing starts as soon as the event loop runs. Needs only
    // a QCoreApplication, and no display. With profile, the frames are measured
    // (--profile) instead of exported.
    Main(Showing showing, bool profile);
    ~Main() override;

    int exitStatus() const { return _exitStatus; }

public slots:
    // Stops and joins a live player and leaves the event loop.
    void quit();
    // Starts the mode chosen in the launcher.
    void updateFromSelector(const Information &information);
    // Says what went wrong, once, and ends the run with a non-zero status.
    void fail(const QString &message);
    // A termination signal: ends the run as quit() does, with the status 128 + signal.
    void endBySignal(int signal);

private:
    // Takes the mode's run and listens for its end.
    void _begin(std::unique_ptr<ModeRun> run);
    void _stopPlayer();
    // A run of the command line, with no launcher: checks the frames and starts the player.
    void _startHeadless(bool profile);

    // The event loop of the modes that have one: the shell that make builds, the signals
    // led to it, ready called before the loop runs; a failure to start told, with the
    // status 1.
    static int _execute(const std::function<std::unique_ptr<Main>()> &make, const std::function<void()> &ready);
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

    std::unique_ptr<Selector> _selector;
    // What the run plays so far: the command line's production and settings; the
    // launcher's choice fills in the rest.
    Showing _showing;
    std::unique_ptr<ModeRun> _run;
    QString _lateFailure;
    int _exitStatus = 0;
    // The command line's render scale for debug mode, which replaces the launcher's.
    std::optional<int> _renderScale;
    bool _reporting = false;
};
