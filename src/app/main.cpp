#include "app/main.h"

#include "app/sdlscope.h"
#include "app/signalhandler.h"
#include "app/starterproduction.h"
#include "app/version.h"
#include "check/productioncheck.h"
#include "common/errormessage.h"
#include "common/production.h"
#include "debug/debugmode.h"
#include "launcher/selector.h"
#include "music/track.h"
#include "profile/profilemode.h"
#include "release/releasemode.h"
#include "shadertoy/shadertoyimport.h"
#include "render/frametiming.h"
#include "render/moderun.h"
#include "render/renderer.h"
#include "video/exportmode.h"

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

// Qt's name for the program: the launcher's remembered settings are filed under it.
constexpr const char *ApplicationName = "morvelin";

void report(const QString &message)
{
    std::cerr << "morvelin: " << message.toStdString() << std::endl;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, "Morvelin", message);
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

// The production of the command line, the installed one without, or none after saying
// why it cannot play.
std::optional<Production> chooseProduction(const std::optional<std::filesystem::path> &folder)
{
    if (!folder)
        return Production::installed();
    Production production(*folder);
    const std::string problem = production.problem();
    if (!problem.empty()) {
        report(QString::fromStdString(problem));
        return std::nullopt;
    }
    return production;
}

// What the command line's export or profile plays.
Showing showingOf(Production production, const ExportRequest &request)
{
    Showing showing;
    showing.production = std::move(production);
    showing.resolution = {request.width, request.height};
    showing.superSampling = request.superSampling;
    showing.output = request.output.toStdString();
    showing.preview = false;
    showing.firstFrame = request.firstFrame;
    showing.endFrame = request.endFrame;
    showing.quality = request.quality;
    return showing;
}

QIcon loadIcon()
{
    const auto file = Production::programIcon();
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
    const SdlScope sdl(SdlScope::Start::Everything);
    if (!sdl.started())
        return 1;

    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationName);
    QApplication::setApplicationVersion(version.get());
    std::optional<Production> chosen = chooseProduction(production);
    if (!chosen)
        return 1;
    Showing showing;
    showing.production = std::move(*chosen);
    return _execute(
        [&] {
            QApplication::setWindowIcon(loadIcon());
            if (QSysInfo::productType() == "windows")
                QApplication::setStyle(QStyleFactory::create("Fusion"));
            return std::make_unique<Main>(command, showing);
        },
        [] {});
}

int Main::_execute(const std::function<std::unique_ptr<Main>()> &make, const std::function<void()> &ready)
{
    try {
        // As early as the event loop that reads them can exist; until the loop runs a
        // signal waits in the handler's pipe.
        SignalHandler signalHandler;
        const std::unique_ptr<Main> shell = make();
        ready();
        connect(&signalHandler, &SignalHandler::received, shell.get(), &Main::endBySignal);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        report(QString::fromStdString(errorMessage(error)));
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
    const SdlScope sdl;
    std::unique_ptr<QCoreApplication> application;
    if (profile) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(ApplicationName);
    std::optional<Production> chosen = chooseProduction(production);
    if (!chosen)
        return 1;
    const Showing showing = showingOf(std::move(*chosen), request);
    return _execute([&] { return std::make_unique<Main>(showing, profile); },
                    // Read once the render thread has started: describing the checkout takes
                    // as long as a few frames, and nothing of the run waits for it.
                    [&] { QCoreApplication::setApplicationVersion(version.get()); });
}

int Main::_runCheck(int argc, char **argv, const std::optional<std::filesystem::path> &production)
{
    // As an export: no display, and the music only measured through a silent driver.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    Track::setDeviceBufferFrames(QuietDeviceFrames);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(ApplicationName);
    const std::optional<Production> chosen = chooseProduction(production);
    if (!chosen)
        return 1;
    bool passed = false;
    // The check compiles on this thread and has no event loop: a signal ends it after
    // the grace, and one that came as it finished gives the status.
    SignalHandler signalHandler;
    {
        const SdlScope sdl;
        ProductionCheck check(*chosen, std::cout);
        passed = check.run();
    }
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
    QCoreApplication::setApplicationName(ApplicationName);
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
    QCoreApplication::setApplicationName(ApplicationName);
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

Main::Main(const CommandLine::Result &command, Showing showing)
    : _selector(std::make_unique<Selector>())
    , _showing(std::move(showing))
    , _renderScale(command.renderScale)
{
    if (command.production)
        _selector->setProduction(_showing.production.folder());
    if (command.syncEditorGiven)
        _selector->setSyncEditor(command.syncEditor);
    connect(_selector.get(), &Selector::stopped, this, &Main::quit);
    connect(_selector.get(), &Selector::startPressed, this, &Main::updateFromSelector);
    _selector->show();
}

Main::Main(Showing showing, bool profile) : _showing(std::move(showing))
{
    // From within the event loop, so that a failure's quit() ends the loop.
    QMetaObject::invokeMethod(this, [this, profile] { _startHeadless(profile); }, Qt::QueuedConnection);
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
    if (_run)
        _run->hide();
    _reporting = true;
    report(message);
    _reporting = false;
    quit();
}

void Main::_begin(std::unique_ptr<ModeRun> run)
{
    _run = std::move(run);
    Renderer *player = &_run->player();
    connect(_run.get(), &ModeRun::quitRequested, this, &Main::quit);
    connect(player, &Renderer::stopped, this, &Main::quit);
    // Kept on the render thread as well: a failure while quit() stops the player (an
    // export whose encoder fails as it finishes) would otherwise be lost with the queued
    // signal when the event loop ends. Read only after the thread is joined.
    connect(
        player, &Renderer::failed, this, [this](const QString &message) { _lateFailure = message; },
        Qt::DirectConnection);
    connect(player, &Renderer::failed, this, &Main::fail);
}

void Main::_stopPlayer()
{
    // The player and its music go before SDL does.
    if (_run)
        _run->stopPlayer();
}

void Main::updateFromSelector(const Information &information)
{
    Showing showing = _showing;
    if (!information.production().empty()) {
        // Checked when it was opened; a folder can change since.
        Production production(information.production());
        const std::string problem = production.problem();
        if (!problem.empty()) {
            QMessageBox::warning(_selector.get(), "Morvelin", QString::fromStdString(problem));
            return;
        }
        showing.production = std::move(production);
    }
    showing.resolution = information.resolution();
    showing.windowed = information.windowed();
    showing.superSampling = information.superSampling();
    showing.loop = information.loop();
    showing.mute = information.mute();
    showing.renderScale = _renderScale.value_or(information.renderScale());
    if (information.outputFile())
        showing.output = information.outputFile()->toStdString();
    _selector->hide();
    try {
        switch (information.playerType()) {
        case PlayerType::Release:
            _begin(std::make_unique<ReleaseMode>(showing));
            break;
        case PlayerType::Debug:
            _begin(std::make_unique<DebugMode>(showing, information.syncEditor()));
            break;
        case PlayerType::Video:
            _begin(std::make_unique<ExportMode>(showing, true));
            break;
        }
        _run->player().start();
    } catch (const std::exception &error) {
        fail(QString::fromStdString(errorMessage(error)));
    }
}

void Main::_startHeadless(bool profile)
{
    try {
        if (profile)
            _begin(std::make_unique<ProfileMode>(_showing));
        else
            _begin(std::make_unique<ExportMode>(_showing, false));
    } catch (const std::exception &error) {
        fail(QString::fromStdString(errorMessage(error)));
        return;
    }
    const int first = _showing.firstFrame;
    const std::optional<int> end = _showing.endFrame;
    const int frames = FrameTiming().frameCount(_run->player().track()->duration());
    if (!FrameTiming::range(first, end, frames)) {
        std::cerr << "morvelin: --frames " << first << ":" << end.value_or(frames)
                  << " starts past the music's last frame, " << frames - 1 << " (try \"morvelin --help\")"
                  << std::endl;
        _exitStatus = CommandLine::UsageErrorStatus;
        quit();
        return;
    }
    _run->player().start();
}
