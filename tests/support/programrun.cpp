/*
 * Sets up a private copy of the program and its resources in a temporary folder, then runs it as a
 * child process in an environment built for the test. Changes to resources touch only that copy.
 * Both start() overloads end in the one that assembles the environment, applies the file-size
 * limit and launches. What the run prints is gathered piece by piece in strings that outlast the
 * process.
 */
#include "programrun.h"

#include <sys/resource.h>

#include <fstream>

ProgramRun::ProgramRun()
{
    const std::filesystem::path folder = _folder.path().toStdString();
    std::filesystem::copy(MORVELIN_SOURCE_RESOURCES, folder / "resources", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(MORVELIN_PROGRAM, executable());
}

ProgramRun::~ProgramRun()
{
    // The run must be over before the members go: _process is destroyed first, then _folder, which
    // deletes the files the program was using.
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

std::filesystem::path ProgramRun::folder() const
{
    return _folder.path().toStdString();
}

std::filesystem::path ProgramRun::resources() const
{
    return folder() / "resources";
}

std::filesystem::path ProgramRun::executable() const
{
    return folder() / "morvelin";
}

void ProgramRun::writeResource(const std::string &name, const std::string &content)
{
    // name must be relative, as an absolute one would replace the resource folder in the join.
    const auto file = resources() / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

void ProgramRun::writeShader(const std::string &content)
{
    writeResource("graphics.frag", content);
    removeResource("passes.ini");
}

void ProgramRun::copyResource(const std::filesystem::path &from, const std::string &name)
{
    const auto file = resources() / name;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(from, file, std::filesystem::copy_options::overwrite_existing);
}

void ProgramRun::removeResource(const std::string &name)
{
    // Removing a file that is not there is no error, so writeShader() can be called repeatedly.
    std::filesystem::remove(resources() / name);
}

void ProgramRun::start(const QString &audioDriver, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = extra;
    // Handing the driver over inside the environment keeps the other overload from choosing dummy;
    // it also replaces a driver already in extra.
    environment.insert("SDL_AUDIODRIVER", audioDriver);
    start(QStringList(), environment);
}

void ProgramRun::start(const QStringList &arguments, const QProcessEnvironment &extra, const QStringList &unset)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This overrides a driver set in the machine's own environment; only extra can choose another.
    if (!extra.contains("SDL_AUDIODRIVER"))
        environment.insert("SDL_AUDIODRIVER", "dummy");
    // The launcher remembers its choices in Qt's settings: each copy keeps its own beside
    // it, shared by the runs of one test and by no other test.
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder() / "config").string()));
    // Later steps win: extra may replace the defaults above, and a key in both extra and unset
    // ends up absent.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    for (const QString &key : unset)
        environment.remove(key);
    _process.setProcessEnvironment(environment);
    _process.setWorkingDirectory(_folder.path());
    const long long limit = _fileSizeLimit;
    // The modifier runs in the child between fork and exec, where little more than plain system
    // calls may be made. A negative limit means none, while 0 is a real limit.
    _process.setChildProcessModifier([limit] {
        if (limit >= 0) {
            // The hard limit is lowered with the soft one, so an unprivileged program cannot raise
            // it again.
            const rlimit lowered = {rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &lowered);
        }
    });
    _process.start(QString::fromStdString(executable().string()), arguments);
    _process.waitForStarted(10000);
}

bool ProgramRun::waitForExit(int milliseconds)
{
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    return _process.state() == QProcess::NotRunning || _process.waitForFinished(milliseconds);
}

bool ProgramRun::running() const
{
    return _process.state() != QProcess::NotRunning;
}

int ProgramRun::exitCode() const
{
    return _process.exitCode();
}

QProcess::ExitStatus ProgramRun::exitStatus() const
{
    return _process.exitStatus();
}

qint64 ProgramRun::pid() const
{
    return _process.processId();
}

QString ProgramRun::output()
{
    // A process never started has no channels to read.
    if (_process.isOpen())
        _output += QString::fromUtf8(_process.readAllStandardOutput());
    // Reading drains the channel, so the text is kept in the member and each call returns
    // everything read so far.
    return _output;
}

QString ProgramRun::errors()
{
    if (_process.isOpen())
        _errors += QString::fromUtf8(_process.readAllStandardError());
    return _errors;
}
