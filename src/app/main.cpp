#include "app/main.h"

#include "debug/controlwindow.h"
#include "debug/player.h"
#include "video/exportprogress.h"
#include "music/musicsamples.h"
#include "release/player.h"
#include "render/renderer.h"
#include "common/resourcedirectory.h"
#include "launcher/selector.h"
#include "app/signalhandler.h"
#include "music/track.h"
#include "app/version.h"
#include "video/player.h"
#include "music/waveform.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QStyleFactory>
#include <QSysInfo>
#include <QThreadPool>

#include <SDL.h>
#include <X11/Xlib.h>

#include <future>
#include <iostream>
#include <stdexcept>

namespace {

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
    // The termination signals are the program's own (SignalHandler); SDL would turn them
    // into a quit event that nobody reads while the launcher is up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Describing the checkout reads the repository from disk; it needs neither SDL nor
    // Qt, so it runs beside their start-up.
    auto version = std::async(std::launch::async, [] { return Version().describe(); });

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Which application object the run needs depends on the arguments; the usage text,
    // which names the program, and the version wait for the one made just to print them.
    const CommandLine::Result command = CommandLine::parse(arguments, QString());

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
        return _runExport(argc, argv, command.request, version.get());
    case CommandLine::Action::ShowLauncher:
        break;
    }
    return _runLauncher(argc, argv, std::move(version));
}

int Main::_runLauncher(int argc, char **argv, std::future<QString> version)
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
    try {
        // As early as the event loop that reads them can exist; until the loop runs a
        // signal waits in the handler's pipe.
        SignalHandler signalHandler;
        QApplication::setWindowIcon(loadIcon());
        if (QSysInfo::productType() == "windows")
            QApplication::setStyle(QStyleFactory::create("Fusion"));
        Main shell;
        connect(&signalHandler, &SignalHandler::received, &shell, &Main::endBySignal);
        return QApplication::exec();
    } catch (const std::exception &error) {
        report(QString::fromStdString(error.what()));
        SDL_Quit();
        return 1;
    }
}

int Main::_runExport(int argc, char **argv, const ExportRequest &request, const QString &version)
{
    // No display and no window: the music is only measured, never played, and an export
    // must not depend on a sound server either.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("morvelin");
    QCoreApplication::setApplicationVersion(version);
    try {
        SignalHandler signalHandler;
        Main shell(request);
        connect(&signalHandler, &SignalHandler::received, &shell, &Main::endBySignal);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        report(QString::fromStdString(error.what()));
        SDL_Quit();
        return 1;
    }
}

Main::Main() : _selector(std::make_unique<Selector>())
{
    connect(_selector.get(), &Selector::stopped, this, &Main::quit);
    connect(_selector.get(), &Selector::startPressed, this, &Main::updateFromSelector);
    _selector->show();
}

Main::Main(const ExportRequest &request)
{
    // From within the event loop, so that a failure's quit() ends the loop.
    QMetaObject::invokeMethod(this, [this, request] { _startExport(request); }, Qt::QueuedConnection);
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
    if (_controlWindow)
        _controlWindow->hide();
    if (_progress)
        _progress->hide();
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
    _selector->hide();
    try {
        _createPlayer(information);
        _connectEnd();
        _player->setResolution(information.resolution());
        _player->setTrack(std::make_unique<Track>(information.loop()));
        _player->setWindowed(information.windowed());
        _player->setSuperSampling(information.superSampling());
        if (information.mute())
            _player->track()->mute();
        _wirePlayer(information);
        _player->start();
    } catch (const std::exception &error) {
        fail(QString::fromStdString(error.what()));
    }
}

void Main::_createPlayer(const Information &information)
{
    switch (information.playerType()) {
    case PlayerType::Release:
        _player = std::make_unique<ReleasePlayer>();
        break;
    case PlayerType::Debug: {
        auto player = std::make_unique<DebugPlayer>();
        player->setBeatsPerMinute(ControlWindow::TrackBPM);
        _controlWindow = std::make_unique<ControlWindow>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        connect(_controlWindow.get(), &ControlWindow::quitRequested, this, &Main::quit);
        _controlWindow->show();
        // The status line reads the music's position on the main thread, when the frame's
        // news arrives; the rate the signal carries is not shown.
        connect(player.get(), &DebugPlayer::frameRendered, _controlWindow.get(), [this] {
            if (_player && _player->track())
                _controlWindow->setTrackPosition(_player->track()->position());
        });
        connect(player.get(), &DebugPlayer::loadStarted, _controlWindow.get(), &ControlWindow::beginLoading);
        connect(player.get(), &Renderer::loaded, _controlWindow.get(), &ControlWindow::finishLoading);
        _player = std::move(player);
        break;
    }
    case PlayerType::Video: {
        auto player = std::make_unique<VideoPlayer>();
        if (information.outputFile())
            player->setOutput(*information.outputFile());
        _player = std::move(player);
        break;
    }
    }
}

void Main::_wirePlayer(const Information &information)
{
    switch (information.playerType()) {
    case PlayerType::Release:
        connect(_player.get(), &Renderer::loaded, _player->track(), &Track::play);
        break;
    case PlayerType::Debug: {
        Track *track = _player->track();
        _controlWindow->setDuration(track->duration());
        connect(_controlWindow.get(), &ControlWindow::pauseRequested, track, &Track::pause);
        connect(_controlWindow.get(), &ControlWindow::resumeRequested, track, &Track::resume);
        connect(_controlWindow.get(), &ControlWindow::seekRequested, track, &Track::seek);
        connect(_controlWindow.get(), &ControlWindow::resetRequested, track, &Track::reset);
        // The timeline's waveform waits for the music's decoding and reads all of it: both
        // off the GUI thread. The window may be gone by the time it is ready.
        QThreadPool::globalInstance()->start(
            [samples = track->decodedSamples(), window = QPointer<ControlWindow>(_controlWindow.get())] {
                try {
                    auto waveform = std::make_shared<const Waveform>(*samples.get());
                    QMetaObject::invokeMethod(qApp, [window, waveform] {
                        if (window)
                            window->setWaveform(waveform);
                    });
                } catch (const std::exception &error) {
                    std::cerr << "morvelin: the timeline shows no waveform: " << error.what() << std::endl;
                }
            });
        // The caption follows the music, whoever paused it: Space, the end, the window itself.
        connect(track, &Track::stateChanged, _controlWindow.get(), [this](Track::State state) {
            _controlWindow->setPaused(state == Track::State::Paused || state == Track::State::Ended);
        });
        break;
    }
    case PlayerType::Video:
        _showExportProgress();
        break;
    }
}

void Main::_showExportProgress()
{
    auto *player = static_cast<VideoPlayer *>(_player.get());
    _progress = std::make_unique<ExportProgress>(player->output());
    // Cancel ends the export as Escape in its preview does: the frames so far make a valid file.
    connect(_progress.get(), &ExportProgress::cancelRequested, this, [this] {
        if (_player)
            _player->stop();
    });
    // The clock starts with the first frame: the preparation before it is no frame's time.
    connect(player, &Renderer::loaded, this, [this] { _exportClock.start(); });
    connect(player, &VideoPlayer::frameWritten, _progress.get(), [this](int written, int total) {
        _progress->setProgress(written, total, _exportClock.isValid() ? _exportClock.elapsed() / 1000.0 : 0.0);
    });
    _progress->show();
}

void Main::_startExport(const ExportRequest &request)
{
    try {
        auto player = std::make_unique<VideoPlayer>();
        player->setOutput(request.output);
        player->setPreview(false);
        player->setFrames(request.firstFrame, request.endFrame);
        _player = std::move(player);
        _connectEnd();
        _player->setResolution({request.width, request.height});
        _player->setTrack(std::make_unique<Track>(false));
        _player->setSuperSampling(request.superSampling);

        const int frames = VideoPlayer::frameCount(_player->track()->duration(), VideoPlayer::DefaultFramerate);
        if (request.firstFrame >= frames) {
            std::cerr << "morvelin: --frames " << request.firstFrame << ":" << request.endFrame.value_or(frames)
                      << " starts past the music's last frame, " << frames - 1 << " (try \"morvelin --help\")"
                      << std::endl;
            _exitStatus = CommandLine::UsageErrorStatus;
            quit();
            return;
        }
        _player->start();
    } catch (const std::exception &error) {
        fail(QString::fromStdString(error.what()));
    }
}
