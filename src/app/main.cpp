#include "app/main.h"

#include "app/signalhandler.h"
#include "app/starterproduction.h"
#include "app/version.h"
#include "check/productioncheck.h"
#include "common/errormessage.h"
#include "common/production.h"
#include "common/resourcedirectory.h"
#include "debug/debugsession.h"
#include "debug/debugplayer.h"
#include "launcher/selector.h"
#include "music/track.h"
#include "profile/profileplayer.h"
#include "release/releaseplayer.h"
#include "shadertoy/shadertoyimport.h"
#include "render/frametiming.h"
#include "render/renderer.h"
#include "sync/syncstore.h"
#include "video/exportsession.h"
#include "video/videoplayer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QStyleFactory>
#include <QSysInfo>
#include <QThread>

#include <SDL.h>
#include <X11/Xlib.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <optional>
#include <iomanip>
#include <iostream>
#include <stdexcept>

namespace {

// The audio device's buffer in the modes that never play the music: closing SDL's silent
// driver waits out its buffers, about a tenth of a second at the usual size.
constexpr int QuietDeviceFrames = 128;

void report(const QString &message)
{
    std::cerr << "morvelin: " << message.toStdString() << std::endl;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, "Morvelin", message);
}

// SDL with every subsystem; without a sound card the audio subsystem may refuse to
// start, and the music then finds its own way (the track falls back to silence).
bool initialiseSdl()
{
    if (SDL_Init(SDL_INIT_EVERYTHING) == 0)
        return true;
    const std::string reason = SDL_GetError();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0)
        return true;
    std::cerr << "morvelin: cannot initialise SDL: " << reason << std::endl;
    return false;
}

// The bytes the shell gave for an argument QCommandLineParser read as text: a folder's
// name may hold bytes that are no UTF-8, which a QString cannot carry back.
std::filesystem::path argumentPath(int argc, char **argv, const QString &text)
{
    for (int i = argc - 1; i > 0; --i)
        if (QString::fromLocal8Bit(argv[i]) == text)
            return argv[i];
    return text.toStdString();
}

// Makes the production of the command line the run's, or says why it cannot play.
bool chooseProduction(const std::optional<std::filesystem::path> &folder)
{
    if (!folder)
        return true;
    const Production production(*folder);
    const std::string problem = production.problem();
    if (!problem.empty()) {
        report(QString::fromStdString(problem));
        return false;
    }
    Production::setCurrent(production);
    return true;
}

QIcon loadIcon()
{
    const auto file = ResourceDirectory::file("pallisto.ico");
    QIcon icon(QString::fromStdString(file.string()));
    if (icon.availableSizes().isEmpty())
        throw std::runtime_error(file.string() + ": the icon is missing or cannot be read");
    return icon;
}

} // namespace

int Main::run(int argc, char **argv)
{
    // A file-size limit makes a write fail with EFBIG, which every writer reports naming
    // its file and leaving nothing half-made, instead of killing the process without a
    // word. ffmpeg inherits the disposition and reports the limit as its own failure.
    std::signal(SIGXFSZ, SIG_IGN);
    // The termination signals are the program's own (SignalHandler); SDL would turn them
    // into a quit event that nobody reads while the launcher is up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Describing the checkout reads the repository from disk; it needs neither SDL nor
    // Qt, so it runs beside their start-up. Qt takes the first thread that asks for its
    // thread data as its main thread: this one asks first, so that the application made
    // here is not said to be made outside the main thread.
    QThread::currentThread();
    auto version = std::async(std::launch::async, [] { return Version().describe(); });

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Which application object the run needs depends on the arguments; the usage text,
    // which names the program, and the version wait for the one made just to print them.
    const CommandLine::Result command = CommandLine::parse(arguments, QString());
    std::optional<std::filesystem::path> production;
    if (command.production)
        production = argumentPath(argc, argv, *command.production);

    switch (command.action) {
    case CommandLine::Action::Exit: {
        QCoreApplication application(argc, argv);
        const CommandLine::Result answer = CommandLine::parse(arguments, version.get());
        std::cout << answer.output.toStdString() << std::flush;
        if (!answer.error.isEmpty())
            std::cerr << answer.error.toStdString() << std::endl;
        return answer.exitStatus;
    }
    case CommandLine::Action::Export:
        return _runExport(argc, argv, command.request, std::move(version), false, production);
    case CommandLine::Action::Profile:
        return _runExport(argc, argv, command.request, std::move(version), true, production);
    case CommandLine::Action::Check:
        return _runCheck(argc, argv, production);
    case CommandLine::Action::New:
        return _runNew(argc, argv, argumentPath(argc, argv, command.newFolder));
    case CommandLine::Action::ImportShadertoy: {
        std::optional<std::filesystem::path> media;
        if (command.mediaFolder)
            media = argumentPath(argc, argv, *command.mediaFolder);
        return _runImport(argc, argv, argumentPath(argc, argv, command.importFile),
                          argumentPath(argc, argv, command.importFolder), media);
    }
    case CommandLine::Action::ShowLauncher:
        break;
    }
    return _runLauncher(argc, argv, std::move(version), command, production);
}

int Main::_runLauncher(int argc, char **argv, std::future<QString> version, const CommandLine::Result &command,
                       const std::optional<std::filesystem::path> &production)
{
    // Qt's connection belongs to the main thread and SDL's to the render thread: Xlib
    // must know about threads before anyone opens a display.
    XInitThreads();
    // Without a display Qt would abort; say what is missing and end instead.
    if (Display *display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
    } else {
        std::cerr << "morvelin: cannot open the X display \"" << XDisplayName(nullptr)
                  << "\": the launcher needs a graphical session (an export needs none: see morvelin --help)"
                  << std::endl;
        return 1;
    }
    if (!initialiseSdl())
        return 1;

    QApplication application(argc, argv);
    QApplication::setApplicationName("morvelin");
    QApplication::setApplicationVersion(version.get());
    if (!chooseProduction(production)) {
        SDL_Quit();
        return 1;
    }
    try {
        // As early as the event loop that reads them can exist; until the loop runs a
        // signal waits in the handler's pipe.
        SignalHandler signalHandler;
        QApplication::setWindowIcon(loadIcon());
        if (QSysInfo::productType() == "windows")
            QApplication::setStyle(QStyleFactory::create("Fusion"));
        Main shell(command);
        connect(&signalHandler, &SignalHandler::received, &shell, &Main::endBySignal);
        return QApplication::exec();
    } catch (const std::exception &error) {
        report(QString::fromStdString(errorMessage(error)));
        SDL_Quit();
        return 1;
    }
}

int Main::_runExport(int argc, char **argv, const ExportRequest &request, std::future<QString> version, bool profile,
                     const std::optional<std::filesystem::path> &production)
{
    // No display and no window: the music is only measured, never played, and an export
    // must not depend on a sound server either. A profile's plot draws text, which needs
    // Qt's fonts: a GUI application on the platform that has no screen.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    Track::setDeviceBufferFrames(QuietDeviceFrames);
    std::unique_ptr<QCoreApplication> application;
    if (profile) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName("morvelin");
    if (!chooseProduction(production))
        return 1;
    try {
        SignalHandler signalHandler;
        Main shell(request, profile);
        // Read once the render thread has started: describing the checkout takes as long
        // as a few frames, and nothing of the run waits for it.
        QCoreApplication::setApplicationVersion(version.get());
        connect(&signalHandler, &SignalHandler::received, &shell, &Main::endBySignal);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        report(QString::fromStdString(errorMessage(error)));
        SDL_Quit();
        return 1;
    }
}

int Main::_runCheck(int argc, char **argv, const std::optional<std::filesystem::path> &production)
{
    // As an export: no display, and the music only measured through a silent driver.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    Track::setDeviceBufferFrames(QuietDeviceFrames);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("morvelin");
    if (!chooseProduction(production))
        return 1;
    bool passed = false;
    // The check compiles on this thread and has no event loop: a signal ends it after
    // the grace, and one that came as it finished gives the status.
    SignalHandler signalHandler;
    {
        ProductionCheck check(std::cout);
        passed = check.run();
    }
    SDL_Quit();
    if (const int signal = SignalHandler::caught())
        return 128 + signal;
    return passed ? 0 : 1;
}

int Main::_endStopped(const SignalHandler::Stopped &stopped, const std::string &what,
                      const std::filesystem::path &folder)
{
    std::cerr << "morvelin: " << stopped.what() << ": " << what << " stopped; nothing was written to "
              << std::quoted(folder.string()) << std::endl;
    return 128 + stopped.signal();
}

int Main::_runNew(int argc, char **argv, const std::filesystem::path &folder)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("morvelin");
    try {
        // No event loop: the writing asks between its files, and the grace ends it when
        // a write itself is what does not end.
        SignalHandler signalHandler;
        StarterProduction::write(folder, SignalHandler::stopIfCaught);
    } catch (const SignalHandler::Stopped &stopped) {
        return _endStopped(stopped, "the new production", folder);
    } catch (const std::exception &error) {
        report(QString::fromStdString(errorMessage(error)));
        return 1;
    }
    std::cout << "Wrote a new production to " << folder.string() << "\n"
              << "Play it with: morvelin " << std::quoted(folder.string()) << std::endl;
    return 0;
}

int Main::_runImport(int argc, char **argv, const std::filesystem::path &json, const std::filesystem::path &folder,
                     const std::optional<std::filesystem::path> &media)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("morvelin");
    ShadertoyImport::Result result;
    try {
        // As --new; the sound pass renders on this thread, so a draw that never ends is
        // the grace's to end.
        SignalHandler signalHandler;
        result = ShadertoyImport::write(json, folder, media, SignalHandler::stopIfCaught);
    } catch (const SignalHandler::Stopped &stopped) {
        return _endStopped(stopped, "the import", folder);
    } catch (const std::exception &error) {
        report(QString::fromStdString(errorMessage(error)));
        return 1;
    }
    for (const std::string &warning : result.warnings)
        std::cerr << "morvelin: warning: " << warning << "\n";
    std::cerr << std::flush;
    std::cout << "Wrote the Shadertoy project " << json.filename().string() << " as a production to "
              << folder.string() << "\n"
              << "Play it with: morvelin " << std::quoted(folder.string()) << std::endl;
    return 0;
}

Main::Main(const CommandLine::Result &command) : _selector(std::make_unique<Selector>()), _renderScale(command.renderScale)
{
    if (command.production)
        _selector->setProduction(Production::current().folder());
    if (command.syncEditorGiven)
        _selector->setSyncEditor(command.syncEditor);
    connect(_selector.get(), &Selector::stopped, this, &Main::quit);
    connect(_selector.get(), &Selector::startPressed, this, &Main::updateFromSelector);
    _selector->show();
}

Main::Main(const ExportRequest &request, bool profile)
{
    // From within the event loop, so that a failure's quit() ends the loop.
    QMetaObject::invokeMethod(
        this, [this, request, profile] { profile ? _startProfile(request) : _startExport(request); },
        Qt::QueuedConnection);
}

Main::~Main()
{
    _stopPlayer();
}

void Main::quit()
{
    // A failure's message box is up: its own end quits. (The failed player's queued
    // stopped arrives while the box waits, and must not close it.)
    if (_reporting)
        return;
    _stopPlayer();
    if (!_lateFailure.isEmpty()) {
        const QString message = _lateFailure;
        fail(message);
        return;
    }
    SDL_Quit();
    QCoreApplication::exit(_exitStatus);
}

void Main::endBySignal(int signal)
{
    _exitStatus = 128 + signal;
    if (_reporting) {
        // The failure's message box ends, and its quit() then ends the run.
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
            if (QWidget *box = application->activeModalWidget())
                box->close();
        return;
    }
    quit();
}

void Main::fail(const QString &message)
{
    _exitStatus = 1;
    _stopPlayer();
    // This one is said now; quit() must not say it again.
    _lateFailure.clear();
    if (_debugSession)
        _debugSession->hide();
    if (_exportSession)
        _exportSession->hide();
    _reporting = true;
    report(message);
    _reporting = false;
    quit();
}

void Main::_connectEnd()
{
    connect(_player.get(), &Renderer::stopped, this, &Main::quit);
    // Kept on the render thread as well: a failure while quit() stops the player (an
    // export whose encoder fails as it finishes) would otherwise be lost with the queued
    // signal when the event loop ends. Read only after the thread is joined.
    connect(
        _player.get(), &Renderer::failed, this, [this](const QString &message) { _lateFailure = message; },
        Qt::DirectConnection);
    connect(_player.get(), &Renderer::failed, this, &Main::fail);
}

void Main::_stopPlayer()
{
    if (!_player)
        return;
    if (_player->is_alive())
        _player->stop();
    _player->join();
    // The player and its music go before SDL does.
    _player.reset();
}

void Main::updateFromSelector(const Information &information)
{
    if (!information.production().empty()) {
        // Checked when it was opened; a folder can change since.
        const Production production(information.production());
        const std::string problem = production.problem();
        if (!problem.empty()) {
            QMessageBox::warning(_selector.get(), "Morvelin", QString::fromStdString(problem));
            return;
        }
        Production::setCurrent(production);
    }
    _selector->hide();
    try {
        switch (information.playerType()) {
        case PlayerType::Release:
            _preparePlayer(std::make_unique<ReleasePlayer>(), information);
            _player->setSync(_readSync());
            connect(_player.get(), &Renderer::loaded, _player->track(), &Track::play);
            break;
        case PlayerType::Debug: {
            auto player = std::make_unique<DebugPlayer>();
            player->setRenderScale(_renderScale.value_or(information.renderScale()));
            _debugSession = std::make_unique<DebugSession>(*player);
            connect(_debugSession.get(), &DebugSession::quitRequested, this, &Main::quit);
            _preparePlayer(std::move(player), information);
            _debugSession->followTrack(*_player->track());
            if (const auto &editor = information.syncEditor())
                _debugSession->connectEditor(editor->host, editor->port);
            break;
        }
        case PlayerType::Video: {
            auto player = std::make_unique<VideoPlayer>();
            VideoPlayer &video = *player;
            if (information.outputFile())
                video.setOutput(*information.outputFile());
            _preparePlayer(std::move(player), information);
            _player->setSync(_readSync());
            _exportSession = std::make_unique<ExportSession>(video);
            break;
        }
        }
        _player->start();
    } catch (const std::exception &error) {
        fail(QString::fromStdString(errorMessage(error)));
    }
}

void Main::_preparePlayer(std::unique_ptr<Renderer> player, const Information &information)
{
    _player = std::move(player);
    _connectEnd();
    _player->setResolution(information.resolution());
    _player->setTrack(std::make_unique<Track>(information.loop()));
    _player->setWindowed(information.windowed());
    _player->setSuperSampling(information.superSampling());
    if (information.mute())
        _player->track()->mute();
}

std::shared_ptr<SyncStore> Main::_readSync()
{
    SyncTracks tracks = SyncStore::readTracks();
    const Tempo tempo = SyncStore::readTempo(tracks);
    return std::make_shared<SyncStore>(std::move(tracks), tempo);
}

ControlWindow *Main::controlWindow() const
{
    return _debugSession ? _debugSession->controlWindow() : nullptr;
}

void Main::_startExport(const ExportRequest &request)
{
    try {
        auto player = std::make_unique<VideoPlayer>();
        player->setOutput(request.output);
        player->setPreview(false);
        player->setFrames(request.firstFrame, request.endFrame);
        player->setQuality(request.quality);
        _startHeadless(std::move(player), request);
    } catch (const std::exception &error) {
        fail(QString::fromStdString(errorMessage(error)));
    }
}

void Main::_startProfile(const ExportRequest &request)
{
    try {
        auto player = std::make_unique<ProfilePlayer>();
        player->setOutput(request.output.toStdString());
        player->setFrames(request.firstFrame, request.endFrame);
        _startHeadless(std::move(player), request);
    } catch (const std::exception &error) {
        fail(QString::fromStdString(errorMessage(error)));
    }
}

void Main::_startHeadless(std::unique_ptr<Renderer> player, const ExportRequest &request)
{
    _player = std::move(player);
    _connectEnd();
    _player->setResolution({request.width, request.height});
    _player->setTrack(std::make_unique<Track>(false));
    _player->setSuperSampling(request.superSampling);
    _player->setSync(_readSync());

    const int frames = FrameTiming().frameCount(_player->track()->duration());
    if (!FrameTiming::range(request.firstFrame, request.endFrame, frames)) {
        std::cerr << "morvelin: --frames " << request.firstFrame << ":" << request.endFrame.value_or(frames)
                  << " starts past the music's last frame, " << frames - 1 << " (try \"morvelin --help\")"
                  << std::endl;
        _exitStatus = CommandLine::UsageErrorStatus;
        quit();
        return;
    }
    _player->start();
}
