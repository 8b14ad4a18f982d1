#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

// The real program, copied into a temporary folder beside a resource folder of its own
// (the project's resources, changed by the test), started as a person would start it.
// The copy finds that resource folder because it lies beside the executable, and keeps
// its settings (what the launcher remembers) in a folder of its own beside them.
class ProgramRun
{
public:
    // How long after a termination signal a run held in the driver may take to end: its
    // grace is 1.5 s, and a busy machine may not run the watchdog at once; the same run
    // took 22 to 57 s, or never ended, before there was a watchdog.
    static constexpr int SignalEndBoundMs = 15000;

    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    std::filesystem::path folder() const;
    std::filesystem::path resources() const;
    std::filesystem::path executable() const;
    void writeResource(const std::string &name, const std::string &content);
    // graphics.frag, drawn in the fixed passes: the copy's passes.ini goes, since it would
    // draw the production's own passes instead.
    void writeShader(const std::string &content);
    void copyResource(const std::filesystem::path &from, const std::string &name);
    void removeResource(const std::string &name);

    // Starts the copy with SDL's audio driver chosen by the test (the program never chooses one).
    void start(const QString &audioDriver = "dummy", const QProcessEnvironment &extra = {});
    // Starts the copy with these command-line arguments and these variables taken out of
    // the environment (DISPLAY for a run without a display).
    void start(const QStringList &arguments, const QProcessEnvironment &extra, const QStringList &unset = {});
    // Runs the next start()s under a file-size limit (RLIMIT_FSIZE, in bytes), as
    // `ulimit -f` does, the signal's disposition left as it is.
    void limitFileSize(long long bytes) { _fileSizeLimit = bytes; }
    bool waitForExit(int milliseconds);
    bool running() const;
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    qint64 pid() const;
    // Everything the program wrote so far.
    QString output();
    QString errors();

private:
    QTemporaryDir _folder;
    QProcess _process;
    QString _output;
    QString _errors;
    long long _fileSizeLimit = -1;
};
